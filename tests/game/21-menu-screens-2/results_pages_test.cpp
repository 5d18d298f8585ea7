// The round and game results pages, and the way from a won game through
// the awards to a saved setup file.
#include "screens_fixture.h"

using namespace mxls;

namespace {

// The tests set the rounds, ticks and mission state, call the routine that builds a results page
// with the winners as a bit mask in EAX, and compare the drawn rows, the music and the screen that
// the button leads to.
class ResultsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        const char* names[] = {"ALPHA   ", "BRAVO   ", "CHARLIE ", "DELTA   "};
        for (u32 s = 0; s < 4; s++) {
            put_string(GameSetupBlock + TeamRosterRecord_size * (s + 1), names[s]);
            // Slot s holds team s + 1, so bit s of a winner mask stands for names[s]: bit 0 is
            // ALPHA and bit 3 is DELTA.
            wr32(slot_team + 4 * s, s + 1);
        }
        wr32(music_volume, 10);
    }
    // The mask goes in EAX and the first row in EDX. EAX comes back with the row after the last
    // line drawn, which is the first row itself plus 12 for each winner.
    u32 winners(u32 mask, u32 row) {
        R.EAX = mask;
        R.EDX = row;
        call_keeping(mxls_4152b5, true, true, false, true, true, true);
        return R.EAX;
    }
    void round_results(u32 mask) { R.EAX = mask; call_keeping_all_but_eax(mxls_415572); }
    // Whether the mission was won is read from the won rounds of the first team bar, not from the
    // winner mask.
    void mission_round(u32 index, bool won) {
        wr32(mission_mode, 1);
        wr32(mission_index, index);
        wr32(TeamBar + TeamBar_won_rounds, won ? 1 : 0);
    }
};

}  // namespace

TEST_F(ResultsTest, WinnerLinesInSlotOrderWithoutGaps) {
    call_keeping_all_but_eax(mxls_417cb1);
    // Bits 0 and 2 give two lines at rows 84 and 96, so the next free row is 84 + 2 * 12 = 108.
    EXPECT_EQ(winners(0b0101, 84), 108u);
    std::vector<u8> want = reference({{160, 84, "ALPHA    WINS THE ROUND"}, {160, 96, "CHARLIE  WINS THE ROUND"}});
    EXPECT_EQ(panel_rows(84), rows_of(want, 84));
    EXPECT_EQ(panel_rows(96), rows_of(want, 96));

    // A slot without a team draws nothing and leaves no gap; the first row
    // picks the template.
    wr32(slot_team, 0xFFFFFFFFu);
    call_keeping_all_but_eax(mxls_417cb1);
    EXPECT_EQ(winners(0b1011, 72), 96u);
    // A first row of 72 picks the text for the game, 84 the one for a round and 85 the one for a
    // mission. The choice is made once: DELTA's line is at row 84 here and still names the game.
    want = reference({{160, 72, "BRAVO    WINS THE GAME"}, {160, 84, "DELTA    WINS THE GAME"}});
    EXPECT_EQ(panel_rows(72), rows_of(want, 72));
    EXPECT_EQ(panel_rows(84), rows_of(want, 84));
    call_keeping_all_but_eax(mxls_417cb1);
    EXPECT_EQ(winners(0b0010, 85), 97u);
    EXPECT_EQ(panel_rows(85), rows_of(reference({{160, 85, "BRAVO    WINS THE MISSION"}}), 85));
}

TEST_F(ResultsTest, RoundResultsInNormalPlay) {
    struct Case {
        u32 rounds, time_up;
        std::string title;
    };
    // The round number has two places, so round 123 shows as 23. The time-up flag adds its words
    // to the same title.
    const Case cases[] = {{7, 0, "ROUND 07"}, {123, 0, "ROUND 23"}, {7, 1, "ROUND 07 TIME UP"}};
    for (const Case& c : cases) {
        wr32(rounds_started, c.rounds);
        wr32(last_second, c.time_up);
        // There are 50 ticks to a second: 3750 ticks are 75 seconds, shown as 01:15.
        wr32(round_ticks, 3750);
        round_results(0b0001);
        EXPECT_EQ(rd32(screen_id), 21u);
        EXPECT_EQ(rd32(pointer_y), 150u);
        EXPECT_EQ(button_text(1), next_round_label);
        EXPECT_EQ(rd32(music_index), 6u);
        const std::vector<u8> want = reference({{160, 24, c.title},
                                                {160, 48, "ROUND LASTED 01:15"},
                                                {160, 84, "ALPHA    WINS THE ROUND"},
                                                {160, 144, "NEXT ROUND"}});
        for (u32 row : {24u, 48u, 84u, 144u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << c.title << row;
    }
    wr32(demo_mode, 1);
    // The button asks for screen -2, ends a running demo and sets the fade target to 0.
    press(mxls_415636, 1);
    EXPECT_EQ((i32)rd32(screen_id), -2);
    EXPECT_EQ(rd32(demo_mode), 0u);
    EXPECT_EQ(rd32(fade_target), 0u);
}

// A won mission 3 shows the number and the code word of mission 4 at once, but mission_index
// itself goes up only when the button is pressed.
TEST_F(ResultsTest, WonMissionShowsTheNextCodeWordAndLeadsToItsBriefing) {
    mission_round(3, true);
    wr32(last_second, 0);
    round_results(0b0001);
    EXPECT_EQ(button_text(1), mission_won_label);
    EXPECT_EQ(rd32(music_index), 6u);
    EXPECT_EQ(get_string(screens::kMissionLine), "THE NEXT WORD IS: CODE4");
    const std::vector<u8> want = reference({{160, 18, "MISSION - 04"},
                                            {160, 85, "ALPHA    WINS THE MISSION"},
                                            {160, 114, "THE NEXT WORD IS: CODE4"}});
    for (u32 row : {18u, 85u, 114u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << row;
    press(mxls_415636, 1);
    EXPECT_EQ(rd32(mission_index), 4u);
    EXPECT_EQ(rd32(screen_id), 43u);
    EXPECT_EQ(rd32(panel_open), 0u);
}

// A lost mission keeps its own number in the title, 03, and shows the score instead of a code
// word. The index stays at 3 and the button leads to the ranking on screen 44.
TEST_F(ResultsTest, LostMissionShowsTheScoreAndLeadsToTheRanking) {
    mission_round(3, false);
    wr32(mission_score, 1234);
    wr32(last_second, 1);
    round_results(0b0010);
    EXPECT_EQ(button_text(1), mission_lost_label);
    EXPECT_EQ(rd32(music_index), 8u);
    EXPECT_EQ(get_string(mission_score_line), "YOUR SCORE IS:  1234");
    const std::vector<u8> want = reference({{160, 18, "TIME UP M 03"}, {160, 114, "YOUR SCORE IS:  1234"}});
    for (u32 row : {18u, 114u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << row;
    press(mxls_415636, 1);
    EXPECT_EQ(rd32(mission_index), 3u);
    EXPECT_EQ(rd32(screen_id), 44u);
}

// Mission 24 is the last one, so there is no next code word to show. The results routine opens the
// series end on screen 45 itself, without a press.
TEST_F(ResultsTest, LastMissionWonOpensTheSeriesEnd) {
    mission_round(24, true);
    round_results(0b0001);
    EXPECT_EQ(rd32(screen_id), 45u);
    EXPECT_EQ(rd32(music_index), 7u);
    EXPECT_EQ(button_text(1), series_end_label);
}

TEST_F(ResultsTest, GameResultsTitleTimeLineAndButton) {
    struct Case {
        u32 time_up, best;
        std::string title;
    };
    // TIME OUT needs both the time-up flag and more than one leader. With a single leader, or with
    // time left, the title is GAME OVER.
    const Case cases[] = {{1, 2, "TIME OUT"}, {1, 1, "GAME OVER"}, {0, 2, "GAME OVER"}};
    for (const Case& c : cases) {
        wr32(last_second, c.time_up);
        wr32(round_leader_count, c.best);
        // At 50 ticks a second 6250 ticks are 125 seconds, shown as 02:05.
        wr32(game_ticks, 6250);
        wr32(rounds_started, 3);
        wr32(tick, 2222);
        // Bits 1 and 2 are BRAVO and CHARLIE, drawn from row 72, which picks the text for the
        // game.
        R.EAX = 0b0110;
        call_keeping_all_but_eax(mxls_41577d);
        EXPECT_EQ(R.EAX, 2222u);
        EXPECT_EQ(rd32(screen_id), 22u);
        EXPECT_EQ(rd32(music_index), 7u);
        EXPECT_EQ(button_text(1), awards_title);
        const std::vector<u8> want = reference({{160, 0, c.title},
                                                {160, 36, "GAME: 02:05  03 ROUNDS"},
                                                {160, 72, "BRAVO    WINS THE GAME"},
                                                {160, 84, "CHARLIE  WINS THE GAME"}});
        for (u32 row : {0u, 36u, 72u, 84u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << c.title << row;
    }
    // The right button alone does nothing here; the left one closes the page and asks for the
    // awards on screen 23.
    press(mxls_4157b7, 1, 0, 2);
    EXPECT_EQ(rd32(panel_open), 1u);
    press(mxls_4157b7, 1);
    EXPECT_EQ(rd32(screen_id), 23u);
    EXPECT_EQ(rd32(panel_open), 0u);
}
