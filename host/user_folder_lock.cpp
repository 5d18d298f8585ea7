// The user folder held by one program at a time.  Two programs on one
// folder would each keep copies of the files they save in place, put back
// the copies they find at their starts and save the same files, all against
// what the other does at that moment: a program takes the folder for itself
// before it reads or changes anything in it, and a second one is refused.
//
// The lock is the system's flock on the folder itself, never on a file in
// it (the folder is what the game lists as its drive C:, and a file there
// would show).  flock holds a folder as it holds a file: through an open
// descriptor, on the folder and not on the path that reached it (a symbolic
// link, a bind mount and a path with "." in it all lead to the one lock),
// and the system drops it when the last descriptor closes, so that a
// program killed, however it ended, leaves no lock behind.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host/host.h"

static std::mutex g_held_lock;
static int g_held_fd = -1;  // the folder held, open and locked

static void release_held() {
    if (g_held_fd >= 0) close(g_held_fd);
    g_held_fd = -1;
}

std::string host_user_folder_hold(const char* folder) {
    std::lock_guard<std::mutex> l(g_held_lock);
    release_held();
    const std::string shown = host_printable(folder);
    // Opening a folder to read, without reading it, changes nothing in it,
    // not even its access time.  Close-on-exec: no program this one starts
    // (a panel's process) holds the folder.
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        int locked;
        while ((locked = g_host_disk_calls.flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked == 0) {
            g_held_fd = fd;
            return "";
        }
        err = errno;
        close(fd);
        if (err == EWOULDBLOCK)
            return "The user folder " + shown +
                   " is in use by another program started on it: close that program, or start this one with "
                   "another user folder (--user-dir).";
    }
    // A file system that gives no locks (ENOLCK, EOPNOTSUPP, ENOSYS, or
    // EBADF where it locks only files open for writing), or a folder that
    // cannot be opened: the program goes on, and the user knows.
    const std::string text = "The user folder " + shown + " cannot be locked (" + strerror(err) +
                             "): two programs started on it at once are not kept apart, and each may undo what "
                             "the other saves. Start no other program on this folder while this one runs.";
    host_tell(text.c_str(), 0);
    return "";
}

void host_user_folder_release() {
    std::lock_guard<std::mutex> l(g_held_lock);
    release_held();
}
