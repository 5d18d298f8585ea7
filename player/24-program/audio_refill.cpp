// The audio refill: the sound library's stream fill routine.  Each call fills
// the half of the sound device's double buffer that has just played with the
// audio chunks of the ring's records, in record order, and adjusts the
// player timer's period to the lag of the video behind the audio it hears.
// While no film plays it fills silence (byte 128).
#include "player/play.h"

using namespace play;

namespace {

constexpr u8 kSilence = 128;
constexpr i32 kMaxLead = 8;   // frames of lag the period follows
constexpr i32 kResync = 9;    // from this lag on, the film's own period

u32 slot_of(u32 index) {
    R.EAX = index;
    cdq();
    idiv32(rd32(buffer_count));
    return R.EDX;
}

void release_audio(u32 slot) { wr8(slot_marks + slot, rd8(slot_marks + slot) & ~1u); }

// Makes the next record's audio chunk current.  False when that record is not
// in the ring yet.  A record without a chunk of the audio stream is released
// and passed over.
bool take_next_chunk() {
    for (;;) {
        poll_tick();
        const u32 slot = slot_of(rd32(audio_index));
        if (!(rd8(slot_marks + slot) & 1)) return false;
        const u32 record = rd32(buffers + 4 * slot);
        R.EAX = record + 12;
        R.EDX = rd32(record + 4) - 4;
        R.EBX = rd32(audio_stream);
        call(0x407850, play_407570);
        if (R.EAX == 0) {
            release_audio(slot);
            wr32(audio_index, rd32(audio_index) + 1);
            continue;
        }
        const u32 chunk = R.EAX;
        if ((i32)rd32(audio_chunk_slot) >= 0) release_audio(rd32(audio_chunk_slot));
        wr32(audio_chunk_slot, slot_of(rd32(audio_index)));
        wr32(audio_chunk_pos, 0);
        wr32(audio_chunk_data, chunk + 8);
        wr32(audio_chunk_length, rd32(chunk + 4));
        wr32(audio_index, rd32(audio_index) + 1);
        return true;
    }
}

}  // namespace

// Registers the audio start (EAX) and stop (EDX) callbacks of the film.
void play_406cf0() {
    wr32(audio_start_callback, R.EAX);
    wr32(audio_stop_callback, R.EDX);
    RET();
}

// Fills EDX bytes at EAX with the film's audio.  When the ring holds no more
// audio the rest keeps what it held.  Changes EAX and EDX.
void play_407850() {
    push32(R.EBX);
    if (rd32(playing) == 0) {
        R.EBX = R.EDX;
        R.EDX = kSilence;
        call(0x407850, play_412e10);  // memset
        R.EBX = pop32();
        RET();
    }
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(rt_get_eflags());
    rt_cli();
    const u32 buffer = R.EAX;
    const i32 size = (i32)R.EDX;
    if ((i32)rd32(refill_count) < 2) wr32(refill_count, rd32(refill_count) + 1);
    i32 filled = 0;
    while (filled < size) {
        poll_tick();
        if ((i32)rd32(audio_chunk_pos) >= (i32)rd32(audio_chunk_length) && !take_next_chunk()) break;
        const i32 pos = (i32)rd32(audio_chunk_pos);
        const i32 n = std::min((i32)rd32(audio_chunk_length) - pos, size - filled);
        R.ESI = rd32(audio_chunk_data) + (u32)pos;
        R.EDI = buffer + (u32)filled;
        for (i32 i = 0; i < n / 4; i++, R.ESI += 4, R.EDI += 4) wr32(R.EDI, rd32(R.ESI));
        for (i32 i = 0; i < n % 4; i++, R.ESI++, R.EDI++) wr8(R.EDI, rd8(R.ESI));
        wr32(audio_chunk_pos, (u32)(pos + n));
        filled += n;
    }
    if (rd32(rate_adjust) == 0) {
        wr32(rate_adjust, 0xFFFFFFFFu);
    } else {
        const i32 drift = (i32)rd32(audio_position) - ((i32)rd32(show_index) + (i32)rd32(sync_offset));
        wr32(last_drift, (u32)drift);
        const i32 factor = drift >= kResync ? 32 : 32 - std::max(drift, -kMaxLead);
        R.EAX = imul32((u32)factor, rd32(base_divisor));
        cdq();
        idiv32(32);
        wr32(current_divisor, R.EAX);
        call(0x407850, play_406c60);
    }
    wr32(audio_position, rd32(refill_audio_index));
    wr32(refill_audio_index, rd32(audio_index));
    rt_set_eflags(pop32());
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
