// The game's see-through rule for 8-bit pixels: a byte with bit 7 set
// (80h-FFh) lets the pixel behind it show; 00h-7Fh is opaque.
#pragma once

#include "runtime/guest.h"

// Four pixels at once: each byte of front where it is opaque, else the
// byte of back at the same place.
inline u32 see_through4(u32 front, u32 back) {
    u32 holes = ((front >> 7) & 0x01010101u) * 0xFFu;
    return (front & ~holes) | (back & holes);
}
