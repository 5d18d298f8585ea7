// UltraSound DMA: the PC's DMA controller programmed from the library's
// channel records (a transfer crossing a 64 KB page split in two parts), the
// card's side (register 42h, DMA and sampling control), the wait for a
// transfer's end, the upload chain into card memory split at 256 KB banks,
// and the two interrupt-vector routines.
#include "player/play.h"

namespace {

using namespace play;

constexpr u8 REG_DMA_CONTROL = 0x41;
constexpr u8 REG_DMA_ADDRESS = 0x42;
constexpr u8 REG_SAMPLING = 0x49;
constexpr u32 STARTED = 1;
constexpr u32 BUSY = 6;
constexpr u32 REFUSED = 7;
constexpr u32 CHANNELS = 8;
constexpr u32 UPLOAD_RUNNING = 0x02;
constexpr u32 NOT_WAITED = 0x08;
constexpr u64 WAIT_US = 2000000;

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }
u32 record_of(u32 channel) { return DmaChannelTable + DmaChannelRecord_size * channel; }
void out_field(u32 r, u32 port_field, u8 v) { rt_out8((u16)rd32(r + port_field), v); }

// Writes control bits to register 41h or 49h: the caller's bits kept by
// keep, plus start and interrupt at terminal count, plus the 16-bit bit for
// a channel of 4 or more.
void arm(u8 reg, u8 keep, u32 channel_field) {
    u8 v = (u8)((lo8(R.EAX) & keep) + 0x21);
    if ((i32)rd32(channel_field) >= 4) v |= 0x04;
    const u32 flags = rt_get_eflags();
    rt_cli();
    rt_out8(port_of(GusPort_register_select), reg);
    rt_out8(port_of(GusPort_data8), v);
    rt_set_eflags(flags);
}

}  // namespace

// Arms the card's DMA control (register 41h) from the control bits in AL.
void play_40c620() {
    arm(REG_DMA_CONTROL, 0xC2, gus_dma_channel);
    RET();
}

// Arms the card's sampling control (register 49h) from the bits in AL.
void play_40c650() {
    arm(REG_SAMPLING, 0x82, gus_record_channel);
    RET();
}

// Sends the second part of a split transfer on the record at EAX, then
// re-arms register 41h (EDX = 0) or 49h with the kept control bits.
void play_40c680() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    const u32 r = R.EAX;
    wr8(r + DmaChannelRecord_state, rd8(r + DmaChannelRecord_state) & ~0x04);
    wr32(r + DmaChannelRecord_done_length, rd32(r + DmaChannelRecord_part_length));
    wr32(r + DmaChannelRecord_part_length, rd32(r + DmaChannelRecord_count2) + 1);
    const u32 count = rd32(r + DmaChannelRecord_count2);
    const u32 address = rd32(r + DmaChannelRecord_address2);
    out_field(r, DmaChannelRecord_mask_port, rd8(r + DmaChannelRecord_mask_value));
    out_field(r, DmaChannelRecord_flipflop_port, 0);
    out_field(r, DmaChannelRecord_address_port, (u8)address);
    out_field(r, DmaChannelRecord_address_port, (u8)(address >> 8));
    out_field(r, DmaChannelRecord_page_port, rd8(r + DmaChannelRecord_page2));
    out_field(r, DmaChannelRecord_mode_port, rd8(r + DmaChannelRecord_current_mode));
    out_field(r, DmaChannelRecord_flipflop_port, 0);
    out_field(r, DmaChannelRecord_count_port, (u8)count);
    out_field(r, DmaChannelRecord_count_port, (u8)(count >> 8));
    out_field(r, DmaChannelRecord_mask_port, rd8(r + DmaChannelRecord_unmask_value));
    set_lo8(R.EAX, rd8(r + DmaChannelRecord_gus_control));
    if (R.EDX == 0) call(0x40C680, play_40c620);
    else call(0x40C680, play_40c650);
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Programs DMA channel ECX for EBX bytes at linear EAX with transfer code
// EDX (1 card to memory, 2 memory to card, 3 and 4 the same auto-
// initialising).  EAX = 1 started, 6 the channel is busy, 7 refused: code 3
// on a buffer crossing a 64 KB page, or a channel the table has no record
// for.  A refusal leaves the record free.  EBX = the record.
void play_40c730() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 channel = R.ECX;
    const u32 code = R.EDX;
    if (channel >= CHANNELS) {
        R.EAX = REFUSED;
        goto out;
    }
    {
        const u32 r = record_of(channel);
        if (rd8(r + DmaChannelRecord_state) & 0x02) {
            R.EAX = BUSY;
            R.EBX = r;
            goto out;
        }
        const u8 old_state = rd8(r + DmaChannelRecord_state);
        wr8(r + DmaChannelRecord_state, old_state | 0x02);
        u32 a = R.EAX;
        u32 last = a + R.EBX - 1;
        const u32 p0 = a >> 16;
        const u32 p1 = last >> 16;
        i32 n = (i32)R.EBX;
        const bool wide = (i32)channel >= 4;
        if (wide) {
            a >>= 1;
            last >>= 1;
            n >>= 1;
        }
        const u32 address = a & 0xFFFF;
        if (p0 == p1) {
            wr8(r + DmaChannelRecord_state, rd8(r + DmaChannelRecord_state) & ~0x04);
        } else {
            wr8(r + DmaChannelRecord_state, rd8(r + DmaChannelRecord_state) | 0x04);
            wr32(r + DmaChannelRecord_page2, p1);
            u32 c2;
            if (!wide) {
                wr32(r + DmaChannelRecord_address2, 0);
                c2 = last & 0xFFFF;
            } else {
                wr32(r + DmaChannelRecord_address2, (p1 & 1) ? 0x8000 : 0);
                c2 = (last & 0xFFFF) & 0x7FFF;
            }
            wr32(r + DmaChannelRecord_count2, c2);
            n -= (i32)(c2 + 1);
        }
        if (code == 3 && (rd8(r + DmaChannelRecord_state) & 0x04)) {
            // Nothing is sent, so the record is not left busy.
            wr8(r + DmaChannelRecord_state, old_state);
            R.EAX = REFUSED;
            R.EBX = r;
            goto out;
        }
        wr32(r + DmaChannelRecord_page, p0);
        wr32(r + DmaChannelRecord_address, address);
        wr32(r + DmaChannelRecord_done_length, 0);
        wr32(r + DmaChannelRecord_part_length, (u32)n);
        const u32 count = (u32)n - 1;
        switch (code) {
            case 1: wr8(r + DmaChannelRecord_current_mode, rd8(r + DmaChannelRecord_alt_mode)); break;
            case 2: wr8(r + DmaChannelRecord_current_mode, rd8(r + DmaChannelRecord_playback_mode)); break;
            case 3: wr8(r + DmaChannelRecord_current_mode, rd8(r + DmaChannelRecord_alt_mode) | 0x10); break;
            case 4: wr8(r + DmaChannelRecord_current_mode, rd8(r + DmaChannelRecord_playback_mode) | 0x10); break;
            default: break;
        }
        out_field(r, DmaChannelRecord_mask_port, rd8(r + DmaChannelRecord_mask_value));
        out_field(r, DmaChannelRecord_mode_port, rd8(r + DmaChannelRecord_current_mode));
        out_field(r, DmaChannelRecord_flipflop_port, 0);
        out_field(r, DmaChannelRecord_address_port, (u8)address);
        out_field(r, DmaChannelRecord_address_port, (u8)(address >> 8));
        out_field(r, DmaChannelRecord_page_port, rd8(r + DmaChannelRecord_page));
        out_field(r, DmaChannelRecord_flipflop_port, 0);
        out_field(r, DmaChannelRecord_count_port, (u8)count);
        out_field(r, DmaChannelRecord_count_port, (u8)(count >> 8));
        out_field(r, DmaChannelRecord_mask_port, rd8(r + DmaChannelRecord_unmask_value));
        R.EAX = STARTED;
        R.EBX = r;
    }
out:
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Waits until the running upload's terminal count has cleared its flag;
// clears the not-waited flag first.  A card that never ends its transfer
// would hold the program for ever, so the wait gives up after about two
// seconds of host time and logs it.  Keeps every register.
void play_40cf40() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 f = rd32(gus_dma_flags);
    wr32(gus_dma_flags, f & ~NOT_WAITED);
    if (f & UPLOAD_RUNNING) {
        const u64 since = rt_host_time_us();
        while (rd32(gus_dma_flags) & UPLOAD_RUNNING) {
            poll_tick();
            if (rt_host_time_us() - since > WAIT_US) {
                rt_log("UltraSound: the upload did not end; wait given up");
                break;
            }
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// One upload of EDX bytes from linear EAX to card address EBX with the
// control bits in CL (bit 0: auto-initialising on the PC side); the stack
// argument (removed) nonzero waits for its end.  EAX = 1, or the refusal of
// the controller programming.
void play_40cf70() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 wait = rd32(R.ESP + 16);
    u8 control = lo8(R.ECX);
    const u32 card = R.EBX;
    const u32 code = (control & 0x02) ? 1 + 2 * (control & 1) : 2 + 2 * (control & 1);
    control &= 0xFE;
    R.EBX = R.EDX;
    R.EDX = code;
    R.ECX = rd32(gus_dma_channel);
    call(0x40CF70, play_40c730);
    if (R.EAX != STARTED) goto out;
    {
        u32 a = card;
        if ((i32)rd32(gus_dma_channel) >= 4) a = (a & 0xC0000) | ((a >> 1) & 0x1FFFF);
        const u32 flags = rt_get_eflags();
        rt_cli();
        rt_out8(port_of(GusPort_register_select), REG_DMA_ADDRESS);
        rt_out16(port_of(GusPort_data16), (u16)(a >> 4));
        rt_set_eflags(flags);
        wr32(gus_dma_flags, rd32(gus_dma_flags) | UPLOAD_RUNNING);
        wr8(record_of(rd32(gus_dma_channel)) + DmaChannelRecord_gus_control, control);
        R.EAX = control;
        call(0x40CF70, play_40c620);
        if (wait == 0) wr32(gus_dma_flags, rd32(gus_dma_flags) | NOT_WAITED);
        else call(0x40CF70, play_40cf40);
        R.EAX = STARTED;
    }
out:
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}

// One upload as play_40cf70, in two when it would run from one 256 KB bank
// of card memory into the next: the first part is waited for before the
// second starts on the same channel.
void play_40d070() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 wait = rd32(R.ESP + 16);
    const u32 source = R.EAX;
    const u32 length = R.EDX;
    const u32 card = R.EBX;
    const u32 control = R.ECX;
    const u32 b1 = (card + length - 1) >> 18;
    if ((card >> 18) == b1) {
        push32(wait);
        call(0x40D070, play_40cf70);
    } else {
        const u32 s = b1 << 18;
        const u32 len1 = s - card;
        push32(wait);
        R.EAX = source;
        R.EDX = len1;
        R.EBX = card;
        R.ECX = control;
        call(0x40D070, play_40cf70);
        if (R.EAX == STARTED) {
            if (wait == 0) call(0x40D070, play_40cf40);
            push32(wait);
            R.EAX = source + len1;
            R.EDX = length - len1;
            R.EBX = s;
            R.ECX = control;
            call(0x40D070, play_40cf70);
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}

// Upload of ECX bytes from linear EAX to card address EBX, control bits in
// EDX (the direction bit cleared: into card memory), the wait flag on the
// stack (removed).
void play_40d110() {
    const u32 wait = stack_arg(0);
    const u32 control = R.EDX & ~0x02u;
    R.EDX = R.ECX;
    R.ECX = (R.ECX & 0xFFFFFF00) | (control & 0xFF);
    push32(wait);
    call(0x40D110, play_40d070);
    RETN(4);
}

// Sets interrupt vector EAX to selector CX, offset EBX.  ECX = the offset.
void play_40c8b0() {
    push32(R.EDX);
    push32(R.ESI);
    R.EDX = R.EBX;
    R.EBX = R.ECX & 0xFFFF;
    R.ECX = R.EDX;
    call(0x40C8B0, play_410ac0);
    R.ESI = pop32();
    R.EDX = pop32();
    RET();
}

// EAX = the offset of interrupt vector EAX's handler, DX = its selector.
void play_40c8d0() {
    push32(R.EBX);
    push32(R.EBP);
    R.ESP -= 8;
    const u32 cells = R.ESP;
    R.EDX = cells;
    R.EBX = cells + 4;
    call(0x40C8D0, play_410a70);
    R.EAX = rd32(cells);
    R.EDX = rd32(cells + 4);
    R.ESP += 8;
    R.EBP = pop32();
    R.EBX = pop32();
    RET();
}
