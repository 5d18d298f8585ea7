// The team energy bar redraw: once per frame, every bar position with a
// pending job is rebuilt in its target (the team strip) from the team bar
// sheet, which holds the same picture with the bars full and empty.  Left
// bars fill from their right end (column 132), right bars from their left
// end (column 155), so the filled parts start at the gap in the middle.
//
// Sheet bands of 14 rows: 0 two teams full, 14 two teams empty, 28 four
// teams full (upper pair, lower pair from row 35), 42 four teams empty
// (lower pair from row 49).
#include "game/mxls.h"

namespace {

constexpr u32 SHEET_PITCH = 288;
constexpr i32 BAR_LENGTH = 133;
constexpr u32 RIGHT_BAR = 155;
constexpr u32 JOB_SIZE = 12, JOBS = 6;
constexpr u32 POSITION_TABLE = 0x401FB0;  // the code address of each job's case

// A bar position: its case in the position table, the sheet rows of its
// full and empty picture, its height, its first target row and its side.
struct Position {
    u32 code;
    u32 full_row, empty_row, rows, target_row;
    bool right;
};
constexpr Position POSITIONS[JOBS] = {
    {0x402067, 0, 14, 14, 0, false},   // left bar, two teams
    {0x4020C8, 0, 14, 14, 0, true},    // right bar, two teams
    {0x4020EC, 28, 42, 7, 0, false},   // upper left
    {0x40211A, 35, 49, 7, 7, false},   // lower left
    {0x402151, 28, 42, 7, 0, true},    // upper right
    {0x402178, 35, 49, 7, 7, true},    // lower right
};

// One part of a bar through mxls_401ea0.
void copy_part(u32 ret, u32 src, u32 dst, i32 width, u32 rows, u32 pitch) {
    push32(pitch);
    R.EAX = src;
    R.EDX = dst;
    R.EBX = (u32)width;
    R.ECX = rows;
    call(ret, mxls_401ea0);
}

}  // namespace

// Copies a block out of the team bar sheet: EAX source (rows of 288 bytes),
// EDX target, EBX width, ECX rows; stack: the target pitch.  Four bytes at a
// time, then a 2-byte and a 1-byte column; every byte is copied.  A width
// or row count of 0 or less copies nothing.  Removes its argument; keeps
// ESI, EDI and EBP.
void mxls_401ea0() {
    const u32 pitch = stack_arg(0);
    const i32 width = (i32)R.EBX, rows = (i32)R.ECX;
    const u32 src = R.EAX, dst = R.EDX;
    if (width <= 0) RETN(4);
    const u32 words = (u32)width & ~3u;
    if (words != 0)
        for (i32 r = 0; r < rows; r++)
            for (u32 x = 0; x < words; x += 4)
                wr32(dst + pitch * (u32)r + x, rd32(src + SHEET_PITCH * (u32)r + x));
    if (width & 2)
        for (i32 r = 0; r < rows; r++) wr16(dst + pitch * (u32)r + words, rd16(src + SHEET_PITCH * (u32)r + words));
    if (width & 1)
        for (i32 r = 0; r < rows; r++) {
            const u32 x = (u32)width - 1;
            wr8(dst + pitch * (u32)r + x, rd8(src + SHEET_PITCH * (u32)r + x));
        }
    RETN(4);
}

// Runs the pending redraw jobs, 0 to 5, each as the case its entry of the
// position table names (an entry that names none of them is called), then
// clears the pending bits.  Keeps every register but EAX.
void mxls_401fc8() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    for (u32 i = 0; i < JOBS; i++) {
        if ((rd32(mxls::indicator_bits) & (1u << i)) == 0) continue;
        const u32 entry = mxls::BarRedrawJob + JOB_SIZE * i;
        const i32 empty = (i32)rd32(entry + mxls::BarRedrawJob_empty_len);
        const u32 pitch = rd32(entry + mxls::BarRedrawJob_target_pitch);
        const u32 target = rd32(entry + mxls::BarRedrawJob_target);
        const i32 filled = BAR_LENGTH - empty;
        const u32 code = rd32(POSITION_TABLE + 4 * i);
        const Position* p = nullptr;
        for (const Position& q : POSITIONS)
            if (q.code == code) p = &q;
        if (p == nullptr) {
            call_ind(0x401fc8, code);
            continue;
        }
        const u32 first_empty = p->right ? RIGHT_BAR + (u32)filled : 0;
        const u32 first_filled = p->right ? RIGHT_BAR : (u32)empty;
        const u32 row = target + p->target_row * pitch;
        copy_part(0x401fc8, mxls::TeamBarSheet + SHEET_PITCH * p->empty_row + first_empty, row + first_empty, empty,
                  p->rows, pitch);
        copy_part(0x401fc8, mxls::TeamBarSheet + SHEET_PITCH * p->full_row + first_filled, row + first_filled, filled,
                  p->rows, pitch);
    }
    wr32(mxls::indicator_bits, 0);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
