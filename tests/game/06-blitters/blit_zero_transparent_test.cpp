// The copies that leave out zero source bytes: whole 320-pixel rows (the
// menu panel over the playfield) and 10-pixel cells (the menu font).
#include "tests/game/blit_fixture.h"

namespace {

constexpr u32 kOddSrc = 0x200001;  // odd: the copies work on unaligned addresses
constexpr u32 kOddDst = 0x280003;

}  // namespace

class ZeroTransparent : public BlitTest {};

// Groups of four bytes repeat the six cases along the row, so zeros meet every position in a
// group. The third argument is the row count. The fourth is nonzero here, yet both rows are still
// laid, unlike in the 10-pixel copy, where a nonzero value stops the call.
TEST_F(ZeroTransparent, RowGroupsLeaveOutZeroBytes) {
    struct Case {
        std::array<u8, 4> src, want;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, {0x11, 0x22, 0x33, 0x44}},
        {{0x00, 0x07, 0x00, 0x00}, {0x11, 0x07, 0x33, 0x44}},
        {{0x05, 0x00, 0x09, 0x00}, {0x05, 0x22, 0x09, 0x44}},
        {{0x00, 0x00, 0x06, 0x08}, {0x11, 0x22, 0x06, 0x08}},
        {{0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
        {{0x80, 0xFF, 0x00, 0x90}, {0x80, 0xFF, 0x33, 0x90}},
    };
    fill(kOddSrc, 640, 0);
    for (u32 r = 0; r < 2; r++)
        for (u32 k = 0; k < 80; k++)
            for (u32 i = 0; i < 4; i++) {
                wr8(kOddSrc + 320 * r + 4 * k + i, cases[k % 6].src[i]);
                // Each destination byte encodes its position in the group, so a byte left in place
                // can be told from one laid at the wrong offset.
                wr8(kOddDst + 320 * r + 4 * k + i, (u8)(0x11 * (i + 1)));
            }
    // Guard directly after the two rows of 320 bytes: a third row, or a write past byte 639, would
    // change it.
    wr32(kOddDst + 640, 0x55555555);
    set_registers(kOddSrc, kOddDst, 2, 0xC0C0);
    call_with_pushad_frame(mxls_438ab2);
    for (u32 r = 0; r < 2; r++)
        for (u32 k = 0; k < 80; k++)
            for (u32 i = 0; i < 4; i++)
                ASSERT_EQ(rd8(kOddDst + 320 * r + 4 * k + i), cases[k % 6].want[i]) << "row " << r << " group " << k;
    EXPECT_EQ(rd32(kOddDst + 640), 0x55555555u);
    EXPECT_EQ(polls(), 1);
}

TEST_F(ZeroTransparent, SecondWordIsReadAfterTheFirstIsLaid) {
    // Destination 2 bytes above the source: each group's second word holds
    // the bytes its first word has just laid, and so on along the row.
    for (u32 i = 0; i < 324; i++) wr8(kOddSrc + i, (u8)(i + 1));
    set_registers(kOddSrc, kOddSrc + 2, 1, 0);
    call_with_pushad_frame(mxls_438ab2);
    // Offsets 0 and 1 are never written, and 320 laid bytes follow them, hence 322. The first word
    // puts 1, 2 at offsets 2 and 3, and the second word reads them from there and lays them at 4
    // and 5. Reading all four bytes at once would leave 3 at offset 4.
    for (u32 i = 0; i < 322; i++) ASSERT_EQ(rd8(kOddSrc + i), i % 2 ? 2 : 1) << i;
    // First byte past the row still holds its fill value: 322 + 1 = 323, which is 0x43 in a byte.
    EXPECT_EQ(rd8(kOddSrc + 322), 0x43);
}

TEST_F(ZeroTransparent, PanelOverPlayfieldPollsBetweenRows) {
    VirtualClock::install();
    // The panel coming in from the top, 100 of its rows on screen.
    fill(mxls::PanelBuffer, 320 * 168, [](u32 i) { return (u8)(i % 3 ? i / 7 : 0); });
    fill(mxls::BackBuffer, 320 * 200, 0xC3);
    // Starting at row 68 of 168 shows the panel's last 100 rows, 68 to 167, at the top of the
    // screen.
    set_registers(mxls::PanelBuffer + 320 * 68, mxls::BackBuffer, 100, 0);
    call_with_pushad_frame(mxls_438ab2);
    EXPECT_EQ(polls(), 99);
    // One row more than was laid: row 100 is expected to keep 0xC3 throughout.
    for (u32 i = 0; i < 320 * 101; i++) {
        u8 panel = i < 320 * 100 ? rd8(mxls::PanelBuffer + 320 * 68 + i) : 0;
        ASSERT_EQ(rd8(mxls::BackBuffer + i), panel ? panel : 0xC3) << i;
    }

    // With the budget at 1, two rows call the scheduler once, between them.
    rt_poll_budget = 1;
    set_registers(mxls::PanelBuffer, mxls::BackBuffer, 2, 0);
    call_keeping_registers(mxls_438ab2);
    // The single poll uses up the budget and the scheduler starts a fresh one of 4000. A further
    // poll after the last row would leave 3999.
    EXPECT_EQ(rt_poll_budget, 4000);
}

TEST_F(ZeroTransparent, RowCountsOfZeroOrLessLayNothing) {
    fill(kOddSrc, 640, 0x42);
    fill(kOddDst, 640, 0x24);
    // 0xFFFFFFF0 is -16 as a signed count; taken as unsigned it would lay rows.
    for (u32 rows : {0u, 0xFFFFFFF0u}) {
        set_registers(kOddSrc, kOddDst, rows, 0);
        call_with_pushad_frame(mxls_438ab2);
    }
    EXPECT_EQ(get_bytes(kOddDst, 640), std::vector<u8>(640, 0x24));
    EXPECT_EQ(polls(), 0);
}

TEST_F(ZeroTransparent, WindowBytesGoThroughTheAdapter) {
    // A row that crosses into the VGA window: the bytes inside it are laid
    // through the adapter, those below it in memory.
    VgaView::mode_13h();
    // Nonzero values run from 0x30 to 0x6F, so they never equal the backgrounds 0x77 and 0x99.
    fill(kOddSrc, 320, [](u32 i) { return (u8)(i % 4 == 1 ? 0 : 0x30 + i % 64); });
    for (u32 i = 0; i < 160; i++) vga_write8(0xA0000 + i, 0x99);
    fill(0xA0000 - 160, 160, 0x77);
    set_registers(kOddSrc, 0xA0000 - 160, 1, 0);
    call_with_pushad_frame(mxls_438ab2);
    for (u32 i = 0; i < 320; i++) {
        u8 src = rd8(kOddSrc + i);
        ASSERT_EQ(rd8(0xA0000 - 160 + i), src ? src : i < 160 ? 0x77 : 0x99) << i;
    }
    // Source byte 160 is 0x50, not zero, so a write that bypassed the adapter would show here.
    EXPECT_EQ(M[0xA0000], 0) << "window bytes never reach the memory block";
}

TEST_F(ZeroTransparent, TenPixelCellLeavesOutZeroBytes) {
    struct Case {
        std::array<u8, 2> src, want;
    };
    const Case cases[] = {{{0x00, 0x00}, {0x11, 0x22}},
                          {{0x00, 0x07}, {0x11, 0x07}},
                          {{0x05, 0x00}, {0x05, 0x22}},
                          {{0x01, 0x02}, {0x01, 0x02}},
                          {{0xFF, 0x80}, {0xFF, 0x80}}};
    for (u32 r = 0; r < 10; r++)
        for (u32 i = 0; i < 12; i++) {
            // Columns 10 and 11 are nonzero in the source, so a copy wider than ten pixels would
            // alter the destination.
            wr8(kOddSrc + 320 * r + i, i < 10 ? cases[i / 2].src[i % 2] : 0x5A);
            wr8(kOddDst + 320 * r + i, i % 2 ? 0x22 : 0x11);
        }
    set_registers(kOddSrc, kOddDst, 10, 0);
    call_with_pushad_frame(mxls_43a1db);
    for (u32 r = 0; r < 10; r++) {
        for (u32 i = 0; i < 10; i++) EXPECT_EQ(rd8(kOddDst + 320 * r + i), cases[i / 2].want[i % 2]) << r << "/" << i;
        EXPECT_EQ(rd8(kOddDst + 320 * r + 10), 0x11) << "x = 10 never changes";
    }
    EXPECT_EQ(polls(), 9);
}

TEST_F(ZeroTransparent, TenPixelCellArgumentTests) {
    VirtualClock::install();
    fill(kOddSrc, 320 * 10, 0x42);
    fill(kOddDst, 320 * 10, 0x24);
    struct Case {
        u32 rows, ecx;
    };
    // Row counts of 0 and -1 lay nothing, and neither do ten valid rows when the fourth argument
    // is 1.
    for (Case c : {Case{0, 0}, Case{(u32)-1, 0}, Case{10, 1}}) {
        set_registers(kOddSrc, kOddDst, c.rows, c.ecx);
        call_with_pushad_frame(mxls_43a1db);
    }
    EXPECT_EQ(get_bytes(kOddDst, 320 * 10), std::vector<u8>(320 * 10, 0x24));
    EXPECT_EQ(polls(), 0);

    rt_poll_budget = 1;
    set_registers(kOddSrc, kOddDst, 2, 0);
    call_keeping_registers(mxls_43a1db);
    EXPECT_EQ(rt_poll_budget, 4000);
    // 329 = 320 + 9 is the last pixel of the second row, while 640 starts the third row, which
    // must stay as filled.
    EXPECT_EQ(rd8(kOddDst + 329), 0x42);
    EXPECT_EQ(rd8(kOddDst + 640), 0x24);
}
