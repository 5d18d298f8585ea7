// The unit push and the five state setters.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class UnitStatesTest : public UnitMotionTest {
protected:
    // Mover 2 in free motion at (100, 200); unit 6 resting 4 px to its left.
    void SetUp() override {
        UnitMotionTest::SetUp();
        place(2, 100, 200);
        put(2, UnitRecord_moving, 1);
        put(2, UnitRecord_vel_x, -640);
        put(2, UnitRecord_vel_y, 300);
        place(6, 96, 200);
        put(6, UnitRecord_facing, 1);
        put(6, UnitRecord_aux_34, 1);
        put(6, UnitRecord_aux_3c, 90);
        set_unit_bit(96, 200, 6);
    }
    u32 push(u32 u) {
        R.EAX = u;
        call_keeping_all_but_eax(mxls_40c78b);
        return R.EAX;
    }
};

TEST_F(UnitStatesTest, MoverHandsItsSpeedToAResting) {
    landscape_test::Lcg g = generator();
    const u32 sample = 6 + (u32)g.draw(0, 2);
    EXPECT_EQ(push(2), 1u);
    EXPECT_EQ(get(6, UnitRecord_vel_x), -640);
    EXPECT_EQ(get(6, UnitRecord_vel_y), 0);
    EXPECT_EQ(get(6, UnitRecord_moving), 1);
    EXPECT_EQ(get(6, UnitRecord_aux_3c), 0);
    EXPECT_EQ(get(6, UnitRecord_facing), -1);
    EXPECT_EQ(get(6, UnitRecord_aux_34), -1);
    ASSERT_EQ(samples().size(), 1u);
    // The pusher 100 pixels into the view: pan 255 x 220 / 320.
    EXPECT_EQ(samples()[0], (Sample{sample, 0, 255, 175})) << "the pusher's pan and bank (unit 2: team 0, the pushed one is team 1)";
    EXPECT_EQ(get(2, UnitRecord_vel_x), -640);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFF & ~(1 << 2));
    EXPECT_EQ(generator().seed, g.seed) << "one draw per push";

    // Already in free motion but with no speed and at rest: pushed again.
    put(6, UnitRecord_vel_x, 0);
    put(2, UnitRecord_vel_x, 200);
    EXPECT_EQ(push(2), 1u);
    EXPECT_EQ(get(6, UnitRecord_vel_x), 200);
    EXPECT_EQ(get(6, UnitRecord_facing), 1);
}

TEST_F(UnitStatesTest, NoPushWithoutMotionOrWhenTheMetUnitIsNotAtRest) {
    // On a line: nothing at all, the mask included.
    wr32(tool_motion, 1);
    wr16(obstacle_mask, 0x1234);
    EXPECT_EQ(push(2), 0u);
    EXPECT_EQ(rd16(obstacle_mask), 0x1234);
    wr32(tool_motion, 0);
    // Falling straight down: nobody pushed, mask untouched.
    put(2, UnitRecord_vel_x, 0);
    EXPECT_EQ(push(2), 0u);
    EXPECT_EQ(rd16(obstacle_mask), 0x1234);
    put(2, UnitRecord_vel_x, -640);
    // The met unit has a state: result 1, nothing changes, no draw.
    put(6, UnitRecord_state, 15);
    const u32 seed = rd32(RandomGenerator_seed);
    EXPECT_EQ(push(2), 1u);
    EXPECT_EQ(get(6, UnitRecord_vel_x), 0);
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(rd32(RandomGenerator_seed), seed);
    // A lower unit in the same cell shields it too; a higher one does not.
    put(6, UnitRecord_state, 0);
    set_unit_bit(96, 200, 1);
    put(1, UnitRecord_vel_y, 5);
    EXPECT_EQ(push(2), 1u);
    EXPECT_EQ(get(6, UnitRecord_vel_x), 0);
    // The cell 8 px above is probed too; its lowest unit is pushed.
    guest_fill(UnitOccupancyMask, 0, 192000);
    set_unit_bit(100, 192, 6);
    EXPECT_EQ(push(2), 1u);
    EXPECT_EQ(get(6, UnitRecord_vel_x), -640);
}

TEST_F(UnitStatesTest, ProbesAboveTheMaskMeetNobody) {
    // Feet in row 5: the cell 8 px above lies before the mask, where a word
    // that would name unit 6 sits.
    place(2, 100, 5);
    wr16(UnitOccupancyMask + (u32)(2 - 4) * 960 + 100, 1 << 6);
    guest_fill(UnitOccupancyMask, 0, 192000);
    EXPECT_EQ(push(2), 0u);
    EXPECT_EQ(get(6, UnitRecord_moving), 0);
}

TEST_F(UnitStatesTest, SettersStopTheMotionTheirWay) {
    struct Case {
        GuestFn setter;
        i32 state;
        // Fields after the call, from all of them set to 77 first; -1 = 77.
        i32 vel_x, vel_y, moving, jump_timer, jumping, busy, slope;
        u32 sample;  // 0 = none
    };
    const Case cases[] = {
        {mxls_40c928, 0, 0, -1, -1, 0, 0, 1, -1, 0},
        {mxls_40c95e, 30, 0, -1, -1, -1, -1, -1, -1, 0},
        {mxls_40c982, 12, 0, 0, 0, -1, -1, -1, 0, 0},
        {mxls_40c9b8, 14, 0, 0, -1, 0, -1, -1, -1, 25},
        {mxls_40ca06, 13, 0, 0, 0, -1, -1, -1, -1, 20},
    };
    auto v = [](i32 e) { return e == -1 ? 77 : e; };
    for (const Case& c : cases) {
        Record::reset();
        for (u32 off = 0; off < 172; off += 4) put(9, off, 77);
        put(9, UnitRecord_state, 14);
        R.EAX = 9;
        const bool keeps = c.sample != 0;
        if (keeps) {
            call_keeping_all_but_eax(c.setter);
        } else {
            call_guest(c.setter);
            EXPECT_EQ(R.EAX, 172u * 9);
        }
        EXPECT_EQ(get(9, UnitRecord_state), c.state);
        EXPECT_EQ(get(9, UnitRecord_state_counter), 0);
        EXPECT_EQ(get(9, UnitRecord_vel_x), v(c.vel_x));
        EXPECT_EQ(get(9, UnitRecord_vel_y), v(c.vel_y));
        EXPECT_EQ(get(9, UnitRecord_moving), v(c.moving));
        EXPECT_EQ(get(9, UnitRecord_aux_3c), v(c.jump_timer));
        EXPECT_EQ(get(9, UnitRecord_aux_40), v(c.jumping));
        EXPECT_EQ(get(9, UnitRecord_aux_78), v(c.busy));
        EXPECT_EQ(get(9, UnitRecord_surface_ahead), v(c.slope));
        if (keeps) {
            ASSERT_EQ(samples().size(), 1u);
            EXPECT_EQ(samples()[0], (Sample{c.sample, 2, 255, 255}));  // at the view's left edge, unit 9 of team 2
        } else {
            EXPECT_TRUE(samples().empty());
        }
    }
}
