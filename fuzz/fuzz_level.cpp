// Fuzz target for the level set-up from files: each input is a level
// picture, a parameter text and a few option bits, written as the level's
// files into the folder of drive C: and set up as a round's landscape by the
// game's own file routines, picture decoders, scene loader and background
// loader over the emulated DOS.  What only the executable holds (the scene
// loader's case tables and the names of its files) is laid out here, with
// the background-layer and object-sheet files it loads.  Nothing may be
// written around the change log store the pictures are loaded into.
//
// Input: byte 0 option bits (random placement, mixed bombs, keep landscape,
// the level's own backgrounds, two bits of team count - 2), byte 1 the
// start-object count (signed), bytes 2-3 the parameter text's length (0: no
// parameter file), the text, then the picture file.  A picture that starts
// with "R" is the pixel data of a well-formed header and gets an empty
// palette.  With the own-backgrounds bit the picture file is also the far
// background picture, and a well-formed 320 x 200 picture the near one.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/hardware_fuzz.h"
#include "tests/pcx_writer.h"

namespace {

using namespace mxls;

// The scene loader's switches as the executable lays them out: scene kind
// -1 (a level from files) takes the case of the level's own sets, and the
// six background-layer sets their cases; the files they load, by the
// addresses of their names.
constexpr u32 kLevelSceneCase = 0x400DD0;
constexpr u32 kLayerCases[6] = {0x400A59, 0x400A77, 0x400A92, 0x400AAD, 0x400AC8, 0x400AE3};
constexpr u32 kSceneFileNames[] = {0x450046, 0x450057, 0x450068, 0x45007A, 0x45008C, 0x45009C,
                                   0x4500AC, 0x4500BC, 0x4500CC, 0x4500DC, 0x4500EC, 0x4500FC,
                                   0x450107, 0x450116};
constexpr u32 kSecondSeed = 0x4626E0;  // the computer player's generator

std::string scene_file_name(u32 at) {
    char s[16];
    snprintf(s, sizeof s, "F%05X.DAT", at & 0xFFFFF);
    return s;
}

// The level's file in the folder of drive C:, or none when `bytes` is null.
void level_file(const char* name, const void* bytes, size_t size) {
    const std::string path = hwfuzz::user_dir() + "/LEVELS/" + name;
    if (!bytes) {
        std::filesystem::remove(path);
        return;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(bytes, 1, size, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<u8> near_picture;
    if (size < 4) return 0;
    hwfuzz::start();
    if (near_picture.empty()) {
        std::filesystem::create_directories(hwfuzz::user_dir() + "/LEVELS");
        std::vector<u8> pixels(320 * 200), palette(768);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (u8)(i % 320 % 48);
        for (size_t i = 0; i < palette.size(); i++) palette[i] = (u8)i;
        near_picture = pcx_file(320, 199, pixels, palette);
        // Each layer and object file: a header and its name.
        for (u32 at : kSceneFileNames) {
            const std::string name = scene_file_name(at), bytes = "HDR:" + name;
            FILE* f = fopen((hwfuzz::user_dir() + "/" + name).c_str(), "wb");
            if (!f) abort();
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    }
    std::memset(M + 0x450000, 0, 0x680000 - 0x450000);
    hwfuzz::begin_run();
    wr32(SceneCaseTable, kLevelSceneCase);
    for (u32 s = 0; s < 6; s++) wr32(LayerSetCaseTable + 4 * s, kLayerCases[s]);
    for (u32 at : kSceneFileNames) hwfuzz::put_string(at, scene_file_name(at).c_str());

    const u8 options = data[0];
    const i32 start_objects = (i8)data[1];
    const size_t text_length = std::min<size_t>(data[2] | (size_t)data[3] << 8, size - 4);
    std::string picture((const char*)data + 4 + text_length, size - 4 - text_length);
    if (!picture.empty() && picture[0] == 'R') {
        const std::vector<u8> header = pcx_file(960, 399, {}, {});
        picture = std::string(header.begin(), header.end()) + picture.substr(1) + std::string(769, '\0');
    }
    const bool own_backgrounds = options & 8;
    level_file("LEVEL.PCX", picture.data(), picture.size());
    level_file("LEVEL.TXT", text_length ? data + 4 : nullptr, text_length);
    level_file("LEVEL.BGF", own_backgrounds ? picture.data() : nullptr, picture.size());
    level_file("LEVEL.BGN", own_backgrounds ? near_picture.data() : nullptr, near_picture.size());

    wr32(GameOptions_random_placement, options & 1);
    wr32(GameOptions_mixed_start_objects, options & 2);
    wr32(GameOptions_keep_landscape, options & 4);
    wr32(team_count, 2 + ((options >> 4) & 3) % 3);
    wr32(GameOptions_start_objects, (u32)start_objects);
    wr32(stored_landscape, 1);
    wr32(landscape_reuse_state, 1);
    for (u32 i = 0; i < 3; i++) wr32(GravityTable + 4 * i, 40 + i);
    for (u32 i = 0; i < 3; i++) wr32(SlideFactorTable + 4 * i, 230 + i);
    for (u32 i = 0; i < 4; i++) wr32(WindLimitTable + 4 * i, 5 * i);
    for (u32 i = 0; i < 14; i++) wr32(TrackIntervalTable + 4 * i, 100 + i);
    hwfuzz::put_string(far_picture_extension, "BGF");
    hwfuzz::put_string(near_picture_extension, "BGN");
    hwfuzz::put_string(landscape_picture_extension, "PCX");
    hwfuzz::put_string(LevelParameterExtFormat, "TXT");
    hwfuzz::put_string(LevelParameterDefaults, "1,1,1,0,0,0");
    hwfuzz::put_string(stored_landscape_name, "C:\\LEVELS\\LEVEL.PCX");
    wr32(kSecondSeed, options * 77u);
    hwfuzz::guard(UndoStore, 65536);

    const bool returned = hwfuzz::run(mxls_419753);  // a damaged packed picture ends the program
    hwfuzz::check_guard(UndoStore, 65536, "level set-up");
    if (!returned) return 0;
    if (R.ESP != hwfuzz::kStackTop || rd32(stored_landscape) != 0) {
        fprintf(stderr, "stack or stored-landscape flag not back\n");
        abort();
    }
    const u32 track = rd32(level_music_track);
    if (rd32(landscape_regenerate) == 0 && (track < 3 || track > 13)) abort();
    return 0;
}
