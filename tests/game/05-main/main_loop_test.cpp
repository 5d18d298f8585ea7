// The main routine: start-up order and values, passes of the fixed-step
// loop, the quit keys, the link target check, the shutdown and exit line,
// the key snapshot, the seed, the settle step, the replay pacing and the
// critical-error handler.
#include "pc/vga/vga.h"
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;
using namespace spine;

namespace {

// Marks of the trace: the CD start-up (its first device request) and the
// sound start-up (its lock of the mixing code).
constexpr u32 kCdStartMark = 0xC0C0C0, kSoundStartMark = 0x50D050;

// The start-up as the trace shows it: every step of it is called directly
// and leaves no entry, so only the marks and the DAC loads show, in order.
const std::vector<u32> kStartup = {
    kCdStartMark,
    kDacLoad,  // the set-up file's switch to Mode X: fade out, display set-up, fade in
    kSoundStartMark,
    kDacLoad,  // the black palette
};

// The service hook the fixture had; the sound start-up's lock of the
// mixing code marks the trace and notes the sample rate index then.
void (*next_service)(u8) = nullptr;
u32 rate_at_sound = 0;
void marking_service(u8 v) {
    using S = spine::SpineStandIns;
    if (v == 0x31 && lo16(R.EAX) == 0x0600 && lo16(R.EBX) == (mxls::MixCodeBlock >> 16) &&
        lo16(R.ECX) == (mxls::MixCodeBlock & 0xFFFF) && S::count(kSoundStartMark) == 0) {
        S::trace.push_back(kSoundStartMark);
        rate_at_sound = rd32(mxls::sample_rate_index);
    }
    next_service(v);
}

}  // namespace

class MainLoop : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        place_startup_files();
        prepare_round_setup();
        put_string(exit_line_format, "mode %d\r\n");
        put_string(data_path_variable, "NOVAR");  // 8 bytes before the format
        wr32(busy_frame_off, 1);  // the round intro shows no frame of its own
        at_cd_start = [] {};
        on_cd_request = [] {
            if (S::count(kCdStartMark) == 0) S::trace.push_back(kCdStartMark), at_cd_start();
        };
    }
    // Marks the sound start-up in the trace, after the fixture's service
    // hook is in place.
    void mark_sound_start() {
        rate_at_sound = 0;
        next_service = g_rt_hooks.clib_int;
        g_rt_hooks.clib_int = marking_service;
    }
    static inline std::function<void()> at_cd_start;
    // Runs the main routine; returns its EAX.
    u32 run_main() {
        call_guest(mxls_405e1e);
        return R.EAX;
    }
    // Watches the frames (their page flips) from here on; at_frame runs as
    // each frame ends.
    void watch_frames(std::function<void()> at_frame = nullptr) {
        watch_display();
        passes_.clear();
        ticks_seen_ = rd32(tick);
        DisplayWatch::on_flip = [this, at_frame] {
            passes_ += std::string(rd32(tick) - ticks_seen_, 't') + 'f';
            ticks_seen_ = rd32(tick);
            if (at_frame) at_frame();
        };
    }
    // Frames shown and logic ticks run, in the order they happened: 'f' a
    // frame, 't' a tick (the game's logic tick count moving on).
    std::string passes() const { return passes_ + std::string(rd32(tick) - ticks_seen_, 't'); }
    std::string passes_;
    u32 ticks_seen_ = 0;

    // Link play from the step after the link set-up (which finds no link
    // here) on: this machine master or follower of `machines`, over an IPX
    // network whose 31 listen buffers the driver holds, so nothing arrives.
    void start_link_play(bool master, u32 machines) {
        at_cd_start = [master, machines] {  // right after the set-up
            wr32(link_play, 1);
            wr32(link_mode, 0);
            wr32(link_is_master, master ? 1 : 0);
            wr32(link_machine_count, machines);
            for (u32 n = 0; n < 32; n++) {
                const u32 b = 0x90000 + IpxBuffer_size * n;
                wr32(ipx_buffers + 4 * n, b);
                wr8(b + IpxBuffer_in_use, n == 0 ? 0 : 0xFF);
            }
        };
    }
};

TEST_F(MainLoop, StartupOrderValuesAndQuitFadeShutdown) {
    wr32(gravity, 0);
    u32 gravity_at_setup = 0;
    u32 setup_reads = 0, timer_at_graphics = 99;
    setup_file_at_each_load([&](std::vector<u8>& file) {
        if (++setup_reads == 1) {  // the set-up file, after the start-up defaults, picks Mode X
            gravity_at_setup = rd32(gravity);
            file[saved_display_mode - GameSetupBlock] = 1;
        } else {  // read again as the last step of the graphics
            timer_at_graphics = rd32(timer_ticks);
        }
    });
    for (u32 i = 0; i < 1024; i++) {
        wr8(ScenePalette + i, 0x3F);
        wr8(working_palette + i, 0x3F);
    }
    wr32(data_path, 0xABCD);
    // EBX = 1 and EDX = 8 held over the middle steps (both round state
    // resets among them) up to the film draw, which leaves EDX = the film
    // drawn: the film drawn from nine values below shows EDX still 8 there.
    mark_sound_start();
    // The palette shown at level 0; a quit fade has been started and is
    // black, so the loop ends at once.
    wr32(fade_level, 0);
    wr32(fade_target, 0x77);
    wr32(fade_mode, 1);
    watch_display();
    u32 retraces_at_black = 0;
    DisplayWatch::on_load = [&] { retraces_at_black = DisplayWatch::retraces; };
    u32 status = run_main();

    // Each run of DAC loads as one step.
    std::vector<u32> trace;
    for (u32 a : S::trace)
        if (a != kDacLoad || trace.empty() || trace.back() != kDacLoad) trace.push_back(a);
    EXPECT_EQ(std::vector<u32>(trace.begin(), trace.begin() + (long)kStartup.size()), kStartup);
    EXPECT_EQ(DisplayWatch::retraces - retraces_at_black, 25u);  // the settle step's, after the black palette
    for (u32 i = 0; i < 256; i++) ASSERT_EQ(g_dac[i][0] | g_dac[i][1] | g_dac[i][2], 0) << i;
    // The shutdown's steps are all called directly, out of the trace's
    // sight; what shows of them is the CD left stopped and silent.
    ASSERT_FALSE(cd_log.empty());
    EXPECT_EQ(cd_log.back(), 's');  // the CD stopped at the end, silent
    EXPECT_EQ(rd32(cd_playing), 0u);
    EXPECT_EQ(cd_volume(), 0u);
    EXPECT_EQ(DisplayWatch::flips, 0u);  // left before any frame (in Mode X)
    EXPECT_EQ(rd32(demo_sign_phase), 0u);  // stepped by every frame
    EXPECT_EQ(gravity_at_setup, 61u);   // a start-up default
    // The film drawn from 0..8 (nine values) with the generator's last step.
    EXPECT_EQ(rd32(film_index), (9 * rd32(RandomGenerator_seed)) >> 16);
    EXPECT_LE(rd32(film_index), 8u);
    EXPECT_EQ(rate_at_sound, 10u);
    EXPECT_EQ(rd32(sample_rate_index), 7u);  // the graphics' default, before the set-up file is read again
    EXPECT_EQ(rd32(data_path), 0xABCDu);  // no such variable: kept
    EXPECT_EQ(timer_at_graphics, 0u);
    EXPECT_EQ(setup_reads, 2u);
    EXPECT_EQ(rd32(round_start_request), 1u);
    EXPECT_EQ(rd32(display_ready), 0u);
    EXPECT_EQ(rd32(round_intro_ticks), 1u);
    EXPECT_EQ(rd32(mouse_left), 1u);
    EXPECT_EQ(rd32(timer_ticks), 1u);
    EXPECT_EQ(rd32(tick), 0u);
    EXPECT_EQ(rd32(top_overlay_slide), 40u);
    // The blocking fade to level 0 asked with the scene palette as its
    // source: the level was there already, so the source is still set.
    EXPECT_EQ(rd32(fade_target), 0u);
    EXPECT_EQ(rd32(fade_source), ScenePalette);
    EXPECT_EQ(rd8(ScenePalette + 703), 0);
    EXPECT_EQ(rd8(ScenePalette + 704), 0x3F);
    EXPECT_EQ(rd8(working_palette + 1023), 0);  // the settle step cleared all of it
    EXPECT_EQ(tap_.console, "mode 1\r\n");
    EXPECT_EQ(status, 8u);
    EXPECT_EQ(R.ESP, kStackTop);
}

TEST_F(MainLoop, DataPathFromTheEnvironment) {
    put_string(data_path_variable, "MOXELCD");
    wr32(fade_mode, 1);  // a quit fade at black: the loop ends at once
    run_main();
    EXPECT_EQ(get_string(rd32(data_path)), "D:");
}

TEST_F(MainLoop, OwedTicksRunBeforeOneFrameAndTabPQuits) {
    mode_x();
    std::vector<std::pair<u32, u32>> seen;  // tick and tick_target at each frame
    int frames = 0;
    watch_frames([&] {
        seen.push_back({rd32(tick), rd32(tick_target)});
        wr32(timer_ticks, rd32(timer_ticks) + 3);  // three ticks owed by the next pass
        if (++frames == 2) wr8(KeyStateTable + kTab, 1), wr8(KeyStateTable + kP, 1);
    });
    run_main();
    // The first pass owes one tick (clock 1, logic 0).  Tab+P, pressed
    // during the second frame, reaches the snapshot in the third pass and
    // ends the fourth at its top.
    EXPECT_EQ(passes(), "tftttftttf");
    // Each pass runs up to the target it set before its ticks.
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{1, 1}, {4, 4}, {7, 7}}));
    EXPECT_EQ(rd32(tick), 7u);
}

TEST_F(MainLoop, FirstTickStartsTheRoundIntro) {
    mode_x();
    watch_frames([] { wr8(KeySnapshot + kAlt, 1), wr8(KeySnapshot + kP, 1); });
    wr32(forced_theme, 0xFFFFFFFF);
    run_main();
    EXPECT_EQ(passes(), "tf");
    EXPECT_EQ(seeds.size(), 1u);  // the round's first landscape
    EXPECT_EQ(rd32(round_start_request), 0u);
}

TEST_F(MainLoop, LinkTargetNotAheadEndsWithStatusOne) {
    // A master alone whose previous record lies so far up that the clock's
    // hold wraps its new tick round to 0: the pass's target is not above
    // the logic tick, and the main loop ends the game itself.
    start_link_play(true, 1);
    mode_x();
    watch_frames();
    wr32(link_master_machine, 0);
    wr32(link_records, 0xFFFFFF01);
    EXPECT_EQ(run_until_exit(mxls_405e1e), 1);
    EXPECT_EQ(rd32(link_records), 0u);
    EXPECT_EQ(rd32(link_clock_holds), 1u);
    EXPECT_EQ(rd32(link_play), 0u);  // closed on the way out
    EXPECT_EQ(passes(), "");
}

TEST_F(MainLoop, LinkPlayFollowsTheRecordTick) {
    start_link_play(false, 1);
    wr32(link_master_machine, 1);
    wr32(link_records + 13, 5);
    mode_x();
    watch_frames([] { wr8(KeySnapshot + kAlt, 1), wr8(KeySnapshot + kP, 1); });
    run_main();
    EXPECT_EQ(passes(), "tttttf");
    EXPECT_EQ(rd32(timer_ticks), 5u);  // the master's clock
}

TEST_F(MainLoop, KeySnapshotTabReadsAsAltAndM) {
    for (u32 i = 0; i < 256; i++) wr8(KeyStateTable + i, (u8)(i % 3 == 0));
    wr8(KeyStateTable + kTab, 1);
    wr8(KeyStateTable + kAlt, 0);
    wr8(KeyStateTable + kM, 0);
    R.EDX = 0xD00D;
    call_guest(mxls_406054);
    EXPECT_EQ(R.EAX, 256u);
    EXPECT_EQ(R.EDX, 0xD00Du);
    for (u32 i = 0; i < 256; i++) {
        u8 want = i == kAlt || i == kM ? 1 : rd8(KeyStateTable + i);
        EXPECT_EQ(rd8(KeySnapshot + i), want) << i;
    }
    EXPECT_EQ(rd8(KeyStateTable + kAlt), 0);

    wr8(KeyStateTable + kTab, 0);
    call_guest(mxls_406054);
    EXPECT_EQ(rd8(KeySnapshot + kAlt), 0);
    EXPECT_EQ(rd8(KeySnapshot + kM), 0);
}

TEST_F(MainLoop, SeedUsesTheLowWordTwice) {
    wr32(link_play, 1);
    wr32(link_shared_seed, 0x1234ABCD);  // the seed the machines agreed on
    R.EDX = 0xD00D;
    call_guest(mxls_405b73);
    // Seed and addend both 0xABCD; the random name's eleven draws (ten
    // digits and the length) have moved the seed on from there since.
    u32 seed = 0xABCD;
    for (int i = 0; i < 11; i++) seed = (seed * 25173u + 0xABCDu + 13849u) & 0xFFFF;
    EXPECT_EQ(rd32(RandomGenerator_seed), seed);
    EXPECT_EQ(rd32(RandomGenerator_addend), 0xABCDu);
    EXPECT_EQ(R.EDX, 0xD00Du);
    EXPECT_TRUE(S::trace.empty());  // the seed's and the name's routines are called directly
    const std::string name = read_name();  // a random name of 5 to 10 digits
    EXPECT_GE(name.size(), 5u);
    EXPECT_LE(name.size(), 10u);
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
}

TEST_F(MainLoop, CriticalErrorAnswers) {
    for (auto [in, want] : {std::pair<u32, u32>{0x0000, 2}, {0x0FFF, 2}, {0x1000, 0}, {0x8000, 0}, {0xF0FF, 0}}) {
        push32(R.CS);
        push32(0x1234);  // far return address
        R.EAX = in;
        u32 esp = R.ESP;
        add_function(0x40609B, mxls_40609b);
        rt_jump_ind(0x40609B);
        EXPECT_EQ(R.EAX, want) << std::hex << in;
        EXPECT_EQ(R.ESP, esp + 8);
    }
}

// The replay pacing: a restore 300 ticks back is played again at the
// clock's pace with a frame after each step, and not caught up afterwards.
TEST_F(MainLoop, ReplayRestorePlaysTheTicksAgainAtClockPace) {
    wr32(display_mode, 1);  // Mode X: each frame ends with its page flip
    std::vector<u32> frame_ticks;
    watch_frames([&] { frame_ticks.push_back(rd32(tick)); });
    start_clock();
    wr32(tick_high_water, 1000);
    wr32(tick, 700);  // just restored
    wr32(tick_target, 1000);
    wr32(timer_ticks, 1000);
    wr32(music_countdown, 1000);  // counted down once by every logic tick
    u64 start = SteppingClock::now;
    call_guest(mxls_405da3);
    double seconds = (SteppingClock::now - start) / 1e6;
    EXPECT_EQ(rd32(tick), 1000u);
    EXPECT_EQ(rd32(timer_ticks), 1000u);
    EXPECT_EQ(rd32(tick_high_water), 1000u);
    EXPECT_NEAR(seconds, 300 / 50.08, 0.3);
    ASSERT_GE(frame_ticks.size(), 250u);  // about one frame per tick
    EXPECT_EQ(frame_ticks.back(), 1000u);
    EXPECT_EQ(rd32(music_countdown), 700u);  // 300 logic ticks
}

TEST_F(MainLoop, PacingOnlyRaisesTheHighWater) {
    wr32(tick_high_water, 10);
    wr32(tick, 12);
    wr32(timer_ticks, 40);
    call_guest(mxls_405da3);
    EXPECT_EQ(rd32(tick_high_water), 12u);
    EXPECT_EQ(rd32(timer_ticks), 40u);
    EXPECT_TRUE(S::trace.empty());
}

TEST_F(MainLoop, ClockBelowTheLogicTickIsRaisedAndWaitedFor) {
    mode_x();
    int frames = 0;
    u32 logic_at_first_frame = 0, target_of_second_pass = 0;
    // During the first frame a saved clock put back, below the logic tick.
    // The game's timer adds 45511/65536 of a tick per interrupt; the phase
    // the start-up's retrace waits left is set to a known one: the next
    // interrupt, a whole period from here, completes a tick and the one
    // after it does not, so the pass has time before the clock moves on.
    watch_frames([&] {
        if (++frames == 1) {
            logic_at_first_frame = rd32(tick);
            wr32(timer_ticks, 0);
            wr32(tick_fraction, 65536 - 45511);
            rt_irq_init();
        }
        if (frames == 2) {
            target_of_second_pass = rd32(tick_target);
            wr8(KeySnapshot + kAlt, 1);
            wr8(KeySnapshot + kP, 1);
        }
    });
    start_clock();
    run_main();
    // The second pass runs one tick: the clock raised to the logic tick,
    // then one tick of the clock.
    ASSERT_GE(logic_at_first_frame, 1u);
    EXPECT_EQ(passes(), std::string(logic_at_first_frame, 't') + "ftf");
    EXPECT_EQ(target_of_second_pass, logic_at_first_frame + 1);
}
