// The application shell: options, window size, picture fitting, the frame
// hand-off, the view toggles, termination and the start-up sequence.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "app/ini.h"
#include "app/panel_process.h"
#include "runtime/rt.h"
#include "tests/dos_test_util.h"
#include "tests/guest_fixture.h"
#include "tests/app/shell_fixture.h"
#include "tests/test_files.h"
#include "tests/app/xvfb_fixture.h"

#include <sys/resource.h>

#include <filesystem>
#include <thread>


namespace {

const char* parse(std::vector<const char*> args, ShellArgs* a) {
    args.insert(args.begin(), "moxel64");
    return parse_args((int)args.size(), const_cast<char**>(args.data()), a);
}

TEST(ShellArgsTest, Options) {
    ShellArgs a;
    ASSERT_EQ(parse({"--start", "/BIN/MXLS.EXE /x/y", "--no-intro", "--fullscreen", "--verbose", "2"}, &a), nullptr);
    EXPECT_STREQ(a.start, "\\BIN\\MXLS.EXE /x/y");  // slashes after the first blank stay
    EXPECT_EQ(a.has_start, 1);
    EXPECT_EQ(a.no_intro, 1);
    EXPECT_EQ(a.fullscreen, 1);
    EXPECT_EQ(a.verbose, 2);
    EXPECT_EQ(a.crt, -1);
    EXPECT_EQ(a.aspect, -1);

    struct {
        const char* crt;
        int on;
    } crt[] = {{"ON", 1}, {"on", 1}, {"1", 1}, {"Off", 0}, {"0", 0}};
    for (auto& c : crt) {
        ASSERT_EQ(parse({"--crt", c.crt}, &a), nullptr);
        EXPECT_EQ(a.crt, c.on) << c.crt;
    }
    ASSERT_EQ(parse({"--aspect", "SQUARE"}, &a), nullptr);
    EXPECT_EQ(a.aspect, 0);
    ASSERT_EQ(parse({"--aspect", "4:3"}, &a), nullptr);
    EXPECT_EQ(a.aspect, 1);
    ASSERT_EQ(parse({"--game-dir", "", "--verbose", "0", "--help"}, &a), nullptr);
    EXPECT_STREQ(a.game_dir, "");
    EXPECT_EQ(a.help, 1);
    ASSERT_EQ(parse({"-h"}, &a), nullptr);
    EXPECT_EQ(a.help, 1);

    // Anything else is an error that names the option and what is wrong.
    struct {
        std::vector<const char*> args;
        const char* message;
    } wrong[] = {
        {{"--crt", "maybe"}, "--crt maybe: expected on or off"},
        {{"--crt", "yes"}, "--crt yes: expected on or off"},
        {{"--aspect", "bogus"}, "--aspect bogus: expected 4:3 or square"},
        {{"--verbose", "99"}, "--verbose 99: the log level is a number from 0 to 3"},
        {{"--verbose", "x"}, "--verbose x: the log level is a number from 0 to 3"},
        {{"--no-intro", "--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unknown option stray"},
        {{"--game-dir", "/g", "--log"}, "--log needs a value"},
    };
    for (auto& w : wrong) {
        const char* m = parse(w.args, &a);
        ASSERT_NE(m, nullptr) << w.message;
        EXPECT_STREQ(m, w.message);
    }

    // Too long for its buffer: refused, not cut.
    std::string long_start(600, 'x'), long_dir = "/" + std::string(1100, 'd');
    EXPECT_NE(parse({"--start", long_start.c_str()}, &a), nullptr);

    // --start: blanks before the program are skipped; a line the launcher
    // cannot take, or arguments longer than DOS passes, are refused saying so.
    const std::string tail126 = " " + std::string(125, 'a'), tail127 = " " + std::string(126, 'a');
    const std::string line255 = "C:\\BIN\\MXLS.EXE" + std::string(255 - 15, 'x');
    const std::string line256 = line255 + "x", line511 = line255 + std::string(256, 'x');
    struct {
        std::string start;
        const char* message;  // null: accepted as `kept`
        std::string kept;
    } starts[] = {
        {"  \tD:/FMV/PLAY.EXE /modex", nullptr, "D:\\FMV\\PLAY.EXE /modex"},
        {"C:\\BIN\\MXLS.EXE" + tail126, nullptr, "C:\\BIN\\MXLS.EXE" + tail126},
        {line255, nullptr, line255},
        {"C:\\BIN\\MXLS.EXE" + tail127, "--start: the arguments after the program's name are 127 characters long, "
                                         "more than the 126 DOS passes to a program", ""},
        {"C:\\BIN\\MXLS.EXE" + std::string(240, ' '), "--start: the arguments after the program's name are 240 "
                                                      "characters long, more than the 126 DOS passes to a program", ""},
        {line256, "--start: the DOS command is 256 characters long, more than 255", ""},
        {line511, "--start: the DOS command is 511 characters long, more than 255", ""},
        {"   ", "--start: the DOS command is empty", ""},
        {"", "--start: the DOS command is empty", ""},
    };
    for (auto& c : starts) {
        const char* m = parse({"--start", c.start.c_str()}, &a);
        if (!c.message) {
            EXPECT_EQ(m, nullptr) << m;
            EXPECT_EQ(a.start, c.kept);
        } else {
            ASSERT_NE(m, nullptr) << c.start.size();
            EXPECT_STREQ(m, c.message);
        }
    }
    EXPECT_NE(parse({"--game-dir", long_dir.c_str()}, &a), nullptr);
    EXPECT_NE(parse({"--user-dir", long_dir.c_str()}, &a), nullptr);
}

TEST(ShellWindowTest, ScaleFromTheUsableScreen) {
    struct {
        int w, h, t;
    } cases[] = {{1440, 900, 3}, {3840, 2160, 6}, {2560, 1440, 5}, {1920, 1080, 3},
                 {1024, 768, 2}, {800, 600, 2},   {700, 500, 1},    {0, 0, 1}, {1920, 1500, 5}};
    for (auto& c : cases) EXPECT_EQ(window_scale_for(c.w, c.h), c.t) << c.w << "x" << c.h;
}

TEST(ShellPictureTest, FittingAndAlignment) {
    struct {
        double W, H;
        int aspect43, fw, fh;
        double scale;
        PictureRect r;
    } cases[] = {
        {1000, 600, 1, 640, 400, 1, {100, 0, 800, 600}},
        {1000, 600, 0, 640, 400, 1, {20, 0, 960, 600}},
        {960, 720, 1, 320, 200, 1, {0, 0, 960, 720}},
        {960, 720, 0, 320, 200, 1, {0, 60, 960, 600}},
        {960, 720, 0, 0, 0, 1, {0, 60, 960, 600}},  // before the first picture: 320 x 200
        {800, 1000, 1, 320, 200, 1, {0, 200, 800, 600}},
        {1001, 600, 1, 320, 200, 1, {101, 0, 800, 600}},  // edges on whole pixels
        {1001, 600, 1, 320, 200, 2, {100.5, 0, 800, 600}},
    };
    for (auto& c : cases) {
        PictureRect r = picture_rect_for(c.W, c.H, c.aspect43, c.fw, c.fh, c.scale);
        EXPECT_DOUBLE_EQ(r.x, c.r.x) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(r.y, c.r.y) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(r.w, c.r.w) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(r.h, c.r.h) << c.W << "x" << c.H;
    }
}

class PresentTest : public ShellTest {
protected:
    // The pictures drawn at the end of a main-loop pass.
    static int pass() {
        const int before = g_show_frame_count;
        shell_view_pass(host_time_us());
        return g_show_frame_count - before;
    }
};

TEST_F(PresentTest, NewestFrameOneRequestAndRangeChecks) {
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = (0x010203u * (uint32_t)i) & 0xFFFFFF;
    std::vector<uint8_t> a(64 * 40, 7), b(64 * 40);
    for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)i;
    int before = g_show_frame_count;
    host_present(a.data(), 64, 40, pal);
    host_present(b.data(), 64, 40, pal);
    std::vector<uint8_t> big(641 * 480);
    host_present(big.data(), 641, 480, pal);  // out of range: dropped
    host_present(big.data(), 320, 0, pal);
    EXPECT_EQ(shell_run_main_tasks(), 1);  // two pictures, one request
    EXPECT_EQ(g_show_frame_count, before + 1);
    std::vector<uint32_t> frame(640 * 480);
    int w, h;
    ASSERT_TRUE(shell_frame_copy(frame.data(), &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 40);
    for (int i = 0; i < 64 * 40; i++) ASSERT_EQ(frame[i], pal[b[i]]);
    EXPECT_EQ(shell_run_main_tasks(), 0);
    host_present(a.data(), 64, 40, pal);  // the next picture asks again
    EXPECT_EQ(shell_run_main_tasks(), 1);
}

TEST_F(PresentTest, OnlyAChangedPictureIsHandedOver) {
    const std::vector<uint8_t> base = [] {
        std::vector<uint8_t> b(320 * 200);
        for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)(i * 7 + i / 320);
        return b;
    }();
    uint32_t base_pal[256];
    for (int i = 0; i < 256; i++) base_pal[i] = 0x010203u * (uint32_t)i;
    struct {
        const char* change;
        void (*apply)(std::vector<uint8_t>& pixels, uint32_t* pal, int& w, int& h);
        int handed;
    } cases[] = {
        {"none", [](std::vector<uint8_t>&, uint32_t*, int&, int&) {}, 0},
        {"the last pixel", [](std::vector<uint8_t>& p, uint32_t*, int&, int&) { p.back() ^= 1; }, 1},
        {"the first pixel", [](std::vector<uint8_t>& p, uint32_t*, int&, int&) { p[0] ^= 0x80; }, 1},
        {"one palette entry", [](std::vector<uint8_t>&, uint32_t* pal, int&, int&) { pal[255] ^= 0x10000; }, 1},
        {"the size, same bytes", [](std::vector<uint8_t>&, uint32_t*, int& w, int& h) { std::swap(w, h); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        host_present(base.data(), 320, 200, base_pal);
        shell_run_main_tasks();
        std::vector<uint8_t> pixels = base;  // a buffer of its own, as the next frame time's
        uint32_t pal[256];
        memcpy(pal, base_pal, sizeof pal);
        int w = 320, h = 200;
        c.apply(pixels, pal, w, h);
        const int shown = g_show_frame_count;
        host_present(pixels.data(), w, h, pal);
        EXPECT_EQ(shell_run_main_tasks(), c.handed);
        EXPECT_EQ(g_show_frame_count, shown + c.handed);
        EXPECT_EQ(pass(), 0);  // nothing else asks for a drawing
        // The shared frame is the newest picture either way.
        std::vector<uint32_t> frame(640 * 480);
        int fw, fh;
        ASSERT_TRUE(shell_frame_copy(frame.data(), &fw, &fh));
        ASSERT_EQ(fw * 1000 + fh, w * 1000 + h);
        for (int i = 0; i < w * h; i++) ASSERT_EQ(frame[i], pal[pixels[i]] & 0xFFFFFF) << i;
    }
}

// Nothing new from the game: the window is drawn again only when asked,
// once however often; the capture still follows the mouse driver, whose
// changes are handed over at the frame times they are seen.
TEST_F(PresentTest, StillPictureRedrawnWhenAskedAndTheCaptureFollowsTheDriver) {
    static const uint8_t black[320 * 200] = {};
    static const uint32_t pal[256] = {};
    auto frame_time = [] {
        host_present(black, 320, 200, pal);  // the fixture's picture
        return shell_run_main_tasks();
    };
    const int shown = g_show_frame_count;
    EXPECT_EQ(frame_time(), 0);
    EXPECT_EQ(pass(), 0);
    shell_redraw();
    shell_redraw();
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(), 0);

    SinkLog::used = SinkLog::relative = 1;  // a round begins: relative motion
    EXPECT_EQ(frame_time(), 1);
    EXPECT_EQ(g_captured, 1);
    EXPECT_EQ(std::string(g_title), "Moxel Deluxe 64bit \xe2\x80\x93 Ctrl+F10 releases the mouse");
    EXPECT_EQ(frame_time(), 0);
    EXPECT_EQ(pass(), 1);  // taken: drawn again
    mouse_toggle_release();  // Ctrl+F10
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(pass(), 1);
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 480, 360);  // a click into the picture takes it back
    mouse_button(SDL_BUTTON_LEFT, 0, 0, 480, 360);
    EXPECT_EQ(g_captured, 1);
    EXPECT_EQ(pass(), 1);
    SinkLog::relative = 0;  // back to the menu
    EXPECT_EQ(frame_time(), 1);
    EXPECT_EQ(g_captured, 0);
    EXPECT_EQ(std::string(g_title), "Moxel Deluxe 64bit");
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(g_show_frame_count, shown + 5);  // the redraws asked for; the picture was never handed over
}

TEST(PresentConvertTest, EveryLengthMatchesThePalette) {
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = (uint32_t)i * 0x9E3779B1u;  // top bytes set: ignored
    std::vector<uint8_t> in(1000);
    for (size_t i = 0; i < in.size(); i++) in[i] = (uint8_t)(i * 37 + i / 7);
    for (size_t n : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 200u, 1000u}) {
        std::vector<uint32_t> out(n + 1, 0xAAAAAAAA);
        shell_convert_frame(in.data(), out.data(), n, pal);
        for (size_t i = 0; i < n; i++) ASSERT_EQ(out[i], pal[in[i]] & 0xFFFFFF) << n << " " << i;
        EXPECT_EQ(out[n], 0xAAAAAAAAu);
        // Every way of converting this processor has gives the same pixels.
        for (int path : {CONVERT_PLAIN, CONVERT_VBMI}) {
            std::vector<uint32_t> alt(n + 1, 0xAAAAAAAA);
            if (!shell_convert_frame_on(path, in.data(), alt.data(), n, pal)) continue;
            EXPECT_EQ(alt, out) << "path " << path << ", " << n << " pixels";
        }
    }
    // A changed palette is seen by the paths that keep a copy of it.
    for (int path : {CONVERT_PLAIN, CONVERT_VBMI}) {
        uint32_t other[256];
        for (int i = 0; i < 256; i++) other[i] = pal[255 - i] & 0xFFFFFF;
        std::vector<uint32_t> out(200);
        if (!shell_convert_frame_on(path, in.data(), out.data(), 100, pal)) continue;
        ASSERT_TRUE(shell_convert_frame_on(path, in.data(), out.data(), 200, other));
        for (size_t i = 0; i < 200; i++) ASSERT_EQ(out[i], other[in[i]]) << "path " << path << " " << i;
    }
}

TEST_F(PresentTest, CrtToggleWritesTheSettingAndAspectToggleRecaptures) {
    TempDir tmp;
    std::string ini = tmp / "Moxel64.ini";
    snprintf(g_ini, sizeof g_ini, "%s", ini.c_str());
    // Each toggle has the still picture drawn again, once.
    shell_command(CMD_CRT);
    EXPECT_EQ(g_crt_on, 1);
    EXPECT_EQ(pass(), 1);
    shell_command(CMD_CRT);
    EXPECT_EQ(g_crt_on, 0);
    EXPECT_EQ(pass(), 1);
    shell_command(CMD_ASPECT);
    EXPECT_EQ(g_aspect43, 0);
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(read_file(ini), "[video]\ncrt=0\naspect43=0\n");
    g_ini[0] = 0;
}

// A toggle's setting that cannot be saved, the settings file in a folder of
// a forging name that does not exist and cannot be made (in /proc): the
// failed save's alert (what the window's hook is given), standard error,
// the log and the list of failed saves each name the file on the message's
// one line.
std::vector<std::string> g_save_alerts;
void save_alert(const char* text) { g_save_alerts.push_back(text); }

TEST_F(PresentTest, ASettingThatCannotBeSavedIsNamedOnItsLine) {
    snprintf(g_ini, sizeof g_ini, "%s", ("/proc/" + kForgingName + "/Moxel64.ini").c_str());
    const HostHooks saved = g_host_hooks;
    g_host_hooks.save_failed = save_alert;
    g_save_alerts.clear();
    host_save_failures_forget();
    std::string err, log;
    {
        dostest::Said said;
        shell_command(CMD_CRT);
        err = said.err();
        log = said.log();
    }
    g_host_hooks = saved;
    g_ini[0] = 0;
    const std::string message = "The settings file /proc/" + kForgingNameShown +
                                "/Moxel64.ini could not be saved: No such file or directory. There was none before, "
                                "and none is made; the new setting holds until the program ends.";
    EXPECT_EQ(g_save_alerts, std::vector<std::string>{message});
    EXPECT_EQ(err, "moxel64: " + message + "\n");
    EXPECT_EQ(log, message + "\n");
    EXPECT_EQ(host_save_failures().last, std::vector<std::string>{message});
    host_save_failures_forget();
}

// A window of SDL's dummy video driver for the shell's window code (no
// renderer: the picture is counted, not drawn).
class DummyWindowTest : public PresentTest {
protected:
    void SetUp() override {
        PresentTest::SetUp();
        if (const char* driver = getenv("SDL_VIDEODRIVER")) saved_driver_ = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
        g_window = SDL_CreateWindow("test", 0, 0, 960, 720, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(g_window, nullptr) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // those of its making
    }
    void TearDown() override {
        if (g_window) SDL_DestroyWindow(g_window);
        g_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (saved_driver_.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", saved_driver_.c_str(), 1);
        PresentTest::TearDown();
    }
    std::string saved_driver_;
};

// The window's size changed from outside: its events give the view the new
// size and have the still picture drawn again, once.
TEST_F(DummyWindowTest, SizeChangeRedrawsTheStillPicture) {
    SDL_SetWindowSize(g_window, 640, 480);
    int events = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_WINDOWEVENT) {
            window_event(e.window);
            events++;
        }
    EXPECT_GT(events, 0);
    EXPECT_EQ(g_view_w, 640);
    EXPECT_EQ(g_view_h, 480);
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(), 0);
}

// Full screen on and off, without the window's events that follow: each
// toggle has the still picture drawn again, once.
TEST_F(DummyWindowTest, FullScreenRedrawsTheStillPicture) {
    for (int full : {1, 0}) {
        toggle_fullscreen();
        EXPECT_EQ(g_full, full);
        EXPECT_EQ(pass(), 1);
        EXPECT_EQ(pass(), 0);
    }
}

// Nested panels (a failed save's alert over the About panel): from the
// first one's opening to the last one's closing SDL is told not to hold the
// pointer for the window while a button is down, so that the panel still
// open can be reached; then it holds it again.  The outer panel's program
// waits for a file that the inner one's task makes once the inner panel is
// closed (10 s at most); the exit status says what went wrong.
TEST_F(DummyWindowTest, NestedPanelsLetGoOfThePointerUntilTheLastCloses) {
    TempDir dir;
    static std::string go;
    go = dir / "go";
    static bool free_in_outer, free_after_inner;
    // SDL holds the pointer for the window while a button is down on it.
    static bool (*const holds)() = [] {
        return SDL_GetHintBoolean(SDL_HINT_MOUSE_AUTO_CAPTURE, SDL_TRUE) == SDL_TRUE;
    };
    EXPECT_EXIT(
        {
            shell_mark_main_thread();
            const bool held_before = holds();
            std::thread([] {
                shell_on_main(
                    [](void*) {
                        free_in_outer = !holds();
                        PanelProcess inner;
                        PanelAnswer answer;
                        if (inner.start_run({"/bin/sh", "sh", "-c", "exit 0"})) shell_panel(inner, &answer, 5);
                        free_after_inner = !holds();
                        write_file(go, "");
                    },
                    nullptr, 1);
            }).detach();
            PanelProcess outer;
            PanelAnswer answer;
            if (!outer.start_run({"/bin/sh", "sh", "-c",
                                  "i=0; while [ ! -e \"$0\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done", go}) ||
                shell_panel(outer, &answer, 5) != 1)
                _exit(1);
            _exit(!held_before ? 2 : !free_in_outer ? 3 : !free_after_inner ? 4 : !holds() ? 5 : 0);
        },
        testing::ExitedWithCode(0), "")
        << "1: the outer panel not shown, 2: the pointer not held before, 3: held while the outer panel is open, 4: "
           "held once the inner one closed, 5: not held again after the last";
}

TEST(ShellTerminationTest, QuitWithoutAGameThreadEndsAtOnce) {
    EXPECT_EXIT(
        {
            g_game_started = 0;
            request_terminate();
            _exit(g_terminate_now == 1 && host_should_quit() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A sleep that lasts `stretch` times as long as asked, as on a busy machine.
static int stretch = 1;
static void stretched_sleep(u32 us) {
    VirtualClock::sleeps.push_back(us);
    VirtualClock::now += (u64)us * stretch;
}

TEST(ShellTerminationTest, QuitWaitsForTheGameThreadThenGivesUp) {
    // A stuck game thread: the wait gives up 3 s after the request (virtual
    // time), in sleeps of 10 ms however long each of them lasts.
    const struct {
        int stretch;
        size_t sleeps;
    } cases[] = {{1, 300}, {3, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stretch);
        EXPECT_EXIT(
            {
                VirtualClock::install();
                stretch = c.stretch;
                g_host_hooks.sleep = stretched_sleep;
                shell_mark_main_thread();
                g_game_started = 1;
                g_paused = 1;
                request_terminate();
                bool unpaused = g_paused == 0 && host_should_quit();
                while (!g_terminate_now) {
                    shell_run_main_tasks();
                    usleep(1000);
                }
                bool steps = VirtualClock::sleeps.size() == c.sleeps &&
                             std::all_of(VirtualClock::sleeps.begin(), VirtualClock::sleeps.end(),
                                         [](u32 us) { return us == 10000; });
                _exit(unpaused && steps ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(ShellTerminationTest, GameThreadEndEndsTheApplication) {
    EXPECT_EXIT(
        {
            shell_mark_main_thread();
            g_game_started = 1;
            std::thread([] { shell_game_finished(); }).join();
            shell_run_main_tasks();
            _exit(g_terminate_now == 1 && game_done() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShellTerminationTest, FatalErrorOnTheGameThreadExitsWithStatus3) {
    EXPECT_EXIT(
        {
            g_headless = 1;
            shell_mark_main_thread();
            g_host_hooks.fatal = shell_fatal_hook;
            std::thread([] { host_fatal("the game broke"); }).detach();
            for (;;) {
                shell_run_main_tasks();
                usleep(1000);
            }
        },
        testing::ExitedWithCode(3), "the game broke");
}

// The alert shows text only: the bytes of a message that are not
// well-formed UTF-8 are escaped there and in the log, never written raw.
TEST(ShellTerminationTest, FatalMessagesThatAreNoUtf8ReachTheAlertEscaped) {
    TempDir dir;
    struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"bad \xff byte", "bad \\xff byte"},
        {"cut \xc3", "cut \\xc3"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"too high \xf4\x90\x80\x80", "too high \\xf4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) {
        std::string log = dir / "log.txt";
        std::string pattern;
        for (const char* p = c.shown; *p; p++) {
            if (strchr("\\^$.|?*+()[]{}", *p)) pattern += '\\';
            pattern += *p;
        }
        EXPECT_EXIT(
            {
                host_log_open(log.c_str());
                rt_fatal("%s", c.message);
            },
            testing::ExitedWithCode(3), "moxel64: " + pattern)
            << c.message;
        EXPECT_NE(read_file(log).find(std::string(c.shown) + "\n"), std::string::npos) << c.message;
    }
}

// The text of a message box: lines of at most so many characters, wrapped
// at word boundaries, a word longer than a line broken after '/' or '\' and
// else at the line's end; the text's own lines kept; a text of too many
// lines cut in the middle with a line that says so.
TEST(ShellAlertTest, MessageBoxTextFitsItsLines) {
    const struct {
        const char* what;
        std::string text;
        size_t columns, lines;
        std::string shown;
        bool logged = true;  // the program writes a log
    } cases[] = {
        {"short", "A short text.", 20, 30, "A short text."},
        {"exactly a line", "twenty characters...", 20, 30, "twenty characters..."},
        {"words", "one two three four five six seven", 20, 30, "one two three four\nfive six seven"},
        {"one more than a line", "nineteen characters x", 20, 30, "nineteen characters\nx"},
        {"own lines kept", "first\nsecond\n\nfourth line, which goes on and on", 20, 30,
         "first\nsecond\n\nfourth line, which\ngoes on and on"},
        {"CR LF", "one\r\ntwo", 20, 30, "one\ntwo"},
        {"path after its slashes", "The image /home/user/games/moxel-deluxe/MOXEL.QDX is damaged.", 20, 30,
         "The image /home/\nuser/games/\nmoxel-deluxe/\nMOXEL.QDX is\ndamaged."},
        {"DOS path after its backslashes", "cannot find D:\\FMV\\SUBFOLDER\\PLAY.EXE now", 20, 30,
         "cannot find D:\\FMV\\\nSUBFOLDER\\PLAY.EXE\nnow"},
        {"a word without a slash", "see abcdefghijklmnopqrstuvwxyz0123456789", 20, 30,
         "see abcdefghijklmnop\nqrstuvwxyz0123456789"},
        {"a path's part longer than a line", "/abcdefghijklmnopqrstuvwxyz/b", 20, 30,
         "/abcdefghijklmnopqrs\ntuvwxyz/b"},
        {"indented, continued indented", "  Files: one two three four", 20, 30, "  Files: one two\n  three four"},
        {"blanks inside kept, at the end dropped", "a    b   \nc \t", 20, 30, "a    b\nc"},
        {"tabs to every 8th column", "ab\tc\td", 20, 30, "ab      c       d"},
        {"UTF-8 counted as characters", "\xc3\xa9\xc3\xa9\xc3\xa9 \xe2\x82\xac\xe2\x82\xac", 5, 30,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xe2\x82\xac\xe2\x82\xac"},
        {"UTF-8 never broken inside a character", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3, 30,
         "\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9\xc3\xa9"},
        // Han, kana, Hangul and emoji take two columns each, up to the ends
        // of their ranges; the signs beside them one.
        {"wide letters, two columns each", "\u6e38\u620f \u30b2\u30fc\u30e0 \ud55c", 6, 30,
         "\u6e38\u620f\n\u30b2\u30fc\u30e0\n\ud55c"},
        {"Hangul syllables, the first to the last", "\uac00\ud55c\ud7a3 \uac00\ud7a3", 5, 30,
         "\uac00\ud55c\n\ud7a3\n\uac00\ud7a3"},
        {"emoji and pictographs", "\U0001F600\U0001F300\U0001F680\U0001F9FF\U0001FAF8\u231a\u2b50", 6, 30,
         "\U0001F600\U0001F300\U0001F680\n\U0001F9FF\U0001FAF8\u231a\n\u2b50"},
        {"the fullwidth forms and the ideographs of the supplementary planes",
         "\uff01\uff21\uffe6\U00020000\U0002FFFD\U00030000", 6, 30, "\uff01\uff21\uffe6\n\U00020000\U0002FFFD\U00030000"},
        {"signs beside the wide ranges, one column each", "\u303f\u3248\ud7a4\uff61\U0001F321\U0001F650", 6, 30,
         "\u303f\u3248\ud7a4\uff61\U0001F321\U0001F650"},
        {"a word of wide letters broken between them", "ab \u83ab\u514b\u585e\u5c14\u8c6a", 5, 30,
         "ab \u83ab\n\u514b\u585e\n\u5c14\u8c6a"},
        {"a wide letter that the rest of the line does not hold", "/abcd\u83ab\u514b/", 5, 30,
         "/abcd\n\u83ab\u514b/"},
        {"a wide letter wider than the line", "\u83ab\u514b", 1, 30, "\u83ab\n\u514b"},
        {"the start-up alert",
         "Moxel Deluxe was not found. Start moxel64 with --game-dir and the folder the game was installed to "
         "(the one with MOXEL.QDX and BIN), for example: moxel64 --game-dir \"/path/to/Moxel Deluxe\"",
         80, 30,
         "Moxel Deluxe was not found. Start moxel64 with --game-dir and the folder the\n"
         "game was installed to (the one with MOXEL.QDX and BIN), for example: moxel64\n"
         "--game-dir \"/path/to/Moxel Deluxe\""},
        {"too many lines: the first third, a note, the end", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", 80, 7,
         "1\n2\n[6 lines left out: the whole text is on standard error and in the log]\n9\n10\n11\n12"},
        {"too many lines, no log: the note names standard error only", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", 80, 7,
         "1\n2\n[6 lines left out: the whole text is on standard error]\n9\n10\n11\n12", false},
        {"as many lines as allowed", "1\n2\n3\n4\n5\n6\n7", 80, 7, "1\n2\n3\n4\n5\n6\n7"},
        {"cut where the text's lines begin", "1\n2 2\n3\n4\n5\n6 6\n7\n8", 2, 7,
         "1\n[5 lines left out: the whole text is on standard error and in the log]\n6\n6\n7\n8"},
        {"one line longer than what is kept", "a b c d e f g h i j", 1, 4,
         "a\n[7 lines left out: the whole text is on standard error and in the log]\ni\nj"},
        // At the box's own width: a line that fills it stays as it is, also
        // indented deeper than continued lines would be, and a word that ends
        // on its last column stays on its line.
        {"a centred line as wide as the box", std::string(45, ' ') + std::string(35, 'c'), BOX_COLUMNS, BOX_LINES,
         std::string(45, ' ') + std::string(35, 'c')},
        {"a word ending on the box's last column", std::string(74, 'x') + " abcde more", BOX_COLUMNS, BOX_LINES,
         std::string(74, 'x') + " abcde\nmore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(message_box_text(c.text, c.columns, c.lines, c.logged), c.shown);
    }
}

// A command in the text (between its marks, host_command) is typed from the
// box by hand.  It goes on the line where it fits, else on the next line
// where it fits there, the text around it on its lines; a longer one is
// broken between its words, a word longer than a line after a '/' (inside
// quotes too) or else at the line's end, never inside an escape, and each
// line of it that goes on ends in a '\' that the shell reads as the line
// going on (a quote is closed before it and opened again on the next line).
// The marks are not shown.
TEST(ShellAlertTest, ACommandIsBrokenWhereAShellReadsItAsOne) {
    const struct {
        const char* what;
        std::string text;
        size_t columns;
        std::string shown;
    } cases[] = {
        {"in a line that fits", "Run " + host_command("chmod u+w '/a b'") + " now.", 80, "Run chmod u+w '/a b' now."},
        {"whole on the next line, which it fits",
         "Write the old content out with " + host_command("tail -c 12 '/a/b' > b.old") + ", then check it.", 40,
         "Write the old content out with\ntail -c 12 '/a/b' > b.old, then check\nit."},
        {"longer than the rest of the line: the sentence read round it",
         "Make it writable (" + host_command("chmod u+w '/a b/c.ini'") + "), then save again.", 24,
         "Make it writable\n(chmod u+w \\\n'/a b/c.ini'), then save\nagain."},
        {"a quoted word longer than a line",
         "Run: " + host_command("chmod u+w '/home/u/My Games/Moxel64.ini'") + ", then save.", 20,
         "Run: chmod u+w \\\n'/home/u/My Games/'\\\n'Moxel64.ini', then\nsave."},
        {"a plain word longer than a line", host_command("chmod u+w /home/user/games/moxel-deluxe/MOXEL.QDX"), 20,
         "chmod u+w \\\n/home/user/games/\\\nmoxel-deluxe/\\\nMOXEL.QDX"},
        {"no slash in reach", host_command("chmod u+w '/abcdefghijklmnopqrstuvwxyz0123456789'"), 20,
         "chmod u+w \\\n'/abcdefghijklmnop'\\\n'qrstuvwxyz0123456'\\\n'789'"},
        {"printf's form", host_command("chmod u+w " + host_shell_word("/x/\"b c\"\t")), 20,
         "chmod u+w \\\n\"$(printf '/x/'\\\n'\"b c\"\\011')\""},
        {"printf's escapes kept whole", host_command("chmod u+w " + host_shell_word("/abcdefghijkl\t\t\t\t")), 20,
         "chmod u+w \\\n\"$(printf '/abcdef'\\\n'ghijkl\\011\\011'\\\n'\\011\\011')\""},
        {"bash's form", host_command("tail -c 5 " + host_shell_word("/tmp/some folder/a b\n") + " > x"), 20,
         "tail -c 5 \\\n$'/tmp/'\\\n$'some folder/'\\\n$'a b\\012' > x"},
        {"a quote in a quoted word", host_command("chmod u+w " + host_shell_word("/abc/it's/the file")), 12,
         "chmod u+w \\\n'/abc/'\\\n'it'\\''s/'\\\n'the file'"},
        {"letters two columns wide", host_command("chmod u+w '/\u6e38\u620f/\u83ab\u514b\u585e\u5c14\u8c6a\u534e/a b'"),
         12, "chmod u+w \\\n'/\u6e38\u620f/\u83ab'\\\n'\u514b\u585e\u5c14\u8c6a'\\\n'\u534e/a b'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(message_box_text(c.text, c.columns, BOX_LINES), c.shown);
    }
}

// What is typed from an alert's lines of a command is the command: each
// shell here that reads the command as its words (sh reads no $'...')
// reads the same words from its lines typed as they are shown and from
// them typed on one line without their final '\', the box's lines as wide
// as it lets them be or far narrower.  No line is wider than the box.
TEST(ShellAlertTest, WhatIsTypedFromAnAlertIsTheCommand) {
    const struct {
        std::vector<std::string> words;
        std::string out = "";  // the file a tail writes to
    } commands[] = {
        {{"chmod", "u+w", "/home/u/My Games/Moxel Deluxe 64bit, the settings of the one who plays it/Moxel64.ini"}},
        {{"chmod", "u+w", "/home/user/games/moxel-deluxe-copied-from-the-original-compact-disc/MOXEL.QDX"}},
        {{"chmod", "u+w", "/tmp/it's\tsa\xffve/\x01 a folder of 100% and \\ and !, caf\xc3\xa9/MOXEL.SET"}},
        {{"tail", "-c", "1000", "/a/it's here/" + std::string(70, 'x') + "/MOXEL.SET.moxel-old-ab12"}, "MOXEL.SET.old"},
        {{"tail", "-c", "5", "/tmp/some folder/and another one, longer than a line of the box/a b\n"}, "x y"},
        {{"chmod", "u+w", std::string(90, 'a') + " " + std::string(20, 'b')}},
    };
    std::vector<std::string> typed, expected;  // each command, then what is typed from its lines
    std::vector<size_t> first;                 // where each command's entries begin
    for (const auto& c : commands) {
        std::string command = c.words[0] + " " + c.words[1], effect;
        for (size_t i = 2; i < c.words.size(); i++) command += " " + host_shell_word(c.words[i]);
        for (const std::string& word : c.words) effect += "[" + word + "]";
        if (!c.out.empty()) {
            command += " > " + host_shell_word(c.out);
            effect = "|" + c.out + "=" + effect;
        }
        first.push_back(typed.size());
        typed.push_back(command);
        for (size_t columns : {12, 13, 16, 20, 25, 33, 40, 57, 64, 80}) {
            const std::vector<std::string> lines = split_lines(message_box_text(host_command(command), columns, 1000));
            for (const std::string& line : lines) {
                size_t n = 0;
                for (char ch : line) n += ((unsigned char)ch & 0xC0) != 0x80;
                EXPECT_LE(n, columns) << line;
            }
            for (const std::string& t : typed_from(lines)) typed.push_back(t);
        }
        expected.resize(typed.size(), effect);
    }
    first.push_back(typed.size());
    for (const std::string& shell : installed_shells()) {
        SCOPED_TRACE(shell);
        const std::vector<std::string> effects = shell_effects(shell, typed);
        for (size_t k = 0; k + 1 < first.size(); k++) {
            if (effects[first[k]] != expected[first[k]]) {
                EXPECT_TRUE(shell == "sh" && typed[first[k]].find("$'") != std::string::npos)
                    << typed[first[k]] << " reads as " << effects[first[k]];
                continue;
            }
            for (size_t i = first[k] + 1; i < first[k + 1]; i++) EXPECT_EQ(effects[i], expected[i]) << typed[i];
        }
    }
}

// A text of many long lines, as the game's console text and the files it
// opened make it: within 80 columns and 25 lines, its first lines and its
// end shown.
TEST(ShellAlertTest, MessageBoxTextOfAProgramsLongErrorFitsTheBox) {
    std::string text = "C:\\BIN\\MXLS.EXE ended on an error (exit code 3):\n";
    for (int i = 1; i <= 40; i++)
        text += "console line " + std::to_string(i) + " " + std::string(70, (char)('a' + i % 26)) + "\n";
    text += "Files it opened last, the newest last:\n  /home/user/" + std::string(100, 'x') + "/LEVEL.DAT";
    const std::string shown = message_box_text(text, BOX_COLUMNS, BOX_LINES, true);
    const std::vector<std::string> lines = split_lines(shown);
    // Cut where lines of the text begin: the first 7 lines, the last 15.
    ASSERT_EQ(lines.size(), 23u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(lines[0], "C:\\BIN\\MXLS.EXE ended on an error (exit code 3):");
    EXPECT_EQ(lines[5], "console line 3");
    EXPECT_EQ(lines[6], std::string(70, 'd'));
    EXPECT_EQ(lines[7], "[62 lines left out: the whole text is on standard error and in the log]");
    EXPECT_EQ(lines[8], "console line 35");
    EXPECT_EQ(lines[9], std::string(70, 'j'));
    EXPECT_EQ(lines[19], std::string(70, 'o'));  // line 40
    EXPECT_EQ(lines[20], "Files it opened last, the newest last:");
    EXPECT_EQ(lines[21], "  /home/user/" + std::string(67, 'x'));
    EXPECT_EQ(lines[22], "  " + std::string(33, 'x') + "/LEVEL.DAT");
}

// An alert without a window: the whole text on standard error and, as one
// line, in the log, however long it is and however many lines it has; only
// the box shows it wrapped and cut.
TEST(ShellAlertTest, StandardErrorAndTheLogGetTheWholeText) {
    std::string text = "The game stopped: " + std::string(120, 'w') + " ends here.";
    for (int i = 1; i <= 30; i++) text += "\nline " + std::to_string(i);
    const int headless = g_headless;
    g_headless = 1;
    std::string err, log;
    {
        dostest::Said said;
        alert(text.c_str());
        err = said.err();
        log = said.log();
    }
    g_headless = headless;
    EXPECT_EQ(err, "moxel64: " + text + "\n");
    EXPECT_EQ(log, "alert: " + host_printable(text.c_str()) + "\n");
}

// The About panel's lines are shown as they are written: none is longer
// than the box's width, so the box has nothing to wrap.  Without a window
// the program prints them.
TEST(ShellAlertTest, AboutLinesFitTheBox) {
    const int headless = g_headless;
    g_headless = 1;
    testing::internal::CaptureStdout();
    about_panel();
    const std::string out = testing::internal::GetCapturedStdout();
    g_headless = headless;
    const size_t gap = out.find("\n\n");
    ASSERT_NE(gap, std::string::npos) << out;
    const std::string text = out.substr(gap + 2, out.size() - gap - 3);
    EXPECT_EQ(message_box_text(text), text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t columns = 0;
        for (char c : line) columns += ((unsigned char)c & 0xC0) != 0x80;
        EXPECT_LE(columns, (size_t)BOX_COLUMNS) << line;
    }
}

// The title as window managers that know only WM_NAME get it: Latin-1.
TEST(ShellWindowTest, TitleInLatin1) {
    struct {
        const char* utf8;
        const char* latin1;
    } cases[] = {
        {"Moxel Deluxe 64bit \xe2\x80\x93 click", "Moxel Deluxe 64bit - click"},  // en dash
        {"em\xe2\x80\x94" "dash", "em-dash"},
        // The dashes written as "-" run from U+2010 to U+2015; U+200F before
        // them and U+2016 after them are no dashes.
        {"\xe2\x80\x8f|\xe2\x80\x90|\xe2\x80\x95|\xe2\x80\x96", "?|-|-|?"},
        {"caf\xc3\xa9 \xc2\xa0", "caf\xe9 \xa0"},  // kept: Latin-1 has them
        {"\xe2\x82\xac 5 \xf0\x9f\x8e\xae", "? 5 ?"},  // beyond Latin-1
        {"bad \xff, \xc0\xaf, cut \xc3", "bad ?, ??, cut ?"},  // no UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(latin1_title(c.utf8), c.latin1) << c.utf8;
}

// In a death test: SIGTERM to this process once the file names a process.
void terminate_once_started(const std::string& pid_file) {
    std::thread([pid_file] {
        while (read_file(pid_file).empty()) usleep(1000);
        kill(getpid(), SIGTERM);
    }).detach();
}

// While a panel is open the main thread runs the queued tasks: the program
// the panel's process runs here waits for a file that one of them makes (a
// main thread that ran none would be ended by the alarm), and its output is
// the panel's answer.
TEST(ShellPanelTest, QueuedTasksRunWhileAPanelIsOpen) {
    TempDir dir;
    static std::string go;
    go = dir / "go";
    EXPECT_EXIT(
        {
            alarm(20);
            SDL_Init(SDL_INIT_EVENTS);
            shell_mark_main_thread();
            std::thread([] { shell_on_main([](void*) { write_file(go, ""); }, nullptr, 1); }).detach();
            PanelProcess panel;
            PanelAnswer answer;
            const int r = panel.start_run({"/bin/sh", "sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; echo went",
                                           go})
                              ? shell_panel(panel, &answer, 5)
                              : -1;
            _exit(r == 1 && answer.shown && WIFEXITED(answer.status) && answer.output == "went\n" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// SIGTERM while a panel is open ends the program at once with the panel's
// status, or is the normal termination, which the panel gives way to (no
// game thread here: at once); the program the panel's process runs ends with
// the program.
TEST(ShellPanelTest, ASignalEndsTheProgramAndWhatThePanelStarted) {
    TempDir dir;
    static std::string pid_file;
    pid_file = dir / "child";
    const struct {
        int quit_status, exit_code;
    } cases[] = {{5, 5}, {PANEL_TERMINATES, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quit_status);
        EXPECT_EXIT(
            {
                alarm(20);
                SDL_Init(SDL_INIT_EVENTS);  // with its signal handlers
                shell_mark_main_thread();
                terminate_once_started(pid_file);
                PanelProcess panel;
                PanelAnswer answer;
                // Holding none of the death test's pipes, whose end the test
                // waits for.
                if (panel.start_run({"/bin/sh", "sh", "-c",
                                     "exec 2>/dev/null; echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec sleep 600",
                                     pid_file}))
                    shell_panel(panel, &answer, c.quit_status);
                _exit(g_terminate_now ? 7 : 1);
            },
            testing::ExitedWithCode(c.exit_code), "");
        const pid_t child = atoi(read_file(pid_file).c_str());
        ASSERT_GT(child, 0);
        EXPECT_TRUE(xvfb::process_ends(child)) << "the program the panel started still runs";
        std::remove(pid_file.c_str());
    }
}

// The argument that makes the program a panel's process, given by hand
// (without the socket the program hands that process as descriptor 3, or
// with more arguments), is refused with a message and status 2.
TEST(ShellPanelTest, ThePanelProcessArgumentByHandIsRefused) {
    for (const char* how : {" 3<&-", " 3</dev/null", " more 3</dev/null"}) {
        SCOPED_TRACE(how);
        int status = -1;
        const std::string out =
            run_output("'" + xvfb::self_path() + "' " + kPanelProcessArgument + how + " 2>&1", &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out, std::string("moxel64: ") + kPanelProcessArgument +
                           " is moxel64's own: it starts itself so to show a message box or the folder chooser\n");
    }
}

// The panel's process started by hand: this executable with the argument
// that makes it that process and `more` arguments after it, its standard
// descriptors /dev/null and one end of a socket as descriptor 3, at the
// head of a process group of its own or, without `own_group`, in the group
// of a process of the test's own (a sleep, which goes with that group).
// With no more arguments and a group of its own, as the program starts it.
// Ended with its group, and reaped, when it goes.
//
// A message is its length (4 bytes) and its bytes, numbers 4 bytes and
// texts their length and their bytes, in this machine's order.
struct PanelByHand {
    pid_t pid = -1, leader = -1;
    int fd = -1;
    PanelByHand(int more, bool own_group) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = 0; fd < 3; fd++)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (!own_group) {
            char* sleep_argv[] = {(char*)"sleep", (char*)"60", nullptr};
            if (posix_spawn(&leader, "/bin/sleep", &actions, &attr, sleep_argv, environ) != 0) leader = -1;
            posix_spawnattr_setpgroup(&attr, leader);
        }
        int ends[2];
        if ((own_group || leader > 0) && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
            std::vector<std::string> args = {"moxel64", kPanelProcessArgument};
            for (int i = 0; i < more; i++) args.push_back("more");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            const std::string self = xvfb::self_path();
            if (posix_spawn(&pid, self.c_str(), &actions, &attr, argv.data(), environ) != 0) pid = -1;
            close(ends[1]);
            fd = ends[0];
        }
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PanelByHand() {
        if (fd >= 0) close(fd);
        for (pid_t p : {pid, leader})
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
    }
    PanelByHand(const PanelByHand&) = delete;
    PanelByHand& operator=(const PanelByHand&) = delete;

    // Sends a message of `payload` and reads the answer's bytes: "" when
    // there is none (the process ended without one, or none came in 10 s).
    std::string ask(const std::string& payload) {
        const uint32_t n = (uint32_t)payload.size();
        const std::string message = std::string((const char*)&n, 4) + payload;
        for (size_t at = 0; at < message.size();) {
            const ssize_t sent = send(fd, message.data() + at, message.size() - at, MSG_NOSIGNAL);
            if (sent <= 0) break;
            at += (size_t)sent;
        }
        std::string answer;
        uint32_t length = 0;
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            char buf[4096];
            const ssize_t got = poll(&ready, 1, 10000) > 0 ? read(fd, buf, sizeof buf) : 0;
            if (got <= 0) return "";
            answer.append(buf, (size_t)got);
            if (answer.size() >= 4) memcpy(&length, answer.data(), 4);
            if (answer.size() >= 4 && answer.size() - 4 >= length) return answer.substr(4);
        }
    }
    // Its wait status once it has ended; -1 while it still runs 10 s on.
    int status() {
        for (int i = 0; i < 1000 && pid > 0; i++) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return st;
            }
            usleep(10000);
        }
        return -1;
    }
};

std::string wire_number(uint32_t v) { return std::string((const char*)&v, 4); }
std::string wire_text(const std::string& t) { return wire_number((uint32_t)t.size()) + t; }

// By hand the panel's process serves only when it is started as the
// program starts it: not with one more argument, nor outside a group of
// its own (its end would take the group with it), even with the socket.
TEST(ShellPanelTest, ByHandItServesOnlyAsTheProgramStartsIt) {
    const struct {
        int more;
        bool own_group, serves;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    const std::string run = wire_number(2) + wire_number(4) + wire_text("/bin/sh") + wire_text("sh") + wire_text("-c") + wire_text("echo served");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.more) + " more, " + (c.own_group ? "own group" : "another's group"));
        PanelByHand panel(c.more, c.own_group);
        ASSERT_GT(panel.pid, 0);
        if (c.serves) {
            EXPECT_NE(panel.ask(run).find(wire_text("served\n")), std::string::npos);
        }
        const int status = panel.status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.serves ? 0 : 2))
            << "wait status " << status << (status == -1 ? ": it still runs, waiting for a request" : "");
    }
}

// A request of up to 1 MiB is served, a longer one refused (the process
// ends, without reading it whole); a request whose count of items is
// damaged is answered as damaged, not ended on the memory it would ask for.
TEST(ShellPanelTest, RequestsAreBoundedAndDamagedOnesAnswered) {
    const std::string head = wire_number(2) + wire_number(3) + wire_text("/nonexistent/moxel64-test") + wire_text("x");
    const std::string fill(1u << 20, 'x');
    const struct {
        const char* what;
        std::string request, answer;  // answer: a text the answer holds; "": none
        int exit_code;
    } cases[] = {
        {"1 MiB", head + wire_text(fill.substr(0, (1u << 20) - head.size() - 4)),
         wire_text("it could not be started: No such file or directory"), 0},
        {"1 MiB and 1 byte", head + wire_text(fill.substr(0, (1u << 20) - head.size() - 3)), "", 1},
        {"a program's arguments counted 2^32-1", wire_number(2) + wire_number(0xFFFFFFFF) + wire_text("/bin/sh"),
         wire_text("the request was damaged"), 0},
        {"a box's buttons counted 2^32-1",
         wire_number(1) + wire_number(0) + wire_text("title") + wire_text("text") + wire_text("dummy") + wire_number(0) + wire_number(0xFFFFFFFF) +
             wire_number(0) + wire_number(1) + wire_text("OK"),
         wire_text("the request was damaged"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelByHand panel(0, true);
        ASSERT_GT(panel.pid, 0);
        const std::string answer = panel.ask(c.request);
        if (c.answer.empty()) EXPECT_EQ(answer, "");
        else EXPECT_NE(answer.find(c.answer), std::string::npos) << "answer: " << answer;
        const int status = panel.status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code)
            << "wait status " << status << (status == -1 ? ": it still runs" : "");
    }
}

// This process's open descriptors, as their numbers and what they are.
std::vector<std::string> open_descriptors() {
    std::vector<std::string> open;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone;  // the listing's own descriptor
        open.push_back(fd.path().filename().string() + " " + std::filesystem::read_symlink(fd.path(), gone).string());
    }
    std::sort(open.begin(), open.end());
    return open;
}

// A panel leaves no descriptor open once it is done: after its answer, and
// after its process ended without one.  That end is said with the status
// the process ended with, also when something still holds the process's
// end of the socket (as SDL's box process, a fork of it, does): here the
// test itself, through a copy of that descriptor.  In a child process, with
// no other thread that opens descriptors meanwhile.
TEST(ShellPanelTest, APanelsEndIsSaidWithItsStatusAndClosesItsDescriptors) {
    EXPECT_EXIT(
        {
            alarm(20);
            std::string wrong;
            const std::vector<std::string> before = open_descriptors();
            {
                PanelProcess panel;
                PanelAnswer answer;
                int r = panel.start_run({"/bin/sh", "sh", "-c", "echo answered"}) ? 0 : -1;
                while (r == 0) r = panel.wait_answer(10, &answer);
                if (r != 1 || answer.output != "answered\n") wrong += "no answer: " + panel.why() + "\n";
            }
            if (open_descriptors() != before) wrong += "descriptors left open after an answer\n";
            {
                PanelProcess panel;
                PanelAnswer answer;
                if (!panel.start_run({"/bin/sh", "sh", "-c", "exec sleep 600"})) _exit(2);
                const int pidfd = (int)syscall(SYS_pidfd_open, panel.pid(), 0);
                const int socket = pidfd < 0 ? -1 : (int)syscall(SYS_pidfd_getfd, pidfd, 3, 0);
                if (socket < 0) {
                    fprintf(stderr, "no copy of the panel's socket: %s\n", strerror(errno));
                    _exit(3);
                }
                close(pidfd);
                kill(panel.pid(), SIGKILL);
                int r = 0;
                while (r == 0) r = panel.wait_answer(10, &answer);
                const std::string said = "its process ended without an answer (ended by Killed)";
                if (r != -1 || panel.why() != said) wrong += "ended: " + panel.why() + "\n";
                close(socket);
            }
            if (open_descriptors() != before) wrong += "descriptors left open after the process ended\n";
            fprintf(stderr, "%s", wrong.c_str());
            _exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A program started with standard descriptors closed (the socket's ends
// then take their numbers, or 3) still has its panels: the panel's process
// gets its socket and /dev/null as standard input and output (which a
// program it runs reads through /proc), as with all of them open.
TEST(ShellPanelTest, PanelsOfAProgramStartedWithStandardDescriptorsClosed) {
    const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 1}, {0, 1, 2}};
    for (const auto& closed : cases) {
        std::string named = "closed:";
        for (int fd : closed) named += " " + std::to_string(fd);
        SCOPED_TRACE(named);
        EXPECT_EXIT(
            {
                // Descriptor 3 free, so that the lowest free ones are the
                // closed standard ones and 3.
                const int moved = fcntl(3, F_DUPFD, 10);
                if (moved >= 0) fcntl(moved, F_SETFD, fcntl(3, F_GETFD));
                close(3);
                for (int fd : closed) close(fd);
                PanelProcess panel;
                PanelAnswer answer;
                if (!panel.start_run({"/bin/sh", "sh", "-c", "readlink /proc/$PPID/fd/0 /proc/$PPID/fd/1"})) _exit(1);
                int r = 0;
                for (int i = 0; i < 1000 && (r = panel.wait_answer(10, &answer)) == 0;) i++;
                _exit(r != 1 ? 2 : answer.output != "/dev/null\n/dev/null\n" ? 3 : 0);
            },
            testing::ExitedWithCode(0), "")
            << "1: not started, 2: no answer in 10 s, 3: its standard input or output not /dev/null";
    }
}

// Where no process can be started for a panel (the user's process limit
// reached), the panel says why on standard error and in the log, naming
// the file, and the program goes on: an alert's text is on standard error
// already, the About panel says its text there and the game goes on, the folder
// chooser is not there, and without a thread for the termination's wait a
// quit still ends the program.  In a child process, as a user of its own
// when the tests run as root.
TEST(ShellPanelTest, PanelsWithoutAProcessSayTheirTextAndTheProgramGoesOn) {
    TempDir dir;
    write_file(dir / "zenity", "#!/bin/sh\necho /the/game/folder\n");
    chmod((dir / "zenity").c_str(), 0755);
    chmod(dir.path.c_str(), 0755);
    const std::string exe = xvfb::self_path();
    const std::string why = "its process (" + exe + ") could not be started: Resource temporarily unavailable";
    bool ended_well = false;
    const std::string report = dostest::in_child([&] {
        // A user of its own, whom no other process counts against the
        // limit.
        if (!dostest::become_a_user_of_its_own()) return std::string("SKIP: cannot become a user of its own");
        const rlim_t threads = (rlim_t)std::count_if(
            std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator(),
            [](const auto&) { return true; });
        const rlimit limit = {threads, threads};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0) return std::string("SKIP: no process limit");
        setenv("PATH", (dir.path + ":/usr/bin:/bin").c_str(), 1);
        g_headless = 0;
        shell_mark_main_thread();
        dostest::Failures f;
        const std::string box = "moxel64: The message box \"Moxel Deluxe 64bit\" cannot be shown: " + why + ".\n";
        {
            dostest::Said said;
            alert("The file /x/MOXEL.CFG could not be read: Input/output error.");
            f.check(said.err() == "moxel64: The file /x/MOXEL.CFG could not be read: Input/output error.\n" + box,
                    "the alert: " + said.err());
            f.check(said.log().find("cannot be shown: " + why + ".\n") != std::string::npos, "not logged");
        }
        {
            dostest::Said said;
            about_panel();
            const std::string about = "moxel64: About Moxel Deluxe 64bit v1.0.0\n\nMoxel Deluxe 64bit runs";
            f.check(said.err().rfind("moxel64: The message box \"About Moxel Deluxe 64bit v1.0.0\" cannot be "
                                     "shown: " + why + ".\n" + about, 0) == 0,
                    "the About panel: " + said.err());
            // The log holds it on one line, its line breaks escaped.
            f.check(said.log().find("\nAbout Moxel Deluxe 64bit v1.0.0\\n\\nMoxel Deluxe 64bit runs") !=
                        std::string::npos,
                    "the About panel's text not logged: " + said.log());
            f.check(g_modal == 0 && g_paused == 0, "the game stays paused");
        }
        {
            dostest::Said said;
            std::string folder;
            f.check(run_chooser(folder) == -1 && folder.empty(), "a chooser: " + folder);
            f.check(said.err() == "moxel64: The folder chooser " + dir.path + "/zenity cannot be shown: " + why +
                                      ".\n",
                    "the chooser: " + said.err());
        }
        {
            dostest::Said said;
            VirtualClock::install();
            g_game_started = 1;
            request_terminate();
            f.check(g_terminate_now == 1 && VirtualClock::now >= 4000000, "no end after the wait");
            f.check(said.log().find("no thread could be started") != std::string::npos, "the wait: " + said.log());
        }
        return f.text;
    }, &ended_well);
    EXPECT_TRUE(ended_well || report.rfind("SKIP: ", 0) == 0) << "the program did not go on";
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// The folder chooser, a zenity of the test's own on PATH: the folder it
// prints is the answer.  Where no folder is chosen the program ends with
// status 1, saying so and what to do on standard error and in the log: the
// chooser cancelled, or a folder that is not the game's chosen and the box
// that asks to choose again not shown (its text then said there first).
// SIGTERM or SIGINT while the chooser is open ends the program as a quit,
// with status 0, saying nothing, and the chooser with it.
TEST(ShellPanelTest, FolderChooser) {
    TempDir dir;
    const std::string pid_file = dir / "chooser";
    const std::string no_folder =
        "No game folder was chosen. Start moxel64 with --game-dir and the folder the game was installed to (the one "
        "with MOXEL.QDX and BIN), for example: moxel64 --game-dir \"/path/to/Moxel Deluxe\"";
    const std::string wrong =
        "That folder does not hold the original Moxel Deluxe (BIN/MXLS.EXE and the CD image MOXEL.QDX were not both "
        "found in it). Choose the folder the game was installed to.";
    // Holding none of the death test's pipes, whose end the test waits for
    // (bash names descriptors above 9, sh does not); then waiting, as a user
    // would.
    const std::string waits =
        "exec 2>/dev/null; for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; "
        "echo $$ > \"$0.pid.new\" && mv \"$0.pid.new\" \"$0.pid\" && exec sleep 600";
    const struct {
        const char* what;
        std::string chooser;  // what the chooser does
        int signal;           // sent once it has started
        int exit_code;        // 10: the folder chosen
        std::string err;      // standard error's last lines; "" nothing
        std::string log;      // the log's
    } cases[] = {
        {"a folder chosen", "echo /the/game/folder", 0, 10, "", ""},
        {"cancelled", "exit 1", 0, 1, "moxel64: " + no_folder + "\n", no_folder + "\n"},
        {"a folder that is not the game's, the box that asks again not shown", "echo /not/the/game", 0, 1,
         ".\nmoxel64: " + wrong + "\nmoxel64: " + no_folder + "\n", ".\n" + wrong + "\n" + no_folder + "\n"},
        {"SIGTERM", waits, SIGTERM, 0, "", ""},
        {"SIGINT", waits, SIGINT, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SDL's box runs zenity where it can show no other: this one fails
        // then (a status of 128 or more), as a zenity that cannot be
        // started does.
        write_file(dir / "zenity",
                   "#!/bin/bash\n[ \"$1\" = --file-selection ] || exit 255\n" + c.chooser + "\n");
        chmod((dir / "zenity").c_str(), 0755);
        std::remove((dir / "zenity.pid").c_str());
        EXPECT_EXIT(
            {
                alarm(20);
                const int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(err, 2);
                host_log_open((dir / "log").c_str());
                setenv("PATH", (dir.path + ":" + getenv("PATH")).c_str(), 1);
                unsetenv("DISPLAY");  // no box anywhere
                unsetenv("WAYLAND_DISPLAY");
                g_headless = 0;
                g_have_window = 0;
                SDL_Init(SDL_INIT_EVENTS);  // with its signal handlers
                shell_mark_main_thread();
                if (c.signal) {
                    const std::string started = dir / "zenity.pid";
                    const int signal = c.signal;
                    std::thread([started, signal] {
                        while (read_file(started).empty()) usleep(1000);
                        kill(getpid(), signal);
                    }).detach();
                }
                if (c.exit_code == 10) {
                    std::string folder;
                    _exit(run_chooser(folder) == 1 && folder == "/the/game/folder" ? 10 : 12);
                }
                choose_game_folder();
                _exit(12);
            },
            testing::ExitedWithCode(c.exit_code), "");
        const std::string err = read_file(dir / "err"), log = read_file(dir / "log");
        EXPECT_TRUE(err.size() >= c.err.size() && err.compare(err.size() - c.err.size(), c.err.size(), c.err) == 0)
            << err;
        EXPECT_TRUE(log.size() >= c.log.size() && log.compare(log.size() - c.log.size(), c.log.size(), c.log) == 0)
            << log;
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        } else if (c.err[0] == '.') {
            EXPECT_NE(err.find("moxel64: The message box \"Moxel Deluxe 64bit\" cannot be shown: "), std::string::npos)
                << err;
        }
        if (c.signal) {
            EXPECT_TRUE(xvfb::process_ends(atoi(read_file(dir / "zenity.pid").c_str()))) << "the chooser still runs";
        }
    }
}

}  // namespace
