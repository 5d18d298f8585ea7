// The display-mode toggle: a fade out, the switch with the panel redrawn and
// two frames, a fade in, no game time used and no mouse movement left over.
// The fades are the real timed fade; the frames see its level and the DAC.
#include "game/05-main/world_fixture.h"

namespace {

u8 panel_byte(u32 i) { return (u8)(0x20 + i % 31); }  // the status panel picture

// True when every DAC entry is black.
bool dac_black() {
    for (u32 i = 0; i < 256; i++)
        if (g_dac[i][0] | g_dac[i][1] | g_dac[i][2]) return false;
    return true;
}

// The scene palette: every entry of the 256 lit, entry i at DAC level
// (i % 60 + 1) for red, green and blue (four times that in the 8-bit
// palette), so that a fade of fewer entries leaves some black.
u8 scene_level(u32 i) { return (u8)(i % 60 + 1); }

// Runs at the end of each frame shown in Mode X: its page flip (the CRT
// controller's start address high, register 0Ch).
std::function<void()> at_page_flip;
void watch_page_flips(u16 port, u8 value) {
    if (port == 0x3D4 && value == 0x0C && at_page_flip) at_page_flip();
}

}  // namespace

class DisplayModeToggle : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        frame_setup();
        world_state(0);
        mouse_buttons(1);  // the left button is held
        for (u32 i = 0; i < 320 * 32; i++) wr8(mxls::BottomPanelPicture + i, panel_byte(i));
        bar_values();  // the bars away from rest
        for (u32 i = 0; i < 256; i++) {
            wr8(mxls::ScenePalette + 4 * i, 0);
            for (u32 c = 1; c < 4; c++) wr8(mxls::ScenePalette + 4 * i + c, (u8)(4 * scene_level(i)));
        }
        wr32(mxls::fade_source, 0);
        wr32(mxls::fade_level, 255);  // the scene on show
        // Each frame shown in Mode X takes game time, and notes the fade's
        // level and whether the whole palette on show is black.
        at_page_flip = [this] {
            frames_.push_back({rd32(mxls::fade_level), dac_black()});
            wr32(kTimerTicks, rd32(kTimerTicks) + 40);
        };
        g_rt_hooks.port_out = watch_page_flips;
    }
    void TearDown() override {
        g_rt_hooks.port_out = nullptr;
        at_page_flip = nullptr;
        WorldTest::TearDown();
    }
    // True when the DAC shows the whole scene palette at full level.
    static bool dac_scene() {
        for (u32 i = 0; i < 256; i++)
            for (u32 c = 0; c < 3; c++)
                if (g_dac[i][c] != scene_level(i)) return false;
        return true;
    }
    struct Frame {
        u32 fade_level;
        bool black;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames_;
    // The panel picture with both bars empty, rows 168-199.
    static std::vector<u8> panel_with_empty_bars() {
        std::vector<u8> pic(64000);
        for (u32 i = 0; i < 320 * 32; i++) pic[320 * 168 + i] = panel_byte(i);
        paint_bars(pic, 0, 0);
        return std::vector<u8>(pic.begin() + 320 * 168, pic.end());
    }
};

TEST_F(DisplayModeToggle, SwitchesModesWithoutGameTimeOrMouseMovement) {
    wr32(kTimerTicks, 1000);
    wr32(mxls::fade_colour_count, 176);
    wr32(mxls::display_ready, 1);
    R.EBX = 0xB, R.ECX = 0xC, R.EDX = 0xD, R.ESI = 0x5, R.EDI = 0xE, R.EBP = 0xF;

    std::memset(g_dac, 0x15, sizeof g_dac);  // a palette on show
    call_guest(mxls_406aa0);

    // Both frames ran after the fade to black of all 256 entries; the fade
    // back in lit the whole palette again.
    EXPECT_EQ(frames_, (std::vector<Frame>{{0, true}, {0, true}}));
    EXPECT_EQ(rd32(mxls::fade_level), 255u);
    EXPECT_EQ(rd32(mxls::fade_target), 255u);
    EXPECT_TRUE(dac_scene());
    EXPECT_EQ(rd32(mxls::fade_colour_count), 176u);
    EXPECT_EQ(rd32(kTimerTicks), 1000u);

    // Mode X is set up (chain 4 off) and the second frame went to page 0.
    EXPECT_EQ(rd32(mxls::display_mode), 1u);
    EXPECT_EQ(rd32(mxls::display_ready), 1u);
    rt_out8(0x3C4, 0x04);
    EXPECT_EQ(rt_in8(0x3C5) & 0x08, 0);

    // The panel picture came back with the bars at rest, empty in the back
    // buffer, before the set-up put the whole back buffer into every page.
    EXPECT_EQ(rd32(mxls::shot_strength), 16u);
    EXPECT_EQ(rd32(mxls::wind), 0u);
    const std::vector<u8> panel = panel_with_empty_bars();
    EXPECT_EQ(get_bytes(mxls::BackBuffer + 320 * 168, 320 * 32), panel);
    for (u32 page = 0; page < 0x10000; page += 0x4000)
        for (u32 i = 0; i < 320 * 32; i++)
            ASSERT_EQ(mode_x_pixel(page, i % 320, 168 + i / 320), panel[i]) << "page " << page << " at " << i;

    EXPECT_EQ(rd32(mxls::mouse_x), 512u);
    EXPECT_EQ(rd32(mxls::mouse_y), 512u);
    EXPECT_EQ(rd32(mxls::mouse_ref_x), 512u);
    EXPECT_EQ(rd32(mxls::mouse_ref_y), 512u);
    EXPECT_EQ(rd32(0x6254E0), 1u);  // the left button as read
    EXPECT_EQ(rd32(mxls::mouse_left_prev), 0u);

    EXPECT_EQ(R.EBX, 0xBu);
    EXPECT_EQ(R.ECX, 0xCu);
    EXPECT_EQ(R.EDX, 0xDu);
    EXPECT_EQ(R.ESI, 0x5u);
    EXPECT_EQ(R.EDI, 0xEu);
    EXPECT_EQ(R.EBP, 0xFu);
    EXPECT_EQ(R.ESP, kStackTop);

    // A second toggle goes back to mode 13h, where its two frames flip no
    // page (each steps the demo sign's phase); the page count runs on.
    u32 page = rd32(mxls::display_page);
    u32 phase = rd32(mxls::demo_sign_phase);
    call_guest(mxls_406aa0);
    EXPECT_EQ(rd32(mxls::display_mode), 0u);
    EXPECT_EQ(rd32(mxls::display_page), page);
    EXPECT_EQ(frames_.size(), 2u);
    EXPECT_EQ(rd32(mxls::demo_sign_phase), phase + 2);
    EXPECT_TRUE(dac_scene());  // the fade back in lit what the set-up blacked
    // The set-up in mode 13h put the panel picture on the screen (its rows
    // above the bars).
    for (u32 i = 0; i < 320 * 8; i++) ASSERT_EQ(rd8(0xA0000 + 320 * 168 + i), panel_byte(i)) << i;
    EXPECT_EQ(rd32(kTimerTicks), 1000u);
    EXPECT_EQ(rd32(mxls::fade_colour_count), 176u);
}
