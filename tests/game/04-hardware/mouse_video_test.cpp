// The game mouse on the emulated mouse driver, the video modes on the
// emulated VGA, the DAC entry and the DOS-memory blocks of the DPMI host.
#include "game/04-hardware/hardware_fixture.h"
#include "pc/mouse/mouse.h"
#include "pc/vga/vga.h"

namespace {

using namespace mxls;

// The int 33h and 10h requests (AX and the registers of its function) the
// library passed on, in order.
std::vector<std::array<u32, 4>> requests(const ServiceTap& tap, u8 vector) {
    std::vector<std::array<u32, 4>> v;
    for (const auto& c : tap.calls)
        if (c.vector == vector) v.push_back({lo16(c.eax), lo16(c.ebx), lo16(c.ecx), lo16(c.edx)});
    return v;
}

class GameMouse : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        mouse_buttons(0);
        call_guest(mxls_406820);
        // set_registers() marks the values that kept() compares, so it has to come right before
        // the call. EAX is left out of the list because the routine may change it.
        set_registers(0);
        call_guest(mxls_4069c7);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
    void TearDown() override {
        mouse_buttons(0);  // the mouse driver outlives the test: no button stays held
        HardwareTest::TearDown();
    }
    void read() {
        set_registers(0);
        call_guest(mxls_40686a);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
    std::array<u32, 4> state() const {
        return {rd32(mouse_x), rd32(mouse_y), rd32(mouse_left), rd32(mouse_right)};
    }
};

TEST_F(GameMouse, SetUpAsksForTheRangesAndCentresThePointer) {
    auto r = requests(tap_, 0x33);  // reset, then the set-up's four
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0][0], 0u);
    EXPECT_EQ(r[1][0], 0x1Cu);
    EXPECT_EQ(r[1][1], 4u);
    // Functions 7, 8 and 4 take no argument in BX, so the expected row copies it from the request
    // itself and only AX, CX and DX are really compared.
    EXPECT_EQ(r[2], (std::array<u32, 4>{7, r[2][1], 0, 1024}));
    EXPECT_EQ(r[3], (std::array<u32, 4>{8, r[3][1], 0, 1024}));
    EXPECT_EQ(r[4], (std::array<u32, 4>{4, r[4][1], 512, 512}));
    EXPECT_EQ(state(), (std::array<u32, 4>{512, 512, 0, 0}));
    EXPECT_EQ(rd32(mouse_ref_x), 512u);
    EXPECT_EQ(rd32(mouse_ref_y), 512u);
    read();
    EXPECT_EQ(state(), (std::array<u32, 4>{512, 512, 0, 0}));
}

TEST_F(GameMouse, ReadsGiveTheMovementSinceTheLastRead) {
    // A read gives 512 plus the movement since the read before: 512 + 10 = 522, then 512 again. In
    // the third read 512 - 700 falls below the range and becomes 0, while y is 512 + 3 = 515.
    mouse_motion(10, 0);
    read();
    EXPECT_EQ(state(), (std::array<u32, 4>{522, 512, 0, 0}));
    read();
    EXPECT_EQ(state(), (std::array<u32, 4>{512, 512, 0, 0}));
    mouse_motion(-700, 3);  // the range holds the pointer in 0-1024
    read();
    EXPECT_EQ(state(), (std::array<u32, 4>{0, 515, 0, 0}));
}

TEST_F(GameMouse, ButtonsAndTheirPreviousStates) {
    mouse_buttons(1);
    std::vector<u32> prev;
    for (int i = 0; i < 3; i++) {
        read();
        EXPECT_EQ(rd32(mouse_left), 1u);
        prev.push_back(rd32(mouse_left_prev));
    }
    EXPECT_EQ(prev, (std::vector<u32>{0, 1, 1}));
    // The right button is bit 1 of the driver's mask and mouse_right keeps the bit in place, so a
    // held button reads as 2, not 1.
    mouse_buttons(2);
    read();
    EXPECT_EQ(state(), (std::array<u32, 4>{512, 512, 0, 2}));
    EXPECT_EQ(rd32(mouse_left_prev), 1u);
    EXPECT_EQ(rd32(mouse_right_prev), 0u);
}

// A driver that finds no mouse answers the reset with AX = 0.
void no_mouse_service(u8 v) {
    // The normal hook runs first so that the request is recorded; calls.back() is then this very
    // call, and its EAX of 0 tells the reset from other functions.
    ServiceTap::hook(v);
    if (v == 0x33 && ServiceTap::current->calls.back().eax == 0) set_lo16(R.EAX, 0);
}

TEST_F(GameMouse, NoMouseEndsTheProgramInTextMode) {
    g_rt_hooks.clib_int = no_mouse_service;
    tap_.calls.clear();
    EXPECT_EQ(run_until_exit(mxls_406820), 2);
    EXPECT_EQ(tap_.console, "no mouse\n");
    auto modes = requests(tap_, 0x10);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0][0], 0x0003u);
}

class GameVideo : public HardwareTest {};

TEST_F(GameVideo, ModeSetGoesThroughTheBios) {
    set_registers(0xFFFFFF13);  // only AL counts
    call_guest(mxls_406a7f);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(requests(tap_, 0x10).at(0)[0], 0x0013u);
    EXPECT_EQ(g_mode, 0x13u);
}

TEST_F(GameVideo, ModeXSetUpUnchainsAndClearsTheFirst64000Addresses) {
    vga_set_mode(0x13);
    std::memset(g_vram, 0x55, sizeof g_vram);
    set_registers(0);
    call_guest(mxls_40691b);
    EXPECT_EQ(R.EAX, 64000u);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    // The first run checked EAX and the kept registers. Setting the mode again lets the second run
    // start from chained registers, whose values are saved for the comparison.
    vga_set_mode(0x13);
    u8 gc5 = g_gc[5], gc6 = g_gc[6], seq4 = g_seq[4], crtc14 = g_crtc[0x14], crtc17 = g_crtc[0x17];
    std::memset(g_vram, 0x55, sizeof g_vram);
    call_guest(mxls_40691b);
    // Only the chaining bits may change; the others stay as the mode set them. In sequencer
    // register 4, bit 3 (chain-4) goes off and bit 2 on, which turns 0Eh into 06h.
    EXPECT_EQ(g_gc[5], gc5 & 0xEF);
    EXPECT_EQ(g_gc[6], gc6 & 0xFD);
    EXPECT_EQ(g_seq[4], (seq4 & 0xF3) | 0x04);
    EXPECT_EQ(g_crtc[0x14], crtc14 & 0xBF);
    EXPECT_EQ(g_crtc[0x17], crtc17 | 0x40);
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(vga_plane(p, 0), 0);
        EXPECT_EQ(vga_plane(p, 63999), 0);
        EXPECT_EQ(vga_plane(p, 64000), 0x55);
        EXPECT_EQ(vga_plane(p, 0xFFFF), 0x55);
    }
}

TEST_F(GameVideo, FourFlipsShowTheFourPagesAndComeBackToTheFirst) {
    vga_set_mode(0x13);
    // 77h marks the low byte of the start address. Pages begin at multiples of 4000h, so a flip
    // has to write only the high byte, register 0Ch.
    g_crtc[0x0D] = 0x77;
    std::vector<u32> shown, next;
    for (int i = 0; i < 4; i++) {
        set_registers(0);
        call_guest(mxls_4069a1);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(g_crtc_idx, 0x0C);
        // A flip shows one page and returns the address of the next: the first shows 0000h and
        // returns 4000h, the fourth shows C000h and wraps C000h + 4000h to 0.
        shown.push_back(g_crtc[0x0C]);
        next.push_back(R.EAX);
    }
    EXPECT_EQ(shown, (std::vector<u32>{0x00, 0x40, 0x80, 0xC0}));
    EXPECT_EQ(next, (std::vector<u32>{0x4000, 0x8000, 0xC000, 0}));
    EXPECT_EQ(rd32(display_page), 0u);
    EXPECT_EQ(g_crtc[0x0D], 0x77);
}

TEST_F(GameVideo, RetraceWaitEndsInTheRetrace) {
    VirtualClock::now = 14286 * 100 + 13500;  // in the retrace already
    set_registers(0);
    call_guest(mxls_40690c);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(R.EAX & 0x08, 0x08u);
    EXPECT_EQ(VirtualClock::now, 14286u * 100 + 13500);
    VirtualClock::now = 14286 * 200 + 10;  // the display has just begun
    rt_irq_init();                          // the scheduler lets the clock run between polls
    call_guest(mxls_40690c);
    EXPECT_EQ(R.EAX & 0x08, 0x08u);
    // A frame lasts 14286 clock units here, so a call that starts at offset 10 has to wait until
    // the retrace at the frame's end.
    EXPECT_GE(VirtualClock::now % 14286, 13000u);
}

class PaletteDosMemory : public HardwareTest {};

TEST_F(PaletteDosMemory, DacEntryIsWrittenRedGreenBlue) {
    // AL is the entry, 5; DL, BL and CL are red 10, green 20 and blue 30, with filler above each
    // byte. EDX ends as the data port, so kept() does not name it.
    set_registers(0x11111105, 0x2222220A, 0x33333314, 0x4444441E);
    call_guest(mxls_4297d8);
    EXPECT_TRUE(kept({"EBX", "ECX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(R.EAX, 0x1111111Eu);
    EXPECT_EQ(R.EDX, 0x3C9u);
    EXPECT_EQ(g_dac[5][0], 10);
    EXPECT_EQ(g_dac[5][1], 20);
    EXPECT_EQ(g_dac[5][2], 30);
}

TEST_F(PaletteDosMemory, BlocksAreAskedForInWholeParagraphs) {
    // Sizes are rounded up to 16-byte paragraphs: 17 gives (17 + 15) / 16 = 2.
    for (auto [bytes, paragraphs] : {std::pair<u32, u32>{1, 1}, {16, 1}, {17, 2}, {0, 0}, {4096, 256}}) {
        tap_.calls.clear();
        set_registers(bytes);
        call_guest(mxls_4297f2);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        auto r = tap_.of(0x31, 0x01);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(lo16(r[0].eax), 0x0100u);
        EXPECT_EQ(r[0].ebx, paragraphs) << bytes;
        u32 handle = R.EAX;
        if (paragraphs == 0) continue;
        ASSERT_NE(handle, 0u);
        // The handle holds the selector in its high word and the real-mode segment in its low
        // word. Freeing passes the selector to the host in DX.
        EXPECT_EQ(rt_sel_base((u16)(handle >> 16)), (handle & 0xFFFF) * 16);
        set_registers(handle);
        call_guest(mxls_429873);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(lo16(tap_.calls.back().edx), handle >> 16);
    }
}

TEST_F(PaletteDosMemory, LargestFreeBlockAndAnImpossibleAllocation) {
    set_registers(0);
    call_guest(mxls_42983c);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    u32 largest = R.EAX;
    ASSERT_GT(largest, 0u);
    // The query asks for far more paragraphs than the host can give, because the refusal reports
    // the largest free block. The result is in bytes, so 16 more is one paragraph too many.
    EXPECT_EQ(tap_.calls.back().ebx, 0x7FFFFFFu);
    set_registers(largest + 16);
    call_guest(mxls_4297f2);
    EXPECT_EQ(R.EAX, 0u);
    set_registers(largest);
    call_guest(mxls_4297f2);
    EXPECT_NE(R.EAX, 0u);
}

}  // namespace
