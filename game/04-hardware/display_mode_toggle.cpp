// Switching the display between mode 13h and Mode X while the game runs.
// The player sees a fade to black and back; the switch takes no game time,
// and the mouse is left without pending movement.  The game reaches this
// routine through a code address in its data.
#include "game/mxls.h"

using namespace mxls;

// Toggle the display mode.  Keeps every register but EAX.  The fade colour
// count is kept in EDX, which every routine called here leaves alone.
void mxls_406aa0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EDX = rd32(fade_colour_count);
    call(0x406AA0, mxls_42d102);  // hold the game clock

    wr32(fade_colour_count, 256);
    R.EAX = 0;
    call(0x406AA0, mxls_410718);  // fade to black and wait
    wr8(display_mode, rd8(display_mode) ^ 1);

    call(0x406AA0, mxls_402857);  // status-panel picture
    call(0x406AA0, mxls_402904);  // panel background
    call(0x406AA0, mxls_4052d1);
    wr32(display_ready, 0);
    call(0x406AA0, mxls_4029b6);  // display set-up in the new mode
    call(0x406AA0, mxls_4052d1);

    wr32(fade_colour_count, 256);
    R.EAX = 255;
    call(0x406AA0, mxls_410718);  // fade back in and wait
    wr32(fade_colour_count, R.EDX);

    call(0x406AA0, mxls_4069c7);  // mouse set-up
    call(0x406AA0, mxls_40686a);  // mouse read
    wr32(mouse_x, rd32(mouse_ref_x));
    wr32(mouse_y, rd32(mouse_ref_y));

    call(0x406AA0, mxls_42d13e);  // release the game clock
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
