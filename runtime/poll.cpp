// The poll scheduler: stands in for the passage of time between guest
// instructions.  Translated code calls rt_poll when its budget runs out.
#include "host/host.h"
#include "pc/audio/mixer.h"
#include "pc/bios/bios.h"
#include "pc/kbd/kbd.h"
#include "pc/mouse/mouse.h"
#include "pc/pit/pit.h"
#include "pc/sb/sb.h"
#include "pc/vga/vga.h"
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
// Raised around every handler the scheduler delivers; lowered however the
// handler ends.
struct InIrq {
    InIrq() { rt_in_irq++; }
    ~InIrq() { rt_in_irq--; }
};
}  // namespace

void rt_set_paused(int paused) { g_paused = paused; }

void rt_irq_init() {
    u64 now = host_time_us();
    g_next_tick = now + pit_irq0_period_us();
    g_next_bios = now + BIOS_TICK_US;
    g_next_frame = now;
    g_last_poll = now;
}

static bool deliver_timer() {
    if (g_irq0_pending <= 0) return false;
    g_irq0_pending--;
    u32 h = rt_pm_vector(8);
    if (!h) return false;
    InIrq guard;
    rt_call_guest_interrupt(h);
    return true;
}

static bool deliver_sound() {
    if (!sb_irq_take()) return false;
    int s = sb_irq();
    int k = s >= 8 ? 1 : 0;
    int masked = (g_pic_mask[k] >> (s & 7)) & 1;
    u32 h = rt_pm_vector((u8)(s < 8 ? 8 + s : 0x70 + s - 8));
    if (rt_verbose >= 3) rt_log("sb irq: masked %d vector %08x if %d", masked, h, R.IF);
    if (masked || !h) return false;
    g_pic_isr[k] |= (u8)(1u << (s & 7));
    if (k == 1) g_pic_isr[0] |= 4;
    InIrq guard;
    rt_call_guest_interrupt(h);
    return true;
}

static bool deliver_keyboard() {
    if (!kbd_irq_pending()) return false;
    InIrq guard;
    u32 h = rt_pm_vector(9);
    if (h) rt_call_guest_interrupt(h);
    else kbd_irq_ack();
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
        bios_tick();
        g_next_bios += BIOS_TICK_US;
        if (now > g_next_bios + 1000000u) g_next_bios = now + BIOS_TICK_US;
    }

    if (now >= g_next_tick) {
        u64 p = pit_irq0_period_us();
        while (now >= g_next_tick && g_irq0_pending < 8) {
            g_irq0_pending++;
            g_next_tick += p;
        }
        if (now > g_next_tick + 200000u) g_next_tick = now + p;
    }

    bool delivered = false;
    if (R.IF) {
        delivered |= deliver_timer();
        delivered |= deliver_sound();
        delivered |= mouse_poll_handler() != 0;
        delivered |= deliver_keyboard();
    }

    audio_poll();

    if (now >= g_next_frame) {
        int width = 0, height = 0;
        if (vga_render(g_frame, &width, &height, g_pal)) host_present(g_frame, width, height, g_pal);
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
