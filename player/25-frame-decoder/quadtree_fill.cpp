// Coding types 1 and 2 on the generic path: every block is a quadtree whose
// leaves are squares of one colour (type 1) or, in type 2, also squares left
// as the buffer holds them.  Any block edge, any pitch, n bytes per pixel:
// pixel (x, y) is the n bytes at current_buffer + n x (x + y x pitch).
//
// A square of edge 2 or more starts with its split bit (1: the four
// quadrants of half the edge, top-left, top-right, bottom-left, bottom-right;
// of an odd edge the last row and column stay unwritten).  Otherwise type 1
// takes the n colour bytes; type 2 takes a fill bit first (1: the colour
// bytes, 0: nothing, the square is kept).  A square of edge 1 is n bytes.
#include "player/play.h"

namespace {

// The block decoders' frame: colour bytes at [ESP], n at [ESP + 4], below
// the saved ESI, EDI and EBP.
constexpr u32 AT_COLOUR = 0;
constexpr u32 AT_PIXEL_BYTES = 4;

// Reads the leaf's n colour bytes (at most 4 are kept: the colour is one
// 32-bit local) and stores them in every pixel of the square at (ESI, EDI)
// of edge EBP, row by row.
void fill_leaf(u32 caller) {
    i32 n = (i32)esp32(AT_PIXEL_BYTES);
    for (i32 i = 0; i < n; i++) {
        call(caller, play_400f20);
        wr8(R.ESP + AT_COLOUR + (u32)i, lo8(R.EAX));
    }
    u32 buffer = rd32(play::current_buffer), row = rd32(play::pitch);
    for (i32 r = 0; r < (i32)R.EBP; r++) {
        poll_tick();
        for (i32 k = 0; k < (i32)R.EBP; k++) {
            u32 at = buffer + (u32)n * (R.ESI + (u32)k + (R.EDI + (u32)r) * row);
            for (i32 i = 0; i < n; i++) wr8(at + (u32)i, rd8(R.ESP + AT_COLOUR + (u32)i));
        }
    }
}

// The common body of the two block decoders: EAX = x, EDX = y, ECX = edge,
// EBX = n; keeps ESI, EDI and EBP.
void decode_square(u32 self_address, GuestFn self, bool with_fill_bit) {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.EBP = R.ECX;
    push32(std::min<i32>((i32)R.EBX, 4));  // n: the colour local holds four bytes
    push32(0);
    while ((i32)R.EBP >= 2 && rd8(play::current_bit) != 0) {
        poll_tick();
        call(self_address, play_400f70);
        R.EBP = (u32)((i32)R.EBP >> 1);
        R.EAX = R.ESI;
        R.EDX = R.EDI;
        R.ECX = R.EBP;
        R.EBX = esp32(AT_PIXEL_BYTES);
        call(self_address, self);
        R.EAX = R.ESI + R.EBP;
        R.EDX = R.EDI;
        R.ECX = R.EBP;
        R.EBX = esp32(AT_PIXEL_BYTES);
        call(self_address, self);
        R.EAX = R.ESI;
        R.EDX = R.EDI + R.EBP;
        R.ECX = R.EBP;
        R.EBX = esp32(AT_PIXEL_BYTES);
        call(self_address, self);
        R.ESI += R.EBP;  // the bottom-right quadrant is the square now
        R.EDI += R.EBP;
    }
    bool fill = true;
    if ((i32)R.EBP >= 2) {
        call(self_address, play_400f70);  // the split bit, 0
        if (with_fill_bit) {
            fill = rd8(play::current_bit) != 0;
            call(self_address, play_400f70);
        }
    }
    if (fill) fill_leaf(self_address);
    R.ESP += 8;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
}

// The common body of the two block grids: EAX = block columns, EDX = block
// rows, EBX = n, ECX = edge; blocks row by row from the top, each row from
// the left.  Keeps ESI, EDI and EBP.
constexpr u32 AT_COLUMNS = 0;
constexpr u32 AT_N = 4;
constexpr u32 AT_ROWS_LEFT = 8;
constexpr u32 AT_COLUMNS_LEFT = 12;

void walk_grid(u32 self_address, GuestFn block) {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= 16;
    set_esp32(AT_COLUMNS, R.EAX);
    set_esp32(AT_N, R.EBX);
    set_esp32(AT_ROWS_LEFT, R.EDX);
    R.EBP = R.ECX;
    R.EDI = 0;  // y
    while ((i32)esp32(AT_ROWS_LEFT) >= 1) {
        poll_tick();
        R.ESI = 0;  // x
        set_esp32(AT_COLUMNS_LEFT, esp32(AT_COLUMNS));
        while ((i32)esp32(AT_COLUMNS_LEFT) >= 1) {
            R.EAX = R.ESI;
            R.EDX = R.EDI;
            R.ECX = R.EBP;
            R.EBX = esp32(AT_N);
            call(self_address, block);
            R.ESI += R.EBP;
            set_esp32(AT_COLUMNS_LEFT, esp32(AT_COLUMNS_LEFT) - 1);
        }
        R.EDI += R.EBP;
        set_esp32(AT_ROWS_LEFT, esp32(AT_ROWS_LEFT) - 1);
    }
    R.ESP += 16;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
}

}  // namespace

// Type-1 block: EAX = x, EDX = y, ECX = edge, EBX = bytes per pixel.
void play_400fc0() {
    decode_square(0x400fc0, play_400fc0, false);
    RET();
}

// Type-1 grid: EAX = block columns, EDX = block rows, EBX = bytes per pixel,
// ECX = block edge.
void play_4010f0() {
    walk_grid(0x4010f0, play_400fc0);
    RET();
}

// Type-2 block: as type 1, with the fill bit in unsplit squares.
void play_401150() {
    decode_square(0x401150, play_401150, true);
    RET();
}

// Type-2 grid: as type 1.
void play_401290() {
    walk_grid(0x401290, play_401150);
    RET();
}
