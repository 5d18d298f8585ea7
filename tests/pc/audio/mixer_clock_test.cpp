// The audio mixer: frames owed by the host clock, the stall rule and the
// mix of the synthesizer and the DSP.
#include "tests/audio_fixture.h"

class Mixer : public SoundTest {};

TEST_F(Mixer, FramesFollowTheClockWithoutDrift) {
    mix_after(0);
    EXPECT_EQ(host_audio_ring_state().written, 0u);
    mix_after(10000);
    EXPECT_EQ(host_audio_ring_state().written, 441u);
    // 7 ms steps owe 308.7 frames each: the count is always whole frames
    // since the start, never a sum of rounded steps.
    for (int i = 1; i <= 100; i++) mix_after(7000);
    EXPECT_EQ(host_audio_ring_state().written, (u32)((10000 + 700000ull) * 44100 / 1000000));
    EXPECT_EQ(g_mix_done, host_audio_ring_state().written);
}

TEST_F(Mixer, AStallProducesOnlyTheLastFifthOfASecond) {
    mix_after(1000000);
    EXPECT_EQ(host_audio_ring_state().written, 8820u);
    EXPECT_EQ(g_mix_done, 44100u);
    mix_after(10000);
    EXPECT_EQ(host_audio_ring_state().written, 8820u + 441u);
}

TEST_F(Mixer, SilentHardwareMixesToZero) {
    mix_after(100000);
    auto out = drain();
    ASSERT_EQ(out.size(), 4410u);
    for (auto& f : out) ASSERT_EQ(f, (std::array<i16, 2>{0, 0}));
}

TEST_F(Mixer, MixScalesByThreeQuartersAndClips) {
    // A DSP value of 32,767 (a held direct sample) with a silent synthesizer.
    g_sb.command = 0x10;
    g_sb.cur_sample = 32767;
    g_sb.speaker_on = 1;
    mix_after(1000);
    for (auto& f : drain()) ASSERT_EQ(f, (std::array<i16, 2>{24575, 24575}));

    // Eighteen operators held in the negative half of a full sine give the
    // synthesizer's -32,768; with the DSP's -32,768 the sum clips.
    for (int n = 0; n < 9; n++) {
        rt_out8(0x388, (u8)(0xC0 + n));
        rt_out8(0x389, 0x01);  // additive
    }
    for (OplOperator& op : g_opl.op) {
        op.state = OPL_SUSTAIN;
        op.sustaining = 1;
        op.level = 0;
        op.phase = 768u << 10;
    }
    dsp({0x10, 0x00});
    mix_after(1000);
    auto out = drain();
    ASSERT_EQ(out.size(), 44u);
    EXPECT_EQ(g_opl.cur_sample, -32768);
    for (size_t i = 1; i < out.size(); i++) ASSERT_EQ(out[i], (std::array<i16, 2>{-32768, -32768}));
}

TEST_F(Mixer, SpeakerOffStillConsumesTheBufferAndRaisesInterrupts) {
    for (u32 i = 0; i < 4096; i++) M[0x20000 + i] = (u8)(i * 7);
    dma1(0x20000, 4096, true);
    dsp({0x40, 0xD3, 0x48, 0xFF, 0x03, 0x1C, 0xD3});  // 22,222 Hz, blocks of 1,024
    int irqs = 0;
    for (int i = 0; i < 10; i++) {
        mix_after(10000);
        irqs += sb_irq_take();
    }
    EXPECT_EQ(irqs, 2);  // 2,222 bytes: blocks done during polls 5 and 10
    EXPECT_EQ(g_dma[1].address, (u16)(2222 & 0xFFFF));
    for (auto& f : drain()) ASSERT_EQ(f, (std::array<i16, 2>{0, 0}));

    dsp({0xD1});
    mix_after(10000);
    int loud = 0;
    for (auto& f : drain()) loud += f[0] != 0;
    EXPECT_GT(loud, 400);
}

TEST_F(Mixer, FirstPollInitialisesTheHardware) {
    g_opl_tables_built = false;
    g_logsin[0] = 0;
    g_sb.speaker_on = 1;
    audio_poll();
    EXPECT_EQ(g_logsin[0], 2137);
    EXPECT_EQ(g_sb.speaker_on, 0);
    EXPECT_EQ(g_mix_start, VirtualClock::now);
}

// When the mixer needs a poll while the guest only waits: when the output
// frame that ends the card's block is owed, and at once while its interrupt
// waits to be taken.
TEST_F(Mixer, NeedFallsWhenTheCardsBlockEnds) {
    EXPECT_EQ(mixer_next_need(VirtualClock::now), UINT64_MAX);  // nothing plays
    dma1(0x20000, 4096, true);
    dsp({0x40, 0xD3, 0x48, 0xFF, 0x03, 0x1C});  // 22,222 Hz, blocks of 1,024 bytes
    mix_after(10000);
    for (int block = 0; block < 3; block++) {
        SCOPED_TRACE(block);
        u64 need = mixer_next_need(VirtualClock::now);
        ASSERT_GT(need, VirtualClock::now + 30000);  // a block takes 46 ms, the first had 10 ms gone
        mix_after(need - 1 - VirtualClock::now);
        EXPECT_FALSE(sb_irq_pending());
        mix_after(1);
        EXPECT_TRUE(sb_irq_pending());
        EXPECT_EQ(mixer_next_need(VirtualClock::now), VirtualClock::now);
        sb_irq_take();
    }
}

// A ring that runs low while the output plays needs a poll once enough
// frames are owed to fill it to two buffers again.
TEST_F(Mixer, NeedRefillsARingThatRunsLow) {
    mix_after(50000);  // 2,205 frames
    EXPECT_EQ(mixer_next_need(VirtualClock::now), UINT64_MAX);  // the output does not play yet
    u32 out[1024];
    audio_fill(out, 1024);  // primes and takes one buffer: 1,181 frames left
    EXPECT_EQ(mixer_next_need(VirtualClock::now), VirtualClock::now + 19660);  // 867 frames more
    mix_after(19659);  // a frame short
    EXPECT_EQ(mixer_next_need(VirtualClock::now), VirtualClock::now + 1);
    mix_after(1);
    EXPECT_EQ(mixer_next_need(VirtualClock::now), UINT64_MAX);
}

namespace {
std::vector<u64> g_card_interrupts;
void card_handler() {
    g_card_interrupts.push_back(host_time_us());
    IRET();
}

// The host time at which the mixer, started at `start`, owes the output frame
// with which the DSP fetches its byte number `bytes`, stepping as the mixer
// does.
u64 time_of_byte(u64 start, u64 bytes) {
    double step = g_sb.rate / 44100, phase = 0;
    u64 fetched = 0, frames = 0;
    while (fetched < bytes) {
        frames++;
        phase += step;
        for (; phase >= 1; phase -= 1) fetched++;
    }
    return start + (frames * 1000000 + 44099) / 44100;
}
}  // namespace

// A guest that only waits sleeps until the card's block ends and gets its
// interrupt at once; a guest that works (a register changes between polls,
// 300 us apart) gets it one or two polls later.
TEST_F(Mixer, WaitingGuestGetsTheCardsInterruptWhenItsBlockEnds) {
    set_table({{0x401000, [] { IRET(); }}, {0x402000, card_handler}});
    rt_set_pm_vector(8, 0x401000);
    rt_set_pm_vector(0x0F, 0x402000);
    auto run = [this](bool waits) {
        VirtualClock::install();
        sb_init();
        rt_irq_init();
        g_card_interrupts.clear();
        dma1(0x20000, 4096, true);
        dsp({0x40, 0xD3, 0x48, 0xFF, 0x03, 0x1C});  // 22,222 Hz, blocks of 1,024 bytes
        for (int polls = 0; g_card_interrupts.size() < 3 && polls < 100000; polls++) {
            guest_loop_pass(!waits, 300);
        }
        return g_card_interrupts;
    };
    std::vector<u64> working = run(false);
    std::vector<u64> waiting = run(true);
    ASSERT_EQ(working.size(), 3u);
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_FALSE(VirtualClock::sleeps.empty());
    for (u64 block = 1; block <= 3; block++) {
        SCOPED_TRACE(block);
        u64 end = time_of_byte(1000000, 1024 * block);
        EXPECT_EQ(waiting[block - 1], end);
        EXPECT_GT(working[block - 1], end);
        EXPECT_LE(working[block - 1], end + 600);
    }
}
