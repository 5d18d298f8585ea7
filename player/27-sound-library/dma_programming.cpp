// Programming of the 8237 DMA controllers from the sound library's table of
// per-channel records (DmaChannelTable): single-cycle and auto-initialising
// transfer starts and the unmask.  The records hold the ports, the mask
// bytes and the mode bytes of each channel; the starters remember the mode,
// address and page of the transfer they start.
//
// Addresses and counts go out in bytes as the first controller takes them;
// a transfer is programmed from its start page and never split at a 64 KB
// boundary (the Sound Blaster driver keeps its buffer inside one page).
#include "player/play.h"

namespace {

using namespace play;

// The port sequence shared by both starters.  EAX = channel, EDX = linear
// address, EBX = length in bytes (1 to 65536; only the low 16 bits of
// length - 1 reach the count register).  ECX is kept: the Sound Blaster
// driver sends the same length - 1 to its DSP from it afterwards.  The whole
// sequence runs with interrupts off so that no handler can program the
// controller between a flip-flop clear and its byte pair; the caller's
// interrupt flag comes back.
void start_transfer(u8 mode_bits) {
    push32(R.ECX);
    R.ECX = R.EBX - 1;
    R.EBX = DmaChannelTable + DmaChannelRecord_size * R.EAX;
    push32(rt_get_eflags());
    rt_cli();
    const u32 rec = R.EBX;
    u32 mode = rd32(rec + DmaChannelRecord_playback_mode);
    if (mode_bits) mode |= mode_bits;
    wr32(rec + DmaChannelRecord_current_mode, mode);
    wr32(rec + DmaChannelRecord_address, R.EDX);
    wr32(rec + DmaChannelRecord_page, (u32)((i32)R.EDX >> 16));
    R.EDX = rd32(rec + DmaChannelRecord_page);

    const u16 mask_port = (u16)rd32(rec + DmaChannelRecord_mask_port);
    const u16 flipflop_port = (u16)rd32(rec + DmaChannelRecord_flipflop_port);
    const u16 address_port = (u16)rd32(rec + DmaChannelRecord_address_port);
    const u16 count_port = (u16)rd32(rec + DmaChannelRecord_count_port);
    const u32 address = rd32(rec + DmaChannelRecord_address);
    rt_out8(mask_port, (u8)rd32(rec + DmaChannelRecord_mask_value));
    rt_out8((u16)rd32(rec + DmaChannelRecord_mode_port), (u8)rd32(rec + DmaChannelRecord_current_mode));
    rt_out8(flipflop_port, 0);
    rt_out8(address_port, (u8)address);
    rt_out8(address_port, (u8)(address >> 8));
    rt_out8((u16)rd32(rec + DmaChannelRecord_page_port), lo8(R.EDX));
    rt_out8(flipflop_port, 0);
    rt_out8(count_port, lo8(R.ECX));
    rt_out8(count_port, hi8(R.ECX));
    rt_out8(mask_port, (u8)rd32(rec + DmaChannelRecord_unmask_value));

    rt_set_eflags(pop32());
    R.ECX = pop32();
}

}  // namespace

// Single-cycle start: EAX = channel, EDX = linear address, EBX = length.
void play_409e20() {
    start_transfer(0);
    RET();
}

// Auto-initialising start: as the single-cycle start with the controller's
// auto-initialise bit (10h) added to the playback mode, so the channel plays
// its buffer in a loop.
void play_409ea0() {
    start_transfer(0x10);
    RET();
}

// Unmask: EAX = channel; keeps EDX, leaves the interrupt flag alone.
void play_409f80() {
    push32(R.EDX);
    const u32 rec = DmaChannelTable + DmaChannelRecord_size * R.EAX;
    R.EAX = rd32(rec + DmaChannelRecord_unmask_value);
    R.EDX = rd32(rec + DmaChannelRecord_mask_port);
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EDX = pop32();
    RET();
}
