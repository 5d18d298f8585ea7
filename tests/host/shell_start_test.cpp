// The start-up sequence, run in a child process without a display: where the
// settings file and the user folder go, which game folder is found, the
// display settings and the log lines.  The game thread's work is replaced by
// a check that ends the child with status 0 when all is as expected.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/ini.h"
#include "tests/host/shell_fixture.h"
#include "tests/test_files.h"

namespace {

std::string g_expect_game, g_expect_user, g_expect_ini;
int g_expect_crt, g_expect_aspect;

int check_state(const HostOptions* o) {
    bool ok = g_expect_game == o->game_dir && g_expect_user == o->user_dir && g_expect_ini == g_ini &&
              g_crt_on == g_expect_crt && g_aspect43 == g_expect_aspect && host_is_dir(o->user_dir);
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
    }
    void make_game(const std::string& dir) {
        std::string cmd = "mkdir -p '" + dir + "/BIN' && echo x > '" + dir + "/BIN/MXLS.EXE' && echo x > '" + dir +
                          "/MOXEL.QDX'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::string read(const std::string& path) {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs the start-up in this (child) process with the given arguments.
    [[noreturn]] void start(std::vector<std::string> args) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        g_app_dir_override = app_.c_str();
        g_sink.game_body = check_state;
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
    g_expect_game = root_ + "/_references/DOS";
    g_expect_user = app_ + "/Save";
    g_expect_ini = app_ + "/Moxel64.ini";
    g_expect_crt = 0;
    g_expect_aspect = 1;
    EXPECT_EXIT(start({}), testing::ExitedWithCode(0), "");
}

TEST_F(ShellStartTest, SettingsFileStaysOutOfTheUserFolder) {
    // An application folder that cannot be written: both go to the local
    // folder, and the user folder becomes a folder of its own inside it.
    make_game(root_ + "/game");
    app_ = "/proc/moxel64-not-writable";
    g_expect_game = root_ + "/game";
    g_expect_user = root_ + "/xdg/Moxel64/Save";
    g_expect_ini = root_ + "/xdg/Moxel64/Moxel64.ini";
    g_expect_crt = 0;
    g_expect_aspect = 1;
    EXPECT_EXIT(start({"--game-dir", root_ + "/game"}), testing::ExitedWithCode(0), "");
}

TEST_F(ShellStartTest, MissingGameFolderEndsWithStatus1) {
    EXPECT_EXIT(start({}), testing::ExitedWithCode(1), "Start moxel64 with --game-dir");
    EXPECT_EXIT(start({"--game-dir", root_}), testing::ExitedWithCode(1),
                "BIN/MXLS.EXE and the CD image MOXEL.QDX were not both found in the game folder.");
    EXPECT_EXIT(start({"--game-dir"}), testing::ExitedWithCode(1), "were not both found");
}

}  // namespace
