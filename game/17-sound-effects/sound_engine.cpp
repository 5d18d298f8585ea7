// The sound-effects engine: eight sample channels kept as parallel arrays,
// the sound start-up and shutdown, the play-sample call the game logic
// uses, and the per-channel frequency, volume and pan that both back ends
// (the software mixer of the Sound Blaster, the UltraSound's voices) read.
// The bank slots are allocated and first loaded here, at the first start-up.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kChannels = 8;
constexpr u32 kFirstBankRate = 15360;
constexpr u32 kDmaBlock = 0x10000;        // the DOS block the DMA buffer is placed in
constexpr u32 kDmaHalf = 0x4000;          // each half of the double buffer
constexpr u32 kSampleMenuClick = 61;      // the two samples the open menu plays
constexpr u32 kSampleMenuSlide = 26;

constexpr u32 kBlock = 28;  // the int386 register block
constexpr u32 kBlockEAX = 0, kBlockEBX = 4, kBlockECX = 8, kBlockESI = 16, kBlockEDI = 20, kBlockCarry = 24;

// printf of a message without arguments, then exit code 1.
void fail_with(u32 caller, u32 message) {
    push32(message);
    call(caller, mxls_43a2e3);  // printf
    R.ESP += 4;
    R.EAX = 1;
    call(caller, mxls_43a306);  // exit
}

// Text mode first, then the message and exit code 1.
void fail_in_text_mode(u32 caller, u32 message) {
    R.EAX = 3;
    call(caller, mxls_406a7f);
    fail_with(caller, message);
}

bool card_in_use() { return rd32(sb_present) != 0 || rd32(gus_memory_kb) != 0; }

// Left and right volume of channel c from its stored volume and pan, passed
// on to the UltraSound's two voices of the channel when that card is in use.
void split_volume(u32 caller, u32 c) {
    i32 v = (i32)rd32(volume + 4 * c);
    i32 left = (v * (i32)rd32(pan + 4 * c)) >> 8;
    wr32(left_volume + 4 * c, (u32)left);
    wr32(right_volume + 4 * c, (u32)(v - left));
    if (rd32(gus_memory_kb) != 0) {
        push32(R.EBX);
        R.EAX = c;
        R.EDX = (u32)left;
        R.EBX = (u32)(v - left);
        call(caller, mxls_429abc);  // voice volumes
        R.EBX = pop32();
    }
}

// A volume or pan argument: negative takes the stored value (0 when that is
// negative too), 256 and more become 255.
u32 clamp_level(u32 value, u32 stored) {
    if ((i32)value < 0) {
        value = stored;
        if ((i32)value < 0) value = 0;
    }
    if ((i32)value >= 256) value = 255;
    return value;
}

}  // namespace

// Sound start-up: EAX = the output rate wanted.  EAX = 1 when a card is in
// use, 0 without one.  Keeps every register but EAX.
void mxls_42b7f1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = R.EAX;  // the rate wanted
    if (rd32(sound_initialised) == 0) wr32(bank_sample_rate, kFirstBankRate);
    R.EAX = MixCodeBlock;
    R.EDX = MixCodeBlock_size;
    call(0x42b7f1, mxls_42b0d4);  // the mix loops run at interrupt time
    call(0x42b7f1, mxls_42a2e1);
    if (R.EAX == 0) call(0x42b7f1, mxls_429fe5);  // an UltraSound then
    if (R.EAX == 0) {
        R.ESI = pop32();
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
        RET();
    }
    if (rd32(sound_initialised) == 0) {
        // The four bank slots, allocated and locked once for the program's life.
        for (R.EBX = 0; R.EBX < 4; R.EBX++) {
            poll_tick();
            R.EAX = SampleBank_slot_size;
            call(0x42b7f1, mxls_malloc);
            if (R.EAX == 0) fail_in_text_mode(0x42b7f1, bank_alloc_message);
            wr32(bank_buffer + 4 * R.EBX, R.EAX);
            R.EDX = SampleBank_slot_size;
            call(0x42b7f1, mxls_42b0d4);
        }
        if (rd32(gus_memory_kb) != 0) {
            R.EAX = 0;
            R.EDX = TeamStyleRecord + TeamStyleRecord_speech_bank;
            call(0x42b7f1, mxls_42b6c0);  // load bank
        }
        if (rd32(sb_present) != 0) {
            for (R.EBX = 0; R.EBX < 4; R.EBX++) {
                poll_tick();
                R.EAX = R.EBX;
                R.EDX = TeamStyleRecord + TeamStyleRecord_size * R.EBX + TeamStyleRecord_speech_bank;
                call(0x42b7f1, mxls_42b6c0);  // load bank
            }
        }
        wr32(sound_initialised, 1);
    }
    call(0x42b7f1, mxls_42af9f);
    if (rd32(sb_present) != 0) {
        R.EAX = R.ESI;
        call(0x42b7f1, mxls_42af91);
    }
    R.EAX = 1;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Output start: every channel cleared and idle with pan 127; with a Sound
// Blaster the DMA buffer placed in a fresh DOS block, the volume table
// built, the interrupt handler installed and the output running at the
// current rate.  Keeps EBX, EDX, ESI, EDI, EBP.
void mxls_42af9f() {
    for (R.ECX = 0; R.ECX < kChannels; R.ECX++) {
        poll_tick();
        u32 c4 = 4 * R.ECX;
        static constexpr u32 kCleared[] = {position, fraction, end, loop_start, step,
                                           frequency, volume, left_volume, right_volume};
        for (u32 field : kCleared) wr32(field + c4, 0);
        wr32(pan + c4, 127);
    }
    if (rd32(sb_present) == 0) RET();
    R.EAX = kDmaBlock;
    call(0x42af9f, mxls_4297f2);
    wr32(dma_memory, R.EAX);
    if (R.EAX == 0) fail_with(0x42af9f, dma_alloc_message);
    // The 8237 cannot cross a 64 KB page: the buffer's 8000h bytes and the
    // byte after them go in one page, at the next page when the block's own
    // page has not room enough.
    R.EAX = (R.EAX & 0xFFFF) << 4;
    if ((R.EAX & 0xFFFF) > 0x7FFF) R.EAX = (R.EAX + 0x10000) & 0xFFFF0000u;
    wr32(sb_dma_address, R.EAX);
    wr32(dma_halves, R.EAX);
    wr32(dma_halves + 4, R.EAX + kDmaHalf);
    wr8(mix_half, 0);
    call(0x42af9f, mxls_42ab64);
    call(0x42af9f, mxls_42aa0a);
    R.EAX = rd32(sb_output_rate);
    call(0x42af9f, mxls_42aed0);
    RET();
}

// Sound shutdown: the Sound Blaster's output stopped and its DOS block
// freed, or the UltraSound reset.  Channels and banks stay as they are.
void mxls_42b093() {
    if (rd32(sb_present) != 0) {
        call(0x42b093, mxls_42aa9a);
        R.EAX = rd32(dma_memory);
        call(0x42b093, mxls_429873);
        if (R.EAX != 0) fail_with(0x42b093, dma_free_message);
    }
    if (rd32(gus_memory_kb) != 0) call(0x42b093, mxls_429ed2);  // card reset
    RET();
}

// Play sample: EAX = sample id 0-255, EDX = pan 0-255, EBX = volume (255
// full), ECX = the unit whose team's bank plays it.  Starts the sample on
// the next channel in turn, cutting off what played there.  While the menu
// is open only the menu's two samples play; the demo plays none.  Keeps
// ESI, EDI, EBP.
//
// Without a card in use the bank slots were never allocated: the channel
// is counted but nothing starts.
void mxls_42b472() {
    if (rd32(menu_active) != 0 && R.EAX != kSampleMenuClick && R.EAX != kSampleMenuSlide) RET();
    if (rd32(demo_mode) != 0) RET();
    wr32(next_channel, (rd32(next_channel) + 1) & 7);
    if (!card_in_use()) RET();
    push32(R.ESI);
    R.ESI = R.EAX;  // the sample id
    if (rd32(gus_memory_kb) != 0)
        R.EAX = rd32(bank_buffer + 4);  // the converted bank serves every unit
    else
        R.EAX = rd32(bank_buffer + 4 * (u32)((i32)R.ECX / 4));
    wr32(current_bank, R.EAX);
    push32(R.EDX);  // pan
    push32((u32)((i32)R.EBX * (i32)rd32(effects_volume) / 10));
    push32(0);  // bank samples never loop
    R.EDX = R.EAX + SampleBank_data + rd32(R.EAX + SampleBank_start + 4 * R.ESI);
    R.EBX = R.EAX + SampleBank_data + rd32(R.EAX + SampleBank_end + 4 * R.ESI);
    R.ECX = rd32(bank_sample_rate);
    R.EAX = rd32(next_channel);
    call(0x42b472, mxls_42ad53);
    R.ESI = pop32();
    RET();
}

// Channel start: EAX = channel, EDX = start address, EBX = end address,
// ECX = frequency in Hz; on the stack loop start (0 = none), volume, pan,
// removed here.  The channel is idle while it is set up and plays from the
// store of its start position on.  Keeps EBX, ESI, EDI, EBP.
void mxls_42ad53() {
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;  // the channel
    R.EDI = R.EDX;  // the start
    u32 c4 = 4 * R.ESI;
    wr32(end + c4, R.EBX);
    wr32(loop_start + c4, esp32(12));
    wr32(position + c4, 0);
    wr32(fraction + c4, 0);
    if (rd32(gus_memory_kb) != 0) {
        u32 loop = esp32(12) != 0 ? esp32(12) : R.EBX;
        push32(R.ECX);
        push32(0);  // the two voices start silent
        push32(0);
        push32(R.EBX);
        push32(loop);
        R.EAX = R.ESI;
        R.EDX = R.EDI;
        R.ECX = 0;
        call(0x42ad53, mxls_429b44);  // voice start, removes its 16 bytes
        R.ECX = pop32();
    }
    R.EAX = R.ESI;
    R.EDX = esp32(20);  // pan
    call(0x42ad53, mxls_42aceb);
    R.EAX = R.ESI;
    R.EDX = esp32(16);  // volume
    call(0x42ad53, mxls_42ac88);
    R.EAX = R.ESI;
    R.EDX = R.ECX;
    call(0x42ad53, mxls_42ac38);
    wr32(position + c4, R.EDI);
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(12);
}

// Set frequency: EAX = channel, EDX = Hz (negative keeps the stored one);
// the channel's step follows the output rate.  Keeps EBX, ECX, ESI, EDI,
// EBP.
//
// The step rests on the rate the Sound Blaster driver sets; while no rate
// is set (an UltraSound, which never reads the step) it is left alone.
void mxls_42ac38() {
    u32 c = R.EAX;
    if ((i32)R.EDX >= 0) wr32(frequency + 4 * c, R.EDX);
    u32 hz = rd32(frequency + 4 * c);
    u32 rate = rd32(output_rate);
    if (rate != 0) wr32(step + 4 * c, div_quot(hz << 16, rate));
    if (rd32(gus_memory_kb) != 0) {
        R.EAX = c;
        R.EDX = hz;
        call(0x42ac38, mxls_429a7a);  // voice frequency
    }
    RET();
}

// Set volume: EAX = channel, EDX = 0-255 (negative keeps the stored one).
// Keeps EBX, ECX, ESI, EDI, EBP, and EAX without an UltraSound.
void mxls_42ac88() {
    u32 c = R.EAX;
    wr32(volume + 4 * c, clamp_level(R.EDX, rd32(volume + 4 * c)));
    split_volume(0x42ac88, c);
    RET();
}

// Set pan: EAX = channel, EDX = 0 (right) to 255 (left), negative keeps
// the stored one.  Registers as set volume.
void mxls_42aceb() {
    u32 c = R.EAX;
    wr32(pan + 4 * c, clamp_level(R.EDX, rd32(pan + 4 * c)));
    split_volume(0x42aceb, c);
    RET();
}

// Builds the volume table: entry (v, b) = the sample byte b as signed times
// the volume v, divided by 4 for mono output and by 2 for stereo, truncated.
// Keeps every register but EAX.
void mxls_42ab64() {
    i32 k = (rd32(sb_dsp4) != 0 || rd32(sb_stereo) != 0) ? 400 : 200;
    for (i32 v = 0; v < 256; v++) {
        poll_tick();
        u32 row = volume_table + 512 * (u32)v;
        for (i32 b = 0; b < 256; b++) {
            i32 s = (i8)(u8)b;
            wr16(row + 2 * (u32)b, (u16)(i16)(s * v * k / 800));
        }
    }
    R.EAX = volume_table;
    RET();
}

// Locks EDX bytes from the linear address EAX through the DPMI host; a
// refusal ends the program in text mode with the game's message.  Keeps
// EBX, ESI, EDI, EBP.
void mxls_42b0d4() {
    push32(R.EBX);
    R.ESP -= kBlock;
    wr32(R.ESP + kBlockEAX, 0x0600);
    wr32(R.ESP + kBlockEBX, R.EAX >> 16);
    wr32(R.ESP + kBlockECX, R.EAX & 0xFFFF);
    wr32(R.ESP + kBlockESI, R.EDX >> 16);
    wr32(R.ESP + kBlockEDI, R.EDX & 0xFFFF);
    wr32(R.ESP + kBlockCarry, 0);
    R.EAX = 0x31;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(0x42b0d4, mxls_43b22a);  // int386
    if (rd32(R.ESP + kBlockCarry) != 0) fail_in_text_mode(0x42b0d4, lock_failed_message);
    R.ESP += kBlock;
    R.EBX = pop32();
    RET();
}
