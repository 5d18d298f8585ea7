// Helpers for the file layer and DOS tests: temporary folders, packs in the
// "MXLPAK01" format, ISO 9660 images made by Debian's tools, and a fixture
// with a game folder and a user folder mapped to the DOS drives.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "guest_fixture.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"
#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"

namespace dostest {

namespace fs = std::filesystem;

using ::TempDir;
using ::read_file;
using ::write_file;

inline bool exists(const std::string& path) { return fs::exists(path); }

// Bytes that differ at every position, so that misplaced reads show.
inline std::string pattern_bytes(size_t n, unsigned seed = 1) {
    std::string s(n, 0);
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

struct PackMember {
    std::string name;  // as stored: upper case, "\" separators
    std::string data;
    uint32_t stamp = 0;  // DOS time low, date high
};

inline void put_le(std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s.push_back((char)(v >> (8 * i)));
}

// Writes a pack: header, entries, then the members' data in order.
inline std::string make_pack(const std::vector<PackMember>& members) {
    std::string head = "MXLPAK01";
    put_le(head, members.size(), 4);
    size_t table = 0;
    for (const auto& m : members) table += 2 + m.name.size() + 12;
    size_t data_at = head.size() + table;
    std::string data;
    for (const auto& m : members) {
        put_le(head, m.name.size(), 2);
        head += m.name;
        put_le(head, data_at + data.size(), 4);
        put_le(head, m.data.size(), 4);
        put_le(head, m.stamp, 4);
        data += m.data;
    }
    return head + data;
}

// Runs a command through the shell; returns its exit status.
inline int run(const std::string& cmd) {
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Makes a cooked ISO 9660 image of a folder with genisoimage or xorriso,
// with further options of the tool's mkisofs form ("-R -J").  Times are
// written in UTC so that the records hold the files' own times.  A tool that
// fails has its messages and exit status written to the test's error output.
inline bool make_iso(const std::string& tool, const std::string& folder, const std::string& image,
                     const std::string& options = "") {
    const std::string messages = image + ".messages";
    std::string cmd = "TZ=UTC ";
    if (tool == "xorriso")
        cmd += "xorriso -as mkisofs -quiet " + options + " -o '" + image + "' '" + folder + "'";
    else
        cmd += "genisoimage -quiet " + options + " -o '" + image + "' '" + folder + "'";
    const int status = run(cmd + " >'" + messages + "' 2>&1");
    if (status != 0)
        fprintf(stderr, "%s ended with status %d:\n%s\n", tool.c_str(), status, read_file(messages).c_str());
    std::error_code ec;
    fs::remove(messages, ec);
    return status == 0;
}

// The same with whichever of the two tools is installed (genisoimage first);
// false when neither made the image.
inline bool make_iso_with_either(const std::string& folder, const std::string& image) {
    return make_iso("genisoimage", folder, image) || make_iso("xorriso", folder, image);
}

// Where the directory record of the file or directory whose identifier is
// `id` ("PLAY.EXE;1", "FMV") begins in an image's bytes: the first place
// where the identifier follows its length byte in a record long enough to
// hold it (a path table's record of the same name does not count); npos
// when there is none.
inline size_t iso_record_at(const std::string& image, const std::string& id) {
    const std::string key = std::string(1, (char)id.size()) + id;
    for (size_t at = image.find(key); at != std::string::npos; at = image.find(key, at + 1))
        if (at >= 32 && (uint8_t)image[at - 32] >= 33 + id.size()) return at - 32;
    return std::string::npos;
}

// The little-endian 32-bit number at `at` in an image's bytes.
inline uint32_t iso_le32(const std::string& image, size_t at) {
    return (uint32_t)(uint8_t)image[at] | (uint32_t)(uint8_t)image[at + 1] << 8 |
           (uint32_t)(uint8_t)image[at + 2] << 16 | (uint32_t)(uint8_t)image[at + 3] << 24;
}

// The first sector of the file or directory whose identifier is `id`, as
// its directory record gives it (iso_record_at); 0 when the record is not
// there (sector 0 holds no file or directory).
inline uint32_t iso_extent(const std::string& image, const std::string& id) {
    const size_t at = iso_record_at(image, id);
    return at == std::string::npos ? 0 : iso_le32(image, at + 2);
}

// Overwrites a both-endian 32-bit field of the directory record of the file
// or directory whose identifier is `id` ("PLAY.EXE;1") in an image's bytes:
// offset 2 is the extent, 10 the data length.  False when the record is not
// there.
inline bool set_iso_record_field(std::string& image, const std::string& id, size_t field, uint32_t value) {
    const size_t at = iso_record_at(image, id);
    if (at == std::string::npos) return false;
    for (int i = 0; i < 4; i++) {
        image[at + field + i] = (char)(value >> (8 * i));
        image[at + field + 7 - i] = (char)(value >> (8 * i));
    }
    return true;
}

// Sets or clears the directory flag (flags bit 1) of that record.
inline bool set_iso_directory_flag(std::string& image, const std::string& id, bool directory) {
    const size_t at = iso_record_at(image, id);
    if (at == std::string::npos) return false;
    image[at + 25] = (char)(directory ? image[at + 25] | 2 : image[at + 25] & ~2);
    return true;
}

// The bytes the records of a directory of one sector take, the sector
// beginning at byte `at` of an image's bytes: up to the end of its last
// record.
inline size_t iso_records_end(const std::string& image, size_t at) {
    size_t off = 0;
    while (off < 2048 && (uint8_t)image[at + off] != 0) off += (uint8_t)image[at + off];
    return off;
}

// Where the record of the directory `id` ("FMV"; "" for the root) lies in
// the little-endian path table that begins at byte `table` of an image's
// bytes: its sector is the 32-bit number 2 bytes in.  npos when the table
// does not list it.
inline size_t iso_table_record_at(const std::string& image, size_t table, const std::string& id) {
    const std::string want = id.empty() ? std::string(1, '\0') : id;
    for (size_t at = table; at + 8 <= image.size() && image[at] != 0;) {
        const size_t len = (uint8_t)image[at];
        if (image.compare(at + 8, len, want) == 0 && len == want.size()) return at;
        at += 8 + len + (len & 1);
    }
    return std::string::npos;
}

// Sets the sector the little-endian path table that begins at byte `table`
// of an image's bytes gives the directory `id` ("" for the root); false when
// the table does not list it.
inline bool set_iso_table_sector(std::string& image, size_t table, const std::string& id, uint32_t sector) {
    const size_t at = iso_table_record_at(image, table, id);
    if (at == std::string::npos) return false;
    for (int i = 0; i < 4; i++) image[at + 2 + i] = (char)(sector >> (8 * i));
    return true;
}

// Swaps the sectors that table gives the directories `a` and `b`; false
// (the image unchanged) when it does not list both.
inline bool swap_iso_table_sectors(std::string& image, size_t table, const std::string& a, const std::string& b) {
    const size_t at_a = iso_table_record_at(image, table, a), at_b = iso_table_record_at(image, table, b);
    if (at_a == std::string::npos || at_b == std::string::npos) return false;
    for (size_t i = 2; i < 6; i++) std::swap(image[at_a + i], image[at_b + i]);
    return true;
}

// The files and directories of an image as isoinfo lists its ISO 9660 tree,
// by their paths as the file layer gives them ("FMV\PLAY.EXE": no version,
// no trailing dot), and those named with dots only ("...", "....;1"), by
// the directory that holds them and their identifiers.  Empty when isoinfo
// cannot list it.
struct IsoListing {
    std::set<std::string> files, dirs;
    struct Dotted {
        std::string dir, id;
        bool is_dir;
    };
    std::vector<Dotted> dotted;
};
inline IsoListing isoinfo_listing(const std::string& image) {
    IsoListing out;
    FILE* p = popen(("isoinfo -l -i '" + image + "' 2>/dev/null").c_str(), "r");
    if (!p) return out;
    std::string dir;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
        if (l.rfind("Directory listing of /", 0) == 0) {
            dir = l.substr(22);
            if (!dir.empty() && dir.back() == '/') dir.pop_back();
            std::replace(dir.begin(), dir.end(), '/', '\\');
            if (!dir.empty()) out.dirs.insert(dir);
            continue;
        }
        const size_t name_at = l.find("]  ");
        if (name_at == std::string::npos) continue;
        std::string name = l.substr(name_at + 3);
        const std::string id = name;
        name = name.substr(0, name.find(';'));
        // A directory's own entry and its parent's are listed as "." and "..".
        const bool own = l[0] == 'd' && (name == "." || name == "..");
        if (!name.empty() && !own && name.find_first_not_of('.') == std::string::npos)
            out.dotted.push_back({dir, id, l[0] == 'd'});
        if (l[0] != '-') continue;
        while (!name.empty() && name.back() == '.') name.pop_back();
        out.files.insert(dir.empty() ? name : dir + "\\" + name);
    }
    pclose(p);
    return out;
}

// Turns a cooked image into raw 2352-byte sectors: sync pattern, header
// (minute, second, frame, mode 1), the 2048 data bytes and 288 bytes of
// error correction (zero here: nothing reads them).
inline void cook_to_raw(const std::string& cooked, const std::string& raw) {
    std::string in = read_file(cooked);
    std::string out;
    out.reserve(in.size() / 2048 * 2352);
    for (size_t s = 0; s * 2048 < in.size(); s++) {
        unsigned lba = (unsigned)s + 150;
        out += std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
        unsigned m = lba / 4500, sec = lba / 75 % 60, fr = lba % 75;
        auto bcd = [](unsigned v) { return (char)((v / 10) << 4 | v % 10); };
        out += bcd(m);
        out += bcd(sec);
        out += bcd(fr);
        out += (char)1;
        std::string data = in.substr(s * 2048, 2048);
        data.resize(2048, 0);
        out += data;
        out += std::string(288, 0);
    }
    write_file(raw, out);
}

// Sets a file's modification time to a UTC date and time.
inline void set_mtime(const std::string& path, int y, int mo, int d, int h, int mi, int s) {
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    time_t when = timegm(&t);
    struct utimbuf u = {when, when};
    utime(path.c_str(), &u);
}

inline std::vector<HostDirEntry> list(const std::string& path) {
    std::vector<HostDirEntry> out;
    VfsDir* d = vfs_dir_open(path.c_str());
    if (!d) return out;
    HostDirEntry e;
    while (vfs_dir_next(d, &e)) out.push_back(e);
    vfs_dir_close(d);
    return out;
}

inline std::string slurp(VfsFile* f) {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = vfs_read(f, buf, sizeof buf)) > 0) s.append(buf, n);
    return s;
}

// The process's file-size limit at `bytes` while the object lives, with
// SIGXFSZ ignored, so that a write past it fails (EFBIG) as one on a full
// disk or over a quota does; both are restored after.  Output that goes to
// files meanwhile (the test's own included) is cut at the limit too: the
// test looks at its results once the limit is gone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &saved_action_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &saved_action_, nullptr);
    }
    bool set() const { return set_; }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ = {};
    struct sigaction saved_action_ = {};
    bool set_ = false;
};

// How often `piece` is in `text` (places that overlap counted each).
inline int count_of(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

// What is written meanwhile to standard error and to the log, each caught
// in a pipe (to which no file-size limit applies); both are put back after.
class Said {
public:
    Said() : saved_log_(g_logfile), saved_verbose_(rt_verbose) {
        fflush(stderr);
        if (pipe2(err_, O_NONBLOCK | O_CLOEXEC) != 0 || pipe2(log_, O_NONBLOCK | O_CLOEXEC) != 0) return;
        saved_err_ = dup(2);
        dup2(err_[1], 2);
        log_file_ = fdopen(log_[1], "w");
        g_logfile = log_file_;
        rt_verbose = 1;
    }
    ~Said() {
        fflush(stderr);
        if (saved_err_ >= 0) {
            dup2(saved_err_, 2);
            close(saved_err_);
        }
        g_logfile = saved_log_;
        rt_verbose = saved_verbose_;
        if (log_file_) fclose(log_file_);
        for (int fd : {err_[0], err_[1], log_[0]})
            if (fd >= 0) close(fd);
    }
    std::string err() {
        fflush(stderr);
        return drain(err_[0], err_text_);
    }
    std::string log() {
        if (log_file_) fflush(log_file_);
        return drain(log_[0], log_text_);
    }
    // How often a piece of text was said on standard error, and in the log.
    int err_count(const std::string& piece) { return count_of(err(), piece); }
    int log_count(const std::string& piece) { return count_of(log(), piece); }
    Said(const Said&) = delete;
    Said& operator=(const Said&) = delete;

private:
    static std::string& drain(int fd, std::string& text) {
        char buf[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
        return text;
    }
    int err_[2] = {-1, -1}, log_[2] = {-1, -1};
    int saved_err_ = -1;
    FILE* log_file_ = nullptr;
    FILE* saved_log_;
    int saved_verbose_;
    std::string err_text_, log_text_;
};

// Runs `body` in a child process, whose limits, identity and state end
// with it, and returns what it reports; `ended_well` (when given) says
// whether the child ended normally.
inline std::string in_child(const std::function<std::string()>& body, bool* ended_well = nullptr) {
    if (ended_well) *ended_well = false;
    int report[2];
    if (pipe(report) != 0) return "SKIP: no pipe";
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return "SKIP: no child process";
    if (child == 0) {
        // Nothing the body throws may reach the test runner in the child,
        // which would run the remaining tests there.
        close(report[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("the child process threw: ") + e.what();
        } catch (...) {
            result = "the child process threw";
        }
        ssize_t w = write(report[1], result.data(), result.size());
        _exit(w == (ssize_t)result.size() ? 0 : 1);
    }
    close(report[1]);
    std::string result;
    char buf[4096];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0) result.append(buf, (size_t)n);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (ended_well) *ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Runs `steps` in a child process that is then killed (SIGKILL), as a
// program killed in the middle of what it does (a save under way).
// Returns the child's process id once it has ended so; -1 when there was no
// child, or it ended otherwise than by a signal.
inline pid_t killed_after(const std::function<void()>& steps) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        try {
            steps();
        } catch (...) {
            _exit(1);  // not killed: the caller sees it
        }
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) return -1;
    return child;
}

// The end of a test whose checks ran in a body elsewhere (in_child,
// as_non_root, on_small_disk): skipped on the body's "SKIP: why", else the
// body found nothing wrong.
#define DOSTEST_EXPECT_NOTHING_WRONG(report)                                 \
    do {                                                                     \
        if ((report).rfind("SKIP: ", 0) == 0) GTEST_SKIP() << (report);      \
        EXPECT_EQ(report, "");                                               \
    } while (0)

// What a body run in a child process found wrong, a line each ("" nothing),
// for it to report.
struct Failures {
    std::string text;
    void check(bool ok, const std::string& what) {
        if (!ok) text += what + "\n";
    }
};

// The user "nobody", whom tests as root become to meet what file
// permissions refuse.
constexpr uid_t kNobody = 65534;

// Takes the identity of the user "nobody"; false when it cannot.  The
// programs it then runs record their user folders in the runtime folder the
// tests made for that user (MOXEL64_TESTS_NOBODY_RUNTIME, where there is
// one), not in that user's own registry.
inline bool become_nobody() {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
    if (const char* runtime = getenv("MOXEL64_TESTS_NOBODY_RUNTIME")) setenv("XDG_RUNTIME_DIR", runtime, 1);
    return true;
}

// Takes, as root, the identity of a user no other process runs as, whom a
// process limit (RLIMIT_NPROC) then counts alone; false when it cannot.  A
// process that is not root keeps its own.
inline bool become_a_user_of_its_own() {
    if (geteuid() != 0) return true;
    const uid_t user = 0x7f000000u + (uid_t)getpid();
    return setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

// Runs `body` as a user other than root, who is refused what file
// permissions refuse: in this process when it is no root's, else in a child
// process that gives the folders (and everything in them) to the user
// "nobody" (65534) and takes that user's identity.  Returns what the body
// reports ("" when everything held); "SKIP: why" when the child could not
// become that user.
inline std::string as_non_root(const std::vector<std::string>& folders, const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    bool ended_well = false;
    std::string result = in_child(
        [&] {
            std::string why;
            std::error_code ec;
            for (const std::string& f : folders) {
                if (lchown(f.c_str(), kNobody, kNobody) != 0) why = "SKIP: cannot give " + f + " to nobody";
                for (auto it = fs::recursive_directory_iterator(f, ec);
                     !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                    if (lchown(it->path().c_str(), kNobody, kNobody) != 0) why = "SKIP: cannot give files to nobody";
            }
            if (why.empty() && !become_nobody()) why = "SKIP: cannot become the user nobody";
            if (why.empty() && geteuid() == 0) why = "SKIP: still root";
            // A private temporary folder ($TMPDIR 0700) is closed to that user.
            for (const std::string& f : folders)
                if (why.empty() && access(f.c_str(), X_OK) != 0)
                    why = "SKIP: the user nobody cannot reach " + f + " (" + strerror(errno) + "): set TMPDIR to a "
                          "folder that user may reach";
            return why.empty() ? body() : why;
        },
        &ended_well);
    if (!ended_well && result.rfind("SKIP: ", 0) != 0) result += "the child process ended abnormally";
    return result;
}

// Writes a line to a file of /proc; false when it cannot be written.
inline bool write_proc(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ::close(fd);
    return ok;
}

// Takes a mount namespace that this process makes its own (so that what is
// mounted in it is gone with the process) and makes there the mounts
// `mounts` makes: "", or why it could not.  Root takes it as it is; another
// user in a user namespace of its own, in which it is still itself, and
// then gives up the capabilities the namespace gave it, so that what
// follows meets the permissions that user meets.  The process must have a
// single thread.  Returns "", or why it could not (no namespaces).
inline std::string with_mounts_of_its_own(const std::function<std::string()>& mounts) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no user namespace: ") + strerror(errno);
        if (!write_proc("/proc/self/setgroups", "deny") ||
            !write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return std::string("the user namespace cannot map this user: ") + strerror(errno);
    } else if (unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace: ") + strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + strerror(errno);
    if (const std::string why = mounts(); !why.empty()) return why;
    if (uid != 0) {
        struct __user_cap_header_struct head = {_LINUX_CAPABILITY_VERSION_3, 0};
        struct __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capset, &head, none) != 0)
            return std::string("the user namespace's capabilities cannot be given up: ") + strerror(errno);
    }
    return "";
}

// Mounts a file system of `bytes` bytes (tmpfs) at `folder` in a mount
// namespace of this process's own (with_mounts_of_its_own), on which a
// write past the end fails as on a full disk (ENOSPC).  With `fill`, the
// disk is read-only once fill has put its files on it.  Returns "", or why
// it could not.
inline std::string mount_small_disk(const std::string& folder, size_t bytes,
                                    const std::function<void()>& fill = nullptr) {
    return with_mounts_of_its_own([&]() -> std::string {
        const std::string size = "size=" + std::to_string(bytes);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
            return std::string("no tmpfs can be mounted: ") + strerror(errno);
        if (fill) {
            fill();
            if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return std::string("the tmpfs cannot be made read-only: ") + strerror(errno);
        }
        return "";
    });
}

// Runs `body` in a child process with a disk of its own (mount_small_disk,
// read-only once `fill` has filled it when it is given), gone with the
// child.  Returns what the body reports; "SKIP: why" where the child may not
// mount one.
inline std::string on_small_disk(const std::string& folder, size_t bytes, const std::function<std::string()>& body,
                                 const std::function<void()>& fill = nullptr) {
    bool ended_well = false;
    std::string result = in_child(
        [&]() -> std::string {
            const std::string why = mount_small_disk(folder, bytes, fill);
            return why.empty() ? body() : "SKIP: " + why;
        },
        &ended_well);
    if (!ended_well && result.rfind("SKIP: ", 0) != 0) result += "the child process ended abnormally";
    return result;
}

// A disk of ext4 in an image file of its own, which root attaches to a
// free loop device (detached once it is closed and unmounted) and mounts at
// a folder in a mount namespace this process takes for its own, so that
// the disk goes with the process.  The process must have a single thread.
class LoopDisk {
public:
    // Makes the image (mkfs.ext4 with `options`, "-I 128" for inodes without
    // birth times).  `why` says why there is none.
    LoopDisk(const std::string& image, const std::string& options) : image_(image) {
        if (geteuid() != 0) why = "only root may attach a loop device";
        else if (access("/dev/loop-control", R_OK | W_OK) != 0) why = "no /dev/loop-control";
        else if (run("truncate -s 16M '" + image + "' && mkfs.ext4 -q -F " + options + " '" + image +
                     "' >/dev/null 2>&1") != 0)
            why = "mkfs.ext4 cannot make the image (e2fsprogs)";
        else if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            why = std::string("no mount namespace of its own: ") + strerror(errno);
    }
    ~LoopDisk() {
        for (int fd : held_) ::close(fd);
    }
    // Attaches the image to a free loop device, another than any it had
    // (those stay attached while the object lives), and mounts it at
    // `folder`: "", or why not.
    std::string mount_at(const std::string& folder) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) return std::string("/dev/loop-control: ") + strerror(errno);
        std::string problem = "no free loop device";
        for (int attempt = 0; attempt < 20; attempt++) {
            const int n = ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0) break;
            device = "/dev/loop" + std::to_string(n);
            const int dev = ::open(device.c_str(), O_RDWR | O_CLOEXEC), img = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
            struct loop_config config = {};
            config.fd = (unsigned)img;
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            const bool attached = dev >= 0 && img >= 0 && ioctl(dev, LOOP_CONFIGURE, &config) == 0;
            const int e = errno;
            if (img >= 0) ::close(img);
            if (attached) {
                held_.push_back(dev);
                problem = mount(device.c_str(), folder.c_str(), "ext4", 0, nullptr) == 0
                              ? ""
                              : "ext4 cannot be mounted: " + std::string(strerror(errno));
                break;
            }
            if (dev >= 0) ::close(dev);
            problem = device + ": " + strerror(e);
            if (e != EBUSY) break;  // another process took it first: the next free one
        }
        ::close(control);
        return problem;
    }
    std::string why;
    std::string device;  // the loop device it was last attached to

private:
    std::string image_;
    std::vector<int> held_;
};

// Runs `body` in a child process with a LoopDisk of the image `image`
// (made with `options`), gone with the child.  Returns what the body
// reports; "SKIP: why" where there can be none.
inline std::string on_loop_disk(const std::string& image, const std::string& options,
                                const std::function<std::string(LoopDisk&)>& body) {
    bool ended_well = false;
    std::string result = in_child(
        [&]() -> std::string {
            LoopDisk disk(image, options);
            return disk.why.empty() ? body(disk) : "SKIP: " + disk.why;
        },
        &ended_well);
    if (!ended_well && result.rfind("SKIP: ", 0) != 0) result += "the child process ended abnormally";
    return result;
}

// Fills the disk that `filler` (a new file) is on, then frees `pages`
// pages of it (tmpfs gives files whole pages): a file then gets that much
// room and no more.  False when the disk never filled.
inline bool leave_free(const std::string& filler, size_t pages) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string chunk(page, 'f');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;) size += n;
    const bool full = errno == ENOSPC && (size_t)size >= pages * page;
    const bool freed = full && ftruncate(fd, size / (off_t)page * (off_t)page - (off_t)(pages * page)) == 0;
    ::close(fd);
    return freed;
}

// Removes everything in a folder; the folder stays.
inline void clear_folder(const std::string& dir) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path());
    for (const fs::path& name : names) fs::remove_all(name);
}

// The names in a folder and the folders below it, relative to it ("SUB/X").
inline std::vector<std::string> names_below(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.push_back(it->path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts back the host's disk calls a test replaced.
struct DiskCallsKept {
    HostDiskCalls saved = g_host_disk_calls;
    ~DiskCallsKept() { g_host_disk_calls = saved; }
    DiskCallsKept() = default;
    DiskCallsKept(const DiskCallsKept&) = delete;
    DiskCallsKept& operator=(const DiskCallsKept&) = delete;
};

// The file a descriptor of this process is open on ("" when /proc cannot say).
inline std::string fd_path(int fd) {
    char buf[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, (size_t)n) : "";
}

inline bool fd_is_folder(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a descriptor is open on a copy that a save keeps of a file it
// writes in place.
inline bool fd_is_kept_copy(int fd) { return fd_path(fd).find(".moxel-kept-") != std::string::npos; }

// What the disk held of the copies saves kept, as of each of their syncs:
// record_synced_copies, put in the place of the system's fsync, records it.
struct SyncedCopy {
    std::string path, bytes;
};
inline std::vector<SyncedCopy> g_synced_copies;
inline int record_synced_copies(int fd) {
    if (fd_is_kept_copy(fd)) {
        SyncedCopy c{fd_path(fd), ""};
        char buf[65536];
        for (ssize_t n; (n = pread(fd, buf, sizeof buf, (off_t)c.bytes.size())) > 0;) c.bytes.append(buf, (size_t)n);
        g_synced_copies.push_back(c);
    }
    return ::fsync(fd);
}

// Issues int 21h with AH:AL = ax and the given registers in this process;
// -1 when it fails (carry set), else AX.
inline int dos_call(u16 ax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0) {
    set_lo16(R.EAX, ax);
    R.EBX = ebx;
    R.ECX = ecx;
    R.EDX = edx;
    dos_int21();
    return R.CF ? -1 : (int)lo16(R.EAX);
}

// A write (40h) of `bytes` through the handle `h` of this process's DOS, as
// dos_save_here's: whether all of them were written.
inline bool dos_write_here(int h, const std::string& bytes) {
    constexpr u32 kBytesAt = 0x100000;
    guest_write_bytes(kBytesAt, bytes.data(), bytes.size());
    return dos_call(0x4000, (u32)h, (u32)bytes.size(), kBytesAt) == (int)bytes.size();
}

// The game's save of `dos` ("C:\\MOXEL.SET") through this process's DOS as
// it is, its other handles left open: 3Ch, one 40h of `bytes`, and 3Eh when
// `close`.  The handle (open when not `close`), or -1 when the create or
// the close failed.
inline int dos_save_next(const std::string& dos, const std::string& bytes, bool close) {
    constexpr u32 kPathAt = 0x50000;
    guest_write_bytes(kPathAt, dos.c_str(), dos.size() + 1);
    const int h = dos_call(0x3C00, 0, 0, kPathAt);
    if (h < 0) return -1;
    if (!bytes.empty()) dos_write_here(h, bytes);
    if (!close) return h;
    return dos_call(0x3E00, (u32)h) < 0 ? -1 : h;
}

// The same in the user folder `user`, in this process, which it gives a
// guest memory when it has none and whose DOS and file layers it takes
// over (a child's, as a rule).
inline int dos_save_here(const std::string& user, const std::string& dos, const std::string& bytes, bool close) {
    if (!M) M = (u8*)calloc(1, GUEST_MEM_ALLOC);
    vfs_set_user_dir(user.c_str());
    dos_init();
    return dos_save_next(dos, bytes, close);
}

// The copies that saves in place keep in the user folder `user`, by their
// paths (".moxel-kept-"), and those set aside (".moxel-old-").
inline std::vector<std::string> copies_in(const std::string& user, const char* tag = ".moxel-kept-") {
    std::vector<std::string> copies;
    for (const std::string& n : names_below(user))
        if (n.find(tag) != std::string::npos) copies.push_back(user + "/" + n);
    return copies;
}

// The names of a folder in the order in which reading it gives them.
inline std::vector<std::string> names_as_read(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Renames an entry (a kept copy, say) under other names of its form (its
// last six letters or digits changed) until reading its folder gives it
// before the entry `then` in the same folder: its path then, "" when that
// never came.
inline std::string read_before(const std::string& copy, const std::string& then) {
    const std::string folder = copy.substr(0, copy.rfind('/')), other = then.substr(then.rfind('/') + 1);
    std::string at = copy;
    for (int attempt = 0; attempt < 200; attempt++) {
        const std::vector<std::string> names = names_as_read(folder);
        const auto mine = std::find(names.begin(), names.end(), at.substr(at.rfind('/') + 1));
        if (mine < std::find(names.begin(), names.end(), other)) return at;
        char suffix[8];
        snprintf(suffix, sizeof suffix, "R%05d", attempt);
        const std::string next = at.substr(0, at.size() - 6) + suffix;
        if (rename(at.c_str(), next.c_str()) != 0) return "";
        at = next;
    }
    return "";
}

// The log goes to the file `path` while the object lives (where another
// process may watch it: wait_for_text); the log as it was is put back after.
class LogToFile {
public:
    explicit LogToFile(const std::string& path) : saved_(g_logfile), file_(fopen(path.c_str(), "w")) {
        if (file_) g_logfile = file_;
    }
    ~LogToFile() {
        g_logfile = saved_;
        if (file_) fclose(file_);
    }
    LogToFile(const LogToFile&) = delete;
    LogToFile& operator=(const LogToFile&) = delete;

private:
    FILE* saved_;
    FILE* file_;
};

// Waits until the file `path` holds `text`, for at most `ms` milliseconds:
// whether it came.
inline bool wait_for_text(const std::string& path, const std::string& text, int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
        if (read_file(path).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// A child process of a test's that works in two parts: `begin`, once which
// the object is made (the parent goes on), then `rest`, given the end of a
// pipe that reads as the word to go on (end of file, once go() closed its
// other end).  A part that returns false ends the child with 1.
class TwoPartChild {
public:
    TwoPartChild(const std::function<bool()>& begin, const std::function<bool(int go)>& rest) {
        int ready[2];
        if (pipe(ready) != 0) return;
        if (pipe(go_) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        fflush(nullptr);
        child_ = fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(go_[1]);
            const char b = 1;
            if (!begin() || ::write(ready[1], &b, 1) != 1) _exit(1);
            _exit(rest(go_[0]) ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go_[0]);
        go_[0] = -1;
        char b;
        begun_ = child_ > 0 && ::read(ready[0], &b, 1) == 1;
        ::close(ready[0]);
    }
    ~TwoPartChild() { ended(); }
    // Whether its first part was done.
    bool begun() const { return begun_; }
    // Tells it to go on.
    void go() {
        if (go_[1] >= 0) ::close(go_[1]);
        go_[1] = -1;
    }
    // Lets it go and waits for it to end: whether both parts were done.
    bool ended() {
        go();
        if (child_ > 0) {
            waitpid(child_, &status_, 0);
            child_ = 0;
        }
        return begun_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }
    TwoPartChild(const TwoPartChild&) = delete;
    TwoPartChild& operator=(const TwoPartChild&) = delete;

private:
    pid_t child_ = 0;
    int go_[2] = {-1, -1};
    int status_ = -1;
    bool begun_ = false;
};

// Another program's save of `dos` ("C:\\MOXEL.SET") in the user folder
// `user`, under way in a child process: it writes the first `first` bytes
// of `bytes`, then, once `until` returns true (by default once it is told
// to, go()), the rest, and closes the file.  `before` runs in the child
// first (to become another user, say); `until` may do more meanwhile.  The
// object lets it go and waits for it at the end of its life.
class SaveUnderWay {
public:
    SaveUnderWay(const std::string& user, const std::string& dos, const std::string& bytes, size_t first,
                 const std::function<bool()>& until = nullptr, const std::function<bool()>& before = nullptr)
        : child_(
              [&] {
                  if (before && !before()) return false;
                  handle_ = dos_save_here(user, dos, bytes.substr(0, first), false);
                  return handle_ >= 0;
              },
              [&](int go) {
                  char b;
                  if (until ? !until() : ::read(go, &b, 1) < 0) return false;
                  return dos_write_here(handle_, bytes.substr(first)) && dos_call(0x3E00, (u32)handle_) >= 0;
              }) {}
    // Whether it began: its first bytes are written.
    bool begun() const { return child_.begun(); }
    // Tells it to go on.
    void go() { child_.go(); }
    // Lets it go and waits for it to end: whether its save was whole.
    bool whole() { return child_.ended(); }

private:
    int handle_ = -1;  // the child's
    TwoPartChild child_;
};

// How long `steps` took, in milliseconds.
inline long long ms_taken(const std::function<void()>& steps) {
    const auto began = std::chrono::steady_clock::now();
    steps();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
}

// Another program that writes files, as a save in place holds its file: a
// child process that holds a lock on each whole file (on the open file, as
// the program's saves hold theirs), one after another, each for its
// milliseconds from when it is taken (the next taken before the one before
// is let go), or, for a time below 0, until end().  Made once it holds the
// first.
using HeldSteps = std::vector<std::pair<std::string, int>>;  // a file, and for how many ms
class FileHeldElsewhere {
public:
    explicit FileHeldElsewhere(const std::string& path) : FileHeldElsewhere(HeldSteps{{path, -1}}) {}
    explicit FileHeldElsewhere(const HeldSteps& steps)
        : child_([&] { return !steps.empty() && hold(steps[0].first); },
                 [&](int go) {
                     for (size_t i = 0; i < steps.size(); i++) {
                         const int before = held_;
                         if (i > 0 && !hold(steps[i].first)) return false;
                         if (i > 0) ::close(before);
                         char b;
                         if (steps[i].second >= 0)
                             std::this_thread::sleep_for(std::chrono::milliseconds(steps[i].second));
                         else (void)!::read(go, &b, 1);
                     }
                     return true;
                 }) {}
    // Whether it holds (or held) the first file.
    bool held() const { return child_.begun(); }
    // Lets go of a file held until now, and waits for the process to let go
    // of the last: whether it held them all.
    bool end() { return child_.ended(); }

private:
    // In the child: holds the file at `path` (held_).
    bool hold(const std::string& path) {
        held_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock l = {};
        l.l_type = F_WRLCK;
        return held_ >= 0 && fcntl(held_, F_OFD_SETLK, &l) == 0;
    }
    int held_ = -1;  // the child's
    TwoPartChild child_;
};

// The log of a process, kept, that asks the program to end (as a quit
// does) as soon as a save says it waits for another program (or the line
// holds `waits`).
class QuitWhenASaveWaits {
public:
    explicit QuitWhenASaveWaits(const char* waits = "the save waits for it") : waits_(waits), saved_(g_logfile) {
        cookie_io_functions_t io = {};
        io.write = [](void* self, const char* bytes, size_t n) -> ssize_t {
            QuitWhenASaveWaits& quit = *(QuitWhenASaveWaits*)self;
            quit.text_.append(bytes, n);
            if (quit.text_.find(quit.waits_) != std::string::npos) host_request_quit();
            return (ssize_t)n;
        };
        file_ = fopencookie(this, "w", io);
        if (file_) g_logfile = file_;
    }
    ~QuitWhenASaveWaits() {
        g_logfile = saved_;
        if (file_) fclose(file_);
    }
    std::string text() {
        if (file_) fflush(file_);
        return text_;
    }
    QuitWhenASaveWaits(const QuitWhenASaveWaits&) = delete;
    QuitWhenASaveWaits& operator=(const QuitWhenASaveWaits&) = delete;

private:
    const char* waits_;
    FILE* saved_;
    FILE* file_ = nullptr;
    std::string text_;
};

// A folder of a test's own below which this process and the user nobody
// (as_non_root) may both make files and reach them, removed with everything
// in it at the end of its life: in the tests' folder, and as root given to
// nobody.  Empty, with `why`, where there is none.
struct NobodysFolder {
    std::string path, why;
    NobodysFolder() {
        path = make_temp_dir("nobody");
        if (path.empty()) {
            why = "no folder can be made in " + tests_folder();
            return;
        }
        if (geteuid() != 0) return;
        const bool given = chown(path.c_str(), kNobody, kNobody) == 0 && chmod(path.c_str(), 0755) == 0;
        const std::string reached = !given ? "no" : in_child([&] {
            return become_nobody() && access(path.c_str(), W_OK | X_OK) == 0 ? std::string("yes") : std::string("no");
        });
        if (reached == "yes") return;
        std::error_code ec;
        fs::remove_all(path, ec);
        path.clear();
        why = "the user nobody cannot reach a folder made in " + tests_folder();
    }
    ~NobodysFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    NobodysFolder(const NobodysFolder&) = delete;
    NobodysFolder& operator=(const NobodysFolder&) = delete;
};

// What the user is told of where the old content is in a whole copy set
// aside, of `length` bytes, up to the command's quoted path: the command
// writes it to "<name>.old" (run_told_command runs it).
inline std::string old_content_hint(size_t length, const std::string& name) {
    const std::string n = std::to_string(length);
    return " The file that was there before is its last " + n + " bytes; this command writes them to " + name +
           ".old in the folder where it is run: tail -c " + n + " ";
}

// Runs a command the user was told in `folder` (its $0), as it may be
// pasted into sh (Debian's is dash) and into bash: `ready` before each run,
// then what `made` tells of what it did, for sh and for bash.
inline std::vector<std::string> run_in_shells(const std::string& command, const std::string& folder,
                                              const std::function<void()>& ready,
                                              const std::function<std::string()>& made) {
    std::vector<std::string> got;
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        ready();
        const bool ran = run_tool({shell, "-c", "cd \"$0\" && " + command, folder}, true);
        got.push_back(ran ? made() : std::string(shell) + " failed");
    }
    return got;
}

// The command at the end of what the user was told ("tail -c ..." up to
// the line's end), run in `folder` with sh and with bash: what it wrote to
// `name`.old there, the same with both, which it then removes ("" when
// there is no command, or it failed or wrote something else in either).
inline std::string run_told_command(const std::string& told, const std::string& folder, const std::string& name) {
    const size_t at = told.rfind("tail -c ");
    if (at == std::string::npos) return "";
    const std::string command = told.substr(at, told.find('\n', at) - at);
    const std::string out = folder + "/" + name + ".old";
    const std::vector<std::string> got = run_in_shells(command, folder, [&] { unlink(out.c_str()); }, [&] {
        const std::string wrote = read_file(out);
        unlink(out.c_str());
        return wrote;
    });
    return got[0] == got[1] ? got[0] : "";
}

// The command that makes a read-only file writable in what the user was
// told ("chmod u+w " up to the ")" closing it), run with sh and with bash,
// each on `file` made read-only again: "" when each made it writable for
// its owner, else what went wrong.  The file is left read-only (0444).
inline std::string told_chmod_fails(const std::string& told, const std::string& file) {
    const size_t at = told.find("chmod u+w "), end = told.rfind(')');
    if (at == std::string::npos || end == std::string::npos || end < at) return "no chmod told: " + told;
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::vector<std::string> got = run_in_shells(
        told.substr(at, end - at), folder, [&] { chmod(file.c_str(), 0444); }, [&] {
            struct stat st;
            return stat(file.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) ? std::string("writable")
                                                                           : std::string("read-only");
        });
    chmod(file.c_str(), 0444);
    return got == std::vector<std::string>(2, "writable") ? "" : "sh: " + got[0] + ", bash: " + got[1];
}

// What a start makes of the copy of the old content that a save written in
// place kept, once that save was cut short (2,000 of its 4,824 bytes
// written, then the process killed, unless said otherwise), for a file
// "MOXEL.SET" with a second name "OTHER.SET" in a user folder whose name
// holds a line break, quotes, a tab and a byte that is no text (what is said
// must escape them, and its commands, run with sh and with bash, quote
// them).  The copy is put back only when it is this user's, unchanged and
// of the file that is there; else nothing is written, and the copy is set
// aside under a name no start takes and named once on standard error, a
// whole one with the command that gets its old content out.
enum KilledSave {
    KILLED,             // put back
    ZOMBIE,             // the killed save's process id still taken (a zombie) at the start: put back
    LIVE,               // a save under way in another process, whole a moment later: the start waits for it
    GONE,               // the file and its second name deleted since
    NEW_FILE_AT_NAME,   // a new file at the name since (on ext4 often with the old one's inode number)
    MOVED,              // the copy moved into another user folder, which has a file of that name
    DAMAGED,            // a byte of the copy changed after it was whole
    CUT,                // the copy cut short after it was whole
    UNFINISHED,         // killed while the copy was made: the file not touched, the copy removed
    BEFORE_EMPTYING,    // killed once the copy was whole, before the file was emptied
    CRASH_AFTER_WHOLE,  // a whole save, then the copy back as the disk last held it
    RELATIVE,           // saved with the user folder given relatively, started from another folder
    OTHER_USERS_COPY,   // (root) a copy another user made in a shared user folder
    // (root) root's copy in a shared user folder, at another user's start:
    // set aside; that user's whole save after it stays at root's next start
    OTHER_USERS_START,
    HELD_A_WHILE,       // the copy held a moment by another process (another start): waited for, put back
    HELD_TOO_LONG,      // the copy still held when the start gives up waiting: the start refused, nothing touched
    OWN_UNREADABLE,     // (not root) the user's own copy made unreadable
    // (root) as OTHER_USERS_START in a folder where only a file's owner may
    // rename it: the copy stays, the other user's save is refused, root's
    // next start puts the old file back
    OTHER_USERS_STICKY,
};

// Runs each case with `start` (the program's start on a user folder, which
// says what it refuses on standard error: whether it went on) below
// `folder` (NobodysFolder) and returns what went wrong, a line each.  The
// cases of two users run only as root.
inline std::string killed_save_cases(const std::function<bool(const std::string&)>& start,
                                     const std::string& folder) {
    const std::string kOldSave = pattern_bytes(1000, 4), kNewSave = pattern_bytes(4824, 3);
    const std::string kCut = kNewSave.substr(0, 2000), kTheirs = "the other folder's own file";
    const std::string kUsersOwn = "the user's own file";
    const std::string kUser = "user\n'1'\t\xff";
    enum Left { OLD, CUT_SHORT, NEW, THEIRS, USERS_OWN, NONE };
    enum Copy { REMOVED, SET_ASIDE, LEFT_ALONE };
    struct Case {
        KilledSave what;
        Left file;             // what the file holds after the start
        Copy copy;
        const char* problem;   // said with the copy set aside
        bool file_named;       // said as the file's ("The file ... cannot be put back: <problem>"), else as the copy's
    };
    const char* const kUnopened = "it cannot be opened (Permission denied)";
    const Case cases[] = {
        {KILLED, OLD, REMOVED, "", false},
        {ZOMBIE, OLD, REMOVED, "", false},
        {LIVE, NEW, REMOVED, "", false},
        {GONE, NONE, SET_ASIDE, "the file is gone", true},
        {NEW_FILE_AT_NAME, USERS_OWN, SET_ASIDE, "another file has its place now", true},
        {MOVED, THEIRS, SET_ASIDE, "another file has its place now", true},
        {DAMAGED, CUT_SHORT, SET_ASIDE, "it is damaged", false},
        {CUT, CUT_SHORT, SET_ASIDE, "it is damaged", false},
        {UNFINISHED, OLD, REMOVED, "", false},
        {BEFORE_EMPTYING, OLD, REMOVED, "", false},
        {CRASH_AFTER_WHOLE, NEW, REMOVED, "", false},
        {RELATIVE, OLD, REMOVED, "", false},
        {OTHER_USERS_COPY, CUT_SHORT, SET_ASIDE, "it belongs to another user", false},
        {OTHER_USERS_START, CUT_SHORT, SET_ASIDE, kUnopened, false},
        {HELD_A_WHILE, OLD, REMOVED, "", false},
        {HELD_TOO_LONG, CUT_SHORT, LEFT_ALONE, "", false},
        {OWN_UNREADABLE, CUT_SHORT, SET_ASIDE, kUnopened, false},
        {OTHER_USERS_STICKY, CUT_SHORT, LEFT_ALONE, kUnopened, false},
    };
    const bool root = geteuid() == 0;
    Failures f;
    for (const Case& c : cases) {
        const bool shared = c.what == OTHER_USERS_COPY || c.what == OTHER_USERS_START || c.what == OTHER_USERS_STICKY;
        if (shared != root && (shared || c.what == OWN_UNREADABLE)) continue;  // as root only, or as another only
        const std::string name = "case " + std::to_string(c.what) + ": ";
        TempDir dir("killed-save", folder);
        const std::string user = dir / kUser, file = user + "/MOXEL.SET", other = user + "/OTHER.SET";
        fs::create_directories(user);
        write_file(file, kOldSave);
        ::link(file.c_str(), other.c_str());
        if (shared) {
            // A user folder both may write in, and a file of root's that
            // the other may write (in place: it is another user's).
            chmod(dir.path.c_str(), 0755);
            chmod(user.c_str(), c.what == OTHER_USERS_STICKY ? 01777 : 0777);
            chmod(file.c_str(), 0666);
            if (c.what == OTHER_USERS_COPY) unlink(other.c_str());
        }
        const std::string dos = "C:\\MOXEL.SET";
        // The save, killed after its first 2,000 bytes.
        auto cut_save = [&] { dos_save_here(user, dos, kCut, false); };
        // As the user nobody, in a child: "" when `body` held.
        auto as_nobody = [&](const std::function<std::string()>& body) {
            return in_child([&] {
                if (!become_nobody()) return std::string("cannot become nobody");
                const std::string report = body();
                fflush(nullptr);
                return report;
            });
        };
        pid_t zombie = 0, holder = 0;
        int go[2] = {-1, -1}, ready[2] = {-1, -1};
        if (c.what == ZOMBIE) {
            fflush(nullptr);
            zombie = fork();
            if (zombie == 0) {
                cut_save();
                kill(getpid(), SIGKILL);
            }
            siginfo_t info;
            waitid(P_PID, (id_t)zombie, &info, WEXITED | WNOWAIT);  // dead, not reaped: its id stays taken
        } else if (c.what == LIVE) {
            // The save, whole a moment after the start began to wait.
            if (pipe(ready) != 0) return "no pipe";
            fflush(nullptr);
            holder = fork();
            if (holder == 0) {
                ::close(ready[0]);
                int h = dos_save_here(user, dos, kNewSave, false);
                char b = 1;
                if (::write(ready[1], &b, 1) != 1) _exit(1);
                usleep(200000);
                _exit(dos_call(0x3E00, (u32)h) < 0 ? 1 : 0);
            }
            // Only the child writes: a child that ends first ends the read.
            ::close(ready[1]);
            ready[1] = -1;
        } else if (c.what == UNFINISHED || c.what == BEFORE_EMPTYING) {
            killed_after([&] {
                // Killed at the copy's first sync, or at the user folder's
                // once the copy is whole.
                g_host_disk_calls.fsync =
                    c.what == UNFINISHED
                        ? +[](int fd) { return fd_is_kept_copy(fd) ? kill(getpid(), SIGKILL) : ::fsync(fd); }
                        : +[](int fd) { return fd_is_folder(fd) ? kill(getpid(), SIGKILL) : ::fsync(fd); };
                dos_save_here(user, dos, kNewSave, false);
            });
        } else if (c.what == CRASH_AFTER_WHOLE) {
            const std::string synced = in_child([&] {
                g_host_disk_calls.fsync = record_synced_copies;
                if (dos_save_here(user, dos, kNewSave, true) < 0 || g_synced_copies.empty()) return std::string();
                return g_synced_copies.back().path + '\n' + g_synced_copies.back().bytes;
            });
            // The copy's path has a line break: the bytes follow its second.
            const size_t end = synced.find('\n', synced.find('\n') + 1);
            f.check(end != std::string::npos && !exists(synced.substr(0, end)),
                    name + "the whole save removed its copy");
            if (end != std::string::npos) {
                write_file(synced.substr(0, end), synced.substr(end + 1));
                chmod(synced.substr(0, end).c_str(), 0600);
            }
        } else if (c.what == RELATIVE) {
            killed_after([&] {
                if (chdir(dir.path.c_str()) == 0) dos_save_here(kUser, dos, kCut, false);
            });
        } else if (c.what == OTHER_USERS_COPY) {
            killed_after([&] {
                if (become_nobody()) cut_save();
            });
        } else {
            killed_after(cut_save);
        }
        std::vector<std::string> copies;
        if (c.what == LIVE) {
            char b;
            if (::read(ready[0], &b, 1) != 1) f.check(false, name + "the live save did not begin");
        }
        for (const std::string& n : names_below(user))
            if (n.find(".moxel-kept-") != std::string::npos) copies.push_back(user + "/" + n);
        if (copies.size() != 1u) {
            f.check(false, name + "the save left " + std::to_string(copies.size()) + " copies");
            continue;
        }
        std::string copy = copies[0];
        const std::string kept = read_file(copy);
        std::string start_in = user, shown = file;
        if (c.what == HELD_A_WHILE || c.what == HELD_TOO_LONG) {
            // Another process takes the copy's lock, as a start putting it
            // back does, and holds it a moment, or until it is told to let
            // go (or this process is gone).
            if (pipe(go) != 0 || pipe(ready) != 0) return "no pipe";
            fflush(nullptr);
            holder = fork();
            if (holder == 0) {
                ::close(go[1]);
                ::close(ready[0]);
                const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
                struct flock l = {};
                l.l_type = F_WRLCK;
                char b = 1;
                if (fd < 0 || fcntl(fd, F_OFD_SETLK, &l) != 0 || ::write(ready[1], &b, 1) != 1) _exit(1);
                if (c.what == HELD_A_WHILE) usleep(300000);
                else if (::read(go[0], &b, 1) < 0) _exit(1);
                _exit(0);
            }
            ::close(go[0]);
            ::close(ready[1]);
            go[0] = ready[1] = -1;
            char b;
            f.check(::read(ready[0], &b, 1) == 1, name + "the copy is held");
            if (c.what == HELD_TOO_LONG) g_host_disk_calls.held_copy_wait_ms = 200;
        } else if (c.what == GONE || c.what == NEW_FILE_AT_NAME) {
            struct stat st;
            stat(file.c_str(), &st);
            unlink(file.c_str());
            unlink(other.c_str());
            if (c.what == NEW_FILE_AT_NAME) {
                // The user's own file at the name; the file system is given
                // the chance to hand it the freed inode number.
                std::vector<std::string> misses;
                for (int i = 0; i < 20; i++) {
                    const std::string made = user + "/made" + std::to_string(i);
                    write_file(made, kUsersOwn);
                    struct stat m;
                    if (stat(made.c_str(), &m) == 0 && m.st_ino == st.st_ino) {
                        rename(made.c_str(), file.c_str());
                        break;
                    }
                    misses.push_back(made);
                }
                for (const std::string& m : misses) unlink(m.c_str());
                if (!exists(file)) write_file(file, kUsersOwn);
            }
        } else if (c.what == MOVED) {
            start_in = dir / "elsewhere";
            shown = start_in + "/MOXEL.SET";
            write_file(shown, kTheirs);
            ::link(shown.c_str(), (start_in + "/OTHER.SET").c_str());
            const std::string moved = start_in + copy.substr(copy.rfind('/'));
            rename(copy.c_str(), moved.c_str());
            copy = moved;
        } else if (c.what == DAMAGED) {
            std::string bytes = kept;
            bytes[bytes.size() - 100] ^= 1;
            write_file(copy, bytes);
        } else if (c.what == CUT) {
            truncate(copy.c_str(), (off_t)kept.size() - 10);
        } else if (c.what == OWN_UNREADABLE) {
            chmod(copy.c_str(), 0);
        }

        const std::string altered = c.what == OWN_UNREADABLE ? kept : read_file(copy);
        Said said;
        bool went_on = true;
        if (c.what == OTHER_USERS_START || c.what == OTHER_USERS_STICKY) {
            const std::string report = as_nobody([&] { return start(start_in) ? "" : std::string("refused"); });
            f.check(report.empty(), name + "the other user's start: " + report);
        } else {
            went_on = start(start_in);
        }
        g_host_disk_calls.held_copy_wait_ms = 10000;
        f.check(went_on == (c.what != HELD_TOO_LONG), name + (went_on ? "the start went on" : "the start refused"));
        if (zombie) waitpid(zombie, nullptr, 0);
        if (holder) {
            if (go[1] >= 0) ::close(go[1]);  // lets go
            int status = 0;
            waitpid(holder, &status, 0);
            f.check(WIFEXITED(status) && WEXITSTATUS(status) == 0, name + "the other process ended well");
            for (int fd : {ready[0], ready[1]})
                if (fd >= 0) ::close(fd);
        }

        // The file, under both names where it has them.
        const std::string expected = c.file == OLD         ? kOldSave
                                     : c.file == CUT_SHORT ? kCut
                                     : c.file == NEW       ? kNewSave
                                     : c.file == THEIRS    ? kTheirs
                                     : c.file == USERS_OWN ? kUsersOwn
                                                           : "";
        if (c.file == NONE) f.check(!exists(file), name + "no file made");
        else
            f.check(read_file(shown) == expected,
                    name + "the file holds " + std::to_string(read_file(shown).size()) + " bytes");
        if (c.what == MOVED) f.check(read_file(file) == kCut, name + "the first user folder's file untouched");
        if (c.what == KILLED || c.what == ZOMBIE || c.what == BEFORE_EMPTYING || c.what == HELD_A_WHILE)
            f.check(read_file(other) == kOldSave, name + "the second name sees the old content");
        // The copy, and what is said.
        std::vector<std::string> left;
        for (const std::string& n : names_below(start_in))
            if (n.find(".moxel-kept-") != std::string::npos || n.find(".moxel-old-") != std::string::npos)
                left.push_back(start_in + "/" + n);
        std::string told;
        const std::string of = c.what == OTHER_USERS_START || c.what == OTHER_USERS_STICKY || c.what == OWN_UNREADABLE
                                   ? "a file named MOXEL.SET"
                                   : "the file C:\\MOXEL.SET";
        if (c.copy == REMOVED) {
            f.check(left.empty(), name + "the copy removed (" + std::to_string(left.size()) + " left)");
        } else if (c.copy == LEFT_ALONE) {
            f.check(left.size() == 1 && left[0] == copy && read_file(copy) == kept, name + "the copy left alone");
            if (c.what == HELD_TOO_LONG)
                told = "moxel64: The file C:\\MOXEL.SET (" + host_printable(file.c_str()) +
                       ") is being saved by another program, or put back by another start of this one: the copy of "
                       "its old content, " + host_printable(copy.c_str()) +
                       ", is still in use after 0.2 seconds. The game does not start while the file may be cut "
                       "short; start it again once the other program has ended.\n";
            else
                told = "moxel64: A copy that a killed save kept of " + of + ", " + host_printable(copy.c_str()) +
                       ", is not put back: " + c.problem + ". It stays where it is, as it cannot be set aside "
                       "(Operation not permitted).\n";
        } else {
            // Under its new name, with all it held; a whole one of this
            // user's marked as set aside.
            const bool aside = left.size() == 1 && left[0].find(".moxel-old-") != std::string::npos;
            if (aside && c.what == OWN_UNREADABLE) chmod(left[0].c_str(), 0600);
            const std::string now = aside ? read_file(left[0]) : "";
            f.check(aside && now.size() == altered.size() &&
                        (c.what == DAMAGED || c.what == CUT || now.find(kOldSave) != std::string::npos),
                    name + "the copy set aside with what it held");
            if (!aside) continue;
            const bool whole = c.file_named || c.what == OTHER_USERS_COPY;
            f.check(now.rfind(c.file_named ? "moxel64 left copy 3\n" : "moxel64 kept copy 3\n", 0) == 0 ||
                        c.what == OTHER_USERS_START || c.what == OWN_UNREADABLE,
                    name + "the set-aside copy's first line: " + now.substr(0, now.find('\n')));
            told = c.file_named ? "moxel64: The file C:\\MOXEL.SET (" + host_printable(shown.c_str()) +
                                      ") was being saved when the program was killed, and the file that was there "
                                      "before cannot be put back: " + c.problem + ". A copy of it is kept in " +
                                      host_printable(left[0].c_str()) + "."
                                : "moxel64: A copy that a killed save kept of " + of + ", " +
                                      host_printable(copy.c_str()) + ", is not put back: " + c.problem +
                                      ". It is kept in " + host_printable(left[0].c_str()) + ".";
            if (whole) {
                // Then the command, on the same line, the copy's path in it
                // quoted for the shell: run, it gets the old file out.
                told += old_content_hint(1000, "MOXEL.SET");
                const std::string err = said.err();
                const std::string tail = " > MOXEL.SET.old\n";
                f.check(err.size() > told.size() + tail.size() && err.compare(0, told.size(), told) == 0 &&
                            err.compare(err.size() - tail.size(), tail.size(), tail) == 0 &&
                            count_of(err, "\n") == 1,
                        name + "said: " + err);
                f.check(run_told_command(err, dir.path, "MOXEL.SET") == kOldSave,
                        name + "the command told gets the old file out");
                // And the README's, for any copy: its fifth line is the length.
                const char* had = getenv("COPY");
                const std::string before = had ? had : "";
                setenv("COPY", left[0].c_str(), 1);
                f.check(run_told_command("tail -c \"$(sed -n 5p \"$COPY\")\" \"$COPY\" > MOXEL.SET.old", dir.path,
                                         "MOXEL.SET") == kOldSave,
                        name + "the README's command gets the old file out");
                if (had) setenv("COPY", before.c_str(), 1);
                else unsetenv("COPY");
                told = err;
            } else {
                told += "\n";
            }
        }
        f.check(said.err() == told, name + "said: " + said.err());
        if (c.what == KILLED)
            f.check(said.log_count(host_printable(("(" + file + ") was being saved when the program was killed: the "
                                                    "file that was there before is put back").c_str())) == 1,
                    name + "logged: " + said.log());
        if (c.what == HELD_TOO_LONG) {
            // Once it is let go, the next start puts the file back.
            f.check(start(start_in) && read_file(file) == kOldSave, name + "put back once let go");
        } else if (c.what == OTHER_USERS_START || c.what == OTHER_USERS_STICKY) {
            // The other user saves the file whole (refused where root's copy
            // stays), and root's next start leaves what that save made.
            Said later;
            const bool sticky = c.what == OTHER_USERS_STICKY;
            const std::string report = as_nobody([&] {
                const bool saved = dos_save_here(user, dos, kNewSave, true) >= 0;
                return saved != sticky ? std::string("") : std::string(saved ? "saved" : "refused");
            });
            f.check(report.empty(), name + "the other user's save: " + report);
            f.check(read_file(file) == (sticky ? kCut : kNewSave), name + "the other user's save made the file");
            f.check(start(start_in) && read_file(file) == (sticky ? kOldSave : kNewSave),
                    name + "root's start then: " + std::to_string(read_file(file).size()) + " bytes");
            const std::string refused = "moxel64: The file C:\\MOXEL.SET (" + host_printable(file.c_str()) +
                                        ") could not be saved: Operation not permitted. The file that was there "
                                        "before is kept. It can only be written over where it is, and a copy of it "
                                        "that a killed save kept, " + host_printable(copy.c_str()) +
                                        ", which this user may neither open nor set aside, could then be put back "
                                        "over the new save at a later start of its owner's. Have its owner start "
                                        "the program, or remove the copy, then save again.\n";
            f.check(later.err() == (sticky ? refused : ""), name + "said after: " + later.err());
        }
    }
    return f.text;
}

}  // namespace dostest

// A guest with a game folder and a user folder mapped to the drives, and
// DOS initialised.  Registers are set per call through int21().
class DosTest : public GuestTest {
protected:
    dostest::TempDir game_, user_, cd_;

    void SetUp() override {
        GuestTest::SetUp();
        vfs_reset();
        ASSERT_TRUE(vfs_set_game_dir(game_.path.c_str()));
        ASSERT_TRUE(vfs_set_user_dir(user_.path.c_str()));
        dos_init();
        g_dos.dta = 0x2080;
    }
    void TearDown() override {
        dos_close_all();
        vfs_reset();
        GuestTest::TearDown();
    }

    // Issues int 21h with AH:AL = ax and the given registers.
    void int21(u16 ax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0) { dostest::dos_call(ax, ebx, ecx, edx); }
    // Puts a path at a scratch address and issues int 21h with DS:EDX on it.
    void int21_path(u16 ax, const std::string& path, u32 ecx = 0, u32 ebx = 0) {
        put_string(kPath, path);
        int21(ax, ebx, ecx, kPath);
    }
    // Opens a file (3Dh) and returns the handle, or -1 with AX holding the error.
    int open(const std::string& path, u8 access = 0) {
        int21_path((u16)(0x3D00 | access), path);
        return R.CF ? -1 : (int)lo16(R.EAX);
    }
    int create(const std::string& path) {
        int21_path(0x3C00, path);
        return R.CF ? -1 : (int)lo16(R.EAX);
    }
    // Reads through 3Fh into guest memory at addr; returns EAX.
    u32 read(int h, u32 addr, u32 count) {
        int21(0x3F00, (u32)h, count, addr);
        EXPECT_EQ(R.CF, 0);
        return R.EAX;
    }
    u32 write(int h, const std::string& bytes, u32 addr = kBuf) {
        put_bytes(addr, std::vector<u8>(bytes.begin(), bytes.end()));
        int21(0x4000, (u32)h, (u32)bytes.size(), addr);
        return R.EAX;
    }
    void close(int h) { int21(0x3E00, (u32)h); }
    // Makes a CD image of the given files with genisoimage and mounts it.
    void mount_cd(const std::map<std::string, std::string>& files) {
        for (const auto& [name, data] : files) dostest::write_file(cd_ / ("src/" + name), data);
        ASSERT_TRUE(dostest::make_iso("genisoimage", cd_ / "src", cd_ / "cd.iso"));
        ASSERT_TRUE(vfs_mount_cd((cd_ / "cd.iso").c_str()));
    }
    std::string guest_text(u32 addr, size_t n) {
        auto v = get_bytes(addr, n);
        return std::string(v.begin(), v.end());
    }

    static constexpr u32 kPath = 0x50000;
    static constexpr u32 kBuf = 0x100000;
};
