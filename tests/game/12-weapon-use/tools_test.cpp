// The cutting tools of weapons 20 and 16 and the flight of weapon 31.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

// Runs the tool and flight routines on a small prepared world and checks the unit fields, globals,
// map pixels, sounds and blasts they leave behind. One fixture places unit 0 at (200, 200) and
// passes a unit and an animation number in registers; the other prepares unit 2 in flight and
// calls its routine once per tick. Positions and velocities are in 1/512 px, and the state counter
// holds 16 steps per animation frame. The routines overwrite the globals that steer them, so a
// test that goes on to another case must restore the state, map or sounds that case relies on.
class ToolsTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        place(0, 200, 200);
        current(0);
        put(0, UnitRecord_weapon_power, 9);
        wr32(gravity, 40);
        // All four animations start at frame 10, so the tests can write a counter as (10 + k) *
        // 16, where k counts frames from the start: k = 6 gives 256, exactly on frame 16.
        anim_record(21, 10, 20);
        anim_record(17, 10, 20);
        anim_record(18, 10, 20);
        anim_record(19, 10, 20);
    }
    void tool(GuestFn fn, u32 u, u32 n) {
        R.EAX = u;
        R.EDX = n;
        call_keeping(fn, true, true, false, true, true, true);
    }
    // A neighbour standing in state 0, not moving.
    static void neighbour(u32 u, i32 x, i32 y) {
        place(u, x, y);
        put(u, UnitRecord_state, 0);
        put(u, UnitRecord_moving, 0);
    }
};

TEST_F(ToolsTest, DownwardToolKnocksAsideAndDamages) {
    put(0, UnitRecord_state_counter, 17);  // not the loop's first frame
    neighbour(3, 200, 200);  // at the current unit's x: pushed right
    tool(mxls_40e490, 0, 21);
    EXPECT_EQ(get(3, UnitRecord_vel_x), 768);
    EXPECT_EQ(get(3, UnitRecord_moving), 1);
    // The push also lifts the neighbour by 512, which is one pixel, in the same call.
    EXPECT_EQ(get(3, UnitRecord_pos_y), 200 * 512 - 512);
    EXPECT_EQ(get(3, UnitRecord_pending_damage), 9);
    // Once knocked it is not found again; a unit in an action never.
    tool(mxls_40e490, 0, 21);
    EXPECT_EQ(get(3, UnitRecord_pending_damage), 9);
    neighbour(4, 199, 200);
    // Only 1/512 px left of the tool's user, yet the push goes left. The side is decided on the
    // full position, and a tie, as with unit 3 above, goes right.
    put(4, UnitRecord_pos_x, 200 * 512 - 1);
    put(4, UnitRecord_state, 5);
    tool(mxls_40e490, 0, 21);
    EXPECT_EQ(get(4, UnitRecord_moving), 0);
    put(4, UnitRecord_state, 0);
    tool(mxls_40e490, 0, 21);
    EXPECT_EQ(get(4, UnitRecord_vel_x), -768);
    EXPECT_TRUE(sample_ids().empty());
    EXPECT_EQ(rd32(tunnel_step_y), 0u);
}

TEST_F(ToolsTest, DownwardToolLoopFrame) {
    solid_box(0, 201, 959, 399);
    // A left-over value, so that the 0 expected below proves the tool clears the sideways step and
    // did not merely leave it alone.
    wr32(tunnel_step_x, 77);
    put(0, UnitRecord_state_counter, (10 + 6) * 16);
    tool(mxls_40e490, 0, 21);
    EXPECT_EQ(sample_ids(), (std::vector<u32>{53}));  // ground under the tool
    EXPECT_EQ(rd32(tunnel_step_x), 0u);
    // 1536 / 512 is a step of 3 px down.
    EXPECT_EQ(rd32(tunnel_step_y), 1536u);
    EXPECT_TRUE(empty(213, 202)) << "the slot is cut in front of the unit";
    EXPECT_FALSE(empty(214, 202));
    EXPECT_EQ(get(0, UnitRecord_vel_y), 0) << "held by the ground at (208, 210)";
    // Over open air the unit drops by gravity.
    guest_fill(LandscapeMap, 128, 960 * 400);
    clear_samples();
    put(0, UnitRecord_vel_y, 10);
    tool(mxls_40e490, 0, 21);
    EXPECT_TRUE(sample_ids().empty());
    // 10 + gravity 40 = 50, and the new velocity is already added to the position in the same
    // call.
    EXPECT_EQ(get(0, UnitRecord_vel_y), 50);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 200 * 512 + 50);
    EXPECT_EQ(get(0, UnitRecord_draw_y), 200 * 512 + 50);
}

TEST_F(ToolsTest, DownwardToolEndsAtRow377AndNothingBelowTheMap) {
    struct Case {
        i32 y;
        u32 tunnel_after;
    };
    // 376 and 377 are the two sides of the limit: the state stays 21 at the first and falls back
    // to 1 at the second. From y 396 a probe 10 rows down would be at row 406, outside the 400-row
    // map.
    for (const Case& c : {Case{376, 21}, Case{377, 1}, Case{396, 1}}) {
        place(0, 200, c.y);
        wr32(tunnel_state, 21);
        clear_samples();
        put(0, UnitRecord_state_counter, (10 + 6) * 16);
        tool(mxls_40e490, 0, 21);
        EXPECT_EQ(rd32(tunnel_state), c.tunnel_after) << c.y;
        // Below row 399 there is no ground to sound on.
        EXPECT_TRUE(sample_ids().empty()) << c.y;
    }
}

TEST_F(ToolsTest, AimedToolRowsAndCuts) {
    // The mask strip: every frame of every set cuts its top-left pixel only.
    for (u32 r = 0; r < 13; r++) {
        guest_fill(SpriteSheet + (690 + r) * 320, 128, 320);
        guest_fill(MirroredSpriteSheet + (690 + r) * 320, 128, 320);
    }
    for (u32 col = 0; col < 320; col += 16) {
        // Value 1 is a pixel that cuts, 128 one that does not. With one cutting pixel per
        // 16-column frame, the single hole in the ground shows exactly where the frame's top-left
        // corner was laid.
        wr8(SpriteSheet + 690 * 320 + col, 1);
        wr8(MirroredSpriteSheet + 690 * 320 + col, 1);
    }
    struct Case {
        i32 facing, aim;
        i32 cut_x, cut_y, step_y;
    };
    // Facing right, aim 16 already steps up and -16 down by 1024, or 2 px; facing left, 15 is
    // still level and 16 steps up. Facing 0 cuts where the level left-facing case does, even at
    // aim 40.
    const Case cases[] = {
        {1, 0, 198, 189, 0},  {1, 16, 195, 188, -1024}, {1, -16, 199, 191, 1024},
        {-1, 15, 186, 189, 0}, {-1, 16, 189, 188, -1024}, {-1, -40, 185, 191, 1024}, {0, 40, 186, 189, 0},
    };
    for (const Case& c : cases) {
        solid_box(0, 0, 959, 399);
        place(0, 200, 200, c.facing);
        wr32(aim_angle, (u32)c.aim);
        wr32(tunnel_state, 21);
        wr32(turn_time_left, 100);
        put(0, UnitRecord_state_counter, (10 + 6) * 16);
        clear_samples();
        tool(mxls_40eb40, 0, 17);
        EXPECT_FALSE(empty(c.cut_x + 1, c.cut_y)) << c.facing << " " << c.aim;
        EXPECT_TRUE(empty(c.cut_x, c.cut_y)) << c.facing << " " << c.aim;
        EXPECT_EQ((i32)rd32(tunnel_step_y), c.step_y);
        EXPECT_EQ(rd32(tunnel_step_x), 1536u);
        // The call gives one tick back to the turn time, 100 to 101.
        EXPECT_EQ(rd32(turn_time_left), 101u);
        EXPECT_EQ(samples(), (std::vector<anim::Played>{{44, 32, 0}}));
        EXPECT_EQ(rd32(tunnel_state), 21u) << "the probe is in solid ground";
    }
    // The mask set and frame: frame 18 of the up set cuts from column 160 +
    // 32 of the strip; a counter between frames cuts nothing.
    wr8(SpriteSheet + 690 * 320 + 192, 128);
    solid_box(0, 0, 959, 399);
    place(0, 200, 200, 1);
    wr32(aim_angle, 20);
    put(0, UnitRecord_state_counter, 18 * 16 + 8);
    tool(mxls_40eb40, 0, 17);
    EXPECT_TRUE(empty(195, 188) == false);
    put(0, UnitRecord_state_counter, 18 * 16);
    tool(mxls_40eb40, 0, 17);
    EXPECT_TRUE(empty(195, 188) == false) << "frame 2 of the up set has no shape now";
    // With the counter unchanged, putting back this one mask pixel makes the cut appear, so column
    // 192 is the one being read. Cutting starts at frame 16, so frame 18 is number 2 of its set:
    // 160 + 2 * 16 = 192.
    wr8(SpriteSheet + 690 * 320 + 192, 1);
    tool(mxls_40eb40, 0, 17);
    EXPECT_TRUE(empty(195, 188));
}

TEST_F(ToolsTest, AimedToolEndsWhenItBreaksThrough) {
    struct Case {
        i32 y;
        bool probe_solid;
        u32 tunnel_after;
    };
    for (const Case& c : {Case{200, true, 21}, Case{200, false, 1}, Case{381, true, 1}, Case{380, true, 21}}) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        // On the emptied map this is the only ground, so the state depends on this pixel alone:
        // for y 200 it is (205, 202). Row 381 ends the tool even with the probe in ground.
        if (c.probe_solid) solid(205, c.y + 2);
        place(0, 200, c.y, 1);
        wr32(aim_angle, 0);
        wr32(tunnel_state, 21);
        put(0, UnitRecord_state_counter, (10 + 7) * 16);
        tool(mxls_40eb40, 0, 17);
        EXPECT_EQ(rd32(tunnel_state), c.tunnel_after) << c.y << " " << c.probe_solid;
    }
}

TEST_F(ToolsTest, AimedToolKnocksAside) {
    neighbour(3, 206, 197);
    put(0, UnitRecord_state_counter, 3);  // the lead-in: no cut yet
    tool(mxls_40eb40, 0, 17);
    EXPECT_EQ(get(3, UnitRecord_moving), 1);
    EXPECT_EQ(get(3, UnitRecord_facing), 1);
    EXPECT_EQ(get(3, UnitRecord_vel_x), 768);
    // Unlike the downward tool, this one throws the neighbour upwards as well, at 384 / 512 = 0.75
    // px per tick.
    EXPECT_EQ(get(3, UnitRecord_vel_y), -384);
    EXPECT_EQ(get(3, UnitRecord_pending_damage), 9);
    ASSERT_EQ(samples().size(), 1u);
    EXPECT_GE(samples()[0].id, 3u);
    EXPECT_LE(samples()[0].id, 5u);
    EXPECT_EQ(rd32(tunnel_step_x), 0u);
}

class FlightTest : public AnimTest {
protected:
    static constexpr u32 kNoShape = SpriteSheet + 30 * 5120;
    void SetUp() override {
        AnimTest::SetUp();
        place(2, 300, 200);
        current(2);
        // Blanks a 16 x 16 image, row by row in the 320-wide sheet, so that the flight cuts no
        // ground unless a test gives it a shape.
        for (u32 r = 0; r < 16; r++) guest_fill(kNoShape + r * 320, 128, 16);
        wr32(flight_sprite, kNoShape);
        wr32(flight_mode, 1);
        wr32(flight_ticks, 0);
        wr32(tool_motion, 1);
        wr32(turn_input, 1);
        // One off the value 16 that the explosion leaves, so the reset can be seen.
        wr32(shot_strength, 17);
        put(2, UnitRecord_weapon, 31);
        put(2, UnitRecord_vel_x, 1000);
    }
    void fly() {
        R.EAX = 2;
        call_keeping_all_but_eax(mxls_40e77f);
        // The routine must leave the obstacle mask at its full value after each call, whatever it
        // uses during the flight.
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);
    }
};

TEST_F(FlightTest, ExplodesOnContactFromTick26) {
    solid(308, 200);  // the front point: 8 px ahead
    for (int t = 1; t <= 25; t++) fly();
    // Contact in the first 25 ticks is only remembered, as mode 2; tick 26 sets off the blast.
    EXPECT_EQ(rd32(flight_mode), 2u);
    EXPECT_TRUE(blasts().empty());
    EXPECT_EQ(get(2, UnitRecord_pos_x), 300 * 512);
    fly();
    // The blast's corner lies 24 px left of and 32 px above the unit: 12288 / 512 and 16384 / 512.
    EXPECT_EQ(blasts(), (std::vector<Blast>{{300 * 512 - 12288, 200 * 512 - 16384, 38, 50, 0}}));
    EXPECT_EQ(get(2, UnitRecord_pos_x), 0);
    EXPECT_EQ(get(2, UnitRecord_energy), 0);
    EXPECT_EQ(rd32(flight_mode), 0u);
    EXPECT_EQ(rd32(tool_motion), 0u);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
}

TEST_F(FlightTest, ClearOfGroundAfterTick25AnyTouchExplodes) {
    for (int t = 1; t <= 26; t++) fly();
    EXPECT_EQ(rd32(flight_mode), 1u) << "never touched";
    wr32(flight_mode, 2);
    fly();
    // Mode 2 with no ground touching turns into -2 once the 25 ticks are over. In that mode a
    // touch explodes at once, even with the tick count set back to 3 below.
    EXPECT_EQ((i32)rd32(flight_mode), -2);
    wr32(flight_ticks, 3);
    place(2, 300, 200, -1);
    solid(288, 200);  // facing left the front point is 12 px behind x
    fly();
    EXPECT_EQ(blasts().size(), 1u);
    // Units are never the ground.
    guest_fill(ExplosionSlot, 0, 8 * ExplosionSlot_size);
    guest_fill(LandscapeMap, 128, 960 * 400);
    place(2, 300, 200);
    wr32(flight_mode, (u32)-2);
    // The occupancy mask has one 16-bit cell per 2 x 2 px and 960 bytes per row, so row 100,
    // column 154 is the front point (308, 200).
    wr16(UnitOccupancyMask + 100 * 960 + 154 * 2, 0xFFFF);
    fly();
    EXPECT_TRUE(blasts().empty());
}

TEST_F(FlightTest, ThrowsAUnitInItsPath) {
    place(5, 312, 198);
    fly();
    EXPECT_EQ(get(5, UnitRecord_moving), 1);
    EXPECT_EQ(get(5, UnitRecord_vel_x), 1536);
    // 1536 and -2560 are 3 px forward and 5 px up per tick. The moving flag set here is what keeps
    // the next call from adding the damage again.
    EXPECT_EQ(get(5, UnitRecord_vel_y), -2560);
    EXPECT_EQ(get(5, UnitRecord_pending_damage), 30);
    EXPECT_EQ(samples(), (std::vector<anim::Played>{{11, 128, 0}}));
    fly();
    EXPECT_EQ(get(5, UnitRecord_pending_damage), 30) << "once per knock";
}

TEST_F(FlightTest, CutsItsSilhouetteAndIsLostOffTheArea) {
    shape(kNoShape, 14);
    solid_box(0, 0, 959, 399);
    wr32(flight_mode, 0);
    wr32(flight_cut_dx, 0);
    wr32(flight_cut_dy, -2);
    fly();
    // cx = 300, cy = 192: the 16 x 14 block from (300, 190).
    EXPECT_TRUE(empty(300, 190));
    EXPECT_TRUE(empty(315, 203));
    EXPECT_FALSE(empty(299, 190));
    EXPECT_FALSE(empty(300, 204));
    // Past the right edge: lost off the side.
    clear_samples();
    // The front point, 8 px ahead, falls on column 960, one past the last map column.
    place(2, 952, 200);
    fly();
    EXPECT_EQ(get(2, UnitRecord_pos_x), 0);
    EXPECT_EQ(rd32(tool_motion), 0u);
    EXPECT_EQ(sample_ids(), (std::vector<u32>{42}));
    // Out through the left edge: one last cut at x -2.
    solid_box(0, 0, 959, 399);
    place(2, 0, 200);
    // Being lost cleared this flag, so it is set again before the next flight.
    wr32(tool_motion, 1);
    fly();
    EXPECT_TRUE(empty(0, 190));
    EXPECT_TRUE(empty(13, 203));
    // The 16 columns from x -2 reach to 13; the two left of the map are clipped and column 14
    // stays solid.
    EXPECT_FALSE(empty(14, 190));
}
