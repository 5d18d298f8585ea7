// Fixture of the level set-up tests: the hardware layer's running program
// (the run-time library over the emulated DOS, drive C: in a temporary
// folder) under the landscape fixture's helpers, so that the game's
// own file routines, picture decoder and background loader read the level's
// files; the game's strings they need are placed in guest memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "game/04-hardware/hardware_fixture.h"
#include "landscape_fixture.h"
#include "tests/pcx_writer.h"

namespace level_test {

using namespace mxls;

// The palette of the test's level pictures: byte i of the file's palette is
// i % 256.
inline std::vector<u8> level_palette() {
    std::vector<u8> p(768);
    for (u32 i = 0; i < 768; i++) p[i] = (u8)i;
    return p;
}

// A level picture: 960 x 400 pixels; the header's bytes per line and last
// row may say otherwise.
inline std::vector<u8> level_pcx(const std::vector<u8>& pixels, u16 bytes_per_line = 960, u16 last_row = 399) {
    return pcx_file(bytes_per_line, last_row, pixels, level_palette(), {960, 960});
}

// A level's background picture: 320 x 200 pixels, pixel (x, y) =
// (x + y + shift) % 48, with the given palette.
inline std::vector<u8> background_pcx(u32 shift, const std::vector<u8>& palette) {
    std::vector<u8> p(320 * 200);
    for (u32 y = 0; y < 200; y++)
        for (u32 x = 0; x < 320; x++) p[320 * y + x] = (u8)((x + y + shift) % 48);
    return pcx_file(320, 199, p, palette);
}

}  // namespace level_test

class LevelTest : public LandscapeFixture<HardwareTest> {
protected:
    void SetUp() override {
        LandscapeFixture<HardwareTest>::SetUp();
        place_game_data();
        place_scene_files();
        for (u32 t = 0; t < 14; t++) wr32(mxls::TrackIntervalTable + 4 * t, 1000 + t);
        put_string(mxls::far_picture_extension, "BGF");
        put_string(mxls::near_picture_extension, "BGN");
        put_string(mxls::landscape_picture_extension, "PCX");
        put_string(mxls::LevelParameterExtFormat, "TXT");
        put_string(mxls::LevelParameterDefaults, "1,1,1,0,0,0");
        wr32(mxls::team_count, 2);
        wr32(mxls::stored_landscape, 1);
        wr32(landscape_test::kSecondSeed, 0x4321);
    }

    // A level picture: ground from row `top` (value 7) in every column, and
    // solid pixels in rows 0..31 and 384..399 that the set-up removes.
    static std::vector<u8> level_pixels(u32 top = 200) {
        std::vector<u8> p(960 * 400, 128);
        for (u32 y = 0; y < 400; y++)
            for (u32 x = 0; x < 960; x++)
                if (y >= top || y < 10) p[y * 960 + x] = (u8)(y >= 384 ? 9 : 7);
        return p;
    }
    // Removes a file of drive C: by its DOS name.
    void remove_file(const std::string& name) { std::filesystem::remove(host_of(dos_path(name))); }

    // Runs the set-up with the level named `name`; returns the exit status
    // when it ended the program, else -1.
    int set_up_level(const std::string& name) {
        put_string(mxls::stored_landscape_name, name);
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        R.ESI = 0x51;
        R.EDI = 0xD2;
        R.EBP = 0xBB;
        const u32 esp = R.ESP;
        int status = run_until_exit(mxls_419753);
        if (status < 0) {
            EXPECT_EQ(R.ESP, esp);
            EXPECT_EQ(R.EBX, 0xB1u);
            EXPECT_EQ(R.ECX, 0xC1u);
            EXPECT_EQ(R.EDX, 0xD1u);
            EXPECT_EQ(R.ESI, 0x51u);
            EXPECT_EQ(R.EDI, 0xD2u);
            EXPECT_EQ(R.EBP, 0xBBu);
        }
        return status;
    }
};
