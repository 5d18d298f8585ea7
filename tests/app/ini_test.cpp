// The settings file: reading single values and the atomic rewrite.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ini.h"
#include "tests/dos_test_util.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/Moxel64.ini";
        snprintf(g_ini, sizeof g_ini, "%s", path_.c_str());
    }
    void TearDown() override { g_ini[0] = 0; }
    void write(const std::string& text) { write_file(path_, text); }
    std::string read() { return read_file(path_); }
    std::string get(const char* section, const char* key, size_t size = 16) {
        char buf[4096];
        memset(buf, 'x', sizeof buf);
        if (!ini_get(section, key, buf, size)) return "<absent>";
        return buf;
    }
    TempDir tmp_;
    const std::string& dir_ = tmp_.path;
    std::string path_;
};

TEST_F(IniTest, ReadingFollowsTheGrammar) {
    write("crt=1\n"
          "  [Video]\n"
          "CRT =  1  \n"
          "aspect43\t=\t0\n"
          "[video] ; display\n"
          "folder=/a\n"
          "[game]\n"
          "FOLDER = /games/Moxel Deluxe\n"
          "[video]\n"
          "crt=0\n");
    EXPECT_EQ(get("video", "crt"), "1  ");  // first section first; trailing blanks stay
    EXPECT_EQ(atoi(get("video", "crt").c_str()), 1);
    EXPECT_EQ(get("video", "aspect43"), "0");
    EXPECT_EQ(get("video", "folder"), "/a");  // "[video] ; display" names section video
    EXPECT_EQ(get("game", "folder", 1024), "/games/Moxel Deluxe");
    EXPECT_EQ(get("game", "crt"), "<absent>");
    EXPECT_EQ(get("game", "folder", 7), "/games");  // cut to fit the buffer
    g_ini[0] = 0;
    EXPECT_EQ(get("video", "crt"), "<absent>");
}

// A missing file reads as absent and is made by the first write; so is the
// folder it is to lie in (the local folder, which the start does not make),
// with the folders above it, and only then.  A folder that cannot be made
// is said as the file that could not be saved.
TEST_F(IniTest, MissingFileReadsAbsentAndIsCreatedByAWrite) {
    EXPECT_EQ(get("video", "crt"), "<absent>");
    EXPECT_EQ(ini_set("video", "crt", "1"), 1);
    EXPECT_EQ(read(), "[video]\ncrt=1\n");
    EXPECT_EQ(ini_set("video", "crt", "0"), 1);
    EXPECT_EQ(read(), "[video]\ncrt=0\n");
    const std::string local = dir_ + "/share/Moxel64/Moxel64.ini";
    snprintf(g_ini, sizeof g_ini, "%s", local.c_str());
    EXPECT_EQ(get("video", "crt"), "<absent>");
    EXPECT_EQ(ini_problem(), nullptr);
    ini_remove_stale_temporaries();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/share"));
    EXPECT_EQ(ini_set("video", "crt", "1"), 1);
    EXPECT_EQ(read_file(local), "[video]\ncrt=1\n");
    snprintf(g_ini, sizeof g_ini, "%s", "/proc/moxel64-none/Moxel64.ini");
    dostest::Said said;
    EXPECT_EQ(ini_set("video", "crt", "1"), 0);
    EXPECT_EQ(said.err(), "moxel64: The settings file /proc/moxel64-none/Moxel64.ini could not be saved: No such file "
                          "or directory. There was none before, and none is made; the new setting holds until the "
                          "program ends.\n");
}

TEST_F(IniTest, RewriteCases) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // the whole matching line is replaced
        {"[Video]\nCRT =  1\n", "video", "crt", "0", "[Video]\ncrt=0\n"},
        // appended at the end of a last section
        {"[game]\nfolder=/x\n[video]\ncrt=1\n\n\n", "video", "aspect43", "0",
         "[game]\nfolder=/x\n[video]\ncrt=1\naspect43=0\n"},
        // inserted before the next header, after the empty line before it
        {"[video]\ncrt=0\n\n[game]\n", "video", "aspect43", "1", "[video]\ncrt=0\n\naspect43=1\n[game]\n"},
        // a key line above the first header is never replaced
        {"crt=1\n[game]\n", "video", "crt", "0", "crt=1\n[game]\n[video]\ncrt=0\n"},
        // "[video] ; display" is section video for the writer as for the reader
        {"[video] ; display\ncrt=1\n", "video", "crt", "0", "[video] ; display\ncrt=0\n"},
        // a later header of the same name restarts the section
        {"[video]\n[game]\n[video]\n# note\n[x]\n", "video", "crt", "1",
         "[video]\n[game]\n[video]\n# note\ncrt=1\n[x]\n"},
        // comments, unknown keys and CR LF line ends survive; no empty lines are added
        {"; hello\r\n[video]\r\nother = 5\r\n", "video", "crt", "1", "; hello\n[video]\nother = 5\ncrt=1\n"},
        // bytes that are no UTF-8 are kept as they are
        {"[game]\nfolder=/caf\xe9\n", "video", "crt", "1", "[game]\nfolder=/caf\xe9\n[video]\ncrt=1\n"},
    };
    for (const Case& c : cases) {
        write(c.before);
        EXPECT_EQ(ini_set(c.section, c.key, c.value), 1) << c.before;
        EXPECT_EQ(read(), c.after) << c.before;
    }
}

// Whatever the file holds, a value that was written is the value read back:
// reading and writing split lines and find sections by the same rules.
TEST_F(IniTest, EveryValueWrittenIsReadBack) {
    const std::string long_comment = "#" + std::string(2046, 'x') + "[video]";
    const std::string long_path = "/" + std::string(3000, 'p');
    struct Case {
        std::string before;
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"[video] ; display\ncrt=1\n", "video", "crt", "0"},
        {"[game]\n" + long_comment + "\ncrt=1\n", "video", "crt", "0"},  // a line over 2,047 bytes
        {"[video]\rcrt=1\r[game]\rfolder=/a\r", "video", "crt", "0"},     // lone CRs
        {"[video]\r\ncrt=1\r\n", "video", "crt", "0"},
        {"[video]\n[game]\n[video]\ncrt=1\n", "video", "crt", "0"},       // the same section twice
        {"[Video]\n  CRT\t = 1\n", "video", "crt", "0"},
        {"crt=1\n[video]\n", "video", "crt", "0"},                         // above the first header
        {"", "game", "folder", long_path},
        {"[game]\nfolder=/old\n", "game", "folder", "/with = sign and trailing blank "},
        {"[x]\nk=v\n", "video", "aspect43", "1"},
    };
    for (const Case& c : cases) {
        write(c.before);
        ASSERT_EQ(ini_set(c.section, c.key, c.value.c_str()), 1) << c.before.substr(0, 40);
        EXPECT_EQ(get(c.section, c.key, 4096), c.value) << c.before.substr(0, 40) << " -> " << read().substr(0, 80);
    }
    // What could not be read back as written is not written at all.
    write("[video]\ncrt=1\n");
    struct Refused {
        const char *section, *key, *value;
    } refused[] = {
        {"video", "crt", " 0"}, {"video", "a=b", "0"}, {"video", "", "0"},      {"vi]deo", "crt", "0"},
        {"video", " crt", "0"}, {"video", "crt ", "0"}, {"video", "[crt", "0"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(ini_set(r.section, r.key, r.value), 0) << r.section << " " << r.key << " '" << r.value << "'";
    EXPECT_EQ(read(), "[video]\ncrt=1\n");
}

TEST_F(IniTest, UnsafeOrImpossibleWritesLeaveTheFileAlone) {
    write("[game]\nfolder=/old\n");
    EXPECT_EQ(ini_set("game", "folder", "/new\n[video]\ncrt=1"), 0);
    EXPECT_EQ(ini_set("game", "folder", "/new\rx"), 0);
    EXPECT_EQ(read(), "[game]\nfolder=/old\n");

    if (geteuid() != 0) {  // root reads every file
        chmod(path_.c_str(), 0200);
        EXPECT_EQ(ini_set("video", "crt", "1"), 0);
        chmod(path_.c_str(), 0644);
        EXPECT_EQ(read(), "[game]\nfolder=/old\n");
    }
    // A folder in place of the file cannot be read: it is not replaced.
    std::string sub = dir_ + "/sub.ini";
    mkdir(sub.c_str(), 0755);
    snprintf(g_ini, sizeof g_ini, "%s", sub.c_str());
    EXPECT_EQ(ini_set("video", "crt", "1"), 0);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A named pipe in place of the file is neither waited for nor replaced.
    std::string pipe = dir_ + "/pipe.ini";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    snprintf(g_ini, sizeof g_ini, "%s", pipe.c_str());
    EXPECT_EQ(get("video", "crt"), "<absent>");
    EXPECT_EQ(ini_set("video", "crt", "1"), 0);
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // No temporary file is left behind.
    EXPECT_EQ(std::stoi(run_output("ls -A '" + dir_ + "' | grep -c tmp")), 0);
}

// A byte-order mark in front of the first line is no part of it, and a
// rewrite keeps it.
TEST_F(IniTest, ByteOrderMarkBeforeTheFirstSection) {
    write("\xEF\xBB\xBF[game]\nfolder=/games/moxel\n");
    EXPECT_EQ(get("game", "folder", 64), "/games/moxel");
    EXPECT_EQ(ini_problem(), nullptr);
    EXPECT_EQ(ini_set("video", "crt", "1"), 1);
    EXPECT_EQ(read(), "\xEF\xBB\xBF[game]\nfolder=/games/moxel\n[video]\ncrt=1\n");
}

// A settings file that is a symbolic link (to a link, relative or absolute)
// is rewritten through it: the links stay and the file keeps its mode.
TEST_F(IniTest, RewriteGoesThroughSymbolicLinksAndKeepsTheMode) {
    mkdir((dir_ + "/real").c_str(), 0755);
    const std::string target = dir_ + "/real/settings.ini";
    write_file(target, "[video]\ncrt=0\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/settings.ini", (dir_ + "/middle.ini").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/middle.ini").c_str(), path_.c_str()), 0);
    EXPECT_EQ(ini_set("video", "crt", "1"), 1);
    struct stat st;
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((dir_ + "/middle.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(target), "[video]\ncrt=1\n");
    EXPECT_EQ(std::stoi(run_output("ls -A '" + dir_ + "/real' | grep -c tmp")), 0);
}

// A settings file that cannot be read says why; it is neither read nor
// rewritten.
TEST_F(IniTest, AFileThatCannotBeReadSaysWhy) {
    EXPECT_EQ(ini_problem(), nullptr);  // none yet
    write("[game]\nfolder=/g\n");
    EXPECT_EQ(ini_problem(), nullptr);
    const std::string big = "[game]\nfolder=/g\n" + std::string((1 << 20) - 16, ';') + "\n";
    ASSERT_GT(big.size(), (size_t)1 << 20);
    write(big);
    ASSERT_NE(ini_problem(), nullptr);
    EXPECT_STREQ(ini_problem(), "it is larger than 1 MB");
    EXPECT_EQ(get("game", "folder"), "<absent>");
    EXPECT_EQ(ini_set("video", "crt", "1"), 0);
    EXPECT_EQ(read(), big);
    unlink(path_.c_str());
    mkdir(path_.c_str(), 0755);
    ASSERT_NE(ini_problem(), nullptr);
    EXPECT_STREQ(ini_problem(), "it is a folder, not a file");
}

// A rewrite that a full disk (no space left on the device) refuses is said
// on standard error and in the log, naming the file and the reason and what
// to do; the file that was there stays as it was, and none is made where
// there was none.  The file's folder has a name with a tab, a line break and
// a terminal's escape, which are shown escaped.  As a user other than root.
TEST_F(IniTest, ARewriteOnAFullDiskIsSaid) {
    TempDir disk;
    const std::string folder = disk / "se\ttings\n\x1b[2J", shown = disk.path + "/se\\ttings\\n\\x1b[2J";
    const std::string ini = folder + "/Moxel64.ini";
    const std::string report = dostest::on_small_disk(disk.path, 16 * 1024, [&] {
        std::filesystem::create_directories(folder);
        return dostest::as_non_root({disk.path}, [&] {
            dostest::Failures f;
            snprintf(g_ini, sizeof g_ini, "%s", ini.c_str());
            for (bool existed : {true, false}) {
                const std::string name = existed ? "over the file: " : "no file before: ";
                unlink(ini.c_str());
                if (existed) write_file(ini, "[video]\ncrt=0\n");
                if (!dostest::leave_free(disk / "FILLER", 0)) return name + "the disk did not fill";
                dostest::Said said;
                f.check(ini_set("video", "crt", "1") == 0, name + "the rewrite fails");
                const std::string told = "The settings file " + shown +
                                         "/Moxel64.ini could not be saved: No space left on device. " +
                                         (existed ? "The file that was there before is kept"
                                                  : "There was none before, and none is made") +
                                         ". Free some space on the disk that holds " + shown +
                                         ", then save again; the new setting holds until the program ends.";
                f.check(said.err() == "moxel64: " + told + "\n", name + "said: " + said.err());
                f.check(said.log().find(told) != std::string::npos, name + "logged: " + said.log());
                f.check(existed ? read_file(ini) == "[video]\ncrt=0\n" : !dostest::exists(ini),
                        name + "the file as it was");
                f.check(dostest::names_below(disk.path).size() == (existed ? 3u : 2u), name + "no temporary left");
                unlink((disk / "FILLER").c_str());
            }
            return f.text;
        });
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

std::vector<std::string> g_alerts;  // what the window's alert was given
void alert(const char* text) { g_alerts.push_back(text); }

// A settings file made read-only (its owner may not write it) is kept as it
// is, whoever runs the program, root too: a changed setting does not
// replace it (its content, inode and mode stay), and the user is told once,
// until it has been written again, on standard error, in the log and in the
// window's alert, naming the file, the reason and the command that makes it
// writable, which sh and bash both run.  The file's folder holds a quote, a
// tab and a byte that is no text; the file is there itself, or a link to a
// file whose name ends in a line end.  Once it is writable, the next change
// is saved.  As whoever runs the tests and as a user other than root.
TEST_F(IniTest, AReadOnlyFileIsKeptAndSaidOnce) {
    const std::string folder = dir_ + "/it's\tse\xfftings", shown = dir_ + "/it's\\tse\\xfftings";
    const std::string ini = folder + "/Moxel64.ini", kept = "[video]\ncrt=0\n";
    const std::string chmod_told = "chmod u+w \"$(printf '" + dir_ + "/it\\047s\\011se\\377tings/Moxel64.ini')\"";
    const auto cases = [&] {
        dostest::Failures f;
        for (bool linked : {false, true}) {
            const std::string name = linked ? "a link: " : "the file: ";
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            const std::string file = linked ? folder + "/saved\n" : ini;
            write_file(file, kept);
            if (linked) symlink("saved\n", ini.c_str());
            chmod(file.c_str(), 0444);
            snprintf(g_ini, sizeof g_ini, "%s", ini.c_str());
            struct stat before, after;
            stat(file.c_str(), &before);
            // The alert gets the command between its marks.
            const auto message = [&](const std::string& command) {
                return "The settings file " + (linked ? shown + "/saved\\n" : shown + "/Moxel64.ini") +
                       " cannot be written: it is read-only. It is kept as it is, and settings changed hold until the "
                       "program ends. Make it writable (" + command + "), then change them again to have them saved.";
            };
            const std::string told = message(chmod_told), alerted = message(host_command(chmod_told));
            const HostHooks hooks = g_host_hooks;
            g_host_hooks.save_failed = alert;
            g_alerts.clear();
            std::string err, log;
            {
                dostest::Said said;
                f.check(ini_set("video", "crt", "1") == 0 && ini_set("video", "aspect43", "1") == 0 &&
                            ini_set("game", "folder", "/g") == 0,
                        name + "not saved");
                err = said.err();
                log = said.log();
            }
            f.check(read_file(file) == kept && stat(file.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
                        (after.st_mode & 07777) == 0444,
                    name + "the file kept, its inode and mode too");
            f.check(dostest::names_below(folder).size() == (linked ? 2u : 1u), name + "no temporary left");
            f.check(err == "moxel64: " + told + "\n", name + "said: " + err);
            f.check(dostest::count_of(log, told) == 1, name + "logged: " + log);
            f.check(g_alerts == std::vector<std::string>{alerted}, name + "alerts: " + std::to_string(g_alerts.size()));
            const std::string wrong = dostest::told_chmod_fails(err, file);
            f.check(wrong.empty(), name + "the chmod told, run: " + wrong);
            // Written once it is writable; read-only again, it is said again.
            chmod(file.c_str(), 0644);
            f.check(ini_set("video", "crt", "1") == 1 && read_file(file) == "[video]\ncrt=1\n", name + "saved");
            chmod(file.c_str(), 0444);
            {
                dostest::Said said;
                f.check(ini_set("video", "crt", "0") == 0 && said.err_count(told) == 1 && g_alerts.size() == 2,
                        name + "said again");
            }
            chmod(file.c_str(), 0644);
            f.check(ini_set("video", "crt", "0") == 1, name + "saved again");
            g_host_hooks = hooks;
        }
        return f.text;
    };
    EXPECT_EQ(cases(), "");
    const std::string report = dostest::as_non_root({dir_}, cases);
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

}  // namespace
