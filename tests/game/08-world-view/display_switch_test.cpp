// The display switch: the set-up of mode 13h or Mode X on the emulated VGA
// when the display is not ready, and the repaint of the whole back buffer.
#include "game/04-hardware/hardware_fixture.h"
#include "pc/mouse/mouse.h"
#include "pc/vga/vga.h"

namespace {

using namespace mxls;

// A host clock that moves on at every look, so that the palette load's
// retrace waits end.
u64 g_clock = 1000000;
u64 stepping_time() { return g_clock += 200; }
void stepping_sleep(u32 us) { g_clock += us; }

// True when every DAC entry is black.
bool dac_black() {
    for (u32 i = 0; i < 256; i++)
        if (g_dac[i][0] | g_dac[i][1] | g_dac[i][2]) return false;
    return true;
}

class DisplaySwitch : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        g_host_hooks.time = stepping_time;
        g_host_hooks.sleep = stepping_sleep;
        mouse_buttons(0);
        call_guest(mxls_406820);
        for (u32 i = 0; i < 64000; i++) wr8(BackBuffer + i, (u8)(i * 7 + i / 320));
        wr32(mouse_x, 3);
        wr32(mouse_y, 4);
    }

    void repaint() {
        tap_.calls.clear();
        std::memset(g_dac, 0x15, sizeof g_dac);  // a palette on show
        set_registers(0x12345678);
        call_guest(mxls_4029b6);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
    size_t mode_sets() const {
        size_t n = 0;
        for (const auto& c : tap_.calls) n += c.vector == 0x10;
        return n;
    }
    // Offset of the first pixel of the mode 13h screen that differs from the
    // back buffer, or -1.
    int mode13_difference() const {
        for (u32 i = 0; i < 64000; i++)
            if (vga_read8(0xA0000 + i) != rd8(BackBuffer + i)) return (int)i;
        return -1;
    }
    // The same for Mode X page k (plane x % 4 holds column x).
    int page_difference(u32 k) const {
        for (u32 i = 0; i < 64000; i++)
            if (vga_plane((int)(i % 320 % 4), 0x4000 * k + i / 320 * 80 + i % 320 / 4) != rd8(BackBuffer + i))
                return (int)i;
        return -1;
    }
};

TEST_F(DisplaySwitch, FirstCallSetsMode13hWithABlackPaletteAndShowsTheBackBuffer) {
    vga_set_mode(3);
    wr32(display_mode, 0);
    wr32(display_ready, 0);
    repaint();
    EXPECT_EQ(mode_sets(), 1u);
    EXPECT_EQ(g_mode, 0x13u);
    EXPECT_TRUE(dac_black());  // the black palette was loaded
    EXPECT_EQ(rd32(display_ready), 1u);
    EXPECT_EQ(mode13_difference(), -1);
    EXPECT_EQ(rd32(mouse_x), 512u);
    EXPECT_EQ(rd32(mouse_y), 512u);
}

TEST_F(DisplaySwitch, ReadyDisplayIsOnlyRepainted) {
    vga_set_mode(0x13);
    wr32(display_mode, 0);
    wr32(display_ready, 1);
    repaint();
    EXPECT_EQ(mode_sets(), 0u);
    EXPECT_FALSE(dac_black());  // no palette load
    EXPECT_EQ(mode13_difference(), -1);
    EXPECT_EQ(rd32(mouse_x), 512u);  // the mouse is set up after every repaint

    // Mode X ready: no unchaining, the pages are simply rewritten.
    vga_set_mode(0x13);
    call_guest(mxls_40691b);
    // A mark the unchaining would clear (doubleword addressing only changes
    // how the picture is scanned out, not where writes land).
    g_crtc[0x14] |= 0x40;
    wr32(display_mode, 1);
    repaint();
    EXPECT_EQ(g_crtc[0x14] & 0x40, 0x40);
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(page_difference(k), -1) << "page " << k;
}

TEST_F(DisplaySwitch, ModeXSetUpUnchainsAndFillsAllFourPages) {
    // Any nonzero display mode selects Mode X.
    for (u32 mode : {1u, 0x100u}) {
        vga_set_mode(0x13);
        std::memset(g_vram, 0x55, sizeof g_vram);
        const u8 seq4 = g_seq[4];
        wr32(display_mode, mode);
        wr32(display_ready, 0);
        repaint();
        EXPECT_EQ(mode_sets(), 0u);
        EXPECT_FALSE(dac_black());  // no palette load
        EXPECT_EQ(g_seq[4], (seq4 & 0xF3) | 0x04);
        EXPECT_EQ(rd32(display_ready), 1u);
        for (u32 k = 0; k < 4; k++) EXPECT_EQ(page_difference(k), -1) << "mode " << mode << " page " << k;
        EXPECT_EQ(rd32(mouse_x), 512u);
    }
}

TEST_F(DisplaySwitch, BackFromModeXRechainsAndBlanksThePalette) {
    vga_set_mode(0x13);
    call_guest(mxls_40691b);
    wr32(display_mode, 0);
    wr32(display_ready, 0);
    repaint();
    EXPECT_EQ(mode_sets(), 1u);
    EXPECT_EQ(g_seq[4] & 0x08, 0x08);  // chained again
    EXPECT_TRUE(dac_black());  // the black palette was loaded
    EXPECT_EQ(mode13_difference(), -1);
}

}  // namespace
