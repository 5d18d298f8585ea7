// Fixture of the menu panel, the fades, the toolkit and the first screens:
// the spine's running game program with its recording stand-ins, the
// emulated VGA, and in guest memory what only the game's data files and
// executable hold: the table of the screens' input cases, a font sheet
// whose glyph g of set s is filled with the colour 1 + g + 64 s, a panel
// background of colour 200 + column % 4, the font's extra characters, the
// screens' texts, the team-list lines, and screen 5's option lines with the
// case tables of its values and clicks.
#pragma once

#include <string>

#include "game/05-main/spine_fixture.h"
#include "pc/vga/vga.h"

namespace menu {

using namespace mxls;

// The extra characters of the font: glyphs 46 + i.
constexpr char kExtraChars[] = "-.,!?:'()/+%&#*<>";
// Line buffers of the team list, 40 bytes each.
constexpr u32 kListLines = 0x700000;
// Screen 5's option lines, 32 bytes each.
constexpr u32 kGameOptionLines = 0x702000;
// Screen 5's case tables in the game's order: rounds, round time, turn
// time, placement, start objects, replay, round clock, extra time, the
// statistics reset, big explosions, camera.
constexpr u32 kGameOptionValueCases[] = {0x41376C, 0x41378A, 0x4137A8, 0x4137C6, 0x413851, 0x41386D,
                                         0x413899, 0x4138A4, 0x4138DD, 0x4138AD, 0x4138B6};
constexpr u32 kGameOptionClickCases[] = {0x413A70, 0x413AA9, 0x413AE0, 0x413B22, 0x413B2E, 0x413B5A,
                                         0x413B63, 0x413B6C, 0x413B75, 0x413B89, 0x413B92};
// The input cases of the screens in the game's code, and its exit.
constexpr u32 kFirstInputCase = 0x416A9E, kNoInputCase = 0x416BA7;

inline u32 glyph_colour(u32 glyph, u32 set = 0) { return 1 + glyph + 64 * set; }
inline u32 button_field(u32 i, u32 field) { return PanelButton + PanelButton_size * i + field; }
inline u32 panel(u32 x, u32 y) { return PanelBuffer + 320 * y + x; }

}  // namespace menu

class MenuTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        vga_set_mode(0x13);
        R.ES = R.DS;  // the game runs with ES = DS, for its block copies
        R.ES_base = R.DS_base;
        // Screen 5: its option lines and case tables.
        for (u32 i = 0; i < 11; i++) {
            put_string(menu::kGameOptionLines + 32 * i,
                       "OPTION " + std::string(1, (char)('A' + i)) + std::string(16, ' ') + "......");
            wr32(mxls::option_lines + 4 * i, menu::kGameOptionLines + 32 * i);
            wr32(mxls::option_value_cases + 4 * i, menu::kGameOptionValueCases[i]);
            wr32(mxls::option_click_cases + 4 * i, menu::kGameOptionClickCases[i]);
        }
        // The game's table of screen input cases: screen s's case, or the
        // exit for screens without input.
        const u32 with_input[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15,
                                  16, 20, 21, 22, 23, 30, 40, 41, 42, 43, 44, 45, 46};
        for (u32 s = 1; s <= 46; s++) wr32(mxls::screen_input_table + 4 * (s - 1), menu::kNoInputCase);
        for (u32 k = 0; k < 27; k++)
            wr32(mxls::screen_input_table + 4 * (with_input[k] - 1), menu::kFirstInputCase + 10 * k);
        // The font sheet: every glyph cell filled with its own colour.
        for (u32 s = 0; s < 2; s++)
            for (u32 g = 0; g < 64; g++)
                for (u32 r = 0; r < 10; r++)
                    for (u32 c = 0; c < 10; c++)
                        wr8(mxls::Font10x10 + 6400 * s + 3200 * (g / 32) + 320 * r + 10 * (g % 32) + c,
                            (u8)menu::glyph_colour(g, s));
        for (u32 i = 0; i < 320 * 168; i++) wr8(mxls::PanelBackground + i, (u8)(200 + i % 4));
        for (u32 i = 0; i < 17; i++) wr8(mxls::font_extra_chars + i, (u8)menu::kExtraChars[i]);
        const std::pair<u32, const char*> texts[] = {
            {mxls::empty_label, ""},          {mxls::title_heading, "MOXEL"},
            {mxls::title_subheading, "DELUXE"}, {mxls::title_new_game_label, "NEW GAME"},
            {mxls::title_label_2, "TEAMS"},   {mxls::title_quit_label, "QUIT"},
            {mxls::title_label_4, "OPTIONS"}, {mxls::title_label_5, "SOUND"},
            {mxls::title_label_6, "RECORDS"}, {mxls::title_mission_label, "MISSIONS"},
            {mxls::title_label_8, "SCORES"},  {mxls::title_footer, "MOXEL64 1.0"},
            {mxls::quit_question, "REALLY QUIT?"}, {mxls::quit_yes_label, "YES"},
            {mxls::quit_no_label, "NO"},      {mxls::team_list_mission_title, "MISSION TEAM"},
            {mxls::team_list_title, "CHOOSE TEAMS"}, {mxls::team_list_heading, "NAME GAMES"},
            {mxls::team_list_back_label, "BACK"}, {mxls::team_list_start_label, "START"},
            {mxls::stats_on_label, "STATS ON"}, {mxls::stats_off_label, "STATS OFF"},
            {mxls::page_back_label, "PAGE 1"}, {mxls::page_on_label, "PAGE 2"},
        };
        for (auto& [address, text] : texts) put_string(address, text);
        for (u32 r = 0; r < 16; r++) {
            const u32 line = menu::kListLines + 40 * r;
            wr32(mxls::team_list_lines + 4 * r, line);
            put_string(line, std::string(29, '.'));
        }
        // Round and fade state as a game at rest leaves them.
        wr32(mxls::panel_y, 168);
        wr32(mxls::fade_level, 255);
        wr32(mxls::fade_target, 255);
        wr32(mxls::fade_colour_count, 176);
        wr32(mxls::tick, 1000);
        wr32(mxls::demo_delay, 30);
        for (u32 s = 0; s < 4; s++) wr32(mxls::slot_team + 4 * s, 0xFFFFFFFFu);
    }

    // A roster record in use under the given name.
    void roster_team(u32 r, const char* name = "TEAM    ", u32 control = 3) {
        const u32 rec = mxls::GameSetupBlock + mxls::TeamRosterRecord_size * r;
        for (u32 i = 0; i < 8; i++) wr8(rec + i, (u8)name[i]);
        wr32(rec + mxls::TeamRosterRecord_in_use, 1);
        wr32(mxls::control_type + 4 * r, control);
    }
    void totals(u32 r, std::initializer_list<i32> values) {
        u32 a = mxls::TeamTotalsRecord + 24 * r;
        for (i32 v : values) {
            wr32(a, (u32)v);
            a += 4;
        }
    }
    std::string row_text(u32 line) const { return get_string(line, 40); }

    // The 256 DAC entries as 6-bit triples.
    std::vector<u8> dac() const {
        std::vector<u8> v;
        for (u32 i = 0; i < 256; i++)
            for (u32 c = 0; c < 3; c++) v.push_back(g_dac[i][c]);
        return v;
    }
};
