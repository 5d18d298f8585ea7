// String instructions: repeat prefixes, direction, overlap and fast paths.
#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"

namespace {

// Runs the string instruction helpers on guest registers and memory, then checks the bytes
// written, the index registers, the count and the flags. The set-up runs the base fixture first
// and then gives ES base 0, so EDI serves as a plain address. Tests load ESI, EDI and ECX again
// before a repeated call, because the call moves them.
class StringOps : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        R.ES = SEL_DATA;
        R.ES_base = 0;
    }
};

TEST_F(StringOps, MovsCountZeroAndDirection) {
    R.ESI = 0x1000; R.EDI = 0x2000; R.ECX = 0;
    put_bytes(0x1000, {1, 2, 3});
    rt_movs(1, 1, 0);
    EXPECT_EQ(rd8(0x2000), 0);
    EXPECT_EQ(R.ESI, 0x1000u);
    EXPECT_EQ(R.EDI, 0x2000u);

    for (u32 i = 0; i < 4; i++) wr32(0x1000 + 4 * i, 0x11111111u * (i + 1));
    // With DF set the copy starts at the last dword and steps down, so ESI ends one element below
    // the first: 0x100C - 4 * 4 = 0x0FFC.
    R.DF = 1; R.ESI = 0x100C; R.EDI = 0x200C; R.ECX = 4;
    rt_movs(4, 1, 0);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(rd32(0x2000 + 4 * i), 0x11111111u * (i + 1));
    EXPECT_EQ(R.ESI, 0x0FFCu);
    EXPECT_EQ(R.EDI, 0x1FFCu);
    EXPECT_EQ(R.ECX, 0u);
}

TEST_F(StringOps, OverlappingForwardCopyReplicatesLikeTheProcessor) {
    put_bytes(0x1000, {7, 8, 9, 10});
    R.ESI = 0x1000; R.EDI = 0x1001; R.ECX = 3;
    // Byte 0x1001 is overwritten before it is read as a source, so the 7 spreads; a memmove would
    // leave 7, 7, 8, 9.
    rt_movs(1, 1, 0);
    EXPECT_EQ(get_bytes(0x1000, 4), (std::vector<u8>{7, 7, 7, 7}));
    // Destination below the source: the block path gives the same result.
    put_bytes(0x3000, {1, 2, 3, 4, 5});
    R.ESI = 0x3001; R.EDI = 0x3000; R.ECX = 4;
    rt_movs(1, 1, 0);
    EXPECT_EQ(get_bytes(0x3000, 5), (std::vector<u8>{2, 3, 4, 5, 5}));
}

TEST_F(StringOps, MovsIntoTheVgaWindowGoesThroughTheAdapter) {
    vga_set_mode(0x13);  // chain-4: bytes written in the window read back
    for (u32 i = 0; i < 64; i++) wr8(0x54B2F0 + i, (u8)(i + 1));
    // A marker in the plain memory under the window: it must survive, which shows that the copy
    // did not write there directly.
    M[0xA0000] = 0xEE;
    R.ESI = 0x54B2F0; R.EDI = 0xA0000; R.ECX = 64;
    rt_movs(1, 1, 0);
    EXPECT_EQ(M[0xA0000], 0xEE);
    for (u32 i = 0; i < 64; i++) EXPECT_EQ(vga_read8(0xA0000 + i), (u8)(i + 1));
}

TEST_F(StringOps, StosPatterns) {
    R.EAX = 0x12345678; R.EDI = 0x4000; R.ECX = 3;
    rt_stos(4, 1);
    EXPECT_EQ(get_bytes(0x4000, 12),
              (std::vector<u8>{0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(R.EDI, 0x400Cu);
    R.EAX = 0x01010101; R.EDI = 0x5000; R.ECX = 2;
    rt_stos(4, 1);
    EXPECT_EQ(get_bytes(0x5000, 9), (std::vector<u8>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
    // Going down, the words land at 0x6004 and 0x6002, so one dword read at 0x6002 covers both.
    R.EAX = 0xAABB; R.EDI = 0x6004; R.ECX = 2; R.DF = 1;
    rt_stos(2, 1);
    EXPECT_EQ(rd32(0x6002), 0xAABBAABBu);
    EXPECT_EQ(R.EDI, 0x6000u);
}

TEST_F(StringOps, ScasAndCmps) {
    put_string(0x7000, "abcdef");
    // The set upper bits of EAX must not matter to a byte scan. The match is the third byte, and
    // EDI and ECX still step past it: 0x7003, and 10 - 3 = 7.
    R.EAX = 0xFFFFFF00u | 'c'; R.EDI = 0x7000; R.ECX = 10;
    rt_scas(1, 2, 0);
    EXPECT_EQ(R.ZF, 1);
    EXPECT_EQ(R.EDI, 0x7003u);
    EXPECT_EQ(R.ECX, 7u);

    put_string(0x8000, "same");
    put_string(0x8100, "same");
    R.ESI = 0x8000; R.EDI = 0x8100; R.ECX = 4; R.PF = 1;
    rt_cmps(1, 1, 0, 0);
    EXPECT_EQ(R.ECX, 0u);
    EXPECT_EQ(R.ZF, 1);
    EXPECT_EQ(R.PF, 1);  // not asked for: unchanged

    put_string(0x8200, "samx");
    R.ESI = 0x8000; R.EDI = 0x8200; R.ECX = 4;
    // Here the last argument asks for PF as well. It comes from the low byte of the final
    // difference, 0x65 - 0x78 = 0xED.
    rt_cmps(1, 1, 0, 0x10);
    EXPECT_EQ(R.ZF, 0);
    EXPECT_EQ(R.CF, 'e' < 'x');
    EXPECT_EQ(R.ECX, 0u);
    EXPECT_EQ(R.PF, rt_parity[(u8)('e' - 'x')]);
}

TEST_F(StringOps, LodsKeepsTheUpperAccumulator) {
    put_bytes(0x9000, {0x42, 0x43});
    R.EAX = 0xAABBCCDD; R.ESI = 0x9000;
    EXPECT_EQ(rt_lods(1, 0, 0), 0x42u);
    EXPECT_EQ(R.EAX, 0xAABBCC42u);
    EXPECT_EQ(R.ESI, 0x9001u);
}

TEST_F(StringOps, SourceSegmentBaseIsAdded) {
    put_bytes(0x12000, {5, 6});
    R.ESI = 0x2000; R.EDI = 0x100; R.ECX = 2;
    // The base applies to the source alone: 0x10000 + 0x2000 = 0x12000, while EDI stays 0x100.
    rt_movs(1, 1, 0x10000);
    EXPECT_EQ(get_bytes(0x100, 2), (std::vector<u8>{5, 6}));
}

}  // namespace
