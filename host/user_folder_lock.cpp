// The user folder held by one program at a time.  Two programs on one
// folder would each keep copies of the files they save in place, put back
// the copies they find at their starts and save the same files, all against
// what the other does at that moment: a program takes the folder for itself
// before it reads or changes anything in it, and a second one is refused.
// So is one on a folder inside another program's user folder, or on a
// folder that holds one: the game of the outer folder sees the inner one as
// a folder of its drive C:, with the same files under other names.
//
// The program locks one folder, its user folder: an exclusive flock on the
// folder itself, never on a file in it (the folder is what the game lists as
// its drive C:, and a file there would show).  flock holds a folder as it
// holds a file: through an open descriptor, on the folder and not on the
// path that reached it (a symbolic link, a bind mount and a path with "." in
// it all lead to the one lock), and the system drops it when the last
// descriptor closes, so that a program killed, however it ended, leaves no
// lock behind.  That lock keeps two programs, of any users, off one folder.
//
// Nested folders are told apart in a folder of the user's alone, the
// registry ($XDG_RUNTIME_DIR/moxel64, else moxel64-<uid> in the temporary
// folder): each running program keeps a record there of its user folder
// (its device, its inode and its path as the program was given it), locked
// exclusively for the program's life.  A start holds the registry's own
// lock while it looks at the records and writes its own, so that of two
// starts at once one looks after the other has written.  It compares the
// folders above its own, reached by ".." from it, with each record's folder,
// and its own folder with the folders above each record's: none of that
// reads the tree below a folder, and no folder on the way is locked,
// changed or kept open.  A record whose lock nobody holds is a killed
// program's, and is removed.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "host/host.h"
#include "host/save_path.h"

namespace {

std::mutex g_held_lock;
HostUserFolderHold g_held;  // the program's own

// flock without waiting, taken again when a signal cut it short: 0, or
// why it was refused.  `hooked`: through g_host_disk_calls, as the user
// folder's own lock is (the registry's files are locked as they are).
int lock_now(int fd, int operation, bool hooked = false) {
    int locked;
    while ((locked = (hooked ? g_host_disk_calls.flock : ::flock)(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? 0 : errno;
}

using FolderId = std::pair<dev_t, ino_t>;
FolderId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Calls `each` with each folder above the one open on `fd`, nearest first,
// up to the root, until it returns true: whether it did.  The folders are
// reached by "..", one descriptor open at a time, so that any depth can be
// walked, a symbolic link leads to the folders above the folder it names,
// and a folder that may not be read is still a way up.
template <class Each>
bool any_above(int fd, Each each) {
    struct stat below;
    if (fstat(fd, &below) != 0) return false;
    int here = fd;
    for (;;) {
        const int up = openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (here != fd) close(here);
        if (up < 0) return false;
        struct stat st;
        // The root is its own "..".
        if (fstat(up, &st) != 0 || id_of(st) == id_of(below)) {
            close(up);
            return false;
        }
        if (each(id_of(st))) {
            close(up);
            return true;
        }
        below = st;
        here = up;
    }
}

// What a start is told when another program's user folder is the folder
// itself, one it lies in or one inside it.
std::string in_use_by(const std::string& shown, const std::string& where) {
    return "The user folder " + shown + " is in use by another program started on " + where +
           ": close that program, or start this one with another user folder (--user-dir).";
}

// A folder that cannot be locked, or opened: the program goes on, and the
// user is told.  `recorded`: this user's programs are still kept apart by
// their records, another user's are not.
void tell_not_kept_apart(const std::string& shown, int err, bool recorded) {
    const std::string text =
        "The user folder " + shown + " cannot be locked (" + strerror(err) +
        (recorded ? "): a program of another user started on it is not kept apart from this one, and each may undo "
                    "what the other saves. Let no other user start a program on this folder while this one runs."
                  : "): two programs started on it at once are not kept apart, and each may undo what the other "
                    "saves. Start no other program on this folder while this one runs.");
    host_tell(text.c_str(), 0);
}

// A registry that cannot be used: the program goes on, its user folder held
// by its own lock alone, and the user is told.
void tell_not_recorded(const std::string& shown, const std::string& registry, const std::string& why) {
    const std::string text = "The user folder " + shown + " cannot be recorded in " + host_printable(registry.c_str()) +
                             " (" + why + "): a program started on a folder inside it, or on one that holds it, is "
                             "not kept apart from this one, and each may undo what the other saves. Start no such "
                             "program while this one runs.";
    host_tell(text.c_str(), 0);
}

// The registry, open and checked: `fd` -1 with `why` where it cannot be
// used.
struct Registry {
    int fd = -1;
    std::string path, why;
};

// Why a folder open on `fd` is not one for this user's records alone, as the
// system makes a runtime folder: "" where it is.
std::string not_private(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != geteuid()) return "it belongs to user " + std::to_string(st.st_uid) + ", not to this one";
    if (st.st_mode & 077) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", (unsigned)(st.st_mode & 07777));
        return std::string("other users may use it: its mode is ") + mode + ", not 0700";
    }
    return "";
}

// The registry folder `name` in the folder open on `base`, made (mode 0700)
// where it is not there yet, and used only where it is a folder, not a
// symbolic link, of this user's alone.
Registry registry_in(int base, const std::string& base_path, const std::string& name) {
    Registry r;
    r.path = host_path_join(base_path, name.c_str());
    if (mkdirat(base, name.c_str(), 0700) != 0 && errno != EEXIST) {
        r.why = std::string("it cannot be made: ") + strerror(errno);
        return r;
    }
    const int fd = openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st;
        r.why = fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? strerror(err)
                : S_ISLNK(st.st_mode)                                     ? "it is a symbolic link"
                : !S_ISDIR(st.st_mode)                                    ? "it is not a folder"
                                                                          : strerror(err);
        return r;
    }
    r.why = not_private(fd);
    if (r.why.empty()) r.fd = fd;
    else close(fd);
    return r;
}

// This user's registry: in the runtime folder where there is one
// ($XDG_RUNTIME_DIR, the user's alone), else in the temporary folder
// ($TMPDIR, else /tmp), where a folder of that name that is not the user's
// own, or that others may use, is not used.
Registry open_registry() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const int base = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string why = base < 0 ? strerror(errno) : not_private(base);
        if (why.empty()) {
            Registry r = registry_in(base, runtime, "moxel64");
            close(base);
            return r;
        }
        if (base >= 0) close(base);
        host_log(("the runtime folder " + host_printable(runtime) + " (XDG_RUNTIME_DIR) is not used: " + why +
                  "; user folders are recorded in the temporary folder")
                     .c_str());
    }
    const char* tmp = getenv("TMPDIR");
    const std::string temporary = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const std::string name = "moxel64-" + std::to_string(geteuid());
    const int base = open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        Registry r;
        r.path = host_path_join(temporary, name.c_str());
        r.why = std::string("the temporary folder cannot be opened: ") + strerror(errno);
        return r;
    }
    Registry r = registry_in(base, temporary, name);
    close(base);
    return r;
}

// The registry's own lock, held while a start looks at the records and
// writes its own: its descriptor, or -1 with `why`, or with `quit` where a
// quit ended the wait.  Another start holds it for a moment; one held longer
// than g_host_disk_calls.held_registry_wait_ms is not waited for.
int lock_registry(const Registry& r, std::string* why, bool* quit) {
    const int fd = openat(r.fd, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = "its lock file cannot be opened: " + std::string(strerror(errno));
        return -1;
    }
    const uint64_t deadline = hostsave::monotonic_ms() + g_host_disk_calls.held_registry_wait_ms;
    for (;;) {
        const int refused = lock_now(fd, LOCK_EX);
        if (!refused) return fd;
        if (refused != EWOULDBLOCK) {
            *why = "its lock file cannot be locked: " + std::string(strerror(refused));
            break;
        }
        if (host_should_quit()) {
            *quit = true;
            break;
        }
        if (hostsave::monotonic_ms() >= deadline) {
            *why = "another process has held its lock file for " + std::to_string(g_host_disk_calls.held_registry_wait_ms) +
                   " ms";
            break;
        }
        hostsave::nap_until(hostsave::monotonic_ms() + 2);
    }
    close(fd);
    return -1;
}

// A record: "<device> <inode> <path>", the path as it was given, made
// absolute, to the end of the file.
constexpr const char* kRecordPrefix = "folder-";

bool read_record(int fd, FolderId* id, std::string* path) {
    char buf[PATH_MAX + 64];
    const ssize_t n = hostsave::read_at(fd, buf, sizeof buf, 0);
    if (n < 0 || (size_t)n == sizeof buf) return false;
    const std::string text(buf, (size_t)n);
    const size_t first = text.find(' '), second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos || second + 1 == text.size()) return false;
    const std::string dev = text.substr(0, first), ino = text.substr(first + 1, second - first - 1);
    const auto number = [](const std::string& digits, unsigned long long* value) {
        char* end = nullptr;
        errno = 0;
        *value = strtoull(digits.c_str(), &end, 10);
        return !digits.empty() && digits[0] != '-' && errno == 0 && *end == 0;
    };
    unsigned long long d, i;
    if (!number(dev, &d) || !number(ino, &i)) return false;
    *id = {(dev_t)d, (ino_t)i};
    *path = text.substr(second + 1);
    return true;
}

// The folder a record names, opened for its path: by the recorded path
// where that still leads to it, else, for a folder moved or renamed since,
// through the descriptor its program `pid` holds it by (the system's
// /proc/<pid>/fd, of a process of this user's).  `path` becomes where the
// folder is now; -1 where it is found neither way (moved out of reach, or
// the program in another process namespace).
int open_recorded(const FolderId& id, pid_t pid, std::string* path) {
    struct stat st;
    int fd = open(path->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &st) == 0 && id_of(st) == id) return fd;
    if (fd >= 0) close(fd);
    fd = -1;
    const std::string fds = "/proc/" + std::to_string((long)pid) + "/fd";
    DIR* dir = pid > 0 ? opendir(fds.c_str()) : nullptr;
    if (!dir) return -1;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string held = fds + "/" + e->d_name;
        const int at = open(held.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at < 0) continue;
        if (fstat(at, &st) == 0 && id_of(st) == id) {
            char buf[PATH_MAX];
            const ssize_t n = readlink(held.c_str(), buf, sizeof buf);
            if (n > 0 && (size_t)n < sizeof buf) *path = std::string(buf, (size_t)n);
            fd = at;
            break;
        }
        close(at);
    }
    closedir(dir);
    return fd;
}

// Whether the folder a record names (open_recorded: `path` becomes where it
// is now) lies inside the folder `own`.
bool record_inside(const FolderId& id, pid_t pid, std::string* path, const FolderId& own) {
    const int fd = open_recorded(id, pid, path);
    if (fd < 0) return false;
    const bool inside = any_above(fd, [&](const FolderId& up) { return up == own; });
    close(fd);
    return inside;
}

// The records of the registry looked at: what the start is told where
// another program's user folder is its own folder (`own`, when it is there),
// one of the folders `above` it or one inside it, else "".  Records of
// killed programs are removed.
std::string look_at_records(int registry, const std::string& shown, const FolderId* own,
                            const std::set<FolderId>& above) {
    const int listed = openat(registry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) close(listed);
        return "";
    }
    std::string told;
    while (const dirent* e = readdir(dir)) {
        if (strncmp(e->d_name, kRecordPrefix, strlen(kRecordPrefix)) != 0) continue;
        const int fd = openat(registry, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        FolderId id;
        std::string path;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        } else if (lock_now(fd, LOCK_SH) == 0) {
            unlinkat(registry, e->d_name, 0);
        } else if (read_record(fd, &id, &path)) {
            // The record's name: "folder-<pid>-<random>".
            const pid_t pid = (pid_t)atol(e->d_name + strlen(kRecordPrefix));
            if (own && id == *own) told = in_use_by(shown, "it");
            else if (above.count(id)) told = in_use_by(shown, host_printable(path.c_str()) + ", a folder that holds it");
            else if (own && record_inside(id, pid, &path, *own))
                told = in_use_by(shown, host_printable(path.c_str()) + ", a folder inside it");
        }
        close(fd);
        if (!told.empty()) break;
    }
    closedir(dir);
    return told;
}

// Writes this program's record of the folder `id` at `path` into the
// registry, locked: 0, else why it could not.
int write_record(int registry, const FolderId& id, const std::string& path, HostUserFolderHold* held) {
    const std::string text =
        std::to_string((unsigned long long)id.first) + " " + std::to_string((unsigned long long)id.second) + " " + path;
    for (;;) {
        char name[64];
        snprintf(name, sizeof name, "%s%ld-%016llx", kRecordPrefix, (long)getpid(),
                 (unsigned long long)hostsave::random64());
        const int fd = openat(registry, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        int err = lock_now(fd, LOCK_EX);
        if (!err && write(fd, text.data(), text.size()) != (ssize_t)text.size()) err = errno ? errno : ENOSPC;
        if (err) {
            unlinkat(registry, name, 0);
            close(fd);
            return err;
        }
        held->record = fd;
        held->record_name = name;
        return 0;
    }
}

// The path of a folder given relative to the working folder, made absolute,
// so that another program's start can follow it; as it is where the
// working folder cannot be named.
std::string absolute(const char* folder) {
    if (folder[0] == '/') return folder;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return folder;
    const std::string path = host_path_join(cwd, folder);
    free(cwd);
    return path;
}

// The nearest folder a folder not made yet would lie in, opened for its
// path; -1 when none can be opened.
int nearest_made(std::string folder) {
    for (;;) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const size_t slash = folder.find_last_of('/');
        if (folder == "/" || folder == ".") return -1;
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
}

}  // namespace

void host_user_folder_drop(HostUserFolderHold* held) {
    if (held->record >= 0) {
        unlinkat(held->registry, held->record_name.c_str(), 0);
        close(held->record);
    }
    if (held->registry >= 0) close(held->registry);
    if (held->folder >= 0) close(held->folder);
    *held = HostUserFolderHold();
}

std::string host_user_folder_take(const char* folder, int (*make)(const char*), HostUserFolderHold* held) {
    host_user_folder_drop(held);
    const std::string shown = host_printable(folder);
    Registry registry = open_registry();
    bool quit = false;
    const int registry_lock = registry.fd < 0 ? -1 : lock_registry(registry, &registry.why, &quit);
    // Closes the registry's lock, and the registry where no record holds it.
    auto done = [&](const std::string& told) {
        if (registry_lock >= 0) close(registry_lock);
        if (registry.fd >= 0 && held->registry != registry.fd) close(registry.fd);
        return told;
    };
    if (quit) {
        return done("The user folder " + shown + " was not checked: the program was to end while it waited for " +
                    host_printable(registry.path.c_str()) +
                    ", where programs record their user folders, which another process held locked.");
    }
    const bool recorded = registry_lock >= 0;
    // Opening a folder to read, without reading it, changes nothing in it,
    // not even its access time.  Close-on-exec: no program this one starts
    // (a panel's process) holds the folder.
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int not_opened = fd < 0 ? errno : 0;
    const bool to_make = fd < 0 && make;
    // The folders it lies in; for one not made yet, the nearest that is
    // there and the folders above that.
    std::set<FolderId> above;
    struct stat st;
    FolderId own = {0, 0};
    const int start = fd >= 0 ? fd : to_make ? nearest_made(folder) : -1;
    if (start >= 0) {
        if (fd < 0 && fstat(start, &st) == 0) above.insert(id_of(st));
        any_above(start, [&](const FolderId& up) {
            above.insert(up);
            return false;
        });
        if (fd < 0) close(start);
    }
    if (fd >= 0 && fstat(fd, &st) == 0) own = id_of(st);
    if (recorded) {
        const std::string told = look_at_records(registry.fd, shown, fd >= 0 ? &own : nullptr, above);
        if (!told.empty()) {
            if (fd >= 0) close(fd);
            return done(told);
        }
    }
    // A folder not made yet is made once it is found in no other program's
    // use: a start refused makes nothing.
    if (to_make) {
        if (make(folder) != 0) {
            const std::string why = strerror(errno);
            return done("The user folder " + shown + " cannot be created: " + why + ".");
        }
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        not_opened = fd < 0 ? errno : 0;
        if (fd >= 0 && fstat(fd, &st) == 0) own = id_of(st);
    }
    if (fd < 0) {
        tell_not_kept_apart(shown, not_opened, false);
        return done("");
    }
    const int refused = lock_now(fd, LOCK_EX, true);
    // Held by another program started on it: one of another user's, or one
    // that records in another registry.
    if (refused == EWOULDBLOCK) {
        close(fd);
        return done(in_use_by(shown, "it"));
    }
    // A file system that gives no locks (ENOLCK, EOPNOTSUPP, ENOSYS, or
    // EBADF where it locks only files open for writing): the program goes
    // on, and the user knows; its record still keeps this user's programs
    // apart.
    if (refused) {
        tell_not_kept_apart(shown, refused, recorded);
        close(fd);
    } else {
        held->folder = fd;
    }
    if (recorded) {
        const int err = write_record(registry.fd, own, absolute(folder), held);
        if (err) registry.why = std::string("its record cannot be written: ") + strerror(err);
        else held->registry = registry.fd;
    }
    if (held->registry < 0) tell_not_recorded(shown, registry.path, registry.why);
    return done("");
}

std::string host_user_folder_hold(const char* folder, int (*make)(const char*)) {
    std::lock_guard<std::mutex> l(g_held_lock);
    return host_user_folder_take(folder, make, &g_held);
}

void host_user_folder_release() {
    std::lock_guard<std::mutex> l(g_held_lock);
    host_user_folder_drop(&g_held);
}
