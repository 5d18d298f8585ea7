// Stereo pan of a sound by its place in the view, and the message routines
// every part of the game shows its texts with: the message line (shown for
// 200 ticks after sliding in), the strip message (shown at once for 400
// ticks), the commentary queue (shown later, composed with two values) and
// the two weapon settings, which write themselves into a weapon's name
// before it is shown.  Nothing reaches the bar in demo mode but the round
// intro's prompt.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 TEXT_LINE = 0x4B6A50;  // row 20 of the message strip
constexpr i32 VIEW_WIDTH = 320;
constexpr u32 WORD_LENGTH = 12;

// 255 at or left of the view's left edge down to 0 from 320 pixels right
// of it; x in 1/512 pixel.
u32 pan_of(u32 x) {
    i32 d = (i32)x / 512 - (i32)rd32(view_x) / 4;
    if (d <= 0) d = 0;
    if (d > VIEW_WIDTH) d = VIEW_WIDTH;
    return 255u * (u32)(VIEW_WIDTH - d) / (u32)VIEW_WIDTH;
}

}  // namespace

// Pan for a unit: EAX = unit index; returns EAX = pan 0..255, keeps the
// other registers.
void mxls_408357() {
    R.EAX = pan_of(rd32(UnitRecord + 172 * R.EAX + UnitRecord_pos_x));
    RET();
}

// Pan for a world x in EAX (1/512 pixel); returns EAX = pan, keeps the rest.
void mxls_4083b9() {
    R.EAX = pan_of(R.EAX);
    RET();
}

// Queues a commentary message: EAX template, EDX first value, EBX second
// value.  Leaves what the queue's add leaves (EAX = 1 when the write index
// wrapped, EBX = 4, EDX = the new write index); in demo mode returns at
// once with every register as it came.
void mxls_40a30c() {
    if (rd32(demo_mode) != 0) RET();
    push32(R.ECX);
    R.ECX = R.EBX;
    R.EBX = R.EDX;
    R.EDX = TEXT_LINE;
    call(0x40A30C, mxls_401989);
    R.ECX = pop32();
    RET();
}

// Shows the 40-byte text at EAX in the message line: it slides in and stays
// for 200 ticks.  Keeps every register but EAX; nothing in demo mode.
void mxls_40a326() {
    if (rd32(demo_mode) != 0) RET();
    push32(R.EDX);
    R.EDX = TEXT_LINE;
    call(0x40A326, mxls_401915);
    wr32(message_ticks, 200);
    R.EDX = pop32();
    RET();
}

// Shows the 40-byte text at EAX fully in at once, for 400 ticks.  In demo
// mode only the round intro's prompt is shown.  Keeps every register but EAX.
void mxls_40a349() {
    if (rd32(demo_mode) != 0 && R.EAX != intro_prompt_line) RET();
    push32(R.EDX);
    R.EDX = TEXT_LINE;
    call(0x40A349, mxls_401915);
    wr32(msg_scroll, 5120);
    wr32(message_ticks, 400);
    wr32(message_state, 1);
    R.EDX = pop32();
    RET();
}

// Sets the on/off setting to EAX and shows it: the setting's word goes to
// the address EBX inside the text EDX (copied through BL, which keeps the
// last byte), the text is shown and stays until replaced.  Returns EDX =
// demo_mode; keeps ECX, ESI, EDI, EBP.
void mxls_40a3d5() {
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX != 0 ? toggle_on_word : toggle_off_word;
    R.EDI = R.EBX;
    for (u32 i = 0; i < WORD_LENGTH; i++) {
        poll_tick();
        set_lo8(R.EBX, rd8(R.ESI + i));
        wr8(R.EDI + i, lo8(R.EBX));
    }
    push32(R.EAX);
    R.EAX = R.EDX;
    call(0x40A3D5, mxls_40a349);
    R.EAX = pop32();
    wr32(toggle_setting, R.EAX);
    R.EDX = rd32(demo_mode);
    if (R.EDX == 0) wr32(message_ticks, 0xFFFFFFFFu);
    wr32(weapon_chosen, 1);
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Sets the fuse time to EAX ticks and shows it: its whole seconds go as a
// digit character to offset EBX of the text EDX, the text is shown and
// stays until replaced.  Returns EDX = demo_mode; keeps EBX, ECX, ESI,
// EDI, EBP.
void mxls_40a38d() {
    wr8(R.EDX + R.EBX, (u8)(48 + (i32)R.EAX / 50));
    push32(R.EAX);
    R.EAX = R.EDX;
    call(0x40A38D, mxls_40a349);
    R.EAX = pop32();
    wr32(fuse_setting, R.EAX);
    R.EDX = rd32(demo_mode);
    if (R.EDX == 0) wr32(message_ticks, 0xFFFFFFFFu);
    wr32(weapon_chosen, 1);
    RET();
}
