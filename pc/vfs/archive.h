// The file layer's archives as its parts share them: the flat file tables
// of the built-in pack (pack.cpp) and of the CD image (cd_image.cpp), which
// vfs.cpp opens, reads and lists.  Only the file layer includes this.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "pc/vfs/vfs.h"

namespace vfs_archive {

// One file of an archive's flat file table, or a folder of the CD image (so
// that a folder without files is a folder too).  The pack's folders exist
// only as path prefixes of their files.
struct VfsEntry {
    const char* path;  // upper case, "\" between components; pack: not NUL-terminated
    uint16_t path_length;
    uint16_t dos_time, dos_date;
    uint32_t offset;   // pack: data offset in the pack; CD: first sector
    uint32_t size;     // 0 for a folder
    uint32_t folder;   // 1 for a folder (CD only): it is listed and looked up, never opened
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


extern VfsArchive g_pack;  // "<built-in>"
extern VfsArchive g_cd;    // "<cd>"

constexpr size_t REL_MAX = 512;  // relative archive paths: at most 511 characters

inline char up(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }
inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Tells whether a path addresses a mounted archive and gives its relative
// path: upper case, "\" separators, no leading or trailing separators.  A
// path too long for the buffer sets *fits to false (nothing is then found).
VfsArchive* arc_rel(const char* path, char out[REL_MAX], bool* fits);

// Why the last vfs_read on this thread gave fewer bytes than the file holds:
// whole, however long the paths it names.
extern thread_local std::string g_read_error;

// The pack: the host file it was mapped from, for messages; unmounting it.
extern std::string g_pack_file;
void pack_reset();

// The CD image: the mounted image as given to vfs_mount_cd, for messages;
// reading a member; unmounting it.
extern std::string g_cd_path;
size_t cd_member_read(VfsFile* f, uint8_t* dst, size_t len);
void cd_reset();

}  // namespace vfs_archive
