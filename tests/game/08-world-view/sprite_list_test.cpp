// The sprite draw list, the clipped screen blit, the full copy and the
// mirrored sprite sheet.
#include "pc/vga/vga.h"
#include "world_view_fixture.h"

namespace {

// append() and draw_list() go through the draw list, screen_blit() straight to the back buffer;
// each checks registers its routine must keep. The fill value 55h shows which pixels were left
// alone.
class SpriteList : public WorldViewTest {
protected:
    static constexpr u32 kSheet = mxls::SpriteSheet;

    void SetUp() override {
        WorldViewTest::SetUp();
        guest_fill(mxls::BackBuffer, 0x55, 320 * 200);
        // 10000h is scale 1; a larger value shrinks, as 20000h halves positions and sizes.
        wr32(mxls::view_scale, 0x10000);
    }

    // A sprite cell whose pixel (i, j) is 16 j + i (all opaque), at a given
    // column of the sheet.
    u32 cell(u32 column, u32 w = 16, u32 h = 16) {
        // Clearing bit 7 keeps the pixels opaque but makes the rows repeat after 8: pixel (2, 9)
        // is 146 & 7Fh = 18.
        u32 at = kSheet + column;
        for (u32 j = 0; j < h; j++)
            for (u32 i = 0; i < w; i++) wr8(at + 320 * j + i, (u8)((16 * j + i) & 0x7F));
        return at;
    }

    void append(u32 image, i32 x, i32 y, i32 w, i32 h) {
        push32((u32)h);
        R.EAX = image;
        R.EDX = (u32)x;
        R.EBX = (u32)y;
        R.ECX = (u32)w;
        R.ESI = 0x51515151;
        u32 esp = R.ESP;
        call(0xBEEF00, mxls_408076);
        EXPECT_EQ(R.ESP, esp + 4) << "the height is removed";
        EXPECT_EQ(R.EBX, (u32)y);
        EXPECT_EQ(R.ECX, (u32)w);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }

    void draw_list() {
        R.EBX = 0xB0B0B0B0;
        R.EDX = 0xD0D0D0D0;
        call(0xBEEF00, mxls_4080c2);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        // Drawing must empty the list, which lets a test append and draw again without a reset.
        EXPECT_EQ(rd32(mxls::draw_count), 0u);
    }

    u8 screen(i32 x, i32 y) { return rd8(mxls::BackBuffer + 320 * (u32)y + (u32)x); }

    void screen_blit(u32 source, i32 x, i32 y, i32 w, i32 h) {
        push32(320);
        push32(320);
        push32((u32)h);
        push32((u32)w);
        R.EAX = source;
        R.EDX = mxls::BackBuffer;
        R.EBX = (u32)x;
        R.ECX = (u32)y;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        u32 esp = R.ESP;
        call(0xBEEF00, mxls_408117);
        EXPECT_EQ(R.ESP, esp + 16);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
    }
};

TEST_F(SpriteList, AppendReturnsItsRegistersAndTheFirstAppendedEndsOnTop) {
    const u32 a = kSheet, b = kSheet + 16, c = kSheet + 32;
    guest_fill(a, 1, 16);
    guest_fill(b, 2, 16);
    guest_fill(c, 3, 16);
    // All three land on the same pixels, so the 1 read back means that the first record was drawn
    // last.
    for (u32 img : {a, b, c}) append(img, 10, 20, 16, 1);
    EXPECT_EQ(R.EAX, 10u);  // 5 n with n = 2
    EXPECT_EQ(R.EDX, 3u);
    // A record is five dwords, 20 bytes: the third starts at 40 and its height is the fifth dword.
    EXPECT_EQ(rd32(mxls::SpriteDrawList + 40 + 16), 1u) << "height stored at +10h";
    draw_list();
    EXPECT_EQ(screen(10, 20), 1);
}

TEST_F(SpriteList, FullListDropsFurtherSpritesAndKeepsTheRecordsBehindIt) {
    // This is the first byte behind record 255. With 258 appends the last two must neither count
    // nor write here; their loss is logged when the list is drawn.
    guest_fill(mxls::SpriteDrawList + 256 * 20, 0xA5, 64);
    for (int i = 0; i < 258; i++) append(cell(0), i, 5, 1, 1);
    EXPECT_EQ(rd32(mxls::draw_count), 256u);
    for (u32 i = 0; i < 64; i++) ASSERT_EQ(rd8(mxls::SpriteDrawList + 256 * 20 + i), 0xA5);
    LogCapture log(2);
    draw_list();
    EXPECT_TRUE(log.contains("2 sprites dropped")) << log.text();
}

TEST_F(SpriteList, UnscaledClippingAtEveryEdge) {
    u32 img = cell(0);
    // x' = -3: three columns skipped, the rest from column 0.
    append(img, -3, 10, 16, 16);
    draw_list();
    EXPECT_EQ(screen(0, 10), 3);
    EXPECT_EQ(screen(12, 10), 15);
    EXPECT_EQ(screen(13, 10), 0x55);
    // x' + width = 320 reaches column 319; 321 loses its last column.
    append(img, 304, 30, 16, 1);
    append(img, 305, 40, 16, 1);
    draw_list();
    EXPECT_EQ(screen(319, 30), 15);
    EXPECT_EQ(screen(319, 40), 14);
    // The view corner moves the sprite; rows below 167 are never written.
    wr32(mxls::view_left, 100);
    wr32(mxls::view_top, 50);
    append(img, 120, 210, 16, 16);
    draw_list();
    // 120 - 100 = 20 and 210 - 50 = 160, so rows 160 to 167 take source rows 0 to 7 and the other
    // eight are cut.
    EXPECT_EQ(screen(20, 160), 0);
    EXPECT_EQ(screen(20, 167), 7 * 16);
    for (u32 i = 320 * 168; i < 320 * 200; i++) ASSERT_EQ(rd8(mxls::BackBuffer + i), 0x55);
}

TEST_F(SpriteList, WideSpriteIsCutToThePlayfieldAndBit7IsSeeThrough) {
    // Values stay below 100, so byte 20, set next, is the only one with bit 7. A screen column
    // shows the source byte 10 further on: column 319 shows byte 329, which holds 29.
    for (u32 i = 0; i < 400; i++) wr8(mxls::SpriteSheet + i, (u8)(i % 100));
    wr8(mxls::SpriteSheet + 20, 0x81);
    append(mxls::SpriteSheet, -10, 5, 400, 1);
    draw_list();
    EXPECT_EQ(screen(0, 5), 10);
    EXPECT_EQ(screen(10, 5), 0x55) << "source byte 20 is 81h: see-through in the list";
    EXPECT_EQ(screen(11, 5), 21);
    EXPECT_EQ(screen(319, 5), (329 % 100));
}

TEST_F(SpriteList, ScaledSpritesTruncateCornerAndSize) {
    u32 img = cell(0);
    struct Case {
        u32 scale;
        i32 x, y;
        i32 at_x, at_y, size;
    } cases[] = {{0x20000, 100, 50, 50, 25, 8}, {0x10001, 100, 50, 99, 49, 15}};
    // At 10001h the exact results are just under 100, 50 and 16 and are cut to 99, 49 and 15. At
    // both scales the last pixel comes from source pixel (14, 14): 7 x 2 with size 8, 14 x 1 with
    // size 15.
    for (const Case& c : cases) {
        guest_fill(mxls::BackBuffer, 0x55, 320 * 168);
        wr32(mxls::view_scale, c.scale);
        append(img, c.x, c.y, 16, 16);
        draw_list();
        EXPECT_EQ(screen(c.at_x, c.at_y), 0) << c.scale;
        EXPECT_EQ(screen(c.at_x - 1, c.at_y), 0x55);
        EXPECT_EQ(screen(c.at_x + c.size - 1, c.at_y + c.size - 1), 16 * 14 % 128 + 14)
            << c.scale;
        EXPECT_EQ(screen(c.at_x + c.size, c.at_y), 0x55);
    }
    // 18000h: y' = -2 gives ys = -1 and skips 2 source rows; y' = -1 gives
    // ys = 0 and skips none.
    wr32(mxls::view_scale, 0x18000);
    guest_fill(mxls::BackBuffer, 0x55, 320 * 168);
    append(img, 0, -2, 16, 16);
    draw_list();
    EXPECT_EQ(screen(0, 0), 32);
    guest_fill(mxls::BackBuffer, 0x55, 320 * 168);
    append(img, 0, -1, 16, 16);
    draw_list();
    EXPECT_EQ(screen(0, 0), 0);
}

TEST_F(SpriteList, ScreenBlitClipsAndSkipsOnly128) {
    u32 img = cell(0, 20, 7);
    // Both values have bit 7 set, but this blit leaves out 80h and draws 81h, which the draw list
    // treats as see-through.
    wr8(img + 1, 0x80);
    wr8(img + 2, 0x81);
    screen_blit(img, 44, 161, 20, 7);  // y + h = 168: drawn whole
    EXPECT_EQ(screen(44, 161), 0);
    EXPECT_EQ(screen(45, 161), 0x55);
    EXPECT_EQ(screen(46, 161), 0x81);
    EXPECT_EQ(screen(63, 167), (16 * 6 + 19) & 0x7F);
    guest_fill(mxls::BackBuffer, 0x55, 320 * 200);
    screen_blit(img, 44, 165, 20, 7);  // only the top 3 rows
    EXPECT_EQ(screen(44, 167), 32);
    // Source rows 4 to 6 land on rows 0 to 2, so row 0 starts with 16 x 4 = 64 and row 3 keeps the
    // fill.
    screen_blit(img, 10, -4, 20, 7);  // the top 4 rows cut
    EXPECT_EQ(screen(10, 0), 64);
    EXPECT_EQ(screen(10, 3), 0x55);
    for (u32 i = 320 * 168; i < 320 * 200; i++) ASSERT_EQ(rd8(mxls::BackBuffer + i), 0x55);
}

TEST_F(SpriteList, FullCopyGoesThroughTheAdapterFromTheLastDword) {
    vga_set_mode(0x13);
    for (u32 i = 0; i < 64000; i++) wr8(mxls::BackBuffer + i, (u8)(i * 7));
    R.EAX = mxls::BackBuffer;
    R.EDX = 0xA0000;
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    call(0xBEEF00, mxls_408053);
    // Both pointers end one dword before their start, as the copy runs downwards and finishes with
    // offset 0.
    EXPECT_EQ(R.EAX, mxls::BackBuffer - 4);
    EXPECT_EQ(R.EDX, 0xA0000u - 4);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    for (u32 i = 0; i < 64000; i += 997) EXPECT_EQ(vga_read8(0xA0000 + i), (u8)(i * 7)) << i;
}

TEST_F(SpriteList, MirroredSheetFlipsEveryCellInPlace) {
    for (u32 i = 0; i < 250880; i++) wr8(mxls::SpriteSheet + i, (u8)(i * 13 + i / 320));
    wr8(mxls::MirroredSpriteSheet + 250880, 0x99);
    // The second run must give the same result: a routine that mirrored its own output would flip
    // the cells back.
    for (int run = 0; run < 2; run++) {
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        call(0xBEEF00, mxls_40267e);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        // Within a 16-pixel cell, column c comes from column 15 - c: byte 250879 is column 15 of
        // the last cell and takes column 0, byte 250864.
        const std::pair<u32, u32> pairs[] = {{0, 15}, {15, 0}, {16, 31}, {250879, 250864}};
        for (auto [m, s] : pairs) EXPECT_EQ(rd8(mxls::MirroredSpriteSheet + m), rd8(mxls::SpriteSheet + s)) << m;
        EXPECT_EQ(rd8(mxls::MirroredSpriteSheet + 250880), 0x99) << "nothing past the sheet";
    }
}

}  // namespace
