// The mixer's inner loops against the rule that output value k is
// row[byte at base + ((pos + k x step) >> 15)]: every count class (only the
// remainder, only groups, both), the steps of the edge cases, the three
// ways of writing, the patched immediates, and the guarded path for
// samples that wrap around the top of guest memory.
#include <random>

#include "sound_library_fixture.h"

namespace sound_test {
namespace {

constexpr u32 SRC = 0x200000;
constexpr u32 ROW = 0x1F0000;
constexpr u32 LOOP_OUT = 0x210000;
constexpr u32 LOOP_OUT_BYTES = 128;

struct Loop {
    const char* name;
    GuestFn fn;
    bool add;
    u32 stride;
    u32 imm;
};
const Loop LOOPS[] = {
    {"store", play_40a1d8, false, 1, 0x40A24E},
    {"add", play_40a2b9, true, 1, 0x40A331},
    {"stride2", play_40a39c, false, 2, 0x40A413},
};
constexpr u32 IMM_OFFSETS[8] = {0, 12, 25, 38, 51, 64, 77, 90};

class MixingLoopsTest : public SoundLibraryTest {
protected:
    void SetUp() override {
        SoundLibraryTest::SetUp();
        std::mt19937 rng(7);
        for (u32 i = 0; i < 4096; i++) wr8(SRC + i, (u8)rng());
        for (u32 i = 0; i < 256; i++) wr8(ROW + i, (u8)rng());
    }

    // Runs one loop as the mix driver calls it and checks every register.
    void run(const Loop& loop, u32 base, u32 pos, u32 step, u32 count) {
        push32(count);
        push32(ROW);
        R.EAX = base;
        R.EDX = LOOP_OUT;
        R.EBX = pos;
        R.ECX = step;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        R.DF = 1;
        call_guest(loop.fn);
        EXPECT_EQ(R.ESP, kStackTop);
        EXPECT_EQ(R.EAX, base);
        EXPECT_EQ(R.EDX, LOOP_OUT);
        EXPECT_EQ(R.EBX, pos);
        EXPECT_EQ(R.ECX, step);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.DF, 0);
    }

    // What the output must hold afterwards, from the bytes before.
    std::vector<u8> expected(const Loop& loop, const std::vector<u8>& before, u32 base, u32 pos, u32 step,
                             u32 count) const {
        std::vector<u8> out = before;
        for (u32 k = 0; k < count; k++) {
            u8 v = rd8(ROW + rd8(base + ((pos + k * step) >> 15)));
            u8& o = out[k * loop.stride];
            o = loop.add ? (u8)(o + v) : v;
        }
        return out;
    }
};

TEST_F(MixingLoopsTest, OutputFollowsThePositionRuleForEveryCountAndStep) {
    const u32 counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 16, 29, 56};
    const u32 steps[] = {0, 16384, 32768, 98304, 12457, 129765};
    const u32 positions[] = {0, 0x4000, (5u << 15) | 0x1234};
    for (const Loop& loop : LOOPS) {
        for (u32 count : counts) {
            for (u32 step : steps) {
                for (u32 pos : positions) {
                    for (u32 i = 0; i < LOOP_OUT_BYTES; i++) wr8(LOOP_OUT + i, (u8)(i * 37 + 11));
                    for (u32 off : IMM_OFFSETS) wr8(loop.imm + off, 0xCC);
                    const std::vector<u8> before = get_bytes(LOOP_OUT, LOOP_OUT_BYTES);
                    run(loop, SRC, pos, step, count);
                    EXPECT_EQ(get_bytes(LOOP_OUT, LOOP_OUT_BYTES), expected(loop, before, SRC, pos, step, count))
                        << loop.name << " count " << count << " step " << step << " pos " << pos;
                    // The integer step goes into the eight immediates once a group runs.
                    const u8 imm = count >= 8 ? (u8)(step >> 15) : 0xCC;
                    for (u32 off : IMM_OFFSETS) EXPECT_EQ(rd8(loop.imm + off), imm) << loop.name;
                }
            }
        }
    }
}

TEST_F(MixingLoopsTest, EdgeStepsReadTheExpectedSourceBytes) {
    // Identity row, source ramp: the output shows which bytes were read.
    for (u32 i = 0; i < 256; i++) wr8(ROW + i, (u8)i);
    for (u32 i = 0; i < 256; i++) wr8(SRC + i, (u8)i);
    struct Case {
        u32 step;
        std::vector<u8> bytes;
    } cases[] = {
        {0, std::vector<u8>(13, 0)},
        {16384, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}},
        {32768, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {98304, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36}},
    };
    for (const Case& c : cases) {
        run(LOOPS[0], SRC, 0, c.step, 13);
        EXPECT_EQ(get_bytes(LOOP_OUT, 13), c.bytes) << c.step;
    }
}

TEST_F(MixingLoopsTest, AddOverChannelZeroSumsModulo256AndStrideTwoLeavesTheGaps) {
    for (u32 i = 0; i < 256; i++) wr8(ROW + i, (u8)(i + 100));
    for (u32 i = 0; i < 64; i++) wr8(SRC + i, (u8)(200 + i));
    run(LOOPS[0], SRC, 0, 32768, 24);
    run(LOOPS[1], SRC, 0, 32768, 24);
    for (u32 k = 0; k < 24; k++) EXPECT_EQ(rd8(LOOP_OUT + k), (u8)(2 * (u8)(200 + k + 100))) << k;

    guest_fill(LOOP_OUT, 0x77, 64);
    run(LOOPS[2], SRC, 0, 32768, 24);
    for (u32 k = 0; k < 24; k++) {
        EXPECT_EQ(rd8(LOOP_OUT + 2 * k), (u8)(200 + k + 100));
        EXPECT_EQ(rd8(LOOP_OUT + 2 * k + 1), 0x77);
    }
    EXPECT_EQ(rd8(LOOP_OUT + 48), 0x77);
}

TEST_F(MixingLoopsTest, SamplesWrappingAtTheTopOfGuestMemoryTakeTheGuardedPath) {
    // The source runs past 4000000h and wraps to address 0, as every guest
    // access does; the host-pointer path must not be taken there.
    constexpr u32 BASE = GUEST_MEM_SIZE - 20;
    for (u32 i = 0; i < 20; i++) wr8(BASE + i, (u8)(i + 1));
    for (u32 i = 0; i < 64; i++) wr8(i, (u8)(0x80 + i));
    for (const Loop& loop : LOOPS) {
        guest_fill(LOOP_OUT, 0x33, LOOP_OUT_BYTES);
        const std::vector<u8> before = get_bytes(LOOP_OUT, LOOP_OUT_BYTES);
        run(loop, BASE, 0x2000, 40000, 40);
        EXPECT_EQ(get_bytes(LOOP_OUT, LOOP_OUT_BYTES), expected(loop, before, BASE, 0x2000, 40000, 40)) << loop.name;
    }
}

}  // namespace
}  // namespace sound_test
