// Replacing a file whole: the new content goes to a temporary file beside
// it, which is renamed over the file once it is complete and on the disk.
// The temporary's name carries the process id, so that one left behind by
// a process that was killed can be told from one still being written.
// Where the rename cannot be used, the file is written in place behind a
// copy of its old content, kept on the disk until the save is whole.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "host/host.h"

HostDiskCalls g_host_disk_calls = {
    ::fsync,
    ::close,
    ::rename,
    [](int fd, unsigned mode) { return ::fchmod(fd, (mode_t)mode); },
};

namespace {

// Deep enough for any folder a DOS path can name below the user folder.
constexpr int kMaxDepth = 40;

// The first line of a kept copy.  Then the file's inode and the content's
// length, a line each, what the user calls the file and its path, each
// ended by a NUL, and the content.
constexpr char kKeptMagic[] = "moxel64 kept copy 1\n";
// Longer than any header: two numbers, a label and a path.
constexpr size_t kKeptHeaderMax = 16384;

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

void remove_in(const std::string& folder, const char* tag, const char* name, bool below, int depth) {
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            long pid = stale_candidate(entry, tag, name);
            if (pid && !process_may_run(pid)) unlink(full.c_str());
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

// Makes a new file "<stem>XXXXXX" (six random letters or digits) that did
// not exist: its descriptor, or -errno.
int create_new(const std::string& stem, mode_t mode, std::string& name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};  // the settings and the game's files are saved from two threads
    uint64_t x = host_time_us() ^ ((uint64_t)getpid() << 40) ^ (++counter * 0x9E3779B97F4A7C15ull);
    for (int attempt = 0; attempt < 100; attempt++) {
        name = stem;
        for (int i = 0; i < 6; i++) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            name += kLetters[x % (sizeof kLetters - 1)];
        }
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -errno;
    }
    return -EEXIST;
}

// A file system that cannot sync a file has nothing to sync.
bool nothing_to_sync(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// Syncs a file and closes it: 0, or the errno value of the first that failed.
int sync_and_close(int fd) {
    int err = 0;
    if (g_host_disk_calls.fsync(fd) != 0 && !nothing_to_sync(errno)) err = errno;
    if (g_host_disk_calls.close(fd) != 0 && !err) err = errno;
    return err;
}

// Puts a folder's entries on the disk, so that a file made or removed in it
// stays made or removed.  0, or an errno value.
int sync_folder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = fsync(fd) != 0 && !nothing_to_sync(errno) ? errno : 0;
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

// Copies `length` bytes of `from` at `at` to the end of `to`: 0, or an
// errno value (EIO when `from` ends early).
int copy_bytes(int from, off_t at, long long length, int to) {
    char buf[65536];
    while (length > 0) {
        ssize_t n = read_at(from, buf, length < (long long)sizeof buf ? (size_t)length : sizeof buf, at);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        if (int e = host_write_all(to, buf, (size_t)n)) return e;
        at += n;
        length -= n;
    }
    return 0;
}

// A kept copy as read back.
struct Kept {
    enum State { WHOLE, UNFINISHED, UNREADABLE } state = UNREADABLE;
    std::string problem;  // UNREADABLE: why
    unsigned long long inode = 0;
    long long length = 0;
    std::string label, target;
    off_t data_at = 0;
};

// Reads a kept copy's header.  A copy that ends before its header or its
// content does was cut short while it was made: the file it is of had not
// been touched yet.
Kept read_kept(int fd) {
    Kept k;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        k.problem = strerror(errno);
        return k;
    }
    std::string head(kKeptHeaderMax, 0);
    ssize_t n = read_at(fd, head.data(), head.size(), 0);
    if (n < 0) {
        k.problem = strerror(errno);
        return k;
    }
    head.resize((size_t)n);
    const bool all_read = (off_t)n == st.st_size;
    const size_t magic = sizeof kKeptMagic - 1;
    if (head.compare(0, magic, kKeptMagic, head.size() < magic ? head.size() : magic) != 0) {
        k.problem = "it is no copy this program made";
        return k;
    }
    // The fields in order; one that does not end within what was read is cut.
    size_t at = magic;
    std::string fields[4];
    const char ends[4] = {'\n', '\n', '\0', '\0'};
    for (int i = 0; i < 4; i++) {
        size_t end = head.find(ends[i], at);
        if (end == std::string::npos) {
            if (all_read) k.state = Kept::UNFINISHED;
            else k.problem = "its header is damaged";
            return k;
        }
        fields[i] = head.substr(at, end - at);
        at = end + 1;
    }
    char* rest = nullptr;
    k.inode = strtoull(fields[0].c_str(), &rest, 10);
    const bool inode_ok = !fields[0].empty() && *rest == 0;
    k.length = strtoll(fields[1].c_str(), &rest, 10);
    if (!inode_ok || fields[1].empty() || *rest != 0 || k.length < 0 || fields[3].empty()) {
        k.problem = "its header is damaged";
        return k;
    }
    k.label = fields[2];
    k.target = fields[3];
    k.data_at = (off_t)at;
    const long long held = (long long)st.st_size - (long long)at;
    if (held < k.length) k.state = Kept::UNFINISHED;
    else if (held > k.length) k.problem = "it is longer than its header says";
    else k.state = Kept::WHOLE;
    return k;
}

// Writes a whole kept copy's content (read from `src`) back into the file
// it is of, when that is still the same file, and removes the copy.  ""
// when done, else why not (the copy then stays).
std::string put_back(int src, const Kept& k, const std::string& copy) {
    int dst = open(k.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (dst < 0) return errno == ENOENT ? "the file is gone" : strerror(errno);
    struct stat st;
    std::string problem;
    if (fstat(dst, &st) != 0) problem = strerror(errno);
    else if (!S_ISREG(st.st_mode) || (unsigned long long)st.st_ino != k.inode)
        problem = "another file has its place now";
    if (problem.empty()) {
        fcntl(dst, F_SETFL, fcntl(dst, F_GETFL) & ~O_NONBLOCK);
        int err = ftruncate(dst, 0) != 0 ? errno : copy_bytes(src, k.data_at, k.length, dst);
        int closed = sync_and_close(dst);
        if (!err) err = closed;
        if (err) problem = strerror(err);
    } else {
        close(dst);
    }
    if (!problem.empty()) return problem;
    unlink(copy.c_str());
    sync_folder(folder_of(copy));
    return "";
}

// Keeps a whole copy of the file's content in the keep folder, on the disk,
// then empties the file for the new content, which is written in place.
int begin_in_place(HostReplace& r, const HostKeep& keep) {
    r.no_copy = true;  // until the copy is whole
    r.keep_folder = keep.folder;
    int fd = open(r.target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    int e = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (e) {
        close(fd);
        return e;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // "<name><tag><pid>-XXXXXX"; without "<pid>-" once it is left for the user.
    const std::string stem = host_path_join(keep.folder, (name_of(r.target) + keep.tag).c_str());
    std::string copy;
    int cfd = create_new(stem + std::to_string((long)getpid()) + "-", 0600, copy);
    if (cfd < 0) {
        close(fd);
        return -cfd;
    }
    // The next start may run in another folder: the file's whole path.
    std::string path = r.target;
    char here[4096];
    if (path[0] != '/' && getcwd(here, sizeof here)) path = host_path_join(here, path.c_str());
    const std::string head = std::string(kKeptMagic) + std::to_string((unsigned long long)st.st_ino) + "\n" +
                             std::to_string((long long)st.st_size) + "\n" + keep.label + '\0' + path + '\0';
    int err = host_write_all(cfd, head.data(), head.size());
    if (!err) err = copy_bytes(fd, 0, (long long)st.st_size, cfd);
    // The file may have grown meanwhile: what is past the copy is not kept.
    int closed = sync_and_close(cfd);
    if (!err) err = closed;
    if (!err) err = sync_folder(keep.folder);
    if (!err && ftruncate(fd, 0) != 0) err = errno;
    if (err) {
        unlink(copy.c_str());
        close(fd);
        return err;
    }
    r.no_copy = false;
    r.in_place = true;
    r.fd = fd;
    r.kept = copy;
    r.kept_left = stem + copy.substr(copy.size() - 6);
    r.label = keep.label;
    return 0;
}

// In place: puts the old content back after a failed save.  A copy that
// cannot be put back stays, under a name without the process id, so that
// no later start puts it over a later save; restore_problem says why.
void put_back_own(HostReplace& r) {
    int src = open(r.kept.c_str(), O_RDONLY | O_CLOEXEC);
    if (src < 0) {
        r.restore_problem = std::string("the copy cannot be read: ") + strerror(errno);
    } else {
        Kept k = read_kept(src);
        r.restore_problem = k.state == Kept::WHOLE        ? put_back(src, k, r.kept)
                            : k.state == Kept::UNFINISHED ? "the copy is not whole"
                                                          : "the copy cannot be read: " + k.problem;
        close(src);
    }
    if (r.restore_problem.empty()) {
        r.kept.clear();
        return;
    }
    if (access(r.kept_left.c_str(), F_OK) != 0 && errno == ENOENT && rename(r.kept.c_str(), r.kept_left.c_str()) == 0)
        r.kept = r.kept_left;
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
    if (exists && keep && (old.st_nlink > 1 || (old.st_uid != geteuid() && geteuid() != 0)))
        return begin_in_place(r, *keep);
    // A new file gets the permissions of any new file (0666 less the umask);
    // one that replaces a file gets that file's below.
    std::string name;
    int fd = create_new(r.target + tag + std::to_string((long)getpid()) + "-", 0666, name);
    if (fd < 0) {
        // A folder where no file may be made.
        if (exists && keep && (fd == -EACCES || fd == -EPERM)) return begin_in_place(r, *keep);
        return -fd;
    }
    if (exists) {
        // Owner and group first: a change of owner clears set-id bits,
        // which the mode then gives back.  Only root may keep the owner; the
        // group stays where the process is one of its members.
        if (fchown(fd, geteuid() == 0 ? old.st_uid : (uid_t)-1, old.st_gid) != 0) {
            // not permitted: the temporary keeps the process's group
        }
        if (g_host_disk_calls.fchmod(fd, old.st_mode & 07777) != 0) {
            int e = errno;
            close(fd);
            unlink(name.c_str());
            // A file system that refuses a new file the old one's mode.
            if (keep && (e == EPERM || e == EACCES)) return begin_in_place(r, *keep);
            return e;
        }
    }
    r.fd = fd;
    r.temp = name;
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
        // The save is whole: its copy goes.  One that cannot be removed
        // would be put over the save at the next start.
        if (unlink(r.kept.c_str()) != 0 && errno != ENOENT) {
            host_save_failed(("The file " + r.label + " (" + r.target + ") was saved, but the copy kept of the file "
                              "that was there before cannot be removed: " + strerror(errno) + ". Remove " + r.kept +
                              " before the program starts again, or it puts the old file back.")
                                 .c_str());
        } else {
            sync_folder(folder_of(r.kept));
        }
        r.kept.clear();
        return 0;
    }
    if (!err && g_host_disk_calls.rename(r.temp.c_str(), r.target.c_str()) != 0) err = errno;
    if (err) unlink(r.temp.c_str());
    r.temp.clear();
    return err;
}

void host_replace_abandon(HostReplace& r) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    if (r.in_place) {
        if (!r.kept.empty()) put_back_own(r);
        return;
    }
    if (!r.temp.empty()) unlink(r.temp.c_str());
    r.temp.clear();
}

std::string host_replace_outcome(const HostReplace& r) {
    if (!r.existed) return "";
    if (r.no_copy)
        return "It can only be written in place, and no copy of it could be kept in " + r.keep_folder +
               " first; the file that was there before is kept";
    if (!r.in_place) return "The file that was there before is kept";
    if (r.restore_problem.empty()) return "The file that was there before is put back";
    return "The file that was there before could not be put back (" + r.restore_problem + "); a copy of it is kept in " +
           r.kept;
}

void host_remove_stale_temporaries(const char* folder, const char* tag, const char* name, bool below) {
    remove_in(folder, tag, name, below, 0);
}

void host_restore_kept(const char* folder, const char* tag) {
    std::vector<std::string> copies;
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        long pid = stale_candidate(entry, tag, nullptr);
        if (pid && !process_may_run(pid) && S_ISREG(st.st_mode)) copies.push_back(full);
    });
    for (const std::string& copy : copies) {
        int fd = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        Kept k = fd >= 0 ? read_kept(fd) : Kept{};
        if (fd < 0) k.problem = strerror(errno);
        const std::string file = "The file " + k.label + " (" + k.target + ")";
        if (k.state == Kept::UNFINISHED) {
            // Killed while the copy was made, before the file was emptied.
            unlink(copy.c_str());
            host_log(((k.target.empty() ? copy : k.target) + ": the unfinished copy " + copy +
                      " that a killed save left is removed; the file was not touched")
                         .c_str());
        } else if (k.state == Kept::UNREADABLE) {
            host_save_failed(("A copy that a killed save kept of a file, " + copy + ", cannot be read: " + k.problem +
                              ". It is left where it is.")
                                 .c_str());
        } else if (std::string problem = put_back(fd, k, copy); problem.empty()) {
            host_log((file + " was being saved when the program was killed: the file that was there before is put "
                             "back")
                         .c_str());
        } else {
            host_save_failed((file + " was being saved when the program was killed, and the file that was there "
                                     "before cannot be put back: " + problem + ". A copy of it is kept in " + copy +
                              ".")
                                 .c_str());
        }
        if (fd >= 0) close(fd);
    }
}
