// The recovery at a start: the copies that saves written in place kept and
// that their killed processes left are put back into their files, or set
// aside for the user.  Only a copy no process holds locked, this user's,
// readable by nobody else and with no second name, that passes every check
// of its format and whose file is still the one it was made of
// (kept_copy.cpp) is put back.
//
// A copy that another process holds (another start putting it back, or a
// save under way) is waited for a while; one still held after that stops
// the start.  Two whole copies of one file are both set aside: which of
// them holds the file's last whole save cannot be told.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/save_path.h"

using namespace hostsave;

namespace {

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

// A whole copy, trusted, that a start may put back: open and locked.
struct Usable {
    std::string copy;
    int fd;
    Kept k;
    std::string target;   // the file as a save finds it: below the user folder, or through a link there
    int dst = -1;         // the file, open to be written, when it is the one the copy was made of
    std::string problem;  // else why not
};

// Sets a copy that is not put back aside (retire: `own`, where the copy is
// a whole one of this user's open there, has its first line marked; nothing
// is written into any other) and tells the user why.
void set_aside(int own, const std::string& copy, const Kept& k, const std::string& tag, const std::string& left_tag,
               const std::string& problem) {
    int err = 0;
    const std::string left = retire(own, copy, tag, left_tag, &err);
    say_set_aside(copy, left, err, k, tag, problem);
}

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

}  // namespace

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
