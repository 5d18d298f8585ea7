// What the CD-audio player needs from the file layer and the launcher until
// they are built: the file layer's calls on host paths and the game folder.
#pragma once

#include <cstddef>

#include "runtime/guest.h"

#if __has_include("pc/vfs/vfs.h")
#include "pc/vfs/vfs.h"
#else
struct VfsFile;
VfsFile* vfs_open(const char* path, const char* mode);
size_t vfs_read(VfsFile* file, void* buffer, size_t length);
i64 vfs_size(VfsFile* file);
void vfs_close(VfsFile* file);
int vfs_find_name(const char* folder, const char* name, char* out, size_t size);
i64 vfs_cd_sectors();
#endif

// Host folder of the game files (set by the launcher).
extern char rt_game_dir[1024];
