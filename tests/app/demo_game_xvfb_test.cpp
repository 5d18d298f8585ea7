// The whole program on the generated game folder under a real X server
// (Xvfb): a frame of the first intro film, the title menu and a round of the
// self-running demo, each in the colours and with the labels the generated
// data gives it, reach the window, and the round's picture moves; Super+Q
// ends the program with status 0 within 3 s, in a round and during a film;
// nothing is written outside the user folder but the settings file beside
// the program; SIGTERM and SIGINT with the About panel open end it with
// status 0, also when its game thread does not end in time; a save through
// the game's menu on a full disk is shown in an alert while the game waits.
// The screenshots are kept in the build folder (demo-xvfb/).
//
// The test re-runs this test program on an X server of its own as the
// driver, and from the driver as the application with the shell's real
// start-up and game.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "app/shell.h"
#include "runtime/rt.h"
#include "tests/dos_test_util.h"
#include "tests/sanitizer_time.h"
#include "tests/test_files.h"
#include "tests/app/xvfb_fixture.h"
#include "tests/tool_run.h"
#include "tests/tools/demo_game_menu.h"
#include "tools/demo-game/cd_parts.h"

namespace {

using namespace xvfb;
namespace fs = std::filesystem;

constexpr const char* kGameDir = MOXEL64_BINARY_DIR "/demo-game";

// ---------------------------------------------------------------------------
// The application side: the program as moxel64 starts it, its application
// folder (where the settings file goes) a folder of the driver's.

// Set on the game thread.
thread_local bool t_game_thread = false;

int game_thread_marked(const HostOptions* options) {
    t_game_thread = true;
    return game_main(options);
}

// How the game thread is held (MOXEL64_DEMO_XVFB_HOLD), as a game that does
// not end in time would be: "start" holds it at its first reading of the
// clock, before it shows or sounds anything, until the process ends; a
// number of seconds holds it that long once the quit is asked for, in its
// sleep while paused (as under the About panel), whose start the log tells.
double g_hold_seconds = 0;

void hold_for(double seconds) {
    host_log("game thread: held");
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The system's clock, in microseconds.
uint64_t monotonic_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000u + (uint64_t)t.tv_nsec / 1000u;
}

uint64_t clock_held_at_start() {
    if (t_game_thread) {
        t_game_thread = false;
        for (;;) hold_for(600);
    }
    return monotonic_us();
}

void sleep_held_at_quit(uint32_t us) {
    timespec t = {(time_t)(us / 1000000u), (long)(us % 1000000u) * 1000L};
    while (nanosleep(&t, &t) != 0) {
    }
    if (!t_game_thread) return;
    static bool paused_told = false;
    if (host_should_quit()) {
        t_game_thread = false;
        hold_for(g_hold_seconds);
    } else if (g_paused && !paused_told) {
        paused_told = true;
        host_log("game thread: paused");
    }
}

// The clock of a save through the game's menu (MOXEL64_DEMO_XVFB_SAVE): the
// system's, and on the game thread, at the start of each poll, the clicks on
// OPTIONS, SETUP FILES, SAVE and YES; the log says when the game is paused
// and goes on again, and when the setup files screen stands again after the
// save.
uint64_t clock_clicking_a_save() {
    const uint64_t now = monotonic_us();
    if (!t_game_thread) return now;
    static bool paused = false, back = false;
    if (g_paused != (int)paused) host_log((paused = !paused) ? "game thread: paused" : "game thread: going on");
    static demomenu::Clicks clicks(demomenu::kSaveSetupClicks);
    if (!demomenu::at_poll_start() || back || !clicks.step(now)) return now;
    if (demomenu::save_done()) {
        back = true;
        host_log("menu: the setup files screen is back");
    }
    return now;
}

// Makes the user folder a file system of its own that holds a single block
// (4 KB), in a mount name space of this process (dostest::mount_small_disk):
// a save of the game's setup file (4,824 bytes) finds the disk full.
void full_disk_at(const char* folder) {
    const std::string why = dostest::mount_small_disk(folder, 4096);
    if (!why.empty()) {
        fprintf(stderr, "no full disk at %s: %s\n", folder, why.c_str());
        _exit(125);
    }
}

TEST(DemoGameXvfbApp, Run) {
    const char* dir = getenv("MOXEL64_DEMO_XVFB_DIR");
    if (!dir) GTEST_SKIP() << "runs only as the application of the demo game's Xvfb test";
    const std::string d = dir;
    g_app_dir_override = strdup((d + "/app").c_str());
    const char* save_user = getenv("MOXEL64_DEMO_XVFB_SAVE");
    if (const char* hold = getenv("MOXEL64_DEMO_XVFB_HOLD")) {
        g_sink.game_body = game_thread_marked;
        if (!strcmp(hold, "start")) {
            g_host_hooks.time = clock_held_at_start;
        } else {
            g_hold_seconds = atof(hold);
            g_host_hooks.sleep = sleep_held_at_quit;
        }
    }
    if (save_user) {
        // Standard error goes to a file the driver reads.
        if (!freopen((d + "/stderr.txt").c_str(), "w", stderr)) _exit(126);
        setvbuf(stderr, nullptr, _IONBF, 0);
        full_disk_at(save_user);
        g_sink.game_body = game_thread_marked;
        g_host_hooks.time = clock_clicking_a_save;
    }
    std::vector<std::string> args = {"moxel64", "--game-dir", kGameDir, "--user-dir", save_user ? save_user : d + "/user",
                                     "--crt",   "off",        "--log",               d + "/log.txt"};
    if (save_user) args.push_back("--no-intro");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    _exit(app_main((int)args.size(), argv.data()));
}

// ---------------------------------------------------------------------------
// The driver side (inside Xvfb)

// The program's window, 0 while there is none.
unsigned long find_window() {
    std::vector<unsigned long> windows = find_windows();
    return windows.empty() ? 0 : windows[0];
}

// A picture of the program's window.  The window first found may be gone:
// SDL makes a new window when the renderer it settles on needs other window
// attributes than the first one it tried, so a look that xwd cannot take
// looks the window up again.
Shot look(unsigned long& win) {
    Shot shot = screenshot(win);
    if (shot.px.empty() && (win = find_window()) != 0) shot = screenshot(win);
    return shot;
}

// Keeps a screenshot as a PPM file.
void keep(const Shot& shot, const std::string& path) {
    std::string out = "P6\n" + std::to_string(shot.w) + " " + std::to_string(shot.h) + "\n255\n";
    for (uint32_t v : shot.px) {
        out += (char)(v >> 16);
        out += (char)(v >> 8);
        out += (char)v;
    }
    write_file(path, out);
}

// The window pixel that shows pixel (x, y) of the 320 x 200 screen, which
// is fitted to 4:3 and centred.
uint32_t screen_pixel(const Shot& shot, int x, int y) {
    double vw = std::min((double)shot.w, shot.h * 4.0 / 3.0), vh = vw * 3.0 / 4.0;
    double ox = (shot.w - vw) / 2, oy = (shot.h - vh) / 2;
    return shot.at((int)(ox + (x + 0.5) * vw / 320), (int)(oy + (y + 0.5) * vh / 200));
}

bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)(a >> s & 0xFF) - (int)(b >> s & 0xFF)) > tolerance) return false;
    return true;
}

// The frame of the film the screenshot shows, or -1: nearly every pixel of
// the picture in the film's colours (the player's level table makes 6-bit
// DAC values of its palette bytes).
int film_frame(const Shot& shot, const demo::MadeFilm& film) {
    if (shot.w < 320 || shot.h < 200) return -1;
    uint32_t colour[17] = {0};
    for (int i = 0; i < 16; i++) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; c++) {
            uint32_t dac = (uint32_t)(film.palette[3 * i + c] * (1.0 / 255.0) * 63.0);
            rgb = rgb << 8 | (dac << 2 | dac >> 4);
        }
        colour[i + 1] = rgb;
    }
    const int x0 = (320 - demo::kFilmWidth) / 2, y0 = (200 - demo::kFilmHeight) / 2;
    for (size_t k = 0; k < film.pictures.size(); k++) {
        int total = 0, same = 0;
        for (int y = 0; y < demo::kFilmHeight; y += 2)
            for (int x = 0; x < demo::kFilmWidth; x += 2) {
                total++;
                same += near(screen_pixel(shot, x0 + x, y0 + y), colour[film.pictures[k][y * 320 + x]], 6);
            }
        if (same >= total * 98 / 100) return (int)k;
    }
    return -1;
}

// What share of the screen's pixels in rows [top, bottom) pass `test`.
double share(const Shot& shot, int top, int bottom, const std::function<bool(uint32_t)>& test) {
    int total = 0, passed = 0;
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < 320; x++) {
            total++;
            passed += test(screen_pixel(shot, x, y));
        }
    return total ? (double)passed / total : 0;
}

// The colours of the generated palettes (red, green, blue of 0 to 255) as
// the game's 6-bit DAC shows them.
uint32_t shown(int r, int g, int b) {
    auto widen = [](int c) { return (uint32_t)((c >> 2) << 2 | (c >> 2) >> 4); };
    return widen(r) << 16 | widen(g) << 8 | widen(b);
}
const uint32_t kMenuInk = shown(250, 250, 230), kMenuHighlight = shown(255, 220, 40), kMenuGold = shown(230, 180, 60);
const uint32_t kUnitBody = shown(230, 120, 150), kUnitLight = shown(250, 170, 190);

// The status panel under the playfield (rows 168 to 199): its label in
// the menu's gold.
bool has_panel(const Shot& shot) {
    return share(shot, 168, 200, [](uint32_t c) { return near(c, kMenuGold, 12); }) > 0.01;
}

// The title menu: the panel's gradient from dark blue to violet fills the
// playfield, with the items in the menu's ink, the chosen one in its
// highlight, the frame in its gold.
bool is_menu(const Shot& shot) {
    auto gradient = [](uint32_t c) {
        int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        return r >= 12 && r <= 78 && g >= 12 && g <= 48 && b >= 62 && b <= 128;
    };
    return has_panel(shot) && share(shot, 0, 168, gradient) > 0.5 &&
           share(shot, 0, 168, [](uint32_t c) { return near(c, kMenuInk, 12); }) > 0.01 &&
           share(shot, 0, 168, [](uint32_t c) { return near(c, kMenuHighlight, 12); }) > 0.001 &&
           near(screen_pixel(shot, 160, 0), kMenuGold, 12);
}

// A round in full light: the panel under a playfield of many colours that
// is no menu, the units' bodies in their colours among them.
bool is_round(const Shot& shot) {
    std::set<uint32_t> colours;
    for (int y = 0; y < 168; y += 2)
        for (int x = 0; x < 320; x += 2) colours.insert(screen_pixel(shot, x, y));
    auto unit = [](uint32_t c) { return near(c, kUnitBody, 12) || near(c, kUnitLight, 12); };
    return has_panel(shot) && !is_menu(shot) && colours.size() >= 24 && share(shot, 0, 168, unit) > 0.0005;
}

// The share of the playfield's pixels that differ between two screenshots.
double changed(const Shot& a, const Shot& b) {
    if (a.w != b.w || a.h != b.h) return 1;
    int total = 0, differ = 0;
    for (int y = 0; y < 168; y++)
        for (int x = 0; x < 320; x++) {
            total++;
            differ += screen_pixel(a, x, y) != screen_pixel(b, x, y);
        }
    return (double)differ / total;
}

// Every file below a folder with its size and time of change.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> listing(const std::string& dir) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        files[it->path().string()] = {it->is_regular_file() ? it->file_size() : 0, it->last_write_time()};
    return files;
}

// Starts the program with its folders in `tmp`: the application folder,
// the home and current folders and the user folder.  It starts at the
// ordinary priority (nice 0) also when these tests run under `nice`, where
// this process may go there (as root) and back: a thread that the program
// or a library sets to a nice value of its own (Mesa's shader cache writer
// takes 19) then runs below the program's other threads.  With `hold`, its
// game thread is held so (MOXEL64_DEMO_XVFB_HOLD); with `save_user` it
// saves its setup file through its menu at once, that user folder a full
// disk (MOXEL64_DEMO_XVFB_SAVE).  Returns the nice value the program
// started at.
int start_program(App& app, const TempDir& tmp, const char* hold = nullptr, const char* save_user = nullptr) {
    for (const char* sub : {"app", "home", "cwd", "user"}) fs::create_directories(tmp / sub);
    const int own = getpriority(PRIO_PROCESS, 0);
    const bool ordinary = own > 0 && setpriority(PRIO_PROCESS, 0, 0) == 0;
    const std::string self = self_path();
    app.pid = fork_child();
    if (app.pid == 0) {
        setenv("MOXEL64_DEMO_XVFB_DIR", tmp.path.c_str(), 1);
        setenv("HOME", (tmp / "home").c_str(), 1);
        if (hold) setenv("MOXEL64_DEMO_XVFB_HOLD", hold, 1);
        if (save_user) setenv("MOXEL64_DEMO_XVFB_SAVE", save_user, 1);
        unsetenv("MOXEL64_DEMO_XVFB_DRIVER");
        if (chdir((tmp / "cwd").c_str()) != 0) _exit(127);
        execl(self.c_str(), self.c_str(), "--gtest_filter=DemoGameXvfbApp.Run", (char*)nullptr);
        _exit(127);
    }
    if (ordinary) setpriority(PRIO_PROCESS, 0, own);
    return ordinary ? 0 : own;
}

// Waits for a frame of one of the intro films in the window.  Each film is
// short; on a loaded machine the window may show late or a look may fall
// between frames, so any of the films before the menu will do.
bool wait_for_film(unsigned long& win, Shot& shot) {
    std::vector<demo::MadeFilm> intro;
    for (const std::string& name : demo::kIntroFilms) intro.push_back(demo::make_film(name, demo::kFilmSeconds, true));
    return wait_for(
        [&] {
            shot = look(win);
            for (const demo::MadeFilm& film : intro)
                if (film_frame(shot, film) >= 0) return true;
            return false;
        },
        30);
}

// How long the program may take to end after Super+Q on a busy machine:
// well within a second as a rule, and less than the 3 s the game thread is
// given (longer under a sanitizer).
constexpr double kQuitSeconds = time_limit(3);
// How long the test waits for that end.
constexpr double kQuitWait = time_limit(10);

// Sends Super+Q to the program's window with every processor busy and waits
// for the program to end: its exit status (-1 when it still runs after
// kQuitWait) and the seconds it took.
std::pair<int, double> quit(App& app, unsigned long win) {
    if (unsigned long now = find_window()) win = now;
    run_output("xdotool windowfocus --sync " + std::to_string(win) + " 2>&1");
    BusyMachine busy;
    const auto sent = Clock::now();
    run_output("xdotool key --window " + std::to_string(win) + " super+q 2>&1");
    const int status = wait_exit(app, kQuitWait);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    printf("Super+Q: the program ended after %.2f s\n", seconds);
    return {status, seconds};
}

// Super+Q while an intro film plays (the film player runs as the game's
// child): the program ends at once, with status 0.
void quit_during_film() {
    TempDir tmp;
    App app;
    start_program(app, tmp);
    const std::string log = tmp / "log.txt";
    unsigned long win = 0;
    ASSERT_TRUE(wait_for([&] { return (win = find_window()) != 0; }, 20)) << read_file(log);
    Shot shot;
    ASSERT_TRUE(wait_for_film(win, shot)) << read_file(log);
    const auto [status, seconds] = quit(app, win);
    ASSERT_GE(status, 0) << "still running " << kQuitWait << " s after Super+Q during a film\n" << read_file(log);
    EXPECT_EQ(status, 0) << read_file(log);
    EXPECT_LT(seconds, kQuitSeconds) << read_file(log);
}

void driver() {
    const std::string shots = std::string(MOXEL64_BINARY_DIR) + "/demo-xvfb";
    fs::remove_all(shots);
    fs::create_directories(shots);
    TempDir tmp;
    const auto game_before = listing(kGameDir);
    const std::string log = tmp / "log.txt";

    App app;
    const int start_nice = start_program(app, tmp);

    unsigned long win = 0;
    ASSERT_TRUE(wait_for([&] { return (win = find_window()) != 0; }, 20)) << read_file(log);

    // An intro film: a frame of one of them, in its colours.
    Shot shot;
    EXPECT_TRUE(wait_for_film(win, shot)) << read_file(log);
    keep(shot, shots + "/film.ppm");

    // The title menu after the films.
    EXPECT_TRUE(wait_for(
        [&] {
            shot = look(win);
            return is_menu(shot);
        },
        60))
        << read_file(log);
    keep(shot, shots + "/menu.ppm");

    // Left alone, the menu gives way to the demo: a round whose playfield
    // changes from one look to the next.
    Shot later;
    EXPECT_TRUE(wait_for(
        [&] {
            shot = look(win);
            if (!is_round(shot)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            later = look(win);
            return is_round(later) && changed(shot, later) > 0.001;
        },
        90))
        << read_file(log);
    keep(shot, shots + "/round.ppm");
    keep(later, shots + "/round-later.ppm");

    // No thread of the program's (nor of the libraries it uses) runs below
    // the priority it started at: on a busy machine it would hold the
    // program's end after a quit.
    EXPECT_EQ(low_priority_threads(app.pid, start_nice), std::vector<std::string>{});

    // Super+Q: the program ends with status 0.
    const auto [status, seconds] = quit(app, win);
    ASSERT_GE(status, 0) << "still running " << kQuitWait << " s after Super+Q\n" << read_file(log);
    EXPECT_EQ(status, 0) << read_file(log);
    EXPECT_LT(seconds, kQuitSeconds) << read_file(log);

    // Written: the user folder, the settings file beside the program, the
    // log; nothing in the game folder, the home folder or the current one.
    EXPECT_EQ(listing(kGameDir), game_before);
    EXPECT_TRUE(listing(tmp / "home").empty());
    EXPECT_TRUE(listing(tmp / "cwd").empty());
    std::set<std::string> beside;
    for (const auto& [path, info] : listing(tmp / "app")) beside.insert(fs::path(path).filename());
    EXPECT_TRUE(beside.empty() || beside == std::set<std::string>{"Moxel64.ini"});

    quit_during_film();
}

// SIGTERM and SIGINT while the About panel is open: the program ends with
// status 0 (a ThreadSanitizer build ends with 66 on a report), after the
// line on the sound output that its end writes at log level 1.  The panel
// is opened over an intro film, or at once while the game thread is held
// from its start; the game thread is left to end, held 3 s after the quit
// (it goes on about when the termination's 3 s wait runs out, and ends
// while the program ends), or held for good (the program ends under it).
void signal_with_about_open() {
    const struct {
        int signal;
        const char* hold;  // MOXEL64_DEMO_XVFB_HOLD, or none
    } cases[] = {{SIGTERM, nullptr}, {SIGINT, nullptr}, {SIGTERM, "3"},
                 {SIGINT, "3"},      {SIGTERM, "start"}, {SIGINT, "start"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", the game thread held: " + (c.hold ? c.hold : "no"));
        TempDir tmp;
        App app;
        start_program(app, tmp, c.hold);
        const std::string log = tmp / "log.txt";
        unsigned long win = 0;
        ASSERT_TRUE(wait_for([&] { return (win = find_window()) != 0; }, 20)) << read_file(log);
        const bool held_at_start = c.hold && !strcmp(c.hold, "start");
        if (held_at_start) {
            ASSERT_TRUE(wait_for([&] { return log_has(log, "game thread: held"); }, 30)) << read_file(log);
        } else {
            Shot shot;
            ASSERT_TRUE(wait_for_film(win, shot)) << read_file(log);
        }
        run_output("xdotool key --window " + std::to_string(win) + " super+i 2>&1");
        ASSERT_TRUE(wait_for([&] { return windows_named("About Moxel Deluxe 64bit", false).size() == 1; }, 30))
            << read_file(log);
        // Held after the quit: once it sleeps paused, where it is held.
        if (c.hold && !held_at_start) {
            ASSERT_TRUE(wait_for([&] { return log_has(log, "game thread: paused"); }, 30)) << read_file(log);
        }
        const auto sent = Clock::now();
        kill(app.pid, c.signal);
        const int status = wait_exit(app, kQuitWait);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        ASSERT_GE(status, 0) << "still running " << kQuitWait << " s after the signal\n" << read_file(log);
        EXPECT_EQ(status, 0) << read_file(log);
        const std::string text = read_file(log);
        EXPECT_NE(text.find("\nsound: "), std::string::npos) << text;
        if (c.hold) {
            EXPECT_TRUE(log_has(log, "game thread: held")) << text;
            EXPECT_GE(seconds, 2.9) << text;
        }
        EXPECT_LT(seconds, c.hold ? 3 + kQuitSeconds : kQuitSeconds) << text;
    }
}

// A save on a full disk through the game's own menu: the failure, once on
// standard error and once in the log, is shown in an alert over the window,
// its message in lines of up to 80 columns (the first one filling them: the
// user folder's path is made as long as that takes, so that the path ends
// on the last column).  The game is paused while the alert is open.  Closed,
// the game goes on and comes back to its setup files screen, no other alert
// follows, and Super+Q then ends the program with status 0.  SIGTERM while
// it is open ends the program as a quit does, with status 0, the game
// ending by itself (the game thread does not wait for the alert).
void failed_save() {
    for (const bool signal_while_open : {false, true}) {
        SCOPED_TRACE(signal_while_open ? "SIGTERM with the alert open" : "the alert closed");
        TempDir tmp;
        const std::string file = "The file C:\\MOXEL.CFG (", in_user = "/MOXEL.CFG)";
        std::string user = tmp / "user-";
        ASSERT_LT(file.size() + user.size() + in_user.size(), 80u) << user;
        user.resize(80 - file.size() - in_user.size(), 'u');
        fs::create_directories(user);
        App app;
        start_program(app, tmp, nullptr, user.c_str());
        const std::string log = tmp / "log.txt", err = tmp / "stderr.txt";
        auto told = [&] { return read_file(log) + "standard error:\n" + read_file(err); };
        unsigned long win = 0, alert = 0;
        ASSERT_TRUE(wait_for([&] { return (win = find_window()) != 0; }, 20)) << told();
        ASSERT_TRUE(wait_for([&] { return (alert = find_alert()) != 0; }, 120)) << told();

        const std::string message = file + user + "/MOXEL.CFG) could not be written whole: No space left on device. "
                                                    "The unfinished file is removed; there was none before. Free some "
                                                    "space on the disk that holds " + user + ", then save again.";
        EXPECT_EQ(read_file(err), "moxel64: " + message + "\n");
        const std::string shown = file + user + in_user +
                                  "\ncould not be written whole: No space left on device. The unfinished file is"
                                  "\nremoved; there was none before. Free some space on the disk that holds\n" +
                                  user + ", then save again.";
        std::string why;
        EXPECT_TRUE(wait_for([&] { return (why = box_shows(screenshot(alert), shown)).empty(); }, 30))
            << why << "\n" << shown;
        EXPECT_TRUE(wait_for([&] { return log_has(log, "game thread: paused"); }, 30)) << told();
        EXPECT_EQ(find_alerts().size(), 1u);

        if (signal_while_open) {
            kill(app.pid, SIGTERM);
            EXPECT_EQ(wait_exit(app, kQuitWait), 0) << told();
            EXPECT_TRUE(log_has(log, "C:\\BIN\\MXLS.EXE exited with 0")) << told();
            continue;
        }
        close_window(alert);
        EXPECT_TRUE(wait_for([&] { return log_has(log, "game thread: going on"); }, 30)) << told();
        EXPECT_TRUE(wait_for([&] { return log_has(log, "menu: the setup files screen is back"); }, 30)) << told();
        EXPECT_EQ(find_alerts(), std::vector<unsigned long>{});
        EXPECT_EQ(read_file(err), "moxel64: " + message + "\n");
        const std::string text = read_file(log);
        EXPECT_EQ(text.find(message), text.rfind(message)) << text;
        EXPECT_TRUE(log_has(log, message)) << text;

        const auto [status, seconds] = quit(app, win);
        EXPECT_EQ(status, 0) << told();
    }
}

TEST(DemoGameXvfb, FailedSaveIsShownWithTheGamePaused) {
    // The full disk is a file system of the program's own, in a mount name
    // space of its own (for a user other than root, in a user name space).
    TempDir probe;
    const std::string why = dostest::in_child([&] { return dostest::mount_small_disk(probe.path, 4096); });
    if (!why.empty()) GTEST_SKIP() << "no full disk can be made: " << why;
    drive_under_xvfb("MOXEL64_DEMO_XVFB_DRIVER", "SDL_AUDIODRIVER=dummy", 300, failed_save);
}

TEST(DemoGameXvfb, SignalWithAboutOpenEndsTheProgram) {
    drive_under_xvfb("MOXEL64_DEMO_XVFB_DRIVER", "SDL_AUDIODRIVER=dummy", 500, signal_with_about_open);
}

TEST(DemoGameXvfb, FilmMenuDemoRoundAndQuit) {
    drive_under_xvfb("MOXEL64_DEMO_XVFB_DRIVER", "SDL_AUDIODRIVER=dummy", 400, driver);
}

}  // namespace
