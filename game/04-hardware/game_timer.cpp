// The game clock.  Install speeds channel 0 of the interval timer up to
// divisor 16546 (72.11 interrupts a second) and takes vector 8 over; the
// handler counts 45511/65536 of a game tick per interrupt (50.08 ticks a
// second) and passes 16657/65536 of the interrupts (18.33 a second) on to
// the handler it replaced, ending the others itself.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kTimerVector = 8;
constexpr u32 kGameDivisor = 16546;
constexpr u32 kTickStep = 45511;
constexpr u32 kChainStep = 16657;

}  // namespace

// Programs timer channel 0 for square waves with the divisor in AX
// (0 = 65536), interrupts held off meanwhile.  Keeps every register but EAX,
// and the flags.
void mxls_4061e6() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    push32(rt_get_eflags());
    rt_cli();
    rt_out8(0x43, 0x36);  // channel 0, low byte then high byte, mode 3, binary
    rt_out8(0x40, lo8(R.EBX));
    rt_out8(0x40, hi8(R.EBX));
    rt_set_eflags(pop32());
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// The timer interrupt handler (vector 8).
void mxls_406210() {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    R.EBP = R.ESP;
    R.DF = 0;
    call(0x406210, mxls_43a830);  // __GETDS
    wr32(timer_interrupts, rd32(timer_interrupts) + 1);
    R.EAX = rd32(tick_fraction) + rd32(tick_step);
    wr32(tick_fraction, R.EAX);
    wr32(timer_ticks, rd32(timer_ticks) + (R.EAX >> 16));
    wr32(tick_fraction, R.EAX & 0xFFFF);
    R.EAX = rd32(chain_fraction) + rd32(chain_step);
    wr32(chain_fraction, R.EAX);
    cmp32(R.EAX, 0x10000);
    if (cc_ae()) {
        // The replaced handler ends this interrupt; _chain_intr does not return.
        wr32(chain_fraction, R.EAX & 0xFFFF);
        R.EAX = rd32(old_timer_vector);
        set_lo16(R.EDX, rd16(old_timer_vector + 4));
        call(0x406210, mxls_43a846);  // _chain_intr
        return;
    }
    rt_out8(0x20, 0x20);  // end of interrupt
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Installs the game timer; the counters start from 0.  Keeps every register
// but EAX.
void mxls_40628d() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    wr32(tick_step, kTickStep);
    wr32(chain_step, kChainStep);
    wr32(timer_handler, 0x406210);
    wr16(timer_handler + 4, R.CS);
    // timer_ticks, timer_interrupts, tick_fraction, chain_fraction
    R.EDI = timer_ticks;
    for (int i = 0; i < 4; i++) wr32(R.EDI + 4 * (u32)i, 0);
    R.EAX = kTimerVector;
    call(0x40628d, mxls_43a85f);  // _dos_getvect
    wr32(old_timer_vector, R.EAX);
    wr16(old_timer_vector + 4, lo16(R.EDX));
    R.EAX = kTimerVector;
    R.EBX = rd32(timer_handler);
    set_lo16(R.ECX, rd16(timer_handler + 4));
    call(0x40628d, mxls_43a893);  // _dos_setvect
    R.EAX = kGameDivisor;
    call(0x40628d, mxls_4061e6);
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Gives vector 8 back and the timer its standard rate; the counters keep
// their values.  Keeps every register but EAX.
void mxls_40630c() {
    push32(R.EBX);
    push32(R.ECX);
    R.EAX = kTimerVector;
    R.EBX = rd32(old_timer_vector);
    set_lo16(R.ECX, rd16(old_timer_vector + 4));
    call(0x40630c, mxls_43a893);  // _dos_setvect
    R.EAX = 0;
    call(0x40630c, mxls_4061e6);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
