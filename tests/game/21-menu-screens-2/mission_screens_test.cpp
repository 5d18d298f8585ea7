// The mission briefing with its code word, the mission ranking, the series
// end and the options hub.
#include "screens_fixture.h"

using namespace mxls;

namespace {

// The tests write the mission, score and click state into guest memory, call the routine that
// builds a screen and then its input routine, and read back what the routines changed.
class MissionScreensTest : public ScreensTest {
protected:
    // The builder takes the mission from mission_index, so the index has to be written before the
    // call.
    void brief(u32 mission) {
        wr32(mission_index, mission);
        call_keeping_all_but_eax(mxls_4143ec);
    }
    // One character typed, then one input step without a mouse button.
    void type(char c) {
        // The character goes to the guest in EAX, and the cast keeps the upper bits zero. Both
        // mouse buttons are cleared before the input step so that it handles the character and no
        // click.
        R.EAX = (u8)c;
        call_guest(mxls_406379);
        wr32(mouse_left, 0);
        wr32(mouse_right, 0);
        call_keeping_all_but_eax(mxls_41456b);
    }
    // The typed word follows the nine characters of "CODEWORD:" in the same buffer.
    std::string typed() const { return get_string(code_word_buffer + 9, 23); }
    // The name must be given with its padding to eight characters: exactly eight bytes are copied,
    // whatever they are, and no terminator is stored.
    void ranking_entry(u32 i, const char* name, i32 score, u32 missions) {
        const u32 e = RankingEntry + RankingEntry_size * i;
        for (u32 c = 0; c < 8; c++) wr8(e + c, (u8)name[c]);
        wr32(e + RankingEntry_score, (u32)score);
        wr32(e + RankingEntry_missions, missions);
    }
};

}  // namespace

TEST_F(MissionScreensTest, BriefingShowsTheMissionAndItsCodeWord) {
    wr32(tick, 900);
    brief(3);
    // The builder returns the tick in EAX.
    EXPECT_EQ(R.EAX, 900u);
    EXPECT_EQ(rd32(screen_id), 43u);
    EXPECT_EQ(rd32(pointer_x), 265u);
    // The pointer is put on the start button, four rows below its text row of 153.
    EXPECT_EQ(rd32(pointer_y), 157u);
    EXPECT_EQ(get_string(code_word_buffer), "CODEWORD:CODE3");
    EXPECT_EQ(rd32(menu::button_field(1, PanelButton_width)), 140u);  // the sizing text's width
    const std::vector<u8> want = reference({{160, 0, "MISSIONS"},
                                            {160, 24, "MISSION 3"},
                                            {160, 42, "BRIEF 3 0"},
                                            {160, 126, "BRIEF 3 7"},
                                            {100, 153, "CODEWORD:CODE3"},
                                            {265, 153, "GO"}});
    for (u32 row : {0u, 24u, 42u, 126u, 153u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << row;
}

TEST_F(MissionScreensTest, TypedCodeWordChoosesItsMission) {
    brief(0);
    wr32(tick, 100);
    // Only 10 ticks have passed since the last click. The click time stays at 90 afterwards, so
    // starting the entry does not count as a click for the repeat guard.
    wr32(last_click_tick, 90);  // within the repeat time: the entry starts all the same
    press(mxls_41456b, 1);
    EXPECT_EQ(rd32(code_entry_active), 1u);
    EXPECT_EQ(rd32(text_entry), 1u);
    EXPECT_EQ(rd32(last_click_tick), 90u);
    EXPECT_EQ(get_string(code_word_buffer), "CODEWORD:");
    // The backspace takes the B away, which leaves A and then C.
    for (char c : std::string("AB\bC")) type(c);
    EXPECT_EQ(typed(), "AC");
    type('a');  // ignored, but the button is drawn again
    type('.');
    EXPECT_EQ(typed(), "AC");
    // AC and seven more letters would make nine. The word holds eight, so J is lost and the length
    // stays 8.
    for (char c : std::string("DEFGHIJ")) type(c);  // the ninth character is dropped
    EXPECT_EQ(typed(), "ACDEFGHI");
    EXPECT_EQ(rd32(code_entry_length), 8u);

    // A word that matches no mission ends the entry and changes nothing.
    press(mxls_41456b, 1);
    // The newline ends the entry, here with a word that no mission has.
    for (char c : std::string("AB\b\n")) type(c);
    EXPECT_EQ(rd32(code_entry_active), 0u);
    EXPECT_EQ(rd32(text_entry), 0u);
    EXPECT_EQ(rd32(mission_index), 0u);
    EXPECT_EQ(rd32(panel_open), 1u);

    // Mission 7's word; mission 9 has the same one, the first wins.
    put_string(rd32(MissionPreset + MissionPreset_size * 9 + MissionPreset_code_word), "CODE7");
    press(mxls_41456b, 1);
    for (char c : std::string("CODE7\n")) type(c);
    EXPECT_EQ(rd32(mission_index), 7u);
    EXPECT_EQ(rd32(screen_id), 43u);
    EXPECT_EQ(rd32(panel_open), 0u);
    // A match closes the panel and asks for screen 43 again, but does not build it, so the
    // briefing is built by hand to see the new mission's word.
    brief(rd32(mission_index));
    EXPECT_EQ(get_string(code_word_buffer), "CODEWORD:CODE7");
}

TEST_F(MissionScreensTest, BriefingStartButtonAsksForTheNewGame) {
    brief(2);
    wr32(demo_mode, 1);
    wr32(tick, 500);
    // The last two arguments are the left and the right button; here only the right one is down.
    press(mxls_41456b, 2, 0, 2);  // the right button too
    EXPECT_EQ(rd32(demo_mode), 0u);
    EXPECT_EQ(rd32(panel_open), 0u);
    // The start button closes the panel, asks for screen -1 and sets the fade target to 0; a
    // running demo ends as well.
    EXPECT_EQ((i32)rd32(screen_id), -1);
    EXPECT_EQ(rd32(fade_target), 0u);
    EXPECT_EQ(rd32(last_click_tick), 500u);
    // An input step with no button down sets the click time back to 0, so the next click need not
    // wait for the repeat time.
    wr32(mouse_right, 0);
    call_keeping_all_but_eax(mxls_41456b);
    EXPECT_EQ(rd32(last_click_tick), 0u);
}

// The score field has five places, so 123456 loses its first digit and shows 23456. The last
// figure is four for each mission: 24 give 96, 1 gives 4. An empty entry still gets a full line
// with zeros.
TEST_F(MissionScreensTest, RankingLinesAndScreen) {
    ranking_entry(0, "ALPHA   ", 123456, 24);
    ranking_entry(1, "B       ", 7, 1);
    ranking_entry(2, "        ", 0, 0);
    call_keeping_all_but_eax(mxls_41460d);
    EXPECT_EQ(get_string(rd32(RankingLines + 0)), "ALPHA       23456   --96");
    EXPECT_EQ(get_string(rd32(RankingLines + 4)), "B               7   -- 4");
    EXPECT_EQ(get_string(rd32(RankingLines + 8)), "                0   -- 0");

    // Outside mission play the build enters nothing and writes no file.
    const std::vector<u8> ranking = get_bytes(RankingEntry, 264);
    call_keeping_all_but_eax(mxls_414711);
    EXPECT_EQ(get_bytes(RankingEntry, 264), ranking);
    EXPECT_EQ(file("MOXEL.CFG"), "");
    EXPECT_EQ(rd32(screen_id), 44u);
    EXPECT_EQ(rd32(pointer_y), 157u);
    EXPECT_EQ(button_row(1), 153u);
    const std::vector<u8> want = reference({{160, 0, "RANKING"}, {160, 24, get_string(rd32(RankingLines))}});
    EXPECT_EQ(panel_rows(24), rows_of(want, 24));
}

// A score of 500 is below ALPHA's 900, so the run goes in as the second entry.
TEST_F(MissionScreensTest, RankingInMissionPlayEntersTheRunAndSavesTheBackup) {
    ranking_entry(0, "ALPHA   ", 900, 10);
    wr32(mission_mode, 1);
    wr32(mission_score, 500);
    wr32(mission_index, 4);
    // The entry's name is that of the team in slot 0, here team 2, and it is taken from the team's
    // roster record.
    wr32(slot_team, 2);
    put_string(GameSetupBlock + TeamRosterRecord_size * 2, "RUNNER  ");
    call_keeping_all_but_eax(mxls_414711);
    const u32 second = RankingEntry + RankingEntry_size;
    // The backup is laid out like the setup block, so the entry is at the same offset in it, and
    // at that offset in the file too.
    EXPECT_EQ(get_string(GameSetupBackup + (second - GameSetupBlock), 8), "RUNNER  ");
    // The score is cleared once it has been entered.
    EXPECT_EQ(rd32(mission_score), 0u);
    const std::string f = file("MOXEL.CFG");
    ASSERT_EQ(f.size(), setup::kBlockSize);
    EXPECT_EQ(f.substr(second - GameSetupBlock, 8), "RUNNER  ");
}

// Both screens treat their one button alike; they differ in the pointer row and in the screen that
// follows.
TEST_F(MissionScreensTest, RankingAndSeriesEndButtons) {
    struct Case {
        GuestFn build, input;
        u32 pointer_y, next;
    };
    const Case cases[] = {{mxls_414711, mxls_414750, 157, 1}, {mxls_414808, mxls_414896, 151, 44}};
    for (const Case& c : cases) {
        call_keeping_all_but_eax(c.build);
        EXPECT_EQ(rd32(pointer_y), c.pointer_y);
        wr32(demo_mode, 1);
        wr32(tick, 1000);
        wr32(last_click_tick, 980);
        // Column 0 is off the button. Only 20 ticks have passed since 980, so the held button
        // neither acts nor renews the click time.
        wr32(pointer_x, 0);
        wr32(mouse_right, 2);
        call_keeping_all_but_eax(c.input);  // held beside the button: refreshed only after 36 ticks
        EXPECT_EQ(rd32(last_click_tick), 980u);
        EXPECT_EQ(rd32(panel_open), 1u);
        press(c.input, 1, 0, 2);  // the right button alone acts
        EXPECT_EQ(rd32(screen_id), c.next);
        EXPECT_EQ(rd32(demo_mode), 0u);
        EXPECT_EQ(rd32(panel_open), 0u);
        wr32(mouse_right, 0);
        call_keeping_all_but_eax(c.input);
        EXPECT_EQ(rd32(last_click_tick), 0u);
    }
}

TEST_F(MissionScreensTest, SeriesEndShowsItsLinesAndPlaysItsMusic) {
    wr32(music_volume, 10);
    call_keeping_all_but_eax(mxls_414808);
    EXPECT_EQ(rd32(screen_id), 45u);
    EXPECT_EQ(rd32(music_index), 7u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
    EXPECT_EQ(button_text(1), series_end_label);
    EXPECT_EQ(button_row(1), 147u);
    const std::vector<u8> want = reference({{160, 24, "LINE 0"}, {160, 132, "LINE 9"}});
    EXPECT_EQ(panel_rows(24), rows_of(want, 24));
    EXPECT_EQ(panel_rows(132), rows_of(want, 132));
}

TEST_F(MissionScreensTest, OptionsHubLeadsToTheOptionScreens) {
    call_keeping_all_but_eax(mxls_41494c);
    EXPECT_EQ(rd32(screen_id), 4u);
    EXPECT_EQ(rd32(button_count), 6u);
    const u32 rows[] = {48, 60, 72, 84, 96, 144};
    for (u32 b = 1; b <= 6; b++) EXPECT_EQ(button_row(b), rows[b - 1]);
    EXPECT_EQ(button_text(6), team_list_back_label);
    // Entry b - 1 is the screen that button b leads to; the sixth is the way back to screen 1.
    const u32 targets[] = {5, 6, 12, 7, 9, 1};
    for (u32 b = 1; b <= 6; b++) {
        // Each click changes the screen and closes the panel, so both are set back before the next
        // button.
        wr32(screen_id, 4);
        wr32(panel_open, 1);
        press(mxls_414986, b, 0, 2);  // the right button does nothing
        EXPECT_EQ(rd32(panel_open), 1u);
        press(mxls_414986, b);
        EXPECT_EQ(rd32(screen_id), targets[b - 1]);
        EXPECT_EQ(rd32(panel_open), 0u);
    }
}
