// The fast block routines of coding types 1 and 2: a whole frame of 8 x 8
// blocks in pictures of 320-byte rows, the quadtree of every block written
// out for its fixed edges 8, 4 and 2, the bit reader in native variables.
//
// Within a block: quadrants at +0, +4, +1280, +1284, their 2 x 2 squares at
// +0, +2, +640, +642.  A split 2 x 2 square is four pixel bytes, top row
// first.  Type 1: a square's bit 0 is a fill with the next byte.  Type 2:
// an unsplit square's second bit chooses a fill (1) or leaves it as the
// buffer holds it (0).
//
// Both routines keep every register.  EAX = the grid's top-left pixel,
// EDX = block columns, EBX = block rows; nothing is decoded for a count of
// 0 or less.  The bit reader is taken from stream_pos, bit_shift and
// current_bit at entry and stored back once at the end.
#include <emmintrin.h>

#include "player/play.h"

namespace {


template <class Px, class In>
CODEC_INLINE void raw_square(Px px, In& in, u32 a) {
    u32 pixels = in.dword();  // the top row's two, then the bottom row's
    px.put16(a, (u16)pixels);
    px.put16(a + 320, (u16)(pixels >> 16));
}

template <class Px, class In>
CODEC_INLINE void type1_square(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<2>(a, in.byte());
    raw_square(px, in, a);
}

// A split type-1 quadrant whose four squares are all raw, on host pixels
// with the stream known to lie in plain memory: its four square bits are
// looked at in one go and its 16 data bytes read without taking bit by bit.
// The bit register holds n bits (the current one included) before the n-th
// taken loads the next bit byte; when n <= 4 that byte lies in front of the
// data of square n - 1 and gives the remaining square bits.  Every case of n
// is its own branch, so that no stream address waits on the bits.  False
// (nothing read or written) when a square is a fill.
//
// The quadrant's four raw squares from their data at d (the squares from
// `gap` on one byte further, behind the bit byte), as four rows of 4.
CODEC_INLINE void store_raw_quadrant(HostPixels px, u32 a, const u8* d, u32 gap) {
    u32 s0 = load32(d + (gap <= 0)), s1 = load32(d + 4 + (gap <= 1));
    u32 s2 = load32(d + 8 + (gap <= 2)), s3 = load32(d + 12 + (gap <= 3));
    px.put32(a, (s0 & 0xFFFF) | s1 << 16);
    px.put32(a + 320, s0 >> 16 | (s1 & 0xFFFF0000));
    px.put32(a + 640, (s2 & 0xFFFF) | s3 << 16);
    px.put32(a + 960, s2 >> 16 | (s3 & 0xFFFF0000));
}

template <u32 N, class In>
CODEC_INLINE bool type1_raw_quadrant_refilled(HostPixels px, In& in, u32 a) {
    const u8* d = in.in.p;
    u32 next = d[4 * N - 4];
    // The register's N bits and the next bit byte's first 4 - N all set.
    if (in.reg < ~0u << (32 - N) || next < (0xFFu << (4 + N) & 0xFF)) return false;
    store_raw_quadrant(px, a, d, N - 1);
    in.in.p += 17;
    in.reg = In::loaded(next) << (4 - N);
    return true;
}

template <class In>
CODEC_INLINE bool type1_raw_quadrant(HostPixels px, In& in, u32 a) {
    u32 reg = in.reg;
    if (reg & 0x07FFFFFF) {  // n >= 5: no bit byte among the squares
        if (reg < 0xF0000000u) return false;
        store_raw_quadrant(px, a, in.in.p, 4);
        in.in.p += 16;
        in.reg = reg << 4;
        return true;
    }
    switch (31 - __builtin_ctz(reg | 0x80000000u)) {
    case 1: return type1_raw_quadrant_refilled<1>(px, in, a);
    case 2: return type1_raw_quadrant_refilled<2>(px, in, a);
    case 3: return type1_raw_quadrant_refilled<3>(px, in, a);
    case 4: return type1_raw_quadrant_refilled<4>(px, in, a);
    default: return false;
    }
}

template <class Px, class In>
CODEC_INLINE void type1_quadrant(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<4>(a, in.byte());
    if constexpr (std::is_same_v<Px, HostPixels> && !In::kChecks) {
        if (type1_raw_quadrant(px, in, a)) return;
    }
    type1_square(px, in, a);
    type1_square(px, in, a + 2);
    type1_square(px, in, a + 640);
    type1_square(px, in, a + 642);
}

template <class Px, class In>
CODEC_INLINE void type1_block(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<8>(a, in.byte());
    type1_quadrant(px, in, a);
    type1_quadrant(px, in, a + 4);
    type1_quadrant(px, in, a + 1280);
    type1_quadrant(px, in, a + 1284);
}

// Type 2: an unsplit square's fill bit.
template <int E, class Px, class In>
CODEC_INLINE void type2_leaf(Px px, In& in, u32 a) {
    if (in.bit()) px.template fill<E>(a, in.byte());
}

template <class Px, class In>
CODEC_INLINE void type2_square(Px px, In& in, u32 a) {
    if (in.bit()) return raw_square(px, in, a);
    type2_leaf<2>(px, in, a);
}

template <class Px, class In>
CODEC_INLINE void type2_quadrant(Px px, In& in, u32 a) {
    if (!in.bit()) return type2_leaf<4>(px, in, a);
    type2_square(px, in, a);
    type2_square(px, in, a + 2);
    type2_square(px, in, a + 640);
    type2_square(px, in, a + 642);
}

template <class Px, class In>
CODEC_INLINE void type2_block(Px px, In& in, u32 a) {
    if (!in.bit()) return type2_leaf<8>(px, in, a);
    type2_quadrant(px, in, a);
    type2_quadrant(px, in, a + 4);
    type2_quadrant(px, in, a + 1280);
    type2_quadrant(px, in, a + 1284);
}

// Two whole-block fills side by side on host pixels, as rows of 16: the
// left block's colour in the low byte of `colours`.
CODEC_INLINE void whole_pair(HostPixels px, u32 a, u16 colours) {
    __m128i c = _mm_cvtsi32_si128(colours);
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);
    c = _mm_unpacklo_epi32(c, c);
#pragma GCC unroll 8
    for (int r = 0; r < 8; r++) _mm_storeu_si128((__m128i*)(px.m + a + r * BLOCK_ROW_BYTES), c);
}

// The grid walk of both routines: block rows from the top, blocks from the
// left, 8 bytes from block to block and 2560 from block row to block row.
template <class Px, class In, class Block>
CODEC_INLINE void walk_blocks(Px px, In& reader, u32 grid, i32 columns, i32 rows, Block block) {
    In in = reader;
    for (i32 r = rows; r > 0; r--) {
        poll_tick();
        if constexpr (std::is_same_v<Px, HostPixels>) {
            // Counted by the block's place (a plain grid lies below 64 MB):
            // a count kept in memory would chain the blocks one to the next
            // through its store and load.
            const u32 end = grid + 8 * (u32)columns;
            for (u32 a = grid; a != end; a += 8) {
                if constexpr (Block::kWholeFill) {
                    // The common blocks first: two fills of whole blocks side
                    // by side (bits 00) stored as rows of 16.  Their colour
                    // bytes follow one another unless the bit byte runs out
                    // on one of the two bits: then the next bit byte lies in
                    // front of the colour of the block whose bit used it up.
                    if (a + 8 != end && in.in.room(3)) {
                        const u8* d = in.in.p;
                        u32 reg = in.reg;
                        if ((reg & 0xDFFFFFFF) - 1 < 0x1FFFFFFF) [[likely]] {
                            in.reg = reg << 2;
                            in.in.p += 2;
                            whole_pair(px, a, load16(d));
                            a += 8;
                            continue;
                        }
                        if (reg == 0x20000000) {  // the second bit uses it up
                            in.reg = In::loaded(d[1]);
                            in.in.p += 3;
                            whole_pair(px, a, (u16)(d[0] | d[2] << 8));
                            a += 8;
                            continue;
                        }
                        if (reg == 0x40000000 && d[0] < 0x80) {  // the first bit uses it up
                            in.reg = In::loaded(d[0]) << 1;
                            in.in.p += 3;
                            whole_pair(px, a, load16(d + 1));
                            a += 8;
                            continue;
                        }
                    }
                }
                decode_block(px, in, block, a);
            }
        } else {
            u32 a = grid;
            for (i32 c = columns; c > 0; c--) {
                decode_block(px, in, block, a);
                a += 8;
            }
        }
        grid += 2560;
    }
    reader = in;
}

// This file is compiled without induction variable optimisation (see the
// build file): it would step each of a block's store addresses as a
// variable of its own from block to block, more than the registers hold.
template <class In, class Block>
void decode_grid(In& in, u32 grid, i32 columns, i32 rows, Block block) {
    if (columns <= 0 || rows <= 0) return;
    if (block_grid_plain(grid, columns, rows)) walk_blocks(HostPixels{M}, in, grid, columns, rows, block);
    else walk_blocks(GuestPixels{}, in, grid, columns, rows, block);
}

struct Type1Block {
    static constexpr bool kWholeFill = true;  // a block bit 0 is a fill with the next byte
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, u32 a) const { type1_block(px, in, a); }
};
struct Type2Block {
    static constexpr bool kWholeFill = false;
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, u32 a) const { type2_block(px, in, a); }
};

template <class In>
void store_bits(const In& in) {
    wr8(play::bit_shift, in.al());
    wr8(play::current_bit, in.carry());
    wr32(play::stream_pos, in.in.pos());
}

}  // namespace

// Coding type 1: every square of the tree a fill or a split.
void play_403e30() {
    pushad();
    // The bit byte is refilled with ADC AL,AL.
    auto in = carry_bit_reader<true>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid(in, R.EAX, (i32)R.EDX, (i32)R.EBX, Type1Block{});
    store_bits(in);
    popad();
    R.CF = in.carry();
    RET();
}

// Coding type 2: every square of the tree a fill, a kept square or a split.
void play_40457f() {
    pushad();
    R.DF = 0;
    // The bit byte is refilled with the sentinel OR'd in.
    auto in = carry_bit_reader<false>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid(in, R.EAX, (i32)R.EDX, (i32)R.EBX, Type2Block{});
    store_bits(in);
    popad();
    R.CF = in.carry();
    RET();
}
