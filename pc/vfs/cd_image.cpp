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
// Runs of sectors (anything with a first sector and a count), ordered by
// their first sector once indexed, with what lies on a run of sectors.
template <class Run>
struct CdRuns {
    std::vector<Run> list;
    std::vector<uint64_t> ends;  // [i]: the furthest end of runs 0 to i

    void index() {
        std::sort(list.begin(), list.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
        ends.clear();
        uint64_t furthest = 0;
        for (const Run& a : list) {
            furthest = std::max(furthest, (uint64_t)a.first + a.count);
            ends.push_back(furthest);
        }
    }
    // The first run that lies on sectors [first, end), or null.
    const Run* on(uint64_t first, uint64_t end) const {
        // The first run that ends after `first` (the runs before it all end
        // sooner) lies on the sectors when it begins before their end.
        const size_t i = (size_t)(std::upper_bound(ends.begin(), ends.end(), first) - ends.begin());
        return i < list.size() && list[i].first < end ? &list[i] : nullptr;
    }
    void clear() {
        list.clear();
        ends.clear();
    }
};
// The areas of the image's own structures.
using CdAreas = CdRuns<CdArea>;
// The sectors a file's data takes, as its record gives them.
struct CdFileData {
    uint32_t first, count;
};
using CdFiles = CdRuns<CdFileData>;
CdAreas g_cd_areas;
// The directory entries of the mounted image that are damaged, in the
// walk's order; their directories were left out.
std::vector<VfsCdCut> g_cd_damaged_dirs;
// The directories walked that its path table places elsewhere, in the
// walk's order (CdWalk::disputed).
std::vector<VfsCdCut> g_cd_disputed_dirs;
// Where the image the last vfs_mount_cd refused ends before its volume
// descriptor or a directory.
bool g_refused_cut = false;
VfsCdCut g_refused_at;

// The limits of what one image may hold.  A directory that would take it
// over one is left out, and named as over the limit.
constexpr uint32_t CD_MAX_FILES = 1u << 18;  // files in one image
constexpr int CD_MAX_DEPTH = 9;              // the root is depth 0; from depth 9 on directories are left out
constexpr uint64_t CD_MAX_DIR = 0x800000;    // one directory: at most 8 MiB
constexpr uint64_t CD_MAX_DIR_TOTAL = 64u << 20;  // all directories of one image together
// Directory records met and damaged directory entries noted, each: more
// refuse the image.  A sound image within the limits above holds far fewer:
// each of its directories takes a sector, given by one record.
constexpr uint32_t CD_MAX_RECORDS = 1u << 18;
// Of each kind of directory or file left out, the log names the first ten
// and counts the rest.
constexpr size_t CD_LOGGED = 10;

// The 2048-byte sectors `length` bytes take.
constexpr uint64_t cd_sectors(uint64_t length) { return (length + 2047) / 2048; }
// Whether a directory of `length` bytes is larger than one may be.
constexpr bool cd_dir_too_big(uint64_t length) { return cd_sectors(length) > CD_MAX_DIR / 2048; }

// A path of the image as the user is shown it: D:\FMV.
std::string cd_dos_path(const std::string& path) { return "D:\\" + host_printable(path.c_str(), HOST_TEXT_DOS); }

// Writes a line of the log whole, however long the paths it names.
void cd_log(const std::string& line) { host_log(line.c_str()); }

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
            g_read_error = vfs_cd_cut_text(cut, g_cd_path.c_str());
        } else {
            g_read_error = "the CD image " + g_cd_path + " cannot be read: " +
                           (g_read_error.empty() ? std::string("a read error") : g_read_error);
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
//
// The directory tree is the image's own account of what it holds: the walk
// follows the directory records down from the root.  It goes over the tree
// twice.  The first time it only finds the directories the records lead to
// (sectors that begin with a directory's own record) and which records lead
// to each; the second time each directory is taken from the one record it
// belongs to, and its files are listed.  So when two records give the same
// directory, or one gives a directory that runs into the next, the record
// that is wrong is named, whichever of the two the walk meets first.

constexpr uint32_t CD_NONE = 0xFFFFFFFF;

// A directory's record met on the way: where it lies and what it gives.
struct CdClaim {
    uint32_t parent;  // the first sector of the directory that holds it; CD_NONE for the root's
    uint32_t extent, length;
    std::string name;  // as the file table keeps it ("" for the root)
    std::string path;  // as first met ("" = the root)
};

// A directory the records lead to: the first sector they give begins with
// the directory's own record.
struct CdFound {
    std::vector<uint8_t> bytes;  // its sectors as first read
    std::vector<size_t> claims;  // the records that give it, in the order met
    uint32_t dotdot = CD_NONE;   // the parent its ".." record gives
    size_t owner = 0;            // the record it belongs to
    bool tie = false;            // more than one record fits it equally
};

// A directory the primary volume descriptor's little-endian path table lists.
struct CdTableDir {
    std::string name;  // as the file table keeps it
    uint32_t parent;   // its parent's first sector (the root's: its own)
    std::string path;  // as the walk names it
    bool root;
    bool named = true;  // false: its path is too long to be named, or a name of dots only in it
};
struct CdPathTable {
    uint32_t sector = 0;  // where it lies; 0 = the image has none
    bool whole = false;   // its records hold together
    // It matches the directory tree: it tells which of two records that give
    // a directory alike is its own, and where the directories lie that
    // damaged records leave out.
    bool used = false;
    std::unordered_map<uint32_t, CdTableDir> dirs;  // by first sector
    std::unordered_map<std::string, uint32_t> sector_of;  // the first sectors of those named, by path
    uint32_t root = 0;                                    // the root's first sector
};

struct CdWalk {
    const CdAreas* fixed = nullptr;  // the system area, the descriptors and the path tables
    const CdPathTable* table = nullptr;
    int64_t image_size = 0;
    std::vector<CdClaim> claims;                    // [0]: the root's entry
    std::unordered_map<uint64_t, size_t> claim_at;  // by the holding directory's sector << 32 | the record's offset
    std::map<uint32_t, CdFound> found;              // by first sector
    std::map<uint32_t, CdArea> walked;  // the directories walked, by first sector: none lies on another
    // The data of the files the first walk met (indexed once it is done),
    // which a directory's length may run into.
    CdFiles file_data;
    uint64_t dir_bytes = 0;
    char error[160] = "";
    bool out_of_memory = false;  // the reason in error is no damage of the image
    // The image ends before a directory it needs, or the root's entry is
    // damaged: refused with where (error is then empty).
    bool cut = false;
    VfsCdCut cut_at;
    std::vector<VfsCdCut> damaged;  // the other damaged directory entries
    std::vector<std::string> deep;  // the directories left out below the depth limit
    uint32_t files = 0;             // in the file table (which holds the directories walked too)
    // The first of the files and directories named with dots only, which
    // are left out, and how many more there are.
    struct Dots {
        std::string dir;  // the directory that holds it
        std::string id;   // its identifier as the image gives it
        bool folder;
    };
    std::vector<Dots> dots;
    size_t more_dots = 0;
    // The directories walked that a path table which holds together, but
    // does not match the tree, places elsewhere.
    std::vector<VfsCdCut> disputed;
};

// A name as the file table keeps it: the identifier up to its version
// (";1") or a zero byte, at most 63 characters, upper case, trailing dots
// removed.
size_t cd_name(const uint8_t* id, unsigned idlen, char name[64]) {
    size_t n = 0;
    for (unsigned i = 0; i < idlen && id[i] != ';' && id[i] != 0 && n < 63; i++) name[n++] = up((char)id[i]);
    while (n > 0 && name[n - 1] == '.') n--;
    name[n] = 0;
    return n;
}

// What an identifier gives the file table (cd_name, into `name`): a name;
// a name of dots only ("..", "...;1", "....;1" for a file "..." by a tool
// that adds the dot of an empty extension), which no DOS path can name, so
// the table keeps none of it; or nothing at all: nothing before its version
// but at most that dot ("", ";1", ".", ".;1"), or a zero byte first.
enum class CdName { NAME, DOTS, NOTHING };
CdName cd_name_of(const uint8_t* id, unsigned idlen, char name[64]) {
    if (cd_name(id, idlen, name) > 0) return CdName::NAME;
    unsigned dots = 0;  // all there is before the version, if anything
    while (dots < idlen && id[dots] == '.') dots++;
    return dots >= 2 ? CdName::DOTS : CdName::NOTHING;
}

// Directory records met and damaged directory entries each stay below
// CD_MAX_RECORDS.
bool cd_room(CdWalk& w) {
    if (w.damaged.size() < CD_MAX_RECORDS && w.claims.size() < CD_MAX_RECORDS) return true;
    snprintf(w.error, sizeof w.error, "more than %u %s", CD_MAX_RECORDS,
             w.claims.size() < CD_MAX_RECORDS ? "directory entries damaged or over a limit" : "directory records");
    return false;
}

// Adds a file or a directory, given by its record `rec`, to the file table.
bool cd_add(CdWalk& w, const std::string& path, const uint8_t* rec, bool folder) {
    VfsArchive& a = g_cd;
    if (a.count == a.capacity) {
        uint32_t cap = a.capacity ? a.capacity * 2 : 256;
        VfsEntry* grown = (VfsEntry*)realloc(a.entries, cap * sizeof(VfsEntry));
        if (!grown) {
            snprintf(w.error, sizeof w.error, "out of memory");
            w.out_of_memory = true;
            return false;
        }
        a.entries = grown;
        a.capacity = cap;
    }
    char* copy = (char*)malloc(path.size() + 1);
    if (!copy) {
        snprintf(w.error, sizeof w.error, "out of memory");
        w.out_of_memory = true;
        return false;
    }
    memcpy(copy, path.c_str(), path.size() + 1);
    unsigned year = rec[18], month = rec[19], day = rec[20];
    unsigned hour = rec[21], minute = rec[22], second = rec[23];
    unsigned date = month * 32 + day + (year >= 80 ? (year - 80) * 512 : 0);
    VfsEntry& e = a.entries[a.count++];
    e.path = copy;
    e.path_length = (uint16_t)path.size();
    e.dos_date = (uint16_t)date;
    e.dos_time = (uint16_t)(hour * 2048 + minute * 32 + second / 2);
    e.offset = le32(rec + 2);
    e.size = folder ? 0 : le32(rec + 10);  // a folder's data is no file's: it lies nowhere
    e.folder = folder ? 1 : 0;
    if (!folder) w.files++;
    return true;
}

// Takes the entries from `first` on out of the file table again.
void cd_drop_entries(CdWalk& w, uint32_t first) {
    for (uint32_t i = first; i < g_cd.count; i++) {
        if (!g_cd.entries[i].folder) w.files--;
        free((void*)g_cd.entries[i].path);
    }
    g_cd.count = first;
}

// The fewest bytes a directory record takes: 33 bytes of fields and an
// identifier of one byte at least.
constexpr unsigned CD_MIN_RECORD = 34;

// Whether the bytes at `off` of a directory's sectors (`size` bytes read
// whole, off < size) can begin a record: its length byte is that of a record
// with an identifier at least, and the record ends inside its sector and
// inside the bytes read.  No other field of a record is read before this
// holds.
bool cd_record_fits(const uint8_t* buf, size_t off, size_t size) {
    const unsigned rl = buf[off];
    return rl >= CD_MIN_RECORD && off % 2048 + rl <= 2048 && off + rl <= size;
}

// Whether a sector begins a directory: every directory of an ISO 9660 image
// begins with its own record, identifier 00h, giving the directory's own
// first sector.  Bytes that are no directory (a file's data behind an entry
// wrongly marked as a directory, the descriptors, a path table) do so only
// by a chance far too small to matter: about one in 2^48 for data that
// looks random, and a file that holds a copy of a directory would have to
// lie where that copy's first record says.
bool cd_begins_directory(const uint8_t* s, uint32_t sector) {
    return cd_record_fits(s, 0, 2048) && s[32] == 1 && s[33] == 0 && le32(s + 2) == sector;
}

// What the records of one sector of a directory hold from a byte on: the
// first thing that breaks the rule every sector of a directory keeps
// (VfsCdCut::RecordFault), or none.
struct CdSectorCheck {
    bool damaged = false;
    VfsCdCut::RecordFault fault = VfsCdCut::REC_SHORT;
    uint32_t at = 0;                     // the byte of the sector where it lies
    unsigned length = 0, id_length = 0;  // that record's length and identifier length (REC_NOT_ZERO: the byte)
    size_t end = 0;                      // the end of the last record that keeps the rule (`from` for none)
    // In a sector after a directory's first (checked from byte 0): what lies
    // there is the directory's, damaged, and no other data its length runs
    // into.  It holds some records of a directory and then breaks their
    // rule, or it begins with a record length that no record has (1 to 33),
    // which is said with its byte as anywhere else in a directory.
    bool directory_damaged() const { return damaged && (end > 0 || (at == 0 && fault == VfsCdCut::REC_SHORT)); }
};

// Checks the records of a sector of a directory from byte `from` on (after
// the directory's own record and its parent's in its first sector): records
// one after the other, each as long as a record with an identifier at least,
// ending inside the sector, its identifier inside it and giving a name (one
// of two or more dots is a name, though DOS can name no such file; a lone
// dot is none), its recording time a time of day on a day of the year, none
// of them a directory's own or its parent's; then zeros to the sector's
// end.  A sound image keeps it
// in every sector of every directory; file data, or the start of another
// directory, keeps it only by a chance far too small to matter.
CdSectorCheck cd_check_records(const uint8_t* s, size_t from) {
    CdSectorCheck c;
    size_t off = from;
    auto fault = [&](VfsCdCut::RecordFault what) {
        c.damaged = true;
        c.fault = what;
        c.at = (uint32_t)off;
        return c;
    };
    for (; off < 2048 && s[off] != 0; off += s[off]) {
        c.end = off;
        c.length = s[off];
        if (!cd_record_fits(s, off, 2048))
            return fault(c.length < CD_MIN_RECORD ? VfsCdCut::REC_SHORT : VfsCdCut::REC_PAST_SECTOR);
        const uint8_t* rec = s + off;
        c.id_length = rec[32];
        if (c.id_length == 0) return fault(VfsCdCut::REC_NO_IDENTIFIER);
        if (33 + c.id_length > c.length) return fault(VfsCdCut::REC_IDENTIFIER_PAST);
        if (c.id_length == 1 && rec[33] <= 1) return fault(VfsCdCut::REC_SELF_OR_PARENT);
        char name[64];
        if (cd_name_of(rec + 33, c.id_length, name) == CdName::NOTHING) return fault(VfsCdCut::REC_NO_NAME);
        if (rec[19] > 12 || rec[20] > 31 || rec[21] > 23 || rec[22] > 59 || rec[23] > 59)
            return fault(VfsCdCut::REC_NO_TIME);
    }
    c.end = off;
    for (; off < 2048; off++)
        if (s[off] != 0) {
            c.length = s[off];
            c.id_length = 0;
            return fault(VfsCdCut::REC_NOT_ZERO);
        }
    return c;
}

// Where the records of a directory's first sector (one that begins a
// directory) begin after its own record and its parent's, and the parent
// its ".." record (its second) gives: CD_NONE when it has none.
size_t cd_first_records(const uint8_t* s, uint32_t* dotdot) {
    const size_t off = s[0];
    *dotdot = CD_NONE;
    if (!cd_record_fits(s, off, 2048) || s[off + 32] != 1 || s[off + 33] != 1) return off;
    *dotdot = le32(s + off + 2);
    return off + s[off];
}

// The first sector of a directory (one that begins a directory), checked as
// every sector of it is after its own record and its parent's; the parent
// its ".." record gives goes to `dotdot` when asked for (cd_first_records).
CdSectorCheck cd_check_first(const uint8_t* s, uint32_t* dotdot = nullptr) {
    uint32_t parent;
    return cd_check_records(s, cd_first_records(s, dotdot ? dotdot : &parent));
}

// The records of a directory read in whole sectors whose records are known
// to keep the rule of cd_check_records, in order: each(offset, record) is
// called for every record but the directory's own and its parent's, until
// it returns false.  A record length of 0 moves on to the next sector.
// Gives the end of the last record: the bytes the directory's records take.
template <class Each>
size_t cd_records(const uint8_t* buf, size_t size, Each each) {
    uint32_t dotdot;
    size_t off = cd_first_records(buf, &dotdot), end = off;
    while (off < size) {
        if (buf[off] == 0) {
            off = (off / 2048 + 1) * 2048;
            continue;
        }
        if (!cd_record_fits(buf, off, size)) break;
        const uint8_t* rec = buf + off;
        end = off + rec[0];
        if (!each(off, rec)) break;
        off += rec[0];
    }
    return end;
}

// Whether the sector at `sector`, which follows a directory's first, is
// still the directory's: one that holds its records, or zeros only where no
// file's data lies (`files`, null while the files are not known yet).  A
// sector of zeros that is the start of a file's data, or lies inside it,
// is the file's: the directory's length runs into it.  *check: what the
// sector's records hold (cd_check_records).
bool cd_sector_is_own(const uint8_t* s, uint64_t sector, const CdFiles* files, CdSectorCheck* check) {
    *check = cd_check_records(s, 0);
    if (check->damaged) return false;
    return check->end > 0 || !files || !files->on(sector, sector + 1);
}

// How many of the `sectors` sectors in `buf` of the directory at `extent`
// are its own: its first (which begins with its own record), and those
// after it up to the first that is not (cd_sector_is_own), whose check goes
// to *stop (left as it is when all are).  Fewer than all when its entry
// gives it a length that runs into something else, a file's data say, or
// when one of its sectors is damaged.
uint64_t cd_own_sectors(const uint8_t* buf, uint64_t sectors, uint32_t extent, const CdFiles* files,
                        CdSectorCheck* stop) {
    uint64_t own = 1;
    CdSectorCheck check;
    while (own < sectors && cd_sector_is_own(buf + own * 2048, (uint64_t)extent + own, files, &check)) own++;
    if (own < sectors) *stop = check;
    return own;
}

// The path of `name` in the directory `parent` ("" = the root); false for
// a path too long to be named.
bool cd_join(const std::string& parent, const std::string& name, std::string* out) {
    if (parent.size() + (parent.empty() ? 0 : 1) + name.size() >= REL_MAX) return false;
    *out = parent.empty() ? name : parent + "\\" + name;
    return true;
}

// The identifier of the record `rec`, and its length as far as it lies
// inside the record.
const uint8_t* cd_identifier(const uint8_t* rec, unsigned* idlen) {
    *idlen = std::min<unsigned>(rec[32], rec[0] - 33u);
    return rec + 33;
}

// The name and path of the record `rec` in the directory `path`; false (it
// is left out) for a name of dots only (*name is then empty) or a path too
// long to be named.
bool cd_child(const uint8_t* rec, const std::string& path, std::string* name, std::string* child) {
    unsigned idlen;
    const uint8_t* id = cd_identifier(rec, &idlen);
    char kept[64];
    cd_name(id, idlen, kept);
    *name = kept;
    return !name->empty() && cd_join(path, *name, child);
}

// Where a directory of `length` bytes from `extent` needs the image up to:
// the end of its last sector's data (the start of its first sector when it
// has none).
uint64_t cd_dir_end(uint32_t extent, uint32_t length) {
    const uint64_t sectors = cd_sectors(length);
    return (extent + (sectors ? sectors - 1 : 0)) * g_cd.sector_size + g_cd.sector_header + (sectors ? 2048 : 0);
}

// A directory's entry as a part of the image, for what the user is told.
VfsCdCut cd_dir_part(const CdWalk& w, const std::string& path, uint32_t extent, uint32_t length) {
    return cd_part(VfsCdCut::DIRECTORY, path, extent, length, cd_dir_end(extent, length), w.image_size);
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

enum class CdDirRead { DONE, NO_DIRECTORY, TOO_BIG, OVER_TOTAL, FAILED };

// The directory at `extent`, the sectors [0, n) its `length` bytes take, in
// `bytes`, which holds those read so far (none, or those the first walk
// read): only the sectors missing are read, and only they count towards the
// limit of all directories together, so a directory met twice is read and
// counted once.  NO_DIRECTORY (nothing counted, bytes left empty) when its
// first sector begins no directory; TOO_BIG when the length is more than
// one directory may take, OVER_TOTAL when the sectors missing would take
// all directories together over their limit (nothing counted, bytes left as
// they were); FAILED when the walk fails (w.error says why).
CdDirRead cd_dir_sectors(CdWalk& w, uint32_t extent, uint32_t length, std::vector<uint8_t>& bytes) {
    const uint64_t counted = bytes.size() / 2048;
    if (counted == 0) {
        bytes.resize(2048);
        if (!cd_dir_read(w, extent, 0, 1, bytes.data())) return CdDirRead::FAILED;
        if (!cd_begins_directory(bytes.data(), extent)) {
            bytes.clear();
            return CdDirRead::NO_DIRECTORY;
        }
    }
    const uint64_t sectors = cd_sectors(length), missing = sectors > counted ? sectors - counted : 0;
    CdDirRead refused = CdDirRead::DONE;
    if (cd_dir_too_big(length))
        refused = CdDirRead::TOO_BIG;
    else if (w.dir_bytes + missing * 2048 > CD_MAX_DIR_TOTAL)
        refused = CdDirRead::OVER_TOTAL;
    if (refused != CdDirRead::DONE) {
        if (counted == 0) bytes.clear();
        return refused;
    }
    if (missing == 0) return CdDirRead::DONE;
    w.dir_bytes += missing * 2048;
    const uint64_t have = bytes.size() / 2048;
    bytes.resize(sectors * 2048);
    return cd_dir_read(w, extent, have, sectors, bytes.data() + have * 2048) ? CdDirRead::DONE : CdDirRead::FAILED;
}

// The first walk: the directories the record `claim` leads to and those
// below them, each read once, with the records that give each.  Only the
// sectors that hold the directory's records are taken for records.  False
// when the image cannot be read (w.error says why).
bool cd_discover(CdWalk& w, size_t claim, int depth) {
    const uint32_t extent = w.claims[claim].extent, length = w.claims[claim].length;
    if (auto it = w.found.find(extent); it != w.found.end()) {
        it->second.claims.push_back(claim);
        return true;
    }
    // What cannot be a directory is for the second walk to name.
    if (depth >= CD_MAX_DEPTH || length == 0 || cd_dir_too_big(length) ||
        (w.image_size >= 0 && (uint64_t)w.image_size < cd_dir_end(extent, length)))
        return true;
    std::vector<uint8_t> bytes;
    const CdDirRead read = cd_dir_sectors(w, extent, length, bytes);
    if (read != CdDirRead::DONE) return read != CdDirRead::FAILED;
    CdFound& f = w.found[extent];  // stays where it is while the map grows
    f.bytes = std::move(bytes);
    f.claims.push_back(claim);
    // A directory damaged itself leads nowhere: its first sector, or a later
    // one that holds some of its records or begins with a record length no
    // record has, breaks the rule of its records.  The second walk names it
    // and leaves it out.
    if (cd_check_first(f.bytes.data(), &f.dotdot).damaged) return true;
    CdSectorCheck stop;
    const size_t own = cd_own_sectors(f.bytes.data(), f.bytes.size() / 2048, extent, nullptr, &stop) * 2048;
    if (stop.directory_damaged()) return true;
    const std::string path = w.claims[claim].path;
    bool ok = true;
    cd_records(f.bytes.data(), own, [&](size_t off, const uint8_t* rec) {
        if (!(rec[25] & 0x02)) {
            if (const uint32_t size = le32(rec + 10))
                w.file_data.list.push_back({le32(rec + 2), (uint32_t)cd_sectors(size)});
            return true;
        }
        std::string name, child;
        if (!cd_child(rec, path, &name, &child)) return true;
        if (!cd_room(w)) return ok = false;
        w.claim_at[(uint64_t)extent << 32 | off] = w.claims.size();
        w.claims.push_back({extent, le32(rec + 2), le32(rec + 10), std::move(name), std::move(child)});
        return ok = cd_discover(w, w.claims.size() - 1, depth + 1);
    });
    return ok;
}

// Whether the path table lists the directory at `extent` as the record
// `c` gives it: under its name, in the directory that holds the record.
bool cd_table_lists(const CdPathTable& t, uint32_t extent, const CdClaim& c) {
    const auto it = t.dirs.find(extent);
    if (it == t.dirs.end()) return false;
    return c.parent == CD_NONE ? it->second.root
                               : !it->second.root && it->second.name == c.name && it->second.parent == c.parent;
}

// Which record each directory found belongs to: the root's entry for the
// root; for another, of the records that give it those in the directory its
// ".." record names (all of them when none is), the one the path table
// lists when it is used, else the first met.
void cd_choose_owners(CdWalk& w) {
    for (auto& [extent, f] : w.found) {
        if (extent == w.claims[0].extent) {
            f.owner = 0;
            f.tie = false;
            continue;
        }
        std::vector<size_t> fit;
        for (size_t c : f.claims)
            if (w.claims[c].parent == f.dotdot) fit.push_back(c);
        if (fit.empty()) fit = f.claims;
        f.owner = fit[0];
        f.tie = fit.size() > 1;
        if (f.tie && w.table->used)
            for (size_t c : fit)
                if (cd_table_lists(*w.table, extent, w.claims[c])) {
                    f.owner = c;
                    break;
                }
    }
}

// A directory's path as the user is shown it.
std::string cd_dir_shown(const std::string& path) { return path.empty() ? "the root directory" : cd_dos_path(path); }

// Whether the path table matches the directories found: each of them whose
// record is known (no two fit it alike) lies where the table lists it,
// under the name and in the parent its record gives.  Else false and the
// first that does not, in words.
bool cd_table_matches(const CdWalk& w, std::string* why) {
    for (const auto& [extent, f] : w.found) {
        const CdClaim& c = w.claims[f.owner];
        if (f.tie || cd_table_lists(*w.table, extent, c)) continue;
        const auto it = w.table->dirs.find(extent);
        const std::string there = " at sector " + std::to_string(extent) + ", which holds " + cd_dir_shown(c.path);
        if (it == w.table->dirs.end())
            *why = "it lists no directory" + there;
        else if (!it->second.named)
            *why = "it places another directory" + there;
        else
            *why = "it places " + cd_dir_shown(it->second.root ? "" : it->second.path) + there;
        return false;
    }
    return true;
}

// The area a directory takes that its record gives `length` bytes from
// `extent`, for what the user is told: at least its first sector, at most
// as many as a directory may take.
CdArea cd_dir_area(uint32_t extent, uint32_t length, const std::string& path) {
    const uint64_t sectors = std::clamp<uint64_t>(cd_sectors(length), 1, CD_MAX_DIR / 2048);
    return {extent, (uint32_t)sectors, VfsCdCut::DIRECTORY_DATA, path};
}

// The area a directory found takes, as the record it belongs to gives it.
CdArea cd_found_area(const CdWalk& w, uint32_t extent, const CdFound& f) {
    const CdClaim& c = w.claims[f.owner];
    return cd_dir_area(extent, c.length, c.path);
}

// A directory walked that a path table which holds together, but does not
// match the tree, places elsewhere (and whose root it places where the tree
// has it): noted as disputed, with what the table lists at the directory's
// first sector, else where it places the directory.  Only the tree decides
// what is listed.
void cd_note_dispute(CdWalk& w, const VfsCdCut& part, uint32_t extent, const std::string& path) {
    const CdPathTable& t = *w.table;
    if (path.empty() || !t.sector || !t.whole || t.used || t.root != w.claims[0].extent) return;
    const auto placed = t.sector_of.find(path);
    if (placed == t.sector_of.end() || placed->second == extent) return;
    VfsCdCut disputed = part;
    if (const auto there = t.dirs.find(extent); there != t.dirs.end() && there->second.named) {
        disputed.overlap = VfsCdCut::DIRECTORY_DATA;
        disputed.overlap_sector = extent;
        disputed.overlap_sectors = 1;
        disputed.overlap_dir = there->second.path;
    } else {
        disputed.dir_fault = VfsCdCut::DIR_TABLE_ELSEWHERE;
        disputed.at_sector = placed->second;
    }
    w.disputed.push_back(std::move(disputed));
}

// A file or directory of the directory `dir` whose record `rec` names it
// with dots only, left out: the first CD_LOGGED are kept for the log, the
// rest counted.
void cd_note_dots(CdWalk& w, const std::string& dir, const uint8_t* rec) {
    if (w.dots.size() == CD_LOGGED) {
        w.more_dots++;
        return;
    }
    unsigned idlen;
    const uint8_t* id = cd_identifier(rec, &idlen);
    w.dots.push_back({dir, std::string((const char*)id, idlen), (rec[25] & 0x02) != 0});
}

// The second walk: lists a directory and those below it into the file
// table.  `claim` is the record that gives it (SIZE_MAX for one the first
// walk did not meet), `rec` that record's bytes (null for the root).  A
// directory whose entry is damaged is noted and left out (cd_damaged): an
// entry that gives it no bytes, or places it on the image's own structures
// (the system area, the descriptors, a path table, a directory that is
// another record's, the start of another directory) or past the end of the
// volume, whose sectors hold no directory (a file's entry marked as a
// directory), that gives it a length running past its records into what
// holds none of them (a sector of zeros where a file's data lies among
// them), or fewer bytes than its records take.  So is a directory that
// takes the image over a limit, noted as such: more than one directory may
// take, more than all directories together may, more files than one image
// may hold.  A directory below the depth limit is left out as well.  False
// when the walk fails, and the image is refused.
bool cd_walk(CdWalk& w, size_t claim, const uint8_t* rec, uint32_t extent, uint32_t length, const std::string& path,
             int depth) {
    if (depth >= CD_MAX_DEPTH) {
        w.deep.push_back(path);
        return true;
    }
    const VfsCdCut part = cd_dir_part(w, path, extent, length);
    auto damaged = [&](VfsCdCut::DirFault fault) {
        VfsCdCut d = part;
        d.dir_fault = fault;
        return cd_damaged(w, std::move(d), depth);
    };
    if (length == 0) return damaged(VfsCdCut::DIR_EMPTY);
    const uint64_t sectors = cd_sectors(length), end = extent + sectors;
    if (const CdArea* on = w.fixed->on(extent, end)) return cd_damaged(w, part, depth, on);
    // Another record's directory, or one that begins inside these sectors:
    // this entry's own extent or length is wrong.
    const auto own = w.found.find(extent);
    if (own != w.found.end() && own->second.owner != claim) {
        const CdArea there = cd_found_area(w, own->first, own->second);
        return cd_damaged(w, part, depth, &there);
    }
    if (const auto next = w.found.upper_bound(extent); next != w.found.end() && next->first < end) {
        const CdArea there = cd_found_area(w, next->first, next->second);
        return cd_damaged(w, part, depth, &there);
    }
    if (const CdArea* on = cd_walked_on(w, extent, end)) return cd_damaged(w, part, depth, on);
    // Past the image's end: inside the volume the image is cut short, past
    // it the entry is damaged.
    if (part.image_size >= 0 && (uint64_t)part.image_size < part.needs) {
        if (!part.cut_short()) return cd_damaged(w, part, depth);
        w.cut = true;
        w.cut_at = part;
        return false;
    }
    // The first walk's bytes of the directory (this is its record) grow to
    // the length this record gives.
    std::vector<uint8_t> unmet;
    std::vector<uint8_t>& bytes = own != w.found.end() ? own->second.bytes : unmet;
    switch (cd_dir_sectors(w, extent, length, bytes)) {
    case CdDirRead::DONE: break;
    case CdDirRead::NO_DIRECTORY: return damaged(VfsCdCut::DIR_NOT_A_DIRECTORY);
    case CdDirRead::TOO_BIG: return damaged(VfsCdCut::DIR_TOO_BIG);
    case CdDirRead::OVER_TOTAL: return damaged(VfsCdCut::DIR_OVER_TOTAL);
    case CdDirRead::FAILED: return false;
    }
    // What breaks the rule of its records in its first sector (which begins
    // with its own record), or in a later one after some of its records or
    // at its first byte with a record length no record has, is the
    // directory's own damage.
    auto broken = [&](uint64_t sector, const CdSectorCheck& c) {
        VfsCdCut d = part;
        d.dir_fault = VfsCdCut::DIR_RECORDS;
        d.record_fault = c.fault;
        d.at_sector = (uint32_t)sector;
        d.at_byte = c.at;
        d.record_length = c.length;
        d.identifier_length = c.id_length;
        return cd_damaged(w, std::move(d), depth);
    };
    if (const CdSectorCheck first = cd_check_first(bytes.data()); first.damaged) return broken(extent, first);
    // A length that runs past the directory's records into other data: of
    // the two, the directory is the one whose records stop making sense.
    CdSectorCheck stop;
    if (const uint64_t kept = cd_own_sectors(bytes.data(), sectors, extent, &w.file_data, &stop); kept < sectors) {
        if (stop.directory_damaged()) return broken(extent + kept, stop);
        VfsCdCut past = part;
        past.dir_fault = VfsCdCut::DIR_NOT_RECORDS;
        past.at_sector = (uint32_t)(extent + kept);
        return cd_damaged(w, std::move(past), depth);
    }
    const size_t size = sectors * 2048;  // the first walk may have read more
    // Its sectors are read whole: records past the length its entry gives
    // would be lost.
    const size_t records = cd_records(bytes.data(), size, [](size_t, const uint8_t*) { return true; });
    if (records > length) {
        VfsCdCut short_entry = part;
        short_entry.dir_fault = VfsCdCut::DIR_SHORT;
        short_entry.records = records;
        return cd_damaged(w, short_entry, depth);
    }
    w.walked.emplace(extent, cd_dir_area(extent, length, path));
    cd_note_dispute(w, part, extent, path);
    // The directory itself, then what it holds; all of it is taken out again
    // when its files take the image over the limit of files.
    const uint32_t first = g_cd.count;
    if (rec && !cd_add(w, path, rec, true)) return false;
    bool ok = true, too_many = false;
    cd_records(bytes.data(), size, [&](size_t off, const uint8_t* child_rec) {
        std::string name, child;
        if (!cd_child(child_rec, path, &name, &child)) {
            // Left out: a name of dots only, for the log, or a path too long
            // to be named.
            if (name.empty()) cd_note_dots(w, path, child_rec);
            return true;
        }
        if (!(child_rec[25] & 0x02)) {
            if (w.files < CD_MAX_FILES) return ok = cd_add(w, child, child_rec, false);
            too_many = true;
            return false;
        }
        const auto met = w.claim_at.find((uint64_t)extent << 32 | off);
        return ok = cd_walk(w, met == w.claim_at.end() ? SIZE_MAX : met->second, child_rec, le32(child_rec + 2),
                            le32(child_rec + 10), child, depth + 1);
    });
    if (!ok || !too_many) return ok;
    cd_drop_entries(w, first);
    return damaged(VfsCdCut::DIR_TOO_MANY_FILES);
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
    const uint32_t table_sectors = (uint32_t)cd_sectors(table_size);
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
// directories than the walk could take) is not whole.
void cd_read_path_table(uint32_t at, uint32_t size, CdPathTable& out) {
    out = CdPathTable();
    out.sector = at;
    if (size == 0 || size > CD_MAX_DIR) return;
    std::vector<uint8_t> t(cd_sectors(size) * 2048);
    for (size_t s = 0; s < t.size() / 2048; s++)
        if (image_read((at + s) * g_cd.sector_size + g_cd.sector_header, t.data() + s * 2048, 2048) != 2048) return;
    std::vector<uint32_t> sectors;  // by directory number - 1
    for (size_t pos = 0; pos + 8 <= size && t[pos] != 0;) {
        const unsigned len = t[pos];
        const uint32_t sector = le32(&t[pos + 2]), parent = le16(&t[pos + 6]);
        if (pos + 8 + len > size || sectors.size() >= CD_MAX_DIR_TOTAL / 2048) return;
        CdTableDir dir{"", sector, "", sectors.empty()};  // the first directory is the root
        if (!dir.root) {
            if (parent == 0 || parent > sectors.size()) return;
            char name[64];
            const bool dots = cd_name_of(&t[pos + 8], len, name) == CdName::DOTS;  // a directory left out
            dir.name = name;
            dir.parent = sectors[parent - 1];
            const CdTableDir& above = out.dirs.at(dir.parent);
            dir.named = above.named && !dots && cd_join(above.path, dir.name, &dir.path);
        }
        pos += 8 + len + (len & 1);
        sectors.push_back(sector);
        if (dir.root) out.root = sector;
        if (dir.named && !out.sector_of.emplace(dir.path, sector).second) return;
        if (!out.dirs.emplace(sector, std::move(dir)).second) return;
    }
    out.whole = true;
}

// Both walks from the root's entry.  The path table decides nothing unless
// it matches the directories, and then only which of two records that fit
// a directory alike is its own; a table that does not match is left unused,
// and *table_why says so for the log.  False when the image is refused (w.cut, or
// w.error).
bool cd_walk_tree(CdWalk& w, CdPathTable& table, uint32_t root, uint32_t length, std::string* table_why) {
    w.table = &table;
    w.claims.push_back({CD_NONE, root, length, "", ""});
    if (!cd_discover(w, 0, 0)) return false;
    w.file_data.index();
    cd_choose_owners(w);
    if (table.sector && !table.whole) {
        *table_why = "does not hold together and is not used";
    } else if (table.sector && cd_table_matches(w, table_why)) {
        table.used = true;
        cd_choose_owners(w);
    } else if (table.sector) {
        *table_why = "does not match the directories and is not used: " + *table_why;
    }
    return cd_walk(w, 0, nullptr, root, length, "", 0);
}

// The areas of the mounted image: the fixed ones, the directories walked,
// and those the path table (when used) lists that the walk did not reach
// (their entries are damaged) where a directory begins, as far as the
// length its own record gives holds its records (cd_sector_is_own).  What is
// read for the latter stays within what all directories together may take.
void cd_note_areas(CdAreas fixed, const CdWalk& w, const CdPathTable& table) {
    const std::map<uint32_t, CdArea>& walked = w.walked;
    g_cd_areas = std::move(fixed);
    for (const auto& [first, area] : walked) g_cd_areas.list.push_back(area);
    uint64_t budget = CD_MAX_DIR_TOTAL / 2048;  // sectors
    uint8_t s[2048];
    auto read = [&](uint64_t sector) {
        if (budget == 0) return false;
        budget--;
        return image_read(sector * g_cd.sector_size + g_cd.sector_header, s, 2048) == 2048;
    };
    for (const auto& [sector, dir] : table.dirs) {
        if (!table.used || !dir.named || walked.count(sector) || !read(sector) || !cd_begins_directory(s, sector))
            continue;
        CdArea area = cd_dir_area(sector, le32(s + 10), dir.path);
        uint32_t own = 1;
        CdSectorCheck check;
        while (own < area.count && read((uint64_t)sector + own) &&
               cd_sector_is_own(s, (uint64_t)sector + own, &w.file_data, &check))
            own++;
        area.count = own;
        g_cd_areas.list.push_back(std::move(area));
    }
    g_cd_areas.index();
}

// The first area of the image's own structures that a file's data lies on,
// or null; an empty file lies nowhere.
const CdArea* cd_entry_overlap(const VfsEntry& e) {
    if (e.size == 0) return nullptr;
    return g_cd_areas.on(e.offset, e.offset + cd_sectors(e.size));
}

void cd_clear() {
    g_cd_path.clear();
    g_cd_areas.clear();
    g_cd_damaged_dirs.clear();
    g_cd_disputed_dirs.clear();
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
        cd_log("CD image " + std::string(path) + ": an image cannot lie inside the mounted image");
        return 0;
    }
    VfsFile* img = vfs_open(path, "rb");
    if (!img) {
        cd_log("CD image " + std::string(path) + ": cannot be opened (" + vfs_open_error() + ")");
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
    std::string table_why;  // why its path table is not used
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
        walk.image_size = size;
        uint32_t root = le32(pvd + 156 + 2), length = le32(pvd + 156 + 10);
        if (!cd_walk_tree(walk, table, root, length, &table_why) && !walk.cut) reason = walk.error;
    }
    const std::string image = path;
    if (reason || walk.cut) {
        if (walk.cut)
            cd_log(vfs_cd_cut_text(walk.cut_at, path));
        else
            cd_log("CD image " + image + ": " + reason + (walk.out_of_memory ? "" : ". " + std::string(VFS_CD_ADVICE)));
        g_refused_cut = walk.cut;
        g_refused_at = walk.cut_at;
        cd_clear();
        return 0;
    }
    g_cd.mounted = 1;
    g_cd_path = path;
    cd_note_areas(std::move(fixed), walk, table);
    g_cd_damaged_dirs = std::move(walk.damaged);
    g_cd_disputed_dirs = std::move(walk.disputed);
    // An image cut short, or with a file whose entry places it past the end
    // or on the image's own structures, with damaged directory entries, with
    // directories too deep or a path table that does not match still mounts
    // (the other files can be read), but the log says so.
    if (!table_why.empty())
        cd_log("CD image " + image + ": its path table at sector " + std::to_string(table.sector) + " " + table_why +
               ". " + VFS_CD_ADVICE);
    // The first directories left out, then how many more are damaged and
    // how many over a limit.
    size_t more_damaged = 0, more_over = 0;
    for (size_t i = 0; i < g_cd_damaged_dirs.size(); i++) {
        if (i < CD_LOGGED)
            cd_log(vfs_cd_cut_text(g_cd_damaged_dirs[i], path));
        else
            (g_cd_damaged_dirs[i].over_limit() ? more_over : more_damaged)++;
    }
    if (more_damaged)
        cd_log("CD image " + image + ": " + std::to_string(more_damaged) + " more damaged directory entries");
    if (more_over)
        cd_log("CD image " + image + ": " + std::to_string(more_over) + " more directories over a limit are left out");
    const std::string levels = std::to_string(CD_MAX_DEPTH - 1) + " levels below the root";
    const size_t deep = std::min(walk.deep.size(), CD_LOGGED);
    for (size_t i = 0; i < deep; i++)
        cd_log("CD image " + image + ": the directory " + cd_dos_path(walk.deep[i]) +
               " is left out: it lies more than " + levels);
    if (walk.deep.size() > deep)
        cd_log("CD image " + image + ": " + std::to_string(walk.deep.size() - deep) + " more directories more than " +
               levels + " are left out");
    for (const CdWalk::Dots& d : walk.dots) {
        const std::string kind = d.folder ? "directory" : "file";
        cd_log("CD image " + image + ": the " + kind + " \"" + host_printable(d.id.data(), d.id.size(), HOST_TEXT_DOS) +
               "\" in " + cd_dos_path(d.dir) + " is left out" + (d.folder ? " with what it holds" : "") +
               ": DOS can name no " + kind + " whose name is only dots");
    }
    if (walk.more_dots)
        cd_log("CD image " + image + ": " + std::to_string(walk.more_dots) +
               " more files and directories whose names are only dots are left out");
    uint64_t end;
    if (const VfsEntry* e = cd_furthest(&end); e && size >= 0 && end > (uint64_t)size)
        cd_log(vfs_cd_cut_text(cd_entry_cut(*e, size), path));
    VfsCdCut misplaced;
    if (vfs_cd_misplaced_file([](const char*) { return true; }, &misplaced)) cd_log(vfs_cd_cut_text(misplaced, path));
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

namespace {

// The first of `dirs` whose path `take` accepts, while an image is mounted.
bool cd_first_dir(const std::vector<VfsCdCut>& dirs, bool (*take)(const char* path), VfsCdCut* out) {
    if (!g_cd.mounted) return false;
    for (const VfsCdCut& d : dirs)
        if (take(d.file.c_str())) {
            *out = d;
            return true;
        }
    return false;
}

}  // namespace

bool vfs_cd_damaged_dir(bool (*take)(const char* path), VfsCdCut* out) {
    return cd_first_dir(g_cd_damaged_dirs, take, out);
}

bool vfs_cd_disputed_dir(bool (*take)(const char* path), VfsCdCut* out) {
    return cd_first_dir(g_cd_disputed_dirs, take, out);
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

namespace {

// Why the directory entry `cut` is damaged, after "..., it gives the
// directory 2048 bytes from sector 30".
std::string cd_damage_text(const VfsCdCut& cut) {
    switch (cut.dir_fault) {
    case VfsCdCut::DIR_EMPTY: return ", but a directory holds at least the entries of itself and its parent";
    case VfsCdCut::DIR_SHORT: return ", but the directory's records take " + std::to_string(cut.records) + " bytes";
    default: break;
    }
    const std::string upto = ", up to byte " + std::to_string(cut.needs) + ", but ";
    switch (cut.dir_fault) {
    case VfsCdCut::DIR_NOT_A_DIRECTORY: return upto + "sector " + std::to_string(cut.sector) + " holds no directory";
    case VfsCdCut::DIR_NOT_RECORDS:
        return upto + "sector " + std::to_string(cut.at_sector) + " holds none of its records";
    case VfsCdCut::DIR_TABLE_ELSEWHERE:
        return upto + "its path table places the directory at sector " + std::to_string(cut.at_sector);
    default: break;
    }
    // What lies on the sectors the entry gives.
    const std::string first = std::to_string(cut.overlap_sector),
                      last = std::to_string(cut.overlap_sector + cut.overlap_sectors - 1),
                      sectors = cut.overlap_sectors == 1 ? "sector " + first + " holds "
                                                         : "sectors " + first + " to " + last + " hold ";
    switch (cut.overlap) {
    case VfsCdCut::NO_OVERLAP: return upto + "the image's volume ends at byte " + std::to_string(cut.volume_end);
    case VfsCdCut::SYSTEM_AREA: return upto + sectors + "the image's system area and volume descriptors";
    case VfsCdCut::PATH_TABLE: return upto + sectors + "its path table";
    case VfsCdCut::DIRECTORY_DATA: break;
    }
    return upto + sectors +
           (cut.overlap_dir.empty() ? "its root directory" : "the directory " + cd_dos_path(cut.overlap_dir));
}

// What breaks the rule of a directory's records in one of its sectors,
// after "... is damaged: ".
std::string cd_records_text(const VfsCdCut& cut) {
    const std::string at = "sector " + std::to_string(cut.at_sector) + " holds at byte " +
                           std::to_string(cut.at_byte) + " ",
                      record = at + "a record of " + std::to_string(cut.record_length) + " bytes ";
    switch (cut.record_fault) {
    case VfsCdCut::REC_SHORT:
        return at + "a record length of " + std::to_string(cut.record_length) + ", but a record takes at least " +
               std::to_string(CD_MIN_RECORD) + " bytes";
    case VfsCdCut::REC_PAST_SECTOR: return record + "that runs past the sector's end";
    case VfsCdCut::REC_NO_IDENTIFIER: return record + "without an identifier";
    case VfsCdCut::REC_IDENTIFIER_PAST:
        return record + "whose identifier of " + std::to_string(cut.identifier_length) + " bytes runs past its end";
    case VfsCdCut::REC_NO_NAME: return record + "whose identifier gives no name";
    case VfsCdCut::REC_NO_TIME: return record + "whose recording time is no time of day on a day of the year";
    case VfsCdCut::REC_SELF_OR_PARENT: return record + "that gives the directory itself or its parent once more";
    case VfsCdCut::REC_NOT_ZERO: break;
    }
    return at + "a byte " + std::to_string(cut.record_length) + " after its last record, where only zeros belong";
}

// The limit a directory takes the image over, after "..., but ".
std::string cd_limit_text(const VfsCdCut& cut) {
    if (cut.dir_fault == VfsCdCut::DIR_TOO_BIG)
        return "a directory may take at most " + std::to_string(CD_MAX_DIR >> 20) + " MiB";
    if (cut.dir_fault == VfsCdCut::DIR_OVER_TOTAL)
        return "with it the image's directories take more than " + std::to_string(CD_MAX_DIR_TOTAL >> 20) +
               " MiB in all";
    return "with its files the image holds more than " + std::to_string(CD_MAX_FILES) + " files";
}

}  // namespace

std::string vfs_cd_cut_text(const VfsCdCut& cut, const char* image) {
    const bool dir = cut.part == VfsCdCut::DIRECTORY;
    const bool named = !cut.file.empty();
    const std::string shown = cd_dos_path(cut.file), in = " in the CD image " + std::string(image),
                      gives = std::to_string(cut.length) + " bytes from sector " + std::to_string(cut.sector);
    if (cut.over_limit())  // no damage: the image holds more than it may
        return (named ? "the directory " + shown + in + " is over a limit and is left out"
                      : "the root directory" + in + " is over a limit") +
               ": its entry gives it " + gives + ", but " + cd_limit_text(cut);
    if (cut.dir_fault == VfsCdCut::DIR_RECORDS)  // the directory's own damage, not its entry's
        return (named ? "the directory " + shown : std::string("the root directory")) + in +
               " is damaged: " + cd_records_text(cut) + ". " + VFS_CD_ADVICE;
    std::string text;
    if (cut.cut_short()) {
        const std::string part = cut.part == VfsCdCut::DESCRIPTOR ? "its volume descriptor"
                                 : dir && !named                   ? "its root directory"
                                 : dir                             ? "the directory " + shown
                                 : !named                          ? "the file"
                                                                   : shown;
        text = "the CD image " + std::string(image) + " is cut short: it ends at byte " +
               std::to_string(cut.image_size) + ", but " + part + " needs bytes up to " + std::to_string(cut.needs);
    } else {
        const std::string entry = dir && !named ? "the entry of the root directory"
                                  : !named      ? "its directory entry"
                                                : "the directory entry of " + shown;
        text = entry + in + " is damaged: it gives the " + (dir ? "directory " : "file ") + gives +
               cd_damage_text(cut);
    }
    return text + ". " + VFS_CD_ADVICE;
}

int64_t vfs_cd_sectors() {
    if (!g_cd.mounted || !g_cd.image) return 0;
    return vfs_size(g_cd.image) / g_cd.sector_size;
}
