// Fixture of the landscape tests: a guest test with the map, the surface
// heights and the tables that only the game executable holds placed in guest
// memory, and stand-ins, by their contracts, for the neighbours that are not
// translated yet or that need far more set-up (the change log and the scene
// loader).  The same over the hardware layer's
// running program serves the level set-up's tests (level_fixture.h).
#pragma once

#include <cmath>
#include <cstring>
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

// What the stand-ins saw.
struct Calls {
    static inline int scene_loads = 0;
    static void reset() { scene_loads = 0; }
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

// mxls_400b94: the scene picture is already in place; only counts.
inline void scene_loader() {
    Calls::scene_loads++;
    R.ESP += 4;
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
        landscape_test::Calls::reset();
        this->add_function(0x400B94, landscape_test::scene_loader);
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

    // What only the executable and the scene loader hold, made up here: the
    // sine table, the case table (theme t uses case t), 157 scenery records,
    // a scene picture with soil, edge strips, scenery images and bridge
    // pieces, and the level parameter tables.
    static void place_game_data() {
        place_sine_table();
        for (u32 t = 0; t < 14; t++) wr32(mxls::SceneryCaseTable + 4 * t, kSceneryCases[t]);
        for (u32 y = 0; y < 200; y++)
            for (u32 x = 0; x < 320; x++) {
                u8 v;
                if (y < 128 && x < 128) v = (x * 7 + y * 3) % 61 == 0 ? 128 : (u8)(20 + (x * 3 + y * 5) % 40);
                else if (y < 136 && x < 32) v = (u8)(64 + (y - 128) * 2 + (x % 3 == 0));
                else if (y < 136 && x < 64) v = x % 5 == 0 ? 128 : (u8)(80 + (y - 128));
                else if (y >= 175 && x >= 224) v = (x + y) % 9 == 0 ? 128 : (u8)(100 + (x - 224) / 32);
                else v = (x + 2 * y) % 7 == 0 ? 128 : (u8)(140 + (x + y) % 50);
                wr8(mxls::SceneSheet + y * 320 + x, v);
            }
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

    // Runs fn as a guest call and checks that ESP comes back where it was.
    void run(GuestFn fn) {
        const u32 esp = R.ESP;
        this->call_guest(fn);
        EXPECT_EQ(R.ESP, esp);
    }
};

class LandscapeTest : public LandscapeFixture<GuestTest> {};
