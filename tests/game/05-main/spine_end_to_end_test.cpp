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

    run_display();
    pit_init();
    rt_irq_init();
    rt_poll_budget = 1;

    // The game runs in Mode X, where each frame ends with a page flip.
    mode_x();
    watch_display();

    u64 first_frame_time = 0, play_time = 0;
    u32 first_frame_tick = 0, intro_at_first_frame = 0, play_tick = 0, tick_before_play = 0;
    u32 tick_at_pause = 0, cd_paused_at_pause = 0, last_tick = 0;
    u32 play_ticks[2] = {}, play_round_ticks[2] = {};  // at two frames of play
    int frames = 0;
    DisplayWatch::on_flip = [&] {
        frames++;
        u32 t = rd32(tick);
        if (frames == 1) {
            first_frame_time = SteppingClock::now;
            first_frame_tick = t;
            intro_at_first_frame = rd32(round_intro_ticks);
        }
        if (play_tick == 0 && rd32(round_intro_ticks) == 0) {
            play_tick = t;
            tick_before_play = last_tick;
            play_time = SteppingClock::now;
        }
        // After the zoom-out that opens play every tick runs the world:
        // the round timer counts each one.
        for (u32 k = 0; k < 2; k++)
            if (t >= 590 + 6 * k && play_ticks[k] == 0) play_ticks[k] = t, play_round_ticks[k] = rd32(round_ticks);
        // Hold P for one pass after play has run a while, Alt+P much later.
        wr8(KeyStateTable + kP, t >= 600 && tick_at_pause == 0 ? 1 : 0);
        if (t >= 600 && tick_at_pause == 0 && rd32(paused) != 0) {
            tick_at_pause = t;
            cd_paused_at_pause = rd32(cd_paused);
        }
        if (tick_at_pause != 0 && t > tick_at_pause + 20) {
            wr8(KeyStateTable + kAlt, 1);
            wr8(KeyStateTable + kP, 1);
        }
        last_tick = t;
    };
    S::limit = 20000000;
    u32 status = (call_guest(mxls_405e1e), R.EAX);

    EXPECT_EQ(status, 7u);  // the printf count of "bye 1\r\n"
    EXPECT_EQ(tap_.console, "bye 1\r\n");  // in Mode X
    // Play starts in the 548th logic tick: the intro's ticks left at the
    // first frame say so, and the first frame without the intro follows it.
    EXPECT_EQ(first_frame_tick + intro_at_first_frame, 548u);
    EXPECT_LE(tick_before_play, 547u);
    EXPECT_GE(play_tick, 548u);
    double seconds = (play_time - first_frame_time) / 1e6;
    EXPECT_NEAR((play_tick - first_frame_tick) / seconds, 50.08, 0.5);
    EXPECT_NE(tick_at_pause, 0u);
    EXPECT_EQ(cd_paused_at_pause, 1u);  // the CD paused with the game
    EXPECT_GE(frames, 600);
    // Every tick of play ran the world: its round timer counted each one.
    ASSERT_GT(play_ticks[1], play_ticks[0]);
    EXPECT_EQ(play_round_ticks[1] - play_round_ticks[0], play_ticks[1] - play_ticks[0]);
}
