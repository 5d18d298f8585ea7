// Shortcuts (Super in place of the desktop's menu key), the view toggles,
// window and focus events, pausing, the About panel, alerts, and the two ways
// the application ends: a quit that waits for the game thread, and a fatal
// error of the game thread with its alert and status 3.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"
#include "app/ini.h"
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
// Panels: a message box or the folder chooser waits on a thread of its own
// while the main thread goes on with the window and the queued tasks.

namespace {
// Set on a panel thread: a child process it starts (SDL's X11 message box
// runs in one, the folder chooser is another) ends with the program.
thread_local bool t_panel_thread = false;
thread_local pid_t t_panel_parent = 0;
// Event reading on the main thread and a panel thread's fork exclude each
// other: Xlib's process-wide locks, which the main thread takes while it
// reads a key, would be copied held into a child that opens a display of
// its own and then waits for them for ever.
std::mutex g_fork_guard;
// The panel thread took the guard before its fork (a message box holds it
// from its start to the fork of the box's process).
thread_local bool t_guard_held = false;
// Called on the thread that shows a message box once the box's process has
// been started (the fork of SDL's box), then cleared.
thread_local std::function<void()>* t_box_started = nullptr;

void panel_fork_prepare() {
    if (t_panel_thread && !t_guard_held) g_fork_guard.lock();
}
void panel_fork_parent() {
    if (std::function<void()>* started = std::exchange(t_box_started, nullptr)) (*started)();
    if (!t_panel_thread) return;
    t_guard_held = false;
    g_fork_guard.unlock();
}
void panel_fork_child() {
    if (!t_panel_thread) return;
    t_guard_held = false;
    g_fork_guard.unlock();
    // Killed when the panel thread ends, which it does only with the
    // program (it waits for the child otherwise).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != t_panel_parent) _exit(1);  // the program ended before that
}

void install_fork_handlers() {
    static std::once_flag forks;
    std::call_once(forks, [] { pthread_atfork(panel_fork_prepare, panel_fork_parent, panel_fork_child); });
}

// SDL_ShowMessageBox, with `started` called once the box's process has been
// started, or once the box is over when it was shown without one (or not at
// all).
bool show_box(const SDL_MessageBoxData* data, int* chosen, std::function<void()>& started) {
    install_fork_handlers();
    if (started) t_box_started = &started;
    const bool shown = SDL_ShowMessageBox(data, chosen) == 0;
    if (std::function<void()>* left = std::exchange(t_box_started, nullptr)) (*left)();
    return shown;
}
}  // namespace

int shell_panel(std::function<void()> work, int quit_status) {
    install_fork_handlers();
    // The panel takes the keyboard and the mouse: nothing stays held down
    // for the game.
    if (g_have_window) input_release();
    auto done = std::make_shared<std::atomic<int>>(0);
    std::thread([work = std::move(work), done, parent = getpid()] {
        t_panel_thread = true;
        t_panel_parent = parent;
        work();
        done->store(1);
    }).detach();
    for (;;) {
        for (;;) {
            SDL_Event e;
            int got;
            {
                std::lock_guard<std::mutex> l(g_fork_guard);
                got = SDL_PollEvent(&e);
            }
            if (!got) break;
            shell_panel_event(e, quit_status);
        }
        shell_run_main_tasks();
        shell_view_pass(host_time_us());
        if (done->load()) return 1;
        if (quit_status == PANEL_TERMINATES && g_terminate_now) return 0;
        SDL_Delay(10);
    }
}

int g_message_box_on_main_thread = 0;

// SDL 2.26 with its x11 or wayland video driver: see shell_message_box.
static bool message_box_on_panel_thread() {
    if (g_message_box_on_main_thread) return false;
    SDL_version v;
    SDL_GetVersion(&v);
    const char* driver = SDL_GetCurrentVideoDriver();
    return v.major == 2 && v.minor == 26 && driver && (!strcmp(driver, "x11") || !strcmp(driver, "wayland"));
}

int shell_message_box(unsigned flags, const char* title, const char* text, int quit_status,
                      const SDL_MessageBoxButtonData* buttons, int count, int* button,
                      std::function<void()> started) {
    if (g_headless) {
        if (started) started();
        return 0;
    }
    static const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    if (!buttons || count < 1) {
        buttons = ok;
        count = 1;
    }
    // The box and its answer, shared with the panel thread: a box that the
    // termination leaves open answers after this function has returned.
    struct Box {
        std::string title, text;
        std::vector<SDL_MessageBoxButtonData> buttons;
        SDL_MessageBoxData data;
        int chosen = -1, shown = 0;
        std::function<void()> started;
    };
    auto box = std::make_shared<Box>();
    box->title = title;
    box->text = message_box_text(text);
    box->buttons.assign(buttons, buttons + count);
    memset(&box->data, 0, sizeof box->data);
    box->data.flags = flags;
    // SDL's x11 box over the program's window is placed as if the window
    // stood twice as far from the screen's top left corner as it does where
    // no window manager places it (one does, over the window): without one
    // the box is shown on its own, and SDL centres it on the screen.
    box->data.window = g_window && window_manager_running(g_window) != 0 ? g_window : nullptr;
    box->data.title = box->title.c_str();
    box->data.message = box->text.c_str();
    box->data.numbuttons = count;
    box->data.buttons = box->buttons.data();
    box->started = std::move(started);
    // SDL asks for its message box on the thread that made the parent
    // window.  The box runs on a panel thread all the same, so that the main
    // thread goes on drawing the window, where this is known to be sound:
    // with SDL 2.26 (the SDL the program is built and packaged against,
    // Debian 12's libsdl2 2.26.5) and its video drivers x11 and wayland.
    // Neither shows the box in this process: x11 forks a child that opens a
    // display connection of its own, wayland forks one that runs zenity, and
    // the calling thread only waits for it.  Around that wait SDL itself
    // works on the calling thread:
    // - before the fork it reads the keyboard focus, ends mouse capture and
    //   relative mode, shows the cursor and sends key-ups for the keys it
    //   holds down.  The main thread reads no events meanwhile: the panel
    //   thread holds g_fork_guard from here to the fork.
    // - after the wait it puts the cursor, relative mode and capture back as
    //   it found them, and raises the window that had the focus.  While a
    //   panel is open (up to a quit, with which the program ends) the main
    //   thread keeps relative mode and capture off and the cursor shown
    //   (g_modal), so all that is left to do is the raise: requests on the
    //   window's X connection, which Xlib locks for threads (SDL calls
    //   XInitThreads), or a Wayland activation request.
    // Any other SDL or video driver gets the box on the main thread, as SDL
    // asks: the window is then not drawn again, and a quit is read, only
    // once the box is closed.
    if (!message_box_on_panel_thread()) {
        if (g_have_window) input_release();  // as shell_panel does
        box->shown = show_box(&box->data, &box->chosen, box->started);
    } else if (!shell_panel(
                   [box] {
                       g_fork_guard.lock();
                       t_guard_held = true;
                       box->shown = show_box(&box->data, &box->chosen, box->started);
                       if (t_guard_held) {  // shown without a fork, or not at all
                           t_guard_held = false;
                           g_fork_guard.unlock();
                       }
                   },
                   quit_status)) {
        return 0;
    }
    if (g_have_window) window_server_release_buttons(g_window);
    if (!box->shown) return 0;
    if (button) *button = box->chosen;
    return 1;
}

// ---------------------------------------------------------------------------
// The text of a message box, made to fit the screen.

namespace {
// The columns a character takes: two for the wide letters and signs of the
// East Asian scripts (Han, kana, Hangul, fullwidth forms), which fonts draw
// twice as wide as a Latin letter, one for every other.
size_t char_columns(uint32_t c) {
    static const struct {
        uint32_t first, last;
    } wide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
        {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},   {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto& r : wide)
        if (c >= r.first && c <= r.last) return 2;
    return 1;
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

// The bytes of the characters of s that fit in `columns` columns; *taken
// gets the columns they take.
size_t text_bytes(const std::string& s, size_t columns, size_t* taken) {
    size_t i = 0, columns_of_char;
    *taken = 0;
    while (i < s.size()) {
        const size_t len = char_at(s, i, &columns_of_char);
        if (*taken + columns_of_char > columns) break;
        i += len;
        *taken += columns_of_char;
    }
    return i;
}

// One line of the text, tabs expanded, wrapped into lines of at most
// `columns` characters (see message_box_text).
void wrap_line(const std::string& line, size_t columns, std::vector<std::string>& out) {
    std::string expanded;
    size_t column = 0;
    for (size_t i = 0, wide; i < line.size();) {
        const size_t len = char_at(line, i, &wide);
        if (line[i] == '\t') {
            expanded.append(8 - column % 8, ' ');
            column += 8 - column % 8;
        } else {
            expanded.append(line, i, len);
            column += wide;
        }
        i += len;
    }
    while (!expanded.empty() && expanded.back() == ' ') expanded.pop_back();
    if (text_columns(expanded) <= columns) {
        out.push_back(expanded);
        return;
    }
    // Continued lines are indented as the line is, up to half the width.
    const size_t lead = std::min(expanded.find_first_not_of(' '), columns / 2);
    std::string cur(lead, ' ');
    size_t used = lead;
    auto new_line = [&] {
        out.push_back(cur);
        cur.assign(lead, ' ');
        used = lead;
    };
    // Puts a piece on the line, after `gap` blanks unless the line is empty.
    // A piece that does not fit goes on the next line; one longer than a
    // line fills the rest of this one and goes on at the end of the line (a
    // wide character that the rest does not hold on the next one).
    auto put = [&](std::string piece, const std::string& gap) {
        size_t width = text_columns(piece);
        if (used > lead && used + gap.size() + width > columns &&
            (width <= columns - lead || used + gap.size() >= columns))
            new_line();
        if (used > lead) {
            cur += gap;
            used += gap.size();
        }
        while (used + width > columns) {
            size_t taken = 0, bytes = used < columns ? text_bytes(piece, columns - used, &taken) : 0;
            if (bytes == 0 && used == lead) bytes = char_at(piece, 0, &taken);  // wider than the line
            cur += piece.substr(0, bytes);
            piece.erase(0, bytes);
            width -= taken;
            used += taken;
            if (piece.empty()) break;
            new_line();
        }
        cur += piece;
        used += width;
    };
    for (size_t at = expanded.find_first_not_of(' '); at < expanded.size();) {
        const size_t start = expanded.find_first_not_of(' ', at);
        size_t end = expanded.find(' ', start);
        if (end == std::string::npos) end = expanded.size();
        const std::string gap = expanded.substr(at, start - at), word = expanded.substr(start, end - start);
        at = end;
        if (text_columns(word) <= columns - lead) {
            put(word, gap);
            continue;
        }
        // A word longer than a line (a path, as a rule) is broken after a
        // '/' or '\'.
        for (size_t from = 0; from < word.size();) {
            size_t cut = word.find_first_of("/\\", from);
            cut = cut == std::string::npos ? word.size() : cut + 1;
            put(word.substr(from, cut - from), from == 0 ? gap : std::string());
            from = cut;
        }
    }
    out.push_back(cur);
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
    std::string shown = host_printable(message, HOST_TEXT_LINES);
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

// Shows a panel the game waits for, opened already (`started` as for
// shell_message_box).  A quit while it is open is the normal termination:
// the panel stays until the program ends.
static void show_waiting_panel(unsigned flags, const char* title, const char* text,
                               std::function<void()> started = nullptr) {
    shell_message_box(flags, title, text, PANEL_TERMINATES, nullptr, 0, nullptr, std::move(started));
    if (g_terminate_now) return;
    waiting_panel_closes();
}

void about_panel() {
    if (g_headless) {
        printf("%s\n\n%s\n", kAboutTitle, kAboutText);
        return;
    }
    waiting_panel_opens();
    show_waiting_panel(SDL_MESSAGEBOX_INFORMATION, kAboutTitle, kAboutText);
}

// A failed save's alert, handed from the thread whose save failed to the
// main thread.  That thread is held until the box's process has been
// started: SDL's box starts in a child process, which is made with copies of
// the locks that the process's threads hold at that moment and must not
// find one of them taken for good (the C library's locale lock, which the
// child takes first, is held by any thread that reads an error's text, as a
// failed save's caller goes on to do).
struct SaveAlert {
    std::string text;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;  // the box's process runs, or there is no box
    void start() {
        std::lock_guard<std::mutex> l(lock);
        started = true;
        changed.notify_all();
    }
};

static void save_alert_task(void* arg) {
    const std::unique_ptr<std::shared_ptr<SaveAlert>> own((std::shared_ptr<SaveAlert>*)arg);
    const std::shared_ptr<SaveAlert> a = *own;
    // Once a quit is under way the game is ending and must not be held up;
    // the message is on standard error and in the log.
    if (host_should_quit()) {
        a->start();
        return;
    }
    waiting_panel_opens();
    show_waiting_panel(SDL_MESSAGEBOX_ERROR, kAppTitle, a->text.c_str(), [a] { a->start(); });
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
    while (!a->started && !host_should_quit()) a->changed.wait_for(l, std::chrono::milliseconds(10));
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
    // Wait up to 3 s for the game thread, then end regardless.
    std::thread([] {
        wait_game_done(3000000);
        shell_on_main(terminate_reply, nullptr, 0);
    }).detach();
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
