// The first menu screens: title, quit question and team list, the list's
// order and lines, the number field, the statistics reset.
#include "menu_fixture.h"

using namespace mxls;
using menu::button_field;

namespace {

class FirstScreens : public MenuTest {
protected:
    std::vector<u32> rows(u32 count) {
        std::vector<u32> v;
        for (u32 i = 1; i <= count; i++) v.push_back(rd32(button_field(i, PanelButton_y)));
        return v;
    }
    std::string number(i32 value, u32 width = 4) {
        put_string(0x700000, "########");
        R.EAX = 0x700000;
        R.EDX = (u32)value;
        R.EBX = width;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(mxls_411013);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        return get_string(0x700000);
    }
    // The team list with `n` teams in use, built.
    void team_list(u32 n) {
        for (u32 r = 0; r < n; r++) roster_team(r);
        call_keeping_all_but_eax(mxls_4113e0);
    }
    // One input step of the team list with the pointer on button `b`.
    void click(u32 b, u32 left = 1, u32 right = 0) {
        const u32 x = rd32(button_field(b, PanelButton_x)) + 5, y = rd32(button_field(b, PanelButton_y)) + 5;
        wr32(pointer_x, x);
        wr32(pointer_y, y);
        wr32(mouse_left, left);
        wr32(mouse_right, right);
        call_keeping_all_but_eax(mxls_41145d);
    }
};

TEST_F(FirstScreens, TitleScreenButtonsAndPointer) {
    struct Case {
        u32 link, teams;
        std::vector<u32> rows;
        u32 pointer_y;
        u32 first_label;
    };
    const Case cases[] = {
        {0, 2, {48, 60, 150, 72, 120, 84, 96, 108}, 54, title_new_game_label},
        {1, 2, {48, 60, 150, 72, 96, 84}, 54, title_new_game_label},
        {0, 1, {48, 60, 150, 72, 120, 84, 96, 108}, 66, empty_label},
    };
    for (const Case& c : cases) {
        for (u32 r = 0; r < 16; r++) wr32(GameSetupBlock + TeamRosterRecord_size * r + TeamRosterRecord_in_use, 0);
        for (u32 r = 0; r < c.teams; r++) roster_team(r);
        wr32(link_play, c.link);
        wr32(game_running, 1);
        wr32(demo_mode, 1);
        wr8(KeySnapshot + 0x39, 1);
        call_keeping_all_but_eax(mxls_410d73);
        EXPECT_EQ(rd32(button_count), (u32)c.rows.size());
        EXPECT_EQ(rows((u32)c.rows.size()), c.rows);
        EXPECT_EQ(rd32(button_field(1, PanelButton_text)), c.first_label);
        EXPECT_EQ(rd32(pointer_x), 160u);
        EXPECT_EQ(rd32(pointer_y), c.pointer_y);
        EXPECT_EQ(rd32(screen_id), 1u);
        EXPECT_EQ((i32)rd32(panel_y), -168);
        EXPECT_EQ(rd32(slide_height), 168u);
        EXPECT_EQ(rd32(panel_open), 1u);
        EXPECT_EQ(rd32(game_running), 0u);
        EXPECT_EQ(rd32(demo_mode), 0u);
        EXPECT_EQ(rd8(KeySnapshot + 0x39), 0);
        EXPECT_EQ(rd32(zoom_state), 1u);
    }
}

TEST_F(FirstScreens, TitleScreenEndsAMissionSeries) {
    wr32(mission_mode, 1);
    wr32(preset_active, 1);
    wr32(GameSetupBackup + 100, 0x1234);
    call_guest(mxls_410d73);
    EXPECT_EQ(rd32(GameSetupBlock + 100), 0x1234u);
    EXPECT_EQ(rd32(mission_mode), 0u);
    EXPECT_EQ(rd32(preset_active), 0u);
}

TEST_F(FirstScreens, QuitQuestion) {
    call_keeping_all_but_eax(mxls_410f49);
    EXPECT_EQ(rd32(button_count), 2u);
    EXPECT_EQ(rd32(button_field(1, PanelButton_x)), 144u - 15);
    EXPECT_EQ(rd32(button_field(2, PanelButton_x)), 176u - 10);
    EXPECT_EQ(rows(2), (std::vector<u32>{90, 90}));
    EXPECT_EQ(rd32(pointer_x), 176u);
    EXPECT_EQ(rd32(pointer_y), 96u);
    EXPECT_EQ(rd32(screen_id), 2u);
}

TEST_F(FirstScreens, NumberField) {
    struct Case {
        i32 value;
        u32 width;
        const char* text;
    };
    for (Case c : {Case{0, 4, "   0####"}, Case{7, 4, "   7####"}, Case{-42, 4, "  42####"}, Case{12345, 4, "2345####"},
                   Case{99, 1, "9#######"}}) {
        EXPECT_EQ(number(c.value, c.width), c.text) << c.value;
    }
}

TEST_F(FirstScreens, ListLinesSignBeforeTheFirstDigit) {
    struct Case {
        i32 killed, lost;
        const char* tail;
    };
    for (Case c : {Case{12, 5, "  +7"}, Case{5, 12, "  -7"}, Case{6, 6, "   0"}, Case{1234, 0, "+234"},
                   Case{0, 56, " -56"}}) {
        roster_team(2, "ALPHA   ");
        totals(2, {3, 1, 2, c.killed, c.lost, 0});
        call_keeping_all_but_eax(mxls_411069);
        const std::string line = row_text(menu::kListLines + 80);
        EXPECT_EQ(line.substr(0, 9), "ALPHA   .");
        EXPECT_EQ(line.substr(9, 8), "   3   1");
        EXPECT_EQ(line.substr(25, 4), c.tail) << c.killed << "/" << c.lost;
        EXPECT_EQ(line.substr(29), "");  // the terminator of the buffer stays
    }
}

TEST_F(FirstScreens, ListOrder) {
    // Team 0 unused, 1 played with score 5, 2 unplayed, 3 played with 9, 4
    // played with 5 in fewer games.
    roster_team(1);
    roster_team(2);
    roster_team(3);
    roster_team(4);
    totals(1, {4, 0, 0, 0, 0, 5});
    totals(3, {2, 0, 0, 0, 0, 9});
    totals(4, {2, 0, 0, 0, 0, 5});
    call_keeping_all_but_eax(mxls_411194);
    std::vector<u32> order;
    for (u32 p = 0; p < 6; p++) order.push_back(rd32(team_list_order + 4 * p));
    EXPECT_EQ(order, (std::vector<u32>{3, 4, 1, 2, 0, 5}));

    // A record out of use that has played is exchanged back and forth:
    // the passes still end (after 255).
    wr32(GameSetupBlock + TeamRosterRecord_size * 3 + TeamRosterRecord_in_use, 0);
    call_guest(mxls_411194);
    EXPECT_EQ(rd32(team_list_order + 4 * 15), 15u);
}

TEST_F(FirstScreens, TeamListChoiceAndStart) {
    team_list(3);
    EXPECT_EQ(rd32(screen_id), 10u);
    EXPECT_EQ(rd32(pointer_x), 280u);
    EXPECT_EQ(rd32(pointer_y), 156u);
    EXPECT_EQ(rd32(button_count), 12u);
    // Button 10 is hidden: the background shows where its label was drawn.
    const u32 start_x = rd32(button_field(10, PanelButton_x));
    EXPECT_EQ(rd8(menu::panel(start_x, 150)), 200 + start_x % 4);

    // One team: Start does nothing.
    click(1);
    EXPECT_EQ(rd32(selected_team_count), 1u);
    EXPECT_EQ(rd32(roster_selection), 1u);
    EXPECT_EQ(rd32(first_chosen_team), 0u);
    EXPECT_EQ(rd32(button_highlight + 4), 1u);
    wr32(tick, rd32(tick) + 36);
    click(10);
    EXPECT_EQ(rd32(screen_id), 10u);

    // A second team shows Start; Start asks for the new game behind a fade.
    wr32(tick, rd32(tick) + 36);
    click(2);
    EXPECT_EQ(rd32(roster_selection), 3u);
    EXPECT_EQ(rd8(menu::panel(start_x, 150)), menu::glyph_colour('S' - 64));
    wr32(demo_mode, 1);
    click(10);
    EXPECT_EQ((i32)rd32(screen_id), -1);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ(rd32(demo_mode), 0u);
    EXPECT_EQ(rd32(fade_target), 0u);
}

TEST_F(FirstScreens, HeldClickTogglesEveryThirtySixTicks) {
    team_list(3);
    std::vector<u32> chosen;
    for (u32 t = 0; t < 73; t++) {
        click(1);
        chosen.push_back(rd32(roster_selection));
        wr32(tick, rd32(tick) + 1);
    }
    EXPECT_EQ(chosen[0], 1u);
    EXPECT_EQ(chosen[35], 1u);
    EXPECT_EQ(chosen[36], 0u);
    EXPECT_EQ(chosen[71], 0u);
    EXPECT_EQ(chosen[72], 1u);
    // Released and pressed again: at once.
    click(1, 0);
    EXPECT_EQ(rd32(last_click_tick), 0u);
    click(1);
    EXPECT_EQ(rd32(roster_selection), 0u);
}

TEST_F(FirstScreens, ChoiceLimitsAndMissionRules) {
    team_list(6);
    for (u32 b = 1; b <= 5; b++) {
        wr32(tick, rd32(tick) + 36);
        click(b);
    }
    EXPECT_EQ(rd32(selected_team_count), 4u);  // a fifth team changes nothing
    EXPECT_EQ(rd32(roster_selection), 0xFu);

    // Mission mode: one human team; a computer team cannot come first.
    wr32(mission_mode, 1);
    roster_team(0, "CPU     ", 1);
    team_list(6);
    click(1);
    EXPECT_EQ(rd32(roster_selection), 0u);
    wr32(tick, rd32(tick) + 36);
    click(2);
    EXPECT_EQ(rd32(roster_selection), 2u);
    EXPECT_EQ(rd32(max_selected_teams), 1u);
    wr32(tick, rd32(tick) + 36);
    click(3);
    EXPECT_EQ(rd32(roster_selection), 2u);
    click(10);
    EXPECT_EQ(rd32(screen_id), 43u);
    click(9);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(mission_mode), 0u);
}

TEST_F(FirstScreens, StatisticsSwitchAndPages) {
    for (u32 r = 0; r < 16; r++) roster_team(r);
    for (u32 r = 0; r < 16; r++) totals(r, {1, 0, 0, 0, 0, (i32)r});  // place p shows team 15 - p
    call_guest(mxls_4113e0);
    click(11, 0, 1);  // a right click turns it on as a left click does
    EXPECT_EQ(rd32(stats_off), 1u);
    EXPECT_EQ(rd32(button_field(11, PanelButton_text)), stats_off_label);
    wr32(tick, rd32(tick) + 36);
    click(11);
    EXPECT_EQ(rd32(stats_off), 0u);

    wr32(tick, rd32(tick) + 36);
    click(1);  // team 15
    wr32(tick, rd32(tick) + 36);
    click(12);
    EXPECT_EQ(rd32(team_list_page), 1u);
    EXPECT_EQ(rd32(button_field(1, PanelButton_text)), menu::kListLines + 40 * 7);
    EXPECT_EQ(rd32(roster_selection), 1u << 15);
    wr32(tick, rd32(tick) + 36);
    click(12);
    EXPECT_EQ(rd32(team_list_page), 0u);
    EXPECT_EQ(rd32(button_highlight + 4), 1u);  // the choice shows again

    // Another value from a setup file: no statistics button; the page
    // button takes its place and a click there sets the option.
    wr32(stats_off, 5);
    call_guest(mxls_41128d);
    EXPECT_EQ(rd32(button_count), 11u);
    wr32(tick, rd32(tick) + 36);
    click(11);
    EXPECT_EQ(rd32(stats_off), 0u);
    EXPECT_EQ(rd32(button_field(11, PanelButton_text)), stats_on_label);
    EXPECT_EQ(rd32(team_list_page), 0u);
}

TEST_F(FirstScreens, StatisticsResetKeepsTheBuiltInTeams) {
    for (u32 i = 0; i < 20 * 24; i++) wr8(TeamTotalsRecord + i, 0x5A);
    call_keeping_all_but_eax(mxls_410fde);
    EXPECT_EQ(get_bytes(TeamTotalsRecord, 384), std::vector<u8>(384, 0));
    EXPECT_EQ(get_bytes(TeamTotalsRecord + 384, 96), std::vector<u8>(96, 0x5A));
}

}  // namespace
