// The player's timer interrupt on vector 8.  Every interrupt either passes
// on to the handler it replaced (on average once per 65,536 PIT clocks, so
// the time of day keeps its rate) or ends itself with an EOI, then counts
// down to the tick callback of the playback engine.  Started and stopped by
// reference count: the first start installs it at 25 interrupts a second, the
// last stop gives the PIT its count of 65,536 and the vector back.
//
// The rate arithmetic divides the PIT clock of 1,193,180 Hz.
#include "player/play.h"

using namespace play;

namespace {

constexpr u16 kDataSelector = 0x178;  // the program's flat data selector

constexpr u32 kPitClock = 1193180;
// Printed on a stop without a start.  The player holds a text of its own
// for this, at a place this program does not know; ours goes on the stack.
constexpr char kStopMessage[] = "timer stopped without a start\n";
constexpr u32 kInstallRate = 25;
constexpr u32 kFullCount = 0x10000;
constexpr u32 kHandler = 0x406CC0;

// The calls of the one-instruction CLI and STI routines, done in place.
void cli_in_place(u32 ret) {
    push32(ret);
    rt_cli();
    R.ESP += 4;
}
void sti_in_place(u32 ret) {
    push32(ret);
    rt_sti();
    R.ESP += 4;
}

}  // namespace

// The interrupt body: the chain or the EOI, then the tick callback once every
// callback_reload + 1 interrupts.  Keeps EDX and ESI; the callback may change
// the rest.
void play_406af0() {
    push32(R.EDX);
    push32(R.ESI);
    R.EDX = rd32(chain_accumulator) - rd32(timer_divisor);
    wr32(chain_accumulator, R.EDX);
    if ((i32)R.EDX < 0) {
        call(0x406af0, play_406cdf);
        wr16(chain_accumulator + 2, rd16(chain_accumulator + 2) + 1);
    } else {
        rt_out8(0x20, 0x60);  // specific EOI, IRQ 0
    }
    sti_in_place(0x406af0);
    if (rd32(tick_callback) != 0) {
        R.ESI = rd32(callback_countdown) - 1;
        wr32(callback_countdown, R.ESI);
        if ((i32)R.ESI < 0) {
            R.EAX = rd32(callback_reload);
            wr32(callback_countdown, R.EAX);
            call_ind(0x406af0, rd32(tick_callback));
        }
    }
    R.ESI = pop32();
    R.EDX = pop32();
    RET();
}

// The interrupt entry installed into vector 8.
void play_406cc0() {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    rt_load_seg(3, kDataSelector);
    rt_load_seg(0, kDataSelector);
    rt_load_seg(4, kDataSelector);
    R.DF = 0;
    call(0x406cc0, play_406af0);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Passes the interrupt on to the replaced handler, which ends it.
void play_406cdf() {
    push32(rt_get_eflags());
    call_far(0x406cdf, rd32(old_timer_offset));
    RET();
}

// STI.
void play_40885a() {
    rt_sti();
    RET();
}

// Sets the tick callback (EAX, 0 = none).
void play_406b60() {
    wr32(tick_callback, R.EAX);
    RET();
}

// Installs the handler with the PIT at 25 interrupts a second.  Keeps EBX
// and EDX.
void play_406b70() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = kInstallRate;
    call(0x406b70, play_408a74);
    wr32(timer_divisor, R.EAX);
    wr32(timer_bios_divisor, kFullCount);
    R.EAX = 8;
    R.EDX = old_timer_offset;
    R.EBX = old_timer_selector;
    call(0x406b70, play_40885c);
    R.EAX = 8;
    R.EDX = kHandler;
    R.EBX = R.CS;
    call(0x406b70, play_4088aa);
    R.EAX = rd16(timer_divisor);
    call(0x406b70, play_408a1a);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Gives the PIT its count of 65,536 and vector 8 its replaced handler.  The
// interrupt flag is back as it was; keeps EBX and EDX.
void play_406bd0() {
    push32(R.EBX);
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    R.EAX = rd16(timer_bios_divisor);
    call(0x406bd0, play_408a1a);
    R.EAX = 8;
    R.EDX = rd32(old_timer_offset);
    R.EBX = rd16(old_timer_selector);
    call(0x406bd0, play_4088aa);
    rt_set_eflags(pop32());
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Start: the first one installs.
void play_406c00() {
    if (rd32(timer_start_count) == 0) call(0x406c00, play_406b70);
    wr32(timer_start_count, rd32(timer_start_count) + 1);
    RET();
}

// Stop: the last one uninstalls; one more ends the program with status -1.
void play_406c20() {
    const u32 was = rd32(timer_start_count);
    wr32(timer_start_count, was - 1);
    if (was == 1) call(0x406c20, play_406bd0);
    if ((i32)rd32(timer_start_count) < 0) {
        const u32 text_size = (sizeof kStopMessage + 3) & ~3u;
        R.ESP -= text_size;
        guest_write_bytes(R.ESP, kStopMessage, sizeof kStopMessage);
        push32(R.ESP);
        call(0x406c20, play_411c71);  // printf
        R.ESP += 4 + text_size;
        R.EAX = 0xFFFFFFFFu;
        call(0x406c20, play_411f4f);  // exit
    }
    RET();
}

// Sets EAX PIT clocks per callback: divisors above 10000h are halved k times
// and the callback runs on every 2^k-th interrupt.  EAX = the divisor
// programmed.  The interrupt flag is back as it was; keeps EBX, ECX, EDX.
void play_406c60() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    R.EDX = R.EAX;
    R.ECX = 0;  // callback_reload
    while ((i32)R.EDX > (i32)kFullCount) {
        R.EDX = (u32)((i32)R.EDX >> 1);
        R.ECX = R.ECX * 2 + 1;
    }
    wr32(timer_divisor, R.EDX);
    wr32(callback_reload, R.ECX);
    rt_out8(0x40, lo8(R.EDX));
    rt_out8(0x40, hi8(R.EDX));
    rt_set_eflags(pop32());
    R.EAX = rd32(timer_divisor);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// PIT divisor of EAX interrupts a second: 1,193,180 / EAX.  Keeps EBX, EDX.
void play_408a74() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    R.EAX = kPitClock;
    R.EDX = 0;
    div32(R.EBX);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// PIT divisor of a frame rate given as a double on the stack: the PIT clock
// divided by it, truncated.  EAX = the low 32 bits; removes the argument.
void play_408a84() {
    R.ESP -= 8;
    fpush((double)kPitClock);
    st(0) = st(0) / rdf64(R.ESP + 12);  // divisor: floating point, as FDIV
    call(0x408a84, play_4125ee);  // __CHP
    rt_fist(R.ESP, 8, fpop());
    R.EAX = rd32(R.ESP);
    R.ESP += 8;
    RETN(8);
}

// Reads protected-mode vector EAX: the offset to the u32 at EDX, the
// selector to the u16 at EBX.  Changes EAX, EBX, EDX; interrupts enabled.
void play_40885c() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= Int386Regs_size + Int386SegRegs_size;
    const u32 regs = R.ESP, segs = R.ESP + Int386Regs_size;
    R.ESI = R.EDX;
    R.EDI = R.EBX;
    wr32(regs + Int386Regs_eax, 0x3500 + R.EAX);
    wr16(segs + Int386SegRegs_es, 0);
    wr16(segs + Int386SegRegs_ds, 0);
    cli_in_place(0x40885c);
    R.EAX = 0x21;
    R.EDX = R.EBX = regs;
    R.ECX = segs;
    call(0x40885c, play_412df6);  // int386x
    sti_in_place(0x40885c);
    wr16(R.EDI, rd16(segs + Int386SegRegs_es));
    wr32(R.ESI, rd32(regs + Int386Regs_ebx));
    R.EBX = R.EDI;
    R.EDX = R.ESI;
    R.ESP += Int386Regs_size + Int386SegRegs_size;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Sets protected-mode vector EAX to BX:EDX.  Changes EAX, EBX, EDX;
// interrupts enabled.
void play_4088aa() {
    push32(R.ECX);
    R.ESP -= Int386Regs_size + Int386SegRegs_size;
    const u32 regs = R.ESP, segs = R.ESP + Int386Regs_size;
    wr32(regs + Int386Regs_eax, 0x2500 + R.EAX);
    wr32(regs + Int386Regs_edx, R.EDX);
    wr16(segs + Int386SegRegs_ds, lo16(R.EBX));
    wr16(segs + Int386SegRegs_es, 0);
    cli_in_place(0x4088aa);
    R.EAX = 0x21;
    R.EDX = R.EBX = regs;
    R.ECX = segs;
    call(0x4088aa, play_412df6);  // int386x
    sti_in_place(0x4088aa);
    R.ESP += Int386Regs_size + Int386SegRegs_size;
    R.ECX = pop32();
    RET();
}

// Programs PIT channel 0 in mode 2 with the divisor in AX (0 = 65,536).
// Changes EAX; interrupts enabled.
void play_408a1a() {
    push32(R.EBX);
    push32(R.EDX);
    cli_in_place(0x408a1a);
    rt_out8(0x43, 0x34);  // channel 0, low byte then high byte, mode 2, binary
    rt_out8(0x40, lo8(R.EAX));
    rt_out8(0x40, hi8(R.EAX));
    sti_in_place(0x408a1a);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
