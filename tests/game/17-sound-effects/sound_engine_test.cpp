// The sound-effects engine: channel arithmetic, the volume table, the play
// call's rules and the placement of the DMA buffer.
#include "sound_effects_fixture.h"

#include "pc/dpmi/dpmi.h"

using namespace mxls;

namespace {

constexpr u32 kBank = 0x500000;  // a bank slot the tests fill themselves

// A bank whose sample i runs from offset 16 i to 16 i + 8 + i.
void put_bank(u32 at) {
    // Sample i is 8 + i bytes long, so a wrong index shows in the end address as well as in the
    // start: sample 3 runs from 48 to 59. From sample 9 on the ranges overlap, which does no harm
    // because the tests compare addresses and never read sample data.
    for (u32 i = 0; i < 256; i++) {
        wr32(at + SampleBank_start + 4 * i, 16 * i);
        wr32(at + SampleBank_end + 4 * i, 16 * i + 8 + i);
    }
}

}  // namespace

TEST_F(SoundEffectsTest, StepFollowsTheOutputRate) {
    // The step is a 16.16 ratio of frequency to output rate: 15360 * 65536 / 15151 = 66440,
    // slightly more than one input byte per output frame.
    wr32(output_rate, 15151);
    R.EAX = 2;
    R.EDX = 15360;
    call_guest(mxls_42ac38);
    EXPECT_EQ(ch(step, 2), 66440u);  // 10388h
    EXPECT_EQ(ch(frequency, 2), 15360u);

    // A negative frequency keeps the stored one; without a rate the step is
    // left as it is rather than divided by zero.
    wr32(output_rate, 7575);
    R.EAX = 2;
    R.EDX = 0xFFFFFFFF;
    call_guest(mxls_42ac38);
    // 15360 * 65536 / 7575 is about 132888.8, so this also pins down that the division truncates.
    EXPECT_EQ(ch(step, 2), 132888u);
    wr32(output_rate, 0);
    R.EAX = 2;
    R.EDX = 1000;
    call_guest(mxls_42ac38);
    EXPECT_EQ(ch(step, 2), 132888u);
    EXPECT_EQ(ch(frequency, 2), 1000u);
}

TEST_F(SoundEffectsTest, VolumeAndPanSplitIntoLeftAndRight) {
    // Left is volume * pan / 256 rounded down, and right is what remains of the volume, so the two
    // add up to 255 here. Pan 127 gives 255 * 127 / 256 = 126 and 255 - 126 = 129; scaling the
    // right side separately would give 128.
    struct Case { u32 pan; u32 left, right; } cases[] = {{127, 126, 129}, {128, 127, 128}, {255, 254, 1}, {0, 0, 255}};
    for (const Case& k : cases) {
        R.EAX = 5;
        R.EDX = k.pan;
        call_guest(mxls_42aceb);
        // Marked after the pan call, so the register check covers the volume call alone.
        mark_distinct_registers();
        R.EAX = 5;
        R.EDX = 255;
        call_guest(mxls_42ac88);
        EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "ESI", "EDI", "EBP"}));
        EXPECT_EQ(R.EAX, 5u);
        EXPECT_EQ(ch(left_volume, 5), k.left) << "pan " << k.pan;
        EXPECT_EQ(ch(right_volume, 5), k.right) << "pan " << k.pan;
    }
    // Negative keeps the stored value, a negative stored value becomes 0,
    // 256 and more become 255.
    R.EAX = 5;
    R.EDX = 0xFFFFFFFF;
    call_guest(mxls_42ac88);
    EXPECT_EQ(ch(volume, 5), 255u);
    // Offset 20 is channel 5. The negative value is written straight into memory because the call
    // itself takes a negative argument as "keep the stored one".
    wr32(volume + 20, 0xFFFFFFF0);
    R.EAX = 5;
    R.EDX = 0xFFFFFFFF;
    call_guest(mxls_42ac88);
    EXPECT_EQ(ch(volume, 5), 0u);
    R.EAX = 5;
    R.EDX = 300;
    call_guest(mxls_42aceb);
    EXPECT_EQ(ch(pan, 5), 255u);
}

TEST_F(SoundEffectsTest, VolumeTableForMonoAndStereo) {
    call_guest(mxls_42ab64);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 255 + 0x7F)), 8096);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 255 + 0x80)), -8160);
    // -1 * 255 * 200 / 800 is -63.75, and the table holds -63: the division truncates towards
    // zero, where an arithmetic shift would give -64.
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 255 + 0xFF)), -63);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 4 + 0xFF)), -1);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 1 + 0x01)), 0);
    // Steps of 51 and 17 both divide 255, so the sample includes the first and last volume and
    // byte value.
    for (int v = 0; v < 256; v += 51)
        for (int b = 0; b < 256; b += 17)
            ASSERT_EQ((i16)rd16(volume_table + 2 * (256 * v + b)), sfx::table_entry(v, b, 200)) << v << " " << b;
    // The flag doubles the factor from 200 to 400, and the table must be rebuilt to take it up:
    // 127 * 255 * 400 / 800 = 16192.
    wr32(sb_dsp4, 1);
    call_guest(mxls_42ab64);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 255 + 0x7F)), 16192);
    EXPECT_EQ((i16)rd16(volume_table + 2 * (256 * 255 + 0x80)), -16320);
}

class PlaySampleTest : public SoundEffectsTest {
protected:
    // Stands in for the start-up: the play call needs only the card flag, the two rates and the
    // four bank pointers, so no DMA or interrupt is set up.
    void SetUp() override {
        SoundEffectsTest::SetUp();
        wr32(sb_present, 1);
        wr32(output_rate, 15151);
        wr32(bank_sample_rate, 15360);
        for (u32 s = 0; s < 4; s++) {
            wr32(bank_buffer + 4 * s, kBank + s * SampleBank_slot_size);
            put_bank(kBank + s * SampleBank_slot_size);
        }
    }
    void play(u32 id, u32 pan_value, u32 vol, u32 unit) {
        mark_distinct_registers();
        R.EAX = id;
        R.EDX = pan_value;
        R.EBX = vol;
        R.ECX = unit;
        call_guest(mxls_42b472);
        // EAX, EBX, ECX and EDX carry the arguments and are left out of the check.
        EXPECT_TRUE(kept({"ESP", "ESI", "EDI", "EBP"}));
    }
};

TEST_F(PlaySampleTest, StartsTheSampleOnTheNextChannel) {
    // The counter holds the channel used last: the call advances it first, then plays on the new
    // one, so 6 leads to channel 7.
    wr32(next_channel, 6);
    play(3, 200, 255, 13);  // unit 13: team slot 3
    u32 bank = kBank + 3 * SampleBank_slot_size;
    EXPECT_EQ(rd32(next_channel), 7u);
    EXPECT_EQ(rd32(current_bank), bank);
    EXPECT_EQ(ch(position, 7), bank + 0x800 + 48);
    // The end is exclusive and, like the start, counts from the data after the 800h bytes of
    // offset tables: 48 + 8 + 3 = 59.
    EXPECT_EQ(ch(end, 7), bank + 0x800 + 48 + 11);
    EXPECT_EQ(ch(loop_start, 7), 0u);
    EXPECT_EQ(ch(fraction, 7), 0u);
    EXPECT_EQ(ch(frequency, 7), 15360u);
    EXPECT_EQ(ch(step, 7), 66440u);
    EXPECT_EQ(ch(volume, 7), 255u);
    EXPECT_EQ(ch(pan, 7), 200u);
    EXPECT_EQ(ch(left_volume, 7), 199u);

    play(0, 0, 255, 0xFFFFFFFF);  // unit -1: slot 0
    // Channel 7 is followed by channel 0.
    EXPECT_EQ(rd32(next_channel), 0u);
    EXPECT_EQ(ch(position, 0), kBank + 0x800);
}

TEST_F(PlaySampleTest, EffectsVolumeScalesAndTheNinthCallReusesTheFirstChannel) {
    // The effects volume counts in tenths: 255 * 5 / 10 = 127. The case with 300 shows the result
    // held to 255.
    struct Case { u32 vol, effects, expected; } cases[] = {{255, 5, 127}, {255, 0, 0}, {300, 10, 255}, {255, 10, 255}};
    for (const Case& k : cases) {
        wr32(effects_volume, k.effects);
        play(1, 127, k.vol, 0);
        EXPECT_EQ(ch(volume, rd32(next_channel)), k.expected) << k.vol << " x " << k.effects;
        EXPECT_NE(ch(position, rd32(next_channel)), 0u);  // occupies its channel even when silent
    }
    wr32(next_channel, 0);
    // From 0 the nine calls take channels 1 to 7, then 0, then 1 again.
    for (u32 i = 1; i <= 9; i++) play(i, 127, 255, 0);
    EXPECT_EQ(rd32(next_channel), 1u);
    EXPECT_EQ(ch(position, 1), kBank + 0x800 + 16 * 9);  // the ninth sample cut the first off
}

TEST_F(PlaySampleTest, MenuDemoAndNoCard) {
    wr32(menu_active, 1);
    wr32(next_channel, 2);
    // Refused samples do not use up a turn. 60, 62 and 25 are the direct neighbours of the two ids
    // accepted below.
    for (u32 id : {60u, 62u, 25u, 0u}) play(id, 127, 255, 0);
    EXPECT_EQ(rd32(next_channel), 2u);
    play(61, 127, 255, 0);
    play(26, 127, 255, 0);
    EXPECT_EQ(rd32(next_channel), 4u);
    EXPECT_EQ(ch(position, 4), kBank + 0x800 + 16 * 26);

    wr32(menu_active, 0);
    wr32(demo_mode, 1);
    play(26, 127, 255, 0);
    EXPECT_EQ(rd32(next_channel), 4u);

    // Without a card the bank slots hold nothing: the turn is counted, no
    // channel starts.
    wr32(demo_mode, 0);
    wr32(sb_present, 0);
    play(5, 127, 255, 0);
    EXPECT_EQ(rd32(next_channel), 5u);
    EXPECT_EQ(ch(position, 5), 0u);
}

TEST_F(SoundEffectsTest, DmaBufferStaysInOne64KPage) {
    // The halves start 4000h apart. With 8000h bytes in all, a buffer at 23450h ends at 2B450h,
    // inside its page, but one at 29000h would run to 31000h, so it moves up to 30000h. The 8237
    // does not carry its address into the page register, so a buffer across the boundary would
    // wrap.
    struct Case { u32 block, buffer; } cases[] = {{0x23450, 0x23450}, {0x29000, 0x30000}};
    for (const Case& k : cases) {
        // The DOS-memory heap is first fit from 10000h: a block below puts
        // the next one where the case wants it.
        dpmi_heap_reset(&g_dos_heap, DOS_HEAP_BASE, DOS_HEAP_END);
        // The size is in 16-byte paragraphs.
        ASSERT_NE(dpmi_dos_alloc((u16)((k.block - DOS_HEAP_BASE) / 16), nullptr), 0);
        wr32(sb_present, 1);
        ASSERT_EQ(configure(), 1u);
        wr32(sb_output_rate, 15151);
        // Leftover positions in all eight channels, so that the zeros checked below must come from
        // the call.
        for (u32 c = 0; c < 8; c++) wr32(position + 4 * c, 0x1234);
        mark_distinct_registers();
        call_guest(mxls_42af9f);
        EXPECT_TRUE(kept({"ESP", "EBX", "EDX", "ESI", "EDI", "EBP"}));
        // The low word keeps the real-mode segment of the block as allocated, even when the buffer
        // starts higher up.
        EXPECT_EQ(rd32(dma_memory) & 0xFFFF, k.block >> 4);
        EXPECT_EQ(rd32(sb_dma_address), k.buffer);
        EXPECT_EQ(rd32(dma_halves), k.buffer);
        EXPECT_EQ(rd32(dma_halves + 4), k.buffer + 0x4000);
        EXPECT_EQ(rd8(mix_half), 0);
        for (u32 c = 0; c < 8; c++) {
            EXPECT_EQ(ch(position, c), 0u);
            EXPECT_EQ(ch(pan, c), 127u);
        }
        call_guest(mxls_42b093);
    }
}

TEST_F(SoundEffectsTest, StartUpWithoutACardReturnsZero) {
    // This environment has no BLASTER variable, so the set-up finds no card settings.
    set_environment({"PATH=C:\\"});
    mark_distinct_registers();
    R.EAX = 15000;
    call_guest(mxls_42b7f1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
    EXPECT_EQ(rd32(sound_initialised), 0u);
    // The bank rate is worked out from the requested 15000 even when no card is found.
    EXPECT_EQ(rd32(bank_sample_rate), 15360u);
    EXPECT_EQ(rt_pm_vector(0x0F), 0u);
}
