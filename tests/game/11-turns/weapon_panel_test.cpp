// Weapon panel: opening and sliding, the right-click guard, the pointer's
// name display, the click and its refusals, the row switch, the time-out
// while the strip is up, the drawing, and the first-weapon search.
#include "game/11-turns/turn_end_fixture.h"

using namespace mxls;

class WeaponPanel : public TurnEndTest {
protected:
    static constexpr u32 kPick = 0x4FFF00;  // the cells' select function

    void SetUp() override {
        TurnEndTest::SetUp();
        stand_in<kPick>();
        current(0);
        place(0, 100 * 512);
        wr32(slot_control_type, 3);
        wr32(turn_input, 1);
        wr32(shot_strength, 16);
        wr32(turn_time_left, 500);
        wr32(weapon_panel_top, 176);
        wr32(mxls::tick, 1000);
        // Cells are 20 bytes apart, 12 to a row. Icons are 24 pixels square on a sheet 320 bytes
        // wide, so cell 14 has offset 24 x 2 + 320 x 24 = 7728. Slots repeat after 22 cells and
        // names after 25, so cell 23 has slot 1 but name 23.
        for (u32 k = 0; k < 30; k++) {
            const u32 c = weapon_panel_grid + 20 * k;
            wr32(c + WeaponPanelCell_name, name(k % 25));
            wr32(c + WeaponPanelCell_select_fn, kPick);
            wr32(c + WeaponPanelCell_icon_offset, 24 * (k % 12) + (k >= 12 ? 320 * 24 : 0));
            wr32(c + WeaponPanelCell_no_ammo_mark, 0);
            wr32(c + WeaponPanelCell_slot, k % 22);
        }
    }
    static u32 cell(u32 k) { return weapon_panel_grid + 20 * k; }

    // The counter moves on after the routine, so successive calls see successive tick numbers.
    void panel_tick() {
        call_keeping_all_but_eax(mxls_404de0);
        wr32(mxls::tick, rd32(mxls::tick) + 1);
    }
    // Opens the panel and brings it fully up with the pointer over `column`.
    void open_at(u32 column) {
        // The pointer counts four units to a pixel, and the cells start at x 16 and are 24 wide;
        // the extra 5 pixels put it inside the cell. Column 2 gives 4 x 69 = 276, and (69 - 16) /
        // 24 is 2.
        wr32(panel_pointer_x, 4 * (16 + 24 * column + 5));
        wr32(mouse_right, 2);
        panel_tick();
        wr32(mouse_right, 0);
        // With the opening tick this makes 23: 22 moves of 2 rows take the top from 176 to 132,
        // and the last tick finds it there and sets the speed to 0.
        for (u32 i = 0; i < 22; i++) panel_tick();
        // A failed ASSERT leaves only this helper; the calling test would still go on.
        ASSERT_EQ(rd32(weapon_panel_top), 132u);
        ASSERT_EQ(rd32(weapon_panel_speed), 0u);
        // Opening plays sample 30. Dropping it here lets a test count just what its own steps
        // cause.
        StandIns::calls.clear();
        clear_samples();
    }
    void click() {
        wr32(mouse_left, 1);
        panel_tick();
        wr32(mouse_left, 0);
    }
};

// The opening press acts within its own tick: the strip has already moved from 176 to 174 on
// return, while no column is set yet.
TEST_F(WeaponPanel, OpeningTickAndTheRise) {
    wr32(panel_pointer_x, 4 * (16 + 24 * 3));
    wr32(mouse_right, 2);
    panel_tick();
    wr32(mouse_right, 0);
    EXPECT_EQ(rd32(weapon_panel_top), 174u);
    EXPECT_EQ(rd32(weapon_panel_open), 1u);
    EXPECT_EQ((i32)rd32(weapon_panel_speed), -2);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(weapon_chosen), 1u);
    EXPECT_EQ(rd32(message_state), 1u);
    EXPECT_EQ(rd32(msg_scroll), 5120u);
    EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(weapon_panel_redraw), 1u);
    EXPECT_EQ(samples(), (std::vector<Sample>{{30, 0}}));
    EXPECT_EQ(rd32(weapon_panel_column), 0xFFFFFFFFu);
    // The opening tick made the first move, so after these 20 the top is 176 - 21 x 2 = 134, one
    // move short of rest.
    for (u32 step = 2; step <= 21; step++) panel_tick();
    EXPECT_EQ(rd32(weapon_panel_top), 134u);
    EXPECT_EQ(rd32(weapon_hover_column), 0u);  // no pointer yet
    panel_tick();  // the 22nd step reaches row 132: the pointer works at once
    EXPECT_EQ(rd32(weapon_panel_top), 132u);
    EXPECT_EQ(rd32(weapon_hover_column), 3u);
    EXPECT_EQ(rd32(selected_slot), 3u);
    panel_tick();
    EXPECT_EQ(rd32(weapon_panel_speed), 0u);
}

TEST_F(WeaponPanel, RightClickGuardBlocksOpening) {
    wr32(right_click_guard, 25);
    wr32(mouse_right, 2);
    // The button stays at 2 throughout: the guard of 25 refuses 24 ticks, and the 25th opens the
    // panel without a new press.
    for (u32 i = 0; i < 24; i++) panel_tick();
    EXPECT_EQ(rd32(weapon_panel_open), 0u);
    panel_tick();
    EXPECT_EQ(rd32(weapon_panel_open), 1u);
}

TEST_F(WeaponPanel, BlockersKeepItClosed) {
    // Each row spoils one condition of a state that would otherwise open. The velocity of -513 is
    // just past the 512 that the closing case lets through.
    const std::pair<u32, u32> blockers[] = {
        {turn_input, 0},     {paused, 1},           {round_intro_ticks, 3}, {menu_active, 1},
        {replay_state, 3},   {weapon_used, 1},      {weapon_uses, 1},       {shot_strength, 40},
        {demo_mode, 1},      {ai_active, 1},        {slot_control_type, 2}, {swing_line_state, 2},
        {weapon22_ticks, 5}, {hold_ticks, 5},       {volley_count, 2},      {unit(0) + UnitRecord_vel_y, (u32)-513},
    };
    for (const auto& [address, value] : blockers) {
        // Without going back to the SetUp state, the previous row's blocker would still be set and
        // could hide one that no longer works.
        again();
        wr32(address, value);
        wr32(mouse_right, 2);
        panel_tick();
        EXPECT_EQ(rd32(weapon_panel_open), 0u) << std::hex << address;
    }
    again();
    // These must not block: retreat time running, no weapon chosen yet, and a velocity exactly at
    // the limit.
    wr32(retreat_ticks, 5);
    wr32(weapon_chosen, 0);
    wr32(unit(0) + UnitRecord_vel_y, 512);
    wr32(mouse_right, 2);
    panel_tick();
    EXPECT_EQ(rd32(weapon_panel_open), 1u);
}

TEST_F(WeaponPanel, PointerShowsTheCellUnderIt) {
    open_at(4);
    wr32(cell(6) + WeaponPanelCell_no_ammo_mark, 1);
    wr32(cell(7) + WeaponPanelCell_slot, 0xFFFFFFFFu);
    wr32(panel_pointer_y, 999);
    struct Case {
        i32 x;
        u32 column, slot;
    };
    // The order of the rows matters: slot 5, set by the first, is what the next two must leave
    // alone. An x of 5000 is pixel 1250, far past the last cell, hence column 11.
    const Case cases[] = {
        {4 * (16 + 24 * 5), 5, 5}, {4 * (16 + 24 * 6), 6, 5},  // no mark: the slot stays
        {4 * (16 + 24 * 7), 7, 5},                             // needs no ammunition
        {0, 0, 0},                 {5000, 11, 11},             // clamped
    };
    for (const Case& c : cases) {
        wr32(panel_pointer_x, (u32)c.x);
        panel_tick();
        EXPECT_EQ(rd32(weapon_hover_column), c.column) << c.x;
        EXPECT_EQ(rd32(selected_slot), c.slot) << c.x;
        EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu);
    }
    // The y also counts four to a pixel: 999 is clamped to 72, which is 18 pixels, so the pointer
    // is drawn 18 rows below the top.
    EXPECT_EQ(rd32(panel_pointer_y), 72u);
    EXPECT_EQ(rd32(weapon_pointer_draw_x), 296u);
    EXPECT_EQ(rd32(weapon_pointer_draw_y), 132u + 18);
    EXPECT_EQ(rd32(weapon_name_ptr), name(11));
}

TEST_F(WeaponPanel, ClickChoosesAnAvailableWeapon) {
    struct Case {
        u32 column, turns;
        i32 icon, count;
        bool chosen;
    };
    // A count of -1 does not refuse, 0 does. The last two rows differ only in the turns played,
    // either side of the wait.
    const Case cases[] = {
        {2, 0, 48, -1, true},   {2, 0, -1, -1, false},  // empty cell
        {2, 0, 48, 0, false},                           // none left
        {10, 9, 48, 3, false},  {10, 10, 48, 3, true},  // slot 10 waits 2 x 5 turns
    };
    for (const Case& c : cases) {
        again();
        wr32(weapon_delay_38, 5);
        wr32(turns_played, c.turns);
        wr32(cell(c.column) + WeaponPanelCell_icon_offset, (u32)c.icon);
        ammo(0, c.column, (u32)c.count);
        open_at(c.column);
        // These start opposite to what an accepted click leaves, so the checks below cannot pass
        // on old values.
        wr32(action_taken, 1);
        wr8(KeySnapshot + 0x39, 1);
        wr32(mouse_left_prev, 0);
        click();
        EXPECT_EQ(calls_of(kPick).size(), c.chosen ? 1u : 0u) << c.column << " " << c.turns;
        EXPECT_EQ(rd32(weapon_panel_open), c.chosen ? 0u : 1u);
        EXPECT_EQ(samples().size(), c.chosen ? 1u : 0u);
        if (c.chosen) {
            EXPECT_EQ(rd32(weapon_panel_speed), 2u);
            EXPECT_EQ(rd32(start_delay), 50u);
            // The choosing press must not linger: the button is recorded as already down and the
            // fire key as released.
            EXPECT_EQ(rd32(mouse_left_prev), 1u);
            EXPECT_EQ(rd8(KeySnapshot + 0x39), 0u);
            EXPECT_EQ(rd32(action_taken), 0u);
            EXPECT_EQ(samples().back(), (Sample{30, 0}));
        }
    }
}

TEST_F(WeaponPanel, SecondRightClickSwitchesRows) {
    open_at(2);
    wr32(mouse_right, 2);
    panel_tick();
    wr32(mouse_right, 0);
    EXPECT_EQ(rd32(weapon_panel_speed), 2u);
    EXPECT_EQ(rd32(weapon_panel_row_flip), 1u);
    // The strip sinks for 22 ticks, changes rows at the bottom, where it is out of view, and then
    // turns upwards with the column forgotten.
    for (u32 i = 0; i < 22; i++) panel_tick();
    EXPECT_EQ(rd32(weapon_panel_row), 1u);
    EXPECT_EQ((i32)rd32(weapon_panel_speed), -2);
    EXPECT_EQ(rd32(weapon_panel_column), 0xFFFFFFFFu);
    for (u32 i = 0; i < 22; i++) panel_tick();
    EXPECT_EQ(rd32(weapon_panel_top), 132u);
    // Row 1, column 2 is cell 12 + 2 = 14, whose slot is also 14.
    EXPECT_EQ(rd32(selected_slot), 14u);  // cell 14 under the pointer
}

TEST_F(WeaponPanel, TimeRunningOutWhileUpClosesTheTurn) {
    open_at(2);
    wr32(turn_time_left, 0);
    panel_tick();
    EXPECT_EQ(rd32(weapon_panel_open), 0u);
    // The turn's input stays on while the strip slides down. These 22 moves end exactly on row
    // 176, which does not yet count as past the bottom.
    for (u32 i = 0; i < 22; i++) panel_tick();
    EXPECT_EQ(rd32(weapon_panel_top), 176u);
    EXPECT_EQ(rd32(turn_input), 1u);
    panel_tick();  // the 23rd step passes the bottom
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(queued(), (std::vector<Entry>{{time_up_message, 0, 50}}));
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(action_taken), 1u);
    EXPECT_EQ(rd32(timeout_announced), 1u);
    // Sample 45 alone: closing by time-out does not play the panel's sample 30.
    EXPECT_EQ(samples(), (std::vector<Sample>{{45, 0}}));

    // Closed and down already: nothing happens.
    again();
    wr32(turn_time_left, 0);
    panel_tick();
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_TRUE(samples().empty());
}

TEST_F(WeaponPanel, StripAndPointerDrawing) {
    // Sheet rows 0 to 47 hold 1 and rows 48 to 95 hold 2, so a drawn byte tells the plain icon
    // from the highlighted one, which lies 48 rows further down.
    for (u32 i = 0; i < 320 * 100; i++) wr8(weapon_icon_sheet + i, (u8)(1 + i / 320 / 48));
    wr32(cell(3) + WeaponPanelCell_icon_offset, 0xFFFFFFFFu);
    guest_fill(target_marker_image, 7, 320 * 13);
    wr32(weapon_panel_top, 140);
    wr32(weapon_hover_column, 1);
    wr32(weapon_panel_redraw, 1);
    wr32(weapon_pointer_redraw, 1);
    wr32(weapon_pointer_draw_x, 100);
    wr32(weapon_pointer_draw_y, 150);
    // The strip goes first because the two overlap: pixel (115, 162) lies on cell 4 and must end
    // as the pointer's 7, not the icon's 1.
    call_keeping_all_but_eax(mxls_404a32);
    call_keeping_all_but_eax(mxls_404c24);
    const u32 row = BackBuffer + 320 * 140;
    EXPECT_EQ(rd8(row + 16), 1u);            // cell 0
    EXPECT_EQ(rd8(row + 40), 2u);            // cell 1 highlighted
    EXPECT_EQ(rd8(row + 88 + 320 * 5), 0u);  // cell 3 is empty
    // The strip's last pixel: 16 + 12 x 24 - 1 = 303, in the last of 24 rows.
    EXPECT_EQ(rd8(row + 303 + 320 * 23), 1u);
    EXPECT_EQ(rd8(row + 304), 0u);
    EXPECT_EQ(rd8(row + 15), 0u);
    EXPECT_EQ(rd8(BackBuffer + 320 * 150 + 100), 7u);
    EXPECT_EQ(rd8(BackBuffer + 320 * 162 + 115), 7u);
    EXPECT_EQ(rd32(weapon_panel_redraw), 0u);
    EXPECT_EQ(rd32(weapon_pointer_redraw), 0u);

    // Moving, the icon under the pointer is drawn plain.
    wr32(weapon_panel_speed, 2);
    // The first drawing cleared this flag, so a second one has to be asked for.
    wr32(weapon_panel_redraw, 1);
    call_guest(mxls_404a32);
    EXPECT_EQ(rd8(row + 40), 1u);
}

TEST_F(WeaponPanel, ResetClosesTheStripOutOfView) {
    wr32(weapon_panel_open, 1);
    wr32(weapon_panel_speed, 2);
    // Halfway up, so the reset has to jump to 176 at once instead of sliding there.
    wr32(weapon_panel_top, 150);
    wr32(panel_pointer_on, 1);
    wr32(weapon_panel_row_flip, 1);
    wr32(weapon_line_ticks, 9);
    call_keeping_all_but_eax(mxls_404817);
    for (u32 a : {weapon_panel_open, weapon_panel_speed, panel_pointer_on, weapon_panel_row_flip, weapon_line_ticks})
        EXPECT_EQ(rd32(a), 0u);
    EXPECT_EQ(rd32(weapon_panel_top), 176u);
}

TEST_F(WeaponPanel, FirstWeaponSearch) {
    // Cells 0 and 1 used up, cell 2's slot out of range: cell 3 is chosen.
    ammo(0, 0, 0);
    ammo(0, 1, 0);
    wr32(cell(2) + WeaponPanelCell_slot, 40);
    stand_in<kPick + 16>();
    wr32(cell(3) + WeaponPanelCell_select_fn, kPick + 16);
    wr32(demo_mode, 0);
    call_keeping_all_but_eax(mxls_404662);
    EXPECT_TRUE(calls_of(kPick).empty());
    EXPECT_EQ(calls_of(kPick + 16).size(), 1u);
    EXPECT_EQ(rd32(demo_mode), 0u);

    // Nothing left among the 19 cells: weapon 61, the slot kept.
    again();
    // Only cell 20 uses slot 20, and the search ends with cell 18, so the stock given to that slot
    // below must not be found.
    for (u32 s = 0; s < 22; s++) ammo(0, s, 0);
    ammo(0, 20, (u32)-1);  // beyond cell 18
    wr32(selected_slot, 6);
    call_keeping_all_but_eax(mxls_404662);
    EXPECT_TRUE(calls_of(kPick).empty());
    EXPECT_EQ(field(0, UnitRecord_weapon), 61u);
    EXPECT_EQ(rd32(selected_slot), 6u);
    EXPECT_EQ(rd32(weapon_name_ptr), 0x4546FAu);
    EXPECT_EQ(rd32(demo_mode), 0u);
}
