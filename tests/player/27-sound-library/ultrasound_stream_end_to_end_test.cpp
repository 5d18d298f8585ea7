// A whole UltraSound session through the sound library's interface on the
// card model: the stream and the voices brought up from the ULTRASND
// variable, the client's fill routine and volume, both stream blocks
// refilled by DMA from the voice's wave interrupt, a sound file's plain and
// delta-coded samples landing in card memory with their fades and guards,
// and the shutdown leaving the card idle with the old vector back.
#include <algorithm>

#include "player/play.h"
#include "tests/player/29-ultrasound/ultrasound_fixture.h"
#include "tests/runtime/clib/clib_fixture.h"

extern const FuncEntry play_funcs[];
extern const u32 play_funcs_count;

namespace {

using namespace play;
using gus_test::RegWrite;

constexpr u32 FILL = 0x70000;
constexpr u32 NAME = 0x1F0000;
constexpr u8 DELTA[16] = {0x20, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                          0x80, 0xC1, 0xE1, 0xF1, 0xF9, 0xFD, 0xFF, 0x10};

std::string u32le(u32 v) { return std::string((const char*)&v, 4); }
std::string sample_chunk(const std::string& tag, const std::string& name, u32 loop, u32 length, const std::string& data) {
    std::string n = name;
    n.resize(32, '\0');
    return tag + u32le(48 + (u32)data.size()) + n + u32le(loop) + u32le(length) + data;
}

// The client's fill routine: a ramp from 0.
void ramp_fill() {
    for (u32 i = 0; i < R.EDX; i++) wr8(R.EAX + i, (u8)i);
    RET();
}

class UltrasoundEndToEnd : public ClibTest {
protected:
    gus_test::Card card;

    void SetUp() override {
        ClibTest::SetUp();
        open(clib_player);
        table_.assign(play_funcs, play_funcs + play_funcs_count);
        table_.push_back({FILL, ramp_fill});
        std::sort(table_.begin(), table_.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.address < b.address; });
        module_.table = table_.data();
        module_.count = (u32)table_.size();
        gus_test::CardHooks::install(&card);
        g_pic_mask[0] = 0xFF;
        g_pic_mask[1] = 0xFF;
        // The environment with the card's variable.
        u32 at = 0x1000;
        for (const std::string& v : {std::string("BLASTER=A220 I7 D1 T4"), std::string("ULTRASND=240,1,3,5,11")}) {
            put_string(at, v);
            at += (u32)v.size() + 1;
        }
        wr8(at, 0);
        // What PLAY.EXE holds: the variable's name and format, the driver's
        // tables, the configuration, the sound-file tags and delta steps.
        put_string(gus_variable, "ULTRASND");
        put_string(gus_format, "%x,%d,%d,%d,%d");
        gus_test::place_driver_data();
        static const u16 page_ports[4] = {0x87, 0x83, 0x81, 0x82};
        for (u32 c = 0; c < 4; c++) {
            const u32 rec = DmaChannelTable + DmaChannelRecord_size * c;
            wr32(rec + DmaChannelRecord_mask_value, 4 | c);
            wr32(rec + DmaChannelRecord_unmask_value, c);
            wr32(rec + DmaChannelRecord_page_port, page_ports[c]);
            wr32(rec + DmaChannelRecord_address_port, 2 * c);
            wr32(rec + DmaChannelRecord_count_port, 2 * c + 1);
            wr32(rec + DmaChannelRecord_mask_port, 0x0A);
            wr32(rec + DmaChannelRecord_mode_port, 0x0B);
            wr32(rec + DmaChannelRecord_flipflop_port, 0x0C);
            wr32(rec + DmaChannelRecord_playback_mode, 0x48 | c);
            wr32(rec + DmaChannelRecord_alt_mode, 0x44 | c);
        }
        for (u32 i = 0; i < 512; i++) wr32(GusVolumeTable + 4 * i, i * 8);
        wr32(GusVoiceRateTable + 4 * 28, 22050);
        wr32(GusRampPeriodTable + 4 * 28, 100);
        wr32(gus_stream_limit, 0x4000);
        wr32(gus_upload_block, 0x800);
        wr32(music_table_fresh, 1);
        wr32(gus_channels, 14);
        wr32(gus_pan_spread, 3);
        wr32(gus_blocks_per_second, 20);
        put_string(sound_file_mode, "rb");
        put_string(sample_chunk_tag_a, "GSMP");
        put_string(sample_chunk_tag_b, "GSMD");
        put_string(plain_sample_tag, "GSMP");
        put_string(gus_sample_tag_a, "GSMP");
        put_string(gus_sample_tag_b, "GSMD");
        put_string(module_chunk_tag, "MOD1");
        put_string(speaker_chunk_tag, "SPKR");
        for (u32 i = 0; i < 16; i++) wr8(delta_table + i, DELTA[i]);
        R.IF = 1;
    }
    void TearDown() override {
        gus_test::CardHooks::remove();
        ClibTest::TearDown();
    }
    // A wave interrupt of voice 0 playing at card address at, entered
    // through the vector of the card's line as the controller would.
    void wave_interrupt(u32 at) {
        card.voice_regs[0][0x0A] = (u16)(at >> 7);
        card.voice_regs[0][0x0B] = (u16)(at << 9);
        card.status = {0x20};
        card.sources = {0x00 | 0x40};
        deliver();
    }
    // The terminal count of the upload that ran.
    void upload_done() {
        card.raise();
        deliver();
    }
    void deliver() {
        R.IF = 0;
        rt_call_guest_interrupt(rt_pm_vector_get(0x0D));
        R.IF = 1;
    }
    std::vector<u8> dram(u32 from, u32 n) const { return std::vector<u8>(card.dram.begin() + from, card.dram.begin() + from + n); }
};

TEST_F(UltrasoundEndToEnd, StreamSamplesAndShutdown) {
    const u32 old_vector = rt_pm_vector_get(0x0D);

    // The player's calls: 3 blocks a second, 22,050 Hz, both card modes up.
    R.EAX = 256;
    R.EDX = 3;
    call_guest(play_40ed10);
    push_args({0, 22050});
    R.EAX = 256;
    R.EDX = 8;
    R.EBX = 0;
    R.ECX = 1;
    call_guest(play_40f380);
    R.EAX = 2 | 256;
    call_guest(play_40e3e0);
    ASSERT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(active_mask), 2u | 256);
    EXPECT_EQ(rd32(gus_port), 0x240u);
    EXPECT_EQ(rd32(dram_size), 0x100000u);
    EXPECT_EQ(rt_pm_vector_get(0x0D), 0x40B198u);
    EXPECT_EQ(g_pic_mask[0] & 0x20, 0);
    EXPECT_EQ(rd32(gus_result), 22050u);
    const u32 o = rd32(stream_dram);
    const u32 t = rd32(stream_block);
    EXPECT_EQ(t, 7360u);
    EXPECT_EQ(rd32(dram_next), o + 14848);
    EXPECT_EQ(card.voice_regs[0][0x00], 0x20) << "voice 0 runs with its wave interrupt";

    R.EAX = 256;
    R.EDX = FILL;
    call_guest(play_40f350);
    card.writes.clear();
    R.EAX = 256;
    R.EDX = 64;
    call_guest(play_40f460);
    EXPECT_EQ(card.writes_of(0x09), (std::vector<RegWrite>{{0, 0x09, 511 * 8 * 16}}));

    // The voice in block 1: block 0 refilled from the ramp and carried by
    // DMA, top bit inverted; the voice loops over both blocks.
    wave_interrupt(o + t + 40);
    ASSERT_EQ(card.uploads.size(), 1u);
    EXPECT_EQ(card.uploads[0].card_address, o + 32);
    EXPECT_EQ(card.uploads[0].length, t);
    EXPECT_EQ(dram(o + 32, 4), (std::vector<u8>{0x80, 0x81, 0x82, 0x83}));
    EXPECT_EQ(card.dram[o + 32 + 300], (u8)(300 + 0x80));
    EXPECT_EQ(card.voice_regs[0][0x00], 0x28);
    upload_done();

    // The voice back at the loop byte: block 1 refilled, the loop byte
    // continuing block 1's last sample.
    wave_interrupt(o + 31);
    ASSERT_EQ(card.uploads.size(), 2u);
    EXPECT_EQ(card.uploads[1].card_address, o + t + 32);
    EXPECT_EQ(card.uploads[1].length, t);
    EXPECT_EQ(dram(o + t + 32, 3), (std::vector<u8>{0x80, 0x81, 0x82}));
    EXPECT_EQ(card.dram[o + 31], (u8)(((t - 1) & 0xFF) + 0x80));
    EXPECT_EQ(card.voice_regs[0][0x00], 0x20);
    upload_done();

    // A sound file: 200 plain bytes of 40h without a loop, faded in and out
    // over 128 bytes with a guard of its (faded) first byte; 40 delta codes
    // of 1 (1, 2, ... 40) looping from 8, faded in over the 8 before the
    // loop with a guard that repeats the loop.
    add_file("CARD.SND", sample_chunk("GSMP", "plain", 200, 200, std::string(200, '\x40')) +
                             sample_chunk("GSMD", "delta", 8, 40, std::string(20, '\x11')));
    put_string(NAME, "C:\\CARD.SND");
    R.EAX = NAME;
    call_guest(play_40e820);
    EXPECT_EQ(R.EAX, 0u);
    const u32 plain = rd32(GusSampleTable + GusSampleEntry_dram_start);
    EXPECT_EQ(plain, o + 14848) << "after the stream's memory";
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_dram_end), plain + 200);
    EXPECT_EQ(rd8(GusSampleTable + GusSampleEntry_flags), 0);
    const std::pair<u32, u8> points[] = {{0, 0}, {10, 5}, {100, 38}, {150, 24}, {190, 4}, {199, 0}};
    for (auto [i, v] : points) EXPECT_EQ(card.dram[plain + i], v) << i;
    EXPECT_EQ(dram(plain + 200, 32), std::vector<u8>(32, 0));
    const u32 delta = rd32(GusSampleTable + GusSampleEntry_size + GusSampleEntry_dram_start);
    EXPECT_EQ(delta, plain + 256);
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_size + GusSampleEntry_dram_loop), delta + 8);
    EXPECT_EQ(rd8(GusSampleTable + GusSampleEntry_size + GusSampleEntry_flags), 8);
    std::vector<u8> expect = {0, 0, 0, 1, 2, 3, 5, 7};
    for (u8 v = 9; v <= 40; v++) expect.push_back(v);
    for (u8 v = 9; v <= 40; v++) expect.push_back(v);
    EXPECT_EQ(dram(delta, 72), expect);

    // Shut down: every voice stopped, the card idle, its line closed, the
    // vector back, the stream without its fill routine.
    R.EAX = 0;
    call_guest(play_40e760);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(active_mask), 0u);
    for (u32 v = 0; v < 28; v++) EXPECT_EQ(card.voice_regs[v][0x00] & 0x03, 0x03) << v;
    EXPECT_EQ(rd32(gus_voices), 14u);
    EXPECT_EQ(rt_pm_vector_get(0x0D), old_vector);
    EXPECT_EQ(g_pic_mask[0] & 0x20, 0x20);
    EXPECT_EQ(rd32(stream_fill), 0u);
}

}  // namespace
