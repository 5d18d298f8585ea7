// Helpers for the file layer and DOS tests: temporary folders, packs in the
// "MXLPAK01" format, ISO 9660 images made by Debian's tools, and a fixture
// with a game folder and a user folder mapped to the DOS drives.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "guest_fixture.h"
#include "tests/test_files.h"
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
// no trailing dot).  Empty when isoinfo cannot list it.
struct IsoListing {
    std::set<std::string> files, dirs;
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
        if (name_at == std::string::npos || l[0] != '-') continue;
        std::string name = l.substr(name_at + 3);
        name = name.substr(0, name.find(';'));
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
        close(report[0]);
        const std::string result = body();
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
        steps();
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

// Runs `body` as a user other than root, who is refused what file
// permissions refuse: in this process when it is no root's, else in a child
// process that gives the folders (and everything in them) to the user
// "nobody" (65534) and takes that user's identity.  Returns what the body
// reports ("" when everything held); "SKIP: why" when the child could not
// become that user.
inline std::string as_non_root(const std::vector<std::string>& folders, const std::function<std::string()>& body) {
    if (geteuid() != 0) return body();
    constexpr uid_t kNobody = 65534;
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
            if (why.empty() && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                why = "SKIP: cannot become the user nobody";
            if (why.empty() && geteuid() == 0) why = "SKIP: still root";
            return why.empty() ? body() : why;
        },
        &ended_well);
    if (!ended_well && result.rfind("SKIP: ", 0) != 0) result += "the child process ended abnormally";
    return result;
}

// Mounts a file system of `bytes` bytes (tmpfs) at `folder` in a mount
// namespace that this process takes for its own (so that the disk is gone
// with the process), on which a write past the end fails as on a full disk
// (ENOSPC).  Returns "", or why it could not (no root, or no namespaces).
inline std::string mount_small_disk(const std::string& folder, size_t bytes) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + strerror(errno);
    const std::string size = "size=" + std::to_string(bytes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
        return std::string("no tmpfs can be mounted: ") + strerror(errno);
    return "";
}

// Runs `body` in a child process with a disk of its own (mount_small_disk),
// gone with the child.  Returns what the body reports; "SKIP: why" where the
// child may not mount one.
inline std::string on_small_disk(const std::string& folder, size_t bytes, const std::function<std::string()>& body) {
    bool ended_well = false;
    std::string result = in_child(
        [&]() -> std::string {
            const std::string why = mount_small_disk(folder, bytes);
            return why.empty() ? body() : "SKIP: " + why;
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
    void int21(u16 ax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0) {
        set_lo16(R.EAX, ax);
        R.EBX = ebx;
        R.ECX = ecx;
        R.EDX = edx;
        dos_int21();
    }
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
