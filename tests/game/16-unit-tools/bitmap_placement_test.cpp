// Bitmap placement: frame cycling, single and double placement, refusals
// with their sounds, the range limit, clipping at the map's edges and the
// preview.
#include "tools_fixture.h"

namespace tools_test {
namespace {

constexpr u32 kShapeArea = 0x52B5B0;
constexpr u8 T = 128;  // transparent
// Shape 0: 4 x 3 with transparent corners.
constexpr u8 kShape0[3][4] = {{1, 2, T, 3}, {4, 5, 6, 7}, {T, 8, 9, T}};

class BitmapPlacementTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // Shape 0 at column 0 of the shape area, shape 1 (2 x 2 of 20) at
        // column 16, row 4.
        const i32 shapes[2][10] = {{0, 0, 4, 3, 2, 0, -2, -1, -4, -1}, {16, 4, 2, 2, 0, 3, 0, 0, 1, 1}};
        for (u32 s = 0; s < 4; s++)
            for (u32 f = 0; f < 10; f++) wr32(PlacementShape + 40 * s + 4 * f, (u32)shapes[s % 2][f]);
        for (u32 r = 0; r < 3; r++)
            for (u32 c = 0; c < 4; c++) wr8(kShapeArea + 320 * r + c, kShape0[r][c]);
        for (u32 r = 4; r < 6; r++)
            for (u32 c = 16; c < 18; c++) wr8(kShapeArea + 320 * r + c, 20);
        set(selected_slot, 16);
        set(TeamInventory + 4 * 16, 1);
        set(placement_mode, 1);
        set(placement_frame, 0);
        set(target_active, 1);
        set(turn_input, 1);
        pointer(100, 50);
    }
    static void pointer(i32 x, i32 y) {
        set(target_x, 4 * x + 3);
        set(target_y, 4 * y + 2);
    }
    void tick(bool space, i32 button = 0, i32 button_prev = 0) {
        wr8(kSpace, space ? 1 : 0);
        set(mouse_left, button);
        set(mouse_left_prev, button_prev);
        call_keeping_all_but_eax(mxls_42182d);
    }
    static u8 at(i32 x, i32 y) { return rd8(LandscapeMap + 960 * (u32)y + (u32)x); }
    // Shape 0's pixels as stamped with the corner at (x, y) over an empty map.
    static void expect_shape0(i32 x, i32 y) {
        for (i32 r = 0; r < 3; r++)
            for (i32 c = 0; c < 4; c++) EXPECT_EQ(at(x + c, y + r), kShape0[r][c]) << c << "," << r;
    }
    static std::vector<u32> samples() {
        std::vector<u32> v;
        for (const Sound& s : sounds()) v.push_back(s.sample);
        return v;
    }
};

TEST_F(BitmapPlacementTest, ClicksCycleTheFramesOncePerPress) {
    set(placement_frame, 4);
    std::vector<i32> frames;
    for (int press = 0; press < 9; press++) {
        tick(false, 1, 0);
        tick(false, 1, 1);  // held
        tick(false, 1, 0);  // a second pass of the loop while still held
        tick(false, 0, 1);
        frames.push_back(get(placement_frame));
    }
    EXPECT_EQ(frames, (std::vector<i32>{5, 6, 7, 0, 1, 2, 3, 4, 5}));
}

TEST_F(BitmapPlacementTest, SinglePlacementStampsUsesTheRoundAndEndsTheAction) {
    for (i32 count : {1, -1}) {
        SCOPED_TRACE(count);
        guest_fill(LandscapeMap, 128, 960 * 400);
        clear_sounds();
        set(TeamInventory + 4 * 16, count);
        set(placement_mode, 1);
        set(target_active, 1);
        set(turn_input, 1);
        set(action_taken, 0);
        set(settle_ticks, 0);
        tick(true);
        expect_shape0(98, 49);
        EXPECT_EQ(get(TeamInventory + 4 * 16), count == 1 ? 0 : -1);
        EXPECT_EQ(samples(), (std::vector<u32>{53}));
        EXPECT_EQ(get(action_taken), 1);
        EXPECT_EQ(get(weapon_not_saved), 1);
        EXPECT_EQ(get(target_active), 0);
        EXPECT_EQ(get(turn_input), 0);
        EXPECT_EQ(get(placement_mode), 0);
        EXPECT_EQ(get(settle_ticks), 50);
        EXPECT_EQ(get(undo_count), 0);  // the stamp is not logged
    }
}

TEST_F(BitmapPlacementTest, ARefusedSpotSoundsOnTheFirstTickOfAPressOnly) {
    pixel(99, 49);  // under a solid shape pixel
    tick(true);
    EXPECT_EQ(samples(), (std::vector<u32>{30, 30}));
    clear_sounds();
    tick(true);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(get(placement_mode), 1);
    EXPECT_EQ(at(98, 49), 128);
    // Still held, the pointer moves to a free spot: placed without a new press.
    pointer(200, 50);
    tick(true);
    expect_shape0(198, 49);
    EXPECT_EQ(samples(), (std::vector<u32>{53}));
}

TEST_F(BitmapPlacementTest, WhatBlocksAndWhatDoesNot) {
    struct Case {
        const char* name;
        i32 x, y;
        bool ground, unit;
        bool placed;
    };
    const Case cases[] = {
        {"ground under a transparent pixel", 100, 49, true, false, true},
        {"ground under a solid pixel", 101, 50, true, false, false},
        {"any unit under a solid pixel", 101, 50, false, true, false},
        {"a unit whose cell also covers a solid pixel", 100, 49, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guest_fill(LandscapeMap, 128, 960 * 400);
        guest_fill(UnitOccupancyMask, 0, 960 * 200);
        set(placement_mode, 1);
        set(TeamInventory + 4 * 16, 1);
        set(placement_key_latch, 0);
        if (c.ground) pixel(c.x, c.y);
        if (c.unit) wr16(UnitOccupancyMask + 960 * (u32)(c.y / 2) + 2 * (u32)(c.x / 2), 1 << 9);
        wr16(obstacle_mask, 0);  // the test counts every unit whatever the mask says
        tick(true);
        EXPECT_EQ(get(placement_mode) == 0, c.placed);
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
    }
}

TEST_F(BitmapPlacementTest, RangeLimitOfTwoHundredPixels) {
    set(placement_reach_test, 1);
    struct Case {
        i32 ux, uy;
        bool placed;
    };
    // The corner is at (98, 49).
    for (Case c : {Case{298, 49, true}, Case{298, 50, false}, Case{218, 209, true}, Case{218, 210, false}}) {
        SCOPED_TRACE(c.ux * 1000 + c.uy);
        guest_fill(LandscapeMap, 128, 960 * 400);
        set(placement_mode, 1);
        set(TeamInventory + 4 * 16, 1);
        place_unit(0, c.ux * 512, c.uy * 512);
        tick(true);
        EXPECT_EQ(get(placement_mode) == 0, c.placed);
        tick(false);
    }
}

TEST_F(BitmapPlacementTest, DoublePlacementBothCopiesCopyAWinsTheOverlap) {
    set(placement_frame, 4);
    tick(true);
    // A at (96, 49), B two columns further; B fills only what A left empty.
    EXPECT_EQ(get(placement_mode), 0);
    const u8 expected[3][6] = {{1, 2, 1, 3, T, 3}, {4, 5, 6, 7, 6, 7}, {T, 8, 9, 8, 9, T}};
    for (i32 r = 0; r < 3; r++)
        for (i32 c = 0; c < 6; c++) EXPECT_EQ(at(96 + c, 49 + r), expected[r][c]) << c << "," << r;
    EXPECT_EQ(samples(), (std::vector<u32>{53}));
    EXPECT_EQ(get(TeamInventory + 4 * 16), 0);
    // Blocked when only copy B is blocked.
    guest_fill(LandscapeMap, 128, 960 * 400);
    set(placement_mode, 1);
    set(TeamInventory + 4 * 16, 1);
    set(placement_key_latch, 0);
    pixel(101, 50);  // under B only
    tick(true);
    EXPECT_EQ(get(placement_mode), 1);
    EXPECT_EQ(at(96, 49), 128);
}

TEST_F(BitmapPlacementTest, StampIsClippedAtTheMapsEdges) {
    // Corner at (958, 398): two columns and two rows inside.
    pointer(960, 399);
    tick(true);
    EXPECT_EQ(get(placement_mode), 0);
    EXPECT_EQ(at(958, 398), 1);
    EXPECT_EQ(at(959, 398), 2);
    EXPECT_EQ(at(958, 399), 4);
    EXPECT_EQ(at(959, 399), 5);
    EXPECT_EQ(at(0, 399), 128);  // nothing wraps into the next row
    EXPECT_EQ(rd8(LandscapeMap + 960 * 400), 0u);
    // Over row 0: not tested, stamped where empty.
    guest_fill(LandscapeMap, 128, 960 * 400);
    set(placement_mode, 1);
    set(TeamInventory + 4 * 16, 1);
    pixel(498, 0, 77);  // under the solid top-left pixel
    pointer(500, 1);    // corner at (498, 0)
    tick(false);
    tick(true);
    EXPECT_EQ(get(placement_mode), 0);
    EXPECT_EQ(at(498, 0), 77);  // ground is never overwritten
    EXPECT_EQ(at(499, 0), 2);
}

TEST_F(BitmapPlacementTest, PreviewShowsWhereAPlacementWouldGo) {
    set(placement_frame, 4);
    call_keeping_all_but_eax(mxls_421958);
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kShapeArea, 96, 49, 4, 3}, {kShapeArea, 98, 49, 4, 3}}));
    set(draw_count, 0);
    set(placement_frame, 1);
    call_keeping_all_but_eax(mxls_421958);
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kShapeArea + 4 * 320 + 16, 100, 50, 2, 2}}));
    // No rounds: neither preview nor placement.
    set(draw_count, 0);
    set(TeamInventory + 4 * 16, 0);
    call_keeping_all_but_eax(mxls_421958);
    EXPECT_TRUE(sprites().empty());
    tick(true, 1, 0);
    EXPECT_EQ(get(placement_frame), 1);
    EXPECT_EQ(get(placement_mode), 1);
}

}  // namespace
}  // namespace tools_test
