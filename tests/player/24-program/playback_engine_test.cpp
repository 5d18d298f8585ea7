// The playback engine: the chunk search, the decode step, the plain and the
// audio-paced tick callbacks, and the engine reset.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

// Drives the engine by calling its tick callbacks by hand, so each step of the ring can be
// checked. Frames are filled with their number plus one, and the pixel recorded at the frame
// callback therefore tells which frame was shown.
class PlaybackEngine : public FilmTest {
protected:
    static constexpr u32 kChunks = 0x60000;

    // Returns the address of the matching chunk's header, or 0 when there is none. ECX and ESI are
    // loaded with patterns first because the search must preserve them.
    u32 search(u32 first, u32 length, u32 stream) {
        R.EAX = first;
        R.EDX = length;
        R.EBX = stream;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(play_407570);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        return R.EAX;
    }
    // A film of 6 numbered frames, opened and read ahead, pictures installed.
    void ready(bool audio = false) {
        ASSERT_EQ(open_film(audio ? numbered_film_with_audio(6, 100) : numbered_film(6)), 1u);
        R.EAX = 6;
        call_guest(play_407be0);
        install_pictures();
        calls.clear();
    }
    // First pixels of the pictures handed to the frame callback, in call order; {1, 2} means
    // frames 0 and 1 were shown.
    std::vector<u8> shown() const {
        std::vector<u8> v;
        for (const Call& c : calls)
            if (c.address == kFrameCallback) v.push_back(c.pixel);
        return v;
    }
    void tick(GuestFn callback) { call_guest(callback); }
};

// A chunk is an 8-byte header and a body padded to even length: 8 + 7 + 1 puts the second chunk at
// 16, and its 8 + 4 bytes end at 28. A match counts only if the whole chunk lies within the
// length, so 27 already loses it.
TEST_F(PlaybackEngine, SearchStepsChunkByChunkToItsStream) {
    Bytes b;
    put_chunk(b, "01wb", Bytes(7, 0x11));  // odd size: the next chunk 16 bytes on
    put_chunk(b, "00dc", Bytes(4, 0x22));
    put_bytes(kChunks, b);
    ASSERT_EQ(b.size(), 28u);
    struct Case {
        const char* name;
        u32 length, stream, found;
    } cases[] = {
        {"stream 1 first", 28, 1, kChunks},
        {"stream 0 after the odd chunk", 28, 0, kChunks + 16},
        {"stream 2 absent", 28, 2, 0},
        {"length 0", 0, 1, 0},
        {"second chunk's body past the end", 27, 0, 0},
        {"second header past the end", 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(kChunks, c.length, c.stream), c.found);
    }
}

// A size that would carry the walk backwards or nowhere finds no chunk.
TEST_F(PlaybackEngine, SearchEndsOnSizesThatWouldNotAdvance) {
    for (u32 size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        Bytes b;
        put_tag(b, "01wb");
        put32(b, size);
        put_chunk(b, "00dc", Bytes(4, 0));
        put_bytes(kChunks, b);
        EXPECT_EQ(search(kChunks, (u32)b.size(), 0), 0u) << std::hex << size;
    }
}

// A slot's mark has bit 0 for audio and bit 1 for video. This film has no audio, so showing the
// frame brings the mark to 0, and both the ring index and the frame number move on.
TEST_F(PlaybackEngine, PlainTickShowsTheNextFrameAndFreesItsSlot) {
    ready();
    tick(play_407630);
    EXPECT_EQ(shown(), (std::vector<u8>{1}));
    EXPECT_EQ(rd8(play::slot_marks), 0u);
    EXPECT_EQ(rd32(play::show_index), 1u);
    EXPECT_EQ(rd32(play::next_frame), 1u);
    EXPECT_EQ(rd32(play::tick_busy), 0u);
    // A slot holding only audio, or nothing: the tick waits.
    for (u8 mark : {1, 0}) {
        wr8(play::slot_marks + 1, mark);
        tick(play_407630);
        EXPECT_EQ(shown().size(), 1u);
        EXPECT_EQ(rd32(play::show_index), 1u);
    }
}

TEST_F(PlaybackEngine, LastFrameEndsPlaying) {
    ready();
    // Set by hand, since the ticks are called directly here. The flag must survive five ticks and
    // fall with the sixth and last frame; a seventh tick shows nothing more.
    wr32(play::playing, 1);
    for (int i = 0; i < 5; i++) tick(play_407630);
    EXPECT_EQ(rd32(play::playing), 1u);
    tick(play_407630);
    EXPECT_EQ(rd32(play::playing), 0u);
    EXPECT_EQ(shown(), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
    tick(play_407630);
    EXPECT_EQ(shown().size(), 6u);
}

// A record without a video chunk counts as a frame and keeps the picture.
TEST_F(PlaybackEngine, RecordWithoutVideoChunkIsCountedNotDecoded) {
    ready();
    const u32 record = rd32(play::buffers);
    // Offset 12 lies behind the record's LIST tag, size and type, at the first chunk's id.
    // Changing its digits to 05 makes the search for stream 0 fail.
    put_bytes(record + 12, {'0', '5'});
    tick(play_407630);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rd32(play::next_frame), 1u);
    EXPECT_EQ(rd32(play::show_index), 1u);
}

// Nothing happens before two refills or without video in the slot. Otherwise the slot is consumed
// and loses its video bit, so 3 becomes 1 and 2 becomes 0. From a lag of 10 on, with skipping
// enabled, the frame is passed over undecoded and the engine then waits for a key frame.
TEST_F(PlaybackEngine, AudioPacedTickFollowsTheLag) {
    struct Case {
        const char* name;
        u32 refills, skip;
        i32 lag;
        u8 mark_before;
        bool decoded, consumed;
        u8 mark_after;
    } cases[] = {
        {"lag 9", 2, 1, 9, 3, true, true, 1},
        {"lag 10, skipping", 2, 1, 10, 3, false, true, 1},
        {"lag 10, no skipping", 2, 0, 10, 3, true, true, 1},
        {"one refill only", 1, 1, 0, 3, false, false, 3},
        {"audio only in the slot", 2, 1, 0, 1, false, false, 1},
        {"video only in the slot", 2, 1, -3, 2, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ready(true);
        wr8(play::slot_marks, c.mark_before);
        wr32(play::refill_count, c.refills);
        wr32(play::skip_enabled, c.skip);
        // The film has just been opened and no frame shown, so the audio position itself is the
        // lag; -3 means the audio is behind the picture.
        wr32(play::audio_position, (u32)c.lag);
        // Cleared per case, because the check below recognises a skipped frame by this flag
        // turning 1.
        wr32(play::wait_key_frame, 0);
        tick(play_407700);
        EXPECT_EQ(shown().size(), c.decoded ? 1u : 0u);
        EXPECT_EQ(rd32(play::show_index), c.consumed ? 1u : 0u);
        EXPECT_EQ(rd32(play::next_frame), c.consumed ? 1u : 0u);
        EXPECT_EQ(rd32(play::wait_key_frame), c.consumed && !c.decoded ? 1u : 0u);
        EXPECT_EQ(rd8(play::slot_marks), c.mark_after);
        EXPECT_EQ(rd32(play::synced_tick_busy), 0u);
        call_guest(play_407270);
    }
}

// The audio clock and the refill index both take the fill index, 40, and the current audio chunk
// is forgotten. The values 5, 6 and 7 are there so that clearing them is visible.
TEST_F(PlaybackEngine, ResetPutsTheAudioClockAtTheFillIndex) {
    wr32(play::buffer_count, 40);
    wr32(play::fill_index, 40);
    wr32(play::audio_chunk_pos, 5);
    wr32(play::audio_chunk_length, 6);
    wr32(play::audio_chunk_data, 7);
    call_guest(play_407810);
    EXPECT_EQ(R.EAX, 80u);
    EXPECT_EQ(rd32(play::rate_adjust), 80u);
    EXPECT_EQ(rd32(play::audio_position), 40u);
    EXPECT_EQ(rd32(play::refill_audio_index), 40u);
    EXPECT_EQ(rd32(play::audio_chunk_pos), 0u);
    EXPECT_EQ(rd32(play::audio_chunk_length), 0u);
    EXPECT_EQ(rd32(play::audio_chunk_data), 0u);
    // The slot becomes -1 and not 0, since 0 is the ring's first slot.
    EXPECT_EQ((i32)rd32(play::audio_chunk_slot), -1);
    R.EAX = 0;
    call_guest(play_407bf0);
    // The fixture starts with skipping enabled, so the 0 comes from this call.
    EXPECT_EQ(rd32(play::skip_enabled), 0u);
}

}  // namespace
