// One DAC entry, and blocks of DOS memory (the first megabyte) through the
// DPMI host.  A DOS-memory handle is the block's selector in the high 16 bits
// and its real-mode segment in the low 16 bits; 0 means no block.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBlock = 28;  // the int386 register block
constexpr u32 kBlockEAX = 0, kBlockEBX = 4, kBlockEDX = 12, kBlockCarry = 24;

// int 31h with the block at ESP as input and output.
void dpmi_int(u32 caller) {
    R.EAX = 0x31;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(caller, mxls_43b22a);  // int386
}

}  // namespace

// Sets DAC entry AL to red DL, green BL, blue CL (6-bit values).  Returns
// AL = CL and EDX = 3C9h; keeps EBX, ECX, ESI, EDI, EBP.
void mxls_4297d8() {
    push32(R.EDX);
    R.EDX = 0x3C8;
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EDX++;
    set_lo8(R.EAX, rd8(R.ESP));  // the red pushed with EDX
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    set_lo8(R.EAX, lo8(R.EBX));
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    set_lo8(R.EAX, lo8(R.ECX));
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.ESP += 4;
    RET();
}

// Allocates EAX bytes of DOS memory: EAX = the handle, or 0 when the DOS
// memory cannot hold them.  Keeps every other register.
void mxls_4297f2() {
    push32(R.EBX);
    push32(R.EDX);
    R.EDX = R.EAX;
    R.ESP -= kBlock;
    wr32(R.ESP + kBlockEAX, 0x0100);
    wr32(R.ESP + kBlockEBX, (u32)((i32)(R.EDX + 15) >> 4));  // whole paragraphs
    dpmi_int(0x4297f2);
    if (rd32(R.ESP + kBlockCarry) == 0)
        R.EAX = ((u32)rd16(R.ESP + kBlockEDX) << 16) | rd16(R.ESP + kBlockEAX);
    else
        R.EAX = 0;
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// The size of the largest free DOS block in bytes (0 when the impossible
// request was met after all; that block is kept).  Keeps every other
// register.
void mxls_42983c() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    wr32(R.ESP + kBlockEAX, 0x0100);
    wr32(R.ESP + kBlockEBX, 0x7FFFFFF);
    dpmi_int(0x42983c);
    if (rd32(R.ESP + kBlockCarry) != 0)
        R.EAX = (u32)rd16(R.ESP + kBlockEBX) * 16;
    else
        R.EAX = 0;
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Frees the DOS block of the handle in EAX: EAX = the returned carry (0 =
// freed).  Keeps every other register.
void mxls_429873() {
    push32(R.EBX);
    push32(R.EDX);
    R.EDX = R.EAX;
    R.ESP -= kBlock;
    wr32(R.ESP + kBlockEAX, 0x0101);
    wr32(R.ESP + kBlockEDX, R.EDX >> 16);  // the selector
    dpmi_int(0x429873);
    R.EAX = rd32(R.ESP + kBlockCarry);
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
