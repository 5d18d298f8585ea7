// Fixture of the round timer, the mission screens, the options screens, the
// results and awards pages and the screen dispatchers: the setup fixture
// with the texts, line templates, pointer tables, mission presets and music
// entries that only the game's executable holds placed in guest memory, a
// press on a registered button, and a reference drawing of centred texts
// in the test font over the test background.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/game/20-menu-screens/setup_fixture.h"

namespace screens {

using namespace mxls;

constexpr u32 kLines = 0x710000;     // ranking and series-end lines, 40 bytes each
constexpr u32 kPresetTexts = 0x720000;
constexpr u32 kMissionLine = 0x730000;  // the next mission's code-word line

inline std::string code_word(u32 k) { return "CODE" + std::to_string(k); }

// The 10 x 10 test font's glyph of a character, for the texts used here.
inline u32 glyph(char c) {
    if (c >= 'A' && c <= 'Z') return (u32)(c - 'A' + 1);
    if (c >= '1' && c <= '9') return (u32)(c - '1' + 34);
    if (c == '0') return 43;
    for (u32 i = 0; i < 17; i++)
        if (menu::kExtraChars[i] == c) return 46 + i;
    return 0;
}

}  // namespace screens

class ScreensTest : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        using namespace mxls;
        const std::pair<u32, const char*> texts[] = {
            {timer_title, "ROUND OVER"},      {timer_time_up_text, "TIME UP"},
            {extra_time_label, "EXTRA TIME"}, {next_round_label, "NEXT ROUND"},
            {round_time_line, "ROUND LASTED ##:##"},  // fields at +13 and +16
            {mission_time_line, "MISSION TIME WAS ##:##"},  // fields at +17 and +20
            {game_time_line, "GAME: ##:##  ## ROUND#"},  // +6, +9, +13 and +21
            {options_title, "OPTIONS"},       {restart_round_label, "RESTART"},
            {resume_label, "RESUME"},         {mission_resume_label, "GO ON"},
            {leave_game_label, "QUIT GAME"},  {ranking_title, "RANKING"},
            {series_end_label, "ON"},         {options_hub_title, "SETTINGS"},
            {code_button_sizing_text, "CODE: WWWWWWWW"}, {code_word_prompt, "CODEWORD:"},
            {briefing_start_label, "GO"},  {mission_won_label, "NEXT MISSION"},
            {mission_lost_label, "RANKING"},  {game_results_time_title, "TIME OUT"},
            {game_results_title, "GAME OVER"}, {awards_title, "AWARDS"},
            {award_balance_title, "BALANCE"}, {award_best_turn_title, "BEST TURN"},
            {award_kills_title, "KILLS"},     {award_least_damage_title, "PACIFIST"},
            {save_label, "SAVE"},             {saving_message, "SAVING"},
            {round_time_up_title, "ROUND ## TIME UP"},   // count at +6
            {round_won_title, "ROUND ##"},               // count at +6
            {mission_time_up_title, "TIME UP M ##"},        // number at +10
            {mission_result_title, "MISSION - ##"},         // number at +10
            {mission_score_line, "YOUR SCORE IS: #####"},  // number at +15
            {award_figure_template, "(##)"},
        };
        for (auto& [address, text] : texts) put_string(address, text);
        put_template(round_winner_template, "######## WINS THE ROUND", 24);
        put_template(game_winner_template, "######## WINS THE GAME", 24);
        put_template(mission_winner_template, "######## WINS THE MISSION", 28);
        for (u32 i = 0; i < 10; i++) {
            wr32(RankingLines + 4 * i, screens::kLines + 40 * i);
            put_string(screens::kLines + 40 * i, std::string(20, '#') + "--##");
            wr32(SeriesEndLines + 4 * i, screens::kLines + 400 + 40 * i);
            put_string(screens::kLines + 400 + 40 * i, "LINE " + std::to_string(i));
        }
        for (u32 k = 0; k < 5; k++) {
            wr32(OptionsHubLabels + 4 * k, screens::kLines + 800 + 16 * k);
            put_string(screens::kLines + 800 + 16 * k, "PAGE " + std::to_string(k + 1));
        }
        for (u32 k = 0; k < 25; k++) {
            const u32 rec = MissionPreset + MissionPreset_size * k, texts_at = screens::kPresetTexts + 0x200 * k;
            put_string(texts_at, "MISSION " + std::to_string(k));
            wr32(rec + MissionPreset_title, texts_at);
            for (u32 i = 0; i < 8; i++) {
                put_string(texts_at + 0x20 + 0x20 * i, "BRIEF " + std::to_string(k) + " " + std::to_string(i));
                wr32(rec + MissionPreset_brief_lines + 4 * i, texts_at + 0x20 + 0x20 * i);
            }
            put_string(texts_at + 0x180, screens::code_word(k));
            wr32(rec + MissionPreset_code_word, texts_at + 0x180);
        }
        wr32(next_mission_line, screens::kMissionLine);
        put_string(screens::kMissionLine, "THE NEXT WORD IS: ");  // the code word at +18
        // The awards' jump tables name their own cases in award order; the
        // least-damage award starts at, and is absent with, the largest i32.
        const u32 names[] = {0x415A89, 0x415A9B, 0x415AA9, 0x415AB7};
        const u32 figures[] = {0x415B0F, 0x415B20, 0x415B4D, 0x415B77};
        const u32 titles[] = {0x415BC7, 0x415BCE, 0x415BD5, 0x415BDC};
        for (u32 k = 0; k < 4; k++) {
            wr32(AwardNameCases + 4 * k, names[k]);
            wr32(AwardFigureCases + 4 * k, figures[k]);
            wr32(AwardTitleCases + 4 * k, titles[k]);
        }
        for (u32 a : {least_damage_start, least_damage_name_none, least_damage_figure_none}) wr32(a, 0x7FFFFFFF);
        wr32(awards_music, 5);
        wr32(round_results_music, 6);
        wr32(game_results_music, 7);
        wr32(mission_lost_music, 8);
    }

    // A line template of `size` bytes: the text, zeros after it.
    static void put_template(u32 at, const std::string& text, u32 size) {
        for (u32 i = 0; i < size; i++) wr8(at + i, i < text.size() ? (u8)text[i] : 0);
    }

    // A left (or right) press with the pointer inside button b, then one
    // call of the input function.
    void press(GuestFn input, u32 b, u32 left = 1, u32 right = 0) {
        using menu::button_field;
        wr32(mxls::pointer_x, rd32(button_field(b, mxls::PanelButton_x)) + 3);
        wr32(mxls::pointer_y, rd32(button_field(b, mxls::PanelButton_y)) + 3);
        wr32(mxls::mouse_left, left);
        wr32(mxls::mouse_right, right);
        call_keeping_all_but_eax(input);
    }
    u32 button_text(u32 b) const { return rd32(menu::button_field(b, mxls::PanelButton_text)); }
    u32 button_row(u32 b) const { return rd32(menu::button_field(b, mxls::PanelButton_y)); }

    // The panel as the test background with texts centred on x `centre`
    // (10 pixels a character, spaces leave the background).
    struct Text {
        u32 centre, row;
        std::string text;
    };
    static std::vector<u8> reference(const std::vector<Text>& texts) {
        std::vector<u8> p(320 * 168);
        for (u32 i = 0; i < p.size(); i++) p[i] = (u8)(200 + i % 4);
        for (const Text& t : texts) {
            const i32 left = (i32)t.centre - 5 * (i32)t.text.size();
            for (u32 c = 0; c < t.text.size(); c++) {
                if (t.text[c] == ' ') continue;
                for (u32 y = 0; y < 10; y++)
                    for (u32 x = 0; x < 10; x++) {
                        const i32 px = left + 10 * (i32)c + (i32)x;
                        if (px >= 0 && px < 320 && t.row + y < 168)
                            p[320 * (t.row + y) + (u32)px] = (u8)menu::glyph_colour(screens::glyph(t.text[c]));
                    }
            }
        }
        return p;
    }
    // Rows [row, row + 10) of the panel buffer and of a reference.
    std::vector<u8> panel_rows(u32 row) const { return get_bytes(mxls::PanelBuffer + 320 * row, 3200); }
    static std::vector<u8> rows_of(const std::vector<u8>& p, u32 row) {
        return std::vector<u8>(p.begin() + 320 * row, p.begin() + 320 * (row + 10));
    }
};
