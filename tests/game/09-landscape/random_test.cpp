// The world's random generator and the landscape name hash.
#include "landscape_fixture.h"

using namespace landscape_test;

// Runs the guest's seeding, drawing and name hash routines and holds them to fixed values and to
// Lcg, a model of the generator on the host. Arguments and results pass through registers. The
// generator's state stays in guest memory between calls, so a draw depends on the seeding and on
// the draws before it, and the model has to be stepped alongside.
class RandomTest : public LandscapeTest {
protected:
    i32 draw(i32 lo, i32 hi) {
        R.EAX = (u32)lo;
        R.EDX = (u32)hi;
        run(mxls_418021);
        return (i32)R.EAX;
    }
    void seed(u32 v) {
        R.EAX = v;
        run(mxls_418003);
    }
    u32 hash(const std::string& s) {
        put_string(0x10000, s);
        R.EAX = 0x10000;
        run(mxls_418055);
        return R.EAX;
    }
};

TEST_F(RandomTest, HashOfAbcSeedsTheWorkedExampleSequence) {
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    R.EDX = 0xD0D0D0D0;
    R.ESI = 0x51515151;
    // Each byte is mixed in after a rotation by 3: 61h, then 308h ^ 62h = 36Ah, then 1B50h ^ 63h =
    // 1B33h.
    EXPECT_EQ(hash("abc"), 0x1B33u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(R.ESI, 0x51515151u);

    seed(0x1B33);
    EXPECT_EQ(rd32(RandomGenerator_seed), 6963u);
    EXPECT_EQ(rd32(RandomGenerator_addend), 0u);
    EXPECT_EQ(R.EAX, 0u);  // the value shifted right by 16
    R.EBX = 0x12345678;
    R.ECX = 0x9ABCDEF0;
    R.ESI = 0x11111111;
    R.EDI = 0x22222222;
    R.EBP = 0x33333333;
    for (i32 want : {76, 36, 89, 58, 17}) {
        EXPECT_EQ(draw(0, 99), want);
        EXPECT_EQ(R.EDX, (u32)want);  // the offset from lo
    }
    EXPECT_EQ(R.EBX, 0x12345678u);
    EXPECT_EQ(R.ECX, 0x9ABCDEF0u);
    EXPECT_EQ(R.ESI, 0x11111111u);
    EXPECT_EQ(R.EDI, 0x22222222u);
    EXPECT_EQ(R.EBP, 0x33333333u);
}

TEST_F(RandomTest, SeedZeroThenFullRangeReturnsTheSeedItself) {
    seed(0);
    // A range of 65536 values hands back the new 16-bit seed unchanged, and the step does not get
    // stuck at 0.
    EXPECT_EQ(draw(0, 65535), 13849);
    EXPECT_EQ(rd32(RandomGenerator_seed), 13849u);
    const i32 got = draw(0, 65535);
    EXPECT_EQ(got, (i32)rd32(RandomGenerator_seed));
}

TEST_F(RandomTest, SeedSplitsTheValueIntoSeedAndAddend) {
    seed(0xABCD1234);
    EXPECT_EQ(rd32(RandomGenerator_seed), 0x1234u);
    EXPECT_EQ(rd32(RandomGenerator_addend), 0xABCDu);
    EXPECT_EQ(R.EAX, 0xABCDu);
    // A non-zero addend changes the sequence: compare with the host model.
    Lcg model(0xABCD1234);
    for (int i = 0; i < 50; i++) EXPECT_EQ(draw(-7, 300), model.draw(-7, 300));
}

TEST_F(RandomTest, EveryDrawStepsOnceWhateverTheRange) {
    seed(0x1B33);
    Lcg model(0x1B33);
    struct Case { i32 lo, hi; };
    // A range with hi at or below lo returns lo, so (5, 4) gives 5, yet it still costs a step.
    // Leaving the step out would shift the draws that follow.
    for (Case c : {Case{5, 5}, Case{5, 4}, Case{-1, 1}, Case{0, 0}, Case{-100, -50}}) {
        i32 got = draw(c.lo, c.hi);
        i32 want = model.draw(c.lo, c.hi);
        EXPECT_EQ(got, want) << c.lo << ".." << c.hi;
        if (c.hi <= c.lo) {
            EXPECT_EQ(got, c.lo);
        }
        if (c.hi > c.lo) {
            EXPECT_GE(got, c.lo);
            EXPECT_LE(got, c.hi);
        }
    }
    EXPECT_EQ(rd32(RandomGenerator_seed), model.seed);
}

TEST_F(RandomTest, HashTakesAtMostSixteenUnsignedBytes) {
    EXPECT_EQ(hash(""), 0u);
    EXPECT_EQ(hash("ABCDEFGHIJKLMNOPQRST"), hash("ABCDEFGHIJKLMNOP"));
    // The sixteenth byte still counts, while the seventeenth and later ones do not.
    EXPECT_NE(hash("ABCDEFGHIJKLMNO"), hash("ABCDEFGHIJKLMNOP"));
    // A byte of 128 or above enters as 0..255: "\xFF" gives FFh, not a
    // sign-extended value.
    EXPECT_EQ(hash("\xFF"), 0xFFu);
    // 80h moved up by 3 bits is 400h, and mixing in 1 gives 401h.
    EXPECT_EQ(hash("\x80\x01"), (0x80u << 3) ^ 1u);
    // The rotation carries the top bits round: 11 bytes of FFh reach bit 31.
    u32 h = 0;
    for (int i = 0; i < 16; i++) h = ((h << 3) | (h >> 29)) ^ 0xFFu;
    EXPECT_EQ(hash(std::string(16, '\xFF')), h);
}
