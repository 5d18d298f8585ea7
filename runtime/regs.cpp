// Register file, guest memory rule, flags image and the fatal path.
#include <stdio.h>
#include <string.h>

#include <string>

#include "host/host.h"
#include "runtime/rt.h"

// Holds the guest's registers and memory pointer, and gives the runtime byte-exact memory access,
// flag words and log output. The slow read and write paths test each byte's address: those in the
// VGA window go to the registered handlers, the rest to M under the address mask. A hlt, a divide
// error and an unimplemented instruction end in rt_fatal, which logs message and registers before
// it calls host_fatal.
RegisterFile R;
// The slow paths index this without a null test, so it must point at guest memory before the first
// access.
u8* M = nullptr;
std::atomic<int>& rt_verbose = host_log_level;
int rt_fixed_clock = 0;

// 1 where the index has an even number of set bits.
const u8 rt_parity[256] = {
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0,
    1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
};

namespace {
// The adapter's handlers of the memory window; zero-initialised before any
// registration runs.
WindowRead window_read;
WindowWrite window_write;
WindowWrite32 window_write32;
WindowWriteBlock window_write_block;
}  // namespace

// A later call replaces all four handlers together, so one passed as null is cleared, not kept
// from the earlier call.
bool rt_window_register(WindowRead read, WindowWrite write, WindowWrite32 write32, WindowWriteBlock write_block) {
    window_read = read;
    window_write = write;
    window_write32 = write32;
    window_write_block = write_block;
    return true;
}

// Builds the value little-endian, deciding byte by byte, so an access across a window edge is
// split: two bytes read at 9FFFFh take the low one from M and the high one from the window
// handler.
u64 rt_read_slow(u32 a, int n) {
    u64 v = 0;
    for (int i = 0; i < n; i++) {
        u32 b = a + (u32)i;
        u8 x;
        if (b >= VGA_WINDOW_START && b < VGA_WINDOW_END) x = window_read ? window_read(b) : 0xFF;
        else x = M[b & GUEST_MEM_MASK];
        v |= (u64)x << (8 * i);
    }
    return v;
}

void rt_write_slow(u32 a, int n, u64 v) {
    // The four-byte handler is used only when the whole store lies in the window: with BFFFFh as
    // its last byte, BFFFCh is the last start that fits.
    if (n == 4 && window_write32 && a >= VGA_WINDOW_START && a <= VGA_WINDOW_END - 4) {
        window_write32(a, (u32)v);
        return;
    }
    for (int i = 0; i < n; i++) {
        u32 b = a + (u32)i;
        u8 x = (u8)(v >> (8 * i));
        if (b < VGA_WINDOW_START || b >= VGA_WINDOW_END) M[b & GUEST_MEM_MASK] = x;
        else if (window_write) window_write(b, x);
    }
}

void rt_write_block(u32 a, const u8* src, u32 n) {
    // Testing a against the window end first keeps the subtraction from wrapping, and comparing n
    // with the room left avoids an overflow in a + n.
    if (window_write_block && n && a >= VGA_WINDOW_START && a < VGA_WINDOW_END && n <= VGA_WINDOW_END - a) {
        window_write_block(a, src, n);
        return;
    }
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        u32 v;
        memcpy(&v, src + i, 4);
        wr32(a + i, v);
    }
    for (; i < n; i++) wr8(a + i, src[i]);
}

u32 rt_get_eflags() {
    // Bit 1 of EFLAGS is a constant 1. With IF set, DF clear and no arithmetic flags the result is
    // 202h.
    return 2u | arith_image(R.arith) | ((u32)R.IF << 9) | ((u32)R.DF << 10);
}

void rt_set_eflags(u32 f) {
    arith_set_image(f & ARITH_MASKS);
    R.IF = (f >> 9) & 1;
    R.DF = (f >> 10) & 1;
}

void rt_cli() { R.IF = 0; }
void rt_sti() { R.IF = 1; }
void rt_hlt() { rt_fatal("hlt"); }

void rt_vlog(const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    host_log(buf);
}

void rt_log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    rt_vlog(fmt, ap);
    va_end(ap);
}

void rt_trace(const char* fmt, ...) {
    if (rt_verbose < 2) return;
    va_list ap;
    va_start(ap, fmt);
    rt_vlog(fmt, ap);
    va_end(ap);
}

void rt_fatal(const char* fmt, ...) {
    // The message whole, however long the paths in it: a short one is made
    // on the stack, a longer one made again at its length.
    char small[1024];
    std::string large;
    const char* msg = small;
    va_list ap, again;
    va_start(ap, fmt);
    // The first vsnprintf uses up ap, so the second pass for a long message needs its own copy.
    va_copy(again, ap);
    const int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n >= (int)sizeof small) {
        large.resize((size_t)n);
        vsnprintf(large.data(), (size_t)n + 1, fmt, again);
        msg = large.c_str();
    }
    va_end(again);
    va_end(ap);
    // Goes straight to host_log, since rt_log would cut a long message at 1023 characters.
    host_log(msg);
    rt_log("  eax=%08x ebx=%08x ecx=%08x edx=%08x esi=%08x edi=%08x ebp=%08x esp=%08x", R.EAX, R.EBX,
           R.ECX, R.EDX, R.ESI, R.EDI, R.EBP, R.ESP);
    host_fatal(msg);
}

void rt_unimplemented(u32 guest_address, const char* text) {
    rt_fatal("unimplemented instruction at %06x: %s", guest_address, text);
}

void rt_divide_error() { rt_fatal("divide error (eax=%08x edx=%08x)", R.EAX, R.EDX); }

void rt_dump_guest(const char* label) {
    rt_log("guest %s: eax=%08x ebx=%08x ecx=%08x edx=%08x esi=%08x edi=%08x ebp=%08x esp=%08x if=%d irq=%d",
           label, R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.EBP, R.ESP, R.IF, rt_in_irq);
    char text[1024];
    size_t len = 0;
    text[0] = 0;
    for (u32 i = 0; M; i++) {
        u32 p = R.ESP + 4 * i;
        if (p > 0x3FFFFFBu) break;
        u32 v;
        memcpy(&v, M + p, 4);
        if (v >= 0x400000u && v - 0x400000u <= 0x4FFFFu) {
            int n = snprintf(text + len, sizeof text - len, " %06x", v);
            if (n > 0) len += (size_t)n;
        }
        if (i == 399) break;
        // An entry is a space and six digits, so stopping here keeps snprintf from truncating,
        // which would push len past the buffer.
        if (len + 12 >= sizeof text) break;
    }
    rt_log("  stack:%s", text);
}
