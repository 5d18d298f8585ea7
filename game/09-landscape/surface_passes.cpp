// The passes that turn the outline into textured ground.  Going down a
// column, every outline pixel alternately enters and leaves the land (the
// even-odd rule): the marks pass writes 129 where a column enters land and
// 130 where it leaves it and records the top of the land of every column;
// the soil fill textures the inside; the two band passes lay the edge strips
// under every upper and every lower edge.  Textures are read with a row
// pitch of 320 bytes and copied unchanged, 128 included, so a strip can give
// an edge a ragged outline and the soil can hold holes.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kPitch = 320;

}  // namespace

// Surface marks.  The first, third, ... solid pixels of a column (from the
// top) become 129 and the others 130; the surface height of the column is
// the row of its first 129 in rows 1..399, or 0 when there is none.
// Changes EAX only.
void mxls_418496() {
    for (u32 x = 0; x < kMapWidth; x++) {
        poll_tick();
        set_surface(x, 0);
        u32 parity = 0;
        for (u32 y = 0; y < kMapHeight; y++) {
            poll_tick();
            if (map_byte(x, y) == kEmpty) continue;
            parity ^= 1;
            if (parity) {
                set_map_byte(x, y, kTopMark);
                if (surface(x) == 0) set_surface(x, (i32)y);
            } else {
                set_map_byte(x, y, kBottomMark);
            }
        }
    }
    R.EAX = kMapWidth;
    RET();
}

// Soil fill: EAX = the soil texture (128 x 128, repeated and anchored to the
// map).  Below every top mark, down to the next bottom mark or the last row,
// each pixel takes texture pixel (x mod 128, y mod 128); the marks stay.
// Changes EAX only (EDX is kept for the top band that follows).
void mxls_418517() {
    const u32 texture = R.EAX;
    for (u32 x = 0; x < kMapWidth; x++) {
        poll_tick();
        u32 y = 0;
        while (y < kMapHeight) {
            poll_tick();
            if (map_byte(x, y) != kTopMark) {
                y++;
                continue;
            }
            y++;
            while (y < kMapHeight && map_byte(x, y) != kBottomMark) {
                poll_tick();
                set_map_byte(x, y, rd8(texture + (y % 128) * kPitch + x % 128));
                y++;
            }
            y++;  // past the bottom mark
        }
    }
    R.EAX = kMapWidth;
    RET();
}

// Top-edge band: EAX = the 32 x 8 strip, EDX = the mark that starts a band.
// From every such mark down, up to 8 rows take strip column x mod 32, row k,
// stopping before a bottom mark and at the last row.  The scan goes on at the
// row after the one where the band stopped, so the row right after a full
// band is not looked at.  Changes EAX and EDX.
void mxls_418598() {
    const u32 strip = R.EAX;
    const u8 mark = lo8(R.EDX);
    for (u32 x = 0; x < kMapWidth; x++) {
        poll_tick();
        const u32 s = x % 32;
        u32 y = 0;
        while (y < kMapHeight) {
            poll_tick();
            if (map_byte(x, y) != mark) {
                y++;
                continue;
            }
            for (u32 k = 0; k < 8; k++, y++) {
                poll_tick();
                if (y >= kMapHeight || map_byte(x, y) == kBottomMark) break;
                set_map_byte(x, y, rd8(strip + k * kPitch + s));
            }
            y++;
        }
    }
    R.EAX = kMapWidth;
    R.EDX = 0;
    RET();
}

// Bottom-edge band: EAX = the 32 x 8 strip, EDX = the mark that starts a
// band.  From every such mark, 8 rows (fewer at the bottom) take the strip
// whatever they hold; the scan goes on 9 rows below the mark.  Changes EAX
// and EDX.
void mxls_41862b() {
    const u32 strip = R.EAX;
    const u8 mark = lo8(R.EDX);
    for (u32 x = 0; x < kMapWidth; x++) {
        poll_tick();
        const u32 s = x % 32;
        u32 y = 0;
        while (y < kMapHeight) {
            poll_tick();
            if (map_byte(x, y) != mark) {
                y++;
                continue;
            }
            for (u32 k = 0; k < 8 && y + k < kMapHeight; k++) {
                poll_tick();
                set_map_byte(x, y + k, rd8(strip + k * kPitch + s));
            }
            y += 9;
        }
    }
    R.EAX = kMapWidth;
    R.EDX = 0;
    RET();
}
