// The round timer: counting, the round's time, the seconds left, the
// played-time lines and the timer screen.
#include "screens_fixture.h"

using namespace mxls;

namespace {

// Checks how a round's clock is loaded, counted down, read back as seconds and text, and shown
// when the time is up. The clock runs at 50 ticks to the second, and the tests pass state through
// words in guest memory, with some arguments and results in EAX. round_time loads the countdown
// and clears the round's played time, so the counting tests call it before count. SetUp leaves a
// running game of five minutes, which loads 5 x 60 x 50 ticks and 250 more, 15250.
class RoundTimerTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        wr32(game_running, 1);
        wr32(round_time_minutes, 5);
    }
    void count(u32 ticks) {
        for (u32 i = 0; i < ticks; i++) call_keeping(mxls_414a85, true, true, true, true, true, true);
    }
    void round_time() { call_keeping_all_but_eax(mxls_414aec); }
    std::pair<i32, u32> seconds_left(i32 left) {
        wr32(round_ticks_left, (u32)left);
        call_keeping_all_but_eax(mxls_414b89);
        return {(i32)R.EAX, rd32(last_second)};
    }
    // The generator's next draw of 0..5: 0 or 1.
    static void next_draw_zero(bool zero) {
        // Seed and addend are both fixed, so that no earlier draw can change the result.
        wr32(RandomGenerator_seed, 0);
        wr32(RandomGenerator_addend, zero ? 65536 - 13849 : 0);
    }
};

}  // namespace

// A plain round gets 3000 ticks a minute and 250 more, so 35 minutes give 105250. Extra time gives
// 15250 even with 20 minutes set, and in a demo game the draw is still made, as long_after 1 in
// that row shows.
TEST_F(RoundTimerTest, RoundTimeFromTheOptionsTheDemoAndTheExtraTime) {
    struct Case {
        u32 minutes, demo, long_round, draw_zero, extra;
        u32 left, long_after;
    };
    const Case cases[] = {
        {5, 0, 0, 0, 0, 15250, 0},    {35, 0, 0, 0, 0, 105250, 0},
        {5, 1, 0, 0, 0, 6250, 0},     {5, 1, 0, 1, 0, 14250, 1},  // one demo round in six is long
        {5, 1, 1, 1, 0, 6250, 1},     // already long: no draw
        {5, 1, 0, 1, 1, 15250, 1},    {20, 0, 0, 0, 1, 15250, 0},  // the extra time in place of both
    };
    for (const Case& c : cases) {
        wr32(round_time_minutes, c.minutes);
        wr32(demo_mode, c.demo);
        wr32(long_demo_round, c.long_round);
        wr32(extra_time, c.extra);
        next_draw_zero(c.draw_zero);
        wr32(round_ticks, 77);
        round_time();
        EXPECT_EQ(rd32(round_ticks_left), c.left) << c.minutes << c.demo << c.long_round << c.draw_zero << c.extra;
        EXPECT_EQ(rd32(long_demo_round), c.long_after);
        EXPECT_EQ(rd32(round_ticks), 0u);
    }
    wr32(game_ticks, 500);
    call_keeping_all_but_eax(mxls_414b79);
    EXPECT_EQ(rd32(game_ticks), 0u);
}

TEST_F(RoundTimerTest, CountsDownToZeroAndStays) {
    // The ten ticks after the first 15250 must leave the countdown at 0 and not wrap below it,
    // while both played times go on to 15260.
    round_time();
    count(15250);
    EXPECT_EQ(rd32(round_ticks_left), 0u);
    count(10);
    EXPECT_EQ(rd32(round_ticks_left), 0u);
    EXPECT_EQ(rd32(round_ticks), 15260u);
    EXPECT_EQ(rd32(game_ticks), 15260u);

    // No time limit: the countdown stands, the played times count.
    wr32(round_time_minutes, 35);
    // Loading again also returns round_ticks to 0, hence 100 below and not 15360.
    round_time();
    count(100);
    EXPECT_EQ(rd32(round_ticks_left), 105250u);
    EXPECT_EQ(rd32(round_ticks), 100u);
    EXPECT_EQ(seconds_left(105250).first, 2105);
}

TEST_F(RoundTimerTest, ClocksStandStillWhenNothingIsPlayed) {
    // Each pair is a field and a value that must stop all the counters by itself. The last is a
    // countdown of -1: below zero the clocks stand, whereas at 0 the played times still run.
    const std::pair<u32, u32> blockers[] = {
        {menu_active, 1}, {round_intro_ticks, 20}, {paused, 1}, {game_running, 0}, {round_ticks_left, 0xFFFFFFFFu}};
    for (auto [field, value] : blockers) {
        round_time();
        wr32(game_ticks, 10);
        const u32 old = rd32(field);
        wr32(field, value);
        // Read after the blocker is written, because the last blocker is this very field and must
        // stay at -1.
        const u32 left = rd32(round_ticks_left);
        count(3);
        EXPECT_EQ(rd32(round_ticks_left), left) << std::hex << field;
        EXPECT_EQ(rd32(round_ticks), 0u);
        EXPECT_EQ(rd32(game_ticks), 10u);
        wr32(field, old);
    }
}

// The division by 50 drops the fraction towards zero, so 49 and -49 both read 0 and -50 reads -1.
// The flag goes with a reading of 0, on either side of zero.
TEST_F(RoundTimerTest, SecondsLeftAndTheLastSecond) {
    const std::pair<i32, std::pair<i32, u32>> cases[] = {
        {50, {1, 0}}, {49, {0, 1}}, {0, {0, 1}}, {-49, {0, 1}}, {-50, {-1, 0}}, {15250, {305, 0}}};
    for (auto [left, expected] : cases) EXPECT_EQ(seconds_left(left), expected) << left;
}

TEST_F(RoundTimerTest, PlayedTimeLines) {
    struct Case {
        u32 ticks, mission;
        std::string text;
    };
    const Case cases[] = {
        {3750, 0, "ROUND LASTED 01:15"},
        {0, 0, "ROUND LASTED 00:00"},
        {6000000, 0, "ROUND LASTED 00:00"},  // 2,000 minutes: the lowest two digits
        {3750, 1, "MISSION TIME WAS 01:15"},
    };
    for (const Case& c : cases) {
        wr32(round_ticks, c.ticks);
        wr32(mission_mode, c.mission);
        R.EAX = 60;
        call_keeping_all_but_eax(mxls_414bba);
        EXPECT_EQ(get_string(c.mission ? mission_time_line : round_time_line), c.text);
    }
    // 6250 ticks are 125 seconds, or 02:05. A single round has a space in place of the S, so both
    // texts keep 22 characters and are centred alike.
    const std::pair<u32, std::string> games[] = {{1, "GAME: 02:05  01 ROUND "}, {2, "GAME: 02:05  02 ROUNDS"}};
    for (auto& [rounds, text] : games) {
        wr32(game_ticks, 6250);
        wr32(rounds_started, rounds);
        call_keeping_all_but_eax(mxls_417cb1);
        R.EAX = 36;
        call_keeping_all_but_eax(mxls_414cac);
        EXPECT_EQ(get_string(game_time_line), text);
        EXPECT_EQ(panel_rows(36), rows_of(reference({{160, 36, text}}), 36));
    }
}

TEST_F(RoundTimerTest, TimerScreenIsDrawnAndOpened) {
    wr32(round_ticks, 3750);
    wr32(last_second, 1);
    wr32(extra_time_allowed, 1);
    wr32(extra_time, 0);
    wr32(tick, 4321);
    wr32(game_running, 0);
    call_keeping_all_but_eax(mxls_414dea);
    EXPECT_EQ(R.EAX, 4321u);
    const std::vector<u8> want = reference({{160, 48, "ROUND OVER"},
                                            {160, 60, "TIME UP"},
                                            {160, 84, "ROUND LASTED 01:15"},
                                            {160, 144, "EXTRA TIME"}});
    for (u32 row : {48u, 60u, 84u, 144u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << row;
    EXPECT_EQ(rd32(button_count), 1u);
    EXPECT_EQ(button_text(1), extra_time_label);
    EXPECT_EQ(rd32(screen_id), 20u);
    EXPECT_EQ(rd32(game_running), 1u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(start_delay), 0u);
    // The panel is 168 rows high, so it starts wholly above its place.
    EXPECT_EQ((i32)rd32(panel_y), -168);
    EXPECT_EQ(rd32(panel_open), 1u);
    EXPECT_EQ(rd32(slide_tick), 4321u);
    EXPECT_EQ(rd32(pointer_y), 150u);

    // No extra time to offer: the other label, and no time-up line.
    wr32(last_second, 0);
    wr32(extra_time, 1);
    call_keeping_all_but_eax(mxls_414d7a);
    EXPECT_EQ(button_text(1), next_round_label);
    EXPECT_EQ(panel_rows(60), rows_of(reference({}), 60));
}

TEST_F(RoundTimerTest, TimerScreenGrantsTheExtraTimeOnceThenEndsTheRound) {
    wr32(extra_time_allowed, 1);
    wr32(extra_time, 0);
    wr32(round_ticks, 15250);
    call_keeping_all_but_eax(mxls_414dea);
    // A right press, or a press beside the button, does nothing.
    press(mxls_414e5a, 1, 0, 2);
    wr32(pointer_x, 5);
    call_keeping_all_but_eax(mxls_414e5a);
    EXPECT_EQ(rd32(panel_open), 1u);

    press(mxls_414e5a, 1);
    // The grant loads the same 15250 ticks as round_time does with extra_time set, but must not
    // clear round_ticks as that call does, or the played-time line would lose the first part of
    // the round.
    EXPECT_EQ(rd32(round_ticks_left), 15250u);
    EXPECT_EQ(rd32(round_ticks), 15250u);  // the played time runs on
    EXPECT_EQ(rd32(extra_time), 1u);
    EXPECT_EQ(rd32(energy_drop_request), 1u);
    EXPECT_EQ(rd32(last_second), 0u);
    EXPECT_EQ((i32)rd32(screen_id), -3);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ(rd32(fade_target), 255u);

    // extra_time is now 1, so the same screen offers the next round. Its press gives -2 and a fade
    // to 0, where the grant gave -3 and 255.
    call_keeping_all_but_eax(mxls_414dea);
    EXPECT_EQ(button_text(1), next_round_label);
    wr32(demo_mode, 1);
    press(mxls_414e5a, 1);
    EXPECT_EQ((i32)rd32(screen_id), -2);
    EXPECT_EQ(rd32(game_running), 0u);
    EXPECT_EQ(rd32(demo_mode), 0u);
    EXPECT_EQ(rd32(fade_target), 0u);
}
