// The roster record behind the team screen, the team screen's build and
// opening, and the clear-team question.
#include "game/20-menu-screens/team_screens_fixture.h"

using namespace mxls;
using teams::name_field;
using teams::roster;

class TeamRecords : public TeamScreens {
protected:
    void SetUp() override {
        TeamScreens::SetUp();
        team(0, "ALPHA", {"ANT", "BEE"});
        team(1, "BRAVO", {"CAT", "", "DOG"});
        team(2, "FREE");  // a team name left in a record without units
        wr32(roster(2) + TeamRosterRecord_in_use, 0);
        team(17, "BUILTIN", {"EEL"});
    }
    // The duplicate check of `name` typed into field f of record r.
    u32 taken(const std::string& name, u32 r, u32 f) {
        put_name(0x720000, name, f == 0 ? 8 : 16);
        R.EAX = 0x720000;
        R.EDX = r;
        R.EBX = f;
        R.ECX = kMarkECX;
        R.ESI = kMarkESI;
        call_guest(mxls_41194a);
        EXPECT_EQ(R.ECX, kMarkECX);
        EXPECT_EQ(R.ESI, kMarkESI);
        return R.EAX;
    }
};

TEST_F(TeamRecords, DuplicateNames) {
    struct Case {
        const char* name;
        u32 record, field, taken;
    } cases[] = {
        {"", 3, 0, 0},        {"", 3, 2, 0},           // blank is never taken
        {"ALPHA", 3, 0, 1},   {"ALPHA", 0, 0, 0},      // its own field does not count
        {"FREE", 3, 0, 1},                              // a free record's name counts
        {"CAT", 3, 0, 0},     {"ALPHA", 3, 1, 0},      // team and unit names apart
        {"BEE", 0, 1, 1},     {"BEE", 0, 2, 0},        // another field of the same team
        {"DOG", 5, 4, 1},     {"BUILTIN", 3, 0, 0},    // built-in teams are not searched
        {"EEL", 3, 1, 0},     {"ALPH", 3, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(taken(c.name, c.record, c.field), c.taken) << c.name << " " << c.field;
}

TEST_F(TeamRecords, NameLinesToRecordAndInUse) {
    wr32(selected_team, 1);
    call_guest(mxls_411a2b);
    EXPECT_EQ(line_field(0), "BRAVO   ");
    EXPECT_EQ(line_field(3), "DOG             ");
    EXPECT_EQ(get_string(teams::kNameLines + 40 * 3), "UNIT 3:      DOG             ");

    struct Case {
        const char* name;
        std::vector<std::string> units;
        u32 in_use[5];
    } cases[] = {
        {"BRAVO", {"", "", "", ""}, {0, 0, 0, 0, 0}},       // no units: free, name kept
        {"", {"W", "X", "Y", "Z"}, {0, 1, 1, 1, 1}},         // no team name: free
        {"BRAVO", {"", "", "KIT", ""}, {1, 0, 0, 1, 0}},    // one unit is enough
    };
    for (const Case& c : cases) {
        for (u32 f = 1; f < 5; f++) {
            wr32(roster(1) + TeamRosterRecord_games + 4 * f, 7);
            wr32(roster(1) + TeamRosterRecord_kills + 4 * f, 8);
        }
        put_name(teams::kNameLines + 13, c.name, 8);
        for (u32 f = 1; f < 5; f++) put_name(teams::kNameLines + 40 * f + 13, c.units[f - 1], 16);
        wr32(roster(1) + TeamRosterRecord_in_use, 1);
        call_keeping_all_but_eax(mxls_411a9b);
        EXPECT_EQ(text(name_field(1, 0), 8), (std::string(c.name) + "        ").substr(0, 8));
        for (u32 f = 0; f < 5; f++) EXPECT_EQ(rd32(roster(1) + TeamRosterRecord_in_use + 4 * f), c.in_use[f]) << f;
        for (u32 f = 1; f < 5; f++)
            EXPECT_EQ(rd32(roster(1) + TeamRosterRecord_kills + 4 * f), c.units[f - 1].empty() ? 0u : 8u) << f;
    }
}

TEST_F(TeamRecords, ClearRecord) {
    wr32(selected_team, 2);
    totals(2, {1, 2, 3, 4, 5, 6});
    wr32(control_type + 8, 1);
    wr32(start_energy + 8, 250);
    wr32(teams::style(2), 5);
    call_keeping_all_but_eax(mxls_411df5);
    for (u32 f = 0; f < 5; f++) EXPECT_EQ(text(name_field(2, f), 16), std::string(16, ' '));
    EXPECT_EQ(get_bytes(TeamTotalsRecord + 48, 24), std::vector<u8>(24, 0));
    EXPECT_EQ(rd32(control_type + 8), 3u);
    EXPECT_EQ(rd32(start_energy + 8), 100u);
    EXPECT_EQ(rd32(teams::style(2)), 5u);  // the look stays
}

TEST_F(TeamRecords, PanelMessageShownOnceAndRemoved) {
    call_guest(mxls_417cb1);
    const auto before = panel_bytes();
    call_keeping_all_but_eax(mxls_411c0d);  // nothing shown: nothing changes
    EXPECT_EQ(panel_bytes(), before);
    call_keeping_all_but_eax(mxls_411be1);
    EXPECT_EQ(rd32(message_shown), 1u);
    teams::Reference ref;
    ref.text(160, 156, "NAME TAKEN");
    EXPECT_EQ(panel_bytes(), ref.px);
    wr8(menu::panel(0, 160), 9);  // a second call draws nothing
    call_guest(mxls_411be1);
    EXPECT_EQ(rd8(menu::panel(0, 160)), 9);
    call_guest(mxls_411c0d);
    EXPECT_EQ(panel_bytes(), before);
    EXPECT_EQ(rd32(message_shown), 0u);
}

TEST_F(TeamRecords, TeamScreenDrawsAndRegistersItsButtons) {
    wr32(selected_team, 1);
    wr32(start_energy + 4, 5);
    wr32(control_type + 4, 7);  // off the table: the nearest label
    put_name(teams::style(1) + 4, "VOICE", 8);
    wr32(teams::style(1), 12);  // a marker number off the sheet wraps onto it
    wr32(button_count, 9);
    wr32(message_shown, 1);
    call_keeping_all_but_eax(mxls_411ead);

    EXPECT_EQ(rd32(button_count), 13u);
    EXPECT_EQ(rd32(message_shown), 0u);
    EXPECT_EQ(get_string(energy_line), "ENERGY   5");
    EXPECT_EQ(get_string(speech_bank_line), "SPEECH BANK:       VOICE");
    EXPECT_EQ(rd32(screen_id), 3u);
    EXPECT_EQ(value(panel_y), -168);
    EXPECT_EQ(value(dir_scan_state), -1);
    EXPECT_EQ(rd32(pointer_x), 265u);
    EXPECT_EQ(rd32(pointer_y), 150u);
    EXPECT_EQ(rd32(edit_line), 0u);
    const u32 centres[][2] = {{160, 6},   {160, 42}, {160, 54},  {160, 66},  {160, 78},  {55, 24}, {55, 138},
                              {55, 126}, {265, 132}, {232, 24}, {160, 132}, {160, 96}, {160, 108}};
    const u32 texts[] = {teams::kNameLines, teams::kNameLines + 40, teams::kNameLines + 80, teams::kNameLines + 120,
                         teams::kNameLines + 160, teams::kTypeLabels + 48, previous_team_label, next_page_label,
                         team_list_back_label, energy_line, clear_team_label, marker_line, speech_bank_line};
    teams::Reference ref;
    for (u32 b = 1; b <= 13; b++) {
        EXPECT_EQ(button_text(b), texts[b - 1]) << b;
        const std::string label = get_string(texts[b - 1]);
        EXPECT_EQ(rd32(menu::button_field(b, PanelButton_x)), centres[b - 1][0] - 5 * label.size()) << b;
        EXPECT_EQ(rd32(menu::button_field(b, PanelButton_y)), centres[b - 1][1]) << b;
        ref.text((i32)centres[b - 1][0], centres[b - 1][1], label);
    }
    std::vector<u8> marker;
    for (u32 r = 0; r < 14; r++)
        for (u32 c = 0; c < 13; c++) marker.push_back((u8)(16 * 4 + r + c));  // picture 12 AND 7
    ref.block(268, 94, 13, 14, marker);
    EXPECT_EQ(panel_bytes(), ref.px);
    // The marker lands at 641A48h, row by row.
    EXPECT_EQ(rd8(0x641A48), 64);
    EXPECT_EQ(rd8(0x641A48 + 320 * 13 + 12), 64 + 25);
}

TEST_F(TeamRecords, ClearTeamQuestion) {
    wr32(selected_team, 0);
    wr32(text_entry, 1);
    call_keeping_all_but_eax(mxls_411f16);
    EXPECT_EQ(rd32(text_entry), 0u);
    EXPECT_EQ(rd32(button_count), 2u);
    EXPECT_EQ(rd32(screen_id), 15u);
    EXPECT_EQ(rd32(pointer_x), 176u);
    teams::Reference ref;
    ref.text(160, 78, "CLEAR TEAM?");
    ref.text(144, 90, "YES");
    ref.text(176, 90, "NO");
    EXPECT_EQ(panel_bytes(), ref.px);

    // A right click, or a left click beside the buttons, does nothing.
    click(mxls_411fb1, 1, -1);
    wr32(pointer_x, 10);
    held(1);
    call_guest(mxls_411fb1);
    EXPECT_EQ(rd32(panel_open), 1u);
    EXPECT_EQ(text(name_field(0, 0), 8), "ALPHA   ");
    // No: back to the team screen unchanged; yes: cleared.
    click(mxls_411fb1, 2);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ(rd32(screen_id), 3u);
    EXPECT_EQ(text(name_field(0, 0), 8), "ALPHA   ");
    wr32(panel_open, 1);
    click(mxls_411fb1, 1);
    EXPECT_EQ(rd32(screen_id), 3u);
    EXPECT_EQ(text(name_field(0, 1), 16), std::string(16, ' '));
    EXPECT_EQ(rd32(start_energy), 100u);
}
