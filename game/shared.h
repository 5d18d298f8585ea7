// Rules and checks that several translated subsystems of the game share.
// Translated files reach them through game/mxls.h.
#pragma once

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "runtime/guest.h"

// The game's see-through rule for 8-bit pixels: a byte with bit 7 set
// (80h-FFh) lets the pixel behind it show; 00h-7Fh is opaque.  The masks
// are four and two pixels that are all see-through.
constexpr u32 ALL_SEE_THROUGH = 0x80808080u;
constexpr u16 ALL_SEE_THROUGH2 = 0x8080u;

// Four pixels at once: each byte of front where it is opaque, else the
// byte of back at the same place.
inline u32 see_through4(u32 front, u32 back) {
    u32 holes = ((front >> 7) & 0x01010101u) * 0xFFu;
    return (front & ~holes) | (back & holes);
}

// The same for two pixels.
inline u16 see_through2(u16 front, u16 back) {
    u16 holes = (u16)(((front >> 7) & 0x0101u) * 0xFFu);
    return (u16)((front & ~holes) | (back & holes));
}

// What the layer compositors check before they build a row through host
// pointers instead of the memory rule: the guest bytes [begin, end) that one
// layer or the output of a row reaches, computed without 32-bit wrap-around.
struct RowSpan {
    i64 begin, end;
};

// True when every byte of the span is plain guest memory: no wrap-around,
// inside the 64 MB, outside the VGA window.
inline bool row_span_plain(RowSpan s) {
    return s.begin >= 0 && s.end <= (i64)GUEST_MEM_SIZE && guest_span_plain((u32)s.begin, (u64)(s.end - s.begin));
}

inline bool row_spans_overlap(RowSpan a, RowSpan b) { return a.begin < b.end && b.begin < a.end; }

// True when the next `ticks` poll points will only count down, running no
// other guest code: none of them starts at a budget of 1 or less.  A
// compositor whose poll points all stay quiet may do its steps in another
// order, as nothing can watch them in between.
inline bool polls_stay_quiet(u32 ticks) { return (i64)rt_poll_budget > (i64)ticks; }

// Choose the row kernels of the four-pixel and the scaled compositor, for
// tests that hold them against each other: 0 the plain one (byte by byte),
// 1 SSE4.1, 2 AVX2, 3 (the scaled one only) AVX-512 with byte permutes,
// -1 the processor's best.  False when the processor cannot run the one
// asked for; nothing changes then.
bool four_pixel_use_kernel(int kernel);
bool scaled_use_kernel(int kernel);

// How far the game's loaders may write: the room from a guest address to the
// end of the buffer that holds it (a block of the run-time library's heap,
// one of the game's fixed load buffers, or else the rest of guest memory).
// The loaders take their sizes from the files they read; these bounds keep
// a damaged or oversized file inside the buffer its caller gave.
u32 hw_buffer_room(u32 address);

// The length of the packed image that the file loader has just read into
// its scratch buffer, for the unpacker it calls next; 0 when the unpacker is
// called on an image of unknown length (it then reads no further than the
// end of the image's buffer).
extern u32 hw_packed_length;

// The length of the picture file that a PCX decoder hands to its pixel
// decoder; 0 when the length is not known (the pixel decoder called on its
// own, or a picture of length 0): it then reads no further than the end of
// the image's buffer.
extern u32 hw_pcx_length;

// The landscape map's shape and values, and guest calls into the world's
// random draw and the map's pixel routines, made with the caller's own
// entry address as the return address.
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

// The unit-aware pixel rule of the collision queries: a pixel is blocked
// when its map byte is not empty or when a unit whose bit is set in the
// obstacle mask covers its cell of the occupancy mask.
namespace landscape {

constexpr u32 kMaskBytes = 480 * 200 * 2;

// The occupancy word of a pixel known to lie inside the map.
inline u16 mask_word(u32 x, u32 y) { return rd16(mxls::UnitOccupancyMask + (y >> 1) * 960 + (x >> 1) * 2); }

// A probe word addressed by the caller's own arithmetic: a word outside the
// occupancy mask (above the top row, below the bottom row) holds no unit.
inline u16 mask_word_at(u32 address) {
    return address - mxls::UnitOccupancyMask <= kMaskBytes - 2 ? rd16(address) : 0;
}

// Only pixels of the map from row 1 down are tested; every other pixel,
// off the sides, at row 0 and above or from row 400 down, is free.
inline bool tested(i32 x, i32 y) { return (u32)x < kMapWidth && y >= 1 && y < (i32)kMapHeight; }

// A tested pixel against the map and the units of `obstacles`.
inline bool blocked_by(u32 x, u32 y, u16 obstacles) {
    return map_byte(x, y) != kEmpty || (mask_word(x, y) & obstacles) != 0;
}

// Any pixel against the map and the units of the obstacle mask.
inline bool blocked(i32 x, i32 y) {
    return tested(x, y) && blocked_by((u32)x, (u32)y, rd16(mxls::obstacle_mask));
}

}  // namespace landscape

// The unit records: where unit u's record lies, and its 32-bit fields.
namespace units {

inline u32 unit(u32 u) { return mxls::UnitRecord + mxls::UnitRecord_size * u; }
inline i32 field(u32 u, u32 offset) { return (i32)rd32(unit(u) + offset); }
inline void set_field(u32 u, u32 offset, i32 v) { wr32(unit(u) + offset, (u32)v); }

}  // namespace units

// The serial rings of the link: 1024 bytes each, indices 0-3FFh, empty when
// the write index equals the read index.  A write that meets the read index
// drops the oldest unread byte (the read index moves on), so a writer never
// waits; returns true when a byte was dropped.  Indices are masked on every
// use.
inline bool serial_ring_put(u32 ring, u32 write_index, u32 read_index, u8 value) {
    u32 w = rd32(write_index) & 0x3FFu;
    wr8(ring + w, value);
    w = (w + 1) & 0x3FFu;
    wr32(write_index, w);
    if (w != (rd32(read_index) & 0x3FFu)) return false;
    wr32(read_index, (w + 1) & 0x3FFu);
    return true;
}
