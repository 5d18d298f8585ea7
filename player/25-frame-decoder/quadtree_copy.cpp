// Coding types 3 and 4 on the generic path: every block is a quadtree whose
// leaves are raw pixels, squares of one colour or copies of a square of the
// same size.  Any block edge, any pitch, one byte per pixel: pixel (x, y) is
// the byte at buffer + y x pitch + x in signed arithmetic, so a column left
// of 0 is the end of the row above.
//
// A square of edge 1 is one pixel byte.  A larger one starts with its split
// bit (1: the four quadrants of half the edge, top-left, top-right,
// bottom-left, bottom-right).  An unsplit square has a mode bit, 1 for a
// copy and 0 for a fill, except a type-3 square of edge 8, which is always
// a fill and has none.
//
// Type 3 copies from the picture being decoded, from (x - dx, y - dy) with
// the offset byte's low nibble dx and high nibble dy.  Type 4 copies from
// previous_buffer, from (x + dx, y + dy) with dx = low nibble - 8 and
// dy = high nibble - 8; a square of edge 8 or more has no offset byte and
// copies from its own place.  Copies go pixel by pixel, rows from the top,
// each row from the left, every pixel read just before it is written: where
// source and square overlap, pixels the copy has written are read again.
//
// Squares of edge above 8 (block edges above 8): their mode bit is taken by
// the fill as well as by the copy.
#include "player/play.h"

namespace {

// The square at (ESI, EDI) of edge EBP in the picture at `buffer`.
u32 square_at(u32 buffer) { return buffer + R.EDI * rd32(play::pitch) + R.ESI; }

void fill_square(u8 colour) {
    u32 row = rd32(play::pitch), at = square_at(rd32(play::current_buffer));
    for (i32 r = 0; r < (i32)R.EBP; r++) {
        poll_tick();
        for (i32 k = 0; k < (i32)R.EBP; k++) wr8(at + (u32)r * row + (u32)k, colour);
    }
}

// Copies the square from `source` (in the buffer at `source_buffer`) onto
// the square being decoded.
void copy_square(u32 source_buffer, u32 source) {
    i32 row = (i32)rd32(play::pitch), edge = (i32)R.EBP;
    if (row > 0) source = copy_source_in_buffer(source_buffer, source, square_extent(edge, row));
    u32 at = square_at(rd32(play::current_buffer));
    for (i32 r = 0; r < edge; r++) {
        poll_tick();
        for (i32 k = 0; k < edge; k++) {
            u32 offset = (u32)(r * row + k);
            wr8(at + offset, rd8(source + offset));
        }
    }
}

// The split of the square at (ESI, EDI) of edge EBP into its four quadrants.
void split_square(u32 self_address, GuestFn self) {
    call(self_address, play_400f70);
    R.EBP = (u32)((i32)R.EBP >> 1);
    R.EAX = R.ESI;
    R.EDX = R.EDI;
    R.EBX = R.EBP;
    call(self_address, self);
    R.EAX = R.ESI + R.EBP;
    R.EDX = R.EDI;
    R.EBX = R.EBP;
    call(self_address, self);
    R.EAX = R.ESI;
    R.EDX = R.EDI + R.EBP;
    R.EBX = R.EBP;
    call(self_address, self);
    R.EAX = R.ESI + R.EBP;
    R.EDX = R.EDI + R.EBP;
    R.EBX = R.EBP;
    call(self_address, self);
}

// The block grids' locals: [ESP] columns, [ESP + 4] rows left, [ESP + 8]
// columns left.
constexpr u32 AT_COLUMNS = 0;
constexpr u32 AT_ROWS_LEFT = 4;
constexpr u32 AT_COLUMNS_LEFT = 8;

// EAX = block columns, EDX = block rows, EBX = block edge; keeps ECX, ESI,
// EDI and EBP.
void walk_grid(u32 self_address, GuestFn block) {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= 12;
    set_esp32(AT_COLUMNS, R.EAX);
    set_esp32(AT_ROWS_LEFT, R.EDX);
    R.EBP = R.EBX;
    R.EDI = 0;  // y
    while ((i32)esp32(AT_ROWS_LEFT) >= 1) {
        poll_tick();
        R.ESI = 0;  // x
        set_esp32(AT_COLUMNS_LEFT, esp32(AT_COLUMNS));
        while ((i32)esp32(AT_COLUMNS_LEFT) >= 1) {
            R.EAX = R.ESI;
            R.EDX = R.EDI;
            R.EBX = R.EBP;
            call(self_address, block);
            R.ESI += R.EBP;
            set_esp32(AT_COLUMNS_LEFT, esp32(AT_COLUMNS_LEFT) - 1);
        }
        R.EDI += R.EBP;
        set_esp32(AT_ROWS_LEFT, esp32(AT_ROWS_LEFT) - 1);
    }
    R.ESP += 12;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
}

void save_square_registers() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.EBP = R.EBX;
}

void restore_square_registers() {
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
}

}  // namespace

// Type-3 block: EAX = x, EDX = y, EBX = edge; keeps ECX, ESI, EDI and EBP.
void play_401300() {
    save_square_registers();
    if ((i32)R.EBP < 2) {
        call(0x401300, play_400f20);
        wr8(square_at(rd32(play::current_buffer)), lo8(R.EAX));
    } else if (rd8(play::current_bit) != 0) {
        split_square(0x401300, play_401300);
    } else {
        call(0x401300, play_400f70);  // the split bit, 0
        bool copy = false;
        if (R.EBP != 8) {
            copy = rd8(play::current_bit) != 0;
            call(0x401300, play_400f70);
        }
        call(0x401300, play_400f20);
        if (copy) {
            u32 buffer = rd32(play::current_buffer);
            u32 dx = R.EAX & 0x0F, dy = (R.EAX >> 4) & 0x0F;
            copy_square(buffer, buffer + (R.EDI - dy) * rd32(play::pitch) + (R.ESI - dx));
        } else {
            fill_square(lo8(R.EAX));
        }
    }
    restore_square_registers();
    RET();
}

// Type-3 grid: EAX = block columns, EDX = block rows, EBX = block edge.
void play_4014d0() {
    walk_grid(0x4014d0, play_401300);
    RET();
}

// Type-4 block: EAX = x, EDX = y, EBX = edge; keeps ECX, ESI, EDI and EBP.
void play_401520() {
    save_square_registers();
    if ((i32)R.EBP < 2) {
        call(0x401520, play_400f20);
        wr8(square_at(rd32(play::current_buffer)), lo8(R.EAX));
    } else if (rd8(play::current_bit) != 0) {
        split_square(0x401520, play_401520);
    } else {
        call(0x401520, play_400f70);  // the split bit, 0
        bool copy = rd8(play::current_bit) != 0;
        call(0x401520, play_400f70);
        if (copy) {
            i32 dx = 0, dy = 0;
            if ((i32)R.EBP < 8) {
                call(0x401520, play_400f20);
                dx = (i32)(R.EAX & 0x0F) - 8;
                dy = (i32)((R.EAX >> 4) & 0x0F) - 8;
            }
            u32 buffer = rd32(play::previous_buffer);
            copy_square(buffer, buffer + (R.EDI + (u32)dy) * rd32(play::pitch) + (R.ESI + (u32)dx));
        } else {
            call(0x401520, play_400f20);
            fill_square(lo8(R.EAX));
        }
    }
    restore_square_registers();
    RET();
}

// Type-4 grid: EAX = block columns, EDX = block rows, EBX = block edge.
void play_4016f0() {
    walk_grid(0x4016f0, play_401520);
    RET();
}
