// The built-in pack: the game folder's contents in one read-only file, mapped
// for good, whose table names each file's data inside it.
#include <stdlib.h>
#include <string.h>

#include "pc/vfs/archive.h"
#include "runtime/guest.h"

namespace vfs_archive {

VfsArchive g_pack = {"<built-in>", nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
std::string g_pack_file;

void pack_reset() {
    free(g_pack.entries);
    g_pack = {"<built-in>", nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
    g_pack_file.clear();
}

}  // namespace vfs_archive

using namespace vfs_archive;

namespace {

// Reads the pack's file table.  Null with the table (when wanted), or the
// reason the pack is refused.
const char* pack_table(const uint8_t* p, size_t size, VfsEntry** out, uint32_t* out_count) {
    static char why[160];
    if (!p) return "no pack";
    if (size < 12) return "shorter than its header";
    if (memcmp(p, "MXLPAK01", 8) != 0) return "wrong magic";
    uint32_t count = le32(p + 8);
    // Every entry takes at least 14 bytes: refuse a count the file cannot hold
    // before allocating anything for it.
    if ((uint64_t)count * 14 > size - 12) {
        snprintf(why, sizeof why, "%u entries cannot fit in %zu bytes", count, size);
        return why;
    }
    VfsEntry* table = out ? (VfsEntry*)calloc(count ? count : 1, sizeof(VfsEntry)) : nullptr;
    if (out && !table) {
        snprintf(why, sizeof why, "out of memory for %u entries", count);
        return why;
    }
    size_t off = 12;
    for (uint32_t i = 0; i < count; i++) {
        uint16_t n = size - off < 2 ? 0 : le16(p + off);
        if (size - off < 2 || (uint64_t)off + 2 + n + 12 > size) {
            snprintf(why, sizeof why, "entry %u is cut off", i);
            free(table);
            return why;
        }
        const uint8_t* e = p + off + 2 + n;
        uint32_t data = le32(e), length = le32(e + 4), stamp = le32(e + 8);
        if ((uint64_t)data + length > size) {
            snprintf(why, sizeof why, "the data of %.*s lies outside the pack", (int)(n < 80 ? n : 80),
                     (const char*)p + off + 2);
            free(table);
            return why;
        }
        if (table) table[i] = {(const char*)p + off + 2, n, (uint16_t)stamp, (uint16_t)(stamp >> 16), data, length, 0};
        off += 2 + (size_t)n + 12;
    }
    if (out) {
        *out = table;
        *out_count = count;
    }
    return nullptr;
}

}  // namespace

const char* vfs_check_pack(const void* pack, size_t size) { return pack_table((const uint8_t*)pack, size, nullptr, nullptr); }

int vfs_set_pack(const void* pack, size_t size, const char* file) {
    VfsEntry* table = nullptr;
    uint32_t count = 0;
    if (const char* why = pack_table((const uint8_t*)pack, size, &table, &count)) {
        rt_log("built-in pack: %s", why);
        return 0;
    }
    free(g_pack.entries);
    g_pack.entries = table;
    g_pack.count = g_pack.capacity = count;
    g_pack.base = (const uint8_t*)pack;
    g_pack.mounted = 1;
    g_pack_file = file ? file : "";
    return 1;
}

int vfs_have_pack() { return g_pack.mounted ? 1 : 0; }
