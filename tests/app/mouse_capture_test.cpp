// Mouse translation and capture: absolute and relative scaling, the capture
// rules, Ctrl+F10, Control-click and the window titles.
#include <SDL.h>

#include <string>

#include "tests/app/shell_fixture.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using Buttons = std::vector<uint32_t>;

class MouseTest : public ShellTest {
protected:
    std::string title() const { return g_title; }
    void ctrl_f10() {
        shell_key_input(SDL_SCANCODE_LCTRL, 1, 0, KEYMOD_CTRL);
        shell_key_input(SDL_SCANCODE_F10, 1, 0, KEYMOD_CTRL);
        shell_key_input(SDL_SCANCODE_F10, 0, 0, KEYMOD_CTRL);
        shell_key_input(SDL_SCANCODE_LCTRL, 0, 0, 0);
    }
};

TEST_F(MouseTest, AbsolutePlacesScaleToThePicture) {
    g_view_w = 1001;
    g_view_h = 601;
    PictureRect r = picture_rect();
    ASSERT_EQ(r.x, 100);
    ASSERT_EQ(r.w, 801);
    mouse_moved(500, 300, 1, 0);
    mouse_moved(50, 300, 1, 0);             // left of the picture
    mouse_moved(1200, 900, 1, 0);           // outside the view, no button: nothing
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 500, 0);
    mouse_moved(1200, 900, 1, 0);           // dragging outside: pinned to the edge
    EXPECT_EQ(SinkLog::moves, (Pairs{{32768, 32768}, {0, 32768}, {32768, 0}, {65535, 65535}}));
    EXPECT_EQ(g_captured, 0);  // in a window the cursor stays free
}

TEST_F(MouseTest, RelativeCaptureAccumulatesFractions) {
    g_view_w = 640;
    g_view_h = 480;
    g_aspect43 = 1;
    SinkLog::used = SinkLog::relative = 1;
    check_game_mouse();
    ASSERT_EQ(g_captured, 1);
    EXPECT_EQ(g_cap_rel, 1);
    EXPECT_EQ(g_grabbed, 1);
    EXPECT_EQ(g_warp_x, 320);
    EXPECT_EQ(g_warp_y, 240);
    EXPECT_EQ(title(), "Moxel Deluxe 64bit \xe2\x80\x93 Ctrl+F10 releases the mouse");
    mouse_moved(0, 0, 1, 0);
    EXPECT_TRUE(SinkLog::motions.empty());
    mouse_moved(0, 0, 1, 0);
    mouse_moved(0, 0, -5, 12);  // -2.5 and 5: the whole parts go, fractions stay
    EXPECT_EQ(SinkLog::motions, (Pairs{{1, 0}, {-2, 5}}));
    EXPECT_DOUBLE_EQ(g_acc_x, -0.5);
    EXPECT_TRUE(SinkLog::moves.empty());

    // The game going back to absolute mode ends the capture.
    SinkLog::relative = 0;
    check_game_mouse();
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(g_grabbed, 0);
    EXPECT_EQ(title(), "Moxel Deluxe 64bit");
}

TEST_F(MouseTest, CtrlF10ReleasesAndAClickInThePictureOnlyRecaptures) {
    SinkLog::used = SinkLog::relative = 1;
    check_game_mouse();
    ASSERT_EQ(g_captured, 1);
    ctrl_f10();
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(title(), "Moxel Deluxe 64bit \xe2\x80\x93 click the picture to play");
    EXPECT_TRUE(SinkLog::bytes.empty());  // neither Control nor F10 reach the game
    mouse_button(SDL_BUTTON_RIGHT, 1, 0, 480, 360);  // not seen while released
    mouse_button(SDL_BUTTON_RIGHT, 0, 0, 480, 360);
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 480, 360);   // recaptures, not seen either
    EXPECT_EQ(g_captured, 1);
    EXPECT_EQ(g_released, 0);
    mouse_button(SDL_BUTTON_LEFT, 0, 0, 480, 360);
    EXPECT_TRUE(SinkLog::buttons.empty());
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 480, 360);   // captured: the game sees it
    EXPECT_EQ(SinkLog::buttons, Buttons{1});
}

TEST_F(MouseTest, FocusLossReleasesCaptureAndButtonsAndFocusCapturesAgain) {
    SinkLog::used = SinkLog::relative = 1;
    check_game_mouse();
    mouse_button(SDL_BUTTON_MIDDLE, 1, 0, 0, 0);
    g_focus = 0;
    input_release();
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(SinkLog::buttons, (Buttons{4, 0}));
    g_focus = 1;
    update_capture();
    EXPECT_EQ(g_captured, 1);
    // Minimised, modal panel, menu or full-screen transition: no capture.
    int* blockers[] = {&g_minimized, &g_modal, &g_in_menu, &g_fs_transition};
    for (int* b : blockers) {
        *b = 1;
        update_capture();
        EXPECT_EQ(g_captured, 0);
        *b = 0;
        update_capture();
        EXPECT_EQ(g_captured, 1);
    }
}

// While a panel is open the cursor is shown, also over the picture of a
// game that uses the mouse and after a capture; it is hidden again once the
// panel is closed.
TEST_F(MouseTest, CursorIsShownWhileAPanelIsOpen) {
    for (int relative : {0, 1}) {
        SCOPED_TRACE(relative);
        mouse_moved(480, 360, 0, 0);
        SinkLog::used = 1;
        SinkLog::relative = relative;
        check_game_mouse();
        ASSERT_EQ(g_captured, relative);
        ASSERT_EQ(g_cursor_hidden, 1);
        g_modal = 1;
        update_capture();
        EXPECT_EQ(g_captured, 0);
        EXPECT_EQ(g_cursor_hidden, 0);
        g_modal = 0;
        update_capture();
        EXPECT_EQ(g_captured, relative);
        EXPECT_EQ(g_cursor_hidden, 1);
        mouse_reset();
        SinkLog::used = SinkLog::relative = 0;
    }
}

TEST_F(MouseTest, FullScreenAbsoluteCaptureMovesAVirtualPointer) {
    g_full = 1;
    mouse_moved(100, 100, 0, 0);
    SinkLog::moves.clear();
    SinkLog::used = 1;
    check_game_mouse();
    ASSERT_EQ(g_captured, 1);
    EXPECT_EQ(g_cap_rel, 0);
    EXPECT_EQ(g_cursor_hidden, 1);
    EXPECT_EQ(SinkLog::moves.size(), 1u);  // the place is handed over at once
    mouse_moved(0, 0, -500, 5000);         // limited to the picture
    EXPECT_EQ(g_cap_x, 0);
    EXPECT_EQ(g_cap_y, 719);
    EXPECT_EQ(SinkLog::moves.back(), (std::pair<int, int>{0, 65535}));
    // Leaving full screen frees the cursor where the virtual pointer is.
    g_full = 0;
    update_capture();
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(g_warp_x, 0);
    EXPECT_EQ(g_warp_y, 719);
}

TEST_F(MouseTest, CtrlF10InFullScreenTurnsRelativeIntoAbsoluteCapture) {
    g_full = 1;
    SinkLog::used = SinkLog::relative = 1;
    check_game_mouse();
    ASSERT_EQ(g_cap_rel, 1);
    ctrl_f10();
    EXPECT_EQ(g_captured, 1);
    EXPECT_EQ(g_cap_rel, 0);
    EXPECT_EQ(g_cursor_hidden, 1);
    EXPECT_EQ(title(), "Moxel Deluxe 64bit \xe2\x80\x93 click the picture to play");
    SinkLog::moves.clear();
    mouse_moved(0, 0, 30, 30);
    EXPECT_TRUE(SinkLog::moves.empty());
    EXPECT_TRUE(SinkLog::motions.empty());
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 0, 0);
    EXPECT_EQ(SinkLog::buttons, Buttons{1});
    EXPECT_EQ(g_cap_rel, 0);  // a click does not bring relative capture back
    ctrl_f10();
    EXPECT_EQ(g_cap_rel, 1);
}

TEST_F(MouseTest, ControlClickIsTheRightButton) {
    shell_key_input(SDL_SCANCODE_LCTRL, 1, 0, KEYMOD_CTRL);
    mouse_button(SDL_BUTTON_LEFT, 1, KEYMOD_CTRL, 400, 300);
    mouse_button(SDL_BUTTON_LEFT, 0, KEYMOD_CTRL, 400, 300);
    shell_key_input(SDL_SCANCODE_LCTRL, 0, 0, 0);
    EXPECT_EQ(SinkLog::buttons, (Buttons{2, 0}));
    EXPECT_TRUE(SinkLog::bytes.empty());
}

TEST_F(MouseTest, AspectToggleRecapturesWithTheNewPicture) {
    g_full = 1;
    mouse_moved(900, 700, 0, 0);
    SinkLog::used = 1;
    check_game_mouse();
    ASSERT_EQ(g_captured, 1);
    EXPECT_EQ(g_cap_x, 900);
    // Square pixels of a 320 x 200 frame in 960 x 720: 960 x 600 at y = 60.
    g_aspect43 = 0;
    capture_end_in_place();
    update_capture();
    EXPECT_EQ(g_captured, 1);
    EXPECT_EQ(g_cap_x, 900);
    EXPECT_EQ(g_cap_y, 659);
    g_aspect43 = 1;
}

}  // namespace
