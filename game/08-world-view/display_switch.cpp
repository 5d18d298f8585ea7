// The display switch: sets the adapter up for the display mode when that has
// not been done since the mode last changed, then puts the whole back
// buffer, playfield and status panel, on the screen: copied to A0000h in
// mode 13h, into all four pages in Mode X.  The mouse is set up after every
// repaint.
#include "game/mxls.h"

namespace {

constexpr u32 MODE_13H = 0x13;
constexpr u32 SCREEN = 0xA0000;
constexpr u32 PAGE_SIZE = 0x4000;

}  // namespace

// No register inputs; keeps all registers but EAX.  The mode 13h set-up
// leaves the palette black for the caller to fade in; the Mode X set-up
// starts from mode 13h and leaves the palette alone.
void mxls_4029b6() {
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(mxls::display_mode) == 0) {
        if (rd32(mxls::display_ready) == 0) {
            wr32(mxls::display_ready, 1);
            R.EAX = MODE_13H;
            call(0x4029b6, mxls_406a7f);
            R.EAX = 0;
            call(0x4029b6, mxls_410453);
        }
        R.EAX = mxls::BackBuffer;
        R.EDX = SCREEN;
        call(0x4029b6, mxls_408053);
    } else {
        if (rd32(mxls::display_ready) == 0) {
            wr32(mxls::display_ready, 1);
            call(0x4029b6, mxls_40691b);
        }
        for (u32 page = 0; page < 4; page++) {
            R.EAX = mxls::BackBuffer;
            R.EDX = SCREEN + PAGE_SIZE * page;
            call(0x4029b6, mxls_43744a);
        }
    }
    call(0x4029b6, mxls_4069c7);
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}
