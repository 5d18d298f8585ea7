// Fuzz target: mounting a built-in pack and listing, finding and reading its
// members.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/vfs_walk.h"
#include "pc/vfs/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vfs_reset();
    if (vfs_set_pack(data, size)) {
        int budget = 2000;
        vfs_walk("<built-in>", 0, budget);
        // An image inside the pack is walked too.
        vfs_mount_cd("<built-in>MOXEL.QDX");
    }
    vfs_reset();
    return 0;
}
