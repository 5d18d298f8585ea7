// The landscape cut: clipping on each edge, the mask's background, and the
// undo log seeing the clipped rectangle before the first change.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

class LandscapeCutTest : public ExplosionsTest {
protected:
    static constexpr u32 kMask = SpriteSheet;  // a 21 x 21 mask, rows of 320

    void SetUp() override {
        ExplosionsTest::SetUp();
        guest_fill(LandscapeMap, 7, kMapBytes);  // solid everywhere
        // Mask pixel (c, r) cuts unless c == r (the diagonal is background).
        for (u32 r = 0; r < 21; r++)
            for (u32 c = 0; c < 21; c++) wr8(kMask + 320 * r + c, c == r ? 128 : 1);
        wr32(undo_store_ptr, UndoStore);
    }
    void cut(i32 x, i32 y, u32 width = 21, u32 height = 21) {
        push32(960);
        push32(320);
        push32(height);
        push32(width);
        R.EAX = kMask;
        R.EDX = LandscapeMap;
        R.EBX = (u32)x;
        R.ECX = (u32)y;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_41f526);
        EXPECT_EQ(R.ESP, esp + 16);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    // The number of empty map pixels.
    static u32 holes() {
        u32 n = 0;
        for (u32 a = 0; a < kMapBytes; a++) n += rd8(LandscapeMap + a) == 128;
        return n;
    }
    static u32 log_field(u32 offset) { return rd32(UndoTable + offset); }
};

TEST_F(LandscapeCutTest, ClipsEveryEdge) {
    struct Case {
        i32 x, y;
        u32 width, height;
        u32 holes;
        u32 logged_width, logged_height;  // 0 x 0: nothing logged
        u32 first_mask_column, first_mask_row;
    } cases[] = {
        {100, 100, 21, 21, 21 * 20, 21, 21, 0, 0},
        {960, 100, 10, 21, 0, 0, 0, 0, 0},     // no width left
        {961, 100, 10, 21, 0, 0, 0, 0, 0},     // wholly right
        {-10, 100, 21, 21, 11 * 20, 11, 21, 10, 0},
        {100, 395, 21, 21, 5 * 20, 21, 5, 0, 0},
        {100, -5, 21, 21, 16 * 20, 21, 16, 0, 5},
        {100, -21, 21, 21, 0, 21, 0, 0, 21},    // a row of height 0 is still logged
        {100, 401, 21, 21, 0, 0, 0, 0, 0},
        {-22, 100, 21, 21, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 7, kMapBytes);
        wr32(undo_count, 0);
        wr32(undo_logging, 1);
        cut(c.x, c.y, c.width, c.height);
        EXPECT_EQ(holes(), c.holes) << c.x << "," << c.y;
        if (c.logged_width == 0) {
            EXPECT_EQ(rd32(undo_count), 0u) << c.x << "," << c.y;
            continue;
        }
        ASSERT_EQ(rd32(undo_count), 1u) << c.x << "," << c.y;
        EXPECT_EQ(log_field(LandscapeUndoRecord_row_bytes), c.logged_width);
        EXPECT_EQ(log_field(LandscapeUndoRecord_rows), c.logged_height);
        EXPECT_EQ(log_field(LandscapeUndoRecord_image), kMask + 320 * c.first_mask_row + c.first_mask_column);
        EXPECT_EQ(log_field(LandscapeUndoRecord_target),
                  LandscapeMap + 960 * (u32)std::max(c.y, 0) + (u32)std::max(c.x, 0));
        EXPECT_EQ(log_field(LandscapeUndoRecord_image_stride), 320u);
        EXPECT_EQ(log_field(LandscapeUndoRecord_target_stride), 960u);
    }
}

TEST_F(LandscapeCutTest, ShapeAndLogOfThePriorBytes) {
    // Left clip: column 0 takes mask column 10, so the diagonal's background
    // pixel of row 10 lands on map column 0.
    wr32(undo_logging, 1);
    fill_map(0, 100, 11, 1, 9);  // the first row holds 9s before the cut
    cut(-10, 100);
    EXPECT_EQ(map_at(0, 110), 7);
    EXPECT_EQ(map_at(1, 110), 128);
    EXPECT_EQ(map_at(0, 100), 128);
    EXPECT_EQ(map_at(9, 120), 128);
    EXPECT_EQ(map_at(10, 120), 7);
    EXPECT_EQ(map_at(11, 100), 7);
    // The log kept the bytes from before the cut.
    EXPECT_EQ(rd8(UndoStore), 9);
    EXPECT_EQ(rd8(UndoStore + 10), 9);

    // Logging off: cut, nothing logged.
    wr32(undo_logging, 0);
    wr32(undo_count, 0);
    cut(500, 200);
    EXPECT_EQ(map_at(501, 200), 128);
    EXPECT_EQ(rd32(undo_count), 0u);
}

}  // namespace
