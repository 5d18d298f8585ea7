// The software mixer: the self-patching channel loops, the block routines
// and the Sound Blaster interrupt handler.
#include "sound_effects_fixture.h"

using namespace mxls;

namespace {

constexpr u32 kBuffer = 0x30000;  // the DMA buffer's first half
constexpr u32 kSamples = 0x600000;

}  // namespace

class MixerTest : public SoundEffectsTest {
protected:
    void SetUp() override {
        SoundEffectsTest::SetUp();
        call_guest(mxls_42ab64);  // mono table, K = 200
        wr32(sb_mono, 1);
        wr32(sb_block_size, 216);
        wr32(sb_dma_address, kBuffer);
    }
    // Channel c playing `bytes` (placed at kSamples + 4096 c) at volume v
    // with a step, looping to `loop_at` (an offset into them) when not -1.
    void channel(u32 c, const std::vector<u8>& bytes, u32 v, u32 step_value = 0x10000, int loop_at = -1) {
        u32 at = kSamples + 4096 * c;
        put_bytes(at, bytes);
        wr32(position + 4 * c, at);
        wr32(fraction + 4 * c, 0);
        wr32(end + 4 * c, at + (u32)bytes.size());
        wr32(loop_start + 4 * c, loop_at < 0 ? 0 : at + (u32)loop_at);
        wr32(step + 4 * c, step_value);
        wr32(volume + 4 * c, v);
        wr32(pan + 4 * c, 127);
        wr32(left_volume + 4 * c, v * 127 >> 8);
        wr32(right_volume + 4 * c, v - (v * 127 >> 8));
    }
    std::vector<u8> mono_block() {
        mark_distinct_registers();
        call_guest(mxls_42a813);
        EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
        return get_bytes(kBuffer, rd32(sb_block_size));
    }
    static u8 out(int v, int b) { return (u8)(((u16)sfx::table_entry(v, b, 200) >> 8) + 0x80); }
};

TEST_F(MixerTest, SilenceWithoutChannels) {
    guest_fill(kBuffer, 0x11, 1024);
    EXPECT_EQ(mono_block(), std::vector<u8>(216, 0x80));
    EXPECT_EQ(rd8(kBuffer + 216), 0x11);
    wr32(sb_mono, 0);
    wr32(sb_stereo, 1);
    call_guest(mxls_42a728);
    EXPECT_EQ(get_bytes(kBuffer, 432), std::vector<u8>(432, 0x80));
    EXPECT_EQ(rd32(stereo_mix_words), 432u);
}

TEST_F(MixerTest, OneMonoChannelByVolumeAndByte) {
    struct Case { u32 v; u8 b; u8 expected; } cases[] = {
        {255, 0x7F, 0x9F}, {255, 0x80, 0x60}, {128, 0x40, 0x88}, {255, 0x00, 0x80}, {0, 0x7F, 0x80}, {255, 0xFF, 0x7F},
    };
    for (const Case& k : cases) {
        channel(0, std::vector<u8>(300, k.b), k.v);
        std::vector<u8> block = mono_block();
        EXPECT_EQ(block, std::vector<u8>(216, k.expected)) << k.v << " " << (int)k.b;
        EXPECT_EQ(block[0], out((int)k.v, k.b));
        EXPECT_EQ(ch(position, 0), kSamples + 216);
    }
}

TEST_F(MixerTest, EndedSampleLeavesSilenceOrTheEarlierSum) {
    // Alone (stored): silence after its last sample, and the channel idles.
    channel(2, std::vector<u8>(100, 0x7F), 255);
    std::vector<u8> block = mono_block();
    EXPECT_EQ(std::vector<u8>(block.begin(), block.begin() + 100), std::vector<u8>(100, 0x9F));
    EXPECT_EQ(std::vector<u8>(block.begin() + 100, block.end()), std::vector<u8>(116, 0x80));
    EXPECT_EQ(ch(position, 2), 0u);
    EXPECT_EQ(mono_block(), std::vector<u8>(216, 0x80));

    // Added after a longer channel: the earlier channel goes on alone.
    channel(0, std::vector<u8>(300, 0x40), 128);
    channel(5, std::vector<u8>(50, 0x40), 128);
    block = mono_block();
    EXPECT_EQ(std::vector<u8>(block.begin(), block.begin() + 50), std::vector<u8>(50, 0x90));
    EXPECT_EQ(std::vector<u8>(block.begin() + 50, block.end()), std::vector<u8>(166, 0x88));

    // A sample already at its end still gives its byte to the first sample.
    channel(0, {0x40, 0x7F}, 255);
    wr32(position, kSamples + 2);
    wr8(kSamples + 2, 0x40);
    block = mono_block();
    EXPECT_EQ(block[0], out(255, 0x40));
    EXPECT_EQ(block[1], 0x80);
}

TEST_F(MixerTest, StepsAndLoops) {
    // Half steps repeat every byte; 1.5 skips every third after the first.
    std::vector<u8> ramp;
    for (int i = 0; i < 400; i++) ramp.push_back((u8)(i & 0x7F));
    channel(0, ramp, 255, 0x8000);
    std::vector<u8> block = mono_block();
    for (int i = 0; i < 216; i++) ASSERT_EQ(block[i], out(255, ramp[i / 2])) << i;
    EXPECT_EQ(ch(position, 0), kSamples + 108);
    EXPECT_EQ(ch(fraction, 0), 0u);
    channel(0, ramp, 255, 0x18000);
    block = mono_block();
    for (int i = 0; i < 216; i++) ASSERT_EQ(block[i], out(255, ramp[i * 3 / 2])) << i;

    // A loop resumes exactly at its start: the overshoot past the end is
    // dropped, the fraction goes on.
    std::vector<u8> loop_bytes = {0x10, 0x20, 0x30, 0x40, 0x50};
    wr32(position, 0);
    channel(1, loop_bytes, 255, 0x20000, 1);
    block = mono_block();
    std::vector<u8> expected;
    for (u32 p = 0; expected.size() < 216;) {
        expected.push_back(out(255, loop_bytes[p]));
        p += 2;
        if (p >= 5) p = 1;
    }
    EXPECT_EQ(block, expected);
    EXPECT_NE(ch(position, 1), 0u);
}

TEST_F(MixerTest, EightLoudChannelsWrap) {
    for (u32 c = 0; c < 8; c++) channel(c, std::vector<u8>(300, 0x7F), 255);
    // 8 x 8096 = FD00h: the sum wraps instead of clipping.
    EXPECT_EQ(mono_block(), std::vector<u8>(216, (u8)(0xFD + 0x80)));
}

TEST_F(MixerTest, StereoRows) {
    wr32(sb_stereo, 1);
    call_guest(mxls_42ab64);
    wr32(sb_mono, 0);
    channel(3, std::vector<u8>(300, 0x7F), 255);
    wr32(left_volume + 12, 0);
    wr32(right_volume + 12, 255);
    mark_distinct_registers();
    call_guest(mxls_42a728);
    EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
    std::vector<u8> block = get_bytes(kBuffer, 432);
    for (int i = 0; i < 432; i += 2) {
        ASSERT_EQ(block[i], 0x80) << i;
        ASSERT_EQ(block[i + 1], (u8)((16192 >> 8) + 0x80)) << i;
    }
    EXPECT_EQ(ch(position, 3), kSamples + 3 * 4096 + 216);
}

TEST_F(MixerTest, LoopReadsItsPatchedOpcodeEveryTime) {
    // A destination laid over the loop's own store makes the opcode byte a
    // mixed word's high byte: the next store finds 1Fh there.
    channel(0, std::vector<u8>(16, 0x7F), 255);
    R.EAX = 0;
    R.EBX = 0x42C616;
    R.ECX = 0x42C616 + 8;
    R.EDX = 0;
    EXPECT_EXIT(call_guest(mxls_42c586), testing::ExitedWithCode(3), "unimplemented instruction at 42c616: patched opcode");
}

TEST_F(MixerTest, InterruptRearmsFlipsMixesAndEnds) {
    wr32(sb_dma_mask_port, 0x0A);
    wr32(sb_dma_mask_value, 5);
    wr32(sb_dma_unmask_value, 1);
    wr32(sb_dma_clear_port, 0x0C);
    wr32(sb_dma_address_port, 2);
    wr32(sb_dma_count_port, 3);
    wr32(sb_read_status_port, 0x22E);
    wr32(sb_write_port, 0x22C);
    wr32(sb_output_rate, 15151);
    wr32(dma_halves, kBuffer);
    wr32(dma_halves + 4, kBuffer + 0x4000);
    wr8(mix_half, 0);
    channel(0, std::vector<u8>(1000, 0x7F), 255);
    struct Case { u32 auto_init, command_port; u8 isr_after[2]; std::vector<u8> dsp; } cases[] = {
        {1, 0x20, {0, 0x04}, {}},
        {0, 0xA0, {0, 0}, {0x14, 0xD7, 0x00}},
    };
    for (const Case& k : cases) {
        wr32(sb_auto_init, k.auto_init);
        wr32(sb_pic_command_port, k.command_port);
        g_pic_isr[0] = 0x80;
        g_pic_isr[1] = 0x04;
        u32 armed = rd32(sb_dma_address);
        u8 half = rd8(mix_half);
        mark_distinct_registers();
        R.DS = 0x1234;
        LogCapture log(3);
        rt_call_guest_interrupt(0x42A900);
        EXPECT_TRUE(kept({"ESP", "EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
        EXPECT_EQ(R.DS, 0x1234);
        EXPECT_EQ(g_dma[1].base_address, (u16)armed);
        EXPECT_EQ(g_dma[1].base_count, 215);
        EXPECT_FALSE(g_dma[1].masked);
        EXPECT_EQ(rd8(mix_half), half ^ 1);
        EXPECT_EQ(rd32(sb_dma_address), rd32(dma_halves + 4 * (half ^ 1u)));
        EXPECT_EQ(rd8(rd32(sb_dma_address)), 0x9F);  // the next block is mixed
        EXPECT_EQ(rd32(mix_busy), 0u);
        EXPECT_EQ(g_pic_isr[0], k.isr_after[0]);
        EXPECT_EQ(g_pic_isr[1], k.isr_after[1]);
        EXPECT_EQ(sfx::writes_to(sfx::port_trace(log.text()), 0x22C), k.dsp);
    }
    // While a block is being mixed, a second interrupt mixes nothing.
    wr32(mix_busy, 1);
    guest_fill(rd32(dma_halves + 4 * (rd8(mix_half) ^ 1u)), 0x33, 216);
    rt_call_guest_interrupt(0x42A900);
    EXPECT_EQ(rd8(rd32(sb_dma_address)), 0x33);
}
