// Level pictures for the level set-up's tests and fuzz target: the level
// picture's PCX file, and a stand-in, by its contract, for the game's
// decoder of level pictures (not yet translated).  No test framework here.
#pragma once

#include <string>
#include <vector>

#include "game/addresses.h"
#include "runtime/guest.h"
#include "tests/pcx_writer.h"

namespace level_test {

// Calls of the decoder stand-in.
inline int decodes = 0;

// mxls_406c1f: EAX = PCX in memory, EDX = 960 x 400 pixels, EBX = palette
// (4 bytes an entry), ECX = size -> EAX = 1 when decoded.  Accepts only
// manufacturer 10, version 5, 960 bytes a line and last row 399.
inline void decode_level_picture() {
    decodes++;
    const u32 src = R.EAX, dst = R.EDX, pal = R.EBX, size = R.ECX;
    R.ESP += 4;
    R.EAX = 0;
    if (size < 128 + 769 || rd8(src) != 10 || rd8(src + 1) != 5 || rd16(src + 0x42) != 960 || rd16(src + 10) != 399)
        return;
    std::vector<u8> pixels;
    u32 p = src + 128;
    const u32 end = src + size - 769;
    while (pixels.size() < 960u * 400 && p < end) {
        u8 b = rd8(p++);
        u32 run = 1;
        if ((b & 0xC0) == 0xC0) {
            run = b & 0x3F;
            if (p >= end) break;
            b = rd8(p++);
        }
        while (run-- && pixels.size() < 960u * 400) pixels.push_back(b);
    }
    pixels.resize(960u * 400, 0);
    guest_write_bytes(dst, pixels.data(), pixels.size());
    for (u32 i = 0; i < 256; i++) {
        for (u32 c = 0; c < 3; c++) wr8(pal + 4 * i + c, rd8(end + 1 + 3 * i + c) >> 2);
        wr8(pal + 4 * i + 3, 0);
    }
    R.EAX = 1;
}

// A level picture: 960 x 400 pixels at 8 bits with run-length coding and a
// palette whose byte i is i % 256; the header's bytes per line and last row
// may say otherwise.
inline std::string make_pcx(const std::vector<u8>& pixels, u16 bytes_per_line = 960, u16 last_row = 399) {
    std::vector<u8> palette(768);
    for (u32 i = 0; i < 768; i++) palette[i] = (u8)i;
    const std::vector<u8> f = pcx_file(bytes_per_line, last_row, pixels, palette, {960, 960});
    return std::string(f.begin(), f.end());
}

}  // namespace level_test
