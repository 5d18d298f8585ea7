// The game's own save of its setup file, end to end: the program runs on the
// generated game folder (launcher, loader, the game's menus and library,
// DOS and the file layer) against a virtual clock, as the headless soak runs
// it, and a driver at the mouse driver clicks OPTIONS, SETUP FILES, SAVE and
// YES, five times over: on a full disk (the process's file-size limit at
// 4,096 bytes) with no setup file yet, with room, on a full disk again over
// the file the second save made, then with room after the file got a second
// name (so that it is written in place), and on a full disk once more, which
// leaves no room even for the copy of the old file that writing in place
// needs.  It runs in a child process, whose limits and state end with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/dos_test_util.h"
#include "tests/tools/demo_game_menu.h"

namespace {

constexpr uint64_t kPressUs = 100000;  // how long a button is held, and left alone after
constexpr double kGiveUpSeconds = 600;   // game seconds for all the saves

// One save: the limit it runs under (0 = none), and whether the setup file
// gets a second name before it.
struct Save {
    rlim_t limit;
    bool linked;
};
const Save kSaves[] = {{4096, false}, {0, false}, {4096, false}, {0, true}, {4096, false}};

struct Stop {};

struct Driver {
    demomenu::FastClock clock;
    std::unique_ptr<demomenu::Clicks> clicks;  // the clicks of the save under way
    size_t save = 0;                           // the save under way
    bool done = false;
    std::string failure;
    std::vector<std::string> after;   // what the user folder held after each save
    std::unique_ptr<dostest::FileSizeLimit> limit;
    std::string user;

    void begin_save() {
        // Screen 12 comes back after a save: the next one starts at SAVE.
        clicks = std::make_unique<demomenu::Clicks>(
            save > 0 ? std::vector<std::string>{"SAVE", "YES"} : demomenu::kSaveSetupClicks,
            kPressUs);
        if (kSaves[save].linked) link((user + "/MOXEL.CFG").c_str(), (user + "/SECOND.CFG").c_str());
        limit.reset(kSaves[save].limit ? new dostest::FileSizeLimit(kSaves[save].limit) : nullptr);
    }
    // The user folder after a save: each name with its size and inode.
    std::string folder() const {
        std::string s;
        for (const std::string& n : dostest::names_below(user)) {
            struct stat st;
            lstat((user + "/" + n).c_str(), &st);
            s += n + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + " ";
        }
        return s;
    }
    // Where the menu is, for a failure's message.
    static std::string where() {
        std::string s = "screen " + std::to_string((int)rd32(mxls::screen_id)) + ", panel " +
                        std::to_string(rd32(mxls::panel_open)) + " at " + std::to_string((int)rd32(mxls::panel_y)) +
                        ", pending " + std::to_string(rd32(mxls::setup_action_state)) + ", pointer " +
                        std::to_string(rd32(mxls::pointer_x)) + "," + std::to_string(rd32(mxls::pointer_y)) +
                        ", buttons:";
        for (u32 b = 1; b <= rd32(mxls::button_count) && b < 32; b++)
            s += " " + demomenu::label(rd32(mxls::PanelButton + mxls::PanelButton_size * b + mxls::PanelButton_text));
        return s;
    }
    // Clicks the save's buttons; a save is over when the setup screen stands
    // again with nothing pending.
    void step(uint64_t now) {
        if (!clicks->step(now)) return;
        if (!demomenu::save_done()) return;
        limit.reset();
        after.push_back(folder());
        if (++save == std::size(kSaves)) {
            done = true;
            return;
        }
        begin_save();
    }
};
Driver* g_driver = nullptr;

uint64_t drive_time() {
    Driver& d = *g_driver;
    return d.clock.read([&d](uint64_t now) {
        d.step(now);
        if (d.failure.empty() && (double)now / 1e6 > kGiveUpSeconds)
            d.failure = "the saves were not done within " + std::to_string((int)kGiveUpSeconds) +
                        " game seconds (save " + std::to_string(d.save + 1) + ", clicks left " +
                        std::to_string(d.clicks->left()) + ", " + d.where() + ")";
        if (d.done || !d.failure.empty()) throw Stop{};
    });
}

void drive_sleep(uint32_t us) { g_driver->clock.sleep(us); }

// The run, in the child: what the user folder held after each save (each
// file's name, size and inode) and what the program said on standard error,
// a line each; a failure first.
std::string run_saves(const std::string& user) {
    Driver d;
    d.user = user;
    g_driver = &d;
    g_host_hooks.time = drive_time;
    g_host_hooks.sleep = drive_sleep;
    dostest::Said said;
    d.begin_save();
    try {
        int status = demomenu::run_game(user);
        d.failure = "the program ended by itself with status " + std::to_string(status);
    } catch (const Stop&) {
    }
    d.limit.reset();
    std::string out = d.failure.empty() ? "" : "FAILED: " + d.failure + "\n";
    for (const std::string& a : d.after) out += a + "\n";
    return out + said.err();
}

TEST(DemoGameSave, SaveOnAFullDiskThroughTheGamesMenu) {
    if (!dostest::exists(MOXEL64_BINARY_DIR "/demo-game/BIN/MXLS.EXE")) GTEST_SKIP() << "no generated game folder";
    TempDir user("save-user");
    bool ended_well = false;
    const std::string report = dostest::in_child([&] { return run_saves(user.path); }, &ended_well);
    ASSERT_TRUE(ended_well) << report;
    // The first save on the full disk leaves nothing; the second makes the
    // whole file; the third, on the full disk again, leaves that very file
    // (the same inode: it was not replaced); the fourth writes that file in
    // place (the same inode under both names); the last leaves it as it was.
    // The user is told of the failures, once each; the game goes on.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(report.substr(at, end - at));
    ASSERT_EQ(lines.size(), 8u) << report;
    EXPECT_EQ(lines[0], "") << report;
    EXPECT_EQ(lines[1].rfind("MOXEL.CFG:4824:", 0), 0u) << report;
    EXPECT_EQ(lines[2], lines[1]) << report;
    EXPECT_EQ(lines[3], lines[1] + "SECOND" + lines[1].substr(5)) << report;
    EXPECT_EQ(lines[4], lines[3]) << report;
    const std::string file = "moxel64: The file C:\\MOXEL.CFG (" + user / "MOXEL.CFG" + ") ";
    const std::string limit =
        " The program may write no file larger than 4096 bytes (ulimit -f): start it with a higher limit, then save "
        "again.";
    EXPECT_EQ(lines[5], file + "could not be written whole: File too large. The unfinished file is removed; there "
                               "was none before." + limit);
    EXPECT_EQ(lines[6], file + "could not be saved: File too large. The file that was there before is kept." + limit);
    EXPECT_EQ(lines[7], file + "could not be saved: File too large. The file that was there before is kept. A new "
                               "file cannot take its place, as it has a second name; it can only be written over, and "
                               "a copy of it must first be kept in " + user.path + ", which could not be done." +
                            limit);
}

}  // namespace
