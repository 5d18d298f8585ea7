// The mirrored block copy: a block 16 pixels wide, each row reversed left
// to right, rows 320 bytes apart in source and destination.  Every byte is
// copied, whatever its value.
#include "game/mxls.h"

// EAX = source, EDX = destination, EBX = rows; keeps every register.  Each
// store takes two bytes from the far end of the source row, read before the
// store, so a block mirrored onto itself comes out symmetric.  A row count
// of zero or less copies nothing.
void mxls_436e20() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.ECX = R.EBX;
    while ((i32)R.ECX > 0) {
        poll_tick();
        for (u32 k = 0; k < 8; k++) {
            u8 left = rd8(R.ESI + 15 - 2 * k);
            u8 right = rd8(R.ESI + 14 - 2 * k);
            wr16(R.EDI + 2 * k, (u16)(left | right << 8));
        }
        R.ESI += 320;
        R.EDI += 320;
        R.ECX--;
    }
    popad();
    RET();
}
