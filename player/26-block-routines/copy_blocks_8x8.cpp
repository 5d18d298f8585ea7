// The block routines of coding types 3 and 4 for 8 x 8 blocks in pictures
// of 320-byte rows: the fast routines, which the frame decoder calls for
// every such frame, and the unrolled routines behind the same test in the
// generic dispatch.  The quadtree of every block is written out for its
// fixed edges 8, 4 and 2, the bit reader lives in native variables, and a
// copy's displacement comes whole from a table of 256 byte offsets.
//
// Within a block: quadrants at +0, +4, +1280, +1284, their 2 x 2 squares at
// +0, +2, +640, +642.  A split 2 x 2 square is four pixel bytes, top row
// first.  An unsplit square of edge 4 or 2 has a mode bit: 1 copies, 0
// fills.  Type 3 copies from the picture being decoded, from the square's
// own place plus the copy table's entry for the offset byte; an unsplit
// 8 x 8 block is a fill and has no mode bit.  Type 4 copies from the
// reference picture: an 8 x 8 block from its own place, without an offset
// byte, smaller squares from their own place plus the motion table's entry.
//
// A copy moves each row of its square as one unit, reading the whole source
// row before writing it, so a source that overlaps the square within a row
// brings in the row as it stood before the copy.
#include "player/play.h"

namespace {

constexpr i64 EXTENT_8 = 7 * 320 + 8;  // bytes spanned by a square of edge 8
constexpr i64 EXTENT_4 = 3 * 320 + 4;
constexpr i64 EXTENT_2 = 1 * 320 + 2;

// Where a copy of a square reads: the table's entry for the next stream
// byte added to `origin` plus the square's offset `k` in the block, kept
// inside the picture buffer at `buffer`.
template <class In>
CODEC_INLINE u32 copy_source(In& in, u32 table, u32 origin, u32 k, u32 buffer, i64 extent) {
    u32 displacement = rd32(table + 4 * (u32)in.byte());
    return copy_source_in_buffer(buffer, origin + displacement + k, extent);
}

template <class Px, class In>
CODEC_INLINE void raw_square(Px px, In& in, u32 a) {
    u32 pixels = in.dword();  // the top row's two, then the bottom row's
    px.put16(a, (u16)pixels);
    px.put16(a + 320, (u16)(pixels >> 16));
}

// What the two types share: the picture (its block at `block`), the buffer
// copies read from, the origin their displacements count from (the block
// itself in type 3, its place in the reference picture in type 4) and the
// displacement table.
struct CopyBlock {
    u32 block;
    u32 origin;
    u32 buffer;
    u32 table;
};

template <class Px, class In>
CODEC_INLINE void square_2x2(Px px, In& in, const CopyBlock& b, u32 k) {
    if (in.bit()) return raw_square(px, in, b.block + k);
    if (!in.bit()) return px.template fill<2>(b.block + k, in.byte());
    px.template copy<2>(b.block + k, copy_source(in, b.table, b.origin, k, b.buffer, EXTENT_2));
}

template <class Px, class In>
CODEC_INLINE void quadrant_4x4(Px px, In& in, const CopyBlock& b, u32 q) {
    if (!in.bit()) {
        if (!in.bit()) return px.template fill<4>(b.block + q, in.byte());
        return px.template copy<4>(b.block + q, copy_source(in, b.table, b.origin, q, b.buffer, EXTENT_4));
    }
    square_2x2(px, in, b, q);
    square_2x2(px, in, b, q + 2);
    square_2x2(px, in, b, q + 640);
    square_2x2(px, in, b, q + 642);
}

template <class Px, class In>
CODEC_INLINE void quadrants(Px px, In& in, const CopyBlock& b) {
    quadrant_4x4(px, in, b, 0);
    quadrant_4x4(px, in, b, 4);
    quadrant_4x4(px, in, b, 1280);
    quadrant_4x4(px, in, b, 1284);
}

template <class Px, class In>
CODEC_INLINE void type3_block(Px px, In& in, const CopyBlock& b) {
    if (!in.bit()) return px.template fill<8>(b.block, in.byte());
    quadrants(px, in, b);
}

template <class Px, class In>
CODEC_INLINE void type4_block(Px px, In& in, const CopyBlock& b) {
    if (!in.bit()) {
        if (!in.bit()) return px.template fill<8>(b.block, in.byte());
        return px.template copy<8>(b.block, copy_source_in_buffer(b.buffer, b.origin, EXTENT_8));
    }
    quadrants(px, in, b);
}

struct Type3Block {
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, const CopyBlock& b) const { type3_block(px, in, b); }
};
struct Type4Block {
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, const CopyBlock& b) const { type4_block(px, in, b); }
};

// Walks the grid of `columns` x `rows` blocks from `grid` (and from
// `reference` in the reference picture), blocks from the left, block rows
// from the top: 8 bytes from block to block, 2560 from block row to block
// row.  `row_done` runs after each block row.
template <bool kType4, class Px, class In, class RowDone>
CODEC_INLINE void walk_blocks(Px px, In& reader, u32 grid, u32 reference, i32 columns, i32 rows, u32 buffer,
                              u32 table, RowDone row_done) {
    In in = reader;
    for (i32 r = rows; r > 0; r--) {
        poll_tick();
        CopyBlock b{grid, kType4 ? reference : grid, buffer, table};
        for (i32 c = columns; c > 0; c--) {
            if constexpr (kType4) decode_block(px, in, Type4Block{}, b);
            else decode_block(px, in, Type3Block{}, b);
            b.block += 8;
            b.origin += 8;
        }
        grid += 2560;
        reference += 2560;
        row_done();
    }
    reader = in;
}

template <bool kType4, class In, class RowDone>
void decode_grid(In& in, u32 grid, u32 reference, i32 columns, i32 rows, u32 buffer, u32 table, RowDone row_done) {
    if (columns <= 0 || rows <= 0) return;
    if (block_grid_plain(grid, columns, rows, buffer))
        walk_blocks<kType4>(HostPixels{M}, in, grid, reference, columns, rows, buffer, table, row_done);
    else
        walk_blocks<kType4>(GuestPixels{}, in, grid, reference, columns, rows, buffer, table, row_done);
}

// The fast routines store the bit reader back once: AL to bit_shift, the
// carry to current_bit (0 or 1), ESI to stream_pos.
template <class In>
void store_bits(const In& in) {
    wr8(play::bit_shift, in.al());
    wr8(play::current_bit, in.carry());
    wr32(play::stream_pos, in.in.pos());
}

}  // namespace

// The unrolled type-4 routine: EAX = the picture being decoded, EDX = the
// reference picture, EBX = block columns, ECX = block rows, the motion
// displacements from MotionOffsetTable.  Keeps ESI, EDI and EBP; the bit
// reader is not stored back; EAX = the stream position behind the last byte
// read.
void play_401740() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    auto in = word_bit_reader(rd32(play::stream_pos), rd16(play::bit_shift));
    decode_grid<true>(in, R.EAX, R.EDX, (i32)R.EBX, (i32)R.ECX, R.EDX, play::MotionOffsetTable, [] {});
    R.EAX = in.in.pos();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// The unrolled type-3 routine: EAX = the picture, EDX = block columns,
// EBX = block rows, the copy displacements from CopyOffsetTable.  Keeps
// ECX, ESI, EDI and EBP; the bit reader is not stored back; EAX = the
// stream position behind the last byte read.
void play_402900() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    auto in = word_bit_reader(rd32(play::stream_pos), rd16(play::bit_shift));
    decode_grid<false>(in, R.EAX, 0, (i32)R.EDX, (i32)R.EBX, R.EAX, play::CopyOffsetTable, [] {});
    R.EAX = in.in.pos();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// The fast type-3 routine: EAX = the picture, EDX = block columns, EBX =
// block rows, the copy displacements from copy_offset_table.  Keeps every
// register.
void play_404f01() {
    pushad();
    R.DF = 0;
    // The bit byte is refilled with ADC AL,AL.
    auto in = carry_bit_reader<true>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid<false>(in, R.EAX, 0, (i32)R.EDX, (i32)R.EBX, R.EAX, play::copy_offset_table, [] {});
    store_bits(in);
    popad();
    RET();
}

// The fast type-4 routine: EAX = the picture being decoded, EDX = the
// reference picture, EBX = block columns, ECX = block rows (counted down in
// block_rows_left), the motion displacements from motion_offset_table.
// Keeps every register.
void play_405c73() {
    pushad();
    R.DF = 0;
    wr32(play::block_rows_left, R.ECX);
    // The bit byte is refilled with the sentinel OR'd in.
    auto in = carry_bit_reader<false>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid<true>(in, R.EAX, R.EDX, (i32)R.EBX, (i32)R.ECX, R.EDX, play::motion_offset_table,
                      [] { wr32(play::block_rows_left, rd32(play::block_rows_left) - 1); });
    store_bits(in);
    popad();
    RET();
}
