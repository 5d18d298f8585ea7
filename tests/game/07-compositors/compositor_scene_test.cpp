// A three-layer scene as the world view composes it (the landscape map in
// front of the two background layers), composited by both layer
// compositors at several scroll positions and zooms and compared byte for
// byte with a picture the test works out itself: each layer's column from
// its start column plus the distance moved, brought back into 1..wrap
// width, its row from the rows moved, and the front-most opaque pixel.
#include <cstdio>

#include "tests/game/blit_fixture.h"

namespace {

constexpr u32 kRows = 168;

// A layer as the test made it, rows of `width` bytes one after another.
struct Layer {
    u32 address, width, wrap;
    std::vector<u8> bytes;

    // The byte at column `column` of row `row`, counted as the guest
    // counts: past the row's end is the next row.
    u8 at(u32 row, u32 column) const { return bytes.at((size_t)row * width + column); }
};

// Column offset of a layer that started at `start` (at most twice the wrap
// width), for the first read or after moving on by `moved` pixels: the
// first read takes the start column as it is, every later one is brought
// back by whole wrap widths into 0..wrap.
u32 column(u32 start, bool first, u32 moved, u32 wrap) {
    u32 v = start + moved;
    return first || v <= wrap ? v : (v - 1) % wrap + 1;
}

u8 front_most(u8 l1, u8 l2, u8 l3) { return l1 < 0x80 ? l1 : l2 < 0x80 ? l2 : l3; }

class Scene : public BlitTest {
protected:
    Layer land{mxls::LandscapeMap, 960, 960, {}};
    Layer far_layer{mxls::BackgroundLayerFar, 324, 320, {}};
    Layer near_layer{mxls::BackgroundLayerNear, 324, 320, {}};

    void SetUp() override {
        BlitTest::SetUp();
        // The landscape: empty sky (80h, here and there another see-through
        // value) over a hilly ground with caves in it.
        land.bytes.resize(960 * 400);
        for (u32 y = 0; y < 400; y++)
            for (u32 x = 0; x < 960; x++) {
                u32 ground = 150 + (x * 7 % 97) + (x / 64 % 3) * 20;
                bool cave = (x / 9 + y / 5) % 11 == 0;
                u8 v = y < ground || cave ? (x * y % 29 == 0 ? (u8)(0x80 + x % 128) : 0x80) : (u8)((x ^ y) & 0x7F);
                land.bytes[960 * y + x] = v;
            }
        // The far layer: a picture colour c stored as c + 16, see-through
        // above a mountain line; the near layer: colour 0 stored as 128.
        for (Layer* l : {&far_layer, &near_layer}) {
            l->bytes.resize(324 * 256);
            for (u32 y = 0; y < 256; y++) {
                for (u32 x = 0; x < 320; x++) {
                    u32 colour = (x * 3 + y * 5) % 200;
                    bool sky = l == &far_layer ? y < 60 + x % 50 : y < 120 + (x * 11) % 40 || x % 17 < 3;
                    l->bytes[324 * y + x] = l == &far_layer ? (u8)(sky ? 0x80 + colour % 100 : colour % 112 + 16)
                                                      : (u8)(sky ? 128 : colour + 128);
                }
                for (u32 x = 320; x < 324; x++) l->bytes[324 * y + x] = l->bytes[324 * y + x - 320];  // the margin
            }
        }
        for (const Layer* l : {&land, &far_layer, &near_layer}) put_bytes(l->address, l->bytes);
    }

    // Compares the n output rows at dest with the expected rows.
    void expect_rows(u32 dest, u32 n, const std::function<u8(u32 row, u32 x)>& want) {
        for (u32 r = 0; r < n; r++)
            for (u32 x = 0; x < 320; x++) {
                u8 got = rd8(dest + 320 * r + x);
                if (got != want(r, x)) {
                    ADD_FAILURE() << "row " << r << " x " << x << ": " << (int)got << " instead of " << (int)want(r, x);
                    return;
                }
            }
    }

    // The unzoomed view with its left edge at `left` and its top at `top`.
    void compose_unzoomed(u32 dest, u32 left, u32 top) {
        push_args({land.address + 960 * top, far_layer.address + 324 * (top / 2), near_layer.address + 324 * (top / 3), dest,
                   960, 324, 324, 320, kRows, left, left / 2, left / 3});
        call_keeping_registers(mxls_4302cc);
        R.ESP += 48;
        expect_rows(dest, kRows, [&](u32 r, u32 x) {
            u32 g = 4 * (x / 4), i = x % 4;
            return front_most(land.at(top + r, column(left, g == 0, g, 960) + i),
                              far_layer.at(top / 2 + r, column(left / 2, g == 0, g, 320) + i),
                              near_layer.at(top / 3 + r, column(left / 3, g == 0, g, 320) + i));
        });
    }

    // The zoomed view at scale step `step`, as many rows as the layers hold.
    void compose_zoomed(u32 dest, u32 step, u32 left, u32 top) {
        u32 rows = 1;
        while (rows < kRows && top / 2 + ((u64)rows * step >> 16) < 256) rows++;
        push_args({land.address + 960 * top, far_layer.address + 324 * (top / 2), near_layer.address + 324 * (top / 3), dest,
                   960, 324, 324, 320, rows, step, left, left / 2, left / 3});
        RegisterSnapshot before = RegisterSnapshot::take();
        call_guest(mxls_432cf0);
        before.flags[0] = R.CF;
        EXPECT_EQ(RegisterSnapshot::take(), before);
        R.ESP += 52;
        expect_rows(dest, rows, [&](u32 r, u32 x) {
            u32 down = (u32)((u64)r * step >> 16), across = (u32)((u64)x * step >> 16);
            return front_most(land.at(top + down, column(left, x == 0, across, 960)),
                              far_layer.at(top / 2 + down, column(left / 2, x == 0, across, 320)),
                              near_layer.at(top / 3 + down, column(left / 3, x == 0, across, 320)));
        });
    }
};

}  // namespace

TEST_F(Scene, UnzoomedViewAtSeveralScrollPositions) {
    const u32 positions[][2] = {{0, 0}, {1, 40}, {7, 100}, {318, 64}, {333, 176}, {480, 17}, {640, 150}};
    for (const auto& p : positions) {
        SCOPED_TRACE(testing::Message() << "left " << p[0] << " top " << p[1]);
        compose_unzoomed(mxls::BackBuffer, p[0], p[1]);
    }
}

TEST_F(Scene, ZoomedViewAtSeveralStepsAndScrollPositions) {
    const u32 views[][3] = {{0x8000, 0, 0},      {0x8000, 555, 90},  {0xC000, 321, 33}, {0x14000, 7, 120},
                            {0x18000, 640, 12}, {0x1FFFF, 100, 40}, {0x10001, 959, 2}};
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "step " << std::hex << v[0] << std::dec << " left " << v[1] << " top " << v[2]);
        compose_zoomed(mxls::BackBuffer, v[0], v[1], v[2]);
    }
}

TEST_F(Scene, ViewComposedIntoTheVgaWindow) {
    // The same pictures built group by group through the adapter.
    VgaView::mode_13h();
    compose_unzoomed(0xA0000, 333, 64);
    compose_zoomed(0xA0000, 0xC000, 200, 50);
}

TEST_F(Scene, UnzoomedViewWithTheSchedulerRunningInTheMiddle) {
    // The scheduler steps in at the patch step or row where the poll budget
    // runs out: the picture, the slots and the row count argument come out
    // as ever, and the one poll point that ran it is followed by the
    // others of the call (79 after the patch steps, 167 after the rows).
    const int budgets[] = {1, 2, 60, 79, 80, 81, 150, 245, 246};
    for (int budget : budgets) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        fill(mxls::BackBuffer, 320 * kRows, [](u32) { return (u8)0xEE; });
        rt_poll_budget = budget;
        compose_unzoomed(mxls::BackBuffer, 333, 100);
        EXPECT_EQ(rt_poll_budget, 4000 - (246 - budget));
        EXPECT_EQ(rd32(R.ESP - 48 + 32), 0u);  // the row count argument
        EXPECT_EQ(rd32(0x43039A + 132 * 79), 649u);
        EXPECT_EQ(rd32(0x4303E5 + 132 * 79), 111u + 316 - 320);
    }
}
