// The display-mode toggle: a fade out, the switch with two frames, a fade
// in, no game time used and no mouse movement left over.
#include "game/05-main/world_fixture.h"

namespace {

constexpr u32 kFade = 0x410718, kPanelRestore = 0x402857, kPanelBackground = 0x402904, kDisplaySetUp = 0x4029B6,
              kSpriteCollection = 0x40524C;
constexpr u32 kFrame = 1;  // stands for a whole frame in the call list

}  // namespace

class DisplayModeToggle : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        frame_stand_ins();
        world_state(0);
        display_set_up();
        mouse_buttons(1);  // the left button is held
        stand_ins<kPanelRestore, kPanelBackground>();
        // Each fade takes game time and sees the whole palette.
        stand_in<kFade>([this] {
            fade_counts_.push_back(rd32(mxls::fade_colour_count));
            wr32(kTimerTicks, rd32(kTimerTicks) + 40);
        });
    }
    // The toggle's own calls of routines not yet translated, each frame as
    // one entry.
    static std::vector<u32> toggle_calls() {
        std::vector<u32> v;
        for (u32 a : called()) {
            if (a == kSpriteCollection) v.push_back(kFrame);
            else if (a == kFade || a == kPanelRestore || a == kPanelBackground || a == kDisplaySetUp)
                v.push_back(a);
        }
        return v;
    }
    std::vector<u32> fade_counts_;
};

TEST_F(DisplayModeToggle, SwitchesModesWithoutGameTimeOrMouseMovement) {
    wr32(kTimerTicks, 1000);
    wr32(mxls::fade_colour_count, 176);
    wr32(mxls::display_ready, 1);
    R.EBX = 0xB, R.ECX = 0xC, R.EDX = 0xD, R.ESI = 0x5, R.EDI = 0xE, R.EBP = 0xF;

    call_guest(mxls_406aa0);

    EXPECT_EQ(toggle_calls(),
              (std::vector<u32>{kFade, kPanelRestore, kPanelBackground, kFrame, kDisplaySetUp, kFrame, kFade}));
    auto fades = calls_of(kFade);
    EXPECT_EQ(fades[0].eax, 0u);    // to black
    EXPECT_EQ(fades[1].eax, 255u);  // and back
    EXPECT_EQ(fade_counts_, (std::vector<u32>{256, 256}));
    EXPECT_EQ(rd32(mxls::fade_colour_count), 176u);
    EXPECT_EQ(rd32(kTimerTicks), 1000u);

    // Mode X is set up (chain 4 off) and the second frame went to page 0.
    EXPECT_EQ(rd32(mxls::display_mode), 1u);
    EXPECT_EQ(rd32(mxls::display_ready), 1u);
    rt_out8(0x3C4, 0x04);
    EXPECT_EQ(rt_in8(0x3C5) & 0x08, 0);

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

    // A second toggle goes back to mode 13h; the page count runs on.
    u32 page = rd32(mxls::display_page);
    call_guest(mxls_406aa0);
    EXPECT_EQ(rd32(mxls::display_mode), 0u);
    EXPECT_EQ(rd32(mxls::display_page), page);
    EXPECT_EQ(rd32(kTimerTicks), 1000u);
    EXPECT_EQ(rd32(mxls::fade_colour_count), 176u);
}
