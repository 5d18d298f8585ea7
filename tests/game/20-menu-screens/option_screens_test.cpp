// The game options (screens 5 and 8), the weapon counts with the
// alternative-weapons switch (screen 6), the sound options (screen 7), the
// display switches and the file list (screens 9 and 40), the setup file
// (screens 12 and 14) and the best units (screen 16).
#include "game/20-menu-screens/team_screens_fixture.h"
#include "pc/cd/cd.h"

using namespace mxls;
using teams::roster;

using OptionScreens = TeamScreens;

TEST_F(OptionScreens, GameOptionsSteps) {
    call_keeping_all_but_eax(mxls_413974);
    EXPECT_EQ(rd32(screen_id), 5u);
    EXPECT_EQ(rd32(button_count), 13u);
    EXPECT_EQ(rd32(menu::button_field(9, PanelButton_y)), 140u);  // line 8 apart
    EXPECT_EQ(rd32(menu::button_field(10, PanelButton_y)), 111u);
    EXPECT_EQ(rd32(menu::button_field(11, PanelButton_y)), 123u);
    struct Case {
        u32 line, option;
        i32 before, step, after;
        const char* shown;
    } cases[] = {
        {0, rounds_to_win, 9, 1, 1, "  1"},           {0, rounds_to_win, 1, -1, 9, "  9"},
        {1, round_time_minutes, 35, 1, 5, "  5"},      {1, round_time_minutes, 35, -1, 30, " 30"},
        {1, round_time_minutes, 7, 1, 12, " 12"},      {1, round_time_minutes, 32, 1, 5, "  5"},
        {1, round_time_minutes, 10, 1, 15, " 15"},     {2, turn_time_seconds, 70, 1, 10, " 10"},
        {2, turn_time_seconds, 10, -1, 70, "OFF"},     {4, GameOptions_start_objects, 0, -1, 8, "  8"},
        {4, GameOptions_start_objects, 8, 1, 0, "OFF"}, {3, GameOptions_random_placement, 0, -1, 1, "RANDOM"},
        {3, GameOptions_random_placement, 1, 1, 0, " TEAMS"}, {5, instant_replay, 2, 1, 3, " ON"},
        {7, extra_time_allowed, 1, -1, 0, "OFF"},      {10, auto_camera, 256, 1, 257, " ON"},
    };
    for (const Case& c : cases) {
        wr32(c.option, (u32)c.before);
        click(mxls_4139dd, c.line + 1, c.step);
        EXPECT_EQ(value(c.option), c.after) << c.line << " from " << c.before;
        const std::string line = label(option_lines, c.line);
        EXPECT_EQ(line.substr(30 - std::string(c.shown).size()), c.shown) << c.line;
    }
    EXPECT_EQ(rd32(turn_length_ticks), 3500u);  // the last turn-time step: 70 x 50
    wr32(turn_time_seconds, 70);
    click(mxls_4139dd, 3);
    EXPECT_EQ(rd32(turn_length_ticks), 500u);
    wr32(round_time_minutes, 35);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_413755);
    EXPECT_EQ(label(option_lines, 1).substr(27), "OFF");
}

TEST_F(OptionScreens, GameOptionsGuardAndLeaving) {
    call_guest(mxls_413974);
    wr32(rounds_to_win, 3);
    wr32(tick, 1000);
    point_at(1);
    held(1);
    for (u32 t = 1000; t <= 1072; t++) {
        wr32(tick, t);
        call_guest(mxls_4139dd);
    }
    EXPECT_EQ(value(rounds_to_win), 6);  // at the press, then 36 and 72 ticks later
    // The leave buttons act within the guard; line 8 goes to screen 8.
    wr32(tick, 1080);
    point_at(12);
    call_guest(mxls_4139dd);
    EXPECT_EQ(rd32(screen_id), 4u);
    point_at(13);
    call_guest(mxls_4139dd);
    EXPECT_EQ(rd32(screen_id), 41u);
    click(mxls_4139dd, 9);
    EXPECT_EQ(rd32(screen_id), 8u);
    EXPECT_EQ(rd32(panel_open), 0u);
}

TEST_F(OptionScreens, StatisticsReset) {
    call_keeping_all_but_eax(mxls_41364a);
    EXPECT_EQ(rd32(screen_id), 8u);
    EXPECT_EQ(rd32(pointer_x), 176u);
    totals(0, {1, 2, 3, 4, 5, 6});
    totals(16, {7, 7, 7, 7, 7, 7});
    click(mxls_4136c3, 1, -1);  // the right button does nothing
    EXPECT_EQ(rd32(TeamTotalsRecord), 1u);
    click(mxls_4136c3, 1);
    EXPECT_EQ(rd32(TeamTotalsRecord), 0u);
    EXPECT_EQ(rd32(TeamTotalsRecord + 24 * 16), 7u);
    EXPECT_EQ(rd32(screen_id), 5u);
}

TEST_F(OptionScreens, WeaponCounts) {
    call_keeping_all_but_eax(mxls_412366);
    EXPECT_EQ(rd32(screen_id), 6u);
    EXPECT_EQ(rd32(button_count), 19u);
    EXPECT_EQ(rd32(menu::button_field(2, PanelButton_y)), 24u);  // line 1 in the right column
    struct Case {
        u32 line;
        i32 before, step, after;
        const char* shown;
    } cases[] = {{0, 9, 1, -1, " ON"}, {0, -1, -1, 9, "  9"}, {1, 0, -1, -1, " ON"}, {1, 12, 1, -1, " ON"},
                 {2, -5, 1, 9, "  9"}, {17, 0, 1, 1, "  1"}};
    for (const Case& c : cases) {
        wr32(ammo + 4 * c.line, (u32)c.before);
        click(mxls_4123c2, c.line + 1, c.step);
        EXPECT_EQ(value(ammo + 4 * c.line), c.after) << c.line;
        EXPECT_EQ(label(ammo_lines, c.line).substr(11), c.shown) << c.line;
    }
    click(mxls_4123c2, 19);
    EXPECT_EQ(rd32(screen_id), 4u);
}

TEST_F(OptionScreens, CodeWordsSwitchTheAlternativeWeapons) {
    wr32(ammo_alt_entries, 1);
    for (u32 k = 18; k <= 20; k++) wr32(ammo + 4 * k, k - 15);  // 3, 4, 5
    call_guest(mxls_412366);
    wr32(menu_active, 1);
    // Code word 2 on screen 6: the counts set aside, the teams' slots 0.
    type(teams::kCodeWordOff);
    for (int i = 0; i < 6; i++) call_keeping_all_but_eax(mxls_412299);
    EXPECT_EQ(rd32(ammo_alt_entries), 0u);
    EXPECT_EQ(get_bytes(alt_ammo_saved, 12), (std::vector<u8>{5, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
    for (u32 k = 18; k <= 20; k++) EXPECT_EQ(rd32(ammo + 4 * k), 0u);
    for (u32 t = 0; t < 4; t++) EXPECT_EQ(rd32(TeamInventory + 88 * t + 4 * 19), 0u);
    EXPECT_EQ(label(ammo_lines, 3).substr(0, 11), "THREE      ");
    EXPECT_EQ(rd32(UnitRecord + UnitRecord_upgrade_cell5), 0u);  // the turn code's mode is off
    // Line 3 now stands for entry 3.
    wr32(ammo + 12, 4);
    click(mxls_4123c2, 4);
    EXPECT_EQ(rd32(ammo + 12), 5u);
    // During play (no screen, no intro) code word 1 restores the counts,
    // after a false start that restarts the match.
    wr32(screen_id, 0);
    wr32(menu_active, 0);
    type("BB");
    call_guest(mxls_412299);
    call_guest(mxls_412299);
    EXPECT_EQ(rd32(code_word_match), 0u);  // the second B is not taken as a new start
    type("OOMER");
    for (int i = 0; i < 5; i++) call_guest(mxls_412299);
    EXPECT_EQ(rd32(ammo_alt_entries), 0u);  // "BOOMER" never completed
    type(teams::kCodeWordOn);
    for (int i = 0; i < 6; i++) call_guest(mxls_412299);
    EXPECT_EQ(rd32(ammo_alt_entries), 1u);
    EXPECT_EQ(rd32(ammo + 4 * 20), 5u);
    EXPECT_EQ(rd32(TeamInventory + 88 * 2 + 4 * 18), 3u);
    EXPECT_EQ(label(ammo_lines, 5).substr(0, 11), "ALT FIVE   ");
    EXPECT_EQ(rd32(UnitRecord + UnitRecord_size * 7 + UnitRecord_upgrade_cell3), 1u);
    // Again while on: nothing changes but the counts start over.
    type(teams::kCodeWordOn);
    for (int i = 0; i < 6; i++) call_guest(mxls_412299);
    EXPECT_EQ(rd32(code_word_match), 0u);
    // During the round intro, or on another screen, no character is taken.
    wr32(round_intro_ticks, 5);
    type("Q");
    call_guest(mxls_412299);
    wr32(round_intro_ticks, 0);
    wr32(screen_id, 7);
    wr32(menu_active, 1);
    call_guest(mxls_412299);
    EXPECT_EQ(rd32(code_word_match + 4), 0u);
    EXPECT_NE(rd32(char_ring_read), rd32(char_ring_write));
    // The unit set-up gives the flags only while the switch is on.
    for (u32 u = 0; u < 16; u++) wr32(UnitRecord + UnitRecord_size * u + UnitRecord_upgrade_cell9, 0);
    call_keeping_all_but_eax(mxls_412122);
    EXPECT_EQ(rd32(UnitRecord + UnitRecord_size * 15 + UnitRecord_upgrade_cell9), 1u);
    call_guest(mxls_412153);
    EXPECT_EQ(R.EAX, 352u);
}

TEST_F(OptionScreens, SoundOptions) {
    for (const char* name : {"A.SAM", "B.SAM", "C.SAM", "D.SAM", "E.SAM"}) add_file(name, "x");
    put_name(teams::style(0) + 4, "OWN", 8);
    wr32(slot_team, 0);
    wr32(music_volume, 10);
    wr32(test_sample, 9);
    cd_init();
    call_guest(mxls_42c121);  // the CD library finds its drive
    call_keeping_all_but_eax(mxls_412670);
    EXPECT_EQ(rd32(screen_id), 7u);
    EXPECT_EQ(rd32(dir_list_count), 5u);
    EXPECT_EQ(label(sound_lines, 2), "SOUND LINE 2    ..68.. 0");
    EXPECT_EQ(label(sound_lines, 3), "SOUND LINE 3    ..16.. 0");
    EXPECT_EQ(label(sound_lines, 6), "SOUND LINE 6         OWN");
    EXPECT_EQ(label(sound_lines, 0), "SOUND LINE 0    ......10");

    click(mxls_412701, 1);  // music volume 10 + 1 wraps to 0
    EXPECT_EQ(rd32(music_volume), 0u);
    EXPECT_EQ(g_cd.volume[0], 0);
    click(mxls_412701, 1, -1);
    EXPECT_EQ(rd32(music_volume), 10u);
    EXPECT_EQ(g_cd.volume[1], 255);
    wr32(music_volume, 4);
    click(mxls_412701, 1);
    EXPECT_EQ(g_cd.volume[0], 127);
    wr32(sample_rate_index, 0);
    click(mxls_412701, 5, -1);
    EXPECT_EQ(rd32(sample_rate_index), 10u);
    wr32(music_choice, 16);
    click(mxls_412701, 4);
    EXPECT_EQ(rd32(music_choice), 0u);
    EXPECT_EQ(rd32(music_index), 20u);  // music_choices[0]
    click(mxls_412701, 6);
    EXPECT_EQ(rd32(music_index), 36u);  // the last entry
    wr32(test_sample, 58);
    const u32 channel = rd32(next_channel);
    click(mxls_412701, 3);
    EXPECT_EQ(rd32(next_channel), (channel + 1) & 7);  // a sample played with the menu open
    EXPECT_EQ(label(sound_lines, 2), "SOUND LINE 2    ..68..59");
    EXPECT_EQ(rd32(menu_active), 1u);
    // The speech bank: 5 names, stepping from the last wraps to the first.
    wr32(dir_scan_state, 4);
    wr32(current_unit, 5);
    wr32(bank_name_hash, 77);
    click(mxls_412701, 7);
    EXPECT_EQ(rd32(dir_scan_state), 0u);
    EXPECT_EQ(rd32(sound_screen_flag), 1u);
    EXPECT_EQ(rd32(bank_name_hash), 0u);
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(label(sound_lines, 6).substr(16), "       " + text(dir_list_names, 1));
    // After the team screen (-1): left the first name, right the last.
    wr32(dir_scan_state, 0xFFFFFFFFu);
    click(mxls_412701, 7);
    EXPECT_EQ(rd32(dir_scan_state), 0u);
    wr32(dir_scan_state, 0xFFFFFFFFu);
    click(mxls_412701, 7, -1);
    EXPECT_EQ(rd32(dir_scan_state), 4u);
    // An empty listing changes nothing.
    wr32(dir_list_count, 0);
    click(mxls_412701, 7);
    EXPECT_EQ(rd32(dir_scan_state), 4u);
    // Leaving plays the first entry and goes to screen 4.
    click(mxls_412701, 8);
    EXPECT_EQ(rd32(music_index), 20u);
    EXPECT_EQ(rd32(screen_id), 4u);
}

TEST_F(OptionScreens, SoundEffectsVolumePlaysATestSample) {
    wr32(effects_volume, 10);
    call_guest(mxls_412670);
    const u32 before = rd32(RandomGenerator_seed);
    click(mxls_412701, 2);
    EXPECT_EQ(rd32(effects_volume), 0u);
    EXPECT_NE(rd32(RandomGenerator_seed), before);  // the sample 3-5 was drawn
    EXPECT_EQ(rd32(menu_active), 1u);
}

TEST_F(OptionScreens, DisplaySwitches) {
    wr32(films_on, 0);
    wr32(camera_travel, 2);
    call_keeping_all_but_eax(mxls_412b0e);
    EXPECT_EQ(rd32(screen_id), 9u);
    EXPECT_EQ(label(toggle_labels, 0).substr(24), "OFF");
    EXPECT_EQ(label(toggle_labels, 2).substr(24), " ON");
    teams::Reference ref;
    ref.text(160, 12, "DISPLAY");
    for (u32 s = 0; s < 3; s++) ref.text(160, 48 + 24 * s, label(toggle_labels, s));
    ref.text(160, 144, "BACK");
    EXPECT_EQ(panel_bytes(), ref.px);

    // A held button flips every 36 ticks; a release resets the guard.
    wr32(tick, 5000);
    point_at(1);
    held(1);
    for (u32 t = 5000; t < 5040; t++) {
        wr32(tick, t);
        call_guest(mxls_412b48);
    }
    EXPECT_EQ(rd32(films_on), 0u);  // flipped at 5000 and 5036
    release();
    call_guest(mxls_412b48);
    held(-1);
    call_guest(mxls_412b48);
    EXPECT_EQ(rd32(films_on), 1u);
    EXPECT_EQ(label(toggle_labels, 0).substr(24), " ON");
    click(mxls_412b48, 3);
    EXPECT_EQ(rd32(camera_travel), 3u);
    click(mxls_412b48, 4);
    EXPECT_EQ(rd32(screen_id), 4u);
}

TEST_F(OptionScreens, FileList) {
    for (int i = 0; i < 20; i++) add_file("F" + std::to_string(10 + i) + ".CFG", "x");
    add_file("V.SAM", "x");
    call_keeping_all_but_eax(mxls_412cf0);
    EXPECT_EQ(rd32(screen_id), 40u);
    EXPECT_EQ(rd32(dir_list_count), 20u);
    EXPECT_EQ(rd32(file_list_kind), 1u);
    for (int i = 0; i < 20; i++) click(mxls_412d5e, 2, 1, 6);
    EXPECT_EQ(rd32(dir_scan_state), 12u);
    click(mxls_412d5e, 1, 1, 5);  // within 6 ticks: no scroll
    EXPECT_EQ(rd32(dir_scan_state), 12u);
    for (int i = 0; i < 20; i++) click(mxls_412d5e, 1, 1, 6);
    EXPECT_EQ(rd32(dir_scan_state), 0u);
    // The kind switch waits 26 ticks from the last accepted click.
    click(mxls_412d5e, 4, 1, 25);
    EXPECT_EQ(rd32(file_list_kind), 1u);
    click(mxls_412d5e, 4, 1, 26);
    EXPECT_EQ(rd32(file_list_kind), 0u);
    EXPECT_EQ(get_string(file_list_kind_label), "BANKS");
    EXPECT_EQ(rd32(dir_list_count), 1u);
    teams::Reference ref;
    ref.text(160, 12, "FILES");
    ref.text(160, 48, "V       ");
    ref.text(55, 36, "UP");
    ref.text(55, 144, "DOWN");
    ref.text(265, 144, "BACK");
    ref.text(265, 36, "BANKS");
    EXPECT_EQ(panel_bytes(), ref.px);
    click(mxls_412d5e, 3);
    EXPECT_EQ(rd32(screen_id), 12u);
    // Built again: the first pattern, the label as it was.
    call_guest(mxls_412cf0);
    EXPECT_EQ(rd32(dir_list_count), 20u);
    EXPECT_EQ(get_string(file_list_kind_label), "BANKS");
}

// The setup file's load, save and reset are the real ones: a load puts the
// file's bytes over the defaults, a save writes the block to the file, a
// reset puts the defaults back.
TEST_F(OptionScreens, SetupFileScreens) {
    std::vector<u8> defaults(GameSetupBlock_size), file_bytes(100);
    for (u32 i = 0; i < GameSetupBlock_size; i++) defaults[i] = (u8)(i * 7 + 3);
    for (u32 i = 0; i < 100; i++) file_bytes[i] = (u8)(i * 13 + 9);
    // The options a load or reset applies stay at rest: the live display
    // mode, the CD volume off, the output rate.
    for (u32 field : {saved_display_mode, music_volume, sample_rate_index})
        for (u32 k = 0; k < 4; k++) defaults[field - GameSetupBlock + k] = 0;
    put_bytes(setup_defaults, defaults);
    const std::string file_text(file_bytes.begin(), file_bytes.end());
    add_file(teams::kSetupFile, file_text);
    put_bytes(GameSetupBlock, std::vector<u8>(GameSetupBlock_size, 0xEE));

    call_keeping_all_but_eax(mxls_412f06);
    EXPECT_EQ(rd32(button_count), 6u);
    click(mxls_413099, 4);  // no action
    EXPECT_EQ(rd32(panel_open), 1u);
    click(mxls_413099, 2, -1);  // load, with the right button
    EXPECT_EQ(rd32(setup_action), 1u);
    EXPECT_EQ(rd32(screen_id), 14u);
    call_keeping_all_but_eax(mxls_4131b4);
    teams::Reference ref;
    ref.text(160, 78, "LOAD?");
    ref.text(144, 90, "YES");
    ref.text(176, 90, "NO");
    EXPECT_EQ(panel_bytes(), ref.px);
    click(mxls_413212, 1, -1);  // the right button does nothing here
    EXPECT_EQ(rd32(setup_action_state), 0u);
    click(mxls_413212, 1);
    EXPECT_EQ(rd32(setup_action_state), 0x20002u);
    ref.text(160, 114, "LOADING");
    EXPECT_EQ(panel_bytes(), ref.px);
    std::vector<u8> loaded = defaults;
    std::copy(file_bytes.begin(), file_bytes.end(), loaded.begin());
    for (int call = 1; call <= 3; call++) {
        EXPECT_EQ(rd8(GameSetupBlock), 0xEEu) << call;  // not loaded yet
        call_guest(mxls_413212);
    }
    EXPECT_EQ(get_bytes(GameSetupBlock, GameSetupBlock_size), loaded);  // on the third call
    EXPECT_EQ(file(teams::kSetupFile), file_text);  // nothing saved
    EXPECT_EQ(rd32(screen_id), 12u);
    EXPECT_EQ(rd32(panel_open), 0u);
    // A confirmed reset runs at once.
    wr32(setup_action, 2);
    call_guest(mxls_4131b4);
    click(mxls_413212, 1);
    EXPECT_EQ(get_bytes(GameSetupBlock, GameSetupBlock_size), defaults);
    EXPECT_EQ(rd32(screen_id), 12u);
    // Screen 12's file list and back buttons.
    call_guest(mxls_412f06);
    click(mxls_413099, 5);
    EXPECT_EQ(rd32(screen_id), 40u);
    click(mxls_413099, 6);
    EXPECT_EQ(rd32(screen_id), 4u);
}

TEST_F(OptionScreens, BestUnits) {
    team(3, "ACES", {"SHARP", "EVEN", "EVENER", "IDLE"});
    const i32 stats[][2] = {{3, 2}, {2, 2}, {4, 4}, {0, 5}};  // kills, games of units 1-4
    for (u32 u = 0; u < 4; u++) {
        wr32(roster(3) + TeamRosterRecord_kills + 4 * (u + 1), (u32)stats[u][0]);
        wr32(roster(3) + TeamRosterRecord_games + 4 * (u + 1), (u32)stats[u][1]);
    }
    team(19, "NEG", {"DEBT"});
    wr32(roster(19) + TeamRosterRecord_kills + 4, 0xFFFFFFFEu);  // -2 kills in 1 game
    wr32(roster(19) + TeamRosterRecord_games + 4, 1);
    team(18, "WRAP", {"ODD"});
    wr32(roster(18) + TeamRosterRecord_kills + 4, 0x20000000u);  // x 100 wraps to -2^31
    wr32(roster(18) + TeamRosterRecord_games + 4, 0xFFFFFFFFu);  // divided by -1
    call_keeping_all_but_eax(mxls_4135c8);
    EXPECT_EQ(rd32(screen_id), 16u);
    auto line = [](const std::string& unit, const std::string& name, const std::string& rate) {
        return (unit + std::string(16, ' ')).substr(0, 16) + "." + (name + std::string(8, ' ')).substr(0, 8) +
               std::string(5 - rate.size(), ' ') + rate + ".";
    };
    const std::string dashes = std::string(16, '-') + "." + std::string(8, '-') + "    0.";
    // A negative kill count fills the score's high half: it shows -1.
    const std::string lines[] = {line("SHARP", "ACES", "150"), line("EVENER", "ACES", "100"),
                                 line("EVEN", "ACES", "100"),  line("IDLE", "ACES", "0"),
                                 line("DEBT", "NEG", "-1"),    line("ODD", "WRAP", "-1"),
                                 dashes,                       dashes};
    for (u32 k = 0; k < 8; k++) EXPECT_EQ(get_string(teams::kBestLines + 40 * k), lines[k]) << k;
    EXPECT_EQ(rd32(best_unit_table + 8 * 4 + 4), 0xFFFFFFFEu);
    // Units without games keep roster order: team 0's unit 1 first.
    EXPECT_EQ(rd32(best_unit_table + 8 * 6), 1u);
    teams::Reference ref;
    ref.text(160, 0, "BEST UNITS");
    ref.text(160, 24, "NAME TEAM RATE");
    for (u32 k = 0; k < 8; k++) ref.text(160, 42 + 12 * k, lines[k]);
    ref.text(160, 144, "BACK");
    EXPECT_EQ(panel_bytes(), ref.px);
    click(mxls_413607, 1, -1);
    EXPECT_EQ(rd32(screen_id), 1u);
}

// The switches follow the game's tables as they stand at each call: a case
// moved to another line serves that line, an entry naming none of the
// cases goes to the address table.
TEST_F(OptionScreens, CaseTablesAreReadAtEveryCall) {
    static u32 calls;
    calls = 0;
    add_function(0x4FF000, [] {
        calls++;
        RET();
    });
    wr32(option_value_cases, 0x41378A);  // line 0 shows the round time
    wr32(option_value_cases + 4, 0x4FF000);
    wr32(round_time_minutes, 20);
    for (u32 i = 0; i < 2; i++) {
        R.EAX = i;
        call_keeping_all_but_eax(mxls_413755);
    }
    EXPECT_EQ(label(option_lines, 0).substr(27), " 20");
    EXPECT_EQ(calls, 1u);
    wr32(sound_click_cases, 0x4FF000);
    call_guest(mxls_412670);
    click(mxls_412701, 1);
    EXPECT_EQ(calls, 2u);
}
