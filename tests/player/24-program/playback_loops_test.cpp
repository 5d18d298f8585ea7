// Playback set-up and loops: the picture buffers and video parameters, the
// frame time, the prefill, the single step, and timed playback driven by the
// emulated timer, with and without the film's sound.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class PlaybackLoops : public FilmTest {
protected:
    static constexpr u32 kHalf = 0x70000;
    static constexpr u32 kHalfBytes = 3675;     // a third of a second at 11,025 Hz
    static constexpr u64 kHalfUs = 1000000 / 3;

    static inline u64 next_refill = 0;
    static inline Bytes heard;  // every half given to the sound device, in order

    void SetUp() override {
        FilmTest::SetUp();
        next_refill = 0;
        heard.clear();
    }
    u32 reads() const { return (u32)tap_.of(0x31, 0x03).size(); }

    // The main flow's passes: each one a millisecond of emulated time.
    static void pass_time() {
        VirtualClock::now += 1000;
        rt_poll();
    }
    // The same, and the sound device asking for its next half on time.
    static void pass_time_with_sound() {
        if (VirtualClock::now >= next_refill) {
            if (next_refill == 0) next_refill = VirtualClock::now;
            next_refill += kHalfUs;
            const u32 eax = R.EAX, edx = R.EDX;
            guest_fill(kHalf, 128, kHalfBytes);
            R.EAX = kHalf;
            R.EDX = kHalfBytes;
            call(0x4000c0, play_407850);
            for (u32 i = 0; i < kHalfBytes; i++) heard.push_back(rd8(kHalf + i));
            R.EAX = eax;
            R.EDX = edx;
        }
        pass_time();
    }
    void play(u32 prefill = 256) {
        install_pictures();
        R.EAX = prefill;
        call_guest(play_407be0);
        rt_irq_init();
        calls.clear();
        set_all_registers();
        R.EAX = kAbortCheck;
        const RegisterFile before = R;
        call_guest(play_407c00);
        EXPECT_EQ(R.EBX, before.EBX);
        EXPECT_EQ(R.ECX, before.ECX);
        EXPECT_EQ(R.EDX, before.EDX);
        EXPECT_EQ(R.ESI, before.ESI);
        EXPECT_EQ(R.EDI, before.EDI);
        EXPECT_EQ(R.EBP, before.EBP);
        EXPECT_EQ(R.ESP, before.ESP);
    }
    std::vector<Call> frames_shown() const { return calls_to(kFrameCallback); }
};

TEST_F(PlaybackLoops, SetUpInstallsPicturesCallbacksAndCopiesTheVideoParameters) {
    wr32(kMainPitch, 0);
    install_pictures();
    EXPECT_EQ(rd32(kMainPitch), 320u);
    EXPECT_EQ(rd32(play::pitch), 320u);
    EXPECT_EQ(rd32(play::current_buffer), kPictureA);
    EXPECT_EQ(rd32(play::previous_buffer), kPictureB);
    EXPECT_EQ(rd32(play::frame_callback), kFrameCallback);
    EXPECT_EQ(rd32(play::palette_callback), kPaletteCallback);

    Film f;
    f.width = 320;
    f.height = 200;
    f.codec_flags = 0x10;
    f.colour_count = 127;
    f.frames = {fill_frame(320, 200, 9), fill_frame(320, 200, 9)};
    ASSERT_EQ(open_film(f), 1u);
    guest_fill(0x60000, 0xEE, 24);
    R.EAX = 0x60000;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_407a80);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(rd32(0x60000 + 4 * i), (std::vector<u32>{16, 0, 127, 320, 200})[i]);
    EXPECT_EQ(rd32(0x60000 + 20), 0xEEEEEEEEu);
    call_guest(play_407af0);
    EXPECT_EQ(R.EAX, 1u);
}

// Rate 15, scale 1 and 100 units a second: frame 1 is due at 6 (6.67).
TEST_F(PlaybackLoops, FrameTimeIsFrameTimesUnitsOverRate) {
    wr32(play::video_stream_header + play::AviStreamHeader_rate, 15);
    wr32(play::video_stream_header + play::AviStreamHeader_scale, 1);
    const u32 top = R.TOP;
    for (auto [frame, time] : {std::pair<u32, u32>{0, 0}, {1, 6}, {150, 1000}, {14, 93}}) {
        R.EAX = frame;
        R.EDX = 0xD0D0D0D0;
        call_guest(play_407b60);
        EXPECT_EQ(R.EAX, time) << frame;
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.TOP, top);
    }
    wr32(play::video_stream_header + play::AviStreamHeader_rate, 0x80000000);  // unsigned
    wr32(play::video_stream_header + play::AviStreamHeader_scale, 0x10000000);
    R.EAX = 1;
    call_guest(play_407b60);
    EXPECT_EQ(R.EAX, 12u);
}

TEST_F(PlaybackLoops, PrefillReadsUpToNMinusOneRecords) {
    Film f = numbered_film(60);
    wr32(play::read_budget, 40 * f.record_bytes());
    ASSERT_EQ(open_film(f), 1u);
    ASSERT_EQ(rd32(play::buffer_count), 40u);
    for (u32 n : {0u, 1u}) {
        u32 before = reads();
        R.EAX = n;
        call_guest(play_407be0);
        EXPECT_EQ(reads(), before) << n;
    }
    u32 before = reads();
    R.EAX = 256;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_407be0);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(reads(), before + 39);
    EXPECT_EQ(rd32(play::fill_index), 40u);
}

TEST_F(PlaybackLoops, SingleStepShowsOneFrameAndReadsOneRecord) {
    ASSERT_EQ(open_film(numbered_film(4)), 1u);
    install_pictures();
    calls.clear();
    for (u32 k = 1; k <= 5; k++) {
        R.EBX = 0xB0B0B0B0;
        call_guest(play_407bb0);
        EXPECT_EQ(R.EAX, k <= 3 ? 1u : 0u);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    }
    std::vector<u8> shown;
    for (const Call& c : frames_shown()) shown.push_back(c.pixel);
    EXPECT_EQ(shown, (std::vector<u8>{1, 2, 3, 4}));
}

// The abort callback saying stop at once: the timer ran and stopped, the
// loop read nothing, and the seek put the ring at the next frame.
TEST_F(PlaybackLoops, AbortAtOnceStopsTheTimerAndSeeksToTheNextFrame) {
    for (bool audio : {false, true}) {
        SCOPED_TRACE(audio);
        ASSERT_EQ(open_film(audio ? numbered_film_with_audio(10, 735) : numbered_film(10)), 1u);
        abort_after = 1;
        install_pictures();
        u32 before = reads();
        play(1);
        EXPECT_EQ(count(kAbortCheck), 1u);
        auto check = calls_to(kAbortCheck)[0];
        EXPECT_EQ(check.eax, 0u);
        EXPECT_EQ(check.edx, 0u);
        EXPECT_EQ(reads(), before + 1);  // the seek's
        EXPECT_EQ(rd32(play::playing), 0u);
        EXPECT_EQ(rd32(play::timer_start_count), 0u);
        EXPECT_EQ(g_pit_div, 65536u);
        EXPECT_EQ(rt_pm_vector(8), 0u);
        EXPECT_EQ(rd32(play::tick_callback), audio ? 0x407700u : 0x407630u);
        EXPECT_EQ(rd32(play::base_divisor), 79545u);
        EXPECT_EQ(rd32(play::fill_index), 1u);
        EXPECT_EQ(rd32(play::next_record), 1u);
        call_guest(play_407270);
    }
}

// A silent film plays to its end on the timer alone: every frame in order,
// 1/15 s apart.
TEST_F(PlaybackLoops, SilentFilmPlaysEveryFrameAtItsRate) {
    ASSERT_EQ(open_film(numbered_film(20)), 1u);
    on_abort_check = pass_time;
    play();
    auto shown = frames_shown();
    ASSERT_EQ(shown.size(), 20u);
    for (u32 k = 0; k < 20; k++) EXPECT_EQ(shown[k].pixel, k + 1);
    for (u32 k = 1; k < 20; k++) {
        i64 gap = (i64)(shown[k].time - shown[k - 1].time);
        EXPECT_NEAR(gap, 66667, 1500) << k;
    }
    EXPECT_EQ(rd32(play::playing), 0u);
    EXPECT_EQ(rd32(play::next_frame), 20u);
    EXPECT_EQ(g_pit_div, 65536u);
    EXPECT_EQ(rt_pm_vector(8), 0u);
}

// A film whose file ends before its last record: once the ring is empty
// the loop ends, without an abort.
TEST_F(PlaybackLoops, ShortFileEndsPlaybackWhenTheRingIsEmpty) {
    Film f = numbered_film(20);
    u32 movie = 0;
    Bytes b = f.bytes(&movie);
    b.resize(movie + 12 * f.record_bytes() + 5);
    film_file(b);
    ASSERT_EQ(open_path(), 1u);
    on_abort_check = pass_time;
    play();
    EXPECT_EQ(frames_shown().size(), 12u);
    EXPECT_EQ(rd32(play::next_frame), 12u);
    EXPECT_EQ(g_pit_div, 65536u);
}

// A film with sound: the refill drives the audio clock and the timer; the
// video waits for the second refill and then keeps pace with the sound.
TEST_F(PlaybackLoops, FilmWithSoundPlaysInStepWithIt) {
    const u32 kFrames = 30, kAudio = 735;  // 11,025 Hz at 15 frames a second
    Film f = numbered_film_with_audio(kFrames, kAudio);
    for (u32 k = 0; k < kFrames; k++)
        for (u32 i = 0; i < kAudio; i++) f.audio[k][i] = (u8)(k * 7 + i);
    ASSERT_EQ(open_film(f), 1u);
    ASSERT_EQ(rd32(play::audio_active), 1u);
    on_abort_check = pass_time_with_sound;
    play();
    auto shown = frames_shown();
    ASSERT_EQ(shown.size(), kFrames);
    for (u32 k = 0; k < kFrames; k++) EXPECT_EQ(shown[k].pixel, k + 1);
    const double seconds = (double)(shown.back().time - shown.front().time) / 1e6;
    EXPECT_GT(seconds, 1.6);
    EXPECT_LT(seconds, 2.1);
    Bytes audio;
    for (const Bytes& a : f.audio) audio.insert(audio.end(), a.begin(), a.end());
    ASSERT_GE(heard.size(), audio.size());
    EXPECT_EQ(Bytes(heard.begin(), heard.begin() + (long)audio.size()), audio);
    EXPECT_EQ(Bytes(heard.begin() + (long)audio.size(), heard.end()), Bytes(heard.size() - audio.size(), 128));
    EXPECT_EQ(rd32(play::playing), 0u);
    EXPECT_EQ(g_pit_div, 65536u);
    EXPECT_EQ(rt_pm_vector(8), 0u);
}

}  // namespace
