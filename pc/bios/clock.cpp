// The BIOS data area, the BIOS tick count and the clock services of
// int 1Ah and int 15h.
#include <time.h>

#include "host/host.h"
#include "pc/bios/bios.h"
#include "runtime/rt.h"

// The virtual wall clock's origin: the host time of the first query.
static u64 g_clock_origin = 0;
// Clearing this flag alone restarts the clock: the old origin is overwritten at the next query
// before it is used.
static bool g_clock_started = false;

void bios_clock_restart() { g_clock_started = false; }

void bios_wall_time(struct tm* out) {
    if (!rt_fixed_clock) {
        time_t t = time(nullptr);
        localtime_r(&t, out);
        return;
    }
    u64 now = host_time_us();
    if (!g_clock_started) {
        g_clock_origin = now;
        g_clock_started = true;
    }
    // 43200 s puts the first query at noon. Twelve hours later s is 86400, so day becomes 1 and
    // tod 0: midnight on the 16th.
    u64 s = (now - g_clock_origin) / 1000000u + 43200u;
    u64 day = s / 86400u, tod = s % 86400u;
    *out = tm{};
    out->tm_sec = (int)(tod % 60);
    out->tm_min = (int)(tod / 60 % 60);
    out->tm_hour = (int)(tod / 3600);
    out->tm_mday = (int)(15 + day);
    out->tm_mon = 5;
    out->tm_year = 95;
    // Day 0 gives 4, Thursday; day 3 gives 7 % 7 = 0, Sunday.
    out->tm_wday = (int)((day + 4) % 7);
}

void bios_init() {
    // Clearing comes first, so the fields not set below, the midnight flag among them, start at
    // zero.
    guest_fill(0x400, 0, 0x100);
    wr16(BDA_EQUIPMENT, 0x0021);
    wr16(BDA_MEMORY_KB, 640);
    wr8(BDA_VIDEO_MODE, 0x03);
    wr16(BDA_COLUMNS, 80);
    wr16(BDA_CRTC_PORT, 0x3D4);
    struct tm now;
    bios_wall_time(&now);
    u64 seconds = (u64)now.tm_hour * 3600u + (u64)now.tm_min * 60u + (u64)now.tm_sec;
    // 1193180 / 65536 is about 18.2 ticks a second, so noon becomes 786520. The product needs 64
    // bits: at noon it already exceeds 51 billion.
    wr32(BDA_TICKS, (u32)(seconds * 1193180u / 65536u));
    wr8(BDA_ROWS, 24);
}

void bios_tick() {
    u32 t = rd32(BDA_TICKS) + 1;
    // The stored count stays below 1573040. The flag remains set until int 1Ah function 00h reads
    // it.
    if (t >= BIOS_TICKS_PER_DAY) {
        t = 0;
        wr8(BDA_MIDNIGHT, 1);
    }
    wr32(BDA_TICKS, t);
}

static u8 bcd(int v) { return (u8)((v / 10 % 10) << 4 | v % 10); }

void bios_int1a() {
    static u32 last_ticks = 0;
    static int repeats = 0;
    switch (hi8(R.EAX)) {
    case 0x00: {
        u32 t = rd32(BDA_TICKS);
        // The count has not moved since the last call. The number of such calls in a row goes to
        // rt_clock_wait, and the count is read again because it may have advanced meanwhile.
        if (t == last_ticks) {
            rt_clock_wait(++repeats);
            t = rd32(BDA_TICKS);
        } else {
            repeats = 0;
        }
        last_ticks = t;
        set_lo16(R.ECX, (u16)(t >> 16));
        set_lo16(R.EDX, (u16)t);
        // The flag is cleared as soon as it is read, so one wrap past midnight is reported once.
        set_lo8(R.EAX, rd8(BDA_MIDNIGHT));
        wr8(BDA_MIDNIGHT, 0);
        break;
    }
    case 0x02: {
        struct tm now;
        bios_wall_time(&now);
        set_hi8(R.ECX, bcd(now.tm_hour));
        set_lo8(R.ECX, bcd(now.tm_min));
        set_hi8(R.EDX, bcd(now.tm_sec));
        set_lo8(R.EDX, 0);
        R.CF = 0;
        break;
    }
    case 0x04: {
        struct tm now;
        bios_wall_time(&now);
        int year = now.tm_year + 1900;
        // 1995 gives CH = 19h and CL = 95h.
        set_hi8(R.ECX, bcd(year / 100));
        set_lo8(R.ECX, bcd(year % 100));
        set_hi8(R.EDX, bcd(now.tm_mon + 1));
        set_lo8(R.EDX, bcd(now.tm_mday));
        R.CF = 0;
        break;
    }
    default:
        break;
    }
}

void bios_int15() {
    switch (hi8(R.EAX)) {
    case 0x86: {
        u64 until = host_time_us() + (((u64)lo16(R.ECX) << 16) | lo16(R.EDX));
        while (host_time_us() < until) {
            // Polling inside the loop keeps the BIOS tick and the other polled devices running
            // while the guest is held here.
            rt_poll();
            host_sleep_us(500);
        }
        R.CF = 0;
        break;
    }
    case 0x88:
        set_lo16(R.EAX, 0);
        R.CF = 0;
        break;
    default:
        R.CF = 1;
        set_hi8(R.EAX, 0x86);
        break;
    }
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x15, bios_int15) &&
                                                         rt_int_register(0x1A, bios_int1a) &&
                                                         rt_poll_register(POLL_BIOS_TICK, 10, [] {
                                                             bios_tick();
                                                             return false;
                                                         });
