// The launcher: game folder checks, the CD image names, command lines and the
// order of the intro films and the game, driven through the program-run hook.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "host/host.h"
#include "app/shell.h"
#include "runtime/rt.h"
#include "tests/app/fatal_text.h"
#include "tests/app/shell_fixture.h"
#include "tests/dos_test_util.h"
#include "tests/guest_fixture.h"
#include "tests/test_files.h"
#include "tests/tools/demo_game_menu.h"

namespace {

struct ProgramRun {
    std::string program, path, tail;
};
std::vector<ProgramRun> g_runs;
int (*g_on_run)(int index) = nullptr;

int record_run(const ModuleDescriptor* m, const char* path, const char* tail) {
    g_runs.push_back({m->name, path, tail});
    return g_on_run ? g_on_run((int)g_runs.size() - 1) : 40 + (int)g_runs.size();
}

// A film player as the start checks it: as long as an executable's header,
// beginning as an executable does.
const std::string kPlayer = "MZ" + std::string(62, '\0');

// Gives the directories `a` and `b` of an image's bytes each other's
// sectors in their directory entries.
std::string entries_swapped(std::string image, const char* a, const char* b) {
    const uint32_t at_a = dostest::iso_extent(image, a), at_b = dostest::iso_extent(image, b);
    EXPECT_TRUE(dostest::set_iso_record_field(image, a, 2, at_b) && dostest::set_iso_record_field(image, b, 2, at_a));
    return image;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        game_ = root_ + "/Game";
        mkdir(game_.c_str(), 0755);
        mkdir((game_ + "/bin").c_str(), 0755);
        touch(game_ + "/bin/Mxls.exe");
        // A real CD image, under an accepted name in lower case, with the
        // film player, an empty film and a film under two names (whose
        // entries the tools point at the data of other files): the game
        // starts from it.
        mkdir((root_ + "/cd").c_str(), 0755);
        mkdir((root_ + "/cd/FMV").c_str(), 0755);
        write_file(root_ + "/cd/FMV/PLAY.EXE", kPlayer);
        touch(root_ + "/cd/FMV/LOGO1.AVI");
        write_file(root_ + "/cd/FMV/EMPTY.AVI", "");
        link((root_ + "/cd/FMV/LOGO1.AVI").c_str(), (root_ + "/cd/FMV/LOGO2.AVI").c_str());
        if (!make_image()) GTEST_SKIP() << "neither genisoimage nor xorriso is installed";
        g_runs.clear();
        g_on_run = nullptr;
        film_failures_forget();
        host_game_pack_forget();
        saved_hook_ = g_rt_hooks.run_module;
        g_rt_hooks.run_module = record_run;
        opt_ = HostOptions{};
        user_ = root_ + "/User";
        opt_.game_dir = game_.c_str();
        opt_.user_dir = user_.c_str();
    }
    void TearDown() override {
        g_rt_hooks.run_module = saved_hook_;
        host_game_pack_forget();
        rt_exit_error = 0;
        rt_exit_console.clear();
        rt_exit_opened.clear();
        film_failures_forget();
        vfs_reset();  // the launcher leaves the game files and the CD image mounted
    }
    static void touch(const std::string& p) { write_file(p, "x"); }
    // Makes the game folder's CD image moxel.iso of the folder cd.
    bool make_image() {
        return dostest::make_iso_with_either(root_ + "/cd", game_ + "/moxel.iso");
    }
    static std::vector<std::string> commands() {
        std::vector<std::string> v;
        for (const ProgramRun& r : g_runs) v.push_back(r.path + r.tail);
        return v;
    }
    TempDir tmp_;
    const std::string& root_ = tmp_.path;
    std::string game_, user_;
    HostOptions opt_;
    int (*saved_hook_)(const ModuleDescriptor*, const char*, const char*);
};

const std::vector<std::string> kFilmsThenGame = {
    "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\LOGO2.AVI", "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\LOGO1.AVI",
    "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\CINADD.AVI", "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\ARMUP.AVI",
    "C:\\BIN\\MXLS.EXE"};

TEST_F(LauncherTest, FilmsInOrderThenTheGame) {
    EXPECT_EQ(game_main(&opt_), 45);  // the game's exit code
    ASSERT_EQ(commands(), kFilmsThenGame);
    EXPECT_EQ(g_runs[0].program, "PLAY.EXE");
    EXPECT_EQ(g_runs[4].program, "MXLS.EXE");
    EXPECT_EQ(g_runs[4].tail, "");
    EXPECT_STREQ(vfs_game_dir(), game_.c_str());
    EXPECT_STREQ(vfs_user_dir, user_.c_str());
    EXPECT_EQ(host_is_dir(user_.c_str()), 1);
}

TEST_F(LauncherTest, NoIntroStartsTheGameAtOnce) {
    opt_.no_intro = 1;
    game_main(&opt_);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\BIN\\MXLS.EXE"});
}

// What saves of a run that was killed left in the user folder is put right
// when the game starts: a temporary is removed, and a file that was being
// written in place (it has a second name) gets its old content back from
// the copy the save kept; the saves themselves stay.
TEST_F(LauncherTest, StartPutsRightWhatKilledSavesLeft) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = user_ + "/MOXEL.CFG.moxel-new-" + std::to_string(gone) + "-Ab3dE9";
    const std::string linked = user_ + "/SCORES.DAT", other = user_ + "/SCORES.BAK";
    write_file(user_ + "/MOXEL.CFG", "saved");
    write_file(stale, "unfinished");
    write_file(linked, "the old scores");
    ASSERT_EQ(link(linked.c_str(), other.c_str()), 0);
    const pid_t killed = dostest::killed_after([&] {
        HostReplace r;
        const HostKeep keep = {user_.c_str(), ".moxel-kept-", ".moxel-old-", "C:\\SCORES.DAT"};
        if (host_replace_begin(linked.c_str(), ".moxel-new-", r, &keep) == 0 && r.in_place)
            host_write_all(r.fd, "new", 3);
    });
    ASSERT_GT(killed, 0) << "the save's process was not killed";
    ASSERT_EQ(read_file(other), "new");  // killed in the middle of the save
    opt_.no_intro = 1;
    game_main(&opt_);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(read_file(user_ + "/MOXEL.CFG"), "saved");
    EXPECT_EQ(read_file(linked), "the old scores");
    EXPECT_EQ(read_file(other), "the old scores");
    EXPECT_EQ(dostest::names_below(user_), (std::vector<std::string>{"MOXEL.CFG", "SCORES.BAK", "SCORES.DAT"}));
}

// What the game's start makes of the copy that a save written in place
// kept, once that save was killed (killed_save_cases): the copy is put back
// only when it is this user's, unchanged since it was whole, and of the very
// file that is there; anything else writes nothing, and the copy is set
// aside and named.  As whoever runs the tests, and as a user other than
// root (the game folder open to every user).
TEST_F(LauncherTest, StartPutsBackOnlyWhatItShould) {
    const dostest::NobodysFolder folder;
    if (folder.path.empty()) GTEST_SKIP() << folder.why;
    // The game folder where the other user may read it, whatever the
    // temporary folder.
    const std::string game = folder.path + "/Game";
    std::filesystem::copy(game_, game, std::filesystem::copy_options::recursive);
    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    opt_.game_dir = game.c_str();
    opt_.no_intro = 1;
    dostest::DiskCallsKept calls;
    // A start refused is status 1, with the game not run.
    const auto start = [this](const std::string& user) {
        opt_.user_dir = user.c_str();
        g_runs.clear();
        const int status = game_main(&opt_);
        return status != 1 && commands() == std::vector<std::string>{"C:\\BIN\\MXLS.EXE"};
    };
    EXPECT_EQ(dostest::killed_save_cases(start, folder.path), "");
    const std::string report =
        dostest::as_non_root({}, [&] { return dostest::killed_save_cases(start, folder.path); });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

TEST_F(LauncherTest, StartCommandRunsInsteadOfFilmsAndGame) {
    opt_.start_command = "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\LOGO1.AVI";
    g_on_run = [](int) { return 2; };
    EXPECT_EQ(game_main(&opt_), 2);  // the player's exit code
    EXPECT_EQ(commands(), std::vector<std::string>{"D:\\FMV\\PLAY.EXE /modex D:\\FMV\\LOGO1.AVI"});
}

TEST_F(LauncherTest, QuitDuringTheSecondFilmSkipsTheRest) {
    // The quit request is one-way for the process: it runs in a child.
    EXPECT_EXIT(
        {
            g_on_run = [](int i) {
                if (i == 1) host_request_quit();
                return 0;
            };
            int r = game_main(&opt_);
            bool ok = r == 0 && commands() == std::vector<std::string>(kFilmsThenGame.begin(), kFilmsThenGame.begin() + 2);
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LauncherTest, CommandLines) {
    LogCapture log;
    struct {
        const char* command;
        int result;
        const char* run;  // path + tail, or null when nothing runs
    } cases[] = {
        {"bin/mxls.exe", 41, "C:\\BIN\\MXLS.EXE"},
        {"bin/mxls", 42, "C:\\BIN\\MXLS"},
        {"\\BIN\\MXLS.EXE /x", 43, "C:\\BIN\\MXLS.EXE /x"},
        {"d:/fmv/play.exe /modex D:\\FMV\\LOGO1.AVI", 44, "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\LOGO1.AVI"},
        {"C:\\BIN\\OTHER.EXE", 1, nullptr},
        {"C:\\BIN\\MXLS.EX", 1, nullptr},
        {"", 1, nullptr},
    };
    for (auto& c : cases) {
        size_t before = g_runs.size();
        EXPECT_EQ(run_command(c.command), c.result) << c.command;
        if (c.run) {
            ASSERT_EQ(g_runs.size(), before + 1) << c.command;
            EXPECT_EQ(g_runs.back().path + g_runs.back().tail, c.run);
        } else {
            EXPECT_EQ(g_runs.size(), before) << c.command;
        }
    }
    EXPECT_TRUE(log.contains("no recompiled program C:\\BIN\\OTHER.EXE\n"));
    // A command that would not fit is refused, not cut.
    std::string long_command = "C:\\BIN\\MXLS.EXE " + std::string(300, 'x');
    EXPECT_EQ(run_command(long_command.c_str()), 1);
    EXPECT_EQ(g_runs.size(), 4u);
}

TEST_F(LauncherTest, ModulesByPath) {
    EXPECT_EQ(game_find_module("C:\\BIN\\MXLS.EXE"), &mxls_module);
    EXPECT_EQ(game_find_module("C:\\BIN\\MXLS"), &mxls_module);
    EXPECT_EQ(game_find_module("D:\\FMV\\PLAY.EXE"), &play_module);
    EXPECT_EQ(game_find_module("D:\\FMV\\PLAY"), &play_module);
    EXPECT_EQ(game_find_module("c:\\bin\\mxls.exe"), nullptr);
    EXPECT_EQ(game_find_module("C:\\BIN\\MXLS.COM"), nullptr);
}

std::string g_start_failure;
void record_start_failure(const char* text) { g_start_failure = text; }
// Records the start's failure in g_start_failure while it lives, from none
// (not one another test left).
struct StartFailureRecorded {
    StartFailureRecorded() {
        g_start_failure.clear();
        g_host_hooks.start_failed = record_start_failure;
    }
    ~StartFailureRecorded() { g_host_hooks.start_failed = nullptr; }
};

// A quit while the start waits for a killed save's copy that another
// process holds ends the wait at once, and the program as a quit ends it
// (status 0, no alert of a failed start, the game not run), saying what
// held it; the file and its copy are left as they were.  In a child, whose
// quit ends with it.
TEST_F(LauncherTest, AQuitWhileTheStartWaitsForAHeldCopyEndsAsAQuit) {
    mkdir(user_.c_str(), 0755);
    const std::string file = user_ + "/MOXEL.SET", cut(2000, 'c');
    write_file(file, "the setup saved before");
    ASSERT_EQ(link(file.c_str(), (user_ + "/SECOND.SET").c_str()), 0);
    ASSERT_GT(dostest::killed_after([&] { dostest::dos_save_here(user_, "C:\\MOXEL.SET", cut, false); }), 0);
    const std::vector<std::string> copies = dostest::copies_in(user_);
    ASSERT_EQ(copies.size(), 1u);
    const dostest::FileHeldElsewhere elsewhere(copies[0]);
    ASSERT_TRUE(elsewhere.held());
    opt_.no_intro = 1;
    const std::string report = dostest::in_child([&] {
        dostest::DiskCallsKept calls;
        g_host_disk_calls.held_copy_wait_ms = 20000;
        dostest::Said said;
        dostest::QuitWhenASaveWaits quit("; the start waits for it");
        StartFailureRecorded recorded;
        int status = -1;
        const long long ms = dostest::ms_taken([&] { status = game_main(&opt_); });
        std::string wrong;
        if (status != 0 || !g_start_failure.empty() || !commands().empty())
            wrong += "status " + std::to_string(status) + ", start failure \"" + g_start_failure + "\"; ";
        if (ms > 5000) wrong += "waited " + std::to_string(ms) + " ms; ";
        if (said.err().find(", is in use. The game does not start") == std::string::npos)
            wrong += "said: " + said.err();
        return wrong;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(read_file(file), cut);
    EXPECT_EQ(dostest::copies_in(user_), copies);
}

// What the shell keeps only for a start that runs (g_start_goes_on: the
// game folder the chooser gave) is kept once the user folder is held and
// before the first program runs; a start refused, its user folder another
// program's, keeps nothing.
int g_goes_on_calls = 0;
size_t g_runs_when_it_went_on = 0;
TEST_F(LauncherTest, WhatAStartKeepsIsKeptOnlyOnceItGoesOn) {
    struct Kept {
        ~Kept() { g_start_goes_on = nullptr; }
    } kept;
    g_goes_on_calls = 0;
    g_start_goes_on = [] {
        g_goes_on_calls++;
        g_runs_when_it_went_on = g_runs.size();
    };
    opt_.no_intro = 1;
    mkdir(user_.c_str(), 0755);
    {
        HostUserFolderHold other;
        ASSERT_EQ(host_user_folder_take(user_.c_str(), nullptr, &other), "");
        dostest::Said said;
        StartFailureRecorded recorded;
        EXPECT_EQ(game_main(&opt_), 1);
        host_user_folder_drop(&other);
    }
    EXPECT_EQ(g_goes_on_calls, 0);
    EXPECT_TRUE(commands().empty());
    game_main(&opt_);
    EXPECT_EQ(g_goes_on_calls, 1);
    EXPECT_EQ(g_runs_when_it_went_on, 0u);
    EXPECT_EQ(commands(), std::vector<std::string>{"C:\\BIN\\MXLS.EXE"});
}

std::vector<std::string> g_program_failures;
void record_program_failure(const char* text) { g_program_failures.push_back(text); }

// Each program run ends on an error exit, with a message on the console,
// after it opened a file of the game folder and one of the CD image.
int every_run_fails(int index) {
    rt_exit_error = 1;
    rt_exit_console = "Cannot size file SND\\VOICE1.BNK.\r\n";
    rt_exit_opened = {"/games/moxel/MOXEL.CFG", "<cd>/FMV/LOGO1.AVI"};
    return index + 1;
}

// The game and a --start program that end on one of their error exits show
// what they wrote and the files they opened last; a normal end shows
// nothing, whatever its code.  The intro films' error exits are not shown
// so (only named: FilmsThePlayerGivesUpOnAreNamedOnce).
TEST_F(LauncherTest, ErrorExitsOfTheGameAndTheStartProgramAreShown) {
    g_host_hooks.program_failed = record_program_failure;
    g_program_failures.clear();
    g_on_run = every_run_fails;
    const std::string files = "\nFiles it opened last, the newest last:\n  D:\\FMV\\LOGO1.AVI in the CD image " +
                              game_ + "/moxel.iso\n  /games/moxel/MOXEL.CFG";
    EXPECT_EQ(game_main(&opt_), 5);
    EXPECT_EQ(commands(), kFilmsThenGame);
    EXPECT_EQ(g_program_failures, std::vector<std::string>{"C:\\BIN\\MXLS.EXE ended on an error (exit code 5):\n"
                                                            "Cannot size file SND\\VOICE1.BNK." + files});

    g_program_failures.clear();
    opt_.start_command = "D:\\FMV\\PLAY.EXE /x";
    EXPECT_EQ(game_main(&opt_), 6);
    EXPECT_EQ(g_program_failures, std::vector<std::string>{"D:\\FMV\\PLAY.EXE ended on an error (exit code 6):\n"
                                                            "Cannot size file SND\\VOICE1.BNK." + files});

    g_program_failures.clear();
    g_on_run = [](int) {
        rt_exit_error = 0;
        rt_exit_console = "exit line\n";
        return 1;
    };
    EXPECT_EQ(game_main(&opt_), 1);
    opt_.start_command = nullptr;
    EXPECT_EQ(game_main(&opt_), 1);
    EXPECT_TRUE(g_program_failures.empty());
    g_host_hooks.program_failed = nullptr;
}

// The saves that failed while the game ran are named again at its error
// exit, after what it wrote (its own words seldom say why: "Cannot write
// C:\MOXEL.CFG"): the last three, oldest first, with how many failed when
// there were more.  Each failure is told once on standard error and in the
// log as it happens; a new run starts with none.
TEST_F(LauncherTest, SavesThatFailedAreNamedAtTheErrorExit) {
    g_host_hooks.program_failed = record_program_failure;
    opt_.no_intro = 1;
    const std::string save = "The file C:\\MOXEL.CFG (" + user_ + "/MOXEL.CFG) could not be saved: reason ";
    static std::string g_save;
    static int g_saves;
    g_save = save;
    g_on_run = [](int) {
        for (int i = 1; i <= g_saves; i++) host_save_failed((g_save + std::to_string(i) + ".").c_str());
        rt_exit_error = 1;
        rt_exit_console = "Cannot write C:\\MOXEL.CFG\r\n";
        rt_exit_opened = {"/games/moxel/GFX/FONT.DAT"};
        return 1;
    };
    const std::string head = "C:\\BIN\\MXLS.EXE ended on an error (exit code 1):\nCannot write C:\\MOXEL.CFG",
                      files = "\nFiles it opened last, the newest last:\n  /games/moxel/GFX/FONT.DAT";
    const struct {
        int saves;
        std::string named;
    } cases[] = {
        {1, "\nSaves that failed:\n  " + save + "1."},
        {4, "\nSaves that failed (the last 3 of 4):\n  " + save + "2.\n  " + save + "3.\n  " + save + "4."},
        {0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saves);
        g_saves = c.saves;
        g_program_failures.clear();
        dostest::Said said;
        EXPECT_EQ(game_main(&opt_), 1);
        EXPECT_EQ(g_program_failures, std::vector<std::string>{head + c.named + files});
        for (int i = 1; i <= c.saves; i++) {
            const std::string line = save + std::to_string(i) + ".\n";
            EXPECT_EQ(said.err_count("moxel64: " + line), 1) << said.err();
            EXPECT_EQ(said.log_count(line), 1) << said.log();
        }
    }
    g_host_hooks.program_failed = nullptr;
}

// A film the film player gives up on (an error exit) while the game goes on
// is named on standard error, with the player's exit code, and in the log.
// A film that played to its end or that a key skipped (exit code 2) is not,
// nor a film that fails again in the same run (the game plays its films
// again and again), however its path is written.  A command line without a
// film is named instead.  A new run names them again.
TEST_F(LauncherTest, FilmsThePlayerGivesUpOnAreNamedOnce) {
    g_on_run = [](int index) {
        rt_exit_error = index == 1 || index == 2;  // LOGO1 and CINADD are given up on
        if (index == 4) {
            // The game, whose films the process runner reports as they end.
            for (const char* tail : {" /quiet /sb d:\\fmv\\logo1.avi", " /quiet /sb D:\\FMV\\REEL1.AVI",
                                     " /sb D:\\FMV\\..\\FMV\\REEL1.AVI ", " /quiet /modex", " /quiet /modex"})
                film_player_gave_up(tail, 1);
            return 0;
        }
        return index == 3 ? 2 : rt_exit_error;  // ARMUP is skipped by a key
    };
    const std::string head = "moxel64: The film player gave up on ", tail = "; the game goes on without it.\n";
    const std::string told = head + "the film D:\\FMV\\LOGO1.AVI (exit code 1)" + tail + head +
                             "the film D:\\FMV\\CINADD.AVI (exit code 1)" + tail + head +
                             "the film D:\\FMV\\REEL1.AVI (exit code 1)" + tail + head +
                             "its command line \" /quiet /modex\" (exit code 1)" + tail;
    for (int run = 0; run < 2; run++) {
        g_runs.clear();
        LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(game_main(&opt_), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), told) << "run " << run;
        EXPECT_TRUE(log.contains("The film player gave up on the film D:\\FMV\\CINADD.AVI (exit code 1)"))
            << log.text();
    }
}

// What the program wrote, as text, then the files it opened last: host
// paths, escaped where they hold bytes that are no text (a name the program
// made up), UTF-8 names of the host kept.
TEST(ProgramFailureText, WhatTheProgramWroteAsTextAndTheFilesItOpened) {
    const std::string head = "C:\\BIN\\MXLS.EXE ended on an error (exit code 1)";
    const std::string files = "\nFiles it opened last, the newest last:\n  ";
    struct {
        std::string console;
        std::vector<std::string> opened;
        std::string shown;
    } cases[] = {
        {"Cannot size file SND\\VOICE1.BNK.\r\n", {}, ":\nCannot size file SND\\VOICE1.BNK."},
        {"\r\n  Packed file damaged:\r\n stored 1 computed 2\r\n\r\n", {},
         ":\nPacked file damaged:\n stored 1 computed 2"},
        {"Cannot size file SND\\\x01\xb0\xff\xc3\xa9.BNK.\n", {}, ":\nCannot size file SND\\\\x01\\xb0\\xff\\xc3\\xa9.BNK."},
        {std::string("nul\0byte\x1b[2J", 12), {}, ":\nnul\\x00byte\\x1b[2J"},
        {"Packed file damaged: sum 2DCD57C1, not 9CC09DB4\r\n",
         {"/g/GFX/SPRITES.DAT", "/g/GFX/HILLS0.LAY"},
         ":\nPacked file damaged: sum 2DCD57C1, not 9CC09DB4" + files + "/g/GFX/HILLS0.LAY\n  /g/GFX/SPRITES.DAT"},
        {"Cannot size file SND\\$\xd4\x19.BNK.\r\n",
         {"/u/SND/$\xd4\x19\n.BNK", "/j\xc3\xa4ger/MOXEL.CFG"},
         ":\nCannot size file SND\\$\\xd4\\x19.BNK." + files + "/j\xc3\xa4ger/MOXEL.CFG\n  /u/SND/$\\xd4\\x19\\n.BNK"},
        {" \r\n", {}, " without a message."},
        {"", {"/g/MOXEL.CFG"}, " without a message." + files + "/g/MOXEL.CFG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_failure_text("C:\\BIN\\MXLS.EXE", 1, c.console, c.opened), head + c.shown);
}

// The start of a text too long to be shown whole is cut between
// characters: a UTF-8 character that would reach past the limit is left
// out whole, a byte that begins none counts alone.
TEST(TextStart, CutsBetweenCharacters) {
    const std::string x59(59, 'x');
    const struct {
        std::string text;
        std::string start;
    } cases[] = {
        {"short", "short"},
        {std::string(61, 'x'), std::string(60, 'x')},
        {x59 + "\xc3\xa9", x59},                          // a two-byte letter over the limit
        {std::string(58, 'x') + "\xc3\xa9z", std::string(58, 'x') + "\xc3\xa9"},  // one that ends on it
        {std::string(57, 'x') + "\xf0\x9f\x8e\xae", std::string(57, 'x')},       // four bytes from byte 57
        {x59 + "\xff\xfe", x59 + "\xff"},                // no UTF-8: one byte each
        {x59 + "\xc3", x59 + "\xc3"},                     // a letter's first byte alone
    };
    for (const auto& c : cases) EXPECT_EQ(text_start(c.text.c_str(), 60), c.start) << c.text;
}

TEST_F(LauncherTest, GameFolderAndImageChecks) {
    char image[1100];
    EXPECT_EQ(game_check_dir(game_.c_str()), nullptr);
    ASSERT_EQ(find_cd_image(game_.c_str(), image), 1);
    EXPECT_EQ(std::string(image), game_ + "/moxel.iso");
    touch(game_ + "/MOXEL.QDX");  // the first accepted name wins
    ASSERT_EQ(find_cd_image(game_.c_str(), image), 1);
    EXPECT_EQ(std::string(image), game_ + "/MOXEL.QDX");

    unlink((game_ + "/MOXEL.QDX").c_str());
    rename((game_ + "/moxel.iso").c_str(), (game_ + "/moxel.cue").c_str());
    EXPECT_EQ(find_cd_image(game_.c_str(), image), 0);
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())), "The CD image MOXEL.QDX was not found in " + game_ + ".");

    LogCapture log;
    g_host_hooks.start_failed = record_start_failure;
    g_start_failure.clear();
    EXPECT_EQ(game_main(&opt_), 1);
    EXPECT_EQ(g_start_failure, "The CD image MOXEL.QDX was not found in " + game_ + ".");
    EXPECT_TRUE(log.contains(g_start_failure)) << log.text();
    EXPECT_TRUE(g_runs.empty());

    // An image that is found but holds no volume descriptor where its
    // length has room for one cannot be mounted: the user is told which.
    write_file(game_ + "/MOXEL.QDX", std::string(40000, 0));
    EXPECT_EQ(game_main(&opt_), 1);
    EXPECT_EQ(g_start_failure,
              "The CD image " + game_ +
                  "/MOXEL.QDX cannot be read: it is damaged or not an ISO 9660 image. Make the image again from the CD.");
    EXPECT_TRUE(log.contains(g_start_failure)) << log.text();
    g_host_hooks.start_failed = nullptr;
    unlink((game_ + "/MOXEL.QDX").c_str());

    // Without the program, and without the image as well: each is named.
    unlink((game_ + "/bin/Mxls.exe").c_str());
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())),
              "Neither BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + game_ + ".");
    rename((game_ + "/moxel.cue").c_str(), (game_ + "/moxel.iso").c_str());
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())), "BIN\\MXLS.EXE was not found in " + game_ + ".");
    EXPECT_EQ(std::string(game_check_dir((root_ + "/none").c_str())),
              "Neither BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + root_ + "/none.");
}

// The start's refusals in a game folder of a name from outside
// (kForgingName) with 800 bytes that are no UTF-8 below it, whose escaped
// path takes over 3,200 characters: each message is whole, with its reason
// at its end, and names the folder escaped (its line break too, which would
// end the message's line where it is written raw): no CD image in it, one
// that is no ISO 9660 image, one whose film player's entry is damaged, too
// short or missing, a user folder in it that cannot be made, and the game
// that cannot be run (the fatal path).
TEST_F(LauncherTest, RefusalsInAFolderOfALongOutsideNameAreWhole) {
    std::string folder = root_ + "/" + kForgingName, shown = root_ + "/" + kForgingNameShown;
    for (int i = 0; i < 4; i++) {
        folder += "/" + std::string(200, '\xfe');
        for (int k = 0; k < 200; k++) shown += k ? "\\xfe" : "/\\xfe";
    }
    std::filesystem::create_directories(folder);
    ASSERT_EQ(rename(game_.c_str(), (folder + "/Game").c_str()), 0);
    game_ = folder + "/Game";
    shown += "/Game";
    opt_.game_dir = game_.c_str();
    const std::string iso = game_ + "/moxel.iso", bytes = read_file(iso);
    unlink((root_ + "/cd/FMV/PLAY.EXE").c_str());
    ASSERT_TRUE(make_image());
    const std::string no_player = read_file(iso);
    auto player_of = [&](uint32_t size) {
        std::string image = bytes;
        EXPECT_TRUE(dostest::set_iso_record_field(image, "PLAY.EXE;1", 10, size));
        return image;
    };
    const uint32_t player_at = dostest::iso_extent(bytes, "PLAY.EXE;1");
    const std::string image = shown + "/moxel.iso",
                      player = "The film player D:\\FMV\\PLAY.EXE in the CD image " + image + " cannot be run: ";
    const struct {
        const char* what;
        std::string image;  // "" = none
        std::string user;   // below the game folder
        std::string message;
    } cases[] = {
        {"no image", "", "User", "The CD image MOXEL.QDX was not found in " + shown + "."},
        {"no ISO 9660 image", std::string(40000, '\0'), "User",
         "The CD image " + image +
             " cannot be read: it is damaged or not an ISO 9660 image. Make the image again from the CD."},
        {"the player's entry past the end", player_of(100000000), "User",
         "The directory entry of D:\\FMV\\PLAY.EXE in the CD image " + image +
             " is damaged: it gives the file 100000000 bytes from sector " + std::to_string(player_at) +
             ", up to byte " + std::to_string(player_at * 2048ull + 100000000) +
             ", but the image's volume ends at byte " + std::to_string(bytes.size()) +
             ". Make the image again from the CD."},
        {"a player of 10 bytes", player_of(10), "User",
         player + "its directory entry gives it 10 bytes, fewer than the 64 bytes of an executable's header. "
                  "Make the image again from the CD."},
        {"no player", no_player, "User",
         player + "the folder D:\\FMV holds no file PLAY.EXE. Make the image again from the CD."},
        {"a user folder below a file", bytes, "bin/Mxls.exe/User",
         "The user folder " + shown + "/bin/Mxls.exe/User cannot be created: Not a directory."},
    };
    g_host_hooks.start_failed = record_start_failure;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(iso.c_str());
        if (!c.image.empty()) write_file(iso, c.image);
        user_ = game_ + "/" + c.user;
        opt_.user_dir = user_.c_str();
        g_start_failure.clear();
        LogCapture log;
        EXPECT_EQ(game_main(&opt_), 1);
        EXPECT_EQ(g_start_failure, c.message);
        EXPECT_TRUE(log.contains(c.message + "\n")) << log.text();
    }
    g_host_hooks.start_failed = nullptr;

    // The game itself, the program of the game folder, is no executable.
    write_file(iso, bytes);
    opt_.user_dir = (user_ = game_ + "/User").c_str();
    opt_.no_intro = 1;
    g_rt_hooks.run_module = saved_hook_;
    EXPECT_EQ(fataltext::of([&] { game_main(&opt_); }),
              shown + "/bin/Mxls.exe cannot be run: it is not an LE executable");
}

// A name that is there but is no regular file is reported with what it is,
// at once (a named pipe is never opened for a blocking read).
TEST_F(LauncherTest, GameFilesThatAreNoRegularFilesAreNamed) {
    std::string exe = game_ + "/bin/Mxls.exe", iso = game_ + "/moxel.iso";
    unlink(exe.c_str());
    ASSERT_EQ(mkfifo(exe.c_str(), 0644), 0);
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())),
              exe + " cannot be used: not a regular file (a named pipe).");
    unlink(exe.c_str());
    mkdir(exe.c_str(), 0755);
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())), exe + " cannot be used: a folder, not a file.");
    rmdir(exe.c_str());
    touch(exe);

    unlink(iso.c_str());
    ASSERT_EQ(mkfifo(iso.c_str(), 0644), 0);
    std::string why = "The CD image " + iso + " cannot be used: not a regular file (a named pipe).";
    EXPECT_EQ(std::string(game_check_dir(game_.c_str())), why);
    g_host_hooks.start_failed = record_start_failure;
    EXPECT_EQ(game_main(&opt_), 1);
    g_host_hooks.start_failed = nullptr;
    EXPECT_EQ(g_start_failure, why);
    EXPECT_FALSE(host_is_dir(user_.c_str()));  // nothing is made for a game that cannot start
}

// A --start command whose program the system does not have ends the start
// with a message, before the user folder is made; a program it has runs.
TEST_F(LauncherTest, StartCommandMustNameAProgram) {
    g_host_hooks.start_failed = record_start_failure;
    user_ = root_ + "/User/deeper";
    opt_.user_dir = user_.c_str();
    // The program is named escaped: its line break would end the line.
    const struct {
        const char* command;
        const char* named;
    } refused[] = {
        {"\\GAMES\\NOPE.EXE /x", "C:\\GAMES\\NOPE.EXE"},
        {"\\GAMES\\NO\nPE.EXE /x", "C:\\GAMES\\NO\\nPE.EXE"},
    };
    for (const auto& c : refused) {
        g_start_failure.clear();
        opt_.start_command = c.command;
        EXPECT_EQ(game_main(&opt_), 1);
        EXPECT_EQ(g_start_failure, "The program " + std::string(c.named) +
                                       " given with --start cannot be run: only C:\\BIN\\MXLS.EXE and "
                                       "D:\\FMV\\PLAY.EXE can.");
        EXPECT_TRUE(g_runs.empty());
        EXPECT_FALSE(host_is_dir((root_ + "/User").c_str()));
    }

    g_start_failure.clear();
    opt_.start_command = "D:\\FMV\\PLAY.EXE /x";
    EXPECT_EQ(game_main(&opt_), 41);
    g_host_hooks.start_failed = nullptr;
    EXPECT_EQ(g_start_failure, "");
    EXPECT_EQ(commands(), std::vector<std::string>{"D:\\FMV\\PLAY.EXE /x"});
    EXPECT_TRUE(host_is_dir(user_.c_str()));  // made with its missing parents
}

TEST_F(LauncherTest, BuiltInGameFiles) {
    // The pack is looked up once per process: this runs in a child.
    std::string iso = dostest::read_file(game_ + "/moxel.iso");
    write_file(root_ + "/moxelgame.pak", dostest::make_pack({{"BIN\\MXLS.EXE", "x", 0x21u << 16}, {"MOXEL.QDX", iso, 0x21u << 16}}));
    EXPECT_EXIT(
        {
            g_app_dir_override = root_.c_str();
            opt_.game_dir = "";
            opt_.no_intro = 1;
            int r = game_main(&opt_);
            size_t size = 0;
            bool ok = r == 41 && std::string(vfs_game_dir()) == "<built-in>" && host_game_pack(&size) &&
                      size > iso.size() && commands() == std::vector<std::string>{"C:\\BIN\\MXLS.EXE"};
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A CD image that holds no film player in D:\FMV stops the start, with the
// intro films, without them and with a --start program alike, before
// anything runs and before the user folder is made: one whose FMV holds no
// PLAY.EXE, one without FMV, one whose FMV and another folder were given
// each other's sectors in their entries and in both path tables (the image
// holds together, and FMV holds the other folder's files), and one whose
// FMV and root were so.  The message names the player, the image and what
// it lacks.
TEST_F(LauncherTest, AnImageWithoutTheFilmPlayerStopsTheStart) {
    write_file(root_ + "/cd/SETUP/README.TXT", "read me\n");
    ASSERT_TRUE(make_image());
    const std::string iso = game_ + "/moxel.iso", bytes = read_file(iso);
    // The image's path tables: the little-endian one, and the big-endian
    // one (its location read as such), whose records hold the sectors in
    // the same four bytes.
    const size_t l_table = dostest::iso_le32(bytes, 32768 + 140) * (size_t)2048,
                 m_table = __builtin_bswap32(dostest::iso_le32(bytes, 32768 + 148)) * (size_t)2048;
    auto swapped_everywhere = [&](const std::string& a, const std::string& b) {
        std::string image = a.empty() ? bytes : entries_swapped(bytes, a.c_str(), b.c_str());
        if (a.empty()) {
            // The root's entry is the volume descriptor's, both-endian.
            const uint32_t root = dostest::iso_le32(bytes, 32768 + 158), fmv = dostest::iso_extent(bytes, b);
            EXPECT_TRUE(dostest::set_iso_record_field(image, b, 2, root));
            for (int i = 0; i < 4; i++)
                image[32768 + 158 + i] = image[32768 + 165 - i] = (char)(fmv >> (8 * i));
        }
        EXPECT_TRUE(dostest::swap_iso_table_sectors(image, l_table, a, b));
        EXPECT_TRUE(dostest::swap_iso_table_sectors(image, m_table, a, b));
        return image;
    };
    const std::string fmv_and_setup = swapped_everywhere("SETUP", "FMV"),
                      fmv_and_root = swapped_everywhere("", "FMV");
    unlink((root_ + "/cd/FMV/PLAY.EXE").c_str());
    ASSERT_TRUE(make_image());
    const std::string no_player = read_file(iso);
    std::filesystem::remove_all(root_ + "/cd/FMV");
    ASSERT_TRUE(make_image());
    const std::string no_fmv = read_file(iso);

    const std::string player = "The film player D:\\FMV\\PLAY.EXE in the CD image " + iso + " cannot be run: ",
                      empty_fmv =
                          player + "the folder D:\\FMV holds no file PLAY.EXE. Make the image again from the CD.",
                      no_folder = player + "the image holds no folder D:\\FMV. Make the image again from the CD.";
    const struct {
        const char* what;
        std::string image, message;
    } cases[] = {
        {"FMV without the player", no_player, empty_fmv},
        {"no FMV", no_fmv, no_folder},
        {"FMV's and SETUP's entries swapped in the tree and the path tables", fmv_and_setup, empty_fmv},
        {"FMV's and the root's entries swapped in the tree and the path tables", fmv_and_root, no_folder},
    };
    const struct {
        const char* what;
        uint32_t no_intro;
        const char* start;
    } starts[] = {
        {"with the intro films", 0, nullptr},
        {"with --no-intro", 1, nullptr},
        {"with a --start program", 0, "C:\\BIN\\MXLS.EXE"},
    };
    g_host_hooks.start_failed = record_start_failure;
    for (const auto& c : cases) {
        write_file(iso, c.image);
        for (const auto& how : starts) {
            SCOPED_TRACE(std::string(c.what) + ", " + how.what);
            opt_.no_intro = how.no_intro;
            opt_.start_command = how.start;
            g_start_failure.clear();
            g_runs.clear();
            LogCapture log;
            EXPECT_EQ(game_main(&opt_), 1);
            EXPECT_EQ(g_start_failure, c.message);
            EXPECT_TRUE(log.contains(c.message + "\n")) << log.text();
            EXPECT_EQ(commands(), std::vector<std::string>{});
            EXPECT_FALSE(host_is_dir(user_.c_str()));
        }
    }
    g_host_hooks.start_failed = nullptr;
}

// A CD image cut short still mounts; where the cut lies in its directories
// or in the player or a film, the start stops at once, naming the image and
// the part, before the user folder is made.  So does an image cut before its
// volume descriptor.  An image that holds its whole volume is never called
// cut short: a directory entry that places the player or a film past its
// end, or on the image's own sectors (its descriptors, path tables, the
// big-endian ones too, and directories), is named as damaged, as is a
// damaged entry of the folder FMV that holds them or of the root (one that
// gives it no bytes or fewer than its records take, places it on those
// sectors, is no longer marked as a directory's or gives it a length that
// runs into the files' data after it) and a film's entry marked as a
// directory's; a damaged entry is named before a cut.  So is FMV's entry
// when it and another folder's are given each other's sectors: FMV then
// holds no player, and the path table tells where FMV lies.  So is a
// player too short for an executable's 64-byte header, or one whose entry
// gives it a film's data or a text's that begins as "MZ" does.  A file or
// folder the programs never read whose entry is damaged so is only logged,
// as is a folder whose length runs into FMV (laid out after it, as xorriso
// does), and a path table that does not match the directories, also when
// it places FMV elsewhere while FMV holds the player, or when only two
// other folders' entries were given each other's sectors.  The log says
// what the user is told.
TEST_F(LauncherTest, AnImageCutShortInWhatTheProgramsNeedStopsTheStart) {
    const std::string play = "MZ" + dostest::pattern_bytes(64 * 1024 - 2, 1), film = dostest::pattern_bytes(8192, 2),
                      iso = game_ + "/moxel.iso";
    write_file(root_ + "/cd/FMV/PLAY.EXE", play);
    write_file(root_ + "/cd/FMV/LOGO1.AVI", film);
    write_file(root_ + "/cd/SETUP/README.TXT", "read me\n");
    const std::string manual = "Moxel Deluxe: the manual\n" + std::string(100, '.');
    write_file(root_ + "/cd/SETUP/MANUAL.TXT", manual);
    // The same with a folder EXTRA, by xorriso, which lays its directory out
    // right before FMV's.
    std::filesystem::copy(root_ + "/cd", root_ + "/cd-extra", std::filesystem::copy_options::recursive);
    write_file(root_ + "/cd-extra/EXTRA/X.TXT", "x\n");
    ASSERT_TRUE(dostest::make_iso("xorriso", root_ + "/cd-extra", root_ + "/extra.iso"));
    const std::string extra = dostest::read_file(root_ + "/extra.iso");
    const uint32_t extra_dir = dostest::iso_le32(extra, dostest::iso_record_at(extra, "EXTRA") + 2),
                   extra_fmv = dostest::iso_le32(extra, dostest::iso_record_at(extra, "FMV") + 2);
    ASSERT_EQ(extra_dir + 1, extra_fmv);
    auto extra_of = [&](uint32_t length) {
        std::string image = extra;
        EXPECT_TRUE(dostest::set_iso_record_field(image, "EXTRA", 10, length));
        return image;
    };
    const std::string into_fmv = "the directory entry of D:\\EXTRA in the CD image " + iso +
                                 " is damaged: it gives the directory ",
                      into_fmv_end = " bytes from sector " + std::to_string(extra_dir) + ", up to byte " +
                                     std::to_string(extra_fmv * 2048 + 2048) + ", but sector " +
                                     std::to_string(extra_fmv) +
                                     " holds the directory D:\\FMV. Make the image again from the CD\n";
    ASSERT_TRUE(make_image());
    const std::string bytes = dostest::read_file(iso);
    auto place = [&](const std::string& data) { return bytes.find(data.substr(0, 2048)); };
    // The image with a directory record that places a file elsewhere.
    const uint32_t past = (uint32_t)(bytes.size() / 2048 + 10);
    auto damaged = [&](const char* id, size_t field, uint32_t value) {
        std::string image = bytes;
        EXPECT_TRUE(dostest::set_iso_record_field(image, id, field, value)) << id;
        return image;
    };
    auto le32_at = [&](size_t at) { return dostest::iso_le32(bytes, at); };
    const size_t root = le32_at(32768 + 158);  // the root's sector
    // The sectors of the path tables (the big-endian one's location read as
    // such) and of the folder FMV.
    const uint32_t l_table = le32_at(32768 + 140), m_table = __builtin_bswap32(le32_at(32768 + 148)),
                   fmv = dostest::iso_extent(bytes, "FMV");
    auto flagged = [&](const char* id, bool directory) {
        std::string image = bytes;
        EXPECT_TRUE(dostest::set_iso_directory_flag(image, id, directory)) << id;
        return image;
    };
    std::string root_on_descriptor = bytes;  // the root's entry, in the volume descriptor
    for (int i = 0; i < 4; i++)  // sector 16, both-endian
        root_on_descriptor[32768 + 158 + i] = root_on_descriptor[32768 + 165 - i] = "\x10\0\0\0"[i];
    // The player's entry given another file's sectors and size.
    auto player_on = [&](const std::string& data) {
        std::string image = bytes;
        EXPECT_TRUE(dostest::set_iso_record_field(image, "PLAY.EXE;1", 2, (uint32_t)(place(data) / 2048)));
        EXPECT_TRUE(dostest::set_iso_record_field(image, "PLAY.EXE;1", 10, (uint32_t)data.size()));
        return image;
    };
    // The little-endian path table with FMV's and the root's sectors swapped,
    // and with FMV's and SETUP's.
    std::string table_swapped = bytes, table_swapped_setup = bytes;
    ASSERT_TRUE(dostest::swap_iso_table_sectors(table_swapped, l_table * 2048, "FMV", ""));
    ASSERT_TRUE(dostest::swap_iso_table_sectors(table_swapped_setup, l_table * 2048, "FMV", "SETUP"));
    // Two folders' entries given each other's sectors (entries_swapped):
    // the tree holds together, only the path table tells.
    const uint32_t setup = dostest::iso_extent(bytes, "SETUP"),
                   extra_l_table = dostest::iso_le32(extra, 32768 + 140);
    // FMV is the directory the tool lays out last: data follows it.
    ASSERT_GT(fmv, setup);
    // Of the player and the film, the one whose data comes first marked as a
    // directory, the image cut in the other.
    const bool play_first = place(play) < place(film);
    const std::string& first = play_first ? play : film;
    const std::string first_id = play_first ? "PLAY.EXE;1" : "LOGO1.AVI;1";
    const std::string first_sector = std::to_string(place(first) / 2048);
    const std::string& second = play_first ? film : play;
    const std::string prefix = "The CD image " + iso + " is cut short: it ends at byte ",
                      entry = "The directory entry of D:\\FMV\\PLAY.EXE in the CD image " + iso + " is damaged: ",
                      volume = ", but the image's volume ends at byte " + std::to_string(bytes.size()) + ".";
    const std::string play_sector = std::to_string(place(play) / 2048);
    const std::string descriptors = "sectors 0 to 17 hold the image's system area and volume descriptors.";
    const std::string fmv_entry = "The directory entry of D:\\FMV in the CD image " + iso + " is damaged: ",
                      film_entry = "The directory entry of D:\\FMV\\LOGO1.AVI in the CD image " + iso + " is damaged: ",
                      film_sector = std::to_string(place(film) / 2048),
                      player = "The film player D:\\FMV\\PLAY.EXE in the CD image " + iso +
                               " cannot be run: its directory entry gives it ",
                      header = ", fewer than the 64 bytes of an executable's header. Make the image again from the CD.",
                      not_executable = "The film player D:\\FMV\\PLAY.EXE in the CD image " + iso +
                                       " cannot be run: the data its directory entry gives it is not an executable "
                                       "(it does not begin with \"MZ\"). Make the image again from the CD.";
    struct {
        const char* what;
        std::string image;
        std::string message;  // "" = the game starts
        std::string logged;   // with the game started
    } cases[] = {
        {"in the player", bytes.substr(0, place(play) + play.size() / 2),
         prefix + std::to_string(place(play) + play.size() / 2) + ", but D:\\FMV\\PLAY.EXE needs bytes up to " +
             std::to_string(place(play) + play.size()) + ".", ""},
        {"in the film", bytes.substr(0, place(film) + 100),
         prefix + std::to_string(place(film) + 100) + ", but D:\\FMV\\LOGO1.AVI needs bytes up to " +
             std::to_string(place(film) + film.size()) + ".", ""},
        {"after the root directory", bytes.substr(0, (root + 1) * 2048),
         prefix + std::to_string((root + 1) * 2048) + ", but the directory D:\\FMV needs bytes up to ", ""},
        {"before the volume descriptor", bytes.substr(0, 20000),
         prefix + "20000, but its volume descriptor needs bytes up to 34816.", ""},
        {"the player's size past the end", damaged("PLAY.EXE;1", 10, 100000000),
         entry + "it gives the file 100000000 bytes from sector " + play_sector + ", up to byte " +
             std::to_string(place(play) + 100000000) + volume, ""},
        {"the player's extent past the end", damaged("PLAY.EXE;1", 2, past),
         entry + "it gives the file 65536 bytes from sector " + std::to_string(past) + ", up to byte " +
             std::to_string(past * 2048 + 65536) + volume, ""},
        {"the player on the system area", damaged("PLAY.EXE;1", 2, 0),
         entry + "it gives the file 65536 bytes from sector 0, up to byte 65536, but " + descriptors, ""},
        {"a film on the volume descriptor", damaged("LOGO1.AVI;1", 2, 16),
         "The directory entry of D:\\FMV\\LOGO1.AVI in the CD image " + iso +
             " is damaged: it gives the file 8192 bytes from sector 16, up to byte 40960, but " + descriptors, ""},
        {"the player on the root directory", damaged("PLAY.EXE;1", 2, (uint32_t)root),
         entry + "it gives the file 65536 bytes from sector " + std::to_string(root) + ", up to byte " +
             std::to_string(root * 2048 + 65536) + ", but sector " + std::to_string(root) +
             " holds its root directory.", ""},
        {"a film on the big-endian path table", damaged("LOGO1.AVI;1", 2, m_table),
         film_entry + "it gives the file 8192 bytes from sector " + std::to_string(m_table) + ", up to byte " +
             std::to_string(m_table * 2048 + 8192) + ", but sector " +
             std::to_string(m_table) + " holds its path table.", ""},
        {"FMV on the system area", damaged("FMV", 2, 0),
         fmv_entry + "it gives the directory 2048 bytes from sector 0, up to byte 2048, but " + descriptors, ""},
        {"FMV on the volume descriptor", damaged("FMV", 2, 16),
         fmv_entry + "it gives the directory 2048 bytes from sector 16, up to byte 34816, but " + descriptors, ""},
        {"FMV on the path table", damaged("FMV", 2, l_table),
         fmv_entry + "it gives the directory 2048 bytes from sector " + std::to_string(l_table) + ", up to byte " +
             std::to_string(l_table * 2048 + 2048) + ", but sector " + std::to_string(l_table) +
             " holds its path table.", ""},
        {"FMV empty", damaged("FMV", 10, 0),
         fmv_entry + "it gives the directory 0 bytes from sector " + std::to_string(fmv) +
             ", but a directory holds at least the entries of itself and its parent.", ""},
        {"FMV no longer marked as a directory", flagged("FMV", false),
         fmv_entry + "it gives the file 2048 bytes from sector " + std::to_string(fmv) + ", up to byte " +
             std::to_string(fmv * 2048 + 2048) + ", but sector " + std::to_string(fmv) +
             " holds the directory D:\\FMV.", ""},
        {"a film marked as a directory", flagged("LOGO1.AVI;1", true),
         film_entry + "it gives the directory 8192 bytes from sector " + film_sector + ", up to byte " +
             std::to_string(place(film) + 8192) + ", but sector " + film_sector +
             " holds no directory.", ""},
        {"the root on the volume descriptor", root_on_descriptor,
         "The entry of the root directory in the CD image " + iso +
             " is damaged: it gives the directory 2048 bytes from sector 16, up to byte 34816, but " + descriptors, ""},
        {"an empty player", damaged("PLAY.EXE;1", 10, 0), player + "0 bytes" + header, ""},
        {"a player of one byte", damaged("PLAY.EXE;1", 10, 1), player + "1 byte" + header, ""},
        {"a player one byte shorter than an executable's header", damaged("PLAY.EXE;1", 10, 63),
         player + "63 bytes" + header, ""},
        {"a player on a film's data", player_on(film), not_executable, ""},
        {"a player on a text that begins with M", player_on(manual), not_executable, ""},
        {"FMV shorter than its records", damaged("FMV", 10, 100),
         fmv_entry + "it gives the directory 100 bytes from sector " + std::to_string(fmv) +
             ", but the directory's records take " + std::to_string(dostest::iso_records_end(bytes, fmv * 2048)) +
             " bytes.", ""},
        {"cut in the player, a film on the volume descriptor",
         damaged("LOGO1.AVI;1", 2, 16).substr(0, place(play) + play.size() / 2),
         film_entry + "it gives the file 8192 bytes from sector 16, up to byte 40960, but " + descriptors, ""},
        {"cut in one of the player and the film, the other marked as a directory",
         flagged(first_id.c_str(), true).substr(0, place(second) + 100),
         "The directory entry of D:\\FMV\\" + first_id.substr(0, first_id.size() - 2) + " in the CD image " + iso +
             " is damaged: it gives the directory " + std::to_string(first.size()) + " bytes from sector " +
             first_sector + ", up to byte " +
             std::to_string(place(first) + (first.size() + 2047) / 2048 * 2048) + ", but sector " + first_sector +
             " holds no directory.", ""},
        {"FMV's and SETUP's entries given each other's sectors", entries_swapped(bytes, "FMV", "SETUP"),
         fmv_entry + "it gives the directory 2048 bytes from sector " + std::to_string(setup) + ", up to byte " +
             std::to_string(setup * 2048 + 2048) + ", but sector " + std::to_string(setup) +
             " holds the directory D:\\SETUP.", ""},
        {"FMV's and EXTRA's entries given each other's sectors", entries_swapped(extra, "FMV", "EXTRA"),
         fmv_entry + "it gives the directory 2048 bytes from sector " + std::to_string(extra_dir) + ", up to byte " +
             std::to_string(extra_dir * 2048 + 2048) + ", but sector " + std::to_string(extra_dir) +
             " holds the directory D:\\EXTRA.", ""},
        {"FMV's length running into the files' data", damaged("FMV", 10, 6144),
         fmv_entry + "it gives the directory 6144 bytes from sector " + std::to_string(fmv) + ", up to byte " +
             std::to_string(fmv * 2048 + 6144) + ", but sector " + std::to_string(fmv + 1) +
             " holds none of its records.", ""},
        {"a player as long as an executable's header", damaged("PLAY.EXE;1", 10, 64), "", ""},
        {"a file no program reads marked as a directory", flagged("README.TXT;1", true), "",
         "the directory entry of D:\\SETUP\\README.TXT in the CD image " + iso +
             " is damaged: it gives the directory 8 bytes"},
        {"a folder no program reads on the volume descriptor", damaged("SETUP", 2, 16), "",
         "the directory entry of D:\\SETUP in the CD image " + iso +
             " is damaged: it gives the directory 2048 bytes from sector 16"},
        {"a file no program reads", damaged("README.TXT;1", 2, past), "",
         "the directory entry of D:\\SETUP\\README.TXT in the CD image"},
        {"a file no program reads on the root directory", damaged("README.TXT;1", 2, (uint32_t)root), "",
         ("the directory entry of D:\\SETUP\\README.TXT in the CD image " + iso +
          " is damaged: it gives the file 8 bytes from sector " + std::to_string(root))},
        {"a folder no program reads running into FMV", extra_of(4096), "", into_fmv + "4096" + into_fmv_end},
        {"a folder no program reads a byte into FMV", extra_of(2049), "", into_fmv + "2049" + into_fmv_end},
        {"the path table with FMV's and the root's sectors swapped", table_swapped, "",
         "CD image " + iso + ": its path table at sector " + std::to_string(l_table) +
             " does not match the directories and is not used: it places D:\\FMV at sector " + std::to_string(root) +
             ", which holds the root directory. Make the image again from the CD\n"},
        {"SETUP's and EXTRA's entries given each other's sectors", entries_swapped(extra, "SETUP", "EXTRA"), "",
         "CD image " + iso + ": its path table at sector " + std::to_string(extra_l_table) +
             " does not match the directories and is not used: it places D:\\"},
        {"the path table with FMV's and SETUP's sectors swapped", table_swapped_setup, "",
         "CD image " + iso + ": its path table at sector " + std::to_string(l_table) +
             " does not match the directories and is not used: it places D:\\"},
        {"cut in a file no program reads",
         damaged("README.TXT;1", 2, (uint32_t)(bytes.size() / 2048 - 1)).substr(0, bytes.size() - 2044), "",
         "is cut short"},
    };
    g_host_hooks.start_failed = record_start_failure;
    for (const auto& c : cases) {
        write_file(iso, c.image);
        g_start_failure.clear();
        g_runs.clear();
        LogCapture log;
        int status = game_main(&opt_);
        if (c.message.empty()) {
            EXPECT_EQ(status, 45) << c.what;
            EXPECT_EQ(g_start_failure, "") << c.what;
            EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.text();
            continue;
        }
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(g_start_failure.substr(0, c.message.size()), c.message) << c.what;
        EXPECT_EQ(g_start_failure.back(), '.') << c.what;
        EXPECT_TRUE(log.contains(g_start_failure)) << c.what << ": " << log.text();
        EXPECT_TRUE(g_runs.empty()) << c.what;
        EXPECT_FALSE(host_is_dir(user_.c_str())) << c.what;
    }
    g_host_hooks.start_failed = nullptr;
}

// The files of the mounted CD image as listing it from the root finds them,
// by their paths ("FMV\\PLAY.EXE").
std::set<std::string> cd_listed(const std::string& rel = "") {
    std::set<std::string> files;
    for (const HostDirEntry& e : dostest::list("<cd>" + rel)) {
        const std::string child = rel.empty() ? e.name : rel + "\\" + e.name;
        if (e.is_dir)
            files.merge(cd_listed(child));
        else
            files.insert(child);
    }
    return files;
}

// A directory whose first sector breaks the rule of its records is named
// with the sector, the byte and what is wrong there: FMV's stops the start
// (with the intro films and without), naming FMV and not a film player that
// is missing, and so does the root's, naming the root; another is left out
// and named in the log, and the game starts.  The first sector of each is
// changed one way at a time: a record's length byte made 1 or 33 (FMV's at
// REEL1.AVI, the root's at FMV, SETUP's at README.TXT), the parent's made
// 33, that record cut to 34 bytes in its identifier, a record that reaches
// one byte past the sector, a stray length byte after the last record.  No
// file is listed with an empty or a cut name: the image lists what the CD's
// folder holds but the damaged directory.
TEST_F(LauncherTest, ADamagedDirectoryIsNamedAndStopsTheStartWhereThePlayerOrTheRootIsHit) {
    const std::string cd = root_ + "/cd", iso = game_ + "/moxel.iso";
    for (int i = 1; i <= 4; i++) write_file(cd + "/FMV/REEL" + std::to_string(i) + ".AVI", "film");
    write_file(cd + "/SETUP/README.TXT", "read me\n");
    ASSERT_TRUE(make_image());
    // Each directory given records of 42 bytes (identifiers of 9) up to
    // byte 1794 of its one sector at least, so that a record of at most 255
    // bytes at its end can reach one byte past it.
    const struct {
        const char* dir;  // "" = the root
        const char* folder;
        const char* changed;  // the identifier of the record changed
    } dirs[] = {{"FMV", "/FMV", "REEL1.AVI;1"}, {"", "", "FMV"}, {"SETUP", "/SETUP", "README.TXT;1"}};
    std::string bytes = read_file(iso);
    auto sector_of = [&](const std::string& dir) {
        return dir.empty() ? dostest::iso_le32(bytes, 32768 + 158) : dostest::iso_extent(bytes, dir);
    };
    for (const auto& d : dirs) {
        const size_t end = dostest::iso_records_end(bytes, sector_of(d.dir) * (size_t)2048);
        for (size_t i = 0; end + 42 * i < 1794; i++)
            write_file(cd + d.folder + "/F" + std::to_string(10 + i) + ".AVI", "");
    }
    ASSERT_TRUE(make_image());
    bytes = read_file(iso);
    std::set<std::string> source;
    for (const auto& f : std::filesystem::recursive_directory_iterator(cd))
        if (f.is_regular_file()) {
            std::string path = f.path().string().substr(cd.size() + 1);
            std::replace(path.begin(), path.end(), '/', '\\');
            source.insert(path);
        }
    const std::string short_record = ", but a record takes at least 34 bytes";
    StartFailureRecorded recorded;
    for (const auto& d : dirs) {
        const uint32_t sector = sector_of(d.dir);
        const size_t first = sector * (size_t)2048, end = dostest::iso_records_end(bytes, first),
                     at = dostest::iso_record_at(bytes, d.changed) - first;
        ASSERT_LT(at, 2048u) << d.changed;
        ASSERT_GE(end, 1794u) << d.dir;
        ASSERT_LE(end, 1794u + 42) << d.dir;
        const std::string id = std::to_string(strlen(d.changed));
        const struct {
            const char* what;
            size_t at;  // the byte of the sector changed, and named
            char to;
            std::string why;
        } changes[] = {
            {"a record's length 1", at, 1, "a record length of 1" + short_record},
            {"a record's length 33", at, 33, "a record length of 33" + short_record},
            {"the parent's record's length 33", 34, 33, "a record length of 33" + short_record},
            {"a record cut to 34 bytes", at, 34,
             "a record of 34 bytes whose identifier of " + id + " bytes runs past its end"},
            {"a record one byte past the sector", end, (char)(2049 - end),
             "a record of " + std::to_string(2049 - end) + " bytes that runs past the sector's end"},
            {"a stray length byte after the last record", end, 40, "a record of 40 bytes without an identifier"},
        };
        for (const auto& c : changes) {
            std::string image = bytes;
            image[first + c.at] = c.to;
            write_file(iso, image);
            const std::string named = std::string(*d.dir ? "the directory D:\\" : "the root directory") + d.dir +
                                      " in the CD image " + iso + " is damaged: sector " + std::to_string(sector) +
                                      " holds at byte " + std::to_string(c.at) + " " + c.why +
                                      ". Make the image again from the CD";
            for (const uint32_t no_intro : {0u, 1u}) {
                SCOPED_TRACE(std::string(*d.dir ? d.dir : "the root") + ": " + c.what +
                             (no_intro ? ", with --no-intro" : ""));
                opt_.no_intro = no_intro;
                g_start_failure.clear();
                g_runs.clear();
                LogCapture log;
                const int status = game_main(&opt_);
                const bool user_made = host_is_dir(user_.c_str());
                std::filesystem::remove_all(user_);  // made where the game starts
                if (strcmp(d.dir, "SETUP") == 0) {
                    EXPECT_EQ(status, no_intro ? 41 : 45);
                    EXPECT_EQ(g_start_failure, "");
                    EXPECT_TRUE(log.contains(named + "\n")) << log.text();
                } else {
                    std::string shown = named + ".";
                    shown[0] = 'T';
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(g_start_failure, shown);
                    EXPECT_TRUE(log.contains(shown + "\n")) << log.text();
                    EXPECT_TRUE(g_runs.empty());
                    EXPECT_FALSE(user_made);
                }
                if (!*d.dir) {
                    EXPECT_FALSE(vfs_have_cd());
                    continue;
                }
                const std::string below = std::string(d.dir) + "\\";
                std::set<std::string> kept = source;
                std::erase_if(kept, [&](const std::string& p) { return p.starts_with(below); });
                EXPECT_EQ(cd_listed(), kept);
            }
        }
    }
}

// A file named with dots only ("...", which DOS can name no file), in the
// root and in FMV of an image the tools make with names as they are, is
// left out and logged, and the films and the game start as they do without
// it.
TEST_F(LauncherTest, FilesNamedWithDotsOnlyAreLeftOutAndTheGameStarts) {
    write_file(root_ + "/cd/...", "dots\n");
    write_file(root_ + "/cd/FMV/...", "dots\n");
    const std::string iso = game_ + "/moxel.iso";
    StartFailureRecorded recorded;
    for (const char* tool : {"genisoimage", "xorriso"}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(dostest::make_iso(tool, root_ + "/cd", iso, "-untranslated-filenames"));
        g_start_failure.clear();
        g_runs.clear();
        LogCapture log;
        EXPECT_EQ(game_main(&opt_), 45);
        std::filesystem::remove_all(user_);  // made where the game starts
        EXPECT_EQ(g_start_failure, "");
        EXPECT_EQ(commands(), kFilmsThenGame);
        for (const char* dir : {"", "FMV"})
            EXPECT_TRUE(log.contains("CD image " + iso + ": the file \"...\" in D:\\" + dir +
                                     " is left out: DOS can name no file whose name is only dots\n"))
                << log.text();
        vfs_reset();
    }
}

// FMV's records go on in its second sector: a stray length byte after the
// last of them there stops the start, naming FMV with that sector and the
// byte, as in its first sector.
TEST_F(LauncherTest, ADamagedLaterSectorOfFMVIsNamedWithItsSectorAndByte) {
    for (int i = 0; i < 60; i++) write_file(root_ + "/cd/FMV/REEL" + std::to_string(10 + i) + ".AVI", "");
    ASSERT_TRUE(make_image());
    const std::string iso = game_ + "/moxel.iso";
    std::string image = read_file(iso);
    const uint32_t fmv = dostest::iso_extent(image, "FMV");
    ASSERT_GE(dostest::iso_le32(image, fmv * (size_t)2048 + 10), 4096u);  // FMV's own record gives its length
    const size_t second = (fmv + 1) * (size_t)2048, end = dostest::iso_records_end(image, second);
    ASSERT_GT(end, 0u);
    ASSERT_LT(end, 2048u - 40);
    image[second + end] = 40;
    write_file(iso, image);
    StartFailureRecorded recorded;
    g_start_failure.clear();
    LogCapture log;
    EXPECT_EQ(game_main(&opt_), 1);
    EXPECT_EQ(g_start_failure, "The directory D:\\FMV in the CD image " + iso + " is damaged: sector " +
                                   std::to_string(fmv + 1) + " holds at byte " + std::to_string(end) +
                                   " a record of 40 bytes without an identifier. Make the image again from the CD.");
    EXPECT_TRUE(g_runs.empty());
    EXPECT_FALSE(host_is_dir(user_.c_str()));
}

TEST_F(LauncherTest, NoFolderAndNoBuiltInFiles) {
    LogCapture log;
    opt_.game_dir = "";
    EXPECT_EQ(game_main(&opt_), 1);
    EXPECT_TRUE(log.contains("no game folder given and no game files built in"));
}

// Built-in game files that are there but damaged say so, with the file and
// the reason, instead of claiming there are none.
TEST_F(LauncherTest, DamagedBuiltInGameFilesAreNamed) {
    std::string pak = root_ + "/moxelgame.pak";
    write_file(pak, dostest::make_pack({{"BIN\\MXLS.EXE", "x"}}).substr(0, 30));
    // The pack is looked up once per process: the child starts afresh, and
    // its own run of the test makes a temporary folder of its own, which it
    // removes itself (its _exit runs no destructor).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_app_dir_override = root_.c_str();
            g_host_hooks.start_failed = record_start_failure;
            opt_.game_dir = "";
            int r = game_main(&opt_);
            fprintf(stderr, "%d %s\n", r, g_start_failure.c_str());
            std::filesystem::remove_all(root_);
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "1 The built-in game files " + tests_folder() + "/[^ ]*/moxelgame.pak are damaged: entry 0 is cut off.");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The README's ways from the player's own CD to a game folder, each run as it
// stands on the generated game folder's parts: the commands of its section
// "From your CD to a game folder" run in a shell, those of the way and those
// that both ways share.  From the CD in its drive: with the generated image
// for the drive and a stand-in for cdparanoia, which writes the tracks as it
// names them (track02.cdda.wav, ...), made of the generated tracks.  From an
// image of the CD made elsewhere: the real bchunk on a .bin/.cue of the
// generated image and tracks.  Either way DOSBox, where the player runs the
// game's installer, is a stand-in that puts the generated game's files into
// the folder the section installs to.  The program then starts on the folder
// the section names (no intro films, a virtual clock) up to the title menu,
// with all the tracks.

constexpr const char* kDemoGame = MOXEL64_BINARY_DIR "/demo-game";

// The commands of the README's section, a block for each run of lines
// indented as code (blank lines go on with a block, text ends it), but for
// the installing of the tools.
std::vector<std::vector<std::string>> readme_commands() {
    std::vector<std::vector<std::string>> blocks;
    bool in_section = false, in_block = false;
    for (const std::string& line : split_lines(read_file(MOXEL64_SOURCE_DIR "/README.md"))) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## From your CD to a game folder";
        const bool code = in_section && line.rfind("    ", 0) == 0;
        if (code && !in_block) blocks.emplace_back();
        if (code || !line.empty()) in_block = code;
        if (code && line.rfind("    sudo apt install ", 0) != 0) blocks.back().push_back(line.substr(4));
    }
    return blocks;
}

// A sector of a raw data track of mode 1 as a .bin holds it: the sync, the
// sector's address (150 sectors on, in BCD minutes, seconds and frames), the
// mode and its 2048 bytes; the error codes after them stay zero, as bchunk
// takes only the 2048 bytes.
std::string mode1_sector(uint32_t lba, const std::string& data) {
    const auto bcd = [](uint32_t v) { return (char)(v / 10 * 16 + v % 10); };
    const uint32_t at = lba + 150;
    std::string sector = '\0' + std::string(10, '\xff') + '\0';
    sector += {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75), '\1'};
    return sector + data + std::string(288, '\0');
}

// A .cue file's time of a sector: minutes, seconds, frames.
std::string cue_time(uint32_t sector) {
    char text[16];
    snprintf(text, sizeof text, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60, sector % 75);
    return text;
}

// An image of the CD as made elsewhere, `image`.bin and `image`.cue: the
// generated image as its data track of raw sectors, the generated tracks as
// its audio tracks (CD audio: 16-bit stereo, each mono sample on both
// channels, to whole sectors), track 2 after the pregap of 2 seconds of
// silence that images of a CD hold.
void make_bin_cue(const std::string& image, int tracks, const std::string& scratch) {
    const std::string data = read_file(std::string(kDemoGame) + "/MOXEL.QDX");
    ASSERT_EQ(data.size() % 2048, 0u);
    std::string bin, cue = "FILE \"" + std::filesystem::path(image).filename().string() +
                           ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    for (size_t at = 0; at < data.size(); at += 2048) bin += mode1_sector((uint32_t)(at / 2048), data.substr(at, 2048));
    for (int track = 2; track <= tracks + 1; track++) {
        char head[64];
        snprintf(head, sizeof head, "  TRACK %02d AUDIO\n", track);
        cue += head;
        if (track == 2) {
            cue += "    INDEX 00 " + cue_time((uint32_t)(bin.size() / 2352)) + "\n";
            bin += std::string(150 * 2352, '\0');
        }
        cue += "    INDEX 01 " + cue_time((uint32_t)(bin.size() / 2352)) + "\n";
        ASSERT_EQ(dostest::run("oggdec -Q -R -o '" + scratch + "' '" + kDemoGame + "/MOXEL" +
                               std::to_string(track - 1) + ".OGG'"),
                  0);
        const std::string mono = read_file(scratch);
        for (size_t at = 0; at + 2 <= mono.size(); at += 2) bin += mono.substr(at, 2) + mono.substr(at, 2);
        bin.resize((bin.size() + 2351) / 2352 * 2352, '\0');
    }
    write_file(image + ".bin", bin);
    write_file(image + ".cue", cue);
}

struct ToTheMenu {};
demomenu::FastClock g_menu_clock;

// The virtual clock of the run: it ends the run once the title menu stands,
// or after ten minutes of game time.
uint64_t clock_to_the_menu() {
    return g_menu_clock.read([](uint64_t now) {
        if (demomenu::game_runs() && demomenu::button("OPTIONS")) throw ToTheMenu{};
        if (now > 600000000u) host_request_quit();
    });
}

TEST(ReadmeGameFolder, AFolderMadeAsTheReadmeSaysStarts) {
    if (!dostest::exists(std::string(kDemoGame) + "/BIN/MXLS.EXE")) GTEST_SKIP() << "no generated game folder";
    const std::vector<std::vector<std::string>> blocks = readme_commands();
    ASSERT_FALSE(blocks.empty());
    ASSERT_FALSE(blocks.back().empty());
    const std::string last = blocks.back().back(), run = "moxel64 --game-dir ~/";
    ASSERT_EQ(last.rfind(run, 0), 0u) << last;
    TempDir parts("readme-parts");
    const std::string tracks = parts / "cd-tracks", installed = parts / "installed", image = parts / "image/IMAGE";
    // The tracks as cdparanoia names them, and the files the installer puts
    // on the hard disk: all of the generated folder but the CD's.
    int count = 0;
    for (; dostest::exists(std::string(kDemoGame) + "/MOXEL" + std::to_string(count + 1) + ".OGG"); count++) {
        char wav[32];
        snprintf(wav, sizeof wav, "track%02d.cdda.wav", count + 2);
        std::filesystem::create_directories(tracks);
        ASSERT_EQ(dostest::run("oggdec -Q -o '" + tracks + "/" + wav + "' '" + kDemoGame + "/MOXEL" +
                               std::to_string(count + 1) + ".OGG'"),
                  0);
    }
    ASSERT_GE(count, 10);  // tracks 08 and 09 read as numbers too
    std::filesystem::create_directories(installed);
    for (const auto& entry : std::filesystem::directory_iterator(kDemoGame))
        if (entry.is_directory())
            std::filesystem::copy(entry.path(), installed + "/" + entry.path().filename().string(),
                                  std::filesystem::copy_options::recursive);
    make_bin_cue(image, count, parts / "track.raw");
    if (HasFatalFailure()) return;

    // Each way: how the section names what it reads from (the drive, the
    // image's folder), what stands in for it, and the real tool it needs.
    const struct {
        const char* what;
        const char* source;
        std::string stand_in;
        const char* tool;
    } ways[] = {
        {"from the CD in its drive", "/dev/cdrom", std::string(kDemoGame) + "/MOXEL.QDX", nullptr},
        {"from a .bin/.cue image", "/path/to/", parts / "image/", "bchunk"},
    };
    std::string skipped;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        if (way.tool && run_output(std::string("command -v ") + way.tool).empty()) {
            skipped += std::string(skipped.empty() ? "" : "\n") + "the way " + way.what + " is not run: " + way.tool +
                       " is not installed";
            continue;
        }
        std::string script =
            "set -e\n"
            "cdparanoia() { cp \"$TRACKS\"/track*.cdda.wav .; }\n"
            "dosbox() { mkdir -p \"$GAME\" && cp -R \"$INSTALLED\"/. \"$GAME\"; }\n"
            "moxel64() { echo \"$*\" > \"$HOME/ran\"; }\n";
        bool has_source = false;
        for (const std::vector<std::string>& block : blocks) {
            const auto names = [&block](const char* source) {
                for (const std::string& line : block)
                    if (line.find(source) != std::string::npos) return true;
                return false;
            };
            bool other_way = false;
            for (const auto& other : ways) other_way |= &other != &way && names(other.source);
            if (other_way) continue;
            has_source |= names(way.source);
            for (std::string line : block) {
                for (size_t at; (at = line.find(way.source)) != std::string::npos;)
                    line.replace(at, strlen(way.source), "\"$SOURCE\"");
                script += line + "\n";
            }
        }
        ASSERT_TRUE(has_source) << "no commands read " << way.source;
        TempDir home("readme");
        const std::string game = home.path + "/" + last.substr(run.size());
        write_file(home / "script.sh", script);
        ASSERT_EQ(dostest::run("cd '" + home.path + "' && HOME='" + home.path + "' SOURCE='" + way.stand_in +
                               "' TRACKS='" + tracks + "' INSTALLED='" + installed + "' GAME='" + game +
                               "' sh script.sh >'" + home.path + "/out.txt' 2>&1"),
                  0)
            << script << read_file(home / "out.txt");
        EXPECT_EQ(read_file(home / "ran"), "--game-dir " + game + "\n");
        EXPECT_EQ(game_check_dir(game.c_str()), nullptr);

        // The program on it, in a child process: its clock and state end
        // with it.
        const std::string report = dostest::in_child([&] {
            g_host_hooks.time = clock_to_the_menu;
            g_host_hooks.sleep = [](uint32_t us) { g_menu_clock.sleep(us); };
            HostOptions opt{};
            const std::string user = home / "user";
            opt.game_dir = game.c_str();
            opt.user_dir = user.c_str();
            opt.no_intro = 1;
            opt.fixed_clock = 1;
            LogCapture log;
            try {
                const int status = game_main(&opt);
                return "the game ended with status " + std::to_string(status) + " before its menu:\n" + log.text();
            } catch (const ToTheMenu&) {
            }
            const std::string toc = "CD: " + std::to_string(count + 1) + " tracks";
            return log.contains(toc) ? std::string("the title menu stands")
                                     : "no \"" + toc + "\" in the log:\n" + log.text();
        });
        EXPECT_EQ(report, "the title menu stands");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
