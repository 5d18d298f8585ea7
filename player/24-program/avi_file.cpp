// The film's AVI layer: the open walks the RIFF header lists, keeps the main
// header, the video stream's headers and codec header and the audio stream's
// headers, starts the audio, has the read-ahead ring allocated and reads frame
// 0's record; the seek moves file and ring to any frame (records all have
// the main header's suggested buffer size); the close stops the audio.
//
// Every four-character code is compared with strncmp against one of the 16
// literals of the player's data, literal k at avi_tag_literals + 5k.
#include "player/play.h"

using namespace play;

namespace {

// Literals, in the order the open compares them.
enum Tag : u32 {
    kRiff, kAvi, kHeaderList, kHdrl, kAvih, kStreamList, kStrl, kStrh, kVids, kVideoStrf,
    kHandler, kCompression, kAuds, kAudioStrf, kMovieList, kMovi
};

// Locals of the open, below EBP.
constexpr u32 LOCAL_LIST = 12;      // 12-byte list header
constexpr u32 LOCAL_CHUNK = 20;     // 8-byte chunk header
constexpr u32 LOCAL_STREAM = 76;    // 56-byte stream header
constexpr u32 LOCAL_HDRL_END = 80;  // end offset of the header list
constexpr u32 LOCAL_STRL_END = 84;  // end offset of the current stream list
constexpr u32 LOCAL_STREAM_NO = 88;
constexpr u32 LOCALS = 88;

constexpr u32 kStreamHeaderBytes = 56;
constexpr u32 kMaxRecordSize = 0xFFFF;  // the read-ahead compares DOS's 16-bit count with it
constexpr u32 kMaxWidth = 320;
constexpr u32 kMaxHeight = 200;

// Reads n bytes at the file position to addr; true when all n came.
bool read_bytes(u32 addr, u32 n) {
    R.EAX = rd32(file_handle);
    R.EDX = addr;
    R.EBX = n;
    call(0x406d80, play_412c20);  // read
    return R.EAX == n;
}

// Whether the four characters at addr equal literal k.
bool tag_is(u32 addr, Tag k) {
    R.EAX = addr;
    R.EDX = avi_tag_literals + 5 * k;
    R.EBX = 4;
    call(0x406d80, play_412d33);  // strncmp
    return R.EAX == 0;
}

u32 file_position() {
    R.EAX = rd32(file_handle);
    call(0x406d80, play_412d61);  // tell
    return R.EAX;
}

void seek_to(u32 offset) {
    R.EAX = rd32(file_handle);
    R.EDX = offset;
    R.EBX = 0;
    call(0x406d80, play_412d72);  // lseek from the start
}

u32 list_at(u32 local) { return R.EBP - local; }

// Reads a list header; true when its tag and type are the two literals.
bool read_list(Tag tag, Tag type) {
    return read_bytes(list_at(LOCAL_LIST), 12) && tag_is(list_at(LOCAL_LIST), tag) &&
           tag_is(list_at(LOCAL_LIST) + 8, type);
}

// Reads a chunk header; true when its id is the literal.
bool read_chunk(Tag id) { return read_bytes(list_at(LOCAL_CHUNK), 8) && tag_is(list_at(LOCAL_CHUNK), id); }

// The header list's items: stream lists only.  False refuses the film.
bool walk_stream_lists() {
    for (;;) {
        poll_tick();
        u32 pos = file_position();
        if ((i32)pos >= (i32)local32(LOCAL_HDRL_END)) return true;
        if (!read_list(kStreamList, kStrl)) return false;
        // A list too short to hold its own type would carry the walk back.
        const u32 size = rd32(list_at(LOCAL_LIST) + 4);
        if (size < 4) return false;
        set_local32(LOCAL_STRL_END, file_position() + size - 4);
        if (!read_chunk(kStrh)) return false;
        const u32 header = list_at(LOCAL_STREAM);
        if (!read_bytes(header, kStreamHeaderBytes)) return false;
        if (tag_is(header + AviStreamHeader_type, kVids)) {
            if (!read_chunk(kVideoStrf)) return false;
            if (!tag_is(header + AviStreamHeader_handler, kHandler)) return false;
            wr32(video_stream, local32(LOCAL_STREAM_NO));
            for (u32 i = 0; i < kStreamHeaderBytes; i += 4) wr32(video_stream_header + i, rd32(header + i));
            if (!read_bytes(video_format, 40)) return false;
            if (!tag_is(video_format + AviVideoFormat_compression, kCompression)) return false;
            // The 4 bytes behind the video format are read over.
            if (!read_bytes(codec_header, 4) || !read_bytes(codec_header, 8)) return false;
        } else if (tag_is(header + AviStreamHeader_type, kAuds)) {
            if (!read_chunk(kAudioStrf)) return false;
            wr32(audio_stream, local32(LOCAL_STREAM_NO));
            for (u32 i = 0; i < kStreamHeaderBytes; i += 4) wr32(audio_stream_header + i, rd32(header + i));
            if (!read_bytes(audio_format, 18)) return false;
        }
        seek_to(local32(LOCAL_STRL_END));
        set_local32(LOCAL_STREAM_NO, local32(LOCAL_STREAM_NO) + 1);
    }
}

// What the engine cannot play: a codec header it does not know, records the
// ring cannot hold, a frame rate of 0 or a picture larger than the buffers.
bool playable() {
    if ((i32)rd32(video_stream) < 0) return false;
    if (rd16(codec_header + VideoCodecHeader_second_word) != 0) return false;
    if (rd16(codec_header + VideoCodecHeader_flags) & 1) return false;
    const u32 size = rd32(main_header + AviMainHeader_suggested_buffer_size);
    if (size == 0 || size > kMaxRecordSize) return false;
    if (rd32(video_stream_header + AviStreamHeader_rate) == 0) return false;
    if (rd32(video_stream_header + AviStreamHeader_scale) == 0) return false;
    if (rd32(main_header + AviMainHeader_width) > kMaxWidth) return false;
    if (rd32(main_header + AviMainHeader_height) > kMaxHeight) return false;
    return true;
}

// Whether the open starts the audio: a PCM stream and a start callback.
bool starts_audio() {
    return (i32)rd32(audio_stream) >= 0 && rd32(audio_start_callback) != 0 &&
           rd16(audio_format + AviAudioFormat_format_tag) == 1;
}

// Walks the film's headers up to the movie list.  False refuses the film.
bool read_headers() {
    if (!read_list(kRiff, kAvi)) return false;
    if (!read_list(kHeaderList, kHdrl)) return false;
    set_local32(LOCAL_HDRL_END, file_position() + rd32(list_at(LOCAL_LIST) + 4) - 4);
    if (!read_chunk(kAvih)) return false;
    if (!read_bytes(main_header, 56)) return false;
    if (!walk_stream_lists()) return false;
    seek_to(local32(LOCAL_HDRL_END));
    if (!read_list(kMovieList, kMovi)) return false;
    wr32(movie_data_start, file_position());
    return true;
}

}  // namespace

// Opens the film at the path in EAX and positions it at frame 0.  EAX = 1
// when the film is open, 0 when it is refused (the file is closed again and
// audio it started is stopped).  Keeps every other register.
//
// Refused besides what the header walk rejects: a short read in the headers,
// a stream list smaller than its own type, a record size of 0 or above
// FFFFh, a video rate or scale of 0, a picture above 320 x 200, and an audio
// stream to be started whose scale is 0.
void play_406d80() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    wr32(video_stream, 0xFFFFFFFFu);
    wr32(audio_stream, 0xFFFFFFFFu);
    set_local32(LOCAL_STREAM_NO, 0);
    push32(0x200);  // read-only, no text translation
    push32(R.EAX);
    call(0x406d80, play_4129d2);  // open
    R.ESP += 8;
    wr32(file_handle, R.EAX);
    if ((i32)R.EAX < 0) {
        R.EAX = 0;
        goto out;
    }
    if (!read_headers() || !playable()) goto refuse;
    wr32(fill_mark, 2);
    wr32(audio_active, 0);
    if ((i32)rd32(audio_stream) >= 0) {
        wr32(fill_mark, 3);
        if (starts_audio()) {
            const u32 scale = rd32(audio_stream_header + AviStreamHeader_scale);
            if (scale == 0) goto refuse;
            R.EAX = rd32(audio_stream_header + AviStreamHeader_rate);
            R.EDX = 0;
            div32(scale);
            R.EDX = rd16(audio_format + AviAudioFormat_bits_per_sample);
            R.EBX = rd16(audio_format + AviAudioFormat_channels);
            R.ECX = R.EDX;
            call_ind(0x406d80, rd32(audio_start_callback));
            if (R.EAX != 0) wr32(audio_active, 1);
        }
    }
    call(0x406d80, play_406d00);
    if (R.EAX == 0) {
        call(0x406d80, play_407270);
        R.EAX = 0;
        goto out;
    }
    R.EAX = 0;
    call(0x406d80, play_407b00);
    R.EAX = 1;
    goto out;
refuse:
    R.EAX = rd32(file_handle);
    call(0x406d80, play_412d5c);  // close
    R.EAX = 0;
out:
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Moves file and ring to frame EAX: the ring emptied, its indices at 0 and
// next_record at the frame, the file at the frame's record, which is read
// into slot 0.  Frames outside the film change nothing.  Keeps EBX, ECX, EDX.
void play_407b00() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if ((i32)R.EAX >= 0 && R.EAX < rd32(main_header + AviMainHeader_total_frames)) {
        wr32(next_frame, R.EAX);
        wr32(fill_index, 0);
        wr32(audio_index, 0);
        wr32(show_index, 0);
        wr32(next_record, R.EAX);
        R.EDX = rd32(movie_data_start) + R.EAX * rd32(main_header + AviMainHeader_suggested_buffer_size);
        R.EAX = rd32(file_handle);
        R.EBX = 0;
        call(0x407b00, play_412d72);  // lseek
        call(0x407b00, play_407a50);
        call(0x407b00, play_4073c0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Closes the film; audio that plays is stopped first.  EAX = close's result.
// Keeps ECX.
void play_407270() {
    push32(R.ECX);
    if (rd32(audio_active) != 0) {
        if (rd32(audio_stop_callback) != 0) call_ind(0x407270, rd32(audio_stop_callback));
        wr32(audio_active, 0);
    }
    R.EAX = rd32(file_handle);
    call(0x407270, play_412d5c);  // close
    R.ECX = pop32();
    RET();
}
