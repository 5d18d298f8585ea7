// Application start-up: the command line, where the settings file lives, the
// game folder (or the built-in game files), the user folder, the display
// settings, the window, the audio output and the game thread, followed by the
// main loop that runs until the application terminates.
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/icon.h"
#include "app/ini.h"
#include "app/launcher.h"
#include "app/panel_process.h"
#include "app/shell.h"
#include "host/audio_output.h"
#include "host/host.h"
#include "pc/vfs/vfs.h"
#include "runtime/rt.h"

extern Uint32 g_wake_event;


static char g_game_dir[1024];
static char g_user_dir[1024];
static pthread_t g_game_thread;

static const char kAppTitle[] = "Moxel Deluxe 64bit";
static const char kNoGameFolder[] =
    "BIN/MXLS.EXE and the CD image MOXEL.QDX were not both found in the game folder.";
static const char kPanelMessage[] = "Choose the Moxel Deluxe folder (the one with MOXEL.QDX and BIN)";
static const char kWrongFolder[] =
    "That folder does not hold the original Moxel Deluxe (BIN/MXLS.EXE and the CD image MOXEL.QDX were not "
    "both found in it). Choose the folder the game was installed to.";
static const char kRunWithoutWindow[] =
    "To run without a window, start moxel64 with neither DISPLAY nor\n"
    "WAYLAND_DISPLAY set, or with SDL_VIDEODRIVER=dummy.";
static const char kStartWithGameDir[] =
    "Start moxel64 with --game-dir and the folder the game was installed to (the one with MOXEL.QDX and BIN), "
    "for example: moxel64 --game-dir \"/path/to/Moxel Deluxe\"";

// ---------------------------------------------------------------------------
// Command line

const char kUsage[] =
    "usage: moxel64 [--game-dir DIR] [--user-dir DIR] [--no-intro] [--fullscreen]\n"
    "               [--crt on|off] [--aspect 4:3|square] [--log FILE] [--verbose 0-3]\n"
    "               [--start \"DOS command\"] [--help]\n";

// The longest --start command line, and the longest part of it after the
// program's name (its blank included), the most a PSP holds.
static constexpr size_t kMaxStartLine = 255, kMaxStartTail = 126;

const char* parse_args(int argc, char** argv, ShellArgs* a) {
    memset(a, 0, sizeof *a);
    a->crt = -1;
    a->aspect = -1;
    static std::string message;
    auto bad = [&](const char* option, const char* value, const char* expected) {
        message = std::string(option) + " " + text_start(value, 60) + ": " + expected;
        return message.c_str();
    };
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        bool takes_value = !strcmp(arg, "--game-dir") || !strcmp(arg, "--user-dir") || !strcmp(arg, "--start") ||
                           !strcmp(arg, "--log") || !strcmp(arg, "--verbose") || !strcmp(arg, "--crt") ||
                           !strcmp(arg, "--aspect");
        const char* v = "";
        if (takes_value) {
            if (i + 1 >= argc) {
                message = std::string(arg) + " needs a value";
                return message.c_str();
            }
            v = argv[++i];
        }
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            a->help = 1;
        } else if (!strcmp(arg, "--game-dir")) {
            a->game_dir = v;
        } else if (!strcmp(arg, "--user-dir")) {
            a->user_dir = v;
        } else if (!strcmp(arg, "--start")) {
            // Blanks before the program's name are no part of it.
            while (*v == ' ' || *v == '\t') v++;
            if (!*v) return "--start: the DOS command is empty";
            // The launcher takes command lines of up to 255 characters; DOS
            // passes a program at most 126 characters after its name.
            if (strlen(v) > kMaxStartLine) {
                message = "--start: the DOS command is " + std::to_string(strlen(v)) + " characters long, more than " +
                          std::to_string(kMaxStartLine);
                return message.c_str();
            }
            const char* tail = strchr(v, ' ');
            if (tail && strlen(tail) > kMaxStartTail) {
                message = "--start: the arguments after the program's name are " + std::to_string(strlen(tail)) +
                          " characters long, more than the " + std::to_string(kMaxStartTail) +
                          " DOS passes to a program";
                return message.c_str();
            }
            strcpy(a->start, v);
            // Slashes in the program's path become backslashes; the tail stays.
            for (char* p = a->start; *p && *p != ' ' && *p != '\t'; p++)
                if (*p == '/') *p = '\\';
            a->has_start = 1;
        } else if (!strcmp(arg, "--log")) {
            a->log_path = v;
        } else if (!strcmp(arg, "--verbose")) {
            if (!(v[0] >= '0' && v[0] <= '3' && v[1] == 0)) return bad(arg, v, "the log level is a number from 0 to 3");
            a->verbose = v[0] - '0';
        } else if (!strcmp(arg, "--fullscreen")) {
            a->fullscreen = 1;
        } else if (!strcmp(arg, "--no-intro")) {
            a->no_intro = 1;
        } else if (!strcmp(arg, "--crt")) {
            if (!strcasecmp(v, "on") || !strcmp(v, "1")) a->crt = 1;
            else if (!strcasecmp(v, "off") || !strcmp(v, "0")) a->crt = 0;
            else return bad(arg, v, "expected on or off");
        } else if (!strcmp(arg, "--aspect")) {
            if (!strcmp(v, "4:3")) a->aspect = 1;
            else if (!strcasecmp(v, "square")) a->aspect = 0;
            else return bad(arg, v, "expected 4:3 or square");
        } else {
            message = "unknown option " + text_start(arg, 60);
            return message.c_str();
        }
    }
    const char* paths[] = {a->game_dir, a->user_dir};
    for (const char* p : paths) {
        if (p && strlen(p) >= 1000) {
            message = "the folder path is too long: " + text_start(p, 60) + "...";
            return message.c_str();
        }
    }
    return nullptr;
}

int window_scale_for(int w, int h) {
    w = w * 85 / 100;
    h = h * 85 / 100;
    if (w >= 1920 && h >= 1440) return 6;
    if (w >= 1600 && h >= 1200) return 5;
    if (w >= 1280 && h >= 960) return 4;
    if (w >= 960 && h >= 720) return 3;
    if (w >= 640 && h >= 480) return 2;
    return 1;
}

// ---------------------------------------------------------------------------
// Folders

int mkdir_all(const char* path) {
    std::string p(path);
    for (size_t i = 1; i <= p.size(); i++) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        }
    }
    if (host_is_dir(path)) return 0;
    errno = ENOTDIR;
    return -1;
}

// Whether a file can be made in an existing folder: 1 when it can, else 0
// with errno.  The file is made without a name where the file system can
// (O_TMPFILE), so that nothing shows in the folder, not even for a moment:
// the folder may be the user folder of a program that is running on it, whose
// game lists it.  Elsewhere (a file system that refuses O_TMPFILE, as vfat
// and some network file systems do) a named file is made and removed at
// once.
int writable_dir(const char* path) {
    int unnamed = g_host_disk_calls.open(path, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        close(unnamed);
        return 1;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return 0;
    char probe[1200];
    int n = snprintf(probe, sizeof probe, "%s/.moxel64-%d.tmp", path, (int)getpid());
    if (n < 0 || (size_t)n >= sizeof probe) {
        errno = ENAMETOOLONG;
        return 0;
    }
    int fd = g_host_disk_calls.open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return 0;
    close(fd);
    unlink(probe);
    return 1;
}

// Why a folder cannot hold the user's files, or null when it can: it is a
// folder that can be written to, or it does not exist yet and the nearest
// folder above it can be written to (it is made later, once the game
// starts).  Nothing is left behind here.
static const char* user_dir_problem(const std::string& folder) {
    static std::string why;
    auto system_reason = [](int e) -> const char* {
        if (e == ELOOP) return "it is a symbolic link that loops";
        if (e == ENOTDIR) return "a part of its path is a file, not a folder";
        why = strerror(e);
        return why.c_str();
    };
    std::string path = folder.empty() ? "." : folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string whole = path;
    std::string missing;  // the first folder of the path that does not exist
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return missing.empty() ? "it is a file, not a folder" : system_reason(ENOTDIR);
            if (missing.empty()) {
                if (writable_dir(path.c_str())) return nullptr;
                why = std::string("it cannot be written to (") + strerror(errno) + ")";
                return why.c_str();
            }
            // Whether a file can be made where the folder is to be made:
            // the folder above may be another program's user folder, in
            // which nothing is to show.
            if (writable_dir(path.c_str())) return nullptr;
            const int e = errno;
            why = (missing == whole ? std::string("it") : host_printable(missing.c_str())) +
                  " does not exist and cannot be created (" + strerror(e) + ")";
            return why.c_str();
        }
        if (errno != ENOENT) return system_reason(errno);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        missing = path;
        size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
}

static std::string local_dir() {
    std::string base;
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || !home[0]) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/Moxel64";
}

// Whether two paths name one folder, made or not yet: the nearest folder
// of each that exists is the same one, and the names below it are the same.
static bool same_folder(const std::string& a, const std::string& b) {
    // The nearest folder of the path that exists (false when none is found)
    // and the names after it, each after a "/".
    auto nearest = [](std::string path, struct stat* st, std::string* below) {
        for (;;) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            if (stat(path.empty() ? "." : path.c_str(), st) == 0) return true;
            if (errno != ENOENT || path.empty() || path == "/") return false;
            const size_t slash = path.find_last_of('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            if (name != ".") *below = "/" + name + *below;
            path = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
        }
    };
    struct stat sa, sb;
    std::string below_a, below_b;
    if (!nearest(a, &sa, &below_a) || !nearest(b, &sb, &below_b)) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && below_a == below_b;
}

static bool accepted(const std::string& folder) { return !folder.empty() && game_check_dir(folder.c_str()) == nullptr; }

[[noreturn]] static void quit_no_game() { shell_exit(1); }

// The program `tool` as found on PATH; empty when it is not there.
static std::string find_on_path(const char* tool) {
    const char* path = getenv("PATH");
    if (!path) return "";
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Runs a folder chooser (zenity or kdialog, with an argument vector, never
// a shell) in a panel's process.  A quit while it is open is the normal
// termination: the chooser goes, and the program ends with status 0.
int run_chooser(std::string& folder) {
    std::string home = getenv("HOME") ? getenv("HOME") : "/";
    std::vector<std::string> run;  // the tool's path, then its arguments
    std::string tool;
    if (!(tool = find_on_path("zenity")).empty()) {
        run = {tool, "zenity", "--file-selection", "--directory", std::string("--title=") + kPanelMessage};
    } else if (!(tool = find_on_path("kdialog")).empty()) {
        run = {tool, "kdialog", "--title", kPanelMessage, "--getexistingdirectory", home};
    } else {
        return -1;
    }
    PanelAnswer answer;
    std::string why;
    int shown;
    {
        PanelProcess panel;  // its end ends the chooser
        shown = panel.start_run(run) ? shell_panel(panel, &answer, PANEL_TERMINATES) : -1;
        if (shown < 0) why = panel.why();
        else if (shown == 1 && !answer.shown) why = answer.why;
    }
    if (shown == 0) shell_exit(0);
    if (!why.empty()) {
        host_tell(("The folder chooser " + tool + " cannot be shown: " + why + ".").c_str(), 0);
        return -1;
    }
    std::string text = answer.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!WIFEXITED(answer.status) || WEXITSTATUS(answer.status) != 0 || text.empty()) return 0;
    folder = text;
    return 1;
}

static void tell_start_with_game_dir() {
    const std::string text = std::string("Moxel Deluxe was not found. ") + kStartWithGameDir;
    host_tell(text.c_str(), 0);
    shell_message_box(SDL_MESSAGEBOX_ERROR, kAppTitle, text.c_str(), 1);
}

// The chooser cancelled, or a folder that is not the game's not chosen
// again: the program ends with status 1, saying so and what to do.
[[noreturn]] static void no_folder_chosen() {
    host_tell((std::string("No game folder was chosen. ") + kStartWithGameDir).c_str(), 0);
    quit_no_game();
}

std::string choose_game_folder() {
    for (;;) {
        std::string chosen;
        int r = g_headless ? -1 : run_chooser(chosen);
        if (r < 0) {
            tell_start_with_game_dir();
            quit_no_game();
        }
        if (r == 0) no_folder_chosen();
        if (chosen.size() < 1000 && accepted(chosen)) {
            // Remembered once the start goes on: a start refused (its user
            // folder another program's) writes no setting, and makes no
            // settings folder.
            static std::string s_chosen;
            s_chosen = chosen;
            g_start_goes_on = [] { ini_set("game", "folder", s_chosen.c_str()); };
            return chosen;
        }
        static const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
        };
        int button = 0;
        const int shown =
            shell_message_box(SDL_MESSAGEBOX_WARNING, kAppTitle, kWrongFolder, PANEL_TERMINATES, buttons, 2, &button);
        if (shown == 0) shell_exit(0);  // a quit while it was open
        if (shown < 0) host_tell(kWrongFolder, 0);
        if (shown != 1 || button != 1) no_folder_chosen();
    }
}

// Finds the game folder; "" for the built-in game files.
static std::string find_game_folder(const ShellArgs& args) {
    if (args.game_dir) return args.game_dir;
    size_t size;
    if (host_game_pack(&size) || host_game_pack_problem()) return "";
    std::string app = host_app_dir();
    for (const char* sub : {"GAMEDATA", "", "Moxel Deluxe"}) {
        std::string c = sub[0] ? host_path_join(app, sub) : app;
        if (accepted(c)) return c;
    }
    std::string d = app;
    for (int i = 0; i < 5; i++) {
        std::string c = host_path_join(d, "_references/DOS");
        if (accepted(c)) return c;
        if (d == "/") break;
        size_t slash = d.find_last_of('/');
        d = slash == 0 || slash == std::string::npos ? "/" : d.substr(0, slash);
    }
    char saved[1024];
    if (ini_get("game", "folder", saved, sizeof saved) && strlen(saved) < sizeof saved - 1) {
        if (accepted(saved)) return saved;
        // Blanks after the path, as an editor may leave them, are no part of it.
        std::string trimmed = saved;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
        if (trimmed.size() < strlen(saved) && accepted(trimmed)) return trimmed;
    }
    return choose_game_folder();
}

// ---------------------------------------------------------------------------
// The display

// A display variable's value; null when it is not set or empty.
static const char* display_variable(const char* name) {
    const char* v = getenv(name);
    return v && v[0] ? v : nullptr;
}

// What keeps SDL's video driver `driver` from a window: the display the
// user named for it (the X display for x11, the Wayland display for wayland,
// else every one named) and the reason, or that none is named for it.
static std::string display_failure(const char* driver, const std::string& reason) {
    const char* x = display_variable("DISPLAY");
    const char* w = display_variable("WAYLAND_DISPLAY");
    const bool x11 = driver && !strcmp(driver, "x11"), wayland = driver && !strcmp(driver, "wayland");
    if (x11 && !x) return "an X display: none is named (DISPLAY is not set), and " + reason;
    if (wayland && !w) return "a Wayland display: none is named (WAYLAND_DISPLAY is not set), and " + reason;
    std::string xs = x ? "the X display " + host_printable(x) : "";
    std::string ws = w ? "the Wayland display " + host_printable(w) : "";
    std::string where = x11 ? xs : wayland ? ws : xs.empty() ? ws : ws.empty() ? xs : xs + " or " + ws;
    return where + ": " + reason;
}

// Why SDL's video drivers `drivers` could not start.  SDL's own error text
// is lost by then (its clean-up after the failed drivers replaces it), and
// its drivers for a display fail when nothing answers there.
static std::string video_start_failure(const std::string& drivers) {
    if (drivers == "x11") return "no X server could be reached";
    if (drivers == "wayland") return "no Wayland compositor could be reached";
    if (drivers == "x11,wayland") return "neither an X server nor a Wayland compositor could be reached";
    return "SDL's video driver " + host_printable(drivers.c_str()) + " could not be started";
}

// A display was named but no window can be made on it: the start-up ends
// with status 1, naming the display and the reason.  No alert box: the
// display that would show it is the one that failed.
[[noreturn]] static void display_failed(const char* driver, const std::string& reason) {
    g_headless = 1;
    alert(("No window can be opened on " + display_failure(driver, reason) + ".\n" + kRunWithoutWindow).c_str());
    shell_exit(1);
}

// ---------------------------------------------------------------------------
// Game thread

static void* game_thread(void*) {
    g_sink.game_body(&g_opt);
    shell_game_finished();
    return nullptr;
}

// Joins the game thread once it has finished, waiting up to wait_us for it
// (after asking it to end when wait_us is not 0).  True when no game thread
// runs any more.  With a wait, the join itself is bounded too: a game
// thread that has finished its body may still be stuck on its way out, in
// an exit() of its own when the display went away under both threads.  A
// game thread not joined here is detached: the caller ends the process
// under it, and it is never joined.
static bool join_game_thread(uint32_t wait_us) {
    static int settled = 0;  // 1 joined, 2 detached to end with the process
    if (g_game_started != 1) return true;
    if (settled) return settled == 1;
    if (wait_us) {
        host_request_quit();
        rt_set_paused(0);
        wait_game_done(wait_us);
    }
    bool joined = false;
    if (game_done()) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 1;
        joined = (wait_us ? pthread_timedjoin_np(g_game_thread, nullptr, &deadline)
                          : pthread_join(g_game_thread, nullptr)) == 0;
    }
    if (!joined) pthread_detach(g_game_thread);
    settled = joined ? 1 : 2;
    return joined;
}

// An exit() while the game thread may still run (Xlib ends the process so
// when the display goes away) would run the static destructors under it:
// the game thread is asked to end and joined first, and one that does not
// end in time is left behind by _exit, before any destructor runs.
static void end_game_thread_first(int status, void*) {
    if (shell_is_main_thread() && join_game_thread(3000000)) return;
    host_log_flush();
    _exit(status);
}

static void start_game_thread() {
    on_exit(end_game_thread_first, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16u << 20);
    if (pthread_create(&g_game_thread, &attr, game_thread, nullptr) == 0) g_game_started = 1;
    else host_log("the game thread could not be started");
    pthread_attr_destroy(&attr);
}

// ---------------------------------------------------------------------------
// Window and events

static void refresh_view_size() {
    if (!g_window) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_window, &w, &h);
    g_view_w = w;
    g_view_h = h;
    int pw = w, ph = h;
    if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &pw, &ph);
    g_backing_scale = w > 0 && pw > 0 ? (double)pw / w : 1.0;
}

// The render driver SDL tries first (the one SDL_RENDER_DRIVER names, when
// set) and the window attributes it needs.  The OpenGL drivers draw into a
// window made for OpenGL of their version; given any other window, SDL
// replaces it by a new one.  Sets the OpenGL attributes the window is then
// made with; -1 when SDL has no driver.
static int first_renderer(Uint32* window_flags) {
    static const struct {
        const char* name;
        int profile, major, minor;
    } kGl[] = {
        {"opengl", 0, 2, 1},
        {"opengles2", SDL_GL_CONTEXT_PROFILE_ES, 2, 0},
        {"opengles", SDL_GL_CONTEXT_PROFILE_ES, 1, 1},
    };
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    *window_flags = 0;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        if (hint && hint[0] && strcasecmp(hint, info.name) != 0) continue;
        for (const auto& gl : kGl) {
            if (strcmp(info.name, gl.name) != 0) continue;
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gl.profile);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gl.major);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gl.minor);
            *window_flags = SDL_WINDOW_OPENGL;
        }
        return i;
    }
    return -1;
}

static void open_window(int usable_w, int usable_h) {
    int t = window_scale_for(usable_w, usable_h);
    Uint32 renderer_flags = 0;
    int driver = first_renderer(&renderer_flags);
    // Mesa writes its shader cache from a thread of the lowest priority, and
    // a process ends only once all its threads have: on a busy machine that
    // thread held the end of the program for seconds after a quit.  Without
    // the cache there is no such thread (the renderer's few shaders are
    // compiled at each start).  A choice of the user's own stands.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    g_window = SDL_CreateWindow(kAppTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * t, 240 * t,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | renderer_flags);
    // Without OpenGL the window is made without it; SDL then finds another driver.
    if (!g_window && renderer_flags)
        g_window = SDL_CreateWindow(kAppTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * t, 240 * t,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!g_window) {
        if (!g_headless) display_failed(SDL_GetCurrentVideoDriver(), host_printable(SDL_GetError()));
        host_log(("no window: " + host_printable(SDL_GetError())).c_str());
        return;
    }
    g_have_window = 1;
    // The same icon the desktop entry names.
    std::vector<uint8_t> icon = app_icon_rgba(64);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(g_window, s);
        SDL_FreeSurface(s);
    }
    snprintf(g_title, sizeof g_title, "%s", kAppTitle);
    SDL_SetWindowMinimumSize(g_window, 320, 240);
    if (driver >= 0 && (SDL_GetWindowFlags(g_window) & renderer_flags) == renderer_flags)
        g_renderer = SDL_CreateRenderer(g_window, driver, 0);
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    if (!g_renderer && !g_headless)
        display_failed(SDL_GetCurrentVideoDriver(),
                       "nothing can be drawn in the window (" + host_printable(SDL_GetError()) + ")");
    shell_log_renderer();
    if (g_renderer) {
        SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_renderer);
        SDL_RenderPresent(g_renderer);
    }
    refresh_view_size();
    SDL_RaiseWindow(g_window);
    g_idle_hide_at = host_time_us() + 2000000;
}

static unsigned mods_of(Uint16 mod) {
    unsigned m = 0;
    if (mod & KMOD_GUI) m |= KEYMOD_CMD;
    if (mod & KMOD_CTRL) m |= KEYMOD_CTRL;
    if (mod & KMOD_SHIFT) m |= KEYMOD_SHIFT;
    if (mod & KMOD_ALT) m |= KEYMOD_ALT;
    return m;
}

void window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        g_minimized = 1;
        rt_set_paused(1);
        update_capture();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (g_minimized) {
            g_minimized = 0;
            rt_set_paused(g_modal ? 1 : 0);
            update_capture();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        g_focus = 1;
        update_capture();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        g_focus = 0;
        input_release();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        refresh_view_size();
        shell_redraw();
        break;
    case SDL_WINDOWEVENT_EXPOSED: shell_redraw(); break;
    case SDL_WINDOWEVENT_CLOSE: request_terminate(); break;
    default: break;
    }
}

static void handle_event(const SDL_Event& e) {
    if (e.type == g_wake_event) return;  // the tasks run after every event
    switch (e.type) {
    case SDL_QUIT: request_terminate(); break;
    case SDL_WINDOWEVENT: window_event(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_KeyboardEvent& k = e.key;
        unsigned mods = mods_of(k.keysym.mod);
        bool down = e.type == SDL_KEYDOWN;
        if (down && !k.repeat && (mods & KEYMOD_CMD)) {
            ShellCommand c = shell_shortcut(k.keysym.sym, mods);
            if (c != CMD_NONE) {
                shell_key_input(k.keysym.scancode, 1, 0, mods);
                shell_command(c);
                break;
            }
        }
        shell_key_input(k.keysym.scancode, down, k.repeat, mods);
        break;
    }
    case SDL_MOUSEMOTION: mouse_moved(e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouse_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, mods_of((Uint16)SDL_GetModState()), e.button.x,
                     e.button.y);
        break;
    default: break;
    }
}

void shell_panel_event(const SDL_Event& e, int quit_status) {
    // A quit: an error's alert ends the program at once (its message is out
    // already); otherwise it is the normal termination.
    const bool quit = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (quit && quit_status != PANEL_TERMINATES) shell_exit(quit_status);
    // The window is drawn again when exposed or resized and follows
    // minimising and focus; keys and the mouse are the panel's.
    if (e.type == SDL_QUIT) request_terminate();
    else if (e.type == SDL_WINDOWEVENT) window_event(e.window);
}

static void main_loop() {
    while (!g_terminate_now) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) {
            handle_event(e);
            while (!g_terminate_now && SDL_PollEvent(&e)) handle_event(e);
        }
        shell_run_main_tasks();
        shell_view_pass(host_time_us());
        mouse_idle_tick(host_time_us());
    }
}

// ---------------------------------------------------------------------------

int app_main(int argc, char** argv) {
    memset(&g_opt, 0, sizeof g_opt);
    ShellArgs args;
    if (const char* problem = parse_args(argc, argv, &args)) {
        fprintf(stderr, "moxel64: %s\n%s", host_printable(problem).c_str(), kUsage);
        return 2;
    }
    if (args.help) {
        printf("%s\n%s\n", kUsage, kRunWithoutWindow);
        return 0;
    }
    if (args.log_path) {
        // A log that cannot be written is a value that does not fit.
        const char* why = nullptr;
        if (!args.log_path[0]) {
            why = "it names no file";
        } else if (FILE* f = fopen(args.log_path, "w")) {
            fclose(f);
            if (host_log_open(args.log_path) != 0) why = strerror(errno);
        } else {
            why = strerror(errno);
        }
        if (why) {
            fprintf(stderr, "moxel64: --log %s: the log file cannot be written (%s)\n%s",
                    host_printable(args.log_path).c_str(), why, kUsage);
            return 2;
        }
    }
    g_opt.verbose = (uint32_t)(args.verbose < 0 ? 0 : args.verbose);
    g_opt.no_intro = (uint32_t)args.no_intro;
    static char start_command[512];
    if (args.has_start) {
        memcpy(start_command, args.start, sizeof start_command);
        g_opt.start_command = start_command;
    }

    // Without a display, or with SDL_VIDEODRIVER=dummy, the program runs on
    // SDL's dummy video driver, without a window (whatever driver
    // SDL_VIDEODRIVER names: it would beat a hint of lower priority).  A
    // display that is named gets the window: SDL is given only the drivers
    // that reach it (after them it would go on to one whose window nobody
    // sees), and when none of them starts the start-up ends.
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool x11 = display_variable("DISPLAY"), wayland = display_variable("WAYLAND_DISPLAY");
    if (!x11 && !wayland) driver = "dummy";
    std::string drivers = driver && driver[0] ? driver : x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland";
    if (drivers == "dummy") {
        g_headless = 1;
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    } else if (!driver || !driver[0]) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!g_headless) display_failed(drivers.c_str(), video_start_failure(drivers));
        // The dummy driver needs no display: only SDL itself can fail here.
        host_tell(("SDL cannot be started: " + host_printable(SDL_GetError()) + ".").c_str(), 0);
        shell_exit(1);
    }
    shell_mark_main_thread();
    g_wake_event = SDL_RegisterEvents(1);
    if (g_wake_event == (Uint32)-1) g_wake_event = 0;
    g_host_hooks.fatal = shell_fatal_hook;
    g_host_hooks.start_failed = shell_start_failed_hook;
    g_host_hooks.program_failed = shell_program_failed_hook;
    g_host_hooks.save_failed = shell_save_failed_hook;

    // 1. The usable screen.
    int usable_w = 0, usable_h = 0;
    SDL_Rect usable;
    if (!g_headless && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        usable_w = usable.w;
        usable_h = usable.h;
    }

    // 2. The settings file: the application folder when writable, else the
    // local folder, which is made with the first setting saved there
    // (ini_set), so that a start refused later makes nothing.
    std::string app = host_app_dir();
    std::string settings_dir = writable_dir(app.c_str()) ? app : local_dir();
    std::string ini = host_path_join(settings_dir, "Moxel64.ini");
    if (ini.size() >= sizeof g_ini) {
        host_tell(("the settings path is too long: " + host_printable(ini.c_str())).c_str(), 0);
        shell_exit(1);
    }
    snprintf(g_ini, sizeof g_ini, "%s", ini.c_str());
    ini_remove_stale_temporaries();
    if (const char* problem = ini_problem()) {
        host_tell(("The settings file " + host_printable(ini.c_str()) + " is not used: " + problem + ".").c_str(), 0);
    }

    // 4. The game folder, or the built-in game files.
    if (args.game_dir && args.game_dir[0]) {
        struct stat st;
        std::string problem;
        if (stat(args.game_dir, &st) != 0)
            problem = errno == ENOENT ? "does not exist" : std::string("cannot be read: ") + strerror(errno);
        else if (!S_ISDIR(st.st_mode))
            problem = "is a file, not a folder";
        if (!problem.empty()) {
            alert(("The game folder " + host_printable(args.game_dir) + " " + problem + ".").c_str());
            shell_exit(1);
        }
    }
    std::string game = find_game_folder(args);
    size_t pack_size;
    const uint8_t* pack = args.game_dir ? nullptr : host_game_pack(&pack_size);
    bool built_in = !args.game_dir && (pack || host_game_pack_problem());
    if (built_in) {
        const char* damage = pack ? vfs_check_pack(pack, pack_size) : nullptr;
        if (damage || !pack) {
            std::string text = "The built-in game files " + host_printable(host_game_pack_path()) +
                               (pack ? " are damaged: " : " cannot be used: ") +
                               (pack ? damage : host_game_pack_problem()) + ".";
            alert(text.c_str());
            shell_exit(1);
        }
    } else if (const char* problem = game.empty() ? "--game-dir names no folder." : game_check_dir(game.c_str())) {
        // The system's sentence, then what is missing or cannot be used.
        alert((std::string(kNoGameFolder) + "\n" + problem).c_str());
        shell_exit(1);
    }

    // 5. The user folder, never the folder of the settings file.  It is made
    // when the game starts: a start-up that fails leaves nothing behind.
    std::string user;
    if (args.user_dir && !args.user_dir[0]) {
        alert("The user folder cannot be used: --user-dir names no folder.");
        shell_exit(1);
    }
    if (args.user_dir) user = args.user_dir;
    else if (!user_dir_problem(host_path_join(app, "Save"))) user = host_path_join(app, "Save");
    else user = local_dir();
    if (same_folder(user, settings_dir)) user = host_path_join(user, "Save");
    if (const char* problem = user_dir_problem(user)) {
        std::string text = "The user folder " + host_printable(user.c_str()) + " cannot be used: " + problem + ".";
        alert(text.c_str());
        shell_exit(1);
    }

    // 6. Display settings; the options hold for this run only.
    char v[16];
    g_crt_on = ini_get("video", "crt", v, sizeof v) && atoi(v) != 0 ? 1 : 0;
    g_aspect43 = ini_get("video", "aspect43", v, sizeof v) && atoi(v) == 0 ? 0 : 1;
    if (args.crt >= 0) g_crt_on = args.crt;
    if (args.aspect >= 0) g_aspect43 = args.aspect;

    // 8. The folders.
    if (game.size() >= sizeof g_game_dir || user.size() >= sizeof g_user_dir) {
        fprintf(stderr, "moxel64: a folder path is too long\n");
        shell_exit(1);
    }
    snprintf(g_game_dir, sizeof g_game_dir, "%s", built_in ? "" : game.c_str());
    snprintf(g_user_dir, sizeof g_user_dir, "%s", user.c_str());
    g_opt.game_dir = g_game_dir;
    g_opt.user_dir = g_user_dir;

    // 9. Log level and the start-up lines.  The level is set before the
    // sound and game threads start, so that all of them follow it from their
    // first line (the game thread sets it again, from the same options).
    if (g_opt.verbose == 0 && g_logfile) g_opt.verbose = 1;
    host_log_level = (int)g_opt.verbose;
    if (g_opt.verbose) {
        host_log(("game folder: " + (g_game_dir[0] ? host_printable(g_game_dir) : std::string("(built in)"))).c_str());
        host_log(("user folder: " + host_printable(g_user_dir)).c_str());
        host_log(("settings: " + host_printable(g_ini)).c_str());
    }

    // 10, 12. The window.
    open_window(usable_w, usable_h);
    if (args.fullscreen) toggle_fullscreen();

    // 13, 14. Sound and the game thread.
    host_audio_start();
    start_game_thread();

    main_loop();
    // The game thread has ended and is joined, or it did not end within the
    // termination's wait and the process now ends under it.  That is safe:
    // from here on nothing it may still use is read but through a lock or an
    // atomic (the log and its level, the sound ring), nothing is freed
    // (shell_exit ends the process by _exit, so no static destructor runs
    // under it), and the sound device it never calls is closed by SDL, which
    // joins its own sound thread.
    join_game_thread(0);
    host_audio_stop();
    shell_exit(0);
}
