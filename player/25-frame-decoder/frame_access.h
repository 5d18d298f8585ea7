// How the film codec reaches its stream and its pictures.
//
// A frame is read only inside the body of its video chunk: the frame decoder
// bounds the stream to it while it decodes, and a byte outside reads as 0.
// Outside a decode the bound is the whole address space.
//
// Pictures are 64,000-byte buffers.  A copied square is taken from inside its
// buffer: a source that pokes out of it is moved in, to the nearest place
// where the whole square fits.
//
// The block routines for 8 x 8 blocks at a 320-byte pitch keep their stream
// pointer and bit register in native variables.  They work on host memory
// directly where that is safe: on the pictures when the block grid and the
// buffer copies read from lie in plain guest memory (checked once per
// frame), on the stream while a block's bytes lie in plain memory inside
// the bound (checked once per block); elsewhere through the guest memory
// helpers, which take every address modulo the guest memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/guest.h"

// The block routines' code is written out per node of the block's fixed
// tree: their helpers are always inlined into the routine's block loop.
#define CODEC_INLINE __attribute__((always_inline)) inline

// ---------------------------------------------------------------------------
// The stream

struct FrameStreamBound {
    u32 start;
    u64 size;
};
inline FrameStreamBound g_frame_stream{0, 1ull << 32};

inline bool frame_stream_holds(u32 pos) { return (u32)(pos - g_frame_stream.start) < g_frame_stream.size; }
inline u8 frame_stream_byte(u32 pos) { return frame_stream_holds(pos) ? rd8(pos) : 0; }

// Bounds the stream to the frame at `start` for the life of a decode; its
// size is the u32 that stands in front of it (the chunk's size field).
struct FrameStreamScope {
    explicit FrameStreamScope(u32 start) { g_frame_stream = {start, rd32(start - 4)}; }
    ~FrameStreamScope() { g_frame_stream = {0, 1ull << 32}; }
    FrameStreamScope(const FrameStreamScope&) = delete;
    FrameStreamScope& operator=(const FrameStreamScope&) = delete;
};

// The stream pointer of a block routine: bytes are read straight from guest
// memory while they lie in plain memory inside the bound, through the
// guarded read everywhere else.  The position is kept as a host pointer;
// outside the plain run it only counts (the guarded read takes the position
// back from it).
struct FrameStreamCursor {
    const u8* p;    // at the stream position: M + the position (taken modulo 2^32)
    const u8* end;  // the plain run that host reads may use ends here
    const u8* m;

    explicit FrameStreamCursor(u32 pos) : p(M + pos), end(p), m(M) {
        if (pos >= GUEST_MEM_SIZE || (pos >= VGA_WINDOW_START && pos < VGA_WINDOW_END)) return;
        u64 room = (pos < VGA_WINDOW_START ? VGA_WINDOW_START : GUEST_MEM_SIZE) - pos;
        u32 into = (u32)(pos - g_frame_stream.start);
        room = into < g_frame_stream.size ? std::min<u64>(room, g_frame_stream.size - into) : 0;
        end = p + room;
    }
    u32 pos() const { return (u32)(p - m); }
    // Whether the next n bytes can be read straight from host memory.
    CODEC_INLINE bool room(u32 n) const { return end - p >= (std::ptrdiff_t)n; }

    // kChecked false: the caller has made sure of room() for every byte.
    template <bool kChecked>
    CODEC_INLINE u8 byte() {
        const u8* at = p++;
        if (!kChecked || at < end) [[likely]]
            return *at;
        return frame_stream_byte((u32)(at - m));
    }
    template <bool kChecked>
    CODEC_INLINE u16 word() {
        if (!kChecked || room(2)) [[likely]] {
            u16 w;
            std::memcpy(&w, p, 2);
            p += 2;
            return w;
        }
        u16 lo = byte<true>();
        return (u16)(lo | byte<true>() << 8);
    }
    template <bool kChecked>
    CODEC_INLINE u32 dword() {
        if (!kChecked || room(4)) [[likely]] {
            u32 d;
            std::memcpy(&d, p, 4);
            p += 4;
            return d;
        }
        u32 lo = word<true>();
        return lo | (u32)word<true>() << 16;
    }
};

// The most stream bytes one 8 x 8 block can take: 64 pixel bytes and the
// bit bytes of its 21 split bits, or 16 bytes and 37 bits.
constexpr u32 BLOCK_STREAM_BYTES = 72;

// ---------------------------------------------------------------------------
// The pictures

constexpr u32 PICTURE_BUFFER_BYTES = 64000;
constexpr u32 BLOCK_ROW_BYTES = 320;  // pitch of the block routines

// The first byte of a copied square that should start at `source` and spans
// `extent` bytes (from its first byte to behind its last), moved into the
// picture buffer at `buffer` when it pokes out of it.
inline u32 copy_source_in_buffer(u32 buffer, u32 source, i64 extent) {
    i64 offset = (i32)(source - buffer);
    i64 last = std::max<i64>(0, (i64)PICTURE_BUFFER_BYTES - extent);
    return buffer + (u32)std::clamp<i64>(offset, 0, last);
}
// The extent of an edge x edge square in rows of `row` bytes.
inline i64 square_extent(i32 edge, i32 row) { return (i64)(edge - 1) * row + edge; }

// Picture access of the block routines, rows BLOCK_ROW_BYTES apart.  Fills
// store the colour in every pixel of the square; copies move each row of
// the square as one unit, the whole source row read before it is written.
// HostPixels works on the host bytes of a grid that lies in plain guest
// memory (it holds the base pointer, so stores cannot make it reload).
struct HostPixels {
    u8* m;

    template <int E>
    CODEC_INLINE void fill(u32 a, u8 colour) const {
        u8* p = m + a;
#pragma GCC unroll 8
        for (int r = 0; r < E; r++) std::memset(p + r * BLOCK_ROW_BYTES, colour, E);
    }
    template <int E>
    CODEC_INLINE void copy(u32 to, u32 from) const {
#pragma GCC unroll 8
        for (int r = 0; r < E; r++) {
            u8 row[E];
            std::memcpy(row, m + from + r * BLOCK_ROW_BYTES, E);
            std::memcpy(m + to + r * BLOCK_ROW_BYTES, row, E);
        }
    }
    CODEC_INLINE void put16(u32 a, u16 v) const { std::memcpy(m + a, &v, 2); }
    CODEC_INLINE void put32(u32 a, u32 v) const { std::memcpy(m + a, &v, 4); }
};

CODEC_INLINE u16 load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
CODEC_INLINE u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

struct GuestPixels {
    template <int E>
    void fill(u32 a, u8 colour) const {
        u16 pair = (u16)(colour * 0x101);
        for (int r = 0; r < E; r++)
            for (int k = 0; k < E; k += 2) wr16(a + r * BLOCK_ROW_BYTES + k, pair);
    }
    template <int E>
    void copy(u32 to, u32 from) const {
        for (int r = 0; r < E; r++) {
            u32 s = from + r * BLOCK_ROW_BYTES, d = to + r * BLOCK_ROW_BYTES;
            if constexpr (E == 2) {
                wr16(d, rd16(s));
            } else if constexpr (E == 4) {
                wr32(d, rd32(s));
            } else {
                u32 left = rd32(s), right = rd32(s + 4);
                wr32(d, left);
                wr32(d + 4, right);
            }
        }
    }
    void put16(u32 a, u16 v) const { wr16(a, v); }
};

// True when a grid of `columns` x `rows` 8 x 8 blocks from `grid` lies in
// plain guest memory, and so does the picture buffer at `copies_from` that
// its copies read (0 = none).
inline bool block_grid_plain(u32 grid, i32 columns, i32 rows, u32 copies_from = 0) {
    if (columns <= 0 || rows <= 0) return true;
    u64 span = ((u64)rows * 8 - 1) * BLOCK_ROW_BYTES + (u64)columns * 8;
    if (!guest_span_plain(grid, span)) return false;
    return copies_from == 0 || guest_span_plain(copies_from, PICTURE_BUFFER_BYTES);
}

// ---------------------------------------------------------------------------
// The bit readers of the block routines: the stream cursor and a bit
// register in native variables, taken from FrameDecoderState at entry.
//
// The fast routines hold the bits of the bit byte not yet current, with the
// sentinel 1 behind them, in AL and the current bit in the carry: here the
// top 9 bits of a 32-bit register, the carry in bit 31 above AL, the bits
// below 0.  Taking a bit doubles AL (its top bit goes to the carry): the
// register shifts left by one, a single step from bit to bit.  When AL is
// then 0 the next stream byte b is loaded and AL = b x 2 + the carry
// (kRefillAdc, ADC AL,AL) or + 1, and the carry = bit 7 of b.
template <bool kRefillAdc, bool kChecked = true>
struct CarryBitReader {
    static constexpr bool kChecks = kChecked;
    FrameStreamCursor in;
    u32 reg;  // carry << 31 | AL << 23

    CODEC_INLINE bool bit() {
        u32 was = reg;
        reg <<= 1;
        // AL is 0 after the shift: bits 0-29 were (one test of the old value).
        if ((was & 0x3FFFFFFF) == 0) [[unlikely]]
            reg = ((u32)in.byte<kChecked>() << 1 | (kRefillAdc ? reg >> 31 : 1)) << 23;
        return was >> 31;
    }
    // The register right after bit byte b was loaded behind a sentinel that
    // ran out (a carry of 1, so ADC adds 1 as well): AL = b x 2 + 1, the
    // carry = bit 7 of b.
    static constexpr u32 loaded(u32 b) { return (b << 1 | 1) << 23; }
    CODEC_INLINE u8 byte() { return in.byte<kChecked>(); }
    CODEC_INLINE u16 word() { return in.word<kChecked>(); }
    CODEC_INLINE u32 dword() { return in.dword<kChecked>(); }
    u8 al() const { return (u8)(reg >> 23); }
    u8 carry() const { return (u8)(reg >> 31); }
    // The same reader with or without the checks of every read.
    template <bool K>
    CODEC_INLINE CarryBitReader<kRefillAdc, K> checks() const { return {in, reg}; }
};

template <bool kRefillAdc>
CarryBitReader<kRefillAdc> carry_bit_reader(u32 pos, u8 shift, u8 bit) {
    return {FrameStreamCursor(pos), ((u32)(bit != 0) << 8 | shift) << 23};
}

// The unrolled routines read bit_shift and current_bit as one word into a
// 32-bit register: bit 8 is the current bit.  Taking a bit shifts the
// register left; when its low byte is then 0 the next stream byte b is
// loaded and the register becomes b x 2 + 1.
template <bool kChecked = true>
struct WordBitReader {
    FrameStreamCursor in;
    u32 reg;

    CODEC_INLINE bool bit() {
        bool taken = (reg >> 8) & 1;
        reg <<= 1;
        if ((reg & 0xFF) == 0) reg = (u32)in.byte<kChecked>() * 2 + 1;
        return taken;
    }
    // The register right after bit byte b was loaded behind a sentinel that
    // ran out (a carry of 1, so ADC adds 1 as well): AL = b x 2 + 1, the
    // carry = bit 7 of b.
    static constexpr u32 loaded(u32 b) { return (b << 1 | 1) << 23; }
    CODEC_INLINE u8 byte() { return in.byte<kChecked>(); }
    CODEC_INLINE u16 word() { return in.word<kChecked>(); }
    CODEC_INLINE u32 dword() { return in.dword<kChecked>(); }
    template <bool K>
    CODEC_INLINE WordBitReader<K> checks() const { return {in, reg}; }
};

inline WordBitReader<> word_bit_reader(u32 pos, u16 word) { return {FrameStreamCursor(pos), word}; }

// One block of a block routine's grid: without the checks of every stream
// read when the whole block's bytes are known to lie in plain memory.
template <class Px, class In, class Block, class... Args>
CODEC_INLINE void decode_block(Px px, In& in, Block block, Args... args) {
    if (in.in.room(BLOCK_STREAM_BYTES)) {
        auto fast = in.template checks<false>();
        block(px, fast, args...);
        in = fast.template checks<true>();
    } else {
        block(px, in, args...);
    }
}
