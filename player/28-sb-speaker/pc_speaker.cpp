// The PC-speaker tone driver: up to four channels of looped tone sequences
// share the speaker in 200 Hz time slices.  A timer-service callback serves
// one channel per tick: PIT channel 2 plays the item's tone as a square
// wave and port 61h gates it; a channel's volume (0..64) is the share of
// its visits that sound.  Also the loader of speaker sample chunks into
// the sound pool.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 SPEAKER_TICK = 0x40DC90;
constexpr u32 SILENT_ITEM = 0x80000000;
constexpr u32 SILENT_END = speaker_silent_item + 4;
constexpr u32 SAMPLE_ENTRIES = 384;
constexpr u32 CHANNELS_MAX = 4;
constexpr i32 MAX_ITEMS = 0x3FFFFFFF;  // 4-byte items whose size fits in 32 bits

// The channel count as the driver may use it: the four records that exist.
u32 channel_count() {
    const i32 n = (i32)rd32(speaker_channel_count);
    return n < 1 ? 1 : n > (i32)CHANNELS_MAX ? CHANNELS_MAX : (u32)n;
}

u32 channel_record(u32 c) { return speaker_channel_records + SpeakerChannel_size * c; }

bool channel_in_range(u32 c) { return (i32)c >= 0 && (i32)c < (i32)rd32(speaker_channel_count); }

// Resets the first count records.
void reset_channels(u32 ret) {
    const u32 n = channel_count();
    for (u32 c = 0; c < n; c++) {
        R.EAX = channel_record(c);
        call(ret, play_40da40);
    }
}

void gate_off() {
    u8 v = (u8)(rt_in8(0x61) & 0xFE);
    rt_out8(0x61, v);
    R.EAX = v;
}

}  // namespace

// Resets the channel record at EAX: 600 Hz, the silent sequence, volume and
// duty 0; the step stays.  Keeps every register.
void play_40da40() {
    wr32(R.EAX + SpeakerChannel_frequency, 600);
    wr32(R.EAX + SpeakerChannel_position, speaker_silent_item);
    wr32(R.EAX + SpeakerChannel_loop, speaker_silent_item);
    wr32(R.EAX + SpeakerChannel_end, SILENT_END);
    wr32(R.EAX + SpeakerChannel_volume, 0);
    wr32(R.EAX + SpeakerChannel_duty, 0);
    RET();
}

// Note start: EAX = channel, EDX = sample number (0 = none, 1..384), EBX =
// volume, ECX = Amiga period.  An unloaded sample or number 0 plays the
// silent sequence at step 1.0.
void play_40da70() {
    const u32 channel = R.EAX, sample = R.EDX;
    if (!channel_in_range(channel) || sample > SAMPLE_ENTRIES) RET();
    R.EDX = R.EBX;
    call(0x40DA70, play_40db20);
    R.EAX = channel;
    R.EDX = R.ECX;
    call(0x40DA70, play_40db60);
    const u32 rec = channel_record(channel);
    const u32 entry = speaker_sample_table + SpeakerSampleEntry_size * (sample - 1);
    if (sample != 0 && rd32(entry + SpeakerSampleEntry_data) != 0) {
        wr32(rec + SpeakerChannel_position, rd32(entry + SpeakerSampleEntry_data));
        wr32(rec + SpeakerChannel_loop, rd32(entry + SpeakerSampleEntry_loop));
        wr32(rec + SpeakerChannel_end, rd32(entry + SpeakerSampleEntry_end));
        wr32(rec + SpeakerChannel_step, rd32(entry + SpeakerSampleEntry_step));
    } else {
        wr32(rec + SpeakerChannel_position, speaker_silent_item);
        wr32(rec + SpeakerChannel_loop, speaker_silent_item);
        wr32(rec + SpeakerChannel_end, SILENT_END);
        wr32(rec + SpeakerChannel_step, 0x10000);
    }
    RET();
}

// Volume: EAX = channel, EDX = volume, kept to 0..64; the duty starts at 0.
void play_40db20() {
    if (channel_in_range(R.EAX)) {
        if ((i32)R.EDX < 0) R.EDX = 0;
        if ((i32)R.EDX > 64) R.EDX = 64;
        const u32 rec = channel_record(R.EAX);
        wr32(rec + SpeakerChannel_volume, R.EDX);
        wr32(rec + SpeakerChannel_duty, 0);
    }
    RET();
}

// Frequency: EAX = channel, EDX = Amiga period; 3579968 / period Hz.  A
// period of 0 counts as 1.
void play_40db60() {
    if (channel_in_range(R.EAX)) {
        const u32 rec = channel_record(R.EAX);
        const u32 period = R.EDX == 0 ? 1 : R.EDX;
        R.EAX = 3579968;
        cdq();
        idiv32(period);
        R.EDX = R.EAX;
        wr32(rec + SpeakerChannel_frequency, R.EDX);
    }
    RET();
}

// Tone: EAX = Hz; PIT channel 2 gets 1193180 / Hz as a square wave.  Zero
// or negative tones write nothing.
void play_40dba0() {
    if ((i32)R.EAX > 0) {
        call(0x40DBA0, play_410cc0);
        const u16 d = lo16(R.EAX);
        rt_out8(0x43, 0xB6);
        rt_out8(0x42, (u8)d);
        rt_out8(0x42, (u8)(d >> 8));
    }
    RET();
}

// Gate on: port 61h bits 0 and 1 set.  EAX = the byte written.
void play_40dbd0() {
    u8 v = (u8)(rt_in8(0x61) | 3);
    rt_out8(0x61, v);
    R.EAX = v;
    RET();
}

// Gate off: port 61h bit 0 cleared.  EAX = the byte written.
void play_40dd40() {
    gate_off();
    RET();
}

// Serves the channel record at EAX: one item sounds (when the duty allows)
// or is silent, then the position moves on by one item per channel,
// wrapping into the loop.
void play_40dbe0() {
    const u32 rec = R.EAX;
    const u32 item = rd32(rd32(rec + SpeakerChannel_position));
    const i32 volume = (i32)rd32(rec + SpeakerChannel_volume);
    const i32 duty = (i32)rd32(rec + SpeakerChannel_duty);
    if (item == SILENT_ITEM || volume + duty < 64) {
        call(0x40DBE0, play_40dd40);
        wr32(rec + SpeakerChannel_duty, (u32)(duty + volume));
    } else {
        call(0x40DBE0, play_40dbd0);
        const u32 base = (u32)((i32)imul32(rd32(rec + SpeakerChannel_frequency), rd32(rec + SpeakerChannel_step)) >> 16);
        R.EAX = (u32)((i32)imul32(item, base) >> 16);
        call(0x40DBE0, play_40dba0);
        wr32(rec + SpeakerChannel_duty, (u32)(duty + volume - 64));
    }
    u32 position = rd32(rec + SpeakerChannel_position) + 4 * rd32(speaker_channel_count);
    const u32 end = rd32(rec + SpeakerChannel_end), loop = rd32(rec + SpeakerChannel_loop);
    if (position >= end) {
        const i32 over = (i32)(position - end) / 4;
        const i32 items = (i32)(end - loop) / 4;
        position = items > 0 ? loop + 4 * (u32)(over % items) : loop;  // divisor: items > 0
    }
    wr32(rec + SpeakerChannel_position, position);
    RET();
}

// Timer-service callback: serves the channel of the turn, passes the turn
// on, EAX = one 200 Hz period in PIT clocks.  Keeps EBX and EDX.
void play_40dc90() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = channel_record(rd32(speaker_turn) % CHANNELS_MAX);
    call(0x40DC90, play_40dbe0);
    wr32(speaker_turn, (rd32(speaker_turn) + 1) % channel_count());  // divisor: 1 to the most channels
    R.EAX = 200;
    call(0x40DC90, play_410cc0);
    R.EAX &= 0xFFFF;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Start: EAX = channel count (kept to the four records); turn 0, the
// channels reset, the timer service started and the tick added.  EAX = 1.
void play_40dce0() {
    push32(R.EDX);
    wr32(speaker_channel_count, R.EAX);
    wr32(speaker_channel_count, channel_count());
    wr32(speaker_turn, 0);
    reset_channels(0x40DCE0);
    call(0x40DCE0, play_40b0a0);
    R.EAX = SPEAKER_TICK;
    call(0x40DCE0, play_40af50);
    R.EAX = 1;
    R.EDX = pop32();
    RET();
}

// Stop: the tick removed from the timer service, the service stopped, the
// speaker gated off.  Keeps ECX.
void play_40dd30() {
    push32(R.ECX);
    R.EAX = SPEAKER_TICK;
    call(0x40DD30, play_40af90);
    call(0x40DD30, play_40b0d0);
    gate_off();
    R.ECX = pop32();
    RET();
}

// Release: every channel reset and every speaker sample unloaded.  Keeps
// EBX, EDX and ESI.
void play_40de70() {
    reset_channels(0x40DE70);
    for (u32 i = 0; i < SAMPLE_ENTRIES; i++) wr32(speaker_sample_table + SpeakerSampleEntry_size * i, 0);
    RET();
}

// Loads a speaker sample chunk: EAX = the stream at the chunk start.  EAX =
// 0 (loaded, loaded before, or no room in the pool), -3 (short header,
// wrong tag, an item count or loop item playback cannot use, or a count
// whose items do not fit in 32 bits, which would take a block of the
// wrapped size and read the items past it), or the registry's negative
// code.  Keeps every register but EAX.
void play_40dd50() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;  // stream
    if (rd32(speaker_table_fresh) != 0) {
        for (u32 i = 0; i < SAMPLE_ENTRIES; i++) wr32(speaker_sample_table + SpeakerSampleEntry_size * i, 0);
        wr32(speaker_table_fresh, 0);
    }
    R.ESP -= SpeakerSampleFileHeader_size;
    R.EDI = R.ESP;  // header
    R.EAX = R.EDI;
    R.EDX = SpeakerSampleFileHeader_size;
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x40DD50, play_413281);  // fread
    u32 result = (u32)-3;
    if (R.EAX == 1) {
        R.EAX = R.EDI;
        R.EDX = speaker_tag;
        R.EBX = 4;
        call(0x40DD50, play_412d33);  // strncmp
        const i32 count = (i32)rd32(R.EDI + SpeakerSampleFileHeader_count);
        const i32 loop = (i32)rd32(R.EDI + SpeakerSampleFileHeader_loop);
        if (R.EAX == 0 && count > 0 && count <= MAX_ITEMS && loop >= 0 && loop < count) {
            R.EAX = R.EDI + SpeakerSampleFileHeader_name;
            call(0x40DD50, play_40f070);
            result = R.EAX;
            if ((i32)R.EAX >= 0) {
                const u32 entry = speaker_sample_table + SpeakerSampleEntry_size * R.EAX;
                result = 0;
                if (rd32(entry + SpeakerSampleEntry_data) == 0) {
                    R.EDX = (u32)count << 2;
                    call(0x40DD50, play_40df50);
                    if (R.EAX != 0) {
                        const u32 data = R.EAX;
                        wr32(entry + SpeakerSampleEntry_data, data);
                        wr32(entry + SpeakerSampleEntry_loop, data + 4 * (u32)loop);
                        wr32(entry + SpeakerSampleEntry_end, data + 4 * (u32)count);
                        wr32(entry + SpeakerSampleEntry_step, rd32(R.EDI + SpeakerSampleFileHeader_step));
                        R.EAX = data;
                        R.EDX = 4;
                        R.EBX = (u32)count;
                        R.ECX = R.ESI;
                        call(0x40DD50, play_413281);  // fread
                    }
                }
            }
        }
    }
    R.ESP += SpeakerSampleFileHeader_size;
    R.EAX = result;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
