// VGA and BIOS video helpers: the text state kept around a film, the DAC
// writes, the CRTC set, the page flip and the waits.
#include "pc/vga/vga.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class VideoHelpers : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        vga_init();
        vga_set_mode(0x13);
    }
    void TearDown() override {
        vga_init();
        FilmTest::TearDown();
    }
    // Writes the index port, then reads the data port. The index stays selected afterwards, which
    // a later test uses to write the same register.
    static u8 crtc(u8 index) {
        rt_out8(0x3D4, index);
        return rt_in8(0x3D5);
    }
    static std::vector<u8> dac(u8 index) {
        u8 r, g, b;
        vga_dac_get(index, &r, &g, &b);
        return {r, g, b};
    }
};

TEST_F(VideoHelpers, TextStateIsSavedAndItsFontLoadedAgain) {
    R.EAX = 0x03;
    call_guest(play_408694);
    set_all_registers();
    call_guest(play_4084ac);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(rd32(play::SavedTextState + play::SavedTextState_mode), 3u);
    // Heights 14, 16, 16: the last entry that matches wins.
    put_bytes(play::FontLoadTable, {14, 0x11, 16, 0x14, 16, 0x04});
    // The saved height picks the font: 16 matches two table entries and takes the later one, 0x04;
    // 14 takes 0x11; 9 matches none and falls back to 0x12. Modes 0x13 and 0 load no font and
    // leave the row count alone.
    struct Case {
        u32 mode, height;
        int font;  // subfunction loaded, -1 none
    } cases[] = {{3, 16, 0x04}, {3, 14, 0x11}, {1, 9, 0x12}, {0x13, 16, -1}, {0, 16, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        tap_.calls.clear();
        wr8(0x484, 0);
        wr32(play::SavedTextState + play::SavedTextState_mode, c.mode);
        wr32(play::SavedTextState + play::SavedTextState_char_height, c.height);
        // The row count lands in a single BIOS byte at 0x484, so of 0x118 only 0x18 may arrive
        // there.
        wr32(play::SavedTextState + play::SavedTextState_rows_minus_one, 0x118);
        set_all_registers();
        call_guest(play_40850e);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(rd8(0x449), c.mode);
        auto fonts = tap_.of(0x10, 0x11);
        if (c.font < 0) {
            EXPECT_TRUE(fonts.empty());
            EXPECT_EQ(rd8(0x484), 0u);
        } else {
            ASSERT_EQ(fonts.size(), 1u);
            EXPECT_EQ(lo8(fonts[0].eax), (u32)c.font);
            EXPECT_EQ(lo16(fonts[0].ebx), 0u);
            EXPECT_EQ(rd8(0x484), 0x18u);
        }
    }
}

TEST_F(VideoHelpers, DacEntriesAreWrittenOneOrManyAtATime) {
    R.EAX = 7;
    R.EDX = 63;
    R.EBX = 1;
    R.ECX = 2;
    call_guest(play_408595);
    EXPECT_EQ(dac(7), (std::vector<u8>{63, 1, 2}));
    // The routine leaves the DAC data port in EDX and the last colour byte in AL; the block
    // version below does the same.
    EXPECT_EQ(R.EDX, 0x3C9u);
    EXPECT_EQ(lo8(R.EAX), 2u);

    put_bytes(0x60000, {1, 2, 3, 4, 5, 6});
    R.EAX = 10;
    R.EDX = 0x60000;
    // EBX is the number of entries going in, but comes back as the end of the source data: 2
    // entries of 3 bytes from 0x60000 give 0x60006.
    R.EBX = 2;
    R.ECX = 0xC0C0C0C0;
    call_guest(play_4085af);
    EXPECT_EQ(dac(10), (std::vector<u8>{1, 2, 3}));
    EXPECT_EQ(dac(11), (std::vector<u8>{4, 5, 6}));
    EXPECT_EQ(R.EBX, 0x60006u);
    EXPECT_EQ(R.EDX, 0x3C9u);
    EXPECT_EQ(lo8(R.EAX), 6u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);

    // A known colour, to show that a count of 0 writes nothing; EBX then stays 0 and does not
    // become a pointer.
    vga_dac_set(12, 9, 9, 9);
    R.EAX = 12;
    R.EDX = 0x60000;
    R.EBX = 0;
    call_guest(play_4085af);
    EXPECT_EQ(R.EBX, 0u);
    EXPECT_EQ(dac(12), (std::vector<u8>{9, 9, 9}));
}

TEST_F(VideoHelpers, CrtcWritesAndPageFlip) {
    // Registers 0-7 are write-protected in mode 13h: the table uses others.
    for (u32 i = 0; i < 20; i++) wr16(play::TweakedCrtcTable + 2 * i, (u16)((0x30 + i) << 8 | (i % 2 ? 0x13 : 0x0C)));
    // Each table word has the register index in its low byte and the value in its high byte.
    // Replacing the twentieth word gives register 0x14 the value 0x41, which proves the last entry
    // is written, and leaves word 17 as the last one for register 0x13.
    wr16(play::TweakedCrtcTable + 38, 0x4114);
    set_all_registers();
    const RegisterFile before = R;
    call_guest(play_407d70);
    EXPECT_EQ(R.ESI, before.ESI);
    EXPECT_EQ(R.ECX, before.ECX);
    EXPECT_EQ(R.EDX, before.EDX);
    EXPECT_EQ(crtc(0x0C), 0x30 + 18);
    EXPECT_EQ(crtc(0x13), 0x30 + 17);
    EXPECT_EQ(crtc(0x14), 0x41);

    // Called for its side effect of selecting register 9, so that the next write to the data port
    // reaches it. The routine then raises the low field from 1 to 3 and must keep bit 0x40.
    crtc(0x09);
    rt_out8(0x3D5, 0x41);
    R.EAX = 0xA0A0A0A0;
    call_guest(play_407d84);
    EXPECT_EQ(crtc(0x09), 0x43);
    EXPECT_EQ(R.EAX, 0xA0A0A0A0u);

    // The flip turns interrupts on even for a caller that had them off. Only the low 16 bits of
    // EAX are the start address, split into 0x12 for register 0x0C and 0x34 for 0x0D.
    R.IF = 0;
    R.EAX = 0xFFFF1234;
    call_guest(play_4085d7);
    EXPECT_EQ(crtc(0x0C), 0x12);
    EXPECT_EQ(crtc(0x0D), 0x34);
    EXPECT_EQ(R.EAX, 0x34u);
    EXPECT_EQ(R.IF, 1);

    call_guest(play_408858);
    EXPECT_EQ(R.IF, 0);

    // The results fit (shift & 3) x 2: 5 keeps 1 and gives 2, and 3 gives 6.
    for (auto [shift, written] : {std::pair<u32, u32>{5, 2}, {1, 2}, {3, 6}}) {
        R.EAX = shift;
        call_guest(play_4086b0);
        EXPECT_EQ(R.EAX, written);
    }
}

TEST_F(VideoHelpers, WaitsEndAsTheAdapterTimeGoesOn) {
    // Starting within a retrace shows that the wait does not accept the one under way: it has to
    // run on into the next 14,286 microsecond frame. Bit 3 of the returned status means retrace;
    // the second wait ends with bit 0 clear.
    VirtualClock::now = 14286 * 100 + 13500;  // inside a retrace
    rt_irq_init();
    R.EDX = 0xD0D0D0D0;
    call_guest(play_40860e);
    EXPECT_EQ(R.EAX & 8, 8u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_GE(VirtualClock::now, 14286u * 101 + 13000);  // the next retrace
    call_guest(play_408629);
    EXPECT_EQ(R.EAX & 1, 0u);
}

}  // namespace
