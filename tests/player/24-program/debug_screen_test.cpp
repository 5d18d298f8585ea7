// The monochrome debug screen: cells, strings running on into the next row,
// the clear, and the statistics.  The adapter is set to answer B0000h for
// these tests (the player's own modes leave it unmapped).
#include "pc/vga/vga.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

// The tests call the player's text routines with column, row and text in registers and then read
// the cells back from the emulated adapter's memory. A cell is a character byte followed by its
// attribute, so a row takes 160 bytes and the 80 x 25 screen 4000. SetUp maps that memory and
// fills it with EEh, which lets a test tell an untouched cell from a written one.
constexpr u32 kScreen = 0xB0000;

class DebugScreen : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        vga_init();
        rt_out8(0x3CE, 6);
        rt_out8(0x3CF, 0x08);  // memory map B0000h-B7FFFh
        rt_out8(0x3C4, 4);
        rt_out8(0x3C5, 0x0E);  // chain-4: bytes as written
        // The map mask opens all four planes; with chain-4 a closed plane would lose every fourth
        // byte written.
        rt_out8(0x3C4, 2);
        rt_out8(0x3C5, 0x0F);
        for (u32 i = 0; i < 4000; i++) wr8(kScreen + i, 0xEE);
    }
    void TearDown() override {
        // This takes back the B0000h mapping before the film fixture is torn down.
        vga_init();
        FilmTest::TearDown();
    }
    std::string row_text(u32 row, u32 columns) const {
        std::string s;
        // The step of two skips the attribute bytes.
        for (u32 c = 0; c < columns; c++) s.push_back((char)rd8(kScreen + row * 160 + c * 2));
        return s;
    }
};

TEST_F(DebugScreen, CharacterGoesToItsCellWithTheAttribute) {
    struct Case {
        u32 column, row, cell;
    } cases[] = {{0, 0, 0xB0000}, {79, 24, 0xB0F9E}, {79, 0, 0xB009E}};
    for (const Case& c : cases) {
        R.EAX = c.column;
        R.EDX = c.row;
        R.EBX = 'Q';
        R.ECX = 0xC0C0C0C0;
        call_guest(play_407d40);
        EXPECT_EQ(rd8(c.cell), 'Q');
        EXPECT_EQ(rd8(c.cell + 1), 0x07);
        EXPECT_EQ(R.EAX, c.cell + 1);
        EXPECT_EQ(R.EDX, 0x07u);  // DL the attribute
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EBX, (u32)'Q');
    }
}

TEST_F(DebugScreen, StringRunsOnIntoTheNextRow) {
    put_string(0x60000, "abc");
    R.EAX = 78;
    R.EDX = 3;
    R.EBX = 0x60000;
    R.ECX = 0xC0C0C0C0;
    call_guest(play_407d00);
    EXPECT_EQ(rd8(kScreen + 3 * 160 + 78 * 2), 'a');
    EXPECT_EQ(rd8(kScreen + 3 * 160 + 79 * 2), 'b');
    EXPECT_EQ(rd8(kScreen + 4 * 160), 'c');
    EXPECT_EQ(rd8(kScreen + 4 * 160 + 1), 0x07);
    // EAX ends on the cell after the last character and EBX on the terminating zero.
    EXPECT_EQ(R.EAX, kScreen + 4 * 160 + 2);
    EXPECT_EQ(R.EBX, 0x60003u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);

    put_string(0x60000, "");
    R.EAX = 5;
    R.EDX = 2;
    R.EBX = 0x60000;
    call_guest(play_407d00);
    EXPECT_EQ(R.EAX, kScreen + 2 * 160 + 10);
    EXPECT_EQ(R.EBX, 0x60000u);
    // With no character written the attribute is never loaded, so EDX still holds the row.
    EXPECT_EQ(R.EDX, 2u);
    EXPECT_EQ(rd8(kScreen + 2 * 160 + 10), 0xEEu);
}

TEST_F(DebugScreen, ClearZeroesTheWholeScreen) {
    R.EDX = 0xD0D0D0D0;
    call_guest(play_407ce0);
    EXPECT_EQ(R.EAX, 4000u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(get_bytes(kScreen, 4000), Bytes(4000, 0));
}

// With 100 buffers the marks of buffers 80 to 99 land one row further on.
TEST_F(DebugScreen, StatisticsShowTheRingTheSyncAndTheTime) {
    wr32(play::buffer_count, 100);
    // The marks run through 0 to 3, covering each combination of the video and audio bits.
    for (u32 i = 0; i < 100; i++) wr8(play::slot_marks + i, (u8)(i % 4));
    wr32(play::last_drift, (u32)-3);
    wr32(play::current_divisor, 59658);
    wr32(play::sync_offset, 2);
    R.EAX = 7;  // frame
    R.EDX = 12345;  // hundredths: 2 minutes, 3 seconds, 45
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    R.ESI = 0x51515151;
    R.EDI = 0xD1D1D1D1;
    call_guest(play_4072a0);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.ESI, 0x51515151u);
    EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
    std::string video, audio;
    for (u32 i = 0; i < 100; i++) {
        video.push_back((i % 4) & 2 ? '*' : ' ');
        audio.push_back((i % 4) & 1 ? '*' : ' ');
    }
    EXPECT_EQ(row_text(0, 80), video.substr(0, 80));
    // Video marks start in row 0 and audio marks in row 1, so video marks 80 to 99 replace the
    // first twenty audio marks.
    EXPECT_EQ(row_text(1, 20), video.substr(80, 20));
    EXPECT_EQ(row_text(1, 80).substr(20), audio.substr(20, 60));
    std::string line2 = "d-3 v59658";
    // Audio marks 80 to 99 run on into row 2, where the ten characters of the text cover the first
    // ten and leave 90 to 99 showing.
    EXPECT_EQ(row_text(2, 20), line2 + audio.substr(80 + line2.size(), 20 - line2.size()));
    EXPECT_EQ(row_text(3, 2), "s2");
    // 12345 hundredths are 2 * 6000 + 345, and 345 gives 3 seconds and 45; the seconds are padded
    // to two digits.
    EXPECT_EQ(row_text(24, 10), "2:03.45 #7");
}

}  // namespace
