// The menu toolkit: glyph map, string drawing, buttons, hit test,
// highlights, hover, rectangle restore, panel clear, roster count.
#include "menu_fixture.h"

using namespace mxls;
using menu::button_field;
using menu::glyph_colour;
using menu::panel;

namespace {

// Drives the menu toolkit's guest routines through their registers and checks what they leave in
// the panel buffer, the button table and the highlight counters. Text is drawn in cells of 10 by
// 10 pixels, and as the fixture fills each glyph with its own colour, one pixel tells which glyph
// and font set was drawn. Buttons count from 1, with 0 for none; button_count bounds the hit test,
// while a button's highlight counter picks the font set of its label.
class MenuToolkit : public MenuTest {
protected:
    // Row in EAX, label address in EDX; the filler in EBX and ECX has to survive the call. Returns
    // the index of the added button, or 31 again once the table is full. The record keeps the
    // label's address, so labels that must differ need addresses of their own.
    u32 add(u32 row, const char* label, u32 at) {
        put_string(at, label);
        R.EAX = row;
        R.EDX = at;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_410a30);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        return rd32(button_count);
    }
    // Returns the index of the button under the point, 0 for none; the routine answers in both EAX
    // and EDX.
    u32 hit(i32 x, i32 y) {
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        call_guest(mxls_410b1c);
        EXPECT_EQ(R.EAX, R.EDX);
        return R.EAX;
    }
    // The five 32-bit fields in table order: x, y, width, height, text address.
    std::vector<u32> record(u32 i) {
        std::vector<u32> v;
        for (u32 f = 0; f < 20; f += 4) v.push_back(rd32(button_field(i, f)));
        return v;
    }
};

TEST_F(MenuToolkit, GlyphMap) {
    struct Case {
        char c;
        u32 glyph;
    };
    // The digits run from 1 to 9 and then 0, so '0' follows '9' at 43. The extra characters start
    // at 46, so '>', the seventeenth, is 46 + 16 = 62. Characters without a glyph of their own,
    // such as 'a', give 63.
    for (Case c : {Case{' ', 0}, Case{'A', 1}, Case{'Z', 26}, Case{'1', 34}, Case{'9', 42}, Case{'0', 43},
                   Case{'-', 46}, Case{'>', 62}, Case{'a', 63}, Case{'\x7f', 63}}) {
        // The filled upper bytes show that only the low byte of EAX is taken as the character.
        R.EAX = 0x12345600u | (u8)c.c;
        call_keeping_all_but_eax(mxls_4107ed);
        EXPECT_EQ(R.EAX, c.glyph) << c.c;
    }
    // A repeated fixed character in the table is never reached.
    wr8(font_extra_chars, 'A');
    R.EAX = 'A';
    call_guest(mxls_4107ed);
    EXPECT_EQ(R.EAX, 1u);
}

TEST_F(MenuToolkit, StringDrawingSpacesUnderscoreAndSet) {
    // Each character advances 10 pixels, the space too: A at column 20, B at 40, the underscore at
    // 50.
    put_string(0x700000, "A B_");
    R.EAX = panel(20, 30);
    R.EDX = 0x700000;
    call_guest(mxls_410842);
    EXPECT_EQ(rd8(panel(20, 30)), glyph_colour(1));
    EXPECT_EQ(rd8(panel(29, 39)), glyph_colour(1));
    EXPECT_EQ(rd8(panel(30, 30)), 0);  // the space draws nothing
    EXPECT_EQ(rd8(panel(40, 30)), glyph_colour(2));
    EXPECT_EQ(rd8(panel(50, 33)), 0);  // "_": the "-" glyph four rows lower
    EXPECT_EQ(rd8(panel(50, 34)), glyph_colour(46));
    EXPECT_EQ(rd8(panel(50, 43)), glyph_colour(46));

    // Set 1 lies 64 colours further on, so Z reads 1 + 26 + 64 = 91.
    wr32(font_set, 1);
    put_string(0x700000, "Z");
    R.EAX = panel(0, 0);
    R.EDX = 0x700000;
    call_guest(mxls_410842);
    EXPECT_EQ(rd8(panel(0, 0)), glyph_colour(26, 1));
}

TEST_F(MenuToolkit, CentredTextAndItsAddress) {
    put_string(0x700000, "AB");
    R.EAX = 100;
    R.EDX = 5;
    R.EBX = 0x700000;
    call_guest(mxls_41092c);
    // Two characters are 20 pixels wide, so centre 100 puts the left edge at 90. EBX goes in as
    // the text address and comes out as the address of the first pixel.
    EXPECT_EQ(R.EBX, panel(90, 5));
    EXPECT_EQ(rd8(panel(90, 5)), glyph_colour(1));
    EXPECT_EQ(rd8(panel(89, 5)), 0);
}

TEST_F(MenuToolkit, ButtonOfSixCharactersAtRowTwenty) {
    wr32(button_count, 0);
    EXPECT_EQ(add(20, "ABCDEF", 0x700000), 1u);
    EXPECT_EQ(R.EAX, 60u);
    EXPECT_EQ(R.EDX, 5u);
    // Buttons are centred on column 160: 160 - 60 / 2 = 130.
    EXPECT_EQ(record(1), (std::vector<u32>{130, 20, 60, 10, 0x700000}));
    EXPECT_EQ(rd8(panel(130, 20)), glyph_colour(1));
    EXPECT_EQ(rd8(panel(189, 29)), glyph_colour(6));

    struct Case {
        i32 x, y;
        u32 button;
    };
    // A hit needs 130 < x < 190 and 20 < y < 30, so the first drawn column and row do not answer.
    for (Case c : {Case{130, 25, 0}, Case{131, 25, 1}, Case{189, 25, 1}, Case{190, 25, 0}, Case{150, 20, 0},
                   Case{150, 21, 1}, Case{150, 29, 1}, Case{150, 30, 0}}) {
        EXPECT_EQ(hit(c.x, c.y), c.button) << c.x << "," << c.y;
        EXPECT_EQ(rd32(button_hit), c.button ? 1u : 0u);
    }
    // Overlapping: the lower index answers; an empty label is never hit.
    add(22, "ABCDEFGH", 0x700100);
    // Button 2 is 80 pixels wide from column 120, so both buttons hold column 150, but 125 lies
    // left of button 1.
    EXPECT_EQ(hit(150, 25), 1u);
    EXPECT_EQ(hit(125, 25), 2u);
    add(60, "", 0x700200);
    EXPECT_EQ(rd32(button_field(3, PanelButton_width)), 0u);
    EXPECT_EQ(hit(160, 65), 0u);
    // The records are still in the table; the count alone ends the search.
    wr32(button_count, 0);
    EXPECT_EQ(hit(150, 25), 0u);
}

TEST_F(MenuToolkit, FullTableReusesButtonThirtyOne) {
    wr32(button_count, 0);
    // Index 31 is the last one, and a further add overwrites it instead of running past the table.
    for (u32 i = 0; i < 31; i++) add(0, "A", 0x700000);
    EXPECT_EQ(add(100, "XY", 0x700100), 31u);
    EXPECT_EQ(record(31), (std::vector<u32>{150, 100, 20, 10, 0x700100}));
    const std::vector<u32> first = record(1);
    // Index 32 and negative indices store nothing.
    for (u32 index : {32u, 0xFFFFFFFFu, 0x80000000u}) {
        R.EAX = index;
        R.EDX = 160;
        R.EBX = 0;
        R.ECX = 0x700000;
        call_guest(mxls_410969);
        EXPECT_EQ(R.EBX, 0x700000u);
    }
    EXPECT_EQ(record(1), first);
    EXPECT_EQ(rd32(PanelButton - 20 + 16), 0u);  // nothing written before the table
}

TEST_F(MenuToolkit, NegativeCentreAndRowRelabelInPlace) {
    wr32(button_count, 0);
    add(40, "ABC", 0x700000);
    EXPECT_EQ(rd32(button_field(1, PanelButton_x)), 145u);
    put_string(0x700100, "XY");
    // A value of -1 in EDX or EBX keeps the button's centre or row. The old centre is 145 + 15 =
    // 160, so the 20-pixel label starts at 150.
    R.EAX = 1;
    R.EDX = 0xFFFFFFFF;
    R.EBX = 0xFFFFFFFF;
    R.ECX = 0x700100;
    call_guest(mxls_410969);
    EXPECT_EQ(record(1), (std::vector<u32>{150, 40, 20, 10, 0x700100}));
    EXPECT_EQ(R.EAX, 20u);
    EXPECT_EQ(R.EBX, 0x700100u);
    EXPECT_EQ(R.ECX, 10u);
    EXPECT_EQ(R.EDX, 5u);
}

TEST_F(MenuToolkit, RestoreWidensToWholeWords) {
    wr32(button_field(1, PanelButton_x), 6);
    wr32(button_field(1, PanelButton_y), 10);
    wr32(button_field(1, PanelButton_width), 20);
    wr32(button_field(1, PanelButton_height), 10);
    // The background holds only 200 to 203, so a zero marks a pixel that was not restored.
    guest_fill(PanelBuffer, 0, 320 * 168);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_410bd1);
    for (u32 y : {9u, 10u, 19u, 20u})
        for (u32 x : {3u, 4u, 27u, 28u}) {
            // Columns 6 to 25 widen to 4 to 27, the 4-byte words they touch; the rows are not
            // widened.
            const bool inside = y >= 10 && y <= 19 && x >= 4 && x <= 27;
            EXPECT_EQ(rd8(panel(x, y)), inside ? 200 + x % 4 : 0) << x << "," << y;
        }
    R.EAX = 0;  // no button: nothing
    call_guest(mxls_410bd1);
}

TEST_F(MenuToolkit, HighlightCountersAndHover) {
    wr32(button_count, 0);
    add(40, "A", 0x700000);
    add(60, "B", 0x700100);
    auto raise = [&](u32 i, u32 up) {
        R.EAX = i;
        R.EDX = up;
        call_guest(mxls_410c75);
        EXPECT_EQ(R.EDX, up);
    };
    raise(1, 1);
    raise(1, 1);
    // The highlight is a count, not a flag: 1 + 1 - 1 leaves 1, and the label stays in set 1.
    raise(1, 0);
    EXPECT_EQ(rd32(button_highlight + 4), 1u);
    EXPECT_EQ(rd8(panel(155, 40)), glyph_colour(1, 1));
    EXPECT_EQ(rd32(font_set), 0u);

    // Hover onto button 1 and off to button 2: the screen's mark holds.
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_410cdd);
    EXPECT_EQ(rd32(button_highlight + 4), 2u);
    // Moving on takes back only the count that hovering added: button 1 falls from 2 to 1 and
    // button 2 rises from 0 to 1.
    R.EAX = 2;
    call_guest(mxls_410cdd);
    EXPECT_EQ(rd32(hover_button), 2u);
    EXPECT_EQ(rd32(button_highlight + 4), 1u);
    EXPECT_EQ(rd32(button_highlight + 8), 1u);
    EXPECT_EQ(rd8(panel(155, 60)), glyph_colour(2, 1));
    raise(2, 0);
    EXPECT_EQ(rd8(panel(155, 60)), glyph_colour(2, 0));

    // Redraw: the background first, then the label in the counter's set.
    wr8(panel(154, 40), 0x55);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_410d09);
    // Column 154 is left of the label at 155 but inside the word that starts at 152, so the marker
    // gives way to 200 + 2.
    EXPECT_EQ(rd8(panel(154, 40)), 200 + 154 % 4);
    EXPECT_EQ(rd8(panel(155, 40)), glyph_colour(1, 1));
    EXPECT_EQ(rd32(font_set), 0u);

    call_guest(mxls_410cc6);
    EXPECT_EQ(R.EAX, 128u);
    EXPECT_EQ(get_bytes(button_highlight, 128), std::vector<u8>(128, 0));
}

TEST_F(MenuToolkit, PanelClearAndRosterCount) {
    wr32(button_highlight + 12, 3);
    wr32(hover_button, 4);
    wr32(hover_button + 4, 9);
    wr32(edit_line, 2);
    wr32(button_count, 7);
    // The clear leaves button_count alone; a caller that wants an empty table has to zero it
    // separately.
    call_keeping_all_but_eax(mxls_417cb1);
    EXPECT_EQ(rd32(button_highlight + 12), 0u);
    EXPECT_EQ(rd64(hover_button), 0u);
    EXPECT_EQ(rd32(edit_line), 0u);
    EXPECT_EQ(rd32(button_count), 7u);
    EXPECT_EQ(get_bytes(PanelBuffer, 320 * 168), get_bytes(PanelBackground, 320 * 168));

    roster_team(3);
    call_keeping_all_but_eax(mxls_410d4b);
    EXPECT_EQ(R.EAX, 0u);
    roster_team(16);  // a built-in team does not count
    call_guest(mxls_410d4b);
    EXPECT_EQ(R.EAX, 0u);
    roster_team(15);
    call_guest(mxls_410d4b);
    // Records 3 and 15 are in use now: one counted team gives 0, two give 1.
    EXPECT_EQ(R.EAX, 1u);
}

}  // namespace
