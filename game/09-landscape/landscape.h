// Shared by the landscape routines: the map's shape and the calls into the
// random generator and the pixel routines, made as guest calls with the
// caller's own entry address as the return address.
#pragma once

#include "game/mxls.h"

namespace landscape {

constexpr u32 kMapWidth = 960;
constexpr u32 kMapHeight = 400;
constexpr u8 kEmpty = 128;
constexpr u8 kTopMark = 129;
constexpr u8 kBottomMark = 130;

// A draw of lo..hi from the world's generator (changes EAX and EDX).
inline i32 draw(u32 caller, i32 lo, i32 hi) {
    R.EAX = (u32)lo;
    R.EDX = (u32)hi;
    call(caller, mxls_418021);
    return (i32)R.EAX;
}

// The map byte at (x, y), 0 outside the map (changes EAX).
inline u32 get_pixel(u32 caller, i32 x, i32 y) {
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    call(caller, mxls_4186e9);
    return R.EAX;
}

// Puts BL at (x, y) when inside the map (changes EAX).
inline void put_pixel(u32 caller, i32 x, i32 y) {
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    call(caller, mxls_4186bc);
}

// The map byte of a pixel known to lie inside the map.
inline u8 map_byte(u32 x, u32 y) { return rd8(mxls::LandscapeMap + y * kMapWidth + x); }
inline void set_map_byte(u32 x, u32 y, u8 v) { wr8(mxls::LandscapeMap + y * kMapWidth + x, v); }

inline i32 surface(u32 x) { return (i32)rd32(mxls::SurfaceHeightTable + 4 * x); }
inline void set_surface(u32 x, i32 row) { wr32(mxls::SurfaceHeightTable + 4 * x, (u32)row); }

}  // namespace landscape
