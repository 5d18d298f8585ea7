// PC system helpers: timer arithmetic and programming, vectors, interrupt
// controller masks, conventional memory and DMA-safe buffers, locks, the
// BIOS tick wait and the small copies.
#include "pc/dpmi/dpmi.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

// Calls the system helpers directly and checks registers, emulated hardware state and DPMI
// requests. The two static members steer and record the DOS memory requests; they are static
// because the hook is a plain function without an object, and SetUp resets them as they outlive a
// test.
class PcSystem : public FilmTest {
protected:
    static inline u16 segment = 0;
    static inline std::vector<u32> paragraphs;
    // DPMI 0100h answered with `segment` when it is set.
    static void dos_memory(u8 v) {
        if (v == 0x31 && lo16(R.EAX) == 0x0100) {
            paragraphs.push_back(lo16(R.EBX));
            if (segment) {
                set_lo16(R.EAX, segment);
                R.CF = 0;
                return;
            }
        }
        ServiceTap::hook(v);
    }
    void SetUp() override {
        FilmTest::SetUp();
        segment = 0;
        paragraphs.clear();
        g_rt_hooks.clib_int = dos_memory;
    }
    u32 call_eax(GuestFn fn, u32 eax, u32 edx = 0) {
        R.EAX = eax;
        R.EDX = edx;
        call_guest(fn);
        return R.EAX;
    }
};

// The divisor is 1193180 / rate, rounded down: 200 gives 5965. At 18 the quotient 66287 exceeds 16
// bits, so 0 is used, which the timer counts as 65536. Rates above the input clock give 1, never
// 0.
TEST_F(PcSystem, TimerDivisorsAndRates) {
    struct Case {
        u32 rate, divisor;
    } divisors[] = {{200, 5965}, {25, 47727}, {19, 62798}, {18, 0}, {1, 0}, {1193180, 1}, {1193181, 1}, {0xFFFFFFFF, 1}};
    for (const Case& c : divisors) EXPECT_EQ(call_eax(play_410cc0, c.rate), c.divisor) << c.rate;
    EXPECT_EQ(call_eax(play_410cf0, 0), 18u);
    EXPECT_EQ(call_eax(play_410cf0, 1), 1193180u);
    struct Set {
        // The result is the rate really reached: 8000 asks for divisor 149, and 1193180 / 149 is
        // 8007.
        u32 rate, result, pit;
    } sets[] = {{8000, 8007, 149}, {200, 200, 5965}, {22000, 22095, 54}, {10, 18, 65536}};
    for (const Set& c : sets) {
        // Interrupts are off on entry and must still be off afterwards. The raw divisor call below
        // instead leaves them on.
        R.IF = 0;
        EXPECT_EQ(call_eax(play_410d50, c.rate), c.result) << c.rate;
        EXPECT_EQ(g_pit_div, c.pit);
        EXPECT_EQ(R.IF, 0);
    }
    EXPECT_EQ(call_eax(play_408a44, 0x1234), 0x12u);
    EXPECT_EQ(g_pit_div, 0x1234u);
    EXPECT_EQ(R.IF, 1);
}

// The protected-mode vector is written and read back as selector and 32-bit offset. The real-mode
// one packs the segment in its high word, so 0x12345678 reads as 1234h:5678h.
TEST_F(PcSystem, VectorsThroughDosAndDpmi) {
    set_all_registers();
    R.EAX = 0x0F;
    R.EDX = 0x407E24;
    R.EBX = SEL_CODE;
    call_guest(play_410ac0);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(rt_pm_vector(0x0F), 0x407E24u);
    R.EAX = 0x0F;
    R.EDX = 0x60000;
    R.EBX = 0x60010;
    call_guest(play_410a70);
    EXPECT_EQ(R.EAX, 0x407E24u);
    EXPECT_EQ(rd32(0x60000), 0x407E24u);
    EXPECT_EQ(rd16(0x60010), SEL_CODE);
    g_rm_vectors[0x24] = 0x12345678;
    R.EAX = 0x24;
    R.EDX = 0x60020;
    R.EBX = 0x60022;
    call_guest(play_410b00);
    EXPECT_EQ(rd16(0x60020), 0x5678u);
    EXPECT_EQ(rd16(0x60022), 0x1234u);
    EXPECT_EQ(lo16(R.EAX), 0x5678u);
}

TEST_F(PcSystem, InterruptControllerMasks) {
    // Only the low 16 bits of the argument matter: both readers return 0x7EBD, and the setter
    // itself returns the low byte, 0xBD.
    EXPECT_EQ(call_eax(play_410ca0, 0xFFFF7EBD), 0xBDu);
    EXPECT_EQ(call_eax(play_410c80, 0), 0x7EBDu);
    EXPECT_EQ(call_eax(play_4089e1, 0), 0x7EBDu);
}

// Size 1000h aligned to 10h from a block at 1F800h: the first half would
// cross into the next 64 KB page, so the second half is given.
TEST_F(PcSystem, DmaBufferStaysInsideOne64KPage) {
    struct Case {
        u16 segment;
        u32 size, align, result;
    } cases[] = {{0x1F80, 0x1000, 0x10, 0x20800}, {0x1000, 0x1000, 0x10, 0x10000}, {0x1FF1, 0x100, 0x100, 0x20000}};
    for (const Case& c : cases) {
        segment = c.segment;
        paragraphs.clear();
        EXPECT_EQ(call_eax(play_410c30, c.size, c.align), c.result);
        EXPECT_EQ(R.EDX, c.result);
        ASSERT_EQ(paragraphs.size(), 1u);
        // Twice the size is requested, so that a second half exists when the first crosses a page,
        // plus room for alignment, rounded up to paragraphs. For 0x1000 aligned to 0x10 that is
        // 0x201E >> 4 = 0x201.
        EXPECT_EQ(paragraphs[0], (2 * c.size + c.align - 1 + 15) >> 4);
    }
    // With no canned segment the request reaches the emulated host; doubled, 0x50000 bytes already
    // come to 640 KB.
    segment = 0;
    dpmi_init();
    EXPECT_EQ(call_eax(play_410c30, 0x50000, 0x10), 0u);  // more than conventional memory holds
    EXPECT_EQ(R.EDX, 0x10u);
    paragraphs.clear();
    call_eax(play_410bd0, 0);
    call_eax(play_410bd0, 1);
    // Byte counts round up to paragraphs: 0 stays 0 and 1 becomes 1.
    EXPECT_EQ(paragraphs, (std::vector<u32>{0, 1}));
}

// DPMI function 0600h takes the linear address in BX:CX and the length in SI:DI, so each 32-bit
// argument is split into a high and a low word.
TEST_F(PcSystem, LockSplitsStartAndLength) {
    set_all_registers();
    R.EAX = 0x00423C38;
    R.EDX = 0x0001C4D8;
    call_guest(play_408953);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    auto locks = tap_.of(0x31, 0x06);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(lo16(locks[0].ebx), 0x0042u);
    EXPECT_EQ(lo16(locks[0].ecx), 0x3C38u);
    EXPECT_EQ(lo16(locks[0].esi), 0x0001u);
    EXPECT_EQ(lo16(locks[0].edi), 0xC4D8u);
}

TEST_F(PcSystem, TickWaitCopiesAndHighHalf) {
    rt_irq_init();
    const u32 ticks = rd32(0x46C);
    call_guest(play_410db0);
    EXPECT_EQ(R.EAX, 0x46Cu);
    EXPECT_EQ(rd32(0x46C), ticks + 1);

    // The high half is sign-extended: 0x8001 comes back as 0xFFFF8001, 0x7FFF unchanged.
    EXPECT_EQ(call_eax(play_410c20, 0x8001FFFF), 0xFFFF8001u);
    EXPECT_EQ(call_eax(play_410c20, 0x7FFF0000), 0x7FFFu);

    put_bytes(0x60000, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (u32 words : {2u, 0u}) {
        guest_fill(0x61000, 0xEE, 12);
        set_all_registers();
        R.EAX = 0x61000;
        R.EDX = 0x60000;
        R.EBX = words;
        // The direction flag is set on entry, so the copy must clear it to run upwards. The count
        // is in 4-byte units: 2 moves eight bytes and leaves the ninth at 0xEE, 0 moves nothing.
        R.DF = 1;
        call_guest(play_403d27);
        EXPECT_EQ(R.DF, 0);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(get_bytes(0x61000, 9), words ? (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xEE}) : Bytes(9, 0xEE));
    }
}

}  // namespace
