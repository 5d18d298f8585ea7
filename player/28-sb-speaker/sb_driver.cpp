// The Sound Blaster driver above its DSP layer: the environment parse, the
// set-up and shutdown, the interrupt-line test, and the output engine: a
// double buffer in conventional memory inside one 64 KB page, played by
// DMA, each half refilled by the stream's fill routine from the card's
// interrupt.  Auto-initialise mode runs one looping transfer over both
// halves and finds the half just played from the DMA controller's address;
// single-cycle mode starts every half itself.
#include "player/play.h"

namespace {

using namespace play;

constexpr u16 DATA_SELECTOR = 0x178;

u32 dma_record() { return DmaChannelTable + DmaChannelRecord_size * rd16(dma); }

void dsp_write(u8 value, u32 ret) {
    R.EAX = value;
    call(ret, play_40f730);
}

void debug_colour(u8 red, u8 green, u32 ret) {
    R.EAX = 0;
    R.EDX = red;
    R.EBX = green;
    R.ECX = 0;
    call(ret, play_40f580);
}

// The body shared by the driver's interrupt entry stubs: interrupts on,
// every register and segment register saved, DS = ES = the data selector,
// DF clear, the handler called, everything restored, IRETD.
void interrupt_stub(u32 entry, GuestFn handler) {
    rt_sti();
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

// The specific end of interrupt of the driver's line, with interrupts off
// meanwhile: 60h + line to the master for lines 0..7; for 8..15 first 62h
// (the cascade line) to the master, then 60h + (line - 8) to the slave.
void sb_end_of_interrupt() {
    const u16 line = rd16(irq);
    const u32 flags = rt_get_eflags();
    rt_cli();
    if (line <= 7) {
        rt_out8(0x20, (u8)(0x60 + line));
    } else {
        rt_out8(0x20, 0x62);
        rt_out8(0xA0, (u8)(line + 0x58));
    }
    rt_set_eflags(flags);
}

// The block size the buffer was allocated for (4 blocks); 0 before the
// first allocation.  The set-up never plays larger blocks, so both halves
// stay inside the allocation and its 64 KB page.
u32 allocated_block;

}  // namespace

// Interrupt entry of single-cycle mode.
void play_40f518() {
    interrupt_stub(0x40F518, play_40ff90);
    IRET();
}

// Interrupt entry of auto-initialise mode.
void play_40f536() {
    interrupt_stub(0x40F536, play_410050);
    IRET();
}

// DAC entry AL = (DL, BL, CL).  Leaves EDX = 3C9h and AL = the blue value.
void play_40f580() {
    enter(0);
    push32(R.EDX);
    rt_out8(0x3C8, lo8(R.EAX));
    R.EDX = 0x3C9;
    rt_out8(lo16(R.EDX), (u8)rd32(R.ESP));
    rt_out8(lo16(R.EDX), lo8(R.EBX));
    set_lo8(R.EAX, lo8(R.ECX));
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    leave();
    RET();
}

// Sample rate: EAX = rate in Hz; sends the time constant (40h, t) and
// returns the rate it gives.  No clamp: the set-up clamps first.
void play_40fa70() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.ECX = R.EAX;
    R.EAX = 256000000;
    cdq();
    idiv32(R.ECX);
    const i32 t = (i32)(65536 - R.EAX) >> 8;
    R.ECX = (u32)(65536 - 256 * t);
    R.EAX = 256000000;
    cdq();
    idiv32(R.ECX);
    R.EBX = R.EAX;  // rate obtained
    dsp_write(0x40, 0x40FA70);
    dsp_write((u8)t, 0x40FA70);
    R.EAX = R.EBX;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// DSP block size for auto-initialised output: 48h, n - 1 low, high.
void play_40fac0() {
    push32(R.EDX);
    R.EDX = R.EAX - 1;
    dsp_write(0x48, 0x40FAC0);
    dsp_write(lo8(R.EDX), 0x40FAC0);
    dsp_write(hi8(R.EDX), 0x40FAC0);
    R.EDX = pop32();
    RET();
}

// One single-cycle block: EAX = linear address, EDX = length.  The DMA
// channel is programmed, then the DSP gets 14h and length - 1 (from ECX,
// which the DMA programming leaves at it) with interrupts off.
void play_40faf0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    R.EBX = R.EDX;
    R.EDX = R.EAX;
    R.EAX = rd16(dma);
    R.ECX = R.EBX - 1;
    call(0x40FAF0, play_409e20);
    push32(rt_get_eflags());
    rt_cli();
    dsp_write(0x14, 0x40FAF0);
    dsp_write(lo8(R.ECX), 0x40FAF0);
    dsp_write(hi8(R.ECX), 0x40FAF0);
    rt_set_eflags(pop32());
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The auto-initialising DMA transfer: EAX = linear address, EDX = length.
// Nothing goes to the DSP here.
void play_40fb40() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = R.EDX;
    R.EDX = R.EAX;
    R.EAX = rd16(dma);
    call(0x40FB40, play_409ea0);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// DMA position: EAX = page x 65536 + the channel's current address.
void play_40fb60() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 rec = dma_record();
    push32(rt_get_eflags());
    rt_cli();
    rt_out8((u16)rd32(rec + DmaChannelRecord_flipflop_port), 0);
    const u32 low = rt_in8((u16)rd32(rec + DmaChannelRecord_address_port));
    const u32 high = rt_in8((u16)rd32(rec + DmaChannelRecord_address_port));
    const u32 page = rt_in8((u16)rd32(rec + DmaChannelRecord_page_port));
    rt_set_eflags(pop32());
    R.EAX = page * 65536 + high * 256 + low;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Stop: DSP halt (D0h), then the DMA channel masked.
void play_40fb70() {
    dsp_write(0xD0, 0x40FB70);
    push32(R.EDX);
    const u32 rec = dma_record();
    rt_out8((u16)rd32(rec + DmaChannelRecord_mask_port), (u8)rd32(rec + DmaChannelRecord_mask_value));
    R.EDX = pop32();
    RET();
}

// 64 KB page of the address in EAX.
void play_40fc20() {
    R.EAX = (u32)((i32)R.EAX >> 16);
    RET();
}

// Both halves silent (80h).  EAX = the block size.
void play_40fc30() {
    push32(R.EDX);
    const u32 h0 = rd32(half), h1 = rd32(half + 4);
    u32 i = 0;
    const i32 block = (i32)rd32(sb_block);
    if (block > 0) {
        // The halves never touch the VGA window; byte stores under the memory
        // rule when either does.
        if (guest_span_plain(h0, (u32)block) && guest_span_plain(h1, (u32)block)) {
            guest_fill(h0, 0x80, (u32)block);
            guest_fill(h1, 0x80, (u32)block);
            i = (u32)block;
        } else {
            for (; (i32)i < block; i++) {
                poll_tick();
                wr8(h0 + i, 0x80);
                wr8(h1 + i, 0x80);
            }
        }
    }
    R.EAX = i;
    R.EDX = pop32();
    RET();
}

// Allocates four blocks of conventional memory and puts the two halves at
// the first start (stepping a block at a time) whose two blocks share one
// 64 KB page.  EAX = 1, or 0 without memory.  At most three starts are
// tried: with four blocks at most 64 KB one of them passes; otherwise the
// allocation counts as failed instead of placing the window past its end.
void play_40fc60() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 block = rd32(sb_block);
    R.EAX = 4 * block;
    call(0x40FC60, play_410bd0);
    if (R.EAX != 0) {
        u32 s = R.EAX;
        R.EAX = 0;
        for (int start = 0; start < 3; start++) {
            poll_tick();
            if ((i32)s >> 16 == (i32)(s + 2 * block - 1) >> 16) {
                wr32(half, s);
                wr32(half + 4, s + block);
                allocated_block = block;
                R.EAX = 1;
                break;
            }
            rt_log("sb: no 64 KB window at %08x for blocks of %u bytes", s, block);
            s += block;
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Prepare: allocates the buffer the first time (current half -1 -> 0),
// then silences both halves.  EAX = 1, or 0 without memory.
void play_40fcc0() {
    push32(R.EBX);
    if ((i32)rd32(sb_half) == -1) {
        call(0x40FCC0, play_40fc60);
        if (R.EAX == 0) {
            R.EBX = pop32();
            RET();
        }
        wr32(sb_half, 0);
    }
    call(0x40FCC0, play_40fc30);
    R.EAX = 1;
    R.EBX = pop32();
    RET();
}

// Refill one half: EAX = address, EDX = length, through the fill routine,
// or 80h bytes when none is set.  Keeps EBX.
void play_40fd20() {
    push32(R.EBX);
    const u32 fill = rd32(fill_callback);
    if (fill != 0) {
        call_ind(0x40FD20, fill);
    } else {
        R.EBX = R.EDX;
        R.EDX = 0x80;
        call(0x40FD20, play_412e10);  // memset
    }
    R.EBX = pop32();
    RET();
}

// Single-cycle interrupt: half cur has been played; start the other half,
// refill this one, flip the current half.
void play_40ff90() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    rt_in8((u16)(rd16(port) + 0x0E));
    const u32 cur = rd32(sb_half);
    R.EAX = rd32(half + 4 * ((cur ^ 1) & 1));
    R.EDX = rd32(sb_block);
    call(0x40FF90, play_40faf0);
    if (rd32(debug_colours) != 0) debug_colour(63, 0, 0x40FF90);
    R.EAX = rd32(half + 4 * (cur & 1));
    R.EDX = rd32(sb_block);
    call(0x40FF90, play_40fd20);
    wr32(sb_half, cur ^ 1);
    wr32(irq_count, rd32(irq_count) + 1);
    if (rd32(debug_colours) != 0) debug_colour(0, 0, 0x40FF90);
    sb_end_of_interrupt();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Auto-initialise interrupt, after every block: the controller's address
// below half 1 means half 1 has just been played, else half 0; refill it.
void play_410050() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    rt_in8((u16)(rd16(port) + 0x0E));
    if (rd32(debug_colours) != 0) debug_colour(63, 0, 0x410050);
    call(0x410050, play_40fb60);
    const u32 h = (i32)R.EAX < (i32)rd32(half + 4) ? 1 : 0;
    wr32(sb_half, h);
    R.EAX = rd32(half + 4 * h);
    R.EDX = rd32(sb_block);
    call(0x410050, play_40fd20);
    wr32(irq_count, rd32(irq_count) + 1);
    if (rd32(debug_colours) != 0) debug_colour(0, 0, 0x410050);
    sb_end_of_interrupt();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// ---------------------------------------------------------------------------
// Environment, set-up and shutdown

namespace {

constexpr u32 BLOCKS_PER_SECOND_MAX = 280;
constexpr u32 BLOCK_MIN = 128;

bool blank(u8 c) { return c == ' ' || c == '\t'; }

// Saves the vector of the driver's line and points it at handler.
u32 hook_line(u32 handler, u32 ret) {
    const u32 vector = rd32(irq_vector_table + 4 * rd16(irq));
    R.EAX = vector;
    R.EDX = sb_saved_vector;
    R.EBX = sb_saved_vector + 4;
    call(ret, play_410a70);
    R.EAX = vector;
    R.EDX = handler;
    R.EBX = R.CS;
    call(ret, play_410ac0);
    return vector;
}

// Puts the saved vector of the driver's line back.
void restore_line(u32 vector, u32 ret) {
    R.EAX = vector;
    R.EDX = rd32(sb_saved_vector);
    R.EBX = rd16(sb_saved_vector + 4);
    call(ret, play_410ac0);
}

// Both interrupt-controller masks with the driver's line masked or not.
void mask_line(bool masked, u32 ret) {
    call(ret, play_410c80);
    const u32 bit = 1u << (rd16(irq) & 31);
    R.EAX = (masked ? R.EAX | bit : R.EAX & ~bit) & 0xFFFF;
    call(ret, play_410ca0);
}

}  // namespace

// Environment parse: EAX, EDX, EBX, ECX = the cells of the A (port, hex),
// D (DMA), I (IRQ) and T (type) tokens of the Sound Blaster variable.  A
// missing variable or token leaves its cell.  EDX is left at the scan
// position.
void play_410320() {
    push32(R.ESI);
    push32(R.EDI);
    const u32 cell_a = R.EAX, cell_d = R.EDX, cell_i = R.EBX, cell_t = R.ECX;
    R.EAX = blaster_variable;
    call(0x410320, play_411c93);  // getenv
    u32 p = R.EAX;
    if (p != 0) {
        while (rd8(p) != 0) {
            poll_tick();
            while (blank(rd8(p))) p++;
            u32 cell = 0, format = 0;
            switch (rd8(p)) {
            case 'A': case 'a': cell = cell_a; format = blaster_format_a; break;
            case 'D': case 'd': cell = cell_d; format = blaster_format_d; break;
            case 'I': case 'i': cell = cell_i; format = blaster_format_i; break;
            case 'T': case 't': cell = cell_t; format = blaster_format_t; break;
            }
            if (cell != 0) {
                push32(cell);
                push32(format);
                push32(p + 1);
                call(0x410320, play_4134af);  // sscanf
                R.ESP += 12;
            }
            while (rd8(p) != 0 && !blank(rd8(p))) p++;
        }
    }
    R.EDX = p;
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Set-up: EAX = wanted rate, EDX = base port, EBX = DMA channel, ECX = IRQ
// line.  Tests the line, resets the DSP, prepares the buffer, hooks and
// unmasks the line, programs the rate, sizes the block from the blocks per
// second, fills both halves and starts output.  EAX = the rate obtained, 0
// on failure.  Keeps ESI, EDI and EBP.
void play_40fd40() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(R.EDX);  // base port
    R.ESI = R.EAX;
    R.EDI = R.EBX;
    R.EBP = R.ECX;
    R.EAX = 0;
    if ((i32)R.EBP < 0 || (i32)R.EBP > 7 || lo16(R.EDI) > 7) goto done;

    R.EAX = esp32(0);
    R.EDX = R.EDI;
    R.EBX = R.EBP;
    call(0x40FD40, play_410100);
    if (R.EAX == 0) goto done;
    wr32(cleared_word, 0);
    wr16(port, (u16)esp32(0));
    wr16(irq, (u16)R.EBP);
    wr16(dma, (u16)R.EDI);
    R.EAX = 0;
    if (rd16(dma) > 3) goto done;
    call(0x40FD40, play_40f900);
    if (R.EAX == 0) goto done;
    call(0x40FD40, play_40fcc0);
    if (R.EAX == 0) goto done;
    if (rd16(mono_setup) != 0) call(0x40FD40, play_40f6e0);
    R.EAX = 0xD1;
    call(0x40FD40, play_40f730);

    if ((i32)R.ESI < (i32)rd16(min_rate)) R.ESI = rd16(min_rate);
    else if ((i32)R.ESI > (i32)rd16(max_rate)) R.ESI = rd16(max_rate);

    {
        hook_line(rd16(auto_init) != 0 ? 0x40F536 : 0x40F518, 0x40FD40);
        mask_line(false, 0x40FD40);
        sb_end_of_interrupt();

        R.EAX = R.ESI;
        call(0x40FD40, play_40fa70);
        wr16(rate_obtained, lo16(R.EAX));
        wr32(sb_half, 0);

        R.EAX = rd16(rate_obtained);
        R.EDX = 0;
        div16(rd16(sb_blocks_per_second));
        u32 block = lo16(R.EAX);
        if (block & 1) block = (block + 1) & ~1u;
        if (block < BLOCK_MIN + 1) block = BLOCK_MIN;
        if ((i32)block > (i32)rd32(sb_max_block)) block = rd32(sb_max_block);
        if (allocated_block != 0 && block > allocated_block) {
            rt_log("sb: block of %u bytes cut to the %u the buffer was allocated for", block, allocated_block);
            block = allocated_block;
        }
        wr32(sb_block, block);
        wr32(half + 4, rd32(half) + block);

        R.EAX = rd32(half);
        R.EDX = block;
        call(0x40FD40, play_40fd20);
        R.EAX = rd32(half + 4);
        R.EDX = rd32(sb_block);
        call(0x40FD40, play_40fd20);

        if (rd16(auto_init) != 0) {
            R.EAX = rd32(half);
            R.EDX = 2 * rd32(sb_block);
            call(0x40FD40, play_40fb40);
            R.EAX = rd32(sb_block);
            call(0x40FD40, play_40fac0);
            R.EAX = 0x1C;
            call(0x40FD40, play_40f730);
        } else {
            R.EAX = rd32(half);
            R.EDX = rd32(sb_block);
            call(0x40FD40, play_40faf0);
        }
        R.EAX = rd16(rate_obtained);
    }
done:
    R.ESP += 4;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Shutdown: DSP reset, speaker off, output stopped, the line masked, its
// vector put back and its interrupt ended.  Keeps EBX, ECX and EDX.
void play_40fb90() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    call(0x40FB90, play_40f900);
    call(0x40FB90, play_40f720);
    call(0x40FB90, play_40fb70);
    mask_line(true, 0x40FB90);
    restore_line(rd32(irq_vector_table + 4 * rd16(irq)), 0x40FB90);
    sb_end_of_interrupt();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Blocks per second: EAX kept to 1..280 and stored (u16).  EAX = the value.
void play_40fcf0() {
    if ((i32)R.EAX <= 0) R.EAX = 1;
    if ((i32)R.EAX > (i32)BLOCKS_PER_SECOND_MAX) R.EAX = BLOCKS_PER_SECOND_MAX;
    wr16(sb_blocks_per_second, lo16(R.EAX));
    RET();
}

// Fill routine of the stream: EAX = its guest address, 0 = silence.
void play_40fd10() {
    wr32(fill_callback, R.EAX);
    RET();
}

// ---------------------------------------------------------------------------
// Interrupt-line test

// EAX = base port, EDX = DMA channel, EBX = IRQ line: the DSP must reset and
// a silent sound (1,000 bytes, then 256-byte blocks at 10,000 Hz) must
// bring four interrupts on the line within 36 BIOS tick changes.  Vector
// and masks come back as they were.  EAX = 1 on success.  Keeps ECX, ESI.
void play_410100() {
    push32(R.ECX);
    push32(R.ESI);
    wr16(port, lo16(R.EAX));
    wr16(dma, lo16(R.EDX));
    wr16(irq, lo16(R.EBX));
    call(0x410100, play_40f900);
    if (R.EAX != 0) {
        call(0x410100, play_40fcc0);
        if (R.EAX != 0) {
            const u32 vector = hook_line(0x40F554, 0x410100);
            call(0x410100, play_410c80);
            R.ESI = R.EAX;
            R.EAX = R.ESI & ~(1u << (rd16(irq) & 31));
            call(0x410100, play_410ca0);
            sb_end_of_interrupt();
            wr32(irq_count, 0);
            call(0x410100, play_40f720);
            R.EAX = 10000;
            call(0x410100, play_40fa70);
            R.EAX = rd32(half);
            R.EDX = 1000;
            call(0x410100, play_40faf0);
            for (u32 k = 0; rd32(irq_count) < 4;) {
                poll_tick();
                call(0x410100, play_410db0);
                if (++k > 35) break;
            }
            call(0x410100, play_40f900);
            call(0x410100, play_40fb70);
            restore_line(vector, 0x410100);
            R.EAX = R.ESI;
            call(0x410100, play_410ca0);
            sb_end_of_interrupt();
            R.EAX = rd32(irq_count) > 3 ? 1 : 0;
        }
    }
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Interrupt entry of the line test.  A handler result of 0 would pass the
// interrupt on to the saved vector; the test's handler always takes it.
void play_40f554() {
    rt_sti();
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    rt_load_seg(3, DATA_SELECTOR);
    rt_load_seg(0, DATA_SELECTOR);
    R.DF = 0;
    call(0x40F554, play_410280);
    if (R.EAX == 0) {
        push32(rt_get_eflags());
        call_far(0x40F554, rd32(sb_saved_vector));
    }
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Line-test interrupt: counts it and starts the next 256-byte block from
// half 0.  EAX = 1.  Keeps EBX, ECX and EDX.
void play_410280() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(debug_colours) != 0) debug_colour(0, 63, 0x410280);
    rt_in8((u16)(rd16(port) + 0x0E));
    R.EAX = rd32(half);
    R.EDX = 256;
    call(0x410280, play_40faf0);
    wr32(irq_count, rd32(irq_count) + 1);
    sb_end_of_interrupt();
    if (rd32(debug_colours) != 0) debug_colour(0, 0, 0x410280);
    R.EAX = 1;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
