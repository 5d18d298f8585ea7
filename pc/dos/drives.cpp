// DOS drives and path mapping: canonical DOS paths and their host paths.
//
// A DOS path never leaves its drive root: ".." stops at the root and every
// component is looked up inside the folder built so far, so the host paths
// made here stay below the user folder (writes) or the game folder, the pack
// or the CD image (reads).  Paths that do not fit are refused, never cut.
#include <string.h>

#include "pc/dos/dos.h"

namespace {

inline char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

constexpr int MAX_COMPONENTS = 32;
constexpr size_t MAX_COMPONENT = 259;

// Appends text to a bounded buffer; false when it does not fit.
bool append(char* out, size_t size, size_t& len, const char* text, size_t n) {
    if (len + n >= size) return false;
    memcpy(out + len, text, n);
    len += n;
    out[len] = 0;
    return true;
}

}  // namespace

int dos_canon(const char* path, char out[DOS_PATH_MAX]) {
    out[0] = 0;
    const char* s = path;
    while (*s == ' ') s++;
    unsigned drive = g_dos.drive % 26;
    if (s[0] && s[1] == ':') {
        char letter = up(s[0]);
        if (letter < 'A' || letter > 'Z') return 0;  // not a drive
        drive = (unsigned)(letter - 'A');
        s += 2;
    }
    char work[DOS_PATH_MAX];
    size_t wlen = 0;
    work[0] = 0;
    if (*s == '\\' || *s == '/') {
        if (!append(work, sizeof work, wlen, s + 1, strlen(s + 1))) return 0;
    } else {
        const char* cwd = g_dos.cwd[drive];
        size_t clen = strnlen(cwd, DOS_CWD_SIZE - 1);
        if (clen) {
            if (!append(work, sizeof work, wlen, cwd, clen)) return 0;
            if (!append(work, sizeof work, wlen, "\\", 1)) return 0;
        }
        if (!append(work, sizeof work, wlen, s, strlen(s))) return 0;
    }
    for (size_t i = 0; i < wlen; i++) work[i] = work[i] == '/' ? '\\' : up(work[i]);

    const char* comp[MAX_COMPONENTS];
    size_t comp_len[MAX_COMPONENTS];
    int kept = 0;
    size_t i = 0;
    while (i < wlen) {
        while (i < wlen && work[i] == '\\') i++;
        size_t start = i;
        while (i < wlen && work[i] != '\\') i++;
        size_t n = i - start;
        if (n == 0) continue;
        const char* c = work + start;
        if (n == 1 && c[0] == '.') continue;
        if (n == 2 && c[0] == '.' && c[1] == '.') {
            if (kept > 0) kept--;
            continue;
        }
        if (kept == MAX_COMPONENTS || n > MAX_COMPONENT) return 0;
        comp[kept] = c;
        comp_len[kept] = n;
        kept++;
    }
    char result[DOS_PATH_MAX];
    size_t rlen = 0;
    char head[2] = {(char)('A' + drive), ':'};
    append(result, sizeof result, rlen, head, 2);
    if (kept == 0 && !append(result, sizeof result, rlen, "\\", 1)) return 0;
    for (int k = 0; k < kept; k++) {
        if (!append(result, sizeof result, rlen, "\\", 1)) return 0;
        if (!append(result, sizeof result, rlen, comp[k], comp_len[k])) return 0;
    }
    memcpy(out, result, rlen + 1);
    return 1;
}

const char* dos_drive_roots(const char* canon, char read_root[DOS_HOST_PATH], char write_root[DOS_HOST_PATH]) {
    read_root[0] = 0;
    write_root[0] = 0;
    char letter = up(canon[0]);
    // Without a user folder nothing can be written: the write root stays empty.
    // (the user folder's path is shorter than 1000 characters)
    if (vfs_user_dir[0]) {
        size_t len = 0;
        char below[4] = {'/', letter, 0, 0};
        if (letter == 'D') memcpy(below, "/CD", 4);
        append(write_root, DOS_HOST_PATH, len, vfs_user_dir, strlen(vfs_user_dir));
        if (letter != 'C') append(write_root, DOS_HOST_PATH, len, below, strlen(below));
    }
    if (letter == 'C') {
        // "<built-in>" without a mounted pack would be a host path relative to
        // the process: no read root then.
        if (strcmp(vfs_game_dir(), "<built-in>") != 0 || vfs_have_pack()) snprintf(read_root, DOS_HOST_PATH, "%s", vfs_game_dir());
    } else if (letter == 'D' && vfs_have_cd()) {
        snprintf(read_root, DOS_HOST_PATH, "<cd>");
    }
    return strlen(canon) < 3 ? canon + strlen(canon) : canon + 3;
}

int dos_host_path(const char* root, const char* remainder, char* out, size_t size) {
    size_t len = 0;
    out[0] = 0;
    if (!append(out, size, len, root, strlen(root))) {
        out[0] = 0;
        return 0;
    }
    bool found = true;
    const char* s = remainder;
    while (*s) {
        while (*s == '\\') s++;
        const char* start = s;
        while (*s && *s != '\\') s++;
        size_t n = (size_t)(s - start);
        if (n == 0) continue;
        if (n > MAX_COMPONENT) {
            out[0] = 0;
            return 0;
        }
        char comp[MAX_COMPONENT + 1];
        memcpy(comp, start, n);
        comp[n] = 0;
        char stored[MAX_COMPONENT + 1];
        const char* name = comp;
        if (found) {
            if (vfs_find_name(out, comp, stored, sizeof stored)) name = stored;
            else found = false;
        }
        if (!append(out, size, len, "/", 1) || !append(out, size, len, name, strlen(name))) {
            out[0] = 0;
            return 0;
        }
    }
    return found ? 1 : 0;
}

int dos_resolve_read(const char* dos_path, char* out, size_t size) {
    char canon[DOS_PATH_MAX], rroot[DOS_HOST_PATH], wroot[DOS_HOST_PATH];
    out[0] = 0;
    if (!dos_canon(dos_path, canon)) return 0;
    const char* rest = dos_drive_roots(canon, rroot, wroot);
    if (wroot[0] && dos_host_path(wroot, rest, out, size)) return 1;
    if (rroot[0] && dos_host_path(rroot, rest, out, size)) return 1;
    return 0;
}

int dos_resolve_write(const char* dos_path, char* out, size_t size) {
    char canon[DOS_PATH_MAX], rroot[DOS_HOST_PATH], wroot[DOS_HOST_PATH];
    out[0] = 0;
    if (!dos_canon(dos_path, canon)) return 0;
    const char* rest = dos_drive_roots(canon, rroot, wroot);
    if (!wroot[0]) return 0;
    dos_host_path(wroot, rest, out, size);
    if (!out[0]) return 0;
    // Create the folders from the user folder down to the file's parent.
    char parent[DOS_HOST_PATH];
    snprintf(parent, sizeof parent, "%s", out);
    char* slash = strrchr(parent, '/');
    if (!slash) return 1;
    *slash = 0;
    size_t from = strlen(vfs_user_dir) + 1;
    size_t plen = strlen(parent);
    for (size_t i = from; i < plen; i++) {
        if (parent[i] == '/') {
            parent[i] = 0;
            host_mkdir(parent);
            parent[i] = '/';
        }
    }
    if (plen >= from) host_mkdir(parent);
    return 1;
}

int dos_chdir_host(const char* canon) {
    char letter = up(canon[0]);
    if (letter < 'A' || letter > 'Z') return 0;
    unsigned drive = (unsigned)(letter - 'A');
    const char* dir = canon[1] == ':' && canon[2] == '\\' ? canon + 3 : "";
    if (strlen(dir) >= DOS_CWD_SIZE) return 0;
    g_dos.drive = drive;
    snprintf(g_dos.cwd[drive], DOS_CWD_SIZE, "%s", dir);
    return 1;
}

void dos_get_cwd(char* out, size_t size) {
    unsigned drive = g_dos.drive % 26;
    snprintf(out, size, "%c:\\%s", 'A' + drive, g_dos.cwd[drive]);
}
