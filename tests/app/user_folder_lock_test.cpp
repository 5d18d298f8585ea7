// One program at a time on a user folder: a second program started on a
// folder that another holds, on a folder inside it or on one that holds it,
// is refused, naming both, and changes nothing in them, by whatever path it
// reaches the folder, also when both start at the same moment; a program
// killed while it holds the folder leaves no lock behind; a folder that
// cannot be locked is said once, and the game goes on; no program the
// holder starts holds the folder.  The programs are the built program, the
// launcher in this process and holders beside it (host_user_folder_take).
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher.h"
#include "host/host.h"
#include "runtime/rt.h"
#include "tests/dos_test_util.h"
#include "tests/sanitizer_time.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

// A namespace of its own: the tests are built together in unity files.
namespace user_folder_lock_test {

const std::string kProgram = MOXEL64_BINARY_DIR "/moxel64";
const std::string kGame = MOXEL64_BINARY_DIR "/demo-game";

// What a start on `shown` is told when another program holds the folder
// (`where` "it"), a folder that holds it or one inside it.
std::string in_use(const std::string& shown, const std::string& where = "it") {
    return "The user folder " + shown + " is in use by another program started on " + where +
           ": close that program, or start this one with another user folder (--user-dir).";
}
std::string inside_of(const std::string& shown, const std::string& other) {
    return in_use(shown, std::filesystem::canonical(other).string() + ", a folder that holds it");
}
std::string holding(const std::string& shown, const std::string& other) {
    return in_use(shown, other + ", a folder inside it");
}

// Everything below a folder as the disk has it: each name with its inode,
// mode, links, size, times and a digest of its bytes.
std::string state_below(const std::string& dir) {
    std::ostringstream out;
    for (const std::string& name : dostest::names_below(dir)) {
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) != 0) {
            out << name << ": gone\n";
            continue;
        }
        out << name << ": inode " << st.st_ino << " mode " << std::oct << st.st_mode << std::dec << " links "
            << st.st_nlink << " size " << st.st_size << " modified " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec
            << " changed " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec << " bytes " << std::hex
            << std::hash<std::string>{}(S_ISREG(st.st_mode) ? read_file(dir + "/" + name) : "") << std::dec << "\n";
    }
    return out.str();
}

// The folder's own times: a file made in it, even one removed again at
// once, changes them.
std::string folder_times(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return "gone";
    return "modified " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " changed " +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// Whether another process may lock the folder now: "0\n" it may, "1\n"
// it is held.
std::string free_for_others(const std::string& folder) {
    return run_output("flock -n " + host_shell_word(folder) + " true; echo $?");
}

// The game's stand-in: it ends with 45.
int g_runs = 0;
int game_ran(const ModuleDescriptor*, const char*, const char*) {
    g_runs++;
    return 45;
}

class UserFolderLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp_.path.empty());
        ASSERT_TRUE(std::filesystem::exists(kGame + "/MOXEL.QDX")) << "the generated game folder is not built";
        user_ = tmp_ / "User";
        std::filesystem::create_directories(user_);
        saved_run_ = g_rt_hooks.run_module;
        g_rt_hooks.run_module = game_ran;
        host_game_pack_forget();
    }
    void TearDown() override {
        host_user_folder_release();
        g_rt_hooks.run_module = saved_run_;
        rt_exit_error = 0;
        rt_exit_console.clear();
        rt_exit_opened.clear();
        film_failures_forget();
        vfs_reset();  // the launcher leaves the game files and the CD image mounted
    }
    // The launcher in this process on a user folder, the game's stand-in
    // ending with 45: whether the start went on to the game.
    bool start_here(const std::string& user) {
        HostOptions opt{};
        opt.game_dir = kGame.c_str();
        opt.user_dir = user.c_str();
        opt.no_intro = 1;
        g_runs = 0;
        return game_main(&opt) == 45 && g_runs == 1;
    }
    // A save of MOXEL.SET in the folder `below` of the user folder (the
    // file has a second name: it is written in place) killed after 2,000 of
    // its bytes, over the old content kOldSave: a start puts that back from
    // the copy the save kept.
    void kill_a_save(const std::string& below = "") {
        const std::string file = user_ + "/" + below + "MOXEL.SET";
        write_file(file, kOldSave);
        ASSERT_EQ(link(file.c_str(), (user_ + "/" + below + "OTHER.SET").c_str()), 0);
        const std::string cut = dostest::pattern_bytes(2000, 3);
        std::string dos = "C:\\" + below + "MOXEL.SET";
        std::replace(dos.begin(), dos.end(), '/', '\\');
        ASSERT_GT(dostest::killed_after([&] { dostest::dos_save_here(user_, dos, cut, false); }), 0);
        ASSERT_EQ(read_file(file), cut);
    }
    const std::string kOldSave = dostest::pattern_bytes(1000, 4);
    TempDir tmp_{"user-lock"};
    std::string user_;
    int (*saved_run_)(const ModuleDescriptor*, const char*, const char*) = nullptr;
    dostest::DiskCallsKept disk_calls_;  // the lock call a test replaces
};

// A second program on a folder that another holds, reached by the same
// path or through a symbolic link, or on a folder inside it, ends with
// status 1 and says why on standard error and in the log (as its alert),
// and changes nothing in the folder: a killed save's copy, which lies in
// the holder's folder, stays as it was for the holder, the file cut short
// as it is, and a folder that is not there yet is not made.  Once the
// folder is free, a start puts the old content back from the copy.
TEST_F(UserFolderLock, ASecondProgramIsRefusedAndChangesNothing) {
    write_file(user_ + "/MOXEL.CFG", "saved");
    kill_a_save("SUB/");
    const std::string sub = user_ + "/SUB";
    const std::string before = state_below(user_), times_before = folder_times(user_) + folder_times(sub);

    ASSERT_EQ(host_user_folder_hold(user_.c_str()), "");
    const std::string linked = tmp_ / "Linked", linked_sub = tmp_ / "LinkedSub", log = tmp_ / "log.txt";
    ASSERT_EQ(symlink(user_.c_str(), linked.c_str()), 0);
    ASSERT_EQ(symlink(sub.c_str(), linked_sub.c_str()), 0);
    const struct {
        std::string given, told;
    } cases[] = {
        {user_, in_use(user_)},
        {linked, in_use(linked)},
        {sub, inside_of(sub, user_)},
        {linked_sub, inside_of(linked_sub, user_)},
        {user_ + "/NEW/ER", inside_of(user_ + "/NEW/ER", user_)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::remove(log.c_str());
        // A program that is not refused ends at once on the film player's
        // error exit, with status 4.
        const std::string out = run_output(
            "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 " + host_shell_word(kProgram) + " --game-dir " +
            host_shell_word(kGame) + " --user-dir " + host_shell_word(c.given) +
            " --start 'D:\\FMV\\PLAY.EXE' --log " + host_shell_word(log) + " 2>&1 >/dev/null; echo status $?");
        EXPECT_EQ(out, "moxel64: " + c.told + "\nstatus 1\n");
        const std::string logged = read_file(log);
        EXPECT_NE(logged.find("\n" + c.told + "\nalert: " + c.told + "\n"), std::string::npos) << logged;
        EXPECT_EQ(state_below(user_), before);
        EXPECT_EQ(folder_times(user_) + folder_times(sub), times_before);
    }
    host_user_folder_release();

    EXPECT_TRUE(start_here(user_));
    EXPECT_EQ(read_file(sub + "/MOXEL.SET"), kOldSave);
    EXPECT_EQ(dostest::names_below(user_),
              (std::vector<std::string>{"MOXEL.CFG", "SUB", "SUB/MOXEL.SET", "SUB/OTHER.SET"}));
}

// A start on a folder inside the folder of another program, however deep,
// or on a folder that holds another program's, is refused and names both
// folders; through a symbolic link to a folder inside, the link leads to
// the folders above the one it names.  Folders side by side are not in one
// another: both programs run.  A refused start makes nothing; once the other
// program is gone, the start goes on.
TEST_F(UserFolderLock, AFolderInsideAnothersOrHoldingOneIsRefusedNamingBoth) {
    const std::string& u = user_;
    for (const char* sub : {"SUB", "A/B", "SIDE"}) std::filesystem::create_directories(u + "/" + sub);
    const std::string linked = tmp_ / "Linked";
    ASSERT_EQ(symlink((u + "/SUB").c_str(), linked.c_str()), 0);
    const struct {
        const char* what;
        std::string other, started, told;  // told "": it runs
    } cases[] = {
        {"inside", u, u + "/SUB", inside_of(u + "/SUB", u)},
        {"holding", u + "/SUB", u, holding(u, u + "/SUB")},
        {"deep inside", u, u + "/A/B", inside_of(u + "/A/B", u)},
        {"holding deep", u + "/A/B", u, holding(u, u + "/A/B")},
        {"holding, nearer", u + "/A/B", u + "/A", holding(u + "/A", u + "/A/B")},
        {"inside, through a link", u, linked, inside_of(linked, u)},
        {"holding, through a link", linked, u, holding(u, u + "/SUB")},
        {"side by side", u + "/A", u + "/SIDE", ""},
        {"side by side, deep", u + "/A/B", u + "/SUB", ""},
        {"inside, not made yet", u + "/SUB", u + "/SUB/NEW/ER", inside_of(u + "/SUB/NEW/ER", u + "/SUB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> other;
        ASSERT_EQ(host_user_folder_take(c.other.c_str(), nullptr, &other), "");
        const std::vector<std::string> names = dostest::names_below(u);
        {
            dostest::Said said;
            EXPECT_EQ(start_here(c.started), c.told.empty());
            if (!c.told.empty()) {
                EXPECT_EQ(said.err(), "moxel64: " + c.told + "\n");
                EXPECT_EQ(said.log_count(c.told + "\n"), 1) << said.log();
                EXPECT_EQ(dostest::names_below(u), names);
            }
        }
        host_user_folder_drop(&other);
        if (!c.told.empty()) {
            EXPECT_TRUE(start_here(c.started));
        }
    }
}

// Folders that may not be read (a user's folder closed to others) are
// passed over: a start below one still finds the folder above it held, and
// one above it, which cannot look inside, still finds that a program holds
// a folder inside it, and is refused without naming that folder.
TEST_F(UserFolderLock, FoldersThatMayNotBeReadArePassedOver) {
    const dostest::NobodysFolder base;
    if (base.path.empty()) GTEST_SKIP() << base.why;
    const std::string user = base.path + "/User", closed = user + "/CLOSED", inner = closed + "/SUB";
    std::filesystem::create_directories(inner);
    const std::string report = dostest::as_non_root({user}, [&] {
        dostest::Failures f;
        if (chmod(closed.c_str(), 0311) != 0) return "SKIP: cannot close " + closed;
        std::vector<int> other;
        f.check(host_user_folder_take(user.c_str(), nullptr, &other) == "", "the user folder is not held");
        dostest::Said said;
        f.check(!start_here(inner), "the start inside ran");
        host_user_folder_drop(&other);
        f.check(host_user_folder_take(inner.c_str(), nullptr, &other) == "", "the folder inside is not held");
        f.check(!start_here(user), "the start holding it ran");
        host_user_folder_drop(&other);
        const std::string told = "moxel64: " + inside_of(inner, user) + "\nmoxel64: " +
                                 in_use(user, "a folder inside it") + "\n";
        f.check(said.err() == told, "told:\n" + said.err());
        return f.text;
    });
    chmod(closed.c_str(), 0755);
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// Spins for 0 to `most` microseconds, at random: a sleep is cut to the
// timer's slack.
void spin_a_while(unsigned most) {
    thread_local std::minstd_rand random(std::random_device{}());
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % (most + 1));
    while (std::chrono::steady_clock::now() < until) {
    }
}

// The system's flock, after a while.
int flock_after_a_while(int fd, int operation) {
    spin_a_while(10);
    return flock(fd, operation);
}

// Two programs started at the same moment, one on a folder and one on a
// folder inside it (there already, or made by the start): one of them runs,
// never both, and the other is refused, naming both folders, or the folder
// inside where that program had not yet held it; a start inside that is
// refused has made nothing.  Each start, and each of its lock calls, comes
// after a while at random, so that the starts meet at every step.
TEST_F(UserFolderLock, StartsAtTheSameMomentOnAFolderAndOneInsideNeverBothRun) {
    const std::string sub = user_ + "/SUB";
    g_host_disk_calls.flock = flock_after_a_while;
    auto make = [](const char* folder) { return mkdir(folder, 0755) == 0 || errno == EEXIST ? 0 : -1; };
    const std::string outer_refused[] = {holding(user_, sub), in_use(user_, "a folder inside it")};
    for (int round = 0; round < 200; round++) {
        const bool made_by_the_start = round % 2;
        if (made_by_the_start) std::filesystem::remove(sub);
        else std::filesystem::create_directories(sub);
        const std::string folders[2] = {user_, sub};
        std::string told[2];
        std::vector<int> held[2];
        std::atomic<int> ready{0};
        std::thread starts[2];
        for (int i = 0; i < 2; i++)
            starts[i] = std::thread([&, i] {
                ready++;
                while (ready.load() < 2) {
                }
                spin_a_while(200);
                told[i] = host_user_folder_take(folders[i].c_str(), make, &held[i]);
            });
        for (std::thread& t : starts) t.join();
        SCOPED_TRACE("round " + std::to_string(round));
        if (told[0].empty()) {
            EXPECT_EQ(told[1], inside_of(sub, user_));
            if (made_by_the_start) {
                EXPECT_FALSE(std::filesystem::exists(sub));
            }
        } else {
            EXPECT_EQ(told[1], "");
            EXPECT_TRUE(told[0] == outer_refused[0] || told[0] == outer_refused[1]) << told[0];
        }
        for (std::vector<int>& h : held) host_user_folder_drop(&h);
    }
}

// The program holds its folder while it runs, and a start in this process
// is refused meanwhile; killed (SIGKILL), it leaves no lock: the next start
// goes on, and so does the one after it on the same folder, each letting
// go of the folder at its end.
TEST_F(UserFolderLock, AKilledProgramLeavesNoLock) {
    kill_a_save();
    const std::string err = tmp_ / "err.txt";
    std::vector<std::string> args = {kProgram, "--game-dir", kGame, "--user-dir", user_, "--no-intro"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t program = -1;
    const int spawned = posix_spawn(&program, kProgram.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(spawned, 0) << strerror(spawned);

    // The program has the folder once it has put the killed save's old
    // content back.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(time_limit(60) * 1000));
    bool held = false, ended = false;
    while (!held && !ended && std::chrono::steady_clock::now() < deadline) {
        held = read_file(user_ + "/MOXEL.SET") == kOldSave;
        ended = waitpid(program, nullptr, WNOHANG) == program;
        if (!held && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (held) {
        EXPECT_EQ(host_user_folder_hold(user_.c_str()), in_use(user_));
    }
    if (!ended) {
        kill(-program, SIGKILL);
        int status = 0;
        EXPECT_EQ(waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    ASSERT_TRUE(held) << "the program did not put back the killed save's old content within " << time_limit(60)
                      << " s; it ended before: " << ended << "; its standard error:\n"
                      << read_file(err);

    EXPECT_TRUE(start_here(user_));
    EXPECT_TRUE(start_here(user_));
    EXPECT_EQ(free_for_others(user_), "0\n");  // let go when the start ended
}

// Where the folder cannot be locked (a file system without locks, or one
// that locks only files open for writing), the start says so once, on
// standard error and in the log, and goes on.
TEST_F(UserFolderLock, NoLocksAreSaidOnceAndTheGameGoesOn) {
    static int refusal;
    g_host_disk_calls.flock = [](int, int) {
        errno = refusal;
        return -1;
    };
    for (int e : {ENOLCK, EOPNOTSUPP, ENOSYS, EBADF}) {
        SCOPED_TRACE(strerror(e));
        refusal = e;
        const std::string told = "The user folder " + user_ + " cannot be locked (" + strerror(e) +
                                 "): two programs started on it at once are not kept apart, and each may undo what "
                                 "the other saves. Start no other program on this folder while this one runs.";
        dostest::Said said;
        EXPECT_TRUE(start_here(user_));
        EXPECT_EQ(said.err_count("moxel64: " + told + "\n"), 1) << said.err();
        EXPECT_EQ(said.log_count(told + "\n"), 1) << said.log();
    }
}

// The descriptors that hold the folder and the folders above it are not
// handed to the programs the holder starts (a panel's process, a command),
// and are let go of at the release.
TEST_F(UserFolderLock, NoProgramItStartsHoldsTheFolder) {
    ASSERT_EQ(host_user_folder_hold(user_.c_str()), "");
    int status = -1;
    const std::string fds = run_output("ls -l /proc/self/fd/", &status);
    EXPECT_EQ(status, 0);
    for (const std::string& folder : {user_, tmp_.path}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(fds.find(" -> " + folder + "\n"), std::string::npos) << fds;
        EXPECT_EQ(free_for_others(folder), "1\n");
    }
    host_user_folder_release();
    EXPECT_EQ(free_for_others(user_), "0\n");
    EXPECT_EQ(free_for_others(tmp_.path), "0\n");
}

}  // namespace user_folder_lock_test
