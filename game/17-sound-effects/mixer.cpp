// The software mixer of the Sound Blaster output and its interrupt handler.
// Two self-patching loops mix one channel each into a block of 16-bit words
// (stereo: two words a frame); they write the channel's table rows, step,
// end, loop start, the block end and the store-or-add opcode into their own
// instructions first, and every instruction reads what it was patched with
// from the code in guest memory each time it runs.  The block routines run
// the loops over the active channels and turn the words into unsigned 8-bit
// samples in place.  The interrupt handler re-arms the DMA channel with the
// block mixed last and mixes the next one into the other half.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u8 kStoreMove = 0x89;  // 16-bit store: MOV [EDI], AX
constexpr u8 kStoreAdd = 0x01;   // 16-bit store: ADD [EDI], AX
constexpr u32 kChannels = 8;

// The patched 16-bit store at the operand-size prefix before op_site: move
// or add the table word into the block, as the opcode byte says now.
inline void patched_store(u32 op_site, u32 destination, u16 word) {
    u8 op = rd8(op_site);
    if (op == kStoreMove) wr16(destination, word);
    else if (op == kStoreAdd) wr16(destination, (u16)(rd16(destination) + word));
    else rt_unimplemented(op_site - 1, "patched opcode");
}

// The patched position advance: the fraction takes step << 16, the position
// step >> 16 and the carry out of the fraction.
inline void patched_advance(u32 fraction_site, u32 position_site) {
    u32 before = R.EBP;
    R.EBP += rd32(fraction_site);
    R.ESI += rd32(position_site) + (R.EBP < before ? 1 : 0);
}

// What a sample that ended leaves behind it: in move mode the rest of the
// block is cleared, so that later channels add to silence.
void clear_after_end(u32 op_site, u32 block_end_site, u32 frame_bytes) {
    if (rd8(op_site) != kStoreMove) return;
    for (u32 a = R.EDI + frame_bytes; a < rd32(block_end_site); a += 2) {
        poll_tick();
        wr16(a, 0);
    }
}

// One block routine: every active channel through the loop, the first one
// stored and the rest added, then the words to bytes (80h = silence).
void mix_block(u32 caller, GuestFn loop, u32 words, u32 started, u32 channel, u32 index) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(started, 0);
    wr32(channel, 0);
    wr32(words, R.EAX);
    u32 block = rd32(sb_dma_address);
    for (; rd32(channel) < kChannels; wr32(channel, rd32(channel) + 1)) {
        poll_tick();
        u32 c = rd32(channel);
        if (rd32(position + 4 * c) == 0) continue;
        R.EAX = c;
        R.EBX = block;
        R.ECX = block + 2 * rd32(words);
        R.EDX = rd32(started) == 0 ? 0 : 1;
        call(caller, loop);
        wr32(started, 1);
    }
    if (rd32(started) != 0) {
        for (wr32(index, 0); rd32(index) < rd32(words); wr32(index, rd32(index) + 1)) {
            poll_tick();
            u32 i = rd32(index);
            wr8(block + i, (u8)(rd8(block + 2 * i + 1) + 0x80));
        }
    } else {
        for (wr32(index, 0); rd32(index) < rd32(words); wr32(index, rd32(index) + 1)) {
            poll_tick();
            wr8(block + rd32(index), 0x80);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

}  // namespace

// Start marker of the locked block of the mix loops; nothing calls it.
void mxls_42c470() {
    rt_set_eflags(rt_get_eflags());
    RET();
}

// Stereo channel mix: EAX = channel, EBX = the block's first frame, ECX =
// the block's end, EDX = 0 to store into the block, else add.  Keeps every
// register and the flags.
void mxls_42c473() {
    push32(rt_get_eflags());
    pushad();
    u32 c4 = 4 * R.EAX;
    R.EDI = R.EBX;
    wr32(mix_stereo_block_end, R.ECX);
    u8 op = R.EDX == 0 ? kStoreMove : kStoreAdd;
    wr8(mix_stereo_left_op, op);
    wr8(mix_stereo_right_op, op);
    wr32(mix_stereo_left_row, volume_table + 512 * rd32(left_volume + c4));
    wr32(mix_stereo_right_row, volume_table + 512 * rd32(right_volume + c4));
    wr32(mix_stereo_fraction_step, rd32(step + c4) << 16);
    wr32(mix_stereo_position_step, rd32(step + c4) >> 16);
    wr32(mix_stereo_sample_end, rd32(end + c4));
    wr32(mix_stereo_loop_start, rd32(loop_start + c4));
    R.EBP = rd32(fraction + c4);
    R.ESI = rd32(position + c4);
    for (;;) {
        poll_tick();
        R.EBX = rd8(R.ESI);
        patched_store(mix_stereo_left_op, R.EDI, rd16(rd32(mix_stereo_left_row) + 2 * R.EBX));
        patched_store(mix_stereo_right_op, R.EDI + 2, rd16(rd32(mix_stereo_right_row) + 2 * R.EBX));
        patched_advance(mix_stereo_fraction_step, mix_stereo_position_step);
        if (R.ESI >= rd32(mix_stereo_sample_end)) {
            R.ESI = rd32(mix_stereo_loop_start);
            if (R.ESI == 0) {
                clear_after_end(mix_stereo_left_op, mix_stereo_block_end, 4);
                break;
            }
        }
        R.EDI += 4;
        if (R.EDI >= rd32(mix_stereo_block_end)) break;
    }
    u32 c = rd32(R.ESP + 28);  // the channel, as EAX was pushed
    wr32(position + 4 * c, R.ESI);
    wr32(fraction + 4 * c, R.EBP);
    popad();
    rt_set_eflags(pop32());
    RET();
}

// Mono channel mix: as the stereo one with one word a sample from the row
// of the channel's volume.
void mxls_42c586() {
    push32(rt_get_eflags());
    pushad();
    u32 c4 = 4 * R.EAX;
    R.EDI = R.EBX;
    wr32(mix_mono_block_end, R.ECX);
    wr8(mix_mono_op, R.EDX == 0 ? kStoreMove : kStoreAdd);
    wr32(mix_mono_row, volume_table + 512 * rd32(volume + c4));
    wr32(mix_mono_fraction_step, rd32(step + c4) << 16);
    wr32(mix_mono_position_step, rd32(step + c4) >> 16);
    wr32(mix_mono_sample_end, rd32(end + c4));
    wr32(mix_mono_loop_start, rd32(loop_start + c4));
    R.EBP = rd32(fraction + c4);
    R.ESI = rd32(position + c4);
    for (;;) {
        poll_tick();
        R.EBX = rd8(R.ESI);
        patched_store(mix_mono_op, R.EDI, rd16(rd32(mix_mono_row) + 2 * R.EBX));
        patched_advance(mix_mono_fraction_step, mix_mono_position_step);
        if (R.ESI >= rd32(mix_mono_sample_end)) {
            R.ESI = rd32(mix_mono_loop_start);
            if (R.ESI == 0) {
                clear_after_end(mix_mono_op, mix_mono_block_end, 2);
                break;
            }
        }
        R.EDI += 2;
        if (R.EDI >= rd32(mix_mono_block_end)) break;
    }
    u32 c = rd32(R.ESP + 28);
    wr32(position + 4 * c, R.ESI);
    wr32(fraction + 4 * c, R.EBP);
    popad();
    rt_set_eflags(pop32());
    RET();
}

// End marker of the locked block of the mix loops.
void mxls_42c672() {
    rt_set_eflags(rt_get_eflags());
    RET();
}

// Stereo block: mixes the next block into the buffer at the DMA address.
// Keeps every register but EAX.
void mxls_42a728() {
    R.EAX = 2 * rd32(sb_block_size);
    mix_block(0x42a728, mxls_42c473, stereo_mix_words, stereo_mix_started, stereo_mix_channel, stereo_mix_index);
    RET();
}

// Mono block: the same for mono output.
void mxls_42a813() {
    R.EAX = rd32(sb_block_size);
    mix_block(0x42a813, mxls_42c586, mono_mix_words, mono_mix_started, mono_mix_channel, mono_mix_index);
    RET();
}

// The Sound Blaster interrupt: re-arms the DMA channel with the block mixed
// last, acknowledges the DSP (and starts its next block when it does not
// run on by itself), flips to the other half and mixes into it, then ends
// the interrupt.  Keeps every general register and DS, ES, FS, GS.
void mxls_42a900() {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    R.EBP = R.ESP;
    R.DF = 0;
    call(0x42a900, mxls_43a830);  // __GETDS
    u16 mask_port = (u16)rd32(sb_dma_mask_port);
    rt_out8(mask_port, (u8)rd32(sb_dma_mask_value));
    rt_out8((u16)rd32(sb_dma_clear_port), 0);
    u16 address_port = (u16)rd32(sb_dma_address_port);
    u32 address = rd32(sb_dma_address);
    rt_out8(address_port, (u8)address);
    rt_out8(address_port, (u8)(address >> 8));
    u16 count_port = (u16)rd32(sb_dma_count_port);
    u32 n = (rd32(sb_block_size) << ((rd32(sb_stereo) | rd32(sb_dsp4)) & 31)) - 1;
    rt_out8(count_port, (u8)n);
    rt_out8(count_port, (u8)(n >> 8));
    rt_out8(mask_port, (u8)rd32(sb_dma_unmask_value));
    rt_in8((u16)rd32(sb_read_status_port));
    if (rd32(sb_auto_init) == 0) call(0x42a900, mxls_42a594);
    wr8(mix_half, rd8(mix_half) ^ 1);
    wr32(sb_dma_address, rd32(dma_halves + 4 * rd8(mix_half)));
    if (rd32(mix_busy) == 0) {
        wr32(mix_busy, 1);
        if ((rd32(sb_stereo) | rd32(sb_dsp4)) != 0) call(0x42a900, mxls_42a728);
        else if (rd32(sb_mono) != 0) call(0x42a900, mxls_42a813);
        wr32(mix_busy, 0);
    }
    rt_out8(0x20, 0x20);
    u16 command_port = (u16)rd32(sb_pic_command_port);
    if (command_port != 0x20) rt_out8(command_port, 0x20);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}
