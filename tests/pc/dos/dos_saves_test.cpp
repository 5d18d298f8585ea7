// Saves through DOS on a disk that cannot hold them (the process's file-size
// limit stands in for a full disk, and a small disk of its own gives a real
// one): what the writes and the close answer, what is left in the user
// folder and what the user is told; a save over a file keeps the file's
// permissions, its group and its link, refuses a file the user made
// read-only and a name that is no file; where the file cannot be replaced
// by renaming, it is written in place behind a copy of its old content; a
// create that gets no handle makes nothing; what a killed save left is put
// right at the next start.
#include <linux/fs.h>

#include <chrono>
#include <memory>
#include <thread>

#include "dos_test_util.h"

using namespace dostest;

namespace {

constexpr u32 kSetupBytes = 4824;  // the game's setup file
const std::string kNew = pattern_bytes(kSetupBytes, 3), kOld = pattern_bytes(1000, 4);

// How many of the next calls of those a test replaced fail (with EIO); the
// later ones are the system's.
int g_disk_calls_to_fail = 0;

bool fail_this_disk_call() {
    if (g_disk_calls_to_fail == 0) return false;
    g_disk_calls_to_fail--;
    errno = EIO;
    return true;
}

// A sync that fails while g_disk_calls_to_fail says so.
int failing_fsync(int fd) { return fail_this_disk_call() ? -1 : ::fsync(fd); }

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the file at `path` holds: the name of the content in `named` that it
// matches, else its size, so that a failed check says it in a few words.
std::string holding(const std::string& path, const std::map<std::string, std::string>& named) {
    const std::string bytes = read_file(path);
    for (const auto& [name, content] : named)
        if (bytes == content) return name;
    return std::to_string(bytes.size()) + " other bytes";
}

// While the object lives the process can open no further descriptor: its
// limit of them is the lowest one free (the limit is put back after).
class NoDescriptorLeft {
public:
    NoDescriptorLeft() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowest < 0) return;
        ::close(lowest);
        struct rlimit limit = saved_;
        limit.rlim_cur = (rlim_t)lowest;
        set_ = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~NoDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool set() const { return set_; }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

private:
    struct rlimit saved_ = {};
    bool set_ = false;
};

class DosSaveTest : public DosTest {
protected:
    // What a save answered: 3Ch's code when it failed, 40h's EAX or error
    // code, 3Eh's carry and code.
    struct Answer {
        u16 create_code = 0;
        u32 written = 0;
        u8 write_cf = 0;
        u8 close_cf = 0;
        u16 close_code = 0;
        bool limited = false;
    };

    // 3Ch (or 3Dh with `access`), one 40h of `bytes` and 3Eh, as the game's
    // fwrite and fclose make them, all with the file-size limit at `limit`
    // bytes; `before_close` runs just before the close.  A file opened for
    // writing is written at its end.
    Answer save(const std::string& path, const std::string& bytes, rlim_t limit, int access = -1,
                const std::function<void()>& before_close = nullptr) {
        put_bytes(kBuf, std::vector<u8>(bytes.begin(), bytes.end()));
        Answer a;
        FileSizeLimit full(limit);
        a.limited = full.set();
        int h = access < 0 ? create(path) : open(path, (u8)access);
        if (h < 0) {
            a.create_code = lo16(R.EAX);
            return a;
        }
        if (access >= 0) int21(0x4202, (u32)h, 0, 0);
        int21(0x4000, (u32)h, (u32)bytes.size(), kBuf);
        a.written = R.EAX;
        a.write_cf = R.CF;
        if (before_close) before_close();
        close(h);
        a.close_cf = R.CF;
        a.close_code = R.CF ? lo16(R.EAX) : 0;
        return a;
    }
    // The program's start on the user folder `user` (the fixture's own
    // after it): what stops it is said on standard error, as the program
    // says it.  Whether it went on.
    bool start_on(const std::string& user) {
        vfs_set_user_dir(user.c_str());
        const std::string held = dos_recover_killed_saves();
        vfs_set_user_dir(user_.path.c_str());
        if (!held.empty()) host_tell(held.c_str(), HOST_TEXT_LINES);
        return held.empty();
    }
    // The user folder holds exactly these names (no temporary among them).
    void expect_user_folder(const std::vector<std::string>& names) { EXPECT_EQ(names_below(user_.path), names); }
    // Empties the user folder (as whoever owns it).
    void clear_user_folder() { clear_folder(user_.path); }
    // What a save was told: once, on standard error and in the log, naming
    // the DOS path and the host file; nothing when `told` is empty.  `name`
    // goes before what is found wrong.
    static void check_told(Failures& f, Said& said, const std::string& dos, const std::string& host,
                           const std::string& told, const std::string& name = "") {
        if (told.empty()) {
            f.check(said.err().empty(), name + "nothing is said: " + said.err());
            return;
        }
        f.check(said.err_count("moxel64: The file " + dos + " (" + host + ") ") == 1,
                name + "said once: " + said.err());
        f.check(said.err_count(told) == 1, name + "said \"" + told + "\": " + said.err());
        f.check(said.log().find(told) != std::string::npos, name + "logged: " + said.log());
    }
    // A save in place of C:\MOXEL.SET (at `host`, which has a second name)
    // refused as no copy of it could be kept in the user folder, for
    // `reason`: said once, so.
    void expect_no_copy_told(Said& said, const std::string& host, const std::string& reason) {
        Failures f;
        check_told(f, said, "C:\\MOXEL.SET", host,
                   "could not be saved: " + reason + ". The file that was there before is kept. A new file cannot "
                   "take its place, as it has a second name; it can only be written over, and a copy of it must "
                   "first be kept in " + user_.path + ", which could not be done.");
        EXPECT_EQ(f.text, "");
    }
    // A save that got its handle answered the write with `written` bytes and
    // the close with CF = `close_cf` (27h, the disk is full).
    static void check_full_disk_answer(Failures& f, const Answer& a, u32 written, u8 close_cf,
                                       const std::string& name) {
        f.check(a.create_code == 0, name + "create code " + std::to_string(a.create_code));
        f.check(a.written == written && a.write_cf == 0, name + "written " + std::to_string(a.written));
        f.check(a.close_cf == close_cf && a.close_code == (close_cf ? DOS_EDISKFULL : 0),
                name + "close " + std::to_string(a.close_cf) + " " + std::to_string(a.close_code));
    }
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
        EXPECT_EQ(a.create_code, 0);
        EXPECT_EQ(c.write_cf ? lo16(a.written) : a.written, c.written);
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
// said), as DOS refuses the create; in a user folder where no file may be
// made, no copy of the file can be kept to write it in place, and the save
// is refused (error 5, said) with the file kept.  Run as a user other than
// root, to whom the permissions apply.
TEST_F(DosSaveTest, SaveKeepsThePermissionsAndRefusesAReadOnlyFile) {
    const std::string host = user_ / "MOXEL.SET";
    const std::string report = as_non_root({user_.path, game_.path}, [&] {
        Failures f;
        for (mode_t m : {0600, 0644, 0640, 0444}) {
            const std::string name = "mode " + std::to_string(m) + ": ";
            fs::remove(host);
            write_file(host, kOld);
            chmod(host.c_str(), m);
            Said said;
            Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
            if (m == 0444) {
                f.check(a.create_code == DOS_EACCES && R.CF == 1, name + "the create is refused (5)");
                f.check(read_file(host) == kOld, name + "the file is kept");
                check_told(f, said, "C:\\MOXEL.SET", host,
                           "cannot be written: it is read-only. It is not replaced; it is kept as it is. Make it "
                           "writable (chmod u+w " + host + "), then save again.\n");
            } else {
                f.check(a.written == kSetupBytes && a.close_cf == 0, name + "saved");
                f.check(read_file(host) == kNew, name + "new contents");
            }
            f.check(mode_of(host) == m, name + "the mode is " + std::to_string(mode_of(host)));
            f.check(names_below(user_.path) == std::vector<std::string>{"MOXEL.SET"}, name + "no temporary left");
        }
        // A user folder where no file may be made: neither a temporary nor a
        // copy for writing in place.
        chmod(host.c_str(), 0644);
        chmod(user_.path.c_str(), 0555);
        {
            Said said;
            Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
            f.check(a.create_code == DOS_EACCES && read_file(host) == kOld, "read-only folder: refused, file kept");
            check_told(f, said, "C:\\MOXEL.SET", host,
                       "could not be saved: Permission denied. The file that was there before is kept. No file may "
                       "be made in its folder " + user_.path +
                           ", neither one to take its place nor the copy of it that must be kept while it is written "
                           "over. Make that folder writable, then save again.");
        }
        chmod(user_.path.c_str(), 0755);
        f.check(names_below(user_.path) == std::vector<std::string>{"MOXEL.SET"}, "read-only folder: nothing left");
        // A file made under umask 077 is the user's alone, and stays so when
        // it is saved again.
        fs::remove(host);
        mode_t saved_mask = umask(077);
        save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        f.check(mode_of(host) == 0600, "umask 077: a new file is made 0600");
        save("C:\\MOXEL.SET", kOld, RLIM_INFINITY);
        f.check(mode_of(host) == 0600 && read_file(host) == kOld, "umask 077: saved again, 0600");
        umask(saved_mask);
        return f.text;
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// A file whose owner may not write it is DOS's read-only file, whatever the
// group and others may do with it: whoever runs the program, root too (who
// may write any file), a create over it is refused with error 5 and said as
// a refused save is said, with the chmod that makes it writable, and the
// file stays the same file, with its content and mode; one whose owner may
// write it is saved, its mode kept.  Every mode of the nine permission
// bits; run by root, also another user's file, which root may make
// writable itself.
TEST_F(DosSaveTest, AReadOnlyFileIsRefusedWhoeverRunsTheProgram) {
    const std::string host = user_ / "MOXEL.SET";
    for (uid_t owner : {geteuid(), kNobody}) {
        if (owner != geteuid() && geteuid() != 0) continue;  // root alone gives a file away
        Failures f;
        for (mode_t m = 0; m <= 0777; m++) {
            const std::string name = "owner " + std::to_string(owner) + ", mode " + std::to_string(m >> 6) +
                                     std::to_string(m >> 3 & 7) + std::to_string(m & 7) + ": ";
            clear_user_folder();
            write_file(host, kOld);
            if (owner != geteuid()) lchown(host.c_str(), owner, owner);
            chmod(host.c_str(), m);
            const ino_t inode = inode_of(host);
            Said said;
            Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
            const bool read_only = !(m & S_IWUSR);
            f.check(a.create_code == (read_only ? DOS_EACCES : 0),
                    name + "create code " + std::to_string(a.create_code));
            f.check(read_file(host) == (read_only ? kOld : kNew), name + (read_only ? "saved over" : "not saved"));
            f.check(!read_only || inode_of(host) == inode, name + "another file");
            f.check(mode_of(host) == m, name + "mode " + std::to_string(mode_of(host)));
            f.check(names_below(user_.path) == std::vector<std::string>{"MOXEL.SET"}, name + "a temporary left");
            check_told(f, said, "C:\\MOXEL.SET", host,
                       read_only ? "cannot be written: it is read-only. It is not replaced; it is kept as it is. Make "
                                   "it writable (chmod u+w " + host + "), then save again.\n"
                                 : "",
                       name);
        }
        EXPECT_EQ(f.text, "");
    }
    // Through a link to a file whose name ends in a line end: the chmod told
    // names the link, and runs in sh as in bash.
    clear_user_folder();
    TempDir elsewhere;
    const std::string real = elsewhere / "saved\n";
    write_file(real, kOld);
    ASSERT_EQ(chmod(real.c_str(), 0444), 0);
    ASSERT_EQ(symlink(real.c_str(), host.c_str()), 0);
    Said said;
    EXPECT_EQ(save("C:\\MOXEL.SET", kNew, RLIM_INFINITY).create_code, DOS_EACCES);
    EXPECT_EQ(told_chmod_fails(said.err(), real), "");
    EXPECT_EQ(read_file(real), kOld);
}

// What a failed save tells the user, whole, for each way a save fails: a
// save over a file (replaced by renaming), over one written in place (it
// has a second name), of a new file and over a read-only file, writes to a
// file opened to be changed and to the user folder's copy of a game file,
// made at the first write (or not, when it does not fit); the disk full or
// over the quota, failing, read-only, a folder that takes no file (EACCES
// or EPERM), a refusal the folder is not to blame for, and the file-size
// limit.  Each
// says what became of the file and what the user can do, fitting the
// reason, and nothing where nothing is known to help.  The user folder's
// name holds a quote, a line break, a tab, a terminal's escape, a byte that
// is no UTF-8 and a bidirectional control: every path is shown escaped, on
// standard error and in the list of failed saves the error exit shows, and
// quoted for the shell in a command to run.  As a user other than root;
// the cases of another user's file only as root.
TEST_F(DosSaveTest, EveryFailedSaveSaysWhatToDo) {
    enum Setup { SAVED, LINKED, NEW, READ_ONLY, THEIRS_READ_ONLY, THEIRS, OPENED, GAME_COPY, GAME_NO_COPY };
    enum Fault { SYNC, OPEN_TEMP, OPEN_COPY, CLOSED, LIMIT, NONE };
    struct Case {
        Setup setup;
        Fault fault;
        int err;           // for SYNC, OPEN_TEMP and OPEN_COPY
        std::string told;  // after "The file <DOS path> (<file>) "
    };
    const std::string user = user_ / "it's\nsa\tve\x1b[2J\xff\xe2\x80\xae",
                      shown_user = user_.path + "/it's\\nsa\\tve\\x1b[2J\\xff\\xe2\\x80\\xae";
    const std::string kept = ". The file that was there before is kept",
                      put_back = ". The file that was there before is put back";
    const std::string no_room = ". Free some space on the disk that holds " + shown_user + ", then save again.";
    const std::string failing = ". The disk that holds " + shown_user +
                                " may be failing: save again, and should that fail too, start the program with a user "
                                "folder on another disk (--user-dir).";
    const std::string read_only_disk =
        ". The disk that holds " + shown_user +
        " is read-only: make it writable, then save again, or start the program with another user folder (--user-dir).";
    const std::string in_place = kept +
                                 ". A new file cannot take its place, as it has a second name; it can only be written "
                                 "over, and a copy of it must first be kept in " +
                                 shown_user;
    const std::string none = ". There was no file before; none is made";
    const std::string too_large =
        ". The program may write no file larger than 4096 bytes (ulimit -f): start it with a higher limit, then save "
        "again.";
    const std::string theirs =
        " It is not replaced; it is kept as it is. It belongs to another user: ask them to make it writable for you, "
        "then save again.";
    const Case cases[] = {
        {SAVED, SYNC, ENOSPC, "could not be saved: No space left on device" + kept + no_room},
        {SAVED, SYNC, EDQUOT, "could not be saved: Disk quota exceeded" + kept + no_room},
        {SAVED, SYNC, EIO, "could not be saved: Input/output error" + kept + failing},
        {SAVED, OPEN_TEMP, EROFS, "could not be saved: Read-only file system" + kept + read_only_disk},
        {SAVED, SYNC, EACCES, "could not be saved: Permission denied" + kept + "."},
        {SAVED, LIMIT, 0, "could not be saved: File too large" + kept + too_large},
        {SAVED, CLOSED, 0,
         "could not be saved: Permission denied" + kept + ". No file may be made in its folder " + shown_user +
             ", neither one to take its place nor the copy of it that must be kept while it is written over. Make that "
             "folder writable, then save again."},
        {LINKED, SYNC, ENOSPC, "could not be saved: No space left on device" + put_back + no_room},
        {LINKED, SYNC, EIO, "could not be saved: Input/output error" + put_back + failing},
        {LINKED, OPEN_COPY, ENOSPC,
         "could not be saved: No space left on device" + in_place +
             ", where there is no room for it. Free some space there, then save again."},
        {LINKED, OPEN_COPY, EROFS,
         "could not be saved: Read-only file system" + in_place +
             ", where no file may be made. Its disk is read-only: make it writable, then save again, or start the "
             "program with another user folder (--user-dir)."},
        {LINKED, OPEN_COPY, EACCES,
         "could not be saved: Permission denied" + in_place +
             ", where no file may be made. Make that folder writable, then save again."},
        {LINKED, OPEN_COPY, EPERM,
         "could not be saved: Operation not permitted" + in_place +
             ", where no file may be made. Make that folder writable, then save again."},
        {LINKED, OPEN_COPY, EIO,
         "could not be saved: Input/output error" + in_place +
             ", which could not be done. Its disk may be failing: save again, and should that fail too, start the "
             "program with a user folder on another disk (--user-dir)."},
        {NEW, SYNC, ENOSPC,
         "could not be written whole: No space left on device. The unfinished file is removed; there was none before" +
             no_room},
        {NEW, OPEN_TEMP, EROFS, "could not be saved: Read-only file system" + none + read_only_disk},
        {NEW, CLOSED, 0,
         "could not be saved: Permission denied" + none + ". No file may be made in " + shown_user +
             ": make that folder writable, then save again."},
        {READ_ONLY, NONE, 0,
         "cannot be written: it is read-only. It is not replaced; it is kept as it is. Make it writable (chmod u+w "
         "\"$(printf '" + user_.path +
             "/it\\047s\\012sa\\011ve\\033[2J\\377\\342\\200\\256/MOXEL.SET')\"), then save again."},
        {THEIRS_READ_ONLY, NONE, 0, "cannot be written: it is read-only." + theirs},
        {THEIRS, NONE, 0, "cannot be written: Permission denied." + theirs},
        {OPENED, LIMIT, 0, "could not be written whole: File too large. It holds what was written before the failure" +
                               too_large},
        {GAME_COPY, LIMIT, 0,
         "could not be written whole: File too large. The unfinished copy is removed; the game's own file is used "
         "again" + too_large},
        {GAME_NO_COPY, LIMIT, 0,
         "could not be copied to " + shown_user + "/DATA/SCORES.DAT: File too large. The game's own file is kept "
         "unchanged" + too_large},
    };
    // Another user's files (root's, when root runs the tests), which the
    // user folder links to.
    const bool as_root = geteuid() == 0;
    TempDir others;
    chmod(others.path.c_str(), 0755);
    write_file(others / "ro.set", kOld);
    write_file(others / "rw.set", kOld);
    chmod((others / "ro.set").c_str(), 0444);
    chmod((others / "rw.set").c_str(), 0644);
    fs::create_directories(user);
    const std::string report = as_non_root({user_.path, game_.path}, [&] {
        Failures f;
        if (!vfs_set_user_dir(user.c_str())) return std::string("the user folder is refused");
        const std::string host = user + "/MOXEL.SET";
        for (const Case& c : cases) {
            if ((c.setup == THEIRS_READ_ONLY || c.setup == THEIRS) && !as_root) continue;
            const std::string name = "set-up " + std::to_string(c.setup) + ", fault " + std::to_string(c.fault) + ", " +
                                     strerror(c.err) + ": ";
            chmod(user.c_str(), 0755);
            clear_folder(user);
            const bool game = c.setup == GAME_COPY || c.setup == GAME_NO_COPY;
            const std::string dos = game ? "C:\\DATA\\SCORES.DAT" : "C:\\MOXEL.SET";
            std::string shown = shown_user + "/MOXEL.SET";
            fs::remove_all(game_ / "DATA");
            if (game) {
                // The copy fits or does not fit.
                write_file(game_ / "DATA/SCORES.DAT", pattern_bytes(c.setup == GAME_COPY ? 3000 : 5000, 5));
                shown = c.setup == GAME_COPY ? shown_user + "/DATA/SCORES.DAT" : game_ / "DATA/SCORES.DAT";
            } else if (c.setup == THEIRS_READ_ONLY || c.setup == THEIRS) {
                shown = others / (c.setup == THEIRS ? "rw.set" : "ro.set");
                symlink(shown.c_str(), host.c_str());
            } else if (c.setup != NEW) {
                write_file(host, kOld);
            }
            if (c.setup == LINKED) ::link(host.c_str(), (user + "/OTHER.SET").c_str());
            if (c.setup == READ_ONLY) chmod(host.c_str(), 0444);
            if (c.fault == CLOSED) chmod(user.c_str(), 0555);
            DiskCallsKept calls;
            static int s_err, s_syncs_to_fail;
            static const char* s_refused;  // the name tag whose files cannot be made
            s_err = c.err;
            s_syncs_to_fail = 0;
            s_refused = c.fault == OPEN_TEMP ? ".moxel-new-" : ".moxel-kept-";
            if (c.fault == OPEN_TEMP || c.fault == OPEN_COPY)
                g_host_disk_calls.open = [](const char* path, int flags, unsigned mode) {
                    if (!strstr(path, s_refused)) return ::open(path, flags, (mode_t)mode);
                    errno = s_err;
                    return -1;
                };
            g_host_disk_calls.fsync = [](int fd) {
                if (s_syncs_to_fail == 0) return ::fsync(fd);
                s_syncs_to_fail--;
                errno = s_err;
                return -1;
            };
            host_save_failures_forget();
            Said said;
            save(dos, kNew, c.fault == LIMIT ? 4096 : RLIM_INFINITY, game || c.setup == OPENED ? 2 : -1,
                 [&] { s_syncs_to_fail = c.fault == SYNC ? 1 : 0; });
            const std::string told = "The file " + dos + " (" + shown + ") " + c.told;
            f.check(said.err() == "moxel64: " + told + "\n", name + "said: " + said.err());
            const HostSaveFailures failed = host_save_failures();
            f.check(failed.last == std::vector<std::string>{told},
                    name + "listed: " + (failed.last.empty() ? "nothing" : failed.last.back()));
            if (c.setup == READ_ONLY) {
                const std::string wrong = told_chmod_fails(said.err(), host);
                f.check(wrong.empty(), name + "the chmod told, run: " + wrong);
            }
            host_save_failures_forget();
        }
        chmod(user.c_str(), 0755);
        fs::remove_all(game_ / "DATA");
        vfs_set_user_dir(user_.path.c_str());
        return f.text;
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// Run by root (who may give a file away), a save keeps the file's owner and
// group as well, and with them its set-user-id and set-group-id bits, which
// a change of owner clears.
TEST_F(DosSaveTest, SaveByRootKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give the replacement the file's owner and group";
    const std::string host = user_ / "MOXEL.SET";
    for (mode_t m : {0640, 04755, 02750, 06711}) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << m);
        write_file(host, kOld);
        ASSERT_EQ(chown(host.c_str(), 65534, 4321), 0);
        ASSERT_EQ(chmod(host.c_str(), m), 0);
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        EXPECT_EQ(a.written, kSetupBytes);
        EXPECT_EQ(read_file(host), kNew);
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 4321u);
        EXPECT_EQ(st.st_mode & 07777, m);
    }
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

// A name that is a folder, a named pipe, a device or a link to one is no
// file to save in: the create is refused (error 2), the user is told why,
// and the thing stays as it was.
TEST_F(DosSaveTest, SaveOverANameThatIsNoFileIsRefusedAndSaid) {
    TempDir elsewhere;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
        std::string shown;  // the host path said ("" the name itself)
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directories(p); }, "it is a folder, not a file", ""},
        {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "it is a named pipe, not a file",
         ""},
        {"device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
         "it is a device, not a file", "/dev/null"},
        {"link to a folder",
         [&](const std::string& p) {
             fs::create_directories(elsewhere / "dir");
             ASSERT_EQ(symlink((elsewhere / "dir").c_str(), p.c_str()), 0);
         },
         "it is a folder, not a file", elsewhere / "dir"},
    };
    const std::string host = user_ / "MOXEL.SET";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_user_folder();
        c.make(host);
        struct stat before, after;
        ASSERT_EQ(lstat(host.c_str(), &before), 0);
        Said said;
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        EXPECT_EQ(a.create_code, DOS_ENOTFOUND);
        Failures f;
        check_told(f, said, "C:\\MOXEL.SET", c.shown.empty() ? host : c.shown,
                   std::string("could not be saved: ") + c.reason + ". Nothing was written.");
        EXPECT_EQ(f.text, "");
        ASSERT_EQ(lstat(host.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        expect_user_folder({"MOXEL.SET"});
    }
}

// Where a rename would change what the file is, a save writes the file in
// place behind a copy of its old content kept in the user folder: a file
// with a second name (a hard link), one in a folder where no file may be
// made (reached through a link), one whose temporary the file system
// refuses with EPERM, one of another user, and one on a file system that
// refuses a new file the old one's mode (with EPERM or EACCES).  As a user
// other than root, on a disk that holds none, 4,096, all but one and all of
// the save's bytes: the file keeps its inode, mode and owner (its other
// name sees the same content); a save that fails answers as one that
// replaces by renaming and puts the old content back; one that fits leaves
// the new content; no copy is left after either.  With no room for the copy
// itself, the save is refused and the file kept, and the user is told why
// and what to do.
TEST_F(DosSaveTest, InPlaceCasesOnAFullDisk) {
    enum Setup { LINKED, FOLDER, TEMP_EPERM, OWNER, MODE_EPERM, MODE_EACCES };
    struct Case {
        Setup setup;
        rlim_t limit;
        u32 written;
        u8 close_cf;
        bool saved;        // the new content in the file, else the old
        std::string told;  // "" nothing
    };
    const std::string put_back = "could not be saved: File too large. The file that was there before is put back.";
    const Case cases[] = {
        {LINKED, 0, 0, 1, false,
         "could not be saved: File too large. The file that was there before is kept. A new file cannot take its "
         "place, as it has a second name; it can only be written over, and a copy of it must first be kept in " +
             user_.path + ", which could not be done. The program may write no file larger than 0 bytes (ulimit -f): "
             "start it with a higher limit, then save again."},
        {LINKED, 4096, 4096, 1, false, put_back},
        {LINKED, kSetupBytes - 1, kSetupBytes - 1, 1, false, put_back},
        {LINKED, kSetupBytes, kSetupBytes, 0, true, ""},
        {FOLDER, 4096, 4096, 1, false, put_back},
        {FOLDER, kSetupBytes, kSetupBytes, 0, true, ""},
        {TEMP_EPERM, 4096, 4096, 1, false, put_back},
        {TEMP_EPERM, kSetupBytes, kSetupBytes, 0, true, ""},
        {OWNER, 4096, 4096, 1, false, put_back},
        {OWNER, kSetupBytes, kSetupBytes, 0, true, ""},
        {MODE_EPERM, 4096, 4096, 1, false, put_back},
        {MODE_EPERM, kSetupBytes, kSetupBytes, 0, true, ""},
        {MODE_EACCES, 4096, 4096, 1, false, put_back},
        {MODE_EACCES, kSetupBytes, kSetupBytes, 0, true, ""},
    };
    // Another user's file: root's, writable by all, in a folder of root's
    // where anyone may make files.
    const bool as_root = geteuid() == 0;
    TempDir mine, theirs;
    chmod(theirs.path.c_str(), 0777);
    write_file(theirs / "real.set", kOld);
    chmod((theirs / "real.set").c_str(), 0666);
    const std::string link = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    const std::string report = as_non_root({user_.path, game_.path, mine.path}, [&] {
        Failures f;
        for (const Case& c : cases) {
            // A user other than root can have no other user's file to write.
            if (c.setup == OWNER && !as_root) continue;
            const std::string name = "set-up " + std::to_string(c.setup) + ", limit " + std::to_string(c.limit) + ": ";
            clear_user_folder();
            DiskCallsKept calls;
            std::string target = link;
            if (c.setup == LINKED) {
                write_file(link, kOld);
                ::link(link.c_str(), other.c_str());
            } else if (c.setup == FOLDER) {
                chmod((mine / "ro").c_str(), 0755);
                target = mine / "ro/real.set";
                write_file(target, kOld);
                chmod((mine / "ro").c_str(), 0555);
            } else if (c.setup == OWNER) {
                target = theirs / "real.set";
                write_file(target, kOld);
            } else if (c.setup == TEMP_EPERM) {
                write_file(link, kOld);
                g_host_disk_calls.open = [](const char* path, int flags, unsigned mode) {
                    if (strstr(path, ".moxel-new-")) {
                        errno = EPERM;
                        return -1;
                    }
                    return ::open(path, flags, (mode_t)mode);
                };
            } else {
                write_file(link, kOld);
                g_host_disk_calls.fchmod = c.setup == MODE_EPERM ? +[](int, unsigned) {
                    errno = EPERM;
                    return -1;
                } : +[](int, unsigned) {
                    errno = EACCES;
                    return -1;
                };
            }
            if (target != link) symlink(target.c_str(), link.c_str());
            const ino_t inode = inode_of(target);
            const mode_t mode = mode_of(target);
            Said said;
            Answer a = save("C:\\MOXEL.SET", kNew, c.limit);
            f.check(a.limited, name + "the limit is set");
            check_full_disk_answer(f, a, c.written, c.close_cf, name);
            f.check(read_file(target) == (c.saved ? kNew : kOld), name + (c.saved ? "the new content" : "the old"));
            f.check(inode_of(target) == inode && mode_of(target) == mode, name + "the same file, its mode kept");
            if (c.setup == LINKED) f.check(read_file(other) == read_file(target), name + "the other name the same");
            if (c.setup == OWNER) {
                struct stat st;
                f.check(stat(target.c_str(), &st) == 0 && st.st_uid == 0, name + "still root's");
            }
            f.check(names_below(user_.path) == (c.setup == LINKED ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                                                 : std::vector<std::string>{"MOXEL.SET"}),
                    name + "no copy or temporary left in the user folder");
            if (c.setup == FOLDER)
                f.check(names_below(mine / "ro") == std::vector<std::string>{"real.set"}, name + "nothing beside it");
            check_told(f, said, "C:\\MOXEL.SET", target, c.told, name);
        }
        return f.text;
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// A real full disk (no space left on the device, not the file-size limit),
// as a user other than root: with no page, one page (4,096 bytes) and two
// pages of room, a save over a file, a new file and a save over a file with
// a second name (written in place).  A full disk is "insufficient disk
// space" (27h) to the game at the close, also when not even the copy for
// writing in place fits.
TEST_F(DosSaveTest, RealFullDiskCases) {
    enum Setup { SAVED, NEW, LINKED };
    struct Case {
        Setup setup;
        size_t pages;
        u32 written;
        u8 close_cf;
        bool saved;
        std::string told;
    };
    TempDir disk;
    const std::string kept = "could not be saved: No space left on device. The file that was there before is kept.";
    const std::string put_back =
        "could not be saved: No space left on device. The file that was there before is put back.";
    const Case cases[] = {
        {SAVED, 0, 0, 1, false, kept},
        {SAVED, 1, 4096, 1, false, kept},
        {SAVED, 2, kSetupBytes, 0, true, ""},
        {NEW, 1, 4096, 1, false,
         "could not be written whole: No space left on device. The unfinished file is removed; there was none before."},
        {LINKED, 0, 0, 1, false,
         "could not be saved: No space left on device. The file that was there before is kept. A new file cannot "
         "take its place, as it has a second name; it can only be written over, and a copy of it must first be kept "
         "in " + disk / "user" + ", where there is no room for it. Free some space there, then save again."},
        {LINKED, 1, 4096, 1, false, put_back},
        {LINKED, 2, kSetupBytes, 0, true, ""},
    };
    const std::string report = on_small_disk(disk.path, 64 * 1024, [&] {
        const std::string user = disk / "user", host = user + "/MOXEL.SET", other = user + "/OTHER.SET";
        fs::create_directories(user);
        if (!vfs_set_user_dir(user.c_str())) return std::string("the user folder on the small disk is refused");
        return as_non_root({disk.path, game_.path}, [&] {
            Failures f;
            for (const Case& c : cases) {
                const std::string name =
                    "set-up " + std::to_string(c.setup) + ", pages " + std::to_string(c.pages) + ": ";
                fs::remove(disk / "FILLER");
                clear_folder(user);
                if (c.setup != NEW) write_file(host, kOld);
                if (c.setup == LINKED) link(host.c_str(), other.c_str());
                if (!leave_free(disk / "FILLER", c.pages)) return name + "the disk did not fill";
                Said said;
                Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
                check_full_disk_answer(f, a, c.written, c.close_cf, name);
                if (c.setup == NEW && !c.saved)
                    f.check(!exists(host), name + "no file made");
                else
                    f.check(read_file(host) == (c.saved ? kNew : kOld), name + (c.saved ? "the new" : "the old"));
                if (c.setup == LINKED) f.check(read_file(other) == read_file(host), name + "the other name the same");
                std::vector<std::string> left = names_below(user);
                f.check(left.size() == (c.setup == LINKED ? 2u : c.setup == NEW && !c.saved ? 0u : 1u),
                        name + "no copy or temporary left (" + std::to_string(left.size()) + " names)");
                check_told(f, said, "C:\\MOXEL.SET", host, c.told, name);
            }
            return f.text;
        });
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// On a disk that is read-only, a save over a file is refused (error 5),
// whatever the file's mode, and so is a new file (error 5): the user is
// told that the disk is read-only and what to do, and nothing changes.
TEST_F(DosSaveTest, ASaveOnAReadOnlyDiskIsSaid) {
    TempDir disk;
    const std::string user = disk / "user";
    const std::string report = on_small_disk(
        disk.path, 64 * 1024,
        [&] {
            Failures f;
            if (!vfs_set_user_dir(user.c_str())) return std::string("the user folder on the disk is refused");
            const std::string advice = ". The disk that holds " + user +
                                       " is read-only: make it writable, then save again, or start the program with "
                                       "another user folder (--user-dir).\n";
            const struct {
                const char* dos;
                const char* told;
            } cases[] = {
                {"C:\\MOXEL.SET", "cannot be written: Read-only file system. It is not replaced; it is kept as it is"},
                {"C:\\LOCKED.SET", "cannot be written: Read-only file system. It is not replaced; it is kept as it is"},
                {"C:\\NEW.SET", "could not be saved: Read-only file system. There was no file before; none is made"},
            };
            for (const auto& c : cases) {
                const std::string name = std::string(c.dos) + ": ";
                const std::string host = user + "/" + (strchr(c.dos, '\\') + 1);
                Said said;
                Answer a = save(c.dos, kNew, RLIM_INFINITY);
                f.check(a.create_code == DOS_EACCES, name + "create code " + std::to_string(a.create_code));
                f.check(said.err() == "moxel64: The file " + std::string(c.dos) + " (" + host + ") " + c.told + advice,
                        name + "said: " + said.err());
            }
            f.check(read_file(user + "/MOXEL.SET") == kOld && read_file(user + "/LOCKED.SET") == kOld &&
                        names_below(user) == std::vector<std::string>{"LOCKED.SET", "MOXEL.SET"},
                    "the disk as it was");
            vfs_set_user_dir(user_.path.c_str());
            return f.text;
        },
        [&] {
            write_file(user + "/MOXEL.SET", kOld);
            write_file(user + "/LOCKED.SET", kOld);
            chmod((user + "/LOCKED.SET").c_str(), 0444);
        });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// A sync, a close or a rename of the save that fails (a failing disk, or a
// network file system that reports a full disk only then): the close answers
// CF = 1 with 5; the file that was there is kept (put back when it was
// written in place), a new file is not made, and nothing is left beside it.
TEST_F(DosSaveTest, FailedSyncCloseOrRenameKeepsTheOldFile) {
    enum Call { FSYNC, CLOSE, RENAME };
    enum Setup { SAVED, NEW, LINKED };
    struct Case {
        Call call;
        Setup setup;
    };
    const Case cases[] = {{FSYNC, SAVED}, {CLOSE, SAVED}, {RENAME, SAVED}, {FSYNC, NEW},
                          {CLOSE, NEW},   {RENAME, NEW},  {FSYNC, LINKED}, {CLOSE, LINKED}};
    const std::string host = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.call << ", set-up " << c.setup);
        clear_user_folder();
        if (c.setup != NEW) write_file(host, kOld);
        if (c.setup == LINKED) {
            ASSERT_EQ(link(host.c_str(), other.c_str()), 0);
        }
        DiskCallsKept calls;
        // The next call of the kind fails, the later ones are the system's.
        g_disk_calls_to_fail = 0;
        auto arm = [&] {
            g_disk_calls_to_fail = 1;
            if (c.call == FSYNC) g_host_disk_calls.fsync = failing_fsync;
            if (c.call == CLOSE)
                g_host_disk_calls.close = [](int fd) {
                    int r = ::close(fd);
                    return fail_this_disk_call() ? -1 : r;
                };
            if (c.call == RENAME)
                g_host_disk_calls.rename = [](const char* from, const char* to) {
                    return fail_this_disk_call() ? -1 : ::rename(from, to);
                };
        };
        Said said;
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY, -1, arm);
        EXPECT_EQ(g_disk_calls_to_fail, 0) << "the call was made";
        EXPECT_EQ(a.written, kSetupBytes);
        EXPECT_EQ(a.close_cf, 1);
        EXPECT_EQ(a.close_code, DOS_EACCES);
        Failures f;
        if (c.setup == NEW) {
            EXPECT_FALSE(exists(host));
            expect_user_folder({});
            check_told(f, said, "C:\\MOXEL.SET", host,
                       "could not be written whole: Input/output error. The unfinished file is removed; there was "
                       "none before.");
        } else {
            EXPECT_EQ(read_file(host), kOld);
            expect_user_folder(c.setup == LINKED ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                                 : std::vector<std::string>{"MOXEL.SET"});
            check_told(f, said, "C:\\MOXEL.SET", host,
                       c.setup == LINKED
                           ? "could not be saved: Input/output error. The file that was there before is put back."
                           : "could not be saved: Input/output error. The file that was there before is kept.");
        }
        if (c.setup == LINKED) {
            EXPECT_EQ(read_file(other), kOld);
        }
        EXPECT_EQ(f.text, "");
    }
}

// A save whose process is killed right after the create, after a part of
// its writes, or after all of them but before the close.  A new file is not
// there under its name.  A file written in place (it has a second name) is
// cut, with its copy in the user folder, and the next start puts the old
// content back into the same file (its other name sees it too) and removes
// the copy.
TEST_F(DosSaveTest, ASaveKilledAtAnyStepLeavesTheOldFileOrNoneAfterTheNextStart) {
    const std::string host = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    for (bool linked : {true, false}) {
        for (u32 written : {0u, 2000u, kSetupBytes}) {
            SCOPED_TRACE(testing::Message() << (linked ? "in place, " : "new file, ") << written << " bytes written");
            clear_user_folder();
            if (linked) {
                write_file(host, kOld);
                ASSERT_EQ(link(host.c_str(), other.c_str()), 0);
            }
            const ino_t inode = inode_of(host);
            const pid_t killed = killed_after([&] {
                int h = create("C:\\MOXEL.SET");
                if (written) write(h, kNew.substr(0, written));
            });
            ASSERT_GT(killed, 0) << "the save's process was not killed";
            std::vector<std::string> names = names_below(user_.path);
            ASSERT_EQ(names.size(), linked ? 3u : 1u);
            // A temporary carries its process id; a copy does not (its lock
            // tells whether its save is under way).
            const std::string left = linked ? "MOXEL.SET.moxel-kept-"
                                            : "MOXEL.SET.moxel-new-" + std::to_string(killed) + "-";
            EXPECT_EQ(names[linked ? 1 : 0].rfind(left, 0), 0u) << names[linked ? 1 : 0];
            EXPECT_EQ(names[linked ? 1 : 0].size(), left.size() + 6) << names[linked ? 1 : 0];
            if (linked) {
                EXPECT_EQ(read_file(host), kNew.substr(0, written));  // the save was under way
            }

            Said said;
            dos_recover_killed_saves();
            EXPECT_EQ(said.err(), "");
            if (!linked) {
                expect_user_folder({});
                continue;
            }
            EXPECT_EQ(read_file(host), kOld);
            EXPECT_EQ(read_file(other), kOld);
            EXPECT_EQ(inode_of(host), inode);
            expect_user_folder({"MOXEL.SET", "OTHER.SET"});
            EXPECT_NE(said.log().find("(" + host + ") was being saved when the program was killed: the file that "
                                      "was there before is put back"),
                      std::string::npos)
                << said.log();
        }
    }
}

// A save written in place that fails, where the old content cannot be put
// back either (the disk fails both syncs): the copy of the old content
// stays, named in what the user is told, under a name that no later start
// takes for a killed save's, so that it never goes over a later save.
TEST_F(DosSaveTest, OldContentThatCannotBePutBackStaysInItsCopy) {
    const std::string host = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    write_file(host, kOld);
    ASSERT_EQ(link(host.c_str(), other.c_str()), 0);
    // The save, in a process that has ended by the next start.
    const std::string report = in_child([&] {
        auto arm = [] {
            g_disk_calls_to_fail = 2;
            g_host_disk_calls.fsync = failing_fsync;
        };
        Said said;
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY, -1, arm);
        Failures f;
        f.check(g_disk_calls_to_fail == 0 && a.close_cf == 1 && a.close_code == DOS_EACCES, "the close fails with 5");
        std::vector<std::string> names = names_below(user_.path);
        if (names.size() != 3) return f.text + "names: " + std::to_string(names.size());
        const std::string copy = user_ / names[1];
        f.check(names[1].rfind("MOXEL.SET.moxel-old-", 0) == 0 &&
                    names[1].size() == std::string("MOXEL.SET.moxel-old-").size() + 6,
                "the copy is set aside: " + names[1]);
        f.check(read_file(copy).find(kOld) != std::string::npos, "the copy holds the old content");
        f.check(said.err_count("moxel64: The file C:\\MOXEL.SET (" + host + ") could not be saved: Input/output "
                               "error. The file that was there before could not be put back (Input/output error); "
                               "a copy of it is kept in " + copy + ". The disk that holds " + user_.path +
                               " may be failing: save again, and should that fail too, start the program with a user "
                               "folder on another disk (--user-dir).\n") == 1,
                "said: " + said.err());
        return f.text;
    });
    EXPECT_EQ(report, "");
    // A later save, and a start after it, leave the copy as it is.
    std::vector<std::string> names = names_below(user_.path);
    ASSERT_EQ(names.size(), 3u);
    const std::string copy = read_file(user_ / names[1]);
    EXPECT_EQ(save("C:\\MOXEL.SET", kNew, RLIM_INFINITY).close_cf, 0);
    dos_recover_killed_saves();
    EXPECT_EQ(read_file(host), kNew);
    EXPECT_EQ(read_file(other), kNew);
    EXPECT_EQ(names_below(user_.path), names);
    EXPECT_EQ(read_file(user_ / names[1]), copy);
}

// What the next start makes of the copy a save written in place kept, once
// the save was killed (killed_save_cases): the copy is put back only when it
// is this user's, unchanged since it was whole, and of the very file that is
// there, once no other process holds it; anything else writes nothing, and
// the copy is set aside and named.  As whoever runs the tests, and as a user
// other than root, in a folder both may use whatever the temporary folder.
// The start says what stops it, as the program's start does.
TEST_F(DosSaveTest, TheNextStartPutsBackOnlyWhatItShould) {
    const NobodysFolder folder;
    if (folder.path.empty()) GTEST_SKIP() << folder.why;
    DiskCallsKept calls;
    const auto start = [this](const std::string& user) { return start_on(user); };
    EXPECT_EQ(killed_save_cases(start, folder.path), "");
    const std::string report = as_non_root({}, [&] { return killed_save_cases(start, folder.path); });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// A kept copy's bytes by their fields, as the program writes them (magic
// line, checksum line, random value, what tells the file, the length, the
// label and the path each ended by a NUL, the content), to change one and
// sign them again as the copy's checksum does: 64-bit FNV-1a begun from the
// random value (or, `keyed` false, from nothing), over all but the
// checksum's line.
struct CopyFields {
    std::string magic, random, id, length, label, path, content;
    bool parse(const std::string& b) {
        size_t at = 37, end;
        if (b.size() < at || b[19] != '\n' || b[36] != '\n') return false;
        magic = b.substr(0, 20);
        std::string* lines[] = {&random, &id, &length};
        for (std::string* l : lines) {
            if ((end = b.find('\n', at)) == std::string::npos) return false;
            *l = b.substr(at, end - at);
            at = end + 1;
        }
        for (std::string* z : {&label, &path}) {
            if ((end = b.find('\0', at)) == std::string::npos) return false;
            *z = b.substr(at, end - at);
            at = end + 1;
        }
        content = b.substr(at);
        return true;
    }
    std::string bytes(bool keyed = true) const {
        const std::string rest = random + "\n" + id + "\n" + length + "\n" + label + '\0' + path + '\0' + content;
        uint64_t h = 0xcbf29ce484222325ull ^ (keyed ? strtoull(random.c_str(), nullptr, 16) : 0);
        for (const std::string* part : {&magic, &rest})
            for (unsigned char c : *part) h = (h ^ c) * 0x100000001b3ull;
        char sum[18];
        snprintf(sum, sizeof sum, "%016llx\n", (unsigned long long)(h ? h : 1));
        return magic + sum + rest;
    }
    // The n-th word (from 0) of what tells the file.
    std::string& id_word(int n, std::string& word) {
        std::istringstream in(id);
        for (int i = 0; i <= n; i++) in >> word;
        return word;
    }
    void set_id_word(int n, const std::string& value) {
        std::istringstream in(id);
        std::string w, out;
        for (int i = 0; in >> w; i++) out += (out.empty() ? "" : " ") + (i == n ? value : w);
        id = out;
    }
};

// A start trusts only a copy that passes every check, and writes nothing
// from any other, nor into it: each case starts from a real copy that a
// killed save kept (of MOXEL.SET in the user folder, or of VICTIM beside
// it), changed one way and signed again where said, and only the copy as
// it was is put back.  Every other is set aside, named once with the reason,
// the file (and VICTIM outside the user folder) left as the killed save
// left it, and another name of the copy unchanged.  Every field of what
// tells the file is compared, the birth time to the nanosecond; a copy
// under the name form of earlier versions, "<name>.moxel-kept-<pid>-XXXXXX",
// is looked at as any other.
TEST_F(DosSaveTest, AStartTrustsOnlyACopyThatPassesEveryCheck) {
    TempDir top;
    const std::string user = top / "user", file = user + "/MOXEL.SET", victim = top / "VICTIM";
    const std::string kCut = kNew.substr(0, 2000);
    // The copies the two killed saves left, and the files as they left them.
    auto killed_save = [&](const std::string& folder, const std::string& name) {
        write_file(folder + "/" + name, kOld);
        link((folder + "/" + name).c_str(), (folder + "/" + name + ".2").c_str());
        killed_after([&] { dos_save_here(folder, "C:\\" + name, kCut, false); });
        for (const std::string& n : names_below(folder))
            if (n.rfind(name + ".moxel-kept-", 0) == 0) {
                const std::string bytes = read_file(folder + "/" + n);
                unlink((folder + "/" + n).c_str());
                return bytes;
            }
        return std::string();
    };
    fs::create_directories(user);
    const std::string victims = killed_save(top.path, "VICTIM"), own = killed_save(user, "MOXEL.SET");
    CopyFields base, outside;
    ASSERT_TRUE(base.parse(own));
    ASSERT_TRUE(outside.parse(victims));
    ASSERT_EQ(base.content, kOld);
    const std::string kCopy = user + "/MOXEL.SET.moxel-kept-Ab3dE9";

    enum Made { SIGNED, UNSIGNED, UNKEYED, FOLDER, PIPE, LINK, SECOND_NAME, THE_FILE };
    struct Case {
        const char* what;
        Made made;
        std::function<void(CopyFields&)> change;
        mode_t mode;
        const char* problem;  // "" for a copy put back
        bool of_the_file;     // said as the file's ("The file ... cannot be put back: ...")
        const char* name = nullptr;  // the copy's, when not kCopy's
    };
    auto keep = [](CopyFields&) {};
    const std::string kOutside = "it names a file outside the folder it lies in",
                      kOther = "another file has its place now";
    const Case cases[] = {
        {"the copy as it was", SIGNED, keep, 0600, "", false},
        {"a path with ..", SIGNED, [&](CopyFields& c) { c = outside; c.path = "../VICTIM"; }, 0600, kOutside.c_str(),
         false},
        {"a path from the root", SIGNED, [&](CopyFields& c) { c = outside; c.path = victim; }, 0600, kOutside.c_str(),
         false},
        {"its group may read it", SIGNED, keep, 0640, "other users may read it", false},
        {"others may read it", SIGNED, keep, 0604, "other users may read it", false},
        {"a folder at its name", FOLDER, keep, 0700, "it is not a regular file", false},
        {"a named pipe at its name", PIPE, keep, 0600, "it is not a regular file", false},
        {"a link at its name", LINK, keep, 0600, "it is not a regular file", false},
        {"a copy of format 2", SIGNED, [](CopyFields& c) { c.magic = "moxel64 kept copy 2\n"; }, 0600,
         "another version of the program made it", false},
        {"a copy of format 2 under the earlier name form", SIGNED,
         [](CopyFields& c) { c.magic = "moxel64 kept copy 2\n"; }, 0600, "another version of the program made it",
         false, "MOXEL.SET.moxel-kept-4242-Ab3dE9"},
        {"a birth time of 0 seconds", SIGNED,
         [](CopyFields& c) {
             std::string b;
             c.id_word(2, b);
             c.set_id_word(2, b == "-" ? "0.5" : "0" + b.substr(b.find('.')));
         },
         0600, kOther.c_str(), true},
        {"a birth time a nanosecond on", SIGNED,
         [](CopyFields& c) {
             std::string b;
             c.id_word(2, b);
             const size_t ns = b.find('.') + 1;
             c.set_id_word(2, b == "-" ? "0.5"
                                       : b.substr(0, ns) + std::to_string((std::stoul(b.substr(ns)) + 1) % 1000000000));
         },
         0600, kOther.c_str(), true},
        {"another generation", SIGNED,
         [](CopyFields& c) {
             std::string g;
             c.set_id_word(3, c.id_word(3, g) == "-" ? "7" : std::to_string((std::stoul(g) + 1) & 0xffffffffu));
         },
         0600, kOther.c_str(), true},
        {"another inode", SIGNED,
         [](CopyFields& c) {
             std::string w;
             c.set_id_word(1, std::to_string(std::stoull(c.id_word(1, w)) + 1));
         },
         0600, kOther.c_str(), true},
        {"another file system", SIGNED, [](CopyFields& c) { c.set_id_word(0, "dev:1"); }, 0600, kOther.c_str(), true},
        {"another file system of its kind", SIGNED,
         [](CopyFields& c) {
             std::string w;
             c.id_word(0, w);
             w.back() = w.back() == '1' ? '2' : '1';
             c.set_id_word(0, w);
         },
         0600, kOther.c_str(), true},
        {"neither a birth time nor a generation", SIGNED,
         [](CopyFields& c) {
             c.set_id_word(2, "-");
             c.set_id_word(3, "-");
         },
         0600,
         "the disk it is on gives neither a birth time nor a generation that tells it from a file made at its "
         "place since",
         true},
        {"its label changed", UNSIGNED, [](CopyFields& c) { c.label = "C:\\MOXEL.SEU"; }, 0600, "it is damaged",
         false},
        {"a checksum not keyed with its random value", UNKEYED, keep, 0600, "it is damaged", false},
        {"a second name", SECOND_NAME, keep, 0600, "it has a second name", false},
        {"the file's own inode", THE_FILE, keep, 0600, "it has a second name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = c.name ? user + "/" + c.name : kCopy;
        // The files as the killed saves left them; nothing else.
        write_file(file, kCut);
        write_file(victim, kCut);
        for (const std::string& n : names_below(user))
            if (n != "MOXEL.SET" && n != "MOXEL.SET.2") fs::remove_all(user + "/" + n);
        CopyFields fields = base;
        c.change(fields);
        const std::string bytes = fields.bytes(c.made != UNKEYED);
        // Unsigned: with the checksum the save wrote.
        const std::string made = c.made == UNSIGNED ? own.substr(0, 37) + bytes.substr(37) : bytes;
        const std::string extra = user + "/EXTRA";
        switch (c.made) {
        case FOLDER: ASSERT_EQ(mkdir(copy.c_str(), c.mode), 0); break;
        case PIPE: ASSERT_EQ(mkfifo(copy.c_str(), c.mode), 0); break;
        case LINK: ASSERT_EQ(symlink(file.c_str(), copy.c_str()), 0); break;
        case THE_FILE: ASSERT_EQ(link(file.c_str(), copy.c_str()), 0); break;
        default:
            write_file(copy, made);
            ASSERT_EQ(chmod(copy.c_str(), c.mode), 0);
            if (c.made == SECOND_NAME) {
                ASSERT_EQ(link(copy.c_str(), extra.c_str()), 0);
            }
        }
        Said said;
        EXPECT_TRUE(start_on(user));
        const bool put_back = !*c.problem;
        EXPECT_EQ(read_file(file), put_back ? kOld : kCut);
        EXPECT_EQ(read_file(victim), kCut);
        if (c.made == SECOND_NAME) {
            EXPECT_EQ(read_file(extra), made);
        }
        std::vector<std::string> aside;
        for (const std::string& n : names_below(user))
            if (n.find(".moxel-") != std::string::npos) aside.push_back(user + "/" + n);
        if (put_back) {
            EXPECT_EQ(aside, std::vector<std::string>{});
            EXPECT_EQ(said.err(), "");
            continue;
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(aside[0], user + "/MOXEL.SET.moxel-old-Ab3dE9");
        // Named as its header says, where it can be read.
        const bool unread = c.made == FOLDER || c.made == PIPE || c.made == LINK || c.made == THE_FILE;
        const std::string label =
            unread || fields.magic != base.magic ? "a file named MOXEL.SET" : "the file " + fields.label;
        const std::string told =
            c.of_the_file ? "moxel64: The file C:\\MOXEL.SET (" + file + ") was being saved when the program was "
                                "killed, and the file that was there before cannot be put back: " + c.problem +
                                ". A copy of it is kept in " + aside[0] + "."
                          : "moxel64: A copy that a killed save kept of " + label + ", " + copy +
                                ", is not put back: " + c.problem + ". It is kept in " + aside[0] + ".";
        const std::string err = said.err();
        EXPECT_EQ(err.substr(0, told.size()), told);
        EXPECT_EQ(count_of(err, "\n"), 1) << err;
        // Nothing was written into a copy the start does not trust.
        if (!c.of_the_file && c.made != FOLDER && c.made != PIPE && c.made != LINK) {
            EXPECT_EQ(read_file(aside[0]), c.made == THE_FILE ? kCut : made);
        }
        fs::remove_all(aside[0]);
        unlink(extra.c_str());
    }
}

// No copy goes over a save that was whole after it.  A save in place that is
// whole, made while a killed save's copy of its file is still there (a
// second program on the user folder, no start between), removes that copy,
// also one the killed save kept through the file's other name (a hard
// link), and another user's (as root); one of another user's that it may
// not open (root's, saved over by another user) it sets aside and names;
// the next start then leaves the save.  Two killed saves with no start
// between leave two whole copies of one file: which holds the file's last
// whole save cannot be told, and the start sets both aside and names them,
// the file left as the last save left it.
TEST_F(DosSaveTest, NoOlderCopyGoesOverAWholeSave) {
    const std::string kCut = kNew.substr(0, 2000), kCut2 = pattern_bytes(1500, 5);
    enum What { OWN, THROUGH_THE_OTHER_NAME, OTHER_USERS, ROOTS_AT_SAVE, TWO_KILLED };
    for (What what : {OWN, THROUGH_THE_OTHER_NAME, OTHER_USERS, ROOTS_AT_SAVE, TWO_KILLED}) {
        SCOPED_TRACE(testing::Message() << "case " << what);
        const bool two_users = what == OTHER_USERS || what == ROOTS_AT_SAVE;
        if (two_users && geteuid() != 0) continue;  // as root only
        TempDir dir;
        const std::string user = dir / "user", file = user + "/MOXEL.SET";
        fs::create_directories(user);
        write_file(file, kOld);
        ASSERT_EQ(link(file.c_str(), (user + "/OTHER.SET").c_str()), 0);
        if (two_users) {
            // Root's file in a folder both may write in; the save of one of
            // the users killed there, then the other's whole save.
            chmod(dir.path.c_str(), 0755);
            chmod(user.c_str(), 0777);
            chmod(file.c_str(), 0666);
        }
        // As the user nobody in the cases of two users where `nobody`.
        auto as = [&](bool nobody, const std::function<bool()>& body) {
            return in_child([&] {
                if (nobody && !become_nobody()) return std::string("cannot become nobody");
                return body() ? std::string() : std::string("failed");
            });
        };
        ASSERT_GT(killed_after([&] {
            if (what != OTHER_USERS || become_nobody())
                dos_save_here(user, what == THROUGH_THE_OTHER_NAME ? "C:\\OTHER.SET" : "C:\\MOXEL.SET", kCut, false);
        }), 0);
        std::string copy;
        for (const std::string& n : names_below(user))
            if (n.find(".moxel-kept-") != std::string::npos) copy = user + "/" + n;
        ASSERT_FALSE(copy.empty()) << "the killed save left no copy";
        if (what == TWO_KILLED) {
            ASSERT_GT(killed_after([&] { dos_save_here(user, "C:\\MOXEL.SET", kCut2, false); }), 0);
        } else {
            Said said;
            EXPECT_EQ(as(what == ROOTS_AT_SAVE, [&] { return dos_save_here(user, "C:\\MOXEL.SET", kNew, true) >= 0; }),
                      "");
            const std::string left = user + "/MOXEL.SET.moxel-old-" + copy.substr(copy.size() - 6);
            EXPECT_EQ(said.err(), what != ROOTS_AT_SAVE ? ""
                                  : "moxel64: A copy that a killed save kept of a file named MOXEL.SET, " + copy +
                                        ", is not put back: it cannot be opened (Permission denied). It is kept in " +
                                        left + ".\n");
        }
        std::vector<std::string> copies;
        for (const std::string& n : names_below(user))
            if (n.find(".moxel-") != std::string::npos) copies.push_back(user + "/" + n);
        EXPECT_EQ(copies.size(), what == TWO_KILLED ? 2u : what == ROOTS_AT_SAVE ? 1u : 0u);
        Said said;
        EXPECT_EQ(as(what == OTHER_USERS, [&] { return start_on(user); }), "");
        EXPECT_EQ(read_file(file), what == TWO_KILLED ? kCut2 : kNew);
        if (what != TWO_KILLED) {
            EXPECT_EQ(said.err(), "");
            continue;
        }
        std::vector<std::string> aside;
        for (const std::string& n : names_below(user))
            if (n.find(".moxel-") != std::string::npos) aside.push_back(user + "/" + n);
        ASSERT_EQ(aside.size(), 2u);
        std::set<std::string> held;
        for (const std::string& a : aside) {
            EXPECT_NE(a.find(".moxel-old-"), std::string::npos) << a;
            const std::string bytes = read_file(a);
            held.insert(bytes.substr(bytes.size() - std::min(bytes.size(), kOld.size())));
        }
        EXPECT_EQ(held, (std::set<std::string>{kOld, kCut.substr(kCut.size() - kOld.size())}));
        EXPECT_EQ(said.err_count("moxel64: The file C:\\MOXEL.SET (" + file + ") was being saved when the program "
                                 "was killed, and the file that was there before cannot be put back: another copy "
                                 "that a killed save kept of it is there too, and which of them holds the file as "
                                 "it was last saved whole cannot be told. A copy of it is kept in "),
                  2)
            << said.err();
    }
}

// Saves `bytes` to `dos` in the user folder `user` in a process killed
// before the close: "" where that left one copy of MOXEL.SET, in the folder
// `in`, else what it left.
std::string killed_leaving_a_copy(const std::string& user, const std::string& dos, const std::string& bytes,
                                  const std::string& in) {
    if (killed_after([&] { dos_save_here(user, dos, bytes, false); }) <= 0) return "the save was not killed";
    const std::vector<std::string> copies = copies_in(user);
    if (copies.size() == 1 && copies[0].rfind(in + "/MOXEL.SET.moxel-kept-", 0) == 0) return "";
    return "the copies left: " + (copies.empty() ? std::string("none") : copies[0]);
}

// A save in place keeps its copy beside its file, in the deepest real
// folder of the file's DOS path: a program on U killed while it saves
// C:\SUB\MOXEL.SET (which has a second name) leaves its copy in U/SUB.  A
// start on U/SUB, or on U/SUB shown elsewhere by a bind mount, then puts
// the old content back (under both names), logs it and says nothing; a
// program there saves the file whole, and the next start on U keeps that
// save.  In a child process, whose mounts end with it.
TEST_F(DosSaveTest, AStartOnAFolderInsideTheUserFolderPutsBackWhatASaveFromAboveKept) {
    const std::string kCut = kNew.substr(0, 2000);
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "U/SUB through a bind mount" : "U/SUB");
        TempDir dir;
        const std::string user = dir / "user", sub = user + "/SUB", view = dir / "view";
        fs::create_directories(sub);
        fs::create_directories(view);
        write_file(sub + "/MOXEL.SET", kOld);
        ASSERT_EQ(link((sub + "/MOXEL.SET").c_str(), (sub + "/OTHER.SET").c_str()), 0);
        const std::string report = in_child([&]() -> std::string {
            if (bound) {
                const std::string why = with_mounts_of_its_own([&] {
                    return mount(sub.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) == 0
                               ? std::string()
                               : std::string("no bind mount: ") + strerror(errno);
                });
                if (!why.empty()) return "SKIP: " + why;
            }
            const std::string inner = bound ? view : sub, file = inner + "/MOXEL.SET";
            const std::map<std::string, std::string> named = {{"old", kOld}, {"cut", kCut}, {"new", kNew}};
            Failures f;
            const std::string killed = killed_leaving_a_copy(user, "C:\\SUB\\MOXEL.SET", kCut, sub);
            if (!killed.empty()) return "beside the file: " + killed;
            {
                Said said;
                f.check(start_on(inner), "the start on the inner folder went on");
                f.check(holding(file, named) == "old" && holding(inner + "/OTHER.SET", named) == "old",
                        "the inner start put back: " + holding(file, named));
                f.check(copies_in(user, ".moxel-").empty(), "the copy removed");
                f.check(said.err().empty(), "said: " + said.err());
                f.check(said.log_count("The file C:\\SUB\\MOXEL.SET (" + file + ") was being saved when the program "
                                       "was killed: the file that was there before is put back") == 1,
                        "logged: " + said.log());
            }
            f.check(dos_save_here(inner, "C:\\MOXEL.SET", kNew, true) >= 0, "the inner program's save");
            Said said;
            f.check(start_on(user), "the start on the outer folder went on");
            f.check(holding(file, named) == "new", "the outer start left: " + holding(file, named));
            f.check(copies_in(user, ".moxel-").empty() && said.err().empty(), "said: " + said.err());
            return f.text;
        });
        DOSTEST_EXPECT_NOTHING_WRONG(report);
    }
}

// A file whose folder takes no new file (C:\SUB\MOXEL.SET, SUB closed) is
// written in place, and its copy, which cannot lie beside it, goes to the
// nearest folder above that takes one, naming the file from there: the
// save is whole, and a killed one is put back by the next start.  With no
// folder up to the user folder's root that takes a file, the save is
// refused and the file kept.
TEST_F(DosSaveTest, AFileInAFolderThatTakesNoNewFileKeepsItsCopyInTheNearestFolderAbove) {
    const std::string kCut = kNew.substr(0, 2000);
    for (bool root_closed : {false, true}) {
        SCOPED_TRACE(root_closed ? "the root closed too" : "SUB closed");
        TempDir dir;
        const std::string user = dir / "user", sub = user + "/SUB/DEEP", file = sub + "/MOXEL.SET";
        fs::create_directories(sub);
        write_file(file, kOld);
        const std::string report = in_child([&]() -> std::string {
            // Root may make files in any folder: the closed folders are
            // stood in for at the disk call.
            static std::string s_closed_below, s_closed_also;
            s_closed_below = user + "/SUB";
            s_closed_also = root_closed ? user : "";
            g_host_disk_calls.open = [](const char* path, int flags, unsigned mode) {
                const std::string at = path, folder = at.substr(0, at.rfind('/'));
                if ((flags & O_CREAT) && (folder.rfind(s_closed_below, 0) == 0 || folder == s_closed_also)) {
                    errno = EACCES;
                    return -1;
                }
                return ::open(path, flags, (mode_t)mode);
            };
            const std::map<std::string, std::string> named = {{"old", kOld}, {"cut", kCut}, {"new", kNew}};
            Failures f;
            if (root_closed) {
                Said said;
                f.check(dos_save_here(user, "C:\\SUB\\DEEP\\MOXEL.SET", kNew, true) < 0, "the save is refused");
                f.check(holding(file, named) == "old" && copies_in(user, ".moxel-").empty(), "the file kept");
                f.check(said.err().find("a copy of it must first be kept in " + user + ", where no file may be made") !=
                            std::string::npos,
                        "said: " + said.err());
                return f.text;
            }
            f.check(dos_save_here(user, "C:\\SUB\\DEEP\\MOXEL.SET", kNew, true) >= 0, "the save is whole");
            f.check(holding(file, named) == "new" && copies_in(user, ".moxel-").empty(), "saved, no copy left");
            write_file(file, kOld);
            const std::string killed = killed_leaving_a_copy(user, "C:\\SUB\\DEEP\\MOXEL.SET", kCut, user);
            if (!killed.empty()) return "in the root: " + killed;
            Said said;
            f.check(start_on(user), "the start went on");
            f.check(holding(file, named) == "old" && copies_in(user, ".moxel-").empty(),
                    "put back: " + holding(file, named));
            return f.text;
        });
        DOSTEST_EXPECT_NOTHING_WRONG(report);
    }
}

// A copy names its file from the folder it lies in, and a start looks at
// the copies in every real folder of its user folder's tree: a copy that a
// program on U/SUB kept there is put back by a start on U; one that an
// earlier version kept in U's root of C:\SUB\MOXEL.SET (naming
// SUB/MOXEL.SET) is put back, or made invalid and removed by a later whole
// save of the file, which the next start keeps (also one made of a file
// that had the path before, another inode); so are a killed save's copy
// beside the file, and one kept through C:\LINK\MOXEL.SET (LINK a link to
// SUB: the copy in U's root) that a whole save through C:\SUB\MOXEL.SET
// finds as the same file; and of two whole copies of one file in two
// folders (through C:\LINK\MOXEL.SET and through C:\SUB\MOXEL.SET) the
// start puts neither back: both are set aside beside where they lay and
// named, the file left as the last killed save left it.
TEST_F(DosSaveTest, ACopyIsReadFromTheFolderItLiesIn) {
    const std::string kCut = kNew.substr(0, 2000), kCut2 = pattern_bytes(1500, 5);
    enum What {
        KEPT_BELOW,
        EARLIER_VERSION,
        EARLIER_VERSION_SAVED_OVER,
        EARLIER_FILE_SAVED_OVER,
        BESIDE_SAVED_OVER,
        LINK_SAVED_OVER,
        TWO_FOLDERS,
    };
    for (What what : {KEPT_BELOW, EARLIER_VERSION, EARLIER_VERSION_SAVED_OVER, EARLIER_FILE_SAVED_OVER,
                      BESIDE_SAVED_OVER, LINK_SAVED_OVER, TWO_FOLDERS}) {
        SCOPED_TRACE(testing::Message() << "case " << what);
        TempDir dir;
        const std::string user = dir / "user", sub = user + "/SUB", file = sub + "/MOXEL.SET";
        fs::create_directories(sub);
        write_file(file, kOld);
        ASSERT_EQ(link(file.c_str(), (sub + "/OTHER.SET").c_str()), 0);
        ASSERT_EQ(symlink("SUB", (user + "/LINK").c_str()), 0);
        const std::map<std::string, std::string> named = {
            {"old", kOld}, {"cut", kCut}, {"cut again", kCut2}, {"new", kNew}};
        auto killed = [&](const std::string& in, const std::string& dos, const std::string& bytes) {
            return killed_after([&] { dos_save_here(in, dos, bytes, false); }) > 0;
        };
        // Another program's whole save of the file through C:\SUB\MOXEL.SET:
        // no copy is left.
        auto saved_whole = [&] {
            EXPECT_EQ(in_child([&] {
                          return dos_save_here(user, "C:\\SUB\\MOXEL.SET", kNew, true) >= 0 ? std::string()
                                                                                             : "refused";
                      }),
                      "");
            EXPECT_EQ(copies_in(user, ".moxel-"), std::vector<std::string>{});
        };
        const bool saved_over = what == EARLIER_VERSION_SAVED_OVER || what == EARLIER_FILE_SAVED_OVER ||
                                what == BESIDE_SAVED_OVER || what == LINK_SAVED_OVER;
        if (what == KEPT_BELOW) {
            ASSERT_TRUE(killed(sub, "C:\\MOXEL.SET", kCut));
        } else if (what == BESIDE_SAVED_OVER || what == LINK_SAVED_OVER) {
            ASSERT_TRUE(killed(user, what == LINK_SAVED_OVER ? "C:\\LINK\\MOXEL.SET" : "C:\\SUB\\MOXEL.SET", kCut));
            ASSERT_EQ(copies_in(user).size(), 1u);
            saved_whole();
        } else if (what == TWO_FOLDERS) {
            ASSERT_TRUE(killed(user, "C:\\LINK\\MOXEL.SET", kCut));
            const std::vector<std::string> through_the_link = copies_in(user);
            ASSERT_EQ(through_the_link.size(), 1u);
            EXPECT_EQ(through_the_link[0].rfind(user + "/MOXEL.SET.moxel-kept-", 0), 0u) << through_the_link[0];
            ASSERT_TRUE(killed(user, "C:\\SUB\\MOXEL.SET", kCut2));
        } else {
            // The copy as an earlier version kept it: in the root, naming
            // the file's path from there.
            ASSERT_TRUE(killed(user, "C:\\SUB\\MOXEL.SET", kCut));
            const std::vector<std::string> copies = copies_in(user);
            ASSERT_EQ(copies.size(), 1u);
            CopyFields fields;
            ASSERT_TRUE(fields.parse(read_file(copies[0])));
            EXPECT_EQ(fields.path, "MOXEL.SET");
            fields.path = "SUB/MOXEL.SET";
            if (what == EARLIER_FILE_SAVED_OVER) {
                std::string inode;
                fields.set_id_word(1, std::to_string(std::stoull(fields.id_word(1, inode)) + 1));
            }
            const std::string root = user + copies[0].substr(copies[0].rfind('/'));
            write_file(root, fields.bytes());
            ASSERT_EQ(chmod(root.c_str(), 0600), 0);
            ASSERT_EQ(unlink(copies[0].c_str()), 0);
            if (saved_over) saved_whole();
        }
        EXPECT_EQ(copies_in(user).size(), what == TWO_FOLDERS ? 2u : saved_over ? 0u : 1u);
        Said said;
        EXPECT_TRUE(start_on(user));
        const std::string now = what == TWO_FOLDERS ? "cut again" : saved_over ? "new" : "old";
        EXPECT_EQ(holding(file, named), now);
        EXPECT_EQ(holding(sub + "/OTHER.SET", named), now);
        if (what != TWO_FOLDERS) {
            EXPECT_EQ(copies_in(user, ".moxel-"), std::vector<std::string>{});
            EXPECT_EQ(said.err(), "");
            continue;
        }
        const std::vector<std::string> aside = copies_in(user, ".moxel-");
        ASSERT_EQ(aside.size(), 2u);
        EXPECT_EQ(aside[0].rfind(user + "/MOXEL.SET.moxel-old-", 0), 0u) << aside[0];
        EXPECT_EQ(aside[1].rfind(sub + "/MOXEL.SET.moxel-old-", 0), 0u) << aside[1];
        // Each named as its save found it.
        const std::vector<std::array<std::string, 3>> told = {
            {"C:\\LINK\\MOXEL.SET", user + "/LINK/MOXEL.SET", aside[0]}, {"C:\\SUB\\MOXEL.SET", file, aside[1]}};
        for (const auto& [dos, path, copy] : told)
            EXPECT_EQ(said.err_count("moxel64: The file " + dos + " (" + path + ") was being saved when "
                                     "the program was killed, and the file that was there before cannot be put "
                                     "back: another copy that a killed save kept of it is there too, and which of "
                                     "them holds the file as it was last saved whole cannot be told. A copy of it "
                                     "is kept in " + copy + "."),
                      1)
                << said.err();
    }
}

// A start that waits for a copy another program holds holds no other copy
// meanwhile, so that the other program's whole save of a killed save's file
// during the wait makes that save's copy one no start puts back: the file
// keeps that save.  The other program's save under way, whose copy is
// waited for, is of the same file (it is whole during the wait) or of
// another file (and the other program saves the file whole meanwhile).  The
// killed save's copy is read first in the folder: where the folder's order
// puts the other program's copy before every name the killed save's copy
// is given, that save is let go and both are made again, their copies
// under other random names.
TEST_F(DosSaveTest, AWholeSaveMadeWhileAStartWaitsIsNotUndone) {
    const std::string kCut = kNew.substr(0, 2000), kGameOld = pattern_bytes(700, 8), kGameNew = pattern_bytes(2500, 9);
    const std::string kWaits = "the start waits for it";
    for (bool same_file : {true, false}) {
        SCOPED_TRACE(same_file ? "the save waited for is of the same file" : "the save waited for is of another file");
        std::unique_ptr<SaveUnderWay> other;
        std::unique_ptr<TempDir> dir;
        std::string user, file, game, log, first;
        for (int attempt = 0; attempt < 20 && first.empty(); attempt++) {
            if (other) {
                write_file(log, kWaits);  // its saves go on, whole, and end
                other.reset();
            }
            dir = std::make_unique<TempDir>();
            user = *dir / "user", file = user + "/MOXEL.SET", game = user + "/GAME.SAV", log = *dir / "log";
            fs::create_directories(user);
            write_file(file, kOld);
            write_file(game, kGameOld);
            ASSERT_EQ(link(file.c_str(), (user + "/OTHER.SET").c_str()), 0);
            ASSERT_EQ(link(game.c_str(), (user + "/GAME2.SAV").c_str()), 0);
            ASSERT_GT(killed_after([&] { dos_save_here(user, "C:\\MOXEL.SET", kCut, false); }), 0);
            const std::vector<std::string> killed = copies_in(user);
            ASSERT_EQ(killed.size(), 1u);
            // The other program: its save under way until the start waits
            // for its copy, then the whole save of the file.
            other = std::make_unique<SaveUnderWay>(
                user, same_file ? "C:\\MOXEL.SET" : "C:\\GAME.SAV", same_file ? kNew : kGameNew, 1000, [&] {
                    return wait_for_text(log, kWaits, 5000) &&
                           (same_file || dos_save_next("C:\\MOXEL.SET", kNew, true) >= 0);
                });
            ASSERT_TRUE(other->begun()) << "the other program's save did not begin";
            std::vector<std::string> held = copies_in(user);
            held.erase(std::remove(held.begin(), held.end(), killed[0]), held.end());
            ASSERT_EQ(held.size(), 1u);
            first = read_before(killed[0], held[0]);
        }
        ASSERT_FALSE(first.empty()) << "the killed save's copy is never read first";
        bool went_on;
        {
            LogToFile logging(log);
            went_on = start_on(user);
        }
        EXPECT_TRUE(other->whole()) << "the other program's saves were not whole";
        EXPECT_TRUE(went_on);
        const std::map<std::string, std::string> named = {
            {"old", kOld}, {"new", kNew}, {"old game", kGameOld}, {"new game", kGameNew}};
        EXPECT_EQ(holding(file, named), "new");
        EXPECT_EQ(holding(user + "/OTHER.SET", named), "new");
        EXPECT_EQ(holding(game, named), same_file ? "old game" : "new game");
        EXPECT_EQ(copies_in(user, ".moxel-"), std::vector<std::string>{});
    }
}

// Two saves in place of one file at once (a second program on the file):
// the second waits for the first to be whole, then saves (and when it
// fails, the first's whole save is what it keeps); or, when the first goes
// on past the wait, it is refused, said with what to do, and the file is
// left as the first makes it.  Never does the first save's second half land
// on the second's first: neither leaves a file that neither wrote whole.
// Either way the second lets go of the file: a third save is whole at once.
TEST_F(DosSaveTest, TwoSavesInPlaceOfOneFileNeverMix) {
    const std::string first = pattern_bytes(3000, 6), second = pattern_bytes(3000, 7);
    const std::string file = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    enum When { WHOLE_IN_TIME, FAILS_AFTER_THE_WAIT, PAST_THE_WAIT };
    for (When when : {WHOLE_IN_TIME, FAILS_AFTER_THE_WAIT, PAST_THE_WAIT}) {
        SCOPED_TRACE(testing::Message() << "case " << when);
        const bool in_time = when != PAST_THE_WAIT;
        clear_user_folder();
        write_file(file, kOld);
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        DiskCallsKept kept;
        g_host_disk_calls.held_file_wait_ms = in_time ? 5000 : 300;
        // The first save's rest a moment later, or once the second is over.
        SaveUnderWay first_save(user_.path, "C:\\MOXEL.SET", first, 1500,
                                in_time ? std::function<bool()>([] { return usleep(300000) == 0; }) : nullptr);
        ASSERT_TRUE(first_save.begun()) << "the first save did not begin";
        Said said;
        // The second save's disk has room for 2,500 bytes in the case where
        // it fails: not for a copy of the first's 3,000.
        const Answer a = save("C:\\MOXEL.SET", second, when == FAILS_AFTER_THE_WAIT ? 2500 : RLIM_INFINITY);
        EXPECT_TRUE(first_save.whole()) << "the first save was not whole";
        const std::map<std::string, std::string> named = {{"first", first}, {"second", second}, {"old", kOld}};
        EXPECT_EQ(holding(file, named), when == WHOLE_IN_TIME ? "second" : "first");
        EXPECT_EQ(holding(other, named), when == WHOLE_IN_TIME ? "second" : "first");
        if (when == WHOLE_IN_TIME) {
            EXPECT_EQ(a.create_code, 0);
            EXPECT_EQ(a.close_cf, 0);
            EXPECT_EQ(said.err(), "");
        } else if (when == FAILS_AFTER_THE_WAIT) {
            EXPECT_EQ(a.close_code, DOS_EDISKFULL);
        } else {
            EXPECT_EQ(a.create_code, DOS_EACCES);
            EXPECT_EQ(said.err(), "moxel64: The file C:\\MOXEL.SET (" + file + ") could not be saved: another program "
                                  "is writing it, and still was after 0.3 seconds. The file that was there before is "
                                  "kept. Save again once that program has finished with it, or after ending it.\n");
        }
        expect_user_folder({"MOXEL.SET", "OTHER.SET"});
        // The second save let go of the file, whole, failed or refused: the
        // next save of it is whole at once.
        g_host_disk_calls.held_file_wait_ms = 0;
        const Answer next = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        EXPECT_TRUE(next.create_code == 0 && next.close_cf == 0) << next.create_code << " " << next.close_code;
        EXPECT_EQ(holding(other, {{"new", kNew}}), "new");
    }
}

// A save in place that is refused once it holds its file lets go of it,
// whatever refused it: no copy of the file could be made, the copy could
// not be put on the disk, or (as root, the user nobody saving root's file
// in a folder where only a file's owner may rename it) an older copy of
// another user's, which it may neither open nor set aside, would stay to
// go over it.  The next save of the file in the same program, with the
// default wait, does not wait: it is whole at once, or, where that older
// copy is still there, refused at once for it again.
TEST_F(DosSaveTest, ASaveInPlaceRefusedLetsGoOfItsFile) {
    const std::string kCut = kNew.substr(0, 2000);
    enum Refusal { NO_COPY, COPY_NOT_ON_DISK, OLDER_COPY };
    for (Refusal why : {NO_COPY, COPY_NOT_ON_DISK, OLDER_COPY}) {
        SCOPED_TRACE(testing::Message() << "refusal " << why);
        if (why == OLDER_COPY && geteuid() != 0) continue;  // two users: as root only
        TempDir dir;
        const std::string user = dir / "user", file = user + "/MOXEL.SET";
        fs::create_directories(user);
        write_file(file, kOld);
        ASSERT_EQ(link(file.c_str(), (user + "/OTHER.SET").c_str()), 0);
        if (why == OLDER_COPY) {
            chmod(dir.path.c_str(), 0755);
            chmod(user.c_str(), 01777);
            chmod(file.c_str(), 0666);
            ASSERT_GT(killed_after([&] { dos_save_here(user, "C:\\MOXEL.SET", kCut, false); }), 0);
        }
        // The saves, in a program of their own.
        const std::string report = in_child([&] {
            Failures f;
            if (why == OLDER_COPY && !become_nobody()) return std::string("cannot become nobody");
            const HostDiskCalls calls = g_host_disk_calls;
            if (why == NO_COPY)
                g_host_disk_calls.open = [](const char* path, int flags, unsigned mode) {
                    if (!strstr(path, ".moxel-kept-")) return ::open(path, flags, (mode_t)mode);
                    errno = EACCES;
                    return -1;
                };
            if (why == COPY_NOT_ON_DISK)
                g_host_disk_calls.fsync = [](int fd) {
                    if (!fd_is_kept_copy(fd)) return ::fsync(fd);
                    errno = EIO;
                    return -1;
                };
            Said said;
            f.check(dos_save_here(user, "C:\\MOXEL.SET", kNew, true) < 0, "the first save went on");
            g_host_disk_calls = calls;
            bool saved = false;
            const long long ms = ms_taken([&] { saved = dos_save_next("C:\\MOXEL.SET", kNew, true) >= 0; });
            f.check(ms < 2000, "the next save waited " + std::to_string(ms) + " ms");
            f.check(saved == (why != OLDER_COPY), saved ? "the next save went on" : "the next save was refused");
            const std::string err = said.err();
            f.check(holding(file, {{"new", kNew}, {"cut", kCut}}) == (why == OLDER_COPY ? "cut" : "new"), "the file");
            f.check(count_of(err, "another program is writing it") == 0 &&
                        count_of(err, "which this user may neither open nor set aside") == (why == OLDER_COPY ? 2 : 0),
                    "said: " + err);
            return f.text;
        });
        EXPECT_EQ(report, "");
    }
}

// Another program's save in place of a file, made through another user
// folder's name for it (a hard link), that goes on past a start's wait: the
// start waits for it, writes nothing into the file meanwhile, and stops,
// naming the file; that save is whole.  As whoever runs the tests.
TEST_F(DosSaveTest, AStartWritesNothingIntoAFileAnotherProgramSaves) {
    const std::string kCut = kNew.substr(0, 2000), theirs = pattern_bytes(3000, 10);
    TempDir dir;
    const std::string user = dir / "user", file = user + "/MOXEL.SET", elsewhere = dir / "elsewhere";
    fs::create_directories(user);
    fs::create_directories(elsewhere);
    write_file(file, kOld);
    ASSERT_EQ(link(file.c_str(), (elsewhere + "/THEIRS.SET").c_str()), 0);
    ASSERT_GT(killed_after([&] { dos_save_here(user, "C:\\MOXEL.SET", kCut, false); }), 0);
    const std::vector<std::string> killed = copies_in(user);
    ASSERT_EQ(killed.size(), 1u);
    SaveUnderWay theirs_save(elsewhere, "C:\\THEIRS.SET", theirs, 1500);
    ASSERT_TRUE(theirs_save.begun()) << "the other program's save did not begin";
    DiskCallsKept kept;
    g_host_disk_calls.held_copy_wait_ms = 300;
    Said said;
    const auto began = std::chrono::steady_clock::now();
    const bool went_on = start_on(user);
    const long long waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    EXPECT_TRUE(theirs_save.whole()) << "the other program's save was not whole";
    EXPECT_FALSE(went_on);
    EXPECT_GE(waited_ms, 300 - 20) << "the start did not wait for the file";
    EXPECT_EQ(holding(file, {{"theirs", theirs}, {"old", kOld}}), "theirs");
    EXPECT_EQ(copies_in(user), killed);
    EXPECT_EQ(said.err(), "moxel64: The file C:\\MOXEL.SET (" + file + ") is being saved by another program, or put "
                          "back by another start of this one: it is still in use after 0.3 seconds, and the copy of "
                          "its old content that a killed save kept, " + killed[0] + ", cannot be put back meanwhile. "
                          "The game does not start while the file may be cut short; start it again once the other "
                          "program has ended.\n");
}

// A save by renaming waits, as a save in place does, for another
// program's save in place of its file: one that goes on past the wait is
// not renamed over, and the file is left as that save makes it.  As root,
// whose own file the user nobody saves in place (it is another user's to
// that user) in a folder both may write in.
TEST_F(DosSaveTest, ASaveByRenamingWaitsForASaveInPlaceOfItsFile) {
    if (geteuid() != 0) GTEST_SKIP() << "as root only: two users";
    const std::string theirs = pattern_bytes(3000, 11);
    TempDir dir;
    const std::string user = dir / "user", file = user + "/MOXEL.SET";
    fs::create_directories(user);
    chmod(dir.path.c_str(), 0755);
    chmod(user.c_str(), 0777);
    write_file(file, kOld);
    chmod(file.c_str(), 0666);
    SaveUnderWay theirs_save(user, "C:\\MOXEL.SET", theirs, 1500, nullptr, become_nobody);
    ASSERT_TRUE(theirs_save.begun()) << "the other user's save did not begin";
    DiskCallsKept kept;
    g_host_disk_calls.held_file_wait_ms = 300;
    Said said;
    vfs_set_user_dir(user.c_str());
    const Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
    vfs_set_user_dir(user_.path.c_str());
    EXPECT_TRUE(theirs_save.whole()) << "the other user's save was not whole";
    const u16 closed = a.close_cf ? a.close_code : a.create_code;
    EXPECT_EQ(closed, DOS_EACCES);
    EXPECT_EQ(holding(file, {{"theirs", theirs}, {"new", kNew}}), "theirs");
    EXPECT_EQ(names_below(user), std::vector<std::string>{"MOXEL.SET"});
    EXPECT_EQ(said.err(), "moxel64: The file C:\\MOXEL.SET (" + file + ") could not be saved: another program is "
                          "writing it, and still was after 0.3 seconds. The file that was there before is kept. Save "
                          "again once that program has finished with it, or after ending it.\n");
}

// On a disk that gives a save no lock to hold its file with (a network
// file system's, say, where the file lies that the user folder links to),
// the save, by renaming or in place, goes on unheld at once and is whole,
// and says so once in the log, naming the file; nothing is said on
// standard error.  Where the copy's folder takes no lock either, a save in
// place is refused (error 5) and said: no start could tell its copy from a
// killed save's.  The file is kept, and no copy is left.
TEST_F(DosSaveTest, ASaveOnADiskWithoutLocksGoesOnAndSaysSoOnce) {
    const std::string host = user_ / "MOXEL.SET";
    enum How { BY_RENAMING, IN_PLACE, NO_LOCKED_COPY };
    for (How how : {BY_RENAMING, IN_PLACE, NO_LOCKED_COPY}) {
        SCOPED_TRACE(testing::Message() << "case " << how);
        const bool in_place = how != BY_RENAMING;
        clear_user_folder();
        write_file(host, kOld);
        if (in_place) {
            ASSERT_EQ(link(host.c_str(), (user_ / "OTHER.SET").c_str()), 0);
        }
        DiskCallsKept calls;
        static std::string s_unlocked;
        static bool s_copy_unlocked;
        s_unlocked = fs::canonical(host).string();
        s_copy_unlocked = how == NO_LOCKED_COPY;
        g_host_disk_calls.lock = [](int fd, int command, struct flock* l) {
            if (fd_path(fd) != s_unlocked && !(s_copy_unlocked && fd_is_kept_copy(fd))) return ::fcntl(fd, command, l);
            errno = ENOLCK;
            return -1;
        };
        Said said;
        Answer a;
        const long long ms = ms_taken([&] { a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY); });
        const bool saved = how != NO_LOCKED_COPY;
        EXPECT_EQ(a.create_code, saved ? 0 : DOS_EACCES);
        EXPECT_EQ(a.close_cf, 0);
        EXPECT_LT(ms, 2000) << "the save waited for a lock";
        EXPECT_EQ(holding(host, {{"new", kNew}, {"old", kOld}}), saved ? "new" : "old");
        expect_user_folder(in_place ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                    : std::vector<std::string>{"MOXEL.SET"});
        EXPECT_EQ(said.log_count(host + ": the save goes on without holding the file, whose disk takes no lock (No "
                                        "locks available)"),
                  1)
            << said.log();
        if (saved) {
            EXPECT_EQ(said.err(), "");
            continue;
        }
        expect_no_copy_told(said, host, "No locks available");
    }
}

// A whole save in place sets aside every copy in the user folder that it
// may not open (another user's) and cannot rule out as another file's: one
// kept through the file's second name (also where another file of that
// name, in a folder read before it, is found first, and in a folder below
// the user folder, beside the file), and one kept through a name that is
// gone (and may be given to the file again); one of another file that is
// there it leaves.  No start of the copies' owner then puts one over the
// save.  As root, whose saves are killed, and the user nobody, who saves
// the file whole, in a folder both may write in.
TEST_F(DosSaveTest, AWholeSaveSetsAsideEveryCopyItCannotRuleOut) {
    if (geteuid() != 0) GTEST_SKIP() << "as root only: two users";
    const std::string kCut = kNew.substr(0, 2000), kGameOld = pattern_bytes(700, 8);
    struct Case {
        const char* name;  // the name the killed save was made through
        bool set_aside;
        bool other_first = false;  // another file of that name is read first, in a folder
        bool in_sub = false;       // the files in the folder SUB of the user folder
    };
    for (const Case& c : {Case{"OTHER.SET", true}, Case{"OTHER.SET", true, true}, Case{"OTHER.SET", true, false, true},
                          Case{"GONE.SET", true}, Case{"GAME.SAV", false}}) {
        SCOPED_TRACE(testing::Message() << c.name << (c.other_first ? ", another file of that name read first" : "")
                                        << (c.in_sub ? ", in SUB" : ""));
        TempDir dir;
        const std::string user = dir / "user", where = c.in_sub ? user + "/SUB" : user, file = where + "/MOXEL.SET",
                          through = where + "/" + c.name, dos = c.in_sub ? "C:\\SUB\\" : "C:\\";
        fs::create_directories(where);
        chmod(dir.path.c_str(), 0755);
        chmod(user.c_str(), 0777);
        chmod(where.c_str(), 0777);
        write_file(file, kOld);
        chmod(file.c_str(), 0666);
        const bool of_the_file = std::string(c.name) != "GAME.SAV";
        if (of_the_file) {
            ASSERT_EQ(link(file.c_str(), through.c_str()), 0);
        } else {
            write_file(through, kGameOld);
            ASSERT_EQ(link(through.c_str(), (where + "/GAME2.SAV").c_str()), 0);
        }
        ASSERT_GT(killed_after([&] { dos_save_here(user, dos + c.name, kCut, false); }), 0);
        const std::vector<std::string> copies = copies_in(user);
        ASSERT_EQ(copies.size(), 1u);
        const std::string copy = copies[0], bytes = read_file(copy);
        if (std::string(c.name) == "GONE.SET") unlink(through.c_str());
        if (c.other_first) {
            fs::create_directories(user + "/FOLDER");
            write_file(user + "/FOLDER/" + c.name, kGameOld);
            ASSERT_NE(read_before(user + "/FOLDER", through), "") << "the folder is never read before the file";
        }
        Said said;
        EXPECT_EQ(in_child([&] {
                      if (!become_nobody()) return std::string("cannot become nobody");
                      return dos_save_here(user, dos + "MOXEL.SET", kNew, true) >= 0 ? std::string() : "refused";
                  }),
                  "");
        const std::string left = where + "/" + c.name + ".moxel-old-" + copy.substr(copy.size() - 6);
        EXPECT_EQ(said.err(), !c.set_aside ? ""
                              : "moxel64: A copy that a killed save kept of a file named " + std::string(c.name) +
                                    ", " + copy + ", is not put back: it cannot be opened (Permission denied). It is "
                                    "kept in " + left + ".\n");
        // The name given to the file again, and the copies' owner's start.
        if (std::string(c.name) == "GONE.SET") {
            ASSERT_EQ(link(file.c_str(), through.c_str()), 0);
        }
        Said later;
        EXPECT_TRUE(start_on(user));
        const std::map<std::string, std::string> named = {{"old", kOld}, {"new", kNew}, {"old game", kGameOld}};
        EXPECT_EQ(holding(file, named), "new");
        EXPECT_EQ(holding(through, named), of_the_file ? "new" : "old game");
        EXPECT_EQ(copies_in(user, ".moxel-"),
                  c.set_aside ? std::vector<std::string>{left} : std::vector<std::string>{});
        if (c.set_aside) {
            EXPECT_TRUE(read_file(left) == bytes) << "the copy set aside is not as it was";
        }
        EXPECT_EQ(later.err(), "");
    }
}

// A start waits for the copies that other processes hold once, for
// held_copy_wait_ms in all, never that long for each: four copies held
// past the wait stop the start once it is over, each named, and no file is
// touched; once they are let go, the next start puts all four back.
TEST_F(DosSaveTest, AStartWaitsOnceForAllTheCopiesHeld) {
    constexpr int kWait = 500;
    const std::string kCut = kNew.substr(0, 2000);
    const std::vector<std::string> names = {"A.SET", "B.SET", "C.SET", "D.SET"};
    for (const std::string& n : names) {
        write_file(user_ / n, kOld);
        ASSERT_EQ(link((user_ / n).c_str(), (user_ / (n + "2")).c_str()), 0);
        ASSERT_GT(killed_after([&] { dos_save_here(user_.path, "C:\\" + n, kCut, false); }), 0);
    }
    const std::vector<std::string> copies = copies_in(user_.path);
    ASSERT_EQ(copies.size(), names.size());
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        for (const std::string& copy : copies) {
            const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
            struct flock l = {};
            l.l_type = F_WRLCK;
            if (fd < 0 || fcntl(fd, F_OFD_SETLK, &l) != 0) _exit(1);
        }
        char b = 1;
        if (::write(ready[1], &b, 1) != 1 || ::read(go[0], &b, 1) < 0) _exit(1);
        _exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char b;
    const bool held = ::read(ready[0], &b, 1) == 1;
    ::close(ready[0]);
    DiskCallsKept kept;
    g_host_disk_calls.held_copy_wait_ms = kWait;
    Said said;
    const auto began = std::chrono::steady_clock::now();
    const bool went_on = held && start_on(user_.path);
    const long long waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    ::close(go[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    ASSERT_TRUE(held) << "the copies were not held";
    EXPECT_FALSE(went_on);
    EXPECT_GE(waited_ms, kWait - 20);  // the wait's clock counts whole milliseconds
    EXPECT_LT(waited_ms, 3 * kWait) << "the start waited for each copy";
    for (const std::string& n : names) {
        EXPECT_EQ(said.err_count("The file C:\\" + n + " (" + (user_ / n) + ") is being saved by another program, or "
                                 "put back by another start of this one"),
                  1)
            << said.err();
        EXPECT_EQ(holding(user_ / n, {{"cut", kCut}, {"old", kOld}}), "cut");
    }
    EXPECT_EQ(copies_in(user_.path), copies);
    EXPECT_TRUE(start_on(user_.path));
    for (const std::string& n : names) EXPECT_EQ(holding(user_ / n, {{"cut", kCut}, {"old", kOld}}), "old");
    EXPECT_EQ(copies_in(user_.path), std::vector<std::string>{});
}

// Bodies run each in a child process of its own, all at once (as in_child
// runs one): what each reported, in their order, once all have ended.
std::vector<std::string> all_at_once(const std::vector<std::function<std::string()>>& bodies) {
    std::vector<std::pair<pid_t, int>> children;
    fflush(nullptr);
    for (const auto& body : bodies) {
        int report[2] = {-1, -1};
        const pid_t child = pipe(report) == 0 ? fork() : -1;
        if (child == 0) {
            ::close(report[0]);
            std::string result;
            try {
                result = body();
            } catch (...) {
                result = "the child process threw";
            }
            _exit(::write(report[1], result.data(), result.size()) == (ssize_t)result.size() ? 0 : 1);
        }
        for (int end : {report[1], child < 0 ? report[0] : -1})
            if (end >= 0) ::close(end);
        children.push_back({child, child < 0 ? -1 : report[0]});
    }
    std::vector<std::string> reports;
    for (const auto& [child, fd] : children) {
        std::string result;
        char buf[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) result.append(buf, (size_t)n);
        if (fd >= 0) ::close(fd);
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result += "the child process did not end well";
        reports.push_back(result);
    }
    return reports;
}

// Renames two copies in one folder, which no process holds, under other
// names of their form (their last six letters or digits) until reading the
// folder gives `first` before `then`: whether that came (the names are
// updated).
bool read_first(std::string& first, std::string& then) {
    const std::string folder = first.substr(0, first.rfind('/'));
    for (int attempt = 0; attempt < 400; attempt++) {
        const std::vector<std::string> names = names_as_read(folder);
        auto at = [&](const std::string& copy) {
            return std::find(names.begin(), names.end(), copy.substr(copy.rfind('/') + 1));
        };
        if (at(first) < at(then)) return true;
        std::string& moved = attempt % 2 ? then : first;
        char suffix[8];
        snprintf(suffix, sizeof suffix, "R%05d", attempt);
        const std::string next = moved.substr(0, moved.size() - 6) + suffix;
        if (rename(moved.c_str(), next.c_str()) != 0) return false;
        moved = next;
    }
    return false;
}

// The waits for other processes, with their defaults, which are the 10
// seconds the messages say: a save in place waits out another program's
// hold of its file of 9 seconds and is whole, and is refused at one of 11,
// said with what to do; a start waits out a hold of 9 seconds of a killed
// save's copy and puts the old content back, and stops at one of 11,
// saying so; the start's wait is one for all its copies, held one after
// another; a start with a copy no process holds waits not at all; and a
// file held again by the time a start looks at it to put it back, once
// the wait has ended, stops the start at once.  The cases run at once,
// each in a process of its own.
TEST_F(DosSaveTest, TheWaitsAreTheTenSecondsTheMessagesSay) {
    const std::string kCut = kNew.substr(0, 2000);
    TempDir dir;
    // A case's user folder with these files, each of kOld under two names
    // (X and X2), and a copy a killed save of each kept, when `killed`.
    auto folder = [&](const std::string& name, const std::vector<std::string>& files, bool killed) {
        const std::string user = dir / name;
        fs::create_directories(user);
        for (const std::string& f : files) {
            write_file(user + "/" + f, kOld);
            link((user + "/" + f).c_str(), (user + "/" + f + "2").c_str());
            if (killed) killed_after([&] { dos_save_here(user, "C:\\" + f, kCut, false); });
        }
        return user;
    };
    // What a start stopped by a copy held, or by its file, says: still in
    // use after its wait where that ran out (`waited_out`).
    auto held_told = [](const std::string& user, const std::string& name, const std::string& copy, bool file,
                        bool waited_out = true) {
        const std::string in_use = waited_out ? "is still in use after 10 seconds" : "is in use";
        return "moxel64: The file C:\\" + name + " (" + user + "/" + name + ") is being saved by another program, or "
               "put back by another start of this one: " +
               (file ? "it " + in_use + ", and the copy of its old content that a killed save kept, " + copy +
                           ", cannot be put back meanwhile"
                     : "the copy of its old content, " + copy + ", " + in_use) +
               ". The game does not start while the file may be cut short; start it again once the other program "
               "has ended.\n";
    };
    // A save in place of MOXEL.SET, its file held `hold` ms by another
    // program.
    auto save_held = [&](const std::string& name, int hold) {
        return [&, name, hold] {
            Failures f;
            const std::string user = folder(name, {"MOXEL.SET"}, false), file = user + "/MOXEL.SET";
            FileHeldElsewhere other(HeldSteps{{file, hold}});
            Said said;
            bool saved = false;
            const long long ms = ms_taken([&] { saved = dos_save_here(user, "C:\\MOXEL.SET", kNew, true) >= 0; });
            f.check(other.end(), "the other program did not hold the file");
            f.check(saved == (hold < 10000), saved ? "saved" : "refused");
            f.check(read_file(file) == (saved ? kNew : kOld), "the file holds " + holding(file, {{"old", kOld}}));
            f.check(ms >= (saved ? 8000 : 10000 - 20), "waited " + std::to_string(ms) + " ms");
            f.check(said.err() == (saved ? "" : "moxel64: The file C:\\MOXEL.SET (" + file + ") could not be saved: "
                                                "another program is writing it, and still was after 10 seconds. The "
                                                "file that was there before is kept. Save again once that program "
                                                "has finished with it, or after ending it.\n"),
                    "said: " + said.err());
            return f.text;
        };
    };
    // A start on a killed save's copy of MOXEL.SET held `hold` ms.
    auto start_held = [&](const std::string& name, int hold) {
        return [&, name, hold] {
            Failures f;
            const std::string user = folder(name, {"MOXEL.SET"}, true), file = user + "/MOXEL.SET";
            const std::vector<std::string> copies = copies_in(user);
            if (copies.size() != 1) return std::string("no copy kept");
            FileHeldElsewhere other(HeldSteps{{copies[0], hold}});
            Said said;
            bool went_on = false;
            const long long ms = ms_taken([&] { went_on = start_on(user); });
            f.check(other.end(), "the other program did not hold the copy");
            f.check(went_on == (hold < 10000), went_on ? "the start went on" : "the start stopped");
            f.check(holding(file, {{"old", kOld}, {"cut", kCut}}) == (went_on ? "old" : "cut"), "the file");
            f.check(ms >= (went_on ? 8000 : 10000 - 20), "waited " + std::to_string(ms) + " ms");
            f.check(said.err() == (went_on ? "" : held_told(user, "MOXEL.SET", copies[0], false)),
                    "said: " + said.err());
            return f.text;
        };
    };
    const std::vector<std::pair<const char*, std::function<std::string()>>> cases = {
        {"a save, its file held 9 s", save_held("save9", 9000)},
        {"a save, its file held 11 s", save_held("save11", 11000)},
        {"a start, a copy held 9 s", start_held("start9", 9000)},
        {"a start, a copy held 11 s", start_held("start11", 11000)},
        {"a start, two copies held one after the other", [&] {
             // A.SET's copy for 3 s, then B.SET's to the 12th second: the
             // start stops at its 10th, and puts back A.SET's meanwhile.
             Failures f;
             const std::string user = folder("deadline", {"A.SET", "B.SET"}, true);
             const std::vector<std::string> copies = copies_in(user);
             if (copies.size() != 2) return std::string("no copies kept");
             FileHeldElsewhere other(HeldSteps{{copies[0], 3000}, {copies[1], 9000}});
             Said said;
             bool went_on = true;
             const long long ms = ms_taken([&] { went_on = start_on(user); });
             f.check(other.end(), "the other program did not hold the copies");
             f.check(!went_on && ms >= 10000 - 20,
                     (went_on ? "the start went on after " : "the start stopped after ") + std::to_string(ms) + " ms");
             const std::map<std::string, std::string> named = {{"old", kOld}, {"cut", kCut}};
             f.check(holding(user + "/A.SET", named) == "old" && holding(user + "/B.SET", named) == "cut",
                     "the files");
             f.check(said.err() == held_told(user, "B.SET", copies[1], false), "said: " + said.err());
             return f.text;
         }},
        {"a start, a copy no one holds", [&] {
             const std::string user = folder("unheld", {"MOXEL.SET"}, true);
             bool went_on = false;
             const long long ms = ms_taken([&] { went_on = start_on(user); });
             Failures f;
             f.check(went_on && read_file(user + "/MOXEL.SET") == kOld, "not put back");
             f.check(ms < 2000, "waited " + std::to_string(ms) + " ms");
             return f.text;
         }},
        {"a start, the file held again", [&] {
             // The file held a second, so that the start waits; then, once
             // the start has removed an unfinished copy, read before the
             // killed save's, held again by this process.
             Failures f;
             const std::string user = folder("again", {"MOXEL.SET"}, true);
             std::vector<std::string> copies = copies_in(user);
             if (copies.size() != 1) return std::string("no copy kept");
             std::string unfinished = user + "/GAME.SAV.moxel-kept-Ab3dE9", copy = copies[0];
             write_file(unfinished, "");
             chmod(unfinished.c_str(), 0600);
             if (!read_first(unfinished, copy)) return std::string("the unfinished copy is never read first");
             static std::string s_file;
             static int s_held_again;
             s_file = user + "/MOXEL.SET";
             s_held_again = 0;
             g_host_disk_calls.fsync = [](int fd) {
                 if (fd_is_folder(fd) && s_held_again++ == 0) {
                     const int again = ::open(s_file.c_str(), O_RDWR | O_CLOEXEC);  // held to the process's end
                     struct flock l = {};
                     l.l_type = F_WRLCK;
                     if (again < 0 || fcntl(again, F_OFD_SETLK, &l) != 0) s_held_again = -1000;
                 }
                 return ::fsync(fd);
             };
             FileHeldElsewhere other(HeldSteps{{s_file, 1000}});
             Said said;
             bool went_on = true;
             const long long ms = ms_taken([&] { went_on = start_on(user); });
             f.check(other.end() && said.log_count("; the start waits for it") == 1 && s_held_again > 0,
                     "the file was not held, waited for, then held again: " + said.log());
             f.check(!went_on && ms < 1000 + 2000,
                     (went_on ? "the start went on after " : "the start stopped after ") + std::to_string(ms) + " ms");
             f.check(read_file(user + "/MOXEL.SET") == kCut && copies_in(user) == std::vector<std::string>{copy},
                     "the file or its copy touched");
             f.check(said.err() == held_told(user, "MOXEL.SET", copy, true, false), "said: " + said.err());
             return f.text;
         }},
    };
    std::vector<std::function<std::string()>> bodies;
    for (const auto& c : cases) bodies.push_back(c.second);
    const std::vector<std::string> reports = all_at_once(bodies);
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(reports[i], "") << cases[i].first;
}

// What a file system gives that tells the file at `path` from another:
// its birth time, its inode's generation.
struct Proofs {
    bool birth = false, generation = false;
};
Proofs proofs_of(const std::string& path) {
    Proofs p;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct statx sx;
    int generation = 0;
    p.birth = fd >= 0 && statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME);
    p.generation = fd >= 0 && ioctl(fd, FS_IOC_GETVERSION, &generation) == 0;
    if (fd >= 0) ::close(fd);
    return p;
}

// Killed saves on disks of their own (loop devices, as root): on ext4 with
// 128-byte inodes, which give no birth times, a file the user made at the
// name after deleting the cut one, given the freed inode number, is not
// written over (the inode's generation tells it); the disk back on another
// loop device, its device number another, has the same file, which gets its
// old content back; and on a file system that gives neither birth times nor
// generations (overlayfs over that ext4), the copy is set aside and named.
TEST_F(DosSaveTest, KilledSavesOnDisksOfTheirOwn) {
    const std::string kCut = kNew.substr(0, 2000), kUsersOwn = "the user's own file";
    enum What { FREED_INODE, ANOTHER_DEVICE, NO_PROOF };
    std::string skipped;
    for (What what : {FREED_INODE, ANOTHER_DEVICE, NO_PROOF}) {
        SCOPED_TRACE(testing::Message() << "case " << what);
        TempDir dir;
        const std::string mnt = dir / "disk", user = what == NO_PROOF ? dir / "over" : mnt + "/user";
        const std::string file = user + "/MOXEL.SET";
        fs::create_directories(mnt);
        fs::create_directories(dir / "over");
        const std::string report = on_loop_disk(dir / "image", what == ANOTHER_DEVICE ? "" : "-I 128",
                                                [&](LoopDisk& disk) -> std::string {
            Failures f;
            std::string problem = disk.mount_at(mnt);
            if (!problem.empty()) return "SKIP: " + problem;
            if (what == NO_PROOF) {
                for (const char* d : {"/lower", "/upper", "/work"}) fs::create_directories(mnt + d);
                if (mount("overlay", user.c_str(), "overlay", 0,
                          ("lowerdir=" + mnt + "/lower,upperdir=" + mnt + "/upper,workdir=" + mnt + "/work").c_str()) != 0)
                    return std::string("SKIP: no overlayfs: ") + strerror(errno);
            }
            fs::create_directories(user);
            write_file(file, kOld);
            if (link(file.c_str(), (user + "/OTHER.SET").c_str()) != 0) return "SKIP: no second name there";
            const Proofs p = proofs_of(file);
            if (p.birth != (what == ANOTHER_DEVICE) || p.generation != (what != NO_PROOF))
                return "SKIP: the file system gives a birth time " + std::to_string(p.birth) + ", a generation " +
                       std::to_string(p.generation);
            struct stat before;
            stat(file.c_str(), &before);
            if (killed_after([&] { dos_save_here(user, "C:\\MOXEL.SET", kCut, false); }) <= 0)
                return "the save was not killed";
            f.check(read_file(file) == kCut, "the killed save cut the file");
            if (what == FREED_INODE) {
                // The user's own file at the name, at the freed inode number.
                unlink(file.c_str());
                unlink((user + "/OTHER.SET").c_str());
                write_file(file, kUsersOwn);
                struct stat now;
                if (stat(file.c_str(), &now) != 0 || now.st_ino != before.st_ino)
                    return "SKIP: the freed inode number was not given again";
            } else if (what == ANOTHER_DEVICE) {
                const std::string first = disk.device;
                if (umount(mnt.c_str()) != 0) return std::string("cannot unmount: ") + strerror(errno);
                if (!(problem = disk.mount_at(mnt)).empty()) return "SKIP: " + problem;
                struct stat now;
                f.check(disk.device != first && stat(file.c_str(), &now) == 0 && now.st_dev != before.st_dev,
                        "the disk is back on another device");
            }
            Said said;
            f.check(start_on(user), "the start went on");
            const std::string expected = what == FREED_INODE ? kUsersOwn : what == ANOTHER_DEVICE ? kOld : kCut;
            f.check(read_file(file) == expected, "the file holds " + std::to_string(read_file(file).size()) + " bytes");
            std::vector<std::string> left;
            for (const std::string& n : names_below(user))
                if (n.find(".moxel-") != std::string::npos) left.push_back(user + "/" + n);
            if (what == ANOTHER_DEVICE) {
                f.check(left.empty() && said.err().empty(), "put back, nothing said: " + said.err());
                return f.text;
            }
            const std::string why = what == FREED_INODE
                                        ? "another file has its place now"
                                        : "the disk it is on gives neither a birth time nor a generation that tells "
                                          "it from a file made at its place since";
            f.check(left.size() == 1 && left[0].find(".moxel-old-") != std::string::npos &&
                        said.err_count("moxel64: The file C:\\MOXEL.SET (" + file + ") was being saved when the "
                                       "program was killed, and the file that was there before cannot be put back: " +
                                       why + ". A copy of it is kept in " + (left.empty() ? "" : left[0]) + ".") == 1,
                    "set aside and said: " + said.err());
            return f.text;
        });
        if (report.rfind("SKIP: ", 0) == 0) skipped += "case " + std::to_string(what) + ": " + report.substr(6) + "; ";
        else EXPECT_EQ(report, "");
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Every step of keeping the copy is on the disk before the file is emptied:
// a failing sync of the copy's content, of its mark as whole, or of the
// user folder that holds it refuses the save (error 5), said, and leaves
// the file whole under both names and no copy behind.
TEST_F(DosSaveTest, ACopyNotOnTheDiskLeavesTheFileAlone) {
    enum Step { CONTENT, MARK, FOLDER };
    const std::string host = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    for (Step step : {CONTENT, MARK, FOLDER}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        clear_user_folder();
        write_file(host, kOld);
        ASSERT_EQ(link(host.c_str(), other.c_str()), 0);
        DiskCallsKept calls;
        static int s_copy_syncs_to_pass;
        s_copy_syncs_to_pass = step == MARK ? 1 : 0;
        g_host_disk_calls.fsync = step == FOLDER ? +[](int fd) {
            if (!fd_is_folder(fd)) return ::fsync(fd);
            errno = EIO;
            return -1;
        } : +[](int fd) {
            if (!fd_is_kept_copy(fd) || s_copy_syncs_to_pass-- > 0) return ::fsync(fd);
            errno = EIO;
            return -1;
        };
        Said said;
        Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
        EXPECT_EQ(a.create_code, DOS_EACCES);
        EXPECT_EQ(read_file(host), kOld);
        EXPECT_EQ(read_file(other), kOld);
        expect_user_folder({"MOXEL.SET", "OTHER.SET"});
        expect_no_copy_told(said, host, "Input/output error");
    }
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
// and beside the files its links name, when no save holds them locked,
// whatever process has their id now (a process of another pid namespace may
// have it, or a new process took it); one a save under way holds (even
// under the id of a process gone), and other files, stay.
TEST_F(DosSaveTest, TemporariesOfKilledSavesAreRemoved) {
    write_file(user_ / "MOXEL.SET", kOld);
    const pid_t killed = killed_after([&] {
        put_bytes(kBuf, std::vector<u8>(kNew.begin(), kNew.end()));
        int h = create("C:\\MOXEL.SET");
        int21(0x4000, (u32)h, kSetupBytes, kBuf);  // killed before the close
    });
    ASSERT_GT(killed, 0) << "the save's process was not killed";
    std::vector<std::string> names = names_below(user_.path);
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[1];
    EXPECT_EQ(left.rfind("MOXEL.SET.moxel-new-" + std::to_string(killed) + "-", 0), 0u) << left;
    EXPECT_EQ(read_file(user_ / left), kNew);

    TempDir elsewhere;
    ASSERT_EQ(symlink((elsewhere / "real.set").c_str(), (user_ / "LINKED.SET").c_str()), 0);
    const std::string gone = std::to_string(killed), live = std::to_string(getpid());
    const std::vector<std::string> stale = {"SUB/DEEP/SCORES.DAT.moxel-copy-" + gone + "-Ab3dE9",
                                            "CD/SAVE.DAT.moxel-new-" + gone, "LIVE.SET.moxel-new-" + live + "-Ab3dE9"};
    const std::vector<std::string> kept = {"OTHER.moxel-new-Ab3dE9", "SHORT.SET.moxel-new-" + gone + "-Ab3",
                                           "SUB/NOTE.TXT"};
    for (const std::string& n : stale) write_file(user_ / n, "x");
    for (const std::string& n : kept) write_file(user_ / n, "x");
    write_file(elsewhere / "real.set", "x");
    write_file(elsewhere / ("real.set.moxel-new-" + gone + "-QQQQQQ"), "x");
    write_file(elsewhere / ("other.set.moxel-new-" + gone + "-QQQQQQ"), "x");
    fs::create_directories(user_ / ("DIR.moxel-new-" + gone));
    // A save under way in this process, its temporary under a gone id.
    const int h = create("C:\\UNDERWAY.SET");
    ASSERT_GE(h, 5);
    write(h, kNew);
    std::string underway;
    for (const std::string& n : names_below(user_.path))
        if (n.rfind("UNDERWAY.SET.moxel-new-" + live + "-", 0) == 0) underway = user_ / n;
    ASSERT_FALSE(underway.empty());
    const std::string renamed = user_ / ("UNDERWAY.SET.moxel-new-" + gone + underway.substr(underway.size() - 7));
    ASSERT_EQ(rename(underway.c_str(), renamed.c_str()), 0);

    dos_recover_killed_saves();

    EXPECT_EQ(read_file(renamed), kNew);
    ASSERT_EQ(rename(renamed.c_str(), underway.c_str()), 0);
    close(h);
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(read_file(user_ / "UNDERWAY.SET"), kNew);

    EXPECT_FALSE(exists(user_ / left));
    EXPECT_EQ(read_file(user_ / "MOXEL.SET"), kOld);
    for (const std::string& n : stale) EXPECT_FALSE(exists(user_ / n)) << n;
    for (const std::string& n : kept) EXPECT_TRUE(exists(user_ / n)) << n;
    EXPECT_TRUE(exists(user_ / ("DIR.moxel-new-" + gone)));
    EXPECT_EQ(names_below(elsewhere.path), (std::vector<std::string>{"other.set.moxel-new-" + gone + "-QQQQQQ",
                                                                     "real.set"}));

    // Seen by a user other than root, who may not ask about another user's
    // process: one under the id of a process that runs (this test's, when
    // it runs as root) and one of a process gone are removed alike; one that
    // a save of the other user's holds stays.
    clear_user_folder();
    const std::string theirs = std::to_string(getpid());
    const std::string held = user_ / ("B.SET.moxel-new-" + theirs + "-Ab3dE9");
    write_file(held, "x");
    const int holding = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    struct flock l = {};
    l.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holding, F_OFD_SETLK, &l), 0);
    const std::string report = as_non_root({user_.path, game_.path}, [&] {
        Failures f;
        const std::vector<std::string> stale = {"A.SET.moxel-new-" + theirs + "-Ab3dE9",
                                                "C.SET.moxel-new-" + gone + "-Ab3dE9"};
        for (const std::string& n : stale) write_file(user_ / n, "x");
        Said said;
        dos_recover_killed_saves();
        for (const std::string& n : stale) f.check(!exists(user_ / n), n + " is removed");
        f.check(exists(held), "the one a save holds is kept");
        f.check(said.err().empty(), "nothing is said: " + said.err());
        return f.text;
    });
    ::close(holding);
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

// One file through two handles of one program, as DOS has it: a create
// empties the file, an open does not, and each handle writes at a position
// of its own (past the end, the gap reads as zeros).
struct TwoHandles {
    std::string file;
    size_t at[2] = {0, 0};
    void write(int h, const std::string& bytes) {
        if (file.size() < at[h] + bytes.size()) file.resize(at[h] + bytes.size(), '\0');
        file.replace(at[h], bytes.size(), bytes);
        at[h] += bytes.size();
    }
};

// A program that creates (3Ch) a file it is saving already, through a
// second handle, or opens it for writing (3Dh), while the save is written
// in place (the file has a second name) or through a temporary: the second
// handle is given at once, never after a wait for the program's own hold,
// and the file ends as DOS leaves it after both handles' writes, whichever
// handle closes first.  So it is where the second create names the file by
// another name: its second name (a hard link), or a symbolic link to it.
// Killed after any step before the last close, the program leaves what the
// next start puts right: the old content back in the same file (in place),
// or the file untouched.
TEST_F(DosSaveTest, AProgramsOwnSecondOpenOfAFileItSavesIsGivenAtOnce) {
    const std::string file = user_ / "MOXEL.SET", other = user_ / "OTHER.SET", link = user_ / "LINK.SET";
    const std::string x = pattern_bytes(1000, 21), y = pattern_bytes(600, 22), z = pattern_bytes(400, 23),
                      w = pattern_bytes(200, 24);
    struct Case {
        bool in_place, second_creates, first_closes_first;
        const char* second = "C:\\MOXEL.SET";  // the path the second handle names
    };
    for (const Case c : {Case{true, true, true}, Case{true, true, false}, Case{true, false, false},
                         Case{false, true, true}, Case{false, true, false}, Case{true, true, false, "C:\\OTHER.SET"},
                         Case{false, true, true, "C:\\LINK.SET"}}) {
        const int first_closed = c.first_closes_first ? 0 : 1, last = 1 - first_closed;
        const bool linked = c.second == std::string("C:\\LINK.SET");
        // The steps, each with what it makes of the file under DOS.
        struct Step {
            const char* what;
            std::function<void(int (&)[2])> run;
            std::function<void(TwoHandles&)> dos;
        };
        const std::vector<Step> steps = {
            {"first create", [&](int (&h)[2]) { h[0] = create("C:\\MOXEL.SET"); },
             [](TwoHandles& d) { d.file.clear(); }},
            {"first write", [&](int (&h)[2]) { write(h[0], x); }, [&](TwoHandles& d) { d.write(0, x); }},
            {c.second_creates ? "second create" : "open",
             [&](int (&h)[2]) { h[1] = c.second_creates ? create(c.second) : open(c.second, 2); },
             [&](TwoHandles& d) {
                 if (c.second_creates) d.file.clear();
             }},
            {"second handle's write", [&](int (&h)[2]) { write(h[1], y); }, [&](TwoHandles& d) { d.write(1, y); }},
            {"first handle's write", [&](int (&h)[2]) { write(h[0], z); }, [&](TwoHandles& d) { d.write(0, z); }},
            {"first close", [&](int (&h)[2]) { close(h[first_closed]); }, [](TwoHandles&) {}},
            {"other handle's write", [&](int (&h)[2]) { write(h[last], w); },
             [&](TwoHandles& d) { d.write(last, w); }},
            {"other handle's close", [&](int (&h)[2]) { close(h[last]); }, [](TwoHandles&) {}},
        };
        TwoHandles dos;
        for (const Step& step : steps) step.dos(dos);
        for (size_t killed_after_step = 0; killed_after_step < steps.size(); killed_after_step++) {
            SCOPED_TRACE(testing::Message() << (c.in_place ? "in place, " : "by renaming, ")
                                            << (c.second_creates ? "created again as " : "opened as ") << c.second
                                            << ", "
                                            << (c.first_closes_first ? "first closed first, " : "second closed first, ")
                                            << "killed after the " << steps[killed_after_step].what);
            clear_user_folder();
            write_file(file, kOld);
            if (c.in_place) {
                ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
            } else if (linked) {
                ASSERT_EQ(symlink("MOXEL.SET", link.c_str()), 0);
            }
            const ino_t inode = inode_of(file);
            ASSERT_GT(killed_after([&] {
                          // A wait for the program's own hold would end refused.
                          g_host_disk_calls.held_file_wait_ms = 1000;
                          int h[2] = {-1, -1};
                          for (size_t i = 0; i <= killed_after_step; i++) steps[i].run(h);
                      }),
                      0);
            Said said;
            dos_recover_killed_saves();
            EXPECT_EQ(said.err(), "");
            const bool whole = killed_after_step + 1 == steps.size();
            EXPECT_EQ(holding(file, {{"the old content", kOld}, {"the file DOS leaves", dos.file}}),
                      whole ? "the file DOS leaves" : "the old content");
            // A whole save by renaming is a new file.
            EXPECT_EQ(inode_of(file) == inode, c.in_place || !whole);
            if (c.in_place) {
                EXPECT_EQ(read_file(other), read_file(file));
            }
            std::vector<std::string> names = {"MOXEL.SET"};
            if (c.in_place) names.push_back("OTHER.SET");
            else if (linked) names.insert(names.begin(), "LINK.SET");
            expect_user_folder(names);
        }
    }
}

// A write that failed through either handle of a save that two creates
// share fails the save at the close of its last handle only: a close that
// is not the last answers success and says nothing, as DOS's close of one
// of two handles on a file does, and the last answers 27h (the disk is
// full); the old content is kept, nothing is left beside it, and what is
// said names the file as the first create named it, though the second
// named it by another name.  In place, the second create naming the
// file's second name (a hard link), and by renaming, naming a symbolic
// link to it; the handle whose write failed closed first, and last.
TEST_F(DosSaveTest, AFailedWriteFailsASharedSaveAtItsLastClose) {
    const std::string file = user_ / "MOXEL.SET";
    for (const bool in_place : {true, false}) {
        for (const bool failing_closes_first : {true, false}) {
            SCOPED_TRACE(testing::Message() << (in_place ? "in place, " : "by renaming, ")
                                            << (failing_closes_first ? "the failing handle closed first"
                                                                     : "the failing handle closed last"));
            clear_user_folder();
            write_file(file, kOld);
            const std::string second = in_place ? "OTHER.SET" : "LINK.SET";
            if (in_place) {
                ASSERT_EQ(link(file.c_str(), (user_ / second).c_str()), 0);
            } else {
                ASSERT_EQ(symlink("MOXEL.SET", (user_ / second).c_str()), 0);
            }
            Said said;
            const int first = create("C:\\MOXEL.SET");
            write(first, pattern_bytes(1000, 41));
            const int failing = create("C:\\" + second);
            ASSERT_GE(first, 5);
            ASSERT_GE(failing, 5);
            {
                const FileSizeLimit full(100);
                ASSERT_TRUE(full.set());
                EXPECT_EQ(write(failing, pattern_bytes(600, 42)), 100u);
            }
            close(failing_closes_first ? failing : first);
            EXPECT_EQ(R.CF, 0);
            EXPECT_EQ(said.err(), "");
            close(failing_closes_first ? first : failing);
            EXPECT_EQ(R.CF, 1);
            EXPECT_EQ(lo16(R.EAX), DOS_EDISKFULL);
            EXPECT_EQ(read_file(file), kOld);
            expect_user_folder(in_place ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                        : std::vector<std::string>{"LINK.SET", "MOXEL.SET"});
            Failures f;
            check_told(f, said, "C:\\MOXEL.SET", file,
                       std::string("could not be saved: File too large. The file that was there before is ") +
                           (in_place ? "put back." : "kept."));
            EXPECT_EQ(f.text, "");
        }
    }
}

// A create that would share a save under way but gets no file to write
// (the process may open no further descriptor) fails with 5 and says why,
// and that the save goes on through the other handle: the save ends at that
// handle's close, whole, renamed into place or its copy dropped, nothing
// left beside it.
TEST_F(DosSaveTest, ASecondCreateGivenNoFileLeavesTheSaveToTheOtherHandle) {
    const std::string file = user_ / "MOXEL.SET";
    const std::string x = pattern_bytes(1000, 43), z = pattern_bytes(400, 44);
    for (const bool in_place : {true, false}) {
        SCOPED_TRACE(in_place ? "in place" : "by renaming");
        clear_user_folder();
        write_file(file, kOld);
        if (in_place) {
            ASSERT_EQ(link(file.c_str(), (user_ / "OTHER.SET").c_str()), 0);
        }
        Said said;
        const int first = create("C:\\MOXEL.SET");
        ASSERT_GE(first, 5);
        write(first, x);
        {
            const NoDescriptorLeft none;
            ASSERT_TRUE(none.set());
            EXPECT_EQ(create("C:\\MOXEL.SET"), -1);
            EXPECT_EQ(lo16(R.EAX), DOS_EACCES);
        }
        write(first, z);
        close(first);
        EXPECT_EQ(R.CF, 0);
        EXPECT_EQ(read_file(file), x + z);
        expect_user_folder(in_place ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                    : std::vector<std::string>{"MOXEL.SET"});
        Failures f;
        check_told(f, said, "C:\\MOXEL.SET", file,
                   "could not be saved: Too many open files. The save of it through another handle goes on.");
        EXPECT_EQ(f.text, "");
    }
}

// A quit while a save waits for another program's hold on its file: a
// save in place at its create, a save by renaming at its close.  The wait
// ends at once, long before its 20 seconds, and the save is not made: the
// create or the close fails with 5, the file stays as it was, no temporary
// is left, and standard error and the log say why.  In a child process,
// whose quit ends with it.
TEST_F(DosSaveTest, AQuitEndsASavesWaitForAnotherProgram) {
    const std::string file = user_ / "MOXEL.SET", other = user_ / "OTHER.SET";
    for (bool in_place : {true, false}) {
        SCOPED_TRACE(in_place ? "in place" : "by renaming");
        clear_user_folder();
        write_file(file, kOld);
        if (in_place) {
            ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        }
        const FileHeldElsewhere elsewhere(file);
        ASSERT_TRUE(elsewhere.held());
        const std::string report = in_child([&] {
            g_host_disk_calls.held_file_wait_ms = 20000;
            Said said;
            QuitWhenASaveWaits quit;
            const Answer a = save("C:\\MOXEL.SET", kNew, RLIM_INFINITY);
            Failures f;
            f.check(host_should_quit(), "the save waited");
            f.check(in_place ? a.create_code == DOS_EACCES : a.close_cf == 1 && a.close_code == DOS_EACCES,
                    "refused with 5: " + std::to_string(a.create_code) + " " + std::to_string(a.close_code));
            const std::string told = "The file C:\\MOXEL.SET (" + file + ") could not be saved: another program was "
                                     "writing it when this one was to end. The file that was there before is kept. "
                                     "Start the program again once that other program has finished with the file, "
                                     "and save again.";
            f.check(said.err() == "moxel64: " + told + "\n", "said: " + said.err());
            f.check(quit.text().find(told) != std::string::npos, "logged: " + quit.text());
            return f.text;
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(read_file(file), kOld);
        expect_user_folder(in_place ? std::vector<std::string>{"MOXEL.SET", "OTHER.SET"}
                                    : std::vector<std::string>{"MOXEL.SET"});
    }
}

// A quit ends a start's wait for a killed save's copy that another process
// holds at once: the start stops (the game does not run), nothing written
// into the file or the copy.
TEST_F(DosSaveTest, AQuitEndsAStartsWaitForAHeldCopy) {
    const std::string file = user_ / "MOXEL.SET", kCut = kNew.substr(0, 2000);
    write_file(file, kOld);
    ASSERT_EQ(link(file.c_str(), (user_ / "OTHER.SET").c_str()), 0);
    ASSERT_GT(killed_after([&] { dos_save_here(user_.path, "C:\\MOXEL.SET", kCut, false); }), 0);
    const std::vector<std::string> copies = copies_in(user_.path);
    ASSERT_EQ(copies.size(), 1u);
    const FileHeldElsewhere elsewhere(copies[0]);
    ASSERT_TRUE(elsewhere.held());
    const std::string report = in_child([&] {
        g_host_disk_calls.held_copy_wait_ms = 20000;
        Said said;
        QuitWhenASaveWaits quit("; the start waits for it");
        bool went_on = true;
        const long long ms = ms_taken([&] { went_on = start_on(user_.path); });
        Failures f;
        f.check(host_should_quit() && ms < 5000, "the start waited " + std::to_string(ms) + " ms");
        f.check(!went_on && said.err().find(", is in use. The game does not start") != std::string::npos,
                "said: " + said.err());
        return f.text;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(read_file(file), kCut);
    EXPECT_EQ(copies_in(user_.path), copies);
}

}  // namespace
