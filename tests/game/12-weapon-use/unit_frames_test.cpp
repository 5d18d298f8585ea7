// Frames of units that play no action: the held weapon's idle animation,
// the walk and fall cycles and the aim postures.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

class UnitFramesTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        place(2, 100, 200);
        place(5, 300, 200);
        current(2);
        // Ground from row 201 down, and a step up at column 103.
        solid_box(0, 201, 959, 399);
        solid_box(103, 198, 120, 200);
    }
    // The slope that the game's surface walk gives from (x, y) with step dx.
    i32 slope(i32 x, i32 y, i32 dx) {
        const u32 ends = 0x200000;
        R.EDX = (u32)x;
        R.EBX = (u32)y;
        R.ECX = ends;
        push32((u32)dx);
        push32(ends + 4);
        call_guest(mxls_41a346);
        return (i32)R.EAX;
    }
    i32 idle_step(u32 u) {
        R.EAX = u;
        call_keeping(mxls_40f2dd, true, true, false, true, true, true);
        EXPECT_EQ(R.EDX, R.EAX);
        return (i32)R.EAX;
    }
};

TEST_F(UnitFramesTest, IdleAnimationAdvancesWrapsAndRefreshesAtACycleStart) {
    anim_record(4, 100, 103, 8, -2, 5);
    put(5, UnitRecord_weapon, 4);
    put(5, UnitRecord_anim_rate, 2);
    put(5, UnitRecord_step_facing, 1);
    // Below the range after a weapon change: the first frame, a cycle start.
    put(5, UnitRecord_state_counter, 7);
    put(5, UnitRecord_pos_x, 300 * 512 + 77);
    put(5, UnitRecord_slope_ahead, 12345);
    EXPECT_EQ(idle_step(5), 100);
    EXPECT_EQ(get(5, UnitRecord_draw_x), 300 * 512 + 77);
    EXPECT_EQ(get(5, UnitRecord_slope_ahead), slope(300, 200, 1));
    EXPECT_EQ(get(5, UnitRecord_sprite_dx), -2);
    EXPECT_EQ(get(5, UnitRecord_sprite_dy), 5);
    // Mid-cycle the drawn position and the slope stay.
    put(5, UnitRecord_pos_x, 310 * 512);
    put(5, UnitRecord_slope_ahead, 12345);
    std::vector<i32> frames;
    for (int i = 0; i < 4; i++) frames.push_back(idle_step(5));
    EXPECT_EQ(frames, (std::vector<i32>{101, 102, 100, 101}));  // 16 a step, wraps at 103 x 16
    EXPECT_EQ(get(5, UnitRecord_draw_x), 310 * 512) << "refreshed at the wrap";
    // Turned about: the slope is asked for every step, to the left now.
    put(5, UnitRecord_facing, -1);
    put(5, UnitRecord_slope_ahead, 12345);
    idle_step(5);
    EXPECT_EQ(get(5, UnitRecord_slope_ahead), slope(310, 200, -1));
    // A still animation (rate 0) at its first frame starts a cycle every step.
    put(5, UnitRecord_anim_rate, 0);
    put(5, UnitRecord_facing, 1);
    put(5, UnitRecord_state_counter, 1600);
    put(5, UnitRecord_pos_x, 320 * 512);
    EXPECT_EQ(idle_step(5), 100);
    EXPECT_EQ(get(5, UnitRecord_draw_x), 320 * 512);
}

TEST_F(UnitFramesTest, OnlyTheCurrentUnitShowsTheSlopeFrames) {
    anim_record(0, 40, 42, 0, 1, 4);
    struct Case {
        u32 unit;
        i32 offset, frame, dy;
    };
    const Case cases[] = {{2, 5, 45, 7}, {2, 10, 50, 3}, {2, 0, 40, 4}, {5, 5, 40, 4}};
    for (const Case& c : cases) {
        wr32(slope_frame_offset, (u32)c.offset);
        put(c.unit, UnitRecord_state_counter, 640);
        EXPECT_EQ(idle_step(c.unit), c.frame) << c.unit << " " << c.offset;
        EXPECT_EQ(get(c.unit, UnitRecord_sprite_dy), c.dy);
        EXPECT_EQ(rd32(slope_frame_offset), c.unit == 2 ? 0u : (u32)c.offset);
    }
}

TEST_F(UnitFramesTest, FallCycleFrom64) {
    put(5, UnitRecord_fall_anim, 64);
    std::vector<u32> frames;
    for (int i = 0; i < 19; i++) {
        R.EAX = 5;
        call_keeping_all_but_eax(mxls_40d980);
        frames.push_back(R.EAX);
    }
    std::vector<u32> want = {536, 536, 536};
    for (u32 f : {537u, 538u, 539u, 536u})
        for (int i = 0; i < 4; i++) want.push_back(f);
    EXPECT_EQ(frames, want);
    EXPECT_EQ(get(5, UnitRecord_sprite_dx), -3);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    // A phase off the multiples of 4: 5 steps to 65, frame 535.
    put(5, UnitRecord_fall_anim, 5);
    R.EAX = 5;
    call_guest(mxls_40d980);
    EXPECT_EQ(R.EAX, 535u);
    EXPECT_EQ(get(5, UnitRecord_fall_anim), 65);
}

TEST_F(UnitFramesTest, WalkCyclesEndTheFall) {
    struct Case {
        i32 style, counter_before, counter_after;
        u32 frame;
    };
    const Case cases[] = {
        {0, 0, 4, 303}, {0, 124, 0, 303}, {0, 200, 76, 307},  // eight frames, a left-over counter taken as it is
        {1, 0, 2, 311}, {1, 62, 0, 311}, {1, 45, 47, 313},    // four frames
    };
    for (const Case& c : cases) {
        put(5, UnitRecord_moving, 1);
        put(5, UnitRecord_fall_anim, 40);
        put(5, UnitRecord_walk_style, c.style);
        put(5, UnitRecord_state_counter, c.counter_before);
        R.EAX = 5;
        call_keeping_all_but_eax(mxls_40d980);
        EXPECT_EQ(R.EAX, c.frame) << c.style << " " << c.counter_before;
        EXPECT_EQ(get(5, UnitRecord_state_counter), c.counter_after);
        EXPECT_EQ(get(5, UnitRecord_fall_anim), 0);
        EXPECT_EQ(get(5, UnitRecord_sprite_dx), -4);
        EXPECT_EQ(get(5, UnitRecord_sprite_dy), -2);
    }
}

TEST_F(UnitFramesTest, AimPostures) {
    struct Case {
        i32 weapon, aim, step_x, posture;
    };
    const Case cases[] = {
        {0, -17, 0, 2},   {0, -16, 0, 1},   {0, 16, 0, 1},    {0, 17, 0, 3},    {6, -40, 0, 8},  {6, 63, 0, 9},
        {39, 0, 0, 40},   {43, -17, 0, 45}, {47, 17, 0, 50},  {16, -17, 0, 17}, {16, 17, 0, 17}, {16, -17, 1536, 18},
        {16, 17, 1536, 19}, {16, 0, 1536, 17}, {4, 30, 0, 0},  {31, -30, 0, 0},
    };
    for (const Case& c : cases) {
        put(5, UnitRecord_weapon, c.weapon);
        put(5, UnitRecord_hold_state, 99);
        wr32(aim_angle, (u32)c.aim);
        wr32(tunnel_step_x, (u32)c.step_x);
        R.EAX = 5;
        call_keeping_all_but_eax(mxls_40da8d);
        EXPECT_EQ((i32)R.EAX, c.posture) << c.weapon << " " << c.aim;
        EXPECT_EQ(get(5, UnitRecord_hold_state), c.posture == 0 ? 99 : c.posture);
    }
}
