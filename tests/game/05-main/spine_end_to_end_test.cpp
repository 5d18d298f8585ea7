// The main routine from start to exit, headless, with the real hardware
// layer (timer and keyboard handlers, mouse, video mode), the real start-up
// graphics, music and round set-up against a stepping host clock and
// stand-ins for the rest: the clock's pace, the round intro,
// a pause with the CD paused, Alt+P and the exit status.
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;
using namespace spine;

class SpineEndToEnd : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        place_startup_files();
        prepare_round_setup();
    }
};

TEST_F(SpineEndToEnd, FromStartToAltP) {
    put_string(data_path_variable, "NOVAR");
    put_string(exit_line_format, "bye %d\r\n");
    wr32(busy_frame_off, 1);
    wr32(forced_theme, 0xFFFFFFFF);
    wr32(level_music_track, 0xFFFFFFFF);
    wr32(turn_length_ticks, 1500);
    for (u32 i = 0; i < 46; i++) wr32(CommentTable + 4 * i, 0x480000);
    put_string(0x480000, "go");

    SteppingClock::now = 1000000;
    g_host_hooks.time = SteppingClock::time;
    g_host_hooks.sleep = SteppingClock::sleep;
    pit_init();
    rt_irq_init();
    rt_poll_budget = 1;

    u64 first_tick_time = 0, play_time = 0;
    i64 play_tick = -1;
    u32 tick_at_pause = 0, cd_paused_at_pause = 0;
    int frames = 0;
    std::vector<u32> play_trace;
    S::actions[0x417A8D] = [&] {  // the menu panel step, once in every tick
        if (first_tick_time == 0) first_tick_time = SteppingClock::now;
        if (play_tick < 0 && rd32(round_intro_ticks) == 0) {
            play_tick = rd32(tick);
            play_time = SteppingClock::now;
        }
    };
    S::actions[spine::kFrameMark] = [&] {
        frames++;
        u32 t = rd32(tick);
        // Hold P for one pass after play has run a while, Alt+P much later.
        wr8(KeyStateTable + kP, t >= 600 && tick_at_pause == 0 ? 1 : 0);
        if (t >= 600 && tick_at_pause == 0 && rd32(paused) != 0) {
            tick_at_pause = t;
            cd_paused_at_pause = rd32(cd_paused);
        }
        if (t == 596) play_trace = S::trace;  // after the zoom-out that opens play
        if (tick_at_pause != 0 && t > tick_at_pause + 20) {
            wr8(KeyStateTable + kAlt, 1);
            wr8(KeyStateTable + kP, 1);
        }
    };
    S::limit = 20000000;
    u32 status = (call_guest(mxls_405e1e), R.EAX);

    EXPECT_EQ(status, 7u);  // the printf count of "bye 0\r\n"
    EXPECT_EQ(tap_.console, "bye 0\r\n");
    EXPECT_EQ(play_tick, 547);  // play starts in the 548th logic tick
    double seconds = (play_time - first_tick_time) / 1e6;
    EXPECT_NEAR(547 / seconds, 50.08, 0.5);
    EXPECT_NE(tick_at_pause, 0u);
    EXPECT_EQ(cd_paused_at_pause, 1u);  // the CD paused with the game
    EXPECT_GE(frames, 600);

    // The last tick before a frame after the intro, as the trace shows it
    // (the frame's mark last).
    auto want = indirect(kPlayingOrder);
    ASSERT_GT(play_trace.size(), want.size());
    EXPECT_EQ(std::vector<u32>(play_trace.end() - (long)want.size() - 1, play_trace.end() - 1), want);
}
