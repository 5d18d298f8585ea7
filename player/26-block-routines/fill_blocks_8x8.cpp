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
#include "player/play.h"

namespace {

using FastBits = CarryBitReader<true>;    // refills AL with ADC
using KeepBits = CarryBitReader<false>;   // refills AL with the sentinel OR'd in

template <class Px, class In>
void raw_square(In& in, u32 a) {
    u16 top = in.word();
    u16 bottom = in.word();
    Px::put16(a, top);
    Px::put16(a + 320, bottom);
}

template <class Px, class In>
void type1_square(In& in, u32 a) {
    if (!in.bit()) return Px::template fill<2>(a, in.byte());
    raw_square<Px>(in, a);
}

template <class Px, class In>
void type1_quadrant(In& in, u32 a) {
    if (!in.bit()) return Px::template fill<4>(a, in.byte());
    type1_square<Px>(in, a);
    type1_square<Px>(in, a + 2);
    type1_square<Px>(in, a + 640);
    type1_square<Px>(in, a + 642);
}

template <class Px, class In>
void type1_block(In& in, u32 a) {
    if (!in.bit()) return Px::template fill<8>(a, in.byte());
    type1_quadrant<Px>(in, a);
    type1_quadrant<Px>(in, a + 4);
    type1_quadrant<Px>(in, a + 1280);
    type1_quadrant<Px>(in, a + 1284);
}

// Type 2: an unsplit square's fill bit.
template <int E, class Px, class In>
void type2_leaf(In& in, u32 a) {
    if (in.bit()) Px::template fill<E>(a, in.byte());
}

template <class Px, class In>
void type2_square(In& in, u32 a) {
    if (in.bit()) return raw_square<Px>(in, a);
    type2_leaf<2, Px>(in, a);
}

template <class Px, class In>
void type2_quadrant(In& in, u32 a) {
    if (!in.bit()) return type2_leaf<4, Px>(in, a);
    type2_square<Px>(in, a);
    type2_square<Px>(in, a + 2);
    type2_square<Px>(in, a + 640);
    type2_square<Px>(in, a + 642);
}

template <class Px, class In>
void type2_block(In& in, u32 a) {
    if (!in.bit()) return type2_leaf<8, Px>(in, a);
    type2_quadrant<Px>(in, a);
    type2_quadrant<Px>(in, a + 4);
    type2_quadrant<Px>(in, a + 1280);
    type2_quadrant<Px>(in, a + 1284);
}

// The grid walk of both routines: block rows from the top, blocks from the
// left, 8 bytes from block to block and 2560 from block row to block row.
template <class In, void (*HostBlock)(In&, u32), void (*GuestBlock)(In&, u32)>
void walk_blocks(In& in, u32 grid, i32 columns, i32 rows) {
    if (columns <= 0 || rows <= 0) return;
    bool host = block_grid_plain(grid, columns, rows);
    for (i32 r = rows; r > 0; r--) {
        u32 a = grid;
        for (i32 c = columns; c > 0; c--) {
            poll_tick();
            if (host) HostBlock(in, a);
            else GuestBlock(in, a);
            a += 8;
        }
        grid += 2560;
    }
}

template <class In>
void store_bits(const In& in) {
    wr8(play::bit_shift, (u8)in.al);
    wr8(play::current_bit, (u8)in.carry);
    wr32(play::stream_pos, in.in.pos);
}

}  // namespace

// Coding type 1: every square of the tree a fill or a split.
void play_403e30() {
    pushad();
    FastBits in(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    walk_blocks<FastBits, type1_block<HostPixels, FastBits>, type1_block<GuestPixels, FastBits>>(
        in, R.EAX, (i32)R.EDX, (i32)R.EBX);
    store_bits(in);
    popad();
    R.CF = (u8)in.carry;
    RET();
}

// Coding type 2: every square of the tree a fill, a kept square or a split.
void play_40457f() {
    pushad();
    R.DF = 0;
    KeepBits in(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    walk_blocks<KeepBits, type2_block<HostPixels, KeepBits>, type2_block<GuestPixels, KeepBits>>(
        in, R.EAX, (i32)R.EDX, (i32)R.EBX);
    store_bits(in);
    popad();
    R.CF = (u8)in.carry;
    RET();
}
