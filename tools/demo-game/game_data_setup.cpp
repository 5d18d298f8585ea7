// The default setup block (the setup file's image when the game has none):
// the roster of twenty teams with their control types, energies, markers
// and voices, the game options and the mission ranking.  The same block
// stands in setup_defaults, which a load or a reset copies over it.
#include <string>

#include "tools/demo-game/game_data.h"

namespace demo::game_data {

using namespace mxls;

namespace {

constexpr uint32_t kBlock = GameSetupBlock;
uint32_t at(uint32_t address) { return address - kBlock; }  // offset in the block

struct Team {
    const char* name;        // up to 8 characters
    const char* units[4];    // up to 16 characters each
    int32_t control;         // 3 human, 0-2 computer skill (0 best)
    int32_t marker;          // 0-7
    const char* voice;       // speech bank, up to 8 characters
};

// Records 0-3 are ready to play; 4-15 are free for the user; 16-19 are the
// built-in teams of the demo (computer teams, as the demo plays them).
const Team kTeams[] = {
    {"RED", {"RUBY", "ROSE", "RUST", "ROUGE"}, 3, 0, "VOICE1"},
    {"BLUE", {"BERYL", "BAY", "BLAZE", "BLUEBELL"}, 0, 1, "VOICE2"},
    {"GREEN", {"GRASS", "GECKO", "GINGKO", "GUMBO"}, 1, 2, "VOICE3"},
    {"YELLOW", {"YARROW", "YOLK", "YUCCA", "YONDER"}, 2, 3, "VOICE4"},
};
const Team kBuiltIn[] = {
    {"ALPHA", {"ABLE", "ACORN", "ARROW", "ATLAS"}, 0, 4, "VOICE1"},
    {"BRAVO", {"BADGER", "BEACON", "BISON", "BOULDER"}, 1, 5, "VOICE2"},
    {"CHARLIE", {"CANYON", "CEDAR", "COMET", "CRATER"}, 0, 6, "VOICE3"},
    {"DELTA", {"DAGGER", "DINGO", "DRIFT", "DUNE"}, 2, 7, "VOICE4"},
};

void put_text(Bytes& b, uint32_t off, std::string_view s, uint32_t width) {
    if (s.size() > width) fail("setup text \"" + std::string(s) + "\" too long");
    for (uint32_t i = 0; i < width; i++) b[off + i] = (uint8_t)(i < s.size() ? s[i] : ' ');
}
void put_i32(Bytes& b, uint32_t off, int32_t v) {
    for (int i = 0; i < 4; i++) b[off + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

void put_team(Bytes& b, uint32_t r, const Team* t) {
    const uint32_t rec = TeamRosterRecord_size * r;
    for (uint32_t f = 0; f < 5; f++) put_text(b, rec + 18 * f, "", 16);
    if (t) {
        put_text(b, rec, t->name, 8);
        put_i32(b, rec + TeamRosterRecord_in_use, 1);
        for (uint32_t u = 0; u < 4; u++) {
            put_text(b, rec + 18 * (u + 1), t->units[u], 16);
            put_i32(b, rec + TeamRosterRecord_in_use + 4 * (u + 1), 1);
        }
    }
    put_i32(b, at(control_type) + 4 * r, t ? t->control : 3);
    put_i32(b, at(start_energy) + 4 * r, 100);  // chosen: 100 per unit
    const uint32_t style = at(TeamStyleRecord) + TeamStyleRecord_size * r;
    put_i32(b, style + TeamStyleRecord_marker_image, t ? t->marker : (int32_t)(r % 8));
    // Every record names a speech bank that exists, free ones too.
    put_text(b, style + TeamStyleRecord_speech_bank, t ? t->voice : "VOICE" + std::to_string(1 + r % 4), 8);
}

Bytes default_setup() {
    Bytes b(GameSetupBlock_size, 0);
    for (uint32_t r = 0; r < 20; r++)
        put_team(b, r, r < 4 ? &kTeams[r] : r >= 16 ? &kBuiltIn[r - 16] : nullptr);

    // The options (all chosen: a game of two round wins with turn and round
    // time, the replay, the clock, films and the camera on).
    const std::pair<uint32_t, int32_t> options[] = {
        {stats_off, 0},
        {instant_replay, 1},
        {GameOptions_random_placement, 1},
        {round_clock_shown, 1},
        {rounds_to_win, 2},
        {round_time_minutes, 15},
        {turn_time_seconds, 40},
        {max_selected_teams, 4},
        {extra_time_allowed, 1},
        {music_volume, 8},
        {effects_volume, 8},
        {sample_rate_index, 7},  // 12,000 Hz
        {films_on, 1},
        {saved_display_mode, 0},  // mode 13h
        {setup_word_38, 0},
        {GameOptions_start_objects, 4},
        {big_explosions, 0},
        {auto_camera, 1},
        {setup_word_48, 0},
        {weapon_delay_22, 1},
        {weapon_delay_38, 2},
        {weapon_delay_43, 1},
        {crate_drops, 1},
        {GameOptions_wind_level, 1},
        {unit_select, 1},
        {after_shot_seconds, 2},
        {placement_reach_test, 1},
        {debris_on, 1},
        {fall_turn_end, 1},
        {ammo_carry_over, 0},
        {object_effect_level, 1},
        {GameOptions_mixed_start_objects, 1},
        {bomb_fuse_time, 2},
        {GameOptions_keep_landscape, 0},
        {GameOptions_ten_themes_only, 0},
        {ammo_21, 1},
        {camera_travel, 1},
    };
    for (auto [address, value] : options) put_i32(b, at(address), value);
    // Start ammunition of slots 0-20 (-1 unlimited): the basic weapons
    // unlimited, the strong ones few, the upgraded variants (18-20) none.
    const int32_t ammo_counts[21] = {-1, 1, -1, 3, -1, 5, 2, 3, 3, 2, 1, 2, 3, 3, 2, 2, 1, 2, 0, 0, 0};
    for (uint32_t s = 0; s < 21; s++) put_i32(b, at(ammo) + 4 * s, ammo_counts[s]);

    // The mission ranking: ten entries, best first.
    const char* const names[10] = {"ACE", "BOLD", "CLEVER", "DARING", "EAGER",
                                   "FEARLESS", "GALLANT", "HARDY", "INTREPID", "JOLLY"};
    for (uint32_t i = 0; i < 11; i++) {
        const uint32_t e = at(RankingEntry) + RankingEntry_size * i;
        put_text(b, e + RankingEntry_name, i < 10 ? names[i] : "", 8);
        put_i32(b, e + RankingEntry_score, i < 10 ? (int32_t)(10000 - 900 * i) : 0);
        put_i32(b, e + RankingEntry_missions, i < 10 ? (int32_t)(10 - i) : 0);
    }
    return b;
}

// The 25 missions: a computer team that grows stronger from mission to
// mission, with fewer weapons for the player later on (all chosen).
void place_missions(Image& image, Spare& spare) {
    const char* const words[25] = {"APPLE", "BRIDGE", "CASTLE", "DRAGON", "EMBER", "FALCON", "GARDEN",
                                   "HARBOR", "ISLAND", "JUNGLE", "KETTLE", "LANTERN", "MEADOW", "NEEDLE",
                                   "ORCHID", "PEBBLE", "QUARRY", "RIVER", "SADDLE", "TIMBER", "UMBER",
                                   "VELVET", "WALNUT", "YONDER", "ZENITH"};
    const char* const rivals[5] = {"GRUNTS", "BRUTES", "RASCALS", "ROGUES", "TITANS"};
    for (uint32_t n = 0; n < 25; n++) {
        const uint32_t rec = MissionPreset + MissionPreset_size * n;
        const std::string number = std::to_string(n + 1);
        image.put32(rec + MissionPreset_title, spare.text(image, "MISSION " + number));
        const std::string brief[8] = {"THE " + std::string(rivals[n / 5]) + " ARE BACK.",
                                      "BEAT THEIR " + std::to_string(2 + n % 3) + " UNITS",
                                      "BEFORE THEY BEAT YOURS.",
                                      "",
                                      "THEIR ENERGY: " + std::to_string(60 + 6 * n),
                                      "",
                                      "GOOD LUCK!",
                                      ""};
        for (uint32_t i = 0; i < 8; i++)
            image.put32(rec + MissionPreset_brief_lines + 4 * i, spare.text(image, brief[i]));
        // The landscape's name: a stored landscape of that name when the
        // folder has one, else the landscape the name makes.
        image.put32(rec + (MissionPresetText - MissionPreset), spare.text(image, "MISSION" + number));
        image.put32(rec + MissionPreset_turn_time, 40);
        image.put32(rec + MissionPreset_player_units, 4);
        image.put32(rec + MissionPreset_opponent_units, 2 + n % 3);
        image.put32(rec + MissionPreset_opponent_marker, 4 + n % 4);
        put_padded(image, rec + MissionPreset_opponent_speech, "VOICE" + std::to_string(1 + n % 4), 8);
        const char* const units[4] = {"ONE", "TWO", "THREE", "FOUR"};
        for (uint32_t k = 0; k < 5; k++)
            put_padded(image, rec + MissionPreset_opponent_names + 18 * k,
                       k == 0 ? rivals[n / 5] : std::string(rivals[n / 5]).substr(0, 4) + " " + units[k - 1], 18);
        image.put32(rec + MissionPreset_opponent_energy, 60 + 6 * n);
        image.put32(rec + MissionPreset_player_energy, 100);
        image.put32(rec + MissionPreset_opponent_control, n < 8 ? 2 : n < 16 ? 1 : 0);
        // Weapon waits 38, 43, 22, crates, wind, unit switch, fall ends the
        // turn, carry-over, crate look, dud mines, mine fuse.
        put_words(image, rec + MissionPreset_options, {2, 1, 1, 1, n % 4, 1, 1, 0, 1, 1, 2});
        image.put32(rec + MissionPreset_code_word, spare.text(image, words[n]));
        // Ammunition of slots 0, 4, 10, 15, 1, 9, 12, 19, 2, 8, 13, 16, 3,
        // 11, 14, then the start mines, then slots 20 and 18.
        const int32_t few = n < 12 ? 2 : 1;
        const std::vector<int32_t> ammo_counts = {-1, -1, few, few, few, few, few, 0, -1, few,
                                                  few, few, few, few, few, (int32_t)(n % 5), 0, 0};
        for (uint32_t i = 0; i < 18; i++) image.put32(rec + MissionPreset_ammo + 4 * i, (uint32_t)ammo_counts[i]);
        image.put32(rec + MissionPreset_time_bonus, 2000 + 200 * n);
    }
    image.put32(preset_active, 0);
    image.put32(mission_index, 0);
}

}  // namespace

void place_setup(Image& image, Spare& spare) {
    const Bytes block = default_setup();
    image.put_bytes(setup_defaults, block);
    image.put_bytes(GameSetupBlock, block);
    place_missions(image, spare);
}

}  // namespace demo::game_data
