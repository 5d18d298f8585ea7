// The audio refill: silence outside playback, the chunk-by-chunk copy with
// the records' audio bits, the audio clock, and the timer's period following
// the lag of the video.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class AudioRefill : public FilmTest {
protected:
    static constexpr u32 kHalf = 0x70000;

    // A film whose record k holds `bytes` audio bytes of value k, opened,
    // `records` records read ahead, the engine reset and playing.
    void ready(u32 frames, u32 bytes, u32 records) {
        ASSERT_EQ(open_film(numbered_film_with_audio(frames, bytes)), 1u);
        R.EAX = records;
        call_guest(play_407be0);
        call_guest(play_407810);
        wr32(play::playing, 1);
        wr32(play::refill_count, 0);  // as at program start: it counts once per run
    }
    void refill(u32 size) {
        R.EAX = kHalf;
        R.EDX = size;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        R.IF = 1;
        call_guest(play_407850);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.IF, 1);
    }
    // The audio bytes of records `first` on, `n` bytes of each, up to `size`.
    static Bytes audio_of(u32 first, u32 n, u32 size, u32 skip = 0) {
        Bytes b;
        for (u32 k = first; b.size() < size + skip; k++)
            for (u32 i = 0; i < n && b.size() < size + skip; i++) b.push_back((u8)k);
        return Bytes(b.begin() + skip, b.end());
    }
};

TEST_F(AudioRefill, OutsidePlaybackItFillsSilence) {
    ASSERT_EQ(open_film(numbered_film_with_audio(3, 100)), 1u);
    guest_fill(kHalf, 0x55, 300);
    refill(200);
    EXPECT_EQ(get_bytes(kHalf, 200), Bytes(200, 128));
    EXPECT_EQ(rd8(kHalf + 200), 0x55);
    EXPECT_EQ(rd32(play::refill_count), 0u);
    EXPECT_EQ(rd32(play::audio_index), 0u);
}

// A 7,350-byte half takes five whole 1,470-byte chunks; with 2,000-byte
// chunks three and 1,350 bytes of the fourth, where the next refill goes on.
TEST_F(AudioRefill, HalfTakesChunksInRecordOrder) {
    struct Case {
        u32 chunk, index, pos, first_current;
    } cases[] = {{1470, 5, 1470, 4}, {2000, 4, 1350, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        ready(8, c.chunk, 8);
        refill(7350);
        EXPECT_EQ(get_bytes(kHalf, 7350), audio_of(0, c.chunk, 7350));
        EXPECT_EQ(rd32(play::audio_index), c.index);
        EXPECT_EQ(rd32(play::audio_chunk_pos), c.pos);
        EXPECT_EQ(rd32(play::audio_chunk_slot), c.first_current);
        for (u32 s = 0; s < c.first_current; s++) EXPECT_EQ(rd8(play::slot_marks + s), 2u) << s;
        EXPECT_EQ(rd8(play::slot_marks + c.first_current), 3u);
        EXPECT_EQ(rd32(play::refill_count), 1u);
        refill(1000);
        EXPECT_EQ(get_bytes(kHalf, 1000), audio_of(0, c.chunk, 1000, 7350));
        EXPECT_EQ(rd32(play::refill_count), 2u);
        call_guest(play_407270);
    }
}

// The ring holds the audio of two records only: the rest stays as it was,
// and a later refill takes the missing record up once it is read.
TEST_F(AudioRefill, MissingRecordLeavesTheRestOfTheHalf) {
    ready(6, 500, 2);
    guest_fill(kHalf, 0x55, 2000);
    refill(2000);
    EXPECT_EQ(get_bytes(kHalf, 1000), audio_of(0, 500, 1000));
    EXPECT_EQ(get_bytes(kHalf + 1000, 1000), Bytes(1000, 0x55));
    EXPECT_EQ(rd32(play::audio_index), 2u);
    call_guest(play_4073c0);
    refill(500);
    EXPECT_EQ(get_bytes(kHalf, 500), Bytes(500, 2));
    EXPECT_EQ(rd32(play::audio_index), 3u);
}

// A record without a chunk of the audio stream is released and passed over.
TEST_F(AudioRefill, RecordWithoutAudioChunkIsReleased) {
    ready(6, 400, 4);
    const u32 record1 = rd32(play::buffers + 4);
    u32 at = record1 + 12;
    while (get_string(at, 4) != "01wb" && at < record1 + 200) at += 2;
    ASSERT_EQ(get_string(at, 4), "01wb");
    put_bytes(at, {'0', '7'});
    refill(1200);
    Bytes expected = audio_of(0, 400, 400), rest = audio_of(2, 400, 800);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(get_bytes(kHalf, 1200), expected);
    EXPECT_EQ(rd8(play::slot_marks + 1), 2u);
    EXPECT_EQ(rd32(play::audio_index), 4u);
}

// The period follows the lag by 1/32 per frame between -8 and 8.
TEST_F(AudioRefill, PeriodFollowsTheLag) {
    struct Case {
        i32 drift;
        u32 divisor;
    } cases[] = {{-20, 99431}, {-8, 99431}, {-7, 96945}, {0, 79545}, {4, 69601}, {8, 59658}, {9, 79545}};
    wr32(play::playing, 1);
    wr32(play::buffer_count, 4);
    wr32(play::base_divisor, 79545);
    wr32(play::show_index, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drift);
        wr32(play::rate_adjust, 8);
        wr32(play::audio_position, (u32)(20 + c.drift));
        refill(0);
        EXPECT_EQ((i32)rd32(play::last_drift), c.drift);
        EXPECT_EQ(rd32(play::current_divisor), c.divisor);
        EXPECT_EQ(rd32(play::timer_divisor), c.divisor > 0x10000 ? c.divisor / 2 : c.divisor);
        EXPECT_EQ(rd32(play::callback_reload), c.divisor > 0x10000 ? 1u : 0u);
    }
    // Without rate adjustment the timer is left alone.
    wr32(play::rate_adjust, 0);
    wr32(play::current_divisor, 1);
    wr32(play::audio_position, 0);
    wr32(play::refill_audio_index, 9);
    wr32(play::audio_index, 11);
    refill(0);
    EXPECT_EQ((i32)rd32(play::rate_adjust), -1);
    EXPECT_EQ(rd32(play::current_divisor), 1u);
    EXPECT_EQ(rd32(play::audio_position), 9u);
    EXPECT_EQ(rd32(play::refill_audio_index), 11u);
}

TEST_F(AudioRefill, CallbacksAreRegistered) {
    R.EAX = 0x4000C0;
    R.EDX = 0x4000B0;
    call_guest(play_406cf0);
    EXPECT_EQ(rd32(play::audio_start_callback), 0x4000C0u);
    EXPECT_EQ(rd32(play::audio_stop_callback), 0x4000B0u);
}

}  // namespace
