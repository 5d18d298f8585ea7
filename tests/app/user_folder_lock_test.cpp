// One program at a time on a user folder: a second program started on a
// folder that another holds, on a folder inside it or on one that holds it,
// is refused, naming both, and changes nothing in them, by whatever path it
// reaches the folder, at any depth, also when both start at the same
// moment; folders side by side both run; a program killed while it holds
// the folder leaves no lock behind, and its record refuses nothing; no
// folder but the user folder is locked, and no lock on a folder above
// refuses a start; a folder that cannot be locked, or a registry that is not
// the user's alone, is said once, and the game goes on; no program the
// holder starts holds the folder or its record.  The programs are the built
// program, the launcher in this process and holders beside it
// (host_user_folder_take).  Each test records in a runtime folder of its
// own, and the whole test binary in one of the tests' (below): none touches
// the user's own.
#include <gtest/gtest.h>
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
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
// (`where` "it"), a folder that holds it or one inside it, that program's
// folder named as it was given.
std::string in_use(const std::string& shown, const std::string& where = "it") {
    return "The user folder " + shown + " is in use by another program started on " + where +
           ": close that program, or start this one with another user folder (--user-dir).";
}
std::string inside_of(const std::string& shown, const std::string& other) {
    return in_use(shown, other + ", a folder that holds it");
}
std::string holding(const std::string& shown, const std::string& other) {
    return in_use(shown, other + ", a folder inside it");
}
// What a start is told, as it goes on, where its registry cannot be used.
std::string not_recorded(const std::string& shown, const std::string& registry, const std::string& why) {
    return "The user folder " + shown + " cannot be recorded in " + registry + " (" + why +
           "): a program started on a folder inside it, or on one that holds it, is not kept apart from this one, "
           "and each may undo what the other saves. Start no such program while this one runs.";
}

// A variable of the environment set (or, with null, unset) for a while,
// and put back as it was.
struct EnvironmentSet {
    std::string name, before;
    bool had;
    EnvironmentSet(const char* variable, const char* value) : name(variable) {
        const char* v = getenv(variable);
        had = v != nullptr;
        if (had) before = v;
        if (value) setenv(variable, value, 1);
        else unsetenv(variable);
    }
    ~EnvironmentSet() {
        if (had) setenv(name.c_str(), before.c_str(), 1);
        else unsetenv(name.c_str());
    }
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;
};

// Every test of this binary, and every program it starts, records the user
// folders it holds in a runtime folder of the tests' own (0700, as the
// system makes one), never in the registry of the user who runs them; as
// root, a second one is the user nobody's, for the tests that become that
// user (dostest::become_nobody).  The test binary started by a test (as the
// application under test) keeps the runtime folder that test gave it, a
// Wayland compositor's, say.  The folders are removed at the tear-down of
// the process that made them alone: a child process of a test that ends
// through exit() destroys this object too, and must leave them.
class TestsRuntimeFolder : public ::testing::Environment {
public:
    void SetUp() override {
        if (getenv("MOXEL64_TESTS_RUNTIME")) return;
        maker_ = getpid();
        made_.push_back(make_temp_dir("runtime"));
        chmod(made_.back().c_str(), 0700);
        set_.emplace_back("XDG_RUNTIME_DIR", made_.back().c_str());
        set_.emplace_back("MOXEL64_TESTS_RUNTIME", made_.back().c_str());
        if (geteuid() != 0) return;
        made_.push_back(make_temp_dir("runtime-nobody"));
        if (lchown(made_.back().c_str(), dostest::kNobody, dostest::kNobody) == 0)
            set_.emplace_back("MOXEL64_TESTS_NOBODY_RUNTIME", made_.back().c_str());
    }
    void TearDown() override {
        set_.clear();
        if (getpid() != maker_) return;
        std::error_code ec;
        for (const std::string& folder : made_)
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        made_.clear();
    }

private:
    pid_t maker_ = -1;
    std::vector<std::string> made_;
    std::list<EnvironmentSet> set_;
};
[[maybe_unused]] ::testing::Environment* const kTestsRuntime =
    ::testing::AddGlobalTestEnvironment(new TestsRuntimeFolder);

// The names of the records in a registry.
std::vector<std::string> records_in(const std::string& registry) {
    std::vector<std::string> names;
    for (const std::string& name : dostest::names_below(registry))
        if (name.rfind("folder-", 0) == 0) names.push_back(name);
    return names;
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
        runtime_ = tmp_ / "Run";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        registry_ = runtime_ + "/moxel64";
        runtime_set_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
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
        runtime_set_.reset();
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
    std::string user_, runtime_, registry_;  // the test's runtime folder, and the registry in it
    std::optional<EnvironmentSet> runtime_set_;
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

// The working folder changed for a while, and put back.
struct WorkingFolderSet {
    int before = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    explicit WorkingFolderSet(const std::string& folder) { EXPECT_EQ(chdir(folder.c_str()), 0); }
    ~WorkingFolderSet() {
        EXPECT_EQ(fchdir(before), 0);
        close(before);
    }
    WorkingFolderSet(const WorkingFolderSet&) = delete;
    WorkingFolderSet& operator=(const WorkingFolderSet&) = delete;
};

// A start on a folder inside the folder of another program, however deep,
// or on a folder that holds another program's, is refused and names both
// folders, the other program's as it was given (through a symbolic link,
// the link; relative to its working folder, from the root), and so is one
// on the same folder through a link; through a symbolic link to a folder
// inside, the link leads to the folders above the one it names.  Folders
// side by side are not in one another: both programs run.  A refused start
// makes nothing; once the other program is gone, the start goes on.
TEST_F(UserFolderLock, AFolderInsideAnothersOrHoldingOneIsRefusedNamingBoth) {
    const std::string& u = user_;
    for (const char* sub : {"SUB/IN", "A/B", "SIDE"}) std::filesystem::create_directories(u + "/" + sub);
    const std::string linked = tmp_ / "Linked";
    ASSERT_EQ(symlink((u + "/SUB").c_str(), linked.c_str()), 0);
    const std::string from_the_root = std::filesystem::canonical(tmp_.path).string() + "/User/A";
    const struct {
        const char* what;
        std::string other, started, told;  // told "": it runs
        bool relative = false;             // the other given relative to the test's folder
    } cases[] = {
        {"inside", u, u + "/SUB", inside_of(u + "/SUB", u)},
        {"holding", u + "/SUB", u, holding(u, u + "/SUB")},
        {"deep inside", u, u + "/A/B", inside_of(u + "/A/B", u)},
        {"holding deep", u + "/A/B", u, holding(u, u + "/A/B")},
        {"holding, nearer", u + "/A/B", u + "/A", holding(u + "/A", u + "/A/B")},
        {"inside, through a link", u, linked, inside_of(linked, u)},
        {"holding, through a link", linked, u, holding(u, linked)},
        {"inside one given through a link", linked, u + "/SUB/IN", inside_of(u + "/SUB/IN", linked)},
        {"the same, through a link", u + "/SUB", linked, in_use(linked)},
        {"side by side", u + "/A", u + "/SIDE", ""},
        {"side by side, deep", u + "/A/B", u + "/SUB", ""},
        {"inside, not made yet", u + "/SUB", u + "/SUB/NEW/ER", inside_of(u + "/SUB/NEW/ER", u + "/SUB")},
        {"inside, not made yet, through a link", u, linked + "/NEW", inside_of(linked + "/NEW", u)},
        {"holding one given relative", "User/A", u, holding(u, from_the_root), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostUserFolderHold other;
        {
            std::optional<WorkingFolderSet> there;
            if (c.relative) there.emplace(tmp_.path);
            ASSERT_EQ(host_user_folder_take(c.other.c_str(), nullptr, &other), "");
        }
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
    EXPECT_EQ(records_in(registry_), std::vector<std::string>{});
}

// A folder bind mounted elsewhere is the same folder there: a start on it,
// on a folder inside it or on one that holds it is refused as through its
// own path.  A folder inside another program's user folder that a bind
// mount shows elsewhere is not inside it there.  As root, in a mount
// namespace of a child process's own.
TEST_F(UserFolderLock, ABindMountLeadsToTheSameFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may bind mount a folder";
    const std::string bound = tmp_ / "Bound", shown = tmp_ / "Shown", sub = user_ + "/SUB";
    for (const std::string& f : {bound, shown, sub}) std::filesystem::create_directories(f);
    const std::string report = dostest::in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(user_.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(sub.c_str(), shown.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("SKIP: no bind mount: ") + strerror(errno);
        const struct {
            std::string other, started, told;
        } cases[] = {
            {user_, bound, in_use(bound)},
            {user_, bound + "/SUB", inside_of(bound + "/SUB", user_)},
            {sub, bound, holding(bound, sub)},
            {bound, sub, inside_of(sub, bound)},
            {user_, shown, ""},
            {shown, user_, ""},
        };
        dostest::Failures f;
        for (const auto& c : cases) {
            HostUserFolderHold other, started;
            f.check(host_user_folder_take(c.other.c_str(), nullptr, &other) == "", c.other + " is not held");
            const std::string told = host_user_folder_take(c.started.c_str(), nullptr, &started);
            f.check(told == c.told, c.started + " beside " + c.other + " is told: " + told);
            host_user_folder_drop(&other);
            host_user_folder_drop(&started);
        }
        return f.text;
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// A running program's folder moved away (mv) is no longer inside the folder
// it was in: a start there runs, and one made where it was is another
// folder.  The moved folder is still that program's: a start inside it is
// refused, naming the folder as that program was given it.  Moved back
// under another name, it is inside again, and named where it is now.
TEST_F(UserFolderLock, AFolderMovedAwayNoLongerRefuses) {
    const std::string sub = user_ + "/SUB", away = tmp_ / "Away";
    std::filesystem::create_directories(sub);
    HostUserFolderHold other;
    ASSERT_EQ(host_user_folder_take(sub.c_str(), nullptr, &other), "");
    ASSERT_EQ(rename(sub.c_str(), away.c_str()), 0);
    EXPECT_TRUE(start_here(user_));
    std::filesystem::create_directories(sub);
    EXPECT_TRUE(start_here(user_));
    {
        dostest::Said said;
        EXPECT_FALSE(start_here(away + "/IN"));
        EXPECT_EQ(said.err(), "moxel64: " + inside_of(away + "/IN", sub) + "\n");
    }
    const std::string renamed = user_ + "/OTHER";
    ASSERT_EQ(rename(away.c_str(), renamed.c_str()), 0);
    {
        dostest::Said said;
        EXPECT_FALSE(start_here(user_));
        EXPECT_EQ(said.err(), "moxel64: " + holding(user_, std::filesystem::canonical(renamed).string()) + "\n");
    }
    host_user_folder_drop(&other);
}

// Folders that may not be read (a user's folder closed to others) are no
// hindrance: nothing is read, a start below one finds the folder above it
// held, and one above it finds the program on a folder inside it, both
// named.
TEST_F(UserFolderLock, FoldersThatMayNotBeReadArePassedOver) {
    const dostest::NobodysFolder base;
    if (base.path.empty()) GTEST_SKIP() << base.why;
    const std::string user = base.path + "/User", closed = user + "/CLOSED", inner = closed + "/SUB";
    std::filesystem::create_directories(inner);
    const std::string report = dostest::as_non_root({user}, [&] {
        dostest::Failures f;
        if (chmod(closed.c_str(), 0311) != 0) return "SKIP: cannot close " + closed;
        HostUserFolderHold other;
        f.check(host_user_folder_take(user.c_str(), nullptr, &other) == "", "the user folder is not held");
        dostest::Said said;
        f.check(!start_here(inner), "the start inside ran");
        host_user_folder_drop(&other);
        f.check(host_user_folder_take(inner.c_str(), nullptr, &other) == "", "the folder inside is not held");
        f.check(!start_here(user), "the start holding it ran");
        host_user_folder_drop(&other);
        const std::string told = "moxel64: " + inside_of(inner, user) + "\nmoxel64: " + holding(user, inner) + "\n";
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
// never both, and the other is refused, naming both folders; a start inside
// that is refused has made nothing.  Each start, and its lock of the user
// folder (between its look at the records and its own), comes after a while
// at random, so that the starts meet at every step.
TEST_F(UserFolderLock, StartsAtTheSameMomentOnAFolderAndOneInsideNeverBothRun) {
    const std::string sub = user_ + "/SUB";
    g_host_disk_calls.flock = flock_after_a_while;
    auto make = [](const char* folder) { return mkdir(folder, 0755) == 0 || errno == EEXIST ? 0 : -1; };
    for (int round = 0; round < 200; round++) {
        const bool made_by_the_start = round % 2;
        if (made_by_the_start) std::filesystem::remove(sub);
        else std::filesystem::create_directories(sub);
        const std::string folders[2] = {user_, sub};
        std::string told[2];
        HostUserFolderHold held[2];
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
            EXPECT_EQ(told[0], holding(user_, sub));
        }
        for (HostUserFolderHold& h : held) host_user_folder_drop(&h);
    }
}

// The program holds its folder while it runs, and a start in this process
// is refused meanwhile; killed (SIGKILL), it leaves no lock: its record,
// which nobody holds now, refuses nothing and is removed by the next start
// (one on a folder inside), which goes on, and so do the ones after it on
// the same folder, each letting go of the folder at its end.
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

    EXPECT_EQ(records_in(registry_).size(), 1u);
    EXPECT_TRUE(start_here(user_ + "/SUB"));
    EXPECT_EQ(records_in(registry_), std::vector<std::string>{});
    EXPECT_TRUE(start_here(user_));
    EXPECT_TRUE(start_here(user_));
    EXPECT_EQ(free_for_others(user_), "0\n");  // let go when the start ended
}

// Where the folder cannot be locked (a file system without locks, or one
// that locks only files open for writing), the start says so once, on
// standard error and in the log, and goes on; its record still keeps
// this user's programs on it, on folders inside it or holding it apart.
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
                                 "): a program of another user started on it is not kept apart from this one, and "
                                 "each may undo what the other saves. Let no other user start a program on this "
                                 "folder while this one runs.";
        dostest::Said said;
        EXPECT_TRUE(start_here(user_));
        EXPECT_EQ(said.err_count("moxel64: " + told + "\n"), 1) << said.err();
        EXPECT_EQ(said.log_count(told + "\n"), 1) << said.log();
    }
    HostUserFolderHold other;
    ASSERT_EQ(host_user_folder_take(user_.c_str(), nullptr, &other), "");
    for (const std::string& started : {user_, user_ + "/SUB"}) {
        SCOPED_TRACE(started);
        dostest::Said said;
        EXPECT_FALSE(start_here(started));
        EXPECT_EQ(said.err_count(started == user_ ? in_use(user_) : inside_of(started, user_)), 1) << said.err();
    }
    host_user_folder_drop(&other);
}

// The descriptors that hold the folder and its record are not handed to
// the programs the holder starts (a panel's process, a command), and are
// let go of at the release, the record removed.  No folder above is locked
// meanwhile: another process locks each exclusively at once.
TEST_F(UserFolderLock, NoProgramItStartsHoldsTheFolder) {
    ASSERT_EQ(host_user_folder_hold(user_.c_str()), "");
    ASSERT_EQ(records_in(registry_).size(), 1u);
    int status = -1;
    const std::string fds = run_output("ls -l /proc/self/fd/", &status);
    EXPECT_EQ(status, 0);
    for (const std::string& held : {user_ + "\n", registry_}) EXPECT_EQ(fds.find(" -> " + held), std::string::npos) << fds;
    EXPECT_EQ(free_for_others(user_), "1\n");
    EXPECT_EQ(free_for_others(tmp_.path), "0\n");
    EXPECT_EQ(free_for_others(registry_ + "/" + records_in(registry_)[0]), "1\n");
    host_user_folder_release();
    EXPECT_EQ(free_for_others(user_), "0\n");
    EXPECT_EQ(records_in(registry_), std::vector<std::string>{});
}

// Locks that other processes hold on the folders above a user folder (a
// tree like /tmp/home/user, the top one open to all as /tmp is) refuse no
// start and stand for no program, and a program's start locks none of
// them: another process's exclusive lock on each is taken at once while
// the program holds the folder.  Programs on folders inside one another
// are still kept apart.
TEST_F(UserFolderLock, LocksOnFoldersAboveRefuseNothing) {
    const std::string top = tmp_ / "Tmp", home = top + "/Home", user = home + "/User";
    std::filesystem::create_directories(user + "/SUB");
    ASSERT_EQ(chmod(top.c_str(), 01777), 0);
    std::vector<int> locked;  // other opens of the folders, each as another process's
    for (const std::string& above : {tmp_.path, top, home}) {
        locked.push_back(open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(flock(locked.back(), LOCK_EX | LOCK_NB), 0) << above;
    }
    EXPECT_TRUE(start_here(user));
    EXPECT_TRUE(start_here(user + "/SUB"));
    for (int fd : locked) close(fd);

    ASSERT_EQ(host_user_folder_hold(user.c_str()), "");
    for (const std::string& above : {tmp_.path, top, home}) {
        EXPECT_EQ(run_output("flock -x -n " + host_shell_word(above) + " true; echo $?"), "0\n") << above;
    }
    HostUserFolderHold other;
    EXPECT_EQ(host_user_folder_take((user + "/SUB").c_str(), nullptr, &other), inside_of(user + "/SUB", user));
    EXPECT_EQ(host_user_folder_take(home.c_str(), nullptr, &other), holding(home, user));
    host_user_folder_release();
}

// Folders of any depth: a program on a folder 1,100 folders below another
// program's, or on one that holds such a folder, is refused, with a few
// descriptors left to the process (one kept for each folder on the way
// would run out).
TEST_F(UserFolderLock, FoldersOfAnyDepthAreKeptApart) {
    std::string deep = user_;
    int level = open(user_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 1100 && level >= 0; i++) {
        deep += "/d";
        const int below = mkdirat(level, "d", 0755) == 0 ? openat(level, "d", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        close(level);
        level = below;
    }
    ASSERT_GE(level, 0) << strerror(errno);
    close(level);
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const auto open_now = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator());
    const rlimit few = {(rlim_t)open_now + 20, before.rlim_max};
    const struct {
        std::string other, started, told;
    } cases[] = {
        {user_, deep, inside_of(deep, user_)},
        {deep, user_, holding(user_, deep)},
    };
    for (const auto& c : cases) {
        HostUserFolderHold other, started;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
        const std::string held = host_user_folder_take(c.other.c_str(), nullptr, &other);
        const std::string told = host_user_folder_take(c.started.c_str(), nullptr, &started);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_EQ(held, "");
        EXPECT_EQ(told, c.told);
        host_user_folder_drop(&other);
        host_user_folder_drop(&started);
    }
}

// A start on a folder above a large tree, inside which another program
// runs, is refused at once, naming it: nothing below the folder is read
// (its access time stays as it was).
TEST_F(UserFolderLock, ALargeTreeBelowIsNotSearched) {
    for (int i = 0; i < 10000; i++) ASSERT_EQ(mkdir((user_ + "/T" + std::to_string(i)).c_str(), 0755), 0);
    const std::string inner = user_ + "/T9999/IN";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    HostUserFolderHold other, started;
    ASSERT_EQ(host_user_folder_take(inner.c_str(), nullptr, &other), "");
    struct stat before, after;
    ASSERT_EQ(stat(user_.c_str(), &before), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(host_user_folder_take(user_.c_str(), nullptr, &started), holding(user_, inner));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds((long)(time_limit(1) * 1000)));
    ASSERT_EQ(stat(user_.c_str(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
    host_user_folder_drop(&other);
}

// The registry: in the runtime folder ($XDG_RUNTIME_DIR) where that is the
// user's alone, else moxel64-<uid> in the temporary folder ($TMPDIR), made
// 0700.  A registry that is a symbolic link, not a folder, another user's
// or open to others is not used: the start says so, naming it and why, and
// goes on, a program on a folder inside it not kept apart from it; nothing
// is made through the link.  A runtime folder that is not the user's alone
// is passed over for the temporary folder.
TEST_F(UserFolderLock, ARegistryNotTheUsersAloneIsNotUsed) {
    const std::string temporary = tmp_ / "Temporary", registry = temporary + "/moxel64-" + std::to_string(geteuid());
    const std::string run = tmp_ / "OtherRun", target = tmp_ / "Target";
    const bool root = geteuid() == 0;
    enum Setup { NONE, LINK, FILE, MODE_755, MODE_770, NOBODYS, RUN_755, RUN_NOBODYS, RUN_OWN };
    const struct {
        const char* what;
        Setup setup;
        std::string why;  // "": used, in `used`
        std::string used;
    } cases[] = {
        {"made", NONE, "", registry},
        {"a symbolic link", LINK, "it is a symbolic link", ""},
        {"a file", FILE, "it is not a folder", ""},
        {"open to others", MODE_755, "other users may use it: its mode is 0755, not 0700", ""},
        {"open to its group", MODE_770, "other users may use it: its mode is 0770, not 0700", ""},
        {"another user's", NOBODYS, "it belongs to user 65534, not to this one", ""},
        {"a runtime folder open to others", RUN_755, "", registry},
        {"another user's runtime folder", RUN_NOBODYS, "", registry},
        {"a runtime folder of the user's", RUN_OWN, "", run + "/moxel64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!root && (c.setup == NOBODYS || c.setup == RUN_NOBODYS)) continue;  // no folder can be given away
        for (const std::string& f : {temporary, run, target}) std::filesystem::remove_all(f);
        ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        const EnvironmentSet tmpdir("TMPDIR", temporary.c_str());
        const bool runtime = c.setup == RUN_755 || c.setup == RUN_NOBODYS || c.setup == RUN_OWN;
        const EnvironmentSet xdg("XDG_RUNTIME_DIR", runtime ? run.c_str() : nullptr);
        if (runtime) {
            ASSERT_EQ(mkdir(run.c_str(), c.setup == RUN_755 ? 0755 : 0700), 0);
        }
        if (c.setup == RUN_NOBODYS) {
            ASSERT_EQ(chown(run.c_str(), dostest::kNobody, dostest::kNobody), 0);
        }
        if (c.setup == LINK) {
            ASSERT_EQ(symlink(target.c_str(), registry.c_str()), 0);
        }
        if (c.setup == FILE) write_file(registry, "");
        if (c.setup == MODE_755 || c.setup == MODE_770 || c.setup == NOBODYS) {
            ASSERT_EQ(mkdir(registry.c_str(), 0700), 0);
            ASSERT_EQ(chmod(registry.c_str(), c.setup == MODE_755 ? 0755 : c.setup == MODE_770 ? 0770 : 0700), 0);
        }
        if (c.setup == NOBODYS) {
            ASSERT_EQ(chown(registry.c_str(), dostest::kNobody, dostest::kNobody), 0);
        }

        HostUserFolderHold other;
        dostest::Said said;
        EXPECT_EQ(host_user_folder_take(user_.c_str(), nullptr, &other), "");
        EXPECT_EQ(start_here(user_ + "/SUB"), !c.why.empty());
        if (c.why.empty()) {
            EXPECT_EQ(said.err(), "moxel64: " + inside_of(user_ + "/SUB", user_) + "\n");
            EXPECT_EQ(records_in(c.used).size(), 1u);
            struct stat st;
            EXPECT_TRUE(lstat(c.used.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700);
        } else {
            EXPECT_EQ(said.err(), "moxel64: " + not_recorded(user_, registry, c.why) + "\nmoxel64: " +
                                      not_recorded(user_ + "/SUB", registry, c.why) + "\n");
        }
        if (runtime && c.setup != RUN_OWN) {
            EXPECT_FALSE(std::filesystem::exists(run + "/moxel64"));
        }
        EXPECT_EQ(dostest::names_below(target), std::vector<std::string>{});
        host_user_folder_drop(&other);
    }
}

// The registry's lock, which another start holds for a moment, is waited
// for: held past the wait, the start says so and goes on; a quit during the
// wait ends the program as a quit (status 0), saying what it waited for,
// with nothing made.
TEST_F(UserFolderLock, AStartWaitsForTheRegistrysLockAWhile) {
    ASSERT_EQ(mkdir(registry_.c_str(), 0700), 0);
    const int lock = open((registry_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);  // another open of it, as another process's
    g_host_disk_calls.held_registry_wait_ms = 300;
    const std::string made = user_ + "/NEW";
    {
        dostest::Said said;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(start_here(made));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(290));  // a clock of whole ms
        EXPECT_EQ(said.err(), "moxel64: " +
                                  not_recorded(made, registry_, "another process has held its lock file for 300 ms") +
                                  "\n");
    }
    EXPECT_TRUE(std::filesystem::exists(made));
    const std::string not_made = user_ + "/NOT";
    const std::string report = dostest::in_child([&] {
        dostest::Failures f;
        g_host_disk_calls.held_registry_wait_ms = 60000;
        std::thread quit([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            host_request_quit();
        });
        dostest::Said said;
        HostOptions opt{};
        opt.game_dir = kGame.c_str();
        opt.user_dir = not_made.c_str();
        opt.no_intro = 1;
        g_runs = 0;
        const auto t0 = std::chrono::steady_clock::now();
        f.check(game_main(&opt) == 0, "the quit did not end the start with status 0");
        quit.join();
        f.check(std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10), "the wait went on after the quit");
        const std::string told = "The user folder " + not_made + " was not checked: the program was to end while it "
                                 "waited for " + registry_ + ", where programs record their user folders, which "
                                 "another process held locked.";
        f.check(said.err() == "moxel64: " + told + "\n", "told: " + said.err());
        f.check(!std::filesystem::exists(not_made), "the folder was made");
        f.check(g_runs == 0, "the game ran");
        return f.text;
    });
    EXPECT_EQ(report, "");
    close(lock);
}

}  // namespace user_folder_lock_test
