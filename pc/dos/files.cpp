// DOS file services: open and create with copy on write, close, read, write,
// seek, I/O control, duplicate, delete, rename, attributes, date and time,
// and the directory functions.
//
// Whatever the guest creates, writes or deletes lands under a drive's write
// root in the user folder; the game folder, the pack and the CD image are
// never written.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pc/dos/dos.h"

// The copy on the first write (below): 1 done or nothing to do, 0 failed
// (the failure is set in the registers).
static int cow_copy(DosHandle* h);

namespace {

constexpr size_t BOUNCE = 65536;

// The temporaries of a create and of a copy of a read-root file, the
// copies of files written in place, and those copies once they are left for
// the user (which no start takes for a killed save's).
constexpr char kNewTag[] = ".moxel-new-";
constexpr char kCopyTag[] = ".moxel-copy-";
constexpr char kKeptTag[] = ".moxel-kept-";
constexpr char kLeftTag[] = ".moxel-old-";

void fail(u16 code) {
    set_lo16(R.EAX, code);
    R.CF = 1;
}

void ok() { R.CF = 0; }

inline char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// The handle in BX, or null (and error 6) when it is not open.
DosHandle* handle_arg() {
    u16 h = lo16(R.EBX);
    if (h >= DOS_HANDLES || !g_dos.handles[h].in_use) {
        fail(DOS_EBADF);
        return nullptr;
    }
    return &g_dos.handles[h];
}

// Reads the path at a guest address into a canonical path; error 3 when it
// does not fit.
bool path_arg(u32 addr, char raw[DOS_PATH_MAX], char canon[DOS_PATH_MAX]) {
    if (!dos_guest_string(addr, raw, DOS_PATH_MAX) || !dos_canon(raw, canon)) {
        fail(DOS_ENOPATH);
        return false;
    }
    return true;
}

// Looks a canonical path up on its drive's two layers.  Returns 2 when it
// exists under the write root, 1 when only under the read root, 0 when
// nowhere; `write_path` gets its host path under the write root (empty
// without one), `found_path` the host path where it was found.
int locate(const char* canon, char write_path[DOS_HOST_PATH], char found_path[DOS_HOST_PATH]) {
    char rroot[DOS_HOST_PATH], wroot[DOS_HOST_PATH];
    const char* rest = dos_drive_roots(canon, rroot, wroot);
    write_path[0] = found_path[0] = 0;
    if (wroot[0] && dos_host_path(wroot, rest, write_path, DOS_HOST_PATH)) {
        memcpy(found_path, write_path, DOS_HOST_PATH);
        return 2;
    }
    if (rroot[0] && dos_host_path(rroot, rest, found_path, DOS_HOST_PATH)) return 1;
    return 0;
}

// The DOS error code for a host write that failed: a full disk or a quota
// (and a file larger than the process may write) is "insufficient disk
// space", anything else "access denied".
u16 error_code(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? DOS_EDISKFULL : DOS_EACCES;
}

// Copies a read-only file to `target` whole, through a temporary file beside
// it that is renamed into place only when every read and write worked.  0,
// or an errno value with `reason` saying what failed; nothing is left behind
// then.
int copy_into_place(VfsFile* src, const char* target, std::string& reason) {
    HostReplace r;
    if (int e = host_replace_begin(target, kCopyTag, r)) {
        reason = std::string("no file can be made beside it: ") + strerror(e);
        return e;
    }
    int64_t expected = vfs_size(src);
    int64_t copied = 0;
    vfs_seek(src, 0, 0);
    static char chunk[8192];
    int err = 0;
    for (;;) {
        size_t n = vfs_read(src, chunk, sizeof chunk);
        if (n == 0) break;
        if ((err = host_write_all(r.fd, chunk, n)) != 0) {
            reason = strerror(err);
            break;
        }
        copied += (int64_t)n;
    }
    if (!err && (copied != expected || (src->file && ferror(src->file)))) {
        reason = "read only " + std::to_string(copied) + " of " + std::to_string(expected) + " bytes of the original";
        err = EIO;
    }
    if (err) {
        host_replace_abandon(r);
        return err;
    }
    if ((err = host_replace_commit(r)) != 0) reason = host_replace_reason(r, err);
    return err;
}

// Tells the user, on standard error and in the log, that a file could not be
// written as the program asked and what became of it; once per handle.
void tell(DosWriting& w, const char* what, const std::string& reason, const std::string& outcome) {
    if (w.told) return;
    w.told = true;
    std::string text = "The file " + dos_shown(w.dos_path.c_str()) + " (" + host_printable(w.host_path.c_str()) +
                       ") " + what + ": " + reason + ". " + outcome;
    host_save_failed(text.c_str());
}

// What became of a file (sentences with their stops), then what the user
// can do (a sentence without its stop, "" nothing known).
std::string advised(const std::string& outcome, const std::string& advice) {
    return advice.empty() ? outcome : outcome + " " + advice + ".";
}

// What the user can do about a save of the file at `path` that failed for
// `err`.
std::string advice(int err, const std::string& path) { return host_save_advice(err, path.c_str()); }

// What the user can do about a file the create is refused to replace for
// `err`: the file is read-only (`read_only`, DOS's read-only attribute),
// this user may not write it, or its disk is read-only.  `path` is the
// file, `named` the path in the user folder that names it (through a link):
// the chmod is given that one, which ends in the DOS name.
std::string refused_advice(const std::string& path, const char* named, const struct stat& st, int err,
                           bool read_only) {
    if (err == EROFS) return advice(err, path);
    if ((st.st_uid != geteuid() && geteuid() != 0) || read_only)
        return host_writable_advice(named, st) + ", then save again";
    return "";
}

// Whether another open handle has the same host file as this one.
bool open_elsewhere(const DosHandle& h) {
    struct stat mine, other;
    if (!h.file || !h.file->file || fstat(fileno(h.file->file), &mine) != 0) return false;
    for (const DosHandle& o : g_dos.handles) {
        if (&o == &h || !o.in_use || !o.file || !o.file->file) continue;
        if (fstat(fileno(o.file->file), &other) == 0 && other.st_dev == mine.st_dev && other.st_ino == mine.st_ino)
            return true;
    }
    return false;
}

// Whether two paths name one file: the same path, or the same inode.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return a == b || (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                      sa.st_ino == sb.st_ino);
}

// The save of the file `target` (links followed) that a create of this
// program's, through a handle still open, has under way: its writing, or
// null.
DosWriting* save_under_way(const std::string& target) {
    for (const DosHandle& h : g_dos.handles) {
        DosWriting* w = h.in_use ? h.writing : nullptr;
        if (w && w->replacing && (w->replace.in_place || !w->replace.temp.empty()) &&
            same_file(w->replace.target, target))
            return w;
    }
    return nullptr;
}

bool free_handle() {
    for (int i = 5; i < DOS_HANDLES; i++)
        if (!g_dos.handles[i].in_use) return true;
    return false;
}

void op_close() {
    DosHandle* h = handle_arg();
    if (!h) return;
    u16 code = h - g_dos.handles >= 5 ? dos_release(*h) : 0;
    if (code) fail(code);
    else ok();
}

void op_read() {
    DosHandle* h = handle_arg();
    if (!h) return;
    if (!h->file) {
        R.EAX = 0;
        ok();
        return;
    }
    u32 addr = R.EDX, want = R.ECX;
    size_t total = 0;
    if (guest_span_plain(addr, want)) {
        total = vfs_read(h->file, guest_ptr(addr), want);
    } else {
        // Partly outside guest memory or touching the VGA window: byte by byte
        // under the memory rule.
        static u8 bounce[BOUNCE];
        while (total < want) {
            size_t chunk = want - total < BOUNCE ? want - total : BOUNCE;
            size_t n = vfs_read(h->file, bounce, chunk);
            guest_write_bytes(addr + (u32)total, bounce, n);
            total += n;
            if (n < chunk) break;
        }
    }
    R.EAX = (u32)total;
    ok();
}

void op_write() {
    DosHandle* h = handle_arg();
    if (!h) return;
    u32 addr = R.EDX, count = R.ECX;
    if (!h->file) {
        u16 num = (u16)(h - g_dos.handles);
        if (num == 1 || num == 2) {
            // A write longer than the program's console keeps is kept by
            // its end, where the console's last lines are.
            static char text[RT_CONSOLE_KEEP];
            u32 n = count < sizeof text ? count : (u32)sizeof text;
            guest_read_bytes(text, addr + (count - n), n);
            dos_console_out("dos out", text, n);
        }
        R.EAX = count;
        ok();
        return;
    }
    if (!cow_copy(h)) return;
    // The host stream is unbuffered: what a write returns has reached the
    // file, and a full disk shows here as a short count, as DOS gives it.
    size_t total = 0;
    int err = 0;
    if (count == 0) {
        // nothing is written and the file is not truncated
    } else if (guest_span_plain(addr, count)) {
        errno = 0;
        total = vfs_write(h->file, guest_ptr(addr), count);
        if (total < count) err = errno;
    } else {
        static u8 bounce[BOUNCE];
        while (total < count) {
            size_t chunk = count - total < BOUNCE ? count - total : BOUNCE;
            guest_read_bytes(bounce, addr + (u32)total, chunk);
            errno = 0;
            size_t n = vfs_write(h->file, bounce, chunk);
            total += n;
            if (n < chunk) {
                err = errno;
                break;
            }
        }
    }
    if (total < count) {
        // The first failure is the save's reason (a save with no room for
        // it has its reason already).
        if (h->writing) {
            if (!h->writing->error) h->writing->error = err ? err : EIO;
            err = h->writing->error;
        }
        rt_log("dos write to handle %u: %zu of %u bytes written (%s)", (unsigned)(h - g_dos.handles), total, count,
               err ? strerror(err) : "not open for writing");
    }
    R.EAX = (u32)total;
    ok();
}

void op_seek() {
    DosHandle* h = handle_arg();
    if (!h) return;
    if (!h->file) {
        R.EAX = 0;
        set_lo16(R.EDX, 0);
        ok();
        return;
    }
    i32 offset = (i32)(((u32)lo16(R.ECX) << 16) | lo16(R.EDX));
    u8 al = lo8(R.EAX);
    int64_t pos = vfs_seek(h->file, offset, al == 0 ? 0 : al == 1 ? 1 : 2);
    set_lo16(R.EAX, (u16)pos);
    set_lo16(R.EDX, (u16)(pos >> 16));
    ok();
}

void op_ioctl() {
    u8 al = lo8(R.EAX);
    u8 bl = lo8(R.EBX);
    if (al == 0x00) {
        DosHandle* h = handle_arg();
        if (!h) return;
        u16 num = (u16)(h - g_dos.handles);
        set_lo16(R.EDX, h->file ? 0 : num == 0 ? 0x81 : num == 1 ? 0x82 : 0x80);
    } else if (al == 0x08) {
        set_lo16(R.EAX, bl == 4 ? 0 : 1);
    } else if (al == 0x09) {
        set_lo16(R.EDX, bl == 4 ? 0x1000 : 0);
    }
    ok();
}

void op_dup() {
    if (!handle_arg()) return;
    int n = dos_alloc_handle(nullptr);
    if (n < 0) {
        fail(DOS_EMFILE);
        return;
    }
    g_dos.handles[n].device = 1;
    set_lo16(R.EAX, (u16)n);
    ok();
}

void op_mkdir() {
    char raw[DOS_PATH_MAX], host[DOS_HOST_PATH];
    if (!dos_guest_string(R.EDX, raw, sizeof raw) || !dos_resolve_write(raw, host, sizeof host)) {
        fail(DOS_ENOPATH);
        return;
    }
    host_mkdir(host);
    ok();
}

void op_chdir() {
    char raw[DOS_PATH_MAX], canon[DOS_PATH_MAX], host[DOS_HOST_PATH];
    if (!path_arg(R.EDX, raw, canon)) return;
    bool accept = strlen(canon) < 4 || (dos_resolve_read(canon, host, sizeof host) && vfs_is_dir(host));
    if (!accept || strlen(canon + 3) >= DOS_CWD_SIZE) {
        fail(DOS_ENOPATH);
        return;
    }
    unsigned drive = (unsigned)(canon[0] - 'A');
    snprintf(g_dos.cwd[drive], DOS_CWD_SIZE, "%s", strlen(canon) > 3 ? canon + 3 : "");
    rt_trace("dos chdir %s", dos_shown(canon).c_str());
    ok();
}

void op_delete() {
    char raw[DOS_PATH_MAX], canon[DOS_PATH_MAX], rroot[DOS_HOST_PATH], wroot[DOS_HOST_PATH], host[DOS_HOST_PATH];
    if (!path_arg(R.EDX, raw, canon)) return;
    const char* rest = dos_drive_roots(canon, rroot, wroot);
    if (!wroot[0] || !dos_host_path(wroot, rest, host, sizeof host) || unlink(host) != 0) {
        fail(DOS_ENOTFOUND);
        return;
    }
    ok();
}

void op_attributes() {
    if (lo8(R.EAX) != 0) {
        ok();
        return;
    }
    char raw[DOS_PATH_MAX], canon[DOS_PATH_MAX], host[DOS_HOST_PATH];
    if (!path_arg(R.EDX, raw, canon)) return;
    if (!dos_resolve_read(canon, host, sizeof host)) {
        fail(DOS_ENOTFOUND);
        return;
    }
    set_lo16(R.ECX, vfs_is_dir(host) ? 0x10 : 0x20);
    ok();
}

void op_getcwd() {
    u8 dl = lo8(R.EDX);
    if (dl > 26) {
        fail(DOS_EBADDRIVE);
        return;
    }
    unsigned drive = dl == 0 ? g_dos.drive % 26 : dl - 1u;
    const char* dir = g_dos.cwd[drive];
    u32 a = R.ESI;
    for (size_t i = 0; dir[i] && i < DOS_CWD_SIZE - 1; i++) wr8(a++, (u8)dir[i]);
    wr8(a, 0);
    ok();
}

// Rename: never changes the game folder, the pack or the CD image.  A file
// found only on a read root is copied to the new name; a new name that
// already exists (in any case, on either layer) is refused as DOS does.
void op_rename() {
    char raw_old[DOS_PATH_MAX], old_canon[DOS_PATH_MAX], raw_new[DOS_PATH_MAX], new_canon[DOS_PATH_MAX];
    if (!path_arg(R.EDX, raw_old, old_canon)) return;
    if (!path_arg(R.ES_base + R.EDI, raw_new, new_canon)) return;
    char old_write[DOS_HOST_PATH], old_host[DOS_HOST_PATH];
    int where = locate(old_canon, old_write, old_host);
    if (!where) {
        fail(DOS_ENOTFOUND);
        return;
    }
    char new_write[DOS_HOST_PATH], new_host[DOS_HOST_PATH];
    if (locate(new_canon, new_write, new_host)) {
        fail(DOS_EACCES);
        return;
    }
    char target[DOS_HOST_PATH];
    if (!dos_resolve_write(new_canon, target, sizeof target)) {
        fail(DOS_EACCES);
        return;
    }
    if (where == 2) {
        if (rename(old_host, target) != 0) {
            fail(DOS_EACCES);
            return;
        }
        ok();
        return;
    }
    VfsFile* src = vfs_is_dir(old_host) ? nullptr : vfs_open(old_host, "rb");
    std::string reason = "it is a folder";
    bool copied = src && copy_into_place(src, target, reason) == 0;
    vfs_close(src);
    if (!copied) {
        rt_log("dos rename %s -> %s: the original cannot be copied (%s)", dos_shown(old_canon).c_str(),
               dos_shown(new_canon).c_str(), reason.c_str());
        fail(DOS_EACCES);
        return;
    }
    ok();
}

void op_filetime() {
    set_lo16(R.ECX, 0x0000);
    set_lo16(R.EDX, 0x1B21);
    ok();
}

}  // namespace

// What a name that is no regular file is, for the user.
static const char* not_a_file(mode_t m) {
    if (S_ISDIR(m)) return "it is a folder, not a file";
    if (S_ISFIFO(m)) return "it is a named pipe, not a file";
    if (S_ISCHR(m) || S_ISBLK(m)) return "it is a device, not a file";
    return "it is not a regular file";
}

// A create.  The new content goes to a temporary beside the file the path
// names (through a link), renamed over it at the close, so that a save is
// either whole or not made, and a new file appears only once it is whole;
// the temporary gets the file's permissions and group.  Where that cannot
// be done (no file may be made beside it, the file has further names, it
// is another user's), the file is written in place behind a copy of its
// old content kept beside it (see host_replace_begin); a disk
// with no room even for that copy is met as a full disk is, at the writes
// and the close, with the file untouched.  A file that another program
// writes all through the wait for it, or when a quit ends the wait, is not
// saved over (error 5).  A file the process may not write is not replaced
// (error 5), nor one whose owner may not write it, whoever runs the program
// (root too), as DOS refuses a create over a read-only file; a name that is
// a folder, a named pipe or a device is refused (error 2).  A file this
// program is saving already, through a handle still open, is emptied and
// written as that save's (DosWriting): `writing` becomes that handle's.
// Null, with the DOS error code in `code`, when nothing was opened; the
// user is told why.
static VfsFile* open_create(const char* canon, const char* host, DosWriting*& writing, u16& code) {
    DosWriting& w = *writing;
    w.dos_path = canon;
    w.host_path = host_link_target(host);
    struct stat st;
    const bool exists = stat(host, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        tell(w, "could not be saved", not_a_file(st.st_mode), "Nothing was written.");
        code = DOS_ENOTFOUND;
        return nullptr;
    }
    // DOS's read-only attribute is the owner's write permission.  A disk
    // that is read-only is said as such, whatever the file's mode.
    const int denied = exists && access(host, W_OK) != 0 ? errno : 0;
    const bool read_only = exists && host_read_only(host, st);
    const int refused = read_only ? EACCES : denied;
    if (refused) {
        tell(w, "cannot be written", read_only ? "it is read-only" : strerror(refused),
             advised("It is not replaced; it is kept as it is.",
                     refused_advice(w.host_path, host, st, refused, read_only)));
        code = DOS_EACCES;
        return nullptr;
    }
    if (DosWriting* save = save_under_way(w.host_path)) {
        // What the save writes: the file itself in place, else its
        // temporary.  Its copy of the old content, kept at its begin, stays
        // until its end.
        const HostReplace& r = save->replace;
        if (VfsFile* f = vfs_open(r.in_place ? r.target.c_str() : r.temp.c_str(), "w+b")) {
            delete writing;
            writing = save;
            save->handles++;
            return f;
        }
        const int e = errno;
        tell(w, "could not be saved", strerror(e), "The save of it through another handle goes on.");
        code = error_code(e);
        return nullptr;
    }
    const HostKeep keep = {vfs_user_dir, kKeptTag, kLeftTag, dos_shown(canon)};
    int e = host_replace_begin(host, kNewTag, w.replace, &keep);
    if (e == 0) {
        if (VfsFile* f = vfs_open(w.replace.in_place ? w.replace.target.c_str() : w.replace.temp.c_str(), "r+b")) {
            w.replacing = true;
            return f;
        }
        e = errno;
        host_replace_abandon(w.replace);
    }
    if (w.replace.no_copy && error_code(e) == DOS_EDISKFULL) {
        // No room even for the copy: the save goes on as one on a full disk,
        // into an empty file that takes no bytes, and fails at the close.
        if (VfsFile* nothing = (VfsFile*)calloc(1, sizeof(VfsFile))) {
            w.error = e;
            w.replacing = true;
            return nothing;
        }
    }
    if (!w.replace.existed)
        tell(w, "could not be saved", strerror(e),
             advised("There was no file before; none is made.", advice(e, w.host_path)));
    else
        tell(w, "could not be saved", host_replace_reason(w.replace, e), host_replace_outcome(w.replace, e) + ".");
    code = error_code(e);
    return nullptr;
}

// Undoes what an open made when it gets no handle.
static void abandon(VfsFile* file, DosWriting* w) {
    vfs_close(file);
    if (!w || --w->handles > 0) return;
    if (w->replacing) host_replace_abandon(w->replace);
    delete w;
}

// The end of a handle's writes at its close (see DosWriting).  0, or the
// DOS error code when the file is not what the writes made of it.
static u16 finish_writes(DosHandle& h, DosWriting& w) {
    int err = w.error;
    const bool shared = err && w.made && open_elsewhere(h);
    vfs_close(h.file);
    h.file = nullptr;
    if (w.replacing) {
        if (!err) err = host_replace_commit(w.replace);
        else host_replace_abandon(w.replace);
        if (!err) return 0;
        if (!w.replace.existed)
            tell(w, "could not be written whole", strerror(err),
                 advised("The unfinished file is removed; there was none before.", advice(err, w.host_path)));
        else
            tell(w, "could not be saved", host_replace_reason(w.replace, err),
                 host_replace_outcome(w.replace, err) + ".");
        return error_code(err);
    }
    if (!err) return 0;
    if (w.made && !shared) {
        unlink(w.host_path.c_str());
        tell(w, "could not be written whole", strerror(err),
             advised("The unfinished copy is removed; the game's own file is used again.", advice(err, w.host_path)));
        return error_code(err);
    }
    // Written in place, as DOS does: the file holds what the writes said.
    tell(w, "could not be written whole", strerror(err),
         advised(shared ? "It is kept as far as it was written: another handle has it open."
                        : "It holds what was written before the failure.",
                 advice(err, w.host_path)));
    return 0;
}

uint16_t dos_release(DosHandle& h) {
    // A save shared by further handles ends at the close of the last.
    DosWriting* w = h.writing;
    const bool last = w && --w->handles == 0;
    u16 code = last ? finish_writes(h, *w) : 0;
    vfs_close(h.file);
    free(h.cow_path);
    if (last) delete w;
    h = DosHandle{};
    return code;
}

std::string dos_recover_killed_saves() {
    if (!vfs_user_dir[0]) return "";
    const std::string held = host_restore_kept(vfs_user_dir, kKeptTag, kLeftTag);
    for (const char* tag : {kNewTag, kCopyTag}) host_remove_stale_temporaries(vfs_user_dir, tag, nullptr, true);
    return held;
}

static void op_open(int create, int access) {
    char raw[DOS_PATH_MAX];
    if (!dos_guest_string(R.EDX, raw, sizeof raw)) {
        fail(DOS_ENOPATH);
        return;
    }
    // Device names: the last component up to its first ":" or ".".
    const char* base = strrchr(raw, '\\');
    base = base ? base + 1 : raw;
    char dev[16];
    size_t n = 0;
    while (base[n] && base[n] != ':' && base[n] != '.' && n < 15) {
        dev[n] = up(base[n]);
        n++;
    }
    dev[n] = 0;
    if (strcmp(dev, "CON") == 0 || strcmp(dev, "NUL") == 0) {
        int h = dos_alloc_handle(nullptr);
        if (h < 0) {
            fail(DOS_EMFILE);
            return;
        }
        g_dos.handles[h].device = 1;
        set_lo16(R.EAX, (u16)h);
        ok();
        return;
    }
    char canon[DOS_PATH_MAX];
    if (!dos_canon(raw, canon)) {
        fail(DOS_ENOPATH);
        return;
    }
    char host[DOS_HOST_PATH] = "";
    VfsFile* file = nullptr;
    bool cow = false;
    DosWriting* w = nullptr;
    u16 code = DOS_ENOTFOUND;
    if (create) {
        // A create that would get no handle makes nothing.
        if (!free_handle()) {
            fail(DOS_EMFILE);
            return;
        }
        if (!dos_resolve_write(canon, host, sizeof host)) {
            fail(DOS_ENOPATH);
            return;
        }
        w = new DosWriting;
        file = open_create(canon, host, w, code);
    } else {
        char write_path[DOS_HOST_PATH];
        int where = locate(canon, write_path, host);
        if (where == 2) {
            file = vfs_open(host, (access & 3) == 0 ? "rb" : "r+b");
        } else if (where == 1) {
            file = vfs_open(host, "rb");
            cow = (access & 3) != 0;
        }
        if (file && (access & 3) != 0) {
            w = new DosWriting;
            w->dos_path = canon;
            w->host_path = where == 2 ? host_link_target(host) : vfs_shown_path(host);
        }
    }
    rt_trace("dos %s \"%s\" -> %s", create ? "create" : "open", dos_shown(raw).c_str(), file ? host : "(not found)");
    if (!file) {
        delete w;
        fail(code);
        return;
    }
    int h = dos_alloc_handle(file);
    if (h < 0) {
        abandon(file, w);
        fail(DOS_EMFILE);
        return;
    }
    if (cow) g_dos.handles[h].cow_path = strdup(canon);
    g_dos.handles[h].writing = w;
    rt_note_opened(host);
    set_lo16(R.EAX, (u16)h);
    ok();
}

// The first write through a handle on a read-root file copies the file into
// the write root and carries on with the copy.  When another handle has made
// the copy already, that copy is opened instead.  A failed copy leaves the
// original in place, fails the write (the user is told once), keeps the
// handle read-only and is tried again at the next write.
static int cow_copy(DosHandle* h) {
    if (!h->cow_path) return 1;
    int64_t pos = vfs_seek(h->file, 0, 1);
    char write_path[DOS_HOST_PATH], found[DOS_HOST_PATH], target[DOS_HOST_PATH];
    int where = locate(h->cow_path, write_path, found);
    std::string reason;
    int err = 0;
    VfsFile* copy = nullptr;
    if (!dos_resolve_write(h->cow_path, target, sizeof target)) {
        reason = "no place to write it";
        err = ENAMETOOLONG;
    } else if (where == 2 || (err = copy_into_place(h->file, target, reason)) == 0) {
        copy = vfs_open(target, "r+b");
        if (!copy) {
            err = errno;
            reason = std::string("the copy cannot be opened: ") + strerror(err);
        }
    }
    rt_trace("dos copy on write %s -> %s", dos_shown(h->cow_path).c_str(), copy ? target : "(failed)");
    if (!copy) {
        rt_trace("dos copy on write of %s failed: %s", dos_shown(h->cow_path).c_str(), reason.c_str());
        if (h->writing)
            tell(*h->writing, ("could not be copied to " + host_printable(target)).c_str(), strerror(err ? err : EIO),
                 advised("The game's own file is kept unchanged.", advice(err ? err : EIO, target)));
        vfs_seek(h->file, pos, 0);
        fail(error_code(err));
        return 0;
    }
    vfs_close(h->file);
    h->file = copy;
    vfs_seek(copy, pos, 0);
    if (h->writing) {
        h->writing->host_path = host_link_target(target);
        h->writing->made = where != 2;
    }
    free(h->cow_path);
    h->cow_path = nullptr;
    return 1;
}

void dos_file_service(uint8_t ah) {
    switch (ah) {
    case 0x39: op_mkdir(); break;
    case 0x3A: ok(); break;
    case 0x3B: op_chdir(); break;
    case 0x3C: op_open(1, 2); break;
    case 0x3D: op_open(0, lo8(R.EAX)); break;
    case 0x3E: op_close(); break;
    case 0x3F: op_read(); break;
    case 0x40: op_write(); break;
    case 0x41: op_delete(); break;
    case 0x42: op_seek(); break;
    case 0x43: op_attributes(); break;
    case 0x44: op_ioctl(); break;
    case 0x45: op_dup(); break;
    case 0x47: op_getcwd(); break;
    case 0x56: op_rename(); break;
    case 0x57: op_filetime(); break;
    default:
        rt_log("int 21h: unhandled AH=%02x AL=%02x", ah, lo8(R.EAX));
        fail(DOS_EINVAL_FUNC);
        break;
    }
}
