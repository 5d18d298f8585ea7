// Fixture of the landscape tests: a guest test with the map, the surface
// heights and the tables that only the game executable holds placed in guest
// memory.  The same over the hardware layer's running program serves the
// generation driver's tests and the level set-up's (level_fixture.h): the
// real scene loader then reads the scene files the fixture writes to drive C:.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/guest_fixture.h"

namespace landscape_test {

using namespace mxls;

constexpr u32 kWidth = 960;
constexpr u32 kHeight = 400;
constexpr u8 kEmpty = 128;

// The computer player's generator, at its guest address.
constexpr u32 kSecondSeed = 0x4626E0;
constexpr u32 kSecondAddend = 0x4626E4;

// The world's generator, computed on the host: the reference for draw
// sequences.
struct Lcg {
    u32 seed = 0, addend = 0;
    explicit Lcg(u32 value) : seed(value & 0xFFFF), addend(value >> 16) {}
    i32 draw(i32 lo, i32 hi) {
        seed = (seed * 25173u + addend + 13849u) & 0xFFFF;
        return lo + (i32)(((u32)(hi - lo + 1) * seed) >> 16);
    }
};

// The number of draws of the computer player's generator that took its seed
// from `before` to where it stands now (fewer than 65,536).
inline int second_draws_since(u32 before) {
    const u32 now = rd32(kSecondSeed), addend = rd32(kSecondAddend);
    u32 seed = before & 0xFFFF;
    for (int n = 0; n < 65536; n++, seed = (seed * 25173u + addend + 13849u) & 0xFFFF)
        if (seed == now) return n;
    return -1;
}

// The scene loader's tables as the tests lay out the executable's: kind -1
// (a level from files) takes the case of the level's own sets, kinds 0-13
// the fourteen file cases with their palette and soil-texture files.
constexpr u32 kLevelSceneCase = 0x400DD0;
struct SceneCase {
    u32 address, palette, texture;
};
constexpr SceneCase kSceneCases[14] = {
    {0x400BD1, 0x450125, 0x45013A}, {0x400BFD, 0x45014D, 0x45015F}, {0x400C18, 0x45016F, 0x450181},
    {0x400C4A, 0x450191, 0x4501A3}, {0x400C7C, 0x4501B3, 0x4501C7}, {0x400C9A, 0x4501D9, 0x4501EC},
    {0x400CB8, 0x4501FD, 0x450210}, {0x400CD6, 0x450221, 0x450232}, {0x400CF4, 0x450241, 0x450253},
    {0x400D12, 0x450263, 0x450277}, {0x400D3A, 0x450289, 0x45029B}, {0x400D62, 0x4502AB, 0x4502BD},
    {0x400D8A, 0x4502CD, 0x4502DF}, {0x400DA8, 0x4502EF, 0x450301},
};
constexpr u32 kLayerCases[6] = {0x400A59, 0x400A77, 0x400A92, 0x400AAD, 0x400AC8, 0x400AE3};
constexpr u32 kFarLayerFiles[6] = {0x450046, 0x450068, 0x45008C, 0x4500AC, 0x4500AC, 0x4500DC};
constexpr u32 kNearLayerFiles[6] = {0x450057, 0x45007A, 0x45009C, 0x4500BC, 0x4500CC, 0x4500EC};
constexpr u32 kObjectSheetFiles[3] = {0x4500FC, 0x450107, 0x450116};

// The name of the scene file whose name the game holds at `at`.
inline std::string scene_file_name(u32 at) {
    char s[16];
    snprintf(s, sizeof s, "F%05X.DAT", at & 0xFFFFF);
    return s;
}

}  // namespace landscape_test

// The landscape's helpers and stand-ins over a guest test fixture: the plain
// guest test for the landscape routines, the hardware layer's running program
// for the level set-up from files.
template <class Base>
class LandscapeFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        rt_poll_budget = 1 << 30;
        clear_map();
    }

    static u32 at(u32 x, u32 y) { return mxls::LandscapeMap + y * landscape_test::kWidth + x; }
    static u8 px(u32 x, u32 y) { return rd8(at(x, y)); }
    static void set_px(u32 x, u32 y, u8 v) { wr8(at(x, y), v); }
    static void clear_map() { guest_fill(mxls::LandscapeMap, landscape_test::kEmpty, 960 * 400); }
    // Solid (value v) from row `top` to the bottom in columns [x0, x1].
    static void ground(u32 x0, u32 x1, u32 top, u8 v = 7) {
        for (u32 x = x0; x <= x1; x++)
            for (u32 y = top; y < 400; y++) set_px(x, y, v);
    }
    static i32 surface(u32 x) { return (i32)rd32(mxls::SurfaceHeightTable + 4 * x); }
    static void set_surface(u32 x, i32 v) { wr32(mxls::SurfaceHeightTable + 4 * x, (u32)v); }
    static void set_surfaces(u32 x0, u32 x1, i32 v) {
        for (u32 x = x0; x <= x1; x++) set_surface(x, v);
    }
    std::vector<u8> map_bytes() const { return this->get_bytes(mxls::LandscapeMap, 960 * 400); }

    static u32 unit(u32 i) { return mxls::UnitRecord + 172 * i; }
    static u32 bomb(u32 i) { return mxls::ProximityBombRecord + 40 * i; }

    // The sine table as the executable holds it: sin(a) in 16.16.
    static void place_sine_table() {
        for (u32 a = 0; a < 360; a++)
            wr32(mxls::SineTableDegrees + 4 * a, (u32)(i32)std::lround(std::sin(a * M_PI / 180.0) * 65536.0));
    }

    // The 14 scenery case addresses of the generator, in table order.
    static constexpr u32 kSceneryCases[14] = {0x419B0D, 0x419B4B, 0x419B73, 0x419BA2, 0x419BC2,
                                              0x419BE2, 0x419C07, 0x419C27, 0x419C59, 0x419C79,
                                              0x419CAB, 0x419CDA, 0x419D02, 0x419D22};

    // A scene picture (320 x 200) with soil, edge strips, scenery images and
    // bridge pieces.
    static std::vector<u8> scene_picture() {
        std::vector<u8> p(320 * 200);
        for (u32 y = 0; y < 200; y++)
            for (u32 x = 0; x < 320; x++) {
                u8 v;
                if (y < 128 && x < 128) v = (x * 7 + y * 3) % 61 == 0 ? 128 : (u8)(20 + (x * 3 + y * 5) % 40);
                else if (y < 136 && x < 32) v = (u8)(64 + (y - 128) * 2 + (x % 3 == 0));
                else if (y < 136 && x < 64) v = x % 5 == 0 ? 128 : (u8)(80 + (y - 128));
                else if (y >= 175 && x >= 224) v = (x + y) % 9 == 0 ? 128 : (u8)(100 + (x - 224) / 32);
                else v = (x + 2 * y) % 7 == 0 ? 128 : (u8)(140 + (x + y) % 50);
                p[y * 320 + x] = v;
            }
        return p;
    }

    // What only the executable and the scene loader hold, made up here: the
    // sine table, the case table (theme t uses case t), 157 scenery records,
    // the scene picture, and the level parameter tables.
    static void place_game_data() {
        place_sine_table();
        for (u32 t = 0; t < 14; t++) wr32(mxls::SceneryCaseTable + 4 * t, kSceneryCases[t]);
        const std::vector<u8> picture = scene_picture();
        for (u32 i = 0; i < picture.size(); i++) wr8(mxls::SceneSheet + i, picture[i]);
        for (u32 i = 0; i < 157; i++) {
            const u32 r = mxls::SceneryTable + 16 * i;
            const i32 sx = (i32)(64 + (i * 37) % 200);
            wr32(r, (u32)(i % 3 == 0 ? -sx : sx));
            wr32(r + 4, 136 + (i * 11) % 20);
            wr32(r + 8, 8 + (i * 5) % 24);
            wr32(r + 12, 6 + (i * 7) % 18);
        }
        const u32 gravity[3] = {61, 40, 20}, slide[3] = {230, 248, 200}, wind[4] = {0, 5, 10, 20};
        for (u32 i = 0; i < 3; i++) wr32(mxls::GravityTable + 4 * i, gravity[i]);
        for (u32 i = 0; i < 3; i++) wr32(mxls::SlideFactorTable + 4 * i, slide[i]);
        for (u32 i = 0; i < 4; i++) wr32(mxls::WindLimitTable + 4 * i, wind[i]);
    }

    // What the real scene loader reads, for a base with drive C: (the
    // hardware layer's running program): its case tables, the names of its
    // files, and the files.  Theme t's palette file has (0, t, i, 63) in
    // entry i and its texture file is the scene picture; a layer or object
    // file holds "HDR:" and its name.
    void place_scene_files() {
        using namespace landscape_test;
        wr32(mxls::SceneCaseTable, kLevelSceneCase);
        const std::vector<u8> picture = scene_picture();
        for (u32 t = 0; t < 14; t++) {
            const SceneCase& c = kSceneCases[t];
            wr32(mxls::SceneCaseTable + 4 * (t + 1), c.address);
            std::string palette(1024, '\0');
            for (u32 i = 0; i < 256; i++) {
                palette[4 * i + 1] = (char)t;
                palette[4 * i + 2] = (char)i;
                palette[4 * i + 3] = 63;
            }
            scene_file(c.palette, palette);
            scene_file(c.texture, std::string(picture.begin(), picture.end()));
        }
        for (u32 s = 0; s < 6; s++) {
            wr32(mxls::LayerSetCaseTable + 4 * s, kLayerCases[s]);
            scene_file(kFarLayerFiles[s], "HDR:" + scene_file_name(kFarLayerFiles[s]));
            scene_file(kNearLayerFiles[s], "HDR:" + scene_file_name(kNearLayerFiles[s]));
        }
        for (u32 at : kObjectSheetFiles) scene_file(at, "HDR:" + scene_file_name(at));
    }
    void scene_file(u32 at, const std::string& bytes) {
        this->put_string(at, landscape_test::scene_file_name(at));
        this->add_file(landscape_test::scene_file_name(at), bytes);
    }
    // The theme whose palette the scene palette holds (entry 1 tells).
    static u32 palette_theme() { return rd8(mxls::ScenePalette + 5); }
    // The scene file a buffer holds ("" when it holds none).
    std::string loaded_file(u32 buffer) const {
        return this->get_string(buffer, 4) == "HDR:" ? this->get_string(buffer + 4, 10) : "";
    }

    // Runs fn as a guest call and checks that ESP comes back where it was.
    void run(GuestFn fn) {
        const u32 esp = R.ESP;
        this->call_guest(fn);
        EXPECT_EQ(R.ESP, esp);
    }
};

class LandscapeTest : public LandscapeFixture<GuestTest> {};
