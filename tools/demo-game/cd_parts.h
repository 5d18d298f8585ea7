// The CD of the generated game folder, part by part: the film player's
// executable, the films, the CD-audio tracks, and the names the game and the
// launcher use for them.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "tools/demo-game/demo_game.h"
#include "tools/demo-game/game_data_names.h"
#include "tools/film/film_codec.h"

namespace demo {

// The four films the launcher plays before the game, in its order.
inline const std::vector<std::string> kIntroFilms = {"LOGO2", "LOGO1", "CINADD", "ARMUP"};
// The film the game shows once at its start, and the films of its cycle,
// as the game's data names them.
inline const std::string kOpeningFilm = names::kOpeningFilm;
inline const std::vector<std::string> kInterludeFilms(std::begin(names::kInterludeFilms),
                                                      std::end(names::kInterludeFilms));

// The player's switch names (without the leading - or /), in the order of
// its switch table: Sound Blaster, UltraSound, no sound, no frame skipping,
// quiet, keep the video mode, tweaked CRTC, Mode X, position, palette file,
// gamma, preload count.  The launcher passes "modex"; the game passes its
// Sound Blaster and quiet switches and, in Mode X, "modex".
inline const std::vector<std::string> kPlayerSwitches = {
    names::kPlayerSwitchB + 1, "gus",  "nosound",  "noskip", names::kPlayerSwitchA + 1, "keep",
    "crtc",                    "modex", "pos",     "pal",    "gamma",                   "preload"};

// CD-audio tracks: the music plays tracks kFirstMusicTrack to
// kLastMusicTrack; track t is the file "MOXEL<t - 1>.OGG" beside the CD
// image (track 1 is the data track).
constexpr int kFirstMusicTrack = names::kFirstMusicTrack;
constexpr int kLastMusicTrack = names::kLastMusicTrack;

// FMV/PLAY.EXE: the film player's executable.
Bytes player_executable();

// The films: 256 x 160 pixels, 15 frames a second, 3 seconds long.
constexpr int kFilmWidth = 256, kFilmHeight = 160;
constexpr int kFilmRate = 15;
constexpr int kFilmSeconds = 3;

// One film in the player's format: moving shapes over a backdrop of its own
// colours and its name as a caption; `seconds` long at 15 frames a second,
// with a tone as its sound when `sound` is set.  Beside the file, the
// picture each frame decodes to in the player's frame buffer and the
// palette (red, green, blue bytes of 0 to 255) whose entry i shows pixel
// value i + 1.
struct MadeFilm {
    Bytes avi;
    std::vector<film::Picture> pictures;
    std::vector<uint8_t> palette;
};
MadeFilm make_film(const std::string& name, int seconds, bool sound);

}  // namespace demo
