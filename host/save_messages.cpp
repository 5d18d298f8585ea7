// What the user is told of a save and of the copies of old content: which
// file, what became of it and why, and what the user can do about it.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/resource.h>

#include "host/save_path.h"

namespace hostsave {

// "The file <label> (<path>)", for the user.
std::string the_file(const std::string& label, const std::string& path) {
    return "The file " + shown(label) + " (" + shown(path) + ")";
}

// For a whole copy left for the user at `left`: where its old content is,
// and the one command that gets it out.
std::string old_content_hint(const std::string& left, const Kept& k) {
    if (k.state != Kept::WHOLE) return "";
    const std::string n = std::to_string(k.length), out = name_of(k.path) + ".old";
    return " The file that was there before is its last " + n + " bytes; this command writes them to " +
           shown(out) + " in the folder where it is run: " +
           host_command("tail -c " + n + " " + host_shell_word(left) + " > " + host_shell_word(out));
}

// Tells the user that a copy (`copy`, now at `left`; still at its name
// where it could not be renamed, for `err`) is not put back, and why.  The
// file it is of is named as its header says, else by the copy's own name.
void say_set_aside(const std::string& copy, const std::string& left, int err, const Kept& k, const std::string& tag,
                   const std::string& problem) {
    const std::string of = k.label.empty() ? "a file named " + shown(stem_of(copy, tag)) : "the file " + shown(k.label);
    const std::string where = left == copy ? "It stays where it is, as it cannot be set aside (" +
                                                 std::string(strerror(err)) + ")."
                                           : "It is kept in " + shown(left) + "." + old_content_hint(left, k);
    host_save_failed(("A copy that a killed save kept of " + of + ", " + shown(copy) + ", is not put back: " + problem +
                      ". " + where)
                         .c_str());
}

// What a copy this process may not open is, for the user.
std::string unopened(int err) { return std::string("it cannot be opened (") + strerror(err) + ")"; }

// "10 seconds", "0.2 seconds".
static std::string seconds_text(unsigned ms) {
    char buf[32];
    if (ms % 1000 == 0) snprintf(buf, sizeof buf, "%u second%s", ms / 1000, ms == 1000 ? "" : "s");
    else snprintf(buf, sizeof buf, "%.1f seconds", ms / 1000.0);
    return buf;
}

// What a start says of a copy another process still holds, or of the file
// of a whole one (`file_held`): the file it is of (as far as its header,
// `k`, can be read meanwhile), that it is in use (still, after the start's
// wait, where that ran out), and that the game does not start.
std::string held_text(const std::string& copy, const std::string& tag, const Kept& k, bool file_held,
                      bool waited_out) {
    const std::string file = !k.label.empty() && plain_below(k.path) ? the_file(k.label, file_of(copy, k))
                                                                      : "A file named " + shown(stem_of(copy, tag));
    const std::string in_use =
        waited_out ? "is still in use after " + seconds_text(g_host_disk_calls.held_copy_wait_ms) : "is in use";
    return file + " is being saved by another program, or put back by another start of this one: " +
           (file_held ? "it " + in_use + ", and the copy of its old content that a killed save kept, " + shown(copy) +
                            ", cannot be put back meanwhile"
                      : "the copy of its old content, " + shown(copy) + ", " + in_use) +
           ". The game does not start while the file may be cut short; start it again once the other program has "
           "ended.";
}

}  // namespace hostsave

using namespace hostsave;

namespace {

// A save refused as an older copy of its file, which this user may neither
// open nor set aside, would stay to go over it, for the user.
std::string older_copy_outcome(const HostReplace& r) {
    return "The file that was there before is kept. It can only be written over where it is, and a copy of it that "
           "a killed save kept, " + shown(r.older_copy) +
           ", which this user may neither open nor set aside, could then be put back over the new save at a later "
           "start of its owner's. Have its owner start the program, or remove the copy, then save again";
}

// Why the file can only be written over where it is, for the user.
std::string why_in_place(const HostReplace& r) {
    switch (r.why) {
    case HostReplace::SECOND_NAME: return "it has a second name";
    case HostReplace::OTHER_OWNER: return "it belongs to another user";
    case HostReplace::FOLDER_CLOSED: return "no file may be made in its folder " + shown(folder_of(r.target));
    case HostReplace::MODE_REFUSED: return "the disk it is on cannot give a new file its permissions";
    case HostReplace::REPLACEABLE: break;
    }
    return "it cannot be replaced";
}

// Whether this process may make no file in `folder` now: its permissions
// refuse it, or its disk is read-only.
bool folder_closed(const std::string& folder) {
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
}

// What the user can do about a save that failed for `err` (an errno value)
// in `folder`: a sentence without its final stop, "" where nothing is known
// to help.  `named`: the sentence before named `folder` as the one where
// no file could be made (the copy of a file written in place), and this one
// refers to it.
std::string what_to_do(int err, const std::string& folder, bool named) {
    const std::string disk = named ? "Its disk" : "The disk that holds " + shown(folder);
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "Free some space " + (named ? std::string("there") : "on the disk that holds " + shown(folder)) +
               ", then save again";
    case EROFS:
        return disk + " is read-only: make it writable, then save again, or start the program with another user "
                      "folder (--user-dir)";
    case EACCES:
    case EPERM:
        // These come also from a file system that refuses a new file the
        // old one's mode: a folder is said to take no file only when it
        // takes none now.
        if (named) return "Make that folder writable, then save again";
        return folder_closed(folder)
                   ? "No file may be made in " + shown(folder) + ": make that folder writable, then save again"
                   : "";
    case EIO:
        return disk + " may be failing: save again, and should that fail too, start the program with a user folder "
                      "on another disk (--user-dir)";
    case EFBIG: {
        // The limit the process runs under; a file system's own largest
        // file is far beyond any save.
        struct rlimit limit;
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
        return "The program may write no file larger than " + std::to_string((unsigned long long)limit.rlim_cur) +
               " bytes (ulimit -f): start it with a higher limit, then save again";
    }
    default: return "";
    }
}

// A sentence without its final stop, and what the user can do after it.
std::string advised(const std::string& said, const std::string& advice) {
    return advice.empty() ? said : said + ". " + advice;
}

}  // namespace

std::string host_save_advice(int err, const char* path) { return what_to_do(err, folder_of(path), false); }

std::string host_writable_advice(const char* named, const struct stat& st) {
    if (st.st_uid != geteuid() && geteuid() != 0)
        return "It belongs to another user: ask them to make it writable for you";
    return "Make it writable (" + host_command("chmod u+w " + host_shell_word(named)) + ")";
}

std::string host_replace_reason(const HostReplace& r, int err) {
    if (r.busy && err == ECANCELED) return "another program was writing it when this one was to end";
    if (r.busy)
        return "another program is writing it, and still was after " +
               seconds_text(g_host_disk_calls.held_file_wait_ms);
    return strerror(err);
}

std::string host_replace_outcome(const HostReplace& r, int err) {
    if (!r.existed) return "";
    // Said as the program ends, when no save can follow: what to do at the
    // next start.
    if (r.busy && err == ECANCELED)
        return "The file that was there before is kept. Start the program again once that other program has "
               "finished with the file, and save again";
    if (r.busy)
        return "The file that was there before is kept. Save again once that program has finished with it, or after "
               "ending it";
    if (!r.older_copy.empty()) return older_copy_outcome(r);
    if (r.no_copy) {
        const std::string folder = shown(r.keep_folder);
        const int e = r.copy_error;
        const bool refused = e == EACCES || e == EPERM || e == EROFS;
        std::string keep = r.keep_folder;
        while (keep.size() > 1 && keep.back() == '/') keep.pop_back();
        std::string said = "The file that was there before is kept. ";
        if (refused && r.why == HostReplace::FOLDER_CLOSED && folder_of(r.target) == keep)
            said += "No file may be made in its folder " + folder +
                    ", neither one to take its place nor the copy of it that must be kept while it is written over";
        else
            said += "A new file cannot take its place, as " + why_in_place(r) +
                    "; it can only be written over, and a copy of it must first be kept in " + folder +
                    (e == ENOSPC || e == EDQUOT ? ", where there is no room for it"
                     : refused                  ? ", where no file may be made"
                                                : ", which could not be done");
        return advised(said, what_to_do(e, r.keep_folder, true));
    }
    const std::string advice = what_to_do(err, folder_of(r.target), false);
    if (!r.in_place) return advised("The file that was there before is kept", advice);
    if (r.restore_problem.empty()) return advised("The file that was there before is put back", advice);
    return advised("The file that was there before could not be put back (" + r.restore_problem +
                       "); a copy of it is kept in " + shown(r.kept),
                   advice);
}
