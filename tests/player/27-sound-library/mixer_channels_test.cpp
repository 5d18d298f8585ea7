// The mixer's channel sets: pitch from Amiga periods, channel resets, the
// volume tables against an independent single-precision model, the idle
// buffer and the DAC colour setter.
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

class MixerChannelsTest : public SoundLibraryTest {
protected:
    // Channel records follow the set's header back to back. The index is not checked, so a test
    // can also reach the record just past the count.
    static u32 channel(u32 set, u32 c) { return set + MixerChannelSet_channels + MixerChannel_size * c; }
};

// The step holds source bytes per output byte with 15 fraction bits: ((3579968 / period) << 15) /
// rate, both divisions truncating. Period 428 at 22000 Hz gives 8364, then 8364 << 15 over 22000
// gives 12457. The period is first clamped to 113..856 as a signed number, so 0xFFFFFFFF and
// 0x80000000 take the low bound and 0x7FFFFFFF the high one.
TEST_F(MixerChannelsTest, StepFromPeriodWithClamping) {
    struct Case {
        u32 period, rate, step;
    } cases[] = {
        {428, 22000, 12457},   {113, 8000, 129765},       {112, 8000, 129765}, {0, 8000, 129765},
        {0xFFFFFFFF, 8000, 129765}, {0x80000000, 8000, 129765}, {856, 22000, 6228},  {857, 22000, 6228},
        {0x7FFFFFFF, 22000, 6228},
    };
    for (const Case& c : cases) {
        wr32(sb_mixer + MixerChannelSet_channel_count, 4);
        wr32(sb_mixer + MixerChannelSet_rate, c.rate);
        // Neighbouring cases expect equal steps, so a value left from the case before would hide a
        // call that wrote nothing.
        wr32(channel(sb_mixer, 2) + MixerChannel_step, 0);
        R.EAX = sb_mixer;
        R.EDX = 2;
        R.EBX = c.period;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(play_40a630);
        EXPECT_EQ(rd32(channel(sb_mixer, 2) + MixerChannel_step), c.step) << std::hex << c.period;
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
}

TEST_F(MixerChannelsTest, PitchOfSbMixerChannelAndOutOfRangeChannels) {
    wr32(sb_mixer + MixerChannelSet_channel_count, 4);
    wr32(sb_mixer + MixerChannelSet_rate, 22000);
    R.EAX = 3;
    R.EDX = 428;
    R.EBX = 0xB0B0B0B0;
    call_guest(play_40a0e0);
    EXPECT_EQ(rd32(channel(sb_mixer, 3) + MixerChannel_step), 12457u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);

    // Channel = count and negative channels change nothing.
    for (u32 c : {4u, 0xFFFFFFFFu}) {
        // Record 4 is where an unchecked write for channel 4 would land, so the planted 77 shows
        // whether the index was tested against the count.
        wr32(channel(sb_mixer, 4) + MixerChannel_step, 77);
        R.EAX = c;
        R.EDX = 428;
        call_guest(play_40a0e0);
        EXPECT_EQ(rd32(channel(sb_mixer, 4) + MixerChannel_step), 77u);
    }
}

TEST_F(MixerChannelsTest, ResetParksEveryChannelOfTheCountOnTheIdleByte) {
    wr32(gus_mixer + MixerChannelSet_channel_count, 3);
    wr32(gus_mixer + MixerChannelSet_tick_countdown, 999);
    // Four records are filled for a count of three, so the last one reveals a reset that runs too
    // far.
    for (u32 c = 0; c < 4; c++) guest_fill(channel(gus_mixer, c), 0x5A, MixerChannel_size);
    R.EAX = gus_mixer;
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_40a600);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_tick_countdown), 0u);
    for (u32 c = 0; c < 3; c++) {
        const u32 ch = channel(gus_mixer, c);
        EXPECT_EQ(rd16(ch), 0);                 // volume and segment
        EXPECT_EQ(rd16(ch + 2), 0x5A5A);        // the two bytes the mixer leaves
        EXPECT_EQ(rd32(ch + MixerChannel_position), 0u);
        EXPECT_EQ(rd32(ch + MixerChannel_step), 0u);
        // Both segments cover the single byte 425898h, the end being exclusive. With position and
        // step 0 a parked channel reads that byte again and again, whichever segment it is in.
        EXPECT_EQ(rd32(ch + MixerChannel_seg_start), 0x425898u);
        EXPECT_EQ(rd32(ch + MixerChannel_seg_start + 4), 0x425898u);
        EXPECT_EQ(rd32(ch + MixerChannel_seg_end), 0x425899u);
        EXPECT_EQ(rd32(ch + MixerChannel_seg_end + 4), 0x425899u);
    }
    EXPECT_EQ(rd32(channel(gus_mixer, 3)), 0x5A5A5A5Au);  // beyond the count
}

TEST_F(MixerChannelsTest, VolumeTablesMatchTheModelForEveryChannelCount) {
    // The exponent's bit pattern as the build pushes it.
    const double y = (double)0.6f;
    u64 bits;
    std::memcpy(&bits, &y, 8);
    EXPECT_EQ(bits, 0x3FE3333340000000ull);

    constexpr u32 TABLE = 0x180000;
    for (int n = 1; n <= 16; n++) {
        // The table has 33 rows of 256 bytes, one row per level 0..32 and one column per sample
        // byte, which makes 8448. The byte after it is a guard against writing too far.
        guest_fill(TABLE, 0xEE, 8448 + 1);
        R.EAX = TABLE;
        R.EDX = (u32)n;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EBP = 0xBBBBBBBB;
        call_guest(play_40a880);
        EXPECT_EQ(get_bytes(TABLE, 8448), model_volume_table(n)) << "n = " << n;
        EXPECT_EQ(rd8(TABLE + 8448), 0xEE);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.ESP, kStackTop);
        EXPECT_EQ(R.TOP, 0u);  // the x87 stack is left as it was
    }
    // With these constants the full-level row for one channel is s + 128,
    // row 0 is constant, and the four-channel row is divided by 4.
    R.EAX = TABLE;
    R.EDX = 1;
    call_guest(play_40a880);
    EXPECT_EQ(rd8(TABLE + 32 * 256 + 0x80), 0);      // -128
    EXPECT_EQ(rd8(TABLE + 32 * 256 + 0x7F), 255);    // 127
    for (u32 i = 0; i < 256; i++) EXPECT_EQ(rd8(TABLE + i), 128);
    R.EDX = 4;
    R.EAX = TABLE;
    call_guest(play_40a880);
    // The division truncates 63.75 to 63. Four channels at their peak then add up to 252, which
    // still fits the output byte.
    EXPECT_EQ(rd8(TABLE + 32 * 256 + 0x7F), 63);     // 255 / 4
    EXPECT_EQ(rd8(TABLE + 32 * 256 + 0x80), 0);
}

TEST_F(MixerChannelsTest, IdleBufferAndDacColour) {
    wr8(mixer_idle_buffer + 1024, 0x11);
    R.EDX = 0xD0D0D0D0;
    call_guest(play_40a950);
    EXPECT_EQ(R.EAX, 1024u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(get_bytes(mixer_idle_buffer, 1024), std::vector<u8>(1024, 0x80));
    EXPECT_EQ(rd8(mixer_idle_buffer + 1024), 0x11);

    R.EAX = 0;
    R.EDX = 63;
    R.EBX = 62;
    R.ECX = 0x101;  // only the low byte goes out
    call_guest(play_40a570);
    // The order matters: port 3C8h selects the colour entry, and the three writes to 3C9h that
    // follow are its red, green and blue.
    EXPECT_EQ(ports(), (std::vector<PortEvent>{out_ev(0x3C8, 0), out_ev(0x3C9, 63), out_ev(0x3C9, 62),
                                               out_ev(0x3C9, 1)}));
}

}  // namespace
}  // namespace sound_test
