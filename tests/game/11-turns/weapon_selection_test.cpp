// Weapon selection: what the select routine leaves, the waiting weapons,
// the upgrade redirections, the line states, the targeting weapons, the
// weapons without a slot and the silent selection of the hand-over.
#include "game/11-turns/turns_fixture.h"

using namespace mxls;

// Calls the select routines of single weapons and checks what they leave: the unit's weapon, the
// slot, the name on show, and the line, target and turn state. The acting unit is 6, of team 1,
// and target positions are counted from the view set in SetUp. Several tests chain selections
// without a reset, because what one clears of the state left by another is part of the check.
// Message state and queue tell a name shown at once from one that is queued.
class WeaponSelectionTest : public TurnsTest {
protected:
    void SetUp() override {
        TurnsTest::SetUp();
        wr32(current_unit, 6);
        wr32(current_team, 1);
        // Targets start 640 to the right of the view and 320 below it, here (1640, 520); some
        // weapons add 16 to the y.
        wr32(view_x, 1000);
        wr32(view_y, 200);
    }
    u32 weapon() const { return field(6, UnitRecord_weapon); }
};

TEST_F(WeaponSelectionTest, SelectionGivesTheWeaponMarksAndShowsItsName) {
    // State a previous weapon left.
    for (u32 a : {weapon_not_saved, turn_tool_choice, target_active, placement_mode, follow_mode, tool_motion,
                  target_sprite_alt, drop_line_armed, swing_line_state})
        wr32(a, 1);
    // Off beforehand, so the 1 expected below has to come from the selection.
    wr32(turn_input, 0);
    ammo(1, 7, 4);
    call_keeping_all_but_eax(mxls_40a6f7);  // weapon 34, slot 7, record 9
    EXPECT_EQ(weapon(), 34u);
    EXPECT_EQ(field(6, UnitRecord_weapon_power), 30u);
    EXPECT_EQ(field(6, UnitRecord_refresh_ticks), 1u);
    EXPECT_EQ(rd32(selected_slot), 7u);
    EXPECT_EQ(rd32(weapon_name_ptr), name(9));
    EXPECT_EQ(mark(9), "(4)");
    for (u32 a : {weapon_not_saved, turn_tool_choice, target_active, placement_mode, follow_mode, tool_motion,
                  target_sprite_alt, drop_line_armed, swing_line_state})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    // Landscape columns run from 0 to 959, so 960 names no column on the map.
    EXPECT_EQ(rd32(marked_x), 960u);
    EXPECT_EQ(rd32(unit_active), 1u);
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu);  // shown until replaced
    EXPECT_EQ(rd32(message_state), 0u);
    EXPECT_TRUE(queued().empty());
}

TEST_F(WeaponSelectionTest, WaitingWeaponComesWithItsTurn) {
    // 3 teams, weapon 22 after 2 turns per team.
    wr32(team_count, 3);
    // The wait is 3 x 2 = 6 turns: 5 played refuse the weapon, 6 give it.
    wr32(weapon_delay_22, 2);
    wr32(unit(6) + UnitRecord_weapon, 4);
    wr32(turns_played, 5);
    call_keeping_all_but_eax(mxls_40a638);
    // A refusal keeps the old weapon and does not make the unit active; only the message changes.
    EXPECT_EQ(weapon(), 4u);
    EXPECT_EQ(rd32(unit_active), 0u);
    EXPECT_EQ(rd32(message_state), 2u);
    wr32(turns_played, 6);
    // Left running on purpose: a successful selection has to clear it.
    wr32(hold_ticks, 9);
    call_keeping_all_but_eax(mxls_40a638);
    EXPECT_EQ(weapon(), 22u);
    EXPECT_EQ(rd32(selected_slot), 11u);
    EXPECT_EQ(rd32(target_active), 1u);
    EXPECT_EQ(rd32(target_sprite_alt), 1u);
    EXPECT_EQ(rd32(target_x), 1640u);
    EXPECT_EQ(rd32(target_y), 520u);
    EXPECT_EQ(rd32(hold_ticks), 0u);
}

TEST_F(WeaponSelectionTest, UpgradedVariantsTakeOver) {
    struct Case {
        GuestFn selector;
        u32 flag, weapon, slot, record;
    };
    const Case cases[] = {
        {mxls_40a849, UnitRecord_upgrade_cell5, 47, 18, 17},
        {mxls_40a70b, UnitRecord_upgrade_cell3, 54, 20, 11},
        {mxls_40a5bc, UnitRecord_upgrade_cell9, 62, 19, 24},
    };
    for (const Case& c : cases) {
        // The bit lies above the low byte, so a test of that byte alone would miss the flag.
        wr32(unit(6) + c.flag, 0x100);  // any nonzero value
        wr32(shell39_mark, 5);
        call_keeping_all_but_eax(c.selector);
        EXPECT_EQ(weapon(), c.weapon);
        EXPECT_EQ(rd32(selected_slot), c.slot);
        EXPECT_EQ(rd32(weapon_name_ptr), name(c.record));
        // Taken back so that the plain weapon can be had again: the first row's selector, called
        // once more at the end, gives 39 in slot 5 instead of 47 in slot 18.
        wr32(unit(6) + c.flag, 0);
    }
    EXPECT_EQ(rd32(shell39_mark), 5u);
    // Selecting an upgraded variant left the mark at 5; this selector is the one that clears it.
    call_guest(mxls_40a88a);
    EXPECT_EQ(rd32(shell39_mark), 0u);
    call_guest(mxls_40a849);
    EXPECT_EQ(weapon(), 39u);
    EXPECT_EQ(rd32(selected_slot), 5u);
}

TEST_F(WeaponSelectionTest, LineStatesSurviveOnlyTheirOwnWeapon) {
    call_guest(mxls_40a919);
    // The second call starts from the state the first one left and must still end armed, not
    // switched off.
    call_guest(mxls_40a919);
    EXPECT_EQ(rd32(drop_line_armed), 1u);
    // Choosing the other line weapon drops the first one's state and sets its own in the same
    // call.
    call_guest(mxls_40a93d);
    EXPECT_EQ(rd32(drop_line_armed), 0u);
    EXPECT_EQ(rd32(swing_line_state), 1u);
    EXPECT_EQ(weapon(), 56u);
    call_guest(mxls_40a51b);
    EXPECT_EQ(rd32(swing_line_state), 0u);
}

TEST_F(WeaponSelectionTest, TargetingAndPlacement) {
    // Only weapon 43 leaves the marked x at 0.
    wr32(team_count, 2);
    call_guest(mxls_40a8b2);
    EXPECT_EQ(weapon(), 43u);
    EXPECT_EQ(rd32(marked_x), 0u);
    EXPECT_EQ(rd32(target_y), 536u);
    // Follows weapon 43 directly, so the marked x has to go from 0 back to 960 and the target y
    // from 536 back to 520.
    call_guest(mxls_40a7ec);
    EXPECT_EQ(weapon(), 38u);
    EXPECT_EQ(rd32(marked_x), 960u);
    EXPECT_EQ(rd32(target_y), 520u);
    EXPECT_EQ(rd32(target_sprite_alt), 0u);

    // Weapon 20 as a placement: frame 4, facing left from 0, not kept.
    wr32(unit(6) + UnitRecord_facing, 0);
    call_keeping_all_but_eax(mxls_40a961);
    EXPECT_EQ(weapon(), 20u);
    EXPECT_EQ(rd32(selected_slot), 16u);
    EXPECT_EQ(field(6, UnitRecord_facing), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(placement_frame), 4u);
    EXPECT_EQ(rd32(placement_mode), 1u);
    EXPECT_EQ(rd32(weapon_not_saved), 1u);
    EXPECT_EQ(rd32(target_x), 1640u);
    EXPECT_EQ(rd32(target_y), 536u);
    wr32(unit(6) + UnitRecord_facing, 1);
    call_guest(mxls_40a961);
    EXPECT_EQ(field(6, UnitRecord_facing), 1u);
    // The weapon number is 20 both times, so only the placement mode tells the two apart, and the
    // plain selection must clear it.
    call_guest(mxls_40a61c);  // the plain weapon 20
    EXPECT_EQ(rd32(placement_mode), 0u);
    EXPECT_EQ(rd32(weapon_not_saved), 0u);
    EXPECT_EQ(rd32(target_active), 0u);
}

TEST_F(WeaponSelectionTest, WeaponsWithoutASlotKeepTheSlotAndName) {
    call_guest(mxls_40a56f);  // slot 4, record 2
    // The filler makes a stray mark visible: a single byte written into this name would break the
    // comparison after the loop.
    put_string(name(22), std::string(40, 'n'));
    // Both routines give weapon 61 and differ only in the tool choice, while slot 4 and name 2
    // stay from the selection before.
    for (auto [fn, choice] : {std::pair{&mxls_40a9d8, 1u}, std::pair{&mxls_40a9ff, 2u}}) {
        call_keeping_all_but_eax(fn);
        EXPECT_EQ(weapon(), 61u);
        EXPECT_EQ(rd32(turn_tool_choice), choice);
        EXPECT_EQ(rd32(selected_slot), 4u);
        EXPECT_EQ(rd32(weapon_name_ptr), name(2));
    }
    EXPECT_EQ(text(name(22), 40), std::string(40, 'n'));  // no mark written
    // Another weapon without a slot, but no turn tool, so the choice of 2 left by the loop goes
    // back to 0.
    call_guest(mxls_40a9bf);
    EXPECT_EQ(weapon(), 52u);
    EXPECT_EQ(rd32(turn_tool_choice), 0u);
}

TEST_F(WeaponSelectionTest, SettingsWeaponsShowTheirSettingsInTheirName) {
    wr32(toggle_setting, 1);
    // A setting of 150 appears in the name as the digit 3.
    wr32(fuse_setting, 150);
    call_keeping_all_but_eax(mxls_40a52e);
    EXPECT_EQ(weapon(), 4u);
    EXPECT_EQ(text(name(1) + 25, 12), kOn);
    EXPECT_EQ((char)rd8(name(1) + 15), '3');
    wr32(toggle_setting, 0);
    // The other weapon shows the same two settings, three characters further along in its own
    // name.
    call_keeping_all_but_eax(mxls_40a7b0);
    EXPECT_EQ(weapon(), 67u);
    EXPECT_EQ(text(name(12) + 28, 12), kOff);
    EXPECT_EQ((char)rd8(name(12) + 18), '3');
    EXPECT_EQ(rd32(weapon_chosen), 1u);
}

TEST_F(WeaponSelectionTest, SilentOrDemoSelectionQueuesTheName) {
    // A shown name would set this to FFFFFFFFh; 77 surviving proves that the name was only queued
    // and the message on screen left alone.
    wr32(message_ticks, 77);
    wr32(silent_select, 1);
    call_keeping_all_but_eax(mxls_40a6a8);  // record 7
    EXPECT_EQ(weapon(), 25u);
    EXPECT_EQ(rd32(message_state), 2u);
    EXPECT_EQ(rd32(message_ticks), 77u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0], (Entry{name(7), 0, 0xFFFFFFFFu}));
    // Silence is switched off first, so the demo mode alone must cause the queueing.
    wr32(silent_select, 0);
    wr32(demo_mode, 1);
    call_guest(mxls_40a588);
    EXPECT_EQ(weapon(), 11u);
    EXPECT_EQ(rd32(commentary_queued), 1u);
    EXPECT_EQ(rd32(message_ticks), 77u);
}
