// Shared by the fuzz targets that hand their input to the file layer as a
// member of an in-memory pack: the pack of that one member.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

// Writes into `pack` the "MXLPAK01" pack of one member `name` holding the
// bytes given: the magic, a count of 1, the member's entry (its name's
// length and name, the offset and size of its data, stamp 0), the data.
// The pack is sized once and filled in place.
inline void one_member_pack(std::vector<uint8_t>& pack, const char* name, const uint8_t* data, size_t size) {
    const uint32_t n = (uint32_t)strlen(name);
    const uint32_t data_at = 8 + 4 + 2 + n + 12;
    pack.assign(data_at + size, 0);
    uint8_t* p = pack.data();
    auto put_le = [&p](uint32_t x, int bytes) {
        for (int i = 0; i < bytes; i++) *p++ = (uint8_t)(x >> (8 * i));
    };
    memcpy(p, "MXLPAK01", 8);
    p += 8;
    put_le(1, 4);
    put_le(n, 2);
    memcpy(p, name, n);
    p += n;
    put_le(data_at, 4);
    put_le((uint32_t)size, 4);
    put_le(0, 4);
    if (size) memcpy(p, data, size);
}
