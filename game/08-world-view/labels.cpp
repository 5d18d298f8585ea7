// Label bitmaps: unit names, energies and damage numbers, and the team
// names, rendered once when they change with a 5 x 6 font (one strip per
// team) into fixed bitmaps, and only blitted per frame.
//
// The font: four strips of 6 rows of 296 bytes, strip t for team t; the
// glyph of code c is the 5 x 6 cell at column 5 (c - 32), codes 32 (blank)
// to 90 (Z).  Unit i owns a 100 x 12 slot of the unit label bitmaps, three
// slots side by side in blocks of 12 rows of 320: its name in rows 0-5
// (16 cells), its energy at rows 6-11 columns 0-14 and its last damage at
// columns 20-34.  The team label strip is 6 rows of 320, team t at columns
// 80t to 80t + 79.
#include "game/mxls.h"

namespace {

constexpr u32 STRIP_SIZE = 1776;
constexpr u32 STRIP_PITCH = 296;
constexpr u32 SLOT_BLOCK = 3840;
constexpr u32 ENERGY_FIELD = 1920;  // 6 rows down
constexpr u32 DAMAGE_FIELD = 1940;  // 6 rows down, 20 columns on
constexpr u32 NAME_CHARS = 16;
constexpr u32 FIRST_CODE = 32, LAST_CODE = 90;
constexpr i32 MAX_LABEL_WIDTH = 5 * NAME_CHARS;

u32 font_strip(u32 team) { return mxls::Font5x6 + STRIP_SIZE * team; }
u32 label_slot(u32 unit) { return mxls::UnitLabelBitmaps + SLOT_BLOCK * (unit / 3) + 100 * (unit % 3); }

void write_glyph(u32 ret, u32 code, u32 dest, u32 strip) {
    R.EAX = code;
    R.EDX = dest;
    R.EBX = strip;
    call(ret, mxls_401245);
}

// The three number cells (hundreds, tens, ones) of a value: leading zeros
// blank, the last cell always a digit; returns the digits drawn.
u32 write_number(u32 ret, i32 value, u32 field, u32 strip) {
    static constexpr i32 divisors[3] = {100, 10, 1};
    u32 count = 0;
    for (u32 k = 0; k < 3; k++) {
        const i32 digit = idiv_rem(idiv_quot(value, divisors[k]), 10);
        u32 code = FIRST_CODE;
        if (digit != 0 || count != 0 || k == 2) {
            code = 48 + (u32)digit;
            count++;
        }
        write_glyph(ret, code, field + 5 * k, strip);
    }
    return count;
}

}  // namespace

// Glyph writer: EAX character code, EDX destination (rows of 320), EBX font
// strip (rows of 296).  Copies the 5 x 6 cell whole, background included.
// A code without a cell in the strip draws the blank cell.  Keeps ECX,
// ESI, EDI and EBP; EAX, EDX and BL are changed.
void mxls_401245() {
    push32(R.ESI);
    push32(R.ECX);
    u32 code = R.EAX;
    if (code < FIRST_CODE || code > LAST_CODE) code = FIRST_CODE;
    R.ESI = R.EBX + 5 * (code - FIRST_CODE);
    for (u32 row = 0; row < 6; row++) {
        for (R.ECX = 0; R.ECX < 5; R.ECX++) {
            R.EAX = rd8(R.ESI + R.ECX);
            wr8(R.EDX + R.ECX, (u8)R.EAX);
        }
        set_lo8(R.EBX, (u8)R.EAX);
        R.ESI += STRIP_PITCH;
        R.EDX += 320;
    }
    R.ECX = pop32();
    R.ESI = pop32();
    RET();
}

// Damage number: EAX unit index, EDX the energy lost.  Writes the unit's
// damage field and its digit count.  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_40129c() {
    push32(R.EBX);
    const u32 unit = R.EAX & 15;
    const u32 count = write_number(0x40129c, (i32)R.EDX, label_slot(unit) + DAMAGE_FIELD, font_strip(unit / 4));
    wr32(mxls::UnitRecord + 172 * unit + mxls::UnitRecord_aux_5c, count);
    R.EBX = pop32();
    R.EAX = count;
    RET();
}

// Energy number: EAX unit index.  Writes the unit's energy field and its
// digit count; returns the count in EAX.  Keeps all other registers.
void mxls_40138d() {
    push32(R.EBX);
    push32(R.EDX);
    const u32 unit = R.EAX & 15;
    const u32 record = mxls::UnitRecord + 172 * unit;
    const u32 count = write_number(0x40138d, (i32)rd32(record + mxls::UnitRecord_energy),
                                   label_slot(unit) + ENERGY_FIELD, font_strip(unit / 4));
    wr32(record + mxls::UnitRecord_aux_58, count);
    R.EDX = pop32();
    R.EBX = pop32();
    R.EAX = count;
    RET();
}

// All unit labels: the name lengths (up to the last non-blank character; a
// name of blanks only has length 0), the first 7,200 bytes of the label
// bitmaps cleared to 128, the 16 name cells of every unit and the energy of
// every unit in play.  Keeps all but EAX.
void mxls_40147f() {
    push32(R.EBX);
    push32(R.EDX);
    for (u32 unit = 0; unit < 16; unit++) {
        const u32 name = mxls::UnitNameTable + NAME_CHARS * unit;
        u32 length = NAME_CHARS;
        while (length > 0 && rd8(name + length - 1) == ' ') length--;
        wr32(mxls::UnitRecord + 172 * unit + mxls::UnitRecord_name_length, length);
    }
    guest_fill(mxls::UnitLabelBitmaps, 0x80, 7200);
    for (u32 unit = 0; unit < 16; unit++) {
        poll_tick();
        const u32 name = mxls::UnitNameTable + NAME_CHARS * unit;
        for (u32 k = 0; k < NAME_CHARS; k++)
            write_glyph(0x40147f, rd8(name + k), label_slot(unit) + 5 * k, font_strip(unit / 4));
        if (rd32(mxls::UnitRecord + 172 * unit + mxls::UnitRecord_pos_x) != 0) {
            R.EAX = unit;
            call(0x40147f, mxls_40138d);
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Team labels: the strip cleared to 128 and the 16 name cells of each
// team.  Keeps all but EAX.
void mxls_40158f() {
    push32(R.EBX);
    push32(R.EDX);
    guest_fill(mxls::TeamLabelStrip, 0x80, 1920);
    for (u32 team = 0; team < 4; team++) {
        const u32 name = mxls::TeamNameTable + NAME_CHARS * team;
        for (u32 k = 0; k < NAME_CHARS; k++)
            write_glyph(0x40158f, rd8(name + k), mxls::TeamLabelStrip + 80 * team + 5 * k, font_strip(team));
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Team labels onto the playfield: EAX the reference row.  Teams 0 and 2
// start at column 18, teams 1 and 3 end at column 303; teams 0 and 1 six
// rows above the reference row, teams 2 and 3 fifteen below.  The widths
// come from the name table, kept to the 16 cells of a label.  Keeps all
// but EAX.
void mxls_40162c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const i32 y = (i32)R.EAX;
    for (u32 team = 0; team < 4; team++) {
        i32 width = (i32)rd32(mxls::team_name_width + 4 * team);
        if (width < 0) width = 0;
        if (width > MAX_LABEL_WIDTH) width = MAX_LABEL_WIDTH;
        push32(320);
        push32(320);
        push32(6);
        push32((u32)width);
        R.EAX = mxls::TeamLabelStrip + 80 * team;
        R.EDX = mxls::BackBuffer;
        R.EBX = (u32)(team % 2 == 0 ? 18 : 304 - width);
        R.ECX = (u32)(team < 2 ? y - 6 : y + 15);
        call(0x40162c, mxls_408117);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Turn clock: the whole seconds left in the turn as two 8 x 15 digits at
// columns 16 and 24, 40 rows above the weapon panel's top edge.  Not drawn
// with the unlimited turn time once play runs, nor while bit 3 of the
// intro counter is set (it blinks during the intro).  Keeps all but EAX.
void mxls_40118a() {
    i32 seconds = (i32)rd32(mxls::turn_time_left) / 50;
    if (seconds <= 0) seconds = 0;
    const u32 intro = rd32(mxls::round_intro_ticks);
    if (rd32(mxls::turn_time_seconds) == 70 && intro == 0) RET();
    if (intro & 8) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 row = mxls::BackBuffer + 320 * (rd32(mxls::weapon_panel_top) - 40);
    const u32 digits[2] = {(u32)(seconds / 10), (u32)(seconds % 10)};
    for (u32 k = 0; k < 2; k++) {
        R.EAX = mxls::ClockDigits + 8 * digits[k];
        R.EDX = row + 16 + 8 * k;
        R.EBX = 8;
        R.ECX = 15;
        call(0x40118a, mxls_437572);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Panel icon: the 20 x 7 image over the last rows of the playfield at
// column 44.  Keeps all but EAX.
void mxls_40115c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(320);
    push32(320);
    push32(7);
    push32(20);
    R.EAX = mxls::PanelIcon;
    R.EDX = mxls::BackBuffer;
    R.EBX = 44;
    R.ECX = 161;
    call(0x40115c, mxls_408117);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
