// The start-up sequence, run in a child process without a display: where the
// settings file and the user folder go, which game folder is found, the
// display settings and the log lines.  The game thread's work is replaced by
// a check that ends the child with status 0 when all is as expected, or, for
// the order of the threads from the start to the end, by a body of a test's
// own.  The ShellCommandLine tests run the program itself: its command line
// and its messages.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_output.h"
#include "host/host.h"
#include "app/ini.h"
#include "runtime/rt.h"
#include "tests/dos_test_util.h"
#include "tests/app/shell_fixture.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

std::string g_expect_game, g_expect_user, g_expect_ini;
int g_expect_crt, g_expect_aspect;

// The shell leaves the user folder to the launcher, which makes it once the
// game can start.
int check_state(const HostOptions* o) {
    bool ok = g_expect_game == o->game_dir && g_expect_user == o->user_dir && g_expect_ini == g_ini &&
              g_crt_on == g_expect_crt && g_aspect43 == g_expect_aspect && !host_is_dir(o->user_dir);
    if (!ok)
        fprintf(stderr, "game %s user %s ini %s crt %d aspect %d\n", o->game_dir, o->user_dir, g_ini, g_crt_on,
                g_aspect43);
    host_log_flush();
    _exit(ok ? 0 : 1);
}

class ShellStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        app_ = root_ + "/app";
        mkdir(app_.c_str(), 0755);
        host_game_pack_forget();  // looked up afresh in the application folder
    }
    void make_game(const std::string& dir) {
        std::string cmd = "mkdir -p '" + dir + "/BIN' && echo x > '" + dir + "/BIN/MXLS.EXE' && echo x > '" + dir +
                          "/MOXEL.QDX'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // A game folder whose CD image is a real one, with a film player, for
    // the launcher.
    void make_game_with_image(const std::string& dir) {
        make_game(dir);
        write_file(root_ + "/cd/FMV/PLAY.EXE", "MZ" + std::string(62, '\0'));
        write_file(root_ + "/cd/FMV/LOGO1.AVI", "x");
        ASSERT_TRUE(dostest::make_iso("genisoimage", root_ + "/cd", dir + "/MOXEL.QDX"));
    }
    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // What a child wrote to standard error and to the log.
    struct Ran {
        std::string err, log;
    };
    // The whole program in a child, to its end with `status`: SDL's dummy
    // sound device (whatever sound the machine has) with nothing in the sound
    // ring (the test process may have left sound in it), the game thread's
    // work `body`, `prepare` run first, the options `more` after the log.
    Ran run_to_the_end(int (*body)(const HostOptions*), const std::function<void()>& prepare,
                       const std::vector<std::string>& more, int status = 0) {
        body_ = body;
        const std::string log = root_ + "/log.txt", err = root_ + "/err.txt";
        std::vector<std::string> args = {"--log", log};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EXIT(
            {
                const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                dup2(fd, 2);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                host_audio_ring_reset(0);
                prepare();
                start(args);
            },
            testing::ExitedWithCode(status), "");
        return {read(err), read(log)};
    }
    // The same on a game folder of its own, to the end with status 0: the
    // log's text.
    std::string run_game_to_the_end(int (*body)(const HostOptions*), const std::function<void()>& prepare,
                                    const std::vector<std::string>& more = {}) {
        make_game(root_ + "/game");
        std::vector<std::string> args = {"--game-dir", root_ + "/game"};
        args.insert(args.end(), more.begin(), more.end());
        return run_to_the_end(body, prepare, args).log;
    }
    // What the start-up must hand the game: the game folder, the user folder
    // beside the application and the settings file there, default display.
    void expect_beside_the_application(const std::string& game) {
        g_expect_game = game;
        g_expect_user = app_ + "/Save";
        g_expect_ini = app_ + "/Moxel64.ini";
        g_expect_crt = 0;
        g_expect_aspect = 1;
    }
    std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs the start-up in this (child) process with the given arguments.
    // With `no_waits_`, a start-up that waits for anything by the clock (a
    // sleep of the host's) ends the child with status 98 at its first sleep.
    [[noreturn]] void start(std::vector<std::string> args) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        g_app_dir_override = app_.c_str();
        g_sink.game_body = body_;
        if (no_waits_) {
            g_host_hooks.sleep = [](uint32_t us) {
                fprintf(stderr, "the start-up sleeps %u us\n", (unsigned)us);
                _exit(98);
            };
        }
        // A start-up that blocks fails the test instead of hanging it; the
        // limit is far beyond what a start-up takes on a loaded machine.
        alarm(120);
        args.insert(args.begin(), "moxel64");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        app_main((int)args.size(), argv.data());
        _exit(99);
    }
    TempDir tmp_;
    const std::string& root_ = tmp_.path;
    std::string app_;
    int (*body_)(const HostOptions*) = check_state;
    bool no_waits_ = false;
};

TEST_F(ShellStartTest, FoldersBesideTheApplicationAndDisplaySettings) {
    make_game(app_ + "/GAMEDATA");
    write(app_ + "/Moxel64.ini", "[video]\ncrt=1\naspect43=0\n");
    g_expect_game = app_ + "/GAMEDATA";
    g_expect_user = app_ + "/Save";
    g_expect_ini = app_ + "/Moxel64.ini";
    g_expect_crt = 1;
    g_expect_aspect = 1;  // --aspect 4:3 wins for this run
    EXPECT_EXIT(start({"--aspect", "4:3", "--log", root_ + "/log.txt"}), testing::ExitedWithCode(0), "");
    EXPECT_EQ(read(app_ + "/Moxel64.ini"), "[video]\ncrt=1\naspect43=0\n");  // the file keeps its 0
    std::string lines = "game folder: " + g_expect_game + "\nuser folder: " + g_expect_user + "\nsettings: " +
                        g_expect_ini + "\n";
    EXPECT_EQ(read(root_ + "/log.txt").substr(0, lines.size()), lines);
}

TEST_F(ShellStartTest, FolderFromTheSettingsFileAndGivenUserFolder) {
    make_game(root_ + "/elsewhere");
    write(app_ + "/Moxel64.ini", "[game]\nfolder=" + root_ + "/elsewhere\n[video]\ncrt=0\n");
    g_expect_game = root_ + "/elsewhere";
    g_expect_user = root_ + "/mine/deep";
    g_expect_ini = app_ + "/Moxel64.ini";
    g_expect_crt = 1;  // --crt on
    g_expect_aspect = 0;
    EXPECT_EXIT(start({"--crt", "on", "--aspect", "square", "--user-dir", root_ + "/mine/deep"}),
                testing::ExitedWithCode(0), "");
}

TEST_F(ShellStartTest, ReferencesFolderOfAParent) {
    make_game(root_ + "/_references/DOS");
    expect_beside_the_application(root_ + "/_references/DOS");
    EXPECT_EXIT(start({}), testing::ExitedWithCode(0), "");
}

TEST_F(ShellStartTest, SettingsFileStaysOutOfTheUserFolder) {
    // An application folder that cannot be written: both go to the local
    // folder, and the user folder becomes a folder of its own inside it,
    // also where --user-dir names the local folder by another path, before
    // either is made.
    make_game(root_ + "/game");
    app_ = "/proc/moxel64-not-writable";
    g_expect_game = root_ + "/game";
    g_expect_ini = root_ + "/xdg/Moxel64/Moxel64.ini";
    g_expect_crt = 0;
    g_expect_aspect = 1;
    g_expect_user = root_ + "/xdg/Moxel64/Save";
    EXPECT_EXIT(start({"--game-dir", root_ + "/game"}), testing::ExitedWithCode(0), "");
    const std::string other = root_ + "/./xdg//Moxel64/";
    g_expect_user = other + "Save";
    EXPECT_EXIT(start({"--game-dir", root_ + "/game", "--user-dir", other}), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/xdg"));
}

// With the application folder not writable, the settings file and the user
// folder go to the local folder ($XDG_DATA_HOME/Moxel64, the user folder
// its Save), of which a start makes nothing before the game can start: one
// refused for a missing game folder, for a --start program that cannot be
// run, or because another program runs on the home folder, which holds the
// user folder, makes nothing anywhere.  (The user folder is made as the game
// starts, the settings folder with the first setting saved: IniTest.)
TEST_F(ShellStartTest, ARefusedStartMakesNoFolder) {
    const std::string game = root_ + "/game", local = root_ + "/xdg";
    ASSERT_NO_FATAL_FAILURE(make_game_with_image(game));
    app_ = "/proc/moxel64-not-writable";
    const std::string home = root_;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> prepare;
        std::string told;  // what standard error holds
    } cases[] = {
        {"no game folder", {"--game-dir", root_ + "/nowhere"}, [] {},
         "The game folder " + root_ + "/nowhere does not exist."},
        {"a --start program that cannot be run", {"--game-dir", game, "--start", "C:\\NOPE.EXE"}, [] {},
         "The program C:\\NOPE.EXE given with --start cannot be run"},
        {"another program on the home folder", {"--game-dir", game},
         [&] {
             static HostUserFolderHold other;
             if (!host_user_folder_take(home.c_str(), nullptr, &other).empty()) _exit(97);
         },
         "The user folder " + local + "/Moxel64/Save is in use by another program started on "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = run_to_the_end(game_main, c.prepare, c.args, 1);
        EXPECT_NE(ran.err.find(c.told), std::string::npos) << ran.err;
        EXPECT_FALSE(std::filesystem::exists(local));
    }
}

// A regular expression that matches the text as it is.
std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

// A remembered game folder is found as the user means it: behind a
// byte-order mark, with blanks after the path.  A settings file that cannot
// be read is named with the reason.
TEST_F(ShellStartTest, RememberedFolderAsTheUserMeansItAndAnUnreadableSettingsFile) {
    make_game(root_ + "/kept");
    expect_beside_the_application(root_ + "/kept");
    for (const std::string& text : {"\xEF\xBB\xBF[game]\nfolder=" + root_ + "/kept\n",
                                    "[game]\nfolder=" + root_ + "/kept  \t\n"}) {
        write(app_ + "/Moxel64.ini", text);
        EXPECT_EXIT(start({}), testing::ExitedWithCode(0), "") << text;
    }
    write(app_ + "/Moxel64.ini", "[game]\nfolder=" + root_ + "/kept\n" + std::string(1 << 20, ';'));
    EXPECT_EXIT(start({"--game-dir", root_ + "/kept"}), testing::ExitedWithCode(0),
                literal("The settings file " + app_ + "/Moxel64.ini is not used: it is larger than 1 MB."));
}

TEST_F(ShellStartTest, MissingGameFolderEndsWithStatus1) {
    EXPECT_EXIT(start({}), testing::ExitedWithCode(1), "Start moxel64 with --game-dir");
    const std::string both = "BIN/MXLS.EXE and the CD image MOXEL.QDX were not both found in the game folder.\n";
    EXPECT_EXIT(start({"--game-dir", root_}), testing::ExitedWithCode(1),
                literal(both + "Neither BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + root_ + "."));
    make_game(root_ + "/game");
    unlink((root_ + "/game/MOXEL.QDX").c_str());
    EXPECT_EXIT(start({"--game-dir", root_ + "/game"}), testing::ExitedWithCode(1),
                literal(both + "The CD image MOXEL.QDX was not found in " + root_ + "/game."));
    make_game(root_ + "/game");
    unlink((root_ + "/game/BIN/MXLS.EXE").c_str());
    EXPECT_EXIT(start({"--game-dir", root_ + "/game"}), testing::ExitedWithCode(1),
                literal(both + "BIN\\MXLS.EXE was not found in " + root_ + "/game."));
    EXPECT_EXIT(start({"--game-dir", ""}), testing::ExitedWithCode(1), literal(both + "--game-dir names no folder."));
}

void replace_with_fifo(const std::string& path) {
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

// Each odd game or user folder ends the start-up at once with status 1 and a
// message naming the file and the reason; no Save folder is left behind.
// At once: nothing blocks (a named pipe is never opened to wait for a
// writer) and nothing waits by the clock (no sleep).
TEST_F(ShellStartTest, OddFoldersAreNamedWithTheReason) {
    const std::string game = root_ + "/game";
    no_waits_ = true;
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"image is a named pipe", [&] { replace_with_fifo(game + "/MOXEL.QDX"); },
         {"--game-dir", game},
         "The CD image " + game + "/MOXEL.QDX cannot be used: not a regular file (a named pipe)."},
        {"program is a named pipe", [&] { replace_with_fifo(game + "/BIN/MXLS.EXE"); },
         {"--game-dir", game},
         game + "/BIN/MXLS.EXE cannot be used: not a regular file (a named pipe)."},
        {"program is a folder",
         [&] {
             unlink((game + "/BIN/MXLS.EXE").c_str());
             mkdir((game + "/BIN/MXLS.EXE").c_str(), 0755);
         },
         {"--game-dir", game},
         game + "/BIN/MXLS.EXE cannot be used: a folder, not a file."},
        {"pack is damaged", [&] { write(app_ + "/moxelgame.pak", "MXLPAK02 and nothing else"); },
         {},
         "The built-in game files " + app_ + "/moxelgame.pak are damaged: wrong magic."},
        {"pack is a named pipe", [&] { mkfifo((app_ + "/moxelgame.pak").c_str(), 0644); },
         {},
         "The built-in game files " + app_ + "/moxelgame.pak cannot be used: not a regular file."},
        {"user folder is a file", [&] { write(root_ + "/file", "x"); },
         {"--game-dir", game, "--user-dir", root_ + "/file"},
         "The user folder " + root_ + "/file cannot be used: it is a file, not a folder."},
        {"user folder below a file", [&] { write(root_ + "/file", "x"); },
         {"--game-dir", game, "--user-dir", root_ + "/file/sub"},
         "The user folder " + root_ + "/file/sub cannot be used: a part of its path is a file, not a folder."},
        {"user folder is a link loop", [&] { symlink((root_ + "/loop").c_str(), (root_ + "/loop").c_str()); },
         {"--game-dir", game, "--user-dir", root_ + "/loop"},
         "The user folder " + root_ + "/loop cannot be used: it is a symbolic link that loops."},
        {"game folder missing", [] {},
         {"--game-dir", root_ + "/nowhere"},
         "The game folder " + root_ + "/nowhere does not exist."},
        {"game folder is a file", [&] { write(root_ + "/file", "x"); },
         {"--game-dir", root_ + "/file"},
         "The game folder " + root_ + "/file is a file, not a folder."},
        {"user folder given empty", [] {},
         {"--game-dir", game, "--user-dir", ""},
         "The user folder cannot be used: --user-dir names no folder."},
        {"user folder cannot be made", [] {},
         {"--game-dir", game, "--user-dir", "/proc/moxel64-user"},
         "The user folder /proc/moxel64-user cannot be used: it does not exist and cannot be created ("},
        {"user folder below a folder that cannot be made", [] {},
         {"--game-dir", game, "--user-dir", "/proc/moxel64-none/x/"},
         "The user folder /proc/moxel64-none/x/ cannot be used: /proc/moxel64-none does not exist and cannot be "
         "created ("},
        {"user folder not writable", [] {},
         {"--game-dir", game, "--user-dir", "/proc"},
         "The user folder /proc cannot be used: it cannot be written to ("},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(game);
        std::filesystem::remove(app_ + "/moxelgame.pak");
        std::filesystem::remove(root_ + "/file");
        std::filesystem::remove(root_ + "/loop");
        make_game(game);
        c.setup();
        EXPECT_EXIT(start(c.args), testing::ExitedWithCode(1), literal(c.message)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(app_ + "/Save")) << c.what;
    }
}

// A --start command that names no program the system has: the launcher
// tells the user and the application ends with status 1, before the user
// folder is made.
TEST_F(ShellStartTest, StartCommandWithoutAProgramEndsWithStatus1) {
    std::string game = root_ + "/game";
    ASSERT_NO_FATAL_FAILURE(make_game_with_image(game));
    body_ = game_main;
    EXPECT_EXIT(start({"--game-dir", game, "--start", "C:/GAMES/NOPE.EXE /x"}), testing::ExitedWithCode(1),
                "The program C:\\\\GAMES\\\\NOPE.EXE given with --start cannot be run");
    EXPECT_FALSE(std::filesystem::exists(app_ + "/Save"));
}

// The launcher's program (a stand-in here) ends on one of its error exits
// after a save that failed: what it wrote, the save and the file it opened
// last are all that reaches standard error (the save also as it failed,
// once: without a window there is no alert) and the application ends with
// status 4; a normal end, whatever its code, ends with 0.
int g_stand_in_error;
std::string g_stand_in_opened, g_stand_in_save;
int stand_in_game(const ModuleDescriptor*, const char*, const char*) {
    host_save_failed(g_stand_in_save.c_str());
    rt_exit_error = g_stand_in_error;
    rt_exit_console = "Cannot size file SND\\VOICE1.BNK.\r\n";
    rt_exit_opened = {g_stand_in_opened};
    return 1;
}

TEST_F(ShellStartTest, GameErrorExitEndsWithStatus4AndItsMessage) {
    std::string game = root_ + "/game";
    ASSERT_NO_FATAL_FAILURE(make_game_with_image(game));
    body_ = game_main;
    auto saved = g_rt_hooks.run_module;
    g_rt_hooks.run_module = stand_in_game;
    g_stand_in_error = 1;
    g_stand_in_opened = game + "/MOXEL.CFG";
    g_stand_in_save = "The file C:\\MOXEL.CFG (" + game + "/MOXEL.CFG) could not be saved: Disk quota exceeded.";
    const Ran ran = run_to_the_end(game_main, [] {}, {"--game-dir", game, "--no-intro"}, 4);
    EXPECT_EQ(ran.err, "moxel64: " + g_stand_in_save +
                           "\nmoxel64: C:\\BIN\\MXLS.EXE ended on an error (exit code 1):\n"
                           "Cannot size file SND\\VOICE1.BNK.\nSaves that failed:\n  " + g_stand_in_save +
                           "\nFiles it opened last, the newest last:\n  " + game + "/MOXEL.CFG\n");
    g_stand_in_error = 0;
    run_to_the_end(game_main, [] {}, {"--game-dir", game, "--no-intro"});
    g_rt_hooks.run_module = saved;
}

// ---------------------------------------------------------------------------
// The threads from the start to the end: the whole start-up, main loop and
// end in the child, without a window, on SDL's dummy sound device, the game
// thread's work a test body.  Holds in the sound output and on the game
// thread order the threads as a busy machine may; each waits only for what
// another thread does (the fixture's alarm ends a child that hangs).

std::atomic<int> g_fills{0};
std::atomic<bool> g_released{false};
std::atomic<pid_t> g_body_thread{0};

// Sound the device takes in two buffers and a bit, and then runs out: its
// third buffer is an underrun, which the log tells at level 2.
void queue_sound_that_runs_out() {
    const std::vector<int16_t> frames(2 * (AUDIO_PRIME_FRAMES + AUDIO_BUFFER_FRAMES - 1), 0);
    host_audio_push(frames.data(), (int)(frames.size() / 2));
}

// The start-up is held once the device plays until it has begun its fourth
// buffer: the underrun of the third one is behind it.
void hold_start_for_four_buffers(int step) {
    if (step == HOST_AUDIO_FILL) g_fills++;
    if (step == HOST_AUDIO_STARTED)
        while (g_fills < 4) usleep(1000);
}

int body_ends_at_once(const HostOptions*) { return 0; }

// The sound output's lines follow the log level from its first buffer on:
// the level is set before the sound starts.
TEST_F(ShellStartTest, SoundLinesFollowTheLogLevelFromTheStart) {
    const std::string text = run_game_to_the_end(
        body_ends_at_once,
        [] {
            queue_sound_that_runs_out();
            g_host_hooks.audio = hold_start_for_four_buffers;
        },
        {"--verbose", "2"});
    EXPECT_NE(text.find("\nsound: underrun "), std::string::npos) << text;
    EXPECT_NE(text.find("\nsound: 1 underruns\n"), std::string::npos) << text;
}

// On its way out, after its body, the game thread still does work of its
// own (a thread-local's clean-up here, held 1 s): the program's end waits
// for it before the sound output stops, whose line is the log's last.
struct LastWork {
    ~LastWork() {
        usleep(1000000);
        host_log("game thread: last work done");
    }
};
thread_local LastWork t_last_work;

int body_with_last_work(const HostOptions*) {
    (void)&t_last_work;  // made on this thread, so cleaned up at its end
    return 0;
}

TEST_F(ShellStartTest, GameThreadEndsBeforeTheSoundStops) {
    const std::string text = run_game_to_the_end(body_with_last_work, [] {}),
                      end = "game thread: last work done\nsound: 0 underruns\n";
    EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) << text;
}

// A game thread that does not end within the termination's wait: it sees
// the quit and is held until the end has begun to stop the sound output; by
// then it is detached, and the sound output waits until it has ended.  The
// program ends with status 0.
std::atomic<pthread_t> g_body_pthread{};

int body_held_past_the_wait(const HostOptions*) {
    g_body_thread = (pid_t)syscall(SYS_gettid);
    g_body_pthread = pthread_self();
    kill(getpid(), SIGTERM);  // the quit, as from the desktop
    while (!host_should_quit()) usleep(1000);
    host_log("game thread: held");
    while (!g_released) usleep(1000);
    return 0;
}

void release_the_game_thread_at_the_end(int step) {
    if (step != HOST_AUDIO_STOPPING) return;
    // The thread is held still: its attributes tell whether it is detached.
    pthread_attr_t attr;
    int state = -1;
    if (pthread_getattr_np(g_body_pthread.load(), &attr) == 0) {
        pthread_attr_getdetachstate(&attr, &state);
        pthread_attr_destroy(&attr);
    }
    host_log(state == PTHREAD_CREATE_DETACHED ? "game thread: detached" : "game thread: not detached");
    g_released = true;
    const std::string task = "/proc/self/task/" + std::to_string(g_body_thread.load());
    while (access(task.c_str(), F_OK) == 0) usleep(1000);
    host_log("game thread: ended");
}

TEST_F(ShellStartTest, GameThreadLeftRunningIsDetached) {
    const std::string text =
        run_game_to_the_end(body_held_past_the_wait, [] { g_host_hooks.audio = release_the_game_thread_at_the_end; });
    EXPECT_NE(text.find("game thread: held\ngame thread: detached\ngame thread: ended\nsound: 0 underruns\n"),
              std::string::npos)
        << text;
}

// An application folder of a forging name: standard error and the log name
// the settings file on the message's one line, where its path is too long
// (the start-up ends with status 1) and where the file is not used.
TEST_F(ShellStartTest, TheSettingsFileIsNamedOnItsLine) {
    const std::string folder = root_ + "/" + kForgingName, shown = root_ + "/" + kForgingNameShown;
    std::string deep;
    for (char c : {'a', 'b', 'c', 'd'}) deep += "/" + std::string(250, c);
    make_game(root_ + "/game");
    struct {
        std::string app, message;
        int status;
    } cases[] = {
        {folder + deep, "the settings path is too long: " + shown + deep + "/Moxel64.ini", 1},
        {folder, "The settings file " + shown + "/Moxel64.ini is not used: it is larger than 1 MB.", 0},
    };
    std::filesystem::create_directories(folder + deep);
    write(folder + "/Moxel64.ini", std::string((1 << 20) + 1, ';'));
    for (const auto& c : cases) {
        app_ = c.app;
        const Ran ran = run_to_the_end(body_ends_at_once, [] {}, {"--game-dir", root_ + "/game"}, c.status);
        EXPECT_EQ(ran.err, "moxel64: " + c.message + "\n");
        EXPECT_EQ(ran.log.substr(0, c.message.size() + 1), c.message + "\n") << ran.log;
    }
}

// The program itself: --help prints the usage and ends with 0; a wrong
// option says what is wrong, shows the usage on standard error and ends
// with 2.
TEST(ShellCommandLine, HelpAndErrors) {
    const std::string exe = std::string(MOXEL64_BINARY_DIR) + "/moxel64";
    std::string help = run_output("'" + exe + "' --help 2>/dev/null; echo status $?");
    EXPECT_EQ(help.rfind("usage: moxel64 ", 0), 0u) << help;
    EXPECT_NE(help.find("\nstatus 0\n"), std::string::npos) << help;
    struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--crt maybe", "moxel64: --crt maybe: expected on or off\nusage: moxel64 "},
        {"--aspect bogus", "moxel64: --aspect bogus: expected 4:3 or square\nusage: moxel64 "},
        {"--verbose 99", "moxel64: --verbose 99: the log level is a number from 0 to 3\nusage: moxel64 "},
        {"--no-intro --bogus", "moxel64: unknown option --bogus\nusage: moxel64 "},
        {"--game-dir", "moxel64: --game-dir needs a value\nusage: moxel64 "},
        {"--log /nonexistent-dir/log.txt",
         "moxel64: --log /nonexistent-dir/log.txt: the log file cannot be written (No such file or directory)\n"
         "usage: moxel64 "},
        {"--log ''", "moxel64: --log : the log file cannot be written (it names no file)\nusage: moxel64 "},
    };
    for (const auto& c : cases) {
        std::string out = run_output("'" + exe + "' " + c.args + " 2>&1 >/dev/null; echo status $?");
        EXPECT_EQ(out.rfind(c.message, 0), 0u) << c.args << ": " << out;
        EXPECT_NE(out.find("\nstatus 2\n"), std::string::npos) << c.args << ": " << out;
    }
}

// Text from outside (a path, an option's value) never forges a line,
// steers the terminal or reorders what is shown: its line breaks, its C1
// and bidirectional controls and its line separators, well-formed UTF-8 as
// the last are, reach standard error and the log escaped, on the line of
// the message that names them; nothing else is written.
TEST(ShellCommandLine, OutsideTextIsEscaped) {
    const std::string exe = std::string(MOXEL64_BINARY_DIR) + "/moxel64";
    TempDir dir;
    const std::string log = dir / "log.txt", usage = kUsage;
    const std::string& raw = kForgingName;
    const std::string& shown = kForgingNameShown;
    const std::string game = dir / raw, user = dir / ("user" + raw);
    std::filesystem::create_directories(game);
    write_file(user, "a file, not a folder");
    struct {
        std::vector<std::string> args;
        std::string err;     // all of standard error
        std::string logged;  // the log's text, when there is one
    } cases[] = {
        {{"--game-dir", "/nonexistent/" + raw, "--log", log},
         "moxel64: The game folder /nonexistent/" + shown + " does not exist.\n",
         "alert: The game folder /nonexistent/" + shown + " does not exist.\n"},
        {{"--game-dir", game, "--log", log},
         "moxel64: BIN/MXLS.EXE and the CD image MOXEL.QDX were not both found in the game folder.\nNeither "
         "BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + dir.path + "/" + shown + ".\n",
         "alert: BIN/MXLS.EXE and the CD image MOXEL.QDX were not both found in the game folder.\\nNeither "
         "BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + dir.path + "/" + shown + ".\n"},
        {{"--game-dir", MOXEL64_BINARY_DIR "/demo-game", "--user-dir", user, "--log", log},
         "moxel64: The user folder " + dir.path + "/user" + shown + " cannot be used: it is a file, not a folder.\n",
         "alert: The user folder " + dir.path + "/user" + shown + " cannot be used: it is a file, not a folder.\n"},
        {{"--game-dir", MOXEL64_BINARY_DIR "/demo-game", "--user-dir", "/proc/" + raw + "/x"},
         "moxel64: The user folder /proc/" + shown + "/x cannot be used: /proc/" + shown +
             " does not exist and cannot be created (No such file or directory).\n",
         ""},
        {{"--crt", raw}, "moxel64: --crt " + shown + ": expected on or off\n" + usage, ""},
        {{"--" + raw}, "moxel64: unknown option --" + shown + "\n" + usage, ""},
        {{"--game-dir", "/\xe2\x81\xa6" + std::string(1000, 'x')},
         "moxel64: the folder path is too long: /\\xe2\\x81\\xa6" + std::string(56, 'x') + "...\n" + usage, ""},
    };
    for (const auto& c : cases) {
        std::remove(log.c_str());
        std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + exe + "'";
        for (const std::string& arg : c.args) command += " '" + arg + "'";
        const std::string out = run_output(command + " 2>&1 >/dev/null");
        EXPECT_EQ(out, c.err);
        if (!c.logged.empty()) {
            EXPECT_EQ(read_file(log), c.logged);
        }
    }
}

// Started with standard input, output or error closed, in any mix, the
// program gives none of them a file of its own: the log is whole, as it is
// with all three open, and whichever of them is open gets what it gets then
// (standard error the message of the film player's error exit).
TEST(ShellCommandLine, ClosedStandardDescriptorsGetNoFileOfTheProgram) {
    const std::string exe = std::string(MOXEL64_BINARY_DIR) + "/moxel64";
    TempDir dir;
    const std::string log = dir / "log.txt", err = dir / "err.txt";
    auto run = [&](const std::string& closed) {
        std::remove(log.c_str());
        std::remove(err.c_str());
        std::string redirections;
        for (char fd : std::string("012"))
            redirections += closed.find(fd) != std::string::npos ? std::string(" ") + fd + ">&-"
                            : fd == '2'                          ? " 2>'" + err + "'"
                                                                 : "";
        return run_output("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + exe + "' --game-dir '" +
                          MOXEL64_BINARY_DIR "/demo-game' --user-dir '" + dir.path + "/user' --start " +
                          "'D:\\FMV\\PLAY.EXE' --log '" + log + "'" + redirections + "; echo status $?");
    };
    ASSERT_EQ(run(""), "status 4\n");
    const std::string whole_log = read_file(log), whole_err = read_file(err);
    ASSERT_EQ(whole_err.rfind("moxel64: D:\\FMV\\PLAY.EXE ended on an error", 0), 0u) << whole_err;
    for (const char* closed : {"0", "1", "2", "01", "02", "12", "012"}) {
        SCOPED_TRACE(std::string("closed: ") + closed);
        EXPECT_EQ(run(closed), "status 4\n");
        EXPECT_EQ(read_file(log), whole_log);
        if (!strchr(closed, '2')) {
            EXPECT_EQ(read_file(err), whole_err);
        }
    }
}

// The program started without a window with `args`, its standard output on
// /dev/null and its standard error into the file `err`, or, for an empty
// `err`, on a pipe whose reader has ended already (its output piped into
// head, a launcher's logger gone).  It gets SIGPIPE at its default action,
// whatever the test process has.  Its pid, or -1.
pid_t start_program(const std::vector<std::string>& args, const std::string& err) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; e++) {
        const std::string var = *e, name = var.substr(0, var.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "SDL_AUDIODRIVER")
            env.push_back(var);
    }
    std::vector<std::string> words = {std::string(MOXEL64_BINARY_DIR) + "/moxel64"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    if (err.empty()) {
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
        close(pipe_ends[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err.empty()) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    else posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &pipe_signal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    return pid;
}

// How the program `pid` ended: "status N" or "signal N"; killed after a
// minute ("did not end").
std::string program_end(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 6000; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status));
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return "did not end";
}

// With standard error on a pipe whose reader has ended, each write there
// fails, and the program goes on as it would have otherwise: it ends with
// the same status, and its log is the same, the alert's line in it (a
// missing game folder, status 1; the film player's error exit, status 4);
// a film the player gives up on is said in the log and the game starts,
// and a quit then ends the program with status 0.
TEST(ShellCommandLine, AStandardErrorWhoseReaderHasEndedEndsNothing) {
    TempDir dir;
    const std::string log = dir / "log.txt", err = dir / "err.txt", user = dir / "user";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string status, alert;  // its end, the alert's line in the log
    } cases[] = {
        {"a missing game folder", {"--game-dir", dir / "nowhere"}, "status 1",
         "alert: The game folder " + dir / "nowhere" + " does not exist.\n"},
        {"the film player's error exit",
         {"--game-dir", MOXEL64_BINARY_DIR "/demo-game", "--user-dir", user, "--start", "D:\\FMV\\PLAY.EXE"},
         "status 4", "alert: D:\\FMV\\PLAY.EXE ended on an error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--log", log});
        std::string logs[2];
        for (const bool closed : {false, true}) {
            std::remove(log.c_str());
            const pid_t pid = start_program(args, closed ? "" : err);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(program_end(pid), c.status) << (closed ? "on the pipe" : "on a file");
            logs[closed] = read_file(log);
        }
        EXPECT_NE(logs[0].find(c.alert), std::string::npos) << logs[0];
        EXPECT_EQ(logs[1], logs[0]);
    }
    // The intro's first film damaged in a copy of the generated folder: no
    // RIFF file.
    const std::string game = dir / "game";
    std::filesystem::copy(MOXEL64_BINARY_DIR "/demo-game", game, std::filesystem::copy_options::recursive);
    std::string image = read_file(game + "/MOXEL.QDX");
    const size_t film = image.find(read_file(MOXEL64_BINARY_DIR "/demo-game.cd/FMV/LOGO1.AVI").substr(0, 2048));
    ASSERT_NE(film, std::string::npos);
    image.replace(film, 4, "XXXX");
    write_file(game + "/MOXEL.QDX", image);
    std::remove(log.c_str());
    const pid_t pid = start_program({"--game-dir", game, "--user-dir", user, "--log", log}, "");
    ASSERT_GT(pid, 0);
    const std::string gave_up =
        "The film player gave up on the film D:\\FMV\\LOGO1.AVI (exit code 1); the game goes on without it.\n";
    for (int i = 0; i < 3000 && read_file(log).find(gave_up) == std::string::npos; i++) {
        siginfo_t ended{};
        if (waitid(P_PID, (id_t)pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) break;
        usleep(10000);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(program_end(pid), "status 0");
    EXPECT_NE(read_file(log).find(gave_up), std::string::npos) << read_file(log);
}

// Runs the program without a window on a copy of the generated game folder
// at `game`, damaged by `damage`, with the options `more` (quoted for the
// shell) after the folders: what it writes to standard error, then a line
// "status N".
std::string run_on_damaged_copy(const std::string& game, const std::string& user,
                                const std::function<void()>& damage, const std::string& more = "") {
    const std::string exe = std::string(MOXEL64_BINARY_DIR) + "/moxel64";
    std::filesystem::remove_all(game);
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(std::filesystem::path(game).parent_path());
    std::filesystem::copy(MOXEL64_BINARY_DIR "/demo-game", game, std::filesystem::copy_options::recursive);
    damage();
    return run_output("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" + exe + "' --game-dir '" + game +
                      "' --user-dir '" + user + "' --no-intro " + more + " 2>&1 >/dev/null; echo status $?");
}

void cut_in_half(const std::string& file) {
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

// The whole program on damaged copies of the generated game folder: the
// game's own message reaches standard error with the files it opened last,
// where the damaged one is last, and the program ends with status 4; a CD
// image cut short in the films stops the start with status 1, and so does
// one that holds its whole volume but whose entry of the film player places
// it past the end (named as damaged, not cut short).
TEST(ShellCommandLine, DamagedFilesOfTheGeneratedFolder) {
    TempDir dir;
    const std::string game = dir / "game", user = dir / "user", head = "moxel64: C:\\BIN\\MXLS.EXE ended on an error";
    struct {
        const char* what;
        std::function<void()> damage;
        std::string begins, holds;  // what standard error begins with and holds
        int status;
    } cases[] = {
        {"a sample bank missing", [&] { std::filesystem::remove(game + "/SND/VOICE1.BNK"); },
         head + " (exit code 1):\nCannot size file SND\\VOICE1.BNK.\nstatus 4\n", "", 4},
        {"the sprites cut short", [&] { cut_in_half(game + "/GFX/SPRITES.DAT"); },
         head + " (exit code 1):\nPacked file damaged: ",
         "\n  " + game + "/GFX/SPRITES.DAT\nstatus 4\n", 4},
        {"a damaged setup file", [&] { write_file(user + "/MOXEL.CFG", std::string(4824, 'Z')); },
         head + " (exit code 1):\nCannot size file SND\\ZZZZZZZZ.BNK.\nFiles it opened last, the newest last:\n  " +
             user + "/MOXEL.CFG\nstatus 4\n",
         "", 4},
        {"the CD image cut short", [&] { cut_in_half(game + "/MOXEL.QDX"); },
         "moxel64: The CD image " + game + "/MOXEL.QDX is cut short: it ends at byte ", ", but D:\\FMV\\", 1},
        {"the player's directory entry damaged",
         [&] {
             std::string image = read_file(game + "/MOXEL.QDX");
             ASSERT_TRUE(dostest::set_iso_record_field(image, "PLAY.EXE;1", 10, 100000000));
             write_file(game + "/MOXEL.QDX", image);
         },
         "moxel64: The directory entry of D:\\FMV\\PLAY.EXE in the CD image " + game +
             "/MOXEL.QDX is damaged: it gives the file 100000000 bytes from sector ",
         "but the image's volume ends at byte " + std::to_string(std::filesystem::file_size(
                                                      MOXEL64_BINARY_DIR "/demo-game/MOXEL.QDX")) +
             ". Make the image again from the CD.\n",
         1},
    };
    for (const auto& c : cases) {
        const std::string out = run_on_damaged_copy(game, user, c.damage);
        EXPECT_EQ(out.rfind(c.begins, 0), 0u) << c.what << ": " << out;
        EXPECT_NE(out.find(c.holds), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(out.find("\nstatus " + std::to_string(c.status) + "\n"), std::string::npos) << c.what << ": " << out;
    }
}

// The whole program on a copy of the generated game folder in a folder of
// a forging name, with a user folder of such a name: the log names both
// folders escaped, and the messages of a game's error exit on a damaged
// setup file in the user folder, of a CD image cut short and of one without
// the film player (which stops the start) reach standard error and the log
// (as the alert's line) with the paths escaped on the lines that name them.
TEST(ShellCommandLine, FoldersOfOutsideNamesAreNamedOnTheirLines) {
    TempDir dir;
    const std::string game = dir / ("game" + kForgingName), user = dir / ("user" + kForgingName),
                      shown_game = dir.path + "/game" + kForgingNameShown,
                      shown_user = dir.path + "/user" + kForgingNameShown, log = dir / "log.txt";
    const std::string exit_error =
        "C:\\BIN\\MXLS.EXE ended on an error (exit code 1):\nCannot size file SND\\ZZZZZZZZ.BNK.\nFiles it opened "
        "last, the newest last:\n  " + shown_user + "/MOXEL.CFG";
    const std::string cut = "The CD image " + shown_game + "/MOXEL.QDX is cut short: it ends at byte ",
                      no_player = "The film player D:\\FMV\\PLAY.EXE in the CD image " + shown_game +
                                  "/MOXEL.QDX cannot be run: the folder D:\\FMV holds no file PLAY.EXE. Make the "
                                  "image again from the CD.";
    auto image_without_player = [&] {
        write_file(dir / "cd/FMV/LOGO1.AVI", "x");
        ASSERT_TRUE(dostest::make_iso("genisoimage", dir / "cd", game + "/MOXEL.QDX"));
    };
    struct {
        const char* what;
        std::function<void()> damage;
        std::string more;  // options
        std::string begins;  // what standard error begins with
        long lines;          // how many lines it has before "status N"
        std::string alert;   // what the log's line of the alert begins with
        int status;
    } cases[] = {
        {"a damaged setup file", [&] { write_file(user + "/MOXEL.CFG", std::string(4824, 'Z')); }, "",
         "moxel64: " + exit_error + "\n", 4, "alert: " + host_printable(exit_error.c_str()) + "\n", 4},
        {"the CD image cut short", [&] { cut_in_half(game + "/MOXEL.QDX"); }, "", "moxel64: " + cut, 1,
         "alert: " + cut, 1},
        {"no film player", image_without_player, "", "moxel64: " + no_player + "\n", 1,
         "alert: " + no_player + "\n", 1},
    };
    for (const auto& c : cases) {
        const std::string out = run_on_damaged_copy(game, user, c.damage, "--log '" + log + "' " + c.more);
        const std::string status = "status " + std::to_string(c.status) + "\n";
        ASSERT_GE(out.size(), status.size()) << c.what;
        EXPECT_EQ(out.substr(out.size() - status.size()), status) << c.what << ": " << out;
        // Standard error: the message, of its own lines only.
        const std::string err = out.substr(0, out.size() - status.size());
        EXPECT_EQ(err.substr(0, c.begins.size()), c.begins) << c.what;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.lines) << c.what << ": " << err;
        const std::string logged = read_file(log);
        EXPECT_NE(logged.find("game folder: " + shown_game + "\nuser folder: " + shown_user + "\n"), std::string::npos)
            << c.what << ": " << logged;
        EXPECT_NE(logged.find("\n" + c.alert), std::string::npos) << c.what << ": " << logged;
    }
}

// In a game folder of a long path the game's error exit on a damaged
// SPRITES.DAT is a text longer than an alert shows (every file's path takes
// lines of its own): the alert keeps the end of it, where the file opened
// last, the damaged one, is named whole.
TEST(ShellCommandLine, AnAlertCutShortKeepsTheFileOpenedLast) {
    TempDir dir;
    std::string game = dir.path;
    for (char c : {'a', 'b', 'c', 'd'}) game += "/" + std::string(200, c);
    const std::string out =
        run_on_damaged_copy(game, dir / "user", [&] { cut_in_half(game + "/GFX/SPRITES.DAT"); });
    const std::string start = "moxel64: C:\\BIN\\MXLS.EXE ended on an error", end = "\nstatus 4\n";
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    ASSERT_GE(out.size(), start.size() + end.size());
    ASSERT_EQ(out.substr(out.size() - end.size()), end) << out;
    const std::string message = out.substr(9, out.size() - end.size() - 9);
    // What the alert shows: its first lines, the note, then the end.
    const std::vector<std::string> lines = split_lines(message_box_text(message, BOX_COLUMNS, BOX_LINES, false));
    auto note = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("[", 0) == 0; });
    ASSERT_NE(note, lines.end()) << message;
    std::string kept;
    for (auto line = note + 1; line != lines.end(); ++line) kept += line->substr(line->find_first_not_of(' '));
    const std::string sprites = game + "/GFX/SPRITES.DAT";
    ASSERT_GE(kept.size(), sprites.size()) << kept;
    EXPECT_EQ(kept.substr(kept.size() - sprites.size()), sprites) << message;
}

// A display that is named but cannot be opened ends the program at once,
// before any game runs, with status 1 and a message naming the display and
// the reason.  SDL_VIDEODRIVER=dummy runs without a window on purpose, a
// display named or not: the start-up goes on to the game (here to a --start
// program it does not run).
TEST(ShellCommandLine, DisplayThatCannotBeOpened) {
    const std::string exe = std::string(MOXEL64_BINARY_DIR) + "/moxel64";
    TempDir dir;
    // An X display no server has: no socket of its number, neither in the
    // file system nor in the abstract name space.  The Wayland display is a
    // socket name in a runtime folder of the test's own.
    const std::string sockets = read_file("/proc/net/unix");
    int n = 4200;
    auto taken = [&](int k) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(k);
        return std::filesystem::exists(path) || sockets.find(path + "\n") != std::string::npos;
    };
    while (taken(n)) n++;
    const std::string x = ":" + std::to_string(n);
    const std::string how =
        "To run without a window, start moxel64 with neither DISPLAY nor\n"
        "WAYLAND_DISPLAY set, or with SDL_VIDEODRIVER=dummy.\n";
    const std::string not_run =
        "moxel64: The program C:\\NOPE.EXE given with --start cannot be run: only C:\\BIN\\MXLS.EXE and "
        "D:\\FMV\\PLAY.EXE can.\n";
    struct {
        std::string env, output;
    } cases[] = {
        {"DISPLAY=" + x,
         "moxel64: No window can be opened on the X display " + x + ": no X server could be reached.\n" + how},
        {"WAYLAND_DISPLAY=moxel64-none",
         "moxel64: No window can be opened on the Wayland display moxel64-none: no Wayland compositor could be "
         "reached.\n" + how},
        {"DISPLAY=" + x + " WAYLAND_DISPLAY=moxel64-none",
         "moxel64: No window can be opened on the X display " + x +
             " or the Wayland display moxel64-none: neither an X server nor a Wayland compositor could be "
             "reached.\n" + how},
        // A driver asked for: its own display, or that none is named for it.
        {"SDL_VIDEODRIVER=x11 DISPLAY=" + x + " WAYLAND_DISPLAY=moxel64-none",
         "moxel64: No window can be opened on the X display " + x + ": no X server could be reached.\n" + how},
        {"SDL_VIDEODRIVER=wayland DISPLAY=" + x + " WAYLAND_DISPLAY=moxel64-none",
         "moxel64: No window can be opened on the Wayland display moxel64-none: no Wayland compositor could be "
         "reached.\n" + how},
        {"SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY=moxel64-none",
         "moxel64: No window can be opened on an X display: none is named (DISPLAY is not set), and no X server "
         "could be reached.\n" + how},
        {"SDL_VIDEODRIVER=wayland DISPLAY=" + x,
         "moxel64: No window can be opened on a Wayland display: none is named (WAYLAND_DISPLAY is not set), and no "
         "Wayland compositor could be reached.\n" + how},
        // Names from outside, escaped on the message's line.
        {"DISPLAY='" + x + kForgingName + "'",
         "moxel64: No window can be opened on the X display " + x + kForgingNameShown +
             ": no X server could be reached.\n" + how},
        {"WAYLAND_DISPLAY='moxel64-none" + kForgingName + "'",
         "moxel64: No window can be opened on the Wayland display moxel64-none" + kForgingNameShown +
             ": no Wayland compositor could be reached.\n" + how},
        {"SDL_VIDEODRIVER='none" + kForgingName + "' DISPLAY=" + x,
         "moxel64: No window can be opened on the X display " + x + ": SDL's video driver none" + kForgingNameShown +
             " could not be started.\n" + how},
        // Without a display, or with the dummy driver, there is no window:
        // the start-up goes on.
        {"DISPLAY=" + x + " SDL_VIDEODRIVER=dummy", not_run},
        {"SDL_VIDEODRIVER=wayland", not_run},
    };
    for (const auto& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        std::string out = run_output("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR='" +
                                     dir.path + "' SDL_AUDIODRIVER=dummy " + c.env + " timeout 30 '" + exe +
                                     "' --game-dir '" + MOXEL64_BINARY_DIR + "/demo-game' --user-dir '" +
                                     dir / "user" + "' --start NOPE.EXE 2>&1 >/dev/null; echo status $?");
        EXPECT_EQ(out, c.output + "status 1\n") << c.env;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.env;
        EXPECT_FALSE(std::filesystem::exists(dir / "user")) << c.env;
    }
}

// A file system that refuses files without a name (O_TMPFILE), as vfat and
// some network file systems do, takes named ones: its folders can be
// written to.  The settings file stays beside the program and a given user
// folder is used, whichever refusal the system gives, and the file made to
// tell is gone again.
TEST_F(ShellStartTest, FoldersRefusingFilesWithoutANameCanBeWritten) {
    make_game(root_ + "/game");
    const std::string mine = root_ + "/mine";
    std::filesystem::create_directories(mine);
    static int refusal;
    auto refuse_files_without_a_name = [] {
        g_host_disk_calls.open = [](const char* path, int flags, unsigned mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = refusal;
                return -1;
            }
            return ::open(path, flags, (mode_t)mode);
        };
    };
    for (int e : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(strerror(e));
        refusal = e;
        expect_beside_the_application(root_ + "/game");
        body_ = check_state;
        EXPECT_EXIT(
            {
                refuse_files_without_a_name();
                start({"--game-dir", root_ + "/game"});
            },
            testing::ExitedWithCode(0), "");
        body_ = body_ends_at_once;
        EXPECT_EXIT(
            {
                refuse_files_without_a_name();
                start({"--game-dir", root_ + "/game", "--user-dir", mine});
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(dostest::names_below(mine), std::vector<std::string>{});
        EXPECT_EQ(dostest::names_below(app_), std::vector<std::string>{});
    }
}

// Temporaries of settings rewrites that were killed are removed at start-up,
// whatever process has their id now; one that a rewrite under way holds
// locked, and other files, stay.
TEST_F(ShellStartTest, StaleSettingsTemporariesAreRemoved) {
    make_game(app_ + "/GAMEDATA");
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale = app_ + "/Moxel64.ini.tmp-" + std::to_string(gone);
    std::string taken = app_ + "/Moxel64.ini.tmp-" + std::to_string(getppid());
    std::string live = app_ + "/Moxel64.ini.tmp-" + std::to_string(getpid());
    std::string other = app_ + "/Other.ini.tmp-" + std::to_string(gone);
    for (const std::string& p : {stale, taken, live, other}) write(p, "[video]\n");
    const int held = ::open(live.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    g_expect_game = app_ + "/GAMEDATA";
    g_expect_user = app_ + "/Save";
    g_expect_ini = app_ + "/Moxel64.ini";
    g_expect_crt = 0;
    g_expect_aspect = 1;
    EXPECT_EXIT(start({}), testing::ExitedWithCode(0), "");
    ::close(held);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::exists(taken));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// A save of the game's that waits for another program's hold on its file
// when the quit comes (SIGTERM, as from the desktop, once the log says that
// the save waits): the program ends at once, not after the termination's
// 3 seconds, by when the save would still wait; the save is said not made,
// on standard error and in the log; no temporary is left, and the file
// keeps its content.
std::string g_waiting_user, g_waiting_log;

int body_saving_while_held(const HostOptions*) {
    std::thread quit([] {
        if (dostest::wait_for_text(g_waiting_log, "the save waits for it", 60000)) kill(getpid(), SIGTERM);
    });
    dostest::dos_save_here(g_waiting_user, "C:\\MOXEL.SET", "the new content", true);
    quit.join();
    return 0;
}

TEST_F(ShellStartTest, AQuitWhileASaveWaitsEndsTheProgramAtOnce) {
    make_game(root_ + "/game");
    g_waiting_user = root_ + "/user";
    g_waiting_log = root_ + "/log.txt";
    const std::string file = g_waiting_user + "/MOXEL.SET";
    mkdir(g_waiting_user.c_str(), 0755);
    write(file, "the setup saved before");
    const dostest::FileHeldElsewhere elsewhere(file);
    ASSERT_TRUE(elsewhere.held());
    const Ran ran = run_to_the_end(body_saving_while_held, [] {}, {"--game-dir", root_ + "/game"});
    const std::string told = "The file C:\\MOXEL.SET (" + file + ") could not be saved: another program was writing "
                             "it when this one was to end. The file that was there before is kept. Start the program "
                             "again once that other program has finished with the file, and save again.";
    EXPECT_EQ(ran.err, "moxel64: " + told + "\n");
    EXPECT_NE(ran.log.find(told), std::string::npos) << ran.log;
    EXPECT_EQ(read(file), "the setup saved before");
    EXPECT_EQ(dostest::names_below(g_waiting_user), std::vector<std::string>{"MOXEL.SET"});
}

}  // namespace
