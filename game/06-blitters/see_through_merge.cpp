// The see-through row merge that lays the message strip over the bottom
// of the playfield: 9 rows of 320 pixels, source rows 640 bytes apart,
// destination rows 320 apart; see-through source pixels (bit 7 set) let
// the destination show.
#include "game/mxls.h"

// EAX = source, EDX = destination; keeps every register.  Four pixels at a
// time; every destination group is written, also where it keeps its value.
void mxls_43761f() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.ECX = 9;
    do {
        poll_tick();
        for (u32 k = 0; k < 320; k += 4) {
            u32 strip = rd32(R.ESI + k);
            if ((strip & ALL_SEE_THROUGH) == 0) {
                wr32(R.EDI + k, strip);
                continue;
            }
            u32 under = rd32(R.EDI + k);
            wr32(R.EDI + k, strip == ALL_SEE_THROUGH ? under : see_through4(strip, under));
        }
        R.ESI += 640;
        R.EDI += 320;
    } while (--R.ECX != 0);
    popad();
    RET();
}
