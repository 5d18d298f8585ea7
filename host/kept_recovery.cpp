// The recovery at a start: the copies that saves written in place kept and
// that their killed processes left, anywhere in the user folder's tree
// (each beside its file, or, kept by earlier versions, in the user folder's
// root; each names its file from the folder it lies in), are put back into
// their files, or set aside for the user.  Only a copy no process holds
// locked, this user's, readable by nobody else and with no second name,
// that passes every check of its format and whose file is still the one it
// was made of (kept_copy.cpp) is put back.
//
// A copy that another process holds (another start putting it back, or a
// save under way), or whose file it holds, is waited for a while, with no
// copy held meanwhile; one still held after that stops the start.  Two
// whole copies of one file, wherever in the tree they lie, are both set
// aside: which of them holds the file's last whole save cannot be told.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/save_path.h"

using namespace hostsave;

namespace {

// Opens a file only to look at it, or at its locks: -1 where it cannot.
int open_to_look(const std::string& path) {
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    const int fd = open(path.c_str(), O_RDONLY | flags);
    return fd >= 0 ? fd : open(path.c_str(), O_WRONLY | flags);
}

// What another process holds now of a copy, for the log: the copy itself,
// or the file that a whole one is of (a save of it in place under way,
// another start putting it back); "" when neither.  No lock is taken.
std::string held_now(const std::string& copy) {
    const int fd = open_to_look(copy);
    if (fd < 0) return "";
    std::string in_use;
    if (lock_held(fd, F_WRLCK)) {
        in_use = shown(copy) + ": another process holds this copy";
    } else if (const Kept k = read_kept(fd); k.state == Kept::WHOLE && plain_below(k.path)) {
        const std::string file = file_of(copy, k);
        const int f = open_to_look(file);
        if (f >= 0 && lock_held(f, F_WRLCK))
            in_use = shown(file) + ": another process writes this file, whose old content " + shown(copy) + " holds";
        if (f >= 0) close(f);
    }
    close(fd);
    return in_use;
}

// The first pass of a start: while another process holds any of the
// copies, or the file of a whole one, the start waits, for
// g_host_disk_calls.held_copy_wait_ms in all (one wait for the whole start,
// however many are held), and holds nothing meanwhile: it only looks
// whether they are held.  So a save of a file that is whole during the
// wait finds no copy of it held by this start, and makes the older ones
// invalid.  Each copy or file waited for is logged once, naming it.  A quit
// ends the wait at once.  Whether the wait ran out with one still held.
bool wait_while_held(const std::vector<std::string>& copies) {
    const uint64_t deadline = monotonic_ms() + g_host_disk_calls.held_copy_wait_ms;
    std::vector<std::string> logged;
    for (;;) {
        bool any = false;
        for (const std::string& copy : copies) {
            const std::string in_use = held_now(copy);
            if (in_use.empty()) continue;
            any = true;
            if (std::find(logged.begin(), logged.end(), in_use) != logged.end()) continue;
            logged.push_back(in_use);
            const uint64_t now = monotonic_ms();
            host_log((in_use + "; the start waits for it up to " + std::to_string(deadline > now ? deadline - now : 0) +
                      " ms")
                         .c_str());
        }
        if (!any || host_should_quit()) return false;
        if (monotonic_ms() >= deadline) return true;
        nap_until(deadline);
    }
}

// A whole copy, trusted, that a start may put back: open and locked, and
// its file, when it is the one the copy was made of, open and held.
struct Usable {
    std::string copy;
    int fd;
    Kept k;
    std::string target;   // the file as a save finds it (file_of)
    int dst = -1;         // the file, open to be written, when it is the one the copy was made of
    int hold = -1;        // the file's hold while it is put back: dst's open file, which write_back closes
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

// Adds what the user is told of a copy still held to what a start says.
void add_held(std::string& held, const std::string& text) { held += (held.empty() ? "" : " ") + text; }

// What one look of a start at a copy came to: settled, or to be looked at
// again, as the copy changed between the look at its header and the lock
// (its save ended meanwhile).
enum Look { SETTLED, LOOK_AGAIN };

// One look of a start at a copy, once no other process held any
// (wait_while_held), without waiting: a copy, or the file
// of a whole one, that another process holds again is added to `held`,
// nothing touched (at the `last` look, so is a copy that changed), said as
// still in use after the wait where it `waited_out`.  Nothing is written
// from a copy that is not one to trust, nor into it: it is set aside and
// named; an unfinished copy, and one a whole save made invalid, is removed.  A whole copy to trust is added to `usable`, open and locked.
// A whole copy's file is held before the copy is locked, as a save in
// place holds its file before it makes its copy: while this start holds a
// copy, no save of that file is under way, and one that was whole before
// has made the copy invalid.
Look look_at(const std::string& copy, const std::string& tag, const std::string& left_tag, bool last, bool waited_out,
             std::vector<Usable>& usable, std::string& held) {
    const std::string folder = folder_of(copy);
    struct stat st;
    if (lstat(copy.c_str(), &st) != 0) return SETTLED;  // gone meanwhile
    if (!S_ISREG(st.st_mode)) {
        set_aside(-1, copy, Kept{}, tag, left_tag, "it is not a regular file");
        return SETTLED;
    }
    const int fd = open_copy(copy);
    if (fd < 0) {
        const int e = errno;
        if (e != ENOENT) set_aside(-1, copy, Kept{}, tag, left_tag, unopened(e));
        return SETTLED;
    }
    const Kept seen = read_kept(fd);
    Usable u{copy, fd, seen, "", -1, -1, ""};
    auto end = [&](Look look) {
        for (int open_fd : {u.dst, u.hold, fd})
            if (open_fd >= 0) close(open_fd);
        return look;
    };
    if (seen.state == Kept::WHOLE && plain_below(seen.path)) {
        u.target = file_of(copy, seen);
        // Device and inode alone may be those of a file made since at the
        // inode number the file had.
        if (!seen.id.proof())
            u.problem = "the disk it is on gives neither a birth time nor a generation that tells it from a file made "
                        "at its place since";
        else u.problem = open_same_file(u.target, seen.id, u.dst);
        // A file that an earlier copy's look holds already is this start's.
        const bool ours = std::any_of(usable.begin(), usable.end(), [&](const Usable& other) {
            return other.dst >= 0 && u.dst >= 0 && same_open_file(other.dst, u.dst);
        });
        if (u.dst >= 0 && !ours) {
            const int e = lock_file(u.dst, F_WRLCK);
            if (e == EAGAIN || e == EACCES) {
                add_held(held, held_text(copy, tag, seen, true, waited_out));
                return end(SETTLED);
            }
            // On a disk that takes no locks the file is put back unheld.
            if (e == 0) u.hold = fcntl(u.dst, F_DUPFD_CLOEXEC, 0);
        }
    }
    const int locked = lock_file(fd, F_WRLCK);
    if (locked == EAGAIN || locked == EACCES) {
        add_held(held, held_text(copy, tag, seen, false, waited_out));
        return end(SETTLED);
    }
    if (locked) {
        host_log((shown(copy) + ": a copy kept by a save that cannot be locked (" + strerror(locked) +
                  "): the save may be under way, and the copy is left alone")
                     .c_str());
        return end(SETTLED);
    }
    // Put back, or removed, by the process that held it.
    if (!names_file(copy, fd)) return end(SETTLED);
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
        else if (k.state == Kept::WHOLE && !plain_below(k.path))
            problem = "it names a file outside the folder it lies in";
    }
    if (!problem.empty()) {
        set_aside(-1, copy, k, tag, left_tag, problem);
        return end(SETTLED);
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
        return end(SETTLED);
    }
    // Whole: the file held must be the one it names now.
    if (seen.state != Kept::WHOLE || k.path != seen.path || k.id.text() != seen.id.text()) {
        if (last) add_held(held, held_text(copy, tag, k, false, waited_out));
        return end(last ? SETTLED : LOOK_AGAIN);
    }
    usable.push_back(u);
    return SETTLED;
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
    for (int open_fd : {u.dst, u.hold, u.fd})
        if (open_fd >= 0) close(open_fd);
}

}  // namespace

std::string host_restore_kept(const char* folder, const char* tag, const char* left_tag) {
    std::vector<std::string> copies;
    each_entry_below(folder, [&](const char* entry, const std::string& full, const struct stat&) {
        if (kept_candidate(entry, tag)) copies.push_back(full);
    });
    const bool waited_out = wait_while_held(copies);
    std::vector<Usable> usable;
    std::string held;
    for (const std::string& copy : copies) {
        constexpr int kLooks = 3;
        for (int look = 1;
             look_at(copy, tag, left_tag, look == kLooks, waited_out, usable, held) == LOOK_AGAIN; look++) {
        }
    }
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
