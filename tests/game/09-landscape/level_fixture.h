// Fixture of the level set-up tests: a game folder mapped to drive C: with
// the emulated DOS, and stand-ins, by their contracts, for the game's file
// helpers, level picture decoder, background loader and palette restore,
// which reach the files through int 21h as the game's own do.
#pragma once

#include <string>
#include <vector>

#include "landscape_fixture.h"
#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"
#include "tests/test_files.h"

namespace level_test {

using namespace mxls;

// What the stand-ins saw and what the background loader should report.
struct Level {
    static inline int loads = 0;          // whole-file loads
    static inline int decodes = 0;        // picture decodes
    static inline int palette_restores = 0;
    static inline bool own_backgrounds = false;  // the level's first picture "exists"
    static void reset() {
        loads = decodes = palette_restores = 0;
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

// mxls_406c1f: EAX = PCX in memory, EDX = 960 x 400 pixels, EBX = palette
// (4 bytes an entry), ECX = size -> EAX = 1 when decoded.  Accepts only
// manufacturer 10, version 5, 960 bytes a line and last row 399.
inline void decode_level_picture() {
    Level::decodes++;
    const u32 src = R.EAX, dst = R.EDX, pal = R.EBX, size = R.ECX;
    R.ESP += 4;
    R.EAX = 0;
    if (size < 128 + 769 || rd8(src) != 10 || rd8(src + 1) != 5 || rd16(src + 0x42) != 960 || rd16(src + 10) != 399)
        return;
    std::vector<u8> pixels;
    u32 p = src + 128;
    const u32 end = src + size - 769;
    while (pixels.size() < 960u * 400 && p < end) {
        u8 b = rd8(p++);
        u32 run = 1;
        if ((b & 0xC0) == 0xC0) {
            run = b & 0x3F;
            if (p >= end) break;
            b = rd8(p++);
        }
        while (run-- && pixels.size() < 960u * 400) pixels.push_back(b);
    }
    pixels.resize(960u * 400, 0);
    guest_write_bytes(dst, pixels.data(), pixels.size());
    for (u32 i = 0; i < 256; i++) {
        for (u32 c = 0; c < 3; c++) wr8(pal + 4 * i + c, rd8(end + 1 + 3 * i + c) >> 2);
        wr8(pal + 4 * i + 3, 0);
    }
    R.EAX = 1;
}

// mxls_4195a1: the backgrounds; "loads" the first one when asked to.
inline void load_backgrounds() {
    wr32(GameFlowGlobals_loaded_background_set, 0xFFFFFFFFu);
    wr32(GameFlowGlobals_level_background_set, Level::own_backgrounds ? 0x8888 : 0);
    R.ESP += 4;
}

inline void restore_palette() {
    Level::palette_restores++;
    R.ESP += 4;
}

// A PCX file of 960 x 400 at 8 bits with run-length coding and a palette.
inline std::string make_pcx(const std::vector<u8>& pixels, u16 bytes_per_line = 960, u16 last_row = 399) {
    std::string f(128, '\0');
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = (char)(959 & 0xFF);
    f[9] = (char)(959 >> 8);
    f[10] = (char)(last_row & 0xFF);
    f[11] = (char)(last_row >> 8);
    f[0x41] = 1;
    f[0x42] = (char)(bytes_per_line & 0xFF);
    f[0x43] = (char)(bytes_per_line >> 8);
    for (u32 y = 0; y < 400; y++) {
        u32 x = 0;
        while (x < 960) {
            u8 v = pixels[y * 960 + x];
            u32 run = 1;
            while (x + run < 960 && run < 63 && pixels[y * 960 + x + run] == v) run++;
            if (run > 1 || (v & 0xC0) == 0xC0) f += (char)(0xC0 | run);
            f += (char)v;
            x += run;
        }
    }
    f += '\x0C';
    for (u32 i = 0; i < 768; i++) f += (char)(i % 256);
    return f;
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
        wr32(mxls::GameFlowGlobals_stored_landscape, 1);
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
        put_string(mxls::LevelFileName, name);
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
