// Copies into the VGA memory: the playfield into the mode 13h screen and
// the Mode X family that writes a linear picture plane by plane.
#include "tests/game/blit_fixture.h"

namespace {

constexpr u32 kWindow = 0xA0000;
constexpr u8 kUntouchedVram = 0xEE;

}  // namespace

class VgaCopy : public BlitTest {
protected:
    void SetUp() override {
        BlitTest::SetUp();
        VgaView::mode_x();
        VgaView::fill(kUntouchedVram);
    }
    // What a Mode X copy leaves in the sequencer: index 02h and the map
    // mask at 08h (plane 3 alone).
    void expect_plane_3_left_selected() {
        EXPECT_EQ(rt_in8(0x3C4), 2);
        EXPECT_EQ(rt_in8(0x3C5), 0x08);
    }
};

TEST_F(VgaCopy, PlayfieldRowsLandPlaneByPlaneOnTheirPage) {
    fill(mxls::BackBuffer, 64000, [](u32 i) { return (u8)i; });
    set_registers(mxls::BackBuffer, kWindow + 0x4000, 0x12345678, 0x9ABCDEF0);
    call_keeping_registers(mxls_4371a7);
    expect_plane_3_left_selected();

    for (int p = 0; p < 4; p++) {
        for (u32 r = 0; r < 168; r++)
            for (u32 j = 0; j < 80; j++)
                ASSERT_EQ(VgaView::plane_byte(p, 0x4000 + 80 * r + j), (u8)(320 * r + 4 * j + p))
                    << "plane " << p << " row " << r << " byte " << j;
        // Offsets 13,440 and above of the page, and the page before it, keep their bytes.
        for (u32 o = 0x4000 + 13440; o < 0x8000; o++) ASSERT_EQ(VgaView::plane_byte(p, o), kUntouchedVram);
        EXPECT_EQ(VgaView::plane_byte(p, 0x3FFF), kUntouchedVram);
    }
}

TEST_F(VgaCopy, ScreenCopyGivesAllFourPagesTheSamePicture) {
    fill(mxls::BackBuffer, 64000, [](u32 i) { return (u8)(i * 7 + i / 320); });
    for (u32 page = 0; page < 0x10000; page += 0x4000) {
        set_registers(mxls::BackBuffer, kWindow + page, 1, 2);
        call_keeping_registers(mxls_43744a);
        expect_plane_3_left_selected();
    }
    for (int p = 0; p < 4; p++)
        for (u32 page = 0; page < 0x10000; page += 0x4000) {
            for (u32 j = 0; j < 16000; j++)
                ASSERT_EQ(VgaView::plane_byte(p, page + j), rd8(mxls::BackBuffer + 4 * j + p))
                    << "plane " << p << " page " << page << " byte " << j;
            for (u32 j = 16000; j < 0x4000; j++) ASSERT_EQ(VgaView::plane_byte(p, page + j), kUntouchedVram);
        }
}

TEST_F(VgaCopy, PanelBarRunRewritesExactlySixPageRows) {
    // The wind-bar rows 176 to 181 of the back buffer onto page rows 176 to 181.
    fill(mxls::BackBuffer, 64000, [](u32 i) { return (u8)(i / 3); });
    set_registers(0x558EF0, 0xA3700, 240, 0);
    call_keeping_registers(mxls_43748d);
    expect_plane_3_left_selected();
    for (int p = 0; p < 4; p++) {
        for (u32 j = 0; j < 480; j++)
            ASSERT_EQ(VgaView::plane_byte(p, 0x3700 + j), rd8(0x558EF0 + 4 * j + p)) << "plane " << p;
        EXPECT_EQ(VgaView::plane_byte(p, 0x36FF), kUntouchedVram);
        EXPECT_EQ(VgaView::plane_byte(p, 0x3700 + 480), kUntouchedVram);
    }
}

TEST_F(VgaCopy, RectangleFromAPackedPicture) {
    const u32 src = 0x200000;
    fill(src, 64, [](u32 i) { return (u8)(0x40 + i); });

    // w = 1, h = 2: s[p] and s[p + 4] at offsets 0 and 1, s[8 + p] and s[12 + p] at 80 and 81.
    set_registers(src, kWindow, 2, 1);
    call_keeping_registers(mxls_4374d9);
    expect_plane_3_left_selected();
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(VgaView::plane_byte(p, 0), 0x40 + p);
        EXPECT_EQ(VgaView::plane_byte(p, 1), 0x44 + p);
        EXPECT_EQ(VgaView::plane_byte(p, 80), 0x48 + p);
        EXPECT_EQ(VgaView::plane_byte(p, 81), 0x4C + p);
        EXPECT_EQ(VgaView::plane_byte(p, 2), kUntouchedVram);
        EXPECT_EQ(VgaView::plane_byte(p, 82), kUntouchedVram);
    }

    // w = 2, h = 3 at an odd offset: rows of the source follow each other
    // with no gap, rows of the page are 80 bytes apart.
    set_registers(src, kWindow + 0x805, 3, 2);
    call_keeping_registers(mxls_4374d9);
    for (int p = 0; p < 4; p++)
        for (u32 r = 0; r < 3; r++) {
            for (u32 j = 0; j < 4; j++)
                EXPECT_EQ(VgaView::plane_byte(p, 0x805 + 80 * r + j), rd8(src + 16 * r + 4 * j + p))
                    << "plane " << p << " row " << r << " byte " << j;
            EXPECT_EQ(VgaView::plane_byte(p, 0x805 + 80 * r + 4), kUntouchedVram);
        }
}

TEST_F(VgaCopy, CountsOfZeroOrLessCopyNothing) {
    fill(mxls::BackBuffer, 64000, 0x11);
    struct Case {
        GuestFn fn;
        u32 ebx, ecx;
    };
    for (Case c : {Case{mxls_43748d, 0, 0}, Case{mxls_43748d, 0x80000000u, 0}, Case{mxls_4374d9, 0, 4},
                   Case{mxls_4374d9, 4, 0}, Case{mxls_4374d9, (u32)-1, 4}}) {
        set_registers(mxls::BackBuffer, kWindow, c.ebx, c.ecx);
        call_keeping_registers(c.fn);
        expect_plane_3_left_selected();
    }
    for (int p = 0; p < 4; p++)
        for (u32 o = 0; o < 0x400; o++) ASSERT_EQ(VgaView::plane_byte(p, o), kUntouchedVram);
}

TEST_F(VgaCopy, PlayfieldIntoTheModeThirteenScreen) {
    VgaView::mode_13h();
    for (u32 o = 0; o < 64000; o++) vga_write8(kWindow + o, kUntouchedVram);
    fill(mxls::BackBuffer, 64000, [](u32 i) { return (u8)(i ^ (i >> 8)); });
    set_registers(mxls::BackBuffer, kWindow, 3, 4);
    call_keeping_registers(mxls_436e84);
    for (u32 o = 0; o < 53760; o++) ASSERT_EQ(vga_read8(kWindow + o), rd8(mxls::BackBuffer + o)) << o;
    // Rows 168 to 199, the status panel, keep their bytes.
    for (u32 o = 53760; o < 64000; o++) ASSERT_EQ(vga_read8(kWindow + o), kUntouchedVram) << o;
    EXPECT_EQ(polls(), 168);
}

TEST_F(VgaCopy, PlayfieldCopyWorksLinearToLinearToo) {
    const u32 dst = 0x300000;
    fill(mxls::BackBuffer, 64000, [](u32 i) { return (u8)(i * 13); });
    fill(dst, 64000, kUntouchedVram);
    set_registers(mxls::BackBuffer + 1, dst + 3, 0, 0);
    call_keeping_registers(mxls_436e84);
    EXPECT_EQ(get_bytes(dst + 3, 53760), get_bytes(mxls::BackBuffer + 1, 53760));
    EXPECT_EQ(rd8(dst + 2), kUntouchedVram);
    EXPECT_EQ(rd8(dst + 3 + 53760), kUntouchedVram);
}

TEST_F(VgaCopy, RegistersSavedOnTheGuestStack) {
    for (GuestFn fn : {mxls_436e84, mxls_4371a7, mxls_43744a, mxls_43748d, mxls_4374d9}) {
        set_registers(mxls::BackBuffer, kWindow, 1, 1);
        call_with_pushad_frame(fn);
    }
}
