#include "tools/demo-game/game_files_names.h"

#include "game/addresses.h"

namespace demo {

const GameText kFileTexts[] = {
    // Background-layer sets: the picture drawn directly behind the landscape
    // (hills under a see-through sky) and the one behind it (the sky).
    {0x450046, "GFX\\HILLS0.LAY", 17},
    {0x450057, "GFX\\SKY0.LAY", 17},
    {0x450068, "GFX\\HILLS1.LAY", 18},
    {0x45007A, "GFX\\SKY1.LAY", 18},
    {0x45008C, "GFX\\HILLS2.LAY", 16},
    {0x45009C, "GFX\\SKY2.LAY", 16},
    {0x4500AC, "GFX\\HILLS3.LAY", 16},
    {0x4500BC, "GFX\\SKY3.LAY", 16},
    {0x4500CC, "GFX\\SKY4.LAY", 16},
    {0x4500DC, "GFX\\HILLS5.LAY", 16},
    {0x4500EC, "GFX\\SKY5.LAY", 16},
    // Water sets 0-2.
    {0x4500FC, "GFX\\WATER0", 11},
    {0x450107, "GFX\\WATER1", 15},
    {0x450116, "GFX\\WATER2", 15},
    // Scene file cases 0-13: palette and scene picture.
    {0x450125, "GFX\\SCN0.PAL", 21},
    {0x45013A, "GFX\\SCN0.TEX", 19},
    {0x45014D, "GFX\\SCN1.PAL", 18},
    {0x45015F, "GFX\\SCN1.TEX", 16},
    {0x45016F, "GFX\\SCN2.PAL", 18},
    {0x450181, "GFX\\SCN2.TEX", 16},
    {0x450191, "GFX\\SCN3.PAL", 18},
    {0x4501A3, "GFX\\SCN3.TEX", 16},
    {0x4501B3, "GFX\\SCN4.PAL", 20},
    {0x4501C7, "GFX\\SCN4.TEX", 18},
    {0x4501D9, "GFX\\SCN5.PAL", 19},
    {0x4501EC, "GFX\\SCN5.TEX", 17},
    {0x4501FD, "GFX\\SCN6.PAL", 19},
    {0x450210, "GFX\\SCN6.TEX", 17},
    {0x450221, "GFX\\SCN7.PAL", 17},
    {0x450232, "GFX\\SCN7.TEX", 15},
    {0x450241, "GFX\\SCN8.PAL", 18},
    {0x450253, "GFX\\SCN8.TEX", 16},
    {0x450263, "GFX\\SCN9.PAL", 20},
    {0x450277, "GFX\\SCN9.TEX", 18},
    {0x450289, "GFX\\SCN10.PAL", 18},
    {0x45029B, "GFX\\SCN10.TEX", 16},
    {0x4502AB, "GFX\\SCN11.PAL", 18},
    {0x4502BD, "GFX\\SCN11.TEX", 16},
    {0x4502CD, "GFX\\SCN12.PAL", 18},
    {0x4502DF, "GFX\\SCN12.TEX", 16},
    {0x4502EF, "GFX\\SCN13.PAL", 18},
    {0x450301, "GFX\\SCN13.TEX", 16},
    // The start-up graphics.
    {0x450311, "GFX\\SPRITES.DAT", 16},
    {0x450321, "GFX\\ICONS.DAT", 16},
    {0x450331, "GFX\\PANEL.DAT", 19},
    {0x450344, "GFX\\BARS.DAT", 19},
    {0x450357, "GFX\\TEAMBAR.DAT", 17},
    {0x450368, "GFX\\FONT8.DAT", 16},
    {0x450378, "GFX\\FONT5.DAT", 16},
    {0x450388, "GFX\\MENUBG.DAT", 16},
    {0x450398, "GFX\\MENUFONT.DAT", 19},
    {0x4503AB, "GFX\\MARKERS.DAT", 16},
    {0x4503BB, "GFX\\THILLS.LAY", 17},
    {0x4503CC, "GFX\\TSKY.LAY", 16},
    // Stored landscapes: the demo's listing and name, a typed or preset name.
    {mxls::demo_level_pattern, "LEVELS\\*.PCX", 22},
    {mxls::demo_level_format, "LEVELS\\%s.PCX", 23},
    {mxls::level_name_format, "LEVELS\\%s", 19},
    {mxls::level_name_extension, ".PCX", 5},
    // A stored landscape's own far and near pictures, its picture's own
    // extension and its parameter text, with the parameters of a level that
    // has no parameter text: middle gravity, slide and wind, layer set 0,
    // water set 0, CD track 3.
    {mxls::far_picture_extension, "FAR", 4},
    {mxls::near_picture_extension, "NER", 4},
    {mxls::landscape_picture_extension, "PCX", 4},
    {mxls::LevelParameterExtFormat, "TXT", 4},
    {mxls::LevelParameterDefaults, "1,1,1,0,0,0", 12},
    // Speech sample banks: the listing and the path around a bank's name.
    {mxls::bank_file_pattern, "SND\\*.BNK", 22},
    {mxls::bank_path_prefix, "SND\\", 17},
    {mxls::bank_path_suffix, ".BNK", 5},
    // The magic that marks a file in the game's packed format.
    {mxls::packed_magic, kPackedMagic, 5},
    // Setup files listed by the setup-file screen.
    {mxls::setup_file_pattern, "*.CFG", 22},
};
const size_t kFileTextCount = sizeof kFileTexts / sizeof kFileTexts[0];

const char* const kSpeechBanks[] = {"VOICE1", "VOICE2", "VOICE3", "VOICE4", "VOICE5", "VOICE6", "VOICE7", "VOICE8"};
const size_t kSpeechBankCount = sizeof kSpeechBanks / sizeof kSpeechBanks[0];

const char kFontExtraChars[18] = ".,:!?-'()/%+=<>#*";

void place_file_names(Image& mxls) {
    for (size_t i = 0; i < kFileTextCount; i++) mxls.put_string(kFileTexts[i].at, kFileTexts[i].text, kFileTexts[i].room);
    mxls.put_bytes(mxls::font_extra_chars, kFontExtraChars, 17);
}

}  // namespace demo
