// The menu panel's data: the screens' titles and button labels, the line
// buffers that the screens write their values into (each with the columns
// the screens use left blank), the menu font's extra characters, the results
// pages' templates, and the first values of the panel state.  All menu
// texts use the menu font's glyphs: capitals, digits, the blank and the
// extra characters.
#include <string>

#include "tools/demo-game/game_data.h"

namespace demo::game_data {

using namespace mxls;

namespace {

// A line buffer of `width` characters (the text padded with blanks) and its
// end byte, in the spare room; its address.
uint32_t line_buffer(Image& image, Spare& spare, std::string_view text, uint32_t width) {
    const uint32_t at = spare.take(width + 1);
    put_padded(image, at, text, width);
    image.put8(at + width, 0);
    return at;
}

void place_labels(Image& image) {
    const std::pair<uint32_t, std::pair<const char*, size_t>> texts[] = {
        {empty_label, {"", 1}},
        {title_heading, {"MOXEL DELUXE", 18}},
        {title_subheading, {"GENERATED TEST DATA", 21}},
        {title_new_game_label, {"NEW GAME", 10}},
        {title_label_2, {"TEAMS", 11}},
        {title_quit_label, {"QUIT", 12}},
        {title_label_4, {"OPTIONS", 13}},
        {title_label_5, {"HELP", 8}},
        {title_label_6, {"BEST UNITS", 14}},
        {title_mission_label, {"MISSIONS", 15}},
        {title_label_8, {"HIGH SCORES", 19}},
        {title_footer, {"NOT THE GAME", 13}},
        {quit_question, {"REALLY QUIT?", 13}},
        {quit_yes_label, {"YES", 4}},
        {quit_no_label, {"NO", 3}},
        {team_list_mission_title, {"CHOOSE YOUR TEAM", 24}},
        {team_list_title, {"CHOOSE THE TEAMS", 25}},
        {team_list_heading, {"TEAM     GAME WINS KILL LOST", 30}},
        {team_list_back_label, {"BACK", 5}},
        {team_list_start_label, {"START", 6}},
        {stats_on_label, {"STATS ON", 9}},
        {stats_off_label, {"NO STATS", 9}},
        {page_back_label, {"<<<", 5}},
        {page_on_label, {">>>", 5}},
        {name_taken_message, {"NAME TAKEN!", 20}},
        {previous_team_label, {"<<<", 5}},
        {next_page_label, {">>>", 5}},
        {clear_team_label, {"CLEAR", 6}},
        {clear_team_question, {"CLEAR TEAM?", 12}},
        {weapon_count_title, {"WEAPON COUNTS", 16}},
        {sound_title, {"SOUND", 15}},
        {display_title, {"DISPLAY", 15}},
        {file_list_title, {"CHOOSE A FILE", 21}},
        {scroll_up_label, {"<<", 3}},
        {setup_menu_title, {"SETUP FILES", 19}},
        {setup_probe_mode, {"rb", 3}},
        {save_question, {"SAVE SETUP?", 13}},
        {load_question, {"LOAD SETUP?", 13}},
        {reset_question, {"RESET SETUP?", 16}},
        {saving_message, {"SAVING...", 14}},
        {loading_message, {"LOADING...", 15}},
        {best_units_title, {"BEST UNITS", 15}},
        {best_units_heading, {"UNIT             TEAM    SCORE", 31}},
        {stats_reset_question, {"CLEAR ALL STATISTICS?", 29}},
        {game_options_title, {"GAME OPTIONS", 14}},
        {options_page2_title, {"MORE OPTIONS", 21}},
        {options_page3_title, {"EVEN MORE OPTIONS", 21}},
        {code_button_sizing_text, {"CODEWORD:........", 18}},
        {code_word_prompt, {"CODEWORD:", 10}},
        {briefing_start_label, {"GO!", 5}},
        {ranking_title, {"HIGH SCORES", 24}},
        {series_end_label, {"DONE", 9}},
        {options_hub_title, {"OPTIONS", 14}},
        {timer_title, {"TIME", 12}},
        {timer_time_up_text, {"TIME IS UP!", 17}},
        {extra_time_label, {"EXTRA TIME", 18}},
        {next_round_label, {"NEXT ROUND", 15}},
        {options_title, {"PAUSED", 14}},
        {restart_round_label, {"RESTART ROUND", 16}},
        {resume_label, {"PLAY ON", 12}},
        {mission_resume_label, {"BACK TO MISSION", 17}},
        {leave_game_label, {"LEAVE GAME", 18}},
        {mission_won_label, {"NEXT MISSION", 19}},
        {mission_lost_label, {"TRY AGAIN", 17}},
        {game_results_time_title, {"TIME UP: A DRAW", 28}},
        {game_results_title, {"GAME OVER", 13}},
        {awards_title, {"AWARDS", 17}},
        {award_balance_title, {"BEST BALANCE", 19}},
        {award_best_turn_title, {"BEST TURN", 11}},
        {award_kills_title, {"MOST KILLS", 14}},
        {award_least_damage_title, {"TOUGHEST", 14}},
        {save_label, {"SAVE SETUP", 16}},
        {text_page1_title, {"HELP", 14}},
        {text_page2_title, {"MORE HELP", 23}},
        // Screen 40's kinds of file list.
        {setup_kind_format, {"SETUPS", 11}},
        {bank_kind_format, {"BANKS", 11}},
    };
    for (const auto& [at, text] : texts) image.put_string(at, text.first, text.second);
    put_padded(image, file_list_kind_label, "SETUPS", 10);
    image.put8(file_list_kind_label + 10, 0);
    image.put32(file_list_kind, 1);
}

void place_team_screens(Image& image, Spare& spare) {
    // Screen 10's team lines: the name in 0-7, the figures in 9-28.
    for (uint32_t r = 0; r < 16; r++) image.put32(team_list_lines + 4 * r, line_buffer(image, spare, "", 29));
    // The team screen: control types, name lines (the name from column 13),
    // energy (7-9), speech bank (16-23) and marker.
    const char* const controls[4] = {"COMPUTER: ACE", "COMPUTER: GOOD", "COMPUTER: NOVICE", "HUMAN"};
    for (uint32_t c = 0; c < 4; c++) image.put32(control_type_labels + 4 * c, spare.text(image, controls[c]));
    image.put32(edit_lines, line_buffer(image, spare, "TEAM NAME:", 21));
    for (uint32_t f = 1; f <= 4; f++)
        image.put32(edit_lines + 4 * f, line_buffer(image, spare, "UNIT " + std::to_string(f) + ":", 29));
    put_padded(image, energy_line, "ENERGY 100", 10);
    image.put8(energy_line + 10, 0);
    put_padded(image, speech_bank_line, "SPEECH BANK:", 24);
    image.put8(speech_bank_line + 24, 0);
    put_padded(image, marker_line, "CHANGE THE MARKER", 24);
    image.put8(marker_line + 24, 0);
}

void place_option_screens(Image& image, Spare& spare) {
    // Screen 6: weapon labels in columns 0-10, the count in 11-13; lines 3,
    // 5 and 9 show the alternative weapons while the switch is on.
    const char* const weapons[18] = {"ARC SHELL",  "STEERED",    "FUSE BOMB", "SPLIT BOMB", "TWIN SHOT",  "VOLLEY",
                                     "RISING HIT", "PUSH SHOT",  "HEAVY BOMB", "PROXIMITY", "AIR STRIKE", "RELOCATE",
                                     "CUT AHEAD",  "CUT DOWN",   "SWING LINE", "DROP LINE", "LAND BLOCK", "FINAL DIVE"};
    for (uint32_t i = 0; i < 18; i++) image.put32(ammo_lines + 4 * i, line_buffer(image, spare, weapons[i], 14));
    const char* const alternatives[6] = {"BIG VOLLEY", "VOLLEY", "BIG SPLIT", "SPLIT BOMB", "CRAWLER", "PROXIMITY"};
    for (uint32_t i = 0; i < 6; i++) put_padded(image, alt_weapon_labels + 11 * i, alternatives[i], 11);
    // The alternative weapons are off; their counts wait here (chosen: one
    // each).
    image.put32(ammo_alt_entries, 0);
    put_words(image, alt_ammo_saved, {1, 1, 1});
    // Typed on screen 6: the first switches the alternative weapons on, the
    // second off.
    put_padded(image, code_words, "EXTRAS", 6);
    put_padded(image, code_words + 6, "BASICS", 6);

    // Screen 7: the values in columns 16-23.
    const char* const sound[7] = {"MUSIC VOLUME",    "EFFECTS VOLUME", "TEST SAMPLE       68/", "MUSIC PIECE       16/",
                                  "OUTPUT RATE",     "PLAY MENU MUSIC", "SPEECH BANK"};
    for (uint32_t i = 0; i < 7; i++) image.put32(sound_lines + 4 * i, line_buffer(image, spare, sound[i], 24));
    // The music the sound screen offers: every music entry but 17 and 18.
    // Its entries 12-15 are also the music of the awards, the round
    // results, the game results and a lost mission.
    for (uint32_t i = 0; i < 17; i++) image.put32(music_choices + 4 * i, i);
    static_assert(awards_music == music_choices + 4 * 12 && mission_lost_music == music_choices + 4 * 15);

    // Screen 9: the switches, their mark in columns 24-26.
    const char* const toggles[3] = {"INTERLUDE FILMS", "MODE X DISPLAY", "CAMERA TRAVEL"};
    for (uint32_t i = 0; i < 3; i++) image.put32(toggle_labels + 4 * i, line_buffer(image, spare, toggles[i], 27));
    // Screen 12 and the options hub (screens 5, 6, 12, 7, 9).
    const char* const setup[5] = {"SAVE", "LOAD", "RESET", "CHOOSE FILE", "BACK"};
    for (uint32_t i = 0; i < 5; i++) image.put32(setup_menu_labels + 4 * i, spare.text(image, setup[i]));
    const char* const hub[5] = {"GAME OPTIONS", "WEAPONS", "SETUP FILES", "SOUND", "DISPLAY"};
    for (uint32_t i = 0; i < 5; i++) image.put32(OptionsHubLabels + 4 * i, spare.text(image, hub[i]));
    image.put32(setup_file_name, 0);
    image.put32(setup_return_countdown, 0);
    // Screen 16: eight ranking lines of 30 characters.
    for (uint32_t k = 0; k < 8; k++) image.put32(best_unit_lines + 4 * k, line_buffer(image, spare, "", 30));

    // Screen 5: the value in columns 24-29.
    const char* const options[11] = {"ROUNDS TO WIN", "ROUND TIME", "TURN TIME",  "PLACEMENT",     "START BOMBS",
                                     "INSTANT REPLAY", "ROUND CLOCK", "EXTRA TIME", "CLEAR STATISTICS", "BIG BLASTS",
                                     "CAMERA"};
    for (uint32_t i = 0; i < 11; i++) image.put32(option_lines + 4 * i, line_buffer(image, spare, options[i], 30));
    // Screens 41 and 42: the value in columns 27-29.
    const char* const options2[11] = {"RELOCATE WAIT",    "AIR STRIKE WAIT", "STEERED SHELL WAIT", "CRATES",
                                      "WIND",             "UNIT SWITCH",     "RETREAT TIME",       "LAND BLOCK REACH",
                                      "DEBRIS",           "FALL ENDS TURN",  "KEEP WEAPONS"};
    for (uint32_t i = 0; i < 11; i++) image.put32(option_lines_2 + 4 * i, line_buffer(image, spare, options2[i], 30));
    const char* const options3[5] = {"CRATE LOOK", "DUD BOMBS", "BOMB FUSE", "KEEP LANDSCAPE", "TEN THEMES"};
    for (uint32_t i = 0; i < 5; i++) image.put32(option_lines_3 + 4 * i, line_buffer(image, spare, options3[i], 30));
}

void place_results(Image& image, Spare& spare) {
    // Screen 44's ranking lines (name 0-7, score 12-16, "M:" 20-21,
    // missions 22-23) and screen 45's text.
    for (uint32_t i = 0; i < 10; i++) image.put32(RankingLines + 4 * i, line_buffer(image, spare, std::string(20, ' ') + "M:", 24));
    const char* const series_end[10] = {"",         "WELL DONE!",       "ALL MISSIONS", "ARE COMPLETE.", "",
                                        "YOUR TEAM", "HAS EARNED A REST", "",            "THANK YOU",     "FOR PLAYING"};
    for (uint32_t i = 0; i < 10; i++) image.put32(SeriesEndLines + 4 * i, spare.text(image, series_end[i]));
    // Titles and lines with their numbers' columns.
    image.put_string(round_time_up_title, "ROUND 00: TIME IS UP", 26);
    image.put_string(round_won_title, "ROUND 00", 9);
    image.put_string(round_time_line, "PLAYING TIME 00:00", 19);
    image.put_string(mission_time_up_title, "MISSION - 00: OUT OF TIME", 30);
    image.put_string(mission_result_title, "MISSION - 00", 13);
    image.put_string(mission_time_line, "TIME FOR MISSION 00:00", 23);
    image.put_string(game_time_line, "TIME: 00:00  00 ROUND ", 24);
    image.put_string(mission_score_line, "MISSION SCORE: 00000", 29);
    image.put32(next_mission_line, line_buffer(image, spare, "NEXT CODEWORD IS:", 30));
    // The results templates in the code object: the team name in 0-7.
    image.put_string(round_winner_template, "         WINS THE ROUND", 24);
    image.put_string(game_winner_template, "         WINS THE GAME!", 24);
    image.put_string(mission_winner_template, "         WIN THE MISSION!", 28);
    image.put_string(award_figure_template, " 00 X", 7);  // the figure in 1-2
    image.put32s(zero_counts, {0, 0, 0, 0});
    image.put_string(clock_text, "--", 3);
    // Screens 11 and 46: help texts.
    const char* const page1[11] = {"ARROWS: WALK AND AIM",    "ENTER: JUMP",        "SPACE: FIRE, HOLD FOR POWER",
                                   "RIGHT CLICK: WEAPONS",    "F1-F11: WEAPON KEYS", "1-5: FUSE TIME",
                                   "TAB: NEXT UNIT",          "P: PAUSE",            "ESC: MENU",
                                   "ALT+P: QUIT",             ""};
    const char* const page2[11] = {"EVERY ROUND A NEW LAND",  "THE NAME MAKES THE LAND", "WIN ROUNDS TO WIN GAMES",
                                   "CRATES BRING WEAPONS",    "WATER IS DEADLY",         "WATCH THE WIND",
                                   "",                        "THIS FOLDER IS",          "GENERATED TEST DATA",
                                   "NOT THE GAME ITSELF",     ""};
    for (uint32_t k = 0; k < 11; k++) {
        image.put32(text_page1_lines + 4 * k, spare.text(image, page1[k]));
        image.put32(text_page2_lines + 4 * k, spare.text(image, page2[k]));
    }
}

void place_panel_state(Image& image) {
    // Idle seconds on the title screen before the demo (chosen: 10).
    image.put32(demo_delay, 10);
    // The panel is out and the palette full when the program starts; no
    // game has been played (the first idle tick opens the title screen).
    image.put32(slide_height, 168);
    image.put32(panel_y, 168);
    image.put32(panel_open, 0);
    image.put32(fade_level, 255);
    image.put32(fade_target, 255);
    // The first fade, the main routine's fade onto the start-up palette,
    // covers all 256 colours, so that the fixed colours 176-255 (the menu's)
    // reach the working palette; every finished fade sets 176 again.
    image.put32(fade_colour_count, 256);
    image.put32(pointer_x, 160);
    image.put32(pointer_y, 100);
    image.put32(round_ticks_left, 0xFFFFFFFF);
    for (uint32_t s = 0; s < 4; s++) image.put32(slot_team + 4 * s, 0xFFFFFFFF);
    for (uint32_t s = 0; s < 4; s++) image.put32(slot_control_type + 4 * s, 3);
    for (uint32_t s = 0; s < 4; s++) image.put32(slot_start_energy + 4 * s, 100);
    image.put32(edit_max_length, 8);
}

}  // namespace

void place_menus(Image& image, Spare& spare) {
    place_labels(image);
    place_team_screens(image, spare);
    place_option_screens(image, spare);
    place_results(image, spare);
    place_panel_state(image);
}

}  // namespace demo::game_data
