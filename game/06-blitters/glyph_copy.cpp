// The 8 x 8 glyph copy of the one-line texts.
#include "game/mxls.h"

// EAX = source (rows 480 bytes apart, the font sheet), EDX = destination
// (rows 640 bytes apart, a line buffer); keeps every register.  Every byte
// is copied, zero included, as two dword moves a row; each move reads
// after the previous one has written.
void mxls_43a122() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    for (u32 r = 0; r < 8; r++) {
        R.EAX = rd32(R.ESI + 480 * r);
        wr32(R.EDI + 640 * r, R.EAX);
        R.EAX = rd32(R.ESI + 480 * r + 4);
        wr32(R.EDI + 640 * r + 4, R.EAX);
    }
    popad();
    RET();
}
