// Channel 0 of the interval timer.  Every mode behaves as a rate generator
// loaded low byte then high byte; the count runs from the host clock.
#include "pc/pit/pit.h"

#include "host/host.h"
#include "runtime/rt.h"

u32 g_pit_div = 65536;

// The counter's reading state.
static u64 g_pit_epoch = 0;   // host time (us) when the count last restarted
static u16 g_pit_latch = 0;
static u8 g_pit_latched = 0;  // 1 while a latched count waits to be read
static u8 g_pit_read_hi = 0;  // 1 when the next read of port 40h is the high byte
static u8 g_pit_lohi = 0;     // 1 when the next write to port 40h is the high byte

static u32 divisor() { return g_pit_div ? g_pit_div : 65536u; }

void pit_init() {
    g_pit_div = 65536;
    g_pit_epoch = host_time_us();
    g_pit_latched = 0;
    g_pit_read_hi = 0;
    g_pit_lohi = 0;
}

u32 pit_irq0_period_us() { return (u32)((u64)divisor() * 1000000u / PIT_CLOCK_HZ); }

// The count as the counter holds it now, from divisor down to 1.
static u16 running_count() {
    u64 elapsed = host_time_us() - g_pit_epoch;
    u64 d = divisor();
    return (u16)(d - (elapsed * PIT_CLOCK_HZ / 1000000u) % d);
}

static void pit_port_out(u16 port, u8 v) {
    if (port == 0x40) {
        if (!g_pit_lohi) {
            g_pit_div = (g_pit_div & 0xFF00u) | v;
            g_pit_lohi = 1;
        } else {
            u32 d = ((u32)v << 8) | (g_pit_div & 0xFFu);
            g_pit_div = d ? d : 65536u;
            g_pit_epoch = host_time_us();
            g_pit_lohi = 0;
            rt_trace("PIT channel 0 divisor %u (%.2f Hz)", g_pit_div, 1193182.0 / g_pit_div);
        }
    } else if (port == 0x43 && v < 0x40) {
        if (v & 0x30) {
            g_pit_lohi = 0;
        } else {
            g_pit_latch = running_count();
            g_pit_latched = 1;
            g_pit_read_hi = 0;
        }
    }
}

static u8 pit_port_in(u16 port) {
    if (port != 0x40) return 0;
    u16 count = g_pit_latched ? g_pit_latch : running_count();
    if (!g_pit_read_hi) {
        g_pit_read_hi = 1;
        return (u8)count;
    }
    g_pit_read_hi = 0;
    g_pit_latched = 0;
    return (u8)(count >> 8);
}

[[maybe_unused]] static const bool ports_registered = rt_ports_register(0x40, 0x43, pit_port_in, pit_port_out);

// The timer's channel 0 sets the rate of IRQ 0.
[[maybe_unused]] static const bool timer_registered = rt_timer_register([]() -> u64 { return pit_irq0_period_us(); });
