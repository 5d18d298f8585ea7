// Saves through DOS on a disk that cannot hold them (the process's file-size
// limit stands in for a full disk): what the writes and the close answer,
// what is left in the user folder and what the user is told; a save over a
// file keeps the file's permissions, its group and its link, refuses a file
// the user made read-only; a create that gets no handle makes nothing; the
// temporaries of a killed save are removed at the next start.
#include "dos_test_util.h"

using namespace dostest;

namespace {

constexpr u32 kSetupBytes = 4824;  // the game's setup file
const std::string kNew = pattern_bytes(kSetupBytes, 3), kOld = pattern_bytes(1000, 4);

class DosSaveTest : public DosTest {
protected:
    // What a save answered: 40h's EAX or error code, 3Eh's carry and code.
    struct Answer {
        u32 written = 0;
        u8 write_cf = 0;
        u8 close_cf = 0;
        u16 close_code = 0;
        bool limited = false;
    };

    // 3Ch (or 3Dh with `access`), one 40h of `bytes`, a second short 40h
    // after a first that failed, and 3Eh, all with the file-size limit at
    // `limit` bytes.  A file opened for writing is written at its end.
    Answer save(const std::string& path, const std::string& bytes, rlim_t limit, int access = -1) {
        put_bytes(kBuf, std::vector<u8>(bytes.begin(), bytes.end()));
        Answer a;
        FileSizeLimit full(limit);
        a.limited = full.set();
        int h = access < 0 ? create(path) : open(path, (u8)access);
        if (h < 0) return a;
        if (access >= 0) int21(0x4202, (u32)h, 0, 0);
        int21(0x4000, (u32)h, (u32)bytes.size(), kBuf);
        a.written = R.CF ? 0 : R.EAX;
        a.write_cf = R.CF;
        u16 write_code = lo16(R.EAX);
        if (R.CF || a.written < bytes.size()) int21(0x4000, (u32)h, 10, kBuf);  // told once all the same
        close(h);
        a.close_cf = R.CF;
        a.close_code = R.CF ? lo16(R.EAX) : 0;
        if (a.write_cf) a.written = write_code;  // the code of the failed write instead
        return a;
    }
    // The user folder holds exactly these names (no temporary among them).
    void expect_user_folder(const std::vector<std::string>& names) { EXPECT_EQ(names_below(user_.path), names); }
};

// The table: a save over a file saved before, a new file, and a write at the
// end of a game file (its copy in the user folder made at the first write),
// with the disk full at the first byte, one byte on, in the middle, one
// byte before the end and exactly at the end.  40h answers with what
// reached the file; a close after which the file is not what the writes
// made answers CF = 1 with 27h (insufficient disk space).  A save over a
// file leaves it whole, new or old; a new file or a copy that could not be
// written whole is removed.  The user is told once, with the DOS path, the
// host path, the reason and what became of the file.
TEST_F(DosSaveTest, FullDiskCases) {
    enum Kind { SAVED, NEW, COPY };
    const std::string game = pattern_bytes(3000, 5), more = pattern_bytes(2000, 6);
    struct Case {
        Kind kind;
        rlim_t limit;
        u32 written;     // EAX of the first write, or the error code when it failed (write_cf)
        u8 write_cf;
        u8 close_cf;
        const char* file;  // what the user folder holds then: "old", "new", "" (nothing)
        const char* told;  // what the user is told ("" nothing)
    };
    const Case cases[] = {
        {SAVED, 0, 0, 0, 1, "old", "could not be saved: File too large. The file that was there before is kept."},
        {SAVED, 1, 1, 0, 1, "old", "could not be saved: File too large. The file that was there before is kept."},
        {SAVED, 4096, 4096, 0, 1, "old", "The file that was there before is kept."},
        {SAVED, kSetupBytes - 1, kSetupBytes - 1, 0, 1, "old", "The file that was there before is kept."},
        {SAVED, kSetupBytes, kSetupBytes, 0, 0, "new", ""},
        {NEW, 0, 0, 0, 1, "", "could not be written whole: File too large. The unfinished file is removed; there "
                              "was none before."},
        {NEW, 4096, 4096, 0, 1, "", "The unfinished file is removed; there was none before."},
        {NEW, kSetupBytes, kSetupBytes, 0, 0, "new", ""},
        // The copy itself does not fit: the write fails, nothing is made.
        {COPY, 0, DOS_EDISKFULL, 1, 0, "", "could not be copied to"},
        {COPY, 2999, DOS_EDISKFULL, 1, 0, "", "The game's own file is kept unchanged."},
        // The copy fits, the write does not (wholly).
        {COPY, 3000, 0, 0, 1, "", "The unfinished copy is removed; the game's own file is used again."},
        {COPY, 4096, 1096, 0, 1, "", "The unfinished copy is removed; the game's own file is used again."},
        {COPY, 5000, 2000, 0, 0, "new", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", limit " << c.limit);
        fs::remove_all(user_.path);
        fs::create_directories(user_.path);
        fs::remove_all(game_ / "DATA");
        std::string dos, host, old, fresh;
        if (c.kind == COPY) {
            write_file(game_ / "DATA/SCORES.DAT", game);
            dos = "C:\\DATA\\SCORES.DAT", host = user_ / "DATA/SCORES.DAT";
            fresh = game + more;
        } else {
            dos = "C:\\MOXEL.SET", host = user_ / "MOXEL.SET";
            if (c.kind == SAVED) write_file(host, old = kOld);
            fresh = kNew;
        }
        Said said;
        Answer a = save(dos, c.kind == COPY ? more : kNew, c.limit, c.kind == COPY ? 2 : -1);
        ASSERT_TRUE(a.limited);
        EXPECT_EQ(a.written, c.written);
        EXPECT_EQ(a.write_cf, c.write_cf);
        EXPECT_EQ(a.close_cf, c.close_cf);
        EXPECT_EQ(a.close_code, c.close_cf ? DOS_EDISKFULL : 0);
        const std::string file = c.file;
        if (file.empty()) {
            EXPECT_FALSE(exists(host));
            expect_user_folder(c.kind == COPY ? std::vector<std::string>{"DATA"} : std::vector<std::string>{});
        } else {
            EXPECT_EQ(read_file(host), file == "old" ? old : fresh);
            expect_user_folder(c.kind == COPY ? std::vector<std::string>{"DATA", "DATA/SCORES.DAT"}
                                              : std::vector<std::string>{"MOXEL.SET"});
        }
        EXPECT_EQ(read_file(game_ / "DATA/SCORES.DAT"), c.kind == COPY ? game : "");
        if (c.told[0]) {
            // Once, on standard error and in the log, with both paths.
            const std::string shown = c.kind == COPY && c.write_cf ? game_ / "DATA/SCORES.DAT" : host;
            EXPECT_EQ(said.err_count("moxel64: The file " + dos + " (" + shown + ") "), 1) << said.err();
            EXPECT_EQ(said.err_count(c.told), 1) << said.err();
            EXPECT_NE(said.log().find(c.told), std::string::npos) << said.log();
        } else {
            EXPECT_EQ(said.err(), "");
        }
    }
}

// A save over a file keeps its permission bits, also those of a file made
// under umask 077; a file the user made read-only is not replaced (error 5,
// said in the log), as DOS refuses the create; in a folder where no file may
// be made, the file is written in place.  Run as a user other than root, to
// whom the permissions apply.
TEST_F(DosSaveTest, SaveKeepsThePermissionsAndRefusesAReadOnlyFile) {
    const std::string host = user_ / "MOXEL.SET";
    const std::string report = as_non_root({user_.path, game_.path}, [&] {
        std::string failures;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) failures += what + "\n";
        };
        auto mode = [&] {
            struct stat st;
            return stat(host.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        for (mode_t m : {0600, 0644, 0640, 0444}) {
            const std::string name = "mode " + std::to_string(m) + ": ";
            fs::remove(host);
            write_file(host, kOld);
            chmod(host.c_str(), m);
            Said said;
            Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
            if (m == 0444) {
                check(a.written == 0 && lo16(R.EAX) == DOS_EACCES && R.CF == 1, name + "the create is refused (5)");
                check(read_file(host) == kOld, name + "the file is kept");
                check(said.log().find("cannot be written (Permission denied); it is not replaced") !=
                          std::string::npos,
                      name + "the log says so: " + said.log());
            } else {
                check(a.written == kSetupBytes && a.close_cf == 0, name + "saved");
                check(read_file(host) == kNew, name + "new contents");
            }
            check(mode() == m, name + "the mode is " + std::to_string(mode()));
            check(names_below(user_.path) == std::vector<std::string>{"MOXEL.SET"}, name + "no temporary left");
        }
        // A folder where no file may be made: the file is written in place.
        chmod(host.c_str(), 0644);
        chmod(user_.path.c_str(), 0555);
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        check(a.written == kSetupBytes && a.close_cf == 0 && read_file(host) == kNew, "saved in place");
        chmod(user_.path.c_str(), 0755);
        // A file made under umask 077 is the user's alone, and stays so when
        // it is saved again.
        fs::remove(host);
        mode_t saved_mask = umask(077);
        save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        check(mode() == 0600, "umask 077: a new file is made 0600");
        save("C:\\MOXEL.SET", kOld, RLIM_INFINITY);
        check(mode() == 0600 && read_file(host) == kOld, "umask 077: saved again, 0600");
        umask(saved_mask);
        return failures;
    });
    if (report.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

// Run by root (who may give a file away), a save keeps the file's owner and
// group as well.
TEST_F(DosSaveTest, SaveByRootKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give the replacement the file's owner and group";
    const std::string host = user_ / "MOXEL.SET";
    write_file(host, kOld);
    ASSERT_EQ(chown(host.c_str(), 65534, 4321), 0);
    ASSERT_EQ(chmod(host.c_str(), 0640), 0);
    Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
    EXPECT_EQ(a.written, kSetupBytes);
    EXPECT_EQ(read_file(host), kNew);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A save kept elsewhere, through a symbolic link in the user folder (a
// relative one, to a file outside it): the file the link names is replaced,
// whole or not at all, keeping its mode, and the link stays.
TEST_F(DosSaveTest, SaveThroughALinkReplacesTheFileItNames) {
    TempDir elsewhere;
    const std::string real = elsewhere / "saves/real.set", link = user_ / "MOXEL.SET";
    write_file(real, kOld);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const std::string relative = fs::relative(real, user_.path).string();
    ASSERT_EQ(relative.rfind("../", 0), 0u);
    ASSERT_EQ(symlink(relative.c_str(), link.c_str()), 0);
    auto expect_link_to = [&](const std::string& bytes) {
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(read_file(real), bytes);
        EXPECT_EQ(names_below(elsewhere.path), (std::vector<std::string>{"saves", "saves/real.set"}));
        EXPECT_EQ(names_below(user_.path), std::vector<std::string>{"MOXEL.SET"});
    };
    {
        Said said;
        Answer full = save("C:\\MOXEL.SET", kNew, 4096);
        EXPECT_EQ(full.written, 4096u);
        EXPECT_EQ(full.close_cf, 1);
        EXPECT_EQ(said.err_count("(" + user_ / relative + ") could not be saved"), 1) << said.err();
    }
    expect_link_to(kOld);
    Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
    EXPECT_EQ(a.written, kSetupBytes);
    EXPECT_EQ(a.close_cf, 0);
    expect_link_to(kNew);
}

// A create refused because every handle is in use (error 4) makes nothing:
// no new file, no folder for it, and a file it would replace is untouched.
TEST_F(DosSaveTest, CreateWithoutAFreeHandleMakesNothing) {
    write_file(user_ / "MOXEL.SET", kOld);
    std::vector<int> handles;
    for (int h; (h = open("NUL", 0)) >= 0;) handles.push_back(h);
    ASSERT_EQ(handles.size(), 59u);
    for (const char* path : {"C:\\NEW.SET", "C:\\SUB\\NEW.SET", "C:\\MOXEL.SET", "D:\\NEW.SET"}) {
        EXPECT_EQ(create(path), -1) << path;
        EXPECT_EQ(lo16(R.EAX), DOS_EMFILE) << path;
    }
    EXPECT_EQ(names_below(user_.path), std::vector<std::string>{"MOXEL.SET"});
    EXPECT_EQ(read_file(user_ / "MOXEL.SET"), kOld);
    close(handles.back());
    int h = create("C:\\NEW.SET");
    EXPECT_GE(h, 5);
    close(h);
    EXPECT_TRUE(exists(user_ / "NEW.SET"));
}

// The temporary of a save whose process was killed before the close, and
// those of copies, are removed at the next start anywhere in the user folder
// and beside the files its links name, when their process no longer runs;
// those of a process that runs, and other files, stay.
TEST_F(DosSaveTest, TemporariesOfKilledSavesAreRemoved) {
    write_file(user_ / "MOXEL.SET", kOld);
    fflush(nullptr);
    pid_t killed = fork();
    if (killed == 0) {
        put_bytes(kBuf, std::vector<u8>(kNew.begin(), kNew.end()));
        int h = create("C:\\MOXEL.SET");
        int21(0x4000, (u32)h, kSetupBytes, kBuf);
        kill(getpid(), SIGKILL);  // before the close
        _exit(1);
    }
    int status;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> names = names_below(user_.path);
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[1];
    EXPECT_EQ(left.rfind("MOXEL.SET.moxel-new-" + std::to_string(killed) + "-", 0), 0u) << left;
    EXPECT_EQ(read_file(user_ / left), kNew);

    TempDir elsewhere;
    ASSERT_EQ(symlink((elsewhere / "real.set").c_str(), (user_ / "LINKED.SET").c_str()), 0);
    const std::string gone = std::to_string(killed), live = std::to_string(getpid());
    const std::vector<std::string> stale = {"SUB/DEEP/SCORES.DAT.moxel-copy-" + gone + "-Ab3dE9",
                                            "CD/SAVE.DAT.moxel-new-" + gone};
    const std::vector<std::string> kept = {"LIVE.SET.moxel-new-" + live + "-Ab3dE9", "OTHER.moxel-new-Ab3dE9",
                                           "SHORT.SET.moxel-new-" + gone + "-Ab3", "SUB/NOTE.TXT"};
    for (const std::string& n : stale) write_file(user_ / n, "x");
    for (const std::string& n : kept) write_file(user_ / n, "x");
    write_file(elsewhere / "real.set", "x");
    write_file(elsewhere / ("real.set.moxel-new-" + gone + "-QQQQQQ"), "x");
    write_file(elsewhere / ("other.set.moxel-new-" + gone + "-QQQQQQ"), "x");
    fs::create_directories(user_ / ("DIR.moxel-new-" + gone));

    dos_recover_killed_saves();

    EXPECT_FALSE(exists(user_ / left));
    EXPECT_EQ(read_file(user_ / "MOXEL.SET"), kOld);
    for (const std::string& n : stale) EXPECT_FALSE(exists(user_ / n)) << n;
    for (const std::string& n : kept) EXPECT_TRUE(exists(user_ / n)) << n;
    EXPECT_TRUE(exists(user_ / ("DIR.moxel-new-" + gone)));
    EXPECT_EQ(names_below(elsewhere.path), (std::vector<std::string>{"other.set.moxel-new-" + gone + "-QQQQQQ",
                                                                     "real.set"}));
}

}  // namespace
