// The playback engine: on every tick of the player's timer the installed
// tick callback takes the record at show_index from the ring, finds its video
// chunk and has the frame decoded and shown.  The plain callback shows every
// frame; the audio-paced one waits for the audio to run and, with skipping
// on, consumes frames 10 or more behind the audio without decoding them.
#include "player/play.h"

using namespace play;

namespace {

constexpr i32 kSkipLag = 10;

u32 slot_of(u32 index) {
    R.EAX = index;
    cdq();
    idiv32(rd32(buffer_count));
    return R.EDX;
}

// The slot at show_index: its video consumed, show_index on to the next.
// `keep_audio` leaves the audio bit for the refill.  A slot whose video bit
// is clear is left alone: its record is not in the ring yet.
void consume_shown(bool keep_audio) {
    const u32 slot = slot_of(rd32(show_index));
    const u8 mark = rd8(slot_marks + slot);
    if (!(mark & 2)) return;
    wr8(slot_marks + slot, keep_audio ? (u8)(mark & ~2) : 0);
    wr32(show_index, rd32(show_index) + 1);
}

bool video_pending_at_show_index() { return (rd8(slot_marks + slot_of(rd32(show_index))) & 2) != 0; }

// Consumes the frame at show_index without decoding it, interrupts held off:
// the path of a tick that comes while an earlier one is still decoding.
void skip_while_busy(u32 ret, bool keep_audio) {
    push32(rt_get_eflags());
    rt_cli();
    if (video_pending_at_show_index()) {
        R.EAX = slot_of(rd32(show_index));
        R.EDX = 1;
        call(ret, play_4075c0);
        consume_shown(keep_audio);
    }
    rt_set_eflags(pop32());
}

}  // namespace

// Finds the chunk of stream EBX among the chunks at EAX that take EDX bytes.
// EAX = its header's address, 0 when there is none.  Chunks follow each other
// at 8 + size bytes, rounded up to an even offset; a chunk whose header or
// body passes the end ends the search with none.  Changes EBX and EDX.
void play_407570() {
    const u32 first = R.EAX, length = R.EDX, stream = R.EBX;
    u32 pos = 0;
    R.EAX = 0;
    while ((i32)pos < (i32)length) {
        poll_tick();
        const u32 p = first + pos;
        const u32 room = length - pos;
        if (room < 8) break;
        const u32 size = rd32(p + 4);
        if (size > room - 8) break;
        const i32 n = ((i32)(i8)rd8(p) - 48) * 10 + ((i32)(i8)rd8(p + 1) - 48);
        if ((u32)n == stream) {
            R.EAX = p;
            break;
        }
        u32 next = pos + size + 8;
        next += next & 1;
        pos = next;
    }
    R.EBX = stream;
    R.EDX = pos;
    RET();
}

// Decode step for ring slot EAX: with EDX = 0 the slot's video chunk is
// decoded and shown, otherwise the decoder is told to wait for a key frame.
// The frame counts either way; after the last one playing ends.  EDX =
// next_frame afterwards.
void play_4075c0() {
    push32(R.EBX);
    push32(R.ECX);
    if (R.EDX != 0) {
        call(0x4075c0, play_403990);
    } else {
        const u32 record = rd32(buffers + 4 * R.EAX);
        R.EAX = record + 12;
        R.EDX = rd32(record + 4) - 4;
        R.EBX = rd32(video_stream);
        call(0x4075c0, play_407570);
        if (R.EAX != 0) {
            R.EAX += 8;
            R.EDX = rd32(main_header + AviMainHeader_width);
            R.EBX = rd32(main_header + AviMainHeader_height);
            R.ECX = rd16(codec_header + VideoCodecHeader_colour_count);
            call(0x4075c0, play_403a00);
        }
    }
    R.EDX = rd32(next_frame) + 1;
    wr32(next_frame, R.EDX);
    if (R.EDX >= rd32(main_header + AviMainHeader_total_frames)) wr32(playing, 0);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The plain tick callback: the next frame shown when its record is in the
// ring; its slot freed whole.
void play_407630() {
    if (rd32(tick_busy) == 0) {
        wr32(tick_busy, 1);
        if (video_pending_at_show_index()) {
            R.EAX = slot_of(rd32(show_index));
            R.EDX = 0;
            call(0x407630, play_4075c0);
            consume_shown(false);
        }
        wr32(tick_busy, 0);
        R.EAX = 0;
        RET();
    }
    if (rd32(skip_enabled) != 0) skip_while_busy(0x407630, false);
    RET();
}

// The audio-paced tick callback: nothing until the sound library has asked
// for audio twice while playing; then the next frame, skipped without
// decoding when it trails the audio by 10 or more and skipping is on.  The
// slot keeps its audio bit for the refill.
void play_407700() {
    const i32 lag = (i32)rd32(audio_position) - ((i32)rd32(sync_offset) + (i32)rd32(show_index));
    const u32 skip = lag >= kSkipLag && rd32(skip_enabled) != 0 ? 1 : 0;
    if ((i32)rd32(refill_count) < 2) RET();
    if (rd32(synced_tick_busy) != 0) {
        if (rd32(skip_enabled) != 0) skip_while_busy(0x407700, true);
        RET();
    }
    wr32(synced_tick_busy, 1);
    if (video_pending_at_show_index()) {
        R.EAX = slot_of(rd32(show_index));
        R.EDX = skip;
        call(0x407700, play_4075c0);
        consume_shown(true);
    }
    wr32(synced_tick_busy, 0);
    R.EAX = 0;
    RET();
}

// Engine reset before timed playback: the audio clock at fill_index, no
// current audio chunk, timer adjustment on for the whole film.  EAX =
// rate_adjust = 2 x buffer_count.
void play_407810() {
    wr32(audio_position, rd32(fill_index));
    wr32(refill_audio_index, rd32(fill_index));
    wr32(audio_chunk_pos, 0);
    wr32(audio_chunk_length, 0);
    wr32(audio_chunk_data, 0);
    wr32(audio_chunk_slot, 0xFFFFFFFFu);
    R.EAX = rd32(buffer_count) * 2;
    wr32(rate_adjust, R.EAX);
    RET();
}

// Frame skipping on (EAX nonzero) or off.
void play_407bf0() {
    wr32(skip_enabled, R.EAX);
    RET();
}
