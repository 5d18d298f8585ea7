// The mirrored sprite sheet: a copy of the main sprite sheet (320 x 784) in
// which every 16-pixel-wide cell is flipped left to right in place, so that
// a draw function takes a cell facing the other way by adding the distance
// between the two sheets to its address.
#include "game/mxls.h"

// Builds the mirrored sheet, byte by byte, rows top to bottom and cells left
// to right; the main sheet is only read.  Keeps all registers but EAX.
void mxls_40267e() {
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = mxls::SpriteSheet;
    R.EDI = mxls::MirroredSpriteSheet;
    for (u32 y = 0; y < 784; y++) {
        poll_tick();
        for (u32 cell = 0; cell < 20; cell++) {
            for (u32 k = 0; k < 16; k++) {
                R.EAX = rd8(R.ESI + 15 - k);
                wr8(R.EDI + k, (u8)R.EAX);
            }
            R.ESI += 16;
            R.EDI += 16;
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}
