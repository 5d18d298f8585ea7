// Walk requests, the unit in the way and the jump take-off.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class WalkStepsTest : public UnitControlTest {
protected:
    // One walk request as the control makes it: step and walking cleared
    // first.  Returns EDX, the surface-walk result used.
    i32 walk(i32 d) {
        put(0, UnitRecord_push_x, 0);
        put(0, UnitRecord_anim_rate, 0);
        R.EAX = 0;
        R.EDX = (u32)d;
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.ESI = 0x51;
        run(mxls_40b566);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.ESI, 0x51u);
        return (i32)R.EDX;
    }
    i32 in_the_way(i32 r) {
        R.EAX = (u32)r;
        R.EDX = 0;
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDI = 0xD1;
        run(mxls_40b2bb);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDI, 0xD1u);
        return (i32)R.EAX;
    }
};

TEST_F(WalkStepsTest, TurningRoundPausesFourCallsThenSteps) {
    put(0, UnitRecord_facing, -1);
    for (int call = 1; call <= 6; call++) {
        put(0, UnitRecord_state_counter, 9);
        EXPECT_EQ(walk(1), 0);
        EXPECT_EQ(get(0, UnitRecord_facing), 1) << call;
        EXPECT_EQ(get(0, UnitRecord_anim_rate), 1) << call;
        EXPECT_EQ(get(0, UnitRecord_push_x), call <= 4 ? 0 : 176) << call;
        EXPECT_EQ(get(0, UnitRecord_state_counter), call <= 4 ? 0 : 9) << call;
        EXPECT_EQ(get(0, UnitRecord_aux_34), call == 1 ? -1 : 1) << call;
    }
    EXPECT_EQ(rd32(unit_active), 1u);
    // Walking left again: the same pause.
    walk(-1);
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    EXPECT_EQ(rd32(walk_turn_pause), 3u);
}

TEST_F(WalkStepsTest, StepsThatRiseTooMuchOrLackHeadRoomAreRefused) {
    // Ground 8 rows higher from column 103: the walk climbs 8 px in 4.
    ground(103, 110, 292);
    place(0, 100, 299, 5);
    put(0, UnitRecord_draw_x, 1);
    EXPECT_EQ(walk(1), -131072);
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    EXPECT_EQ(get(0, UnitRecord_anim_rate), 0);
    EXPECT_EQ(get(0, UnitRecord_draw_x), 100 * 512 + 5);
    EXPECT_EQ(get(0, UnitRecord_draw_y), 299 * 512 + 5);
    // 7 rows is a step.
    clear_map();
    ground(0, 959, 300);
    ground(103, 110, 293);
    EXPECT_EQ(walk(1), -114688);
    EXPECT_EQ(get(0, UnitRecord_push_x), 176);
    // No head room 4 px above the end point.
    clear_map();
    ground(0, 959, 300);
    set_px(104, 295, 7);
    EXPECT_EQ(walk(1), -131073);
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    // A refused step against the facing still turns the unit.
    EXPECT_EQ(walk(-1), 0);
    set_px(96, 295, 7);
    put(0, UnitRecord_facing, 1);
    EXPECT_EQ(walk(-1), -131073);
    EXPECT_EQ(get(0, UnitRecord_facing), -1);
}

TEST_F(WalkStepsTest, NoWalkWithoutInputUnlessTheWeaponOrRetreatAllowsIt) {
    wr32(turn_input, 0);
    put(0, UnitRecord_facing, -1);
    walk(1);
    EXPECT_EQ(get(0, UnitRecord_facing), -1);
    EXPECT_EQ(rd32(unit_active), 0u);
    for (i32 weapon : {11, 51}) {
        put(0, UnitRecord_weapon, weapon);
        put(0, UnitRecord_facing, -1);
        walk(1);
        EXPECT_EQ(get(0, UnitRecord_facing), 1) << weapon;
    }
    put(0, UnitRecord_weapon, 0);
    wr32(retreat_ticks, 5);
    put(0, UnitRecord_facing, -1);
    walk(1);
    EXPECT_EQ(get(0, UnitRecord_facing), 1);
}

TEST_F(WalkStepsTest, UnitInTheWay) {
    // Unit 5 four pixels ahead of the walker (facing right) on its row.
    place(0, 100, 299, 77);
    place(5, 104, 299);
    set_unit_bit(104, 299, 5);
    struct Case {
        const char* what;
        i32 other_facing, other_row;
        bool wall;  // solid 3 px up, 4 px ahead
        i32 result;
    };
    const Case cases[] = {
        {"same facing: climbs onto it", 1, 299, false, -65536},
        {"same facing, but a wall ahead: stopped", 1, 299, true, -131073},
        {"facing the walker: stopped", -1, 299, false, -131073},
        {"facing the walker, higher: stopped", -1, 297, false, -131073},
        {"facing the walker, lower: the walk stands", -1, 301, false, 4096},
    };
    for (const Case& c : cases) {
        clear_map();
        if (c.wall) set_px(104, 296, 7);
        place(0, 100, 299, 77);
        put(5, UnitRecord_facing, c.other_facing);
        put(5, UnitRecord_pos_y, c.other_row * 512);
        EXPECT_EQ(in_the_way(4096), c.result) << c.what;
        EXPECT_EQ(get(0, UnitRecord_pos_y), c.result == -65536 ? 299 * 512 : 299 * 512 + 77) << c.what;
    }
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFF) << "the point tests end with FFFFh";

    // Nobody there: the result stands and the mask keeps the walker out.
    guest_fill(UnitOccupancyMask, 0, 192000);
    EXPECT_EQ(in_the_way(4096), 4096);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFE);

    // Standing in another unit with room 8 px up: lifted by 4 px.
    set_unit_bit(100, 299, 5);
    put(5, UnitRecord_facing, 1);
    put(0, UnitRecord_vel_y, 300);
    EXPECT_EQ(in_the_way(0), -65536);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 299 * 512 - 2048);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 0);
}

TEST_F(WalkStepsTest, JumpTakeOff) {
    // Before 66 the count-down only marks the unit active.
    put(0, UnitRecord_aux_3c, 100);
    R.EAX = 0;
    call_keeping_all_but_eax(mxls_40b1ae);
    EXPECT_EQ(rd32(unit_active), 1u);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 0);

    struct Case {
        i32 facing;
        bool room;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        Record::reset();
        place(0, 100, 299, 3);
        put(0, UnitRecord_facing, c.facing);
        put(0, UnitRecord_aux_3c, 66);
        set_px(100, 291, c.room ? 128 : 7);
        landscape_test::Lcg g = generator();
        R.EAX = 0;
        call_keeping_all_but_eax(mxls_40b1ae);
        const i32 facing = c.facing == 0 ? -1 : c.facing;
        EXPECT_EQ(get(0, UnitRecord_facing), facing);
        EXPECT_EQ(get(0, UnitRecord_aux_34), facing);
        EXPECT_EQ(get(0, UnitRecord_pos_y), 299 * 512 + 3 - (c.room ? 2048 : 0));
        EXPECT_EQ(get(0, UnitRecord_vel_x), facing * 486);
        EXPECT_EQ(get(0, UnitRecord_vel_y), -1023);
        EXPECT_EQ(get(0, UnitRecord_aux_40), 1);
        // Pan of a unit 100 pixels into the view: 255 x 220 / 320.
        EXPECT_EQ(samples(), (std::vector<Sample>{{32 + (u32)g.draw(0, 1), 0, 255, 175}}));
    }
}
