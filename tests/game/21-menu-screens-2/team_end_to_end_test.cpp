// From the top-level menu through the team screen to a saved setup file:
// the panel driver runs the slides and, through the screen dispatchers,
// the screens' builds and inputs; keys go into the typed-character ring,
// clicks come from the mouse, and the save writes the setup file.
#include "game/20-menu-screens/team_screens_fixture.h"

using namespace mxls;
using menu::button_field;
using teams::roster;

namespace {

constexpr u32 kBlockBytes = 4824;

class TeamEndToEnd : public TeamScreens {
protected:
    void SetUp() override {
        TeamScreens::SetUp();
        run_display();
        wr32(round_ticks_left, 0xFFFFFFFFu);
        wr32(menu_active, 0);
        wr32(screen_id, 0);
        wr32(panel_y, 168);
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
        team(0, "ALPHA", {"ANT", "BEE"});
        team(1, "BRAVO", {"CAT"});
        for (u32 r = 0; r < 2; r++) {
            wr32(roster(r) + TeamRosterRecord_in_use, 1);
            wr32(control_type + 4 * r, 3);
            wr32(start_energy + 4 * r, 100);
        }
        wr32(rounds_to_win, 3);
        // The options hub's five labels (the game's texts).
        const char* hub_labels[5] = {"GAME", "WEAPONS", "FILES", "SOUND", "DISPLAY"};
        for (u32 k = 0; k < 5; k++) {
            put_string(0x700B00 + 16 * k, hub_labels[k]);
            wr32(OptionsHubLabels + 4 * k, 0x700B00 + 16 * k);
        }
    }

    void tick_and_frame() {
        wr32(tick, rd32(tick) + 1);
        call_guest(mxls_417a8d);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        call_guest(mxls_417f59);
    }
    u32 until_shown(u32 limit = 200) {
        u32 n = 0;
        while (!(rd32(panel_open) == 1 && rd32(panel_y) == 0) && n < limit) {
            tick_and_frame();
            n++;
        }
        return n;
    }
    void press(u32 b) {
        wr32(mouse_x, 512 + rd32(button_field(b, PanelButton_x)) + 5 - rd32(pointer_x));
        wr32(mouse_y, 512 + rd32(button_field(b, PanelButton_y)) + 5 - rd32(pointer_y));
        wr32(mouse_left, 1);
        tick_and_frame();
        wr32(mouse_left, 0);
        tick_and_frame();
    }
    void keys(const std::string& s) {
        type(s);
        for (size_t i = 0; i <= s.size(); i++) tick_and_frame();
    }
    void go(u32 b, u32 screen) {
        press(b);
        until_shown();
        ASSERT_EQ(rd32(screen_id), screen);
    }
};

TEST_F(TeamEndToEnd, RenameEditAndSave) {
    wr32(tick, 1000);
    until_shown();
    ASSERT_EQ(rd32(screen_id), 1u);
    go(2, 3);
    EXPECT_EQ(line_field(0), "ALPHA   ");

    press(1);  // the team name line
    EXPECT_EQ(rd32(text_entry), 1u);
    keys("\b\b\b\b\bBRAVO\n");  // taken: refused, the line stays
    EXPECT_EQ(rd32(edit_line), 1u);
    EXPECT_EQ(rd32(message_shown), 1u);
    keys("\bX\n\n\n\n\n");
    EXPECT_EQ(rd32(edit_line), 0u);
    EXPECT_EQ(rd32(text_entry), 0u);
    EXPECT_EQ(text(roster(0), 8), "BRAVX   ");

    press(10);  // energy 100 -> 125
    press(12);  // marker 0 -> 1
    press(6);   // control type 3 -> 0
    EXPECT_EQ(get_string(energy_line), "ENERGY 125");
    go(9, 1);
    go(4, 4);
    go(1, 5);
    press(1);  // rounds to win 3 -> 4
    go(12, 4);
    go(3, 12);  // the hub's third button: the setup-file screen
    go(1, 14);
    EXPECT_EQ(rd32(setup_action), 0u);
    press(1);  // the message shows, the save waits two more calls
    EXPECT_EQ(file(teams::kSetupFile), "");
    tick_and_frame();
    tick_and_frame();
    until_shown();
    EXPECT_EQ(rd32(screen_id), 12u);
    const std::string saved = file(teams::kSetupFile);

    ASSERT_EQ(saved.size(), kBlockBytes);
    auto i32_at = [&](u32 offset) {
        u32 v = 0;
        for (u32 i = 0; i < 4; i++) v |= (u32)(u8)saved[offset + i] << (8 * i);
        return v;
    };
    EXPECT_EQ(saved.substr(0, 8), "BRAVX   ");
    EXPECT_EQ(i32_at(0x82), 1u);     // in use
    EXPECT_EQ(i32_at(0xD48), 0u);    // control type
    EXPECT_EQ(i32_at(0xD98), 125u);  // start energy
    EXPECT_EQ(i32_at(0xFD8), 4u);    // rounds to win
    EXPECT_EQ(i32_at(0x1070), 1u);   // marker picture
}

}  // namespace
