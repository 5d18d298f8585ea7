// Fuzz target: mounting a built-in pack and listing, finding and reading its
// members.
#include <stdint.h>
#include <string.h>

#include <string>

#include "pc/vfs/vfs.h"

namespace {

void visit(const std::string& path, int depth, int& budget) {
    VfsDir* d = vfs_dir_open(path.c_str());
    if (!d) return;
    HostDirEntry e;
    while (budget > 0 && vfs_dir_next(d, &e)) {
        budget--;
        std::string child = path + "\\" + e.name;
        char name[64];
        vfs_find_name(path.c_str(), e.name, name, sizeof name);
        if (e.is_dir) {
            if (depth < 10) visit(child, depth + 1, budget);
            continue;
        }
        VfsFile* f = vfs_open(child.c_str(), "rb");
        if (!f) continue;
        uint8_t buf[512];
        vfs_read(f, buf, sizeof buf);
        vfs_seek(f, -7, 2);
        while (vfs_getc(f) >= 0) {
        }
        vfs_close(f);
    }
    vfs_dir_close(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vfs_reset();
    if (vfs_set_pack(data, size)) {
        int budget = 2000;
        visit("<built-in>", 0, budget);
        // An image inside the pack is walked too.
        vfs_mount_cd("<built-in>MOXEL.QDX");
    }
    vfs_reset();
    return 0;
}
