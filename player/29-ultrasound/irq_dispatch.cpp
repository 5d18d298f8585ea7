// UltraSound interrupts: the entry stubs of the card's two lines, the line
// handlers that end the interrupt at the controller, the dispatch over the
// card's interrupt status, the DMA terminal count (second part or done) and
// the voice interrupts (wave end and volume ramp), each source passed on to
// its handler slot.
#include "player/play.h"

namespace {

using namespace play;

constexpr u16 DATA_SELECTOR = 0x178;
constexpr u8 REG_DMA_CONTROL = 0x41;
constexpr u8 REG_TIMER_CONTROL = 0x45;
constexpr u8 REG_SAMPLING = 0x49;
constexpr u8 REG_VOICE_CONTROL_READ = 0x80;
constexpr u8 REG_RAMP_CONTROL_READ = 0x8D;
constexpr u8 REG_SOURCE = 0x8F;
// A source the dispatch cannot clear (status bit 4, MIDI transmit without a
// handler) would keep the loops going for ever with interrupts off; they
// stop after this many passes.
constexpr int PASSES_MAX = 64;

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }

u8 read_register(u8 reg) {
    const u32 flags = rt_get_eflags();
    rt_cli();
    rt_out8(port_of(GusPort_register_select), reg);
    const u8 v = rt_in8(port_of(GusPort_data8));
    rt_set_eflags(flags);
    return v;
}

// Calls the handler in a slot, when there is one.
void call_slot(u32 ret, u32 slot) {
    const u32 handler = rd32(slot);
    if (handler != 0) call_ind(ret, handler);
}

// Registers saved, data segments loaded, handler called, all put back.
void interrupt_stub(u32 entry, GuestFn handler) {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    rt_load_seg(3, DATA_SELECTOR);
    rt_load_seg(0, DATA_SELECTOR);
    R.DF = 0;
    call(entry, handler);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
}

// End of interrupt for the line at line_field, then the dispatch.
void line_handler(u32 entry, u32 line_field) {
    push32(R.EBX);
    push32(R.EDX);
    const i32 line = (i32)rd32(line_field);
    const u32 e = GusIrqTable + GusIrqEntry_size * (u32)(line & 15);
    rt_out8(rd8(e + GusIrqEntry_command_port), rd8(e + GusIrqEntry_eoi));
    if (line >= 8) rt_out8(0x20, 0x20);
    call(entry, play_40cce0);
    R.EDX = pop32();
    R.EBX = pop32();
}

// A terminal count reported by reg on the channel at channel_field: the
// second part starts, or the transfer is done.
void terminal_count(u8 reg, u32 channel_field, u32 choice, u32 running_bit, u32 done_slot) {
    const u8 v = read_register(reg);
    if ((v & 0x40) == 0) return;
    const u32 channel = rd32(channel_field) & 7;
    const u32 r = DmaChannelTable + DmaChannelRecord_size * channel;
    if (rd8(r + DmaChannelRecord_state) & 0x04) {
        R.EAX = r;
        R.EDX = choice;
        call(0x40CAD0, play_40c680);
        return;
    }
    wr8(r + DmaChannelRecord_state, rd8(r + DmaChannelRecord_state) & 0xF9);
    wr32(gus_dma_flags, rd32(gus_dma_flags) & ~running_bit);
    wr32(r + DmaChannelRecord_done_length,
         rd32(r + DmaChannelRecord_done_length) + rd32(r + DmaChannelRecord_part_length));
    R.EAX = r;
    call_slot(0x40CAD0, done_slot);
}

// Acknowledges a GF1 timer through register 45h and calls its slot.
void timer_source(u8 mask, u32 slot) {
    const u32 flags = rt_get_eflags();
    rt_cli();
    rt_out8(port_of(GusPort_register_select), REG_TIMER_CONTROL);
    rt_out8(port_of(GusPort_data8), (u8)(rd8(gus_timer_shadow) & mask));
    rt_out8(port_of(GusPort_register_select), REG_TIMER_CONTROL);
    rt_out8(port_of(GusPort_data8), rd8(gus_timer_shadow));
    call_slot(0x40CCE0, slot);
    rt_set_eflags(flags);
}

}  // namespace

// Interrupt entry of the first line.
void play_40b198() {
    interrupt_stub(0x40B198, play_40ce30);
    IRET();
}

// Interrupt entry of the second line.
void play_40b1b5() {
    interrupt_stub(0x40B1B5, play_40ce70);
    IRET();
}

// Line handlers: end of interrupt first, then the card's sources.
void play_40ce30() {
    line_handler(0x40CE30, gus_line1);
    RET();
}
void play_40ce70() {
    line_handler(0x40CE70, gus_line2);
    RET();
}

// Serves every source the interrupt status shows, in the order DMA
// terminal count, MIDI transmit and receive, timers, voices, until the
// status reads 0; then the after-dispatch hook.
void play_40cce0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = 0;
    for (int pass = 0;; pass++) {
        if (pass == PASSES_MAX) {
            rt_log("UltraSound: interrupt status stays set; dispatch given up");
            break;
        }
        const u8 s = rt_in8(port_of(GusPort_irq_status));
        if (s == 0) break;
        if (s & 0x80) call(0x40CCE0, play_40cad0);
        if (s & 0x03) {
            const u8 c = rt_in8(port_of(GusPort_midi_control));
            if ((s & 0x01) && rd32(gus_midi_out_slot) != 0) {
                R.EAX = c;
                call_slot(0x40CCE0, gus_midi_out_slot);
            }
            if (s & 0x02) {
                const u8 d = rt_in8(port_of(GusPort_midi_data));
                if (rd32(gus_midi_in_slot) != 0) {
                    R.EAX = c;
                    R.EDX = d;
                    call_slot(0x40CCE0, gus_midi_in_slot);
                }
            }
        }
        if (s & 0x04) timer_source(0xFB, gus_timer1_slot);
        if (s & 0x08) timer_source(0xF7, gus_timer2_slot);
        if (s & 0x60) call(0x40CCE0, play_40cbb0);
        poll_tick();
    }
    call_slot(0x40CCE0, gus_after_slot);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// DMA terminal count: register 41h for the upload channel, then register
// 49h for the record channel, each acknowledged by its read.
void play_40cad0() {
    push32(R.EBX);
    push32(R.EDX);
    terminal_count(REG_DMA_CONTROL, gus_dma_channel, 0, 0x02, gus_dma_done_slot);
    terminal_count(REG_SAMPLING, gus_record_channel, 1, 0x04, gus_sampling_done_slot);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Voice interrupts from register 8Fh until it reports none: a voice that
// ran out without loop or rollover, or whose ramp does not loop, is
// stopped, and the wave or ramp slot is told.  Each voice is served once
// per kind and call.
void play_40cbb0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EDI = 0;  // voices whose wave interrupt was served
    R.ESI = 0;  // voices whose ramp interrupt was served
    for (int pass = 0;; pass++) {
        if (pass == PASSES_MAX) {
            rt_log("UltraSound: voice interrupts keep coming; dispatch given up");
            break;
        }
        const u8 s = read_register(REG_SOURCE);
        const u32 voice = s & 0x1F;
        const u8 p = s & 0xC0;
        if (p == 0xC0) break;
        const u32 b = 1u << voice;
        if ((p & 0x80) == 0 && (R.EDI & b) == 0) {
            R.EDI |= b;
            rt_out8(port_of(GusPort_voice_select), (u8)voice);
            const u8 vc = read_register(REG_VOICE_CONTROL_READ);
            const u8 rc = read_register(REG_RAMP_CONTROL_READ);
            if ((vc & 0x08) == 0 && (rc & 0x04) == 0) {
                R.EAX = voice;
                call(0x40CBB0, play_40c010);
            }
            R.EAX = voice;
            call_slot(0x40CBB0, gus_wave_slot);
        }
        if ((p & 0x40) == 0 && (R.ESI & b) == 0) {
            R.ESI |= b;
            rt_out8(port_of(GusPort_voice_select), (u8)voice);
            const u8 rc = read_register(REG_RAMP_CONTROL_READ);
            if ((rc & 0x08) == 0) {
                R.EAX = voice;
                call(0x40CBB0, play_40c010);
            }
            R.EAX = voice;
            call_slot(0x40CBB0, gus_ramp_slot);
        }
        poll_tick();
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
