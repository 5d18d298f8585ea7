// Fixture of the level set-up tests: a game folder mapped to drive C: with
// the emulated DOS, and stand-ins, by their contracts, for the game's file
// helpers, level picture decoder, background loader and palette restore,
// which reach the files through int 21h as the game's own do.
#pragma once

#include <string>
#include <vector>

#include "landscape_fixture.h"
#include "level_pictures.h"
#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"
#include "tests/test_files.h"

namespace level_test {

using namespace mxls;

// What the stand-ins saw and what the background loader should report.
struct Level {
    static inline int loads = 0;          // whole-file loads
    static inline int palette_restores = 0;
    static inline bool own_backgrounds = false;  // the level's first picture "exists"
    static void reset() {
        loads = palette_restores = 0;
        decodes = 0;
        own_backgrounds = false;
    }
};

inline void int21(u16 ax, u32 ebx, u32 ecx, u32 edx) {
    set_lo16(R.EAX, ax);
    R.EBX = ebx;
    R.ECX = ecx;
    R.EDX = edx;
    dos_int21();
}
// Opens the file named at `name` for reading: the handle, or -1.
inline int open_file(u32 name) {
    int21(0x3D00, 0, 0, name);
    return R.CF ? -1 : (int)lo16(R.EAX);
}

// mxls_40650a: EAX = name -> EAX = size; a missing file ends the program
// with status 1.
inline void file_size() {
    const RegisterFile saved = R;
    int h = open_file(saved.EAX);
    if (h < 0) rt_exit_process(1);
    int21(0x4202, (u32)h, 0, 0);
    const u32 size = (lo16(R.EDX) << 16) | lo16(R.EAX);
    int21(0x3E00, (u32)h, 0, 0);
    R = saved;
    R.EAX = size;
    R.ESP += 4;
}

// mxls_40666b: EAX = name, EDX = buffer: the whole file.
inline void load_file() {
    const RegisterFile saved = R;
    Level::loads++;
    int h = open_file(saved.EAX);
    if (h < 0) rt_exit_process(1);
    int21(0x3F00, (u32)h, 0x7FFFFFFF, saved.EDX);
    int21(0x3E00, (u32)h, 0, 0);
    R = saved;
    R.ESP += 4;
}

// mxls_406752: EAX = name, EDX = buffer, EBX = n -> EAX = 1 when n bytes
// were read.
inline void read_block() {
    const RegisterFile saved = R;
    u32 result = 0;
    int h = open_file(saved.EAX);
    if (h >= 0) {
        int21(0x3F00, (u32)h, saved.EBX, saved.EDX);
        result = !R.CF && R.EAX == saved.EBX;
        int21(0x3E00, (u32)h, 0, 0);
    }
    R = saved;
    R.EAX = result;
    R.EBX = R.EDX = 0xDEADBEEF;
    R.ESP += 4;
}

// mxls_4195a1: the backgrounds; "loads" the first one when asked to.
inline void load_backgrounds() {
    wr32(layer_set_loaded, 0xFFFFFFFFu);
    wr32(level_layer_set, Level::own_backgrounds ? 0x8888 : 0);
    R.ESP += 4;
}

inline void restore_palette() {
    Level::palette_restores++;
    R.ESP += 4;
}

}  // namespace level_test

class LevelTest : public LandscapeTest {
protected:
    TempDir game_, user_;

    void SetUp() override {
        LandscapeTest::SetUp();
        level_test::Level::reset();
        vfs_reset();
        ASSERT_TRUE(vfs_set_game_dir(game_.path.c_str()));
        ASSERT_TRUE(vfs_set_user_dir(user_.path.c_str()));
        dos_init();
        add_function(0x40650A, level_test::file_size);
        add_function(0x40666B, level_test::load_file);
        add_function(0x406752, level_test::read_block);
        add_function(0x406C1F, level_test::decode_level_picture);
        add_function(0x4195A1, level_test::load_backgrounds);
        add_function(0x419574, level_test::restore_palette);
        place_game_data();
        for (u32 t = 0; t < 14; t++) wr32(mxls::TrackIntervalTable + 4 * t, 1000 + t);
        put_string(mxls::LevelParameterExtFormat, "TXT");
        put_string(mxls::LevelParameterDefaults, "1,1,1,0,0,0");
        wr32(mxls::team_count, 2);
        wr32(mxls::stored_landscape, 1);
        wr32(landscape_test::kSecondSeed, 0x4321);
    }
    void TearDown() override {
        dos_close_all();
        vfs_reset();
        LandscapeTest::TearDown();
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
    void write_game_file(const std::string& name, const std::string& bytes) { write_file(game_ / name, bytes); }

    // Runs the set-up with the level named `name`; returns the exit status
    // when it ended the program, else -1.
    int set_up_level(const std::string& name) {
        put_string(mxls::stored_landscape_name, name);
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        R.ESI = 0x51;
        const u32 esp = R.ESP;
        int status = run_until_exit(mxls_419753);
        if (status < 0) {
            EXPECT_EQ(R.ESP, esp);
            EXPECT_EQ(R.EBX, 0xB1u);
            EXPECT_EQ(R.ECX, 0xC1u);
            EXPECT_EQ(R.EDX, 0xD1u);
            EXPECT_EQ(R.ESI, 0x51u);
        }
        return status;
    }
};
