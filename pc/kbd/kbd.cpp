// Keyboard controller and keyboard BIOS.
//
// The host thread queues set-1 scancode bytes; each poll of the game thread
// moves one byte into the port 60h latch and raises the keyboard interrupt
// for it.  Without a guest keyboard handler the built-in int 9 handler turns
// the bytes into BIOS key words.
#include "pc/kbd/kbd.h"

#include "host/host.h"
#include "pc/bios/bios.h"
#include "runtime/rt.h"

// Host key queue: a ring of 256 bytes, at most 255 waiting; host_lock.
static u8 g_kq[256];
static u32 g_kq_head = 0, g_kq_tail = 0;

// Game thread only.
static u8 g_port60 = 0;
static u8 g_e0 = 0;
static u16 g_shift = 0;
static u16 g_bios_buf[32];
static u32 g_bios_head = 0, g_bios_tail = 0;

namespace {
struct HostLock {
    HostLock() { host_lock(); }
    ~HostLock() { host_unlock(); }
};
}  // namespace

// Character codes of scancodes 00h-39h, unshifted then shifted (US layout).
static const u8 SC_ASCII[2][58] = {
    {0x00, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 0x08, 0x09,
     'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 0x0D, 0x00, 'a', 's',
     'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0x00, '\\', 'z', 'x', 'c', 'v',
     'b', 'n', 'm', ',', '.', '/', 0x00, '*', 0x00, ' '},
    {0x00, 0x1B, '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 0x08, 0x09,
     'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 0x0D, 0x00, 'A', 'S',
     'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0x00, '|', 'Z', 'X', 'C', 'V',
     'B', 'N', 'M', '<', '>', '?', 0x00, '*', 0x00, ' '},
};

// Callers hold host_lock.
static bool queue_put(u8 b) {
    u32 next = (g_kq_tail + 1) & 0xFF;
    if (next == (g_kq_head & 0xFF)) return false;
    g_kq[g_kq_tail & 0xFF] = b;
    g_kq_tail = next;
    return true;
}
static bool queue_take() {
    if ((g_kq_head & 0xFF) == (g_kq_tail & 0xFF)) return false;
    g_port60 = g_kq[g_kq_head & 0xFF];
    g_kq_head = (g_kq_head + 1) & 0xFF;
    return true;
}

void kbd_key_event(u32 key, int pressed) {
    HostLock lock;
    if (key & 0xE000u) queue_put(0xE0);
    queue_put((u8)((key & 0x7F) | (pressed ? 0 : 0x80)));
}

void kbd_init() {
    HostLock lock;
    g_kq_head = g_kq_tail = 0;
    g_bios_head = g_bios_tail = 0;
    g_shift = 0;
    g_e0 = 0;
}

int kbd_irq_pending() {
    HostLock lock;
    return queue_take() ? 1 : 0;
}

int kbd_key_waiting() {
    HostLock lock;
    return (g_kq_head & 0xFF) != (g_kq_tail & 0xFF);
}

u8 kbd_port60() { return g_port60; }
static u8 kbd_port60_in(u16) { return g_port60; }
static u8 kbd_port64_in(u16) { return 0x1C; }
// Port 61h (system control port B) reads 20h and ignores writes.
static u8 kbd_port61_in(u16) { return 0x20; }
static void kbd_port61_out(u16, u8) {}
u16 kbd_bios_shift() { return g_shift; }

void kbd_irq_ack() {
    u8 b = g_port60;
    if (b == 0xE0) {
        g_e0 = 1;
        return;
    }
    u8 c = b & 0x7F;
    bool release = b & 0x80;
    u16 bit = c == 0x1D ? 4 : c == 0x2A ? 2 : c == 0x36 ? 1 : c == 0x38 ? 8 : 0;
    if (bit) {
        if (release) g_shift &= (u16)~bit;
        else g_shift |= bit;
    } else if (!release) {
        u8 ch = 0;
        if (c < 0x3A && !g_e0) ch = SC_ASCII[(g_shift & 3) ? 1 : 0][c];
        if (g_e0 && c == 0x35) ch = 0x2F;
        if (g_e0 && c == 0x1C) ch = 0x0D;
        if ((g_shift & 4) && ch >= 0x61 && ch <= 0x7A) ch = (u8)(ch - 0x60);
        u32 next = (g_bios_tail + 1) & 31;
        if (next != g_bios_head) {
            g_bios_buf[g_bios_tail] = (u16)(c << 8 | ch);
            g_bios_tail = next;
        }
    }
    g_e0 = 0;
    if (M) wr8(BDA_SHIFT, (u8)g_shift);
}

int kbd_bios_peek(u16* out) {
    if (rt_pm_vector(9) == 0) {
        for (;;) {
            {
                HostLock lock;
                if (!queue_take()) break;
            }
            kbd_irq_ack();
        }
    }
    if (g_bios_head == g_bios_tail) return 0;
    *out = g_bios_buf[g_bios_head];
    return 1;
}

u16 kbd_bios_get() {
    u16 w;
    while (!kbd_bios_peek(&w)) {
        rt_poll();
        host_sleep_us(2000);
    }
    g_bios_head = (g_bios_head + 1) & 31;
    return w;
}

void bios_int16() {
    u8 ah = hi8(R.EAX);
    switch (ah) {
    case 0x00:
    case 0x10:
        set_lo16(R.EAX, kbd_bios_get());
        break;
    case 0x01:
    case 0x11: {
        rt_poll();
        u16 w;
        if (kbd_bios_peek(&w)) {
            R.ZF = 0;
            set_lo16(R.EAX, w);
        } else {
            R.ZF = 1;
        }
        break;
    }
    case 0x02:
    case 0x12:
        set_lo8(R.EAX, (u8)g_shift);
        break;
    default:
        break;
    }
}

[[maybe_unused]] static const bool ports_registered = rt_ports_register(0x60, 0x60, kbd_port60_in, nullptr) &&
                                                      rt_ports_register(0x61, 0x61, kbd_port61_in, kbd_port61_out) &&
                                                      rt_ports_register(0x64, 0x64, kbd_port64_in, nullptr);

// A byte waiting in the host key queue requests IRQ 1.
[[maybe_unused]] static const bool irq_registered = rt_irq_source_register([]() -> u32 { return kbd_key_waiting() ? 1u << 1 : 0; });

// A latched byte reaches the guest's int 9 handler, or the built-in one
// when the guest has none; the built-in one is also int 9's default action.
static bool deliver_keyboard() {
    if (!kbd_irq_pending()) return false;
    RtInIrq guard;
    u32 h = rt_pm_vector(9);
    if (h) rt_call_guest_interrupt(h);
    else kbd_irq_ack();
    return true;
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x16, bios_int16) &&
                                                         rt_irq_default_register(0x09, kbd_irq_ack) &&
                                                         rt_poll_register(POLL_INTERRUPT, 40, deliver_keyboard);
