// The player's video output: the Mode X set-up, the palette callback with its
// DAC halves and level table, the frame callback's copies and page flips in
// both modes, the plane and pixel routines and the abort check.
#include "pc/vga/vga.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

// Runs the player's video routines as guest code against an emulated VGA adapter and checks what
// reaches the DAC, the CRTC registers and the rendered screen. Each test fills in the guest's
// VideoInfo fields and a source picture, passes arguments in the registers and calls a routine by
// its address. Results are then read back from guest memory, the registers or the adapter itself.
// The mode must be set before the draw addresses are used, since Mode X and mode 13h lay out their
// pixels differently.
constexpr u32 kInfo = play::VideoInfo;

// Starts each test in mode 13h with a 320 x 200 picture, so a test only writes the fields it
// changes.
class VideoOutput : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        vga_init();
        vga_set_mode(0x13);
        // Level i becomes i / 4, which fits the DAC's 6 bits: palette bytes 4, 8, 12 must arrive
        // as 1, 2, 3.
        for (u32 i = 0; i < 256; i++) wr8(play::DacLevelTable + i, (u8)(i / 4));
        wr32(kInfo + play::VideoInfo_width, 320);
        wr32(kInfo + play::VideoInfo_height, 200);
        wr32(play::main_pitch, 320);
    }
    void TearDown() override {
        // The adapter's state lies outside the fixture, so it is reset here to keep a test's mode
        // and palette from reaching the next one.
        vga_init();
        FilmTest::TearDown();
    }
    static std::vector<u8> dac(u8 index) {
        u8 r, g, b;
        vga_dac_get(index, &r, &g, &b);
        return {r, g, b};
    }
    // Mode X pages as the main routine sets them for a picture at x, y.
    void modex_pages(u32 x, u32 y) {
        call_guest(play_400440);
        wr32(play::modex_flag, 1);
        // Page 8000h counts as shown, so the first frame must go to page 0.
        wr32(kInfo + play::VideoInfo_draw_start, 0);
        wr32(kInfo + play::VideoInfo_shown_start, 0x8000);
        // A byte address covers four pixels, one per plane, so a row takes 320 / 4 = 80 bytes. For
        // x = 8, y = 4 the address is A0000h + 320 + 2 = A0142h. An x that is no multiple of 4
        // would be rounded down.
        wr32(kInfo + play::VideoInfo_draw_address, 0xA0000 + y * 80 + x / 4);
        wr32(kInfo + play::VideoInfo_spare_address, 0xA8000 + y * 80 + x / 4);
    }
    // The picture on screen, as the adapter renders it.
    static std::vector<u8> screen() {
        // Sized for the largest picture expected, then cut to the size the adapter reports. The
        // values are colour indices; the palette is dropped.
        std::vector<u8> pixels(640 * 480);
        int w = 0, h = 0;
        u32 pal[256];
        vga_render(pixels.data(), &w, &h, pal);
        pixels.resize((size_t)w * h);
        return pixels;
    }
    static u8 crtc(u8 index) {
        // The index port selects the register that the data port then answers for, so the write
        // must come first.
        rt_out8(0x3D4, index);
        return rt_in8(0x3D5);
    }
};

// With codec flag bit 4 palettes go to entries 1..n, n+1..2n, 1..n.
TEST_F(VideoOutput, PalettesAlternateDacHalvesThroughTheLevelTable) {
    wr32(kInfo + play::VideoInfo_codec_flags, 0x10);
    wr32(kInfo + play::VideoInfo_colour_count, 2);
    put_bytes(0x60000, {4, 8, 12, 16, 20, 24});
    std::vector<u32> bases;
    for (int k = 0; k < 3; k++) {
        set_all_registers();
        R.EAX = 0x60000;
        // Set beforehand so that the check after the call shows interrupts are left enabled.
        R.IF = 1;
        call_guest(play_4002c0);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.IF, 1);
        bases.push_back(rd32(kInfo + play::VideoInfo_palette_base));
        const u8 first = (u8)(bases.back() + 1);
        EXPECT_EQ(dac(first), (std::vector<u8>{1, 2, 3}));
        EXPECT_EQ(dac((u8)(first + 1)), (std::vector<u8>{4, 5, 6}));
        // The base is repeated in all four bytes so that it can be added to four pixels at once:
        // base 2 gives 02020202h.
        EXPECT_EQ(rd32(kInfo + play::VideoInfo_pixel_bias), bases.back() * 0x01010101u);
        // Blacks out the entry just checked. The third palette returns to base 0, and without this
        // it could pass on the colours left by the first.
        vga_dac_set(first, 0, 0, 0);
    }
    EXPECT_EQ(bases, (std::vector<u32>{0, 2, 0}));
    // Without the flag every palette goes to entry 1 on; a count of 0 to none.
    wr32(kInfo + play::VideoInfo_codec_flags, 0);
    wr32(kInfo + play::VideoInfo_palette_base, 0);
    wr32(kInfo + play::VideoInfo_colour_count, 0);
    // A marker colour that must survive, since a count of 0 may write no entry.
    vga_dac_set(1, 9, 9, 9);
    R.EAX = 0x60000;
    call_guest(play_4002c0);
    EXPECT_EQ(dac(1), (std::vector<u8>{9, 9, 9}));
}

TEST_F(VideoOutput, Mode13hCopiesRowsWithTheBias) {
    wr32(play::modex_flag, 0);
    wr32(kInfo + play::VideoInfo_width, 16);
    wr32(kInfo + play::VideoInfo_height, 3);
    wr32(kInfo + play::VideoInfo_draw_address, 0xA0000 + 10 * 320 + 100);
    // Mode 13h has a single page here, so both addresses are the same and a swap changes nothing.
    wr32(kInfo + play::VideoInfo_spare_address, 0xA0000 + 10 * 320 + 100);
    wr32(kInfo + play::VideoInfo_pixel_bias, 0x02020202);
    // One row and four columns more than the picture are filled, so copying too much would show up
    // on screen. The highest value is 79, so adding the bias of 2 never carries into the next
    // pixel.
    for (u32 r = 0; r < 4; r++)
        for (u32 c = 0; c < 20; c++) wr8(kPictureA + r * 320 + c, (u8)(r * 20 + c));
    set_all_registers();
    R.EAX = kPictureA;
    call_guest(play_400320);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ESI, 0x51515151u);
    EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    auto s = screen();
    for (u32 r = 0; r < 4; r++)
        for (u32 c = 0; c < 20; c++)
            EXPECT_EQ(s[(10 + r) * 320 + 100 + c], r < 3 && c < 16 ? r * 20 + c + 2 : 0) << r << "," << c;
}

// Each frame goes to the page not on screen, which is then shown.
TEST_F(VideoOutput, ModeXDrawsTheHiddenPageAndFlipsToIt) {
    modex_pages(8, 4);
    // The CRTC offset counts words here: 28h is 40 words, the 80 bytes per row that the page
    // addresses assume.
    EXPECT_EQ(crtc(0x13), 0x28);
    wr32(kInfo + play::VideoInfo_width, 24);
    wr32(kInfo + play::VideoInfo_height, 5);
    for (int frame = 0; frame < 3; frame++) {
        // Values run from 1 to 2 * 50 + 4 * 24 + 23 + 1 = 220, so none equals the black background
        // or overflows a byte, and a given pixel differs from frame to frame, which exposes a
        // stale page.
        for (u32 r = 0; r < 5; r++)
            for (u32 c = 0; c < 24; c++) wr8(kPictureA + r * 320 + c, (u8)(frame * 50 + r * 24 + c + 1));
        R.EAX = kPictureA;
        call_guest(play_400320);
        const u32 start = (u32)crtc(0x0C) << 8 | crtc(0x0D);
        EXPECT_EQ(start, frame % 2 ? 0x8000u : 0u);
        EXPECT_EQ(rd32(kInfo + play::VideoInfo_shown_start), frame % 2 ? 0x8000u : 0u);
        auto s = screen();
        for (u32 r = 0; r < 6; r++)
            for (u32 c = 0; c < 28; c++)
                ASSERT_EQ(s[(4 + r) * 320 + 8 + c], r < 5 && c < 24 ? frame * 50 + r * 24 + c + 1 : 0)
                    << "frame " << frame << " " << r << "," << c;
    }
    EXPECT_EQ(R.IF, 1);
}

// A picture reaching past the page is cut at its right and bottom edges.
TEST_F(VideoOutput, RowsAndColumnsOffThePageAreNotDrawn) {
    for (bool modex : {false, true}) {
        SCOPED_TRACE(modex);
        // Setting the mode again clears the previous pass's picture, which would otherwise be
        // counted below.
        vga_set_mode(0x13);
        if (modex) {
            modex_pages(304, 196);
        } else {
            wr32(play::modex_flag, 0);
            wr32(kInfo + play::VideoInfo_draw_address, 0xA0000 + 196 * 320 + 304);
            wr32(kInfo + play::VideoInfo_spare_address, 0xA0000 + 196 * 320 + 304);
        }
        wr32(kInfo + play::VideoInfo_width, 32);
        wr32(kInfo + play::VideoInfo_height, 8);
        guest_fill(kPictureA, 0x33, 64000);
        R.EAX = kPictureA;
        call_guest(play_400320);
        auto s = screen();
        u32 drawn = 0;
        for (u8 v : s) drawn += v == 0x33;
        // From (304, 196) only 320 - 304 = 16 columns and 200 - 196 = 4 rows of the 32 x 8 picture
        // fit. Counting over the whole screen also catches pixels that wrapped to another row.
        EXPECT_EQ(drawn, 16u * 4u);
        EXPECT_EQ(s[199 * 320 + 319], 0x33);
        EXPECT_EQ(s[0], 0u);  // nothing wrapped round to the top
    }
}

TEST_F(VideoOutput, PlanesPixelsAndTheAbortCheck) {
    call_guest(play_400440);
    wr32(play::modex_flag, 1);
    // The pixel routine takes x in EAX, y in EDX and the colour in EBX. x = 6 lies in plane 2 of
    // the row's second byte, so a wrong plane would put it in another column.
    R.EAX = 6;
    R.EDX = 3;
    R.EBX = 0x44;
    R.ECX = 0xC0C0C0C0;
    call_guest(play_400200);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(screen()[3 * 320 + 6], 0x44);
    R.EAX = 0x05;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_4001e0);
    EXPECT_EQ(lo16(R.EAX), 0x0505u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);

    R.EBX = 0xB0B0B0B0;
    call_guest(play_400260);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(play::aborted_flag), 0u);
    // Marks one key as held; the same check must now report 1 both in EAX and in the flag.
    wr8(play::key_state + 1, 1);
    call_guest(play_400260);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(rd32(play::aborted_flag), 1u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);

    // Drops earlier output so that the comparison sees only this call's text.
    tap_.console.clear();
    call_guest(play_400020);
    EXPECT_EQ(tap_.console, "\nPLAY\nfilm player\nusage:\n");
}

}  // namespace
