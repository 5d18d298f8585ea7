// The Sound Blaster driver on the emulated card, with interrupts delivered
// by the poll scheduler on a virtual clock: the interrupt-line test on the
// right and a wrong line, the set-up's rate, block size and output start on
// DSP 2.01, its shutdown, and the film player's call order for device 512
// through the library down to the card.
#include "live_card_fixture.h"

#include <cmath>

namespace sound_test {
namespace {

TEST_F(LiveSbTest, LineTestCountsFourInterruptsOnTheRightLine) {
    const u64 start = VirtualClock::now;
    EXPECT_EQ(line_test(7), 1u);
    ASSERT_GE(interrupt_times.size(), 4u);
    // 1,000 bytes at 10,000 Hz, then blocks of 256 bytes.
    EXPECT_NEAR((double)(interrupt_times[0] - start), 100000.0, 8000.0);
    for (size_t i = 1; i < 4; i++)
        EXPECT_NEAR((double)(interrupt_times[i] - interrupt_times[i - 1]), 25600.0, 5000.0) << i;
    EXPECT_EQ(rt_pm_vector(0x0F), 0u);  // the vector as it was
    EXPECT_EQ(g_pic_mask[0], 0xB8);     // and the masks
    EXPECT_EQ(rd16(port), 0x220);
    EXPECT_EQ(rd32(sb_half), 0u);  // the buffer exists now
    EXPECT_EQ(get_bytes(BUFFER, 16), std::vector<u8>(16, 0x80));
}

TEST_F(LiveSbTest, LineTestOnAWrongLineFailsAndRestoresVectorAndMasks) {
    rt_set_pm_vector(0x0D, 0x400123);
    const u64 start = VirtualClock::now;
    const u32 ticks = rd32(0x46C);
    EXPECT_EQ(line_test(5), 0u);
    EXPECT_TRUE(interrupt_times.empty());
    EXPECT_EQ(rd32(0x46C) - ticks, 36u);
    EXPECT_LT(VirtualClock::now - start, 2100000u);
    EXPECT_EQ(rt_pm_vector(0x0D), 0x400123u);
    EXPECT_EQ(g_pic_mask[0], 0xB8);
    EXPECT_EQ(rd16(irq), 5);  // the line under test stays recorded
}

TEST_F(LiveSbTest, SetUpOnDsp201StartsAutoInitialisedOutputAndShutdownUndoesIt) {
    wr16(sb_blocks_per_second, 3);
    ports().clear();
    EXPECT_EQ(set_up(44100), 21739u);
    EXPECT_EQ(rd32(sb_block), 7246u);
    EXPECT_EQ(rd32(half + 4), rd32(half) + 7246);
    EXPECT_EQ(rt_pm_vector(0x0F), 0x40F536u);
    EXPECT_EQ(g_pic_mask[0] & 0x80, 0);
    // The DMA transfer covers both halves; the DSP gets the block size and 1Ch.
    EXPECT_EQ(g_dma[1].base_address, (u16)rd32(half));
    EXPECT_EQ(g_dma[1].base_count, 2 * 7246 - 1);
    EXPECT_EQ(g_dma[1].mode, 0x59);
    const std::vector<u8> bytes = dsp_bytes();
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::vector<u8>(bytes.end() - 6, bytes.end()), (std::vector<u8>{0x40, 0xD2, 0x48, 0x4D, 0x1C, 0x1C}));
    EXPECT_EQ(g_sb.auto_init, 1u);

    // Output runs: the card's interrupts refill the halves.
    for (int i = 0; i < 200; i++) {
        VirtualClock::now += 5000;
        rt_poll();
    }
    EXPECT_GE(rd32(irq_count), 2u);

    ports().clear();
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_40fb90);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(rt_pm_vector(0x0F), 0u);
    EXPECT_EQ(g_pic_mask[0] & 0x80, 0x80);
    EXPECT_EQ(ports().back(), out_ev(0x20, 0x67));
    EXPECT_EQ(g_dma[1].masked, 1);
}

TEST_F(LiveSbTest, BlockSizesFollowRateAndBlocksPerSecond) {
    struct Case {
        u32 asked, blocks, obtained, block;
    } cases[] = {{11025, 3, 10989, 3664}, {8000, 280, 8000, 128}, {3000, 3, 4000, 1334}};
    for (const Case& c : cases) {
        wr16(sb_blocks_per_second, (u16)c.blocks);
        EXPECT_EQ(set_up(c.asked), c.obtained);
        EXPECT_EQ(rd32(sb_block), c.block) << c.asked;
        call_guest(play_40fb90);
    }
}

TEST_F(LiveSbTest, SetUpNeverPlaysBlocksLargerThanTheBufferWasMadeFor) {
    wr32(sb_block, 4000);  // the first preparation allocates for 4,000-byte blocks
    wr16(sb_blocks_per_second, 3);
    LogCapture log;
    EXPECT_EQ(set_up(22050), 21739u);
    EXPECT_EQ(rd32(sb_block), 4000u);
    EXPECT_EQ(rd32(half + 4), rd32(half) + 4000);
    EXPECT_TRUE(log.contains("sb: block of 7246 bytes cut to the 4000"));
    call_guest(play_40fb90);
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

constexpr u32 FILL = 0x407850;  // the player's fill routine, stood in by a tone
constexpr u32 REFERENCE = 0x100000;

u8 tone(u32 k) { return (u8)(128 + (int)std::lround(90 * std::sin(2 * M_PI * 440.0 * k / 22050.0))); }

// Ring frames (left channel) taken out of the ring.
void drain(std::vector<i16>& out) {
    AudioRingState ring = host_audio_ring_state();
    for (u32 c = ring.read; c != ring.written; c++) out.push_back((i16)(host_audio_ring_frame(c) & 0xFFFF));
    host_audio_ring_drop();
}

class FilmSoundTest : public LiveSbTest {
protected:
    static inline u32 produced = 0;

    void SetUp() override {
        LiveSbTest::SetUp();
        produced = 0;
        open_player_process();
        use_player_table({{FILL, [] {
                               for (u32 i = 0; i < R.EDX; i++) wr8(R.EAX + i, tone(produced++));
                               RET();
                           }}});
    }
    void TearDown() override {
        close_player_process();
        LiveSbTest::TearDown();
    }
};

TEST_F(FilmSoundTest, PlayersCallOrderPlaysTheFillRoutinesBytesOnTheCard) {
    wr16(sb_blocks_per_second, 1);
    constexpr u32 CELLS = 0x1F0000;
    R.IF = 1;
    // (1) blocks per second, (2) format, (3) initialise.
    R.EAX = 512;
    R.EDX = 3;
    call_guest(play_40ed10);
    push_args({0, 22050});
    R.EAX = 512;
    R.EDX = 8;
    R.EBX = 0;
    R.ECX = 1;
    call_guest(play_40f380);
    audio_poll();
    R.EAX = 512;
    call_stepping_clock(play_40e3e0);  // its line test waits on BIOS ticks
    ASSERT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(sb_result), 21739u);
    EXPECT_EQ(rd32(sb_block), 7246u);
    EXPECT_EQ(rd32(sb_port), 0x220u);
    // (4) the format, (5) the volume, (6) the fill routine.
    push_args({CELLS + 12, CELLS + 16});
    R.EAX = 512;
    R.EDX = CELLS;
    R.EBX = CELLS + 4;
    R.ECX = CELLS + 8;
    call_guest(play_40f3c0);
    EXPECT_EQ(rd32(CELLS + 16), 21739u);
    R.EAX = 512;
    R.EDX = 64;
    call_guest(play_40f460);
    R.EAX = 512;
    R.EDX = FILL;
    call_guest(play_40f350);

    // (7) The card plays: both halves of silence first, then the tone.
    const double phase = g_sb.step_phase;
    host_audio_ring_reset(0);
    std::vector<i16> played;
    for (int i = 0; i < 300; i++) {
        VirtualClock::now += 5000;
        rt_poll();
        if (i % 20 == 19) drain(played);
    }
    drain(played);
    EXPECT_GE(rd32(irq_count), 2u);
    // 1.5 s at 21,739 bytes a second: four halves played after the two
    // silent ones, each refilled by the fill routine.
    EXPECT_EQ(produced, 4u * 7246);

    // (8) Shutdown: vector 0Fh back, IRQ 7 masked.
    call_guest(play_40e760);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rt_pm_vector(0x0F), 0u);
    EXPECT_EQ(g_pic_mask[0] & 0x80, 0x80);

    // The same bytes played by programming the card directly at D2h.
    std::vector<u8> stream(2 * 7246, 0x80);
    for (u32 k = 0; stream.size() < 40000; k++) stream.push_back(tone(k));
    guest_write_bytes(REFERENCE, stream.data(), stream.size());
    sb_init();
    g_sb.step_phase = phase;
    audio_poll();
    host_audio_ring_reset(0);
    rt_out8(0x0A, 0x05);
    rt_out8(0x0C, 0);
    rt_out8(0x0B, 0x59);
    rt_out8(0x02, 0x00);
    rt_out8(0x02, 0x00);
    rt_out8(0x83, 0x10);
    rt_out8(0x03, (u8)(stream.size() - 1));
    rt_out8(0x03, (u8)((stream.size() - 1) >> 8));
    rt_out8(0x0A, 0x01);
    for (u8 b : {0xD1, 0x40, 0xD2, 0x48, 0x4D, 0x1C, 0x1C}) rt_out8(0x22C, b);
    std::vector<i16> reference;
    for (int i = 0; i < 300; i++) {
        VirtualClock::now += 5000;
        audio_poll();
        if (i % 20 == 19) drain(reference);
    }
    drain(reference);

    const size_t n = std::min(played.size(), reference.size());
    EXPECT_LE(std::max(played.size(), reference.size()) - n, 1u);
    ASSERT_GT(n, 66000u);
    size_t sounding = 0;
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(played[i], reference[i]) << "frame " << i;
        sounding += played[i] != 0;
    }
    EXPECT_GT(sounding, n / 3);  // the tone is there after the silent halves
    // Played at 21,739 Hz, the 440 Hz written for 22,050 Hz sounds lower:
    // upward zero crossings in the last half second.
    int crossings = 0;
    for (size_t i = n - 22050; i < n; i++) crossings += played[i - 1] < 0 && played[i] >= 0;
    EXPECT_NEAR(crossings, 0.5 * 440 * 21739 / 22050, 2);
}

}  // namespace
}  // namespace sound_test
