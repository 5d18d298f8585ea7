// Label bitmaps (names, energies, damage numbers, team names), the team
// labels on the playfield, the turn clock and the panel icon.
#include "world_view_fixture.h"

namespace {

class Labels : public WorldViewTest {
protected:
    // The strips are 60 values apart and their whole cells cover codes 32 to 90, so 'A' of team 1
    // starts with 60 + 33 = 93. The other bytes of a cell, 0x81, tell nothing about its code.
    void SetUp() override {
        WorldViewTest::SetUp();
        // Every font cell of team t holds 40 t + (code - 32) in its top-left
        // byte and that value + 1 elsewhere, so a cell tells its code and strip.
        for (u32 t = 0; t < 4; t++)
            for (u32 row = 0; row < 6; row++)
                for (u32 x = 0; x < 296; x++)
                    wr8(mxls::Font5x6 + 1776 * t + 296 * row + x,
                        (u8)(row == 0 && x % 5 == 0 ? 60 * t + x / 5 : 0x81));
        guest_fill(mxls::BackBuffer, 0x55, 320 * 200);
    }

    // Labels lie three to a band of 12 rows of 320 bytes, 100 columns apart: unit 7 is in band 2
    // at column 100, offset 7780. The name takes rows 0 to 5; the numbers start at row 6, offset
    // 1920.
    static u32 slot(u32 unit) { return mxls::UnitLabelBitmaps + 3840 * (unit / 3) + 100 * (unit % 3); }
    // The code of the cell at dest, written with team t's strip.
    static int cell_code(u32 dest, u32 t) { return (int)rd8(dest) - 60 * (int)t + 32; }
    static u32 unit_field(u32 unit, u32 field) { return rd32(mxls::UnitRecord + 172 * unit + field); }

    // Units come four to a team, so unit / 4 picks the strip to decode with; a digit drawn from
    // another strip comes out as a wrong code.
    std::string number(u32 unit, u32 field_offset) {
        std::string s;
        for (u32 k = 0; k < 3; k++) s += (char)cell_code(slot(unit) + field_offset + 5 * k, unit / 4);
        return s;
    }
};

// Only the last three digits are drawn, with leading zeros blank and not counted: 1005 becomes
// 005, shown as a single 5 with digit count 1. Zero still shows one digit.
TEST_F(Labels, EnergyAndDamageNumbers) {
    struct Case {
        i32 value;
        const char* cells;
        u32 digits;
    } cases[] = {{100, "100", 3}, {45, " 45", 2}, {0, "  0", 1}, {1005, "  5", 1}, {1234, "234", 3}};
    for (const Case& c : cases) {
        wr32(mxls::UnitRecord + 172 * 7 + mxls::UnitRecord_energy, (u32)c.value);
        R.EAX = 7;
        R.EBX = 0xB0B0B0B0;
        R.EDX = 0xD0D0D0D0;
        call_guest(mxls_40138d);
        EXPECT_EQ(R.EAX, c.digits);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(number(7, 1920), c.cells) << c.value;
        EXPECT_EQ(unit_field(7, mxls::UnitRecord_aux_58), c.digits);
    }
    // Damage 30 at columns 20-34 of row 6, the energy beside it untouched.
    const std::vector<u8> energy = get_bytes(slot(7) + 1920, 15);
    // EAX has to be loaded again, since the energy call returned its digit count there.
    R.EAX = 7;
    R.EDX = 30;
    call_guest(mxls_40129c);
    EXPECT_EQ(number(7, 1940), " 30");
    EXPECT_EQ(unit_field(7, mxls::UnitRecord_aux_5c), 2u);
    EXPECT_EQ(get_bytes(slot(7) + 1920, 15), energy);
}

TEST_F(Labels, AllUnitLabelsWriteNamesLengthsAndEnergiesOfUnitsInPlay) {
    // The fill covers six bands of 3840 bytes, enough for 16 units. Its 0x33 differs from the 0x80
    // of cleared bytes, so untouched places can be told apart.
    guest_fill(mxls::UnitLabelBitmaps, 0x33, 23040);
    for (u32 u = 0; u < 16; u++) {
        std::string name = u == 3 ? "AB" : u == 9 ? "" : "UNIT " + std::string(1, (char)('A' + u));
        name.resize(16, ' ');
        for (u32 k = 0; k < 16; k++) wr8(mxls::UnitNameTable + 16 * u + k, (u8)name[k]);
        wr32(mxls::UnitRecord + 172 * u + mxls::UnitRecord_pos_x, u == 5 ? 0 : 512);
        wr32(mxls::UnitRecord + 172 * u + mxls::UnitRecord_energy, 100 + u);
    }
    wr8(mxls::UnitNameTable + 16 * 10, 'z');  // no cell for it: drawn blank
    R.EBX = 0xB0B0B0B0;
    R.EDX = 0xD0D0D0D0;
    call_guest(mxls_40147f);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(unit_field(3, mxls::UnitRecord_name_length), 2u);
    EXPECT_EQ(unit_field(9, mxls::UnitRecord_name_length), 0u) << "a name of blanks only";
    EXPECT_EQ(unit_field(0, mxls::UnitRecord_name_length), 6u);
    EXPECT_EQ(cell_code(slot(3), 0), 'A');
    EXPECT_EQ(cell_code(slot(3) + 5 * 15, 0), ' ') << "all 16 cells are written";
    EXPECT_EQ(cell_code(slot(14) + 5 * 5, 3), 'O');
    EXPECT_EQ(cell_code(slot(10), 2), ' ');
    EXPECT_EQ(number(4, 1920), "104");
    EXPECT_EQ(rd8(slot(5) + 1920), 0x80) << "unit 5 is out of play: its energy field stays cleared";
    // Offset 8085 is column 85 of band 2, between the 80 columns of unit 6's name and unit 7's
    // label at column 100, so no text covers it.
    EXPECT_EQ(rd8(mxls::UnitLabelBitmaps + 7680 + 320 + 85), 0x33) << "beyond the first 7,200 bytes nothing is cleared";
}

TEST_F(Labels, TeamLabelsAndTheirPlaceOnThePlayfield) {
    for (u32 t = 0; t < 4; t++) {
        std::string name = t == 1 ? "RED" : t == 3 ? "" : "TEAM";
        name.resize(16, ' ');
        for (u32 k = 0; k < 16; k++) wr8(mxls::TeamNameTable + 16 * t + k, (u8)name[k]);
    }
    call_guest(mxls_40158f);
    EXPECT_EQ(cell_code(mxls::TeamLabelStrip + 80, 1), 'R');
    EXPECT_EQ(cell_code(mxls::TeamLabelStrip + 240 + 5, 3), ' ');

    // The right-hand labels end before column 304, so their start depends on the width: 304 - 25 =
    // 279 for team 1 and 304 - 5 = 299 for team 3.
    const i32 widths[4] = {20, 25, 20, 5};
    for (u32 t = 0; t < 4; t++) wr32(mxls::team_name_width + 4 * t, (u32)widths[t]);
    R.EAX = 16;
    R.EBX = 0xB0B0B0B0;
    call_guest(mxls_40162c);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    auto at = [&](u32 x, u32 y) { return rd8(mxls::BackBuffer + 320 * y + x); };
    EXPECT_EQ(at(18, 10), rd8(mxls::TeamLabelStrip));
    EXPECT_EQ(at(279, 10), rd8(mxls::TeamLabelStrip + 80));
    EXPECT_EQ(at(278, 10), 0x55);
    EXPECT_EQ(at(299, 31), rd8(mxls::TeamLabelStrip + 240));
    EXPECT_EQ(at(18, 36), 0x81);  // the cell background is copied: only 128 is see-through
    // The lower labels start at row 31 and are 6 rows high, so row 36 is the last one drawn.
    EXPECT_EQ(at(18, 37), 0x55);
}

// A second is 50 ticks and partial seconds are dropped: 3549 ticks show 70 and 275 show 05.
// Negative time shows 00.
TEST_F(Labels, TurnClockShowsWholeSecondsAboveTheWeaponPanel) {
    for (u32 d = 0; d < 10; d++)
        for (u32 row = 0; row < 15; row++) guest_fill(mxls::ClockDigits + 320 * row + 8 * d, (u8)(d + 1), 8);
    wr32(mxls::turn_time_seconds, 30);
    wr32(mxls::weapon_panel_top, 176);
    struct Case {
        i32 ticks;
        u8 tens, ones;
    } cases[] = {{3549, 7, 0}, {549, 1, 0}, {49, 0, 0}, {-20, 0, 0}, {275, 0, 5}};
    for (const Case& c : cases) {
        wr32(mxls::turn_time_left, (u32)c.ticks);
        call_guest(mxls_40118a);
        // The clock starts 40 rows above the panel, 176 - 40 = 136. The two reads take the
        // top-left pixel of the tens and the bottom-right pixel of the ones.
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 136 + 16), c.tens + 1) << c.ticks;
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 150 + 31), c.ones + 1) << c.ticks;
    }
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 151 + 16), 0x55);

    // Hidden while bit 3 of the intro counter is set, and with no time limit
    // once play runs; during the intro it shows.
    const std::pair<u32, u32> hidden[] = {{8, 30}, {15, 30}, {0, 70}};
    for (auto [intro, option] : hidden) {
        // Without this refill a clock left by an earlier draw would look like one drawn now.
        guest_fill(mxls::BackBuffer, 0x55, 320 * 168);
        wr32(mxls::round_intro_ticks, intro);
        wr32(mxls::turn_time_seconds, option);
        call_guest(mxls_40118a);
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 136 + 16), 0x55) << intro << " " << option;
    }
    // The option is still 70 from the last pass, so it is the nonzero intro counter that lets the
    // clock show; 7 has bit 3 clear.
    wr32(mxls::round_intro_ticks, 7);
    wr32(mxls::weapon_panel_top, 132);
    call_guest(mxls_40118a);
    EXPECT_NE(rd8(mxls::BackBuffer + 320 * 92 + 16), 0x55);
}

// The icon is 20 by 7 pixels, drawn from column 44, row 161, so its last pixel falls on column 63,
// row 167.
TEST_F(Labels, PanelIconCoversTheLastPlayfieldRows) {
    for (u32 row = 0; row < 7; row++) guest_fill(mxls::PanelIcon + 320 * row, (u8)(row + 1), 20);
    call_guest(mxls_40115c);
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 161 + 44), 1);
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 167 + 63), 7);
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 168 + 44), 0x55);
}

}  // namespace
