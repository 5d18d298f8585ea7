// The application shell: the state shared by its parts (window and view,
// presentation, keyboard and mouse translation, menus and termination,
// start-up).  Everything here belongs to the main thread unless said
// otherwise.
#pragma once

#include <SDL_messagebox.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "app/launcher.h"
#include "host/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_WindowEvent;
union SDL_Event;

// ---------------------------------------------------------------------------
// Where the shell hands on to the emulated PC: translated input goes to the
// emulated keyboard and mouse driver, and the game thread runs the launcher.
// Tests replace the entries to watch what the shell hands on.
struct ShellSink {
    void (*key)(uint32_t code, int pressed);
    void (*mouse_move)(int fx, int fy);
    void (*mouse_motion)(int dx, int dy);
    void (*mouse_buttons)(uint32_t buttons);
    int (*mouse_used)();
    int (*mouse_relative)();
    int (*game_body)(const HostOptions* options);  // the game thread's work
};
extern ShellSink g_sink;
void shell_sink_reset();  // back to the emulated devices

// ---------------------------------------------------------------------------
// Window and view state

extern SDL_Window* g_window;
extern SDL_Renderer* g_renderer;
extern int g_have_window;        // a window exists (tests set it without SDL)
extern int g_headless;           // no display: alerts go to stderr and the log
extern double g_view_w, g_view_h;  // view size in points
extern double g_backing_scale;   // device pixels per point
extern int g_crt_on, g_aspect43;
extern int g_full, g_fs_transition, g_minimized, g_modal, g_in_menu;
extern int g_focus;              // the window has the keyboard (key window, application active)
extern char g_title[128];        // the window title now shown

struct PictureRect {
    double x, y, w, h;
};
// Where the picture goes in a view of w x h points.
PictureRect picture_rect_for(double view_w, double view_h, int aspect43, int frame_w, int frame_h,
                             double backing_scale);
PictureRect picture_rect();

void shell_set_title(const char* title);
void shell_log_renderer();  // at log level 1: the renderer the window is drawn by

// The window's size as the display server has it; false when it cannot be
// asked (then SDL's own record is all there is).
bool window_server_size(SDL_Window* window, int* w, int* h);
// 1 when a window manager runs that could carry out a full-screen request,
// 0 when none does, -1 when the display server cannot be asked.
int window_manager_running(SDL_Window* window);
// What the window's events change: the view's size, focus, pausing while
// minimised, redraws, the end on a close.
void window_event(const SDL_WindowEvent& w);
// Lets go of the mouse buttons that SDL holds down while the pointer has
// them up, after a panel (shell_panel), which has SDL let go of the keys it
// holds and of the pointer.  A button held as a panel opens is let go over
// the panel when the panel lies under the pointer, and SDL never hears of
// it: it would then hold the pointer for the window and take the next click
// for that release, the click lost.  The window gets a release of each such
// button, as the X server would have sent it; nothing where the display
// server is not X.
void window_server_release_buttons(SDL_Window* window);
// The X window of an SDL window; 0 where the display server is not X.
unsigned long window_server_id(SDL_Window* window);
// Sets the title where window managers read it, after SDL_SetWindowTitle
// (which gets a title beyond ASCII wrong there); nothing where the display
// server is not X.
void window_server_title(SDL_Window* window, const char* utf8);
// A UTF-8 text in Latin-1: hyphens and dashes become '-', other characters
// beyond Latin-1 and bytes that are no UTF-8 '?'.
std::string latin1_title(const char* utf8);

// ---------------------------------------------------------------------------
// Presentation

void shell_on_main(void (*fn)(void*), void* arg, int wait);
void shell_mark_main_thread();   // the calling thread is the main thread
int shell_is_main_thread();
int shell_run_main_tasks();      // runs queued tasks on the main thread; returns how many
void shell_show_frame();
// The window needs its picture drawn again (exposed, as when a panel over it
// goes away, resized, a display toggle, the mouse captured or released): it
// is drawn at the end of the main loop's pass (or of a panel's, while one is
// open), once however often it was asked for.
void shell_redraw();
// The end of a main-loop pass: the redraw asked for, and the statistics.
void shell_view_pass(uint64_t now);
// The frame hand-off (host_present): converts a frame that differs from the
// last one handed over and has it shown on the main thread; a change of the
// mouse driver's state has the main thread check the capture.  The game
// thread (one thread at a time).
void shell_present(const uint8_t* frame, int width, int height, const uint32_t* pal);
void shell_convert_frame(const uint8_t* in, uint32_t* out, size_t n, const uint32_t* pal);  // palette lookup
// The same with one given way of converting (for tests and benchmarks);
// false when this processor lacks it.
enum { CONVERT_PLAIN, CONVERT_VBMI };
bool shell_convert_frame_on(int path, const uint8_t* in, uint32_t* out, size_t n, const uint32_t* pal);
int shell_frame_copy(uint32_t* out, int* w, int* h);  // the shared frame (tests)
extern int g_show_frame_count;   // presentations shown (for tests and statistics)

// ---------------------------------------------------------------------------
// Keyboard translation (host key positions are SDL scancodes)

enum { KEYMOD_CMD = 1, KEYMOD_CTRL = 2, KEYMOD_SHIFT = 4, KEYMOD_ALT = 8 };
uint16_t keymap_scan(int sdl_scancode);
// One key event; mods holds KEYMOD_* for the modifiers down with it.
void shell_key_input(int sdl_scancode, int down, int repeat, unsigned mods);
void mods_flush();
void mods_mark_ctrl_used();
void input_release();
void keyboard_reset();           // all keyboard state back to zero

// ---------------------------------------------------------------------------
// Mouse translation and capture

extern int g_game_mouse, g_rel_seen, g_captured, g_cap_rel, g_released, g_ctrl_click;
extern uint32_t g_buttons;
extern double g_cap_x, g_cap_y, g_last_x, g_last_y, g_acc_x, g_acc_y;
extern double g_pointer_x, g_pointer_y;  // the pointer's last known place in the view
extern int g_cursor_hidden, g_grabbed;
extern double g_warp_x, g_warp_y;        // where the cursor was last moved to
extern uint64_t g_idle_hide_at;           // host time of a scheduled idle hide, 0 = none

void update_capture();
void check_game_mouse();
void mouse_toggle_release();
void mouse_moved(double x, double y, double dx, double dy);  // move or drag
void mouse_button(int button, int down, unsigned mods, double x, double y);  // SDL button numbers
void mouse_idle_tick(uint64_t now);
void capture_end_in_place();  // ends a capture without moving the cursor
void mouse_reset();

// ---------------------------------------------------------------------------
// Menus, pausing, termination, alerts

enum ShellCommand {
    CMD_NONE,
    CMD_QUIT,
    CMD_FULLSCREEN,
    CMD_CRT,
    CMD_ASPECT,
    CMD_MINIMISE,
    CMD_HIDE,
    CMD_ABOUT,
};
// The shell command of a key (SDL key code, by the keyboard layout) pressed
// with the modifiers KEYMOD_*; CMD_NONE unless Super is among them.
ShellCommand shell_shortcut(int sdl_keycode, unsigned mods);
void shell_command(ShellCommand c);
void toggle_fullscreen();
void update_pause();
// An alert with the text, also on standard error and in the log.  status is
// what the caller ends the program with once it is dismissed: a quit while
// it is open (a signal, the window's close) ends the program with it at once.
void alert(const char* text, int status = 1);
void about_panel();  // printed on standard output where it cannot be shown

// The text of a message box as it is shown.  SDL's box draws a line for
// every '\n' and wraps nothing, so a line longer than `columns` columns is
// wrapped at its blanks (a word longer than a line, such as a path, after a
// '/' or '\', else at the end of the line), continued lines indented as the
// line is; tabs are expanded and blanks at the ends of lines dropped.  A
// character takes a column; one of a wide East Asian width (Han, kana,
// Hangul, fullwidth forms, emoji), which the box's fonts draw twice as
// wide, two.  A command in the text (between the marks of host_command,
// which are not shown) is typed from the box by hand: it stays whole on
// its line, or else on the next one, where it fits, with the text right
// beside its ends.  A longer one is broken between its words, and a word
// longer than a line starts a line and is broken after a '/', else where
// the line ends (never inside an escape, nor right inside a quote); each of
// its lines that goes on ends in a '\' that the shell reads as the line
// going on, a quote open there closed before it and opened again at the
// next line's start (unindented).  Typed as shown, or on one line without
// those '\', it is the same command.  No line is longer than `columns`,
// but for a character wider than a line.
// Of more than `max_lines` lines the first third and the end stay, with a
// line in between that says how many were left out and where the whole text
// is: on standard error, and in the log when there is one (`logged`).  In
// the X server's fixed font SDL picks (7 x 13 pixels, 15 a line) the box is
// then at most 590 x 457 pixels.  SDL centres the box over the program's
// window, or, where no window manager runs, on the screen (see
// shell_message_box).
enum : size_t { BOX_COLUMNS = 80, BOX_LINES = 25 };
std::string message_box_text(const std::string& text, size_t columns = BOX_COLUMNS, size_t max_lines = BOX_LINES,
                             bool logged = g_logfile != nullptr);

// Panels.  A panel (a message box, the folder chooser) is shown by a
// process of its own (app/panel_process.h), started by the caller;
// meanwhile the main thread keeps the window drawn, runs the queued tasks
// and reads the events (shell_panel_event).  The panel takes the keyboard
// and the mouse from the game and from SDL, and SDL holds no mouse button
// down after it (window_server_release_buttons).  A quit while the panel
// is open ends the program at once with quit_status; with PANEL_TERMINATES
// it is the normal termination instead.  1 with the panel's answer; 0 when
// the termination is due first (only with PANEL_TERMINATES; the panel's
// process is ended with the PanelProcess); -1 when the process ended
// without an answer (panel.why()).  The main thread.
enum { PANEL_TERMINATES = -1 };
class PanelProcess;
struct PanelAnswer;
int shell_panel(PanelProcess& panel, PanelAnswer* answer, int quit_status);
void shell_panel_event(const SDL_Event& e, int quit_status);
// A message box through shell_panel, with one "OK" button when none are
// given.  button gets the id of the button chosen (-1 when the box was
// closed).  1 once it is closed; 0 when the termination came first; -1
// when it is not shown: without a window (g_headless), or when it cannot
// be, which standard error and the log then say with the reason (the
// caller tells its text).  The main thread.
int shell_message_box(unsigned flags, const char* title, const char* text, int quit_status,
                      const SDL_MessageBoxButtonData* buttons = nullptr, int count = 0, int* button = nullptr);
void request_terminate();       // quit: ask the game thread to end, then end the process
extern std::atomic<int> g_terminate_now;  // the main loop ends and the process exits
extern int g_game_started;
int game_done();                 // atomic read: the game thread has finished
int wait_game_done(uint64_t wait_us);  // waits up to wait_us for it; game_done()
void shell_game_finished();      // game thread: mark done and ask to terminate
void shell_fatal_alert(const char* text);  // the fatal path's alert (main thread); exits 3
void shell_start_failed_hook(const char* text);  // host_start_failed: the alert, then status 1
void shell_program_failed_hook(const char* text);  // host_program_failed: the alert, then status 4
void shell_fatal_hook(const char* text);   // host_fatal: the alert on the main thread, then status 3
// host_save_failed: with a window, the game paused and the message in an
// alert until it is closed; headless, nothing more (standard error and the
// log have it).  From the game thread or the main thread; another thread
// goes on once the game is paused, the main thread once the alert is
// closed.
void shell_save_failed_hook(const char* text);
[[noreturn]] void shell_exit(int status);  // flush the log and end the process

// ---------------------------------------------------------------------------
// Start-up

// The command line, as read before anything else happens.
struct ShellArgs {
    const char* game_dir;  // null when not given
    const char* user_dir;
    const char* log_path;
    int verbose;
    int fullscreen;
    int no_intro;
    int crt;     // -1 not given, else 0 or 1
    int aspect;  // -1 not given, else 0 or 1
    int has_start;
    char start[512];
    int help;    // --help: print the usage and end
};
// Reads the options; returns null, or a message naming an unknown option, a
// missing value or a value that does not fit.
const char* parse_args(int argc, char** argv, ShellArgs* out);
extern const char kUsage[];  // the usage lines
// Window scale for a usable screen of w x h: the window is 320t x 240t.
int window_scale_for(int w, int h);
int writable_dir(const char* path);
// Runs the folder chooser (zenity or kdialog, as found on PATH) and waits
// for it as a panel: a quit meanwhile (SIGTERM, SIGINT) ends the program as
// a quit, with status 0, and the chooser with it.  1 with the folder chosen,
// 0 when the user cancelled, -1 without a chooser.
int run_chooser(std::string& folder);
// The game folder the user chooses, asked again while the folder chosen is
// not the game's.  Otherwise the program ends: with status 1 and a message
// on standard error and in the log where no folder was chosen (the chooser
// cancelled, or the question whether to choose again) or there is no
// chooser, with status 0 on a quit.
std::string choose_game_folder();
int mkdir_all(const char* path);
int app_main(int argc, char** argv);
