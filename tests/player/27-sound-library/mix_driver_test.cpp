// The mix driver: chunking at refill points (the worked example made
// visible through a channel that restarts at every chunk), refill calls,
// channel advance with loop wrapping, and the adapters' start and stop.
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

constexpr u32 TABLE = 0x180000;  // volume table placed by the tests
constexpr u32 SAMPLE = 0x1A0000;

class MixDriverTest : public SoundLibraryTest {
protected:
    static inline std::vector<i32> refill_countdowns;
    static inline u32 refill_result = 1310;

    void SetUp() override {
        SoundLibraryTest::SetUp();
        refill_countdowns.clear();
        refill_result = 1310;
        use_player_table({{REFILL, [] {
                               EXPECT_EQ(R.EAX, sb_mixer);
                               refill_countdowns.push_back((i32)R.EBX);
                               R.EAX = refill_result;
                               RET();
                           }}});
        // Row 0 of the table maps every byte to itself.
        for (u32 i = 0; i < 256; i++) wr8(TABLE + i, (u8)i);
    }

    static u32 channel(u32 c) { return sb_mixer + MixerChannelSet_channels + MixerChannel_size * c; }

    void set_channel(u32 c, u8 volume, u32 start0, u32 end0, u32 start1, u32 end1, u32 step, u32 pos = 0,
                     u8 segment = 0) {
        const u32 ch = channel(c);
        wr8(ch + MixerChannel_volume, volume);
        wr8(ch + MixerChannel_segment, segment);
        wr32(ch + MixerChannel_position, pos);
        wr32(ch + MixerChannel_step, step);
        wr32(ch + MixerChannel_seg_start, start0);
        wr32(ch + MixerChannel_seg_end, end0);
        wr32(ch + MixerChannel_seg_start + 4, start1);
        wr32(ch + MixerChannel_seg_end + 4, end1);
    }

    void mix(u32 length, u32 callback) {
        push32(TABLE);
        R.EAX = sb_mixer;
        R.EDX = OUT;
        R.EBX = length;
        R.ECX = callback;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        call_guest(play_40a9e0);
        EXPECT_EQ(R.ESP, kStackTop);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
};

TEST_F(MixDriverTest, WorkedExampleChunksEndAtTheRefillPoints) {
    // A one-byte loop over a ramp at one byte per output: within a chunk the
    // channel reads on past the loop end, at every chunk end it wraps back,
    // so the output shows each chunk as a ramp from 0.
    for (u32 i = 0; i < 1024; i++) wr8(SAMPLE + i, (u8)i);
    wr32(sb_mixer + MixerChannelSet_channel_count, 1);
    wr32(sb_mixer + MixerChannelSet_rate, 22000);
    wr32(sb_mixer + MixerChannelSet_tick_countdown, 0);
    set_channel(0, 0, SAMPLE, SAMPLE + 1, SAMPLE, SAMPLE + 1, 32768);
    for (u32 callback : {0u, REFILL}) {
        wr32(sb_mixer + MixerChannelSet_tick_countdown, 0);
        wr32(channel(0) + MixerChannel_position, 0);
        mix(1000, callback);
        std::vector<u8> want;
        for (u32 chunk : {439, 1, 1, 439, 1, 119})
            for (u32 k = 0; k < chunk; k++) want.push_back((u8)k);
        EXPECT_EQ(get_bytes(OUT, 1000), want);
        EXPECT_EQ((i32)rd32(sb_mixer + MixerChannelSet_tick_countdown), 956);
    }
    // The callback ran before chunks 1, 4 and 6, with the countdown then.
    EXPECT_EQ(refill_countdowns, (std::vector<i32>{0, -1, 0}));

    // Split into the same chunks, the countdown passes 3, 1, -1, 2, 0, 956.
    wr32(sb_mixer + MixerChannelSet_tick_countdown, 0);
    std::vector<i32> left;
    for (u32 chunk : {439, 1, 1, 439, 1, 119}) {
        mix(chunk, 0);
        left.push_back((i32)rd32(sb_mixer + MixerChannelSet_tick_countdown));
    }
    EXPECT_EQ(left, (std::vector<i32>{3, 1, -1, 2, 0, 956}));
}

TEST_F(MixDriverTest, NothingForLengthZeroAndNoChannelsStillCountsDown) {
    wr32(sb_mixer + MixerChannelSet_channel_count, 0);
    wr32(sb_mixer + MixerChannelSet_rate, 22000);
    wr32(sb_mixer + MixerChannelSet_tick_countdown, 0);
    guest_fill(OUT, 0x5C, 100);
    mix(0, REFILL);
    EXPECT_TRUE(refill_countdowns.empty());
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_tick_countdown), 0u);

    mix(100, REFILL);
    EXPECT_EQ(refill_countdowns, std::vector<i32>{0});
    EXPECT_EQ(get_bytes(OUT, 100), std::vector<u8>(100, 0x5C));
    EXPECT_EQ((i32)rd32(sb_mixer + MixerChannelSet_tick_countdown), 1310 - (100 << 16) / 22000);
}

TEST_F(MixDriverTest, ChannelsAddTheirTableValuesModulo256) {
    // Two channels at volumes 64 and 65 (the same row 32) over two samples.
    for (u32 i = 0; i < 256; i++) wr8(TABLE + 32 * 256 + i, (u8)(i * 3));
    for (u32 i = 0; i < 1200; i++) {
        wr8(SAMPLE + i, (u8)(i * 7));
        wr8(SAMPLE + 0x1000 + i, (u8)(i * 11 + 5));
    }
    wr32(sb_mixer + MixerChannelSet_channel_count, 2);
    wr32(sb_mixer + MixerChannelSet_rate, 8000);
    wr32(sb_mixer + MixerChannelSet_tick_countdown, 0);
    set_channel(0, 64, SAMPLE, SAMPLE + 1000, SAMPLE, SAMPLE + 1000, 32768);
    set_channel(1, 65, SAMPLE + 0x1000, SAMPLE + 0x1000 + 1000, SAMPLE + 0x1000, SAMPLE + 0x1000 + 1000, 32768);
    mix(300, 0);
    for (u32 k = 0; k < 300; k++)
        ASSERT_EQ(rd8(OUT + k), (u8)((u8)(k * 7) * 3 + (u8)(k * 11 + 5) * 3)) << k;
}

TEST_F(MixDriverTest, AdvanceWrapsIntoTheLoopWithTheFractionKept) {
    constexpr u32 S = 0x1A0000;
    struct Case {
        const char* what;
        u8 segment;
        u32 pos, step, n;
        u8 segment_after;
        u32 pos_after;
    } cases[] = {
        // Segment 0 is [S, S+100), the loop [S+40, S+60).
        {"inside", 0, 10 << 15, 32768, 50, 0, 60 << 15},
        {"ends exactly at the end", 0, (90u << 15) | 0x1234, 32768, 10, 1, 0x1234},
        {"past the end", 0, (90u << 15) | 0x10, 65536, 20, 1, (10u << 15) | 0x10},
        {"loop wraps modulo its length", 1, 5 << 15, 32768, 15 + 20 * 3 + 7, 1, 7u << 15},
        {"step 0 never moves", 0, 99u << 15, 0, 1000, 0, 99u << 15},
    };
    for (const Case& c : cases) {
        set_channel(0, 0, S, S + 100, S + 40, S + 60, c.step, c.pos, c.segment);
        R.EAX = channel(0);
        R.EDX = c.n;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(play_40a970);
        EXPECT_EQ(rd8(channel(0) + MixerChannel_segment), c.segment_after) << c.what;
        EXPECT_EQ(rd32(channel(0) + MixerChannel_position), c.pos_after) << c.what;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
    // A one-byte idle segment at step 0 stays on its byte.
    set_channel(0, 0, mixer_idle_buffer, mixer_idle_buffer + 1, mixer_idle_buffer, mixer_idle_buffer + 1, 0, 0x7FFF);
    R.EAX = channel(0);
    R.EDX = 500;
    call_guest(play_40a970);
    EXPECT_EQ(rd8(channel(0) + MixerChannel_segment), 0);
    EXPECT_EQ(rd32(channel(0) + MixerChannel_position), 0x7FFFu);
}

TEST_F(MixDriverTest, AdapterStartBuildsTheTableAndRegistersTheFill) {
    wr32(sb_mixer + MixerChannelSet_tick_countdown, 55);
    R.EAX = 4;
    R.EDX = 22000;
    call_guest(play_40a180);
    EXPECT_EQ(R.EAX, 0x40A160u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_channel_count), 4u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_rate), 22000u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_tick_countdown), 0u);
    // The table in conventional memory.
    const u32 table = rd32(sb_mixer + MixerChannelSet_volume_table);
    EXPECT_NE(table, 0u);
    EXPECT_LE(table + 8448, 0xA0000u);
    EXPECT_EQ(rd8(table + 32 * 256 + 0x7F), 63);  // built for four channels
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);

    // A second start keeps the table, rebuilds it for the new count and
    // registers the fill again.
    wr32(SB_FILL_CALLBACK, 0);
    R.EAX = 1;
    R.EDX = 8000;
    call_guest(play_40a180);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_volume_table), table);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);
    EXPECT_EQ(rd8(table + 32 * 256 + 0x7F), 255);

    // The stops take the fill routines back.
    call_guest(play_40a1d0);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0u);
    wr32(stream_fill, 0x40A040);
    call_guest(play_40a0b0);
    EXPECT_EQ(rd32(stream_fill), 0u);
}

TEST_F(MixDriverTest, AdapterStartWithoutMemoryRegistersNothing) {
    // Conventional memory all taken.
    u16 largest = 0;
    dpmi_dos_alloc(0xFFFF, &largest);
    ASSERT_NE(dpmi_dos_alloc(largest, &largest), 0);
    R.EAX = 8;
    R.EDX = 16000;
    call_guest(play_40a060);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_volume_table), 0u);
    EXPECT_EQ(rd32(stream_fill), 0u);

    dpmi_init();
    R.EAX = 8;
    R.EDX = 16000;
    call_guest(play_40a060);
    EXPECT_EQ(R.EAX, 0x40A040u);
    EXPECT_NE(rd32(gus_mixer + MixerChannelSet_volume_table), 0u);
    EXPECT_EQ(rd32(stream_fill), 0x40A040u);
}

}  // namespace
}  // namespace sound_test
