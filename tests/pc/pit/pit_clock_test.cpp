// Interval timer channel 0, the BIOS data area and tick count, and the
// clock services of int 1Ah and int 15h, on the virtual clock.
#include "pc/bios/bios.h"
#include "pc/pit/pit.h"
#include "tests/guest_fixture.h"

namespace {
class PitClock : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        pit_init();
        rt_irq_init();
        rt_fixed_clock = 1;
        bios_clock_restart();
        // The BIOS as at power-on: an earlier test's clock queries may have
        // left a count of repeated reads behind.
        bios_init();
    }
    void TearDown() override {
        rt_fixed_clock = 0;
        GuestTest::TearDown();
    }
    u16 read_pair() {
        u8 lo = rt_in8(0x40);
        return (u16)(lo | rt_in8(0x40) << 8);
    }
};
}  // namespace

TEST_F(PitClock, DivisorSetsTheInterruptPeriod) {
    // The low byte takes effect at once: from 65536 it stands alone until the
    // high byte arrives.
    rt_out8(0x43, 0x36);
    rt_out8(0x40, 0xA2);
    EXPECT_EQ(g_pit_div, 0xA2u);
    rt_out8(0x40, 0x40);
    EXPECT_EQ(g_pit_div, 16546u);
    struct Case { u8 lo, hi; u32 divisor, period; };
    for (Case c : {Case{0xA2, 0x40, 16546, 13867}, Case{0x00, 0x00, 65536, 54925}, Case{0x9C, 0x2E, 11932, 10000}}) {
        rt_out8(0x43, 0x36);
        rt_out8(0x40, c.lo);
        rt_out8(0x40, c.hi);
        EXPECT_EQ(g_pit_div, c.divisor);
        EXPECT_EQ(pit_irq0_period_us(), c.period);
    }
    // Other channels and their ports change nothing.
    rt_out8(0x43, 0x76);
    rt_out8(0x41, 0x12);
    rt_out8(0x42, 0x34);
    EXPECT_EQ(g_pit_div, 11932u);
    EXPECT_EQ(rt_in8(0x41), 0);
    EXPECT_EQ(rt_in8(0x43), 0);
}

TEST_F(PitClock, LatchedAndRunningCount) {
    rt_out8(0x43, 0x34);
    rt_out8(0x40, 0x00);
    rt_out8(0x40, 0x10);  // divisor 4096, count restarts now
    VirtualClock::now += 1000;  // 1,193 input clocks
    rt_out8(0x43, 0x00);        // latch
    VirtualClock::now += 500;
    EXPECT_EQ(read_pair(), 4096 - 1193);
    // A third read starts a new pair, unlatched and taken now (1,789 clocks).
    EXPECT_EQ(read_pair(), 4096 - 1789);
    // Without a latch the two halves come from two moments.
    VirtualClock::now += 3000;  // 5,369 clocks: count 4096 - 1273 = 2823 (0B07h)
    u8 lo = rt_in8(0x40);
    VirtualClock::now += 300;  // 5,727 clocks: count 2465 (09A1h)
    u8 hi = rt_in8(0x40);
    EXPECT_EQ(lo, 0x07);
    EXPECT_EQ(hi, 0x09);
}

TEST_F(PitClock, BiosDataAreaAtNoon) {
    for (u32 a = 0x400; a < 0x500; a++) M[a] = 0xCC;
    bios_init();
    EXPECT_EQ(rd32(BDA_TICKS), 786520u);  // 12:00:00 on the fixed clock
    EXPECT_EQ(rd16(BDA_EQUIPMENT), 0x0021);
    EXPECT_EQ(rd16(BDA_MEMORY_KB), 640);
    EXPECT_EQ(rd8(BDA_VIDEO_MODE), 0x03);
    EXPECT_EQ(rd16(BDA_COLUMNS), 80);
    EXPECT_EQ(rd16(BDA_CRTC_PORT), 0x3D4);
    EXPECT_EQ(rd8(BDA_ROWS), 24);
    EXPECT_EQ(rd8(BDA_SHIFT), 0);
    EXPECT_EQ(rd8(BDA_MIDNIGHT), 0);
    EXPECT_EQ(rd8(0x4FF), 0);
}

TEST_F(PitClock, TickWrapsAtMidnightAndInt1aReportsIt) {
    wr32(BDA_TICKS, 1573039);
    bios_tick();
    EXPECT_EQ(rd32(BDA_TICKS), 0u);
    EXPECT_EQ(rd8(BDA_MIDNIGHT), 1);
    R.EAX = 0xABCD0000;
    R.ECX = 0x12340000;
    R.EDX = 0x56780000;
    R.CF = 1;
    rt_int(0x1A);
    EXPECT_EQ(R.EAX, 0xABCD0001u);
    EXPECT_EQ(R.ECX, 0x12340000u);
    EXPECT_EQ(R.EDX, 0x56780000u);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(rd8(BDA_MIDNIGHT), 0);
    wr32(BDA_TICKS, 0x0012ABCD);
    R.EAX = 0;
    rt_int(0x1A);
    EXPECT_EQ(lo8(R.EAX), 0);
    EXPECT_EQ(lo16(R.ECX), 0x0012);
    EXPECT_EQ(lo16(R.EDX), 0xABCD);
}

TEST_F(PitClock, Int1aThrottlesAGuestWaitingOnAStillClock) {
    rt_poll();  // the first frame is due at once; afterwards the clocks lie ahead
    wr32(BDA_TICKS, 777);
    R.EAX = 0;
    rt_int(0x1A);  // a new count
    for (int i = 1; i <= 7; i++) {
        R.EAX = 0;
        rt_int(0x1A);
    }
    EXPECT_TRUE(VirtualClock::sleeps.empty());  // seven repeats: no throttle yet
    R.EAX = 0;
    rt_int(0x1A);
    ASSERT_FALSE(VirtualClock::sleeps.empty());
    EXPECT_LE(VirtualClock::sleeps[0], 2000u);
}

TEST_F(PitClock, FixedWallClockTimeAndDate) {
    struct tm t;
    bios_wall_time(&t);  // the origin
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_mday, 15);
    EXPECT_EQ(t.tm_mon, 5);
    EXPECT_EQ(t.tm_year, 95);
    EXPECT_EQ(t.tm_wday, 4);

    R.EAX = 0x0400;
    R.CF = 1;
    rt_int(0x1A);
    EXPECT_EQ(lo16(R.ECX), 0x1995);
    EXPECT_EQ(lo16(R.EDX), 0x0615);
    EXPECT_EQ(R.CF, 0);

    VirtualClock::now += (u64)(12 * 3600 + 9 * 3600 + 5 * 60 + 7) * 1000000u;  // the next day, 09:05:07
    R.EAX = 0x0200;
    R.EDX = 0xFFFFFFFF;
    rt_int(0x1A);
    EXPECT_EQ(lo16(R.ECX), 0x0905);
    EXPECT_EQ(R.EDX, 0xFFFF0700u);
    bios_wall_time(&t);
    EXPECT_EQ(t.tm_mday, 16);
    EXPECT_EQ(t.tm_wday, 5);

    // Other functions change nothing at all.
    R.EAX = 0x0100;
    R.ECX = 0x11;
    R.CF = 1;
    rt_int(0x1A);
    EXPECT_EQ(R.EAX, 0x0100u);
    EXPECT_EQ(R.ECX, 0x11u);
    EXPECT_EQ(R.CF, 1);
}

TEST_F(PitClock, Int15WaitAndUnsupportedFunctions) {
    R.EAX = 0x8600;
    R.ECX = R.EDX = 0;
    R.CF = 1;
    rt_int(0x15);
    EXPECT_EQ(R.CF, 0);
    EXPECT_TRUE(VirtualClock::sleeps.empty());

    u64 start = VirtualClock::now;
    R.EAX = 0x8600;
    R.ECX = 0x0001;
    R.EDX = 0x0000;  // 65,536 us
    rt_int(0x15);
    EXPECT_GE(VirtualClock::now - start, 65536u);
    EXPECT_LT(VirtualClock::now - start, 65536u + 20000u);
    EXPECT_EQ(R.CF, 0);

    R.EAX = 0x12348800;
    rt_int(0x15);
    EXPECT_EQ(R.EAX, 0x12340000u);

    R.EAX = 0x1234C0AA;
    R.CF = 0;
    rt_int(0x15);
    EXPECT_EQ(R.EAX, 0x123486AAu);
    EXPECT_EQ(R.CF, 1);
}
