// Sprite blits from a 320-byte-wide picture sheet into another picture of
// 320-byte rows: one to one, or resampled by a 16.16 step.  Source bytes
// with bit 7 set are transparent; 00h is an ordinary colour.  Nothing is
// clipped: the callers clip before they call.
#include "game/mxls.h"

// One to one: EAX = source, EDX = destination, EBX = width, ECX = height;
// keeps every register.  Each row is drawn from its right end to its left.
// A width or height of zero or less draws nothing.
void mxls_437572() {
    pushad();
    if ((i32)R.EBX > 0 && (i32)R.ECX > 0) {
        R.ESI = R.EAX;
        R.EDI = R.EDX;
        R.EBP = R.ECX;  // rows left
        do {
            poll_tick();
            R.ECX = R.EBX;
            do {
                poll_tick();
                R.ECX--;
                u8 pixel = rd8(R.ESI + R.ECX);
                if ((pixel & 0x80) == 0) wr8(R.EDI + R.ECX, pixel);
            } while (R.ECX != 0);
            R.ESI += 320;
            R.EDI += 320;
        } while (--R.EBP != 0);
    }
    popad();
    RET();
}

namespace {

// Arguments of the scaled blit, relative to EBP after its prologue.
constexpr u32 ARG_SOURCE = 8;
constexpr u32 ARG_DEST = 12;
constexpr u32 ARG_WIDTH = 16;
constexpr u32 ARG_HEIGHT = 20;  // counted down as the rows are drawn
constexpr u32 ARG_STEP = 24;

// Its locals, below EBP.
constexpr u32 LOCAL_FRACTION = 4;      // the step's fraction, moved to the high half
constexpr u32 LOCAL_WHOLE = 8;         // the step's whole pixels
constexpr u32 LOCAL_ROW_SKIP = 12;     // 320 - width
constexpr u32 LOCAL_ROW_FRACTION = 16;
constexpr u32 LOCAL_PENDING_ROWS = 20;
constexpr u32 LOCALS = 20;

}  // namespace

// Scaled: five stack arguments (source, destination, width, height, step),
// removed by the caller; keeps every register.  Destination pixel (i, j)
// shows source pixel (i x step / 65536, j x step / 65536), truncated: the
// fractions carry out of 32-bit sums, so no part of a pixel is lost.  A
// width or height of zero or less draws nothing.
void mxls_4375a1() {
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= LOCALS;
    pushad();
    u32 step = rd32(R.EBP + ARG_STEP);
    wr32(R.EBP - LOCAL_FRACTION, step << 16);
    wr32(R.EBP - LOCAL_WHOLE, step >> 16);
    u32 width = rd32(R.EBP + ARG_WIDTH);
    if ((i32)width > 0 && (i32)rd32(R.EBP + ARG_HEIGHT) > 0) {
        wr32(R.EBP - LOCAL_ROW_SKIP, 320 - width);
        wr32(R.EBP - LOCAL_ROW_FRACTION, 0);
        R.EBX = rd32(R.EBP + ARG_SOURCE);  // source row
        R.EDI = rd32(R.EBP + ARG_DEST);
        do {
            poll_tick();
            R.ESI = R.EBX;
            R.EDX = 0;  // column fraction
            R.ECX = width;
            do {
                poll_tick();
                u8 pixel = rd8(R.ESI);
                if ((pixel & 0x80) == 0) wr8(R.EDI, pixel);
                R.EDI++;
                u32 sum = R.EDX + rd32(R.EBP - LOCAL_FRACTION);
                u32 carry = sum < R.EDX;
                R.EDX = sum;
                R.ESI += rd32(R.EBP - LOCAL_WHOLE) + carry;
            } while (--R.ECX != 0);
            u32 row_fraction = rd32(R.EBP - LOCAL_ROW_FRACTION);
            u32 sum = row_fraction + rd32(R.EBP - LOCAL_FRACTION);
            wr32(R.EBP - LOCAL_ROW_FRACTION, sum);
            wr32(R.EBP - LOCAL_PENDING_ROWS, rd32(R.EBP - LOCAL_WHOLE) + (sum < row_fraction));
            R.EBX += 320 * rd32(R.EBP - LOCAL_PENDING_ROWS);
            R.EDI += rd32(R.EBP - LOCAL_ROW_SKIP);
            wr32(R.EBP + ARG_HEIGHT, rd32(R.EBP + ARG_HEIGHT) - 1);
        } while (rd32(R.EBP + ARG_HEIGHT) != 0);
    }
    popad();
    R.ESP = R.EBP;
    R.EBP = pop32();
    RET();
}
