// The sound library's timer service: the interval timer at 200 Hz shared by
// up to 16 callbacks, slot 0 being the chain to the handler that held
// vector 8 before (period 65536 clocks, so it keeps its 18.2 Hz).  Every
// interrupt takes one base period off each slot's countdown and runs the
// callbacks that are due; each returns its next period in PIT clocks.  The
// first start installs the service, the last stop removes it.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 CHAIN = 0x40AD62;
constexpr u32 SLOTS_MAX = 16;
constexpr u32 CHAIN_PERIOD = 0x10000;
constexpr u32 BASE_RATE = 200;
constexpr u16 DATA_SELECTOR = 0x178;

u32 slot(u32 i) { return slots + TimerCallbackSlot_size * i; }

void program_pit(u32 value, u32 ret) {
    R.EAX = value & 0xFFFF;
    call(ret, play_410d20);
}

// Runs one callback of slot i and returns its next period.  A period of 0
// or less would keep the tick's loop (interrupts off) running for ever; it
// counts as one base period.
i32 run_callback(u32 i, u32 ret) {
    call_ind(ret, rd32(slot(i) + TimerCallbackSlot_callback));
    i32 period = (i32)R.EAX;
    if (period <= 0) period = (i32)rd32(tick_divisor) > 0 ? (i32)rd32(tick_divisor) : 1;
    return period;
}

}  // namespace

// DAC entry AL = (DL, BL, CL); EDX is left at 3C9h.
void play_40ad70() {
    rt_out8(0x3C8, lo8(R.EAX));
    const u8 red = lo8(R.EDX);
    R.EDX = 0x3C9;
    rt_out8(lo16(R.EDX), red);
    rt_out8(lo16(R.EDX), lo8(R.EBX));
    rt_out8(lo16(R.EDX), lo8(R.ECX));
    RET();
}

// Waits for the start of the next vertical retrace (a retrace in progress
// is left to end first).  Keeps EBX, ECX and EDX.
void play_40ada0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(debug_colours) != 0) {
        R.EAX = 0;
        R.EDX = 63;
        R.EBX = 0;
        R.ECX = 63;
        call(0x40ADA0, play_40ad70);
    }
    while ((rt_in8(0x3DA) & 0x08) != 0) poll_tick();
    while ((rt_in8(0x3DA) & 0x08) == 0) poll_tick();
    if (rd32(debug_colours) != 0) {
        R.EAX = 0;
        R.EDX = 0;
        R.EBX = 0;
        R.ECX = 0;
        call(0x40ADA0, play_40ad70);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Chain: the handler vector 8 held before install runs as an interrupt
// (flags pushed, far call through the saved vector).  EAX = 10000h.
void play_40ad62() {
    push32(rt_get_eflags());
    call_far(0x40AD62, rd32(old_int8_vector));
    R.EAX = CHAIN_PERIOD;
    RET();
}

// One interrupt: the retrace re-synchronisation when switched on, the user
// slots from 1 up, then the chain slot, which sends the end of interrupt
// itself when it runs.  Keeps EBX, ECX, EDX and ESI.
void play_40adf0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    if (rd32(sync_period) != 0) {
        wr32(sync_counter, rd32(sync_counter) + 1);
        if ((i32)rd32(sync_counter) >= (i32)rd32(sync_period)) {
            wr32(sync_counter, 0);
            program_pit(0, 0x40ADF0);
            if (rd32(sync_wait_hook) != 0) call_ind(0x40ADF0, rd32(sync_wait_hook));
            else call(0x40ADF0, play_40ada0);
            program_pit(rd32(divisor), 0x40ADF0);
            if (rd32(sync_after_hook) != 0) call_ind(0x40ADF0, rd32(sync_after_hook));
        }
    }
    if ((i32)rd32(callback_count) >= 2) {
        for (u32 i = 1; (i32)i < (i32)rd32(callback_count); i++) {
            poll_tick();
            const u32 s = slot(i);
            wr32(s, rd32(s) - rd32(tick_divisor));
            while ((i32)rd32(s) < 0) {
                poll_tick();
                R.EAX = R.EDX = R.EBX = 8 * i;
                R.ECX = i;
                R.ESI = rd32(s);
                const i32 period = run_callback(i, 0x40ADF0);
                wr32(s, rd32(s) + (u32)period);
            }
        }
    }
    bool end_of_interrupt = true;
    if (rd32(callback_count) != 0) {
        const u32 s = slot(0);
        wr32(s, rd32(s) - rd32(tick_divisor));
        if ((i32)rd32(s) < 0) {
            R.EAX = rd32(tick_divisor);
            R.EDX = rd32(s);
            const i32 period = run_callback(0, 0x40ADF0);
            wr32(s, rd32(s) + (u32)period);
            end_of_interrupt = false;
        }
    }
    if (end_of_interrupt) rt_out8(0x20, 0x60);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Interrupt entry (vector 8): every register saved, DS = ES = the data
// selector, DF clear, one tick, IRETD.
void play_40ad44() {
    rt_cli();
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    rt_load_seg(3, DATA_SELECTOR);
    rt_load_seg(0, DATA_SELECTOR);
    R.DF = 0;
    call(0x40AD44, play_40adf0);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// External-tick mode: EAX, or 0 (EAX = 0) when negative.
void play_40aee0() {
    if ((i32)R.EAX < 0) R.EAX = 0;
    wr32(external_ticks, R.EAX);
    RET();
}

// Add: EAX = callback; it gets the next slot with countdown 0 (it runs at
// the next interrupt), published by the count.  EAX = 1, or 0 when all 16
// slots are used.  Keeps EBX, ECX, EDX and ESI.
void play_40af50() {
    const u32 n = rd32(callback_count);
    if ((i32)n >= (i32)SLOTS_MAX) {
        R.EAX = 0;
        RET();
    }
    wr32(slot(n) + TimerCallbackSlot_countdown, 0);
    wr32(slot(n) + TimerCallbackSlot_callback, R.EAX);
    wr32(callback_count, n + 1);
    R.EAX = 1;
    RET();
}

// Remove: EAX = callback; the first slot holding it takes the last slot's
// contents.  EAX = 1, or 0 when it is not registered.  Keeps EBX, EDX, ESI
// and EDI.
void play_40af90() {
    push32(rt_get_eflags());
    rt_cli();
    const u32 n = rd32(callback_count);
    u32 found = SLOTS_MAX;
    for (u32 i = 0; (i32)i < (i32)n; i++) {
        if (rd32(slot(i) + TimerCallbackSlot_callback) == R.EAX) {
            found = i;
            break;
        }
    }
    if (found == SLOTS_MAX) {
        R.EAX = 0;
    } else {
        wr32(callback_count, n - 1);
        if (n != 1) {
            wr32(slot(found), rd32(slot(n - 1)));
            wr32(slot(found) + 4, rd32(slot(n - 1) + 4));
        }
        R.EAX = 1;
    }
    rt_set_eflags(pop32());
    RET();
}

// Install: the table emptied with the chain in slot 0, 200 Hz, vector 8
// hooked before the PIT is reprogrammed.  Keeps EBX and EDX.
void play_40aff0() {
    push32(R.EBX);
    push32(R.EDX);
    wr32(callback_count, 0);
    R.EAX = BASE_RATE;
    call(0x40AFF0, play_410cc0);
    wr32(divisor, R.EAX & 0xFFFF);
    wr32(tick_divisor, R.EAX & 0xFFFF);
    wr32(bios_divisor, 0x10000);
    R.EAX = CHAIN;
    call(0x40AFF0, play_40af50);
    R.EAX = 8;
    R.EDX = old_int8_vector;
    R.EBX = old_int8_vector + 4;
    call(0x40AFF0, play_410a70);
    R.EAX = 8;
    R.EDX = 0x40AD44;
    R.EBX = R.CS;
    call(0x40AFF0, play_410ac0);
    program_pit(rd32(divisor), 0x40AFF0);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Uninstall: with interrupts off, the PIT back to the low 16 bits of
// bios_divisor (0: 65536) and vector 8 back.  Keeps EBX and EDX.
void play_40b070() {
    push32(R.EBX);
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    program_pit(rd32(bios_divisor), 0x40B070);
    R.EAX = 8;
    R.EDX = rd32(old_int8_vector);
    R.EBX = rd16(old_int8_vector + 4);
    call(0x40B070, play_410ac0);
    rt_set_eflags(pop32());
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Start: the first one installs the service (unless external ticks).
void play_40b0a0() {
    push32(R.EDX);
    const u32 old = rd32(start_count);
    wr32(start_count, old + 1);
    if (old == 0 && rd32(external_ticks) == 0) call(0x40B0A0, play_40aff0);
    R.EDX = pop32();
    RET();
}

// Stop: the last one removes the service; one stop too many prints the
// player's message and ends the program with -1.
void play_40b0d0() {
    push32(R.EDX);
    const u32 old = rd32(start_count);
    wr32(start_count, old - 1);
    if (old == 1 && rd32(external_ticks) == 0) call(0x40B0D0, play_40b070);
    if ((i32)rd32(start_count) < 0) {
        push32(timer_stop_message);
        call(0x40B0D0, play_411c71);  // printf
        R.ESP += 4;
        R.EAX = (u32)-1;
        call(0x40B0D0, play_411f4f);  // exit
    }
    R.EDX = pop32();
    RET();
}

// Set rate: EAX = base rate in Hz; new divisor and PIT, with interrupts
// off, unless external ticks.  Keeps EDX.
void play_40b110() {
    push32(R.EDX);
    if (rd32(external_ticks) == 0) {
        push32(rt_get_eflags());
        rt_cli();
        call(0x40B110, play_410cc0);
        wr32(divisor, R.EAX & 0xFFFF);
        wr32(tick_divisor, R.EAX & 0xFFFF);
        program_pit(rd32(divisor), 0x40B110);
        rt_set_eflags(pop32());
    }
    R.EDX = pop32();
    RET();
}
