// Shortcuts (Super in place of the desktop's menu key), the view toggles,
// window and focus events, pausing, the About panel, alerts, and the two ways
// the application ends: a quit that waits for the game thread, and a fatal
// error of the game thread with its alert and status 3.
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"
#include "app/ini.h"
#include "app/panel_process.h"
#include "app/shell.h"
#include "pc/kbd/kbd.h"
#include "pc/mouse/mouse.h"
#include "runtime/rt.h"

// The options gathered at start-up and handed to the launcher.
HostOptions g_opt = {};

ShellSink g_sink = {kbd_key_event, mouse_move, mouse_motion, mouse_buttons, mouse_used, mouse_relative, game_main};

void shell_sink_reset() {
    g_sink = {kbd_key_event, mouse_move, mouse_motion, mouse_buttons, mouse_used, mouse_relative, game_main};
}

std::atomic<int> g_terminate_now{0};
int g_game_started = 0;
static std::atomic<int> g_game_done{0};
static std::atomic<int> g_waiting{0};

static const char kAppTitle[] = "Moxel Deluxe 64bit";
static const char kAboutTitle[] = "About Moxel Deluxe 64bit v1.0.0";
// In lines that the message box shows as they are (see message_box_text).
static const char kAboutText[] =
    "Moxel Deluxe 64bit runs the DOS game Moxel Deluxe natively on 64-bit Linux.\n"
    "Every function of the game and its film player is native code working\n"
    "on an emulated PC.\n"
    "\n"
    "Licenses:\n"
    "SDL 2 is used under the zlib licence;\n"
    "libogg and libvorbis under the Xiph.Org BSD licence.\n"
    "The game itself is not part of this program: use your own copy.\n"
    "\n"
    "Keys: Super+Q quit, Super+Ctrl+F full screen, Super+Shift+S CRT scanlines,\n"
    "Super+Shift+A 4:3 correction, Super+M or Super+H minimise,\n"
    "Ctrl+F10 releases the mouse.";

int game_done() { return g_game_done.load(); }

int wait_game_done(uint64_t wait_us) {
    // In steps of 10 ms up to a time read from the clock: on a busy machine
    // each sleep lasts longer than asked, and a count of them far longer.
    const uint64_t end = host_time_us() + wait_us;
    while (!game_done() && host_time_us() < end) host_sleep_us(10000);
    return game_done();
}

ShellCommand shell_shortcut(int key, unsigned mods) {
    if (!(mods & KEYMOD_CMD)) return CMD_NONE;
    unsigned rest = mods & (KEYMOD_CTRL | KEYMOD_SHIFT | KEYMOD_ALT);
    switch (key) {
    case SDLK_q: return rest == 0 ? CMD_QUIT : CMD_NONE;
    case SDLK_f: return rest == KEYMOD_CTRL ? CMD_FULLSCREEN : CMD_NONE;
    case SDLK_s: return rest == KEYMOD_SHIFT ? CMD_CRT : CMD_NONE;
    case SDLK_a: return rest == KEYMOD_SHIFT ? CMD_ASPECT : CMD_NONE;
    case SDLK_m: return rest == 0 ? CMD_MINIMISE : CMD_NONE;
    case SDLK_h: return rest == 0 ? CMD_HIDE : CMD_NONE;
    case SDLK_i: return rest == 0 ? CMD_ABOUT : CMD_NONE;
    default: return CMD_NONE;
    }
}

void update_pause() {
    rt_set_paused(g_modal || g_minimized ? 1 : 0);
    update_capture();
}

void toggle_fullscreen() {
    if (!g_window) return;
    g_fs_transition = 1;
    update_capture();
    int want = !g_full;
    if (SDL_SetWindowFullscreen(g_window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) g_full = want;
    // SDL now takes the window for the size it asked for.  Without a window
    // manager to carry that out the window keeps its size: SDL is told the
    // size the window really has (it keeps the screen's size otherwise, also
    // once the request is taken back), and the window is not in full screen.
    int sw = 0, sh = 0, rw, rh;
    SDL_GetWindowSize(g_window, &sw, &sh);
    if (window_server_size(g_window, &rw, &rh) && (rw != sw || rh != sh) && window_manager_running(g_window) == 0) {
        if (g_full) SDL_SetWindowFullscreen(g_window, 0);
        g_full = 0;
        SDL_SetWindowSize(g_window, rw, rh);
        host_logf("full screen: no window manager to carry it out; the window stays %dx%d", rw, rh);
    }
    g_fs_transition = 0;
    update_capture();
    shell_redraw();
}

void shell_command(ShellCommand c) {
    switch (c) {
    case CMD_QUIT: request_terminate(); break;
    case CMD_FULLSCREEN: toggle_fullscreen(); break;
    case CMD_CRT:
        g_crt_on = !g_crt_on;
        ini_set("video", "crt", g_crt_on ? "1" : "0");
        shell_redraw();
        break;
    case CMD_ASPECT:
        g_aspect43 = !g_aspect43;
        ini_set("video", "aspect43", g_aspect43 ? "1" : "0");
        shell_redraw();
        capture_end_in_place();
        update_capture();
        break;
    case CMD_MINIMISE:
    case CMD_HIDE:
        if (g_window) SDL_MinimizeWindow(g_window);
        break;
    case CMD_ABOUT: about_panel(); break;
    case CMD_NONE: break;
    }
}

// ---------------------------------------------------------------------------
// Panels: a message box or the folder chooser is shown by a process of its
// own while the main thread goes on with the window and the queued tasks.

int shell_panel(PanelProcess& panel, PanelAnswer* answer, int quit_status) {
    // The panel takes the keyboard and the mouse.  Nothing stays held down
    // for the game, nor for SDL: it lets go of the keys it holds (its
    // key-ups go to the panel), and it lets go of the pointer, which it
    // holds for the window while a button is down, so that the panel can
    // be reached.  It takes the pointer again once the last panel open (a
    // failed save's alert may come over the About panel) is closed.
    static int open = 0;
    const bool window = g_have_window;
    if (window) {
        input_release();
        SDL_ResetKeyboard();
        if (open++ == 0) SDL_SetHintWithPriority(SDL_HINT_MOUSE_AUTO_CAPTURE, "0", SDL_HINT_OVERRIDE);
    }
    int result;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) shell_panel_event(e, quit_status);
        shell_run_main_tasks();
        shell_view_pass(host_time_us());
        if (quit_status == PANEL_TERMINATES && g_terminate_now) {
            result = 0;
            break;
        }
        if ((result = panel.wait_answer(10, answer)) != 0) break;
    }
    if (window) {
        window_server_release_buttons(g_window);
        if (--open == 0) SDL_ResetHint(SDL_HINT_MOUSE_AUTO_CAPTURE);
    }
    return result;
}

int shell_message_box(unsigned flags, const char* title, const char* text, int quit_status,
                      const SDL_MessageBoxButtonData* buttons, int count, int* button) {
    if (g_headless) return -1;
    PanelBox box;
    box.flags = flags;
    box.title = title;
    box.text = message_box_text(text);
    for (int i = 0; buttons && i < count; i++)
        box.buttons.push_back({buttons[i].flags, buttons[i].buttonid, buttons[i].text});
    if (box.buttons.empty())
        box.buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"});
    const char* driver = g_have_window ? SDL_GetCurrentVideoDriver() : nullptr;
    box.driver = driver ? driver : "";
    // SDL's x11 box over the program's window is placed as if the window
    // stood twice as far from the screen's top left corner as it does where
    // no window manager places it (one does, over the window): without one
    // the box is shown on its own, and SDL centres it on the screen.
    if (g_window && window_manager_running(g_window) != 0) box.parent = window_server_id(g_window);
    PanelProcess panel;
    PanelAnswer answer;
    int shown = panel.start_box(box) ? shell_panel(panel, &answer, quit_status) : -1;
    std::string why = panel.why();
    if (shown == 1 && !answer.shown) {
        shown = -1;
        why = answer.why;
    }
    if (shown < 0) host_tell(("The message box \"" + box.title + "\" cannot be shown: " + why + ".").c_str(), 0);
    if (shown == 1 && button) *button = answer.chosen;
    return shown;
}

// ---------------------------------------------------------------------------
// The text of a message box, made to fit the screen.

namespace {
// The columns a character takes: two for those of a wide or fullwidth
// East Asian width (Unicode's EastAsianWidth W and F: Han, kana, Hangul,
// fullwidth forms, and emoji and pictographs shown as emoji), which the
// box's fonts draw twice as wide as a Latin letter, one for every other.
size_t char_columns(uint32_t c) {
    struct Range {
        uint32_t first, last;
    };
    static const Range wide[] = {
        {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
        {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
        {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
        {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
        {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
        {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
        {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
        {0x2E80, 0x2E99}, {0x2E9B, 0x2EF3}, {0x2F00, 0x2FD5}, {0x2FF0, 0x2FFB}, {0x3000, 0x303E},
        {0x3041, 0x3096}, {0x3099, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3190, 0x31E3},
        {0x31F0, 0x321E}, {0x3220, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA48C}, {0xA490, 0xA4C6},
        {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE52},
        {0xFE54, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4},
        {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
        {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B132, 0x1B132}, {0x1B150, 0x1B152},
        {0x1B155, 0x1B155}, {0x1B164, 0x1B167}, {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
        {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248},
        {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
        {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
        {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
        {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
        {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF},
        {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
        {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C}, {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD},
        {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8}, {0x1FAF0, 0x1FAF8}, {0x20000, 0x2FFFD},
        {0x30000, 0x3FFFD},
    };
    // The first range that ends at or after c.
    const Range* r = std::lower_bound(std::begin(wide), std::end(wide), c,
                                      [](const Range& range, uint32_t v) { return range.last < v; });
    return r != std::end(wide) && c >= r->first ? 2 : 1;
}

// The character of s at byte i (a byte that is no UTF-8 stands for itself):
// its length in bytes and its columns.
size_t char_at(const std::string& s, size_t i, size_t* columns) {
    uint32_t c = 0;
    const size_t len = host_utf8_char(s.data() + i, s.size() - i, &c);
    *columns = len ? char_columns(c) : 1;
    return len ? len : 1;
}

// Columns of a UTF-8 text.
size_t text_columns(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0, columns; i < s.size(); n += columns) i += char_at(s, i, &columns);
    return n;
}

// A line of the text is laid out from cells: a character of text, or a
// piece of a command that is never split (a quote that opens or closes a
// quoted text, "$(" or "$'", an escaped character, an escape of printf's
// format).  The boundary before a cell says whether the line may be broken
// there, and how.
struct Boundary {
    enum Kind : uint8_t {
        GLUE,           // never: after a command's quote that opens, before one
                        // that closes, inside double quotes, between a command
                        // and text right beside it
        TEXT_BLANK,     // at blanks of the text, which the break drops
        TEXT_CUT,       // inside a word of the text
        COMMAND_BLANK,  // between two words of a command: the line ends in " \"
        COMMAND_CUT,    // inside a word of a command: the line ends in `close` and "\"
    } kind = GLUE;
    bool preferred = false;  // after a '/' (or, in text, a '\')
    std::string gap;         // the blanks shown where the line goes on
    const char* close = "";  // a command's quote closed before the "\"...
    const char* reopen = "";  // ...and opened again at the next line's start
};

struct Cell {
    std::string text;
    size_t columns;
    Boundary before;
    bool command;  // a piece of a command
};

bool blank_boundary(const Boundary& b) { return b.kind == Boundary::TEXT_BLANK || b.kind == Boundary::COMMAND_BLANK; }

// The columns a break there adds at the end of the line.
size_t mark_columns(const Boundary& b) {
    return b.kind == Boundary::COMMAND_BLANK ? 2 : b.kind == Boundary::COMMAND_CUT ? strlen(b.close) + 1 : 0;
}

// The bytes of the character of s at byte i.
size_t utf8_length(const std::string& s, size_t i) {
    size_t columns;
    return char_at(s, i, &columns);
}

bool octal_digit(const std::string& s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '7'; }

// The cells of the text and of the commands in it, as one list.
struct CellList {
    std::vector<Cell> cells;
    std::string gap;  // blanks since the last cell
    Boundary::Kind gap_kind = Boundary::TEXT_BLANK;

    void add(std::string text, Boundary before, bool command) {
        if (!gap.empty() && !cells.empty()) {
            before = Boundary{};
            before.kind = gap_kind;
            before.gap = gap;
        }
        gap.clear();
        const size_t columns = text_columns(text);
        cells.push_back({std::move(text), columns, std::move(before), command});
    }

    void text(const std::string& t) {
        for (size_t i = 0; i < t.size();) {
            if (t[i] == ' ') {
                gap += ' ';
                gap_kind = Boundary::TEXT_BLANK;
                i++;
                continue;
            }
            Boundary b;  // right after a command: glued to it
            if (!cells.empty() && !cells.back().command) {
                b.kind = Boundary::TEXT_CUT;
                b.preferred = cells.back().text == "/" || cells.back().text == "\\";
            }
            const size_t len = utf8_length(t, i);
            add(t.substr(i, len), b, false);
            i += len;
        }
    }

    // A command, read as a shell reads the forms host_shell_word makes:
    // unquoted, in single quotes (printf's format among them), in $'...', in
    // double quotes around a command substitution.  A break inside a word
    // is one the shell reads as the word going on: a backslash and the line
    // end outside quotes (inside single quotes they would be part of the
    // word, so the quote is closed before them and opened again after).
    void command(const std::string& s) {
        enum Context { TOP, SUBSTITUTION, SINGLE, DOLLAR_SINGLE, DOUBLE };
        std::vector<Context> context = {TOP};
        const size_t first = cells.size();
        bool after_opening = false;
        for (size_t i = 0; i < s.size();) {
            const Context c = context.back();
            if (c == TOP && s[i] == ' ') {
                gap += ' ';
                gap_kind = cells.size() > first ? Boundary::COMMAND_BLANK : Boundary::TEXT_BLANK;
                i++;
                continue;
            }
            size_t len = utf8_length(s, i);
            // A backslash and the character it escapes.
            const size_t escape = i + 1 < s.size() ? 1 + utf8_length(s, i + 1) : 1;
            bool opening = false, closing = false;
            auto open = [&](Context inner, size_t n) {
                context.push_back(inner);
                opening = true;
                len = n;
            };
            if (c == TOP || c == SUBSTITUTION) {
                if (s[i] == '\\') len = escape;
                else if (s[i] == '\'') open(SINGLE, 1);
                else if (s.compare(i, 2, "$'") == 0) open(DOLLAR_SINGLE, 2);
                else if (s[i] == '"') open(DOUBLE, 1);
                else if (s.compare(i, 2, "$(") == 0) open(SUBSTITUTION, 2);
                else if (c == SUBSTITUTION && s[i] == ')') closing = true;
            } else if (c == SINGLE || c == DOLLAR_SINGLE) {
                if (s[i] == '\'') {
                    closing = true;
                } else if (s[i] == '\\' && octal_digit(s, i + 1)) {
                    len = 2;
                    while (len < 4 && octal_digit(s, i + len)) len++;
                } else if (s[i] == '\\' && (c == DOLLAR_SINGLE || s.compare(i, 2, "\\\\") == 0)) {
                    len = escape;
                } else if (s.compare(i, 2, "%%") == 0) {
                    len = 2;
                }
            } else {
                if (s[i] == '"') closing = true;
                else if (s.compare(i, 2, "$(") == 0) open(SUBSTITUTION, 2);
                else if (s[i] == '\\') len = escape;
            }
            if (closing && context.size() > 1) context.pop_back();
            // Inside a command substitution a blank stays with what it follows.
            const bool glued = after_opening || closing || c == DOUBLE || (c == SUBSTITUTION && s[i] == ' ');
            Boundary b;
            if (cells.size() > first && !glued) {
                b.kind = Boundary::COMMAND_CUT;
                b.preferred = cells.back().text == "/";
                if (c == SINGLE) b.close = b.reopen = "'";
                if (c == DOLLAR_SINGLE) b.close = "'", b.reopen = "$'";
            }
            add(s.substr(i, len), b, true);
            after_opening = opening;
            i += len;
        }
        if (gap_kind == Boundary::COMMAND_BLANK) gap_kind = Boundary::TEXT_BLANK;  // blanks at its end
    }
};

// Lays the cells out in lines of at most `columns` columns (see wrap_line).
struct Layout {
    const std::vector<Cell>& cells;
    const size_t columns, lead;
    std::vector<std::string>& out;
    std::string cur;
    size_t used;
    bool fresh = true;  // nothing on the line yet but its indent

    Layout(const std::vector<Cell>& c, size_t cols, size_t indent, std::vector<std::string>& lines)
        : cells(c), columns(cols), lead(indent), out(lines), cur(indent, ' '), used(indent) {}

    const Boundary& at(size_t i) const { return cells[i].before; }
    size_t mark_after(size_t end) const { return end < cells.size() ? mark_columns(at(end)) : 0; }
    // The columns a line takes before cell i when the line is broken there.
    size_t start(size_t i) const {
        return (at(i).kind == Boundary::COMMAND_CUT ? 0 : lead) + strlen(at(i).reopen);
    }
    // The columns of cells [from, to), with the blanks between them.
    size_t width(size_t from, size_t to) const {
        size_t n = 0;
        for (size_t i = from; i < to; i++) n += cells[i].columns + (i > from ? at(i).gap.size() : 0);
        return n;
    }
    // Whether `columns` more fit on the line after the blanks before cell i.
    bool fits(size_t i, size_t more) const { return used + (fresh ? 0 : at(i).gap.size()) + more <= columns; }
    // Whether they fit once the line is broken before cell i.
    bool fits_broken(size_t i, size_t more) const { return !fresh && start(i) + more <= columns; }

    void put(size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            if (i > from || !fresh) {
                cur += at(i).gap;
                used += at(i).gap.size();
            }
            cur += cells[i].text;
            used += cells[i].columns;
        }
        fresh = false;
    }
    void break_before(size_t i) {
        const Boundary& b = at(i);
        if (b.kind == Boundary::COMMAND_BLANK) cur += " \\";
        if (b.kind == Boundary::COMMAND_CUT) cur += std::string(b.close) + "\\";
        out.push_back(cur);
        cur.assign(start(i) - strlen(b.reopen), ' ');
        cur += b.reopen;
        used = start(i);
        fresh = true;
    }
    // Cells [from, to) on this line where they fit with the mark a break
    // after them would add; else on the next line where they fit there;
    // else false, nothing placed.
    bool place(size_t from, size_t to, size_t mark) {
        const size_t w = width(from, to) + mark;
        if (fits(from, w)) {
            put(from, to);
            return true;
        }
        if (!fits_broken(from, w)) return false;
        break_before(from);
        put(from, to);
        return true;
    }

    // The end of the run from cell i on up to a boundary for which `ends`
    // holds, or up to `limit`.
    template <typename Ends>
    size_t run_end(size_t i, size_t limit, Ends ends) const {
        do i++;
        while (i < limit && !ends(at(i)));
        return i;
    }

    // A word, whole where it fits; one longer than a line in pieces after
    // its slashes, and a piece longer than a line as far as the line holds
    // it, between cells where a break may be.  A command's word longer than
    // a line starts a line.
    void word(size_t from, size_t to) {
        if (place(from, to, mark_after(to))) return;
        if (!fresh && std::any_of(cells.begin() + (long)from, cells.begin() + (long)to,
                                  [](const Cell& c) { return c.command; }))
            break_before(from);
        for (size_t piece = from; piece < to;) {
            const size_t end = run_end(piece, to, [](const Boundary& b) { return b.preferred; });
            if (!place(piece, end, mark_after(end))) {
                for (size_t unit = piece; unit < end;) {
                    const size_t next = run_end(unit, end, [](const Boundary& b) { return b.kind != Boundary::GLUE; });
                    if (!fresh && !fits(unit, width(unit, next) + mark_after(next))) break_before(unit);
                    put(unit, next);
                    unit = next;
                }
            }
            piece = end;
        }
    }

    void all() {
        for (size_t i = 0; i < cells.size();) {
            const size_t end = run_end(i, cells.size(), blank_boundary);
            // A command that begins in this word and fits on the line, or on
            // the next one, stays whole on it with the text beside its ends.
            size_t first = i;
            while (first < end && !cells[first].command) first++;
            if (first < end && (first == 0 || !cells[first - 1].command)) {
                size_t last = first;
                while (last + 1 < cells.size() && cells[last + 1].command) last++;
                const size_t span = run_end(last, cells.size(), blank_boundary);
                if (place(i, span, 0)) {
                    i = span;
                    continue;
                }
            }
            word(i, end);
            i = end;
        }
        out.push_back(cur);
    }
};

// One line of the text, tabs expanded, wrapped into lines of at most
// `columns` characters (see message_box_text).
void wrap_line(const std::string& line, size_t columns, std::vector<std::string>& out) {
    std::string expanded, plain;  // plain: without the marks of its commands
    size_t column = 0;
    for (size_t i = 0, wide; i < line.size();) {
        if (host_command_mark(line.data() + i, line.size() - i)) {
            expanded.append(line, i, 3);
            i += 3;
            continue;
        }
        const size_t len = char_at(line, i, &wide);
        const std::string piece = line[i] == '\t' ? std::string(8 - column % 8, ' ') : line.substr(i, len);
        expanded += piece;
        plain += piece;
        column += line[i] == '\t' ? piece.size() : wide;
        i += len;
    }
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    if (text_columns(plain) <= columns) {
        out.push_back(plain);
        return;
    }
    CellList list;
    for (size_t at = 0; at < expanded.size();) {
        const size_t begin = expanded.find(HOST_COMMAND_BEGIN, at);
        list.text(expanded.substr(at, begin == std::string::npos ? std::string::npos : begin - at));
        if (begin == std::string::npos) break;
        const size_t end = expanded.find(HOST_COMMAND_END, begin + 3);
        list.command(expanded.substr(begin + 3, end == std::string::npos ? std::string::npos : end - begin - 3));
        at = end == std::string::npos ? expanded.size() : end + 3;
    }
    // Continued lines are indented as the line is, up to half the width.
    Layout(list.cells, columns, std::min(plain.find_first_not_of(' '), columns / 2), out).all();
}
}  // namespace

std::string message_box_text(const std::string& text, size_t columns, size_t max_lines, bool logged) {
    columns = std::max<size_t>(columns, 1);
    std::vector<std::string> lines;
    std::vector<bool> starts;  // the line starts a line of the text
    for (size_t at = 0;;) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        starts.push_back(true);
        wrap_line(line, columns, lines);
        starts.resize(lines.size(), false);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (max_lines >= 2 && lines.size() > max_lines) {
        // The first third and the end, where a program's last words and the
        // files it opened stand; both cut where a line of the text begins,
        // unless one line of it is longer than what is kept.
        size_t head = (max_lines - 1) / 3, from = lines.size() - (max_lines - 1 - head);
        size_t whole_head = head, whole_from = from;
        while (whole_head > 0 && !starts[whole_head]) whole_head--;
        while (whole_from < lines.size() && !starts[whole_from]) whole_from++;
        if (whole_head > 0) head = whole_head;
        if (whole_from < lines.size()) from = whole_from;
        const size_t left = from - head;
        std::vector<std::string> kept(lines.begin(), lines.begin() + (long)head);
        kept.push_back("[" + std::to_string(left) +
                       " lines left out: the whole text is on standard error" + (logged ? " and in the log]" : "]"));
        kept.insert(kept.end(), lines.begin() + (long)from, lines.end());
        lines = std::move(kept);
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) out += (i ? "\n" : "") + lines[i];
    return out;
}

void alert(const char* message, int status) {
    // The message box takes UTF-8 text only; the terminal gets the same.
    std::string shown = host_printable(message, HOST_TEXT_LINES | HOST_TEXT_MESSAGE);
    host_tell(shown.c_str(), HOST_TEXT_LINES, "alert: ");
    shell_message_box(SDL_MESSAGEBOX_ERROR, kAppTitle, shown.c_str(), status);
}

// A panel the game waits for (the About panel, a failed save's alert, an
// alert the program ends after): the game is paused from its opening to its
// closing, and the window is raised again after it.
static void waiting_panel_opens() {
    g_modal++;
    update_pause();
}

static void waiting_panel_closes() {
    if (g_modal > 0) g_modal--;
    update_pause();
    if (g_window) SDL_RaiseWindow(g_window);
}

// Shows a panel the game waits for, opened already; what shell_message_box
// returns.  A quit while it is open is the normal termination: the panel
// goes, and the program ends.
static int show_waiting_panel(unsigned flags, const char* title, const char* text) {
    const int shown = shell_message_box(flags, title, text, PANEL_TERMINATES);
    if (!g_terminate_now) waiting_panel_closes();
    return shown;
}

// Without a window the text is printed; where the box cannot be shown, it
// follows the line that says why, on standard error and in the log.
void about_panel() {
    if (!g_headless) {
        waiting_panel_opens();
        if (show_waiting_panel(SDL_MESSAGEBOX_INFORMATION, kAboutTitle, kAboutText) >= 0) return;
        host_tell((std::string(kAboutTitle) + "\n\n" + kAboutText).c_str(), HOST_TEXT_LINES);
        return;
    }
    printf("%s\n\n%s\n", kAboutTitle, kAboutText);
    fflush(stdout);
}

// A failed save's alert, handed from the thread whose save failed to the
// main thread, which holds that thread until the game is paused.
struct SaveAlert {
    std::string text;
    std::mutex lock;
    std::condition_variable changed;
    bool paused = false;  // the game is paused for the alert, or there is no alert
    void pause_done() {
        std::lock_guard<std::mutex> l(lock);
        paused = true;
        changed.notify_all();
    }
};

static void save_alert_task(void* arg) {
    const std::unique_ptr<std::shared_ptr<SaveAlert>> own((std::shared_ptr<SaveAlert>*)arg);
    const std::shared_ptr<SaveAlert> a = *own;
    // Once a quit is under way the game is ending and must not be held up;
    // the message is on standard error and in the log.
    if (host_should_quit()) {
        a->pause_done();
        return;
    }
    waiting_panel_opens();
    a->pause_done();
    show_waiting_panel(SDL_MESSAGEBOX_ERROR, kAppTitle, a->text.c_str());
}

void shell_save_failed_hook(const char* text) {
    if (g_headless || host_should_quit()) return;
    // The game is paused before the failed save's caller goes on, and the
    // main thread shows the alert without that caller waiting for it to be
    // closed, so that a quit while it is open finds the game thread free to
    // end.  On the main thread (the settings file) the alert is shown, and
    // closed, before this returns.
    auto a = std::make_shared<SaveAlert>();
    a->text = text;
    shell_on_main(save_alert_task, new std::shared_ptr<SaveAlert>(a), 0);
    std::unique_lock<std::mutex> l(a->lock);
    while (!a->paused && !host_should_quit()) a->changed.wait_for(l, std::chrono::milliseconds(10));
}

[[noreturn]] void shell_exit(int status) {
    host_log_flush();
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

static void terminate_reply(void*) { g_terminate_now = 1; }

void request_terminate() {
    host_request_quit();
    g_modal = 0;
    g_minimized = 0;
    rt_set_paused(0);
    if (g_captured) {
        if (g_window) SDL_SetRelativeMouseMode(SDL_FALSE);
        g_grabbed = 0;
        g_captured = 0;
    }
    if (g_game_started != 1 || game_done()) {
        g_terminate_now = 1;
        return;
    }
    if (g_waiting.exchange(1)) return;
    // Wait up to 3 s for the game thread, then end regardless: on a thread of
    // its own, so that the window is still drawn meanwhile, or, when no
    // thread can be started (the user's process limit), here.
    try {
        std::thread([] {
            wait_game_done(3000000);
            shell_on_main(terminate_reply, nullptr, 0);
        }).detach();
    } catch (const std::system_error& e) {
        host_logf("the termination waits for the game thread on the main thread: no thread could be started (%s)",
                  e.what());
        wait_game_done(3000000);
        g_terminate_now = 1;
    }
}

static void request_terminate_task(void*) { request_terminate(); }

void shell_game_finished() {
    g_game_done.exchange(1);
    shell_on_main(request_terminate_task, nullptr, 0);
}

void shell_fatal_alert(const char* text) {
    waiting_panel_opens();
    alert(text, 3);
    shell_exit(3);
}

static void fatal_task(void* arg) { shell_fatal_alert((const char*)arg); }

struct GameAlert {
    const char* text;
    int status;  // what the program ends with after it
};

static void game_alert_task(void* arg) {
    const GameAlert* a = (const GameAlert*)arg;
    waiting_panel_opens();
    alert(a->text, a->status);
}

// host_start_failed's hook: the alert on the main thread, then status 1 like
// every other start-up failure.
void shell_start_failed_hook(const char* text) {
    GameAlert a = {text, 1};
    shell_on_main(game_alert_task, &a, 1);
    shell_exit(1);
}

// host_program_failed's hook: the program's message in the alert on the main
// thread, then status 4.
void shell_program_failed_hook(const char* text) {
    GameAlert a = {text, 4};
    shell_on_main(game_alert_task, &a, 1);
    shell_exit(4);
}

// host_fatal's hook: the alert is shown on the main thread while the game
// thread waits; the process ends there with status 3.
void shell_fatal_hook(const char* text) {
    shell_on_main(fatal_task, (void*)text, 1);
    shell_exit(3);
}
