// The main program's and the round flow's data: the file names of the
// graphics, the film player's command, the music table, the first values of
// the game-flow globals, the message-bar texts and the keyboard's character
// table.
#include <string>

#include "tools/demo-game/game_data.h"
#include "tools/demo-game/game_data_names.h"

namespace demo::game_data {

using namespace mxls;

namespace {

void place_films(Image& image, Spare& spare) {
    // "DOS4GW" runs its command tail: the player's path, its switches and
    // the film's path, "D:\FMV\PLAY /quiet /sb [/modex] D:\FMV\INTRO.AVI".
    image.put_string(film_path_format, "%s\\FMV\\%s.AVI", 14);
    image.put_string(player_path_format, "%s\\FMV\\PLAY", 12);
    image.put_string(player_modex_switch, names::kPlayerModeX, 7);
    image.put_string(player_option_b, names::kPlayerSwitchB, 7);
    image.put_string(player_option_a, names::kPlayerSwitchA, 9);
    image.put_string(player_program, "DOS4GW", 7);
    image.put_string(opening_film_name, names::kOpeningFilm, 7);
    uint32_t reels[4];
    for (int i = 0; i < 4; i++) reels[i] = spare.text(image, names::kInterludeFilms[i]);
    for (uint32_t i = 0; i < 12; i++) image.put32(film_table + 4 * i, reels[i % 4]);
    // The data path when MOXELCD is not set: the CD drive.
    image.put32(data_path, spare.text(image, names::kDataPath));
    image.put_string(data_path_variable, "MOXELCD", 8);
}

void place_music(Image& image) {
    // Replay interval of each CD track 0-13 (chosen: 3,000 ticks, a minute,
    // so a short track is started again after a pause).
    for (uint32_t t = 0; t < 14; t++) image.put32(TrackIntervalTable + 4 * t, 3000);
    // Entries 0-13 are the themes' music, 14 and 15 the results pages, 16
    // the menu, 17 the long demo round, 18 a stored level's (rewritten by
    // the level set-up).  Tracks 2-13 in turn (chosen).
    const int tracks = names::kLastMusicTrack - names::kFirstMusicTrack + 1;
    for (uint32_t e = 0; e < 19; e++) {
        const uint32_t track = names::kFirstMusicTrack + (e % tracks);
        image.put32(MusicTrackTable + 8 * e + MusicTrackEntry_track, track);
        image.put32(MusicTrackTable + 8 * e + MusicTrackEntry_replay_ticks, 3000);
    }
}

void place_flow_globals(Image& image) {
    // Sets that no load has put into memory yet: the first scene loads its
    // layers and object sheet.
    image.put32(loaded_graphics_set, 0xFFFFFFFF);
    image.put32(layer_set_loaded, 0xFFFFFFFF);
    image.put32(level_music_track, 0xFFFFFFFF);
    image.put32(music_index, 0xFFFFFFFF);
    image.put32(weapon_panel_top, 176);  // out of view
    image.put32(weapon_panel_column, 0xFFFFFFFF);
    image.put32(forced_theme, 0xFFFFFFFF);
    image.put32(win_sample_delay, 0xFFFFFFFF);
    image.put32(dir_scan_state, 0xFFFFFFFF);
    for (uint32_t t = 0; t < 4; t++) image.put32(team_start_energy + 4 * t, 100);
    // demo_sign_hidden 0: the demo shows its blinking sign; busy_frame_off
    // 0: a frame with the busy sign is shown before a landscape is made;
    // music_fade_in_steps 0: no slow fade-in at the start (all chosen).
    image.put32(demo_sign_hidden, 0);
    image.put32(busy_frame_off, 0);
    image.put32(music_fade_in_steps, 0);
    // Rows added to the first background row read (chosen: none; the view
    // then reads near rows up to 215 and far rows up to 182 of 256).
    put_words(image, background_scroll, {0, 0});
    // The turn bookkeeping rests until a round starts.
    image.put32(last_turn_unit, 0xFFFFFFFE);
    // No game yet: blank names until the first round check fills them.
    for (uint32_t u = 0; u < 16; u++) put_padded(image, UnitNameTable + 16 * u, "", 16);
    for (uint32_t t = 0; t < 4; t++) put_padded(image, TeamNameTable + 16 * t, "", 16);
}

void place_messages(Image& image, Spare& spare) {
    // The pause line: the unit's name in columns 7-22, the landscape's in
    // 29-38.
    put_line(image, pause_line, "PAUSED                  LAND:           ");
    put_line(image, resume_line, centred("PLAY ON"));
    put_line(image, time_up_message, centred("TIME IS UP!"));
    put_line(image, turn_message, "");
    put_line(image, unit_named_message, "");
    put_line(image, team_out_message, "");
    put_line(image, delayed_weapon_message, centred("A WAITING WEAPON IS READY"));
    // The phrases the three composed texts are built from (8, 14 and 22
    // characters used), in 41-byte records.
    put_line(image, 0x45427E, "YOUR GO:");
    put_line(image, 0x4542A7, "IS OUT OF PLAY");
    put_line(image, 0x4542D0, " ARE OUT OF THE ROUND!");
    // The landscape-name entry: 26 characters, then the 14-byte name field.
    put_padded(image, prompt_line, "TYPE A LANDSCAPE NAME:", 26);
    put_padded(image, LandscapeName, "0123456789", 14);
    image.put8(LandscapeName + 14, 0);
    put_padded(image, intro_prompt_line, "SPACE: NEW LAND.  LAND:", 26);
    put_padded(image, LandscapeNameCopy, "0123456789", 14);
    image.put8(LandscapeNameCopy + 14, 0);
    put_padded(image, SavedLandscapeName, "", 14);
    put_line(image, upgrade_on_message, centred("UPGRADE MODE ON"));
    put_line(image, upgrade_off_message, centred("UPGRADE MODE OFF"));
    // The bounce setting of the weapons with settings: "-" damps the
    // rebounds, "=" lets them bounce fully.
    put_padded(image, toggle_on_word, "LOW BOUNCE", 12);
    put_padded(image, toggle_off_word, "FULL BOUNCE", 12);
    // The team digit goes into column 17.
    put_line(image, surrender_message, "WHITE FLAG, TEAM  GIVES UP");
    put_line(image, drop_announcement, centred("A CRATE FALLS FROM THE SKY!"));
    put_line(image, comment_line, "");

    // The demo's texts, shown in turn while it plays.
    const char* const demo[16] = {
        "DEMO - PRESS A KEY FOR THE MENU", "MOXEL DELUXE: GENERATED TEST DATA", "FOUR TEAMS, ONE LANDSCAPE",
        "EVERY NAME MAKES A LANDSCAPE",    "THE COMPUTER TEAMS PLAY ALONE",      "RIGHT CLICK: THE WEAPON PANEL",
        "SPACE FIRES, ARROWS AIM",         "WATCH THE WIND BAR",                 "ESC OPENS THE MENU",
        "THE LAST TEAM STANDING WINS",     "CRATES HOLD EXTRA WEAPONS",          "BIG BLASTS MAKE BIG HOLES",
        "TYPE A NAME TO SHARE A LAND",     "THIS IS NOT THE GAME ITSELF",        "ALL PICTURES ARE GENERATED",
        "PRESS A KEY TO PLAY",
    };
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t at = spare.take(41);
        put_line(image, at, centred(demo[i]));
        image.put32(DemoTextTable + 4 * i, at);
    }
    // The round-start comments (centred by the code, at most 40 characters).
    const char* const comments[46] = {
        "LET THE GAMES BEGIN!",  "HERE WE GO AGAIN",     "WHO WILL WIN THIS ONE?", "A FINE DAY FOR IT",
        "KEEP YOUR HEADS DOWN",  "MIND THE WATER",       "AIM WELL",               "WATCH THE WIND",
        "NO HIDING PLACES",      "THE LAND AWAITS",      "READY, STEADY, GO!",     "ROUND AND ROUND",
        "A NEW LANDSCAPE",       "DIG IN",               "STAY SHARP",             "FORTUNE FAVOURS THE BOLD",
        "ONE MORE ROUND",        "BRING IT ON",          "STEADY HANDS",           "THINK BEFORE YOU SHOOT",
        "EYES ON THE HILLS",     "EVERY SHOT COUNTS",    "HOLD YOUR GROUND",       "LOOK BEFORE YOU LEAP",
        "TEAMWORK WINS",         "NOBODY IS SAFE",       "A QUIET START?",         "FIRE AT WILL",
        "LUCK IS NO PLAN",       "MIND THE EDGES",       "HIGH GROUND, HIGH HOPES", "PATIENCE PAYS",
        "SHOW NO MERCY",         "THE CLOCK IS TICKING", "CHOOSE YOUR WEAPON",     "BLAST OFF!",
        "SPEED IS NOT EVERYTHING", "MAKE IT QUICK",      "SAFE AND SOUND?",        "GOOD LUCK, ALL",
        "ANYTHING CAN HAPPEN",   "THE FINAL SHOWDOWN?",  "CAREFUL NOW",            "SURPRISE THEM",
        "HAVE FUN!",             "THE BEST TEAM WINS",
    };
    for (uint32_t i = 0; i < 46; i++) image.put32(CommentTable + 4 * i, spare.text(image, comments[i]));
}

// The keyboard handler's characters of scancodes 00h-59h: digits and upper
// case letters, space, 8 for Backspace and 10 for Enter, which the entries
// look for; Esc 27.
void place_keyboard(Image& image) {
    std::string table(90, '\0');
    const std::string row1 = "1234567890-=", row2 = "QWERTYUIOP[]", row3 = "ASDFGHJKL;'`", row4 = "ZXCVBNM,./";
    table[0x01] = 27;
    for (size_t i = 0; i < row1.size(); i++) table[0x02 + i] = row1[i];
    table[0x0E] = 8;
    table[0x0F] = 9;
    for (size_t i = 0; i < row2.size(); i++) table[0x10 + i] = row2[i];
    table[0x1C] = 10;
    for (size_t i = 0; i < row3.size(); i++) table[0x1E + i] = row3[i];
    for (size_t i = 0; i < row4.size(); i++) table[0x2C + i] = row4[i];
    table[0x37] = '*';
    table[0x39] = ' ';
    table[0x4A] = '-';
    table[0x4E] = '+';
    image.put_bytes(scancode_to_ascii, table.data(), table.size());
}

void place_program_texts(Image& image) {
    image.put_string(exit_line_format, "%d\n", 5);
    image.put_string(unpack_checksum_message, "Packed file damaged: sum %08X, not %08X\n", 41);
    image.put_string(read_mode, "rb", 3);
    image.put_string(file_size_message, "Cannot size file %s.\n", 23);
    image.put_string(probe_open_message, "Cannot open file %s.\n", 23);
    image.put_string(load_open_message, "Cannot load file %s.\n", 23);
    image.put_string(load_too_large_message, "Packed file %s is too large.\n", 33);
    image.put_string(write_mode, "wb", 3);
    image.put_string(write_open_message, "Cannot write %s\n", 18);
    image.put_string(no_mouse_message, "A mouse driver is needed.\n");
    image.put_string(preset_name_format, "          ", 11);  // a blank name field
}

// The landscape-name keywords, packed one after the other, each in exactly
// the room the game gives it (3 to 9 characters and the end byte).
void place_keywords(Image& image) {
    const char* const words[17] = {"MEADOW", "DUNE", "ARCTIC", "FOREST", "CAVES", "CLIFF", "SWAMP", "VOLCANO",
                                   "CITY", "MOONS", "ICE", "RUINS", "JUNGLE", "MACHINES", "STAR", "NEW", "KEEP"};
    const uint32_t at[18] = {0x45049A, 0x4504A1, 0x4504A6, 0x4504AD, 0x4504B4, 0x4504BA, 0x4504C0, 0x4504C6, 0x4504CE,
                             0x4504D3, 0x4504D9, 0x4504DD, 0x4504E3, 0x4504EB, 0x4504F5, 0x4504FA, 0x4504FE, 0x450510};
    for (int k = 0; k < 17; k++) image.put_string(at[k], words[k], at[k + 1] - at[k]);
}

}  // namespace

void place_main(Image& image, Spare& spare) {
    place_films(image, spare);
    place_music(image);
    place_flow_globals(image);
    place_messages(image, spare);
    place_keyboard(image);
    place_program_texts(image);
    place_keywords(image);
}

}  // namespace demo::game_data
