// The sample ring and the output device's pull callback.
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/audio_fixture.h"

// Checks the sample ring by pushing frames whose value tells their place in the stream, then
// pulling blocks through aq_callback as an audio device would. The tests call the callback
// directly, so pushes and pulls happen in a fixed order and exact counts can be expected. The last
// two start the real output through SDL instead, with the driver chosen in the environment, which
// the fixture saves and puts back around each test.
class AudioOutput : public SoundTest {
protected:
    // Tests choose SDL's audio driver through the environment; whatever the
    // test program was started with is put back.
    void SetUp() override {
        SoundTest::SetUp();
        const char* driver = getenv("SDL_AUDIODRIVER");
        // Kept apart from the text so that TearDown can tell a variable that was unset from one
        // that was set but empty.
        had_driver_ = driver != nullptr;
        if (driver) driver_ = driver;
    }
    void TearDown() override {
        if (had_driver_)
            setenv("SDL_AUDIODRIVER", driver_.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        SoundTest::TearDown();
    }
    bool had_driver_ = false;
    std::string driver_;

    // Pushes n frames numbered from `first` (left = number, right = -number).
    void push_numbered(u32 first, u32 n) {
        std::vector<i16> f(2 * (size_t)n);
        for (u32 i = 0; i < n; i++) {
            f[2 * i] = (i16)(first + i);
            // The opposite sign on the right shows up swapped or shifted channels. Numbers past
            // 32767 wrap to 16 bits, here and in frame() alike.
            f[2 * i + 1] = (i16)-(i16)(first + i);
        }
        host_audio_push(f.data(), (int)n);
    }
    std::vector<u32> buffer() {
        // The filler is neither silence nor a small frame number, so a zero read back was written
        // by the callback.
        std::vector<u32> b(AUDIO_BUFFER_FRAMES, 0xDEADBEEF);
        aq_callback(nullptr, (uint8_t*)b.data(), 4 * AUDIO_BUFFER_FRAMES);
        return b;
    }
    // Left is the low half and right the high half, as a little-endian machine reads the pair:
    // frame(1) is 0xFFFF0001.
    static u32 frame(u32 n) { return (u32)(u16)n | ((u32)(u16)-(i16)n << 16); }
    u32 unread() const {
        // The counters run freely and are subtracted unsigned, so the difference holds even when
        // written has wrapped and read has not.
        AudioRingState ring = host_audio_ring_state();
        return ring.written - ring.read;
    }
};

TEST_F(AudioOutput, NothingPushedPlaysSilenceWithoutUnderruns) {
    for (int i = 0; i < 3; i++)
        for (u32 f : buffer()) ASSERT_EQ(f, 0u);
    EXPECT_EQ(host_audio_ring_state().underruns, 0u);
}

TEST_F(AudioOutput, PrimesOnceEnoughFramesWait) {
    push_numbered(0, 2047);
    for (u32 f : buffer()) ASSERT_EQ(f, 0u);
    // The silent buffer took nothing from the ring.
    EXPECT_EQ(unread(), 2047u);
    push_numbered(2047, 953);  // 3,000 in all
    auto b = buffer();
    EXPECT_EQ(b[0], frame(0));
    EXPECT_EQ(b[1023], frame(1023));
    EXPECT_EQ(unread(), 1976u);
    EXPECT_EQ(host_audio_ring_state().primed, 1);
}

TEST_F(AudioOutput, SkipsToTheNewestFramesWhenTooManyWait) {
    push_numbered(0, 10000);
    auto b = buffer();
    // Playback jumps to 2048 frames before the newest: 10000 - 2048 = 7952. One buffer later 1024
    // are left.
    EXPECT_EQ(b[0], frame(7952));
    EXPECT_EQ(b[1023], frame(8975));
    EXPECT_EQ(unread(), 1024u);
}

TEST_F(AudioOutput, UnderrunPlaysWhatIsThereThenWaitsToPrimeAgain) {
    LogCapture log(2);
    push_numbered(0, 2048);
    buffer();
    // This drains the ring exactly, which is no underrun yet; the short buffer below is the first.
    buffer();
    push_numbered(2048, 500);
    auto b = buffer();
    EXPECT_EQ(b[0], frame(2048));
    EXPECT_EQ(b[499], frame(2547));
    EXPECT_EQ(b[500], 0u);
    EXPECT_EQ(b[1023], 0u);
    EXPECT_EQ(host_audio_ring_state().underruns, 1u);
    EXPECT_EQ(host_audio_ring_state().primed, 0);
    EXPECT_TRUE(log.contains("sound: underrun "));
    EXPECT_TRUE(log.contains(" s after the start"));

    push_numbered(0, 2000);
    for (u32 f : buffer()) ASSERT_EQ(f, 0u);
    EXPECT_EQ(host_audio_ring_state().underruns, 1u);
    // 2000 + 48 reaches the 2048 frames needed to start again.
    push_numbered(0, 48);
    EXPECT_EQ(buffer()[0], frame(0));
}

TEST_F(AudioOutput, RingKeepsTheNewestFramesWhenNothingReads) {
    push_numbered(0, 30000);
    push_numbered(30000, 10000);
    EXPECT_EQ(unread(), AUDIO_RING_FRAMES);
    // The oldest frame kept is number 7232.
    EXPECT_EQ(host_audio_ring_frame(host_audio_ring_state().read), frame(40000 - 32768));
    // One push larger than the ring keeps its newest frames too.
    push_numbered(0, 40000);
    EXPECT_EQ(unread(), AUDIO_RING_FRAMES);
    EXPECT_EQ(host_audio_ring_frame(host_audio_ring_state().read), frame(40000 - 32768));
    EXPECT_EQ(host_audio_ring_frame(host_audio_ring_state().written - 1), frame(39999));
}

TEST_F(AudioOutput, CountersWrapPastTwoToTheThirtySecond) {
    // Starts 256 below the wrap, so 3000 frames take written to 2744.
    host_audio_ring_reset(0xFFFFFF00u);
    push_numbered(0, 3000);
    EXPECT_EQ(unread(), 3000u);
    auto b = buffer();
    EXPECT_EQ(b[0], frame(0));
    EXPECT_EQ(b[1023], frame(1023));
    EXPECT_EQ(unread(), 1976u);
    EXPECT_LT(host_audio_ring_state().written, 0x1000u);
}

TEST_F(AudioOutput, CallbackServesAnyLengthInBuffersOfAtMostOneThousandTwentyFourFrames) {
    push_numbered(0, 3000);
    std::vector<u32> b(1500, 0xDEADBEEF);
    // Served as 1024 and then 476 frames. Only 1976 wait before the second part, yet it plays on,
    // as the 2048 threshold applies to starting alone.
    aq_callback(nullptr, (uint8_t*)b.data(), 1500 * 4);
    EXPECT_EQ(b[0], frame(0));
    EXPECT_EQ(b[1499], frame(1499));
    EXPECT_EQ(host_audio_ring_state().underruns, 0u);
}

TEST_F(AudioOutput, WithoutADeviceTheProgramCarriesOnSilently) {
    LogCapture log(1);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    host_audio_start();
    EXPECT_FALSE(host_audio_device_open());
    EXPECT_TRUE(log.contains("sound: no output device"));
    mix_after(10000);
    // 441 frames are 10 ms at 44,100 Hz; with no device to pull them they stay in the ring.
    EXPECT_EQ(unread(), 441u);
    host_audio_stop();
    EXPECT_TRUE(log.contains("sound: 0 underruns"));
}

TEST_F(AudioOutput, DummyDeviceOpensAndCloses) {
    LogCapture log(1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host_audio_start();
    EXPECT_TRUE(host_audio_device_open());
    EXPECT_FALSE(log.contains("sound: no output device"));
    EXPECT_FALSE(log.contains("did not start"));
    host_audio_stop();
    EXPECT_FALSE(host_audio_device_open());
    EXPECT_TRUE(log.contains("underruns"));
}
