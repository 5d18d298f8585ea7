// Replacing a file whole: the new content goes to a temporary file beside
// it, which is renamed over the file once it is complete and on the disk.
// The temporary's name carries the process id, and the process holds it
// locked, so that one left behind by a process that was killed can be told
// from one still being written: the lock, not the id, says so (a process of
// another pid namespace may have the same id).  Where the rename cannot be
// used, the file is written in place behind a copy of its old content, kept
// on the disk and locked until the save is whole.
//
// A copy is trusted as a database trusts its rollback journal: only a copy
// no process holds locked, this user's, readable by nobody else and with no
// second name, whose header and content pass a checksum with a random value
// of the copy's own, and whose file, found again below the user folder as
// the save found it, is still the same file, is put back.  The same file is
// told by its file system (statfs's f_fsid, which stays when a disk comes
// back on another device; st_dev where the file system gives none), its
// inode number and, of the inode's birth time and its generation (which
// tells an inode number given to a new file after the old one was removed),
// every one the file system gives; where it gives neither, the inode number
// is no proof and the copy is set aside.
//
// At a start, a copy that another process holds (another start putting it
// back, or a save under way) is waited for a while; one still held after
// that stops the start.  Two whole copies of one file are both set aside:
// which of them holds the file's last whole save cannot be told.
//
// A copy whose save was whole is made invalid on the disk before it is
// removed, so that no crash brings it back over the save; and a whole save
// written in place makes every older copy of its file in the folder one no
// start takes: it makes those it may write invalid and removes them, and
// sets aside (renames) those it may not open, before it empties the file;
// where it can do neither, it is refused, so that the file is not saved
// where another user's start could put an older copy over it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "host/host.h"

HostDiskCalls g_host_disk_calls = {
    ::fsync,
    ::close,
    ::rename,
    [](int fd, unsigned mode) { return ::fchmod(fd, (mode_t)mode); },
    [](const char* path, int flags, unsigned mode) { return ::open(path, flags, (mode_t)mode); },
    10000,
};

namespace {

// Deep enough for any folder a DOS path can name below the user folder.
constexpr int kMaxDepth = 40;

// A kept copy, format 3, is a header, then the content:
//   "moxel64 kept copy 3\n";
//   the checksum, 16 hex digits and a line end, all "0" while the copy is
//   being made;
//   the copy's random value, 16 hex digits and a line end;
//   what tells the file (FileId::text), a line: its file system
//   ("fsid:" and 16 hex digits, or "dev:" and st_dev in decimal where the
//   file system gives no f_fsid), its inode number, its birth time
//   ("seconds.nanoseconds") and its generation (decimal), each of the last
//   two "-" where the file system gives none;
//   the content's length in bytes, a line (the fifth, as in format 2);
//   what the user calls the file, and its path below the user folder, each
//   ended by a NUL.
// The checksum (64-bit FNV-1a begun from the random value) covers
// everything but its own line.  A copy left for the user has the other
// first line ("left"); one made invalid has its first two lines cleared to
// zero bytes.  Copies of any other format, format 2 among them (whose file
// system was st_dev alone and which had no generation), are set aside.
constexpr char kKeptMagic[] = "moxel64 kept copy 3\n";
constexpr char kLeftMagic[] = "moxel64 left copy 3\n";
constexpr char kAnyKeptMagic[] = "moxel64 kept copy ";
constexpr char kAnyLeftMagic[] = "moxel64 left copy ";
constexpr size_t kMagicLength = sizeof kKeptMagic - 1;
static_assert(sizeof kLeftMagic == sizeof kKeptMagic, "the first line is overwritten in place");
constexpr size_t kSumLength = 17;                       // 16 hex digits and a line end
constexpr size_t kFixedLength = kMagicLength + kSumLength;  // what is cleared to make a copy invalid
constexpr char kNoSum[] = "0000000000000000\n";
// Longer than any header: a few numbers, a label and a path.
constexpr size_t kKeptHeaderMax = 16384;

bool is_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Six letters or digits and nothing after them.
bool random_suffix(const char* s) {
    for (int i = 0; i < 6; i++)
        if (!is_letter_or_digit(s[i])) return false;
    return s[6] == 0;
}

// "<pid>" or "<pid>-XXXXXX" (six letters or digits): the pid, else 0.
long temporary_pid(const char* rest) {
    if (*rest < '0' || *rest > '9') return 0;
    char* end = nullptr;
    errno = 0;
    long pid = strtol(rest, &end, 10);
    if (errno || pid <= 0) return 0;
    if (*end == 0) return pid;
    return *end == '-' && random_suffix(end + 1) ? pid : 0;
}

// Where the last `tag` in an entry's name begins (not at its start), or null.
const char* last_tag(const char* entry, const char* tag) {
    const char* at = strstr(entry, tag);
    if (!at || at == entry) return nullptr;
    for (const char* later; (later = strstr(at + 1, tag)) != nullptr;) at = later;
    return at;
}

// The temporary a name stands for, or 0: "<name><tag><pid>[-XXXXXX]", for
// any name when `name` is null.
long stale_candidate(const char* entry, const char* tag, const char* name) {
    const char* at;
    if (name) {
        size_t n = strlen(name);
        if (strncmp(entry, name, n) != 0) return 0;
        at = entry + n;
        if (strncmp(at, tag, strlen(tag)) != 0) return 0;
    } else if ((at = last_tag(entry, tag)) == nullptr) {
        return 0;
    }
    return temporary_pid(at + strlen(tag));
}

// A kept copy's name: "<name><tag>XXXXXX", or the older form with the
// process id, "<name><tag><pid>-XXXXXX".
bool kept_candidate(const char* entry, const char* tag) {
    const char* at = last_tag(entry, tag);
    if (!at) return false;
    const char* rest = at + strlen(tag);
    return random_suffix(rest) || temporary_pid(rest) > 0;
}

// Calls visit(name, path, st) for each entry of a folder but "." and "..",
// with what lstat says of it (entries lstat cannot see are passed over).
template <class Visit>
void each_entry(const std::string& folder, Visit visit) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        const char* entry = e->d_name;
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
        const std::string full = host_path_join(folder, entry);
        struct stat st;
        if (lstat(full.c_str(), &st) == 0) visit(entry, full, st);
    }
    closedir(d);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shown(const std::string& text) { return host_printable(text.c_str()); }

// Takes a lock on the whole file, without waiting, held by the open file
// description (so by every descriptor duplicated from it, and by no other
// open of the file): F_WRLCK or F_RDLCK.  0, or an errno value (EAGAIN or
// EACCES: another holds a lock on it).
int lock_file(int fd, short type) {
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &l) == 0 ? 0 : errno;
}

// Whether `path` still names the file open at `fd` (and not one made at
// its name since, or nothing).
bool names_file(const std::string& path, int fd) {
    struct stat a, b;
    return lstat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint64_t random64() {
    uint64_t v;
    if (getrandom(&v, sizeof v, GRND_NONBLOCK) == (ssize_t)sizeof v) return v;
    static std::atomic<uint64_t> counter{0};  // the settings and the game's files are saved from two threads
    return host_time_us() ^ ((uint64_t)getpid() << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
}

// Six random letters or digits.
std::string random_letters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t x = random64() | 1;
    std::string s;
    for (int i = 0; i < 6; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s += kLetters[x % (sizeof kLetters - 1)];
    }
    return s;
}

// Makes a new file "<stem>XXXXXX" (six random letters or digits) that did
// not exist, and locks it (lock_file, F_WRLCK) before anyone may take it for
// one a killed process left: its descriptor, or -errno.  Without
// `must_lock`, a file system that takes no locks is no failure.
int create_new(const std::string& stem, mode_t mode, std::string& name, bool must_lock) {
    for (int attempt = 0; attempt < 100; attempt++) {
        name = stem + random_letters();
        int fd = g_host_disk_calls.open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno != EEXIST) return -errno;
            continue;
        }
        const int locked = lock_file(fd, F_WRLCK);
        // A start that took it first (while it was still empty) has removed
        // it, or holds it: another name.
        if (locked == EAGAIN || locked == EACCES || (locked == 0 && !names_file(name, fd))) {
            close(fd);
            continue;
        }
        if (locked && must_lock) {
            close(fd);
            unlink(name.c_str());
            return -locked;
        }
        return fd;
    }
    return -EEXIST;
}

// Renames without ever replacing a file at the new name: 0, or an errno
// value (EEXIST: there is one).
int rename_new(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without that rename: a second name, then the first goes.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// A file system that cannot sync a file has nothing to sync.
bool nothing_to_sync(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// Syncs a file (or a folder): 0, or an errno value.
int sync_file(int fd) { return g_host_disk_calls.fsync(fd) != 0 && !nothing_to_sync(errno) ? errno : 0; }

// Syncs a file and closes it: 0, or the errno value of the first that failed.
int sync_and_close(int fd) {
    int err = sync_file(fd);
    if (g_host_disk_calls.close(fd) != 0 && !err) err = errno;
    return err;
}

// Puts a folder's entries on the disk, so that a file made or removed in it
// stays made or removed.  0, or an errno value.
int sync_folder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = sync_file(fd);
    close(fd);
    return err;
}

// Reads up to `n` bytes at `at`; the count, or -1.
ssize_t read_at(int fd, char* buf, size_t n, off_t at) {
    for (;;) {
        ssize_t got = pread(fd, buf, n, at);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Writes all the bytes at `at`: 0, or an errno value.
int write_at(int fd, const char* data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = pwrite(fd, data, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        data += w;
        n -= (size_t)w;
        at += w;
    }
    return 0;
}

// The checksum: 64-bit FNV-1a, begun from the copy's random value.
struct Checksum {
    uint64_t h;
    explicit Checksum(uint64_t random) : h(0xcbf29ce484222325ull ^ random) {}
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            h ^= (uint8_t)p[i];
            h *= 0x100000001b3ull;
        }
    }
    uint64_t value() const { return h ? h : 1; }  // 0 is the mark of a copy being made
};

std::string hex16(uint64_t v) {
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

// Copies `length` bytes of `from` at `at` to the end of `to`, adding them to
// `sum` when given: 0, or an errno value (EIO when `from` ends early).
int copy_bytes(int from, off_t at, long long length, int to, Checksum* sum) {
    char buf[65536];
    while (length > 0) {
        ssize_t n = read_at(from, buf, length < (long long)sizeof buf ? (size_t)length : sizeof buf, at);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        if (sum) sum->add(buf, (size_t)n);
        if (int e = host_write_all(to, buf, (size_t)n)) return e;
        at += n;
        length -= n;
    }
    return 0;
}

// What tells a file from one made at its name later, and from one on
// another disk.
struct FileId {
    bool has_fsid = false;  // `fs` is statfs's f_fsid, else st_dev
    unsigned long long fs = 0, ino = 0;
    bool born = false;  // the file system gives a birth time
    long long born_s = 0;
    unsigned born_ns = 0;
    bool has_generation = false;  // the file system gives the inode's generation
    unsigned generation = 0;

    std::string text() const {
        return (has_fsid ? "fsid:" + hex16(fs) : "dev:" + std::to_string(fs)) + " " + std::to_string(ino) + " " +
               (born ? std::to_string(born_s) + "." + std::to_string(born_ns) : std::string("-")) + " " +
               (has_generation ? std::to_string(generation) : std::string("-"));
    }
    // Read back from text(); false when it is not that form.
    bool parse(const std::string& s) {
        char fs_text[64], birth[64], gen[64];
        int end = 0;
        if (sscanf(s.c_str(), "%63s %llu %63s %63s%n", fs_text, &ino, birth, gen, &end) != 4 ||
            (size_t)end != s.size())
            return false;
        if (!parse_fs(fs_text)) return false;
        born = strcmp(birth, "-") != 0;
        if (born) {
            end = 0;
            if (sscanf(birth, "%lld.%u%n", &born_s, &born_ns, &end) != 2 || birth[end] != 0 ||
                born_ns >= 1000000000)
                return false;
        }
        has_generation = strcmp(gen, "-") != 0;
        if (has_generation) {
            char* rest = nullptr;
            errno = 0;
            const unsigned long long g = strtoull(gen, &rest, 10);
            if (errno || *rest != 0 || gen[0] < '0' || gen[0] > '9' || g > 0xffffffffull) return false;
            generation = (unsigned)g;
        }
        return true;
    }
    // Whether the same file can be told from another made at its number
    // since: a birth time or a generation.
    bool proof() const { return born || has_generation; }
    // The same file as the one a copy was made of (`kept`): the same file
    // system and inode, and every birth time and generation the copy has
    // there and the same.
    bool same_as(const FileId& kept) const {
        return has_fsid == kept.has_fsid && fs == kept.fs && ino == kept.ino &&
               (!kept.born || (born && born_s == kept.born_s && born_ns == kept.born_ns)) &&
               (!kept.has_generation || (has_generation && generation == kept.generation));
    }

private:
    bool parse_fs(const char* t) {
        char* rest = nullptr;
        errno = 0;
        if (strncmp(t, "fsid:", 5) == 0) {
            has_fsid = true;
            fs = strtoull(t + 5, &rest, 16);
            return !errno && strlen(t + 5) == 16 && *rest == 0 && strspn(t + 5, "0123456789abcdef") == 16;
        }
        if (strncmp(t, "dev:", 4) != 0 || t[4] < '0' || t[4] > '9') return false;
        has_fsid = false;
        fs = strtoull(t + 4, &rest, 10);
        return !errno && *rest == 0;
    }
};

int file_id(int fd, FileId& id) {
    id = FileId{};
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0) {
        id.fs = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        id.ino = sx.stx_ino;
        id.born = (sx.stx_mask & STATX_BTIME) != 0;
        id.born_s = id.born ? sx.stx_btime.tv_sec : 0;
        id.born_ns = id.born ? sx.stx_btime.tv_nsec : 0;
    } else {
        if (errno != ENOSYS) return errno;
        struct stat st;
        if (fstat(fd, &st) != 0) return errno;
        id.fs = st.st_dev;
        id.ino = st.st_ino;
    }
    // The file system as it stays on another device; a file system that
    // gives no f_fsid (0) is told by its device.
    struct statfs sf;
    if (fstatfs(fd, &sf) == 0) {
        const unsigned long long fsid = (unsigned long long)(unsigned)sf.f_fsid.__val[0] << 32 |
                                        (unsigned)sf.f_fsid.__val[1];
        if (fsid) {
            id.has_fsid = true;
            id.fs = fsid;
        }
    }
    // The kernel writes an int whatever the request's declared size.
    int generation = 0;
    if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.has_generation = true;
        id.generation = (unsigned)generation;
    }
    return 0;
}

// A path below the user folder as a copy may name it: relative, without
// empty, "." or ".." components.
bool plain_below(const std::string& path) {
    if (path.empty() || path[0] == '/') return false;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// A kept copy as read back.
struct Kept {
    enum State {
        WHOLE,       // may be put back
        UNFINISHED,  // killed while it was made: the file was not touched yet
        INVALID,     // made invalid once its save was whole
        LEFT,        // left for the user before
        DAMAGED,     // anything else: `problem` says why
    } state = DAMAGED;
    std::string problem;
    FileId id;
    long long length = 0;
    std::string label, path;  // path: below the user folder
    off_t data_at = 0;
};

// Reads a kept copy and checks it whole.  A copy that ends before its first
// two lines do, or whose checksum is still all "0", was cut short while it
// was made: the file it is of had not been touched yet.
Kept read_kept(int fd) {
    Kept k;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        k.problem = std::string("it cannot be read: ") + strerror(errno);
        return k;
    }
    std::string head(kKeptHeaderMax, 0);
    ssize_t n = read_at(fd, head.data(), head.size(), 0);
    if (n < 0) {
        k.problem = std::string("it cannot be read: ") + strerror(errno);
        return k;
    }
    head.resize((size_t)n);
    const bool all_read = (off_t)n == st.st_size;
    if (head.size() >= kFixedLength && head.find_first_not_of('\0') >= kFixedLength) {
        k.state = Kept::INVALID;
        return k;
    }
    if (head.compare(0, sizeof kAnyLeftMagic - 1, kAnyLeftMagic) == 0) {
        k.state = Kept::LEFT;
        return k;
    }
    // What a copy being made has so far: a part of its first two lines.
    const std::string begun = std::string(kKeptMagic) + kNoSum;
    if (head.size() < kFixedLength && all_read && begun.compare(0, head.size(), head) == 0) {
        k.state = Kept::UNFINISHED;
        return k;
    }
    if (head.compare(0, kMagicLength, kKeptMagic) != 0) {
        k.problem = head.compare(0, sizeof kAnyKeptMagic - 1, kAnyKeptMagic) == 0
                        ? "another version of the program made it"
                        : "it is no copy this program made";
        return k;
    }
    k.problem = "it is damaged";
    if (head.size() < kFixedLength || head[kFixedLength - 1] != '\n') return k;
    const std::string sum_text = head.substr(kMagicLength, 16);
    if (sum_text == std::string(kNoSum, 16)) {
        k.state = Kept::UNFINISHED;
        return k;
    }
    char* rest = nullptr;
    const uint64_t sum = strtoull(sum_text.c_str(), &rest, 16);
    if (*rest != 0 || sum_text.find_first_not_of("0123456789abcdef") != std::string::npos) return k;
    // The fields in order.
    size_t at = kFixedLength;
    std::string fields[5];
    const char ends[5] = {'\n', '\n', '\n', '\0', '\0'};
    for (int i = 0; i < 5; i++) {
        size_t end = head.find(ends[i], at);
        if (end == std::string::npos) return k;
        fields[i] = head.substr(at, end - at);
        at = end + 1;
    }
    const uint64_t random = strtoull(fields[0].c_str(), &rest, 16);
    if (fields[0].size() != 16 || *rest != 0 || !k.id.parse(fields[1])) return k;
    k.length = strtoll(fields[2].c_str(), &rest, 10);
    if (fields[2].empty() || *rest != 0 || k.length < 0) return k;
    k.label = fields[3];
    k.path = fields[4];
    k.data_at = (off_t)at;
    if ((long long)st.st_size - (long long)at != k.length) return k;
    // The checksum, over all but its own line.
    Checksum check(random);
    char buf[65536];
    for (off_t pos = 0; pos < st.st_size;) {
        ssize_t got = read_at(fd, buf, sizeof buf, pos);
        if (got <= 0) {
            k.problem = std::string("it cannot be read: ") + strerror(got < 0 ? errno : EIO);
            return k;
        }
        // What of this piece lies outside the checksum's own line.
        const off_t end = pos + got;
        if (pos < (off_t)kMagicLength) check.add(buf, (size_t)(std::min(end, (off_t)kMagicLength) - pos));
        if (end > (off_t)kFixedLength) {
            const off_t from = std::max(pos, (off_t)kFixedLength);
            check.add(buf + (from - pos), (size_t)(end - from));
        }
        pos = end;
    }
    if (check.value() != sum) return k;
    k.problem.clear();
    k.state = Kept::WHOLE;
    return k;
}

// Opens the file at `target` for writing when it is still the file a copy
// was made of: "" with its descriptor in `fd`, or why not.
std::string open_same_file(const std::string& target, const FileId& kept, int& fd) {
    fd = -1;
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return errno == ENOENT ? "the file is gone" : strerror(errno);
    if (!S_ISREG(st.st_mode)) return "another file has its place now";
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "the file is gone" : strerror(errno);
    FileId now;
    std::string problem;
    int e = fstat(fd, &st) != 0 ? errno : file_id(fd, now);
    if (e) problem = strerror(e);
    else if (!S_ISREG(st.st_mode) || !now.same_as(kept)) problem = "another file has its place now";
    if (!problem.empty()) {
        close(fd);
        fd = -1;
        return problem;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return "";
}

// Writes a whole kept copy's content (read from `src`) into the file open
// at `dst`, emptied first, and syncs and closes it: "" when done, else why
// not.
std::string write_back(int src, const Kept& k, int dst) {
    int err = ftruncate(dst, 0) != 0 ? errno : copy_bytes(src, k.data_at, k.length, dst, nullptr);
    int closed = sync_and_close(dst);
    if (!err) err = closed;
    return err ? strerror(err) : "";
}

// Removes a copy that is no longer needed, made invalid on the disk first
// (its first two lines cleared and synced), so that no crash brings it back
// as a killed save's even when its removal is lost.  "" when it is invalid
// or surely gone, else why it may come back.
std::string discard_copy(int fd, const std::string& copy) {
    static const char zeros[kFixedLength] = {};
    int not_cleared = write_at(fd, zeros, sizeof zeros, 0);
    if (!not_cleared) not_cleared = sync_file(fd);
    int removed = unlink(copy.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    int synced = removed ? removed : sync_folder(folder_of(copy));
    // Once the copy is invalid on the disk, whether its removal is too does
    // not matter.
    if (!not_cleared) return "";
    return synced ? strerror(synced) : "";
}

// The name of the file a copy is of, as the copy's own name gives it: the
// part before the tag.
std::string stem_of(const std::string& copy, const std::string& tag) {
    const std::string entry = name_of(copy);
    const char* at = last_tag(entry.c_str(), tag.c_str());
    return at ? entry.substr(0, (size_t)(at - entry.c_str())) : entry;
}

// Leaves a copy for the user under "<name><left_tag>XXXXXX", a name no start
// takes, never over another file.  A whole copy of this user's (open at
// `own`, else -1) has its first line marked first, so that it is not put
// back even under its old name; nothing is written into any other.  The
// name it has then; its old one when it cannot be renamed, with the errno
// value of the rename in `*err` when given.
std::string retire(int own, const std::string& copy, const std::string& tag, const std::string& left_tag,
                   int* err = nullptr) {
    if (own >= 0 && write_at(own, kLeftMagic, kMagicLength, 0) == 0) sync_file(own);
    const std::string entry = name_of(copy);
    const std::string stem = host_path_join(folder_of(copy), (stem_of(copy, tag) + left_tag).c_str());
    std::string suffix = entry.size() >= 6 && random_suffix(entry.c_str() + entry.size() - 6)
                             ? entry.substr(entry.size() - 6)
                             : random_letters();
    for (int attempt = 0; attempt < 100; attempt++, suffix = random_letters()) {
        const int e = rename_new(copy, stem + suffix);
        if (e == 0) {
            sync_folder(folder_of(copy));
            return stem + suffix;
        }
        if (e != EEXIST) {
            if (err) *err = e;
            return copy;
        }
    }
    if (err) *err = EEXIST;
    return copy;
}

// Removes the copy of a file whose content is settled (the save is whole,
// or the old content is back): when it might come back, the user is told
// to remove it.  `file` begins what is said: "The file X (path) was saved".
void drop_copy(int fd, const std::string& copy, const std::string& file) {
    const std::string problem = discard_copy(fd, copy);
    if (problem.empty()) return;
    host_save_failed((file + ", but the copy kept of the file that was there before cannot be removed: " + problem +
                      ". Remove " + shown(copy) + " before the program starts again, or it puts the old file back.")
                         .c_str());
}

// "The file <label> (<path>)", for the user.
std::string the_file(const std::string& label, const std::string& path) {
    return "The file " + shown(label) + " (" + shown(path) + ")";
}

// The path of `path` below `folder` (the part after it), or false when it
// does not lie there.
bool path_below(const std::string& path, const std::string& folder, std::string& below) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (path.compare(0, f.size(), f) != 0 || (f != "/" && path.size() > f.size() && path[f.size()] != '/'))
        return false;
    size_t at = f.size();
    while (at < path.size() && path[at] == '/') at++;
    below = path.substr(at);
    return plain_below(below);
}

// For a whole copy left for the user at `left`: where its old content is,
// and the one command that gets it out.
std::string old_content_hint(const std::string& left, const Kept& k) {
    if (k.state != Kept::WHOLE) return "";
    const std::string n = std::to_string(k.length), out = name_of(k.path) + ".old";
    return " The file that was there before is its last " + n + " bytes; this command writes them to " +
           shown(out) + " in the folder where it is run: tail -c " + n + " " + host_shell_word(left) + " > " +
           host_shell_word(out);
}

// Tells the user that a copy (`copy`, now at `left`; still at its name
// where it could not be renamed, for `err`) is not put back, and why.  The
// file it is of is named as its header says, else by the copy's own name.
void say_set_aside(const std::string& copy, const std::string& left, int err, const Kept& k, const std::string& tag,
                   const std::string& problem) {
    const std::string of = k.label.empty() ? "a file named " + shown(stem_of(copy, tag)) : "the file " + shown(k.label);
    const std::string where = left == copy ? "It stays where it is, as it cannot be set aside (" +
                                                 std::string(strerror(err)) + ")."
                                           : "It is kept in " + shown(left) + "." + old_content_hint(left, k);
    host_save_failed(("A copy that a killed save kept of " + of + ", " + shown(copy) + ", is not put back: " + problem +
                      ". " + where)
                         .c_str());
}

// Sets a copy that is not put back aside (retire: `own`, where the copy is
// a whole one of this user's open there, has its first line marked; nothing
// is written into any other) and tells the user why.
void set_aside(int own, const std::string& copy, const Kept& k, const std::string& tag, const std::string& left_tag,
               const std::string& problem) {
    int err = 0;
    const std::string left = retire(own, copy, tag, left_tag, &err);
    say_set_aside(copy, left, err, k, tag, problem);
}

// Opens a copy to read and write it; -1 with errno where it cannot.
int open_copy(const std::string& copy) {
    return open(copy.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
}

// What a copy this process may not open is, for the user.
std::string unopened(int err) { return std::string("it cannot be opened (") + strerror(err) + ")"; }

// Before a save in place empties its file: a copy of that file's name in
// the keep folder that this process may not open (another user's), which
// a start of its owner's could put over the save, is set aside (renamed)
// and the user told.  "" when none is left, else the copy that cannot be
// set aside, with the errno value of the rename in `err`.
std::string set_aside_unopenable(const std::string& folder, const std::string& tag, const std::string& left_tag,
                                 const std::string& name, int& err) {
    std::vector<std::string> copies;
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode) && kept_candidate(entry, tag.c_str()) && stem_of(full, tag) == name)
            copies.push_back(full);
    });
    for (const std::string& copy : copies) {
        int fd = open_copy(copy);
        if (fd >= 0) {
            close(fd);
            continue;
        }
        if (errno != EACCES && errno != EPERM) continue;
        const int e = errno;
        err = 0;
        const std::string left = retire(-1, copy, tag, left_tag, &err);
        if (left == copy) return copy;
        say_set_aside(copy, left, 0, Kept{}, tag, unopened(e));
    }
    return "";
}

// Once a save in place is whole (its own copy `r.kept` still open): every
// older copy of its file in the keep folder, whoever made it, becomes one
// no start takes.  A copy this process may write and no save under way
// holds, whose header names the same file (by its path below the folder,
// or as the same file), is made invalid and removed; one of the file's name
// that it may not open is set aside, as before the file was emptied.
void void_older_copies(const HostReplace& r) {
    const Kept own = read_kept(r.kept_fd);
    if (own.state != Kept::WHOLE) return;
    int err = 0;
    const std::string stuck =
        set_aside_unopenable(r.keep_folder, r.keep_tag, r.left_tag, stem_of(r.kept, r.keep_tag), err);
    if (!stuck.empty())
        host_save_failed((the_file(r.label, r.target) + " was saved, but an older copy of it that this user may "
                                                        "neither open nor set aside (" + strerror(err) + "), " +
                          shown(stuck) + ", could be put back over it at a start of its owner's. Have it removed.")
                             .c_str());
    std::vector<std::string> copies;
    each_entry(r.keep_folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode) && kept_candidate(entry, r.keep_tag.c_str()) && full != r.kept) copies.push_back(full);
    });
    for (const std::string& copy : copies) {
        int fd = open_copy(copy);
        if (fd < 0) continue;
        // One that a save under way holds is that save's to settle.
        if (lock_file(fd, F_WRLCK) == 0 && names_file(copy, fd)) {
            const Kept k = read_kept(fd);
            if (k.state == Kept::WHOLE && (k.path == own.path || own.id.same_as(k.id))) {
                discard_copy(fd, copy);
                host_log((shown(copy) + ": an older copy of " + shown(own.label) + " that a killed save kept is "
                                                                                     "removed, as a later save of "
                                                                                     "the file was whole")
                             .c_str());
            }
        }
        close(fd);
    }
}

// Keeps a whole copy of the file's content in the keep folder, on the disk,
// then empties the file for the new content, which is written in place.
int begin_in_place(HostReplace& r, const HostKeep& keep, const std::string& path, HostReplace::Why why) {
    r.why = why;
    r.keep_folder = keep.folder;
    r.keep_tag = keep.tag;
    r.left_tag = keep.left_tag;
    std::string below;
    if (!path_below(path, keep.folder, below)) return EINVAL;  // a start could not find it again
    int fd = open(r.target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    FileId id;
    int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : file_id(fd, id);
    if (e) {
        close(fd);
        return e;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Another user's copy of the file that would stay to go over this save.
    int stuck_err = 0;
    r.older_copy = set_aside_unopenable(keep.folder, keep.tag, keep.left_tag, name_of(path), stuck_err);
    if (!r.older_copy.empty()) {
        close(fd);
        return stuck_err ? stuck_err : EPERM;
    }
    // From here until the copy is whole on the disk, a failure is one of
    // the copy's.
    r.no_copy = true;
    std::string copy;
    int cfd = create_new(host_path_join(keep.folder, (name_of(path) + keep.tag).c_str()), 0600, copy, true);
    if (cfd < 0) {
        close(fd);
        return r.copy_error = -cfd;
    }
    const uint64_t random = random64();
    const std::string head = std::string(kKeptMagic) + kNoSum + hex16(random) + "\n" + id.text() + "\n" +
                             std::to_string((long long)st.st_size) + "\n" + keep.label + '\0' + below + '\0';
    Checksum sum(random);
    sum.add(head.data(), kMagicLength);
    sum.add(head.data() + kFixedLength, head.size() - kFixedLength);
    int err = host_write_all(cfd, head.data(), head.size());
    // The file may have grown meanwhile: what is past the copy is not kept.
    if (!err) err = copy_bytes(fd, 0, (long long)st.st_size, cfd, &sum);
    // The content on the disk first; then the checksum that makes it whole.
    if (!err) err = sync_file(cfd);
    if (!err) err = write_at(cfd, (hex16(sum.value()) + "\n").c_str(), kSumLength, (off_t)kMagicLength);
    if (!err) err = sync_file(cfd);
    if (!err) err = sync_folder(keep.folder);
    if (err) r.copy_error = err;
    else {
        r.no_copy = false;
        if (ftruncate(fd, 0) != 0) err = errno;
    }
    if (err) {
        discard_copy(cfd, copy);
        close(cfd);
        close(fd);
        return err;
    }
    r.in_place = true;
    r.fd = fd;
    r.kept = copy;
    r.kept_fd = cfd;
    r.label = keep.label;
    return 0;
}

// In place: puts the old content back after a failed save.  A copy that
// cannot be put back stays, under a name no start takes for a killed
// save's, so that it never goes over a later save; restore_problem says
// why.
void put_back_own(HostReplace& r) {
    Kept k = read_kept(r.kept_fd);
    int dst = -1;
    if (k.state == Kept::WHOLE) r.restore_problem = open_same_file(r.target, k.id, dst);
    else if (k.state == Kept::DAMAGED) r.restore_problem = "the copy cannot be read: " + k.problem;
    else r.restore_problem = "the copy is not whole";
    if (r.restore_problem.empty()) r.restore_problem = write_back(r.kept_fd, k, dst);
    if (r.restore_problem.empty()) {
        drop_copy(r.kept_fd, r.kept, the_file(r.label, r.target) + " has its old content back");
        r.kept.clear();
    } else {
        r.kept = retire(r.kept_fd, r.kept, r.keep_tag, r.left_tag);
    }
    close(r.kept_fd);
    r.kept_fd = -1;
}

// Closes and removes a temporary.
void drop_temporary(HostReplace& r) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    if (!r.temp.empty()) unlink(r.temp.c_str());
    r.temp.clear();
    if (r.lock_fd >= 0) close(r.lock_fd);
    r.lock_fd = -1;
}

// Removes a temporary that no process holds locked.  One that its save has
// just made and not yet locked is safe: the save finds it gone, or held,
// once it has its lock, and makes another (create_new).
void remove_unlocked(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return;
    if (lock_file(fd, F_RDLCK) == 0 && names_file(path, fd)) unlink(path.c_str());
    close(fd);
}

void remove_in(const std::string& folder, const char* tag, const char* name, bool below, int depth) {
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            // Whatever its process id: the lock tells a save under way.
            if (stale_candidate(entry, tag, name)) remove_unlocked(full);
        } else if (below && S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            remove_in(full, tag, name, below, depth + 1);
        } else if (below && S_ISLNK(st.st_mode)) {
            // A file kept elsewhere is replaced beside the file the link names.
            const std::string target = host_link_target(full.c_str());
            struct stat ts;
            if (stat(target.c_str(), &ts) != 0 || !S_ISREG(ts.st_mode)) return;
            remove_in(folder_of(target), tag, name_of(target).c_str(), false, depth);
        }
    });
}

// Milliseconds of a clock that only goes forward (not the hooks' clock,
// which tests may hold still).
uint64_t monotonic_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

// Takes lock_file(fd, F_WRLCK), waiting while another process holds the
// copy until `deadline` (monotonic_ms), which the first wait of a start sets
// (0 until then: every held copy of one start shares the one wait).  0, or
// an errno value (EAGAIN or EACCES: still held).  The wait is logged,
// naming the copy.
int lock_waiting(int fd, const std::string& copy, uint64_t& deadline) {
    for (bool logged = false;; logged = true) {
        const int e = lock_file(fd, F_WRLCK);
        if (e != EAGAIN && e != EACCES) return e;
        const uint64_t now = monotonic_ms();
        if (!deadline) deadline = now + g_host_disk_calls.held_copy_wait_ms;
        if (!logged)
            host_log((shown(copy) + ": another process holds this copy; the start waits for it up to " +
                      std::to_string(deadline - now) + " ms")
                         .c_str());
        if (now >= deadline) return e;
        const uint64_t nap = std::min<uint64_t>(deadline - now, 20);
        struct timespec t = {0, (long)nap * 1000000};
        nanosleep(&t, nullptr);
    }
}

// "10 seconds", "0.2 seconds".
std::string seconds_text(unsigned ms) {
    char buf[32];
    if (ms % 1000 == 0) snprintf(buf, sizeof buf, "%u second%s", ms / 1000, ms == 1000 ? "" : "s");
    else snprintf(buf, sizeof buf, "%.1f seconds", ms / 1000.0);
    return buf;
}

// What a start says of a copy another process still holds: the file it is
// of (as far as its header can be read meanwhile), and that the game does
// not start.
std::string held_text(const std::string& folder, const std::string& copy, const std::string& tag, int fd) {
    const Kept k = read_kept(fd);
    const std::string file =
        !k.label.empty() && plain_below(k.path)
            ? the_file(k.label, host_link_target(host_path_join(folder, k.path.c_str()).c_str()))
            : "A file named " + shown(stem_of(copy, tag));
    return file + " is being saved by another program, or put back by another start of this one: the copy of its "
                  "old content, " + shown(copy) + ", is still in use after " +
           seconds_text(g_host_disk_calls.held_copy_wait_ms) +
           ". The game does not start while the file may be cut short; start it again once the other program has "
           "ended.";
}

// A whole copy, trusted, that a start may put back: open and locked.
struct Usable {
    std::string copy;
    int fd;
    Kept k;
    std::string target;   // the file as a save finds it: below the user folder, or through a link there
    int dst = -1;         // the file, open to be written, when it is the one the copy was made of
    std::string problem;  // else why not
};

// What a start does with one copy in the user folder `folder` on its own:
// a copy held by another process is waited for (lock_waiting; one still
// held is added to `held`); nothing is written from a copy that is not one
// to trust, nor into it: it is set aside and named; an unfinished copy, and
// one a whole save made invalid, is removed.  A whole copy to trust is
// added to `usable`, open and locked.
void examine(const std::string& folder, const std::string& copy, const std::string& tag, const std::string& left_tag,
             uint64_t& deadline, std::vector<Usable>& usable, std::string& held) {
    struct stat st;
    if (lstat(copy.c_str(), &st) != 0) return;  // gone meanwhile
    if (!S_ISREG(st.st_mode)) {
        set_aside(-1, copy, Kept{}, tag, left_tag, "it is not a regular file");
        return;
    }
    int fd = open_copy(copy);
    if (fd < 0) {
        const int e = errno;
        if (e != ENOENT) set_aside(-1, copy, Kept{}, tag, left_tag, unopened(e));
        return;
    }
    const int locked = lock_waiting(fd, copy, deadline);
    if (locked == EAGAIN || locked == EACCES) {
        held += (held.empty() ? "" : " ") + held_text(folder, copy, tag, fd);
        close(fd);
        return;
    }
    if (locked) {
        host_log((shown(copy) + ": a copy kept by a save that cannot be locked (" + strerror(locked) +
                  "): the save may be under way, and the copy is left alone")
                     .c_str());
        close(fd);
        return;
    }
    // Put back, or removed, by the process that held it.
    if (!names_file(copy, fd)) {
        close(fd);
        return;
    }
    struct stat own;
    Kept k;
    std::string problem;
    if (fstat(fd, &own) != 0) problem = std::string("it cannot be read: ") + strerror(errno);
    else {
        k = read_kept(fd);
        if (own.st_uid != geteuid()) problem = "it belongs to another user";
        else if (own.st_nlink > 1) problem = "it has a second name";
        else if (own.st_mode & 077) problem = "other users may read it";
        else if (k.state == Kept::LEFT) problem = "it was set aside before";
        else if (k.state == Kept::DAMAGED) problem = k.problem;
        else if (k.state == Kept::WHOLE && !plain_below(k.path)) problem = "it names a file outside the user folder";
    }
    if (!problem.empty()) {
        set_aside(-1, copy, k, tag, left_tag, problem);
        close(fd);
        return;
    }
    if (k.state == Kept::UNFINISHED || k.state == Kept::INVALID) {
        // Killed while the copy was made, before the file was emptied; or a
        // copy that a whole save made invalid and whose removal was lost.
        if (unlink(copy.c_str()) == 0) {
            sync_folder(folder);
            host_log((k.state == Kept::UNFINISHED
                          ? shown(copy) + ": the unfinished copy that a killed save left is removed; the file was "
                                          "not touched"
                          : shown(copy) + ": the copy kept by a save that was whole is removed")
                         .c_str());
        }
        close(fd);
        return;
    }
    Usable u{copy, fd, k, host_link_target(host_path_join(folder, k.path.c_str()).c_str()), -1, ""};
    // Device and inode alone may be those of a file made since at the
    // inode number the file had.
    if (!k.id.proof()) u.problem = "the disk it is on gives neither a birth time nor a generation that tells it from a "
                                   "file made at its place since";
    else u.problem = open_same_file(u.target, k.id, u.dst);
    usable.push_back(u);
}

// Whether two open files are the same.
bool same_open_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Puts a whole copy back into its file, or sets it aside (its first line
// marked) and says why not; closes what it has open.
void put_back(Usable& u, const std::string& tag, const std::string& left_tag) {
    const std::string file = the_file(u.k.label, u.target);
    if (u.problem.empty()) {
        u.problem = write_back(u.fd, u.k, u.dst);
        u.dst = -1;
    }
    if (u.problem.empty()) {
        host_log((file + " was being saved when the program was killed: the file that was there before is put back")
                     .c_str());
        drop_copy(u.fd, u.copy, file + " has its old content back");
    } else {
        const std::string left = retire(u.fd, u.copy, tag, left_tag);
        host_save_failed((file + " was being saved when the program was killed, and the file that was there before "
                                 "cannot be put back: " + u.problem + ". A copy of it is kept in " + shown(left) + "." +
                          old_content_hint(left, u.k))
                             .c_str());
    }
    if (u.dst >= 0) close(u.dst);
    close(u.fd);
}

// A save refused as an older copy of its file, which this user may neither
// open nor set aside, would stay to go over it, for the user.
std::string older_copy_outcome(const HostReplace& r) {
    return "The file that was there before is kept. It can only be written over where it is, and a copy of it that "
           "a killed save kept, " + shown(r.older_copy) +
           ", which this user may neither open nor set aside, could then be put back over the new save at a later "
           "start of its owner's. Have its owner start the program, or remove the copy, then save again";
}

// Why the file can only be written over where it is, for the user.
std::string why_in_place(const HostReplace& r) {
    switch (r.why) {
    case HostReplace::SECOND_NAME: return "it has a second name";
    case HostReplace::OTHER_OWNER: return "it belongs to another user";
    case HostReplace::FOLDER_CLOSED: return "no file may be made in its folder " + shown(folder_of(r.target));
    case HostReplace::MODE_REFUSED: return "the disk it is on cannot give a new file its permissions";
    case HostReplace::REPLACEABLE: break;
    }
    return "it cannot be replaced";
}

}  // namespace

std::string host_link_target(const char* path) {
    std::string at = path;
    for (int depth = 0; depth < 40; depth++) {
        char buf[4096];
        ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0) return at;
        if (n >= (ssize_t)sizeof buf - 1) return path;
        std::string target(buf, (size_t)n);
        if (target[0] != '/') {
            size_t slash = at.rfind('/');
            target = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
        }
        at = target;
    }
    return path;  // a loop: left to the caller's open or rename, which then fails
}

int host_write_all(int fd, const void* data, size_t length) {
    const char* p = (const char*)data;
    while (length > 0) {
        ssize_t w = write(fd, p, length);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        p += w;
        length -= (size_t)w;
    }
    return 0;
}

int host_replace_begin(const char* path, const char* tag, HostReplace& r, const HostKeep* keep) {
    r = HostReplace{};
    r.target = host_link_target(path);
    struct stat old;
    const bool exists = stat(r.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    r.existed = exists;
    // A rename would leave the file's other names on the old content, or
    // give another user's file to this one.
    if (exists && keep && old.st_nlink > 1) return begin_in_place(r, *keep, path, HostReplace::SECOND_NAME);
    if (exists && keep && old.st_uid != geteuid() && geteuid() != 0)
        return begin_in_place(r, *keep, path, HostReplace::OTHER_OWNER);
    // A new file gets the permissions of any new file (0666 less the umask);
    // one that replaces a file gets that file's below.
    std::string name;
    int fd = create_new(r.target + tag + std::to_string((long)getpid()) + "-", 0666, name, false);
    if (fd < 0) {
        // A folder where no file may be made.
        if (exists && keep && (fd == -EACCES || fd == -EPERM))
            return begin_in_place(r, *keep, path, HostReplace::FOLDER_CLOSED);
        return -fd;
    }
    r.fd = fd;
    r.temp = name;
    // The lock stays with this second descriptor while the first is synced
    // and closed before the rename.
    r.lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (exists) {
        // Owner and group first: a change of owner clears set-id bits,
        // which the mode then gives back.  Only root may keep the owner; the
        // group stays where the process is one of its members.
        if (fchown(fd, geteuid() == 0 ? old.st_uid : (uid_t)-1, old.st_gid) != 0) {
            // not permitted: the temporary keeps the process's group
        }
        if (g_host_disk_calls.fchmod(fd, old.st_mode & 07777) != 0) {
            int e = errno;
            drop_temporary(r);
            // A file system that refuses a new file the old one's mode.
            if (keep && (e == EPERM || e == EACCES)) return begin_in_place(r, *keep, path, HostReplace::MODE_REFUSED);
            return e;
        }
    }
    return 0;
}

int host_replace_commit(HostReplace& r) {
    int err = sync_and_close(r.fd);
    r.fd = -1;
    if (r.in_place) {
        if (err) {
            put_back_own(r);
            return err;
        }
        // The save is whole: older copies of the file go, then its own
        // (whose removal is the save's last step: a crash before it puts
        // the file back as it was before this save).
        void_older_copies(r);
        drop_copy(r.kept_fd, r.kept, the_file(r.label, r.target) + " was saved");
        close(r.kept_fd);
        r.kept_fd = -1;
        r.kept.clear();
        return 0;
    }
    if (!err && g_host_disk_calls.rename(r.temp.c_str(), r.target.c_str()) != 0) err = errno;
    if (!err) r.temp.clear();
    drop_temporary(r);
    return err;
}

void host_replace_abandon(HostReplace& r) {
    if (r.in_place) {
        if (r.fd >= 0) close(r.fd);
        r.fd = -1;
        if (r.kept_fd >= 0) put_back_own(r);
        return;
    }
    drop_temporary(r);
}

namespace {

// Whether this process may make no file in `folder` now: its permissions
// refuse it, or its disk is read-only.
bool folder_closed(const std::string& folder) {
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
}

// What the user can do about a save that failed for `err` (an errno value)
// in `folder`: a sentence without its final stop, "" where nothing is known
// to help.  `named`: the sentence before named `folder` as the one where
// no file could be made (the copy of a file written in place), and this one
// refers to it.
std::string what_to_do(int err, const std::string& folder, bool named) {
    const std::string disk = named ? "Its disk" : "The disk that holds " + shown(folder);
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "Free some space " + (named ? std::string("there") : "on the disk that holds " + shown(folder)) +
               ", then save again";
    case EROFS:
        return disk + " is read-only: make it writable, then save again, or start the program with another user "
                      "folder (--user-dir)";
    case EACCES:
    case EPERM:
        // These come also from a file system that refuses a new file the
        // old one's mode: a folder is said to take no file only when it
        // takes none now.
        if (named) return "Make that folder writable, then save again";
        return folder_closed(folder)
                   ? "No file may be made in " + shown(folder) + ": make that folder writable, then save again"
                   : "";
    case EIO:
        return disk + " may be failing: save again, and should that fail too, start the program with a user folder "
                      "on another disk (--user-dir)";
    case EFBIG: {
        // The limit the process runs under; a file system's own largest
        // file is far beyond any save.
        struct rlimit limit;
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
        return "The program may write no file larger than " + std::to_string((unsigned long long)limit.rlim_cur) +
               " bytes (ulimit -f): start it with a higher limit, then save again";
    }
    default: return "";
    }
}

// A sentence without its final stop, and what the user can do after it.
std::string advised(const std::string& said, const std::string& advice) {
    return advice.empty() ? said : said + ". " + advice;
}

}  // namespace

std::string host_save_advice(int err, const char* path) { return what_to_do(err, folder_of(path), false); }

std::string host_replace_outcome(const HostReplace& r, int err) {
    if (!r.existed) return "";
    if (!r.older_copy.empty()) return older_copy_outcome(r);
    if (r.no_copy) {
        const std::string folder = shown(r.keep_folder);
        const int e = r.copy_error;
        const bool refused = e == EACCES || e == EPERM || e == EROFS;
        std::string keep = r.keep_folder;
        while (keep.size() > 1 && keep.back() == '/') keep.pop_back();
        std::string said = "The file that was there before is kept. ";
        if (refused && r.why == HostReplace::FOLDER_CLOSED && folder_of(r.target) == keep)
            said += "No file may be made in its folder " + folder +
                    ", neither one to take its place nor the copy of it that must be kept while it is written over";
        else
            said += "A new file cannot take its place, as " + why_in_place(r) +
                    "; it can only be written over, and a copy of it must first be kept in " + folder +
                    (e == ENOSPC || e == EDQUOT ? ", where there is no room for it"
                     : refused                  ? ", where no file may be made"
                                                : ", which could not be done");
        return advised(said, what_to_do(e, r.keep_folder, true));
    }
    const std::string advice = what_to_do(err, folder_of(r.target), false);
    if (!r.in_place) return advised("The file that was there before is kept", advice);
    if (r.restore_problem.empty()) return advised("The file that was there before is put back", advice);
    return advised("The file that was there before could not be put back (" + r.restore_problem +
                       "); a copy of it is kept in " + shown(r.kept),
                   advice);
}

void host_remove_stale_temporaries(const char* folder, const char* tag, const char* name, bool below) {
    remove_in(folder, tag, name, below, 0);
}

std::string host_restore_kept(const char* folder, const char* tag, const char* left_tag) {
    std::vector<std::string> copies;
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat&) {
        if (kept_candidate(entry, tag)) copies.push_back(full);
    });
    uint64_t deadline = 0;
    std::vector<Usable> usable;
    std::string held;
    for (const std::string& copy : copies) examine(folder, copy, tag, left_tag, deadline, usable, held);
    // Two whole copies of one file: which holds the file as it was last
    // saved whole cannot be told, and neither goes over the other.
    std::vector<bool> twice(usable.size(), false);
    for (size_t i = 0; i < usable.size(); i++)
        for (size_t j = i + 1; j < usable.size(); j++)
            if (usable[i].dst >= 0 && usable[j].dst >= 0 && same_open_file(usable[i].dst, usable[j].dst))
                twice[i] = twice[j] = true;
    for (size_t i = 0; i < usable.size(); i++) {
        if (twice[i])
            usable[i].problem = "another copy that a killed save kept of it is there too, and which of them holds "
                                "the file as it was last saved whole cannot be told";
        put_back(usable[i], tag, left_tag);
    }
    return held;
}
