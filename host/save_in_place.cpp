// Writing a file in place, where it cannot be replaced by renaming: a whole
// copy of its old content is kept beside the file (copy_folder), on the
// disk and locked until the save is whole, before the file is emptied; a
// save that fails puts the old content back from it, and one that is whole
// makes it invalid and removes it.
//
// A whole save written in place makes every older copy of its file in the
// user folder's tree one no start takes: it makes those it may write
// invalid and removes them, and sets aside (renames) those it may not open,
// before it empties the file; where it can do neither, it is refused, so
// that the file is not saved where another user's start could put an older
// copy over it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/save_path.h"

namespace hostsave {

// Whether an entry named `name` in `folder` or the folders below it (links
// to files followed as a save follows them) is the file `file`; `found`
// counts the entries of that name looked at.
static bool named_so_below(const std::string& folder, const std::string& name, const struct stat& file, int& found) {
    bool is = false;
    each_entry_below(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        struct stat at;
        if (is || S_ISDIR(st.st_mode) || name != entry || stat(full.c_str(), &at) != 0) return;
        found++;
        is = at.st_dev == file.st_dev && at.st_ino == file.st_ino;
    });
    return is;
}

// Whether a copy this process may not open, whose own name says it is of a
// file named `name`, cannot be ruled out as one of the file `file`: the
// copy's file was reached at some path below the folder the copy lies in,
// `folder`, whose last part is that name.  Ruled out only when there are
// entries of that name and every one is another file; one of the file's
// names (a second name, a hard link) or a name that is gone (which may be
// given to the file again) may be the copy's.
static bool may_be_a_copy_of(const std::string& folder, const std::string& name, const struct stat* file) {
    int found = 0;
    return !file || named_so_below(folder, name, *file, found) || found == 0;
}

// Before a save in place empties its file (`file`, what fstat says of it;
// null where that is not known): every copy in the user folder `user` and
// the folders below it that this process may not open (another user's), and
// that may be of that file under any of its names (may_be_a_copy_of; every
// one without `file`), which a start of its owner's could put over the save,
// is set aside (renamed) and the user told.  "" when none is left, else the
// copy that cannot be set aside, with the errno value of the rename in
// `err`.
static std::string set_aside_unopenable(const std::string& user, const std::string& tag, const std::string& left_tag,
                                        const struct stat* file, int& err) {
    std::vector<std::string> copies;
    each_entry_below(user, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode) && kept_candidate(entry, tag.c_str())) copies.push_back(full);
    });
    for (const std::string& copy : copies) {
        int fd = open_copy(copy);
        if (fd >= 0) {
            close(fd);
            continue;
        }
        if (errno != EACCES && errno != EPERM) continue;
        const int e = errno;
        if (!may_be_a_copy_of(folder_of(copy), stem_of(copy, tag), file)) continue;
        err = 0;
        const std::string left = retire(-1, copy, tag, left_tag, &err);
        if (left == copy) return copy;
        say_set_aside(copy, left, 0, Kept{}, tag, unopened(e));
    }
    return "";
}

// Once a save in place is whole (its own copy `r.kept` still open): every
// older copy of its file in the user folder and the folders below it,
// whoever made it, becomes one no start takes.  A copy this process may
// write and no save under way holds, whose header names the same file (by
// its path, each read from the folder its copy lies in: beside the file,
// or in the user folder's root, where earlier versions kept theirs; or as
// the same file), is made invalid and removed; one that it may not open and
// that may be of the file is set aside, as before the file was emptied.
void void_older_copies(const HostReplace& r) {
    const Kept own = read_kept(r.kept_fd);
    if (own.state != Kept::WHOLE) return;
    const std::string named = host_path_join(folder_of(r.kept), own.path.c_str());
    int err = 0;
    struct stat file;
    const bool known = fstat(r.lock_fd, &file) == 0;
    const std::string stuck = set_aside_unopenable(r.user_folder, r.keep_tag, r.left_tag, known ? &file : nullptr, err);
    if (!stuck.empty())
        host_save_failed((the_file(r.label, r.target) + " was saved, but an older copy of it that this user may "
                                                        "neither open nor set aside (" + strerror(err) + "), " +
                          shown(stuck) + ", could be put back over it at a start of its owner's. Have it removed.")
                             .c_str());
    std::vector<std::string> copies;
    each_entry_below(r.user_folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        if (S_ISREG(st.st_mode) && kept_candidate(entry, r.keep_tag.c_str()) && full != r.kept) copies.push_back(full);
    });
    for (const std::string& copy : copies) {
        int fd = open_copy(copy);
        if (fd < 0) continue;
        // One that a save under way holds is that save's to settle.
        if (lock_file(fd, F_WRLCK) == 0 && names_file(copy, fd)) {
            const Kept k = read_kept(fd);
            if (k.state == Kept::WHOLE &&
                (host_path_join(folder_of(copy), k.path.c_str()) == named || own.id.same_as(k.id))) {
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

// Where a save in place keeps its copy of the file at `below` the user
// folder `user`: beside the file, in the deepest folder of that path that
// is a real folder reached through no symbolic link (for a path through a
// link to a folder, the folder that holds the link).  `rest` is the file's
// path from there, which the copy names.  So a start on that folder, or on
// any folder that holds it, finds the copy and its file, and reads no
// folder above its own.
static std::string copy_folder(const std::string& user, const std::string& below, std::string& rest) {
    std::string folder = user;
    rest = below;
    for (size_t slash; (slash = rest.find('/')) != std::string::npos;) {
        const std::string next = host_path_join(folder, rest.substr(0, slash).c_str());
        struct stat st;
        if (lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
        folder = next;
        rest.erase(0, slash + 1);
    }
    return folder;
}

// Keeps a whole copy of the file's content beside it (copy_folder), on the
// disk, then empties the file for the new content, which is written in
// place.  The file is held (hold_file) before it is looked at, and stays
// held until the save is whole or its old content is back (r.lock_fd): no
// other save of it, under any of its names, and no start putting its old
// content back writes into it meanwhile.
int begin_in_place(HostReplace& r, const HostKeep& keep, const std::string& path, HostReplace::Why why) {
    r.why = why;
    r.user_folder = keep.folder;
    r.keep_tag = keep.tag;
    r.left_tag = keep.left_tag;
    std::string below, rest;
    if (!path_below(path, keep.folder, below)) return EINVAL;  // a start could not find it again
    r.keep_folder = copy_folder(keep.folder, below, rest);
    int fd = open(r.target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    // Ends the begin with nothing made, the file as it was and let go.
    auto refused = [&](int err) {
        close(fd);
        if (r.lock_fd >= 0) close(r.lock_fd);
        r.lock_fd = -1;
        return err;
    };
    struct stat st;
    FileId id;
    int e = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (e) return refused(e);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if ((e = hold_file(fd, F_WRLCK, r.target)) != 0) {
        r.busy = true;
        return refused(e);
    }
    // The hold stays with this second descriptor while the first is synced
    // and closed at the commit.
    r.lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (r.lock_fd < 0) return refused(errno);
    // What the file is once no other save writes into it.
    e = fstat(fd, &st) != 0 ? errno : file_id(fd, id);
    if (e) return refused(e);
    // Another user's copy of the file that would stay to go over this save.
    int stuck_err = 0;
    r.older_copy = set_aside_unopenable(r.user_folder, keep.tag, keep.left_tag, &st, stuck_err);
    if (!r.older_copy.empty()) return refused(stuck_err ? stuck_err : EPERM);
    // From here until the copy is whole on the disk, a failure is one of
    // the copy's.
    r.no_copy = true;
    std::string copy;
    int cfd;
    for (;;) {
        cfd = create_new(host_path_join(r.keep_folder, (name_of(path) + keep.tag).c_str()), 0600, copy, true);
        // A folder that takes no new file (which may be why the file is
        // written in place at all): the copy goes to the nearest folder
        // above it in the user folder that takes one, naming the file from
        // there.
        if ((cfd != -EACCES && cfd != -EPERM) || r.keep_folder.size() <= r.user_folder.size()) break;
        rest = name_of(r.keep_folder) + "/" + rest;
        r.keep_folder = folder_of(r.keep_folder);
    }
    if (cfd < 0) return refused(r.copy_error = -cfd);
    int err = write_kept(cfd, fd, (long long)st.st_size, id, keep.label, rest);
    if (!err) err = sync_folder(r.keep_folder);
    if (err) r.copy_error = err;
    else {
        r.no_copy = false;
        if (ftruncate(fd, 0) != 0) err = errno;
    }
    if (err) {
        discard_copy(cfd, copy);
        close(cfd);
        return refused(err);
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

}  // namespace hostsave
