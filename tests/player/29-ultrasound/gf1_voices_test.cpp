// The UltraSound driver's register layer and voices on the card model: card
// memory by programmed I/O, the settle delay, the mix switches, the
// volume-ramp rate byte, pan, pitch, volumes and ramps, voice start and
// stop, and channels that change over between their two voices.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace gus_test;

// Checks the driver's register layer from single card bytes up to whole notes, by calling guest
// routines and reading the list of register writes the card model records. The fixture fills the
// rate, ramp and volume tables with round values, so expected register contents can be worked out
// by hand. Tests of remembered state first reset the channel records, then clear the write list
// and repeat a call to show that nothing more is sent. In those records volume and period are
// indexed by voice, while the selector is indexed by channel, whose voices are 2c and 2c + 1.
constexpr u32 RAMP_T0 = 100;  // ramp period placed for 14 voices

class GusVoices : public UltrasoundTest {
protected:
    void SetUp() override {
        UltrasoundTest::SetUp();
        // The rate tables are indexed by the number of active voices, so just the two counts used
        // here, 14 and 32, need entries.
        wr32(GusRampPeriodTable + 4 * 14, RAMP_T0);
        wr32(GusRampPeriodTable + 4 * 32, RAMP_T0);
        wr32(GusVoiceRateTable + 4 * 14, 44100);
        wr32(GusVoiceRateTable + 4 * 32, 19293);
        for (u32 i = 0; i < 512; i++) {
            // A straight line of 8 per step makes the last entry 511 * 8 = 4088. The player's
            // table and the driver's copy are both filled, because the routines do not all read
            // the same one.
            wr32(GusVolumeTable + 4 * i, i * 8);
            wr32(gus_volume_copy + 4 * i, i * 8);
        }
    }
    void run(GuestFn fn, u32 eax, u32 edx = 0, u32 ebx = 0, u32 ecx = 0) {
        R.EAX = eax;
        R.EDX = edx;
        R.EBX = ebx;
        R.ECX = ecx;
        call_guest(fn);
    }
    // The fifth argument goes on the stack and the called routine removes it, so ESP has to return
    // to its value from before the push.
    void run_with_stack(GuestFn fn, u32 eax, u32 edx, u32 ebx, u32 ecx, u32 arg) {
        const u32 esp = R.ESP;
        push32(arg);
        run(fn, eax, edx, ebx, ecx);
        EXPECT_EQ(R.ESP, esp) << "the stack argument is removed";
    }
    static void reset_channels(u32 voices) {
        // The voice count is stored before the reset runs, and it also sets which voice numbers
        // later calls accept.
        wr32(gus_voices, voices);
        call_guest_static(play_40b200);
    }
    static void call_guest_static(GuestFn fn) {
        // Stands in for the return address that the guest function takes off the stack when it
        // returns.
        push32(0xBEEF00);
        fn();
    }
};

TEST_F(GusVoices, CardMemoryBytesGoThroughTheAddressRegisters) {
    R.IF = 1;
    // 0x12F4567 splits into 0x4567 for register 43h and 0x12F for 44h, of which the low byte 0x2F
    // is sent.
    run(play_40b3d0, 0x12F4567, 0x5A);
    EXPECT_EQ(R.IF, 1);
    EXPECT_EQ(card.dram[0xF4567], 0x5A) << "bits above 23 are dropped";
    ASSERT_EQ(card.writes.size(), 2u);
    EXPECT_EQ(card.writes[0], (RegWrite{0, 0x43, 0x4567}));
    EXPECT_EQ(card.writes[1], (RegWrite{0, 0x44, 0x2F})) << "bits 16 to 23 as one byte";

    card.dram[0x10] = 0xC3;
    R.IF = 0;
    R.EBX = 0xB0B0;
    R.ECX = 0xC0C0;
    R.EDX = 0xD0D0;
    run(play_40b430, 0x10, 0xD0D0, 0xB0B0, 0xC0C0);
    EXPECT_EQ(R.EAX, 0xC3u);
    EXPECT_EQ(R.IF, 0) << "a caller with interrupts off keeps them off";
    EXPECT_EQ(R.EDX, 0xD0D0u);

    // The block write: nothing at all for a count of 0.
    card.writes.clear();
    run(play_40b410, 0x100, 0x1000, 0);
    EXPECT_TRUE(card.writes.empty());
    // The count in EBX runs down past zero, so it ends at -1 after no bytes as well as after
    // three; callers cannot rely on EBX.
    EXPECT_EQ(R.EBX, 0xFFFFFFFFu);
    put_bytes(0x1000, {1, 2, 3});
    R.ESI = 0x5151;
    // Starting at 0x3FFFF puts the second byte in the next 256 KB bank; byte-by-byte writes need
    // no split there.
    run(play_40b410, 0x3FFFF, 0x1000, 3, 0xC0C0);
    EXPECT_EQ(card.dram[0x3FFFF], 1);
    EXPECT_EQ(card.dram[0x40000], 2);
    EXPECT_EQ(card.dram[0x40001], 3);
    EXPECT_EQ(R.EBX, 0xFFFFFFFFu);
    EXPECT_EQ(R.ECX, 0xC0C0u);
    EXPECT_EQ(R.ESI, 0x5151u);
}

TEST_F(GusVoices, SettleDelayIsSevenReads) {
    card.dram_address = 0x20;
    card.dram[0x20] = 0x77;
    R.EBX = 0xB0B0;
    R.EDX = 0xD0D0;
    call_guest(play_40b3b0);
    EXPECT_EQ(card.dram_reads, 7);
    EXPECT_EQ(R.EAX, 0x77u);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
}

TEST_F(GusVoices, MixSwitchesChangeOneBitOfTheShadow) {
    struct Case {
        GuestFn fn;
        u8 from, to;
    } cases[] = {
        {play_40bbe0, 0x4B, 0x49}, {play_40bc00, 0x49, 0x4B}, {play_40bc20, 0x4B, 0x4A},
        {play_40bc40, 0x4A, 0x4B}, {play_40bc60, 0x4B, 0x4F}, {play_40bc80, 0x4F, 0x4B},
    };
    for (const Case& c : cases) {
        // The bits above the low byte belong to the shadow only: they must survive, while the port
        // receives just the low byte.
        wr32(gus_mix_shadow, 0x1200 | c.from);
        card.other_writes.clear();
        R.EDX = 0xD0D0;
        call_guest(c.fn);
        // The second call shows that each switch sets or clears its bit and does not toggle it.
        call_guest(c.fn);
        EXPECT_EQ(R.EAX, 0x1200u | c.to);
        EXPECT_EQ(R.EDX, 0xD0D0u);
        const std::vector<std::pair<u16, u8>> twice = {{0x240, c.to}, {0x240, c.to}};
        EXPECT_EQ(card.other_writes, twice);
    }
}

// The time per unit is q = time * 1000 / |a - b|, returned in EBX. Scales 0, 1 and 2 have the
// limits T0, 8 T0 and 64 T0, and the first limit strictly above q is taken. The scale goes into
// the top two bits and the increment, one and a half limits divided by q, into the low six. For
// 500 to 0 in time 1, q is 2 and (100 + 50) / 2 = 75 = 4Bh, cut to 0Bh.
TEST_F(GusVoices, RampRatePicksTheFirstScaleAboveTheTimePerUnit) {
    struct Case {
        u32 a, b, time;
        u8 rate;
        u32 q;
    } cases[] = {
        {0, 10, 1, 0x4C, 100},     // q = T0 is not scale 0: (800 + 400) / 100 = 12
        {1000, 0, 799, 0x41, 799},  // q = 8 T0 - 1: scale 1
        {0, 10, 64, 0xC1, 6400},    // q = 64 T0: no scale fits
        {500, 0, 1, 0x0B, 2},       // scale 0, increment 75 kept to its low 6 bits
    };
    for (const Case& c : cases) {
        R.ECX = 0xC0C0;
        run(play_40b5f0, c.a, c.b, c.time, 0xC0C0);
        EXPECT_EQ(lo8(R.EAX), c.rate) << c.a << " " << c.b << " " << c.time;
        EXPECT_EQ(R.EBX, c.q);
        EXPECT_EQ(R.ECX, 0xC0C0u);
    }
}

TEST_F(GusVoices, PanPositionsFromValuesAndSpread) {
    // The position is value / 16 + 8, with the division rounding toward zero: -17 / 16 is -1 and
    // gives 7, where a right shift would give 6.
    const std::pair<i32, u8> cases[] = {{-17, 7}, {-16, 7}, {-15, 8}, {127, 15}, {-128, 0}, {112, 15}};
    for (auto [value, position] : cases) {
        card.writes.clear();
        run(play_40bb40, 3, (u32)value);
        ASSERT_EQ(card.writes.size(), 1u);
        EXPECT_EQ(card.writes[0], (RegWrite{3, 0x0C, position})) << value;
    }
    // One side gets the spread and the other its negative: 112 gives 7 + 8 = 15 and -7 + 8 = 1. A
    // spread of 200 is held to the ends, 0 and 15.
    for (auto [spread, left, right] : {std::tuple{0, 8, 8}, std::tuple{112, 1, 15}, std::tuple{200, 0, 15}}) {
        card.writes.clear();
        R.EBX = 0xB0B0;
        run(play_40c520, (u32)spread, 0xD0D0, 0xB0B0, 0xC0C0);
        EXPECT_EQ(R.EBX, 0xB0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0u);
        ASSERT_EQ(card.writes.size(), 14u);
        for (const RegWrite& w : card.writes) {
            const u32 channel = w.voice / 2;
            // Channels 1, 2, 5 and 6 take the right position and 0, 3 and 4 the left. Both voices
            // of a channel match, so a change-over does not move the sound.
            const bool second_group = channel % 4 == 1 || channel % 4 == 2;
            EXPECT_EQ(w.value, second_group ? right : left) << spread << " voice " << (int)w.voice;
        }
    }
}

TEST_F(GusVoices, PeriodsBecomeFrequenciesOnlyWhenTheyChange) {
    // This routine takes a rate: (4182 * 512 + 22050) / 44100 is 49, doubled to 98. The 22050 is
    // half the divisor and rounds to nearest.
    run(play_40bb90, 2, 4182);
    EXPECT_EQ(card.writes.back(), (RegWrite{2, 0x01, 98}));

    reset_channels(14);
    // A stored period other than the one to come is needed, or the call would be skipped as no
    // change.
    wr32(GusChannelTable + GusChannel_size * 3 + GusChannel_period, 200);
    card.writes.clear();
    // A period of 50 is raised to 113 before it is compared and stored, so asking for 113
    // afterwards writes nothing.
    run(play_40c270, 3, 50);
    ASSERT_EQ(card.writes.size(), 1u);
    EXPECT_EQ(card.writes[0], (RegWrite{3, 0x01, (u16)(((31681u << 9) + 22050) / 44100 * 2)}));
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 3 + GusChannel_period), 113u);
    run(play_40c270, 3, 113);
    run(play_40c270, 4, 113);  // still as the reset left it
    run(play_40c270, 14, 300);  // no such voice
    EXPECT_EQ(card.writes.size(), 1u);
}

TEST_F(GusVoices, RampsSetLimitsDirectionAndStartVolume) {
    card.voice_regs[5][0x0D] = 0x04;  // the voice is in rollover
    // Volume goes from 4000 down to 100. The limits are stored low to high whatever the direction,
    // as 100 >> 4 = 6 and 4000 >> 4 = 250. The rate comes from q = 10 * 1000 / 3900 = 2, which
    // gives 0Bh as in the rate test.
    run_with_stack(play_40b6d0, 5, 4000, 100, 10, 0xFF);
    EXPECT_EQ(card.writes_of(0x07).back().value, 6);
    EXPECT_EQ(card.writes_of(0x08).back().value, 250);
    EXPECT_EQ(card.writes_of(0x06).back().value, 0x0B);
    EXPECT_EQ(card.writes_of(0x09).back().value, 4000 << 4);
    const auto control = card.writes_of(0x0D);
    ASSERT_EQ(control.size(), 2u) << "written twice around the settle delay";
    EXPECT_EQ(control[0].value, 0x40 | 0x38 | 0x04) << "mode cut to 78h, down, rollover kept";

    card.writes.clear();
    // Equal start and target need no ramp, so the card is left alone.
    run_with_stack(play_40b6d0, 5, 4095, 4095, 10, 0);
    EXPECT_TRUE(card.writes.empty());
    // The start of 0 is raised to 4 in limit units, while the target stays 30 >> 4 = 1.
    run_with_stack(play_40b6d0, 5, 0, 30, 10, 0);
    EXPECT_EQ(card.writes_of(0x07).back().value, 4);
    EXPECT_EQ(card.writes_of(0x08).back().value, 1);
    EXPECT_EQ(card.writes_of(0x0D).back().value & 0x40, 0);
}

TEST_F(GusVoices, RememberedVolumesSkipTheCard) {
    reset_channels(14);
    // The ramp begins at the volume read back from the card, not at the remembered one.
    card.voice_regs[2][0x09] = 800 << 4;
    // 70 is cut to 64, the top channel volume, before it is stored; the repeat with 64 therefore
    // counts as no change.
    run(play_40c2e0, 2, 70);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 2 + GusChannel_volume), 64u);
    EXPECT_EQ(card.writes_of(0x08).back().value, 4032 >> 4) << "ramps up to entry 511, held below 4032";
    EXPECT_EQ(card.writes_of(0x07).back().value, 800 >> 4);
    card.writes.clear();
    run(play_40c2e0, 2, 64);
    run(play_40c2e0, 14, 10);
    EXPECT_TRUE(card.writes.empty());

    // The direct set reads the player's table, clamped both ways.
    run(play_40b2d0, 1, 600);
    EXPECT_EQ(card.writes.back(), (RegWrite{1, 0x09, (u16)((511 * 8) << 4)}));
    run(play_40b2d0, 1, (u32)-3);
    EXPECT_EQ(card.writes.back(), (RegWrite{1, 0x09, 0}));
}

TEST_F(GusVoices, VoicesAboveSixteenKeepTheirValuesApartFromTheVolumeCopy) {
    reset_channels(32);
    // All 512 entries of 4 bytes are compared, so storing values for voices 20 and 31 must not
    // touch the copy at all.
    const std::vector<u8> copy = get_bytes(gus_volume_copy, 2048);
    run(play_40c2e0, 20, 32);
    run(play_40c270, 31, 400);
    EXPECT_EQ(get_bytes(gus_volume_copy, 2048), copy);
    // The same values again write nothing, which shows that they were remembered for these voices
    // too.
    card.writes.clear();
    run(play_40c2e0, 20, 32);
    run(play_40c270, 31, 400);
    EXPECT_TRUE(card.writes.empty());
    run(play_40c2e0, 21, 0);  // voice 21 starts at 0 like a reset record
    EXPECT_TRUE(card.writes.empty());
}

TEST_F(GusVoices, StartAndStopProgramTheVoice) {
    // In the voice control 2Bh loses the interrupt bit 20h and keeps 08h and the stop bits 03h. In
    // the ramp control 07h loses only the rollover bit 04h.
    card.voice_regs[7][0x00] = 0x2B;
    card.voice_regs[7][0x0D] = 0x07;
    run(play_40c010, 7);
    EXPECT_EQ(card.writes_of(0x0D).back().value, 0x03);
    EXPECT_EQ(card.writes_of(0x00).back().value, 0x0B) << "stopped, wave interrupt off, loop kept";

    card.writes.clear();
    // The loop start 0x2000 lies above the end 0x1000, so the two are exchanged and direction bit
    // 40h is added. Bit 0 of the mode 29h asks for rollover and becomes 04h in register 0Dh,
    // leaving 28h | 40h = 68h for register 00h. That register is written last, so the voice starts
    // only once its addresses are in place.
    run_with_stack(play_40c0d0, 7, 0x1200, 0x2000, 0x1000, 0x29);
    const std::vector<RegWrite> expect = {
        {7, 0x0D, 0x03 | 0x04}, {7, 0x0D, 0x03 | 0x04}, {7, 0x0B, (u16)(0x1200 << 9)}, {7, 0x0A, 0x1200 >> 7},
        {7, 0x02, 0x1000 >> 7}, {7, 0x03, 0},  {7, 0x04, 0x2000 >> 7}, {7, 0x05, 0},
        {7, 0x00, 0x68},
    };
    EXPECT_EQ(card.writes, expect) << "swapped, backwards, rollover in the ramp control only";

    card.writes.clear();
    // Mode bit 04h selects 16-bit data, so each address is halved within its bank: 0x40021 becomes
    // 0x40010 and 0x40103 becomes 0x40081.
    run_with_stack(play_40c0d0, 7, 0x40021, 0x40000, 0x40103, 0x04);
    EXPECT_EQ(card.writes_of(0x0A).back().value, 0x40010 >> 7) << "16-bit form";
    EXPECT_EQ(card.writes_of(0x05).back().value, (u16)(0x40081 << 9));
}

TEST_F(GusVoices, NotesChangeOverBetweenTheChannelsVoices) {
    reset_channels(14);
    // Sample numbers start at 1 because 0 means silence, so number 5 is entry 4.
    const u32 entry = GusSampleTable + GusSampleEntry_size * 4;  // sample number 5
    wr32(entry + GusSampleEntry_dram_start, 0x1000);
    wr32(entry + GusSampleEntry_dram_loop, 0x1100);
    wr32(entry + GusSampleEntry_dram_end, 0x1400);
    wr32(entry + GusSampleEntry_flags, 0x08);
    wr32(GusChannelTable + GusChannel_size * 4 + GusChannel_volume, 30);  // voice 4 sounds

    // Channel 2 owns voices 4 and 5. Its selector is 0 after the reset, so the new note goes to
    // voice 5 and the selector becomes 1. The start would be 0x1000 + 0x900 = 0x1900, past the end
    // at 0x1400, and is held there.
    run_with_stack(play_40c3d0, 2, 5, 0x900, 40, 428);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 2 + GusChannel_pair_select), 1u);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 5 + GusChannel_volume), 40u);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 5 + GusChannel_period), 428u);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 4 + GusChannel_volume), 0u) << "the old voice fades";
    const auto current = card.writes_of(0x0A);
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back(), (RegWrite{5, 0x0A, 0x1400 >> 7})) << "an offset past the end starts at the end";
    EXPECT_EQ(card.writes_of(0x00).back(), (RegWrite{5, 0x00, 0x08}));

    // Sample 0 silences the channel and still changes over.
    run_with_stack(play_40c3d0, 2, 0, 0, 40, 428);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 2 + GusChannel_pair_select), 0u);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 5 + GusChannel_volume), 0u);

    card.writes.clear();
    // Sample 385 is past the 384 entries and channel 7 past the seven channels of 14 voices. Both
    // are refused before the change-over, so the selector stays as it was.
    run_with_stack(play_40c3d0, 2, 385, 0, 40, 428);
    run_with_stack(play_40c3d0, 7, 5, 0, 40, 428);
    EXPECT_TRUE(card.writes.empty());
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 2 + GusChannel_pair_select), 0u);
}

}  // namespace
