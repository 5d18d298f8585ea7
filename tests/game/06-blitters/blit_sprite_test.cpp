// The mirrored block copy, the transparent and scaled sprite blits and the
// see-through row merge.
#include "tests/game/blit_fixture.h"

namespace {

constexpr u32 kSrc = 0x200000;
constexpr u32 kDst = 0x280000;
// Has bit 7 set, so no opaque pixel (00h to 7Fh) can equal it. A write of EEh itself would go
// unnoticed by touched().
constexpr u8 kUntouched = 0xEE;

// Pushes the scaled blit's five arguments, calls it and removes them.
void call_scaled(u32 src, u32 dst, u32 width, u32 height, u32 step) {
    // Pushed last to first, so src lies at ESP, dst at +4, width at +8, height at +12 and step at
    // +16. The five words are still there on return: the caller may look at the height slot and
    // must then add 20 to ESP.
    push32(step);
    push32(height);
    push32(width);
    push32(dst);
    push32(src);
    call(0x407c00, mxls_4375a1);
}

}  // namespace

class SpriteBlit : public BlitTest {
protected:
    void SetUp() override {
        BlitTest::SetUp();
        // Starts two rows above kDst, so a write before the destination shows as a negative
        // offset. The fill covers 40 rows and touched() scans 38 by default; a larger n must stay
        // within the fill.
        fill(kDst - 640, 320 * 40, kUntouched);
    }
    // Destination bytes that differ from kUntouched, as (offset, value).
    std::vector<std::pair<int, u8>> touched(u32 n = 320 * 38) {
        std::vector<std::pair<int, u8>> out;
        for (u32 i = 0; i < n; i++)
            if (rd8(kDst - 640 + i) != kUntouched) out.push_back({(int)i - 640, rd8(kDst - 640 + i)});
        return out;
    }
};

TEST_F(SpriteBlit, MirrorReversesEachRowOfSixteen) {
    for (u32 r = 0; r < 3; r++)
        for (u32 i = 0; i < 20; i++) wr8(kSrc + 320 * r + i, i < 16 ? (u8)(0x10 * r + i) : 0x55);
    // Values around the 80h limit: the mirror has to copy them all, as it knows no transparency.
    // Column c lands at 15 - c, so 7Fh goes from column 1 to column 14.
    wr8(kSrc + 1, 0x7F);
    wr8(kSrc + 2, 0x80);
    wr8(kSrc + 3, 0xFF);
    set_registers(kSrc, kDst, 3, 0xCC);
    call_keeping_registers(mxls_436e20);

    auto bytes = touched();
    ASSERT_EQ(bytes.size(), 48u);  // 16 from the destination address and from +320 and +640
    for (u32 r = 0; r < 3; r++)
        for (u32 i = 0; i < 16; i++) EXPECT_EQ(rd8(kDst + 320 * r + i), rd8(kSrc + 320 * r + 15 - i));
    EXPECT_EQ(rd8(kDst + 12), 0xFF);
    EXPECT_EQ(rd8(kDst + 13), 0x80);
    EXPECT_EQ(rd8(kDst + 14), 0x7F);
    EXPECT_EQ(rd8(kDst + 15), 0x00);
}

// The order of the moves shows here: destination byte 8 takes source byte 7, which already holds
// A8h instead of its old A7h. A mirror that read the whole row first would give A7h.
TEST_F(SpriteBlit, MirrorOntoItselfComesOutSymmetric) {
    for (u32 i = 0; i < 16; i++) wr8(kSrc + i, (u8)(0xA0 + i));
    set_registers(kSrc, kSrc, 1, 0);
    call_keeping_registers(mxls_436e20);
    // Bytes 0 to 7 hold the old bytes 15 to 8, and bytes 8 to 15 the same again in reverse.
    EXPECT_EQ(get_bytes(kSrc, 16), (std::vector<u8>{0xAF, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xA8, 0xA8, 0xA9,
                                                   0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}));
}

TEST_F(SpriteBlit, MirrorOfZeroOrLessRowsCopiesNothing) {
    fill(kSrc, 320 * 4, 0x12);
    // FFFFFFFFh is -1: the row count in EBX is signed, and a loop that took it as unsigned would
    // run far past the picture.
    for (u32 rows : {0u, 0xFFFFFFFFu}) {
        set_registers(kSrc, kDst, rows, 0);
        call_keeping_registers(mxls_436e20);
    }
    EXPECT_TRUE(touched().empty());
}

TEST_F(SpriteBlit, TransparentBlitDrawsOnlyBytesBelow80h) {
    const u8 row0[4] = {0x80, 0x7F, 0xFF, 0x00};
    const u8 row1[4] = {0x01, 0x81, 0x02, 0xC0};
    for (u32 i = 0; i < 4; i++) {
        wr8(kSrc + i, row0[i]);
        wr8(kSrc + 320 + i, row1[i]);
    }
    wr8(kSrc + 4, 0x33);  // beyond the width
    set_registers(kSrc, kDst, 4, 2);
    call_keeping_registers(mxls_437572);
    // Colour 00h counts as opaque, so offset 3 is drawn, while 80h, 81h, C0h and FFh leave the
    // destination as it was.
    EXPECT_EQ(touched(), (std::vector<std::pair<int, u8>>{{1, 0x7F}, {3, 0x00}, {320, 0x01}, {322, 0x02}}));
}

TEST_F(SpriteBlit, ZeroSizesDrawNothing) {
    fill(kSrc, 320 * 8, 0x05);
    struct Case {
        u32 width, height;
    };
    // 80000000h is the lowest signed width and must count as less than zero, even with a valid
    // height of 2.
    for (Case c : {Case{0, 5}, Case{5, 0}, Case{0, 0}, Case{0x80000000u, 2}}) {
        set_registers(kSrc, kDst, c.width, c.height);
        call_keeping_registers(mxls_437572);

        call_scaled(kSrc, kDst, c.width, c.height, 0x10000);
        EXPECT_EQ(rd32(R.ESP + 12), c.height) << "the height slot is not counted when nothing is drawn";
        R.ESP += 20;
    }
    EXPECT_TRUE(touched().empty());
}

TEST_F(SpriteBlit, ScaledBlitSamplesByTheStep) {
    // Opaque source pixels that name their column and row.
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 64; x++) wr8(kSrc + 320 * y + x, (u8)((y & 7) << 4 | (x & 15)));
    struct Case {
        u32 step;
        std::vector<u32> first_columns;  // source columns of destination columns 0, 1, ...
    };
    // Steps are 16.16 fixed point and the fraction is cut off. At 15555h, just under 4/3, column 3
    // samples 3FFFFh >> 16 = 3, not 4; step 0 repeats column 0 throughout.
    const Case cases[] = {{0x18000, {0, 1, 3, 4, 6}}, {0x8000, {0, 0, 1, 1, 2, 2}}, {0x20000, {0, 2, 4, 6}},
                          {0, {0, 0, 0, 0}},         {0x10000, {0, 1, 2, 3}},       {0x15555, {0, 1, 2, 3, 5, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fill(kDst, 320 * 20, kUntouched);
        const u32 width = 11, height = 9;
        // The blit's inputs are all on the stack; these values are only there to be found
        // unchanged afterwards.
        set_registers(1, 2, 3, 4);
        RegisterSnapshot before = RegisterSnapshot::take();
        call_scaled(kSrc, kDst, width, height, c.step);
        EXPECT_EQ(R.ESP, kStackTop - 20) << "ESP points at the first argument";
        EXPECT_EQ(rd32(R.ESP), kSrc);
        EXPECT_EQ(rd32(R.ESP + 12), 0u) << "the height slot is counted down to 0";
        R.ESP += 20;
        EXPECT_EQ(RegisterSnapshot::take(), before);

        for (u32 i = 0; i < c.first_columns.size(); i++)
            EXPECT_EQ(rd8(kDst + i), rd8(kSrc + c.first_columns[i])) << "column " << i;
        // Goes three rows and two columns beyond the 11 x 9 picture to catch overdrawing. At step
        // 18000h, pixel (3, 5) comes from column 4, row 7, which holds 74h.
        for (u32 j = 0; j < 12; j++)
            for (u32 i = 0; i < 13; i++) {
                u8 want = i < width && j < height
                              ? rd8(kSrc + 320 * (u32)((u64)j * c.step >> 16) + (u32)((u64)i * c.step >> 16))
                              : kUntouched;
                ASSERT_EQ(rd8(kDst + 320 * j + i), want) << "pixel " << i << ", " << j;
            }
    }
}

TEST_F(SpriteBlit, ScaledBlitAtOneToOneMatchesTheOneToOneBlit) {
    for (u32 i = 0; i < 320 * 20; i++) wr8(kSrc + i, (u8)(i * 37 + i / 320));  // half transparent
    set_registers(kSrc + 7, kDst, 23, 17);
    call_keeping_registers(mxls_437572);
    std::vector<u8> one_to_one = get_bytes(kDst, 320 * 18);
    // Wiped before the second blit, so that the comparison cannot pass on pixels left by the
    // first. The 18th row lies below both pictures.
    fill(kDst, 320 * 18, kUntouched);
    call_scaled(kSrc + 7, kDst, 23, 17, 0x10000);
    R.ESP += 20;
    EXPECT_EQ(get_bytes(kDst, 320 * 18), one_to_one);
}

TEST_F(SpriteBlit, SeeThroughMergeRules) {
    const u32 src = mxls::MessageStrip + 640 * 3, dst = 0x557870;  // strip row 3 over back-buffer row 158
    fill(dst - 320, 320 * 11, [](u32 i) { return (u8)(0xA0 + i % 7); });
    fill(src, 640 * 9, [](u32 i) { return (u8)(i % 640 < 320 ? 0x80 : 0x11); });
    struct Case {
        std::array<u8, 4> strip, under, want;
    };
    // Bit 7 decides for each byte separately. The second group is not four times 80h, yet draws
    // nothing; the third mixes drawn and see-through bytes within one group.
    const Case cases[] = {
        {{0x80, 0x80, 0x80, 0x80}, {0xAA, 0xBB, 0xCC, 0xDD}, {0xAA, 0xBB, 0xCC, 0xDD}},
        {{0x81, 0x80, 0x80, 0x80}, {0xAA, 0xBB, 0xCC, 0xDD}, {0xAA, 0xBB, 0xCC, 0xDD}},
        {{0x80, 0x12, 0xFF, 0x34}, {0xAA, 0xBB, 0xCC, 0xDD}, {0xAA, 0x12, 0xCC, 0x34}},
        {{0x00, 0x7F, 0x00, 0x7F}, {0xAA, 0xBB, 0xCC, 0xDD}, {0x00, 0x7F, 0x00, 0x7F}},
    };
    for (u32 k = 0; k < 4; k++)
        for (u32 i = 0; i < 4; i++) {
            wr8(src + 640 * 8 + 4 * k + i, cases[k].strip[i]);  // last row, groups 0 to 3
            wr8(dst + 320 * 8 + 4 * k + i, cases[k].under[i]);
        }
    std::vector<u8> before = get_bytes(dst - 320, 320 * 11);

    set_registers(src, dst, 5, 6);
    call_keeping_registers(mxls_43761f);

    for (u32 k = 0; k < 4; k++)
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(rd8(dst + 320 * 8 + 4 * k + i), cases[k].want[i]) << k << "/" << i;
    // Everywhere else the strip is 80h: the back buffer shows, and bytes
    // 320 to 639 of the strip rows are never used.
    for (u32 i = 0; i < 320 * 11; i++) {
        // The scan starts one row above dst, so row 9 here is merge row 8; its first 16 bytes are
        // the four groups checked above.
        if (i >= 320 * 9 && i < 320 * 9 + 16) continue;
        ASSERT_EQ(rd8(dst - 320 + i), before[i]) << i;
    }
    // One poll for each of the nine rows.
    EXPECT_EQ(polls(), 9);
}

TEST_F(SpriteBlit, SeeThroughMergeWritesNineRowsOnly) {
    // At most 8 * 3 + 4 = 28, so the left half of each strip row is opaque and must arrive whole;
    // a 66h would mean the right half was read.
    fill(kSrc, 640 * 9, [](u32 i) { return (u8)(i % 640 < 320 ? (i / 640) * 3 + i % 5 : 0x66); });
    // EBX and ECX are 0 and nine rows still come out: the merge takes no size from them.
    set_registers(kSrc, kDst, 0, 0);
    call_keeping_registers(mxls_43761f);
    for (u32 r = 0; r < 9; r++) EXPECT_EQ(get_bytes(kDst + 320 * r, 320), get_bytes(kSrc + 640 * r, 320));
    EXPECT_EQ(touched().size(), 320u * 9);
}

TEST_F(SpriteBlit, RegistersSavedOnTheGuestStack) {
    // The scaled blit is not in this list, as it takes its arguments from the stack and not from
    // these registers.
    for (GuestFn fn : {mxls_436e20, mxls_437572, mxls_43761f}) {
        set_registers(kSrc, kDst, 2, 2);
        call_with_pushad_frame(fn);
    }
}
