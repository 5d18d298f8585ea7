// What MXLS.EXE's strings and tables expect of the CD, the CD audio and the
// sprite sheet, beyond the file names of game_files_names.h: the game's
// part of the generator places these strings and tables; the parts that
// write the CD, the tracks and the pictures use the same values from here.
#pragma once

namespace demo::names {

// Drive D: (the CD).  The film player runs as "DOS4GW D:\FMV\PLAY /quiet
// /sb [/modex] D:\FMV\<film>.AVI": its switches, without the slash, are
// the names PLAY.EXE compares.
inline constexpr const char* kDataPath = "D:";  // when MOXELCD is not set
inline constexpr const char* kPlayerSwitchA = "/quiet";
inline constexpr const char* kPlayerSwitchB = "/sb";
inline constexpr const char* kPlayerModeX = "/modex";
inline constexpr const char* kOpeningFilm = "INTRO";  // FMV\INTRO.AVI
// The interlude films: film_table's 12 entries use these four in turn.
inline constexpr const char* kInterludeFilms[4] = {"REEL1", "REEL2", "REEL3", "REEL4"};

// CD audio: the music uses tracks 2-13 (track 1 is the data track).
inline constexpr int kFirstMusicTrack = 2, kLastMusicTrack = 13;

// Where MXLS.EXE's tables expect pictures in the sprite sheet (SPRITES.DAT,
// 320 x 784, cells of 16 x 16 numbered row by row, 20 to a row).
// Unit animation frames: 320-324 a unit holding a weapon on level ground,
// 325-329 going downhill, 330-334 uphill; 340-351 a unit using a weapon or
// tool (firing at 342); the game's own frames 303-314 walk and 536-539 fall.
inline constexpr int kHoldFrame = 320, kActionFrame = 340;
// Explosion frames: ten big frames of 32 x 32 from sheet row 480 and ten
// small ones of 16 x 16 from row 640, left to right.  Rows 448-544 hold
// nothing the game reads elsewhere; further down the big frames would share
// pixels with the large crater mask (rows 573-633 from column 256).
inline constexpr int kBigExplosionRow = 480, kSmallExplosionRow = 640;
// The placement tool's four shapes, in the shape area from sheet row 736:
// {column, row within the area, width, height}.
inline constexpr int kPlacementShapes[4][4] = {{0, 0, 48, 6}, {48, 0, 24, 24}, {72, 0, 6, 32}, {80, 0, 24, 24}};

}  // namespace demo::names
