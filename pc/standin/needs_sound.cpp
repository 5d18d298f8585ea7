// Stand-ins for the file layer (host paths only, no pack, no CD image) and
// the launcher's game folder, used by the CD-audio player until the real ones
// exist.  Weak, so that the real definitions win when they land.
#include "pc/standin/needs_sound.h"

#include <stdio.h>

#include "host/host.h"

__attribute__((weak)) char rt_game_dir[1024];

#if !__has_include("pc/vfs/vfs.h")
struct VfsFile {
    FILE* f;
};

__attribute__((weak)) VfsFile* vfs_open(const char* path, const char* mode) {
    FILE* f = fopen(path, mode);
    if (!f) return nullptr;
    return new VfsFile{f};
}

__attribute__((weak)) size_t vfs_read(VfsFile* file, void* buffer, size_t length) {
    return fread(buffer, 1, length, file->f);
}

__attribute__((weak)) i64 vfs_size(VfsFile* file) {
    long pos = ftell(file->f);
    fseek(file->f, 0, SEEK_END);
    long end = ftell(file->f);
    fseek(file->f, pos, SEEK_SET);
    return end;
}

__attribute__((weak)) void vfs_close(VfsFile* file) {
    if (!file) return;
    fclose(file->f);
    delete file;
}

__attribute__((weak)) int vfs_find_name(const char* folder, const char* name, char* out, size_t size) {
    return host_find_name(folder, name, out, size) ? 1 : 0;
}

__attribute__((weak)) i64 vfs_cd_sectors() { return 0; }
#endif
