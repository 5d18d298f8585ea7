// Shared by the file-layer fuzz targets: walks a mounted folder tree, lists,
// finds and reads every member with a few seeks.
#pragma once

#include <stdint.h>

#include <string>

#include "pc/vfs/vfs.h"

inline void vfs_walk(const std::string& path, int depth, int& budget) {
    VfsDir* d = vfs_dir_open(path.c_str());
    if (!d) return;
    HostDirEntry e;
    while (budget > 0 && vfs_dir_next(d, &e)) {
        budget--;
        std::string child = path + "\\" + e.name;
        char name[64];
        vfs_find_name(path.c_str(), e.name, name, sizeof name);
        if (e.is_dir) {
            if (depth < 10) vfs_walk(child, depth + 1, budget);
            continue;
        }
        VfsFile* f = vfs_open(child.c_str(), "rb");
        if (!f) continue;
        uint8_t buf[5000];
        vfs_read(f, buf, sizeof buf);
        vfs_seek(f, 2000, 0);
        vfs_read(f, buf, sizeof buf);
        vfs_seek(f, -7, 2);
        while (vfs_getc(f) >= 0) {
        }
        vfs_close(f);
    }
    vfs_dir_close(d);
}
