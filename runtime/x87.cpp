// x87 operations that need more than a double operation: the 80-bit format,
// comparisons, rounding by the control word, integer stores and the save
// areas.
#include <math.h>
#include <string.h>

#include "runtime/rt.h"

// Converts between guest x87 formats and the host doubles that hold the register stack, and keeps
// the control and status words in R. Compares and FXAM report through these condition bits of FSW.
// TOP lives in its own field and is merged into the status word only when the environment is
// stored, then split out again on load.
static constexpr u16 C0 = 1u << 8, C1 = 1u << 9, C2 = 1u << 10, C3 = 1u << 14;

double rt_f80_load(u32 addr) {
    u64 m = (u64)rd32(addr) | ((u64)rd32(addr + 4) << 32);
    u16 se = rd16(addr + 8);
    int sign = se >> 15;
    int e = se & 0x7FFF;
    double v;
    if (e == 0 && m == 0) {
        v = 0.0;
    } else if (e == 0x7FFF) {
        if ((m & 0x7FFFFFFFFFFFFFFFull) == 0) {
            v = INFINITY;
        } else {
            u64 bits = 0x7FF8000000000000ull;
            memcpy(&v, &bits, 8);
        }
    } else {
        // 16446 is the exponent bias 16383 plus the 63 fraction bits of m. For 1.0, e is 16383 and
        // m is 2^63, giving 2^63 * 2^-63.
        v = ldexp((double)m, e - 16446);
    }
    return sign ? -v : v;
}

void rt_f80_store(u32 addr, double x) {
    u64 m;
    u16 se;
    int sign = signbit(x) ? 1 : 0;
    if (isnan(x)) {
        m = 0xC000000000000000ull;
        se = 0x7FFF;
    } else if (isinf(x)) {
        m = 0x8000000000000000ull;
        se = 0x7FFF;
    } else if (x == 0.0) {
        m = 0;
        se = 0;
    } else {
        int k;
        double f = frexp(fabs(x), &k);  // f in [0.5, 1)
        m = (u64)ldexp(f, 64);
        // frexp gives 1.0 as 0.5 * 2^1, so m becomes 2^63 with its top bit set and the exponent 1
        // + 16382 = 16383.
        se = (u16)(k + 16382);
    }
    if (sign) se |= 0x8000;
    wr32(addr, (u32)m);
    wr32(addr + 4, (u32)(m >> 32));
    wr16(addr + 8, se);
}

void rt_fcom(double a, double b) {
    R.FSW &= (u16)~(C3 | C2 | C0);
    // A NaN compares as unordered and sets all three bits; a greater than b leaves all three
    // clear.
    if (isnan(a) || isnan(b)) R.FSW |= C3 | C2 | C0;
    else if (a < b) R.FSW |= C0;
    else if (a == b) R.FSW |= C3;
}

void rt_fxam() {
    double x = st(0);
    R.FSW &= (u16)~(C3 | C2 | C1 | C0);
    if (signbit(x)) R.FSW |= C1;
    if (isnan(x)) R.FSW |= C0;
    else if (isinf(x)) R.FSW |= C2 | C0;
    else if (x == 0.0) R.FSW |= C3;
    else R.FSW |= C2;
}

double rt_fround(double x) {
    if (isnan(x) || isinf(x)) return x;
    switch ((R.FCW >> 10) & 3) {
    case 0: return nearbyint(x);  // to nearest, ties to even: the host's own rounding mode
    case 1: return floor(x);
    case 2: return ceil(x);
    default: return trunc(x);
    }
}

void rt_fist(u32 addr, int size, double x) {
    double r = rt_fround(x);
    if (size == 2) {
        // The range is tested after rounding: to nearest, 32767.4 stores 32767 but 32767.5 becomes
        // 32768 and stores 8000h.
        wr16(addr, (isnan(r) || r < -32768.0 || r > 32767.0) ? 0x8000 : (u16)(i16)r);
    } else if (size == 4) {
        wr32(addr, (isnan(r) || r < -2147483648.0 || r > 2147483647.0) ? 0x80000000u : (u32)(i32)r);
    } else {
        // 2^63 - 1 has no exact double, so the upper bound is tested as >= 2^63.
        bool bad = isnan(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0;
        wr64(addr, bad ? 0x8000000000000000ull : (u64)(i64)r);
    }
}

void rt_fninit() {
    for (double& s : R.ST) s = 0.0;
    R.TOP = 0;
    R.FCW = 0x037F;
    R.FSW = 0;
}

void rt_fnstenv(u32 addr) {
    wr32(addr, 0xFFFF0000u | R.FCW);
    // Bits 11 to 13 of FSW may be stale, so they are cleared and filled from R.TOP.
    wr32(addr + 4, 0xFFFF0000u | (u32)((R.FSW & 0xC7FFu) | ((R.TOP & 7) << 11)));
    wr32(addr + 8, 0xFFFF0000u);
    for (u32 i = 12; i < 28; i += 4) wr32(addr + i, 0);
}

void rt_fldenv(u32 addr) {
    R.FCW = rd16(addr);
    R.FSW = rd16(addr + 4);
    R.TOP = (R.FSW >> 11) & 7;
}

void rt_fnsave(u32 addr) {
    rt_fnstenv(addr);
    for (int i = 0; i < 8; i++) rt_f80_store(addr + 28 + 10 * (u32)i, st(i));
    // Resetting comes last, as it clears the registers and TOP just saved.
    rt_fninit();
}

void rt_frstor(u32 addr) {
    // The environment goes first, because st(i) counts from the TOP it restores.
    rt_fldenv(addr);
    for (int i = 0; i < 8; i++) st(i) = rt_f80_load(addr + 28 + 10 * (u32)i);
}
