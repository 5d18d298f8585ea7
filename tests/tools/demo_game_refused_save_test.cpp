// A save the file layer refuses, end to end: the game runs on the generated
// game folder against a virtual clock, as another user than root, and its
// menu is clicked through OPTIONS, SETUP FILES, SAVE and YES; just before
// YES the setup file appears, made read-only.  The game cannot create it,
// says "Cannot write C:\MOXEL.CFG" and ends on its error exit: the text the
// user is then shown names the host file and the reason, and the file stays
// as it was.  It runs in a child process, whose identity and state end with
// it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/launcher.h"
#include "host/host.h"
#include "tests/dos_test_util.h"
#include "tests/test_files.h"
#include "tests/tools/demo_game_menu.h"

namespace {

constexpr uint64_t kGiveUpUs = 600000000;  // game time for the clicks and the end

demomenu::FastClock g_clock;
demomenu::Clicks* g_clicks;
std::string g_setup_file;

uint64_t clicking_clock() {
    return g_clock.read([](uint64_t now) {
        if (g_clicks->left() == 1 && !dostest::exists(g_setup_file)) {
            write_file(g_setup_file, "the setup saved before");
            chmod(g_setup_file.c_str(), 0444);
        }
        g_clicks->step(now);
        if (now > kGiveUpUs) host_request_quit();
    });
}

// The run, in the child: what standard error got (where the user is told
// of the failed save, then shown the game's end), then the setup file and
// its mode.
std::string refused_save(const std::string& user) {
    demomenu::Clicks clicks(demomenu::kSaveSetupClicks);
    g_clicks = &clicks;
    g_setup_file = user + "/MOXEL.CFG";
    g_host_hooks.time = clicking_clock;
    g_host_hooks.sleep = [](uint32_t us) { g_clock.sleep(us); };
    dostest::Said said;
    demomenu::run_game(user);
    struct stat st {};
    stat(g_setup_file.c_str(), &st);
    return said.err() + "setup file: " + read_file(g_setup_file) + ", mode " + std::to_string(st.st_mode & 0777);
}

TEST(DemoGameRefusedSave, TheEndNamesTheFileAndTheReason) {
    if (!dostest::exists(MOXEL64_BINARY_DIR "/demo-game/BIN/MXLS.EXE")) GTEST_SKIP() << "no generated game folder";
    TempDir user("refused-user");
    // In a child process also when the tests run as a user other than root:
    // the run's clock and state end with it.
    const std::string report = dostest::in_child(
        [&] { return dostest::as_non_root({user.path}, [&] { return refused_save(user.path); }); });
    if (report.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << report;
    const std::string failure = "The file C:\\MOXEL.CFG (" + user / "MOXEL.CFG" +
                                ") cannot be written: it is read-only. It is not replaced; it is kept as it is. Make "
                                "it writable (chmod u+w " + user / "MOXEL.CFG" + "), then save again.";
    const std::string told = "moxel64: " + failure +
                             "\nmoxel64: C:\\BIN\\MXLS.EXE ended on an error (exit code 1):\nCannot write C:\\MOXEL.CFG\n"
                             "Saves that failed:\n  " + failure + "\nFiles it opened last, the newest last:\n";
    EXPECT_EQ(report.substr(0, told.size()), told) << report;
    const std::string kept = "\nsetup file: the setup saved before, mode " + std::to_string(0444);
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), kept.size())), kept) << report;
}

// The clock of a run whose clicks save the setup file, and nothing more.
uint64_t saving_clock() {
    return g_clock.read([](uint64_t now) {
        g_clicks->step(now);
        if (now > kGiveUpUs) host_request_quit();
    });
}

// A quit while the game's save waits for another program that writes the
// setup file in place: the wait ends at once, the game ends as a quit ends
// it, without its error, and the user is told that the save was not made;
// the file keeps its content, and no copy of it is left.  In a child
// process, whose quit ends with it.
TEST(DemoGameRefusedSave, AQuitWhileTheSaveWaitsEndsTheGameAsAQuit) {
    if (!dostest::exists(MOXEL64_BINARY_DIR "/demo-game/BIN/MXLS.EXE")) GTEST_SKIP() << "no generated game folder";
    TempDir user("quit-user");
    const std::string file = user / "MOXEL.CFG";
    write_file(file, "the setup saved before");
    ASSERT_EQ(link(file.c_str(), (user / "SECOND.CFG").c_str()), 0);
    const dostest::FileHeldElsewhere elsewhere(file);
    ASSERT_TRUE(elsewhere.held());
    const std::string report = dostest::in_child([&] {
        demomenu::Clicks clicks(demomenu::kSaveSetupClicks);
        g_clicks = &clicks;
        g_host_hooks.time = saving_clock;
        g_host_hooks.sleep = [](uint32_t us) { g_clock.sleep(us); };
        dostest::Said said;
        dostest::QuitWhenASaveWaits quit;
        demomenu::run_game(user.path);
        return said.err();
    });
    EXPECT_EQ(report, "moxel64: The file C:\\MOXEL.CFG (" + file + ") could not be saved: another program "
                      "was writing it when this one was to end. The file that was there before is kept. Start the "
                      "program again once that other program has finished with the file, and save again.\n");
    EXPECT_EQ(read_file(file), "the setup saved before");
    EXPECT_EQ(dostest::names_below(user.path), (std::vector<std::string>{"MOXEL.CFG", "SECOND.CFG"}));
}

}  // namespace
