// The unit occupancy mask: writing a unit's frame shape, erasing its box,
// and the per-unit update with its bookkeeping.
#include "landscape_fixture.h"

using namespace landscape_test;

class OccupancyMaskTest : public LandscapeTest {
protected:
    static constexpr u32 kMirrorOffset = MirroredSpriteSheet - SpriteSheet;
    // Frame cell 1 of the sheet: a shape whose row r covers columns 0..r
    // (a triangle, so mirroring shows); the mirrored sheet holds garbage
    // that must never be read.
    static constexpr u32 kFrame = SpriteSheet + 16;
    void SetUp() override {
        LandscapeTest::SetUp();
        guest_fill(SpriteSheet, 128, 320 * 16);
        for (u32 r = 0; r < 16; r++)
            for (u32 c = 0; c <= r; c++) wr8(kFrame + 320 * r + c, 9);
        guest_fill(MirroredSpriteSheet, 3, 320 * 16);
    }
    static u16 word(u32 x, u32 y) { return rd16(UnitOccupancyMask + (y / 2) * 960 + (x / 2) * 2); }
    static u32 rect(u32 u, u32 field) { return rd32(UnitMaskRect + 16 * u + 4 * field); }
    void write(u32 u, u32 frame, i32 x, i32 y) {
        R.EAX = u;
        R.EDX = frame;
        R.EBX = (u32)x;
        R.ECX = (u32)y;
        R.ESI = 0x51;
        run(mxls_419ee3);
        EXPECT_EQ(R.ESI, 0x51u);
    }
    void erase(u32 u) {
        R.EAX = u;
        R.EBX = 0xB1;
        run(mxls_41a0c2);
        EXPECT_EQ(R.EBX, 0xB1u);
    }
    void update(u32 u) {
        R.EAX = u;
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        run(mxls_41a1eb);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDX, 0xD1u);
    }
    // A unit in play drawn at pixel (px, py), facing right, frame kFrame.
    static void place_unit(u32 u, i32 px, i32 py, i32 facing = 1) {
        wr32(unit(u) + 0x18, (u32)(px * 512));
        wr32(unit(u) + 0x20, (u32)(px * 512));
        wr32(unit(u) + 0x24, (u32)(py * 512));
        wr32(unit(u) + 0x30, (u32)facing);
        wr32(unit(u) + 0xA4, facing > 0 ? kFrame : kFrame + kMirrorOffset);
    }
    static int bits_of(u32 u) {
        int n = 0;
        for (u32 i = 0; i < 96000; i++) n += (rd16(UnitOccupancyMask + 2 * i) >> u) & 1;
        return n;
    }
};

TEST_F(OccupancyMaskTest, WriteFollowsTheShapeAndEraseTheWholeBox) {
    write(2, kFrame, 100, 50);
    EXPECT_EQ(rect(2, 0), 1u);
    EXPECT_EQ(rect(2, 1), kFrame);
    EXPECT_EQ((i32)rect(2, 2), 100);
    EXPECT_EQ((i32)rect(2, 3), 50);
    EXPECT_EQ(word(100, 50), 1 << 2);
    EXPECT_EQ(word(102, 50), 0) << "row 0 covers column 0 only";
    EXPECT_EQ(word(115, 65), 1 << 2);
    EXPECT_EQ(bits_of(2), 36) << "cell (i, j) of the 8 x 8 is covered when i <= j";

    // A second unit sharing cells keeps its bit when the first is erased.
    write(5, kFrame, 101, 50);
    EXPECT_EQ(word(100, 50), (1 << 2) | (1 << 5));
    erase(2);
    EXPECT_EQ(rect(2, 0), 0u);
    EXPECT_EQ(word(100, 50), 1 << 5);
    EXPECT_EQ(bits_of(2), 0);
    erase(2);  // inactive: nothing happens
    EXPECT_EQ(word(100, 50), 1 << 5);
}

TEST_F(OccupancyMaskTest, MirroredFrameIsThePlainCellReadRightToLeft) {
    write(1, kFrame + kMirrorOffset, 100, 50);
    EXPECT_EQ(word(114, 50), 1 << 1) << "row 0 covers the rightmost column";
    EXPECT_EQ(word(100, 50), 0);
    EXPECT_EQ(bits_of(1), 36);
}

TEST_F(OccupancyMaskTest, BoxesAreClippedButRecordedUnclipped) {
    struct Case { i32 x, y; int bits; };
    // The triangle's row r covers columns 0..r.
    const Case cases[] = {
        {-15, 0, 1},   // only frame column 15, covered in frame row 15 alone
        {100, 399, 1}, // frame row 0 only, into mask row 199
        {100, -15, 8}, // frame row 15 only, into mask row 0: 16 pixels, 8 cells
        {-16, 0, 0},   // wholly outside: nothing, still active
    };
    for (const Case& c : cases) {
        write(3, kFrame, c.x, c.y);
        EXPECT_EQ(rect(3, 0), 1u);
        EXPECT_EQ((i32)rect(3, 2), c.x);
        EXPECT_EQ((i32)rect(3, 3), c.y);
        EXPECT_EQ(bits_of(3), c.bits) << c.x << "," << c.y;
        erase(3);
        EXPECT_EQ(bits_of(3), 0) << c.x << "," << c.y;
    }
    write(3, kFrame, 100, 399);
    EXPECT_EQ(word(100, 399), 1 << 3);
}

TEST_F(OccupancyMaskTest, UpdateWritesOnlyWhatChanged) {
    place_unit(4, 200, 100);  // box corner (197, 88)
    update(4);
    EXPECT_EQ(rect(4, 0), 1u);
    EXPECT_EQ((i32)rect(4, 2), 197);
    EXPECT_EQ((i32)rect(4, 3), 88);
    EXPECT_EQ(bits_of(4), 44) << "an odd corner spreads the triangle over 9 cell columns";

    // Same frame and corner: nothing happens, even when the unit now moves.
    wr16(UnitOccupancyMask + (100 / 2) * 960 + (300 / 2) * 2, 1 << 4);  // a stray bit shows an erase
    wr32(unit(4) + 0x38, 1);
    update(4);
    EXPECT_EQ(rect(4, 0), 1u);
    EXPECT_EQ(word(300, 100), 1 << 4);

    // Moved while moving: erased and not written again.
    place_unit(4, 210, 100);
    update(4);
    EXPECT_EQ(rect(4, 0), 0u);
    EXPECT_EQ(bits_of(4), 1) << "only the stray bit outside the box";

    // At rest again: written anew.
    wr32(unit(4) + 0x38, 0);
    update(4);
    EXPECT_EQ(rect(4, 0), 1u);
    EXPECT_EQ((i32)rect(4, 2), 207);
}

TEST_F(OccupancyMaskTest, FacingLeftMirrorsTheBox) {
    place_unit(6, 200, 100, -1);
    wr32(unit(6) + 0x9C, 2);  // sprite_dx
    wr32(unit(6) + 0xA0, 3);  // sprite_dy
    update(6);
    EXPECT_EQ((i32)rect(6, 2), 200 - 2 - 13);
    EXPECT_EQ((i32)rect(6, 3), 100 + 3 - 12);
    place_unit(6, 200, 100, 1);
    update(6);
    EXPECT_EQ((i32)rect(6, 2), 200 - (3 - 2));
}

TEST_F(OccupancyMaskTest, HiddenCurrentUnitAndUnitsOutOfPlay) {
    place_unit(0, 200, 100);
    place_unit(9, 400, 100);
    update(0);
    update(9);
    ASSERT_GT(bits_of(0), 0);
    ASSERT_GT(bits_of(9), 0);

    wr32(current_unit, 0);
    wr32(hold_ticks, 5);
    update(0);
    EXPECT_EQ(bits_of(0), 0);
    wr32(hold_ticks, 0);
    update(0);
    EXPECT_GT(bits_of(0), 0);

    // Unit 9 leaves play: the next update of any unit sweeps it.
    wr32(unit(9) + 0x18, 0);
    update(0);
    EXPECT_EQ(bits_of(9), 0);
    EXPECT_EQ(rect(9, 0), 0u);

    // A box that cannot touch the landscape wants no bits.
    place_unit(0, 990, 100);
    update(0);
    EXPECT_EQ(bits_of(0), 0);
}

TEST_F(OccupancyMaskTest, ClearAndRebuild) {
    place_unit(1, 100, 100);
    place_unit(2, 300, 200);
    wr32(unit(3) + 0x18, 0);
    R.EAX = 0;
    run(mxls_41a334);
    EXPECT_GT(bits_of(1), 0);
    EXPECT_GT(bits_of(2), 0);
    EXPECT_EQ(rect(3, 0), 0u);

    run(mxls_419eb7);
    EXPECT_EQ(R.EAX, 256u);
    EXPECT_EQ(bits_of(1), 0);
    EXPECT_EQ(rect(1, 0), 0u);
    EXPECT_EQ(rect(1, 1), kFrame) << "the other fields keep their stale values";
}
