// Landscape stamping by a unit's body, the pixel plot, the position step
// and the close-range strike.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

// Checks the routines that cut a unit's shape out of the landscape, plot a pixel, move a unit by
// one step and strike the units close by. StampingTest starts from a solid map and sheet cells
// with a few marked pixels, so the list of empty map pixels gives the exact place of a cut.
// StrikeTest makes unit 0 the striker and reads the outcome from the units around it; its last
// test reaches the strike through the position step. Positions and speeds count 512 to the pixel.
class StampingTest : public AnimTest {
protected:
    // A row of cells takes 16 * 320 = 5120 bytes of the sheet, so both cells lie in cell row 43,
    // at pixel columns 240 and 304.
    static constexpr u32 kSlot = 43 * 5120 + 240, kHole = 43 * 5120 + 304;
    // A 16 x 16 sheet cell that is all background but the given pixels.
    static void cell(u32 at, std::initializer_list<std::pair<u32, u32>> pixels) {
        for (u32 r = 0; r < 16; r++) guest_fill(at + r * 320, 128, 16);
        for (auto [x, y] : pixels) wr8(at + y * 320 + x, 1);
    }
    void SetUp() override {
        AnimTest::SetUp();
        solid_box(0, 0, 959, 399);
        // The last pixel of each set lies just below the shape's height.
        cell(SpriteSheet + kSlot, {{0, 0}, {15, 7}, {15, 8}});
        cell(MirroredSpriteSheet + kSlot, {{0, 0}, {15, 7}});
        cell(SpriteSheet + kHole, {{0, 0}, {15, 13}, {15, 14}});
        cell(MirroredSpriteSheet + kHole, {{0, 0}, {15, 13}});
    }
    // The map pixels cut so far (the map starts out all solid).
    static std::vector<std::pair<i32, i32>> cut_pixels() {
        std::vector<std::pair<i32, i32>> v;
        for (i32 y = 0; y < 400; y++)
            for (i32 x = 0; x < 960; x++)
                if (empty(x, y)) v.push_back({x, y});
        return v;
    }
    void stamp(GuestFn fn, u32 u) {
        R.EAX = u;
        call_keeping_all_but_eax(fn);
    }
};

TEST_F(StampingTest, FrontSlotByFacing) {
    struct Case {
        i32 facing, y;
        std::vector<std::pair<i32, i32>> cut;
    };
    // Facing 1 puts the cell's corner 2 pixels left of the unit and 5 above it, so pixel (15, 7)
    // lands on (113, 202); facing 0 or -1 puts it 14 to the left. At y 3 the corner falls on row
    // -2 and is dropped, while row 7 still lands on row 5.
    const Case cases[] = {
        {1, 200, {{98, 195}, {113, 202}}},
        {0, 200, {{86, 195}, {101, 202}}},
        {-1, 200, {{86, 195}, {101, 202}}},
        {1, 3, {{113, 5}}},  // rows above the map are left out
    };
    for (const Case& c : cases) {
        solid_box(0, 0, 959, 399);
        place(3, 100, c.y, c.facing);
        stamp(mxls_40e41c, 3);
        EXPECT_EQ(cut_pixels(), c.cut) << c.facing << " " << c.y;
    }
}

TEST_F(StampingTest, DigUpHoleOnEveryThirdCallOfARisingUnit) {
    place(3, 100, 200);
    put(3, UnitRecord_vel_y, -1);
    // Three calls take the phase through 1 and 2 back to 0. The hole's corner is 4 pixels left of
    // the unit and 15 above it, or 12 to the left when the unit faces left.
    for (int i = 0; i < 3; i++) stamp(mxls_40e6d6, 3);
    EXPECT_EQ(cut_pixels(), (std::vector<std::pair<i32, i32>>{{96, 185}, {111, 198}}));
    EXPECT_EQ(rd32(stamp_phase), 0u);
    // Not rising: no cut, the phase moves on all the same.
    solid_box(0, 0, 959, 399);
    put(3, UnitRecord_vel_y, 0);
    stamp(mxls_40e6d6, 3);
    EXPECT_TRUE(cut_pixels().empty());
    EXPECT_EQ(rd32(stamp_phase), 1u);
    // Facing left, in phase 0.
    wr32(stamp_phase, 0);
    place(3, 100, 200, -1);
    put(3, UnitRecord_vel_y, -600);
    stamp(mxls_40e6d6, 3);
    EXPECT_EQ(cut_pixels(), (std::vector<std::pair<i32, i32>>{{88, 185}, {103, 198}}));
}

TEST_F(StampingTest, PixelPlotInsideThePlayfieldOnly) {
    wr32(view_x, 4 * 100 + 3);
    wr32(view_y, 4 * 50);
    struct Case {
        i32 x, y;
        bool plotted;
    };
    // The view is in quarter pixels, so 403 and 200 put its corner at map pixel (100, 50). The
    // first column and row of the 320 by 168 playfield are left out as well: x is plotted from 101
    // to 419 and y from 51 to 217.
    const Case cases[] = {{101, 51, true}, {419, 217, true}, {100, 60, false},
                          {110, 50, false}, {420, 60, false}, {110, 218, false}};
    for (const Case& c : cases) {
        guest_fill(BackBuffer, 0, 320 * 168);
        R.EAX = (u32)c.x;
        R.EDX = (u32)c.y;
        call_keeping(mxls_40eae5, true, true, false, true, true, true);
        const i32 sx = c.x - 100, sy = c.y - 50;
        // Keeps the read inside the playfield, since column 320 would be the first pixel of the
        // next row.
        const bool inside = sx >= 0 && sx < 320 && sy >= 0 && sy < 168;
        EXPECT_EQ(inside && rd8(BackBuffer + (u32)(sy * 320 + sx)) == 1, c.plotted) << c.x << " " << c.y;
    }
}

class StrikeTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        place(0, 200, 200);
        current(0);
        put(0, UnitRecord_state, 27);
        put(0, UnitRecord_weapon_power, 12);
    }
    // Only the position goes in by register, in 1/512 pixel. The facing and the power come from
    // unit 0's record and have to be set before the call.
    void strike() {
        R.EAX = (u32)get(0, UnitRecord_pos_x);
        R.EDX = (u32)get(0, UnitRecord_pos_y);
        call_keeping(mxls_40f4d7, true, true, false, true, true, true);
    }
};

TEST_F(StrikeTest, KnocksTheUnitInFrontUpAndAway) {
    place(3, 215, 210);
    solid_box(0, 211, 959, 399);
    strike();
    EXPECT_EQ(get(3, UnitRecord_moving), 1);
    // The speeds are 1.5 pixels sideways and 2 up. The position is also raised by 2 pixels at
    // once, and the pending damage is the striker's power.
    EXPECT_EQ(get(3, UnitRecord_vel_x), 768);
    EXPECT_EQ(get(3, UnitRecord_vel_y), -1024);
    EXPECT_EQ(get(3, UnitRecord_pos_y), 210 * 512 - 1024);
    EXPECT_EQ(get(3, UnitRecord_facing), 1);
    EXPECT_EQ(get(3, UnitRecord_pending_damage), 12);
    EXPECT_EQ(rd32(effect_sheet), 0x4F4E20u);
    EXPECT_EQ(rd32(effect_x), 200u * 512);
    EXPECT_EQ(rd32(effect_y), 200u * 512 + 3584);
    EXPECT_EQ(rd32(effect_counter), 1u);
    EXPECT_EQ(samples(), (std::vector<anim::Played>{{11, 255, 0}}));
}

TEST_F(StrikeTest, ReachOfTheBoxAndWhoIsStruck) {
    struct Case {
        i32 facing, dx, dy, state;
        bool struck;
    };
    // Facing right, the box runs from 7 pixels behind the striker to 15 in front; facing left,
    // from 20 to its left to 2 to its right. A unit in state 13 is passed over even inside the
    // box.
    const Case cases[] = {
        {1, 15, 0, 0, true},   {1, 16, 0, 0, false},  {1, -7, 0, 0, true},   {1, -8, 0, 0, false},
        {-1, -20, 0, 0, true}, {-1, -21, 0, 0, false}, {-1, 2, 0, 0, true},  {-1, 3, 0, 0, false},
        {1, 5, 20, 0, true},   {1, 5, -16, 0, true},  {1, 5, 5, 13, false},
    };
    for (const Case& c : cases) {
        // Cleared for every case so that an earlier hit cannot pass for a new one.
        put(4, UnitRecord_moving, 0);
        put(4, UnitRecord_state, c.state);
        put(0, UnitRecord_facing, c.facing);
        place(4, 200 + c.dx, 200 + c.dy, 1);
        put(0, UnitRecord_facing, c.facing);
        strike();
        EXPECT_EQ(get(4, UnitRecord_moving) == 1, c.struck) << c.facing << " " << c.dx << " " << c.dy;
        if (c.struck) {
            EXPECT_EQ(get(4, UnitRecord_facing), c.facing);
            EXPECT_EQ(rd32(effect_x), 200u * 512 - (c.facing < 1 ? 7168 : 0));
        }
    }
    // Two in the box: the lower-numbered one, then the other.
    place(6, 205, 200);
    // Unit 4 still stands in the box from the last case, but in state 13, which leaves 6 as the
    // lowest number that can be struck.
    place(9, 206, 200);
    put(0, UnitRecord_facing, 1);
    strike();
    EXPECT_EQ(get(6, UnitRecord_moving), 1);
    EXPECT_EQ(get(9, UnitRecord_moving), 0);
    strike();
    EXPECT_EQ(get(9, UnitRecord_moving), 1);
}

TEST_F(StrikeTest, LiftUnlessSolidTwoPixelsAbove) {
    struct Case {
        i32 y, solid_row, pos_y;
    };
    // Row 2 px above the unit solid: pushed, not lifted; a unit less than
    // 3 px below the top of the map is always lifted.
    const Case cases[] = {{210, 208, 210 * 512}, {210, -1, 210 * 512 - 1024}, {2, 0, 2 * 512 - 1024}};
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        if (c.solid_row >= 0) solid(210, c.solid_row);
        place(3, 210, c.y);
        // The striker moves to the victim's row, because the case at the top of the map would
        // otherwise be far above the strike.
        put(0, UnitRecord_pos_y, c.y * 512);
        strike();
        EXPECT_EQ(get(3, UnitRecord_moving), 1) << c.y;
        EXPECT_EQ(get(3, UnitRecord_pos_y), c.pos_y) << c.y;
        put(3, UnitRecord_moving, 0);
    }
}

TEST_F(StrikeTest, PositionStep) {
    // A busy unit is drawn where it is; a rising one strikes.
    place(3, 210, 200);
    // A stale value, so the draw position checked below must have been written by the step. State
    // 27 from SetUp is what makes unit 0 a rising one.
    put(0, UnitRecord_draw_x, 1);
    R.EAX = 0;
    R.EDI = 0x1234;
    call_keeping_all_but_eax(mxls_40f6a8);
    EXPECT_EQ(get(0, UnitRecord_draw_x), 200 * 512);
    EXPECT_EQ(get(3, UnitRecord_moving), 1);
    // A tool carries the unit by its velocity, vertically only with weapon 31.
    for (i32 weapon : {31, 16}) {
        place(5, 300, 100);
        put(5, UnitRecord_vel_x, 100);
        put(5, UnitRecord_vel_y, -50);
        put(5, UnitRecord_weapon, weapon);
        wr32(tool_motion, 1);
        R.EAX = 5;
        // With speeds 100 and -50, x becomes 153700 for both weapons, while y becomes 51150 with
        // weapon 31 and stays at 51200 with 16.
        call_keeping_all_but_eax(mxls_40f6a8);
        EXPECT_EQ(get(5, UnitRecord_pos_x), 300 * 512 + 100);
        EXPECT_EQ(get(5, UnitRecord_pos_y), 100 * 512 - (weapon == 31 ? 50 : 0));
        EXPECT_EQ(get(5, UnitRecord_draw_y), get(5, UnitRecord_pos_y));
    }
}
