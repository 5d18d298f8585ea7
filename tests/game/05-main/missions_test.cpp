// Mission presets over the user's set-up, the mission score and the
// high-score table.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

// Tests the routines that lay a mission preset over the user's set-up, score a mission and keep
// the high-score table. They run on emulated guest memory: a test writes the set-up block and
// presets, puts arguments in registers, calls a routine by its address and compares the block, its
// backup or the written file. The first preset of a series backs up the whole block, later ones
// start again from that backup, and the end of the series puts it back. The score tests build on
// the same fixture, since a series ends by entering its score in the table held in that block.
class Missions : public GamesTest {
protected:
    static constexpr u32 kSetupBytes = 4824;
    static constexpr u32 kPlayer = 3;  // the user's roster team

    void SetUp() override {
        GamesTest::SetUp();
        // String stores go through ES on this processor, so selector and base are both made those
        // of DS; otherwise such a store could land outside the data the tests read.
        R.ES = R.DS;
        R.ES_base = R.DS_base;
        // The user's set-up: recognisable bytes everywhere.
        for (u32 i = 0; i < kSetupBytes; i++) wr8(GameSetupBlock + i, (u8)(i * 13 + 1));
        // The checks on roster(kPlayer) and on the fields indexed by 4 * kPlayer rest on this slot
        // naming the same team.
        wr32(slot_team, kPlayer);
        // The setup file the backup is saved as.
        put_string(0x700500, "SETUP.CFG");
        wr32(setup_file_name, 0x700500);
        put_string(write_mode, "wb");
    }
    static u32 preset(u32 n) { return MissionPreset + MissionPreset_size * n; }
    // Preset n: every 16-bit half holds 1000 n + its offset, so every i32
    // field differs from every other; the unit counts as given.
    void make_preset(u32 n, i32 player_units, i32 opponent_units) {
        // The pattern goes in first because the names and unit counts below overwrite parts of it.
        // In preset 4 the field at 2Ch gets the halves 4044 and 4046 and so reads 0FCE0FCCh; a
        // copy from a wrong offset would show another value.
        for (u32 off = 0; off < MissionPreset_size; off += 2) wr16(preset(n) + off, (u16)(1000 * n + off));
        // The text is exactly 16 characters long, so it fills the part of the 18-byte entry that
        // gets copied, and a copy one byte short would show.
        for (u32 k = 0; k < 5; k++) put_string(preset(n) + MissionPreset_opponent_names + 18 * k, "OPPONENT NAME " + std::to_string(k) + "!");
        wr32(preset(n) + MissionPreset_player_units, (u32)player_units);
        wr32(preset(n) + MissionPreset_opponent_units, (u32)opponent_units);
    }
    void apply(u32 n) {
        R.EAX = n;
        call_keeping_all_but_eax(mxls_42fe80);
    }
    std::vector<u8> saved() {
        const std::string f = file("SETUP.CFG");
        return std::vector<u8>(f.begin(), f.end());
    }
};

TEST_F(Missions, APresetGoesOverTheUsersSetUp) {
    make_preset(4, 4, 2);
    // Both teams start with the same non-zero count, so clearing one and leaving the other can be
    // told apart.
    wr32(totals(3) + TeamTotalsRecord_games, 4);
    wr32(totals(16) + TeamTotalsRecord_games, 4);
    // Taken after the totals are written and right before the call, because the backup has to
    // equal the block as the routine finds it.
    const auto user = get_bytes(GameSetupBlock, kSetupBytes);
    apply(4);
    EXPECT_EQ(get_bytes(GameSetupBackup, kSetupBytes), user);
    EXPECT_EQ(rd32(preset_active), 1u);
    EXPECT_EQ(rd32(team_count), 2u);
    EXPECT_EQ(rd32(totals(3) + TeamTotalsRecord_games), 0u);  // the roster teams' totals cleared
    EXPECT_EQ(rd32(totals(16) + TeamTotalsRecord_games), 4u);  // a built-in team's kept
    struct Case {
        u32 to, offset;
    };
    // Pairs a set-up address with the preset offset it is filled from. The expected value is read
    // from the preset itself, so a changed pattern needs no change here, but a moved field does.
    for (const Case& c : {Case{weapon_delay_38, 0xAA}, Case{weapon_delay_43, 0xAE}, Case{weapon_delay_22, 0xB2},
                          Case{crate_drops, 0xB6}, Case{GameOptions_wind_level, 0xBA}, Case{unit_select, 0xBE},
                          Case{fall_turn_end, 0xC2}, Case{ammo_carry_over, 0xC6}, Case{object_effect_level, 0xCA},
                          Case{GameOptions_mixed_start_objects, 0xCE}, Case{bomb_fuse_time, 0xD2},
                          Case{ammo + 0, 0xDA}, Case{ammo + 16, 0xDE}, Case{ammo + 40, 0xE2}, Case{ammo + 60, 0xE6},
                          Case{ammo + 4, 0xEA}, Case{ammo + 36, 0xEE}, Case{ammo + 48, 0xF2}, Case{ammo + 76, 0xF6},
                          Case{ammo + 8, 0xFA}, Case{ammo + 32, 0xFE}, Case{ammo + 52, 0x102}, Case{ammo + 64, 0x106},
                          Case{ammo + 12, 0x10A}, Case{ammo + 44, 0x10E}, Case{ammo + 56, 0x112},
                          Case{GameOptions_start_objects, 0x116}, Case{ammo + 80, 0x11A}, Case{ammo + 72, 0x11E},
                          Case{turn_time_seconds, 0x2C}, Case{0x461774, 0xA6}, Case{0x4617C4, 0x9E},
                          Case{0x461B5A, 0x38}, Case{0x461B5E, 0x3C}, Case{0x461B62, 0x40},
                          Case{start_energy + 4 * kPlayer, 0xA2}})
        EXPECT_EQ(rd32(c.to), rd32(preset(4) + c.offset)) << std::hex << c.to;
    // Ammunition slots 5, 6, 7 and 17 (byte offset divided by 4) get a fixed -1 and take nothing
    // from the preset.
    for (u32 a : {ammo + 20, ammo + 24, ammo + 28, ammo + 68}) EXPECT_EQ(rd32(a), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(GameOptions_random_placement), 1u);
    EXPECT_EQ(rd32(rounds_to_win), 2u);
    EXPECT_EQ(rd32(big_explosions), 0u);
    EXPECT_EQ(rd32(placement_reach_test), 1u);
    EXPECT_EQ(rd32(GameOptions_keep_landscape) | rd32(GameOptions_ten_themes_only), 0u);
    // The opponent's names: 16 bytes of each entry, the last two kept; its
    // two units leave the names of units 3 and 4 blank.
    for (u32 k = 0; k < 5; k++) {
        // Entry 0 is kept besides one entry per unit, so two units keep entries 0 to 2.
        EXPECT_EQ(get_string(0x46167E + 18 * k, 16).substr(0, 16),
                  k <= 2 ? "OPPONENT NAME " + std::to_string(k) + "!" : std::string(16, ' '));
        EXPECT_EQ(rd8(0x46167E + 18 * k + 16), user[0x46167E - GameSetupBlock + 18 * k + 16]);
    }
    // What a preset does not carry keeps the user's value.
    for (u32 a : {stats_off, round_clock_shown, round_time_minutes, max_selected_teams, music_volume, ammo_21,
                  auto_camera, control_type + 4 * kPlayer, 0x461A38u, 0x461B80u, 0x461B88u, 0x461BACu})
        EXPECT_EQ(rd32(a), rd32(GameSetupBackup + (a - GameSetupBlock))) << std::hex << a;
}

// For a unit count n, entries 0 to n are marked in use and the names from n + 1 on are blanked. A
// count of 0 still keeps entry 0, and -1 keeps none.
TEST_F(Missions, UnitCountsMarkAndBlankTheNameEntries) {
    struct Case {
        i32 units;
        std::vector<u32> in_use;
        u32 first_blank;
    };
    for (const Case& c : {Case{1, {1, 1, 0, 0, 0}, 2}, Case{4, {1, 1, 1, 1, 1}, 5}, Case{0, {1, 0, 0, 0, 0}, 1},
                          Case{-1, {0, 0, 0, 0, 0}, 0}}) {
        // The routine blanks the names in place, so the 90 bytes (5 entries of 18) are kept for
        // the comparison and for putting them back.
        const auto names = get_bytes(roster(kPlayer), 90);
        R.EAX = kPlayer;
        R.EDX = (u32)c.units;
        // Recognisable values, to show that the routine hands these registers back unchanged.
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(mxls_42fda5);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        for (u32 i = 0; i < 5; i++) {
            EXPECT_EQ(rd32(roster(kPlayer) + TeamRosterRecord_in_use + 4 * i), c.in_use[i]) << c.units << " " << i;
            const auto entry = get_bytes(roster(kPlayer) + 18 * i, 18);
            if (i >= c.first_blank) EXPECT_EQ(std::vector<u8>(entry.begin(), entry.begin() + 16), std::vector<u8>(16, ' '));
            else EXPECT_EQ(entry, std::vector<u8>(names.begin() + 18 * i, names.begin() + 18 * i + 18));
            EXPECT_EQ(entry[16], names[18 * i + 16]);
        }
        // Without this the next case would start from names already blanked, and its check of the
        // kept entries would prove nothing.
        for (u32 i = 0; i < 90; i++) wr8(roster(kPlayer) + i, names[i]);
    }
}

// The second preset must not back up the block again: by then it holds the first mission's values,
// and the user's own set-up would be lost.
TEST_F(Missions, ASeriesBacksUpOnceAndRestoresAtItsEnd) {
    make_preset(0, 1, 4);
    make_preset(1, 2, 3);
    wr32(totals(2) + TeamTotalsRecord_wins, 5);
    const auto user = get_bytes(GameSetupBlock, kSetupBytes);
    apply(0);
    // Set between the two missions to show that putting the backup under the next preset does not
    // touch the running score.
    wr32(mission_score, 300);
    // Preset 0 gives the player one unit, so entry 2 is blank here; preset 1 gives two and needs
    // the entry back from the backup.
    EXPECT_EQ(get_bytes(roster(kPlayer) + 18 * 2, 16), std::vector<u8>(16, ' '));
    EXPECT_EQ(rd32(totals(2) + TeamTotalsRecord_wins), 0u);
    wr32(stats_off, 0xABCD);  // a change during the series does not reach the next mission
    apply(1);
    EXPECT_EQ(rd32(mission_score), 300u);
    EXPECT_EQ(get_bytes(GameSetupBackup, kSetupBytes), user);
    EXPECT_EQ(rd32(stats_off), rd32(GameSetupBackup + (stats_off - GameSetupBlock)));
    EXPECT_EQ(rd32(turn_time_seconds), rd32(preset(1) + MissionPreset_turn_time));
    EXPECT_EQ(rd32(roster(kPlayer) + TeamRosterRecord_in_use + 8), 1u);  // unit 2 is back for two units
    call_guest(mxls_42fd91);  // the series ends
    EXPECT_EQ(get_bytes(GameSetupBlock, kSetupBytes), user);
}

TEST_F(Missions, UpgradesFromTheAmmunitionValues) {
    // Cells 3, 5 and 9 of the weapon panel follow the current unit's flags
    // from the spare cells: upgraded 24, 25, 26, plain 27, 28, 29.  Every
    // cell names its own weapon and slot, so each copy shows.
    auto cell = [](u32 k) { return weapon_panel_grid + 20 * k; };
    for (u32 k : {3u, 5u, 9u, 24u, 25u, 26u, 27u, 28u, 29u}) {
        wr32(cell(k) + WeaponPanelCell_name, 0x100 + k);
        wr32(cell(k) + WeaponPanelCell_slot, k);
    }
    // The panel cells are derived from this unit's flags; the last of the 16 is chosen, so the
    // flags must have reached the end of the unit list.
    wr32(current_unit, 15);
    for (u32 u = 0; u < 16; u++)
        for (u32 f : {UnitRecord_upgrade_a, UnitRecord_upgrade_b, UnitRecord_upgrade_c}) wr32(unit(u) + f, 0);
    // Any non-zero amount turns the upgrade on, -1 included, and the flag is stored as 1. Slots 19
    // and 18 at zero leave the other two flags off.
    wr32(ammo + 80, 0xFFFFFFFFu);  // slot 20: the +94h flag
    wr32(ammo + 76, 0);
    wr32(ammo + 72, 0);
    call_keeping_all_but_eax(mxls_42fe04);
    for (u32 u = 0; u < 16; u++) {
        EXPECT_EQ(rd32(unit(u) + UnitRecord_upgrade_b), 1u);
        EXPECT_EQ(rd32(unit(u) + UnitRecord_upgrade_a) | rd32(unit(u) + UnitRecord_upgrade_c), 0u);
    }
    // Only cell 3 is derived again, and shows the upgraded weapon.
    EXPECT_EQ(rd32(cell(3) + WeaponPanelCell_name), 0x100u + 24);
    // With their flags off, cells 5 and 9 keep their own names and are not filled from the plain
    // cells 28 and 29.
    EXPECT_EQ(rd32(cell(5) + WeaponPanelCell_name), 0x100u + 5);
    EXPECT_EQ(rd32(cell(9) + WeaponPanelCell_name), 0x100u + 9);
    EXPECT_EQ(R.EAX, 24u);
    wr32(ammo + 76, 2);
    wr32(ammo + 72, 1);
    call_guest(mxls_42fe04);
    // The AND is 1 only if both flags are stored as 1: the amounts were 2 and 1, and 2 & 1 would
    // give 0 had they been copied as they are.
    EXPECT_EQ(rd32(unit(15) + UnitRecord_upgrade_a) & rd32(unit(15) + UnitRecord_upgrade_c), 1u);
    EXPECT_EQ(rd32(cell(3) + WeaponPanelCell_name), 0x100u + 24);
    EXPECT_EQ(rd32(cell(9) + WeaponPanelCell_name), 0x100u + 26);
    EXPECT_EQ(rd32(cell(5) + WeaponPanelCell_name), 0x100u + 25);
    // Cell 5 is the last derived: EAX is the slot its copy names.
    EXPECT_EQ(R.EAX, 25u);
}

// The table has 11 entries: 0 to 9 are the standing list, and entry 10 is where a new result is
// put before the sort.
class HighScores : public Missions {
protected:
    static u32 entry(u32 f) { return RankingEntry + RankingEntry_size * f; }
    // Pads the name with blanks to 8 bytes and leaves bytes 8 to 15 of the entry alone, which the
    // test of those bytes relies on.
    void put_entry(u32 f, const std::string& name, i32 score, u32 missions = 1) {
        for (u32 b = 0; b < 8; b++) wr8(entry(f) + b, b < name.size() ? (u8)name[b] : ' ');
        wr32(entry(f) + RankingEntry_score, (u32)score);
        wr32(entry(f) + RankingEntry_missions, missions);
    }
    // Stops at the first blank, so a name with a blank inside would read back shortened.
    static std::string name(u32 f) {
        std::string s;
        for (u32 b = 0; b < 8 && rd8(entry(f) + b) != ' '; b++) s += (char)rd8(entry(f) + b);
        return s;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (u32 f = 0; f < 11; f++) v.push_back(name(f));
        return v;
    }
    void sort() { call_keeping_all_but_eax(mxls_43013c); }
};

// The score is the bonus less one point per 50 ticks, but at least half the bonus, plus 100 and
// the remaining energy for each player unit in play. First case: 1000 - 700 = 300 is raised to
// 500, then 200 for two units and 115 energy make 815. For a bonus of -7 the half is -3, rounded
// towards zero, and it wins over -7 and -9.
TEST_F(HighScores, MissionScore) {
    struct Case {
        i32 bonus;
        u32 ticks;
        std::vector<std::pair<u32, u32>> units;  // unit in play, energy
        i32 want;
    };
    for (const Case& c : {Case{1000, 35000, {{1, 40}, {3, 75}}, 815}, Case{1000, 0, {}, 1000},
                          Case{1000, 25000, {{0, 0}}, 600}, Case{1000, 99999, {}, 500}, Case{-7, 100, {}, -3},
                          Case{-7, 0, {}, -3}}) {
        wr32(mission_index, 6);
        wr32(MissionPreset + MissionPreset_size * 6 + MissionPreset_time_bonus, (u32)c.bonus);
        wr32(round_ticks, c.ticks);
        for (u32 u = 0; u < 4; u++) wr32(unit(u) + UnitRecord_pos_x, 0);
        // A non-zero position marks a unit as in play; this one would add at least 100 if units
        // past the first four were counted.
        wr32(unit(5) + UnitRecord_pos_x, 1);  // the opponent's units do not count
        for (auto [u, e] : c.units) {
            wr32(unit(u) + UnitRecord_pos_x, 0x4000);
            wr32(unit(u) + UnitRecord_energy, e);
        }
        // Starts at 10 so that the result shows the mission's points being added to the total, not
        // replacing it.
        wr32(mission_score, 10);
        call_keeping_all_but_eax(mxls_4301ba);
        EXPECT_EQ(R.EAX, 688u);
        EXPECT_EQ((i32)rd32(mission_score), 10 + c.want) << c.bonus << " " << c.ticks;
    }
}

TEST_F(HighScores, SortKeepsTheLoopsOrder) {
    auto fill = [&](std::vector<std::pair<std::string, i32>> v) {
        for (u32 f = 0; f < 11; f++) put_entry(f, v[f].first, v[f].second);
    };
    std::vector<std::pair<std::string, i32>> t;
    for (u32 k = 0; k < 10; k++) t.push_back({"O" + std::to_string(k), 100 - 10 * (i32)k});
    // Ties with O2, and the expected order puts the newcomer behind the older entry of the same
    // score.
    t.push_back({"NEW", 80});
    fill(t);
    sort();
    EXPECT_EQ(names(), (std::vector<std::string>{"O0", "O1", "O2", "NEW", "O3", "O4", "O5", "O6", "O7", "O8", "O9"}));
    t[10] = {"NEW", 10};
    fill(t);
    sort();
    EXPECT_EQ(name(10), "NEW");
    t[10] = {"NEW", 500};
    fill(t);
    sort();
    EXPECT_EQ(names(), (std::vector<std::string>{"NEW", "O0", "O1", "O2", "O3", "O4", "O5", "O6", "O7", "O8", "O9"}));

    // The sort does not keep the order of equal scores: A, B, C at 50 come out as B, C, A. An
    // ordinary stable sort would fail here, and the saved table would differ.
    fill({{"A", 50}, {"B", 50}, {"C", 50}, {"D", 40}, {"E", 30}, {"F", 20}, {"G", 10}, {"H", 9}, {"I", 8}, {"J", 7}, {"NEW", 1}});
    sort();
    EXPECT_EQ(name(0) + name(1) + name(2), "BCA");

    std::vector<std::pair<std::string, i32>> zeros;
    for (char c = 'A'; c <= 'J'; c++) zeros.push_back({std::string(1, c), 0});
    zeros.push_back({"NEW", 1});
    fill(zeros);
    sort();
    EXPECT_EQ(names(), (std::vector<std::string>{"NEW", "B", "C", "D", "E", "F", "G", "H", "I", "J", "A"}));
    // Below all the zeros the new entry stays last, yet the tied entries still change places and A
    // ends behind J.
    zeros[10] = {"NEW", -1};
    fill(zeros);
    sort();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D", "E", "F", "G", "H", "I", "J", "A", "NEW"}));
}

// When two entries change places, name, score and mission count move, while the eight bytes
// between name and score stay where they are.
TEST_F(HighScores, BytesEightToFifteenStayWithThePlace) {
    put_entry(0, "LOW", 1);
    put_entry(1, "HIGH", 9, 7);
    for (u32 f = 2; f < 11; f++) put_entry(f, "Z", 0);
    put_bytes(entry(0) + 8, {1, 2, 3, 4, 5, 6, 7, 8});
    sort();
    EXPECT_EQ(name(0), "HIGH");
    EXPECT_EQ(rd32(entry(0) + RankingEntry_missions), 7u);
    EXPECT_EQ(get_bytes(entry(0) + 8, 8), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// No preset has been applied here, so the closing routine must leave the block, the score and the
// disk as they were.
TEST_F(HighScores, OutsideASeriesNothingIsEntered) {
    const auto before = get_bytes(GameSetupBlock, kSetupBytes);
    wr32(mission_score, 55);
    call_keeping_all_but_eax(mxls_430223);
    EXPECT_EQ(get_bytes(GameSetupBlock, kSetupBytes), before);
    EXPECT_EQ(rd32(mission_score), 55u);
    EXPECT_EQ(file("SETUP.CFG"), "");  // nothing saved
}

// A series of two missions: the first won, the second lost; the setup file
// written at its end holds the user's set-up with the new table.
TEST_F(HighScores, ASeriesEndsInTheSortedTableOfTheSetupFile) {
    for (u32 k = 0; k < 10; k++) put_entry(k, "OLD" + std::to_string(k), 100 - 10 * (i32)k, 3);
    // A leftover in the newcomer's place; the new result has to overwrite it, and it must not
    // appear in the saved table.
    put_entry(10, "GONE", -5);
    put_string(roster(kPlayer), "HEROES");
    // The table takes 8 bytes of the team name, so the two after HEROES are made blanks to match
    // the padded name expected below.
    wr8(roster(kPlayer) + 6, ' ');
    wr8(roster(kPlayer) + 7, ' ');
    make_preset(0, 4, 4);
    make_preset(1, 4, 4);
    // Written after make_preset, whose pattern would otherwise supply the bonus.
    wr32(MissionPreset + MissionPreset_time_bonus, 50);
    wr32(MissionPreset + MissionPreset_size + MissionPreset_time_bonus, 0);
    // Taken before the first preset goes over the block: the saved file must hold these values,
    // not those of the last mission.
    const auto user = get_bytes(GameSetupBlock, kSetupBytes);
    wr32(mission_mode, 1);
    wr32(mission_index, 0);
    // One bit per roster team: team 3 gives the mask 8.
    wr32(roster_selection, 1u << kPlayer);
    wr32(selected_team_count, 1);
    call_guest(mxls_4170df);
    ASSERT_EQ(slots(), (std::vector<i32>{(i32)kPlayer, 19, -1, -1}));
    wr32(round_ticks, 500);  // 10 seconds
    // No player unit is in play, so the time bonus alone makes the score.
    for (u32 u = 0; u < 4; u++) wr32(unit(u) + UnitRecord_pos_x, 0);
    call_guest(mxls_4301ba);  // won: 50 - 10 = 40
    wr32(mission_index, 1);
    call_guest(mxls_4170df);  // the next mission
    EXPECT_EQ(rd32(mission_score), 40u);
    // The lost mission adds no points but is counted, so the table entry shows 40 points over 2
    // missions.
    call_guest(mxls_430223);  // lost: the series ends in the table
    EXPECT_EQ(rd32(mission_score), 0u);
    ASSERT_EQ(saved().size(), kSetupBytes);
    // The file: the user's set-up, with the table sorted in at 11D0h.
    std::vector<u8> want = user;
    // Writes an expected entry of 24 bytes: name at 0, score at 16 and missions at 20, both low
    // byte first. Bytes 8 to 15 keep the user's values, as the sort leaves them in place. The 11
    // entries from 11D0h (4560) take 264 bytes and end exactly at 4824, the size of the block.
    auto put = [&](u32 f, const std::string& n, i32 score, u32 missions) {
        for (u32 b = 0; b < 8; b++) want[0x11D0 + 24 * f + b] = b < n.size() ? (u8)n[b] : ' ';
        for (u32 b = 0; b < 4; b++) {
            want[0x11D0 + 24 * f + 16 + b] = (u8)((u32)score >> (8 * b));
            want[0x11D0 + 24 * f + 20 + b] = (u8)(missions >> (8 * b));
        }
    };
    // The new 40 lands behind the old one; the lowest, 10, stays in entry 10.
    for (u32 k = 0; k < 7; k++) put(k, "OLD" + std::to_string(k), 100 - 10 * (i32)k, 3);
    put(7, "HEROES", 40, 2);
    // OLD7 to OLD9 each move down one place to make room, which fills entry 10 and pushes nothing
    // but the leftover out.
    for (u32 k = 7; k < 10; k++) put(k + 1, "OLD" + std::to_string(k), 100 - 10 * (i32)k, 3);
    EXPECT_EQ(saved(), want);
}
