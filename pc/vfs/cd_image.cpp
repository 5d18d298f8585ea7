// The CD image: an ISO 9660 image (plain or raw sectors) read by walking its
// directories into a flat file table, with the image's own structures (its
// descriptors, path tables and directories) kept to tell damaged directory
// entries from sound ones.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/vfs/archive.h"
#include "runtime/guest.h"

void (*g_vfs_cd_read_hook)(uint64_t, size_t) = nullptr;

namespace vfs_archive {

VfsArchive g_cd = {"<cd>", nullptr, 0, 0, nullptr, nullptr, 2048, 0, 0, 0};
std::string g_cd_path;  // the mounted image, as given to vfs_mount_cd

}  // namespace vfs_archive

using namespace vfs_archive;

namespace {

// Sectors of the mounted image's own structures, where no file's data can
// lie: its system area and volume descriptors, its path tables and its
// directories.
struct CdArea {
    uint32_t first, count;  // sectors
    VfsCdCut::Overlap what;
    std::string dir;  // a directory: its path ("" = the root)
};
// Areas of the image's own structures, ordered by their first sector once
// indexed, with what lies on a run of sectors.
struct CdAreas {
    std::vector<CdArea> list;
    std::vector<uint64_t> ends;  // [i]: the furthest end of areas 0 to i

    void index() {
        std::sort(list.begin(), list.end(), [](const CdArea& a, const CdArea& b) { return a.first < b.first; });
        ends.clear();
        uint64_t furthest = 0;
        for (const CdArea& a : list) {
            furthest = std::max(furthest, (uint64_t)a.first + a.count);
            ends.push_back(furthest);
        }
    }
    // The first area that lies on sectors [first, end), or null.
    const CdArea* on(uint64_t first, uint64_t end) const {
        // The first area that ends after `first` (the areas before it all
        // end sooner) lies on the run when it begins before the run's end.
        const size_t i = (size_t)(std::upper_bound(ends.begin(), ends.end(), first) - ends.begin());
        return i < list.size() && list[i].first < end ? &list[i] : nullptr;
    }
    void clear() {
        list.clear();
        ends.clear();
    }
};
CdAreas g_cd_areas;
// The directory entries of the mounted image that are damaged, in the
// walk's order; their directories were left out.
std::vector<VfsCdCut> g_cd_damaged_dirs;
// Where the image the last vfs_mount_cd refused ends before its volume
// descriptor or a directory.
bool g_refused_cut = false;
VfsCdCut g_refused_at;

constexpr uint32_t CD_MAX_ENTRIES = 1u << 18;  // files in one image
constexpr int CD_MAX_DEPTH = 9;              // the root is depth 0; depth 9 is refused
constexpr uint64_t CD_MAX_DIR = 0x800000;    // one directory: at most 8 MiB
constexpr uint64_t CD_MAX_DIR_TOTAL = 64u << 20;  // all directories of one image together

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

}  // namespace

// Reads a CD member in pieces that never cross a 2048-byte boundary of the
// member.  Pieces that follow each other in the image (every piece of a
// cooked image) are read as one run.  A short read keeps only the complete
// pieces.
size_t vfs_archive::cd_member_read(VfsFile* f, uint8_t* dst, size_t len) {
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

namespace {

// The end of a file's data in the image (0 for an empty file).
uint64_t cd_entry_end(const VfsEntry& e) {
    if (e.size == 0) return 0;
    uint64_t last = e.size - 1;
    return (last / 2048 + e.offset) * (uint64_t)g_cd.sector_size + g_cd.sector_header + last % 2048 + 1;
}

// A directory or file of the mounted image as a part for what the user is
// told: its path, where its entry places it and the image byte it needs.
VfsCdCut cd_part(VfsCdCut::Part what, std::string path, uint32_t sector, uint32_t length, uint64_t needs,
                 int64_t image_size) {
    VfsCdCut cut;
    cut.part = what;
    cut.file = std::move(path);
    cut.image_size = image_size;
    cut.volume_end = g_cd.volume_end;
    cut.needs = needs;
    cut.sector = sector;
    cut.length = length;
    return cut;
}

// A file of the mounted image that reaches past the image's end, as a cut.
VfsCdCut cd_entry_cut(const VfsEntry& e, int64_t image_size) {
    return cd_part(VfsCdCut::FILE, std::string(e.path, e.path_length), e.offset, e.size, cd_entry_end(e), image_size);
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

// The directories the primary volume descriptor's little-endian path table
// lists, by their first sector and by their path (as the walk names them).
struct CdPathTable {
    std::unordered_map<uint32_t, std::string> path_at;
    std::unordered_map<std::string, uint32_t> sector_of;
};

struct CdWalk {
    const CdAreas* fixed = nullptr;      // the system area, the descriptors and the path tables
    const CdPathTable* table = nullptr;
    std::map<uint32_t, CdArea> walked;   // the directories walked, by first sector: none lies on another
    uint64_t dir_bytes = 0;
    char error[160] = "";
    // The image ends before a directory it needs, or the root's entry is
    // damaged: refused with where (error is then empty).
    bool cut = false;
    VfsCdCut cut_at;
    std::vector<VfsCdCut> damaged;  // the other damaged directory entries
};

// A name as the file table keeps it: the identifier up to its version
// (";1"), at most 63 characters, upper case, trailing dots removed.
size_t cd_name(const uint8_t* id, unsigned idlen, char name[64]) {
    size_t n = 0;
    for (unsigned i = 0; i < idlen && id[i] != ';' && n < 63; i++) name[n++] = up((char)id[i]);
    while (n > 0 && name[n - 1] == '.') n--;
    name[n] = 0;
    return n;
}

// Files and damaged directory entries together stay below CD_MAX_ENTRIES.
bool cd_room(CdWalk& w) {
    if (g_cd.count + w.damaged.size() < CD_MAX_ENTRIES) return true;
    snprintf(w.error, sizeof w.error, "more than %u files", CD_MAX_ENTRIES);
    return false;
}

bool cd_add(CdWalk& w, const char* path, size_t len, const uint8_t* rec) {
    VfsArchive& a = g_cd;
    if (!cd_room(w)) return false;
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

// Whether a sector begins a directory: every directory of an ISO 9660 image
// begins with its own record, identifier 00h, giving the directory's own
// first sector.  Bytes that are no directory (a file's data behind an entry
// wrongly marked as a directory, the descriptors, a path table) do so only
// by a chance far too small to matter: about one in 2^48 for data that
// looks random, and a file that holds a copy of a directory would have to
// lie where that copy's first record says.
bool cd_begins_directory(const uint8_t* s, uint32_t sector) {
    return s[0] >= 34 && s[32] == 1 && s[33] == 0 && le32(s + 2) == sector;
}

// A directory's entry as a part of the image, for what the user is told.
VfsCdCut cd_dir_part(const char* path, uint32_t extent, uint32_t length) {
    // Up to the end of its last sector's data (the start of its first
    // sector when it has none).
    const uint64_t sectors = ((uint64_t)length + 2047) / 2048;
    const uint64_t needs =
        (extent + (sectors ? sectors - 1 : 0)) * g_cd.sector_size + g_cd.sector_header + (sectors ? 2048 : 0);
    return cd_part(VfsCdCut::DIRECTORY, path, extent, length, needs, vfs_size(g_cd.image));
}

// A directory entry that is damaged: the root's refuses the image (nothing
// of it could be listed); another's is noted, and its directory left out.
bool cd_damaged(CdWalk& w, VfsCdCut part, int depth, const CdArea* on = nullptr) {
    if (on) {
        part.overlap = on->what;
        part.overlap_sector = on->first;
        part.overlap_sectors = on->count;
        part.overlap_dir = on->dir;
    }
    if (depth == 0) {
        w.cut = true;
        w.cut_at = std::move(part);
        return false;
    }
    if (!cd_room(w)) return false;
    w.damaged.push_back(std::move(part));
    return true;
}

// A directory the path table lists at the sector an entry gives its
// directory, when the table lists the entry's own directory elsewhere: of
// two entries that give the same sectors, the table tells which one is
// damaged, also while the other has not been walked yet.
bool cd_table_dir_on(const CdWalk& w, uint32_t extent, const char* path, CdArea* out) {
    const auto there = w.table->path_at.find(extent);
    if (there == w.table->path_at.end() || there->second == path) return false;
    const auto own = w.table->sector_of.find(path);
    if (own == w.table->sector_of.end() || own->second == extent) return false;
    *out = {extent, 1, VfsCdCut::DIRECTORY_DATA, there->second};
    return true;
}

// The first directory walked that lies on sectors [first, end), or null.
const CdArea* cd_walked_on(const CdWalk& w, uint64_t first, uint64_t end) {
    auto after = w.walked.upper_bound((uint32_t)first);
    if (after != w.walked.begin()) {
        const CdArea& before = std::prev(after)->second;
        if ((uint64_t)before.first + before.count > first) return &before;
    }
    return after != w.walked.end() && after->first < end ? &after->second : nullptr;
}

// Reads sectors [from, to) of a directory into buf.
bool cd_dir_read(CdWalk& w, uint32_t extent, uint64_t from, uint64_t to, uint8_t* buf) {
    for (uint64_t s = from; s < to; s++)
        if (image_read((extent + s) * g_cd.sector_size + g_cd.sector_header, buf + (s - from) * 2048, 2048) != 2048) {
            snprintf(w.error, sizeof w.error, "directory sector %llu cannot be read", (unsigned long long)(extent + s));
            return false;
        }
    return true;
}

// Walks a directory and those below it into the file table.  A directory
// whose entry is damaged is noted and left out (cd_damaged): an entry that
// gives it no bytes, or places it on the image's own structures (the system
// area, the descriptors, a path table, another directory) or past the end
// of the volume, or whose sectors hold no directory (a file's entry marked
// as a directory).  False when the walk fails, and the image is refused.
bool cd_walk(CdWalk& w, uint32_t extent, uint32_t length, const char* path, int depth) {
    if (depth >= CD_MAX_DEPTH) {
        snprintf(w.error, sizeof w.error, "directory tree deeper than %d levels", CD_MAX_DEPTH - 1);
        return false;
    }
    const VfsCdCut part = cd_dir_part(path, extent, length);
    if (length == 0) {
        VfsCdCut empty = part;
        empty.dir_fault = VfsCdCut::DIR_EMPTY;
        return cd_damaged(w, empty, depth);
    }
    const uint64_t sectors = ((uint64_t)length + 2047) / 2048, end = extent + sectors;
    CdArea listed;
    if (const CdArea* on = w.fixed->on(extent, end)) return cd_damaged(w, part, depth, on);
    if (cd_table_dir_on(w, extent, path, &listed)) return cd_damaged(w, part, depth, &listed);
    if (const CdArea* on = cd_walked_on(w, extent, end)) return cd_damaged(w, part, depth, on);
    // Past the image's end: inside the volume the image is cut short, past
    // it the entry is damaged.
    if (part.image_size >= 0 && (uint64_t)part.image_size < part.needs) {
        if (!part.cut_short()) return cd_damaged(w, part, depth);
        w.cut = true;
        w.cut_at = part;
        return false;
    }
    uint8_t first[2048];
    if (!cd_dir_read(w, extent, 0, 1, first)) return false;
    if (!cd_begins_directory(first, extent)) {
        VfsCdCut none = part;
        none.dir_fault = VfsCdCut::DIR_NOT_A_DIRECTORY;
        return cd_damaged(w, none, depth);
    }
    if ((uint64_t)length + 2047 >= CD_MAX_DIR + 2048) {
        snprintf(w.error, sizeof w.error, "directory at sector %u larger than 8 MiB", extent);
        return false;
    }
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
    memcpy(buf, first, 2048);
    if (!cd_dir_read(w, extent, 1, sectors, buf + 2048)) {
        free(buf);
        return false;
    }
    w.walked.emplace(extent, CdArea{extent, (uint32_t)sectors, VfsCdCut::DIRECTORY_DATA, path});
    size_t parent_len = strlen(path);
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
        size_t n = cd_name(id, idlen, name);
        char child[REL_MAX];
        size_t len = parent_len + (parent_len ? 1 : 0) + n;
        if (len >= REL_MAX) continue;  // too deep a path to be named: left out
        memcpy(child, path, parent_len);
        size_t at = parent_len;
        if (parent_len) child[at++] = '\\';
        memcpy(child + at, name, n);
        child[len] = 0;
        if (rec[25] & 0x02) {
            if (!cd_walk(w, le32(rec + 2), le32(rec + 10), child, depth + 1)) {
                ok = false;
                break;
            }
        } else if (!cd_add(w, child, len, rec)) {
            ok = false;
            break;
        }
    }
    free(buf);
    return ok;
}

// The image's system area and volume descriptors up to their set's
// terminator, and the path tables the primary volume descriptor gives (those
// that lie after the descriptors and inside the volume: others are no table
// this image could hold).  *l_table: the sector of the little-endian table
// among them, 0 when it is not.
CdAreas cd_fixed_areas(const uint8_t* pvd, uint32_t* l_table) {
    CdAreas areas;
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
    areas.list.push_back({0, last + 1, VfsCdCut::SYSTEM_AREA, ""});
    const uint32_t table_size = le32(pvd + 132);
    const uint32_t table_sectors = (uint32_t)(((uint64_t)table_size + 2047) / 2048);
    *l_table = 0;
    // Two tables little-endian, then two big-endian.
    const uint32_t tables[] = {le32(pvd + 140), le32(pvd + 144), bswap32(le32(pvd + 148)), bswap32(le32(pvd + 152))};
    for (uint32_t at : tables)
        if (table_size && at > last && (uint64_t)at + table_sectors <= volume) {
            areas.list.push_back({at, table_sectors, VfsCdCut::PATH_TABLE, ""});
            if (at == tables[0]) *l_table = at;
        }
    areas.index();
    return areas;
}

// Reads the little-endian path table at sector `at` of `size` bytes.  A
// table that does not hold together (a record past its end, a parent
// numbered after its child, a sector or a path listed twice, more
// directories than the walk could take) is not used at all: `out` stays
// empty.
void cd_read_path_table(uint32_t at, uint32_t size, CdPathTable& out) {
    if (size == 0 || size > CD_MAX_DIR) return;
    std::vector<uint8_t> t(((size_t)size + 2047) / 2048 * 2048);
    for (size_t s = 0; s < t.size() / 2048; s++)
        if (image_read((at + s) * g_cd.sector_size + g_cd.sector_header, t.data() + s * 2048, 2048) != 2048) return;
    CdPathTable table;
    std::vector<std::string> paths;  // by directory number - 1; a path too long to be named is REL_MAX long
    for (size_t pos = 0; pos + 8 <= size && t[pos] != 0;) {
        const unsigned len = t[pos];
        const uint32_t sector = le32(&t[pos + 2]), parent = le16(&t[pos + 6]);
        if (pos + 8 + len > size || paths.size() >= CD_MAX_DIR_TOTAL / 2048) return;
        std::string path;  // the first directory is the root
        if (!paths.empty()) {
            if (parent == 0 || parent > paths.size()) return;
            char name[64];
            const size_t n = cd_name(&t[pos + 8], len, name);
            const std::string& above = paths[parent - 1];
            const size_t whole = above.size() + (above.empty() ? 0 : 1) + n;
            if (whole >= REL_MAX)
                path.assign(REL_MAX, '\\');
            else
                path = above.empty() ? std::string(name) : above + "\\" + name;
        }
        pos += 8 + len + (len & 1);
        paths.push_back(path);
        if (path.size() >= REL_MAX) continue;  // the walk leaves it out as well
        if (!table.path_at.emplace(sector, path).second || !table.sector_of.emplace(path, sector).second) return;
    }
    out = std::move(table);
}

// The areas of the mounted image: the fixed ones, the directories walked,
// and those the path table lists that the walk did not reach (their
// entries are damaged) where a directory begins.
void cd_note_areas(CdAreas fixed, const std::map<uint32_t, CdArea>& walked, const CdPathTable& table) {
    g_cd_areas = std::move(fixed);
    for (const auto& [first, area] : walked) g_cd_areas.list.push_back(area);
    uint8_t s[2048];
    for (const auto& [sector, path] : table.path_at) {
        if (walked.count(sector) ||
            image_read((uint64_t)sector * g_cd.sector_size + g_cd.sector_header, s, 2048) != 2048 ||
            !cd_begins_directory(s, sector))
            continue;
        const uint64_t sectors = std::clamp<uint64_t>(((uint64_t)le32(s + 10) + 2047) / 2048, 1, CD_MAX_DIR / 2048);
        g_cd_areas.list.push_back({sector, (uint32_t)sectors, VfsCdCut::DIRECTORY_DATA, path});
    }
    g_cd_areas.index();
}

// The first area of the image's own structures that a file's data lies on,
// or null; an empty file lies nowhere.
const CdArea* cd_entry_overlap(const VfsEntry& e) {
    if (e.size == 0) return nullptr;
    return g_cd_areas.on(e.offset, e.offset + ((uint64_t)e.size + 2047) / 2048);
}

void cd_clear() {
    g_cd_path.clear();
    g_cd_areas.clear();
    g_cd_damaged_dirs.clear();
    for (uint32_t i = 0; i < g_cd.count; i++) free((void*)g_cd.entries[i].path);
    g_cd.count = 0;
    g_cd.mounted = 0;
    if (g_cd.image) {
        vfs_close(g_cd.image);
        g_cd.image = nullptr;
    }
}

}  // namespace

void vfs_archive::cd_reset() {
    cd_clear();
    g_refused_cut = false;
    free(g_cd.entries);
    g_cd.entries = nullptr;
    g_cd.capacity = 0;
}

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
    CdAreas fixed;
    CdPathTable table;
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
        uint32_t l_table;
        fixed = cd_fixed_areas(pvd, &l_table);
        if (l_table) cd_read_path_table(l_table, le32(pvd + 132), table);
        walk.fixed = &fixed;
        walk.table = &table;
        uint32_t root = le32(pvd + 156 + 2), length = le32(pvd + 156 + 10);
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
    cd_note_areas(std::move(fixed), walk.walked, table);
    g_cd_damaged_dirs = std::move(walk.damaged);
    // An image cut short, or with a file whose entry places it past the end
    // or on the image's own structures, or with damaged directory entries,
    // still mounts (the other files can be read), but the log says so.
    const size_t shown = std::min<size_t>(g_cd_damaged_dirs.size(), 10);
    for (size_t i = 0; i < shown; i++) rt_log("%s", vfs_cd_cut_text(g_cd_damaged_dirs[i], path).c_str());
    if (g_cd_damaged_dirs.size() > shown)
        rt_log("CD image %s: %zu more damaged directory entries", path, g_cd_damaged_dirs.size() - shown);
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

bool vfs_cd_damaged_dir(bool (*take)(const char* path), VfsCdCut* out) {
    if (!g_cd.mounted) return false;
    for (const VfsCdCut& d : g_cd_damaged_dirs)
        if (take(d.file.c_str())) {
            *out = d;
            return true;
        }
    return false;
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
        const std::string at = " in the CD image " + std::string(image) + " is damaged: it gives the " +
                               (dir ? "directory " : "file ") + std::to_string(cut.length) + " bytes from sector " +
                               std::to_string(cut.sector);
        if (cut.dir_fault == VfsCdCut::DIR_EMPTY)
            return entry + at + ", but a directory holds at least the entries of itself and its parent";
        const std::string upto = ", up to byte " + std::to_string(cut.needs) + ", but ";
        if (cut.dir_fault == VfsCdCut::DIR_NOT_A_DIRECTORY)
            return entry + at + upto + "sector " + std::to_string(cut.sector) + " holds no directory";
        // What lies on the sectors the entry gives.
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
        return entry + at + upto + why;
    }
    return text;
}

int64_t vfs_cd_sectors() {
    if (!g_cd.mounted || !g_cd.image) return 0;
    return vfs_size(g_cd.image) / g_cd.sector_size;
}
