// From program start to a new game through the menu: the title screen
// slides in, the team list is opened, two teams are chosen, Start fades to
// black, and the new game takes the choice; logic ticks and frames run the
// panel, its screen dispatchers and the fades, the palette goes to the
// emulated DAC.
#include "menu_fixture.h"

using namespace mxls;
using menu::button_field;

namespace {

class MenuEndToEnd : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        run_display();
        for (u32 i = 0; i < 1024; i++) wr8(ScenePalette + i, (u8)(i % 4 ? 0x80 | i % 64 : 0));
        wr32(round_ticks_left, 0xFFFFFFFFu);
        wr32(fade_source, 0);
        wr32(menu_active, 0);
        wr32(screen_id, 0);
        for (u32 r = 0; r < 3; r++) roster_team(r);
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
    }
    // One logic tick and one frame.
    void tick_and_frame() {
        wr32(tick, rd32(tick) + 1);
        call_guest(mxls_417a8d);
        call_guest(mxls_4105b1);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        call_guest(mxls_417f59);
        call_guest(mxls_410593);
    }
    // Ticks until the panel stands in, at most `limit`.
    u32 until_shown(u32 limit = 100) {
        u32 n = 0;
        while (!(rd32(panel_open) == 1 && rd32(panel_y) == 0) && n < limit) {
            tick_and_frame();
            n++;
        }
        return n;
    }
    void point_at(u32 b) {
        wr32(mouse_x, 512 + rd32(button_field(b, PanelButton_x)) + 5 - rd32(pointer_x));
        wr32(mouse_y, 512 + rd32(button_field(b, PanelButton_y)) + 5 - rd32(pointer_y));
    }
    void press(u32 b) {
        point_at(b);
        wr32(mouse_left, 1);
        tick_and_frame();
        wr32(mouse_left, 0);
        tick_and_frame();
    }
};

TEST_F(MenuEndToEnd, FromProgramStartToANewGame) {
    wr32(fade_level, 255);
    EXPECT_EQ(until_shown(), 34u);  // opened in the first tick, in after 34
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(menu_active), 1u);
    // The dim fade moves from the tick after the opening: 33 steps of 5 so
    // far, at 80 after 35.
    EXPECT_EQ(rd32(fade_level), 90u);
    tick_and_frame();
    tick_and_frame();
    EXPECT_EQ(rd32(fade_level), 80u);

    press(1);
    // The release tick was the first step out: 33 more, one to build, 34 in.
    EXPECT_EQ(until_shown(), 33u + 1 + 34);
    EXPECT_EQ(rd32(screen_id), 10u);

    press(1);
    wr32(tick, rd32(tick) + 36);
    press(2);
    EXPECT_EQ(rd32(roster_selection), 3u);
    EXPECT_EQ(rd32(selected_team_count), 2u);

    const u32 channel = rd32(next_channel);
    press(10);  // Start: the sample while the menu is up, then black
    EXPECT_EQ(rd32(next_channel), (channel + 1) & 7);
    EXPECT_EQ((i32)rd32(screen_id), -1);
    u32 n = 0;
    while (rd32(screen_id) != 0 && n < 200) {
        tick_and_frame();
        n++;
    }
    EXPECT_LT(n, 200u);
    EXPECT_EQ(rd32(fade_level), 0u);
    EXPECT_EQ(rd32(team_count), 2u);
    EXPECT_EQ(rd32(slot_team + 0), 0u);
    EXPECT_EQ(rd32(slot_team + 4), 1u);
    EXPECT_EQ(rd32(slot_team + 8), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(menu_active), 0u);
    EXPECT_EQ(rd32(turn_hold), 0u);
    EXPECT_EQ(rd32(screen_id), 0u);
    const u32 count = rd32(fade_colour_count);
    EXPECT_EQ(count, 176u);
    for (u32 i = 0; i < count; i++)
        for (u32 c = 0; c < 3; c++) ASSERT_EQ(g_dac[i][c], 0) << "entry " << i;
}

}  // namespace
