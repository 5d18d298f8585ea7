// While a film plays the player keeps its own keyboard handler on vector 9,
// one byte per key (1 held, 0 released; keys behind an E0h prefix at 128 +
// code), and answers DOS critical errors with "fail" through a three-byte
// real-mode stub on int 24h, so that a disk error comes back as a failed call.
#include "player/play.h"

using namespace play;

namespace {

constexpr u16 kDataSelector = 0x178;  // the program's flat data selector

constexpr u32 kHandler = 0x407E24;
constexpr u32 kStubBytes = 16;

}  // namespace

// The keyboard interrupt body: one scancode byte from port 60h, the
// acknowledge pulse on port 61h, the key table, the EOI.  Changes EAX.
void play_407e44() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = rt_in8(0x60);
    set_lo8(R.EAX, rt_in8(0x61));
    rt_out8(0x61, lo8(R.EAX) | 0x80);
    rt_out8(0x61, lo8(R.EAX) & 0x7F);
    const u8 held = (R.EBX & 0x80) ? 0 : 1;
    if (rd32(e0_pending) != 0) {
        wr8(key_state + 128 + (R.EBX & 0x7F), held);
        wr32(e0_pending, 0);
    } else if (R.EBX == 0xE0) {
        wr32(e0_pending, 1);
    } else {
        wr8(key_state + (R.EBX & 0x7F), held);
    }
    rt_out8(0x20, 0x61);  // specific EOI, IRQ 1
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The keyboard interrupt entry installed into vector 9.
void play_407e24() {
    rt_cli();
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    rt_load_seg(3, kDataSelector);
    rt_load_seg(0, kDataSelector);
    rt_load_seg(4, kDataSelector);
    R.DF = 0;
    call(0x407e24, play_407e44);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Installs the keyboard handler with every key released.  Changes EAX.
void play_407ee4() {
    push32(R.EBX);
    push32(R.EDX);
    for (u32 i = 0; i < 256; i++) wr8(key_state + i, 0);
    R.EAX = 9;
    R.EDX = int9_offset;
    R.EBX = int9_selector;
    call(0x407ee4, play_40885c);
    R.EAX = 9;
    R.EDX = kHandler;
    R.EBX = R.CS;
    call(0x407ee4, play_4088aa);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Gives vector 9 its replaced handler back; the key table stays.  Changes EAX.
void play_407f2a() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = 9;
    R.EDX = rd32(int9_offset);
    R.EBX = rd16(int9_selector);
    call(0x407f2a, play_4088aa);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX = the state of key EAX (1 held), 0 for an index above 255.
void play_407f42() {
    R.EAX = R.EAX <= 255 ? rd8(key_state + R.EAX) : 0;
    RET();
}

// Releases key EAX (nothing above 255).  Changes no register.
void play_407f5c() {
    if (R.EAX <= 255) wr8(key_state + R.EAX, 0);
    RET();
}

// Points real-mode int 24h at the stub MOV AL,3; IRET (the answer "fail"),
// allocating and filling its block the first time.  Nothing is changed when
// conventional memory is refused.  Changes EAX.
void play_407d98() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(stub_address) == 0) {
        R.EAX = kStubBytes;
        call(0x407d98, play_4089a0);
        wr32(stub_address, R.EAX);
        if (R.EAX == 0) goto out;
        wr8(R.EAX, 0xB0);
        wr8(R.EAX + 1, 0x03);
        wr8(R.EAX + 2, 0xCF);
    }
    R.EAX = 0x24;
    R.EDX = int24_offset;
    R.EBX = int24_segment;
    call(0x407d98, play_4088e7);
    R.EAX = 0x24;
    R.EBX = (rd32(stub_address) >> 4) & 0xFFFF;
    R.EDX = rd32(stub_address) & 0x0F;
    call(0x407d98, play_40891e);
out:
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Gives real-mode int 24h the handler the install read.  Without a stub (its
// allocation was refused) no install read the vector, and nothing is written.
// Changes EAX.
void play_407e08() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(stub_address) != 0) {
        R.EAX = 0x24;
        R.EBX = rd16(int24_segment);
        R.EDX = rd16(int24_offset);
        call(0x407e08, play_40891e);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Reads real-mode vector AL: the offset to the u16 at EDX, the segment to the
// u16 at EBX.  Changes EAX, EBX, EDX.
void play_4088e7() {
    push32(R.ECX);
    push32(R.ESI);
    R.ESP -= Int386Regs_size;
    const u32 regs = R.ESP;
    R.ESI = R.EDX;
    R.ECX = R.EBX;
    wr32(regs + Int386Regs_eax, 0x0200);  // get real-mode interrupt vector
    wr8(regs + Int386Regs_ebx, lo8(R.EAX));
    push32(R.ECX);
    R.EAX = 0x31;
    R.EDX = R.EBX = regs;
    call(0x4088e7, play_412e28);  // int386
    R.ECX = pop32();
    wr16(R.ECX, rd16(regs + Int386Regs_ecx));
    wr16(R.ESI, rd16(regs + Int386Regs_edx));
    R.EBX = R.ECX;
    R.EDX = R.ESI;
    R.ESP += Int386Regs_size;
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Sets real-mode vector AL to BX:DX.  Changes EAX, EBX, EDX.
void play_40891e() {
    push32(R.ECX);
    R.ESP -= Int386Regs_size;
    const u32 regs = R.ESP;
    wr32(regs + Int386Regs_eax, 0x0201);  // set real-mode interrupt vector
    wr8(regs + Int386Regs_ebx, lo8(R.EAX));
    wr32(regs + Int386Regs_ecx, lo16(R.EBX));
    wr32(regs + Int386Regs_edx, lo16(R.EDX));
    R.EAX = 0x31;
    R.EDX = R.EBX = regs;
    call(0x40891e, play_412e28);  // int386
    R.ESP += Int386Regs_size;
    R.ECX = pop32();
    RET();
}
