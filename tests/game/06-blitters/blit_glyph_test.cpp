// The 8 x 8 glyph copy of the one-line texts: source rows 480 bytes apart
// (the font sheet), destination rows 640 apart (a line buffer).
#include "tests/game/blit_fixture.h"

namespace {

constexpr u32 kSheet = 0x200001;
constexpr u32 kLine = 0x280003;

}  // namespace

class GlyphCopy : public BlitTest {};

TEST_F(GlyphCopy, CopiesEveryByte) {
    // The message bar printer's glyph of "A": 55DDF0h + 8 x 65, rows 480 apart.
    const u32 glyph = 0x55DDF0 + 8 * 65;
    fill(mxls::Font8x8, 480 * 8, [](u32 i) { return (u8)(i % 480 >= 8 * 33 && i % 480 < 8 * 34 ? i % 8 : 0x99); });
    fill(mxls::MessageStrip, 640 * 20, 0x80);
    const u32 dst = 0x4B6A50 + 8 * 3;  // text row, character 3
    set_registers(glyph, dst, 0x1111, 0x2222);
    call_with_pushad_frame(mxls_43a122);
    for (u32 r = 0; r < 8; r++)
        EXPECT_EQ(get_bytes(dst + 640 * r, 8), (std::vector<u8>{0, 1, 2, 3, 4, 5, 6, 7})) << "row " << r;
    for (u32 i = 0; i < 640 * 20; i++) {
        u32 at = mxls::MessageStrip + i;
        if (at >= dst && (at - dst) % 640 < 8 && at - dst < 640 * 8) continue;
        ASSERT_EQ(rd8(at), 0x80) << i;
    }
    EXPECT_EQ(polls(), 0);
}

TEST_F(GlyphCopy, ZeroBytesAreNotTransparent) {
    fill(kSheet, 480 * 8, 0);
    fill(kLine, 640 * 8, 0x3C);
    set_registers(kSheet, kLine, 0, 0);
    call_with_pushad_frame(mxls_43a122);
    for (u32 r = 0; r < 8; r++) {
        EXPECT_EQ(get_bytes(kLine + 640 * r, 8), std::vector<u8>(8, 0));
        EXPECT_EQ(rd8(kLine + 640 * r + 8), 0x3C);
    }
}

TEST_F(GlyphCopy, MovesReadAfterTheWriteBefore) {
    // Destination 4 bytes above the source: the right move of row 0 reads
    // what the left move has just written.
    for (u32 i = 0; i < 480 * 8; i++) wr8(kSheet + i, (u8)(i + 1));
    set_registers(kSheet, kSheet + 4, 0, 0);
    call_with_pushad_frame(mxls_43a122);
    EXPECT_EQ(get_bytes(kSheet, 12), (std::vector<u8>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}
