// The CD of the generated game folder, part by part: the film player's
// executable, the films, the CD-audio tracks, and the names the game and the
// launcher use for them.
#pragma once

#include <string>
#include <vector>

#include "tools/demo-game/demo_game.h"
#include "tools/film/film_codec.h"

namespace demo {

// The four films the launcher plays before the game, in its order.
inline const std::vector<std::string> kIntroFilms = {"LOGO2", "LOGO1", "CINADD", "ARMUP"};
// The film the game shows once at its start, and the films of its cycle
// (its table of twelve names them in turn), as the game's data names them.
inline const std::string kOpeningFilm = "INTRO";
inline const std::vector<std::string> kInterludeFilms = {"REEL1", "REEL2", "REEL3", "REEL4"};

// The player's switch names (without the leading - or /), in the order of
// its switch table: Sound Blaster, UltraSound, no sound, no frame skipping,
// quiet, keep the video mode, tweaked CRTC, Mode X, position, palette file,
// gamma, preload count.  The launcher passes "modex"; the game passes
// "quiet", "sb" and, in Mode X, "modex".
inline const std::vector<std::string> kPlayerSwitches = {"sb",   "gus",  "nosound", "noskip", "quiet", "keep",
                                                         "crtc", "modex", "pos",     "pal",    "gamma", "preload"};

// CD-audio tracks 2 to kLastMusicTrack play music; track t is the file
// "MOXEL<t - 1>.OGG" beside the CD image (track 1 is the data track).  The
// game's music table and the level files name tracks 3 to 13; track 2 is
// there too, so every track below the last is on the disc.
constexpr int kLastMusicTrack = 13;

// FMV/PLAY.EXE: the film player's executable.
Bytes player_executable();

// The films: 256 x 160 pixels, 15 frames a second, 3 seconds long.
constexpr int kFilmWidth = 256, kFilmHeight = 160;
constexpr int kFilmRate = 15;
constexpr int kFilmSeconds = 3;

// One film in the player's format: moving shapes over a backdrop of its own
// colours and its name as a caption; `seconds` long at 15 frames a second,
// with a tone as its sound when `sound` is set.  Beside the file, the
// picture each frame decodes to in the player's frame buffer.
struct MadeFilm {
    Bytes avi;
    std::vector<film::Picture> pictures;
};
MadeFilm make_film(const std::string& name, int seconds, bool sound);

}  // namespace demo
