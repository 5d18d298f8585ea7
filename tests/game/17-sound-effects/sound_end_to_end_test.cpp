// The sound start-up and a played sample on the emulated Sound Blaster,
// 8237, interrupt controllers and audio mixer, driven by the poll scheduler
// against a stepping clock.
#include "sound_effects_fixture.h"

#include <algorithm>

using namespace mxls;
using sfx::PortAccess;

namespace {

// Every block the DMA channel is armed with, as it stands when armed: the
// handler re-arms with the block mixed one interrupt earlier, which is not
// written again before it has played.
std::vector<std::vector<u8>> g_armed;

void snapshot_armed_block() {
    const DmaChannel& c = g_dma[1];
    std::vector<u8> block(c.base_count + 1u);
    for (size_t i = 0; i < block.size(); i++) block[i] = rd8(((u32)c.page << 16) + c.base_address + (u32)i);
    g_armed.push_back(block);
}

// The interrupt handler as the table reaches it, with a look at what it armed.
void handler_then_snapshot() {
    mxls_42a900();
    snapshot_armed_block();
}

// One mono sample at volume 255 through the mixing rules: 16.16 steps, the
// high byte of each table entry plus 80h, silence after the end.
std::vector<u8> mixed_stream(const std::vector<u8>& sample, u32 step_value, size_t frames) {
    std::vector<u8> out;
    u32 pos = 0, frac = 0;
    bool ended = false;
    while (out.size() < frames) {
        if (ended) {
            out.push_back(0x80);
            continue;
        }
        out.push_back((u8)(((u16)sfx::table_entry(255, sample[pos], 200) >> 8) + 0x80));
        u64 f = (u64)frac + (step_value << 16);
        frac = (u32)f;
        pos += (step_value >> 16) + (u32)(f >> 32);
        if (pos >= sample.size()) ended = true;
    }
    return out;
}

}  // namespace

TEST_F(SoundEffectsTest, StartUpAndPlayOnTheEmulatedCard) {
    g_armed.clear();
    set_table({{0x42A900, handler_then_snapshot}});
    const char* names[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA"};
    for (u32 r = 0; r < 4; r++) {
        set_bank_name(r, names[r]);
        put_bank_file(names[r], sfx::bank_file(std::vector<u8>(100 + r, (u8)(0x10 * r + 1))));
    }
    g_pic_mask[0] = 0xFF;
    std::vector<PortAccess> trace;
    {
        LogCapture log(3);
        mark_distinct_registers();
        R.EAX = 15000;
        call_guest(mxls_42b7f1);
        EXPECT_EQ(R.EAX, 1u);
        EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
        trace = sfx::port_trace(log.text());
    }
    for (u32 r = 0; r < 4; r++) {  // the first start-up loads the banks of team records 0-3
        u32 slot = rd32(bank_buffer + 4 * r);
        EXPECT_EQ(rd8(slot + SampleBank_data), 0x10 * r + 1);
        EXPECT_EQ(rd8(slot + SampleBank_data + 100 + r), 0);
    }
    EXPECT_EQ(rd32(sound_initialised), 1u);
    EXPECT_EQ(rd32(bank_sample_rate), 15360u);
    EXPECT_EQ(rd32(output_rate), 15151u);
    EXPECT_EQ(g_pic_mask[0], 0x7F);
    EXPECT_EQ(rt_pm_vector(0x0F), 0x42A900u);

    // Reset answered AAh, E1h gave 2.01, speaker on.
    std::vector<PortAccess> quiet;  // without the DSP's write-status polls
    for (const PortAccess& a : trace)
        if (!(a.dir == 'i' && a.port == 0x22C)) quiet.push_back(a);
    auto first = [&](PortAccess a) { return std::find(quiet.begin(), quiet.end(), a) - quiet.begin(); };
    EXPECT_LT(first({'o', 0x226, 0}), first({'i', 0x22A, 0xAA}));
    EXPECT_LT(first({'i', 0x22A, 0xAA}), first({'o', 0x22C, 0xE1}));
    EXPECT_LT(first({'o', 0x22C, 0xE1}), first({'i', 0x22A, 0x02}));
    EXPECT_LT(first({'i', 0x22A, 0x02}), first({'i', 0x22A, 0x01}));
    EXPECT_LT(first({'i', 0x22A, 0x01}), first({'o', 0x22C, 0xD1}));

    // The last restart, exactly.
    u32 buffer = rd32(sb_dma_address);
    std::vector<PortAccess> restart;
    for (int i = 0; i < 4; i++) {
        restart.push_back({'o', 0x22C, 0xD0});
        restart.push_back({'o', 0x0A, 0x05});
    }
    std::vector<PortAccess> rest = {
        {'o', 0x22C, 0x40}, {'o', 0x22C, 0xBE}, {'o', 0x0B, 0x49},
        {'o', 0x83, (u8)(buffer >> 16)}, {'o', 0x0C, 0x00}, {'o', 0x02, (u8)buffer},
        {'o', 0x02, (u8)(buffer >> 8)}, {'o', 0x03, 0xD7}, {'o', 0x03, 0x00},
        {'o', 0x0A, 0x01}, {'i', 0x22E, 0x7F}, {'o', 0x22C, 0x48},
        {'o', 0x22C, 0xD7}, {'o', 0x22C, 0x00}, {'o', 0x22C, 0x1C}};
    restart.insert(restart.end(), rest.begin(), rest.end());
    ASSERT_GE(quiet.size(), restart.size());
    EXPECT_TRUE(std::equal(restart.begin(), restart.end(), quiet.end() - (long)restart.size()));

    // A sample in slot 0, played at full volume.
    std::vector<u8> sample(2000);
    for (size_t i = 0; i < sample.size(); i++) sample[i] = (u8)(i * 37 + (i >> 3));
    u32 bank = rd32(bank_buffer);
    wr32(bank + SampleBank_start, 0);
    wr32(bank + SampleBank_end, (u32)sample.size());
    put_bytes(bank + SampleBank_data, sample);
    snapshot_armed_block();  // the block the restart armed
    R.EAX = 0;
    R.EDX = 127;
    R.EBX = 255;
    R.ECX = 0;
    call_guest(mxls_42b472);

    for (int polls = 0; polls < 2000 && g_armed.size() < 16; polls++) {
        VirtualClock::now += 2000;
        rt_poll();
    }
    ASSERT_EQ(g_armed.size(), 16u);
    // The restart's block plays twice, then the sample's blocks follow one
    // by one, then silence.
    std::vector<u8> stream = mixed_stream(sample, 66440, 14 * 216);
    std::vector<u8> silent(216, 0x80);
    EXPECT_EQ(g_armed[0], silent);
    EXPECT_EQ(g_armed[1], silent);
    for (size_t k = 2; k < g_armed.size(); k++)
        EXPECT_EQ(g_armed[k], std::vector<u8>(stream.begin() + (long)(k - 2) * 216, stream.begin() + (long)(k - 1) * 216))
            << "block " << k;
    EXPECT_EQ(g_armed.back(), silent);

    // The host ring: silence (80h) as 0 while the first two blocks play,
    // the sample's levels (3/4 of the DSP's signed 16-bit) afterwards.
    AudioRingState ring = host_audio_ring_state();
    std::vector<i16> left;
    for (u32 c = ring.read; c != ring.written; c++) left.push_back((i16)(host_audio_ring_frame(c) & 0xFFFF));
    ASSERT_GT(left.size(), 4000u);
    for (size_t i = 0; i < 1000; i++) ASSERT_EQ(left[i], 0) << i;
    int lowest = 0, highest = 0;
    for (u8 b : stream) {
        int level = ((int)b - 0x80) * 256 * 3 / 4;
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](i16 v) { return v != 0; }));
    for (i16 v : left) ASSERT_TRUE(v >= lowest && v <= highest) << v;

    call_guest(mxls_42b093);
    EXPECT_EQ(g_pic_mask[0], 0xFF);
    EXPECT_NE(rt_pm_vector(0x0F), 0x42A900u);
}
