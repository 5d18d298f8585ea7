// The disk under the save path: the system's calls that put files on it
// (g_host_disk_calls, which tests replace), locks held by an open file
// description, syncs, reads and writes at an offset, new files under random
// names that no other process may take for its own, and a folder's entries.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/random.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "host/save_path.h"

HostDiskCalls g_host_disk_calls = {
    ::fsync,
    ::close,
    ::rename,
    [](int fd, unsigned mode) { return ::fchmod(fd, (mode_t)mode); },
    [](const char* path, int flags, unsigned mode) { return ::open(path, flags, (mode_t)mode); },
    ::flock,
    [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
    10000,
    10000,
    10000,
};

namespace hostsave {

static bool is_letter_or_digit(char c) {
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
    return g_host_disk_calls.lock(fd, F_OFD_SETLK, &l) == 0 ? 0 : errno;
}

// Whether `path` still names the file open at `fd` (and not one made at
// its name since, or nothing).
bool names_file(const std::string& path, int fd) {
    struct stat a, b;
    return lstat(path.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether two open files are the same.
bool same_open_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
static bool nothing_to_sync(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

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

// Milliseconds of a clock that only goes forward (not the hooks' clock,
// which tests may hold still).
uint64_t monotonic_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

// Sleeps toward `deadline` (monotonic_ms), 20 ms at most, so that a wait
// looks again soon.
void nap_until(uint64_t deadline) {
    const uint64_t now = monotonic_ms();
    if (now >= deadline) return;
    const uint64_t nap = std::min<uint64_t>(deadline - now, 20);
    struct timespec t = {0, (long)nap * 1000000};
    nanosleep(&t, nullptr);
}

// Whether another open of the file (another process's, as a rule) holds a
// lock that one of `type` on `fd` would meet; no lock is taken.
bool lock_held(int fd, short type) {
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    return g_host_disk_calls.lock(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

int hold_file(int fd, short type, const std::string& path) {
    const uint64_t deadline = monotonic_ms() + g_host_disk_calls.held_file_wait_ms;
    for (bool logged = false;; logged = true) {
        const int e = lock_file(fd, type);
        if (e == 0) return 0;
        if (e != EAGAIN && e != EACCES) {
            // A file system that takes no locks: the save goes on without
            // the hold, as it would without another program.
            host_log((shown(path) + ": the save goes on without holding the file, whose disk takes no lock (" +
                      strerror(e) + ")")
                         .c_str());
            return 0;
        }
        // A quit does not wait: the program is to end now, not after the
        // other program.
        if (host_should_quit()) return ECANCELED;
        if (monotonic_ms() >= deadline) return EBUSY;
        if (!logged)
            host_log((shown(path) + ": another process writes this file; the save waits for it up to " +
                      std::to_string(g_host_disk_calls.held_file_wait_ms) + " ms")
                         .c_str());
        nap_until(deadline);
    }
}

}  // namespace hostsave

bool host_read_only(const char* path, const struct stat& st) {
    return !(st.st_mode & S_IWUSR) && !(access(path, W_OK) != 0 && errno == EROFS);
}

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
