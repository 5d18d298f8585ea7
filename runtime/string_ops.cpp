// The string instructions with their repeat prefixes, direction flag and the
// block fast paths.
#include <string.h>

#include "runtime/rt.h"

// Carries out the guest's string instructions on the registers in R, for elements of one or two
// bytes, any other size counting as four. step_of gives the amount added to ESI or EDI after each
// element; with DF set it is a negative number in unsigned form, so the addition wraps backwards.
// Repeated forms count ECX down. Memory goes through rd and wr and ports through out_elem and
// in_elem, except that forward MOVS and STOS runs cleared by block_ok work on M directly. SCAS and
// CMPS take their flags from cmp_flags, whose ZF can end the repeat.
static u32 step_of(int size) {
    int s = (size == 1 || size == 2) ? size : 4;
    return R.DF ? (u32)-s : (u32)s;
}

static u32 mask_of(int size) { return size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu; }

static u32 acc(int size) { return R.EAX & mask_of(size); }

static void set_acc(int size, u32 v) {
    if (size == 1) set_lo8(R.EAX, (u8)v);
    else if (size == 2) set_lo16(R.EAX, (u16)v);
    else R.EAX = v;
}

// A block range that the fast paths may touch: no 32-bit overflow, inside
// guest memory, clear of the VGA window.
static bool block_ok(u32 start, u64 n) {
    // The sum is made in 64 bits so it cannot wrap. The fast paths index M without the address
    // mask, so a range that leaves guest memory must be refused here.
    u64 end = (u64)start + n;
    if (end > 0xFFFFFFFFull || end > GUEST_MEM_SIZE) return false;
    return start >= VGA_WINDOW_END || end <= VGA_WINDOW_START;
}

// The flags of CMP a, b; PF and AF only where the mask asks for them (0x10,
// 0x20), else they keep their values.
void cmp_flags(int size, u32 a, u32 b, int mask) {
    u32 m = mask_of(size);
    a &= m;
    b &= m;
    u32 keep = (mask & 0x10 ? 0 : PF_MASK) | (mask & 0x20 ? 0 : AF_MASK);
    // The old flags must be read before arith_set replaces R.arith. With both mask bits set
    // nothing is kept and the merge is skipped.
    u32 before = keep ? arith_image(R.arith) : 0;
    if (size == 1) arith_set<u8>(ARITH_SUB, (u8)a, (u8)b);
    else if (size == 2) arith_set<u16>(ARITH_SUB, (u16)a, (u16)b);
    else arith_set<u32>(ARITH_SUB, a, b);
    if (keep) arith_set_image((before & keep) | (arith_image(R.arith) & ~keep));
}

void rt_movs(int size, int rep, u32 src_base) {
    u32 step = step_of(size);
    if (!rep) {
        wr(size, R.ES_base + R.EDI, rd(size, src_base + R.ESI));
        R.ESI += step;
        R.EDI += step;
        return;
    }
    if (R.ECX == 0) return;
    int es = (size == 1 || size == 2) ? size : 4;
    if (!R.DF) {
        u64 n = (u64)R.ECX * (u64)es;
        u32 src = src_base + R.ESI, dst = R.ES_base + R.EDI;
        // A destination inside the source range must take the loop: REP MOVSB from 100h to 101h
        // with ECX 4 spreads the first byte over all four, while memmove would preserve the old
        // contents.
        if (n <= 0xFFFFFFFFull && block_ok(src, n) && block_ok(dst, n) && (dst <= src || (u64)dst >= src + n)) {
            memmove(M + dst, M + src, (size_t)n);
            R.ESI += (u32)n;
            R.EDI += (u32)n;
            R.ECX = 0;
            return;
        }
    }
    // Elements go one at a time with the registers updated after each, for backward runs, overlaps
    // that repeat data, and ranges touching the VGA window.
    while (R.ECX) {
        wr(size, R.ES_base + R.EDI, rd(size, src_base + R.ESI));
        R.ESI += step;
        R.EDI += step;
        R.ECX--;
    }
}

void rt_stos(int size, int rep) {
    u32 step = step_of(size);
    u32 v = acc(size);
    if (!rep) {
        wr(size, R.ES_base + R.EDI, v);
        R.EDI += step;
        return;
    }
    if (R.ECX == 0) return;
    int es = (size == 1 || size == 2) ? size : 4;
    if (!R.DF) {
        u64 n = (u64)R.ECX * (u64)es;
        u32 dst = R.ES_base + R.EDI;
        if (n <= 0xFFFFFFFFull && block_ok(dst, n)) {
            u8 b[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
            // When all bytes of the element match, as with AX = 2020h, one memset does the fill.
            bool same = true;
            for (int i = 1; i < es; i++) same &= b[i] == b[0];
            u8* p = M + dst;
            if (same) {
                memset(p, b[0], (size_t)n);
            } else {
                // Lay down one element, then double the filled part.
                size_t total = (size_t)n, filled = (size_t)es;
                memcpy(p, b, filled);
                while (filled < total) {
                    // The chunk never exceeds what is filled, so memcpy's ranges do not overlap.
                    // Ten bytes of two-byte elements grow 2, 4, 8, 10.
                    size_t chunk = filled < total - filled ? filled : total - filled;
                    memcpy(p + filled, p, chunk);
                    filled += chunk;
                }
            }
            R.EDI += (u32)n;
            R.ECX = 0;
            return;
        }
    }
    while (R.ECX) {
        wr(size, R.ES_base + R.EDI, v);
        R.EDI += step;
        R.ECX--;
    }
}

// Returns the last element loaded; a repeat with ECX 0 loads nothing and returns the accumulator's
// current value at that size.
u32 rt_lods(int size, int rep, u32 src_base) {
    u32 step = step_of(size);
    u32 v = acc(size);
    if (!rep) {
        v = rd(size, src_base + R.ESI);
        set_acc(size, v);
        R.ESI += step;
        return v;
    }
    while (R.ECX) {
        v = rd(size, src_base + R.ESI);
        set_acc(size, v);
        R.ESI += step;
        R.ECX--;
    }
    return v;
}

// Kind 0 is a single step, 1 repeats while elements are equal, and other values repeat while they
// differ. A repeat with ECX 0 leaves the flags as they were.
void rt_scas(int size, int kind, int mask) {
    u32 step = step_of(size);
    if (kind == 0) {
        cmp_flags(size, acc(size), rd(size, R.ES_base + R.EDI), mask);
        R.EDI += step;
        return;
    }
    while (R.ECX) {
        cmp_flags(size, acc(size), rd(size, R.ES_base + R.EDI), mask);
        R.EDI += step;
        R.ECX--;
        // Tested after EDI and ECX have moved, so they already count the deciding element: a REPNE
        // match on the second of five leaves ECX at 3.
        if (kind == 1 ? !R.ZF : R.ZF) break;
    }
}

// The ESI element is the left operand and the EDI element is subtracted from it, so CF means the
// ESI one is lower. Kinds work as in rt_scas.
void rt_cmps(int size, int kind, u32 src_base, int mask) {
    u32 step = step_of(size);
    if (kind == 0) {
        cmp_flags(size, rd(size, src_base + R.ESI), rd(size, R.ES_base + R.EDI), mask);
        R.ESI += step;
        R.EDI += step;
        return;
    }
    while (R.ECX) {
        cmp_flags(size, rd(size, src_base + R.ESI), rd(size, R.ES_base + R.EDI), mask);
        R.ESI += step;
        R.EDI += step;
        R.ECX--;
        if (kind == 1 ? !R.ZF : R.ZF) break;
    }
}

static void out_elem(int size, u32 v) {
    u16 port = lo16(R.EDX);
    if (size == 1) rt_out8(port, (u8)v);
    else if (size == 2) rt_out16(port, (u16)v);
    else rt_out32(port, v);
}

static u32 in_elem(int size) {
    u16 port = lo16(R.EDX);
    return size == 1 ? rt_in8(port) : size == 2 ? rt_in16(port) : rt_in32(port);
}

void rt_outs(int size, int rep, u32 src_base) {
    u32 step = step_of(size);
    if (!rep) {
        out_elem(size, rd(size, src_base + R.ESI));
        R.ESI += step;
        return;
    }
    // No block path here: each element is its own port access, in order.
    while (R.ECX) {
        out_elem(size, rd(size, src_base + R.ESI));
        R.ESI += step;
        R.ECX--;
    }
}

void rt_ins(int size, int rep) {
    u32 step = step_of(size);
    if (!rep) {
        wr(size, R.ES_base + R.EDI, in_elem(size));
        R.EDI += step;
        return;
    }
    while (R.ECX) {
        wr(size, R.ES_base + R.EDI, in_elem(size));
        R.EDI += step;
        R.ECX--;
    }
}
