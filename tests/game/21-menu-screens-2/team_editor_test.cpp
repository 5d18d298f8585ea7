// Typing the names on the team screen, and the team screen's input: control
// type, teams, energy, clearing, marker and speech bank.
#include "game/20-menu-screens/team_screens_fixture.h"

using namespace mxls;
using teams::name_field;
using teams::roster;
using teams::style;

class TeamEditor : public TeamScreens {
protected:
    void SetUp() override {
        TeamScreens::SetUp();
        team(0, "ALPHA", {"ANT"});
        team(1, "BRAVO", {"CAT"});
        wr32(roster(0) + TeamRosterRecord_in_use, 1);
        wr32(selected_team, 0);
        call_guest(mxls_411ead);
        wr32(panel_y, 0);
    }
    // One call of the editor's input per character typed (and one more).
    void keys(const std::string& s) {
        type(s);
        for (size_t i = 0; i <= s.size(); i++) call_guest(mxls_416423);
    }
    void begin(u32 line) {
        R.EAX = line;
        call_keeping(mxls_41605b, true, true, true, false, false, true);
    }
};

TEST_F(TeamEditor, BeginPlacesTheCursor) {
    struct Case {
        u32 line;
        std::string name;
        u32 cursor;
    } cases[] = {{3, "", 0}, {2, "ANT", 3}, {2, "SIXTEEN LETTERS!", 16}, {1, "ALPHA", 5}};
    for (const Case& c : cases) {
        put_name(teams::kNameLines + 40 * (c.line - 1) + 13, c.name, c.line == 1 ? 8 : 16);
        begin(c.line);
        EXPECT_EQ(rd32(text_cursor), c.cursor) << c.line;
        EXPECT_EQ(rd32(edit_max_length), c.line == 1 ? 8u : 16u);
        EXPECT_EQ(rd32(text_entry), 1u);
        EXPECT_NE(rd32(button_highlight + 4 * c.line), 0u);  // raised
    }
    // The full field's mark went past it; the byte there came back.
    EXPECT_EQ(rd8(teams::kNameLines + 40 + 29), 0);
    R.EAX = 6;
    call_guest(mxls_41605b);
    EXPECT_EQ(rd32(edit_line), 0u);
    EXPECT_EQ(rd32(text_entry), 0u);
}

TEST_F(TeamEditor, TypingAndDeleting) {
    click(mxls_416423, 2);  // unit 1's line
    EXPECT_EQ(rd32(edit_line), 2u);
    keys("a7?BZ[");  // lower case and characters past 'Z' are dropped
    EXPECT_EQ(line_field(1), "ANT7?BZ         ");
    EXPECT_EQ(rd32(text_cursor), 7u);
    // The redraw shows the cursor mark; the text keeps a space there.
    EXPECT_EQ(rd8(menu::panel(rd32(menu::button_field(2, PanelButton_x)) + 10 * (13 + 7), 42 + 4)),
              menu::glyph_colour(teams::glyph_of('-'), 1));
    EXPECT_EQ(line_field(1)[7], ' ');
    keys("\b");
    EXPECT_EQ(line_field(1), "ANT7?B          ");
    EXPECT_EQ(rd32(text_cursor), 6u);
    key(0x2A);
    keys("\b");
    key(0x2A, 0);
    EXPECT_EQ(line_field(1), std::string(16, ' '));
    EXPECT_EQ(rd32(text_cursor), 0u);
    keys("\b");  // at position 0: nothing
    EXPECT_EQ(rd32(text_cursor), 0u);
    // A full field drops further characters and keeps the byte after it.
    keys("ABCDEFGH");
    keys("IJKLMNOPQ");
    EXPECT_EQ(line_field(1), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(rd8(teams::kNameLines + 40 + 29), 0);
}

TEST_F(TeamEditor, DuplicateNameKeepsTheLine) {
    click(mxls_416423, 1);
    keys("\b\b\b\b\bBRAVO\n");
    EXPECT_EQ(rd32(edit_line), 1u);
    EXPECT_EQ(rd32(message_shown), 1u);
    EXPECT_EQ(text(name_field(0, 0), 8), "ALPHA   ");
    // The next/previous and done buttons are blocked too.
    click(mxls_416423, 8);
    EXPECT_EQ(rd32(selected_team), 0u);
    keys("X");
    EXPECT_EQ(rd32(message_shown), 0u);
    keys("\n");
    EXPECT_EQ(text(name_field(0, 0), 8), "BRAVOX  ");
    EXPECT_EQ(rd32(edit_line), 2u);
    // Enter through to line 5 ends the entry.
    keys("\n\n\n\n");
    EXPECT_EQ(rd32(edit_line), 0u);
    EXPECT_EQ(rd32(text_entry), 0u);
    EXPECT_EQ(rd32(button_highlight + 4 * 5), 0u);
}

TEST_F(TeamEditor, TypingDelayAndKeySuppression) {
    click(mxls_416423, 3);
    wr32(typing_delay, 2);
    type("Q");
    call_guest(mxls_416423);
    call_guest(mxls_416423);
    EXPECT_EQ(line_field(2), std::string(16, ' '));
    call_guest(mxls_416423);
    EXPECT_EQ(line_field(2)[0], 'Q');
    key(0x21);
    key(0x32);
    R.EAX = 0x1234;
    call_guest(mxls_41639c);
    EXPECT_EQ(R.EAX, 0x34u);
    EXPECT_EQ(rd8(KeySnapshot + 0x21), 0);
    EXPECT_EQ(rd8(KeySnapshot + 0x32), 0);
    wr32(edit_line, 0);
    key(0x21);
    call_guest(mxls_41639c);
    EXPECT_EQ(rd8(KeySnapshot + 0x21), 1);
}

TEST_F(TeamEditor, BlankTeamNameAsksToClear) {
    click(mxls_416423, 1);
    keys("\b\b\b\b\b");
    call_keeping(mxls_416141, false, true, true, false, false, false);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(rd32(screen_id), 15u);
    EXPECT_EQ(rd32(edit_line), 0u);
    call_guest(mxls_416141);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(TeamEditor, ButtonSteps) {
    struct Case {
        u32 button, field;
        i32 before, step, after;
    } cases[] = {
        {6, control_type, 3, 1, 0},   {6, control_type, 0, -1, 3},   {6, control_type, 1, -1, 0},
        {10, start_energy, 500, 1, 75}, {10, start_energy, 75, -1, 500}, {10, start_energy, 100, 1, 125},
        {10, start_energy, 90, -1, 500}, {10, start_energy, 490, 1, 75}, {12, style(0), 7, 1, 0},
        {12, style(0), 0, -1, 7},
    };
    for (const Case& c : cases) {
        wr32(c.field, (u32)c.before);
        click(mxls_416423, c.button, c.step);
        EXPECT_EQ(value(c.field), c.after) << c.button << " from " << c.before;
    }
    EXPECT_EQ(get_string(energy_line), "ENERGY  75");
    EXPECT_EQ(button_text(6), teams::kTypeLabels);  // control type 0's label
    EXPECT_EQ(rd8(0x641A48 + 320 * 2 + 3), 16 * 7 + 5);  // marker 7 drawn
    // Teams wrap at both ends.
    wr32(selected_team, 15);
    click(mxls_416423, 8);
    EXPECT_EQ(rd32(selected_team), 0u);
    click(mxls_416423, 7);
    EXPECT_EQ(rd32(selected_team), 15u);
    click(mxls_416423, 9);
    EXPECT_EQ(rd32(screen_id), 1u);
}

TEST_F(TeamEditor, ClickGuard) {
    wr32(start_energy, 100);
    wr32(control_type, 3);
    wr32(tick, 3000);
    point_at(10);
    held(1);
    call_guest(mxls_416423);
    EXPECT_EQ(rd32(start_energy), 125u);
    EXPECT_EQ(rd32(last_click_tick), 3000u);
    // Released and pressed again 20 ticks after the marked click: nothing,
    // on any button, and the mark stays; held to tick 3036 it acts.
    release();
    wr32(last_click_tick, 3000);
    held(1);
    wr32(tick, 3020);
    call_guest(mxls_416423);
    point_at(6);
    call_guest(mxls_416423);
    EXPECT_EQ(rd32(control_type), 3u);
    EXPECT_EQ(rd32(last_click_tick), 3000u);
    wr32(tick, 3036);
    call_guest(mxls_416423);
    EXPECT_EQ(rd32(control_type), 0u);
}

TEST_F(TeamEditor, SpeechBankAndClearing) {
    add_file("ONE.SAM", "x");
    add_file("TWO.SAM", "x");
    add_file("THREE.SAM", "x");
    click(mxls_416423, 13, -1);  // the first press lists the banks; right: the last
    EXPECT_EQ(rd32(dir_list_count), 3u);
    EXPECT_EQ(rd32(dir_scan_state), 2u);
    const std::string last = text(dir_list_names + 16, 8);
    EXPECT_EQ(text(style(0) + 4, 8), last);
    click(mxls_416423, 13);
    EXPECT_EQ(rd32(dir_scan_state), 0u);
    // Another team's bank starts from that index.
    click(mxls_416423, 8);
    click(mxls_416423, 13);
    EXPECT_EQ(text(style(1) + 4, 8), text(dir_list_names + 8, 8));
    // An empty listing changes nothing.
    wr32(dir_list_count, 0);
    click(mxls_416423, 13);
    EXPECT_EQ(rd32(dir_scan_state), 1u);
    EXPECT_EQ(text(style(1) + 4, 8), text(dir_list_names + 8, 8));
    // Clearing keeps the style.
    wr32(selected_team, 0);
    click(mxls_416423, 11);
    EXPECT_EQ(text(name_field(0, 0), 8), "        ");
    EXPECT_EQ(text(style(0) + 4, 8), text(dir_list_names, 8));
    EXPECT_EQ(get_string(energy_line), "ENERGY 100");
}
