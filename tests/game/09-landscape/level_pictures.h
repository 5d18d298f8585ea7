// Level pictures for the level set-up's tests and fuzz target: a PCX
// writer, and a stand-in, by its contract, for the game's decoder of level
// pictures (not yet translated).  No test framework here.
#pragma once

#include <string>
#include <vector>

#include "game/addresses.h"
#include "runtime/guest.h"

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

// A PCX file of 960 x 400 at 8 bits with run-length coding and a palette.
inline std::string make_pcx(const std::vector<u8>& pixels, u16 bytes_per_line = 960, u16 last_row = 399) {
    std::string f(128, '\0');
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = (char)(959 & 0xFF);
    f[9] = (char)(959 >> 8);
    f[10] = (char)(last_row & 0xFF);
    f[11] = (char)(last_row >> 8);
    f[0x41] = 1;
    f[0x42] = (char)(bytes_per_line & 0xFF);
    f[0x43] = (char)(bytes_per_line >> 8);
    for (u32 y = 0; y < 400; y++) {
        u32 x = 0;
        while (x < 960) {
            u8 v = pixels[y * 960 + x];
            u32 run = 1;
            while (x + run < 960 && run < 63 && pixels[y * 960 + x + run] == v) run++;
            if (run > 1 || (v & 0xC0) == 0xC0) f += (char)(0xC0 | run);
            f += (char)v;
            x += run;
        }
    }
    f += '\x0C';
    for (u32 i = 0; i < 768; i++) f += (char)(i % 256);
    return f;
}

}  // namespace level_test
