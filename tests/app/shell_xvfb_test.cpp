// The program under a real X server (Xvfb): the window, made once, shows a
// known test frame with 4:3 fitting, keys typed into the window reach the
// emulated keyboard as set-1 bytes, the CRT and aspect toggles and an
// exposure have the still picture drawn again, full screen asked for without
// a window manager leaves the picture fitting the window, closing the window ends the
// process with status 0 within 3 s, a fatal error on the game thread ends it
// with status 3 and the message in the log, and the process ends when its
// display goes away.  The panels keep the window drawn and the input away
// from the game, and let go of the keys held for the game while the box is
// open.  A box comes every time while a thread of the program reads error
// texts; killed with a panel open, the program leaves none of the panel's
// processes behind (also with the panel's process stopped, or killed at
// the same time), and they held none of its descriptors; the panel's
// process killed alone takes its box with it; under Wayland (a
// weston of the test's own) a signal ends the program and the box while it
// is open.  A failed save's alert comes up while the thread whose save
// failed goes on, and a click after it reaches the game whole, with and
// without a window manager.  An alert whose command names a path longer
// than a line lies inside a screen 1024 pixels wide, and what is typed from
// the command's lines is that command.
//
// The test re-runs this test program three ways: on an X server of its own
// as the driver, and from the driver as the application (the shell's real
// start-up with the game thread's work replaced by a small test body).
#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "app/panel_process.h"
#include "app/shell.h"
#include "pc/kbd/kbd.h"
#include "pc/mouse/mouse.h"
#include "runtime/rt.h"
#include "tests/sanitizer_time.h"
#include "tests/test_files.h"
#include "tests/app/shell_fixture.h"
#include "tests/app/xvfb_fixture.h"
#include "tests/tool_run.h"
#include <gtest/gtest.h>

namespace {

using namespace xvfb;

// How long the driver waits for an event (a window shown, a frame on it, a
// key read, a process ended) before it calls the event lost.  Generous: on a
// loaded machine the virtual X server and the application are slow to start,
// and each wait ends as soon as its event is seen.
constexpr double kPatience = 60;

// ---------------------------------------------------------------------------
// The application side

// Colours of the test frame.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Called on the game thread at every frame of the picture body, when set.
void (*g_each_frame)() = nullptr;

int picture_body(const HostOptions*) {
    static uint8_t frame[320 * 200];
    static uint32_t pal[256] = {0, kWhite, kRed, kBlue, kGreen};
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) frame[y * 320 + x] = y < 10 ? 1 : y >= 190 ? 4 : x < 160 ? 2 : 3;
    host_log("body: running");
    while (!host_should_quit()) {
        if (g_each_frame) g_each_frame();
        host_present(frame, 320, 200, pal);
        // The bytes that reach the emulated keyboard controller, one per interrupt.
        while (kbd_irq_pending()) {
            char line[16];
            snprintf(line, sizeof line, "kbd %02x", kbd_port60());
            host_log(line);
        }
        usleep(14000);
    }
    host_log("body: quit seen");
    return 0;
}

// Waits for the driver's "go", a file of that name in the application's
// folder; with `or_quit`, also for a quit.
void wait_for_go(bool or_quit = false) {
    const std::string go = std::string(getenv("MOXEL64_XVFB_DIR")) + "/go";
    while (access(go.c_str(), F_OK) != 0 && !(or_quit && host_should_quit())) usleep(10000);
}

// The fatal error comes once the driver has seen the window and says so
// with "go".
int fatal_body(const HostOptions*) {
    wait_for_go(true);
    rt_fatal("xvfb fatal test %d", 42);
}

// The picture, with a line in the log whenever the game is paused or goes
// on again.
int paused_watch_body(const HostOptions* options) {
    std::thread watch([] {
        int last = 0;
        while (!host_should_quit()) {
            if (g_paused != last) host_log((last = g_paused) ? "body: paused" : "body: going on");
            usleep(5000);
        }
    });
    const int result = picture_body(options);
    watch.join();
    return result;
}

// The picture, then, once the driver says "go", the program's own error
// exit; standard error goes to a file the driver reads.
int program_error_body(const HostOptions* options) {
    const std::string dir = getenv("MOXEL64_XVFB_DIR");
    if (!freopen((dir + "/stderr.txt").c_str(), "w", stderr)) return 1;
    std::thread(picture_body, options).detach();
    wait_for_go();
    host_program_failed("xvfb program error: SPRITES.DAT is damaged");
    return 1;
}

// The message of a save that fails on the main thread, as the program's
// settings file's would.
constexpr const char kMainThreadSave[] =
    "The settings file /xvfb/Moxel64.ini could not be saved: No space left on device.";

void main_thread_save(void*) { host_save_failed(kMainThreadSave); }

// The picture and the log's lines of pausing; once the driver says "go",
// the main thread tells of a save that failed there.
int main_thread_save_body(const HostOptions* options) {
    std::thread([] {
        wait_for_go();
        shell_on_main(main_thread_save, nullptr, 0);
    }).detach();
    return paused_watch_body(options);
}

// The message of a save that fails on a thread that ends right after.
constexpr const char kEndedThreadSave[] =
    "The file C:\\SCORES.DAT (/xvfb/SCORES.DAT) could not be written whole: No space left on device.";

// The same, once the driver says "go", with a save that fails on a thread
// of its own, which says when it goes on after telling it and when it has
// ended.
int ended_thread_save_body(const HostOptions* options) {
    std::thread([] {
        wait_for_go();
        std::thread saving([] {
            host_save_failed(kEndedThreadSave);
            host_log("body: save told");
        });
        saving.join();
        host_log("body: the saving thread ended");
    }).detach();
    return paused_watch_body(options);
}

// The message of a save that fails on the game thread, as the game's setup
// file's would.
constexpr const char kGameThreadSave[] = "The file C:\\MOXEL.CFG (/xvfb/MOXEL.CFG) could not be written whole: "
                                         "No space left on device.";
std::atomic<bool> g_pressed{false};

// The game thread tells of the failed save at the first frame after the
// first press of a button, as a click on the game's SAVE does.
void save_once_pressed() {
    static bool told = false;
    if (told || !g_pressed) return;
    told = true;
    host_save_failed(kGameThreadSave);
}

// At the first frame after each "go1", "go2"... in turn, the game thread
// tells of a failed save and then, as the save's caller would, goes on to
// read error texts (each read holds the C library's locale lock) for a
// second.
void saves_failing_in_turn() {
    static int round = 0;
    const std::string next = std::string(getenv("MOXEL64_XVFB_DIR")) + "/go" + std::to_string(round + 1);
    if (access(next.c_str(), F_OK) != 0) return;
    round++;
    host_save_failed(kGameThreadSave);
    size_t read = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < end;)
        read += strlen(strerror(ENOSPC));
    host_logf("body: %zu bytes of error texts read", read);
}

// The lines the game's program wrote to the console before its error exit,
// more than an alert shows, and the files it opened last.
std::string long_console() {
    std::string console;
    for (int i = 1; i <= 60; i++) console += "line " + std::to_string(i) + " of what the program wrote\r\n";
    return console + "Error: SPRITES.DAT is damaged\r\n";
}
const std::vector<std::string> kLongOpened = {"/home/user/Moxel Deluxe/GFX/SPRITES.DAT",
                                              "/home/user/Moxel Deluxe/GFX/FONT.DAT"};

// The picture, then, once the driver says "go", the program's error exit
// with that console text.
int long_error_body(const HostOptions* options) {
    std::thread(picture_body, options).detach();
    wait_for_go();
    host_program_failed(program_failure_text("C:\\BIN\\MXLS.EXE", 3, long_console(), kLongOpened).c_str());
    return 1;
}

// The game folder of the damaged CD image's alert: its image's path is
// 150 characters long, a path of long names without blanks.
std::string long_game_folder(const std::string& dir) {
    std::string game = dir + "/games/moxel-deluxe-copied-from-the-original-compact-disc/"
                             "installed-by-the-setup-program-of-nineteen-ninety-six-and-copied-again";
    game.resize(150 - strlen("/MOXEL.QDX"), 'x');
    if (game.back() == '/') game.back() = 'x';
    return game;
}

// The game folder of the damaged CD image's alert in letters of a width of
// two columns (CJK): a name of 60 of them.
std::string wide_game_folder(const std::string& dir) {
    std::string game = dir + "/\u6e38\u620f/";
    for (int i = 0; i < 10; i++) game += "\u83ab\u514b\u585e\u5c14\u8c6a\u534e";
    return game;
}

// The picture, with a thread of the program's own that reads error texts
// the whole time (each read holds the C library's locale lock, as any
// thread's may when a box's process is made).
int error_texts_body(const HostOptions* options) {
    std::thread reader([] {
        size_t read = 0;
        while (!host_should_quit()) read += strlen(strerror(ENOSPC));
        host_logf("body: %zu bytes of error texts read", read);
    });
    const int result = picture_body(options);
    reader.join();
    return result;
}

// The game's error exit with a file opened last whose path holds emoji, a
// piece of it longer than a line of the box: the program failed to read it.
std::string emoji_path() {
    std::string path = "/home/user/";
    for (int i = 0; i < 50; i++) path += "\U0001F600\U0001F680";
    return path + "/SPRITES.DAT";
}

int emoji_error_body(const HostOptions* options) {
    std::thread(picture_body, options).detach();
    wait_for_go();
    host_program_failed(
        program_failure_text("C:\\BIN\\MXLS.EXE", 3, "Error: SPRITES.DAT is damaged\r\n", {emoji_path()}).c_str());
    return 1;
}

// The program's folder, where its settings file is, in the modes where that
// file is read-only: a path of 140 characters with blanks
// ("read_only_settings"), quoted in the command that makes the file
// writable, or one with a tab and a byte that is no UTF-8
// ("read_only_settings_printf"), given by printf there; either longer
// than a line of an alert.
std::string read_only_settings_folder(const std::string& dir, const std::string& mode) {
    if (mode == "read_only_settings_printf") return dir + "/My Games\t/Moxel Deluxe 64bit, the settings of caf\xff";
    std::string folder = dir + "/My Games/Moxel Deluxe 64bit, the settings of the one who plays it, kept apart";
    folder.resize(140, 'x');
    return folder;
}

// The file the program holds open while it runs (MOXEL64_XVFB_HELD set),
// with a lock on it of its open file description: as a save's kept copy is
// held.  Not closed on exec, and on a descriptor above those a child's
// standard ones and its socket would take anyway.
void hold_file(const std::string& dir) {
    const int opened = open((dir + "/held").c_str(), O_RDWR | O_CREAT, 0644);
    const int fd = opened < 0 ? -1 : fcntl(opened, F_DUPFD, 20);
    if (opened >= 0) close(opened);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "no lock on the held file";
}

TEST(ShellXvfbApp, Run) {
    const char* mode = getenv("MOXEL64_XVFB_APP");
    const char* dir = getenv("MOXEL64_XVFB_DIR");
    if (!mode || !dir) GTEST_SKIP() << "runs only as the application of the Xvfb test";
    std::string d = dir;
    const std::string m = mode;
    // The alerts' modes: "no_game" starts without a game folder (and finds
    // none), "damaged_cd" runs the game on an image cut short (2 bytes),
    // "long_error" ends on the game's error, "long_error_unlogged" too, in a
    // program that writes no log; standard error goes to a file the driver
    // reads.
    const bool unlogged = m == "long_error_unlogged";
    const bool alert_mode = m == "no_game" || m == "damaged_cd" || m == "wide_cd" || m == "long_error" || unlogged ||
                            m == "emoji_error" || m == "main_thread_save" || m == "ended_thread_save" || m == "save_on_click" ||
                            m == "saves_in_turn" || m.rfind("read_only_settings", 0) == 0;
    if (alert_mode) {
        if (!freopen((d + "/stderr.txt").c_str(), "w", stderr)) FAIL() << "no standard error file";
        setvbuf(stderr, nullptr, _IONBF, 0);  // unbuffered, as on a terminal
    }
    const std::string game = m == "damaged_cd"   ? long_game_folder(d)
                             : m == "wide_cd"    ? wide_game_folder(d)
                                                 : d + "/game";
    std::string cmd = "mkdir -p '" + game + "/BIN' && echo x > '" + game + "/BIN/MXLS.EXE' && echo x > '" + game +
                      "/MOXEL.QDX'";
    if (m != "no_game") {
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    g_app_dir_override = dir;
    g_sink.game_body = m == "fatal"           ? fatal_body
                       : m == "paused_watch"  ? paused_watch_body
                       : m == "program_error" ? program_error_body
                       : m == "long_error" || unlogged ? long_error_body
                       : m == "damaged_cd" || m == "wide_cd" ? game_main
                       : m == "error_texts"   ? error_texts_body
                       : m == "emoji_error"   ? emoji_error_body
                       : m == "main_thread_save" ? main_thread_save_body
                       : m == "ended_thread_save" ? ended_thread_save_body
                       : m == "save_on_click" || m == "saves_in_turn" ? paused_watch_body
                                              : picture_body;
    if (getenv("MOXEL64_XVFB_HELD")) hold_file(d);
    if (m.rfind("read_only_settings", 0) == 0) {  // the settings file, beside the program
        static const std::string folder = read_only_settings_folder(d, m);
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        write_file(folder + "/Moxel64.ini", "[video]\ncrt=0\n");
        chmod((folder + "/Moxel64.ini").c_str(), 0444);
        g_app_dir_override = folder.c_str();
    }
    if (m == "relative") {  // the picture, and the game reads relative motion
        g_sink.mouse_used = [] { return 1; };
        g_sink.mouse_relative = [] { return 1; };
    }
    if (m == "paused_watch" || m == "save_on_click") {
        // And a line in the log for every change of the buttons handed to the game.
        g_sink.mouse_buttons = [](uint32_t buttons) {
            host_logf("mouse buttons %u", (unsigned)buttons);
            if (buttons) g_pressed = true;
            mouse_buttons(buttons);
        };
    }
    if (m == "save_on_click") g_each_frame = save_once_pressed;
    if (m == "saves_in_turn") g_each_frame = saves_failing_in_turn;
    std::vector<std::string> args = {"moxel64", "--game-dir", game, "--user-dir", d + "/user",
                                     "--log",   d + "/log.txt", "--verbose", "2"};
    if (unlogged) args.erase(args.begin() + 5, args.end());
    if (m == "no_game") args.erase(args.begin() + 1, args.begin() + 3);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    app_main((int)args.size(), argv.data());
}

// ---------------------------------------------------------------------------
// The driver side (inside Xvfb)

// Starts the application on the driver's display, or on `display`, with
// the variables `env` set for it (those given an empty value unset).
void start_app(App& app, const char* mode, const std::string& display = "",
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    app.dir = make_temp_dir("xvfb");
    std::string self = self_path();
    app.pid = fork_child();
    if (app.pid == 0) {
        setenv("MOXEL64_XVFB_APP", mode, 1);
        setenv("MOXEL64_XVFB_DIR", app.dir.c_str(), 1);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        for (const auto& [name, value] : env) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        unsetenv("MOXEL64_XVFB_DRIVER");
        execl(self.c_str(), self.c_str(), "--gtest_filter=ShellXvfbApp.Run", (char*)nullptr);
        _exit(127);
    }
}

// The display going away under a running game: Xlib ends the process from
// the main thread and the game thread at once.  The process ends, whatever
// its status, instead of waiting on itself.
void display_goes_away() {
    Server server(first_display_number(200));
    if (server.display.empty()) FAIL() << "no Xvfb could be started";
    const std::string display = server.display;
    App app;
    start_app(app, "picture", display);
    const std::string log = app.dir + "/log.txt";
    // The application's window is on that display before the display goes.
    const bool shown = wait_for(
        [&] { return read_file(log).find("body: running") != std::string::npos && find_windows(display).size() == 1; },
        kPatience);
    server.stop();
    ASSERT_TRUE(shown) << read_file(log);
    const int status = wait_exit(app, kPatience);
    EXPECT_GE(status, 0) << "still running " << kPatience << " s after its display went away\n" << read_file(log);
}

// The lines of a text that start with `prefix`, each with its end of line.
std::string lines_starting(const std::string& text, const std::string& prefix) {
    std::istringstream s(text);
    std::string line, out;
    while (std::getline(s, line))
        if (line.rfind(prefix, 0) == 0) out += line + "\n";
    return out;
}

// The test frame fitted to 4:3 in a 960 x 720 window: it fills the window,
// each source row 3.6 window rows high.
bool shows_frame(const Shot& shot) {
    return shot.w == 960 && shot.h == 720 && shot.at(0, 0) == kWhite && shot.at(480, 2) == kWhite &&
           shot.at(959, 35) == kWhite &&                                 // source row 9
           shot.at(0, 37) == kRed &&                                     // source row 10
           shot.at(477, 360) == kRed && shot.at(483, 360) == kBlue &&    // source columns 159 and 161
           shot.at(959, 683) == kBlue &&                                 // source row 189
           shot.at(480, 717) == kGreen && shot.at(959, 719) == kGreen;
}

// The sizes the statistics lines of the log name ("video: ... WxH px")
// from byte `from` of the log on.
std::vector<std::string> video_sizes(const std::string& log, size_t from) {
    std::vector<std::string> sizes;
    std::istringstream s(log.size() > from ? log.substr(from) : "");
    std::string line;
    while (std::getline(s, line)) {
        size_t px = line.find(" px, crt ");
        size_t start = line.rfind(' ', px == std::string::npos ? 0 : px - 1);
        if (line.find("video: ") != std::string::npos && px != std::string::npos && start != std::string::npos)
            sizes.push_back(line.substr(start + 1, px - start - 1));
    }
    return sizes;
}

// Full screen asked for twice where no window manager runs (none is
// started): nothing carries the request out, the program takes it back and
// logs the size the window kept, and the picture keeps fitting the window,
// as the statistics lines say too.  (SDL alone took the window for the
// screen's size at the first press and kept that size at the second.)
void full_screen_without_window_manager(unsigned long win, const std::string& log) {
    for (int press = 1; press <= 2; press++) {
        SCOPED_TRACE(press);
        run_output("xdotool key --window " + std::to_string(win) + " super+ctrl+f 2>&1");
        // The request, seen and taken back, in the log with the window's size.
        size_t from = std::string::npos;
        EXPECT_TRUE(wait_for(
            [&] {
                const std::string text = read_file(log);
                from = 0;
                for (int k = 0; k < press && from != std::string::npos; k++)
                    from = text.find("full screen: ", k ? from + 1 : 0);
                return from != std::string::npos;
            },
            kPatience))
            << read_file(log);
        if (from == std::string::npos) return;
        const std::string text = read_file(log);
        EXPECT_NE(text.find("the window stays 960x720", from), std::string::npos) << text;
        Shot shot;
        EXPECT_TRUE(wait_for(
            [&] {
                shot = screenshot(win);
                return shows_frame(shot);
            },
            kPatience))
            << "window " << shot.w << "x" << shot.h << "\n" << read_file(log);
        // The log names the size the picture is drawn at: the window's.
        std::vector<std::string> sizes;
        EXPECT_TRUE(wait_for([&] { return !(sizes = video_sizes(read_file(log), from)).empty(); }, kPatience))
            << read_file(log);
        for (const std::string& size : sizes) EXPECT_EQ(size, "960x720");
    }
}

// The test frame with square pixels in a 960 x 720 window: 960 x 600 at
// y = 60, each source row 3 window rows high, black above and below.
bool shows_square_frame(const Shot& shot) {
    return shot.w == 960 && shot.h == 720 && shot.at(480, 30) == 0 && shot.at(480, 61) == kWhite &&
           shot.at(0, 95) == kRed && shot.at(959, 626) == kBlue && shot.at(480, 658) == kGreen &&
           shot.at(480, 690) == 0;
}

// The game hands over one still picture the whole time: each display toggle
// and an exposure of the window still have it drawn again.
void redrawn_with_a_still_picture(unsigned long win, const std::string& log) {
    const std::string id = std::to_string(win);
    Shot shot;
    auto shows = [&](const std::function<bool(const Shot&)>& what) {
        return wait_for(
            [&] {
                shot = screenshot(win);
                return what(shot);
            },
            kPatience);
    };
    ASSERT_TRUE(shows(shows_frame)) << read_file(log);
    const Shot plain = shot;
    run_output("xdotool key --window " + id + " super+shift+s 2>&1");  // CRT scanlines on
    EXPECT_TRUE(shows([&](const Shot& s) { return s.w == plain.w && s.h == plain.h && s.px != plain.px; }))
        << read_file(log);
    run_output("xdotool key --window " + id + " super+shift+s 2>&1");  // and off
    EXPECT_TRUE(shows([&](const Shot& s) { return s.px == plain.px; })) << read_file(log);
    run_output("xdotool key --window " + id + " super+shift+a 2>&1");  // square pixels
    EXPECT_TRUE(shows(shows_square_frame)) << read_file(log);
    run_output("xdotool key --window " + id + " super+shift+a 2>&1");  // 4:3 again
    EXPECT_TRUE(shows(shows_frame)) << read_file(log);
    // Unmapped and mapped again, the window is exposed with nothing in it
    // (no window manager keeps its contents).
    run_output("xdotool windowunmap --sync " + id + " windowmap --sync " + id + " 2>&1");
    EXPECT_TRUE(shows(shows_frame)) << read_file(log);
    run_output("xdotool windowfocus --sync " + id + " 2>&1");
}

void driver() {
    // The picture, the keys, the redraws and closing the window.
    WindowWatch made;
    ASSERT_TRUE(made.ok());
    App app;
    start_app(app, "picture");
    std::string log = app.dir + "/log.txt";
    ASSERT_TRUE(wait_for([&] { return read_file(log).find("body: running") != std::string::npos; }, kPatience))
        << read_file(log);

    // One window of the program's name, showing the frame.  The windows are
    // looked up again on every try: a window seen while the video starts up
    // may be gone by the time it is read.
    std::vector<unsigned long> wins;
    unsigned long win = 0;
    Shot shot;
    ASSERT_TRUE(wait_for(
        [&] {
            wins = find_windows();
            if (wins.size() != 1 || wins[0] == 0) return false;
            win = wins[0];
            shot = screenshot(win);
            return shows_frame(shot);
        },
        kPatience))
        << wins.size() << " windows; window " << shot.w << "x" << shot.h;
    // The window is made once, with what its renderer needs: SDL does not
    // replace it by another one.
    EXPECT_EQ(made.made(320, 240), 1);

    run_output("xdotool windowfocus --sync " + std::to_string(win) + " 2>&1");
    run_output("xdotool keydown --delay 30 shift keydown a keyup a keyup shift key Right 2>&1");
    const std::string expected = "kbd 2a\nkbd 1e\nkbd 9e\nkbd aa\nkbd e0\nkbd 4d\nkbd e0\nkbd cd\n";
    auto kbd_lines = [&] { return lines_starting(read_file(log), "kbd "); };
    EXPECT_TRUE(wait_for([&] { return kbd_lines() == expected; }, kPatience)) << kbd_lines();

    redrawn_with_a_still_picture(win, log);
    full_screen_without_window_manager(win, log);

    auto t0 = Clock::now();
    close_window(win);
    int status = wait_exit(app, kPatience);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(status, 0) << read_file(log);
    EXPECT_LT(secs, time_limit(3.0));
    EXPECT_NE(read_file(log).find("body: quit seen"), std::string::npos);

    // A fatal error on the game thread: the alert, then status 3.
    App bad;
    start_app(bad, "fatal");
    std::string bad_log = bad.dir + "/log.txt";
    ASSERT_TRUE(wait_for([&] { return find_windows().size() == 1; }, kPatience)) << read_file(bad_log);
    write_file(bad.dir + "/go", "");
    // The message, then the register line.
    ASSERT_TRUE(wait_for(
        [&] {
            const std::string text = read_file(bad_log);
            return text.find("xvfb fatal test 42") != std::string::npos && text.find("  eax=") != std::string::npos;
        },
        kPatience))
        << read_file(bad_log);
    // Dismiss the alert once it is shown (its window carries the
    // application's name too); the process then ends.
    int bad_status = -1;
    EXPECT_TRUE(wait_for(
        [&] {
            for (unsigned long id : find_windows()) close_window(id);
            bad_status = wait_exit(bad, 0.2);
            return bad_status >= 0;
        },
        kPatience));
    EXPECT_EQ(bad_status, 3) << read_file(bad_log);

    display_goes_away();
}

TEST(ShellXvfb, WindowPictureKeysCloseAndFatal) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 0, driver);
}

// A text property of a window as "TYPE bytes", or what xprop says when the
// window has no such property.  xprop hands over the bytes as numbers, so
// that its own locale does not change them.
std::string window_text(unsigned long win, const std::string& name) {
    const std::string out =
        run_output("xprop -id " + std::to_string(win) + " -f " + name + " 8x ' $0+\\n' " + name + " 2>&1");
    const size_t open = out.find('('), close = out.find(") ");
    if (out.rfind(name + "(", 0) != 0 || close == std::string::npos) return out;
    std::string text = out.substr(open + 1, close - open - 1) + " ";
    for (size_t at = out.find("0x", close); at != std::string::npos; at = out.find("0x", at + 2))
        text += (char)strtoul(out.c_str() + at, nullptr, 16);
    return text;
}

// While the game reads relative motion the window's title says how to get
// the mouse back, and after Ctrl+F10 how to take it again, where window
// managers read it: _NET_WM_NAME in UTF-8, WM_NAME in Latin-1 with the dash
// as '-'.  The same whatever locale the program is started in.
void title_driver() {
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The application starts in the locale.
        App app;
        start_app(app, "relative", "", {{"LANG", locale}, {"LC_ALL", locale}});
        const std::string log = app.dir + "/log.txt";
        unsigned long win = 0;
        ASSERT_TRUE(wait_for(
            [&] {
                const std::vector<unsigned long> wins = find_windows();
                win = wins.size() == 1 ? wins[0] : 0;
                return win != 0;
            },
            kPatience))
            << read_file(log);
        // The capture needs the keyboard focus.
        run_output("xdotool windowfocus --sync " + std::to_string(win) + " 2>&1");
        auto titles_become = [&](const std::string& utf8, const std::string& latin1) {
            EXPECT_TRUE(wait_for([&] { return window_text(win, "_NET_WM_NAME") == "UTF8_STRING " + utf8; }, kPatience))
                << window_text(win, "_NET_WM_NAME") << "\n" << read_file(log);
            EXPECT_EQ(window_text(win, "WM_NAME"), "STRING " + latin1);
        };
        titles_become("Moxel Deluxe 64bit \xe2\x80\x93 Ctrl+F10 releases the mouse",
                      "Moxel Deluxe 64bit - Ctrl+F10 releases the mouse");
        run_output("xdotool key ctrl+F10 2>&1");
        titles_become("Moxel Deluxe 64bit \xe2\x80\x93 click the picture to play",
                      "Moxel Deluxe 64bit - click the picture to play");
        close_window(win);
        EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
    }
}

TEST(ShellXvfb, TitleSaysHowToReleaseTheMouse) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 600, title_driver);
}

// ---------------------------------------------------------------------------
// Panels: while the About panel or an error's alert is open the window is
// still drawn, keys and clicks on it do not reach the game, and SIGTERM,
// SIGINT or closing the window ends the program at once.

// The top-level windows titled `title` exactly (an alert carries the
// program's name, as its window does).
std::vector<unsigned long> windows_titled(const std::string& title) { return windows_named(title, true); }

// The window shows the test frame (it is waited for).
void expect_frame_shown(unsigned long win, const std::string& log) {
    Shot shot;
    EXPECT_TRUE(wait_for([&] { return shows_frame(shot = screenshot(win)); }, kPatience))
        << "window " << shot.w << "x" << shot.h << "\n" << read_file(log);
}

// Waits for the program's one window to show the test frame; false when
// it does not.  `win` gets the window.
bool one_window_shows_frame(unsigned long& win) {
    return wait_for(
        [&] {
            std::vector<unsigned long> wins = find_windows();
            return wins.size() == 1 && shows_frame(screenshot(win = wins[0]));
        },
        kPatience);
}

// Starts the application in `mode` with these changes to its environment
// (as start_app): its one window once it shows the test frame, or 0 when it
// does not (a failure, with the log).
unsigned long start_with_frame(App& app, const char* mode,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    start_app(app, mode, "", env);
    unsigned long win = 0;
    if (one_window_shows_frame(win)) return win;
    ADD_FAILURE() << "no window showing the test frame\n" << read_file(app.dir + "/log.txt");
    return 0;
}

// While a panel is open: the panel moved off the window, and then the
// window unmapped and mapped again (nothing keeps its contents): each time
// the window shows the picture again.
void picture_comes_back(unsigned long win, unsigned long panel, const std::string& log) {
    const std::string id = std::to_string(win);
    for (const std::string& uncover : {"windowmove --sync " + std::to_string(panel) + " 1250 0",
                                       "windowunmap --sync " + id + " windowmap --sync " + id}) {
        SCOPED_TRACE(uncover);
        run_output("xdotool " + uncover + " 2>&1");
        expect_frame_shown(win, log);
    }
}

constexpr const char kAbout[] = "About Moxel Deluxe 64bit v1.0.0";

// Opens the About panel (Super+I on the window): its box's window, once it
// is the one About box; 0 when none came within `seconds`.
unsigned long open_about(unsigned long win, double seconds = kPatience) {
    run_output("xdotool key --window " + std::to_string(win) + " super+i 2>&1");
    std::vector<unsigned long> panel;
    return wait_for([&] { return (panel = windows_titled(kAbout)).size() == 1; }, seconds) ? panel[0] : 0;
}

// The About panel: the game is paused while it is open and goes on when it
// is closed, the picture the panel covered is whole again, and keys reach
// the game again (Super, held for the shortcut, is not left down).  Keys
// typed and buttons clicked on the window while the panel is open are the
// panel's: they reach the game neither then nor once it goes on.
void about_panel_closed(unsigned long win, const std::string& log) {
    const std::string id = std::to_string(win);
    const unsigned long panel = open_about(win);
    ASSERT_NE(panel, 0u) << read_file(log);
    EXPECT_TRUE(wait_for([&] { return log_has(log, "body: paused"); }, kPatience)) << read_file(log);
    // With the panel moved off the window and the window given the keyboard.
    run_output("xdotool windowmove --sync " + std::to_string(panel) + " 1250 0 windowfocus --sync " + id +
               " mousemove --window " + id + " --sync 480 360 click 1 click 3 key b c 2>&1");
    close_window(panel);
    EXPECT_TRUE(wait_for([&] { return windows_titled(kAbout).empty(); }, kPatience));
    EXPECT_TRUE(wait_for([&] { return log_has(log, "body: going on"); }, kPatience)) << read_file(log);
    expect_frame_shown(win, log);
    // A middle click and a key once the game goes on: they reach it, and
    // whatever had been held back for it would have reached it before them.
    run_output("xdotool windowfocus --sync " + id + " click 2 key a 2>&1");
    EXPECT_TRUE(wait_for([&] { return log_has(log, "kbd 9e"); }, kPatience)) << read_file(log);
    const std::string text = read_file(log);
    EXPECT_EQ(lines_starting(text, "kbd "), "kbd 1e\nkbd 9e\n") << text;
    EXPECT_EQ(lines_starting(text, "mouse buttons "), "mouse buttons 4\nmouse buttons 0\n") << text;
}

void panels_driver() {
    const struct {
        const char* mode;  // the About panel, or the program's own error exit
        int signal;        // 0: the window (not the panel) is closed instead
        int status;
    } cases[] = {
        {"paused_watch", SIGTERM, 0},
        {"paused_watch", SIGINT, 0},
        {"program_error", SIGTERM, 4},
        {"program_error", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + (c.signal ? strsignal(c.signal) : "window closed"));
        const bool about = std::string(c.mode) == "paused_watch";
        App app;
        // SDL follows the close of its last window with a quit of its own
        // unless told not to; the close alone is what has to end the program.
        std::vector<std::pair<std::string, std::string>> env;
        if (!c.signal) env = {{"SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0"}};
        const unsigned long win = start_with_frame(app, c.mode, env);
        ASSERT_NE(win, 0u);
        const std::string log = app.dir + "/log.txt";
        // The panel, open: the window is still drawn.
        const std::string title = about ? kAbout : "Moxel Deluxe 64bit";
        const size_t panels = about ? 1 : 2;  // the alert carries the window's title
        if (about) {
            if (c.signal == SIGTERM) about_panel_closed(win, log);
            run_output("xdotool key --window " + std::to_string(win) + " super+i 2>&1");
        } else {
            write_file(app.dir + "/go", "");
        }
        std::vector<unsigned long> open;
        ASSERT_TRUE(wait_for([&] { return (open = windows_titled(title)).size() == panels; }, kPatience))
            << read_file(log);
        picture_comes_back(win, open[0] != win ? open[0] : open[1], log);
        // The signal or the window's close ends the program at once (the
        // termination waits 3 s for a game that does not end), and the panel
        // with it.
        const auto t0 = Clock::now();
        if (c.signal) kill(app.pid, c.signal);
        else close_window(win);
        const int status = wait_exit(app, kPatience);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), time_limit(2.0));
        EXPECT_EQ(status, c.status) << read_file(log);
        // The X server takes a client's windows away as the client goes: a
        // box still shown is a process left, which would cover the next
        // case's window too.
        ASSERT_TRUE(wait_for([&] { return windows_titled(title).empty(); }, time_limit(10)))
            << windows_titled(title).size() << " windows titled " << title << " still shown 10 s after the program ended";
        if (about) EXPECT_TRUE(log_has(log, "body: quit seen")) << read_file(log);
        else EXPECT_NE(read_file(app.dir + "/stderr.txt").find("xvfb program error: SPRITES.DAT is damaged"),
                       std::string::npos);
    }
}

// A save that fails on the main thread (the settings file's), or on a
// thread that ends right after, is shown in an alert while the window is
// still drawn; the game is paused while it is open and goes on once it is
// closed.  The message is on standard error once.  The thread goes on while
// the alert is open, and the alert stays once that thread has ended: it
// was started on the main thread, with whose end alone its process dies.
void saves_shown_by_the_main_thread_driver() {
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"main_thread_save", kMainThreadSave}, {"ended_thread_save", kEndedThreadSave}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        App app;
        const unsigned long win = start_with_frame(app, c.mode, {{"SDL_AUDIODRIVER", "dummy"}});
        ASSERT_NE(win, 0u);
        const std::string log = app.dir + "/log.txt";
        write_file(app.dir + "/go", "");
        unsigned long alert = 0;
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, kPatience)) << read_file(log);
        EXPECT_TRUE(wait_for([&] { return log_has(log, "body: paused"); }, kPatience)) << read_file(log);
        if (c.message == kEndedThreadSave) {
            EXPECT_TRUE(wait_for([&] { return log_has(log, "body: the saving thread ended"); }, kPatience))
                << read_file(log);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(find_alerts(), std::vector<unsigned long>{alert}) << "the alert went with the thread";
        }
        EXPECT_EQ(find_alerts().size(), 1u);
        picture_comes_back(win, alert, log);
        close_window(alert);
        EXPECT_TRUE(wait_for([&] { return log_has(log, "body: going on"); }, kPatience)) << read_file(log);
        EXPECT_EQ(read_file(app.dir + "/stderr.txt"), std::string("moxel64: ") + c.message + "\n");
        close_window(win);
        EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
    }
}

// The window's place and size on the screen, as xwininfo gives them.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};
Geometry geometry(unsigned long id) {
    Geometry g;
    std::istringstream info(run_output("xwininfo -id " + std::to_string(id) + " 2>&1"));
    for (std::string line; std::getline(info, line);) {
        auto value = [&](const char* label, int& v) {
            const size_t at = line.find(label);
            if (at != std::string::npos) v = atoi(line.c_str() + at + strlen(label));
        };
        value("Absolute upper-left X:", g.x);
        value("Absolute upper-left Y:", g.y);
        value("Width:", g.w);
        value("Height:", g.h);
    }
    return g;
}

// A save that fails as a button goes down on the window (as a click on the
// game's SAVE does) opens its alert while the button is still held, which
// the pointer can reach, and the button is let go over the alert.  Once the alert is closed, the next
// click of that button on the window reaches the game whole.  The left
// button and the right one (the X server's 3, the game's 2); without a
// window manager, or under openbox (MOXEL64_XVFB_OPENBOX set), which places
// the alert over the window.
void click_after_save_alert_driver() {
    std::unique_ptr<WindowManager> wm;
    if (getenv("MOXEL64_XVFB_OPENBOX")) {
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->wait_running(kPatience)) << "openbox did not start";
    }
    const struct {
        int button;    // xdotool's, the X server's
        int for_game;  // the game's button mask
    } cases[] = {{1, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const std::string button = std::to_string(c.button), mask = std::to_string(c.for_game);
        App app;
        const unsigned long win = start_with_frame(app, "save_on_click", {{"SDL_AUDIODRIVER", "dummy"}});
        ASSERT_NE(win, 0u);
        const std::string log = app.dir + "/log.txt", id = std::to_string(win);
        // Not where the pointer starts (the screen's centre, or where the
        // last case left it): xdotool waits 15 s for a move to where the
        // pointer is already.
        run_output("xdotool mousemove --window " + id + " --sync " + std::to_string(400 + c.button) +
                   " 300 mousedown " + button + " 2>&1");
        unsigned long alert = 0;
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, kPatience)) << read_file(log);
        EXPECT_TRUE(wait_for([&] { return log_has(log, "body: paused"); }, kPatience)) << read_file(log);
        if (wm) {  // the window's dialog, placed over it: its middle inside the window
            char transient_for[64];
            snprintf(transient_for, sizeof transient_for, "WM_TRANSIENT_FOR(WINDOW): window id # 0x%lx\n", win);
            EXPECT_EQ(run_output("xprop -id " + std::to_string(alert) + " WM_TRANSIENT_FOR 2>&1"), transient_for);
            const Geometry a = geometry(alert), w = geometry(win);
            const int x = a.x + a.w / 2, y = a.y + a.h / 2;
            EXPECT_TRUE(a.w > 0 && x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h)
                << "the alert at " << a.x << "," << a.y << ", " << a.w << " x " << a.h << ", the window at " << w.x
                << "," << w.y << ", " << w.w << " x " << w.h;
        }
        // The alert can be reached with the button still down: SDL no
        // longer holds the pointer for the window.
        EXPECT_TRUE(wait_for([] { return !pointer_held(); }, kPatience)) << "the pointer is held";
        run_output("xdotool mousemove --window " + std::to_string(alert) + " --sync 20 20 mouseup " + button + " 2>&1");
        close_window(alert);
        EXPECT_TRUE(wait_for([&] { return log_has(log, "body: going on"); }, kPatience)) << read_file(log);
        EXPECT_TRUE(wait_for([&] { return find_alerts().empty(); }, kPatience));
        run_output("xdotool mousemove --window " + id + " --sync 480 360 click " + button + " 2>&1");
        // The button held when the alert opened is let go for the game then.
        const std::string clicks = "mouse buttons " + mask + "\nmouse buttons 0\nmouse buttons " + mask +
                                   "\nmouse buttons 0\n";
        EXPECT_TRUE(wait_for([&] { return lines_starting(read_file(log), "mouse buttons ") == clicks; }, kPatience))
            << read_file(log);
        close_window(win);
        EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
    }
}

TEST(ShellXvfb, AClickAfterASaveAlertReachesTheGame) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 300, click_after_save_alert_driver);
}

TEST(ShellXvfb, AClickAfterASaveAlertReachesTheGameUnderAWindowManager) {
    if (!have_tool("openbox")) GTEST_SKIP() << "openbox is not installed";
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "MOXEL64_XVFB_OPENBOX=1", 300, click_after_save_alert_driver);
}

// Five saves that fail on the game thread, one after the other, each
// followed on that thread by a second of reading error texts: each alert
// comes up (SDL's box, whose process is made while that thread reads them,
// would otherwise wait for ever for a copy of the C library's locale lock),
// the game paused while it is open and going on once it is closed.
void saves_in_turn_driver() {
    App app;
    const unsigned long win = start_with_frame(app, "saves_in_turn", {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_NE(win, 0u);
    const std::string log = app.dir + "/log.txt";
    auto count = [&](const std::string& line) {
        const std::string lines = lines_starting(read_file(log), line);
        return (int)std::count(lines.begin(), lines.end(), '\n');
    };
    for (int round = 1; round <= 5; round++) {
        SCOPED_TRACE(round);
        write_file(app.dir + "/go" + std::to_string(round), "");
        unsigned long alert = 0;
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, 30)) << "no alert\n" << read_file(log);
        EXPECT_TRUE(wait_for([&] { return count("body: paused") == round; }, kPatience)) << read_file(log);
        close_window(alert);
        EXPECT_TRUE(wait_for([&] { return count("body: going on") == round; }, kPatience)) << read_file(log);
        EXPECT_TRUE(wait_for([&] { return find_alerts().empty(); }, kPatience));
    }
    close_window(win);
    EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
}

TEST(ShellXvfb, AlertsOfSavesFailingOnTheGameThreadAllComeUp) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 300, saves_in_turn_driver);
}

TEST(ShellXvfb, ASaveFailingOnTheMainThreadOrOnOneThatEndsIsShownWithTheGamePaused) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 300, saves_shown_by_the_main_thread_driver);
}

TEST(ShellXvfb, PanelsKeepTheWindowDrawnHoldTheInputAndEndOnAQuit) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 300, panels_driver);
}

// ---------------------------------------------------------------------------
// Alerts on a screen of 1024 x 768: the longest ones lie inside the screen,
// and what they show is their message, whole, in lines.

std::string without_blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

// The program's message on standard error ("moxel64: " and the text, to the end).
std::string stderr_message(const std::string& dir) {
    const std::string err = read_file(dir + "/stderr.txt");
    size_t at = err.rfind("moxel64: ");
    while (at != std::string::npos && at > 0 && err[at - 1] != '\n') at = err.rfind("moxel64: ", at - 1);
    if (at == std::string::npos) return "";
    std::string text = err.substr(at + 9);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Sets DISPLAY of this process while it lives, so that the tools the
// helpers run and Xlib in close_window reach that display.
struct DisplayVariable {
    std::string was;
    bool had;
    explicit DisplayVariable(const std::string& display) : had(getenv("DISPLAY") != nullptr) {
        if (had) was = getenv("DISPLAY");
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayVariable() {
        if (had) setenv("DISPLAY", was.c_str(), 1);
        else unsetenv("DISPLAY");
    }
};

void alerts_driver() {
    Server server(first_display_number(500), "1024x768x24");
    if (server.display.empty()) FAIL() << "no Xvfb could be started";
    DisplayVariable on(server.display);
    const struct {
        const char* mode;
        int status;
    } cases[] = {
        {"no_game", 1},     // without a window: the box on its own
        {"damaged_cd", 1},  // with the program's window
        {"wide_cd", 1},     // the same with a path of letters two columns wide
        {"long_error", 4},  // the game's error with more console lines than the box shows
        {"long_error_unlogged", 4},  // the same without a log
        {"emoji_error", 4},  // the game's error naming a file whose path holds emoji, two columns wide each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        App app;
        // No folder chooser on PATH: the program tells how to start it.
        std::vector<std::pair<std::string, std::string>> env = {{"SDL_AUDIODRIVER", "dummy"}};
        if (std::string(c.mode) == "no_game") env.push_back({"PATH", "/nonexistent"});
        start_app(app, c.mode, server.display, env);
        const std::string log = app.dir + "/log.txt";
        const std::string mode = c.mode;
        const bool long_text = mode.rfind("long_error", 0) == 0, logged = mode != "long_error_unlogged",
                   wide = mode == "wide_cd" || mode == "emoji_error";
        if (long_text || mode == "emoji_error") {
            ASSERT_TRUE(wait_for([&] { return (!logged || log_has(log, "body: running")) && find_windows().size() == 1; },
                                 kPatience))
                << read_file(log);
            write_file(app.dir + "/go", "");
        }
        unsigned long alert = 0;
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, kPatience)) << read_file(log);
        const std::string message = stderr_message(app.dir);
        ASSERT_FALSE(message.empty()) << read_file(app.dir + "/stderr.txt");
        if (std::string(c.mode) == "damaged_cd") {  // the image's path, 150 characters, named whole
            const std::string image = long_game_folder(app.dir) + "/MOXEL.QDX";
            ASSERT_EQ(image.size(), 150u);
            EXPECT_EQ(message.rfind("The CD image " + image + " is cut short: ", 0), 0u) << message;
        }
        // Inside the screen, where SDL places a box of its own without a
        // window manager: centred left to right, a third of the way down.
        Geometry g;
        EXPECT_TRUE(wait_for(
            [&] {
                g = geometry(alert);
                return g.w > 0 && g.x >= 0 && g.y >= 0 && g.x + g.w <= 1024 && g.y + g.h <= 768 &&
                       g.x == (1024 - g.w) / 2 && g.y == (768 - g.h) / 3;
            },
            time_limit(10)))
            << "the alert at " << g.x << "," << g.y << ", " << g.w << " x " << g.h;
        // The text shown: the message in lines of at most 80 characters (as
        // the box shows them, where they are ASCII).
        const std::string shown = message_box_text(message, BOX_COLUMNS, BOX_LINES, logged);
        const std::vector<std::string> lines = split_lines(shown), said = split_lines(message);
        if (!wide) {
            std::string why;
            EXPECT_TRUE(wait_for([&] { return (why = box_shows(screenshot(alert), shown)).empty(); }, kPatience))
                << why << "\n" << shown;
            for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
        }
        if (!long_text) {
            // Every word, in order: only blanks and line ends differ.
            EXPECT_GT(lines.size(), 1u);
            EXPECT_EQ(without_blanks(shown), without_blanks(message));
        } else {
            // Its first lines and its end, each a line of the message, and a
            // line in between that says where the rest is: standard error,
            // and the log only when the program writes one.
            ASSERT_EQ(lines.size(), 25u);
            EXPECT_EQ(lines[0], said[0]);
            EXPECT_EQ(lines[8].rfind("[", 0), 0u) << lines[8];
            const std::string where = logged ? "standard error and in the log]" : "standard error]";
            EXPECT_EQ(lines[8].substr(lines[8].find(" lines left out: ")),
                      " lines left out: the whole text is on " + where);
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
                      std::vector<std::string>(said.begin(), said.begin() + 8));
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()),
                      std::vector<std::string>(said.end() - 16, said.end()));
            EXPECT_EQ(lines.back(), "  /home/user/Moxel Deluxe/GFX/SPRITES.DAT");  // the newest
        }
        close_window(alert);
        EXPECT_EQ(wait_exit(app, kPatience), c.status) << read_file(log);
    }
}

TEST(ShellXvfb, AlertsFitTheScreenAndShowTheirWholeMessage) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 100, alerts_driver);
}

// The alert of a setting that cannot be saved, the settings file read-only
// in a folder whose path is longer than a line (quoted, or given by
// printf), on a screen 1024 pixels wide, without a window manager or under
// openbox (MOXEL64_XVFB_OPENBOX set): the alert lies inside the screen and
// shows its lines, none wider than 80 characters, the sentence read round
// the chmod command that makes the file writable, and what is typed from
// the command's lines is the command standard error gives, in every shell
// here.
void command_alert_driver() {
    Server server(first_display_number(500), "1024x768x24");
    if (server.display.empty()) FAIL() << "no Xvfb could be started";
    DisplayVariable on(server.display);
    std::unique_ptr<WindowManager> wm;
    if (getenv("MOXEL64_XVFB_OPENBOX")) {
        wm = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm->wait_running(kPatience)) << "openbox did not start";
    }
    for (const char* mode : {"read_only_settings", "read_only_settings_printf"}) {
        SCOPED_TRACE(mode);
        App app;
        start_app(app, mode, server.display, {{"SDL_AUDIODRIVER", "dummy"}});
        const std::string log = app.dir + "/log.txt";
        // The window (640 x 480 on this screen), the game running in it.
        unsigned long win = 0;
        ASSERT_TRUE(wait_for(
            [&] {
                const std::vector<unsigned long> wins = find_windows();
                return log_has(log, "body: running") && wins.size() == 1 && (win = wins[0]) != 0;
            },
            kPatience))
            << read_file(log);
        run_output("xdotool key --window " + std::to_string(win) + " super+shift+s 2>&1");
        unsigned long alert = 0;
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, kPatience)) << read_file(log);
        const std::string message = stderr_message(app.dir);
        const std::string word = host_shell_word(read_only_settings_folder(app.dir, mode) + "/Moxel64.ini"),
                          command = "chmod u+w " + word;
        ASSERT_GT(word.size(), 100u);
        const size_t at = message.find("Make it writable (" + command + "), then change them again");
        ASSERT_NE(at, std::string::npos) << message;
        const size_t from = at + strlen("Make it writable (");
        const std::string shown = message_box_text(message.substr(0, from) + host_command(command) +
                                                   message.substr(from + command.size()));
        const std::vector<std::string> lines = split_lines(shown);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
        std::string why;
        EXPECT_TRUE(wait_for([&] { return (why = box_shows(screenshot(alert), shown)).empty(); }, kPatience))
            << why << "\n" << shown;
        const Geometry g = geometry(alert);
        EXPECT_TRUE(g.w > 0 && g.x >= 0 && g.y >= 0 && g.x + g.w <= 1024 && g.y + g.h <= 768)
            << "the alert at " << g.x << "," << g.y << ", " << g.w << " x " << g.h;
        // The command's lines: from the one it starts on (after the text
        // before it) to the first that does not go on, up to the text after.
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.find("(chmod u+w") != std::string::npos; });
        ASSERT_NE(line, lines.end()) << shown;
        std::vector<std::string> typed = {line->substr(line->find("(chmod u+w") + 1)};
        while (typed.back().back() == '\\' && ++line != lines.end()) typed.push_back(*line);
        ASSERT_NE(line, lines.end()) << shown;
        ASSERT_NE(typed.back().rfind("),"), std::string::npos) << shown;
        typed.back().erase(typed.back().rfind("),"));
        EXPECT_GT(typed.size(), 1u) << shown;
        std::vector<std::string> commands = typed_from(typed);
        commands.insert(commands.begin(), command);
        for (const std::string& shell : installed_shells()) {
            const std::vector<std::string> effects = shell_effects(shell, commands);
            EXPECT_EQ(effects[0], "[chmod][u+w][" + read_only_settings_folder(app.dir, mode) + "/Moxel64.ini]") << shell;
            for (size_t i = 1; i < effects.size(); i++) EXPECT_EQ(effects[i], effects[0]) << shell << ": " << commands[i];
        }
        close_window(alert);
        close_window(win);
        EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
    }
}

TEST(ShellXvfb, AnAlertsCommandFitsTheScreen) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 300, command_alert_driver);
}

TEST(ShellXvfb, AnAlertsCommandFitsTheScreenUnderAWindowManager) {
    if (!have_tool("openbox")) GTEST_SKIP() << "openbox is not installed";
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "MOXEL64_XVFB_OPENBOX=1", 300, command_alert_driver);
}

// A key held down for the game when a panel opens is let go for the game
// while the box is still open, not only once it is closed: the main thread
// reads no key for the game meanwhile.
void keys_let_go_driver() {
    App app;
    const unsigned long win = start_with_frame(app, "picture");
    ASSERT_NE(win, 0u);
    const std::string log = app.dir + "/log.txt", id = std::to_string(win);
    run_output("xdotool windowfocus --sync " + id + " keydown a 2>&1");
    ASSERT_TRUE(wait_for([&] { return log_has(log, "kbd 1e"); }, kPatience)) << read_file(log);
    ASSERT_NE(open_about(win), 0u) << read_file(log);
    EXPECT_TRUE(wait_for([&] { return log_has(log, "kbd 9e"); }, kPatience)) << read_file(log);
    EXPECT_EQ(windows_titled(kAbout).size(), 1u) << "the key was let go only once the box was closed";
    run_output("xdotool keyup a 2>&1");
    for (unsigned long panel : windows_titled(kAbout)) close_window(panel);
    ASSERT_TRUE(wait_for([&] { return windows_titled(kAbout).empty(); }, kPatience));
    close_window(win);
    EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
}

TEST(ShellXvfb, ABoxLetsGoOfTheKeysHeldForTheGame) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 200, keys_let_go_driver);
}

// The About panel, opened and closed in turn while a thread of the program
// reads error texts the whole time: its box comes every time.  (A box's
// process forked from the program would be made with the C library's
// locale lock held by that thread now and then, and wait for it for ever.)
void boxes_while_error_texts_are_read_driver() {
    App app;
    const unsigned long win = start_with_frame(app, "error_texts");
    ASSERT_NE(win, 0u);
    const std::string log = app.dir + "/log.txt";
    for (int round = 1; round <= 6; round++) {
        SCOPED_TRACE(round);
        const unsigned long panel = open_about(win, 30);
        ASSERT_NE(panel, 0u) << "no About box\n" << read_file(log);
        close_window(panel);
        ASSERT_TRUE(wait_for([&] { return windows_titled(kAbout).empty(); }, kPatience));
    }
    close_window(win);
    EXPECT_EQ(wait_exit(app, kPatience), 0) << read_file(log);
    EXPECT_TRUE(log_has(log, "body: quit seen")) << read_file(log);
}

TEST(ShellXvfb, BoxesComeWhileAThreadReadsErrorTexts) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 100, boxes_while_error_texts_are_read_driver);
}

// The processes under `pid` (its children, theirs, ...).
std::vector<pid_t> descendants(pid_t pid) {
    std::map<pid_t, std::vector<pid_t>> children;
    std::error_code gone;  // a process may end meanwhile
    for (const auto& entry : std::filesystem::directory_iterator("/proc", gone)) {
        const pid_t p = atoi(entry.path().filename().c_str());
        const std::string stat = read_proc_file(entry.path() / "stat");
        const size_t close = stat.rfind(')');  // then the state and the parent
        if (p > 0 && close != std::string::npos) children[atoi(stat.c_str() + std::min(close + 4, stat.size()))].push_back(p);
    }
    std::vector<pid_t> found = children[pid];
    for (size_t i = 0; i < found.size(); i++)
        for (pid_t c : children[found[i]]) found.push_back(c);
    return found;
}

// The processes of `pids` that have `path` open, as "pid: command line".
std::vector<std::string> holding(const std::vector<pid_t>& pids, const std::string& path) {
    std::vector<std::string> found;
    for (pid_t pid : pids) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::error_code gone;
        for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", gone)) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(fd.path(), unreadable) != path) continue;
            std::string line = read_proc_file(proc + "/cmdline");
            std::replace(line.begin(), line.end(), '\0', ' ');
            found.push_back(std::to_string(pid) + ": " + line);
        }
    }
    return found;
}

// The lock on the held file can be taken: nothing holds its description.
bool lock_free(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool free = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (fd >= 0) close(fd);
    return free;
}

// The panel's process among `pids`: the one started with the argument
// that makes the program that process; -1 when none is.
pid_t panel_process(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        const std::string line = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
        if (line.find(std::string(kPanelProcessArgument) + '\0') != std::string::npos) return pid;
    }
    return -1;
}

// Killed (SIGKILL) with the About panel open, or with the folder chooser
// open (a zenity of the test's own), the program leaves nothing behind: the
// panel's process and everything it started end, and none of them held a
// descriptor of the program's (a file it held open, with a lock of its open
// file description, which is free once the program is gone).  The panel's
// process killed alone first, with the About box open (SDL's box process,
// a fork of it, holds its socket): the box goes at once and everything the
// panel started ends while the program goes on, and then the program too
// leaves nothing.  So too when the panel's process is stopped (SIGSTOP)
// before the program is killed, and when the two are killed one right
// after the other, either first: those, a few rounds each.
void killed_with_a_panel_open_driver() {
    const TempDir zenity("zenity");
    const std::string& tools = zenity.path;
    write_file(tools + "/zenity", "#!/bin/sh\necho $$ > '" + tools + "/pid.new' && mv '" + tools + "/pid.new' '" +
                                      tools + "/pid'\nexec sleep 600\n");
    chmod((tools + "/zenity").c_str(), 0755);
    enum Ending { PROGRAM, PANEL_FIRST, PANEL_STOPPED, PROGRAM_THEN_PANEL, PANEL_THEN_PROGRAM };
    const char* const endings[] = {"the program killed", "its process killed first", "its process stopped",
                                   "the program and its process killed at once",
                                   "its process and the program killed at once"};
    const struct {
        bool chooser;
        Ending ending;
        int rounds;
    } cases[] = {{false, PROGRAM, 1},           {true, PROGRAM, 1},           {false, PANEL_FIRST, 1},
                 {false, PANEL_STOPPED, 3},     {true, PANEL_STOPPED, 3},     {false, PROGRAM_THEN_PANEL, 5},
                 {true, PROGRAM_THEN_PANEL, 5}, {false, PANEL_THEN_PROGRAM, 5}, {true, PANEL_THEN_PROGRAM, 5}};
    for (const auto& c : cases)
        for (int round = 1; round <= c.rounds; round++) {
            SCOPED_TRACE(std::string(c.chooser ? "the folder chooser, " : "the About panel, ") + endings[c.ending] +
                         ", round " + std::to_string(round));
            App app;
            std::vector<std::pair<std::string, std::string>> env = {{"MOXEL64_XVFB_HELD", "1"},
                                                                    {"SDL_AUDIODRIVER", "dummy"}};
            if (c.chooser) env.push_back({"PATH", tools + ":" + getenv("PATH")});
            std::remove((tools + "/pid").c_str());
            start_app(app, c.chooser ? "no_game" : "picture", "", env);
            const std::string log = app.dir + "/log.txt", held = app.dir + "/held";
            if (c.chooser) {
                ASSERT_TRUE(wait_for([&] { return !read_file(tools + "/pid").empty(); }, kPatience)) << read_file(log);
            } else {
                unsigned long win = 0;
                ASSERT_TRUE(one_window_shows_frame(win)) << read_file(log);
                ASSERT_NE(open_about(win), 0u) << read_file(log);
            }
            const std::vector<pid_t> panel = descendants(app.pid);
            EXPECT_FALSE(panel.empty());
            EXPECT_EQ(holding(panel, held), std::vector<std::string>{});
            EXPECT_FALSE(lock_free(held));
            const pid_t process = panel_process(panel);
            ASSERT_GT(process, 0) << "no panel's process among the program's";
            switch (c.ending) {
            case PROGRAM: kill(app.pid, SIGKILL); break;
            case PANEL_FIRST:
                kill(process, SIGKILL);
                EXPECT_TRUE(wait_for([&] { return windows_titled(kAbout).empty(); }, 10))
                    << "the About box still shown 10 s after its process was killed";
                for (pid_t pid : panel) EXPECT_TRUE(process_ends(pid)) << pid << " still runs";
                EXPECT_EQ(waitpid(app.pid, nullptr, WNOHANG), 0) << "the program ended with its panel's process";
                kill(app.pid, SIGKILL);
                break;
            case PANEL_STOPPED:
                kill(process, SIGSTOP);
                kill(app.pid, SIGKILL);
                break;
            case PROGRAM_THEN_PANEL:
                kill(app.pid, SIGKILL);
                kill(process, SIGKILL);
                break;
            case PANEL_THEN_PROGRAM:
                kill(process, SIGKILL);
                kill(app.pid, SIGKILL);
                break;
            }
            EXPECT_EQ(wait_exit(app, kPatience), 128 + SIGKILL);
            for (pid_t pid : panel) EXPECT_TRUE(process_ends(pid)) << pid << " still runs";
            EXPECT_TRUE(wait_for([&] { return lock_free(held); }, 5)) << "the held file is still locked";
            EXPECT_TRUE(wait_for([&] { return windows_titled(kAbout).empty(); }, 10))
                << "the About box still shown 10 s after the program was killed";
        }
}

TEST(ShellXvfb, KilledWithAPanelOpenTheProgramLeavesNothing) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 200, killed_with_a_panel_open_driver);
}

// A Wayland compositor of the test's own (weston, shown in a window of the
// X server), its socket in a runtime folder of its own; stopped with
// everything it started.
struct Compositor {
    TempDir dir{"wayland"};
    const std::string& runtime = dir.path;
    const std::string socket = "moxel64-wayland";
    pid_t pid = -1;
    Compositor() {
        chmod(runtime.c_str(), 0700);
        pid = fork_child(SIGTERM);
        if (pid == 0) {
            setpgid(0, 0);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--width=1024", "--height=768",
                   ("--socket=" + socket).c_str(), "--idle-time=0", "--no-config", (char*)nullptr);
            _exit(127);
        }
        if (pid > 0) setpgid(pid, pid);
    }
    bool listening() const { return access((runtime + "/" + socket).c_str(), F_OK) == 0; }
    ~Compositor() { stop_group(pid); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;
};

// Under Wayland (SDL's wayland video driver, whose box is a zenity it
// starts and waits for; here a zenity of the test's own that stays until it
// is ended) an error's alert is open: SIGTERM while it is open ends the
// program at once with the alert's status, and the box's process and the
// zenity with it.
void wayland_box_driver() {
    Compositor wayland;
    ASSERT_TRUE(wait_for([&] { return wayland.listening() || waitpid(wayland.pid, nullptr, WNOHANG) != 0; },
                         kPatience));
    ASSERT_TRUE(wayland.listening()) << "weston did not start";
    const TempDir zenity("zenity");
    const std::string& tools = zenity.path;
    write_file(tools + "/zenity", "#!/bin/sh\necho $$ > '" + tools + "/pid.new' && mv '" + tools + "/pid.new' '" +
                                      tools + "/pid'\nexec sleep 600\n");
    chmod((tools + "/zenity").c_str(), 0755);
    App app;
    start_app(app, "program_error", "",
              {{"DISPLAY", ""},
               {"WAYLAND_DISPLAY", wayland.socket},
               {"XDG_RUNTIME_DIR", wayland.runtime},
               {"SDL_AUDIODRIVER", "dummy"},
               {"PATH", tools + ":" + getenv("PATH")}});
    const std::string log = app.dir + "/log.txt";
    ASSERT_TRUE(wait_for([&] { return log_has(log, "body: running"); }, kPatience)) << read_file(log);
    write_file(app.dir + "/go", "");
    EXPECT_TRUE(wait_for([&] { return !read_file(tools + "/pid").empty(); }, kPatience)) << read_file(log);
    kill(app.pid, SIGTERM);
    const int status = wait_exit(app, kPatience);
    EXPECT_EQ(status, 4) << "the program still ran " << kPatience << " s after SIGTERM with the box open\n"
                         << read_file(log);
    EXPECT_TRUE(process_ends(atoi(read_file(tools + "/pid").c_str()))) << "the zenity still runs";
}

TEST(ShellXvfb, AWaylandBoxEndsWithTheProgram) {
    if (!have_tool("weston")) GTEST_SKIP() << "weston is not installed";
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 400, wayland_box_driver);
}

// The program started with standard error closed: what it writes there at
// the start, before its window (a settings file it does not use), goes
// nowhere, not into its connection to the X server as requests, and its
// window comes up; SIGTERM ends it with status 0.  It runs from a folder of
// its own, where that settings file is.
void closed_standard_error_driver() {
    App app;
    app.dir = make_temp_dir("closed-err");
    const std::string program = app.dir + "/moxel64";
    std::filesystem::copy_file(MOXEL64_BINARY_DIR "/moxel64", program);
    write_file(app.dir + "/Moxel64.ini", std::string((1 << 20) + 1, ';'));
    std::vector<std::string> args = {program, "--game-dir", MOXEL64_BINARY_DIR "/demo-game", "--user-dir",
                                      app.dir + "/user", "--no-intro"},
                             env = {"SDL_AUDIODRIVER=dummy"};
    for (char** var = environ; *var; var++)
        if (strncmp(*var, "SDL_AUDIODRIVER=", 16) != 0) env.push_back(*var);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    app.pid = fork_child();
    if (app.pid == 0) {
        close(2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ASSERT_TRUE(wait_for([] { return !windows_named("Moxel Deluxe 64bit", true).empty(); }, kPatience))
        << "no window came up";
    kill(app.pid, SIGTERM);
    EXPECT_EQ(wait_exit(app, kPatience), 0);
}

TEST(ShellXvfb, ClosedStandardErrorIsNotTheConnectionToTheServer) {
    drive_under_xvfb("MOXEL64_XVFB_DRIVER", "", 500, closed_standard_error_driver);
}

}  // namespace
