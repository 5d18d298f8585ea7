// PC system routines of the player, most of them for its sound library:
// interrupt vectors through DOS and the DPMI host, the interrupt controllers'
// masks, channel 0 of the interval timer, conventional memory and DMA-safe
// buffers carved from it, memory locks, the wait for the next BIOS tick, a
// copy of 32-bit words and the high half of a value.  The timer arithmetic
// divides the PIT clock of 1,193,180 Hz.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kPitClock = 1193180;
constexpr u32 kBiosTicks = 0x46C;

// int386 (or int386x with the segment block behind the register block) with
// the blocks at ESP.
void service(u32 ret, u8 vector) {
    const u32 block = R.ESP;
    R.EAX = vector;
    R.EDX = R.EBX = block;
    call(ret, play_412e28);  // int386
}
void service_x(u32 ret, u8 vector) {
    const u32 block = R.ESP;
    R.EAX = vector;
    R.EDX = R.EBX = block;
    R.ECX = block + Int386Regs_size;
    call(ret, play_412df6);  // int386x
}

}  // namespace

// Reads protected-mode vector EAX: the offset to the u32 at EDX, the
// selector to the u16 at EBX.  EAX = the offset.  Changes EAX, EBX, EDX.
void play_410a70() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EDX;
    R.EDI = R.EBX;
    R.ESP -= Int386Regs_size + Int386SegRegs_size;
    const u32 regs = R.ESP, segs = R.ESP + Int386Regs_size;
    wr32(regs + Int386Regs_eax, R.EAX + 0x3500);
    wr16(segs + Int386SegRegs_es, 0);
    wr16(segs + Int386SegRegs_ds, 0);
    service_x(0x410a70, 0x21);
    wr16(R.EDI, rd16(segs + Int386SegRegs_es));
    R.EAX = rd32(regs + Int386Regs_ebx);
    wr32(R.ESI, R.EAX);
    R.EBX = R.EDI;
    R.EDX = R.ESI;
    R.ESP += Int386Regs_size + Int386SegRegs_size;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Sets protected-mode vector EAX to BX:EDX.  EAX = the service's EAX.
// Changes EAX, EBX, EDX.
void play_410ac0() {
    push32(R.ECX);
    R.ESP -= Int386Regs_size + Int386SegRegs_size;
    const u32 regs = R.ESP, segs = R.ESP + Int386Regs_size;
    wr32(regs + Int386Regs_eax, R.EAX + 0x2500);
    wr32(regs + Int386Regs_edx, R.EDX);
    wr16(segs + Int386SegRegs_ds, lo16(R.EBX));
    wr16(segs + Int386SegRegs_es, 0);
    service_x(0x410ac0, 0x21);
    R.ESP += Int386Regs_size + Int386SegRegs_size;
    R.ECX = pop32();
    RET();
}

// Reads real-mode vector AL: the offset to the u16 at EDX, the segment to
// the u16 at EBX.  EAX = the returned EDX.  Changes EAX, EBX, EDX.
void play_410b00() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EDX;
    R.EDI = R.EBX;
    R.ESP -= Int386Regs_size;
    const u32 regs = R.ESP;
    wr32(regs + Int386Regs_eax, 0x200);
    wr8(regs + Int386Regs_ebx, lo8(R.EAX));
    service(0x410b00, 0x31);
    wr16(R.EDI, rd16(regs + Int386Regs_ecx));
    wr16(R.ESI, rd16(regs + Int386Regs_edx));
    R.EAX = rd32(regs + Int386Regs_edx);
    R.EBX = R.EDI;
    R.EDX = R.ESI;
    R.ESP += Int386Regs_size;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Both interrupt controllers' masks: EAX = A1h value x 256 + 21h value.
void play_410c80() {
    const u8 high = rt_in8(0xA1);
    const u8 low = rt_in8(0x21);
    R.EAX = (u32)high << 8 | low;
    RET();
}

// The same, a second copy.
void play_4089e1() {
    const u8 high = rt_in8(0xA1);
    const u8 low = rt_in8(0x21);
    R.EAX = (u32)high << 8 | low;
    RET();
}

// Writes AH to the second controller's mask, AL to the first's.  EAX = AL.
void play_410ca0() {
    rt_out8(0xA1, hi8(R.EAX));
    R.EAX = lo8(R.EAX);
    rt_out8(0x21, lo8(R.EAX));
    RET();
}

// PIT divisor for EAX hertz: 1 above 1,193,180 Hz, 0 (65,536) at 18 Hz or less.
void play_410cc0() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    R.EAX = kPitClock;
    R.EDX = 0;
    div32(R.EBX);
    if (R.EAX == 0) R.EAX = 1;
    else if (R.EAX >= 0x10000) R.EAX = 0;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Rate of the divisor in AX (0 = 65,536): 1,193,180 / divisor.
void play_410cf0() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = lo16(R.EAX) ? lo16(R.EAX) : 0x10000;
    R.EAX = kPitClock;
    R.EDX = 0;
    div32(R.EBX);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Programs channel 0 in mode 2 with the divisor in AX; the interrupt flag is
// back as it was.  EAX = the divisor's high byte.
void play_410d20() {
    push32(rt_get_eflags());
    rt_cli();
    rt_out8(0x43, 0x34);  // channel 0, low byte then high byte, mode 2, binary
    rt_out8(0x40, lo8(R.EAX));
    R.EAX = hi8(R.EAX);
    rt_out8(0x40, lo8(R.EAX));
    rt_set_eflags(pop32());
    RET();
}

// Sets the timer to EAX hertz.  EAX = the rate actually set.
void play_410d50() {
    call(0x410d50, play_410cc0);
    R.EAX = lo16(R.EAX);
    push32(R.EAX);
    call(0x410d50, play_410d20);
    R.EAX = pop32();
    call(0x410d50, play_410cf0);
    RET();
}

// Reloads channel 0's count with AX (no command byte); interrupts are
// enabled afterwards.  EAX = the count's high byte.
void play_408a44() {
    push32(0x408a44);  // the CLI routine, done in place
    rt_cli();
    R.ESP += 4;
    rt_out8(0x40, lo8(R.EAX));
    R.EAX = hi8(R.EAX);
    rt_out8(0x40, lo8(R.EAX));
    rt_sti();
    RET();
}

// Allocates EAX bytes of conventional memory.  EAX = its linear address
// (segment x 16), 0 when refused.
void play_410bd0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.ESP -= Int386Regs_size;
    const u32 regs = R.ESP;
    wr32(regs + Int386Regs_eax, 0x100);
    wr32(regs + Int386Regs_ebx, (u32)((i32)(R.EAX + 15) >> 4));
    service(0x410bd0, 0x31);
    R.EAX = rd32(regs + Int386Regs_carry) == 0 ? (u32)rd16(regs + Int386Regs_eax) * 16 : 0;
    R.ESP += Int386Regs_size;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// A buffer of EAX bytes, aligned to EDX (a power of two), that does not cross
// a 64 KB page: twice the aligned size is taken, and the half that stays in
// one page is given.  EAX = EDX = its address; EAX = 0 with EDX kept when
// conventional memory is refused.
void play_410c30() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    const u32 align = R.EDX;
    const u32 mask = 0u - align;
    const u32 aligned = (R.EAX + align - 1) & mask;
    R.EAX = 2 * aligned + align - 1;
    call(0x410c30, play_410bd0);
    if (R.EAX != 0) {
        R.ESI = (R.EAX + align - 1) & mask;  // start
        R.EAX = R.ESI;
        call(0x410c30, play_410c20);
        R.ECX = R.EAX;
        R.EAX = R.ESI + aligned - 1;
        call(0x410c30, play_410c20);
        R.EAX = R.EAX == R.ECX ? R.ESI : R.ESI + aligned;
        R.EDX = R.EAX;
    }
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Locks EDX bytes from EAX through DPMI 0600h.  EAX = 1 when the host
// accepted it.  Changes EAX and EDX.
void play_408953() {
    push32(R.EBX);
    push32(R.ECX);
    R.ESP -= Int386Regs_size;
    const u32 regs = R.ESP;
    wr16(regs + Int386Regs_eax, 0x600);
    wr16(regs + Int386Regs_ebx, (u16)(R.EAX >> 16));
    wr16(regs + Int386Regs_ecx, (u16)R.EAX);
    wr16(regs + Int386Regs_esi, (u16)(R.EDX >> 16));
    wr16(regs + Int386Regs_edi, (u16)R.EDX);
    service(0x408953, 0x31);
    R.EAX = rd32(regs + Int386Regs_carry) == 0 ? 1 : 0;
    R.ESP += Int386Regs_size;
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Copies EBX 32-bit words from EDX to EAX, upwards.  Keeps every register;
// the direction flag is left clear.
void play_403d27() {
    pushad();
    R.DF = 0;
    R.EDI = R.EAX;
    R.ESI = R.EDX;
    R.ECX = R.EBX;
    rt_movs(4, 1, R.DS_base);
    popad();
    RET();
}

// Waits until the BIOS tick count at 46Ch changes.  EAX = 46Ch.
void play_410db0() {
    push32(R.EDX);
    R.EAX = kBiosTicks;
    R.EDX = rd32(R.EAX);
    while (rd32(R.EAX) == R.EDX) poll_tick();
    R.EDX = pop32();
    RET();
}

// EAX = the high 16 bits of EAX, sign-extended.
void play_410c20() {
    R.EAX = (u32)((i32)R.EAX >> 16);
    RET();
}
