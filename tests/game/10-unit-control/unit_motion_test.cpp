// The motion of all units per tick: the support check, gravity, lifting
// out of the ground, the trace and the contact response, fast falls, fall
// damage, the descent of weapon 20 and the loss off the map.
#include "unit_motion_fixture.h"

#include <algorithm>

using namespace unit_test;
using namespace mxls;

class UnitMotionStepTest : public UnitMotionTest {
protected:
    void SetUp() override {
        UnitMotionTest::SetUp();
        wr32(round_robin_unit, 9);  // checks unit 10, not in play
    }
    void tick() {
        call_keeping_all_but_eax(mxls_40cfe9);
        EXPECT_EQ(rd16(obstacle_mask), 0);
    }
};

TEST_F(UnitMotionStepTest, SupportCheckPushesOneUnitPerTickRoundRobin) {
    struct Case {
        u32 current;
        i32 push;
    };
    for (const Case c : {Case{15, 512}, Case{0, 128}}) {
        place(0, 100, 100);
        put(0, UnitRecord_vel_y, 0);
        wr32(current_unit, c.current);
        wr32(round_robin_unit, 15);
        tick();
        EXPECT_EQ(rd32(round_robin_unit), 0u);
        // The push moves the unit in the same call; gravity comes after.
        EXPECT_EQ(get(0, UnitRecord_pos_y), 100 * 512 + c.push) << c.current;
        EXPECT_EQ(get(0, UnitRecord_vel_y), c.push + 61) << c.current;
        EXPECT_EQ(get(0, UnitRecord_dead), 0) << "falling alone keeps the label";
    }
    // The next tick checks unit 1; unit 0 is not pushed again.
    tick();
    EXPECT_EQ(rd32(round_robin_unit), 1u);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 128 + 61 + 61);
}

TEST_F(UnitMotionStepTest, RestingUnitOnGroundSettlesBackOnItsRow) {
    ground(0, 959, 300);
    for (i32 hidden : {0, 1}) {
        place(0, 100, 299, 100);
        put(0, UnitRecord_dead, hidden);
        wr32(round_robin_unit, 15);
        tick();
        EXPECT_EQ(get(0, UnitRecord_pos_y), 299 * 512 + 100);
        EXPECT_EQ(get(0, UnitRecord_vel_y), 0);
        EXPECT_EQ(get(0, UnitRecord_dead), hidden);
    }
    // A resting unit in the air is not moved until its check comes.
    wr32(round_robin_unit, 5);
    place(1, 200, 100);
    tick();
    EXPECT_EQ(get(1, UnitRecord_pos_y), 100 * 512);
}

TEST_F(UnitMotionStepTest, GravityLiftAndWalk) {
    ground(0, 959, 300);
    // Walking on flat ground: the step is taken, no gravity, labels hidden.
    place(0, 100, 299);
    put(0, UnitRecord_push_x, 300);
    tick();
    EXPECT_EQ(get(0, UnitRecord_pos_x), 100 * 512 + 300);
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 0);
    EXPECT_EQ(get(0, UnitRecord_dead), 1);
    // Inside the ground the unit is lifted row by row to the first empty
    // pixel, on whole pixels, with no vertical speed.
    place(1, 200, 305, 77);
    put(1, UnitRecord_state, 15);
    put(1, UnitRecord_vel_y, 900);
    tick();
    EXPECT_EQ(get(1, UnitRecord_pos_y), 299 * 512);
    EXPECT_EQ(get(1, UnitRecord_vel_y), 0);
    // In rows 7 and above gravity comes even with ground right below.
    clear_map();
    ground(0, 959, 8);
    place(2, 300, 7);
    put(2, UnitRecord_state, 15);
    tick();
    EXPECT_EQ(get(2, UnitRecord_vel_y), 61);
}

TEST_F(UnitMotionStepTest, FastFallTakesDamageOnceATurn) {
    wr32(current_unit, 0);
    wr32(fall_turn_end, 1);
    wr32(turn_input, 1);
    place(0, 100, 100);
    put(0, UnitRecord_vel_y, 2100);
    put(0, UnitRecord_aux_3c, 30);
    landscape_test::Lcg g = generator();
    const i32 r = g.draw(-1, 2);
    tick();
    EXPECT_EQ(get(0, UnitRecord_vel_y), 2161);
    EXPECT_EQ(get(0, UnitRecord_moving), 1);
    EXPECT_EQ(get(0, UnitRecord_aux_3c), 0) << "the jump is cancelled";
    EXPECT_EQ(rd32(turn_input), 0u);
    const i32 damage = 2161 / 512 + r;
    EXPECT_EQ(get(0, UnitRecord_pending_damage), damage);
    tick();
    EXPECT_EQ(get(0, UnitRecord_pending_damage), damage);  // once a turn

    // Just let go of a line: neither input nor damage until a trace hits.
    Record::reset();
    put(0, UnitRecord_pending_damage, 0);
    wr32(fall_damage_taken, 0);
    wr32(line_release, 1);
    wr32(turn_input, 1);
    tick();
    EXPECT_EQ(get(0, UnitRecord_pending_damage), 0);
    EXPECT_EQ(rd32(turn_input), 1u);
    ground(0, 959, get(0, UnitRecord_pos_y) / 512 + 2);
    tick();
    EXPECT_EQ(rd32(line_release), 0u);
    // Another unit falling fast only goes into free motion.
    place(4, 500, 50);
    put(4, UnitRecord_vel_y, 2100);
    put(4, UnitRecord_pending_damage, 0);
    tick();
    EXPECT_EQ(get(4, UnitRecord_moving), 1);
    EXPECT_EQ(get(4, UnitRecord_pending_damage), 0);
}

TEST_F(UnitMotionStepTest, LostOffTheSidesAndInTheWater) {
    struct Case {
        i32 pos_x, vel_x, y;
        bool lost;
    };
    const Case cases[] = {
        {491000, 600, 100, true},   // x past 960 px
        {491000, 520, 100, false},  // exactly 491,520 stays
        {300, -400, 100, true},     // negative x
        {5000, 0, 382, false},
        {5000, 0, 383, true},       // the traced row reaches 383
    };
    for (const Case& c : cases) {
        Record::reset();
        wr32(replay_lost_count, 0);
        put(3, UnitRecord_pos_x, c.pos_x);
        put(3, UnitRecord_pos_y, c.y * 512);
        put(3, UnitRecord_vel_x, c.vel_x);
        put(3, UnitRecord_vel_y, 0);
        put(3, UnitRecord_state, 15);
        tick();
        EXPECT_EQ(lost().size(), c.lost ? 1u : 0u) << c.pos_x << " " << c.vel_x << " " << c.y;
        EXPECT_EQ(rd32(replay_lost_count), c.lost ? 1u : 0u);
    }
}

TEST_F(UnitMotionStepTest, CurrentUnitHeldOrDescending) {
    wr32(current_unit, 0);
    place(0, 100, 100);
    put(0, UnitRecord_vel_x, 300);
    put(0, UnitRecord_vel_y, 300);
    for (u32 flag : {hold_ticks, tunnel_state, tool_motion}) {
        wr32(flag, 1);
        tick();
        wr32(flag, 0);
        EXPECT_EQ(get(0, UnitRecord_pos_x), 100 * 512);
        EXPECT_EQ(get(0, UnitRecord_vel_y), 300);
    }
    put(0, UnitRecord_state, 24);
    tick();
    EXPECT_EQ(get(0, UnitRecord_pos_y), 100 * 512);
    put(0, UnitRecord_state, 0);

    // Weapon 20 digs down 2 px a tick while 5 rows below the feet are open,
    // cutting on the first, fourth, seventh... step.
    // The cuts are the game's own front slot; the landscape undo log counts
    // them.
    put(0, UnitRecord_weapon, 20);
    wr32(tunnel_state, 1);
    log_cuts();
    for (int t = 0; t < 4; t++) tick();
    wr32(undo_logging, 0);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 100 * 512 + 4 * 1024);
    EXPECT_EQ(rd32(undo_count), 2u);
    EXPECT_EQ(rd32(descent_tick), 4u);
    set_px(100, 108 + 5, 7);
    tick();
    EXPECT_EQ(get(0, UnitRecord_pos_y), 108 * 512);
}

// A unit dropped above a floor with a wall and a gap, tick by tick.
TEST_F(UnitMotionStepTest, EndToEndFallLandSlideBounceCrashAndLoss) {
    ground(0, 599, 300);          // the floor, a gap from column 600 on
    ground(400, 405, 250);        // a wall standing on it
    place(5, 300, 280);
    put(5, UnitRecord_vel_y, 512);
    wr32(round_robin_unit, 1);
    // Falling: the position moves by the old speed, then gravity; the
    // support check reaches unit 5 in the fourth tick.
    i32 y = 280 * 512, vy = 512;
    u32 rr = 1;
    for (int t = 1; t < 40; t++) {
        rr = (rr + 1) & 15;
        if (rr == 5) vy += 512;
        const i32 next = y + vy;
        tick();
        if (next / 512 >= 300) break;
        y = next;
        vy += 61;
        ASSERT_EQ(get(5, UnitRecord_pos_y), y) << t;
        ASSERT_EQ(get(5, UnitRecord_vel_y), vy) << t;
    }
    EXPECT_EQ(get(5, UnitRecord_pos_y) / 512, 299) << "landed snapped to its row";
    EXPECT_EQ(get(5, UnitRecord_vel_y), 0);
    EXPECT_EQ(get(5, UnitRecord_moving), 0);

    // Sliding toward the wall with friction, then off it.
    put(5, UnitRecord_vel_x, 8000);
    put(5, UnitRecord_state, 15);
    tick();
    EXPECT_EQ(get(5, UnitRecord_vel_x), 8000 * 230 / 256);
    bool bounced = false;
    for (int i = 0; i < 60 && !bounced; i++) {
        tick();
        bounced = get(5, UnitRecord_vel_x) < 0;
    }
    EXPECT_TRUE(bounced);
    EXPECT_LT(get(5, UnitRecord_pos_x) / 512, 400);

    // From high up in free motion: a crash landing, state 13, sample 20.
    Record::reset();
    log_cuts();
    place(5, 200, 40);
    put(5, UnitRecord_vel_x, 0);
    put(5, UnitRecord_vel_y, 2600);
    put(5, UnitRecord_moving, 1);
    put(5, UnitRecord_state, 29);
    for (int i = 0; i < 40 && get(5, UnitRecord_state) != 13; i++) tick();
    EXPECT_EQ(get(5, UnitRecord_state), 13);
    EXPECT_EQ(get(5, UnitRecord_moving), 0);
    EXPECT_EQ(get(5, UnitRecord_pos_y) / 512, 299);
    EXPECT_EQ(cuts().size(), 1u);  // the shape cut into the ground
    wr32(undo_logging, 0);
    const std::vector<Sample> started = samples();
    EXPECT_TRUE(std::any_of(started.begin(), started.end(), [](const Sample& s) { return s.sample == 20; }));

    // Over the gap it falls into the water and is lost at row 383.
    place(5, 700, 300);
    put(5, UnitRecord_vel_y, 600);
    put(5, UnitRecord_state, 0);
    for (int i = 0; i < 60 && lost().empty(); i++) tick();
    EXPECT_EQ(lost(), (std::vector<u32>{5}));
    EXPECT_EQ(get(5, UnitRecord_pos_x), 0);
}
