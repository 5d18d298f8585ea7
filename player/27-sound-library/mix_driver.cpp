// The mix driver and its device adapters.  The driver fills a streaming
// device's block from a channel set: it cuts the block into chunks that end
// where the set's refill callback is due, runs every channel of a chunk
// through an inner loop (the first stores, the others add modulo 256) and
// moves each channel on, wrapping into its loop segment.  The adapters start
// the mixer on the UltraSound stream (gus_mixer) or the Sound Blaster
// (sb_mixer), hand the drivers their fill callbacks and take them back.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 GUS_MIXER_FILL = 0x40A040;
constexpr u32 SB_MIXER_FILL = 0x40A160;

// The countdown's default refill period without a callback: 1/50 second.
constexpr u32 DEFAULT_REFILL = 1310;

u32 channel_record(u32 set, u32 channel) {
    return set + MixerChannelSet_channels + MixerChannel_size * channel;
}

// The drivers' fill-routine setters, EAX = the routine, called from entry.
void gus_set_fill(u32 entry) { call(entry, play_40d920); }
void sb_set_fill(u32 entry) { call(entry, play_40fd10); }

// Adapter start: EAX = channel count, EDX = rate.  Resets the set, builds
// its volume table (allocated in DOS memory at the first start) and
// registers fill_entry with the driver through set_fill.  EAX = that
// address, or 0 when the table could not be allocated.
void start_mixer(u32 set, u32 entry, u32 fill_entry, void (*set_fill)(u32 entry)) {
    wr32(set + MixerChannelSet_channel_count, R.EAX);
    wr32(set + MixerChannelSet_rate, R.EDX);
    R.EAX = set;
    call(entry, play_40a600);
    if (rd32(set + MixerChannelSet_volume_table) == 0) {
        R.EAX = MixerVolumeTable_size;
        call(entry, play_410bd0);
        wr32(set + MixerChannelSet_volume_table, R.EAX);
        if (R.EAX == 0) return;
    }
    R.EAX = rd32(set + MixerChannelSet_volume_table);
    R.EDX = rd32(set + MixerChannelSet_channel_count);
    call(entry, play_40a880);
    R.EAX = fill_entry;
    set_fill(entry);
}

// Fill callback of an adapter: EAX = buffer, EDX = length; keeps EBX and ECX.
void fill_from(u32 set, u32 entry) {
    push32(R.EBX);
    push32(R.ECX);
    push32(rd32(set + MixerChannelSet_volume_table));
    R.EBX = R.EDX;
    R.EDX = R.EAX;
    R.EAX = set;
    R.ECX = rd32(set + MixerChannelSet_refill);
    call(entry, play_40a9e0);
    R.ECX = pop32();
    R.EBX = pop32();
}

}  // namespace

// Mix: EAX = set, EDX = output, EBX = length, ECX = refill callback (0 =
// none), stack: volume table.  Keeps ESI, EDI and EBP; removes its stack
// argument.  Output bytes get channel 0's table values, every further
// channel adds its own modulo 256; nothing clips.
void play_40a9e0() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 set = R.EAX;
    const u32 callback = R.ECX;
    const u32 table = rd32(R.ESP + 16);
    u32 out = R.EDX;
    i32 remaining = (i32)R.EBX;
    while (remaining > 0) {
        poll_tick();
        // Refill point: the callback says how long until it is due again.
        if ((i32)rd32(set + MixerChannelSet_tick_countdown) <= 0) {
            u32 add;
            if (callback != 0) {
                R.EAX = set;
                R.EBX = rd32(set + MixerChannelSet_tick_countdown);
                call_ind(0x40A9E0, callback);
                add = R.EAX;
            } else {
                add = DEFAULT_REFILL;
            }
            wr32(set + MixerChannelSet_tick_countdown, rd32(set + MixerChannelSet_tick_countdown) + add);
        }
        // The whole output samples until the next refill point, at least 1.
        const u32 rate = rd32(set + MixerChannelSet_rate);
        const u32 t = imul32(rate, rd32(set + MixerChannelSet_tick_countdown));
        i32 chunk = t <= 65536 ? 1 : (i32)t >> 16;
        if (chunk > remaining) chunk = remaining;

        for (u32 c = 0; (i32)c < (i32)rd32(set + MixerChannelSet_channel_count); c++) {
            const u32 ch = channel_record(set, c);
            push32((u32)chunk);
            push32(table + (u32)(rd8(ch + MixerChannel_volume) >> 1) * 256);
            const u32 segment = rd8(ch + MixerChannel_segment);
            R.EAX = rd32(ch + MixerChannel_seg_start + 4 * segment);
            R.EDX = out;
            R.EBX = rd32(ch + MixerChannel_position);
            R.ECX = rd32(ch + MixerChannel_step);
            call(0x40A9E0, c == 0 ? play_40a1d8 : play_40a2b9);
            R.EAX = ch;
            R.EDX = (u32)chunk;
            call(0x40A9E0, play_40a970);
        }

        remaining -= chunk;
        R.EAX = (u32)chunk << 16;
        cdq();
        idiv32(rate);
        wr32(set + MixerChannelSet_tick_countdown, rd32(set + MixerChannelSet_tick_countdown) - R.EAX);
        out += (u32)chunk;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}

// Advance: EAX = channel record, EDX = chunk length.  A channel that ran
// past the end of its segment goes on in the loop segment as far past the
// loop start as it ran over, modulo the loop length, fraction kept.  Keeps
// EBX, ECX, ESI, EDI and EBP.
void play_40a970() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    const u32 ch = R.EAX;
    u32 segment = rd8(ch + MixerChannel_segment);
    u32 p = rd32(ch + MixerChannel_position) + rd32(ch + MixerChannel_step) * R.EDX;
    const u32 over = rd32(ch + MixerChannel_seg_start + 4 * segment) + (p >> 15) -
                     rd32(ch + MixerChannel_seg_end + 4 * segment);
    if ((i32)over >= 0) {
        segment = 1;
        R.ECX = rd32(ch + MixerChannel_seg_end + 4) - rd32(ch + MixerChannel_seg_start + 4);
        R.EAX = over;
        cdq();
        idiv32(R.ECX);
        p = (R.EDX << 15) | (p & 0x7FFF);
    }
    wr8(ch + MixerChannel_segment, (u8)segment);
    wr32(ch + MixerChannel_position, p);
    R.EAX = ch;
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Fill callback of the UltraSound stream: EAX = buffer, EDX = length.
void play_40a040() {
    fill_from(gus_mixer, 0x40A040);
    RET();
}

// Starts gus_mixer: EAX = channel count, EDX = rate in Hz.
void play_40a060() {
    start_mixer(gus_mixer, 0x40A060, GUS_MIXER_FILL, gus_set_fill);
    RET();
}

// Stop on the UltraSound stream: the driver has no fill callback any more.
void play_40a0b0() {
    R.EAX = 0;
    call(0x40A0B0, play_40d920);
    RET();
}

// Fill callback of the Sound Blaster: EAX = buffer, EDX = length.
void play_40a160() {
    fill_from(sb_mixer, 0x40A160);
    RET();
}

// Starts sb_mixer: EAX = channel count, EDX = rate in Hz.
void play_40a180() {
    start_mixer(sb_mixer, 0x40A180, SB_MIXER_FILL, sb_set_fill);
    RET();
}

// Stop on the Sound Blaster: the driver has no fill callback any more.
void play_40a1d0() {
    R.EAX = 0;
    call(0x40A1D0, play_40fd10);
    RET();
}
