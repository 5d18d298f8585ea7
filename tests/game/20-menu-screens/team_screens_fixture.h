// Fixture of the team screen, the name entry and the option, file and text
// screens: the menu fixture's running game with its font sheet and panel
// background, plus in guest memory what only the game's executable holds
// here: the screens' texts, the line buffers their values are written
// into, the case tables of their switches (the game's own order), and the
// code words; and a setup file name with the file routines' modes, for the
// setup file's save, load and reset.  A reference drawer paints texts with
// the test font the way the menu toolkit does, for whole-panel checks.
#pragma once

#include <string>
#include <vector>

#include "game/19-menu-core/menu_fixture.h"

namespace teams {

using namespace mxls;

// Text buffers placed by the fixture.
constexpr u32 kNameLines = 0x710000;     // 5 x 40 bytes
constexpr u32 kAmmoLines = 0x710100;     // 18 x 16 bytes
constexpr u32 kSoundLines = 0x710300;    // 7 x 32 bytes
constexpr u32 kToggleLines = 0x710400;   // 3 x 32 bytes
constexpr u32 kSetupLabels = 0x710480;   // 5 x 16 bytes
constexpr u32 kBestLines = 0x710500;     // 8 x 40 bytes
constexpr u32 kOptionLines = 0x710700;   // 11 x 32 bytes
constexpr u32 kOptionLines2 = 0x710900;  // 11 x 32 bytes
constexpr u32 kOptionLines3 = 0x710B00;  // 5 x 32 bytes
constexpr u32 kPage1Lines = 0x710C00;    // 11 x 40 bytes
constexpr u32 kPage2Lines = 0x710E00;    // 11 x 40 bytes
constexpr u32 kTypeLabels = 0x711000;    // 4 x 16 bytes

constexpr char kCodeWordOn[] = "BOOMER";
constexpr char kCodeWordOff[] = "QUIETS";

// The case tables of the switches, in the game's order.
constexpr u32 kSoundValueCases[] = {0x412531, 0x41254E, 0x412561, 0x41258F, 0x4125BA, 0x412618, 0x4125D0};
constexpr u32 kSoundClickCases[] = {0x412784, 0x4127D6, 0x412837, 0x412886, 0x4128EE, 0x412934, 0x412957};
// Screen 5's lines: rounds, round time, turn time, placement, start
// objects, replay, round clock, extra time, the statistics reset, big
// explosions, camera.
constexpr u32 kOptionValueCases[] = {0x41376C, 0x41378A, 0x4137A8, 0x4137C6, 0x413851, 0x41386D,
                                     0x413899, 0x4138A4, 0x4138DD, 0x4138AD, 0x4138B6};
constexpr u32 kOptionClickCases[] = {0x413A70, 0x413AA9, 0x413AE0, 0x413B22, 0x413B2E, 0x413B5A,
                                     0x413B63, 0x413B6C, 0x413B75, 0x413B89, 0x413B92};
constexpr u32 kLevelCases[] = {0x413C87, 0x413C9A, 0x413CAD, 0x413CC0};
constexpr u32 kPage2ValueCases[] = {0x413D16, 0x413D2B, 0x413D33, 0x413D3B, 0x413D50, 0x413D58,
                                    0x413D60, 0x413D68, 0x413D70, 0x413D78, 0x413D80};
constexpr u32 kPage2ClickCases[] = {0x413ED3, 0x413EE7, 0x413EFB, 0x413F0C, 0x413F1D, 0x413F2E,
                                    0x413F37, 0x413F48, 0x413F51, 0x413F5A, 0x413F63};
constexpr u32 kPage3ValueCases[] = {0x414028, 0x41403B, 0x41404B, 0x414107, 0x414114};
constexpr u32 kFuseCases[] = {0x414062, 0x414083, 0x4140A4, 0x4140C5, 0x4140E6};
constexpr u32 kPage3ClickCases[] = {0x414259, 0x41426A, 0x414273, 0x4142A3, 0x4142AC};

// The setup file's name text and name.
constexpr u32 kSetupFileName = 0x711100;
constexpr char kSetupFile[] = "TEAMS.CFG";

inline u32 roster(u32 r) { return GameSetupBlock + TeamRosterRecord_size * r; }
inline u32 name_field(u32 r, u32 f) { return roster(r) + 18 * f; }
inline u32 style(u32 r) { return TeamStyleRecord + TeamStyleRecord_size * r; }

// Glyph of the test font for a character, as the toolkit maps it.
inline u32 glyph_of(char c) {
    if (c >= 'A' && c <= 'Z') return (u32)(c - 64);
    if (c == '0') return 43;
    if (c >= '1' && c <= '9') return (u32)(c - 15);
    for (u32 i = 0; i < 17; i++)
        if (menu::kExtraChars[i] == c) return 46 + i;
    return 63;
}

// A panel drawn the way the toolkit draws: the background, then texts in
// the test font, every glyph a 10 x 10 block of its colour.
struct Reference {
    std::vector<u8> px = std::vector<u8>(320 * 168);
    Reference() {
        for (u32 i = 0; i < px.size(); i++) px[i] = (u8)(200 + i % 4);
    }
    void text(i32 centre, u32 row, const std::string& s, u32 set = 0) {
        const i32 left = centre - 5 * (i32)s.size();
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == ' ') continue;
            const u32 colour = menu::glyph_colour(glyph_of(s[i]), set);
            for (u32 y = 0; y < 10; y++)
                for (u32 x = 0; x < 10; x++) px[320 * (row + y) + (u32)(left + 10 * (i32)i) + x] = (u8)colour;
        }
    }
    void block(u32 x0, u32 y0, u32 w, u32 h, const std::vector<u8>& bytes) {
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x++) px[320 * (y0 + y) + x0 + x] = bytes[w * y + x];
    }
};

}  // namespace teams

class TeamScreens : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        using namespace teams;
        put_string(read_mode, "rb");
        put_string(write_mode, "wb");
        put_string(setup_probe_mode, "rb");
        put_string(packed_magic, "PKD1");
        put_string(kSetupFileName, kSetupFile);
        wr32(setup_file_name, kSetupFileName);
        const std::pair<u32, const char*> texts[] = {
            {page_on_label, "DOWN"},  // four characters: the message follows it
            {name_taken_message, "NAME TAKEN"}, {previous_team_label, "PREV"},
            {next_page_label, "NEXT"},          {clear_team_label, "CLEAR"},
            {clear_team_question, "CLEAR TEAM?"}, {weapon_count_title, "WEAPONS"},
            {sound_title, "SOUND"},             {bank_file_pattern, "*.SAM"},
            {display_title, "DISPLAY"},         {file_list_title, "FILES"},
            {scroll_up_label, "UP"},            {setup_file_pattern, "*.CFG"},
            {setup_kind_format, "SETUPS"},      {bank_kind_format, "BANKS"},
            {setup_menu_title, "SETUP"},        {save_question, "SAVE?"},
            {load_question, "LOAD?"},           {reset_question, "RESET?"},
            {saving_message, "SAVING"},         {loading_message, "LOADING"},
            {best_units_title, "BEST UNITS"},   {best_units_heading, "NAME TEAM RATE"},
            {stats_reset_question, "RESET STATS?"}, {game_options_title, "OPTIONS"},
            {options_page2_title, "OPTIONS 2"}, {options_page3_title, "OPTIONS 3"},
            {text_page1_title, "HELP 1"},       {text_page2_title, "HELP 2"},
            {energy_line, "ENERGY 000"},        {speech_bank_line, "SPEECH BANK:    ........"},
            {marker_line, "MARKER"},            {file_list_kind_label, "KIND      "},
        };
        for (auto& [address, text] : texts) put_string(address, text);
        const char* types[] = {"SKILL 1", "SKILL 2", "SKILL 3", "HUMAN"};
        for (u32 c = 0; c < 4; c++) {
            put_string(kTypeLabels + 16 * c, types[c]);
            wr32(control_type_labels + 4 * c, kTypeLabels + 16 * c);
        }
        // Name lines: a 13-character label, then the field and a NUL.
        const char* heads[] = {"TEAM NAME:   ", "UNIT 1:      ", "UNIT 2:      ", "UNIT 3:      ", "UNIT 4:      "};
        for (u32 f = 0; f < 5; f++) {
            put_string(kNameLines + 40 * f, std::string(heads[f]) + std::string(f == 0 ? 8 : 16, ' '));
            wr32(edit_lines + 4 * f, kNameLines + 40 * f);
        }
        for (u32 i = 0; i < 18; i++) {
            put_string(kAmmoLines + 16 * i, "WEAPON " + std::string(1, (char)('A' + i)) + "   ...");
            wr32(ammo_lines + 4 * i, kAmmoLines + 16 * i);
        }
        put_string(alt_weapon_labels, "ALT FIVE   FIVE       ALT THREE  THREE      ALT NINE   NINE       ");
        for (u32 c = 0; c < 6; c++) {
            wr8(code_words + c, (u8)kCodeWordOn[c]);
            wr8(code_words + 6 + c, (u8)kCodeWordOff[c]);
        }
        for (u32 i = 0; i < 7; i++) {
            put_string(kSoundLines + 32 * i, "SOUND LINE " + std::to_string(i) + "    ........");
            wr32(sound_lines + 4 * i, kSoundLines + 32 * i);
        }
        for (u32 i = 0; i < 17; i++) wr32(music_choices + 4 * i, 20 + i);
        for (u32 s = 0; s < 3; s++) {
            put_string(kToggleLines + 32 * s, "SWITCH " + std::to_string(s) + std::string(16, ' ') + "...");
            wr32(toggle_labels + 4 * s, kToggleLines + 32 * s);
        }
        for (u32 i = 0; i < 5; i++) {
            put_string(kSetupLabels + 16 * i, "FILE " + std::to_string(i + 1));
            wr32(setup_menu_labels + 4 * i, kSetupLabels + 16 * i);
        }
        for (u32 k = 0; k < 8; k++) {
            put_string(kBestLines + 40 * k, std::string(31, '.'));
            wr32(best_unit_lines + 4 * k, kBestLines + 40 * k);
        }
        for (u32 i = 0; i < 11; i++) {
            put_string(kOptionLines + 32 * i, "OPTION " + std::string(1, (char)('A' + i)) + std::string(16, ' ') + "......");
            wr32(option_lines + 4 * i, kOptionLines + 32 * i);
            put_string(kOptionLines2 + 32 * i, "PAGE TWO " + std::string(1, (char)('A' + i)) + std::string(17, ' ') + "...");
            wr32(option_lines_2 + 4 * i, kOptionLines2 + 32 * i);
            put_string(kPage1Lines + 40 * i, "FIRST PAGE LINE " + std::string(1, (char)('A' + i)));
            wr32(text_page1_lines + 4 * i, kPage1Lines + 40 * i);
            put_string(kPage2Lines + 40 * i, "SECOND PAGE LINE " + std::string(1, (char)('A' + i)));
            wr32(text_page2_lines + 4 * i, kPage2Lines + 40 * i);
        }
        for (u32 i = 0; i < 5; i++) {
            put_string(kOptionLines3 + 32 * i, "PAGE THREE " + std::string(1, (char)('A' + i)) + std::string(15, ' ') + "...");
            wr32(option_lines_3 + 4 * i, kOptionLines3 + 32 * i);
        }
        place_table(sound_value_cases, kSoundValueCases);
        place_table(sound_click_cases, kSoundClickCases);
        place_table(option_value_cases, kOptionValueCases);
        place_table(option_click_cases, kOptionClickCases);
        place_table(level_field_cases, kLevelCases);
        place_table(page2_value_cases, kPage2ValueCases);
        place_table(page2_click_cases, kPage2ClickCases);
        place_table(page3_value_cases, kPage3ValueCases);
        place_table(fuse_field_cases, kFuseCases);
        place_table(page3_click_cases, kPage3ClickCases);
        // The marker sheet: picture m, row r, column c holds 16 m + r + c.
        for (u32 r = 0; r < 14; r++)
            for (u32 x = 0; x < 128; x++) wr8(MarkerSheet + 320 * r + x, (u8)(x + r));
        wr32(panel_y, 0);
        wr32(menu_active, 1);
    }

    template <size_t N>
    void place_table(u32 at, const u32 (&entries)[N]) {
        for (size_t i = 0; i < N; i++) wr32(at + 4 * (u32)i, entries[i]);
    }

    // A roster team with its names (team name of 8, unit names of 16
    // characters, padded here).
    void team(u32 r, const std::string& name, std::initializer_list<std::string> units = {}) {
        using teams::name_field;
        put_name(name_field(r, 0), name, 8);
        u32 f = 1;
        for (const std::string& u : units) put_name(name_field(r, f++), u, 16);
        for (; f < 5; f++) put_name(name_field(r, f), "", 16);
    }
    void put_name(u32 at, const std::string& s, u32 n) {
        for (u32 i = 0; i < n; i++) wr8(at + i, i < s.size() ? (u8)s[i] : ' ');
    }
    std::string text(u32 at, u32 n) const {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back((char)rd8(at + i));
        return s;
    }
    // The text of line f's field.
    std::string line_field(u32 f) const { return text(teams::kNameLines + 40 * f + 13, f == 0 ? 8 : 16); }
    std::string label(u32 table, u32 i) const { return get_string(rd32(table + 4 * i)); }

    // The pointer on button b's centre.
    void point_at(u32 b) {
        const u32 rec = mxls::PanelButton + mxls::PanelButton_size * b;
        wr32(mxls::pointer_x, rd32(rec + mxls::PanelButton_x) + rd32(rec + mxls::PanelButton_width) / 2);
        wr32(mxls::pointer_y, rd32(rec + mxls::PanelButton_y) + 5);
    }
    // One input call with the left (step +1) or right (-1) button held on
    // button b, `ticks` after the last one.
    void click(GuestFn input, u32 b, i32 step = 1, u32 ticks = 100) {
        point_at(b);
        wr32(mxls::mouse_left, step > 0 ? 1 : 0);
        wr32(mxls::mouse_right, step < 0 ? 2 : 0);
        wr32(mxls::tick, rd32(mxls::tick) + ticks);
        call_guest(input);
        release();
    }
    void release() {
        wr32(mxls::mouse_left, 0);
        wr32(mxls::mouse_right, 0);
    }
    void held(i32 step) {
        wr32(mxls::mouse_left, step > 0 ? 1 : 0);
        wr32(mxls::mouse_right, step < 0 ? 2 : 0);
    }
    // Characters into the typed-character ring.
    void type(const std::string& s) {
        for (char c : s) {
            u32 w = rd32(mxls::char_ring_write);
            wr8(mxls::char_ring + w, (u8)c);
            wr32(mxls::char_ring_write, (w + 1) & 15);
        }
    }
    std::vector<u8> panel_bytes() const { return get_bytes(mxls::PanelBuffer, 320 * 168); }
    i32 value(u32 a) const { return (i32)rd32(a); }
    u32 button_text(u32 b) const { return rd32(mxls::PanelButton + mxls::PanelButton_size * b + mxls::PanelButton_text); }
};
