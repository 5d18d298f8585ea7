// The panel's screen dispatchers and the input of the top-level menu and
// the quit question.
#include "screens_fixture.h"

using namespace mxls;
using menu::button_field;

namespace {

constexpr u32 kExit = menu::kNoInputCase;
constexpr u32 kStrange = 0x4FF000;  // a table entry that is none of the cases

class DispatchTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // The menu fixture holds the game's table of input cases; an entry
        // that is none of them runs what stands at its address.
        add_function(kStrange, spine::stand_in<kStrange>);
    }
    // Three buttons in a row, the pointer on button `on` (0: off them).
    void three_buttons(u32 on) {
        call_keeping_all_but_eax(mxls_417cb1);
        wr32(button_count, 0);
        for (u32 b = 0; b < 3; b++) {
            R.EAX = 160;
            R.EDX = 20 + 20 * b;
            R.EBX = next_round_label;
            call_guest(mxls_410aa3);
        }
        wr32(pointer_x, on ? rd32(button_field(on, PanelButton_x)) + 3 : 2);
        wr32(pointer_y, on ? rd32(button_field(on, PanelButton_y)) + 3 : 2);
    }
    void input() { call_keeping(mxls_416a11, true, false, true, false, true, true); }
    void build() { call_keeping_all_but_eax(mxls_416bac); }
};

}  // namespace

// Screen 5's input (the game options) clears the click time while no
// button is held, and keeps EAX as it came in, the id - 1; with the left
// button held on a line it steps that line's option.
TEST_F(DispatchTest, InputGoesToTheScreensCaseWithIdAndButton) {
    three_buttons(2);
    wr32(screen_id, 5);
    wr32(last_click_tick, 77);
    input();
    EXPECT_EQ(rd32(last_click_tick), 0u);
    EXPECT_EQ(R.EAX, 4u);
    EXPECT_EQ(rd32(hover_button), 2u);
    // The pointer's button 2 is screen 5's second line, the round time.
    wr32(round_time_minutes, 10);
    wr32(mouse_left, 1);
    input();
    wr32(mouse_left, 0);
    EXPECT_EQ(rd32(round_time_minutes), 15u);
    EXPECT_EQ(rd32(last_click_tick), rd32(tick));

    // Screens without input, ids outside 1-46: the hover follows, nothing runs.
    wr32(last_click_tick, 77);
    for (u32 id : {0u, 13u, 17u, 31u, 47u, 0xFFFFFFFEu}) {
        three_buttons(id % 3 + 1);
        wr32(screen_id, id);
        input();
        EXPECT_EQ(rd32(hover_button), id % 3 + 1) << id;
    }
    EXPECT_EQ(rd32(last_click_tick), 77u);

    // An entry that is none of the cases runs what stands at its address.
    wr32(screen_input_table + 4 * 12, kStrange);
    wr32(screen_id, 13);
    input();
    EXPECT_EQ(S::count(kStrange), 1u);
}

TEST_F(DispatchTest, QuitFadeStopsAllInput) {
    three_buttons(3);
    wr32(screen_id, 5);
    wr32(fade_mode, 1);
    wr32(last_click_tick, 77);
    input();
    EXPECT_EQ(rd32(hover_button), 0u);
    EXPECT_EQ(rd32(last_click_tick), 77u);  // screen 5's input did not run
}

TEST_F(DispatchTest, HoverStaysOffNameLinesAndAStartThatCannotStart) {
    struct Case {
        u32 screen, button, chosen, mission;
        bool moves;
    };
    const Case cases[] = {
        {3, 2, 0, 0, false},  {3, 6, 0, 0, true},   {10, 8, 2, 0, false}, {10, 10, 0, 0, false},
        {10, 10, 1, 0, false}, {10, 10, 1, 1, true}, {10, 10, 2, 0, true}, {10, 9, 0, 0, true},
    };
    wr32(screen_input_table + 4 * 9, kExit);  // screen 10 runs nothing here
    for (const Case& c : cases) {
        call_keeping_all_but_eax(mxls_417cb1);
        wr32(button_count, 0);
        for (u32 b = 0; b < 12; b++) {
            R.EAX = 60 + 100 * (b % 3);
            R.EDX = 10 + 12 * (b / 3);
            R.EBX = briefing_start_label;  // short: the buttons do not overlap
            call_guest(mxls_410aa3);
        }
        wr32(pointer_x, rd32(button_field(c.button, PanelButton_x)) + 3);
        wr32(pointer_y, rd32(button_field(c.button, PanelButton_y)) + 3);
        wr32(hover_button, 12);
        wr32(screen_id, c.screen);
        wr32(selected_team_count, c.chosen);
        wr32(mission_mode, c.mission);
        wr32(last_click_tick, 77);
        input();
        EXPECT_EQ(rd32(hover_button), c.moves ? c.button : 12u) << c.screen << " " << c.button;
        if (c.screen == 3) {
            // The editor's input runs all the same: with no button held it
            // clears the click time.
            EXPECT_EQ(rd32(last_click_tick), 0u);
        }
    }
}

// Every build stores its own id; the title screen's and the series end's
// start their music, which stops the CD: as the stop goes out to the drive
// a test can store another id, as a build that moves on would.
TEST_F(DispatchTest, BuildsTheScreenOfTheIdAndScreen46) {
    // A build that stores a later id has it built in the same call.
    on_cd_request = [] {
        if (cd_log.back() == 's') wr32(screen_id, 5);
    };
    wr32(screen_id, 1);
    wr32(tick, 3333);
    build();
    EXPECT_EQ(cd_stops, 1u);
    EXPECT_EQ(rd32(screen_id), 5u);
    EXPECT_EQ(rd32(pointer_x), 105u);  // screen 5's pointer and buttons
    EXPECT_EQ(rd32(pointer_y), 161u);
    EXPECT_EQ(rd32(button_count), 13u);

    // An earlier id waits for the next call.
    wr32(screen_id, 45);
    build();
    EXPECT_EQ(cd_stops, 2u);
    EXPECT_EQ(rd32(screen_id), 5u);
    EXPECT_EQ(rd32(pointer_y), 151u);  // the series end's
    EXPECT_EQ(rd32(button_count), 1u);
    on_cd_request = nullptr;
    build();
    EXPECT_EQ(rd32(pointer_y), 161u);
    EXPECT_EQ(rd32(button_count), 13u);

    // Screen 46 is opened here, after its text page is drawn.
    wr32(screen_id, 46);
    wr32(panel_y, 168);
    wr32(panel_open, 0);
    wr32(tick, 4444);
    build();
    EXPECT_EQ(rd32(button_count), 1u);
    EXPECT_EQ(button_text(1), team_list_back_label);
    EXPECT_EQ(rd32(screen_id), 46u);
    EXPECT_EQ(rd32(pointer_x), 160u);
    EXPECT_EQ(rd32(pointer_y), 156u);
    EXPECT_EQ((i32)rd32(panel_y), -168);
    EXPECT_EQ(rd32(panel_open), 1u);
    EXPECT_EQ(rd32(slide_tick), 4444u);

    // Screens that their openers build: nothing here.
    for (u32 id : {20u, 21u, 22u, 30u, 0u}) {
        wr32(screen_id, id);
        wr32(panel_open, 0);
        build();
        EXPECT_EQ(rd32(panel_open), 0u) << id;
    }
    wr32(screen_id, 4);
    build();
    EXPECT_EQ(rd32(button_count), 6u);  // the options hub
}

TEST_F(DispatchTest, TopMenuButtons) {
    struct Case {
        u32 teams, link, button;
        u32 screen, mission;  // screen 0: nothing happens
    };
    const Case cases[] = {
        {2, 0, 1, 10, 0}, {2, 0, 2, 3, 5},  {2, 0, 3, 2, 5},  {2, 0, 4, 4, 5}, {2, 0, 5, 11, 5},
        {2, 0, 6, 16, 5}, {2, 0, 7, 10, 1}, {2, 0, 8, 44, 5}, {1, 0, 1, 0, 5}, {1, 0, 7, 0, 5},
        {1, 0, 8, 0, 5},  {1, 0, 2, 3, 5},  {2, 1, 7, 0, 5},  {2, 1, 8, 0, 5},
    };
    for (const Case& c : cases) {
        for (u32 r = 0; r < 16; r++) wr32(GameSetupBlock + TeamRosterRecord_size * r + TeamRosterRecord_in_use, 0);
        for (u32 r = 0; r < 2; r++) roster_team(r);  // two teams for the full menu
        wr32(link_play, 0);
        wr32(mission_mode, 0);  // else the build puts the set-up of a mission series back
        call_keeping_all_but_eax(mxls_410d73);
        if (c.teams < 2) wr32(GameSetupBlock + TeamRosterRecord_in_use, 0);
        wr32(link_play, c.link);
        wr32(mission_mode, 5);
        wr32(mission_index, 9);
        press(mxls_416783, c.button);
        if (c.screen == 0) {
            EXPECT_EQ(rd32(panel_open), 1u) << c.button << " " << c.teams << " " << c.link;
            EXPECT_EQ(rd32(screen_id), 1u);
        } else {
            EXPECT_EQ(rd32(panel_open), 0u) << c.button;
            EXPECT_EQ(rd32(screen_id), c.screen) << c.button;
        }
        EXPECT_EQ(rd32(mission_mode), c.mission) << c.button;
        EXPECT_EQ(rd32(mission_index), c.button == 7 && c.screen ? 0u : 9u);
    }
}

TEST_F(DispatchTest, QuitQuestion) {
    call_keeping_all_but_eax(mxls_410f49);
    press(mxls_416905, 1, 0, 2);  // the right button does nothing
    EXPECT_EQ(rd32(fade_mode), 0u);
    press(mxls_416905, 2);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(panel_open), 0u);
    press(mxls_416905, 1);
    EXPECT_NE(rd32(fade_mode), 0u);
    EXPECT_EQ(rd32(fade_target), 0u);
}
