// Replacing a file whole: the new content goes to a temporary file beside
// it, which is renamed over the file once it is complete and on the disk.
// The temporary's name carries the process id, and the process holds it
// locked, so that one left behind by a process that was killed can be told
// from one still being written: the lock, not the id, says so (a process of
// another pid namespace may have the same id).  Where the rename cannot be
// used, the file is written in place behind a copy of its old content
// (save_in_place.cpp).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/save_path.h"

using namespace hostsave;

namespace {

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

// Closes and removes a temporary.
void drop_temporary(HostReplace& r) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    if (!r.temp.empty()) unlink(r.temp.c_str());
    r.temp.clear();
    if (r.lock_fd >= 0) close(r.lock_fd);
    r.lock_fd = -1;
}

// In place: lets go of the file once the save is whole or its old content
// is back.
void let_go(HostReplace& r) {
    if (r.lock_fd >= 0) close(r.lock_fd);
    r.lock_fd = -1;
}

// Renames the temporary over the file it replaces, holding that file
// (hold_file, F_RDLCK) meanwhile: a save of it in place under way, or a
// start putting its old content back, is waited for, so that this save
// comes after it whole and never between its writes.  0, or an errno value
// (EBUSY or ECANCELED, with r.busy: still written by another after the
// wait, or when the program was to end; nothing is renamed).  A file this
// process may not open to read is renamed over unheld, as on a file system
// that takes no locks.
int rename_held(HostReplace& r) {
    const int held = open(r.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (held >= 0) {
        if (const int e = hold_file(held, F_RDLCK, r.target)) {
            close(held);
            r.busy = true;
            return e;
        }
    }
    const int err = g_host_disk_calls.rename(r.temp.c_str(), r.target.c_str()) != 0 ? errno : 0;
    if (held >= 0) close(held);
    return err;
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

void remove_in(const std::string& folder, const char* tag, const char* name, bool below) {
    auto visit = [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            // Whatever its process id: the lock tells a save under way.
            if (stale_candidate(entry, tag, name)) remove_unlocked(full);
        } else if (below && S_ISLNK(st.st_mode)) {
            // A file kept elsewhere is replaced beside the file the link names.
            const std::string target = host_link_target(full.c_str());
            struct stat ts;
            if (stat(target.c_str(), &ts) != 0 || !S_ISREG(ts.st_mode)) return;
            remove_in(folder_of(target), tag, name_of(target).c_str(), false);
        }
    };
    if (below) each_entry_below(folder, visit);
    else each_entry(folder, visit);
}

}  // namespace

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
        if (err) put_back_own(r);
        else {
            // The save is whole: older copies of the file go, then its own
            // (whose removal is the save's last step: a crash before it
            // puts the file back as it was before this save).
            void_older_copies(r);
            drop_copy(r.kept_fd, r.kept, the_file(r.label, r.target) + " was saved");
            close(r.kept_fd);
            r.kept_fd = -1;
            r.kept.clear();
        }
        let_go(r);
        return err;
    }
    if (!err && r.existed) err = rename_held(r);
    else if (!err && g_host_disk_calls.rename(r.temp.c_str(), r.target.c_str()) != 0) err = errno;
    if (!err) r.temp.clear();
    drop_temporary(r);
    return err;
}

void host_replace_abandon(HostReplace& r) {
    if (r.in_place) {
        if (r.fd >= 0) close(r.fd);
        r.fd = -1;
        if (r.kept_fd >= 0) put_back_own(r);
        let_go(r);
        return;
    }
    drop_temporary(r);
}

void host_remove_stale_temporaries(const char* folder, const char* tag, const char* name, bool below) {
    remove_in(folder, tag, name, below);
}
