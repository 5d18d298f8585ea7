// Mouse translation and capture: host pointer events to the emulated mouse
// driver, in absolute mode (the pointer's place on the picture) or relative
// mode (movements), and the rules for capturing the cursor (hidden, detached
// from the mouse and held on the picture) and releasing it.
#include <SDL.h>
#include <math.h>
#include <string.h>

#include "host/host.h"
#include "app/shell.h"

int g_game_mouse = 0, g_rel_seen = 0, g_captured = 0, g_cap_rel = 0, g_released = 0, g_ctrl_click = 0;
uint32_t g_buttons = 0;
double g_cap_x = 0, g_cap_y = 0, g_last_x = 0, g_last_y = 0, g_acc_x = 0, g_acc_y = 0;
double g_pointer_x = -1, g_pointer_y = -1;
int g_cursor_hidden = 0, g_grabbed = 0;
double g_warp_x = 0, g_warp_y = 0;
uint64_t g_idle_hide_at = 0;
static int g_idle_hidden = 0;

static const char kTitle[] = "Moxel Deluxe 64bit";
static const char kTitleCaptured[] = "Moxel Deluxe 64bit \xe2\x80\x93 Ctrl+F10 releases the mouse";
static const char kTitleReleased[] = "Moxel Deluxe 64bit \xe2\x80\x93 click the picture to play";

// ---------------------------------------------------------------------------
// Platform: relative mode hides the cursor and detaches it from the mouse.

static void platform_grab(int on) {
    g_grabbed = on;
    if (g_window) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

static void platform_warp(double x, double y) {
    g_warp_x = x;
    g_warp_y = y;
    g_pointer_x = x;
    g_pointer_y = y;
    if (g_window) SDL_WarpMouseInWindow(g_window, (int)lround(x), (int)lround(y));
}

static bool inside(const PictureRect& r, double x, double y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// The mouse is released: Ctrl+F10 took it from a game that reads relative
// motion, and nothing of it reaches the game until a click in the picture.
static bool released() { return g_released && g_sink.mouse_relative(); }

// The cursor is invisible while captured, over the picture while the game
// uses the mouse, and after the idle hide until the mouse moves.  It is
// shown while a panel is open (as SDL's message box shows it too), and while
// the mouse is released and not captured, wherever it is: the user released
// it to use it.
static void refresh_cursor() {
    const bool over_game = g_game_mouse && inside(picture_rect(), g_pointer_x, g_pointer_y);
    int hide = !g_modal && (g_captured || (!released() && (g_idle_hidden || over_game)));
    if (hide == g_cursor_hidden) return;
    g_cursor_hidden = hide;
    if (g_window && !g_grabbed) SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
}

static void schedule_idle_hide() { g_idle_hide_at = host_time_us() + 2000000; }

// ---------------------------------------------------------------------------

static void clamp_to(const PictureRect& r, double& x, double& y) {
    if (x > r.x + r.w - 1) x = r.x + r.w - 1;
    if (x < r.x) x = r.x;
    if (y > r.y + r.h - 1) y = r.y + r.h - 1;
    if (y < r.y) y = r.y;
}

static int scale_axis(double v) {
    if (v < 0) return 0;
    if (v > 65535) return 65535;
    return (int)(v + 0.5);
}

// Hands a place in the view to the game in absolute mode.
static void hand_place(double px, double py) {
    PictureRect r = picture_rect();
    if (r.w <= 1 || r.h <= 1) return;
    int X = scale_axis((px - r.x) * 65535.0 / (r.w - 1));
    int Y = scale_axis((py - r.y) * 65535.0 / (r.h - 1));
    g_last_x = px;
    g_last_y = py;
    g_sink.mouse_move(X, Y);
}

static void hand_motion(double dx, double dy) {
    PictureRect r = picture_rect();
    if (r.w <= 1 || r.h <= 1) return;
    g_acc_x += dx * 320.0 / r.w;
    g_acc_y += dy * 200.0 / r.h;
    double wx = trunc(g_acc_x), wy = trunc(g_acc_y);
    g_acc_x -= wx;
    g_acc_y -= wy;
    if (wx != 0 || wy != 0) g_sink.mouse_motion((int)wx, (int)wy);
}

static void end_capture(bool move_cursor) {
    platform_grab(0);
    if (move_cursor) platform_warp(g_cap_x, g_cap_y);
    g_captured = 0;
    refresh_cursor();
    shell_redraw();
}

void update_capture() {
    int rel = g_sink.mouse_relative() ? 1 : 0;
    int want = 0;  // 0 none, 1 relative, 2 absolute
    if (!g_have_window || g_fs_transition || g_minimized || g_modal || g_in_menu || !g_focus) {
        want = 0;
    } else if (!g_released && rel) {
        want = 1;
    } else if (g_game_mouse && g_full) {
        want = 2;
    }
    g_rel_seen = rel;
    if (g_captured && !(want && (want == 1) == (g_cap_rel != 0))) end_capture(true);
    if (want && !g_captured) {
        g_cap_rel = want == 1;
        g_acc_x = g_acc_y = 0;
        PictureRect r = picture_rect();
        if (g_cap_rel) {
            g_cap_x = r.x + r.w / 2;
            g_cap_y = r.y + r.h / 2;
        } else {
            g_cap_x = g_pointer_x;
            g_cap_y = g_pointer_y;
            if (!inside(r, g_cap_x, g_cap_y)) {
                g_cap_x = g_last_x;
                g_cap_y = g_last_y;
            }
            clamp_to(r, g_cap_x, g_cap_y);
        }
        platform_warp(g_cap_x, g_cap_y);
        platform_grab(1);
        g_captured = 1;
        g_idle_hidden = 0;
        refresh_cursor();
        shell_redraw();
        if (!g_cap_rel) hand_place(g_cap_x, g_cap_y);
    }
    refresh_cursor();  // a panel opened or closed
    // Under a panel a click does nothing: the title says nothing of the mouse.
    const char* title = kTitle;
    if (g_captured && g_cap_rel) title = kTitleCaptured;
    else if (g_released && rel && !g_modal) title = kTitleReleased;
    if (strcmp(title, g_title) != 0) shell_set_title(title);
}

void capture_end_in_place() {
    if (!g_captured) return;
    bool was_abs = !g_cap_rel;
    end_capture(false);
    if (was_abs) {
        g_last_x = g_cap_x;
        g_last_y = g_cap_y;
        clamp_to(picture_rect(), g_last_x, g_last_y);
    }
}

void check_game_mouse() {
    int u = g_sink.mouse_used() ? 1 : 0;
    int r = g_sink.mouse_relative() ? 1 : 0;
    if (r != g_rel_seen) update_capture();
    if (u == g_game_mouse) return;
    g_game_mouse = u;
    refresh_cursor();
    update_capture();
    if (!g_game_mouse) schedule_idle_hide();
}

void mouse_toggle_release() {
    g_released = !g_released;
    update_capture();
}

static void moved_to(double x, double y, double dx, double dy, bool is_move) {
    if (g_captured && g_cap_rel) {
        if (is_move) hand_motion(dx, dy);
        return;
    }
    if (g_sink.mouse_relative()) return;
    if (g_captured) {
        if (is_move) {
            g_cap_x += dx;
            g_cap_y += dy;
            clamp_to(picture_rect(), g_cap_x, g_cap_y);
            hand_place(g_cap_x, g_cap_y);
        }
        return;
    }
    if (!g_game_mouse) schedule_idle_hide();
    if ((x >= 0 && y >= 0 && x < g_view_w && y < g_view_h) || g_buttons) hand_place(x, y);
}

void mouse_moved(double x, double y, double dx, double dy) {
    if (!g_captured) {
        g_pointer_x = x;
        g_pointer_y = y;
        g_idle_hidden = 0;
        refresh_cursor();
    }
    moved_to(x, y, dx, dy, true);
}

static void set_buttons(uint32_t b, double x, double y) {
    if (g_sink.mouse_relative() && !g_captured) {
        bool pressed = (b & ~g_buttons) != 0;
        if (g_released && (b & 1) && !(g_buttons & 1) && inside(picture_rect(), x, y)) {
            g_released = 0;
            update_capture();
        }
        if (pressed) return;
    }
    moved_to(x, y, 0, 0, false);
    if (b != g_buttons) {
        g_buttons = b;
        g_sink.mouse_buttons(b);
    }
}

void mouse_button(int button, int down, unsigned mods, double x, double y) {
    if (!g_captured) {
        g_pointer_x = x;
        g_pointer_y = y;
    }
    uint32_t bit;
    if (button == SDL_BUTTON_LEFT) {
        if (down) {
            if (mods & KEYMOD_CTRL) {
                g_ctrl_click = 1;
                mods_mark_ctrl_used();
                bit = 2;
            } else {
                bit = 1;
            }
        } else {
            bit = g_ctrl_click ? 2 : 1;
            g_ctrl_click = 0;
        }
    } else if (button == SDL_BUTTON_RIGHT) {
        bit = 2;
    } else if (button == SDL_BUTTON_MIDDLE) {
        bit = 4;
    } else {
        return;
    }
    if (down) {
        mods_flush();
        set_buttons(g_buttons | bit, x, y);
    } else {
        set_buttons(g_buttons & ~bit, x, y);
    }
}

void mouse_idle_tick(uint64_t now) {
    if (!g_idle_hide_at || now < g_idle_hide_at) return;
    g_idle_hide_at = 0;
    if (g_game_mouse || !g_focus) return;
    if (inside(picture_rect(), g_pointer_x, g_pointer_y)) {
        g_idle_hidden = 1;
        refresh_cursor();
    }
}

void mouse_reset() {
    g_game_mouse = g_rel_seen = g_captured = g_cap_rel = g_released = g_ctrl_click = 0;
    g_buttons = 0;
    g_cap_x = g_cap_y = g_last_x = g_last_y = g_acc_x = g_acc_y = 0;
    g_pointer_x = g_pointer_y = -1;
    g_cursor_hidden = g_grabbed = 0;
    g_warp_x = g_warp_y = 0;
    g_idle_hide_at = 0;
    g_idle_hidden = 0;
}
