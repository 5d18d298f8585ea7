// The names that MXLS.EXE's strings give to the files of the generated game
// folder, and the other texts the folder's programs must agree on.  The
// game's part of the generator places these strings; the parts that write
// the files and the CD use the same names from here.
#pragma once

namespace demo::names {

// Files of drive C: (the game folder; the game runs with C:\ current).
// Background-layer sets 0-5: far and near layer (set 4 shares set 3's far).
inline constexpr const char* kFarLayer[6] = {"FAR0.DAT", "FAR1.DAT", "FAR2.DAT", "FAR3.DAT", "FAR3.DAT", "FAR5.DAT"};
inline constexpr const char* kNearLayer[6] = {"NEAR0.DAT", "NEAR1.DAT", "NEAR2.DAT",
                                              "NEAR3.DAT", "NEAR4.DAT", "NEAR5.DAT"};
// Object-sheet (water animation) sets 0-2.
inline constexpr const char* kObjectSheet[3] = {"WATER0.DAT", "WATER1.DAT", "WATER2.DAT"};
// Scene kinds 0-13: palette and soil texture.
inline constexpr const char* kScenePalette[14] = {
    "THEME00.PAL", "THEME01.PAL", "THEME02.PAL", "THEME03.PAL", "THEME04.PAL", "THEME05.PAL", "THEME06.PAL",
    "THEME07.PAL", "THEME08.PAL", "THEME09.PAL", "THEME10.PAL", "THEME11.PAL", "THEME12.PAL", "THEME13.PAL"};
inline constexpr const char* kSceneSoil[14] = {
    "SOIL00.DAT", "SOIL01.DAT", "SOIL02.DAT", "SOIL03.DAT", "SOIL04.DAT", "SOIL05.DAT", "SOIL06.DAT",
    "SOIL07.DAT", "SOIL08.DAT", "SOIL09.DAT", "SOIL10.DAT", "SOIL11.DAT", "SOIL12.DAT", "SOIL13.DAT"};
// The start-up graphics (scene 2's palette serves as the base palette).
inline constexpr const char* kSprites = "SPRITES.DAT";       // SpriteSheet, 320 x 784
inline constexpr const char* kIcons = "ICONS.DAT";           // weapon_icon_sheet
inline constexpr const char* kPanel = "PANEL.DAT";           // BottomPanelPicture, 320 x 32
inline constexpr const char* kBars = "BARS.DAT";             // PanelBarPicture
inline constexpr const char* kTeamBars = "TEAMBARS.DAT";     // TeamBarSheet, 288 x 56
inline constexpr const char* kFont8 = "FONT8.DAT";           // Font8x8
inline constexpr const char* kLabelFont = "LABELS.DAT";      // Font5x6
inline constexpr const char* kMenuBack = "MENUBACK.DAT";     // PanelBackground, 320 x 168
inline constexpr const char* kMenuFont = "MENUFONT.DAT";     // Font10x10
inline constexpr const char* kFalling = "FALLING.DAT";       // FallingObjectImage
inline constexpr const char* kStartFar = "FARSTART.DAT";     // BackgroundLayerFar at start-up
inline constexpr const char* kStartNear = "NEARSTRT.DAT";    // BackgroundLayerNear at start-up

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

}  // namespace demo::names

namespace demo::names {

// The magic of the game's packed files (4 characters at the file's start).
inline constexpr const char* kPackedMagic = "MXPK";
// Stored landscapes: LEVELS\<name>.PCX (960 x 400), with the optional
// LEVELS\<name>.BG1 and .BG2 (320 x 200 PCX background pictures) and
// LEVELS\<name>.TXT (six numbers).  The demo picks one of LEVELS\*.PCX in
// a quarter of its rounds, so at least one must exist.
inline constexpr const char* kLevelFolder = "LEVELS";
// The menu font's glyphs 46-62 show these characters.
inline constexpr const char* kMenuFontExtras = "-.,!?:'()/+%&#*<>";
// CD audio: the music uses tracks 2-13 (track 1 is the data track).
inline constexpr int kFirstMusicTrack = 2, kLastMusicTrack = 13;

}  // namespace demo::names

namespace demo::names {

// Where MXLS.EXE's tables expect pictures in the sprite sheet (SPRITES.DAT,
// 320 x 784, cells of 16 x 16 numbered row by row, 20 to a row).
// Unit animation frames: 320-324 a unit holding a weapon on level ground,
// 325-329 going downhill, 330-334 uphill; 340-351 a unit using a weapon or
// tool (firing at 342); the game's own frames 303-314 walk and 536-539 fall.
inline constexpr int kHoldFrame = 320, kActionFrame = 340;
// Explosion frames: ten big frames of 32 x 32 from sheet row 608 and ten
// small ones of 16 x 16 from row 640, left to right.
inline constexpr int kBigExplosionRow = 608, kSmallExplosionRow = 640;
// The placement tool's four shapes, in the shape area from sheet row 736:
// {column, row within the area, width, height}.
inline constexpr int kPlacementShapes[4][4] = {{0, 0, 48, 6}, {48, 0, 24, 24}, {72, 0, 6, 32}, {80, 0, 24, 24}};

// The scenery images of a theme's scene picture (SOILnn.DAT, 320 x 200):
// image j of the theme at column 128 + 32 (j mod 6), row 40 (j / 6), 24
// pixels wide and 16, 24 or 32 high (j mod 3), standing on the bottom of
// its 40-row cell; 128 is see-through.
struct SceneryImage {
    int x, y, width, height;
};
constexpr SceneryImage scenery_image(int j) {
    const int height = 16 + 8 * (j % 3);
    return {128 + 32 * (j % 6), 40 * (j / 6) + 40 - height, 24, height};
}
// Images of each theme 0-13 (the two scenery groups of its picture).
inline constexpr int kSceneryImages[14] = {12, 12, 12, 12, 15, 9, 9, 12, 12, 8, 11, 11, 11, 11};

// The weapon icon sheet (ICONS.DAT, rows of 320): the 24 x 24 icon of
// weapon-panel cell c of row r at column 24 c, row 24 r; its highlighted
// form 48 rows further down.
inline constexpr int kIconSize = 24;

}  // namespace demo::names
