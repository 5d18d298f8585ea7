// The poll scheduler, driven by a virtual host clock.
#include "pc/pit/pit.h"
#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"

namespace {

// What reached the guest and the host, in order: 't' a timer interrupt, 'f'
// a frame, with the host time.
struct Event {
    char kind;
    u64 time;
};
std::vector<Event> g_events;

int g_timer_calls;
void timer_handler() {
    g_timer_calls++;
    g_events.push_back({'t', host_time_us()});
    IRET();
}

bool frame_source(u8*, int*, int*, u32*) {
    g_events.push_back({'f', host_time_us()});
    return false;
}

class Poll : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        pit_init();  // the timer at its power-on rate, whatever an earlier test set
        set_table({{0x401000, timer_handler}});
        rt_frame_register(frame_source);
        g_events.clear();
        g_timer_calls = 0;
        g_irq0_pending = 0;
        g_polls_idle = 0;
        g_paused = 0;
        rt_irq_init();
    }
    void TearDown() override {
        rt_frame_register([](u8* frame, int* width, int* height, u32* pal) {
            return vga_render(frame, width, height, pal) != 0;
        });
        GuestTest::TearDown();
    }
    void poll() {
        rt_poll_budget = 1;
        poll_tick();
    }
    // The game's timer rate (divisor 16546, 13,867 us), from now.
    static void game_timer_rate() {
        rt_out8(0x43, 0x36);
        rt_out8(0x40, 0xA2);
        rt_out8(0x40, 0x40);
        rt_irq_init();
    }
};

TEST_F(Poll, OneSecondStallQueuesEightTimerInterruptsAndCatchesUpTheBiosClock) {
    rt_set_pm_vector(8, 0x401000);
    u64 start_bios = g_next_bios;
    VirtualClock::now += 1000000;
    poll();
    EXPECT_EQ(g_timer_calls, 1);
    EXPECT_EQ(g_irq0_pending, 7);
    EXPECT_EQ(g_next_bios, start_bios + 18 * 54925);  // 18 ticks caught up
    for (int i = 0; i < 7; i++) poll();
    EXPECT_EQ(g_timer_calls, 8);
    poll();
    EXPECT_EQ(g_timer_calls, 8);
    EXPECT_EQ(rt_poll_budget, 4000);
}

TEST_F(Poll, LongStallsRestartTheClocksFromNow) {
    VirtualClock::now += 3000000;
    poll();
    u64 now = VirtualClock::now;
    EXPECT_EQ(g_next_bios, now + 54925);
    EXPECT_EQ(g_next_tick, now + 54925);
    EXPECT_EQ(g_irq0_pending, 7);  // 8 queued; without a handler one is dropped per poll
    poll();
    EXPECT_EQ(g_irq0_pending, 6);
}

TEST_F(Poll, InterruptsWaitWhileIfIsClear) {
    rt_set_pm_vector(8, 0x401000);
    R.IF = 0;
    VirtualClock::now += 500000;
    poll();
    poll();
    EXPECT_EQ(g_timer_calls, 0);
    EXPECT_EQ(g_irq0_pending, 8);
    R.IF = 1;
    poll();
    poll();
    EXPECT_EQ(g_timer_calls, 2);
}

TEST_F(Poll, InsideADeliveredHandlerOnlyTheBudgetIsReset) {
    rt_set_pm_vector(8, 0x401000);
    VirtualClock::now += 100000;
    rt_in_irq = 1;
    u64 next_frame = g_next_frame;
    poll();
    EXPECT_EQ(g_timer_calls, 0);
    EXPECT_EQ(g_irq0_pending, 0);
    EXPECT_EQ(g_next_frame, next_frame);
    EXPECT_EQ(rt_poll_budget, 4000);
    rt_in_irq = 0;
}

TEST_F(Poll, QuickIdlePollsSleepAfterFifty) {
    poll();  // the first frame is due at once
    u64 t0 = VirtualClock::now;
    for (int i = 0; i < 50; i++) {
        VirtualClock::now += 10;
        poll();
    }
    EXPECT_TRUE(VirtualClock::sleeps.empty());
    EXPECT_EQ(g_polls_idle, 50);
    VirtualClock::now += 10;
    poll();  // the 51st: next frame is about 13.8 ms away
    ASSERT_EQ(VirtualClock::sleeps.size(), 1u);
    EXPECT_EQ(VirtualClock::sleeps[0], 4000u);
    EXPECT_EQ(g_polls_idle, 0);
    EXPECT_EQ(g_last_poll, t0 + 510);

    // A poll 300 us after the previous idle one neither counts nor sleeps.
    VirtualClock::now += 300;
    poll();
    EXPECT_EQ(g_polls_idle, 0);
    EXPECT_EQ(VirtualClock::sleeps.size(), 1u);

    // Close to the next frame: sleep until 500 us before it.
    for (int i = 0; i < 50; i++) {
        VirtualClock::now += 10;
        poll();
    }
    VirtualClock::now = g_next_frame - 3000;
    g_last_poll = VirtualClock::now - 10;
    poll();
    ASSERT_EQ(VirtualClock::sleeps.size(), 2u);
    EXPECT_EQ(VirtualClock::sleeps[1], 2500u);
}

int g_unpause_after;
void sleep_then_unpause(u32 us) {
    VirtualClock::sleep(us);
    if (--g_unpause_after == 0) rt_set_paused(0);
}

TEST_F(Poll, PauseHoldsTheGuestAndRebasesTheClocks) {
    poll();
    g_host_hooks.sleep = sleep_then_unpause;
    g_unpause_after = 3;
    rt_set_paused(1);
    VirtualClock::now += 1000;
    poll();
    EXPECT_EQ(VirtualClock::sleeps.size(), 3u);
    EXPECT_EQ(VirtualClock::sleeps[0], 10000u);
    // One BIOS tick and one frame fell due at once after the pause.
    EXPECT_EQ(g_next_frame, VirtualClock::now + 14286);
    EXPECT_EQ(g_next_bios, VirtualClock::now + 54925);
}

TEST_F(Poll, ClockWaitThrottlesOnlyRepeatedReads) {
    poll();
    rt_poll_budget = 17;
    rt_clock_wait(7);
    EXPECT_TRUE(VirtualClock::sleeps.empty());
    EXPECT_EQ(rt_poll_budget, 17);
    rt_clock_wait(8);
    ASSERT_EQ(VirtualClock::sleeps.size(), 1u);
    EXPECT_LE(VirtualClock::sleeps[0], 2000u);
    EXPECT_EQ(rt_poll_budget, 4000);
}

TEST_F(Poll, QuitRequestEndsTheProgramWithCodeZero) {
    EXPECT_EXIT(
        {
            host_request_quit();
            int code = run_until_exit([] {
                poll_tick();
                rt_poll();
                RET();
            });
            _exit(code == 0 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

// A guest that only waits for its timer polls in one unchanging state; one
// that works changes a register between polls, 10 us apart.  Both see the
// same timer interrupts and frames in the same order; the waiting one sleeps
// from event to event and sees each at its due time, the working one at the
// first poll after it.
TEST_F(Poll, GuestThatOnlyWaitsSleepsUntilEachEventAndSeesItOnTime) {
    rt_set_pm_vector(8, 0x401000);
    auto run = [](bool waits) {
        VirtualClock::install();
        g_events.clear();
        g_irq0_pending = 0;
        game_timer_rate();
        const u64 start = VirtualClock::now;
        int polls = 0;
        while (VirtualClock::now < start + 200000 && polls < 100000) {
            guest_loop_pass(!waits, 10);
            polls++;
        }
        return polls;
    };
    run(false);
    std::vector<Event> working = g_events;
    EXPECT_FALSE(VirtualClock::sleeps.empty());  // the quick idle polls' own rule

    int waiting_polls = run(true);
    const u64 start = 1000000;
    ASSERT_GE(g_events.size(), working.size());  // the last poll slept past the end
    int timers = 0, frames = 0;
    for (size_t i = 0; i < working.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_events[i].kind, working[i].kind);
        u64 due = g_events[i].kind == 't' ? start + 13867 * (u64)++timers : start + 14286 * (u64)frames++;
        EXPECT_EQ(g_events[i].time, due);
        EXPECT_GE(working[i].time, due);
        EXPECT_LT(working[i].time, due + 10);
    }
    EXPECT_EQ(timers, 14);
    EXPECT_EQ(frames, 14);
    // After each interrupt and each BIOS tick: one poll that finds the
    // guest's state, one that finds it unchanged and sleeps through the
    // frames to the next.
    EXPECT_LE(waiting_polls, 2 * (timers + 3) + 2);
}

// The waiting rule holds only for the program's own code, with a timer
// handler and interrupts on, in a state that does not change and with
// nothing reaching outside its memory between two polls.  300 us between
// polls: the quick idle polls' rule never sleeps.
TEST_F(Poll, OnlyAGuestThatOnlyWaitsSleeps) {
    struct Case {
        const char* guest;
        void (*start)();        // once, before the polls
        void (*before_poll)();  // the guest's work between two polls
        bool sleeps;
    };
    auto nothing = [] {};
    auto timer_handler_set = [] { rt_set_pm_vector(8, 0x401000); };
    const Case cases[] = {
        {"only waits", timer_handler_set, nothing, true},
        {"changes a register", timer_handler_set, [] { R.ESI++; }, false},
        {"changes the top of its stack", timer_handler_set, [] { wr32(R.ESP + 60, rd32(R.ESP + 60) + 1); }, false},
        {"changes an x87 register", timer_handler_set, [] { R.ST[R.TOP & 7] += 1; }, false},
        {"reads a port", timer_handler_set, [] { rt_in8(0x61); }, false},
        {"calls a host service", timer_handler_set,
         [] {
             R.EAX = 0x0100;  // int 10h: cursor shape, no effect
             rt_int(0x10);
         },
         false},
        {"has no timer handler", nothing, nothing, false},
        {"keeps interrupts off",
         [] {
             rt_set_pm_vector(8, 0x401000);
             R.IF = 0;
         },
         nothing, false},
        {"waits inside a host service",
         [] {
             rt_set_pm_vector(8, 0x401000);
             rt_in_service = 1;
         },
         nothing, false},
        {"was started by a host service",
         [] {
             rt_set_pm_vector(8, 0x401000);
             rt_in_service = 1;
             rt_irq_init();  // the program's start
         },
         nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guest);
        VirtualClock::install();
        rt_set_pm_vector(8, 0);
        R.IF = 1;
        rt_irq_init();
        c.start();
        for (int i = 0; i < 100; i++) {
            VirtualClock::now += 300;
            c.before_poll();
            poll();
        }
        EXPECT_EQ(!VirtualClock::sleeps.empty(), c.sleeps);
        rt_in_service = 0;
    }
}

// A host service that waits polls the scheduler: its polls are not the
// program's, so the wait ends on time and not at the program's next event.
TEST_F(Poll, AServiceThatWaitsEndsOnTimeForAWaitingGuest) {
    rt_set_pm_vector(8, 0x401000);
    poll();
    poll();
    const u64 start = VirtualClock::now;
    R.EAX = 0x8600;  // int 15h: wait CX:DX = 3,000 us
    R.ECX = 0;
    R.EDX = 3000;
    rt_int(0x15);
    EXPECT_GE(VirtualClock::now, start + 3000);
    EXPECT_LE(VirtualClock::now, start + 3000 + 1000);
}

void sleep_then_quit(u32 us) {
    VirtualClock::sleep(us);
    host_request_quit();
}

// A quit asked for while the guest sleeps ends the program when it wakes, at
// the next event.
TEST_F(Poll, QuitAskedWhileAGuestWaitsEndsItAtTheNextEvent) {
    EXPECT_EXIT(
        {
            rt_set_pm_vector(8, 0x401000);
            g_host_hooks.sleep = sleep_then_quit;
            const u64 start = VirtualClock::now;
            int code = run_until_exit([] {
                for (;;) guest_loop_pass(false, 0);
            });
            _exit(code == 0 && VirtualClock::now == start + 14286 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

}  // namespace
