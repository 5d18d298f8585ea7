// The save path's own pieces, shared by its files in host/ (and its clock,
// naps and random values by the user folder's hold, user_folder_lock.cpp)
// and used by nothing else: what the rest of the program calls is in
// host/host.h.
//
//   save_disk.cpp      the disk: locks, syncs, reads and writes at an offset,
//                      new files under random names, a folder's entries
//   kept_copy.cpp      the kept copy: its format (write, read, verify), what
//                      tells its file, and making it invalid or setting it
//                      aside
//   file_replace.cpp   the replace by rename and its temporaries
//   save_in_place.cpp  the save in place behind a kept copy
//   kept_recovery.cpp  the recovery at a start: examine, wait, put back, set
//                      aside
//   save_messages.cpp  what the user is told, and the advice
//
// Each piece is described where it is defined.
#pragma once

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "host/host.h"

namespace hostsave {

// Deep enough for any folder a DOS path can name below the user folder.
constexpr int kMaxDepth = 40;

// --- The disk (save_disk.cpp) ---------------------------------------------

bool random_suffix(const char* s);
long temporary_pid(const char* rest);
const char* last_tag(const char* entry, const char* tag);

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

// The same for each entry of a folder and of every real folder below it
// (one reached through no symbolic link), kMaxDepth folders deep: a folder
// is visited, then its entries.
template <class Visit>
void each_entry_below(const std::string& folder, Visit visit, int depth = 0) {
    each_entry(folder, [&](const char* entry, const std::string& full, const struct stat& st) {
        visit(entry, full, st);
        if (S_ISDIR(st.st_mode) && depth < kMaxDepth) each_entry_below(full, visit, depth + 1);
    });
}

std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);
std::string shown(const std::string& text);

int lock_file(int fd, short type);
bool names_file(const std::string& path, int fd);
bool same_open_file(int a, int b);

uint64_t random64();
std::string random_letters();
int create_new(const std::string& stem, mode_t mode, std::string& name, bool must_lock);
int rename_new(const std::string& from, const std::string& to);

int sync_file(int fd);
int sync_and_close(int fd);
int sync_folder(const std::string& folder);

ssize_t read_at(int fd, char* buf, size_t n, off_t at);
int write_at(int fd, const char* data, size_t n, off_t at);

// The checksum: 64-bit FNV-1a, begun from the copy's random value.
struct Checksum {
    uint64_t h;
    explicit Checksum(uint64_t random) : h(0xcbf29ce484222325ull ^ random) {}
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            h ^= (uint8_t)p[i];
            h *= 0x100000001b3ull;
        }
    }
    uint64_t value() const { return h ? h : 1; }  // 0 is the mark of a copy being made
};

int copy_bytes(int from, off_t at, long long length, int to, Checksum* sum);

uint64_t monotonic_ms();
void nap_until(uint64_t deadline);
bool lock_held(int fd, short type);

// The hold on a file that a save writes into, or replaces: a lock of
// `type` on the open file itself (so on every name it has), taken once no
// other open of it holds one that conflicts, waiting up to
// g_host_disk_calls.held_file_wait_ms.  A save in place holds it with
// F_WRLCK from its begin until it is whole or its old content is back, and
// so does a start while it puts a file's old content back; a save by
// renaming holds the file it replaces with F_RDLCK for the rename.  0 (the
// file held, or on a file system that takes no locks, not), EBUSY: still
// held by another after the wait, or ECANCELED: held by another when the
// program was asked to end (host_should_quit), which ends the wait at
// once.  `path` names the file in the log.
int hold_file(int fd, short type, const std::string& path);

// --- The kept copy (kept_copy.cpp) ----------------------------------------

std::string hex16(uint64_t v);

// What tells a file from one made at its name later, and from one on
// another disk.
struct FileId {
    bool has_fsid = false;  // `fs` is statfs's f_fsid, else st_dev
    unsigned long long fs = 0, ino = 0;
    bool born = false;  // the file system gives a birth time
    long long born_s = 0;
    unsigned born_ns = 0;
    bool has_generation = false;  // the file system gives the inode's generation
    unsigned generation = 0;

    std::string text() const;
    // Read back from text(); false when it is not that form.
    bool parse(const std::string& s);
    // Whether the same file can be told from another made at its number
    // since: a birth time or a generation.
    bool proof() const { return born || has_generation; }
    // The same file as the one a copy was made of (`kept`): the same file
    // system and inode, and every birth time and generation the copy has
    // there and the same.
    bool same_as(const FileId& kept) const;

private:
    bool parse_fs(const char* t);
};

int file_id(int fd, FileId& id);

bool plain_below(const std::string& path);
bool path_below(const std::string& path, const std::string& folder, std::string& below);

bool kept_candidate(const char* entry, const char* tag);
std::string stem_of(const std::string& copy, const std::string& tag);

// A kept copy as read back.
struct Kept {
    enum State {
        WHOLE,       // may be put back
        UNFINISHED,  // killed while it was made: the file was not touched yet
        INVALID,     // made invalid once its save was whole
        LEFT,        // left for the user before
        DAMAGED,     // anything else: `problem` says why
    } state = DAMAGED;
    std::string problem;
    FileId id;
    long long length = 0;
    std::string label, path;  // path: below the folder the copy lies in
    off_t data_at = 0;
};

int write_kept(int to, int from, long long length, const FileId& id, const std::string& label,
               const std::string& below);
Kept read_kept(int fd);
std::string file_of(const std::string& copy, const Kept& k);
std::string open_same_file(const std::string& target, const FileId& kept, int& fd);
std::string write_back(int src, const Kept& k, int dst);
std::string discard_copy(int fd, const std::string& copy);
std::string retire(int own, const std::string& copy, const std::string& tag, const std::string& left_tag,
                   int* err = nullptr);
void drop_copy(int fd, const std::string& copy, const std::string& file);
int open_copy(const std::string& copy);

// --- The save in place (save_in_place.cpp) --------------------------------

int begin_in_place(HostReplace& r, const HostKeep& keep, const std::string& path, HostReplace::Why why);
void void_older_copies(const HostReplace& r);
void put_back_own(HostReplace& r);

// --- What the user is told (save_messages.cpp) ----------------------------

std::string the_file(const std::string& label, const std::string& path);
std::string old_content_hint(const std::string& left, const Kept& k);
void say_set_aside(const std::string& copy, const std::string& left, int err, const Kept& k, const std::string& tag,
                   const std::string& problem);
std::string unopened(int err);
std::string held_text(const std::string& copy, const std::string& tag, const Kept& k, bool file_held,
                      bool waited_out);

}  // namespace hostsave
