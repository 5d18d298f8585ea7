// The mouse-targeted weapons 22, 38 and 43 of the unit control.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class MouseWeaponsTest : public UnitControlTest {
protected:
    static constexpr u32 kLine = 0x2000000;  // the weapon line's text, clear of the game data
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
    // Team 0 has 5 of the selected slot 0; the weapon line's ammunition
    // mark sits at column 10 of its text.
    wr32(TeamInventory, 5);
    wr32(AmmoMarkColumnTable, 10);
    put_string(kLine, "WEAPON 22                ");
    wr32(weapon_name_ptr, kLine);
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
    EXPECT_EQ(rd32(TeamInventory), 5u);  // nothing taken
    // No click (the button was down before), no panel: nothing either.
    target(700, 100);
    wr32(mouse_left_prev, 1);
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 0u);

    click();
    put(0, UnitRecord_state, 15);
    put(0, UnitRecord_facing, 0);
    call_keeping_all_but_eax(mxls_40bafe);
    EXPECT_EQ(rd32(fire_lock), 1u);
    // One taken, then the mark written with what is left.
    EXPECT_EQ(rd32(TeamInventory), 4u);
    EXPECT_EQ(get_string(kLine, 13), "WEAPON 22 (4)");
    // The camera heads for the unit.
    EXPECT_EQ((i32)rd32(scroll_target_x), get(0, UnitRecord_pos_x) / 512 * 4 - 640);
    EXPECT_EQ((i32)rd32(scroll_target_y), get(0, UnitRecord_pos_y) / 512 * 4 - 448);
    EXPECT_TRUE(recorded());
    EXPECT_EQ(get(0, UnitRecord_facing), -1);  // the unset facing became left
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
    target(300, 100);
    click();
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_EQ(rd32(fire_lock), 1u);
    EXPECT_EQ(rd32(strike_ticks), 1u);
    EXPECT_EQ(rd32(strike_started), 1u);
    EXPECT_EQ(samples_played(), (std::vector<u32>{66}));
    EXPECT_EQ(rd32(small_projectile_spawning), 0u);  // no bombs yet
    call_keeping_all_but_eax(mxls_40bd19);
    // The strike: eight bombs, the first 112 px right of the target at
    // pixel 300 (the map's wider half lies to its right).
    EXPECT_EQ(rd32(small_projectile_spawning), 1u);
    EXPECT_EQ(rd32(SmallProjectile + SmallProjectile_pos_x), (300u + 112) * 512);
    EXPECT_EQ(rd32(turn_input), 0u);
    // Without ammunition the click does nothing.
    Record::reset();
    wr32(fire_lock, 0);
    wr32(strike_ticks, 0);
    wr32(small_projectile_spawning, 0);
    wr32(TeamInventory, 0);
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_EQ(rd32(fire_lock), 0u);
    EXPECT_EQ(rd32(strike_ticks), 0u);
    EXPECT_TRUE(samples().empty());
    call_keeping_all_but_eax(mxls_40bd19);
    EXPECT_EQ(rd32(small_projectile_spawning), 0u);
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
