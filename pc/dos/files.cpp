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

#include "pc/dos/dos.h"

// The copy on the first write (below): 1 done or nothing to do, 0 failed.
static int cow_copy(DosHandle* h);

namespace {

constexpr size_t BOUNCE = 65536;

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

// Copies a read-only file to `target` through a temporary file in the same
// folder that is renamed into place only when every read and write worked.
// On failure nothing is left behind and `reason` says why.
bool copy_into_place(VfsFile* src, const char* target, char* reason, size_t rsize) {
    char tmp[DOS_HOST_PATH + 32];
    const char* slash = strrchr(target, '/');
    int dir_len = slash ? (int)(slash - target) : 0;
    snprintf(tmp, sizeof tmp, "%.*s%s.moxel-copy-XXXXXX", dir_len, target, slash ? "/" : "");
    int fd = mkstemp(tmp);
    if (fd < 0) {
        snprintf(reason, rsize, "cannot create a file beside %s: %s", target, strerror(errno));
        return false;
    }
    fchmod(fd, 0644);
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        snprintf(reason, rsize, "%s", strerror(errno));
        close(fd);
        unlink(tmp);
        return false;
    }
    bool good = true;
    int64_t expected = vfs_size(src);
    int64_t copied = 0;
    vfs_seek(src, 0, 0);
    static char chunk[8192];
    for (;;) {
        size_t n = vfs_read(src, chunk, sizeof chunk);
        if (n == 0) break;
        if (fwrite(chunk, 1, n, out) != n) {
            snprintf(reason, rsize, "write failed: %s", strerror(errno));
            good = false;
            break;
        }
        copied += (int64_t)n;
    }
    if (good && (copied != expected || (src->file && ferror(src->file)))) {
        snprintf(reason, rsize, "read only %lld of %lld bytes of the original", (long long)copied, (long long)expected);
        good = false;
    }
    if (fflush(out) != 0 && good) {
        snprintf(reason, rsize, "write failed: %s", strerror(errno));
        good = false;
    }
    if (fclose(out) != 0 && good) {
        snprintf(reason, rsize, "write failed: %s", strerror(errno));
        good = false;
    }
    if (good && rename(tmp, target) != 0) {
        snprintf(reason, rsize, "cannot rename into place: %s", strerror(errno));
        good = false;
    }
    if (!good) unlink(tmp);
    return good;
}

void op_close() {
    DosHandle* h = handle_arg();
    if (!h) return;
    if (h - g_dos.handles >= 5) dos_release(*h);
    ok();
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
    if (!cow_copy(h)) {
        fail(DOS_EACCES);
        return;
    }
    size_t total = 0;
    if (count == 0) {
        // nothing is written and the file is not truncated
    } else if (guest_span_plain(addr, count)) {
        total = vfs_write(h->file, guest_ptr(addr), count);
    } else {
        static u8 bounce[BOUNCE];
        while (total < count) {
            size_t chunk = count - total < BOUNCE ? count - total : BOUNCE;
            guest_read_bytes(bounce, addr + (u32)total, chunk);
            size_t n = vfs_write(h->file, bounce, chunk);
            total += n;
            if (n < chunk) break;
        }
    }
    if (total < count) {
        h->write_failed = 1;
        rt_log("dos write to handle %u: %zu of %u bytes written", (unsigned)(h - g_dos.handles), total, count);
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
    char reason[256] = "it is a folder";
    bool copied = src && copy_into_place(src, target, reason, sizeof reason);
    vfs_close(src);
    if (!copied) {
        rt_log("dos rename %s -> %s: the original cannot be copied (%s)", dos_shown(old_canon).c_str(),
               dos_shown(new_canon).c_str(), reason);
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

// A create over an existing host file: a temporary file beside it, which
// the handle's close renames over the file.  Null (and `temp` empty) when
// there is no such file or the temporary cannot be made: the file is then
// created in place.
static VfsFile* open_replacement(const char* host, char* temp, size_t tsize) {
    struct stat st;
    temp[0] = 0;
    if (stat(host, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    snprintf(temp, tsize, "%s.moxel-new-XXXXXX", host);
    int fd = mkstemp(temp);
    if (fd < 0) {
        rt_log("dos create %s: no temporary file beside it: %s", host, strerror(errno));
        temp[0] = 0;
        return nullptr;
    }
    fchmod(fd, 0644);
    close(fd);
    VfsFile* f = vfs_open(temp, "w+b");
    if (!f) {
        rt_log("dos create %s: %s", temp, strerror(errno));
        unlink(temp);
        temp[0] = 0;
    }
    return f;
}

void dos_release(DosHandle& h) {
    bool good = !h.write_failed;
    if (h.temp_path && h.file && h.file->file && (fflush(h.file->file) != 0 || ferror(h.file->file))) good = false;
    vfs_close(h.file);
    if (h.temp_path) {
        if (good && rename(h.temp_path, h.replace_path) != 0) {
            rt_log("dos close: cannot rename %s over %s: %s", h.temp_path, h.replace_path, strerror(errno));
            good = false;
        } else if (!good) {
            rt_log("dos close: a write to %s failed; the file is kept as it was", h.replace_path);
        }
        if (!good) unlink(h.temp_path);
    }
    free(h.cow_path);
    free(h.replace_path);
    free(h.temp_path);
    h = DosHandle{};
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
    char temp[DOS_HOST_PATH + 32] = "";
    if (create) {
        if (!dos_resolve_write(canon, host, sizeof host)) {
            fail(DOS_ENOPATH);
            return;
        }
        file = open_replacement(host, temp, sizeof temp);
        if (!file) file = vfs_open(host, "w+b");
    } else {
        char write_path[DOS_HOST_PATH];
        int where = locate(canon, write_path, host);
        if (where == 2) {
            file = vfs_open(host, (access & 3) == 0 ? "rb" : "r+b");
        } else if (where == 1) {
            file = vfs_open(host, "rb");
            cow = (access & 3) != 0;
        }
    }
    rt_trace("dos %s \"%s\" -> %s", create ? "create" : "open", dos_shown(raw).c_str(), file ? host : "(not found)");
    if (!file) {
        fail(DOS_ENOTFOUND);
        return;
    }
    int h = dos_alloc_handle(file);
    if (h < 0) {
        vfs_close(file);
        if (temp[0]) unlink(temp);
        fail(DOS_EMFILE);
        return;
    }
    if (cow) g_dos.handles[h].cow_path = strdup(canon);
    if (temp[0]) {
        g_dos.handles[h].replace_path = strdup(host);
        g_dos.handles[h].temp_path = strdup(temp);
    }
    rt_note_opened(host);
    set_lo16(R.EAX, (u16)h);
    ok();
}

// The first write through a handle on a read-root file copies the file into
// the write root and carries on with the copy.  When another handle has made
// the copy already, that copy is opened instead.  A failed copy leaves the
// original in place, keeps the handle read-only and is tried again at the
// next write.
static int cow_copy(DosHandle* h) {
    if (!h->cow_path) return 1;
    int64_t pos = vfs_seek(h->file, 0, 1);
    char write_path[DOS_HOST_PATH], found[DOS_HOST_PATH], target[DOS_HOST_PATH];
    int where = locate(h->cow_path, write_path, found);
    char reason[256] = "";
    VfsFile* copy = nullptr;
    if (!dos_resolve_write(h->cow_path, target, sizeof target)) {
        snprintf(reason, sizeof reason, "no place to write it");
    } else if (where == 2 || copy_into_place(h->file, target, reason, sizeof reason)) {
        copy = vfs_open(target, "r+b");
        if (!copy) snprintf(reason, sizeof reason, "the copy cannot be opened: %s", strerror(errno));
    }
    rt_trace("dos copy on write %s -> %s", dos_shown(h->cow_path).c_str(), copy ? target : "(failed)");
    if (!copy) {
        rt_log("dos copy on write of %s failed: %s", dos_shown(h->cow_path).c_str(), reason);
        vfs_seek(h->file, pos, 0);
        return 0;
    }
    vfs_close(h->file);
    h->file = copy;
    vfs_seek(copy, pos, 0);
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
