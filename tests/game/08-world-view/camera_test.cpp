// The camera: view rectangle, easing toward the scroll target, arrival and
// clamping, mouse scrolling and the screen shake.
#include "world_view_fixture.h"

namespace {

class Camera : public WorldViewTest {
protected:
    void run(GuestFn fn) { call_keeping_all_but_eax(fn); }
};

// Camera values are signed, so a shake of -600 is written as its 32-bit pattern and get turns it
// back for the comparisons.
void set(u32 address, i32 v) { wr32(address, (u32)v); }
i32 get(u32 address) { return (i32)rd32(address); }

TEST_F(Camera, RectangleFromPositionShakeAndScale) {
    // Positions are in quarter pixels, for a view of 320 by 168 at scale 0x10000. Other scales
    // keep the centre: view_x 1280 at 0x18000 gives centre 1280 / 4 + 160 = 480 and width 480, so
    // left is 480 - 240 = 240. The shake of -600 takes just one pixel off each edge, 250 to 249
    // and 100 to 99.
    struct Case {
        i32 scale, view_x, view_y, shake;
        i32 left, top;
    } cases[] = {
        {0x10000, 2560, 928, 0, 638, 230},  // beyond the last edge: 958 - width
        {0x10000, 2556, 924, 0, 639, 231},  // the last edges themselves pass
        {0x20000, 2560, 928, 0, 318, 62},
        {0x18000, 1280, 464, 0, 240, 74},
        {0x8000, 0, 0, 0, 80, 42},
        {0x10000, 1000, 400, -600, 249, 99},
        {1, 1000, 400, 0, 410, 184},  // the smallest scale collapses to the centre
    };
    for (const Case& c : cases) {
        set(mxls::view_scale, c.scale);
        set(mxls::view_x, c.view_x);
        set(mxls::view_y, c.view_y);
        set(mxls::shake_x, c.shake);
        set(mxls::shake_y, c.shake);
        run(mxls_407cb7);
        EXPECT_EQ(get(mxls::view_left), c.left) << c.scale << " " << c.view_x;
        EXPECT_EQ(get(mxls::view_top), c.top) << c.scale << " " << c.view_y;
    }
}

// The lower bound is the raw value 1, which is 1/65536 of the unzoomed scale. The clamped value is
// stored back into view_scale, where the test reads it.
TEST_F(Camera, ScaleIsKeptBetweenOneAndTwo) {
    const std::pair<i32, i32> cases[] = {{0, 1}, {-5, 1}, {0x30000, 0x20000}, {0x10001, 0x10001}};
    for (auto [in, out] : cases) {
        set(mxls::view_scale, in);
        run(mxls_407cb7);
        EXPECT_EQ(get(mxls::view_scale), out) << in;
    }
}

// The step is the distance shifted right, rounding down: with shift 3, 5 short gives 0 but 5
// beyond gives -1. Mode 1 shifts by 2 (32 away moves 8), mode 2 by 6 (640 moves 10), mode 3 by 4
// (640 moves 40). A target of 3000 is clamped to 2560 first: 2000 + 560 / 4 = 2140.
TEST_F(Camera, EasingIsAsymmetricAndArrivalFreesTheCamera) {
    struct Case {
        i32 mode, view_x, view_y, target_x, target_y;
        i32 want_x, want_y, want_mode;
    } cases[] = {
        {0, 995, 400, 1000, 400, 995, 400, 0},    // below 8 short: stays
        {0, 1005, 400, 1000, 400, 1004, 400, 0},  // from above at least one step
        {0, 990, 410, 1000, 400, 991, 408, 0},
        {1, 1000, 400, 1031, 400, 1003, 400, 0},    // 31 away: arrived, eases with shift 3 already
        {1, 1000, 400, 1032, 400, 1008, 400, 1},           // 32 away: still following
        {1, 2000, 500, 3000, 1000, 2140, 607, 1},          // the target is clamped first
        {2, 0, 0, 640, 640, 10, 10, 2},
        {3, 0, 0, 640, 640, 40, 40, 3},
    };
    for (const Case& c : cases) {
        set(mxls::follow_mode, c.mode);
        set(mxls::view_x, c.view_x);
        set(mxls::view_y, c.view_y);
        set(mxls::scroll_target_x, c.target_x);
        set(mxls::scroll_target_y, c.target_y);
        run(mxls_407e20);
        EXPECT_EQ(get(mxls::view_x), c.want_x) << c.view_x << "->" << c.target_x;
        EXPECT_EQ(get(mxls::view_y), c.want_y) << c.view_y << "->" << c.target_y;
        EXPECT_EQ(get(mxls::follow_mode), c.want_mode) << c.view_x << "->" << c.target_x;
    }
    EXPECT_EQ(get(mxls::scroll_target_x), 640);
}

TEST_F(Camera, MouseMovesTheTargetOnlyWhileNothingElseSteers) {
    set(mxls::mouse_ref_x, 512);
    set(mxls::mouse_ref_y, 512);
    set(mxls::mouse_x, 522);
    set(mxls::mouse_y, 507);
    set(mxls::view_x, 1000);
    set(mxls::view_y, 400);
    set(mxls::scroll_target_x, 1000);
    set(mxls::scroll_target_y, 400);
    run(mxls_407e20);
    // One unit of mouse offset moves the target by 8: 522 - 512 = 10 adds 80, and 507 - 512 = -5
    // takes away 40.
    EXPECT_EQ(get(mxls::scroll_target_x), 1080);
    EXPECT_EQ(get(mxls::scroll_target_y), 360);
    for (u32 blocker : {mxls::target_active, mxls::weapon_panel_open}) {
        set(blocker, 1);
        run(mxls_407e20);
        EXPECT_EQ(get(mxls::scroll_target_x), 1080);
        set(blocker, 0);
    }
}

// The phase advances by 32 a call and wraps at 256. The amplitude decays only at the wrap, to 5/8
// rounded down: 205 gives 128, while 204 would give 127 and becomes 0. The x swing has half the
// amplitude of y.
TEST_F(Camera, ShakeSwingsAndDecaysEveryTurn) {
    set(mxls::shake_amplitude, 1000);
    set(mxls::shake_phase, 0);
    run(mxls_407f9d);
    EXPECT_EQ(get(mxls::shake_phase), 32);
    EXPECT_EQ(get(mxls::shake_y), (i32)(1000 * get(mxls::SineTable256 + 4 * 32)) / 65536);
    EXPECT_EQ(get(mxls::shake_x), (i32)(500 * get(mxls::SineTable256 + 4 * 112)) / 65536);
    EXPECT_EQ(get(mxls::shake_amplitude), 1000);

    // At the wrap: 205 decays to 128 and shakes on; 204 and below stop.
    for (auto [in, out] : {std::pair{205, 128}, {204, 0}, {-100, 0}, {3584, 2240}}) {
        set(mxls::shake_amplitude, in);
        set(mxls::shake_phase, 224);
        run(mxls_407f9d);
        EXPECT_EQ(get(mxls::shake_phase), 0);
        EXPECT_EQ(get(mxls::shake_amplitude), out) << in;
    }

    // No amplitude: nothing changes.
    set(mxls::shake_amplitude, 0);
    set(mxls::shake_y, 3);
    run(mxls_407f9d);
    EXPECT_EQ(get(mxls::shake_phase), 0);
    EXPECT_EQ(get(mxls::shake_y), 3);
}

}  // namespace
