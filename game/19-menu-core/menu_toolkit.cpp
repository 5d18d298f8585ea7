// The menu toolkit: the 10 x 10 font (a normal and a highlighted set of 64
// glyphs), strings drawn at an address or centred in the 320-pixel panel,
// up to 31 text buttons with their rectangles, the hit test, the highlight
// counters with the hover highlight built on them, the redraw of a button
// over the panel background, the panel clear that starts every screen, and
// the count of roster teams in use.  The routines keep register sets of
// their own; each says which registers it gives back changed.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRow = 320;
constexpr u32 kGlyphWidth = 10;
constexpr u32 kSetBytes = 6400;       // one font set: two cell rows of 32 glyphs
constexpr u32 kCellRowBytes = 3200;   // 10 pixel rows of the sheet
constexpr u32 kPanelBytes = 320 * 168;
constexpr u32 kMaxButton = 31;
constexpr u32 kExtraChars = 17;
constexpr u32 kFirstExtraGlyph = 46;
constexpr u32 kNoGlyph = 63;

u32 string_length(u32 s) {
    u32 n = 0;
    while (rd8(s + n) != 0) {
        poll_tick();
        n++;
    }
    return n;
}

u32 button(u32 i) { return PanelButton + PanelButton_size * i; }

}  // namespace

// Glyph map: AL = character; EAX = glyph 0-63.  Changes EAX only.
void mxls_4107ed() {
    const u8 c = lo8(R.EAX);
    u32 glyph;
    if (c == ' ') {
        glyph = 0;
    } else if (c >= 'A' && c <= 'Z') {
        glyph = c - 64u;
    } else if (c == '0') {
        glyph = 43;
    } else if (c >= '1' && c <= '9') {
        glyph = c - 15u;
    } else {
        glyph = kNoGlyph;
        for (u32 i = 0; i < kExtraChars; i++) {
            poll_tick();
            if (rd8(font_extra_chars + i) == c) {
                glyph = kFirstExtraGlyph + i;
                break;
            }
        }
    }
    R.EAX = glyph;
    RET();
}

// Draws the string EDX with its first character's top-left pixel at EAX,
// in the set font_set names; "_" is the "-" glyph four rows lower.
// Changes EAX and EDX.
void mxls_410842() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EDI = R.EAX;
    R.ESI = R.EDX;
    R.EBP = rd32(font_set) * kSetBytes;
    for (;;) {
        poll_tick();
        const u8 c = rd8(R.ESI);
        if (c == 0) break;
        if (c != ' ') {
            u32 dest = R.EDI;
            R.EAX = c;
            if (c == '_') {
                R.EAX = '-';
                dest += 4 * kRow;
            }
            call(0x410842, mxls_4107ed);
            R.EAX = Font10x10 + R.EBP + kCellRowBytes * (R.EAX / 32) + kGlyphWidth * (R.EAX % 32);
            R.EDX = dest;
            R.EBX = 10;
            R.ECX = 0;
            call(0x410842, mxls_43a1db);
        }
        R.ESI++;
        R.EDI += kGlyphWidth;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// String EDX centred on x 160 at row EAX of the panel.  Changes EAX, EDX.
void mxls_4108f1() {
    const u32 length = string_length(R.EDX);
    R.EAX = PanelBuffer + kRow * R.EAX + 160 - 5 * length;
    call(0x4108f1, mxls_410842);
    RET();
}

// String EBX centred on x EAX at row EDX of the panel; EBX = the address of
// its top-left pixel.  Changes EAX, EDX.
void mxls_41092c() {
    const u32 length = string_length(R.EBX);
    const u32 text = R.EBX;
    R.EBX = PanelBuffer + kRow * R.EDX + R.EAX - 5 * length;
    R.EAX = R.EBX;
    R.EDX = text;
    call(0x41092c, mxls_410842);
    RET();
}

// Sets button EAX: centre EDX (negative: the present label's centre), row
// EBX (negative: the present row), label ECX.  EBX = ECX; for a stored
// button also EAX = 10 x length, ECX = 10, EDX = 5 x index.  Indices above
// 31, and below 0, store nothing.
void mxls_410969() {
    const i32 index = (i32)R.EAX;
    const u32 label = R.ECX;
    if (index >= 0 && index <= (i32)kMaxButton) {
        const u32 b = button((u32)index);
        i32 centre = (i32)R.EDX;
        if (centre < 0)
            centre = (i32)rd32(b + PanelButton_x) + 5 * (i32)string_length(rd32(b + PanelButton_text));
        i32 row = (i32)R.EBX;
        if (row < 0) row = (i32)rd32(b + PanelButton_y);
        const u32 length = string_length(label);
        wr32(b + PanelButton_x, (u32)(centre - 5 * (i32)length));
        wr32(b + PanelButton_y, (u32)row);
        wr32(b + PanelButton_text, label);
        wr32(b + PanelButton_width, kGlyphWidth * length);
        wr32(b + PanelButton_height, 10);
        R.EAX = kGlyphWidth * length;
        R.ECX = 10;
        R.EDX = 5 * (u32)index;
    }
    R.EBX = label;
    RET();
}

namespace {

// The common part of the two adds: the label is drawn already; registers
// it as the next button (button 31 again once the table is full).
void register_next(u32 ret, u32 centre, u32 row, u32 label) {
    u32 count = rd32(button_count) & kMaxButton;
    if (count != kMaxButton) count++;
    wr32(button_count, count);
    R.EAX = count;
    R.EDX = centre;
    R.EBX = row;
    R.ECX = label;
    call(ret, mxls_410969);
}

}  // namespace

// Adds a button labelled EDX centred on x 160 at row EAX.  EAX = 10 x
// length, EDX = 5 x the new index; keeps the other registers.
void mxls_410a30() {
    push32(R.EBX);
    push32(R.ECX);
    const u32 row = R.EAX, label = R.EDX;
    call(0x410a30, mxls_4108f1);
    register_next(0x410a30, 160, row, label);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Adds a button labelled EBX centred on x EAX at row EDX.  EAX = 10 x
// length, EDX = 5 x the new index; keeps the other registers.
void mxls_410aa3() {
    push32(R.EBX);
    push32(R.ECX);
    const u32 centre = R.EAX, row = R.EDX, label = R.EBX;
    call(0x410aa3, mxls_41092c);
    register_next(0x410aa3, centre, row, label);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Hit test of the point (EAX, EDX): EAX = EDX = the first button whose
// rectangle strictly contains it, or 0; button_hit says whether one did.
void mxls_410b1c() {
    const i32 px = (i32)R.EAX, py = (i32)R.EDX;
    wr32(button_hit, 0);
    u32 found = 0;
    const i32 count = (i32)rd32(button_count);
    for (i32 i = 1; i <= count; i++) {
        poll_tick();
        const u32 b = button((u32)i);
        const i32 x = (i32)rd32(b + PanelButton_x), y = (i32)rd32(b + PanelButton_y);
        if (x < px && px < x + (i32)rd32(b + PanelButton_width) && y < py &&
            py < y + (i32)rd32(b + PanelButton_height)) {
            found = (u32)i;
            wr32(button_hit, 1);
            break;
        }
    }
    R.EAX = R.EDX = found;
    RET();
}

// Draws button EAX's label at its place with the present font set, over
// the picture as it is.  0 = no button.  Changes EAX.
void mxls_410b92() {
    if (R.EAX != 0) {
        push32(R.EDX);
        const u32 b = button(R.EAX);
        R.EAX = PanelBuffer + kRow * rd32(b + PanelButton_y) + rd32(b + PanelButton_x);
        R.EDX = rd32(b + PanelButton_text);
        call(0x410b92, mxls_410842);
        R.EDX = pop32();
    }
    RET();
}

// Restores button EAX's rectangle from the panel background in whole
// dwords, widened to 4-byte columns on both sides.  0 = no button.
// Changes EAX.
void mxls_410bd1() {
    if (R.EAX != 0) {
        push32(R.EBX);
        push32(R.ECX);
        push32(R.EDX);
        const u32 b = button(R.EAX);
        const u32 x = rd32(b + PanelButton_x);
        const u32 a = x & 3;
        const u32 words = (a + rd32(b + PanelButton_width) + 3) / 4;
        const i32 y = (i32)rd32(b + PanelButton_y);
        const i32 rows = (i32)rd32(b + PanelButton_height);
        for (i32 r = 0; r < rows; r++) {
            poll_tick();
            const u32 offset = kRow * (u32)(y + r) + x - a;
            for (u32 w = 0; w < words; w++) wr32(PanelBuffer + offset + 4 * w, rd32(PanelBackground + offset + 4 * w));
        }
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
    }
    RET();
}

// Raises (EDX nonzero) or lowers button EAX's highlight counter and draws
// its label: highlighted while the counter is nonzero.  Changes EAX.
void mxls_410c75() {
    if (R.EAX != 0) {
        const u32 counter = button_highlight + 4 * R.EAX;
        const u32 value = rd32(counter) + (R.EDX != 0 ? 1u : 0xFFFFFFFFu);
        wr32(counter, value);
        if (value != 0) {
            wr32(font_set, 1);
            call(0x410c75, mxls_410b92);
            wr32(font_set, 0);
        } else {
            call(0x410c75, mxls_410b92);
        }
    }
    RET();
}

// Zeroes the 32 highlight counters; EAX = 128.
void mxls_410cc6() {
    for (u32 i = 0; i < 32; i++) wr32(button_highlight + 4 * i, 0);
    R.EAX = 128;
    RET();
}

// Moves the hover highlight to button EAX (0 = none).  Changes EAX.
void mxls_410cdd() {
    const u32 now = R.EAX;
    if (now != rd32(hover_button)) {
        push32(R.EDX);
        R.EAX = rd32(hover_button);
        R.EDX = 0;
        call(0x410cdd, mxls_410c75);
        R.EAX = now;
        R.EDX = 1;
        call(0x410cdd, mxls_410c75);
        wr32(hover_button, now);
        R.EDX = pop32();
    }
    RET();
}

// Restores button EAX's rectangle and draws its label again, highlighted
// while its counter is nonzero.  0 = no button.  Changes EAX.
void mxls_410d09() {
    const u32 index = R.EAX;
    if (index != 0) {
        const bool lit = rd32(button_highlight + 4 * index) != 0;
        if (lit) wr32(font_set, 1);
        call(0x410d09, mxls_410bd1);
        R.EAX = index;
        call(0x410d09, mxls_410b92);
        if (lit) wr32(font_set, 0);
    }
    RET();
}

// EAX = 1 when at least two of the roster records 0-15 hold a team.
void mxls_410d4b() {
    u32 in_use = 0;
    for (u32 r = 0; r < 16; r++) {
        poll_tick();
        if (rd32(GameSetupBlock + TeamRosterRecord_size * r + TeamRosterRecord_in_use) != 0) in_use++;
    }
    R.EAX = in_use >= 2 ? 1 : 0;
    RET();
}

// Panel clear before a screen is built: no highlight, no hover, no edited
// line, and the background in the panel picture.  button_count is left to
// the builder.  Changes EAX.
void mxls_417cb1() {
    call(0x417cb1, mxls_410cc6);
    wr64(hover_button, 0);
    wr32(edit_line, 0);
    for (u32 i = 0; i < kPanelBytes; i += 4) {
        poll_tick();
        wr32(PanelBuffer + i, rd32(PanelBackground + i));
    }
    RET();
}
