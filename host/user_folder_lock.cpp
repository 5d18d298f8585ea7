// The user folder held by one program at a time.  Two programs on one
// folder would each keep copies of the files they save in place, put back
// the copies they find at their starts and save the same files, all against
// what the other does at that moment: a program takes the folder for itself
// before it reads or changes anything in it, and a second one is refused.
// So is one on a folder inside another program's user folder, or on a
// folder that holds one: the game of the outer folder sees the inner one as
// a folder of its drive C:, with the same files under other names.
//
// The locks are the system's flock on the folders themselves, never on a
// file in them (the folder is what the game lists as its drive C:, and a
// file there would show).  flock holds a folder as it holds a file: through
// an open descriptor, on the folder and not on the path that reached it (a
// symbolic link, a bind mount and a path with "." in it all lead to the one
// lock), and the system drops it when the last descriptor closes, so that a
// program killed, however it ended, leaves no lock behind.
//
// A program holds its own folder exclusively and every folder above it,
// up to the root, shared.  A start that finds a folder above its own held
// exclusively lies inside another program's user folder; one that finds its
// own folder held shared holds another's, which it looks for below to name
// it.  Of two programs started at once on a folder and on one inside it,
// one gets its lock first: the outer one's exclusive lock, and the inner one
// is refused at that folder, or the inner one's shared lock, and the outer
// one is refused.  The inner one holds its own folder before the folders
// above it, so that it is there to be found; one that it makes it holds
// after them, and the outer one looks again for a while meanwhile.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace {

std::mutex g_held_lock;
std::vector<int> g_held;  // the program's folder and those above it, open and locked

// flock without waiting, taken again when a signal cut it short: 0, or
// why it was refused.
int lock_now(int fd, int operation) {
    int locked;
    while ((locked = g_host_disk_calls.flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0 ? 0 : errno;
}

// The folders met, by their file system and inode: false for one met
// before (bind mounted into a folder of its own, or below it).
struct FoldersMet {
    std::set<std::pair<dev_t, ino_t>> met;
    bool first_time(const struct stat& st) { return met.insert({st.st_dev, st.st_ino}).second; }
};

// The path the system gives a folder open on `fd`, else `otherwise`.
std::string path_of(int fd, const std::string& otherwise) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 && (size_t)n < sizeof buf ? std::string(buf, (size_t)n) : otherwise;
}

// What a start is told when another program's user folder is the folder
// itself, one it lies in or one inside it.
std::string in_use_by(const std::string& shown, const std::string& where) {
    return "The user folder " + shown + " is in use by another program started on " + where +
           ": close that program, or start this one with another user folder (--user-dir).";
}

// A folder that cannot be locked, or opened: the program goes on, and the
// user is told.
void tell_not_kept_apart(const std::string& shown, int err) {
    const std::string text = "The user folder " + shown + " cannot be locked (" + strerror(err) +
                             "): two programs started on it at once are not kept apart, and each may undo what "
                             "the other saves. Start no other program on this folder while this one runs.";
    host_tell(text.c_str(), 0);
}

// A shared lock on the folder open on `fd` (for its path alone, perhaps)
// onto `held`: 0, else why it was refused.  A folder that cannot be opened
// to be locked is passed over, as one that cannot be locked is by the
// callers: the user is told of the user folder's own lock alone.
int share(int fd, std::vector<int>* held) {
    const int opened = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return 0;
    const int refused = lock_now(opened, LOCK_SH);
    if (refused) close(opened);
    else held->push_back(opened);
    return refused;
}

// A shared lock on each folder above the one open on `fd`, up to the root,
// and on that folder itself with `itself`, onto `held`.  The folders are
// reached by ".." from the folder, so that a symbolic link leads to the
// same folders as the path it names, and a folder that may not be read is
// still a way up.  Returns the path of a folder that another program holds
// exclusively, its user folder, else "".  `path` is the folder's, for a
// folder above that the system cannot name.
std::string share_the_folders_above(int fd, bool itself, std::string path, std::vector<int>* held) {
    struct stat below;
    FoldersMet met;
    if (fstat(fd, &below) != 0) return "";
    met.first_time(below);
    if (itself && share(fd, held) == EWOULDBLOCK) return path_of(fd, path);
    int here = fd;
    for (;;) {
        const int up = openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (here != fd) close(here);
        if (up < 0) return "";
        path += "/..";
        struct stat st;
        // The root is its own "..".
        if (fstat(up, &st) != 0 || (st.st_dev == below.st_dev && st.st_ino == below.st_ino)) {
            close(up);
            return "";
        }
        below = st;
        // A folder met again is held already.
        if (met.first_time(st) && share(up, held) == EWOULDBLOCK) {
            const std::string named = path_of(up, path);
            close(up);
            return named;
        }
        here = up;
    }
}

// A folder below the one open on `fd` that another program holds
// exclusively, its user folder, as a path below it; "" when none is found.
// The folders are looked at nearest first, each once, through no symbolic
// link (the other program's folder below is reached by ".." from itself,
// which follows none), and at most so many: a large tree is not searched
// to its end.
std::string held_folder_below(int fd) {
    constexpr size_t kMostFolders = 100000;
    std::deque<std::string> to_list = {""};
    struct stat st;
    FoldersMet met;
    if (fstat(fd, &st) != 0) return "";
    met.first_time(st);
    size_t looked_at = 0;
    while (!to_list.empty()) {
        const std::string below = to_list.front();
        to_list.pop_front();
        const int dir_fd = openat(fd, below.empty() ? "." : below.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = dir_fd >= 0 ? fdopendir(dir_fd) : nullptr;
        if (!dir) {
            if (dir_fd >= 0) close(dir_fd);
            continue;
        }
        std::string found;
        while (const dirent* e = readdir(dir)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
            if (++looked_at > kMostFolders) break;
            const int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            const bool again = fstat(sub, &st) != 0 || !met.first_time(st);
            // Held shared a moment only: a lock that another program holds
            // exclusively refuses it.
            const bool held = !again && lock_now(sub, LOCK_SH) == EWOULDBLOCK;
            close(sub);
            const std::string path = below.empty() ? e->d_name : below + "/" + e->d_name;
            if (held) {
                found = path;
                break;
            }
            if (!again) to_list.push_back(path);
        }
        closedir(dir);
        if (!found.empty() || looked_at > kMostFolders) return found;
    }
    return "";
}

void pause_ms(long ms) {
    timespec t = {0, ms * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

void host_user_folder_drop(std::vector<int>* held) {
    // The folders above first: a folder above held shared stands for a
    // user folder below held exclusively, for any start that looks for it.
    for (auto fd = held->rbegin(); fd != held->rend(); ++fd) close(*fd);
    held->clear();
}

// The nearest folder a folder not made yet would lie in, opened for its
// path, and its path ("/" or "." at last); -1 when none can be opened.
static int nearest_made(std::string folder, std::string* path) {
    for (;;) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const size_t slash = folder.find_last_of('/');
        if (folder == "/" || folder == ".") return -1;
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            *path = folder;
            return fd;
        }
    }
}

// One look at the folder: held onto `held`, or not held where it cannot be
// locked (the program goes on): "", else what the user is to be told, with
// `look_again` where the other program's folder was not found.  A folder
// made here holds the folders it lies in shared in `made` until the look
// that holds it, so that no start is given one of them meanwhile.
static std::string take_once(const char* folder, int (*make)(const char*), std::vector<int>* held,
                             std::vector<int>* made, bool* look_again) {
    const std::string shown = host_printable(folder);
    *look_again = false;
    // Opening a folder to read, without reading it, changes nothing in it,
    // not even its access time.  Close-on-exec: no program this one starts
    // (a panel's process) holds the folder.
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder not made yet is made once the folders it is to lie in are
    // held and found in no other program's use: a start refused makes
    // nothing in another program's folder.
    if (fd < 0 && make && made->empty()) {
        std::string path;
        const int nearest = nearest_made(folder, &path);
        const std::string above = nearest < 0 ? "" : share_the_folders_above(nearest, true, path, made);
        if (nearest >= 0) close(nearest);
        if (!above.empty()) return in_use_by(shown, host_printable(above.c_str()) + ", a folder that holds it");
        if (make(folder) != 0) {
            const std::string why = strerror(errno);
            return "The user folder " + shown + " cannot be created: " + why + ".";
        }
        fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        tell_not_kept_apart(shown, errno);
        return "";
    }
    const int refused = lock_now(fd, LOCK_EX);
    if (refused != EWOULDBLOCK) {
        if (!refused) held->push_back(fd);
        const std::string above = share_the_folders_above(fd, false, folder, held);
        if (refused) close(fd);
        if (!above.empty()) {
            host_user_folder_drop(held);
            return in_use_by(shown, host_printable(above.c_str()) + ", a folder that holds it");
        }
        // A file system that gives no locks (ENOLCK, EOPNOTSUPP, ENOSYS, or
        // EBADF where it locks only files open for writing): the program
        // goes on, and the user knows.
        if (refused) tell_not_kept_apart(shown, refused);
        return "";
    }
    // Held exclusively by another program started on it, or shared by
    // programs on folders inside it.
    if (lock_now(fd, LOCK_SH)) {
        close(fd);
        return in_use_by(shown, "it");
    }
    const std::string inside = held_folder_below(fd);
    close(fd);
    if (inside.empty()) {
        *look_again = true;
        return in_use_by(shown, "a folder inside it");
    }
    const std::string path = host_path_join(folder, inside.c_str());
    return in_use_by(shown, host_printable(path.c_str()) + ", a folder inside it");
}

std::string host_user_folder_take(const char* folder, int (*make)(const char*), std::vector<int>* held) {
    host_user_folder_drop(held);
    // A folder held shared a moment by a start that is then refused (at a
    // folder above it) holds no user folder to be found, and neither does
    // one whose start has not yet held its own: it is looked at again, a few
    // times, after 1, 2, 4 ... 64 ms.
    std::vector<int> made;
    bool look_again = true;
    std::string told;
    for (int tries = 0; look_again && tries < 8; tries++) {
        if (tries) pause_ms(1L << (tries - 1));
        told = take_once(folder, make, held, &made, &look_again);
    }
    host_user_folder_drop(&made);
    return told;
}

std::string host_user_folder_hold(const char* folder, int (*make)(const char*)) {
    std::lock_guard<std::mutex> l(g_held_lock);
    return host_user_folder_take(folder, make, &g_held);
}

void host_user_folder_release() {
    std::lock_guard<std::mutex> l(g_held_lock);
    host_user_folder_drop(&g_held);
}
