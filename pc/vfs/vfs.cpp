// The file layer: one interface over host files and folders and the two
// archives, the built-in pack (pack.cpp) and the CD image (cd_image.cpp).
#include "pc/vfs/vfs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>

#include "pc/vfs/archive.h"
#include "runtime/guest.h"

using namespace vfs_archive;

char vfs_user_dir[1024];

namespace {
// Set through set_folder, which strips trailing slashes, so a file name is joined on with "/".
// Empty means no folder has been set.
char game_dir[1024];
}  // namespace

// Each thread has its own message, so a failed read on one thread cannot replace the text another
// is about to show. vfs_read clears it on entry.
thread_local std::string vfs_archive::g_read_error;

// Tells which archive a path belongs to and rewrites the rest into the form entry paths are
// compared in; null means an ordinary host path, which includes archive prefixes whose archive is
// not mounted. `fits` is written only when an archive is returned, so callers must test the result
// first. For example, the separators of "<cd>//A/B/" end up as "A\B".
VfsArchive* vfs_archive::arc_rel(const char* path, char out[REL_MAX], bool* fits) {
    VfsArchive* a = nullptr;
    size_t plen = 0;
    if (g_pack.mounted && strncmp(path, "<built-in>", 10) == 0) {
        a = &g_pack;
        plen = 10;
    } else if (g_cd.mounted && strncmp(path, "<cd>", 4) == 0) {
        a = &g_cd;
        plen = 4;
    } else {
        return nullptr;
    }
    const char* s = path + plen;
    while (*s == '/' || *s == '\\') s++;
    size_t n = 0;
    *fits = true;
    for (; *s; s++) {
        // One byte stays free for the terminator, so a path that still has characters left here is
        // too long.
        if (n == REL_MAX - 1) {
            *fits = false;
            break;
        }
        out[n++] = *s == '/' ? '\\' : up(*s);
    }
    while (n > 0 && out[n - 1] == '\\') n--;
    out[n] = 0;
    // An empty `rel` also means the archive's root, so callers must look at `fits` before using
    // it, or an overlong path would pass for the root.
    if (!*fits) out[0] = 0;
    return a;
}

namespace {

bool entry_is(const VfsEntry& e, const char* rel, size_t len) {
    // Entry paths carry a length instead of a terminator (in the pack they point straight into the
    // mapped file), so string functions cannot be used on them.
    return e.path_length == len && memcmp(e.path, rel, len) == 0;
}

// Entry path begins with `rel` followed by "\".
bool entry_below(const VfsEntry& e, const char* rel, size_t len) {
    // The length test comes first so that path[len] stays inside the entry. With `rel` "DATA",
    // "DATA\A.BIN" matches, while "DATABASE" does not because its character 4 is "B".
    return e.path_length > len && e.path[len] == '\\' && memcmp(e.path, rel, len) == 0;
}

// The file at `rel` (a folder is no file).
const VfsEntry* arc_find(const VfsArchive* a, const char* rel) {
    size_t len = strlen(rel);
    for (uint32_t i = 0; i < a->count; i++)
        if (!a->entries[i].folder && entry_is(a->entries[i], rel, len)) return &a->entries[i];
    return nullptr;
}

// A folder: the root, a folder's own entry, or a prefix of another entry.
bool arc_is_dir(const VfsArchive* a, const char* rel) {
    size_t len = strlen(rel);
    // The root needs its own case: entry_below with length 0 would look for a leading "\". It also
    // makes the root of an empty archive a folder.
    if (len == 0) return true;
    for (uint32_t i = 0; i < a->count; i++) {
        const VfsEntry& e = a->entries[i];
        if (entry_below(e, rel, len) || (e.folder && entry_is(e, rel, len))) return true;
    }
    return false;
}

// Copies a folder path into a buffer of at least `max` bytes. A null path counts as empty and
// clears the setting; one that is too long is logged and leaves the old value in place. A lone "/"
// keeps its slash.
bool set_folder(char* dst, const char* path, const char* what, size_t max) {
    size_t n = path ? strlen(path) : 0;
    if (n >= max) {
        rt_log("%s folder path too long (%zu characters): %.60s...", what, n, path);
        return false;
    }
    memcpy(dst, path ? path : "", n + 1);
    while (n > 1 && dst[n - 1] == '/') dst[--n] = 0;  // host paths are joined with "/"
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

int vfs_set_game_dir(const char* path) { return set_folder(game_dir, path, "game", sizeof game_dir) ? 1 : 0; }

const char* vfs_game_dir() { return game_dir; }

int vfs_set_user_dir(const char* path) {
    // The limit is 1000 although the buffer holds 1024, so at least 24 bytes stay free behind the
    // longest accepted path.
    if (!set_folder(vfs_user_dir, path, "user", 1000)) return 0;
    // A folder that cannot be created is only logged: the path stays set and the call still
    // succeeds.
    if (vfs_user_dir[0] && host_mkdir(vfs_user_dir) != 0)
        rt_log("user folder %s cannot be created: %s", vfs_user_dir, strerror(errno));
    return 1;
}

void vfs_reset() {
    cd_reset();
    pack_reset();
    game_dir[0] = 0;
    vfs_user_dir[0] = 0;
}

// ---------------------------------------------------------------------------
// Files

namespace {

// Text for the last failed open on this thread. A successful open does not clear it, so it means
// something only right after a failure.
thread_local char g_open_error[80];

// Records the reason and returns null, so vfs_open can return its result directly. errno is set
// last because formatting the message may change it.
VfsFile* open_failed(int error) {
    snprintf(g_open_error, sizeof g_open_error, "%s", error == EISDIR ? "a folder, not a file" : strerror(error));
    errno = error;
    return nullptr;
}

const char* file_kind(mode_t m) {
    if (S_ISDIR(m)) return "a folder, not a file";
    if (S_ISFIFO(m)) return "not a regular file (a named pipe)";
    if (S_ISSOCK(m)) return "not a regular file (a socket)";
    if (S_ISCHR(m) || S_ISBLK(m)) return "not a regular file (a device)";
    return "not a regular file";
}

// Opens a host file as a stream, only when it is a regular file: a named
// pipe or a device could block the open or every read for good, and a
// folder is no file.  The kind is checked before the open and again on the
// opened file (without waiting), since the path may change in between.
FILE* host_open(const char* path, const char* mode) {
    bool plus = strchr(mode, '+') != nullptr;
    int flags;
    bool truncate = false;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    // O_TRUNC is left out on purpose: the file is emptied further down, once the opened descriptor
    // is known to be a regular file.
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: open_failed(EINVAL); return nullptr;
    }
    if (strchr(mode, 'x')) flags |= O_EXCL;
    struct stat st;
    // A failing stat is not an error here: the file may be about to be created, and otherwise the
    // open below reports the reason.
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        snprintf(g_open_error, sizeof g_open_error, "%s", file_kind(st.st_mode));
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the path's place since the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        open_failed(errno);
        return nullptr;
    }
    if (fstat(fd, &st) != 0) {
        open_failed(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(g_open_error, sizeof g_open_error, "%s", file_kind(st.st_mode));
        close(fd);
        // Set after close, which could overwrite errno.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    // Non-blocking mode was wanted only for the open; the stream gets an ordinary descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // fdopen does not empty a file even for "w", so it has to happen here.
    if (truncate && ftruncate(fd, 0) != 0) {
        open_failed(errno);
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) {
        open_failed(errno);
        close(fd);
        return nullptr;
    }
    // A stream that may be written is unbuffered: a write's count is what
    // reached the file, and a full disk shows at that write, not at a
    // later flush whose failure nobody would be told of.
    if ((flags & O_ACCMODE) != O_RDONLY) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

const char* vfs_open_error() { return g_open_error; }

bool vfs_in_archive(const char* path) {
    char rel[REL_MAX];
    bool fits;
    return arc_rel(path, rel, &fits) != nullptr;
}

std::string vfs_shown_path(const char* path) {
    char rel[REL_MAX];
    bool fits;
    VfsArchive* a = arc_rel(path, rel, &fits);
    // `a` must be tested first, since `fits` is unset when it is null.
    if (!a || !fits) return path;
    std::string archive, member = rel;
    if (a == &g_cd) {
        // The image's own path goes through this function again, so an image inside the pack reads
        // as "D:\X in the CD image Y in the built-in game files".
        archive = "the CD image " + vfs_shown_path(g_cd_path.c_str());
        member = "D:\\" + member;  // the programs' drive of the CD
    } else {
        archive = "the built-in game files";
        if (!g_pack_file.empty()) archive += " " + g_pack_file;
    }
    return rel[0] ? member + " in " + archive : archive;
}

const char* vfs_read_error() { return g_read_error.c_str(); }

VfsFile* vfs_open(const char* path, const char* mode) {
    char rel[REL_MAX];
    bool fits;
    VfsArchive* a = arc_rel(path, rel, &fits);
    if (!a) {
        FILE* f = host_open(path, mode);
        if (!f) return nullptr;
        VfsFile* v = (VfsFile*)calloc(1, sizeof(VfsFile));
        if (!v) {
            fclose(f);
            return open_failed(ENOMEM);
        }
        v->file = f;
        return v;
    }
    // Archives are read-only: any mode but a plain read fails, before the name is even looked up.
    if (mode[0] != 'r' || strchr(mode, '+')) return open_failed(EROFS);
    if (!fits) return open_failed(ENAMETOOLONG);
    const VfsEntry* e = arc_find(a, rel);
    if (!e) return open_failed(arc_is_dir(a, rel) ? EISDIR : ENOENT);
    VfsFile* v = (VfsFile*)calloc(1, sizeof(VfsFile));
    if (!v) return open_failed(ENOMEM);
    v->size = e->size;
    if (a == &g_pack) {
        // Nothing is copied: the file reads straight from the pack's bytes, which must stay mapped
        // while it is open. For a CD member the same entry field is a sector number instead.
        v->data = g_pack.base + e->offset;
    } else {
        v->is_cd = 1;
        v->start_sector = e->offset;
    }
    return v;
}

// A stream that changes between writing and reading must be positioned in
// between; DOS handles switch freely.
static void host_turn(VfsFile* f, uint32_t writing) {
    // calloc leaves `writing` at 0, so a new stream counts as reading and its first write does the
    // seek. The seek by 0 moves nothing; it only satisfies the C rule for switching direction.
    if (f->writing != writing) {
        fseeko(f->file, 0, SEEK_CUR);
        f->writing = writing;
    }
}

size_t vfs_read(VfsFile* f, void* buffer, size_t length) {
    g_read_error.clear();
    if (!f || length == 0) return 0;
    if (f->file) {
        host_turn(f, 0);
        size_t n = fread(buffer, 1, length, f->file);
        if (n < length && ferror(f->file)) g_read_error = strerror(errno);
        return n;
    }
    // vfs_seek may leave the position beyond the end; without this test the unsigned subtraction
    // below would wrap to a huge length.
    if (f->position >= f->size) return 0;
    if (length > f->size - f->position) length = (size_t)(f->size - f->position);
    // Returns before the position update below, so moving the position is left to cd_member_read.
    if (f->is_cd) return cd_member_read(f, (uint8_t*)buffer, length);
    if (!f->data) return 0;
    memcpy(buffer, f->data + f->position, length);
    f->position += length;
    return length;
}

size_t vfs_write(VfsFile* f, const void* data, size_t length) {
    if (!f || !f->file || length == 0) return 0;
    host_turn(f, 1);
    return fwrite(data, 1, length, f->file);
}

int64_t vfs_seek(VfsFile* f, int64_t offset, int whence) {
    if (!f) return 0;
    if (f->file) {
        fseeko(f->file, (off_t)offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
        // The result is where the stream really stands, also when the seek failed.
        return (int64_t)ftello(f->file);
    }
    int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)f->position : (int64_t)f->size;
    int64_t pos;
    // Positions in an archive file are clamped at 0 but not at the size: from position 10, an
    // offset of -25 gives 0, while one past the end is kept and reads nothing.
    if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : INT64_MAX;
    if (pos < 0) pos = 0;
    f->position = (uint64_t)pos;
    return pos;
}

int64_t vfs_size(VfsFile* f) {
    if (!f) return 0;
    if (!f->file) return (int64_t)f->size;
    off_t here = ftello(f->file);
    // A host file may grow while open, so its size is measured by seeking to the end and back to
    // `here`.
    if (fseeko(f->file, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(f->file);
    fseeko(f->file, here, SEEK_SET);
    return end < 0 ? 0 : (int64_t)end;
}

int vfs_getc(VfsFile* f) {
    if (!f) return -1;
    if (f->file) {
        host_turn(f, 0);
        int c = fgetc(f->file);
        return c == EOF ? -1 : c;
    }
    uint8_t b;
    // The byte is unsigned, so 0xFF returns 255 and cannot be mistaken for the -1 of the end.
    return vfs_read(f, &b, 1) == 1 ? b : -1;
}

void vfs_close(VfsFile* f) {
    if (!f) return;
    if (f->file) fclose(f->file);
    free(f);
}

// ---------------------------------------------------------------------------
// Folders

int vfs_is_dir(const char* path) {
    char rel[REL_MAX];
    bool fits;
    VfsArchive* a = arc_rel(path, rel, &fits);
    if (!a) return host_is_dir(path);
    return fits && arc_is_dir(a, rel) ? 1 : 0;
}

int vfs_find_name(const char* folder, const char* name, char* out, size_t size) {
    char rel[REL_MAX];
    bool fits;
    VfsArchive* a = arc_rel(folder, rel, &fits);
    if (!a) return host_find_name(folder, name, out, size);
    if (!fits) return 0;
    char joined[600];
    size_t flen = strlen(rel), nlen = strlen(name);
    // Folder "A" and name "B.BIN" give 1 + 1 + 5 = 7, "A\B.BIN"; in the root no separator is
    // added.
    size_t len = flen + (flen ? 1 : 0) + nlen;
    if (len >= sizeof joined) return 0;
    memcpy(joined, rel, flen);
    size_t at = flen;
    if (flen) joined[at++] = '\\';
    for (size_t i = 0; i < nlen; i++) joined[at + i] = up(name[i]);
    joined[len] = 0;
    // An empty name in the root is the root itself, which no entry would match.
    bool found = len == 0;
    for (uint32_t i = 0; !found && i < a->count; i++)
        found = entry_is(a->entries[i], joined, len) || entry_below(a->entries[i], joined, len);
    if (!found) return 0;
    if (size > 0) {
        size_t n = nlen < size - 1 ? nlen : size - 1;
        // Hands back the name as the archive spells it, taken from the tail of `joined` and cut to
        // fit `size`. With `size` 0 nothing is written, but the name still counts as found.
        memcpy(out, joined + len - nlen, n);
        out[n] = 0;
    }
    return 1;
}

VfsDir* vfs_dir_open(const char* path) {
    char rel[REL_MAX];
    bool fits;
    VfsArchive* a = arc_rel(path, rel, &fits);
    if (!a) {
        HostDirList* list = host_dir_open(path);
        if (!list) return nullptr;
        VfsDir* d = (VfsDir*)calloc(1, sizeof(VfsDir));
        if (!d) {
            host_dir_close(list);
            return nullptr;
        }
        d->host = list;
        return d;
    }
    if (!fits) return nullptr;
    size_t len = strlen(rel);
    if (len && !arc_is_dir(a, rel)) return nullptr;
    VfsDir* d = (VfsDir*)calloc(1, sizeof(VfsDir));
    if (!d) return nullptr;
    d->is_archive = 1;
    uint32_t cap = 0;
    // Entries are full paths, so a folder's listing is derived from them: the part after the
    // folder, up to the next "\", is one name. "A\X\1" and "A\X\2" both give "X" when listing "A",
    // and this set lets it through once.
    std::unordered_set<std::string> seen;
    for (uint32_t i = 0; i < a->count; i++) {
        const VfsEntry& e = a->entries[i];
        size_t skip;
        if (len == 0) skip = 0;
        else if (entry_below(e, rel, len)) skip = len + 1;
        else continue;
        const char* rest = e.path + skip;
        size_t rest_len = e.path_length - skip;
        const char* sep = (const char*)memchr(rest, '\\', rest_len);
        size_t name_len = sep ? (size_t)(sep - rest) : rest_len;
        if (name_len >= 260) continue;
        std::string name(rest, name_len);
        if (!seen.insert(name).second) continue;
        if (d->count == cap) {
            uint32_t ncap = cap ? cap * 2 : 32;
            // The result goes to `grown` first, so on failure `d` still owns the old block and
            // vfs_dir_close can free it.
            HostDirEntry* grown = (HostDirEntry*)realloc(d->entries, ncap * sizeof(HostDirEntry));
            if (!grown) break;
            d->entries = grown;
            cap = ncap;
        }
        HostDirEntry& out = d->entries[d->count++];
        // The name is copied without a terminator, so the entry has to be zeroed first.
        memset(&out, 0, sizeof out);
        memcpy(out.name, rest, name_len);
        // A name followed by "\" is a folder even when the archive has no entry for it. Its date
        // and time then come from the first entry found below it.
        out.is_dir = sep || e.folder ? 1 : 0;
        out.size = out.is_dir ? 0 : e.size;
        out.dos_time = e.dos_time;
        out.dos_date = e.dos_date;
    }
    return d;
}

int vfs_dir_next(VfsDir* dir, HostDirEntry* out) {
    if (!dir) return 0;
    if (!dir->is_archive) return host_dir_next(dir->host, out);
    if (dir->next >= dir->count) return 0;
    *out = dir->entries[dir->next++];
    return 1;
}

void vfs_dir_close(VfsDir* dir) {
    if (!dir) return;
    host_dir_close(dir->host);
    free(dir->entries);
    free(dir);
}
