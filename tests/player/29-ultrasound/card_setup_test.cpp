// UltraSound bring-up and take-down on the card model: channel counts and
// lines refused or taken, the GF1 reset, latches, vectors and controller
// masks, the idle reset, and the streamed output with its refills.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace gus_test;

class GusSetup : public UltrasoundTest {
protected:
    void SetUp() override {
        UltrasoundTest::SetUp();
        for (u32 i = 0; i < 512; i++) wr32(GusVolumeTable + 4 * i, i * 8);
        wr32(GusVoiceRateTable + 4 * 14, 44100);
        wr32(GusVoiceRateTable + 4 * 32, 19293);
        wr32(GusRampPeriodTable + 4 * 14, 100);
        wr32(gus_stream_limit, 0x4000);
        g_pic_mask[0] = 0xFF;
        g_pic_mask[1] = 0xFF;
    }
    u32 init(i32 channels, u32 irq1, u32 irq2, u32 play_dma = 1, u32 record_dma = 3, u32 spread = 0) {
        push32(irq2);
        push32(irq1);
        push32(record_dma);
        const u32 esp = R.ESP;
        R.EAX = (u32)channels;
        R.EDX = spread;
        R.EBX = card.base;
        R.ECX = play_dma;
        R.ESI = 0x5151;
        call_guest(play_40bec0);
        EXPECT_EQ(R.ESP, esp + 12);
        EXPECT_EQ(R.ECX, play_dma);
        EXPECT_EQ(R.ESI, 0x5151u);
        return R.EAX;
    }
    std::vector<u8> latch_writes() const {
        std::vector<u8> v;
        for (auto [p, b] : card.other_writes)
            if (p == card.base + 0x0B) v.push_back(b);
        return v;
    }
    int writes_to(u16 port) const {
        int n = 0;
        for (auto [p, b] : card.pc_writes) n += p == port;
        return n;
    }
};

TEST_F(GusSetup, ChannelCountsLinesAndChannelsOutsideTheTablesAreRefused) {
    const std::vector<u8> before = get_bytes(0x427540, 0x954);
    struct Case {
        i32 channels;
        u32 irq1, play_dma;
    } refused[] = {{6, 5, 1}, {17, 5, 1}, {8, 16, 1}, {8, 5, 8}};
    for (const Case& c : refused) EXPECT_EQ(init(c.channels, c.irq1, 0, c.play_dma), 0u);
    EXPECT_EQ(get_bytes(0x427540, 0x954), before);
    EXPECT_TRUE(card.writes.empty());

    for (auto [channels, active] : {std::pair{7, 0xCD}, std::pair{16, 0xDF}}) {
        card.writes.clear();
        EXPECT_EQ(init(channels, 5, 11), 1u);
        EXPECT_EQ(rd32(gus_voices), 2u * (u32)channels);
        EXPECT_EQ(card.writes_of(0x0E).back().value, active);
        EXPECT_EQ(card.writes_of(0x4C).back().value, 0x07);
        EXPECT_EQ(rd32(dram_size), 0x100000u);
        EXPECT_EQ(rd32(gus_mix_shadow), 0x09u);
    }
    EXPECT_EQ(rd32(gus_volume_copy + 4 * 511), 511u * 8);
}

TEST_F(GusSetup, NoCardLeavesLatchesVectorsAndMasksAlone) {
    card.memory_size = 0;
    const u32 old = rt_pm_vector_get(0x0D);
    EXPECT_EQ(init(7, 5, 11), 0u);
    EXPECT_TRUE(latch_writes().empty());
    EXPECT_EQ(g_pic_mask[0], 0xFF);
    EXPECT_EQ(rt_pm_vector_get(0x0D), old);

    // The real emulated PC: nothing answers at the card's ports.
    card.present = false;
    EXPECT_EQ(init(7, 5, 11), 0u);
}

TEST_F(GusSetup, LatchesVectorsAndLinesFollowTheIrqs) {
    card.dram[0] = 0x12;
    card.dram[1] = 0x34;
    const u32 old = rt_pm_vector_get(0x0D);
    const u32 old73 = rt_pm_vector_get(0x73);
    EXPECT_EQ(init(7, 5, 5, 1, 1), 1u);
    EXPECT_EQ(latch_writes(), (std::vector<u8>{0x00, 0x41 | 0x80, 0x42, 0x41, 0x42})) << "one line, one channel";
    EXPECT_EQ(rt_pm_vector_get(0x0D), 0x40B198u);
    EXPECT_EQ(g_pic_mask[0], (u8)~0x20);
    EXPECT_EQ(card.dram[0], 0x00) << "cleared by the GF1 reset";

    // The idle reset closes the line (twice) and puts the vector back.
    card.pc_writes.clear();
    call_guest(play_40c0a0);
    EXPECT_EQ(rt_pm_vector_get(0x0D), old);
    EXPECT_EQ(g_pic_mask[0], 0xFF);
    EXPECT_EQ(writes_to(0x21), 2);
    EXPECT_EQ(rd32(gus_voices), 14u);

    // Started twice (as the library does for each UltraSound mode), the
    // idle reset still puts back the handler from before the first start.
    EXPECT_EQ(init(7, 5, 11), 1u);
    EXPECT_EQ(init(7, 5, 11), 1u);
    call_guest(play_40c0a0);
    EXPECT_EQ(rt_pm_vector_get(0x0D), old);
    EXPECT_EQ(rt_pm_vector_get(0x73), old73);

    // Line 11 on the second controller: vector 73h and the cascade opened,
    // which closing leaves open; the record DMA 0 adds no latch code.
    card.other_writes.clear();
    EXPECT_EQ(init(7, 11, 0, 3, 0), 1u);
    EXPECT_EQ(latch_writes()[1], 0x82) << "code(3), bits 3 to 5 clear";
    EXPECT_EQ(rt_pm_vector_get(0x73), 0x40B198u);
    EXPECT_EQ(g_pic_mask[1], (u8)~0x08);
    EXPECT_EQ(g_pic_mask[0] & 0x04, 0);
    call_guest(play_40c0a0);
    EXPECT_EQ(g_pic_mask[1], 0xFF);
    EXPECT_EQ(g_pic_mask[0] & 0x04, 0) << "the cascade stays open";
}

// The fill routine of the stream tests: a ramp from 0.
void ramp_fill() {
    for (u32 i = 0; i < R.EDX; i++) wr8(R.EAX + i, (u8)i);
    RET();
}

TEST_F(GusSetup, StreamRefillsTheBlockTheVoiceLeft) {
    ASSERT_EQ(init(7, 5, 11), 1u);
    card.writes.clear();
    R.EAX = 0;
    R.EDX = 22050;
    R.EBX = 3;
    call_guest(play_40d930);
    EXPECT_EQ(R.EAX, 22050u);
    const u32 o = rd32(stream_dram);
    const u32 t = rd32(stream_block);
    EXPECT_EQ(t, 7360u);
    EXPECT_EQ(rd32(dram_next), o + 14848) << "2 x 7360 + 32 in 256-byte units";
    EXPECT_EQ(rd32(gus_wave_slot), 0x40D620u);
    EXPECT_EQ(card.writes_of(0x00).back(), (RegWrite{0, 0x00, 0x20}));
    EXPECT_EQ(card.voice_regs[0][0x0D] & 0x04, 0x04) << "rollover";
    EXPECT_EQ(card.writes_of(0x0A).back().value, o >> 7);

    // First wave interrupt: the voice is in block 1, block 0 is refilled
    // with silence (no fill routine yet), which arrives as zeros.
    use_player_table({{0x70000, ramp_fill}});
    const u32 at1 = o + t + 40;
    card.voice_regs[0][0x0A] = (u16)(at1 >> 7);
    card.voice_regs[0][0x0B] = (u16)(at1 << 9);
    card.status = {0x20};
    card.sources = {0x00 | 0x40};
    card.dram[o + 32] = 0x55;
    R.IF = 0;
    rt_call_guest_interrupt(0x40B198);
    ASSERT_EQ(card.uploads.size(), 1u);
    EXPECT_EQ(card.uploads[0].card_address, o + 32);
    EXPECT_EQ(card.uploads[0].length, t);
    EXPECT_EQ(card.dram[o + 32], 0x00);
    EXPECT_EQ(card.writes_of(0x00).back().value, 0x28) << "looping over both blocks";
    EXPECT_EQ(card.writes_of(0x04).back().value, (o + 2 * t + 31) >> 7);
    EXPECT_EQ(rd32(stream_half), 0u);
    EXPECT_EQ(rd32(gus_wave_slot), 0x40D620u);

    // The DMA finishes; the next interrupt finds the voice near the loop
    // byte and refills block 1 from the fill routine, and the loop byte.
    card.raise();
    rt_call_guest_interrupt(0x40B198);
    R.EAX = 0x70000;
    call_guest(play_40d920);
    const u32 at2 = o + 31;
    card.voice_regs[0][0x0A] = (u16)(at2 >> 7);
    card.voice_regs[0][0x0B] = (u16)(at2 << 9);
    card.status = {0x20};
    card.sources = {0x00 | 0x40};
    rt_call_guest_interrupt(0x40B198);
    ASSERT_EQ(card.uploads.size(), 2u);
    EXPECT_EQ(card.uploads[1].card_address, o + t + 32);
    EXPECT_EQ(card.dram[o + t + 32 + 5], 0x85);
    EXPECT_EQ(card.dram[o + 31], (u8)(((t - 1) & 0xFF) + 0x80));
    EXPECT_EQ(card.writes_of(0x00).back().value, 0x20);
    EXPECT_EQ(rd32(stream_half), 1u);

    // A wave interrupt of another voice changes nothing.
    const size_t writes = card.writes.size();
    R.EAX = 3;
    call_guest(play_40d620);
    EXPECT_EQ(card.writes.size(), writes);
}

TEST_F(GusSetup, StreamBlocksAndFailures) {
    ASSERT_EQ(init(7, 5, 11), 1u);
    const std::tuple<u32, u32, u32> cases[] = {{8000, 3, 2688}, {44000, 200, 224}, {44100, 1, 0x4000}};
    u32 buffer = 0;
    for (auto [rate, blocks, block] : cases) {
        R.EAX = 0;
        R.EDX = rate;
        R.EBX = blocks;
        call_guest(play_40d930);
        EXPECT_EQ(R.EAX, rate);
        EXPECT_EQ(rd32(stream_block), block) << rate;
        if (buffer == 0) buffer = rd32(stream_upload);
        EXPECT_EQ(rd32(stream_upload), buffer) << "one upload buffer for every start";
    }
    EXPECT_NE(buffer, 0u);
    EXPECT_EQ(buffer & 0xFF, 0u);
    EXPECT_EQ(buffer >> 16, (buffer + 0x4000 - 1) >> 16) << "inside one 64 KB page";

    wr32(dram_next, 0xFFF00);
    R.EAX = 0;
    R.EDX = 22050;
    R.EBX = 3;
    call_guest(play_40d930);
    EXPECT_EQ(R.EAX, (u32)-5);
}

}  // namespace
