// The poll scheduler, driven by a virtual host clock.
#include "pc/pit/pit.h"
#include "tests/guest_fixture.h"

namespace {

int g_timer_calls;
void timer_handler() {
    g_timer_calls++;
    IRET();
}

class Poll : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        pit_init();  // the timer at its power-on rate, whatever an earlier test set
        set_table({{0x401000, timer_handler}});
        g_timer_calls = 0;
        g_irq0_pending = 0;
        g_polls_idle = 0;
        g_paused = 0;
        rt_irq_init();
    }
    void poll() {
        rt_poll_budget = 1;
        poll_tick();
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

}  // namespace
