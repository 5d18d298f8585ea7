// Replacing a file whole: the new content goes to a temporary file beside
// it, which is renamed over the file once it is complete and on the disk.
// The temporary's name carries the process id, so that one left behind by
// a process that was killed can be told from one still being written.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "host/host.h"

namespace {

// Deep enough for any folder a DOS path can name below the user folder.
constexpr int kMaxDepth = 40;

// "<pid>" or "<pid>-XXXXXX" (six letters or digits): the pid, else 0.
long temporary_pid(const char* rest) {
    if (*rest < '0' || *rest > '9') return 0;
    char* end = nullptr;
    errno = 0;
    long pid = strtol(rest, &end, 10);
    if (errno || pid <= 0) return 0;
    if (*end == 0) return pid;
    if (*end != '-' || strlen(end + 1) != 6) return 0;
    for (const char* c = end + 1; *c; c++)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z'))) return 0;
    return pid;
}

// A process that may still rename its temporary: this one, one that runs,
// or one that cannot be asked (another user's).
bool process_may_run(long pid) {
    return pid == (long)getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH;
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
    } else {
        at = strstr(entry, tag);
        if (!at || at == entry) return 0;
        for (const char* later; (later = strstr(at + 1, tag)) != nullptr;) at = later;
    }
    return temporary_pid(at + strlen(tag));
}

void remove_in(const std::string& folder, const char* tag, const char* name, bool below, int depth) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        const char* entry = e->d_name;
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
        const std::string full = folder + "/" + entry;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            long pid = stale_candidate(entry, tag, name);
            if (pid && !process_may_run(pid)) unlink(full.c_str());
        } else if (below && S_ISDIR(st.st_mode) && depth < kMaxDepth) {
            remove_in(full, tag, name, below, depth + 1);
        } else if (below && S_ISLNK(st.st_mode)) {
            // A file kept elsewhere is replaced beside the file the link names.
            const std::string target = host_link_target(full.c_str());
            struct stat ts;
            size_t slash = target.rfind('/');
            if (slash == std::string::npos || stat(target.c_str(), &ts) != 0 || !S_ISREG(ts.st_mode)) continue;
            remove_in(slash ? target.substr(0, slash) : "/", tag, target.c_str() + slash + 1, false, depth);
        }
    }
    closedir(d);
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

int host_replace_begin(const char* path, const char* tag, HostReplace& r) {
    r.target = host_link_target(path);
    r.temp.clear();
    r.fd = -1;
    struct stat old;
    const bool exists = stat(r.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const std::string stem = r.target + tag + std::to_string((long)getpid()) + "-";
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};  // the settings and the game's files are saved from two threads
    uint64_t x = host_time_us() ^ ((uint64_t)getpid() << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    std::string name;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        name = stem;
        for (int i = 0; i < 6; i++) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            name += kLetters[x % (sizeof kLetters - 1)];
        }
        // A new file gets the permissions of any new file (0666 less the
        // umask); one that replaces a file gets that file's below.
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    if (exists) {
        // Owner and group first: a change of owner clears set-id bits,
        // which the mode then gives back.  Only root may keep the owner; the
        // group stays where the process is one of its members.
        if (fchown(fd, geteuid() == 0 ? old.st_uid : (uid_t)-1, old.st_gid) != 0) {
            // not permitted: the temporary keeps the process's group
        }
        if (fchmod(fd, old.st_mode & 07777) != 0) {
            int e = errno;
            close(fd);
            unlink(name.c_str());
            return e;
        }
    }
    r.fd = fd;
    r.temp = name;
    return 0;
}

int host_replace_commit(HostReplace& r) {
    int err = 0;
    // A file system that cannot sync a file has nothing to sync.
    if (fsync(r.fd) != 0 && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) err = errno;
    if (close(r.fd) != 0 && !err) err = errno;
    r.fd = -1;
    if (!err && rename(r.temp.c_str(), r.target.c_str()) != 0) err = errno;
    if (err) unlink(r.temp.c_str());
    r.temp.clear();
    return err;
}

void host_replace_abandon(HostReplace& r) {
    if (r.fd >= 0) close(r.fd);
    if (!r.temp.empty()) unlink(r.temp.c_str());
    r.fd = -1;
    r.temp.clear();
}

void host_remove_stale_temporaries(const char* folder, const char* tag, const char* name, bool below) {
    remove_in(folder, tag, name, below, 0);
}
