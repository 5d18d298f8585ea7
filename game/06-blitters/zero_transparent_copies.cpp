// Copies that leave out the source's zero bytes: the menu panel laid over
// the playfield a whole 320-pixel row at a time, and the 10-pixel cells of
// the menu font.  Both work in words of two pixels: a word of two zero
// bytes is not touched, and an opaque byte beside a zero one writes the
// zero one's destination byte back with its own value.
#include "game/mxls.h"

namespace {

// AX over the word at d: a zero byte of AX takes the destination byte.
void lay_word(u32 d) {
    if (lo8(R.EAX) == 0) set_lo8(R.EAX, rd8(d));
    if (hi8(R.EAX) == 0) set_hi8(R.EAX, rd8(d + 1));
    wr16(d, lo16(R.EAX));
}

}  // namespace

// Rows of 320 pixels: EAX = source, EDX = destination, EBX = rows, rows
// 320 bytes apart in both; keeps every register.  A group of four source
// bytes is read as one dword and skipped whole when it is zero; its second
// word is read again after the first has been laid.  Polls between rows.
// A row count of zero or less lays nothing.
void mxls_438ab2() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.ECX = R.EBX;
    if ((i32)R.ECX > 0) {
        for (;;) {
            for (u32 k = 0; k < 320; k += 4) {
                R.EAX = rd32(R.ESI + k);
                if (R.EAX == 0) continue;
                if (lo16(R.EAX) != 0) lay_word(R.EDI + k);
                set_lo16(R.EAX, rd16(R.ESI + k + 2));
                if (lo16(R.EAX) != 0) lay_word(R.EDI + k + 2);
            }
            R.ESI += 320;
            R.EDI += 320;
            if (--R.ECX == 0) break;
            poll_tick();
        }
    }
    popad();
    RET();
}

// A block 10 pixels wide: EAX = source, EDX = destination, EBX = rows
// (signed), ECX = 0, rows 320 bytes apart in both; keeps every register.
// Draws nothing when EBX is below 1 or ECX is not 0.  Polls between rows.
void mxls_43a1db() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    if ((i32)R.EBX > 0 && R.ECX == 0) {
        for (;;) {
            for (u32 k = 0; k < 10; k += 2) {
                set_lo16(R.EAX, rd16(R.ESI + k));
                if (lo16(R.EAX) != 0) lay_word(R.EDI + k);
            }
            R.ESI += 320;
            R.EDI += 320;
            if (--R.EBX == 0) break;
            poll_tick();
        }
    }
    popad();
    RET();
}
