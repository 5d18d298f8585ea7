// Sample-bank rate conversion: the decimator, the interpolating resampler
// and the resampling bank-file loader.
#include "sound_effects_fixture.h"

using namespace mxls;

namespace {

// The two areas lie 100000h bytes apart, so the largest source written here, BE800h bytes with its
// tables, ends before the destination begins.
constexpr u32 kSource = 0x600000;
constexpr u32 kDestination = 0x700000;

}  // namespace

// The step is 15360 / 10240 = 3/2: output byte i is source byte i * 3 / 2 rounded down, without
// interpolation, so outputs 1, 2 and 3 come from 1, 3 and 4. Table offsets shrink by 2/3, also
// rounded down: 300 and 301 both give 200.
TEST_F(SoundEffectsTest, DecimatorFor15360To10240) {
    wr32(kSource + 4 * 3, 300);
    wr32(kSource + 4 * 4, 301);
    wr32(kSource + 0x400 + 4 * 3, 0xBD800);
    // Neighbouring bytes differ and the pattern repeats only after 256, so a read one byte off
    // shows.
    for (u32 i = 0; i < 0xBE000; i++) wr8(kSource + 0x800 + i, (u8)(i * 13 + 1));
    guest_fill(kDestination + 0x800, 0x5A, 0xBE800);
    mark_distinct_registers();
    R.EAX = kSource;
    R.EDX = kDestination;
    R.EBX = 0xBE800;
    R.ECX = 15360;
    // The fifth argument goes on the stack after the registers are marked, so a kept ESP means the
    // callee removed it.
    push32(10240);
    call_guest(mxls_42b51e);
    EXPECT_TRUE(kept({"ESP", "ESI", "EDI", "EBP"}));
    EXPECT_EQ(rd32(kDestination + 4 * 3), 200u);
    EXPECT_EQ(rd32(kDestination + 4 * 4), 200u);
    EXPECT_EQ(rd32(kDestination + 0x400 + 4 * 3), 0xBD800u * 2 / 3);
    u32 data = kDestination + 0x800;
    EXPECT_EQ(rd8(data + 1), rd8(kSource + 0x800 + 1));
    EXPECT_EQ(rd8(data + 2), rd8(kSource + 0x800 + 3));
    EXPECT_EQ(rd8(data + 3), rd8(kSource + 0x800 + 4));
    EXPECT_EQ(rd8(data + 0x7CFFF), rd8(kSource + 0x800 + 0x7CFFF * 3 / 2));
    // Converted data stops at 7D000h; the rest up to BE000h is cleared, sampled here every 1000h
    // bytes, and the 5Ah after it survives.
    for (u32 i = 0x7D000; i < 0xBE000; i += 0x1000) ASSERT_EQ(rd8(data + i), 0) << i;
    EXPECT_EQ(rd8(data + 0xBDFFF), 0);
    EXPECT_EQ(rd8(data + 0xBE000), 0x5A);
    EXPECT_EQ(rd32(bank_sample_rate), 10240u);
}

TEST_F(SoundEffectsTest, ResamplerInterpolatesSignedNeighbours) {
    // Doubling the rate puts the mean of two signed neighbours between them, rounded down: 10 and
    // -1 give 4, -1 and -128 give -65 (BFh). The last byte pairs with the zero after the source:
    // 127 gives 63 (3Fh). Equal rates copy.
    struct Case { u32 in, out; std::vector<u8> source, expected; } cases[] = {
        {11025, 22050, {10, 0xFF, 0x80, 0x7F}, {10, 4, 0xFF, 0xBF, 0x80, 0xFF, 0x7F, 0x3F}},
        {8000, 8000, {1, 2, 3, 0xF0}, {1, 2, 3, 0xF0}},
    };
    for (const Case& k : cases) {
        put_bytes(kSource, k.source);
        wr8(kSource + (u32)k.source.size(), 0);  // the byte after the source is read
        push32(k.out);
        R.EAX = kSource;
        R.EDX = kDestination;
        R.EBX = (u32)k.source.size();
        R.ECX = k.in;
        R.ESI = 0x51515151;
        u32 esp = R.ESP;
        call_guest(mxls_42b13f);
        EXPECT_EQ(R.ESP, esp + 4);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EAX, (u32)k.expected.size());
        EXPECT_EQ(get_bytes(kDestination, k.expected.size()), k.expected) << k.in << " to " << k.out;
    }
}

TEST_F(SoundEffectsTest, ResamplingLoader) {
    put_string(resample_read_mode, "rb");
    put_string(resample_open_message, "cannot read %s\n");
    wr32(current_bank, kDestination);
    // Header only: no chunk, 255 zeros, the tables packed and scaled.
    put_bank_file("HDR", sfx::bank_file({}, {{100, 160}, {0, 30}}));
    guest_fill(kDestination + 0x800, 0x77, 300);
    put_string(0x50000, "C:\\BANKS\\HDR.SMP");
    R.EAX = 0x50000;
    R.EDX = 15360;
    R.EBX = 10240;
    call_guest(mxls_42b1b7);
    EXPECT_EQ(R.EAX, 0x800u + 255);
    EXPECT_EQ(rd8(kDestination + 0x800 + 254), 0);
    EXPECT_EQ(rd8(kDestination + 0x800 + 255), 0x77);
    // Sample 0 ran from 100 to 160 in the file; packed, it starts at 0 and sample 1 follows
    // directly at 40.
    EXPECT_EQ(rd32(kDestination + 0), 0u);    // r3 = 2: lengths 60 and 30 become 40 and 20
    EXPECT_EQ(rd32(kDestination + 0x400), 40u);
    EXPECT_EQ(rd32(kDestination + 4), 40u);
    EXPECT_EQ(rd32(kDestination + 0x404), 60u);

    // 8001h data bytes: a chunk of 8000h and one of 1, each from position 0.
    std::vector<u8> data(0x8001, 0x20);
    data[0x8000] = 0x40;
    put_bank_file("TWO", sfx::bank_file(data));
    put_string(0x50000, "C:\\BANKS\\TWO.SMP");
    R.EAX = 0x50000;
    R.EDX = 8000;
    R.EBX = 8000;
    call_guest(mxls_42b1b7);
    EXPECT_EQ(R.EAX, 0x800u + 0x8001 + 255);
    EXPECT_EQ(rd8(kDestination + 0x800 + 0x8000), 0x40);

    // Upsampling that would run past the slot stops at its end.
    put_bank_file("HUGE", sfx::bank_file(std::vector<u8>(0x60000, 0x11)));
    put_string(0x50000, "C:\\BANKS\\HUGE.SMP");
    // Four times 60000h bytes would be 180000h; the mark just past the slot shows a write beyond
    // it.
    wr8(kDestination + SampleBank_slot_size, 0x99);
    R.EAX = 0x50000;
    R.EDX = 5000;
    R.EBX = 20000;
    call_guest(mxls_42b1b7);
    EXPECT_LE(R.EAX, SampleBank_slot_size);
    EXPECT_EQ(rd8(kDestination + SampleBank_slot_size), 0x99);

    put_string(0x50000, "C:\\BANKS\\NONE.SMP");
    R.EAX = 0x50000;
    EXPECT_EQ(run_until_exit(mxls_42b1b7), 1);
}
