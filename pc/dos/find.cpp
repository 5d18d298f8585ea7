// Directory search (int 21h 4Eh and 4Fh): the entries of a folder that match
// a DOS wildcard pattern, one per call, into the disk transfer area.  A search
// lists the folder under the drive's write root first and then the same
// folder under its read root.  It lists only names that DOS can open by the
// name listed: a host name DOS cannot spell, or that names a device, is left
// out (the game opens what it lists and ends when that fails).
#include <string.h>

#include "pc/dos/dos.h"

namespace {

struct FindSlot {
    char write_dir[DOS_HOST_PATH];
    char read_dir[DOS_HOST_PATH];
    char pattern[64];
    u32 attributes;
    u32 returned;  // matches handed out so far
    u32 active;
};

FindSlot g_find[8];

inline char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// One part (base or extension): "?" takes one character or nothing once the
// name has ended, "*" takes the rest.
bool part_match(const char* pat, size_t plen, const char* name, size_t nlen) {
    size_t j = 0;
    for (size_t i = 0; i < plen; i++) {
        char p = pat[i];
        if (p == '*') return true;
        if (p == '?') {
            if (j < nlen) j++;
            continue;
        }
        if (j >= nlen || up(p) != up(name[j])) return false;
        j++;
    }
    return j == nlen;
}

// Splits at the first ".": the base and the extension, cut to the 15 and 7
// characters that DOS compares.
void split(const char* s, size_t& base_len, const char*& ext, size_t& ext_len) {
    const char* dot = strchr(s, '.');
    if (dot) {
        base_len = (size_t)(dot - s);
        ext = dot + 1;
        ext_len = strlen(ext);
    } else {
        base_len = strlen(s);
        ext = s + base_len;
        ext_len = 0;
    }
    if (base_len > 15) base_len = 15;
    if (ext_len > 7) ext_len = 7;
}

// The DOS devices: a file name whose base (up to its first ".") is one of
// these opens the device, whatever its extension.
constexpr const char* kDevices[] = {"NUL",  "CON",  "PRN",  "AUX",  "COM1", "COM2",
                                    "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

// True when DOS opens the file of this host name by the name a listing
// gives (the host name in upper case): no wildcard, separator or other
// character DOS refuses in a file name, no leading blank (DOS drops it), and
// no device name.
bool dos_can_open(const char* name) {
    if (name[0] == ' ') return false;
    for (const char* c = name; *c; c++)
        if ((u8)*c < 0x20 || strchr("\"*+,/:;<=>?[\\]|", *c)) return false;
    size_t base = strcspn(name, ".");
    for (const char* device : kDevices) {
        size_t n = strlen(device);
        if (base != n) continue;
        size_t i = 0;
        while (i < n && up(name[i]) == device[i]) i++;
        if (i == n) return false;
    }
    return true;
}

void write_match(const HostDirEntry& e) {
    u32 dta = g_dos.dta;
    wr8(dta + 0x15, e.is_dir ? 0x10 : 0x20);
    wr16(dta + 0x16, e.dos_time);
    wr16(dta + 0x18, e.dos_date);
    wr32(dta + 0x1A, e.is_dir ? 0 : e.size);
    size_t n = strlen(e.name);
    for (size_t i = 0; i < n; i++) wr8(dta + 0x1E + (u32)i, (u8)up(e.name[i]));
    wr8(dta + 0x1E + (u32)n, 0);
}

}  // namespace

// True when a file name matches a DOS wildcard pattern (without regard to case).
bool dos_wild_match(const char* pattern, const char* name) {
    size_t pb, nb, pe_len, ne_len;
    const char *pe, *ne;
    split(pattern, pb, pe, pe_len);
    split(name, nb, ne, ne_len);
    return part_match(pattern, pb, name, nb) && part_match(pe, pe_len, ne, ne_len);
}

void dos_find_reset() { memset(g_find, 0, sizeof g_find); }

int dos_find_fill(int slot) {
    FindSlot& f = g_find[slot & 7];
    if (!f.active) return 0;
    u32 seen = 0;
    for (int pass = 0; pass < 2; pass++) {
        const char* dir = pass == 0 ? f.write_dir : f.read_dir;
        if (!dir[0]) continue;
        if (pass == 1 && strcmp(f.read_dir, f.write_dir) == 0) break;
        VfsDir* d = vfs_dir_open(dir);
        if (!d) continue;
        HostDirEntry e;
        while (vfs_dir_next(d, &e)) {
            if (strcmp(e.name, ".") == 0 || strcmp(e.name, "..") == 0) continue;
            if (e.is_dir && !(f.attributes & 0x10)) continue;
            if (strlen(e.name) > 12 || !dos_can_open(e.name) || !dos_wild_match(f.pattern, e.name)) continue;
            if (seen++ == f.returned) {
                vfs_dir_close(d);
                f.returned++;
                write_match(e);
                return 1;
            }
        }
        vfs_dir_close(d);
    }
    return 0;
}

void dos_findfirst() {
    char raw[DOS_PATH_MAX], canon[DOS_PATH_MAX];
    if (!dos_guest_string(R.EDX, raw, sizeof raw) || !dos_canon(raw, canon)) {
        set_lo16(R.EAX, DOS_ENOPATH);
        R.CF = 1;
        return;
    }
    char* last = strrchr(canon, '\\');
    const char* pattern = last + 1;
    if (strlen(pattern) >= sizeof g_find[0].pattern) {
        set_lo16(R.EAX, DOS_ENOPATH);
        R.CF = 1;
        return;
    }
    int slot = (int)(g_dos.dta / 16 % 8);
    FindSlot& f = g_find[slot];
    memset(&f, 0, sizeof f);
    strcpy(f.pattern, pattern);
    *last = 0;  // the folder: "C:" for the drive root
    char rroot[DOS_HOST_PATH], wroot[DOS_HOST_PATH];
    const char* rest = dos_drive_roots(canon, rroot, wroot);
    if (wroot[0]) dos_host_path(wroot, rest, f.write_dir, sizeof f.write_dir);
    if (rroot[0]) dos_host_path(rroot, rest, f.read_dir, sizeof f.read_dir);
    f.attributes = lo16(R.ECX);
    f.active = 1;
    wr8(g_dos.dta, (u8)slot);
    rt_trace("dos findfirst %s", dos_shown(raw).c_str());
    if (dos_find_fill(slot)) {
        R.CF = 0;
    } else {
        set_lo16(R.EAX, DOS_ENOMORE);
        R.CF = 1;
    }
}
