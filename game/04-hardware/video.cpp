// Video modes: the BIOS mode set, the unchained form of mode 13h (Mode X,
// four pages of 16,384 addresses per plane), the page flip by the display
// start, and the wait for the vertical retrace.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBlock = 28;  // the int386 register block
constexpr u32 kPageStep = 0x4000;
constexpr u32 kClearBytes = 64000;

// Reads register `index` behind the index port, applies the change and
// writes it back.
void change_register(u16 index_port, u8 index, u8 and_mask, u8 or_mask) {
    rt_out8(index_port, index);
    u8 v = rt_in8((u16)(index_port + 1));
    rt_out8((u16)(index_port + 1), (u8)((v & and_mask) | or_mask));
}

}  // namespace

// Sets the BIOS video mode in AL (13h graphics, 3 text): EAX = the EAX the
// interrupt returned.  Keeps every other register.
void mxls_406a7f() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    set_hi8(R.EAX, 0);
    wr8(R.ESP + 0, lo8(R.EAX));  // AL: the mode
    wr8(R.ESP + 1, 0);           // AH = 00h: set mode
    R.EAX = 0x10;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(0x406a7f, mxls_43b22a);  // int386
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Turns mode 13h into Mode X and clears window offsets 0-63,999 through the
// map mask the mode set left.  EAX = 64000; keeps every other register.
void mxls_40691b() {
    push32(R.EDX);
    change_register(0x3CE, 0x05, 0xEF, 0x00);  // graphics mode: no host odd/even
    change_register(0x3CE, 0x06, 0xFD, 0x00);  // miscellaneous: no chained odd/even
    change_register(0x3C4, 0x04, 0xF3, 0x04);  // memory mode: chain 4 off, odd/even off
    change_register(0x3D4, 0x14, 0xBF, 0x00);  // underline location: no doubleword mode
    change_register(0x3D4, 0x17, 0xFF, 0x40);  // mode control: byte mode
    R.EAX = 0;
    while (R.EAX < kClearBytes) {
        poll_tick();
        wr32(VGA_WINDOW_START + R.EAX, 0);
        R.EAX += 4;
    }
    R.EDX = pop32();
    RET();
}

// Shows the Mode X page just drawn (start address high = the page's high
// byte) and steps to the next: EAX = the new display_page.  Keeps every
// other register.  No wait for the retrace.
void mxls_4069a1() {
    push32(R.EDX);
    R.EAX = rd32(display_page);
    set_lo16(R.EAX, (u16)(lo16(R.EAX) + 0x0C));
    rt_out16(0x3D4, lo16(R.EAX));  // register 0Ch, start address high
    R.EAX = (rd32(display_page) + kPageStep) & 0xFFFF;
    wr32(display_page, R.EAX);
    R.EDX = pop32();
    RET();
}

// Waits until the vertical retrace is on: EAX = the last status byte read.
// Keeps every other register.
void mxls_40690c() {
    push32(R.EDX);
    R.EDX = 0x3DA;
    for (;;) {
        R.EAX = rt_in8(lo16(R.EDX));
        if (R.EAX & 0x08) break;
        poll_tick();
    }
    R.EDX = pop32();
    RET();
}
