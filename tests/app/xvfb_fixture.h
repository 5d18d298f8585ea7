// Helpers of the tests that run the program under a real X server (Xvfb):
// tools present, display numbers, child processes and a server of a test's
// own, this test program's path, waits, the program's windows and their
// pictures, closing a window, the program's alerts and the text they show,
// a started application process, and the driver run on a server of its own
// with nothing left running after it.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace xvfb {

using Clock = std::chrono::steady_clock;

inline bool have_tool(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// How many display numbers a run searches, from its first one upward.
constexpr int kDisplaysSearched = 100;

// The display number from which an Xvfb run of the tests searches upward
// for a free one: XVFB_FIRST plus `offset` when XVFB_FIRST is set, else a
// number in 100..899 from the process id `pid` (this process's).  Each run
// passes an offset of its own (0 to 600), so that runs started side by side
// (the tests under ctest -j, other checkouts' tests) do not race for the
// same number.  With XVFB_FIRST=N the runs use the numbers N to N+699.
inline int first_display_number(int offset, pid_t pid = getpid()) {
    if (const char* first = getenv("XVFB_FIRST"); first && *first) return atoi(first) + offset;
    return 100 + (pid + offset) % 800;
}

// Forks a child that goes on to run a program for a test (this test
// program as a driver or an application, an X server).  In the child every
// signal has its default action and none is blocked, whatever this process
// was given: a script's background job, for one, has SIGINT and SIGQUIT
// ignored, and a program keeps a signal ignored that it was started with.
// The child gets `on_parent_death` when this thread ends, so that it does
// not outlive a test process that died.
inline pid_t fork_child(int on_parent_death = SIGKILL) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int sig = 1; sig < NSIG; sig++)
            if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &action, nullptr);  // the C library keeps its own
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, on_parent_death);
        if (getppid() != parent) _exit(127);  // it died before that
    }
    return pid;
}

// Asks a child that leads a process group of its own to end with its whole
// group, and then kills whatever is left in the group: the leader itself
// when it has not ended within 5 s.  The leader is reaped last: until then
// no other process can be given its number, which is the group's.  Nothing
// is done for a pid of 0 or less.
inline void stop_group(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int tries = 0; tries < 500; tries++) {
        siginfo_t info{};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
        usleep(10000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits up to 5 s for a process to end; true when it has (it is gone, or a
// zombie not yet reaped).  One that still runs then is killed.
inline bool process_ends(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    auto ended = [&] {
        const std::string s = read_proc_file(stat);
        const size_t close = s.rfind(')');
        return close == std::string::npos || s.compare(close + 2, 1, "Z") == 0;
    };
    for (int i = 0; i < 500 && !ended(); i++) usleep(10000);
    if (ended()) return true;
    kill(pid, SIGKILL);
    return false;
}

// An X server of its own (Xvfb with a screen of `screen`, without a reset
// when its last client leaves) on the first free display from `first` on;
// `display` (":N") is empty when none could be started.  Xvfb given a
// number writes it to the -displayfd pipe once it listens there, and ends at
// once when that display is taken.  The server runs in a process group of
// its own, which stop() ends, and is ended when the thread that started it
// ends.
struct Server {
    pid_t pid = -1;
    std::string display;
    explicit Server(int first, const std::string& screen = "1024x768x24") {
        for (int n = first; n < first + kDisplaysSearched && display.empty(); n++) {
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;  // taken
            int fds[2];
            if (pipe(fds) != 0) return;
            const std::string number = ":" + std::to_string(n), fd = std::to_string(fds[1]);
            // Asked to end, the server removes its lock file and socket.
            const pid_t server = fork_child(SIGTERM);
            if (server < 0) {
                close(fds[0]);
                close(fds[1]);
                return;
            }
            if (server == 0) {
                close(fds[0]);
                setpgid(0, 0);
                // -noreset: without it the server starts over when its last
                // client leaves (an application's video start-up opens and
                // closes one).
                execlp("Xvfb", "Xvfb", number.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                       "-nolisten", "tcp", "-noreset", (char*)nullptr);
                _exit(127);
            }
            setpgid(server, server);
            close(fds[1]);
            // The number, up to its end of line (the server may write it in pieces).
            std::string written;
            char c;
            while (read(fds[0], &c, 1) == 1 && c != '\n') written += c;
            close(fds[0]);
            pid = server;
            if (!written.empty()) display = ":" + written;
            else stop();
        }
    }
    // Asks the server to end with everything in its group (stop_group).
    void stop() {
        stop_group(pid);
        pid = -1;
    }
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
};

inline std::string self_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    buf[n > 0 ? n : 0] = 0;
    return buf;
}

// A started application; one still running when the driver returns (a
// failed check) is killed, so that it cannot outlive the X server and keep
// the driver's output open.
struct App {
    pid_t pid = -1;
    std::string dir;
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

// Waits for the application to end; returns its exit status (and forgets
// the process, which is gone), or -1 on time-out.
inline int wait_exit(App& app, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        int status;
        if (waitpid(app.pid, &status, WNOHANG) == app.pid) {
            app.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

inline bool wait_for(const std::function<bool()>& cond, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The log file holds a line that ends with `line` (after `from`).
inline bool log_has(const std::string& log, const std::string& line, size_t from = 0) {
    return read_file(log).find(line + "\n", from) != std::string::npos;
}

// The top-level windows whose name starts with `name` (is `name`, when
// `exact`), on this process's display or on `display`.  A window manager
// puts them in frames of its own: the whole tree is searched.
inline std::vector<unsigned long> windows_named(const std::string& name, bool exact, const std::string& display = "") {
    std::vector<unsigned long> ids;
    std::string env = display.empty() ? "" : "DISPLAY='" + display + "' ";
    std::istringstream s(run_output(env + "xwininfo -root -tree 2>/dev/null"));
    const std::string quoted = "\"" + name + (exact ? "\"" : "");
    for (std::string line; std::getline(s, line);)
        if (line.find(quoted) != std::string::npos) ids.push_back(strtoul(line.c_str(), nullptr, 16));
    return ids;
}

// A window manager (openbox) on this process's display while it lives, in
// a process group of its own, with a home folder of its own for what it
// keeps there.
struct WindowManager {
    TempDir home{"openbox"};
    pid_t pid = -1;
    WindowManager() {
        pid = fork_child(SIGTERM);
        if (pid == 0) {
            setpgid(0, 0);
            setenv("HOME", home.path.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        if (pid > 0) setpgid(pid, pid);
    }
    // True once it manages the screen (the root window names its process),
    // within `seconds`.
    bool wait_running(double seconds) const {
        const std::string named = "_OPENBOX_PID(CARDINAL) = " + std::to_string(pid) + "\n";
        return pid > 0 && wait_for([&] { return run_output("xprop -root _OPENBOX_PID 2>&1") == named; }, seconds);
    }
    ~WindowManager() { stop_group(pid); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
};

// Every top-level window of the program's name, the alert's too, on this
// process's display or on `display`.  The name may go on: while the game
// reads relative motion the title says how to release the mouse.
inline std::vector<unsigned long> find_windows(const std::string& display = "") {
    return windows_named("Moxel Deluxe 64bit", false, display);
}

// A window's picture through xwd: 0x00RRGGBB pixels.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Black outside the picture (an empty one when xwd could not take it).
    uint32_t at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h ? px[(size_t)y * w + x] : 0; }
};

inline Shot screenshot(unsigned long id) {
    Shot shot;
    std::string data = run_output("xwd -silent -id " + std::to_string(id) + " 2>/dev/null");
    if (data.size() < 100) return shot;
    auto be32 = [&](size_t off) {
        const unsigned char* p = (const unsigned char*)data.data() + off;
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    };
    uint32_t header = be32(0), width = be32(16), height = be32(20), byte_order = be32(28), bpp = be32(44),
             stride = be32(48), rmask = be32(56), gmask = be32(60), bmask = be32(64), ncolors = be32(76);
    if (bpp != 32) return shot;
    size_t base = header + (size_t)ncolors * 12;
    if (data.size() < base + (size_t)stride * height) return shot;
    auto channel = [](uint32_t v, uint32_t mask) {
        int shift = __builtin_ctz(mask);
        return ((v & mask) >> shift) & 0xFF;
    };
    shot.w = (int)width;
    shot.h = (int)height;
    shot.px.resize((size_t)width * height);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char* p = (const unsigned char*)data.data() + base + (size_t)y * stride + x * 4;
            uint32_t v = byte_order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24)
                                         : ((uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            shot.px[(size_t)y * width + x] = channel(v, rmask) << 16 | channel(v, gmask) << 8 | channel(v, bmask);
        }
    return shot;
}

// The client-message event of Xlib, as its header lays it out.
struct XClientMessage {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long l[5];
};
union XEventRecord {
    int type;
    XClientMessage xclient;
    long pad[24];
};
constexpr int kClientMessage = 33;

// Xlib's default error handler ends the process; a window that went away
// between being listed and being sent an event is no error here.
inline int ignore_x_error(void*, void*) { return 0; }

// Asks a window to close, as its close button would (WM_DELETE_WINDOW).
inline void close_window(unsigned long id) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    ASSERT_NE(x11, nullptr);
    auto on_error = (void* (*)(int (*)(void*, void*)))dlsym(x11, "XSetErrorHandler");
    on_error(ignore_x_error);
    auto open = (void* (*)(const char*))dlsym(x11, "XOpenDisplay");
    auto atom = (unsigned long (*)(void*, const char*, int))dlsym(x11, "XInternAtom");
    auto send = (int (*)(void*, unsigned long, int, long, XEventRecord*))dlsym(x11, "XSendEvent");
    auto flush = (int (*)(void*))dlsym(x11, "XFlush");
    auto close = (int (*)(void*))dlsym(x11, "XCloseDisplay");
    void* d = open(nullptr);
    ASSERT_NE(d, nullptr);
    XEventRecord ev{};
    ev.xclient.type = kClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = atom(d, "WM_PROTOCOLS", 0);
    ev.xclient.format = 32;
    ev.xclient.l[0] = (long)atom(d, "WM_DELETE_WINDOW", 0);
    ev.xclient.l[1] = 0;  // CurrentTime
    send(d, id, 0, 0, &ev);
    flush(d);
    close(d);
}

// True when a client of this process's display holds the pointer (an
// active grab): the pointer can then reach no other window.  Asked by
// trying to take it (and letting go at once).
inline bool pointer_held() {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto open = (void* (*)(const char*))dlsym(x11, "XOpenDisplay");
    auto root = (unsigned long (*)(void*))dlsym(x11, "XDefaultRootWindow");
    auto grab = (int (*)(void*, unsigned long, int, unsigned, int, int, unsigned long, unsigned long,
                         unsigned long))dlsym(x11, "XGrabPointer");
    auto ungrab = (int (*)(void*, unsigned long))dlsym(x11, "XUngrabPointer");
    auto close = (int (*)(void*))dlsym(x11, "XCloseDisplay");
    void* d = open(nullptr);
    if (!d) return false;
    constexpr int kGrabModeAsync = 1, kAlreadyGrabbed = 1;
    const int got = grab(d, root(d), 0, 0, kGrabModeAsync, kGrabModeAsync, 0, 0, 0);
    ungrab(d, 0);
    close(d);
    return got == kAlreadyGrabbed;
}

// The program's alerts: their windows are titled with the program's name, as
// the program's window is, and are dialogs.
inline std::vector<unsigned long> find_alerts() {
    std::vector<unsigned long> alerts;
    for (unsigned long id : windows_named("Moxel Deluxe 64bit", true))
        if (run_output("xprop -id " + std::to_string(id) + " _NET_WM_WINDOW_TYPE 2>&1")
                .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
            alerts.push_back(id);
    return alerts;
}

// The program's alert, 0 while there is none.
inline unsigned long find_alert() {
    const std::vector<unsigned long> alerts = find_alerts();
    return alerts.empty() ? 0 : alerts[0];
}

// What an SDL box on the X server shows, read in character cells.  SDL's x11
// box draws its text with the X server's 120-decipoint font, on a server
// with the standard X fonts (xfonts-base) the fixed one of 7 x 13 pixels,
// in lines 15 pixels apart.  The picture shows the text `text` (ASCII, one
// line per '\n') when, for some place of the text's first cell, every cell
// holds something drawn exactly where the text has a character other than a
// blank, up to the box's right edge; cells of the same character are drawn
// alike, and cells of different characters differently.  Empty when it
// does, else what differs.
inline std::string box_shows(const Shot& shot, const std::string& text) {
    constexpr int kCellW = 7, kCellH = 15;
    const std::vector<std::string> lines = split_lines(text);
    if (shot.px.empty()) return "no picture of the box";
    // The background: the most frequent colour; anything else is drawn.
    std::map<uint32_t, int> count;
    for (uint32_t c : shot.px) count[c]++;
    uint32_t background = 0;
    for (auto [c, n] : count)
        if (n > count[background]) background = c;
    // Drawn pixels up to each place, for a cell's sum at once.
    const int W = shot.w, H = shot.h;
    std::vector<int> sum((size_t)(W + 1) * (H + 1), 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            sum[(size_t)(y + 1) * (W + 1) + x + 1] = (shot.at(x, y) != background) + sum[(size_t)y * (W + 1) + x + 1] +
                                                     sum[(size_t)(y + 1) * (W + 1) + x] - sum[(size_t)y * (W + 1) + x];
    auto drawn = [&](int x, int y) {  // in the cell at x, y
        const int x1 = std::min(x + kCellW, W), y1 = std::min(y + kCellH, H);
        return sum[(size_t)y1 * (W + 1) + x1] - sum[(size_t)y * (W + 1) + x1] - sum[(size_t)y1 * (W + 1) + x] +
               sum[(size_t)y * (W + 1) + x];
    };
    auto glyph = [&](int x, int y) {
        std::vector<uint32_t> px;
        for (int dy = 0; dy < kCellH; dy++)
            for (int dx = 0; dx < kCellW; dx++) px.push_back(shot.at(x + dx, y + dy));
        return px;
    };
    std::string why = "no place of the text's first cell fits";
    for (int y0 = 0; y0 < 60; y0++)
        for (int x0 = 0; x0 < 40; x0++) {
            if (y0 + (int)lines.size() * kCellH > H) continue;
            bool fits = true;
            for (size_t i = 0; i < lines.size() && fits; i++)
                for (int c = 0; x0 + (c + 1) * kCellW <= W && fits; c++) {
                    const bool has = c < (int)lines[i].size() && lines[i][(size_t)c] != ' ';
                    fits = has == (drawn(x0 + c * kCellW, y0 + (int)i * kCellH) > 0);
                }
            if (!fits) continue;
            std::map<char, std::vector<uint32_t>> glyphs;
            for (size_t i = 0; i < lines.size() && fits; i++)
                for (size_t c = 0; c < lines[i].size() && fits; c++) {
                    if (lines[i][c] == ' ') continue;
                    auto g = glyph(x0 + (int)c * kCellW, y0 + (int)i * kCellH);
                    auto [at, added] = glyphs.emplace(lines[i][c], g);
                    fits = added || at->second == g;
                }
            for (auto a = glyphs.begin(); a != glyphs.end() && fits; ++a)
                for (auto b = std::next(a); b != glyphs.end() && fits; ++b) fits = a->second != b->second;
            if (fits) return "";
            why = "cells drawn where the text has characters, but not its characters";
        }
    return why;
}

// A busy machine while it lives: one spinning child process for every
// processor this process may run on, at the ordinary priority.
struct BusyMachine {
    std::vector<pid_t> pids;
    BusyMachine() {
        unsigned n = std::thread::hardware_concurrency();
        for (unsigned i = 0; i < (n ? n : 2); i++) {
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);  // not beyond the driver
                volatile unsigned long k = 0;
                for (;;) k = k + 1;
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~BusyMachine() {
        for (pid_t pid : pids) kill(pid, SIGKILL);
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;
};

// The threads of a process that run below the priority it was started at
// (a nice value above `start_nice`, or only when nothing else wants to run
// while this process, which started it, does not), as "name nice N policy
// P".  On a busy machine such a thread hardly gets to run, and a process
// ends only once all its threads have.
inline std::vector<std::string> low_priority_threads(pid_t pid, int start_nice) {
    const int own_policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    std::vector<std::string> found;
    std::error_code gone;  // the process or a thread may end meanwhile
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        std::string stat = read_proc_file(task.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: state (field 3) ... nice (19) ... policy (41).
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f;
        std::string v;
        while (fields >> v) f.push_back(v);
        if (f.size() < 39) continue;
        const long nice = atol(f[16].c_str()), policy = atol(f[38].c_str());
        if (nice > start_nice || (policy == SCHED_IDLE && own_policy != SCHED_IDLE))
            found.push_back(stat.substr(stat.find('(') + 1, close - stat.find('(') - 1) + " nice " +
                            std::to_string(nice) + " policy " + std::to_string(policy));
    }
    return found;
}

// Counts the top-level windows made on this process's display from the
// moment it is constructed (Xlib through dlopen: the test program does not
// link it).
class WindowWatch {
  public:
    WindowWatch() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        if (!x11_) return;
        auto open = (void* (*)(const char*))dlsym(x11_, "XOpenDisplay");
        auto root = (unsigned long (*)(void*))dlsym(x11_, "XDefaultRootWindow");
        auto select = (int (*)(void*, unsigned long, long))dlsym(x11_, "XSelectInput");
        auto sync = (int (*)(void*, int))dlsym(x11_, "XSync");
        pending_ = (int (*)(void*))dlsym(x11_, "XPending");
        next_ = (int (*)(void*, Event*))dlsym(x11_, "XNextEvent");
        close_ = (int (*)(void*))dlsym(x11_, "XCloseDisplay");
        if (!open || !root || !select || !sync || !pending_ || !next_ || !close_ || !(display_ = open(nullptr))) return;
        select(display_, root(display_), kSubstructureNotifyMask);
        sync(display_, 0);  // watching from here on
    }
    ~WindowWatch() {
        if (display_) close_(display_);
    }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    bool ok() const { return display_ != nullptr; }

    // Windows made so far of at least w x h pixels.
    int made(int w, int h) {
        while (display_ && pending_(display_) > 0) {
            Event e{};
            next_(display_, &e);
            if (e.type == kCreateNotify) made_.push_back({e.create.width, e.create.height});
        }
        int n = 0;
        for (auto [mw, mh] : made_) n += mw >= w && mh >= h;
        return n;
    }

  private:
    // The window-made event of Xlib, as its header lays it out.
    struct CreateEvent {
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long parent, window;
        int x, y, width, height, border_width, override_redirect;
    };
    union Event {
        int type;
        CreateEvent create;
        long pad[24];
    };
    static constexpr int kCreateNotify = 16;
    static constexpr long kSubstructureNotifyMask = 1L << 19;

    void* x11_ = nullptr;
    void* display_ = nullptr;
    int (*pending_)(void*) = nullptr;
    int (*next_)(void*, Event*) = nullptr;
    int (*close_)(void*) = nullptr;
    std::vector<std::pair<int, int>> made_;
};

// While it lives, this process hands down what a careless parent might
// (CARELESS): SIGINT and SIGQUIT ignored (as a script starts its background
// jobs) and SIGTERM blocked.  A driver runs under it, so that a program it
// starts without fork_child, which takes them back, does not end on the
// signals its test sends.  CAREFUL: those three at their default action
// and SIGTERM unblocked, whatever this process was started with.  What the
// process had is put back after.
class ParentSignals {
  public:
    enum Kind { CARELESS, CAREFUL };
    explicit ParentSignals(Kind kind) {
        struct sigaction action {};
        action.sa_handler = kind == CARELESS ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &int_);
        sigaction(SIGQUIT, &action, &quit_);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(kind == CARELESS ? SIG_BLOCK : SIG_UNBLOCK, &term, &mask_);
    }
    ~ParentSignals() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    }
    ParentSignals(const ParentSignals&) = delete;
    ParentSignals& operator=(const ParentSignals&) = delete;

  private:
    struct sigaction int_ {}, quit_ {};
    sigset_t mask_{};
};

// While it lives, this process adopts the processes that its children
// leave behind when they end (it is their subreaper), so that nothing a
// test started can slip out of sight.
class Leftovers {
  public:
    Leftovers() : before_(children()) {
        prctl(PR_GET_CHILD_SUBREAPER, &was_);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~Leftovers() {
        (void)left(0);
        prctl(PR_SET_CHILD_SUBREAPER, was_);
    }
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // The command lines of the processes started since, started by them or
    // adopted, that still run `seconds` from now; they are killed.  Those
    // that end meanwhile are reaped.
    std::vector<std::string> left(double seconds) {
        std::vector<std::string> found;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            std::vector<pid_t> running;
            for (pid_t pid : children())
                if (std::find(before_.begin(), before_.end(), pid) == before_.end() &&
                    waitpid(pid, nullptr, WNOHANG) == 0)
                    running.push_back(pid);
            if (running.empty()) return found;
            if (Clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            for (pid_t pid : running) {
                std::string line = read_proc_file("/proc/" + std::to_string(pid) + "/cmdline");
                std::replace(line.begin(), line.end(), '\0', ' ');
                found.push_back(line);
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

  private:
    // This process's children, from every process's parent in /proc.
    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        std::error_code gone;  // a process may end meanwhile
        for (const auto& entry : std::filesystem::directory_iterator("/proc", gone)) {
            const pid_t pid = atoi(entry.path().filename().c_str());
            if (pid <= 0) continue;
            const std::string stat = read_proc_file(entry.path() / "stat");
            const size_t close = stat.rfind(')');  // then the state and the parent
            if (close != std::string::npos && atoi(stat.c_str() + std::min(close + 4, stat.size())) == getpid())
                found.push_back(pid);
        }
        return found;
    }

    std::vector<pid_t> before_;
    int was_ = 0;
};

// Runs this test program as the driver of its current test on `display`,
// with `driver_env`=1 and the variables `env` ("NAME=value ..."), and
// returns its output and a last line "exit=N".  The driver runs its one test
// whatever shard of the test program this one is: with the shard settings
// inherited it would find itself in shard 0 of its one-test list and, in
// any other shard, run nothing.  Its output is read until it ends, also
// when a process it left holds the output open.
inline std::string run_as_driver(const char* driver_env, const std::string& env, const std::string& display) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = self_path(),
                      filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::map<std::string, std::string> vars;
    for (char** var = environ; *var; var++) {
        const std::string v = *var;
        vars[v.substr(0, v.find('='))] = v;
    }
    vars.erase("GTEST_TOTAL_SHARDS");
    vars.erase("GTEST_SHARD_INDEX");
    std::istringstream added(std::string(driver_env) + "=1 DISPLAY=" + display + " " + env);
    for (std::string v; added >> v;) vars[v.substr(0, v.find('='))] = v;
    std::vector<char*> envp;
    for (auto& [name, v] : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for the driver's output\n";
    const pid_t driver = fork_child();
    if (driver == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execle(self.c_str(), self.c_str(), filter.c_str(), (char*)nullptr, envp.data());
        _exit(127);
    }
    close(fds[1]);
    if (driver < 0) {
        close(fds[0]);
        return "the driver could not be started\n";
    }
    std::string out;
    int status = 0;
    for (bool ended = false;;) {
        pollfd ready{fds[0], POLLIN, 0};
        const bool readable = poll(&ready, 1, ended ? 0 : 100) > 0;
        char buf[4096];
        const ssize_t n = readable ? read(fds[0], buf, sizeof buf) : 0;
        if (n > 0) {
            out.append(buf, (size_t)n);
            continue;
        }
        if (ended) break;  // all it wrote has been read
        if (readable) {    // the end of its output: it is ending
            waitpid(driver, &status, 0);
            ended = true;
        } else {
            ended = waitpid(driver, &status, WNOHANG) == driver;
        }
    }
    close(fds[0]);
    return out + "exit=" + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + "\n";
}

// The tools the tests under Xvfb use are all installed.
inline bool have_xvfb_tools() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwininfo", "xprop"})
        if (!have_tool(tool)) return false;
    return true;
}

// The body of a test under Xvfb.  In the driver (`driver_env` set) it runs
// `driver`, under a careless parent.  Otherwise it runs this same test again
// as the driver (run_as_driver) on an X server of its own, of 1440 x 900,
// which it ends when the driver has ended, and checks that it passed and
// left no process running.  Each run searches for a free display from a
// number of its own (first_display_number(offset)), so that runs started
// side by side do not race for one.  A virtual X server on a loaded machine
// now and then loses a window or an event; a run that did not pass gets one
// more attempt, on a new server, with the first one's output kept in the
// test log.
inline void drive_under_xvfb(const char* driver_env, const std::string& env, int offset,
                             const std::function<void()>& driver) {
    if (getenv(driver_env)) {
        ParentSignals careless(ParentSignals::CARELESS);
        driver();
        return;
    }
    if (!have_xvfb_tools()) GTEST_SKIP() << "Xvfb, xdotool, xwd, xwininfo or xprop is not installed";
    Leftovers leftovers;
    auto attempt = [&] {
        Server server(first_display_number(offset), "1440x900x24");
        return server.display.empty() ? std::string("no Xvfb could be started\n")
                                      : run_as_driver(driver_env, env, server.display);
    };
    std::string out = attempt();
    if (out.find("[  PASSED  ] 1 test") == std::string::npos) {
        fprintf(stderr, "first attempt under Xvfb failed:\n%s\n", out.c_str());
        out = attempt();
    }
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(leftovers.left(10), std::vector<std::string>{}) << "left running";
}

}  // namespace xvfb
