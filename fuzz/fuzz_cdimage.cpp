// Fuzz target: mounting an ISO 9660 image (cooked or raw sectors) and walking,
// listing and reading everything it holds.  The image is handed to the file
// layer as a member of an in-memory pack, or with flag bit 2 as a user's
// MOXEL.QDX, a host file in the target's scratch folder.
//
// Input: one flag byte, then image bytes.  Flag bit 1 set: the bytes are the
// whole image.  Otherwise they are the image from sector 16 (the volume
// descriptor) on, after 16 empty sectors; with bit 0 set they are 2048-byte
// sectors that are wrapped into raw 2352-byte sectors.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/one_member_pack.h"
#include "fuzz/scratch_folder.h"
#include "fuzz/vfs_walk.h"
#include "pc/vfs/vfs.h"

namespace {

void put_le(std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; i++) v.push_back((uint8_t)(x >> (8 * i)));
}


std::vector<uint8_t> make_image(const uint8_t* data, size_t size) {
    std::vector<uint8_t> img;
    if (size == 0) return img;
    uint8_t flags = data[0];
    data++;
    size--;
    if (flags & 2) return std::vector<uint8_t>(data, data + size);
    bool raw = flags & 1;
    size_t sectors = 16 + (size + 2047) / 2048;
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    for (size_t s = 0; s < sectors; s++) {
        if (raw) {
            img.insert(img.end(), sync, sync + 12);
            put_le(img, (uint32_t)s, 3);
            img.push_back(1);
        }
        size_t at = img.size();
        img.resize(at + 2048, 0);
        if (s >= 16) {
            size_t from = (s - 16) * 2048;
            size_t n = size - from < 2048 ? size - from : 2048;
            memcpy(img.data() + at, data + from, n);
        }
        if (raw) img.resize(img.size() + 288, 0);
    }
    return img;
}

// Mounts the image and walks it.
void walk(const char* image_path) {
    if (vfs_mount_cd(image_path)) {
        vfs_cd_sectors();
        int budget = 2000;
        vfs_walk("<cd>", 0, budget);
        vfs_is_dir("<cd>A\\B");
    }
}

// The image as a host file, the way a user's MOXEL.QDX is mounted.
void walk_host_file(const std::vector<uint8_t>& image) {
    static const std::string path = fuzzscratch::make("cdimage") + "/MOXEL.QDX";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (!image.empty()) fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    vfs_reset();
    walk(path.c_str());
    vfs_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = make_image(data, size);
    if (size && (data[0] & 4)) {
        walk_host_file(image);
        return 0;
    }
    data = image.data();
    size = image.size();
    static std::vector<uint8_t> pack;
    one_member_pack(pack, "MOXEL.QDX", data, size);

    vfs_reset();
    if (!vfs_set_pack(pack.data(), pack.size())) __builtin_trap();
    walk("<built-in>MOXEL.QDX");
    vfs_reset();
    return 0;
}
