// Turn hand-over: what the old unit keeps for its next turn, the per-turn
// reset, the delayed-weapon announcement, the turn-start focus, the unit
// switch within a turn, and a run of hand-overs through two full teams in
// which every unit gets its own choices back.
#include "game/11-turns/turns_fixture.h"

using namespace mxls;

class TurnHandoverTest : public TurnsTest {
protected:
    static constexpr u32 kPanelHidden = 176;  // the weapon panel's top row when closed
    void SetUp() override {
        TurnsTest::SetUp();
        for (u32 t = 0; t < 4; t++) wr32(last_unit_slot + 4 * t, 3);
        wr32(last_unit_slot, 0);
        wr32(current_unit, 0);
        wr32(current_team, 0);
        wr32(music_countdown, 1000);
        for (u32 a : {weapon_delay_22, weapon_delay_38, weapon_delay_43}) wr32(a, 100);
    }

    void hand_over() { call_keeping_all_but_eax(mxls_408e53); }
};

TEST_F(TurnHandoverTest, OldUnitKeepsItsSlotUnderTheRules) {
    struct Case {
        u32 weapon, slot;
        i32 count;
        u32 not_saved, stored;
    };
    const Case cases[] = {
        {47, 18, -1, 0, 5}, {62, 19, -1, 0, 9}, {54, 20, -1, 0, 3},  // upgraded variants fold
        {11, 8, -1, 0, 0},  {22, 11, -1, 0, 0}, {31, 17, -1, 0, 0}, {38, 10, -1, 0, 0},
        {43, 1, -1, 0, 0},  {51, 9, -1, 0, 0},  {52, 6, -1, 0, 0},                      // one-turn weapons
        {39, 5, 0, 0, 0},   {39, 5, 3, 1, 0},                                           // used up, not saved
        {39, 5, 3, 0, 5},   {53, 6, -1, 0, 6},  {(u32)-11, 6, -1, 0, 6},  {0, 21, 1, 0, 21},
    };
    place(0, 100 * 512);
    place(4, 200 * 512);
    for (const Case& c : cases) {
        wr32(current_unit, 0);
        wr32(current_team, 0);
        wr32(unit(0) + UnitRecord_weapon, c.weapon);
        wr32(selected_slot, c.slot);
        ammo(0, c.stored == 0 ? c.slot : c.stored, (u32)c.count);
        wr32(weapon_not_saved, c.not_saved);
        wr32(aim_angle, 12);
        wr32(fuse_setting, 100);
        wr32(toggle_setting, 1);
        hand_over();
        EXPECT_EQ(field(0, UnitRecord_saved_weapon_slot), c.stored) << c.weapon << " in " << c.slot;
        EXPECT_EQ(field(0, UnitRecord_weapon), 4u);
        EXPECT_EQ(field(0, UnitRecord_saved_aim), 12u);
        EXPECT_EQ(field(0, UnitRecord_saved_fuse), 100u);
        EXPECT_EQ(field(0, UnitRecord_saved_toggle), 1u);
        EXPECT_EQ(rd32(weapon_not_saved), 0u);
        EXPECT_EQ(rd32(current_unit), 4u);
        ammo(0, c.stored == 0 ? c.slot : c.stored, (u32)-1);
    }
}

TEST_F(TurnHandoverTest, OldUnitComesToRest) {
    place(0, 100 * 512);
    for (u32 f : {UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_walk_style, UnitRecord_sprite_dx,
                  UnitRecord_sprite_dy, UnitRecord_pending_dx, UnitRecord_anim_rate, UnitRecord_state,
                  UnitRecord_state_counter, UnitRecord_hold_state, UnitRecord_pending_damage,
                  UnitRecord_marker_rise})
        wr32(unit(0) + f, 9);
    wr32(unit(0) + UnitRecord_facing, 1);
    hand_over();  // nobody else: unit 0 plays again
    for (u32 f : {UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_walk_style, UnitRecord_sprite_dx,
                  UnitRecord_sprite_dy, UnitRecord_pending_dx, UnitRecord_anim_rate, UnitRecord_state,
                  UnitRecord_state_counter, UnitRecord_hold_state, UnitRecord_pending_damage,
                  UnitRecord_marker_rise})
        EXPECT_EQ(field(0, f), 0u) << f;
    EXPECT_EQ(field(0, UnitRecord_refresh_ticks), 1u);
    EXPECT_EQ(field(0, UnitRecord_facing), 1u);
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(field(0, UnitRecord_weapon), 0u);  // re-selected from slot 0
    EXPECT_EQ(rd32(turns_played), 1u);
    EXPECT_EQ(rd32(handover_count), 1u);
}

TEST_F(TurnHandoverTest, PerTurnResetGivesTurnStartValues) {
    wr32(selected_slot, 7);
    for (u32 a : {retreat_ticks, weapon_chosen, crosshair_hidden, volley_count, weapon22_ticks, hold_ticks,
                  unit_died, damage_applied, current_unit_hit, weapon_uses, marked_x, chosen_target_y, timeout_announced,
                  fire_lock, hotkey_choice + 48, placement_mode, target_active, follow_mode, action_taken, fire_held,
                  turn_tool_choice, react_full_damage, react_leader_lost, react_unit_lost, turn_event_record,
                  main_victim, main_victim_damage, turn_event_record + 0x34})
        wr32(a, 9);
    wr32(first_enemy_hit, 9);
    // An open weapon panel with its pointer, and a swinging line in use.
    const u32 panel_and_line[] = {weapon_panel_open, weapon_panel_speed, panel_pointer_on, weapon_line_ticks,
                                  swing_line_state, drop_line_armed, anchor_x, anchor_y, line_end_x, line_end_y};
    for (u32 a : panel_and_line) wr32(a, 3);
    wr32(weapon_panel_top, 0);
    wr32(turn_input, 0);
    wr32(replay_state, 2);
    wr32(undo_logging, 1);
    put_string(name(3), std::string(40, 'z'));
    ammo(0, 8, 6);
    call_keeping_all_but_eax(mxls_40870d);
    EXPECT_EQ(rd32(selected_slot), 7u);
    for (u32 a : {retreat_ticks, weapon_chosen, crosshair_hidden, volley_count, weapon22_ticks, hold_ticks,
                  unit_died, damage_applied, current_unit_hit, weapon_uses, marked_x, chosen_target_y, timeout_announced,
                  fire_lock, hotkey_choice + 48, placement_mode, target_active, follow_mode, action_taken, fire_held,
                  turn_tool_choice, react_full_damage, react_leader_lost, react_unit_lost, turn_event_record,
                  main_victim, main_victim_damage, turn_event_record + 0x34})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(first_enemy_hit), 9u);  // lasts the round
    EXPECT_EQ(rd32(shot_timer), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(reaction_unit), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(start_delay), 50u);
    EXPECT_EQ(rd32(placement_frame), 4u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_EQ(rd32(wind_change_due), 1u);
    // The weapon panel closed and out of view, the line cleared.
    for (u32 a : panel_and_line) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(weapon_panel_top), kPanelHidden);
    EXPECT_EQ(rd32(replay_state), 0u);  // the instant replay is reset
    EXPECT_EQ(rd32(undo_logging), 0u);
    // The names are rebuilt from their templates, with the marks.
    EXPECT_EQ(text(name(3), 13), "WEAPON 3  (6)");
}

TEST_F(TurnHandoverTest, WaitingWeaponIsAnnouncedOnTheExactHandOver) {
    // 3 teams, weapon 22 after 2 turns per team: the 6th hand-over.
    wr32(team_count, 3);
    wr32(weapon_delay_22, 2);
    place(0, 100 * 512);
    place(4, 300 * 512);
    wr32(view_x, 0);
    std::vector<u32> announced_at;
    for (u32 n = 1; n <= 8; n++) {
        wr32(commentary_queued, 0);
        wr32(commentary_write_index, 0);
        const u32 before = rd32(current_unit);
        clear_samples();
        hand_over();
        const auto q = queued();
        if (!q.empty() && q[0].text == delayed_weapon_message) {
            announced_at.push_back(n);
            EXPECT_EQ(q[0], (Entry{delayed_weapon_message, before, 75}));
            const auto played = sample_channels::started();
            ASSERT_EQ(played.size(), 1u);
            EXPECT_EQ(played[0].sample, 66u);
            EXPECT_EQ(played[0].volume, 64u);
            EXPECT_EQ(played[0].pan, before == 0 ? 255u * 220 / 320 : 255u * 20 / 320);
            EXPECT_EQ(played[0].bank, before == 0 ? 1u : 0u);  // the next unit's bank: unit 4 of team 1, or unit 0
        } else {
            EXPECT_TRUE(samples().empty());
        }
    }
    EXPECT_EQ(announced_at, (std::vector<u32>{6}));
    EXPECT_EQ(rd32(turns_played), 8u);

    // Without team 0's ammunition for the slot there is nothing to announce.
    wr32(turns_played, 5);
    ammo(0, 11, 0);
    wr32(commentary_queued, 0);
    wr32(commentary_write_index, 0);
    hand_over();
    EXPECT_NE(queued()[0].text, delayed_weapon_message);
}

TEST_F(TurnHandoverTest, MusicRestartsWhenDueAroundASavedClock) {
    place(0, 100 * 512);
    // Music entry 2 plays track 7, to be started again after 3000 ticks.
    wr32(music_index, 2);
    wr32(MusicTrackTable + 8 * 2 + MusicTrackEntry_track, 7);
    wr32(MusicTrackTable + 8 * 2 + MusicTrackEntry_replay_ticks, 3000);
    wr32(music_countdown, 0);
    wr32(timer_ticks, 1234);
    // The CD library without a drive takes a track for played when the
    // disc's track range holds it: here track 7 alone.
    wr8(cd_first_track, 7);
    wr8(cd_last_track, 7);
    wr32(cd_paused, 1);
    hand_over();
    EXPECT_EQ(rd32(cd_playing), 1u);  // the entry's track 7 started (after the stop cleared the pause)
    EXPECT_EQ(rd32(cd_paused), 0u);
    EXPECT_EQ(rd32(music_countdown), 3000u);
    EXPECT_EQ(rd32(timer_ticks), 1234u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
    wr32(music_countdown, 1);
    wr32(cd_playing, 0);
    hand_over();
    EXPECT_EQ(rd32(cd_playing), 0u);  // not due: nothing started
}

TEST_F(TurnHandoverTest, FocusAndCameraOnTheNewUnit) {
    struct Case {
        u32 x, y;  // pixels
        i32 focus_x, focus_y, camera_x, camera_y;
    };
    const Case cases[] = {{10, 20, 0, 0, -600, -368}, {500, 300, 1360, 752, 1360, 752}, {900, 390, 2560, 1112, 2960, 1112}};
    for (const Case& c : cases) {
        place(4, c.x * 512 + 100, c.y * 512 + 7);
        wr32(current_unit, 4);
        wr32(unit(4) + UnitRecord_aux_34, 1);
        wr32(turn_start_phase, 1);
        wr32(turn_length_ticks, 1500);
        call_keeping_all_but_eax(mxls_40862a);
        EXPECT_EQ((i32)rd32(scroll_target_x), c.focus_x);
        EXPECT_EQ((i32)rd32(scroll_target_y), c.focus_y);
        EXPECT_EQ(field(4, UnitRecord_aux_34), 0u);
        EXPECT_EQ(rd32(marker_speed), 1u);
        EXPECT_EQ(rd32(marker_hidden), 1u);
        EXPECT_EQ(rd32(marker_y), c.y * 512 + 7 - 0x4000);
        EXPECT_EQ(rd32(turn_time_left), 1500u);
        call_keeping_all_but_eax(mxls_409612);
        EXPECT_EQ((i32)rd32(scroll_target_x), c.camera_x);
        EXPECT_EQ((i32)rd32(scroll_target_y), c.camera_y);
    }
    wr32(turn_start_phase, 0);
    wr32(turn_time_left, 3);
    call_guest(mxls_40862a);
    EXPECT_EQ(rd32(turn_time_left), 3u);
}

TEST_F(TurnHandoverTest, ComputerTeamWaitsForTheComputerPlayer) {
    place(0, 100 * 512);
    place(4, 200 * 512);
    for (u32 t = 0; t < 4; t++) wr32(slot_control_type + 4 * t, 1);  // computer teams of skill 1
    wr32(turn_hold, 0);
    hand_over();
    EXPECT_EQ(rd32(start_delay), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    for (u32 t = 0; t < 4; t++) wr32(slot_control_type + 4 * t, 3);
    wr32(turn_hold, 0);
    hand_over();
    EXPECT_EQ(rd32(start_delay), 50u);
    EXPECT_EQ(rd32(turn_hold), 0u);
}

TEST_F(TurnHandoverTest, UnitSwitchKeepsTheWindAndCountsNothing) {
    for (u32 u : {0u, 1u, 4u, 5u}) place(u, (100 + u) * 512);
    wr32(turns_played, 3);
    wr32(handover_count, 2);
    wr32(music_countdown, 0);
    wr32(MusicTrackTable + MusicTrackEntry_track, 2);  // entry 0: a track the disc holds
    wr8(cd_first_track, 1);
    wr8(cd_last_track, 99);
    // Switching the way the turn control does: until team 0 is back.
    int calls = 0;
    do {
        call_keeping_all_but_eax(mxls_408bed);
        calls++;
    } while (rd32(current_team) != 0 && calls < 17);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rd32(current_unit), 1u);
    EXPECT_EQ(rd32(last_unit_slot + 4), 0u);  // team 1 moved on by one unit
    EXPECT_EQ(rd32(wind_change_due), 0u);
    EXPECT_EQ(rd32(turns_played), 3u);
    EXPECT_EQ(rd32(handover_count), 2u);
    EXPECT_EQ(rd32(cd_playing), 0u);  // no music restart
    for (const Entry& e : queued()) EXPECT_NE(e.text, turn_message);
    EXPECT_EQ(rd32(follow_mode), 0u);  // the re-selection clears the travel mode the focus set
    EXPECT_EQ(rd32(panel_name_refresh), 75u);
}

TEST_F(TurnHandoverTest, EveryUnitGetsItsOwnChoicesBack) {
    struct Choice {
        u32 slot, weapon, record;
        i32 aim;
        u32 fuse, toggle;
    };
    const Choice choices[8] = {
        {0, 0, 0, 10, 50, 0},      {4, 6, 2, -20, 100, 1},  {6, 25, 7, 30, 150, 0},  {7, 34, 9, -40, 200, 1},
        {13, 20, 5, 50, 250, 0},   {14, 56, 20, -5, 50, 1}, {15, 63, 19, 63, 100, 0}, {5, 39, 14, -63, 150, 1},
    };
    for (u32 u = 0; u < 8; u++) {
        place(u, (40 * u + 20) * 512, 100 * 512);
        wr32(unit(u) + UnitRecord_saved_weapon_slot, choices[u].slot);
        wr32(unit(u) + UnitRecord_saved_aim, (u32)choices[u].aim);
        wr32(unit(u) + UnitRecord_saved_fuse, choices[u].fuse);
        wr32(unit(u) + UnitRecord_saved_toggle, choices[u].toggle);
    }
    // Odd units have the upgrade of cell 3: its upgraded spare cell 24
    // names another weapon than the plain cell 27.
    constexpr u32 kUpgradedName = 0x00ABCDEF;
    const u32 plain_name = rd32(weapon_panel_grid + 20 * 27 + WeaponPanelCell_name);
    wr32(weapon_panel_grid + 20 * 24 + WeaponPanelCell_name, kUpgradedName);
    for (u32 u = 0; u < 8; u++) wr32(unit(u) + UnitRecord_upgrade_cell3, u % 2);
    // Unit 0 plays with its choices.
    wr32(selected_slot, 0);
    wr32(unit(0) + UnitRecord_weapon, 0);
    wr32(aim_angle, 10);
    wr32(fuse_setting, 50);
    wr32(toggle_setting, 0);
    const u32 order[8] = {4, 1, 5, 2, 6, 3, 7, 0};
    for (u32 u : order) {
        wr32(commentary_queued, 0);
        wr32(commentary_write_index, 0);
        hand_over();
        const Choice& c = choices[u];
        EXPECT_EQ(rd32(current_unit), u);
        EXPECT_EQ((i32)rd32(aim_angle), c.aim) << u;
        EXPECT_EQ(rd32(fuse_setting), c.fuse) << u;
        EXPECT_EQ(rd32(toggle_setting), c.toggle) << u;
        EXPECT_EQ(rd32(selected_slot), c.slot) << u;
        EXPECT_EQ(field(u, UnitRecord_weapon), c.weapon) << u;
        EXPECT_EQ(queued(), (std::vector<Entry>{{turn_message, u, 50}, {name(c.record), 0, 0xFFFFFFFFu}})) << u;
        EXPECT_EQ(rd32(message_state), 2u);  // queued, not shown
        EXPECT_EQ(rd32(silent_select), 0u);
        EXPECT_EQ(rd32(weapon_chosen), 0u);
        EXPECT_EQ(rd32(follow_mode), 0u);  // set to 3 by the focus, cleared by the re-selection
        EXPECT_EQ(rd32(target_x), (40 * u + 20) * 4);
        EXPECT_EQ(rd32(target_y), 400u);
        // The settings are in the names of the weapons that show them.
        EXPECT_EQ((char)rd8(name(1) + 15), (char)('0' + c.fuse / 50));
        EXPECT_EQ(text(name(10) + 28, 12), c.toggle ? kOn : kOff);
        // Cell 3 shows the weapon of the unit's upgrade.
        EXPECT_EQ(rd32(weapon_panel_grid + 20 * 3 + WeaponPanelCell_name), u % 2 ? kUpgradedName : plain_name) << u;
    }
    EXPECT_EQ(rd32(turns_played), 8u);
    EXPECT_EQ(rd32(handover_count), 8u);
}

TEST_F(TurnHandoverTest, SelectFunctionOutsideTheGameEndsTheProgram) {
    place(0, 100 * 512);
    wr32(weapon_panel_grid + 4, 0x12345678);
    EXPECT_EXIT(call_guest(mxls_408e53), ::testing::ExitedWithCode(3), "unknown address 12345678");
}
