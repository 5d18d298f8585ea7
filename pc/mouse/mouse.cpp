// The mouse driver (int 33h, version 6.26) and the host side that feeds it.
//
// The host reports absolute positions as fractions of the driver's range or,
// once the guest placed the pointer itself (function 04h), relative motion.
// State shared with the main thread is guarded by host_lock; the few fields
// the game thread writes without the lock (range, relative and set flags,
// use flag) are atomics.
#include "pc/mouse/mouse.h"

#include <atomic>

#include "host/host.h"
#include "runtime/rt.h"

namespace {
// Ties host_lock to a scope, so early returns such as the one in mouse_move release it too.
struct HostLock {
    HostLock() { host_lock(); }
    ~HostLock() { host_unlock(); }
};

// A queued event holds no position; mouse_poll_handler reads the current one on delivery. events
// has one bit set, and buttons is the button state just after that change.
struct MouseEvent {
    u32 events;
    u32 buttons;
};

constexpr u32 EV_MOTION = 0x01;
constexpr int QUEUE_SIZE = 32;
}  // namespace

// Position as 1/65536 fractions of the range, in force while g_mouse_set is 0; 32768 is the
// middle. Otherwise g_mx and g_my hold it in guest units.
static i32 g_mfx = 32768, g_mfy = 32768;
static i32 g_mx = 320, g_my = 100;
static std::atomic<u8> g_mouse_set{0};
static std::atomic<u32> g_mouse_rel{0};
static std::atomic<i32> g_minx{0}, g_maxx{639}, g_miny{0}, g_maxy{199};
// Motion summed since function 0Bh last read and cleared it.
static i32 g_mdx = 0, g_mdy = 0;
static i32 g_mbuttons = 0;
static i32 g_press_count[3], g_press_x[3], g_press_y[3];
static i32 g_release_count[3], g_rel_x[3], g_rel_y[3];
static MouseEvent g_mq[QUEUE_SIZE];
static i32 g_mq_n = 0;
static u16 g_mh_mask = 0, g_mh_sel = 0;
static u32 g_mh_off = 0;
// Position at the last handler call or installation, from which the next call's motion is
// measured.
static i32 g_mh_lastx = 0, g_mh_lasty = 0;
static i32 g_mickx = 0, g_micky = 0;
static std::atomic<u32> g_mouse_used{0};
static u8 seen[64];

// One axis of the current position from the host's fraction of the range.
static i32 scale_axis(i32 lo, i32 hi, i32 frac) {
    // The range counts both ends, so 0 to 639 is 640 steps: 32768 gives 320 and 65535 gives 639,
    // never 640. The 64-bit product keeps wide ranges from overflowing.
    return (i32)(lo + ((i64)hi - lo + 1) * frac / 65536);
}

// The current position.  Callers hold host_lock.
static void position(i32* x, i32* y) {
    if (g_mouse_set) {
        *x = g_mx;
        *y = g_my;
        return;
    }
    *x = scale_axis(g_minx, g_maxx, g_mfx);
    *y = scale_axis(g_miny, g_maxy, g_mfy);
}

// Callers hold host_lock.
static void queue_event(u32 events, u32 buttons) {
    // Merges a run of motion into one entry, which loses nothing because entries carry no
    // position. Motion after a button event gets a new entry, so the order is kept.
    if (events == EV_MOTION && g_mq_n > 0 && g_mq[g_mq_n - 1].events == EV_MOTION) return;
    // A full queue drops its oldest entry to make room for the newest.
    if (g_mq_n == QUEUE_SIZE) {
        for (int i = 1; i < QUEUE_SIZE; i++) g_mq[i - 1] = g_mq[i];
        g_mq_n--;
    }
    g_mq[g_mq_n++] = {events, buttons};
}

static i32 clamp_to(i32 v, i32 lo, i32 hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// Works out the position before and after the update, so the motion counts come out in guest
// units. With the range 0 to 639, going from 32768 to 33792 moves x from 320 to 330 and adds 10;
// vertical motion counts double.
void mouse_move(int fx, int fy) {
    HostLock lock;
    if (g_mouse_rel) return;
    i32 ox, oy, nx, ny;
    position(&ox, &oy);
    g_mfx = clamp_to(fx, 0, 65535);
    g_mfy = clamp_to(fy, 0, 65535);
    // Must be cleared before the second position call, which would otherwise still return the
    // pointer placed by the guest.
    g_mouse_set = 0;
    position(&nx, &ny);
    g_mdx += nx - ox;
    g_mdy += 2 * (ny - oy);
    queue_event(EV_MOTION, (u32)g_mbuttons);
}

// The motion counts grow in either mode, but the pointer moves and an event is queued only in
// relative mode.
void mouse_motion(int dx, int dy) {
    HostLock lock;
    g_mdx += dx;
    g_mdy += dy;
    if (!g_mouse_rel) return;
    g_mx = clamp_to((i32)((i64)g_mx + dx), g_minx, g_maxx);
    g_my = clamp_to((i32)((i64)g_my + dy), g_miny, g_maxy);
    queue_event(EV_MOTION, (u32)g_mbuttons);
}

// Splits a change of several buttons into one event each, lowest bit first. Going from 0 to 3
// queues 02h with state 1, then 08h with state 3; releasing the right button later queues 10h.
void mouse_buttons(u32 buttons) {
    HostLock lock;
    i32 x, y;
    position(&x, &y);
    i32 state = g_mbuttons;
    for (int b = 0; b < 3; b++) {
        u32 bit = 1u << b;
        if (((u32)state ^ buttons) & bit) {
            bool press = buttons & bit;
            state ^= (i32)bit;
            if (press) {
                g_press_count[b]++;
                g_press_x[b] = x;
                g_press_y[b] = y;
            } else {
                g_release_count[b]++;
                g_rel_x[b] = x;
                g_rel_y[b] = y;
            }
            queue_event(press ? 2u << (2 * b) : 4u << (2 * b), (u32)state);
        }
    }
    g_mbuttons = (i32)buttons;
}

int mouse_relative() { return (int)g_mouse_rel.load(); }
int mouse_used() { return (int)g_mouse_used.load(); }
int mouse_used_swap(int used) { return (int)g_mouse_used.exchange((u32)used); }

static i32 sx16(u32 r) { return (i16)lo16(r); }

// Installs the event handler from CX, ES:EDX (functions 0Ch and 14h).
static void install_handler() {
    // Events queued before the installation are dropped, and motion is measured from the present
    // position, so the new handler sees nothing older than itself.
    HostLock lock;
    g_mh_mask = lo16(R.ECX);
    g_mh_sel = R.ES;
    g_mh_off = R.EDX;
    g_mq_n = 0;
    position(&g_mh_lastx, &g_mh_lasty);
    rt_trace("int 33h: event handler %04x:%08x mask %04x", g_mh_sel, g_mh_off, g_mh_mask);
}

// Sets one axis's range from CX and DX (functions 07h and 08h).
static void set_range(std::atomic<i32>& lo, std::atomic<i32>& hi) {
    i32 a = sx16(R.ECX), b = sx16(R.EDX);
    // scale_axis needs lo <= hi, so reversed limits are swapped.
    if (a > b) std::swap(a, b);
    lo = a;
    hi = b;
}

void bios_int33() {
    u16 ax = lo16(R.EAX);
    if (ax < 64 && !seen[ax]) {
        seen[ax] = 1;
        rt_trace("int 33h: first call of AX=%04x (BX=%04x CX=%04x DX=%04x)", ax, lo16(R.EBX), lo16(R.ECX),
                 lo16(R.EDX));
    }
    switch (ax) {
    // These calls read the mouse or install a handler, which is what mouse_used reports.
    case 0x03: case 0x05: case 0x06: case 0x0B: case 0x0C: case 0x14:
        g_mouse_used = 1;
        break;
    default:
        break;
    }
    switch (ax) {
    case 0x00:
    case 0x21:
        g_mh_mask = 0;
        g_mouse_rel = 0;
        g_mouse_set = 0;
        set_lo16(R.EAX, 0xFFFF);
        set_lo16(R.EBX, 2);
        g_minx = 0;
        g_maxx = 639;
        g_miny = 0;
        g_maxy = 199;
        break;
    case 0x01: case 0x02: case 0x0F: case 0x1A: case 0x1D:
        break;
    case 0x03: {
        HostLock lock;
        i32 x, y;
        position(&x, &y);
        set_lo16(R.ECX, (u16)x);
        set_lo16(R.EDX, (u16)y);
        set_lo16(R.EBX, (u16)g_mbuttons);
        break;
    }
    case 0x04: {
        HostLock lock;
        g_mx = sx16(R.ECX);
        g_my = sx16(R.EDX);
        i32 minx = g_minx, maxx = g_maxx, miny = g_miny, maxy = g_maxy;
        // Inverse of scale_axis, so that the pointer stays near this spot when a reset returns to
        // fractions: 320 in 0 to 639 gives 32768. A range of a single point leaves the fraction
        // alone.
        if (maxx > minx) g_mfx = (i32)(((i64)g_mx - minx) * 65536 / ((i64)maxx - minx + 1));
        if (maxy > miny) g_mfy = (i32)(((i64)g_my - miny) * 65536 / ((i64)maxy - miny + 1));
        g_mouse_set = 1;
        g_mouse_rel = 1;
        break;
    }
    case 0x05:
    case 0x06: {
        HostLock lock;
        // The remainder keeps any guest value inside the three-entry arrays. BX must be read here,
        // before it is overwritten with the count.
        int b = lo16(R.EBX) % 3;
        bool press = ax == 0x05;
        i32& count = press ? g_press_count[b] : g_release_count[b];
        set_lo16(R.EAX, (u16)g_mbuttons);
        set_lo16(R.ECX, (u16)(press ? g_press_x[b] : g_rel_x[b]));
        set_lo16(R.EDX, (u16)(press ? g_press_y[b] : g_rel_y[b]));
        set_lo16(R.EBX, (u16)count);
        // count is a reference, so this restarts the count for this button and direction only.
        count = 0;
        break;
    }
    case 0x07:
        set_range(g_minx, g_maxx);
        break;
    case 0x08:
        set_range(g_miny, g_maxy);
        break;
    case 0x0B: {
        HostLock lock;
        set_lo16(R.ECX, (u16)g_mdx);
        set_lo16(R.EDX, (u16)g_mdy);
        g_mdx = g_mdy = 0;
        break;
    }
    case 0x0C:
        install_handler();
        break;
    case 0x14: {
        // The old handler is saved first because install_handler overwrites it, and the registers
        // are changed afterwards because install_handler reads the new one from them.
        u16 mask = g_mh_mask, sel = g_mh_sel;
        u32 off = g_mh_off;
        install_handler();
        set_lo16(R.ECX, mask);
        R.EDX = off;
        rt_load_seg(0, sel);
        break;
    }
    case 0x24:
        set_lo16(R.EBX, 0x0626);
        set_lo16(R.ECX, 0x0400);
        break;
    default:
        rt_trace("int 33h AX=%04x", ax);
        break;
    }
}

namespace {
// Lowers the interrupt nesting however the handler ends.
struct InIrq {
    InIrq() { rt_in_irq++; }
    ~InIrq() { rt_in_irq--; }
};
}  // namespace

// Delivers at most one event per poll. Events ahead of it that the mask excludes are discarded;
// those behind it stay queued.
int mouse_poll_handler() {
    if (!g_mh_mask) return 0;
    MouseEvent ev{};
    bool found = false;
    i32 x, y;
    {
        // The lock covers only the queue and the position, and is released before guest code runs.
        HostLock lock;
        int taken = 0;
        while (taken < g_mq_n) {
            MouseEvent e = g_mq[taken++];
            if (e.events & g_mh_mask) {
                ev = e;
                found = true;
                break;
            }
        }
        for (int i = taken; i < g_mq_n; i++) g_mq[i - taken] = g_mq[i];
        g_mq_n -= taken;
        position(&x, &y);
    }
    if (!found) return 0;
    g_mickx += x - g_mh_lastx;
    g_micky += 2 * (y - g_mh_lasty);
    g_mh_lastx = x;
    g_mh_lasty = y;

    // The handler interrupts guest code at an arbitrary point, so the whole register file is put
    // back after the call.
    RegisterFile saved = R;
    u32 events = ev.events & g_mh_mask;
    R.EAX = events;
    R.EBX = ev.buttons;
    R.ECX = (u32)x;
    R.EDX = (u32)y;
    R.ESI = (u16)g_mickx;
    R.EDI = (u16)g_micky;
    R.IF = 0;
    // Builds the stack frame of a far call: the code selector, then an offset.
    push32(R.CS);
    push32(0xFFFFFFF0u);
    {
        InIrq guard;
        rt_call_ind(rt_sel_base(g_mh_sel) + g_mh_off);
    }
    rt_trace("mouse handler: events %02x buttons %d at %d,%d", events, ev.buttons, x, y);
    R = saved;
    return 1;
}

[[maybe_unused]] static const bool services_registered =
    rt_int_register(0x33, bios_int33) &&
    rt_poll_register(POLL_INTERRUPT, 30, [] { return mouse_poll_handler() != 0; });
