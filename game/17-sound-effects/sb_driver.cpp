// The game's Sound Blaster driver: the card's settings from the BLASTER
// environment variable, DSP reset and version, the port set of the card's
// IRQ and 8-bit DMA channel, the interrupt hook, the output rate and the
// block-by-block DMA output that the mixer's interrupt keeps fed.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kStatusPolls = 65535;  // a DSP status wait gives up after these reads
constexpr u32 kResetTries = 100;
constexpr u32 kTextSize = 128;       // the copy of the variable and the token buffer
constexpr u32 kHandler = 0x42A900;   // the mixer's interrupt handler

// DSP write: waits (bounded) for the busy bit to clear, then writes the byte.
void dsp_write(u8 value) {
    u16 port = (u16)rd32(sb_write_port);
    for (u32 i = 0; i < kStatusPolls; i++) {
        poll_tick();
        if ((rt_in8(port) & 0x80) == 0) break;
    }
    rt_out8(port, value);
}

// DSP read: waits (bounded) for data at the read status, then reads it.
u8 dsp_read() {
    u16 status = (u16)rd32(sb_read_status_port);
    for (u32 i = 0; i < kStatusPolls; i++) {
        poll_tick();
        if (rt_in8(status) & 0x80) break;
    }
    return rt_in8((u16)rd32(sb_read_data_port));
}

// Halts the DSP's DMA and masks the channel, four times over.
void halt_output() {
    for (int i = 0; i < 4; i++) {
        dsp_write(0xD0);
        rt_out8((u16)rd32(sb_dma_mask_port), (u8)rd32(sb_dma_mask_value));
    }
}

bool stereo_output() { return (rd32(sb_stereo) | rd32(sb_dsp4)) != 0; }

// Bytes of one DMA block, less one.
u32 dma_count() { return (rd32(sb_block_size) << ((rd32(sb_stereo) | rd32(sb_dsp4)) & 31)) - 1; }

}  // namespace

// Hexadecimal text to number: EAX = text.  Every character is a digit;
// those that are not 0-9, A-F or a-f count as 0.  Keeps EBX, EDX.
void mxls_42976f() {
    u32 text = R.EAX;
    u32 value = 0;
    for (u8 ch; (ch = rd8(text)) != 0; text++) {
        poll_tick();
        value *= 16;
        if (ch >= '0' && ch <= '9') value += ch - '0';
        else if (ch >= 'A' && ch <= 'F') value += ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f') value += ch - 'a' + 10;
    }
    R.EAX = value;
    RET();
}

// Decimal text to number: EAX = text; characters other than 0-9 count as
// 0.  Keeps EBX, EDX.
void mxls_4297b5() {
    u32 text = R.EAX;
    u32 value = 0;
    for (u8 ch; (ch = rd8(text)) != 0; text++) {
        poll_tick();
        value *= 10;
        if (ch >= '0' && ch <= '9') value += ch - '0';
    }
    R.EAX = value;
    RET();
}

// The token after a letter: AL = letter, EDX = text, EBX = output.  Copies
// what follows the letter's first occurrence up to the next blank or the
// end, NUL-terminated; empty when the letter does not occur.  EDX comes
// back where the scan stopped, EBX at the copy's NUL.  Keeps ECX.
void mxls_42a2a0() {
    u8 letter = lo8(R.EAX);
    u8 ch;
    while ((ch = rd8(R.EDX)) != 0 && ch != letter) {
        poll_tick();
        R.EDX++;
    }
    if (ch != 0) {
        R.EDX++;
        while ((ch = rd8(R.EDX)) != 0 && ch != ' ') {
            poll_tick();
            wr8(R.EBX, ch);
            R.EBX++;
            R.EDX++;
        }
    }
    wr8(R.EBX, 0);
    RET();
}

// One reset pulse: EAX = the byte at the read-data port afterwards (AAh
// from a DSP that reset).  Keeps ECX, EDX.
void mxls_42a138() {
    push32(R.EDX);
    R.EDX = rd32(sb_port_base) + 6;
    rt_out8(lo16(R.EDX), 1);
    R.EAX = 1;
    call(0x42a138, mxls_delay);
    rt_out8(lo16(R.EDX), 0);
    R.EAX = 1;
    call(0x42a138, mxls_delay);
    R.EAX = dsp_read();
    R.EDX = pop32();
    RET();
}

// DSP reset with up to 100 pulses: EAX = 1 when one answered AAh.  Keeps
// EBX, ECX, EDX.
void mxls_42a1c7() {
    push32(R.EBX);
    for (R.EBX = 0; R.EBX < kResetTries; R.EBX++) {
        poll_tick();
        call(0x42a1c7, mxls_42a138);
        if (lo8(R.EAX) == 0xAA) {
            R.EAX = 1;
            R.EBX = pop32();
            RET();
        }
    }
    R.EAX = 0;
    R.EBX = pop32();
    RET();
}

// DSP version: EAX = major x 256 + minor, at most the game's limit.  Keeps
// EBX, ECX, EDX.
void mxls_42a0d5() {
    dsp_write(0xE1);
    u32 major = dsp_read();
    u32 minor = dsp_read();
    R.EAX = major * 256 + minor;
    if ((i32)R.EAX >= (i32)rd32(sb_version_limit)) R.EAX = rd32(sb_version_limit);
    RET();
}

// SB Pro stereo: sets bit 1 of mixer register 0Eh.  Keeps EBX, EDX.
void mxls_42a185() {
    u16 base = (u16)rd32(sb_port_base);
    rt_out8((u16)(base + 4), 0x0E);
    R.EAX = rt_in8((u16)(base + 5));
    rt_out8((u16)(base + 4), 0x0E);
    rt_out8((u16)(base + 5), (u8)(R.EAX | 2));
    RET();
}

// Detection: reset, version and the output kind it gives, stereo switch
// and speaker on.  Keeps ECX, EDX, ESI.
void mxls_42a207() {
    call(0x42a207, mxls_42a1c7);
    wr32(sb_present, R.EAX);
    call(0x42a207, mxls_42a0d5);
    wr32(sb_dsp_version, R.EAX);
    u32 major = R.EAX >> 8;
    wr32(sb_auto_init, R.EAX >= 0x200);
    wr32(sb_stereo, major == 3);
    wr32(sb_dsp4, major == 4);
    wr32(sb_mono, major != 3 && major != 4);
    if (rd32(sb_stereo) != 0) call(0x42a207, mxls_42a185);
    dsp_write(0xD1);
    RET();
}

// Set-up from the environment and detection: EAX = 1 when a DSP answered.
// Keeps EBX, ECX, EDX, ESI, EDI, EBP.
//
// The copy of the variable's value keeps at most 127 characters; a longer
// value is cut there.
void mxls_42a2e1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(2 * kTextSize);
    const u32 text = R.EBP - kTextSize;       // the upper-cased copy
    const u32 token = R.EBP - 2 * kTextSize;  // one token of it
    wr32(sb_dsp4, 0);
    wr32(sb_stereo, 0);
    wr32(sb_mono, 0);
    wr32(sb_present, 0);
    R.EAX = 0;
    if ((i32)rd32(sb_version_limit) >= 0x100) {
        R.EAX = blaster_variable;
        call(0x42a2e1, mxls_getenv);
    }
    if (R.EAX != 0) {
        u32 n = 0;
        for (u8 ch; n < kTextSize - 1 && (ch = rd8(R.EAX + n)) != 0; n++) {
            poll_tick();
            wr8(text + n, ch);
        }
        wr8(text + n, 0);
        R.EAX = n;
    }
    if (R.EAX != 0) {
        R.EAX = text;
        call(0x42a2e1, mxls_strupr);
        // Each setting from the token after its letter.
        auto setting = [&](u8 letter, GuestFn convert, u32 target) {
            set_lo8(R.EAX, letter);
            R.EDX = text;
            R.EBX = token;
            call(0x42a2e1, mxls_42a2a0);
            R.EAX = token;
            call(0x42a2e1, convert);
            wr32(target, R.EAX);
        };
        setting('A', mxls_42976f, sb_port_base);
        setting('I', mxls_4297b5, sb_irq_vector);
        setting('D', mxls_4297b5, sb_dma_channel);
        setting('T', mxls_4297b5, sb_card_type);
        u32 base = rd32(sb_port_base);
        wr32(sb_read_data_port, base + 0x0A);
        wr32(sb_write_port, base + 0x0C);
        wr32(sb_read_status_port, base + 0x0E);
        u32 irq = rd32(sb_irq_vector);
        if ((i32)irq <= 7) {
            wr32(sb_pic_command_port, 0x20);
            wr32(sb_pic_mask_port, 0x21);
            wr32(sb_irq_vector, irq + 8);
        } else {
            wr32(sb_pic_command_port, 0xA0);
            wr32(sb_pic_mask_port, 0xA1);
            wr32(sb_irq_vector, irq + 0x68);
        }
        u32 channel = rd32(sb_dma_channel);
        static constexpr u32 kPagePorts[4] = {0x87, 0x83, 0x81, 0x82};
        if (channel <= 3) wr32(sb_dma_page_port, kPagePorts[channel]);
        wr32(sb_dma_address_port, 2 * channel);
        wr32(sb_dma_count_port, 2 * channel + 1);
        wr32(sb_dma_mask_port, 0x0A);
        wr32(sb_dma_unmask_value, channel);
        wr32(sb_dma_mask_value, channel + 4);
        wr32(sb_dma_mode_port, 0x0B);
        wr32(sb_dma_clear_port, 0x0C);
        wr32(sb_dma_mode, 0x48 + channel);
        call(0x42a2e1, mxls_42a207);
        R.EAX = rd32(sb_present);
    }
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Rate, DMA mode and page: the DSP's rate (41h with the rate itself on a
// DSP 4.xx, else 40h with the time constant), then the channel's mode and
// the page of the block.  Keeps ECX, EDX.
void mxls_42a500() {
    if (rd32(sb_dsp4) != 0) {
        u32 rate = rd32(sb_output_rate);
        dsp_write(0x41);
        dsp_write((u8)(rate >> 8));
        dsp_write((u8)rate);
    } else {
        dsp_write(0x40);
        dsp_write((u8)rd32(sb_time_constant));
    }
    rt_out8((u16)rd32(sb_dma_mode_port), (u8)rd32(sb_dma_mode));
    rt_out8((u16)rd32(sb_dma_page_port), (u8)(rd32(sb_dma_address) >> 16));
    RET();
}

// Starts one DSP transfer of a block: auto-initialising from DSP 2.00 on,
// high-speed from 23,000 Hz.  Keeps EBX, ECX, EDX, ESI.
void mxls_42a594() {
    u32 n = dma_count();
    u8 lo = (u8)n;
    u8 hi = (u8)((i32)n >> 8);
    bool high_speed = (i32)rd32(sb_output_rate) >= 23000;
    u8 bytes[4];
    u32 count;
    if (rd32(sb_dsp4) != 0) {
        bytes[0] = 0xC6, bytes[1] = 0x20, bytes[2] = lo, bytes[3] = hi, count = 4;
    } else if (rd32(sb_auto_init) != 0) {
        bytes[0] = 0x48, bytes[1] = lo, bytes[2] = hi, bytes[3] = high_speed ? 0x90 : 0x1C, count = 4;
    } else if (!high_speed) {
        bytes[0] = 0x14, bytes[1] = lo, bytes[2] = hi, count = 3;
    } else {
        bytes[0] = 0x48, bytes[1] = lo, bytes[2] = hi, bytes[3] = 0x91, count = 4;
    }
    for (u32 i = 0; i < count; i++) dsp_write(bytes[i]);
    RET();
}

// Hooks the card's interrupt vector with the mixer's handler and unmasks
// the line (and the cascade for IRQ 8-15), keeping the masks as they were
// found for the stop.  Keeps EBX, ECX, EDX, ESI.
void mxls_42aa0a() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = rd32(sb_irq_vector);
    call(0x42aa0a, mxls_43a85f);  // _dos_getvect
    wr32(sb_old_vector_offset, R.EAX);
    wr16(sb_old_vector_selector, lo16(R.EDX));
    R.EAX = rd32(sb_irq_vector);
    R.EBX = kHandler;
    R.ECX = R.CS;
    call(0x42aa0a, mxls_43a893);  // _dos_setvect
    u16 mask_port = (u16)rd32(sb_pic_mask_port);
    R.EAX = rt_in8(mask_port);
    wr32(sb_saved_pic_mask, R.EAX);
    rt_out8(mask_port, (u8)(R.EAX & ~(1u << (rd32(sb_irq_vector) & 7))));
    if ((i32)rd32(sb_irq_vector) >= 0x70) {
        R.EAX = rt_in8(0x21);
        wr32(sb_saved_master_mask, R.EAX);
        rt_out8(0x21, (u8)(R.EAX & 0xFB));
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Stops the output and gives the vector and the masks back, interrupts
// held off throughout.  Keeps EBX, ECX, EDX and the flags.
void mxls_42aa9a() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    halt_output();
    call(0x42aa9a, mxls_42a1c7);
    rt_out8((u16)rd32(sb_pic_mask_port), (u8)rd32(sb_saved_pic_mask));
    if ((i32)rd32(sb_irq_vector) >= 0x70) rt_out8(0x21, (u8)rd32(sb_saved_master_mask));
    R.EAX = rd32(sb_irq_vector);
    R.EBX = rd32(sb_old_vector_offset);
    R.ECX = rd16(sb_old_vector_selector);
    call(0x42aa9a, mxls_43a893);  // _dos_setvect
    rt_set_eflags(pop32());
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// (Re)starts the output, interrupts held off throughout: mixes the first
// block, halts the DSP, programs rate, mode, page, address and count, and
// starts the DSP on the block.  Keeps ECX, EDX and the flags.
void mxls_42adca() {
    push32(R.ECX);
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    if (stereo_output()) call(0x42adca, mxls_42a728);
    else if (rd32(sb_mono) != 0) call(0x42adca, mxls_42a813);
    halt_output();
    call(0x42adca, mxls_42a500);
    rt_out8((u16)rd32(sb_dma_clear_port), 0);
    u16 address_port = (u16)rd32(sb_dma_address_port);
    u32 address = rd32(sb_dma_address);
    rt_out8(address_port, (u8)address);
    rt_out8(address_port, (u8)(address >> 8));
    u16 count_port = (u16)rd32(sb_dma_count_port);
    u32 n = dma_count();
    rt_out8(count_port, (u8)n);
    rt_out8(count_port, (u8)(n >> 8));
    rt_out8((u16)rd32(sb_dma_mask_port), (u8)rd32(sb_dma_unmask_value));
    rt_in8((u16)rd32(sb_read_status_port));
    call(0x42adca, mxls_42a594);
    rt_set_eflags(pop32());
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// Sets the output rate: EAX = Hz, clamped to 4000-40000 and rounded to the
// DSP's time-constant grid; blocks of 1/70 second; every channel's step
// follows the new mixing rate; the output restarts.  Keeps EBX, ECX, EDX.
void mxls_42aed0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    u32 rate = R.EAX;
    if (rate < 4001) rate = 4000;
    if (rate >= 40000) rate = 40000;
    u32 d = div_quot(1000000, rate);
    wr32(sb_time_constant, 256 - d);
    wr32(sb_output_rate, div_quot(1000000, d));
    wr32(sb_block_size, rd32(sb_output_rate) / 70);
    u32 mixing = rd32(sb_output_rate);
    if (rd32(sb_stereo) != 0) {
        mixing /= 2;
        wr32(sb_block_size, rd32(sb_block_size) / 2);
    }
    wr32(output_rate, mixing);
    for (R.EBX = 0; R.EBX < 8; R.EBX++) {
        poll_tick();
        R.EAX = R.EBX;
        R.EDX = rd32(frequency + 4 * R.EBX);
        call(0x42aed0, mxls_42ac38);
        R.EAX = R.EBX;
        R.EDX = rd32(volume + 4 * R.EBX);
        call(0x42aed0, mxls_42ac88);
    }
    call(0x42aed0, mxls_42adca);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Sets the output rate (EAX = Hz) when a Sound Blaster is in use.
void mxls_42af91() {
    if (rd32(sb_present) != 0) call(0x42af91, mxls_42aed0);
    RET();
}
