// UltraSound card bring-up and take-down: the environment reader, the
// initialisation with its card-memory probe, the GF1 reset that silences
// every voice, the interrupt and DMA latches, the driver's stubs on the
// lines' vectors, the lines at the interrupt controller, and the idle reset.
#include "player/play.h"

namespace {

using namespace play;

constexpr i32 CHANNELS_MIN = 7;
constexpr i32 CHANNELS_MAX = 16;
constexpr u32 LINES = 16;
constexpr u32 DMA_CHANNELS = 8;
constexpr u32 IDLE_VOICES = 14;
constexpr u32 VOLUME_ENTRIES = 512;
constexpr u32 STUB_LINE1 = 0x40B198;
constexpr u32 STUB_LINE2 = 0x40B1B5;

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }
u16 base_port() { return port_of(GusPort_base); }

void write8(u8 reg, u8 v) {
    rt_out8(port_of(GusPort_register_select), reg);
    rt_out8(port_of(GusPort_data8), v);
}
void write16(u8 reg, u16 v) {
    rt_out8(port_of(GusPort_register_select), reg);
    rt_out16(port_of(GusPort_data16), v);
}
u8 read8(u8 reg) {
    rt_out8(port_of(GusPort_register_select), reg);
    return rt_in8(port_of(GusPort_data8));
}

void settle(u32 ret, int times) {
    for (int i = 0; i < times; i++) call(ret, play_40b3b0);
}

// Reads every pending interrupt source once, which acknowledges it.
void acknowledge_all() {
    rt_in8(port_of(GusPort_irq_status));
    read8(0x41);
    read8(0x49);
    read8(0x8F);
}

// The vector number of an IRQ line.
u32 vector_of(i32 line) { return line < 8 ? (u32)(line + 8) : (u32)(line + 0x68); }

u32 irq_entry(u32 line) { return GusIrqTable + GusIrqEntry_size * (line & 15); }

// Opens a line at its controller and ends any interrupt waiting there.
void open_line(u32 line) {
    const u32 e = irq_entry(line);
    const u16 mask_port = rd8(e + GusIrqEntry_mask_port);
    rt_out8(mask_port, rt_in8(mask_port) & rd8(e + GusIrqEntry_unmask));
    rt_out8(rd8(e + GusIrqEntry_command_port), rd8(e + GusIrqEntry_eoi));
}

void close_line(u32 line) {
    const u32 e = irq_entry(line);
    const u16 mask_port = rd8(e + GusIrqEntry_mask_port);
    rt_out8(mask_port, rt_in8(mask_port) | (u8)~rd8(e + GusIrqEntry_unmask));
}

}  // namespace

// Card-memory test: AAh and 55h at addresses 0 and 1 read back; the old
// bytes are put back either way.  EAX = 1 when they did.  Keeps EBX, ECX,
// EDX.
void play_40b520() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = 0;
    call(0x40B520, play_40b430);
    const u8 old0 = lo8(R.EAX);
    R.EAX = 1;
    call(0x40B520, play_40b430);
    const u8 old1 = lo8(R.EAX);
    R.EAX = 0;
    R.EDX = 0xAA;
    call(0x40B520, play_40b3d0);
    R.EAX = 1;
    R.EDX = 0x55;
    call(0x40B520, play_40b3d0);
    R.EAX = 0;
    call(0x40B520, play_40b430);
    const u8 new0 = lo8(R.EAX);
    R.EAX = 1;
    call(0x40B520, play_40b430);
    const u8 new1 = lo8(R.EAX);
    R.EAX = 0;
    R.EDX = old0;
    call(0x40B520, play_40b3d0);
    R.EAX = 1;
    R.EDX = old1;
    call(0x40B520, play_40b3d0);
    R.EAX = new0 == 0xAA && new1 == 0x55 ? 1 : 0;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Probe: the synthesizer held in reset, then running, then the card-memory
// test.  Keeps EDX.
void play_40b5b0() {
    push32(R.EDX);
    write8(0x4C, 0x00);
    settle(0x40B5B0, 2);
    write8(0x4C, 0x01);
    settle(0x40B5B0, 2);
    call(0x40B5B0, play_40b520);
    R.EDX = pop32();
    RET();
}

// GF1 reset: card addresses 0 and 1 cleared, the synthesizer reset with the
// active-voice count, every voice stopped and set to a quiet default,
// pending interrupts acknowledged, then running with output and interrupts
// on.  EAX = 1; keeps every other register.
void play_40b930() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(gus_timer_shadow, 0);
    wr32(gus_timer_spare, 0);
    R.EAX = 0;
    R.EDX = 0;
    call(0x40B930, play_40b3d0);
    R.EAX = 1;
    R.EDX = 0;
    call(0x40B930, play_40b3d0);
    const u32 flags = rt_get_eflags();
    rt_cli();
    write8(0x4C, 0x00);
    settle(0x40B930, 10);
    write8(0x4C, 0x01);
    settle(0x40B930, 10);
    rt_out8(port_of(GusPort_midi_control), 0x03);
    settle(0x40B930, 10);
    rt_out8(port_of(GusPort_midi_control), 0x00);
    write8(0x41, 0x00);
    write8(0x45, 0x00);
    write8(0x49, 0x00);
    write8(0x0E, (u8)((rd32(gus_voices) - 1) | 0xC0));
    acknowledge_all();
    for (i32 v = 0; v < (i32)rd32(gus_voices); v++) {
        poll_tick();
        rt_out8(port_of(GusPort_voice_select), (u8)v);
        write8(0x00, 0x03);
        write8(0x0D, 0x03);
        call(0x40B930, play_40b3b0);
        write16(0x01, 0x0400);
        write16(0x02, 0);
        write16(0x03, 0);
        write16(0x04, 0);
        write16(0x05, 0);
        write8(0x06, 0x01);
        write8(0x07, 0x10);
        write8(0x08, 0xE0);
        write16(0x09, 0);
        write16(0x0A, 0);
        write16(0x0B, 0);
        write8(0x0C, 0x07);
    }
    acknowledge_all();
    write8(0x4C, 0x07);
    rt_set_eflags(flags);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    R.EAX = 1;
    RET();
}

// Latches: the interrupt lines in EBX and ECX and the DMA channels in EAX
// (playback) and EDX (record) to the card's latch registers, the mix control
// then with the latches enabled.  Keeps ESI, EDI, EBP.
void play_40bca0() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    const u32 irq1 = R.EBX, irq2 = R.ECX;
    const u32 play_dma = R.EAX, record_dma = R.EDX;
    u8 i = rd8(irq_entry(irq1) + GusIrqEntry_latch);
    if (irq1 == irq2 && irq1 != 0) i |= 0x40;
    else i |= (u8)(rd8(irq_entry(irq2) + GusIrqEntry_latch) * 8);
    auto latch_of = [](u32 c) -> u8 {
        return c == 0 ? 0 : rd8(DmaChannelTable + DmaChannelRecord_size * (c & 7) + DmaChannelRecord_gus_latch);
    };
    const u8 p = latch_of(play_dma), r = latch_of(record_dma);
    const u8 d = play_dma == record_dma && play_dma != 0 ? (u8)(p | 0x40) : (u8)(p | (u8)(r * 8));
    const u8 m = rd8(gus_mix_shadow);
    const u16 base = base_port();
    rt_out8(base + 0x0F, 0x05);
    rt_out8(base, m);
    rt_out8(base + 0x0B, 0x00);
    rt_out8(base + 0x0F, 0x00);
    rt_out8(base, m);
    rt_out8(base + 0x0B, d | 0x80);
    rt_out8(base, m | 0x40);
    rt_out8(base + 0x0B, i);
    rt_out8(base, m);
    rt_out8(base + 0x0B, d);
    rt_out8(base, m | 0x40);
    rt_out8(base + 0x0B, i);
    rt_out8(base + 0x102, 0x00);
    rt_out8(base, m | 0x09);
    rt_out8(base + 0x102, 0x00);
    wr32(gus_mix_shadow, (u8)(m | 0x09));
    rt_set_eflags(flags);
    RET();
}

// Installs the driver's stubs on the vectors of the lines in EAX and EDX
// (0 = none), keeping the handlers found there.  A stub of the driver found
// on a vector (the card started again without an idle reset, as the sound
// library does for each UltraSound mode) is not kept, so that the idle reset
// still puts the handler from before the first start back.  Keeps EBX, ECX,
// ESI, EDI, EBP.
void play_40ceb0() {
    const auto is_stub = [](u32 offset) { return offset == STUB_LINE1 || offset == STUB_LINE2; };
    push32(R.EBX);
    push32(R.ECX);
    const i32 line1 = (i32)R.EAX, line2 = (i32)R.EDX;
    if (line1 != 0) {
        R.EAX = vector_of(line1);
        call(0x40CEB0, play_40c8d0);
        if (!is_stub(R.EAX)) {
            wr32(gus_saved_vector1, R.EAX);
            wr16(gus_saved_vector1 + 4, lo16(R.EDX));
        }
        R.EAX = vector_of(line1);
        R.EBX = STUB_LINE1;
        R.ECX = R.CS;
        call(0x40CEB0, play_40c8b0);
    }
    if (line2 != 0 && line2 != line1) {
        R.EAX = vector_of(line2);
        call(0x40CEB0, play_40c8d0);
        if (!is_stub(R.EAX)) {
            wr32(gus_saved_vector2, R.EAX);
            wr16(gus_saved_vector2 + 4, lo16(R.EDX));
        }
        R.EAX = vector_of(line2);
        R.EBX = STUB_LINE2;
        R.ECX = R.CS;
        call(0x40CEB0, play_40c8b0);
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Puts back the handlers the stubs replaced, for the lines named by EAX and
// EDX (0 = none).  Keeps EBX, ECX, ESI.
void play_40c8f0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 line1 = R.EAX, line2 = R.EDX;
    if (line1 != 0) {
        R.EAX = vector_of((i32)rd32(gus_line1));
        R.EBX = rd32(gus_saved_vector1);
        R.ECX = rd16(gus_saved_vector1 + 4);
        call(0x40C8F0, play_40c8b0);
    }
    if (line2 != 0 && line2 != line1) {
        R.EAX = vector_of((i32)rd32(gus_line2));
        R.EBX = rd32(gus_saved_vector2);
        R.ECX = rd16(gus_saved_vector2 + 4);
        call(0x40C8F0, play_40c8b0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Opens the lines named by EAX and EDX at their controllers, and the
// cascade input when one of them is on the second controller.
void play_40c940() {
    const i32 line1 = (i32)R.EAX, line2 = (i32)R.EDX;
    if (line1 != 0) open_line(rd32(gus_line1));
    if (line2 != 0 && line2 != line1) open_line(rd32(gus_line2));
    if (line2 > 7 || line1 >= 8) open_line(2);
    RET();
}

// Closes the lines named by EAX and EDX (0 and 2 are left alone); the
// cascade input stays open.
void play_40ca60() {
    for (const u32 line : {R.EAX, R.EDX})
        if ((line & ~2u) != 0) close_line(line);
    RET();
}

// Card initialisation after the probe: mix control with the latches on and
// every input and output off, GF1 reset, latches, stubs, lines, line output
// on.  EAX = 1; keeps EBX, ECX, EDX.
void play_40bde0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(gus_mix_shadow, 0x0B);
    call(0x40BDE0, play_40bc40);
    call(0x40BDE0, play_40bc80);
    call(0x40BDE0, play_40bc00);
    call(0x40BDE0, play_40b930);
    R.EAX = rd32(gus_dma_channel);
    R.EDX = rd32(gus_record_channel);
    R.EBX = rd32(gus_line1);
    R.ECX = rd32(gus_line2);
    call(0x40BDE0, play_40bca0);
    R.EAX = rd32(gus_line1);
    R.EDX = rd32(gus_line2);
    call(0x40BDE0, play_40ceb0);
    R.EAX = rd32(gus_line1);
    R.EDX = rd32(gus_line2);
    call(0x40BDE0, play_40c940);
    call(0x40BDE0, play_40bbe0);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    R.EAX = 1;
    RET();
}

// Idle reset: outputs and inputs off, 14 voices, the lines closed and their
// old handlers back, the GF1 reset, the latches again.  Keeps EBX, ECX, EDX.
void play_40be50() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    call(0x40BE50, play_40bc00);
    call(0x40BE50, play_40bc40);
    call(0x40BE50, play_40bc80);
    wr32(gus_voices, IDLE_VOICES);
    R.EAX = rd32(gus_line1);
    R.EDX = rd32(gus_line2);
    call(0x40BE50, play_40ca60);
    R.EAX = rd32(gus_line1);
    R.EDX = rd32(gus_line2);
    call(0x40BE50, play_40c8f0);
    call(0x40BE50, play_40b930);
    R.EAX = rd32(gus_dma_channel);
    R.EDX = rd32(gus_record_channel);
    R.EBX = rd32(gus_line1);
    R.ECX = rd32(gus_line2);
    call(0x40BE50, play_40bca0);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Initialisation: EAX channels (7 to 16, two voices each), EDX pan spread,
// EBX base port, ECX playback DMA; on the stack (removed) record DMA, IRQ 1,
// IRQ 2.  EAX = 1 when the card answered and is set up, 0 otherwise.  Lines
// above 15 and DMA channels above 7, which the driver's tables have no
// entries for, are refused like a bad channel count, before anything is
// written.  Keeps ECX, ESI, EDI, EBP.
void play_40bec0() {
    const i32 channels = (i32)R.EAX;
    const u32 spread = R.EDX;
    const u32 base = R.EBX;
    const u32 play_dma = R.ECX;
    const u32 record_dma = stack_arg(0), irq1 = stack_arg(1), irq2 = stack_arg(2);
    if ((u32)(channels - CHANNELS_MIN) > (u32)(CHANNELS_MAX - CHANNELS_MIN) || irq1 >= LINES || irq2 >= LINES ||
        play_dma >= DMA_CHANNELS || record_dma >= DMA_CHANNELS) {
        R.EAX = 0;
        RETN(12);
    }
    push32(R.ECX);
    for (u32 i = 0; i < VOLUME_ENTRIES; i++) {
        poll_tick();
        wr32(gus_volume_copy + 4 * i, rd32(GusVolumeTable + 4 * i));
    }
    wr32(gus_voices, 2 * (u32)channels);
    wr32(gus_dma_channel, play_dma);
    wr32(gus_record_channel, record_dma);
    wr32(gus_line1, irq1);
    wr32(gus_line2, irq2);
    wr32(gus_dma_flags, 0);
    for (u32 slot = gus_dma_done_slot; slot <= gus_after_slot; slot += 4) wr32(slot, 0);
    const u32 offsets[14] = {0, 0x101, 0x100, 0x102, 0x103, 0x104, 0x105, 6, 0x107, 0, 8, 9, 0x0B, 0x107};
    for (u32 i = 0; i < 14; i++) wr32(GusPortTable + 4 * i, base + offsets[i]);
    R.EBX = base + 0x0B;
    call(0x40BEC0, play_40b200);
    call(0x40BEC0, play_40b5b0);
    if (R.EAX == 0) goto out;
    call(0x40BEC0, play_40bde0);
    R.EAX = spread;
    call(0x40BEC0, play_40c520);
    call(0x40BEC0, play_40b1e0);
    R.EAX = 1;
out:
    R.ECX = pop32();
    RETN(12);
}

// Every voice stopped, then the idle reset.  Keeps EBX, ECX, EDX.
void play_40c0a0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    for (R.EBX = 0; (i32)R.EBX < (i32)rd32(gus_voices); R.EBX++) {
        poll_tick();
        R.EAX = R.EBX;
        call(0x40C0A0, play_40c010);
    }
    call(0x40C0A0, play_40be50);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reads the card's environment variable into the cells at EAX (base port),
// EDX (playback DMA), EBX (record DMA), ECX (IRQ 1) and the stack argument
// (IRQ 2, removed).  EAX = the fields converted; 0 without the variable.
void play_40c4e0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 cells[5] = {R.EAX, R.EDX, R.EBX, R.ECX, rd32(R.ESP + 28)};
    R.EAX = gus_variable;
    call(0x40C4E0, play_411c93);  // getenv
    if (R.EAX != 0) {
        const u32 text = R.EAX;
        for (int i = 4; i >= 0; i--) push32(cells[i]);
        push32(gus_format);
        push32(text);
        call(0x40C4E0, play_4134af);  // sscanf
        R.ESP += 28;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RETN(4);
}
