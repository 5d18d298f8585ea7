// The file layer: one file interface over host files and folders, the
// built-in pack (the game folder's contents in one read-only mapped file) and
// the game's ISO 9660 CD image.
//
// A path beginning with "<built-in>" names something inside the pack, one
// beginning with "<cd>" something inside the CD image (each only while that
// archive is mounted); any other path is a host path used unchanged.  The
// archives are read-only.  Nothing here is thread-safe: the game thread owns
// the file layer once it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"

// One open file: a host stream, a pack member or a CD member.
struct VfsFile {
    FILE* file;              // host file stream; null for an archive member
    const uint8_t* data;     // pack member: its first byte inside the mapped pack
    uint32_t is_cd;          // 1 for a member of the CD image
    uint32_t start_sector;   // CD member: first sector of its data
    uint64_t size;           // archive member: size in bytes
    uint64_t position;       // archive member: current read position
    uint32_t writing;        // host file: the last access was a write
};

// An open folder listing (host or archive).
struct VfsDir {
    uint32_t is_archive;
    HostDirList* host;
    HostDirEntry* entries;
    uint32_t count;
    uint32_t next;
};

// Host folders of the game files and of the user's files.  The game folder
// reads "<built-in>" when the game files come from the built-in pack; it is
// set only through vfs_set_game_dir.
const char* vfs_game_dir();
extern char vfs_user_dir[1024];

// Start-up: where the files come from.  Each returns 1 on success, 0 (with a
// log line naming the path and the reason) when refused.
int vfs_set_game_dir(const char* path);   // host folder, or "<built-in>"
int vfs_set_user_dir(const char* path);   // absolute host folder (below 1000 characters), created if missing
// The pack's memory must stay mapped for good; `file` is the host file it
// was mapped from, for messages.
int vfs_set_pack(const void* pack, size_t size, const char* file = "");
// Null when vfs_set_pack would take the pack, else why it is refused.
const char* vfs_check_pack(const void* pack, size_t size);
int vfs_have_pack();
// The CD image's directory tree decides what it holds, its directories (an
// empty one too) and files; its path table only tells apart two directory
// records that give one directory alike, and is left unused (and logged)
// when it does not match the tree.  Directories more than 8 levels below the
// root are left out and logged, and so is a directory that would take the
// image over a limit (8 MiB for one directory, 64 MiB for all, 262144
// files), named as over the limit.  Every sector of a directory holds its
// records one after the other, each whole inside the sector and named, then
// zeros: a directory whose first sector breaks that, or a later one after
// some of its records, is damaged and left out (the root's refuses the
// image); one whose length runs into sectors that hold none of its records
// has a damaged entry.  A file or directory named with dots only ("...":
// no DOS path can name it) is left out and logged.
int vfs_mount_cd(const char* path);       // host path or "<built-in>..." path
int vfs_have_cd();
int64_t vfs_cd_sectors();                 // image size in sectors, 0 without a CD

// A part of a CD image that cannot be read as its directory entry gives:
// its volume descriptor, a directory or a file that reaches past the image's
// end, a directory or a file whose entry places it on the image's own
// structures, a directory whose entry gives it no bytes or bytes that hold
// no directory, or a directory whose own records are damaged.  Past the
// end, either the image is cut short (it holds less than its volume
// descriptor gives the volume, and the part lies inside the volume) or the
// part's directory entry is damaged (it places the part past the end of the
// volume: a whole copy of the image would not hold it either).  A part on
// the image's structures has a damaged entry too: no ISO 9660 image keeps a
// file's data or a second directory there.
struct VfsCdCut {
    enum Part { DESCRIPTOR, DIRECTORY, FILE };
    // What lies on the sectors the entry gives: nothing of the image's own,
    // or its system area and volume descriptors, a path table or a
    // directory.
    enum Overlap { NO_OVERLAP, SYSTEM_AREA, PATH_TABLE, DIRECTORY_DATA };
    // A directory's entry that is damaged whatever lies there: it gives the
    // directory no bytes, bytes that do not begin with the directory's own
    // record (a file's entry marked as a directory, say), a length that runs
    // past its records into sectors that hold none (a file's data, also a
    // file's sector of zeros), or fewer bytes than the directory's records
    // take.  Or no damage but a directory that takes the image over a limit
    // (over_limit): more bytes than one directory may take, more than all
    // directories together may, more files than an image may hold.
    // DIR_TABLE_ELSEWHERE is no damage the walk finds but a directory that
    // the path table places elsewhere (vfs_cd_disputed_dir).  DIR_RECORDS
    // is the directory's own damage, not its entry's: its first sector
    // begins with its own record, but what follows its own record and its
    // parent's is not the directory's records and then zeros, or a later
    // sector holds some of its records and then breaks that rule
    // (record_fault).
    enum DirFault {
        DIR_PLACED,
        DIR_EMPTY,
        DIR_NOT_A_DIRECTORY,
        DIR_NOT_RECORDS,
        DIR_SHORT,
        DIR_TOO_BIG,
        DIR_OVER_TOTAL,
        DIR_TOO_MANY_FILES,
        DIR_TABLE_ELSEWHERE,
        DIR_RECORDS,
    };
    // What breaks the rule of a directory's records at a byte of one of its
    // sectors: a record length shorter than any record's, a record that runs
    // past the sector's end, one without an identifier, one whose identifier
    // runs past its end or gives no name, whose recording time is no time, a
    // record of the directory itself or its parent after those that begin
    // the directory, or a byte after the last record that is not zero.
    enum RecordFault {
        REC_SHORT,
        REC_PAST_SECTOR,
        REC_NO_IDENTIFIER,
        REC_IDENTIFIER_PAST,
        REC_NO_NAME,
        REC_NO_TIME,
        REC_SELF_OR_PARENT,
        REC_NOT_ZERO,
    };
    Part part = FILE;
    // A directory or file: its path in the image ("FMV\PLAY.EXE"); "" = the
    // root directory, or a file not named.
    std::string file;
    int64_t image_size = 0;   // bytes the image holds
    uint64_t volume_end = 0;  // bytes its volume descriptor gives the volume (0 before the descriptor is read)
    uint64_t needs = 0;       // the part needs the image's bytes up to here
    uint32_t sector = 0;      // a directory or file: the first sector its entry gives
    uint32_t length = 0;      // and the bytes
    Overlap overlap = NO_OVERLAP;
    uint32_t overlap_sector = 0;   // the first sector of what the file lies on
    uint32_t overlap_sectors = 0;  // and how many it takes
    std::string overlap_dir;       // DIRECTORY_DATA: that directory's path ("" = the root)
    DirFault dir_fault = DIR_PLACED;
    uint64_t records = 0;  // DIR_SHORT: the bytes the directory's records take
    // DIR_NOT_RECORDS: the first sector that holds none of the directory's
    // records; DIR_TABLE_ELSEWHERE: where the path table places it;
    // DIR_RECORDS: the sector that breaks the rule of its records.
    uint32_t at_sector = 0;
    // DIR_RECORDS: what is wrong, at which byte of that sector, and the
    // record's length and identifier length there (REC_NOT_ZERO: the byte).
    RecordFault record_fault = REC_SHORT;
    uint32_t at_byte = 0;
    uint32_t record_length = 0, identifier_length = 0;
    bool cut_short() const {
        return part == DESCRIPTOR || (overlap == NO_OVERLAP && dir_fault == DIR_PLACED &&
                                      (uint64_t)image_size < volume_end && needs <= volume_end);
    }
    // A directory over one of the limits of vfs_mount_cd: no damage, but
    // more than the image may hold.
    bool over_limit() const {
        return dir_fault == DIR_TOO_BIG || dir_fault == DIR_OVER_TOTAL || dir_fault == DIR_TOO_MANY_FILES;
    }
};
// What a player can do about a CD image that is damaged or cut short: the
// last sentence of every message that says so (without its full stop).
inline constexpr const char VFS_CD_ADVICE[] = "Make the image again from the CD";
// What the user is told about it, naming the image (as given) and the part
// ("D:\FMV\PLAY.EXE": the CD is drive D:), such as "the CD image ... is cut
// short: it ends at byte ..., but D:\FMV\PLAY.EXE needs bytes up to ..." or
// "the directory entry of D:\FMV\PLAY.EXE in the CD image ... is damaged:
// it gives the file ... bytes from sector ..., up to byte ..., but the
// image's volume ends at byte ..." (or "..., but sectors 0 to 17 hold the
// image's system area and volume descriptors", "..., but sector 40 holds no
// directory", "..., but sector 41 holds none of its records", "..., but the
// directory's records take 510 bytes"), then ". " and VFS_CD_ADVICE.  A
// directory damaged itself (DIR_RECORDS): "the directory D:\FMV in the CD
// image ... is damaged: sector 30 holds at byte 340 a record length of 20,
// but a record takes at least 34 bytes" ("the root directory in the CD
// image ..." for the root), then the advice.  A directory over a limit is
// no damage: "the directory D:\DOCS in the CD image ... is over a limit and
// is left out: its entry gives it ... bytes from sector ..., but a
// directory may take at most 8 MiB", without the advice.  Whole, however
// long the image's path; no full stop at the end.  Not escaped.
std::string vfs_cd_cut_text(const VfsCdCut& cut, const char* image);
// Whether the last vfs_mount_cd refused its image because the image ends
// before its volume descriptor or one of its directories, or because the
// entry of its root directory or the root directory itself is damaged: true
// and where.
bool vfs_cd_refused_cut(VfsCdCut* out);
// The file of the mounted image, among those `take` accepts (given its path
// in the image), that the image's end cuts first (of those that reach past
// the end, the one whose data starts first): true and where; false when
// every such file lies inside the image.
bool vfs_cd_cut_file(bool (*take)(const char* path), VfsCdCut* out);
// The file of the mounted image, among those `take` accepts, whose directory
// entry places its data on the image's own structures (the system area and
// volume descriptors, the path tables of its primary volume descriptor, its
// directories): of those, the one whose data starts first.  True and where;
// false when there is none.  An empty file may point anywhere, and files
// may share their data.
bool vfs_cd_misplaced_file(bool (*take)(const char* path), VfsCdCut* out);
// The first directory entry of the mounted image, in the order of the walk,
// among those whose path `take` accepts ("FMV"; "FMV\ARMUP.AVI" for a
// file's entry marked as a directory), that is damaged: it gives its
// directory no bytes, places it on the image's own structures or past the
// end of the volume, gives it bytes that hold no directory, a length that
// runs past its records (of a directory and the data it runs into, the
// directory whose records stop making sense, or that runs into a file's
// sector of zeros, is the damaged one), or fewer bytes than the directory's
// records take; or a directory damaged itself, whose first sector, or a
// later one after some of its records, breaks the rule of its records
// (VfsCdCut::DIR_RECORDS); or a directory over one
// of the limits of vfs_mount_cd (VfsCdCut::over_limit), left out too.  On
// the image's own structures: the system area, the descriptors, a path
// table, a directory that another record gives (the directory's ".."
// record, else the path table when it matches the directories, else the
// walk's order tells whose it is), or sectors that run into the start of
// another directory.  Such a directory was left out of the walk: the files
// below it are not in the image's listing.  True and the entry (part
// DIRECTORY); false when there is none.
bool vfs_cd_damaged_dir(bool (*take)(const char* path), VfsCdCut* out);
// The first directory of the mounted image, in the order of the walk, among
// those whose path `take` accepts, that its path table places elsewhere:
// the table holds together and places the root where the tree does, but
// does not match the tree, and gives the directory's path another first
// sector than the directory's entry does.  The tree still decides what is
// listed; whoever needs the directory can tell from what it holds whether
// the table is right, and then name the entry as damaged with the text of
// this part ("..., but sector 30 holds the directory D:\SETUP", from the
// table, or "..., but its path table places the directory at sector 31").
// True and the entry (part DIRECTORY); false when there is none.
bool vfs_cd_disputed_dir(bool (*take)(const char* path), VfsCdCut* out);

// Whether a path names something inside a mounted archive (the pack or the
// CD image).
bool vfs_in_archive(const char* path);
// A path as the user is shown it: a host path unchanged, an archive member
// as its path inside the archive and the host file that holds the archive,
// a member of the CD image as the programs know it on drive D:
// ("D:\FMV\LOGO1.AVI in the CD image /games/moxel/MOXEL.QDX").  Not escaped.
std::string vfs_shown_path(const char* path);

// Files.  Modes are those of fopen; archive members open only for reading.
// Host paths open only regular files: a folder, named pipe, socket or device
// is refused at once, without waiting.
VfsFile* vfs_open(const char* path, const char* mode);
// Why the last vfs_open on this thread failed, as a short text such as
// "not a regular file (a named pipe)" or the system's error text.
const char* vfs_open_error();
size_t vfs_read(VfsFile* f, void* buffer, size_t length);
// Why the last vfs_read on this thread gave fewer bytes than the file holds
// from its position, such as "the CD image ... is cut short: ..."; "" when
// it gave them all or no reason is known.
const char* vfs_read_error();
// Host files only.  Streams that may be written are unbuffered: the count is
// what reached the file (short when the disk is full, errno says why).
size_t vfs_write(VfsFile* f, const void* data, size_t length);
int64_t vfs_seek(VfsFile* f, int64_t offset, int whence);       // 0 set, 1 cur, else end
int64_t vfs_size(VfsFile* f);
int vfs_getc(VfsFile* f);
void vfs_close(VfsFile* f);

// Folders.
int vfs_is_dir(const char* path);
int vfs_find_name(const char* folder, const char* name, char* out, size_t size);
VfsDir* vfs_dir_open(const char* path);
int vfs_dir_next(VfsDir* dir, HostDirEntry* out);
void vfs_dir_close(VfsDir* dir);

// Test hook: called with the image offset and length of every read that a
// CD member makes from the image (null = none).
extern void (*g_vfs_cd_read_hook)(uint64_t offset, size_t length);

// Unmounts the pack and the CD image and clears both folders (tests and a
// fresh start).
void vfs_reset();
