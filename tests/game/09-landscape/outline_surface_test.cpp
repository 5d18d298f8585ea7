// The outline walker and the passes that turn the outline into textured
// ground with edge bands.
#include "landscape_fixture.h"

using namespace landscape_test;

// Runs the outline walker and the four surface passes on a guest landscape and compares pixels and
// surface heights with values worked out on the host. The outline cases set both halves of the
// world generator, run the walker and replay its start draws to predict the row in column 0. The
// surface cases draw outline pixels of value 1 by hand, so they do not depend on the walker. Their
// passes must run in order, marks, soil, top band, bottom band, since soil and bands are laid from
// the marks 129 and 130 that the first pass leaves.
class OutlineTest : public LandscapeTest {
protected:
    void outline(u32 seed) {
        clear_map();
        wr32(RandomGenerator_seed, seed & 0xFFFF);
        wr32(RandomGenerator_addend, seed >> 16);
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        run(mxls_41871f);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDX, 0xD1u);
    }
    // The first row the walker computes, from the start draws.
    static i32 first_row(u32 seed, i32 sine_of(i32)) {
        // Draws whose results are dropped still step the generator. They must stay, in this order,
        // or angle, base and amplitude would come from the wrong states.
        Lcg g(seed);
        g.draw(50, 100);
        i32 angle = g.draw(0, 359);
        i32 base = g.draw(250, 350);
        i32 amplitude = g.draw(50, 150);
        g.draw(-1, 1);
        g.draw(25, 50);
        // The second draw is made only when the first gives 0. The remainder turns an angle of 360
        // back into 0, as the sine table has entries 0 to 359.
        if (g.draw(0, 1) == 0) angle = (angle + g.draw(0, 1)) % 360;
        // An amplitude of 100 and a sine of 32768, one half, give an offset of 50 rows.
        return base + (amplitude * sine_of(angle)) / 65536;
    }
};

TEST_F(OutlineTest, SameSeedSameOutlineOfOnesStartingInColumnZero) {
    place_sine_table();
    for (u32 seed : {0x1B33u, 0x00050007u, 0xFFFF0000u}) {
        outline(seed);
        auto first = map_bytes();
        // The generator state is compared as well, so a run that makes a different number of draws
        // shows up even if the maps agree.
        const u32 state = rd32(RandomGenerator_seed);
        outline(seed);
        EXPECT_EQ(map_bytes(), first);
        EXPECT_EQ(rd32(RandomGenerator_seed), state);

        size_t ones = 0;
        for (u8 b : first) {
            EXPECT_TRUE(b == 1 || b == 128);
            ones += b == 1;
        }
        EXPECT_GE(ones, 300u);
        for (u32 x = 0; x < 960; x++) EXPECT_EQ(px(x, 0), 128) << "row 0 is never drawn";
        i32 y0 = first_row(seed, [](i32 a) {
            return (i32)std::lround(std::sin(a * M_PI / 180.0) * 65536.0);
        });
        // Base plus amplitude can reach 350 + 150 = 500, past the map's last row 399, so such a
        // start row is not looked up.
        if (y0 <= 398) {
            EXPECT_EQ(px(0, (u32)y0), 1) << "seed " << seed;
        }
    }
}

TEST_F(OutlineTest, NegativeProductRoundsTowardZero) {
    // Every entry -1 (one 65536th below zero): the row offset is 0, not -1.
    for (u32 a = 0; a < 360; a++) wr32(SineTableDegrees + 4 * a, 0xFFFFFFFFu);
    outline(0x1B33);
    i32 y0 = first_row(0x1B33, [](i32) { return -1; });
    EXPECT_EQ(px(0, (u32)y0), 1);
    // An arithmetic shift by 16 in place of the division would give an offset of -1 and put the
    // start on this row.
    EXPECT_EQ(px(0, (u32)y0 - 1), 128);
}

class SurfacePassTest : public LandscapeTest {
protected:
    static constexpr u32 kTop = SceneSheet + 128 * 320;
    static constexpr u32 kBottom = SceneSheet + 128 * 320 + 32;
    // Soil values lie in 10 to 109 and band values in 200 to 247, so neither can be mistaken for
    // empty 128 or for a leftover mark.
    static u8 soil(u32 x, u32 y) { return (u8)(10 + (x % 128 * 7 + y % 128 * 13) % 100); }
    // The extra 10 in strip column 5 shows whether the map column is taken modulo 32.
    static u8 top(u32 x, u32 k) { return (u8)(200 + k + (x % 32 == 5 ? 10 : 0)); }
    static u8 bottom(u32 x, u32 k) { return (u8)(230 + k + (x % 32 == 5 ? 10 : 0)); }

    void SetUp() override {
        LandscapeTest::SetUp();
        for (u32 v = 0; v < 128; v++)
            for (u32 u = 0; u < 128; u++) wr8(SceneSheet + v * 320 + u, soil(u, v));
        for (u32 k = 0; k < 8; k++)
            for (u32 s = 0; s < 32; s++) {
                wr8(kTop + k * 320 + s, top(s, k));
                wr8(kBottom + k * 320 + s, bottom(s, k));
            }
    }
    void outline_at(u32 x, std::initializer_list<u32> rows) {
        for (u32 y : rows) set_px(x, y, 1);
    }
    // The four passes as the generator runs them.
    void passes() {
        // Starts from a wrong height everywhere, so that a column without outline proves its entry
        // is reset to 0.
        for (u32 x = 0; x < 960; x++) set_surface(x, 55);
        run(mxls_418496);
        R.EAX = SceneSheet;
        R.EDX = 129;
        R.EBX = 0xB0;
        run(mxls_418517);
        EXPECT_EQ(R.EDX, 129u) << "the soil fill keeps EDX for the top band";
        EXPECT_EQ(R.EBX, 0xB0u);
        R.EAX = kTop;
        run(mxls_418598);
        R.EAX = kBottom;
        R.EDX = 130;
        run(mxls_41862b);
        EXPECT_EQ(R.EBX, 0xB0u);
    }
};

// Crossings alternate from the top: one opens land (129), the next closes it (130). The fifth has
// no partner and stays a top mark. The recorded height is 60, the first top mark below row 0, and
// the later one at 90 does not replace it.
TEST_F(SurfacePassTest, MarksOnlyPass) {
    outline_at(40, {0, 50, 60, 80, 90});
    run(mxls_418496);
    EXPECT_EQ(px(40, 0), 129);
    EXPECT_EQ(px(40, 50), 130);
    EXPECT_EQ(px(40, 60), 129);
    EXPECT_EQ(px(40, 80), 130);
    EXPECT_EQ(px(40, 90), 129);
    EXPECT_EQ(surface(40), 60) << "a top mark in row 0 is not recorded";
    EXPECT_EQ(surface(41), 0);
}

// Bands start on the mark's own row: the top band takes rows 100 to 107, soil 108 to 149, and the
// bottom band 150 to 157, hanging below the land.
TEST_F(SurfacePassTest, LandBetweenTwoCrossingsGetsSoilAndBothBands) {
    outline_at(37, {100, 150});  // x mod 32 = 5
    passes();
    EXPECT_EQ(surface(37), 100);
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(px(37, 100 + k), top(37, k)) << k;
    for (u32 y = 108; y < 150; y++) EXPECT_EQ(px(37, y), soil(37, y)) << y;
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(px(37, 150 + k), bottom(37, k)) << k;
    EXPECT_EQ(px(37, 99), 128);
    EXPECT_EQ(px(37, 158), 128);
    EXPECT_EQ(surface(36), 0);
    EXPECT_EQ(px(36, 200), 128) << "a column without outline stays empty";
}

TEST_F(SurfacePassTest, OddThinAndStackedLand) {
    outline_at(200, {300});           // odd: soil down to row 399
    outline_at(201, {200, 201});      // a top and a bottom mark with nothing between
    outline_at(202, {100, 105});      // thinner than 8 rows
    outline_at(203, {10, 20, 24, 28});  // a lower edge 8 rows below another one
    outline_at(204, {396});           // band that reaches the bottom
    passes();
    EXPECT_EQ(px(200, 399), soil(200, 399));
    EXPECT_EQ(px(200, 307), top(200, 7));
    EXPECT_EQ(px(201, 200), top(201, 0));
    EXPECT_EQ(px(201, 201), bottom(201, 0));
    EXPECT_EQ(px(201, 208), bottom(201, 7));
    for (u32 k = 0; k < 5; k++) EXPECT_EQ(px(202, 100 + k), top(202, k));
    EXPECT_EQ(px(202, 105), bottom(202, 0)) << "the top band stopped before the bottom mark";
    // The bottom band from row 20 covers rows 20..27 (the top mark at 24
    // and its band included); row 28 is not examined and keeps its mark.
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(px(203, 20 + k), bottom(203, k)) << k;
    EXPECT_EQ(px(203, 28), 130);
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(px(204, 396 + k), top(204, k));
    EXPECT_EQ(surface(203), 10);
}
