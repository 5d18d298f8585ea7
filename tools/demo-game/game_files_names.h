// The names of the files the game reads from its folder, and the other
// texts and layouts of MXLS.EXE that must agree with the files written by
// write_game_files: the game's strings name the files, so both sides take
// them from this one table.  (The places in the sprite sheet that the
// executable's tables point to are in game_data_names.h.)
//
// Every name is relative to the game's current directory, the root of C:
// (the game folder).  Data files live in three folders: GFX (pictures,
// palettes, fonts, sprite sheets, layers, water), SND (speech sample banks)
// and LEVELS (stored landscapes).
#pragma once

#include <cstdint>

#include "tools/demo-game/demo_game.h"

namespace demo {

// One text of MXLS.EXE's data: its guest address, the text, and the room the
// executable gives it (NUL included), up to the next text.
struct GameText {
    uint32_t at;
    const char* text;
    uint32_t room;
};

// The first four bytes of a file in the game's packed format.
constexpr char kPackedMagic[] = "MXPK";

// Scene kinds: the fourteen file cases of the scene loader, in the order of
// their case addresses, each with a palette and a soil picture.  The palette
// of case 2 is also the start-up palette and the base palette.
constexpr int kSceneFiles = 14;
// Background-layer sets 0-5 (far, near); sets 3 and 4 share the far layer.
constexpr int kLayerSets = 6;
// Water sets 0-2.
constexpr int kWaterSets = 3;

// File names and the formats, patterns and extensions that build them.
extern const GameText kFileTexts[];
extern const size_t kFileTextCount;

// The speech sample banks written into SND: the bank names the team records
// of the setup block name (8 characters at most, upper case).
extern const char* const kSpeechBanks[];
extern const size_t kSpeechBankCount;

// The 17 characters of menu-font glyphs 46-62 (font_extra_chars).
extern const char kFontExtraChars[18];

// The weapon icon sheet holds 26 icons of 24 x 24 in two rows of 13; the
// highlighted icons lie 48 rows further down.  The byte offset of icon k,
// the value of WeaponPanelCell.icon_offset for a cell showing icon k.
constexpr uint32_t weapon_icon_offset(int k) { return (uint32_t)((k / 13) * 24 * 320 + (k % 13) * 24); }
constexpr int kWeaponIcons = 26;

// The scene pictures hold 24 scenery images of 32 x 32 pixels (pixel value
// 128 see-through), image k at column 128 + 32 (k % 6), row 32 (k / 6); the
// rest of each scene picture is the soil texture, the edge strips and the
// bridge pieces at the places the landscape generator reads them.
constexpr int scenery_image_x(int k) { return 128 + 32 * (k % 6); }
constexpr int scenery_image_y(int k) { return 32 * (k / 6); }
constexpr int kSceneryImages = 24;

// Writes kFileTexts and kFontExtraChars into the executable's data.
void place_file_names(Image& mxls);

}  // namespace demo
