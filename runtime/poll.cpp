// The poll scheduler: stands in for the passage of time between guest
// instructions.  Translated code calls rt_poll when its budget runs out.
// What happens on a poll is the devices' own: each registers its steps.
#include "host/host.h"
#include "runtime/rt.h"

int rt_poll_budget = 1;
int rt_in_irq = 0;
std::atomic<int> g_paused{0};
u64 g_next_tick, g_next_bios, g_next_frame, g_last_poll;
int g_irq0_pending = 0;
int g_polls_idle = 0;
u32 rt_guest_io = 0;
int rt_in_service = 0;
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

constexpr int MAX_WAKE_SOURCES = 4;
WakeSource wake_sources[MAX_WAKE_SOURCES];
int wake_source_count;

// What the guest's own code has to go on at a poll: where it polls (the
// native return address of the poll), its registers and flags, and the top
// of its stack (its locals and the saved registers of the function that
// polls).
constexpr u32 VIEW_STACK_BYTES = 64;
struct GuestView {
    const void* site;
    u32 regs[8];
    u32 eflags;
    u32 fpu_top;
    u64 st0;
    u16 segs[6];
    u16 fcw, fsw;
    u8 stack[VIEW_STACK_BYTES];
    bool operator==(const GuestView&) const = default;
};

GuestView guest_view(const void* site) {
    GuestView v{};
    v.site = site;
    const u32 regs[8] = {R.EAX, R.ECX, R.EDX, R.EBX, R.ESP, R.EBP, R.ESI, R.EDI};
    memcpy(v.regs, regs, sizeof regs);
    v.eflags = rt_get_eflags();
    v.fpu_top = R.TOP;
    memcpy(&v.st0, &R.ST[R.TOP & 7], sizeof v.st0);
    const u16 segs[6] = {R.ES, R.CS, R.SS, R.DS, R.FS, R.GS};
    memcpy(v.segs, segs, sizeof segs);
    v.fcw = R.FCW;
    v.fsw = R.FSW;
    if (M && R.ESP <= GUEST_MEM_SIZE - VIEW_STACK_BYTES) memcpy(v.stack, M + R.ESP, VIEW_STACK_BYTES);
    return v;
}

// The previous poll of the program's own code, for the waiting rule.
struct LastPoll {
    bool valid;
    bool left_alone;  // nothing was delivered at it and the BIOS clock did not tick
    u32 io;           // rt_guest_io when it ended
    GuestView view;
};
LastPoll last_poll;

// Whether the waiting rule can hold at this poll at all: the program's own
// code polls, takes interrupts and has a timer handler.
bool may_only_wait() { return rt_in_service == 0 && R.IF && rt_pm_vector(8) != 0; }

// Whether the guest's code, polling in `view`, only waits (see rt.h).
bool guest_only_waits(const GuestView& view) {
    return last_poll.valid && last_poll.left_alone && last_poll.io == rt_guest_io && last_poll.view == view;
}

// What one pass of a poll did.
struct PassResult {
    bool delivered;  // an interrupt reached the guest
    bool bios_tick;  // the BIOS clock ticked (the guest's memory changed)
    bool frame;      // a frame was due
};

// The host time of the next event that can change what a waiting guest
// sees, or of a device's own need.
u64 next_event(u64 now) {
    u64 wake = g_next_tick;
    if (g_next_bios < wake) wake = g_next_bios;
    if (g_next_frame < wake) wake = g_next_frame;
    for (int i = 0; i < wake_source_count; i++) {
        u64 need = wake_sources[i](now);
        if (need < wake) wake = need;
    }
    return wake;
}

}  // namespace

bool rt_wake_register(WakeSource next_need) {
    if (wake_source_count == MAX_WAKE_SOURCES) rt_fatal("too many wake sources");
    wake_sources[wake_source_count++] = next_need;
    return true;
}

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
    // A program starts (or goes on after its child): its own code runs.
    rt_in_service = 0;
    last_poll.valid = false;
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

// One pass of a poll at `now` (moved on by a pause): pause, quit, the
// clocks, delivery, the devices and the frame.
static PassResult poll_pass(u64& now) {
    PassResult pass{};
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
        pass.bios_tick = true;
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

    if (R.IF) {
        pass.delivered |= deliver_timer();
        pass.delivered |= run_steps(POLL_INTERRUPT);
    }

    run_steps(POLL_DEVICE);

    if (now >= g_next_frame) {
        pass.frame = true;
        int width = 0, height = 0;
        if (frame_source && frame_source(g_frame, &width, &height, g_pal))
            host_present(g_frame, width, height, g_pal);
        g_next_frame = (now > g_next_frame + 114286u ? now : g_next_frame) + FRAME_US;
    }
    return pass;
}

// A guest that only waits: sleeps until the next event, passes at it, and
// goes on so until something reaches the guest (or nothing is left to wait
// for).
static void wait_for_event(u64& now, PassResult& pass) {
    while (!pass.delivered && !pass.bios_tick) {
        u64 wake = next_event(now);
        if (wake <= now) return;
        host_sleep_until_us(wake);
        now = host_time_us();
        pass = poll_pass(now);
    }
}

// The rule for a quick idle poll (nothing delivered, no frame): true when
// the poll ends here with the idle count as it is; false when it came to
// the sleep decision (after a sleep or not).
static bool idle_poll(u64 now) {
    if (now > g_last_poll + 199) return true;
    if (g_polls_idle++ < 50) return true;
    u64 wake = g_next_tick < g_next_frame ? g_next_tick : g_next_frame;
    if (wake > now + 1500) {
        u64 gap = wake - now;
        host_sleep_us(gap < 4501 ? (u32)(gap - 500) : 4000u);
    }
    return false;
}

void rt_poll() {
    rt_poll_budget = 4000;
    if (rt_in_irq > 0) return;
    const bool watched = may_only_wait();
    GuestView view;
    if (watched) view = guest_view(__builtin_return_address(0));
    const bool only_waits = watched && guest_only_waits(view);
    u64 now = host_time_us();
    PassResult pass = poll_pass(now);

    bool keep_idle_count = false;
    if (only_waits && !pass.delivered && !pass.bios_tick) wait_for_event(now, pass);
    else if (!pass.frame && !pass.delivered) keep_idle_count = idle_poll(now);
    if (!keep_idle_count) g_polls_idle = 0;
    g_last_poll = now;

    last_poll.valid = watched;
    if (!watched) return;
    last_poll.left_alone = !pass.delivered && !pass.bios_tick;
    last_poll.io = rt_guest_io;
    last_poll.view = view;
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
