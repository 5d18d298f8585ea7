// x87 conversions, rounding, integer stores and save areas.
#include <cmath>

#include "tests/guest_fixture.h"

namespace {

// Checks the x87 helpers, which take and return doubles, through their effect on guest memory and
// on the control and status words. Rounding follows bits 10-11 of FCW, which set_rc replaces while
// keeping the other bits, so it has to run before the conversion it is meant to affect.
class X87 : public GuestTest {
protected:
    void set_rc(int rc) { R.FCW = (u16)((R.FCW & ~0x0C00) | (rc << 10)); }
};

TEST_F(X87, EightyBitRoundTrip) {
    // Little-endian: eight mantissa bytes whose top bit is the explicit leading 1, then sign and
    // exponent 0x3FFF, the bias, for 2^0.
    put_bytes(0x1000, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});  // 1.0
    EXPECT_EQ(rt_f80_load(0x1000), 1.0);
    rt_f80_store(0x2000, 1.0);
    EXPECT_EQ(get_bytes(0x2000, 10), get_bytes(0x1000, 10));

    put_bytes(0x1010, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F});  // pseudo-infinity
    EXPECT_TRUE(std::isinf(rt_f80_load(0x1010)));
    put_bytes(0x1020, {1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF});  // negative NaN
    EXPECT_TRUE(std::isnan(rt_f80_load(0x1020)));

    for (double v : {-2.5, 3.141592653589793, 1e300, -1e-300, 65536.0}) {
        rt_f80_store(0x3000, v);
        EXPECT_EQ(rt_f80_load(0x3000), v) << v;
    }
    rt_f80_store(0x3000, 5e-324);  // a double denormal becomes a normal extended value
    // 5e-324 is 2^-1074, so its exponent field is 16383 - 1074 = 0x3BCD, below 0x3C01, that of the
    // smallest normal double. The next check looks at the explicit leading bit.
    EXPECT_LT(rd16(0x3008) & 0x7FFF, 0x3C01);
    EXPECT_EQ(rd32(0x3004) >> 31, 1u);
    EXPECT_EQ(rt_f80_load(0x3000), 5e-324);
    rt_f80_store(0x3000, -NAN);
    EXPECT_EQ(rd16(0x3008), 0xFFFF);
    EXPECT_EQ(rd64(0x3000), 0xC000000000000000ull);
}

TEST_F(X87, RoundingByControlWord) {
    struct Case { int rc; double in, out; };
    // Mode 0 rounds to nearest with ties to even (2.5 to 2, 3.5 to 4), 1 down, 2 up and 3 toward
    // zero.
    const Case cases[] = {
        {0, 2.5, 2.0}, {0, 3.5, 4.0}, {0, -2.5, -2.0}, {0, 2.6, 3.0},
        {1, -2.5, -3.0}, {2, -2.5, -2.0}, {2, 2.1, 3.0}, {3, -2.5, -2.0}, {3, 2.9, 2.0},
    };
    for (const Case& c : cases) {
        set_rc(c.rc);
        EXPECT_EQ(rt_fround(c.in), c.out) << "rc " << c.rc << " of " << c.in;
    }
}

TEST_F(X87, IntegerStoresSaturateToTheIndefiniteValue) {
    set_rc(0);
    rt_fist(0x100, 2, 32767.4);
    EXPECT_EQ(rd16(0x100), 0x7FFF);
    // Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.6 becomes 32768
    // and does not.
    rt_fist(0x100, 2, 32767.6);
    EXPECT_EQ(rd16(0x100), 0x8000);
    rt_fist(0x100, 2, -3.5);
    EXPECT_EQ(rd16(0x100), 0xFFFC);
    rt_fist(0x104, 4, NAN);
    EXPECT_EQ(rd32(0x104), 0x80000000u);
    rt_fist(0x108, 8, 9.3e18);
    EXPECT_EQ(rd64(0x108), 0x8000000000000000ull);
    rt_fist(0x108, 8, -12345678901.0);
    EXPECT_EQ((i64)rd64(0x108), -12345678901LL);
}

TEST_F(X87, CompareSetsConditionCodes) {
    R.FSW = 0x0200;  // C1 stays
    rt_fcom(1.0, NAN);
    // Unordered sets C3, C2 and C0 (0x4500), with C1 kept: 0x4700. Less sets C0, equal sets C3,
    // and greater sets none.
    EXPECT_EQ(R.FSW, 0x4700);
    rt_fcom(1.0, 2.0);
    EXPECT_EQ(R.FSW, 0x0300);
    rt_fcom(2.0, 2.0);
    EXPECT_EQ(R.FSW, 0x4200);
    rt_fcom(3.0, 2.0);
    EXPECT_EQ(R.FSW, 0x0200);
}

TEST_F(X87, SaveAndRestoreState) {
    fpush(1.5);
    fpush(-7.25);
    R.FCW = 0x0F7F;
    R.FSW = 0x4100;
    // TOP is kept apart from FSW and the save resets it, so it is read first; the saved status
    // word has it merged in at bit 11.
    u32 top = R.TOP;
    rt_fnsave(0x5000);
    EXPECT_EQ(R.FCW, 0x037F);
    EXPECT_EQ(R.TOP, 0u);
    EXPECT_EQ(rd32(0x5000), 0xFFFF0F7Fu);
    EXPECT_EQ(rd32(0x5004), 0xFFFF0000u | 0x4100u | (top << 11));
    EXPECT_EQ(rd32(0x5008), 0xFFFF0000u);
    rt_frstor(0x5000);
    EXPECT_EQ(R.TOP, top);
    EXPECT_EQ(R.FCW, 0x0F7F);
    EXPECT_EQ(R.FSW & 0x4700, 0x4100);
    EXPECT_EQ(st(0), -7.25);
    EXPECT_EQ(st(1), 1.5);
}

}  // namespace
