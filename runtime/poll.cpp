// The poll scheduler: stands in for the passage of time between guest
// instructions.  Translated code calls rt_poll when its budget runs out.
// What happens on a poll is the devices' own: each registers its steps.
#include "host/host.h"
#include "runtime/rt.h"

int rt_poll_budget = 1;
int rt_in_irq = 0;
volatile int g_paused = 0;
u64 g_next_tick, g_next_bios, g_next_frame, g_last_poll;
int g_irq0_pending = 0;
int g_polls_idle = 0;
u8 g_frame[640 * 480];
u32 g_pal[256];

u64 rt_host_time_us() { return host_time_us(); }

static constexpr u64 BIOS_TICK_US = 54925;
static constexpr u64 FRAME_US = 14286;

namespace {

// The registered steps, kept sorted by rank; zero-initialised before any
// registration runs.
constexpr int MAX_POLL_STEPS = 8;
struct RankedStep {
    int rank;
    PollStep step;
};
struct StepList {
    RankedStep steps[MAX_POLL_STEPS];
    int count;
};
StepList poll_steps[POLL_STAGES];
TimerPeriod timer_period;
FrameSource frame_source;

// Runs every step of a stage; true when one of them returned true.
bool run_steps(PollStage stage) {
    bool any = false;
    const StepList& list = poll_steps[stage];
    for (int i = 0; i < list.count; i++) any |= list.steps[i].step();
    return any;
}

u64 irq0_period_us() { return timer_period ? timer_period() : BIOS_TICK_US; }

}  // namespace

bool rt_poll_register(PollStage stage, int rank, PollStep step) {
    StepList& list = poll_steps[stage];
    if (list.count == MAX_POLL_STEPS) rt_fatal("too many poll steps");
    int i = list.count++;
    for (; i > 0 && list.steps[i - 1].rank > rank; i--) list.steps[i] = list.steps[i - 1];
    list.steps[i] = {rank, step};
    return true;
}

bool rt_timer_register(TimerPeriod irq0_period) {
    timer_period = irq0_period;
    return true;
}

bool rt_frame_register(FrameSource render) {
    frame_source = render;
    return true;
}

void rt_set_paused(int paused) { g_paused = paused; }

void rt_irq_init() {
    u64 now = host_time_us();
    g_next_tick = now + irq0_period_us();
    g_next_bios = now + BIOS_TICK_US;
    g_next_frame = now;
    g_last_poll = now;
}

static bool deliver_timer() {
    if (g_irq0_pending <= 0) return false;
    g_irq0_pending--;
    u32 h = rt_pm_vector(8);
    if (!h) return false;
    RtInIrq guard;
    rt_call_guest_interrupt(h);
    return true;
}

void rt_poll() {
    rt_poll_budget = 4000;
    if (rt_in_irq > 0) return;
    u64 now = host_time_us();

    while (g_paused && !host_should_quit()) {
        host_sleep_us(10000);
        now = host_time_us();
        g_next_frame = g_next_bios = g_next_tick = now;
    }

    if (host_should_quit()) {
        if (rt_verbose >= 1) rt_dump_guest("at exit");
        rt_exit_process(0);
    }

    while (now >= g_next_bios) {
        run_steps(POLL_BIOS_TICK);
        g_next_bios += BIOS_TICK_US;
        if (now > g_next_bios + 1000000u) g_next_bios = now + BIOS_TICK_US;
    }

    if (now >= g_next_tick) {
        u64 p = irq0_period_us();
        while (now >= g_next_tick && g_irq0_pending < 8) {
            g_irq0_pending++;
            g_next_tick += p;
        }
        if (now > g_next_tick + 200000u) g_next_tick = now + p;
    }

    bool delivered = false;
    if (R.IF) {
        delivered |= deliver_timer();
        delivered |= run_steps(POLL_INTERRUPT);
    }

    run_steps(POLL_DEVICE);

    if (now >= g_next_frame) {
        int width = 0, height = 0;
        if (frame_source && frame_source(g_frame, &width, &height, g_pal))
            host_present(g_frame, width, height, g_pal);
        g_next_frame = (now > g_next_frame + 114286u ? now : g_next_frame) + FRAME_US;
    } else if (!delivered) {
        if (now > g_last_poll + 199) {
            g_last_poll = now;
            return;
        }
        if (g_polls_idle++ < 50) {
            g_last_poll = now;
            return;
        }
        u64 wake = g_next_tick < g_next_frame ? g_next_tick : g_next_frame;
        if (wake > now + 1500) {
            u64 gap = wake - now;
            host_sleep_us(gap < 4501 ? (u32)(gap - 500) : 4000u);
        }
    }
    g_polls_idle = 0;
    g_last_poll = now;
}

void rt_clock_wait(int n) {
    if (n < 8 || rt_in_irq > 0) return;
    u64 now = host_time_us();
    u64 wake = g_next_tick;
    if (g_next_frame < wake) wake = g_next_frame;
    if (g_next_bios < wake) wake = g_next_bios;
    if (wake > now + 200) {
        u64 gap = wake - now;
        host_sleep_us(gap < 2000 ? (u32)gap : 2000u);
    }
    rt_poll();
}
