// Panels in a process of their own (see app/panel_process.h): the program's
// side, which starts the process, hands it the request and reads its
// answer, and the process's side, entered before main() when the
// executable is started with kPanelProcessArgument.
//
// A message on the socket is its length (4 bytes) and its bytes; within it
// numbers take 4 bytes and texts their length and their bytes, all in the
// order of this machine (both ends are the same executable).
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/panel_process.h"

const char kPanelProcessArgument[] = "--moxel64-panel-process";

namespace {

enum : uint32_t { kAskBox = 1, kAskRun = 2 };
// The most a request or an answer may be: a box's text is cut to fit the
// screen long before, and a program's output to kPanelOutputMax.
enum : size_t { kMessageMax = 1u << 20 };
// The panel's process's end of the socket.
constexpr int kSocket = 3;

void put(std::string& s, uint32_t v) { s.append((const char*)&v, sizeof v); }
void put(std::string& s, const std::string& text) {
    put(s, (uint32_t)text.size());
    s += text;
}

// Reads what put wrote; every read past the end gives 0 or "" and marks
// the message bad.
struct Reader {
    const std::string& s;
    size_t at = 0;
    bool ok = true;
    uint32_t number() {
        uint32_t v = 0;
        if (s.size() - at < sizeof v) {
            ok = false;
            return 0;
        }
        memcpy(&v, s.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string text() {
        const uint32_t n = number();
        if (!ok || s.size() - at < n) {
            ok = false;
            return "";
        }
        at += n;
        return s.substr(at - n, n);
    }
    // A count of items of at least `least` bytes each that the rest can hold.
    uint32_t count(size_t least) {
        const uint32_t n = number();
        if (ok && n > (s.size() - at) / least) ok = false;
        return ok ? n : 0;
    }
};

bool send_message(int fd, const std::string& payload) {
    std::string data;
    put(data, (uint32_t)payload.size());
    data += payload;
    for (size_t at = 0; at < data.size();) {
        const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += (size_t)n;
    }
    return true;
}

bool read_all(int fd, char* out, size_t n) {
    for (size_t at = 0; at < n;) {
        const ssize_t got = read(fd, out + at, n - at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += (size_t)got;
    }
    return true;
}

// One message; false at the end of the stream, on an error, or for a
// length beyond kMessageMax.
bool read_message(int fd, std::string* payload) {
    uint32_t n = 0;
    if (!read_all(fd, (char*)&n, sizeof n) || n > kMessageMax) return false;
    payload->resize(n);
    return read_all(fd, payload->data(), n);
}

std::string encode(const PanelAnswer& a) {
    std::string s;
    put(s, a.shown ? 1u : 0u);
    put(s, (uint32_t)a.chosen);
    put(s, (uint32_t)a.status);
    put(s, a.output);
    put(s, a.why);
    return s;
}

bool decode(const std::string& message, PanelAnswer* a) {
    Reader r{message};
    a->shown = r.number() != 0;
    a->chosen = (int)r.number();
    a->status = (int)r.number();
    a->output = r.text();
    a->why = r.text();
    return r.ok && r.at == message.size();
}

// Spawn attributes for the panel's process: no signal blocked, every
// signal at its default action, in a process group of its own.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::string executable_path() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, (size_t)n) : "/proc/self/exe";
}

std::string wait_status_text(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// ---------------------------------------------------------------------------
// The panel's process

// Every process forked here (SDL's box process, the program run, and
// theirs) is killed when the process that forked it ends, however that
// ends: set in the child right after the fork, and checked against the
// parent that forked it, which may have ended before.
pid_t g_forking = -1;
void before_fork() { g_forking = getpid(); }
void in_forked_child() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forking) _exit(1);
}

PanelAnswer show_box(Reader& r) {
    PanelAnswer a;
    const unsigned flags = r.number();
    const std::string title = r.text(), text = r.text(), driver = r.text();
    const unsigned long parent = r.number();
    std::vector<PanelButton> buttons(r.count(3 * sizeof(uint32_t)));
    for (PanelButton& b : buttons) {
        b.flags = r.number();
        b.id = (int)r.number();
        b.text = r.text();
    }
    if (!r.ok) {
        a.why = "the request was damaged";
        return a;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    for (const PanelButton& b : buttons) data.push_back({b.flags, b.id, b.text.c_str()});
    // Signals keep their default action: SIGTERM ends this process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!driver.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    // The box over the program's window, as SDL places it over a window of
    // its own; SDL shows a box without its video started as well.
    SDL_Window* over = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && parent) over = SDL_CreateWindowFrom((const void*)(uintptr_t)parent);
    SDL_MessageBoxData box;
    memset(&box, 0, sizeof box);
    box.flags = flags;
    box.window = over;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = (int)data.size();
    box.buttons = data.data();
    a.shown = SDL_ShowMessageBox(&box, &a.chosen) == 0;
    if (!a.shown) a.why = std::string("SDL could not show it: ") + SDL_GetError();
    return a;
}

PanelAnswer run_program(Reader& r) {
    PanelAnswer a;
    std::vector<std::string> args(r.count(sizeof(uint32_t)));
    for (std::string& arg : args) arg = r.text();
    if (!r.ok || args.size() < 2) {
        a.why = "the request was damaged";
        return a;
    }
    std::vector<char*> argv;
    for (size_t i = 1; i < args.size(); i++) argv.push_back(args[i].data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        a.why = std::string("no pipe for its output: ") + strerror(errno);
        return a;
    }
    // Forked, so that it dies with this process (in_forked_child), in this
    // process's one thread; the child runs only calls safe after a fork up
    // to the exec, and writes the exec's error, if any, down `failed`.  It
    // keeps this process's signals, all at their default action and none
    // blocked, as the program started this process.
    int failed[2];
    if (pipe2(failed, O_CLOEXEC) != 0) {
        a.why = std::string("no pipe for its start: ") + strerror(errno);
        close(out[0]);
        close(out[1]);
        return a;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execve(args[0].c_str(), argv.data(), environ);
        const int e = errno;
        (void)!write(failed[1], &e, sizeof e);
        _exit(127);
    }
    int e = pid < 0 ? errno : 0;
    close(out[1]);
    close(failed[1]);
    if (pid > 0 && read_all(failed[0], (char*)&e, sizeof e)) waitpid(pid, nullptr, 0);
    close(failed[0]);
    if (e != 0) {
        close(out[0]);
        a.why = std::string("it could not be started: ") + strerror(e);
        return a;
    }
    char buf[1024];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0 && a.output.size() < kPanelOutputMax)
            a.output.append(buf, std::min((size_t)n, kPanelOutputMax - a.output.size()));
    close(out[0]);
    while (waitpid(pid, &a.status, 0) < 0 && errno == EINTR) {
    }
    a.shown = true;
    return a;
}

[[noreturn]] void serve(int argc) {
    // Started by the program: one argument, the socket as descriptor 3, and
    // at the head of a process group of its own.  By hand it is refused.
    struct stat st;
    ucred peer{};
    socklen_t len = sizeof peer;
    if (argc != 2 || fstat(kSocket, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        getsockopt(kSocket, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || getpgrp() != getpid()) {
        fprintf(stderr,
                "moxel64: %s is moxel64's own: it starts itself so to show a message box or the folder chooser\n",
                kPanelProcessArgument);
        _exit(2);
    }
    // Killed when the program ends, however it ends (a stopped process too
    // dies of SIGKILL): when the thread that started this process ends,
    // which is the program's main thread.  The socket is the parent's (its
    // other end is the program's, made before this process was started),
    // unless the program ended before the signal was set.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (peer.pid != getppid()) _exit(1);
    pthread_atfork(before_fork, nullptr, in_forked_child);
    fcntl(kSocket, F_SETFD, FD_CLOEXEC);
    std::string request;
    if (!read_message(kSocket, &request)) _exit(1);
    PanelAnswer answer;
    Reader r{request};
    const uint32_t ask = r.number();
    if (ask == kAskBox) answer = show_box(r);
    else if (ask == kAskRun) answer = run_program(r);
    else answer.why = "the request was damaged";
    send_message(kSocket, encode(answer));
    _exit(0);
}

// Before main(): glibc hands a constructor of the executable the command
// line.  Every executable with the program's objects (the program and its
// tests) can so be a panel's process.
__attribute__((constructor)) void panel_process_entry(int argc, char** argv, char**) {
    if (argc >= 2 && argv && argv[1] && strcmp(argv[1], kPanelProcessArgument) == 0) serve(argc);
}

}  // namespace

// ---------------------------------------------------------------------------
// The program's side

PanelProcess::~PanelProcess() { end(); }

int PanelProcess::end() {
    if (fd_ >= 0) close(fd_);
    if (pidfd_ >= 0) close(pidfd_);
    fd_ = pidfd_ = -1;
    int status = -1;
    if (pid_ > 0) {
        // The group bears the process's number until it is reaped: killed
        // first, it can be no other group.
        kill(-pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    return status;
}

bool PanelProcess::ended() const {
    siginfo_t info{};
    return waitid(P_PID, (id_t)pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

bool PanelProcess::start(const std::string& request) {
    end();
    why_.clear();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why_ = std::string("there is no socket for its process: ") + strerror(errno);
        return false;
    }
    // The process's end becomes its descriptor 3 through a dup2 (which
    // clears close-on-exec) from a descriptor above 3: in a program started
    // with standard descriptors closed the socket's ends may be 0, 1 or 2,
    // which /dev/null replaces before the dup2, or 3 itself.
    const int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, kSocket + 1);
    int e = theirs < 0 ? errno : 0;
    close(ends[1]);
    if (e == 0) {
        SpawnActions actions;
        posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions.actions, theirs, kSocket);
        posix_spawn_file_actions_addclosefrom_np(&actions.actions, kSocket + 1);
        SpawnAttributes attributes;
        char name[] = "moxel64";
        char* argv[] = {name, (char*)kPanelProcessArgument, nullptr};
        e = posix_spawn(&pid_, "/proc/self/exe", &actions.actions, &attributes.attr, argv, environ);
        if (e != 0) pid_ = -1;
        close(theirs);
    }
    if (e != 0) {
        close(ends[0]);
        why_ = "its process (" + executable_path() + ") could not be started: " + strerror(e);
        return false;
    }
    fd_ = ends[0];
    // The process's end wakes wait_answer as an answer does (where the
    // system gives no descriptor for it, wait_answer sees it after each
    // wait).
    pidfd_ = (int)syscall(SYS_pidfd_open, pid_, 0);
    if (!send_message(fd_, request)) {
        why_ = std::string("its process took no request: ") + strerror(errno);
        end();
        return false;
    }
    return true;
}

bool PanelProcess::start_box(const PanelBox& box) {
    std::string s;
    put(s, kAskBox);
    put(s, box.flags);
    put(s, box.title);
    put(s, box.text);
    put(s, box.driver);
    put(s, (uint32_t)box.parent);
    put(s, (uint32_t)box.buttons.size());
    for (const PanelButton& b : box.buttons) {
        put(s, b.flags);
        put(s, (uint32_t)b.id);
        put(s, b.text);
    }
    return start(s);
}

bool PanelProcess::start_run(const std::vector<std::string>& argv) {
    std::string s;
    put(s, kAskRun);
    put(s, (uint32_t)argv.size());
    for (const std::string& arg : argv) put(s, arg);
    return start(s);
}

int PanelProcess::wait_answer(int timeout_ms, PanelAnswer* answer) {
    if (fd_ < 0) return -1;
    // The answer, or the process's end however it came (killed, or
    // crashed; SDL's box process, a fork of it that holds the socket, may
    // not have ended yet), and everything it started is ended with it.
    pollfd ready[2] = {{fd_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    const int n = poll(ready, pidfd_ >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR) return 0;
    if (n >= 0 && !ready[0].revents && !ended()) return 0;
    // An answer the process sent before it ended is on the socket by now.
    std::string message;
    pollfd socket{fd_, POLLIN, 0};
    const bool answered = poll(&socket, 1, 0) > 0 && read_message(fd_, &message) && decode(message, answer);
    if (answered) {
        end();
        return 1;
    }
    why_ = "its process ended without an answer (" + wait_status_text(end()) + ")";
    return -1;
}
