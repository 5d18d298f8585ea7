// The file layer: host files, the built-in pack and the ISO 9660 CD image.
#include "pc/vfs/vfs.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/guest.h"

char vfs_user_dir[1024];

namespace {
char game_dir[1024];
}  // namespace
void (*g_vfs_cd_read_hook)(uint64_t, size_t) = nullptr;

namespace {

// One file of an archive's flat file table.  Folders exist only as path
// prefixes of their files.
struct VfsEntry {
    const char* path;  // upper case, "\" between components; pack: not NUL-terminated
    uint16_t path_length;
    uint16_t dos_time, dos_date;
    uint32_t offset;   // pack: data offset in the pack; CD: first sector
    uint32_t size;
};

struct VfsArchive {
    const char* name;  // the path prefix
    VfsEntry* entries;
    uint32_t count, capacity;
    const uint8_t* base;   // pack: the mapped pack
    VfsFile* image;        // CD: the opened image
    uint32_t sector_size;  // 2352 raw, 2048 cooked
    uint32_t sector_header;
    uint32_t mounted;
    uint64_t volume_end;   // CD: the bytes its volume descriptor gives the volume
};

VfsArchive g_pack = {"<built-in>", nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
VfsArchive g_cd = {"<cd>", nullptr, 0, 0, nullptr, nullptr, 2048, 0, 0, 0};
std::string g_cd_path;  // the mounted image, as given to vfs_mount_cd
// Sectors of the mounted image's own structures, where no file's data can
// lie: its system area and volume descriptors, its path tables and its
// directories.
struct CdArea {
    uint32_t first, count;  // sectors
    VfsCdCut::Overlap what;
    std::string dir;  // a directory: its path ("" = the root)
};
std::vector<CdArea> g_cd_areas;      // ordered by their first sector
std::vector<uint64_t> g_cd_areas_end;  // [i]: the furthest end of areas 0 to i
std::string g_pack_file;  // the host file the pack was mapped from
// Where the image the last vfs_mount_cd refused ends before its volume
// descriptor or a directory.
bool g_refused_cut = false;
VfsCdCut g_refused_at;

thread_local char g_read_error[1400];

constexpr size_t REL_MAX = 512;              // relative archive paths: at most 511 characters
constexpr uint32_t CD_MAX_ENTRIES = 1u << 18;  // files in one image
constexpr int CD_MAX_DEPTH = 9;              // the root is depth 0; depth 9 is refused
constexpr uint64_t CD_MAX_DIR = 0x800000;    // one directory: at most 8 MiB
constexpr uint64_t CD_MAX_DIR_TOTAL = 64u << 20;  // all directories of one image together

inline char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }
inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Tells whether a path addresses a mounted archive and gives its relative
// path: upper case, "\" separators, no leading or trailing separators.  A
// path too long for the buffer sets *fits to false (nothing is then found).
VfsArchive* arc_rel(const char* path, char out[REL_MAX], bool* fits) {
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
        if (n == REL_MAX - 1) {
            *fits = false;
            break;
        }
        out[n++] = *s == '/' ? '\\' : up(*s);
    }
    while (n > 0 && out[n - 1] == '\\') n--;
    out[n] = 0;
    if (!*fits) out[0] = 0;
    return a;
}

bool entry_is(const VfsEntry& e, const char* rel, size_t len) {
    return e.path_length == len && memcmp(e.path, rel, len) == 0;
}

// Entry path begins with `rel` followed by "\".
bool entry_below(const VfsEntry& e, const char* rel, size_t len) {
    return e.path_length > len && e.path[len] == '\\' && memcmp(e.path, rel, len) == 0;
}

const VfsEntry* arc_find(const VfsArchive* a, const char* rel) {
    size_t len = strlen(rel);
    for (uint32_t i = 0; i < a->count; i++)
        if (entry_is(a->entries[i], rel, len)) return &a->entries[i];
    return nullptr;
}

bool arc_is_dir(const VfsArchive* a, const char* rel) {
    size_t len = strlen(rel);
    if (len == 0) return true;
    for (uint32_t i = 0; i < a->count; i++)
        if (entry_below(a->entries[i], rel, len)) return true;
    return false;
}

// Reads from the CD image at a byte offset.
size_t image_read(uint64_t offset, void* buffer, size_t length) {
    if (g_vfs_cd_read_hook) g_vfs_cd_read_hook(offset, length);
    VfsFile* img = g_cd.image;
    if (img->file) {
        if (fseeko(img->file, (off_t)offset, SEEK_SET) != 0) return 0;
    } else {
        img->position = offset;
    }
    return vfs_read(img, buffer, length);
}

// Image offset of byte p of a CD member.
inline uint64_t cd_offset(const VfsFile* f, uint64_t p) {
    return ((p / 2048) + f->start_sector) * (uint64_t)g_cd.sector_size + g_cd.sector_header + p % 2048;
}

// Reads a CD member in pieces that never cross a 2048-byte boundary of the
// member.  Pieces that follow each other in the image (every piece of a
// cooked image) are read as one run.  A short read keeps only the complete
// pieces.
size_t cd_member_read(VfsFile* f, uint8_t* dst, size_t len) {
    if (!g_cd.image) return 0;
    size_t done = 0;
    while (done < len) {
        uint64_t p = f->position + done;
        uint64_t run_off = cd_offset(f, p);
        size_t first = 2048 - (size_t)(p % 2048);
        if (first > len - done) first = len - done;
        size_t run = first;
        while (done + run < len) {
            uint64_t q = p + run;
            if (cd_offset(f, q) != run_off + run) break;
            size_t piece = len - done - run < 2048 ? len - done - run : 2048;
            run += piece;
        }
        size_t got = image_read(run_off, dst + done, run);
        if (got == run) {
            done += run;
            continue;
        }
        if (got >= first) done += first + (got - first) / 2048 * 2048;
        int64_t image_size = vfs_size(g_cd.image);
        if (image_size >= 0 && (uint64_t)image_size < run_off + run) {
            VfsCdCut cut;
            cut.image_size = image_size;
            cut.volume_end = g_cd.volume_end;
            cut.needs = cd_offset(f, f->size - 1) + 1;
            cut.sector = f->start_sector;
            cut.length = (uint32_t)f->size;
            snprintf(g_read_error, sizeof g_read_error, "%s", vfs_cd_cut_text(cut, g_cd_path.c_str()).c_str());
        } else {
            std::string why = g_read_error[0] ? g_read_error : "a read error";
            snprintf(g_read_error, sizeof g_read_error, "the CD image %s cannot be read: %s", g_cd_path.c_str(),
                     why.c_str());
        }
        break;
    }
    f->position += done;
    return done;
}

// The end of a file's data in the image (0 for an empty file).
uint64_t cd_entry_end(const VfsEntry& e) {
    if (e.size == 0) return 0;
    uint64_t last = e.size - 1;
    return (last / 2048 + e.offset) * (uint64_t)g_cd.sector_size + g_cd.sector_header + last % 2048 + 1;
}

// A file of the mounted image that reaches past the image's end, as a cut.
VfsCdCut cd_entry_cut(const VfsEntry& e, int64_t image_size) {
    VfsCdCut cut;
    cut.file.assign(e.path, e.path_length);
    cut.image_size = image_size;
    cut.volume_end = g_cd.volume_end;
    cut.needs = cd_entry_end(e);
    cut.sector = e.offset;
    cut.length = e.size;
    return cut;
}

// The end of the image data of the file that reaches furthest, for the
// check of an image that is cut short; null without files.
const VfsEntry* cd_furthest(uint64_t* end) {
    const VfsEntry* far = nullptr;
    *end = 0;
    for (uint32_t i = 0; i < g_cd.count; i++) {
        const VfsEntry& e = g_cd.entries[i];
        uint64_t at = cd_entry_end(e);
        if (at > *end) {
            *end = at;
            far = &e;
        }
    }
    return far;
}

// ---------------------------------------------------------------------------
// CD image directory walk

struct CdWalk {
    std::unordered_set<uint32_t> visited;  // directory extents already walked
    uint64_t dir_bytes = 0;
    char error[160] = "";
    bool cut = false;  // a directory lies past the image's end (error is then empty)
    VfsCdCut cut_at;
    std::vector<CdArea> dirs;  // the sectors of the directories walked
};

bool cd_add(CdWalk& w, const char* path, size_t len, const uint8_t* rec) {
    VfsArchive& a = g_cd;
    if (a.count >= CD_MAX_ENTRIES) {
        snprintf(w.error, sizeof w.error, "more than %u files", CD_MAX_ENTRIES);
        return false;
    }
    if (a.count == a.capacity) {
        uint32_t cap = a.capacity ? a.capacity * 2 : 256;
        VfsEntry* grown = (VfsEntry*)realloc(a.entries, cap * sizeof(VfsEntry));
        if (!grown) {
            snprintf(w.error, sizeof w.error, "out of memory");
            return false;
        }
        a.entries = grown;
        a.capacity = cap;
    }
    char* copy = (char*)malloc(len + 1);
    if (!copy) {
        snprintf(w.error, sizeof w.error, "out of memory");
        return false;
    }
    memcpy(copy, path, len);
    copy[len] = 0;
    unsigned year = rec[18], month = rec[19], day = rec[20];
    unsigned hour = rec[21], minute = rec[22], second = rec[23];
    unsigned date = month * 32 + day + (year >= 80 ? (year - 80) * 512 : 0);
    VfsEntry& e = a.entries[a.count++];
    e.path = copy;
    e.path_length = (uint16_t)len;
    e.dos_date = (uint16_t)date;
    e.dos_time = (uint16_t)(hour * 2048 + minute * 32 + second / 2);
    e.offset = le32(rec + 2);
    e.size = le32(rec + 10);
    return true;
}

bool cd_walk(CdWalk& w, uint32_t extent, uint32_t length, const char* parent, int depth) {
    if (depth >= CD_MAX_DEPTH) {
        snprintf(w.error, sizeof w.error, "directory tree deeper than %d levels", CD_MAX_DEPTH - 1);
        return false;
    }
    if ((uint64_t)length + 2047 >= CD_MAX_DIR + 2048) {
        snprintf(w.error, sizeof w.error, "directory at sector %u larger than 8 MiB", extent);
        return false;
    }
    if (length == 0) return true;
    uint32_t sectors = (uint32_t)(((uint64_t)length + 2047) / 2048);
    w.dirs.push_back({extent, sectors, VfsCdCut::DIRECTORY_DATA, parent});
    size_t rounded = (size_t)sectors * 2048;
    w.dir_bytes += rounded;
    if (w.dir_bytes > CD_MAX_DIR_TOTAL) {
        snprintf(w.error, sizeof w.error, "directories larger than %u MiB in all", (unsigned)(CD_MAX_DIR_TOTAL >> 20));
        return false;
    }
    uint8_t* buf = (uint8_t*)malloc(rounded);
    if (!buf) {
        snprintf(w.error, sizeof w.error, "out of memory");
        return false;
    }
    for (uint32_t s = 0; s < sectors; s++) {
        uint64_t off = ((uint64_t)extent + s) * g_cd.sector_size + g_cd.sector_header;
        if (image_read(off, buf + (size_t)s * 2048, 2048) != 2048) {
            int64_t size = vfs_size(g_cd.image);
            uint64_t needs = ((uint64_t)extent + sectors - 1) * g_cd.sector_size + g_cd.sector_header + 2048;
            if (size >= 0 && (uint64_t)size < off + 2048) {
                w.cut = true;
                w.cut_at.part = VfsCdCut::DIRECTORY;
                w.cut_at.file = parent;
                w.cut_at.image_size = size;
                w.cut_at.volume_end = g_cd.volume_end;
                w.cut_at.needs = needs;
                w.cut_at.sector = extent;
                w.cut_at.length = length;
            } else {
                snprintf(w.error, sizeof w.error, "directory sector %llu cannot be read",
                         (unsigned long long)extent + s);
            }
            free(buf);
            return false;
        }
    }
    size_t parent_len = strlen(parent);
    bool ok = true;
    size_t off = 0;
    while (off < length) {
        unsigned rl = buf[off];
        if (rl == 0) {
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        if (rl < 34 || off + rl > rounded) break;
        const uint8_t* rec = buf + off;
        off += rl;
        unsigned idlen = rec[32];
        if (idlen > rl - 33) idlen = rl - 33;  // an identifier never reaches past its record
        const uint8_t* id = rec + 33;
        if (idlen == 1 && (id[0] == 0 || id[0] == 1)) continue;
        char name[64];
        size_t n = 0;
        for (unsigned i = 0; i < idlen && id[i] != ';' && n < 63; i++) name[n++] = up((char)id[i]);
        while (n > 0 && name[n - 1] == '.') n--;
        name[n] = 0;
        char path[REL_MAX];
        size_t len = parent_len + (parent_len ? 1 : 0) + n;
        if (len >= REL_MAX) continue;  // too deep a path to be named: left out
        memcpy(path, parent, parent_len);
        size_t at = parent_len;
        if (parent_len) path[at++] = '\\';
        memcpy(path + at, name, n);
        path[len] = 0;
        if (rec[25] & 0x02) {
            uint32_t ext = le32(rec + 2);
            if (!w.visited.insert(ext).second) continue;  // already walked: a loop or a link
            if (!cd_walk(w, ext, le32(rec + 10), path, depth + 1)) {
                ok = false;
                break;
            }
        } else if (!cd_add(w, path, len, rec)) {
            ok = false;
            break;
        }
    }
    free(buf);
    return ok;
}

// Notes the sectors of the image's own structures: the system area and
// the volume descriptors up to their set's terminator, the path tables the
// primary volume descriptor gives (those that lie after the descriptors and
// inside the volume: others are no table this image could hold) and the
// directories walked.
void cd_note_areas(const uint8_t* pvd, std::vector<CdArea> dirs) {
    const uint32_t volume = le32(pvd + 80);
    uint32_t last = 16;  // the primary volume descriptor
    uint8_t d[2048];
    for (uint32_t s = 17; s < 16 + 64 && s < volume; s++) {
        if (image_read((uint64_t)s * g_cd.sector_size + g_cd.sector_header, d, 2048) != 2048 ||
            memcmp(d + 1, "CD001", 5) != 0)
            break;
        last = s;
        if (d[0] == 255) break;  // the set's terminator
    }
    g_cd_areas = std::move(dirs);
    g_cd_areas.push_back({0, last + 1, VfsCdCut::SYSTEM_AREA, ""});
    const uint32_t table_size = le32(pvd + 132);
    const uint32_t table_sectors = (uint32_t)(((uint64_t)table_size + 2047) / 2048);
    // Two tables little-endian, then two big-endian.
    for (uint32_t at : {le32(pvd + 140), le32(pvd + 144), bswap32(le32(pvd + 148)), bswap32(le32(pvd + 152))})
        if (table_size && at > last && (uint64_t)at + table_sectors <= volume)
            g_cd_areas.push_back({at, table_sectors, VfsCdCut::PATH_TABLE, ""});
    std::sort(g_cd_areas.begin(), g_cd_areas.end(),
              [](const CdArea& a, const CdArea& b) { return a.first < b.first; });
    g_cd_areas_end.clear();
    uint64_t furthest = 0;
    for (const CdArea& a : g_cd_areas) {
        furthest = std::max(furthest, (uint64_t)a.first + a.count);
        g_cd_areas_end.push_back(furthest);
    }
}

// The first area of the image's own structures that a file's data lies on,
// or null; an empty file lies nowhere.
const CdArea* cd_entry_overlap(const VfsEntry& e) {
    if (e.size == 0) return nullptr;
    const uint64_t first = e.offset, end = first + ((uint64_t)e.size + 2047) / 2048;
    // The first area that ends after the file's start (the areas before it
    // all end sooner); the file lies on it when it begins before the file's
    // end.
    const size_t i = (size_t)(std::upper_bound(g_cd_areas_end.begin(), g_cd_areas_end.end(), first) -
                              g_cd_areas_end.begin());
    return i < g_cd_areas.size() && g_cd_areas[i].first < end ? &g_cd_areas[i] : nullptr;
}

void cd_clear() {
    g_cd_path.clear();
    g_cd_areas.clear();
    g_cd_areas_end.clear();
    for (uint32_t i = 0; i < g_cd.count; i++) free((void*)g_cd.entries[i].path);
    g_cd.count = 0;
    g_cd.mounted = 0;
    if (g_cd.image) {
        vfs_close(g_cd.image);
        g_cd.image = nullptr;
    }
}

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
    if (!set_folder(vfs_user_dir, path, "user", 1000)) return 0;
    if (vfs_user_dir[0] && host_mkdir(vfs_user_dir) != 0)
        rt_log("user folder %s cannot be created: %s", vfs_user_dir, strerror(errno));
    return 1;
}

namespace {

// Reads the pack's file table.  Null with the table (when wanted), or the
// reason the pack is refused.
const char* pack_table(const uint8_t* p, size_t size, VfsEntry** out, uint32_t* out_count) {
    static char why[160];
    if (!p) return "no pack";
    if (size < 12) return "shorter than its header";
    if (memcmp(p, "MXLPAK01", 8) != 0) return "wrong magic";
    uint32_t count = le32(p + 8);
    // Every entry takes at least 14 bytes: refuse a count the file cannot hold
    // before allocating anything for it.
    if ((uint64_t)count * 14 > size - 12) {
        snprintf(why, sizeof why, "%u entries cannot fit in %zu bytes", count, size);
        return why;
    }
    VfsEntry* table = out ? (VfsEntry*)calloc(count ? count : 1, sizeof(VfsEntry)) : nullptr;
    if (out && !table) {
        snprintf(why, sizeof why, "out of memory for %u entries", count);
        return why;
    }
    size_t off = 12;
    for (uint32_t i = 0; i < count; i++) {
        uint16_t n = size - off < 2 ? 0 : le16(p + off);
        if (size - off < 2 || (uint64_t)off + 2 + n + 12 > size) {
            snprintf(why, sizeof why, "entry %u is cut off", i);
            free(table);
            return why;
        }
        const uint8_t* e = p + off + 2 + n;
        uint32_t data = le32(e), length = le32(e + 4), stamp = le32(e + 8);
        if ((uint64_t)data + length > size) {
            snprintf(why, sizeof why, "the data of %.*s lies outside the pack", (int)(n < 80 ? n : 80),
                     (const char*)p + off + 2);
            free(table);
            return why;
        }
        if (table) table[i] = {(const char*)p + off + 2, n, (uint16_t)stamp, (uint16_t)(stamp >> 16), data, length};
        off += 2 + (size_t)n + 12;
    }
    if (out) {
        *out = table;
        *out_count = count;
    }
    return nullptr;
}

}  // namespace

const char* vfs_check_pack(const void* pack, size_t size) { return pack_table((const uint8_t*)pack, size, nullptr, nullptr); }

int vfs_set_pack(const void* pack, size_t size, const char* file) {
    VfsEntry* table = nullptr;
    uint32_t count = 0;
    if (const char* why = pack_table((const uint8_t*)pack, size, &table, &count)) {
        rt_log("built-in pack: %s", why);
        return 0;
    }
    free(g_pack.entries);
    g_pack.entries = table;
    g_pack.count = g_pack.capacity = count;
    g_pack.base = (const uint8_t*)pack;
    g_pack.mounted = 1;
    g_pack_file = file ? file : "";
    return 1;
}

int vfs_have_pack() { return g_pack.mounted ? 1 : 0; }

int vfs_mount_cd(const char* path) {
    g_refused_cut = false;
    char rel[REL_MAX];
    bool fits;
    if (arc_rel(path, rel, &fits) == &g_cd) {
        rt_log("CD image %s: an image cannot lie inside the mounted image", path);
        return 0;
    }
    VfsFile* img = vfs_open(path, "rb");
    if (!img) {
        rt_log("CD image %s: cannot be opened (%s)", path, vfs_open_error());
        return 0;
    }
    cd_clear();
    g_cd.image = img;
    g_cd.volume_end = 0;
    g_cd.sector_size = 2048;
    g_cd.sector_header = 0;
    const char* reason = nullptr;
    uint8_t head[12];
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    uint8_t pvd[2048];
    CdWalk walk;
    // An image that ends before its volume descriptor is cut short (one
    // shorter than 12 bytes is taken for plain sectors).
    const int64_t size = vfs_size(img);
    bool have_head = vfs_read(img, head, 12) == 12;
    if (have_head && memcmp(head, sync, 12) == 0) {
        g_cd.sector_size = 2352;
        g_cd.sector_header = 16;
    }
    const uint64_t pvd_at = 16ull * g_cd.sector_size + g_cd.sector_header;
    if (!have_head || image_read(pvd_at, pvd, 2048) != 2048) {
        if (size >= 0 && (uint64_t)size < pvd_at + 2048) {
            walk.cut = true;
            walk.cut_at.part = VfsCdCut::DESCRIPTOR;
            walk.cut_at.image_size = size;
            walk.cut_at.needs = pvd_at + 2048;
        } else {
            reason = "its volume descriptor cannot be read";
        }
    } else if (pvd[0] != 1 || memcmp(pvd + 1, "CD001", 5) != 0) {
        reason = "no ISO 9660 primary volume descriptor";
    } else {
        // The volume space size: the sectors the whole image holds.
        g_cd.volume_end = (uint64_t)le32(pvd + 80) * g_cd.sector_size;
        uint32_t root = le32(pvd + 156 + 2), length = le32(pvd + 156 + 10);
        walk.visited.insert(root);
        if (!cd_walk(walk, root, length, "", 0) && !walk.cut) reason = walk.error;
    }
    if (reason || walk.cut) {
        if (walk.cut)
            rt_log("%s", vfs_cd_cut_text(walk.cut_at, path).c_str());
        else
            rt_log("CD image %s: %s", path, reason);
        g_refused_cut = walk.cut;
        g_refused_at = walk.cut_at;
        cd_clear();
        return 0;
    }
    g_cd.mounted = 1;
    g_cd_path = path;
    cd_note_areas(pvd, std::move(walk.dirs));
    // An image cut short, or with a file whose entry places it past the end
    // or on the image's own structures, still mounts (the other files can be
    // read), but the log says so.
    uint64_t end;
    if (const VfsEntry* e = cd_furthest(&end); e && size >= 0 && end > (uint64_t)size)
        rt_log("%s", vfs_cd_cut_text(cd_entry_cut(*e, size), path).c_str());
    VfsCdCut misplaced;
    if (vfs_cd_misplaced_file([](const char*) { return true; }, &misplaced))
        rt_log("%s", vfs_cd_cut_text(misplaced, path).c_str());
    return 1;
}

int vfs_have_cd() { return g_cd.mounted ? 1 : 0; }

bool vfs_cd_refused_cut(VfsCdCut* out) {
    if (g_refused_cut) *out = g_refused_at;
    return g_refused_cut;
}

bool vfs_cd_cut_file(bool (*take)(const char* path), VfsCdCut* out) {
    int64_t size = g_cd.mounted ? vfs_size(g_cd.image) : -1;
    if (size < 0) return false;
    const VfsEntry* first = nullptr;
    for (uint32_t i = 0; i < g_cd.count; i++) {
        const VfsEntry& e = g_cd.entries[i];
        if (cd_entry_end(e) > (uint64_t)size && (!first || e.offset < first->offset) && take(e.path)) first = &e;
    }
    if (!first) return false;
    *out = cd_entry_cut(*first, size);
    return true;
}

bool vfs_cd_misplaced_file(bool (*take)(const char* path), VfsCdCut* out) {
    if (!g_cd.mounted) return false;
    const VfsEntry* first = nullptr;
    const CdArea* on = nullptr;
    for (uint32_t i = 0; i < g_cd.count; i++) {
        const VfsEntry& e = g_cd.entries[i];
        if (first && e.offset >= first->offset) continue;
        if (const CdArea* a = cd_entry_overlap(e); a && take(e.path)) {
            first = &e;
            on = a;
        }
    }
    if (!first) return false;
    *out = cd_entry_cut(*first, vfs_size(g_cd.image));
    out->overlap = on->what;
    out->overlap_sector = on->first;
    out->overlap_sectors = on->count;
    out->overlap_dir = on->dir;
    return true;
}

std::string vfs_cd_cut_text(const VfsCdCut& cut, const char* image) {
    const bool dir = cut.part == VfsCdCut::DIRECTORY;
    const std::string file = host_printable(cut.file.c_str(), HOST_TEXT_DOS);
    char text[1800];
    if (cut.cut_short()) {
        std::string part = cut.part == VfsCdCut::DESCRIPTOR ? "its volume descriptor"
                           : dir && file.empty()             ? "its root directory"
                           : dir                             ? "the directory D:\\" + file
                           : file.empty()                    ? "the file"
                                                             : "D:\\" + file;
        snprintf(text, sizeof text, "the CD image %s is cut short: it ends at byte %lld, but %s needs bytes up to %llu",
                 image, (long long)cut.image_size, part.c_str(), (unsigned long long)cut.needs);
    } else {
        std::string entry = dir && file.empty() ? "the entry of the root directory"
                            : file.empty()      ? "its directory entry"
                                                : "the directory entry of D:\\" + file;
        // What lies on the sectors a file's entry gives it.
        const std::string first = std::to_string(cut.overlap_sector),
                          last = std::to_string(cut.overlap_sector + cut.overlap_sectors - 1),
                          sectors = cut.overlap_sectors == 1 ? "sector " + first + " holds "
                                                             : "sectors " + first + " to " + last + " hold ";
        const std::string why =
            cut.overlap == VfsCdCut::NO_OVERLAP  ? "the image's volume ends at byte " + std::to_string(cut.volume_end)
            : cut.overlap == VfsCdCut::SYSTEM_AREA ? sectors + "the image's system area and volume descriptors"
            : cut.overlap == VfsCdCut::PATH_TABLE  ? sectors + "its path table"
            : cut.overlap_dir.empty()              ? sectors + "its root directory"
                : sectors + "the directory D:\\" + host_printable(cut.overlap_dir.c_str(), HOST_TEXT_DOS);
        return entry + " in the CD image " + image + " is damaged: it gives the " + (dir ? "directory " : "file ") +
               std::to_string(cut.length) + " bytes from sector " + std::to_string(cut.sector) + ", up to byte " +
               std::to_string(cut.needs) + ", but " + why;
    }
    return text;
}

int64_t vfs_cd_sectors() {
    if (!g_cd.mounted || !g_cd.image) return 0;
    return vfs_size(g_cd.image) / g_cd.sector_size;
}

void vfs_reset() {
    cd_clear();
    g_refused_cut = false;
    free(g_cd.entries);
    g_cd.entries = nullptr;
    g_cd.capacity = 0;
    free(g_pack.entries);
    g_pack = {"<built-in>", nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
    g_pack_file.clear();
    game_dir[0] = 0;
    vfs_user_dir[0] = 0;
}

// ---------------------------------------------------------------------------
// Files

namespace {

thread_local char g_open_error[80];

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
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; truncate = true; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: open_failed(EINVAL); return nullptr;
    }
    if (strchr(mode, 'x')) flags |= O_EXCL;
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        snprintf(g_open_error, sizeof g_open_error, "%s", file_kind(st.st_mode));
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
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
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    if (!a || !fits) return path;
    std::string archive, member = rel;
    if (a == &g_cd) {
        archive = "the CD image " + vfs_shown_path(g_cd_path.c_str());
        member = "D:\\" + member;  // the programs' drive of the CD
    } else {
        archive = "the built-in game files";
        if (!g_pack_file.empty()) archive += " " + g_pack_file;
    }
    return rel[0] ? member + " in " + archive : archive;
}

const char* vfs_read_error() { return g_read_error; }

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
    if (mode[0] != 'r' || strchr(mode, '+')) return open_failed(EROFS);
    if (!fits) return open_failed(ENAMETOOLONG);
    const VfsEntry* e = arc_find(a, rel);
    if (!e) return open_failed(arc_is_dir(a, rel) ? EISDIR : ENOENT);
    VfsFile* v = (VfsFile*)calloc(1, sizeof(VfsFile));
    if (!v) return open_failed(ENOMEM);
    v->size = e->size;
    if (a == &g_pack) {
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
    if (f->writing != writing) {
        fseeko(f->file, 0, SEEK_CUR);
        f->writing = writing;
    }
}

size_t vfs_read(VfsFile* f, void* buffer, size_t length) {
    g_read_error[0] = 0;
    if (!f || length == 0) return 0;
    if (f->file) {
        host_turn(f, 0);
        size_t n = fread(buffer, 1, length, f->file);
        if (n < length && ferror(f->file)) snprintf(g_read_error, sizeof g_read_error, "%s", strerror(errno));
        return n;
    }
    if (f->position >= f->size) return 0;
    if (length > f->size - f->position) length = (size_t)(f->size - f->position);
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
        return (int64_t)ftello(f->file);
    }
    int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)f->position : (int64_t)f->size;
    int64_t pos;
    if (__builtin_add_overflow(base, offset, &pos)) pos = offset < 0 ? 0 : INT64_MAX;
    if (pos < 0) pos = 0;
    f->position = (uint64_t)pos;
    return pos;
}

int64_t vfs_size(VfsFile* f) {
    if (!f) return 0;
    if (!f->file) return (int64_t)f->size;
    off_t here = ftello(f->file);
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
    size_t len = flen + (flen ? 1 : 0) + nlen;
    if (len >= sizeof joined) return 0;
    memcpy(joined, rel, flen);
    size_t at = flen;
    if (flen) joined[at++] = '\\';
    for (size_t i = 0; i < nlen; i++) joined[at + i] = up(name[i]);
    joined[len] = 0;
    bool found = len == 0;
    for (uint32_t i = 0; !found && i < a->count; i++)
        found = entry_is(a->entries[i], joined, len) || entry_below(a->entries[i], joined, len);
    if (!found) return 0;
    if (size > 0) {
        size_t n = nlen < size - 1 ? nlen : size - 1;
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
            HostDirEntry* grown = (HostDirEntry*)realloc(d->entries, ncap * sizeof(HostDirEntry));
            if (!grown) break;
            d->entries = grown;
            cap = ncap;
        }
        HostDirEntry& out = d->entries[d->count++];
        memset(&out, 0, sizeof out);
        memcpy(out.name, rest, name_len);
        out.is_dir = sep ? 1 : 0;
        out.size = sep ? 0 : e.size;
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
