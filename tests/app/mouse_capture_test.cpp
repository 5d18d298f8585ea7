// Mouse translation and capture: absolute and relative scaling, the capture
// rules, Ctrl+F10, Control-click and the window titles.
#include <SDL.h>

#include <string>

#include "tests/app/shell_fixture.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using Buttons = std::vector<uint32_t>;

class MouseTest : public ShellTest {
public:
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

// After Ctrl+F10 the pointer stays visible over the picture, whatever the
// game does meanwhile, as long as nothing of the mouse reaches the game; it
// is hidden again once the mouse is the game's (captured, or handed to a
// game in absolute mode).
TEST_F(MouseTest, ReleasedPointerStaysVisible) {
    const struct {
        const char* what;
        int full, used;            // full screen; the game used the mouse before the release
        void (*after)(MouseTest&);  // what happens once the mouse is released
        int captured, hidden;
    } cases[] = {
        {"moved over the picture", 0, 1, [](MouseTest&) { mouse_moved(300, 200, 5, 5); }, 0, 0},
        {"the game starts to use the mouse", 0, 0,
         [](MouseTest&) {
             SinkLog::used = 1;
             check_game_mouse();
             mouse_moved(500, 400, 3, 3);
         },
         0, 0},
        {"left alone while the game does not use the mouse", 0, 1,
         [](MouseTest&) {
             SinkLog::used = 0;
             check_game_mouse();
             ASSERT_NE(g_idle_hide_at, 0u);
             mouse_idle_tick(g_idle_hide_at);
         },
         0, 0},
        {"a panel opened and closed", 0, 1,
         [](MouseTest&) {
             g_modal = 1;
             update_capture();
             g_modal = 0;
             update_capture();
         },
         0, 0},
        // The mouse is the game's again.
        {"the game back in absolute mode", 0, 1,
         [](MouseTest&) {
             SinkLog::relative = 0;
             check_game_mouse();
         },
         0, 1},
        {"a click in the picture", 0, 1, [](MouseTest&) { mouse_button(SDL_BUTTON_LEFT, 1, 0, 480, 360); }, 1, 1},
        {"Ctrl+F10 again", 0, 1, [](MouseTest& t) { t.ctrl_f10(); }, 1, 1},
        {"full screen: captured absolutely", 1, 1, [](MouseTest&) {}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mouse_reset();
        g_full = c.full;
        mouse_moved(480, 360, 0, 0);
        SinkLog::used = c.used;
        SinkLog::relative = 1;
        check_game_mouse();
        ASSERT_EQ(g_captured, 1);
        ctrl_f10();
        ASSERT_EQ(g_released, 1);
        EXPECT_EQ(g_cursor_hidden, c.full);  // at once
        c.after(*this);
        EXPECT_EQ(g_captured, c.captured);
        EXPECT_EQ(g_cursor_hidden, c.hidden);
        g_full = 0;
    }
}

// Under a panel the title says nothing of the mouse, whatever it did before;
// once the panel is closed the title is as it was.
TEST_F(MouseTest, TitleUnderAPanelIsTheSameWhateverCameBefore) {
    const std::string plain = "Moxel Deluxe 64bit", captured = plain + " \xe2\x80\x93 Ctrl+F10 releases the mouse",
                      released = plain + " \xe2\x80\x93 click the picture to play";
    const struct {
        const char* what;
        int full, relative, release;
        std::string before;
    } cases[] = {
        {"captured", 0, 1, 0, captured},
        {"released", 0, 1, 1, released},
        {"released in full screen", 1, 1, 1, released},
        {"absolute mode", 0, 0, 0, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mouse_reset();
        g_full = c.full;
        SinkLog::used = 1;
        SinkLog::relative = c.relative;
        check_game_mouse();
        if (c.release) ctrl_f10();
        ASSERT_EQ(title(), c.before);
        g_modal = 1;
        update_capture();
        EXPECT_EQ(title(), plain);
        g_modal = 0;
        update_capture();
        EXPECT_EQ(title(), c.before);
        g_full = 0;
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
