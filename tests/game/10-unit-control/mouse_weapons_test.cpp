// The mouse-targeted weapons 22, 38 and 43 of the unit control.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class MouseWeaponsTest : public UnitControlTest {
protected:
    static void click() {
        wr32(mouse_left, 1);
        wr32(mouse_left_prev, 0);
    }
    // The target point in quarter pixels for pixel (x, y).
    static void target(i32 x, i32 y) {
        wr32(target_x, (u32)(x * 4));
        wr32(target_y, (u32)(y * 4));
        wr32(target_active, 1);
    }
};

TEST_F(MouseWeaponsTest, Weapon22DepartsToAFreeTargetAndArrives) {
    put(0, UnitRecord_weapon, 22);
    wr32(obstacle_mask, 0xFFFF);
    // The diagonal from 2 px up and left of the target meets the ground or
    // a unit (the current one too): the click is ignored.
    target(500, 300);
    click();
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 0u);
    target(600, 100);
    set_unit_bit(601, 101, 0);  // the 4th pixel of the diagonal
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 0u);
    EXPECT_TRUE(Record::calls.empty());
    // No click (the button was down before), no panel: nothing either.
    target(700, 100);
    wr32(mouse_left_prev, 1);
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 0u);

    click();
    put(0, UnitRecord_state, 15);
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 1u);
    EXPECT_EQ(Record::calls, (std::vector<u32>{0x409612, 0x4082C7, 0x409661, 0x40A21B}));
    EXPECT_TRUE(recorded());
    EXPECT_EQ(rd32(message_ticks), 200u);  // the weapon's name slides into the message line
    EXPECT_EQ(samples_played(), (std::vector<u32>{49}));
    EXPECT_EQ(rd32(weapon22_ticks), 75u);
    EXPECT_EQ(rd32(shot_strength), 17u);
    EXPECT_EQ(rd32(action_taken), 1u);
    EXPECT_EQ(rd32(target_active), 0u);
    EXPECT_EQ(get(0, UnitRecord_state), 0);
    EXPECT_EQ(get(0, UnitRecord_marker_rise), 1);

    // The departure: sample 18 when the count was 13, state 23 at 1.
    Record::reset();
    wr32(mouse_left, 0);
    for (int t = 0; t < 75; t++) call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(samples_played(), (std::vector<u32>{18}));
    EXPECT_EQ(get(0, UnitRecord_state), 23);
    // The arrival after the hold.
    wr32(hold_ticks, 2);
    call_keeping_all_but_eax(mxls_40bafe);
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(get(0, UnitRecord_state), 24);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 768);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(settle_ticks), 1600u);
    EXPECT_EQ(samples_played(), (std::vector<u32>{18, 18}));
}

TEST_F(MouseWeaponsTest, Weapon38CallsTheStrikeForTheNextTick) {
    put(0, UnitRecord_weapon, 38);
    click();
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_EQ(rd32(fire_lock), 1u);
    EXPECT_EQ(rd32(strike_ticks), 1u);
    EXPECT_EQ(rd32(strike_started), 1u);
    EXPECT_EQ(samples_played(), (std::vector<u32>{66}));
    EXPECT_EQ(count(0x41B62C), 0u);
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_EQ(count(0x41B62C), 1u);
    EXPECT_EQ(rd32(turn_input), 0u);
    // Without ammunition the click does nothing.
    Record::reset();
    wr32(fire_lock, 0);
    wr32(TeamInventory, 0);
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_TRUE(Record::calls.empty());
}

TEST_F(MouseWeaponsTest, Weapon43MarksTheTarget) {
    put(0, UnitRecord_weapon, 43);
    target(321, 123);
    wr32(shot_strength, 30);
    click();
    call_keeping_all_but_eax(mxls_40be4d);
    EXPECT_EQ(rd32(marked_x), 321u);
    EXPECT_EQ(rd32(chosen_target_y), 121u);
    EXPECT_EQ(rd32(chosen_target_set), 1u);
    EXPECT_EQ(rd32(target_active), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    // Not while no target is being chosen.
    wr32(marked_x, 0);
    call_keeping_all_but_eax(mxls_40be4d);
    EXPECT_EQ(rd32(marked_x), 0u);
}
