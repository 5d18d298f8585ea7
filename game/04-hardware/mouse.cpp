// The game's mouse: a relative input.  Each read takes the buttons and the
// position and puts the pointer back at the centre of a 0-1024 square, so
// the position read is the movement since the last read plus 512.  The
// driver is reached through int 33h with a register block on the stack.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBlock = 28;  // the int386 register block
constexpr u32 kBlockEAX = 0, kBlockEBX = 4, kBlockECX = 8, kBlockEDX = 12;
constexpr u32 kCentre = 512;
constexpr u32 kRange = 1024;

// int 33h with the block at ESP as input and output.
void mouse_int(u32 caller) {
    R.EAX = 0x33;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(caller, mxls_43b22a);  // int386
}

}  // namespace

// Puts the pointer at EAX, EDX (low 16 bits each).  Keeps every register but
// EAX.
void mxls_4067f6() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    wr16(R.ESP + kBlockEAX, 4);
    wr16(R.ESP + kBlockECX, lo16(R.EAX));
    wr16(R.ESP + kBlockEDX, lo16(R.EDX));
    mouse_int(0x4067f6);
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Resets the mouse driver; without a mouse the screen goes back to text
// mode, the game's message is printed and the program ends with exit code 2.
// Keeps every register but EAX.
void mxls_406820() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    wr16(R.ESP + kBlockEAX, 0);
    mouse_int(0x406820);
    if (lo16(R.EAX) == 0) {
        R.EAX = 3;
        call(0x406820, mxls_406a7f);
        push32(no_mouse_message);
        call(0x406820, mxls_43a2e3);  // printf
        R.ESP += 4;
        R.EAX = 2;
        call(0x406820, mxls_43a306);  // exit
    }
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Reads the buttons and the position, then puts the pointer back at the
// centre.  Keeps every register but EAX.
void mxls_40686a() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    wr16(R.ESP + kBlockEAX, 3);
    mouse_int(0x40686a);
    wr32(mouse_left_prev, rd32(mouse_left));
    wr32(mouse_right_prev, rd32(mouse_right));
    wr32(mouse_x, rd16(R.ESP + kBlockECX));
    wr32(mouse_y, rd16(R.ESP + kBlockEDX));
    R.EBX = rd32(R.ESP + kBlockEBX);
    wr32(mouse_left, R.EBX & 1);
    wr32(mouse_right, R.EBX & 2);
    R.EAX = kCentre;
    R.EDX = kCentre;
    call(0x40686a, mxls_4067f6);
    wr32(mouse_ref_x, kCentre);
    wr32(mouse_ref_y, kCentre);
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Sets the mouse up: interrupt rate, the 0-1024 ranges, no buttons, the
// pointer at the centre.  Keeps every register but EAX.
void mxls_4069c7() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= kBlock;
    wr16(R.ESP + kBlockEAX, 0x1C);
    wr16(R.ESP + kBlockEBX, 4);
    mouse_int(0x4069c7);
    wr16(R.ESP + kBlockEAX, 7);
    wr16(R.ESP + kBlockECX, 0);
    wr16(R.ESP + kBlockEDX, (u16)kRange);
    mouse_int(0x4069c7);
    wr16(R.ESP + kBlockEAX, 8);
    wr16(R.ESP + kBlockECX, 0);
    wr16(R.ESP + kBlockEDX, (u16)kRange);
    mouse_int(0x4069c7);
    wr32(mouse_left, 0);
    wr32(mouse_left_prev, 0);
    wr32(mouse_right, 0);
    wr32(mouse_right_prev, 0);
    wr32(mouse_ref_x, kCentre);
    wr32(mouse_ref_y, kCentre);
    wr32(mouse_x, kCentre);
    wr32(mouse_y, kCentre);
    R.EAX = kCentre;
    R.EDX = kCentre;
    call(0x4069c7, mxls_4067f6);
    R.ESP += kBlock;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
