// The results of a round (screen 21) and of a game (screen 22): a title,
// the played time, one line per winning team and one button.  In normal
// play the round results lead to the next round; in the mission series they
// tell whether the mission was won, show the next mission's code word or
// the score, and lead to the next briefing or the ranking (after the last
// mission the series end opens instead).  The game results lead to the
// awards page.  Each opener takes the winner mask (bit s = team slot s) in
// EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSlots = 4;
constexpr u32 kNameChars = 8;
constexpr u32 kMissionRows = 85;  // first winner row of a mission's results
constexpr u32 kGameRows = 72;     // first winner row of the game results
constexpr u32 kLastMission = 24;
constexpr u32 kRoundResults = 21;
constexpr u32 kGameResults = 22;
constexpr u32 kAwardsScreen = 23;
constexpr u32 kBriefingScreen = 43;
constexpr u32 kRankingScreen = 44;
constexpr u32 kNextRound = 0xFFFFFFFEu;  // screen id -2
constexpr u32 kFrame = 76;               // the three line buffers: 24, 24 and 28 bytes

bool mission_won() { return rd32(TeamBar + TeamBar_won_rounds) != 0; }

void two_digits(u32 caller, u32 field, u32 value) {
    R.EAX = field;
    R.EDX = value;
    R.EBX = 2;
    call(caller, mxls_411013);
    if (rd8(field) == ' ') wr8(field, '0');
}

void centred(u32 caller, u32 row, u32 text) {
    R.EAX = row;
    R.EDX = text;
    call(caller, mxls_4108f1);
}

void button(u32 caller, u32 label) {
    R.EAX = 160;
    R.EDX = 144;
    R.EBX = label;
    call(caller, mxls_410aa3);
}

void open_screen(u32 id) {
    wr32(screen_id, id);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
}

void play_music(u32 caller, u32 entry) {
    call(caller, mxls_42d102);
    R.EAX = rd32(entry);
    R.EDX = (u32)((i32)(rd32(music_volume) * 255) / 10);
    call(caller, mxls_400096);
    call(caller, mxls_42d13e);
}

bool left_press_on_button_1(u32 caller) {
    if (rd32(mouse_left) == 0) return false;
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(caller, mxls_410b1c);
    return R.EAX == 1;
}

}  // namespace

// Winning-team lines: EAX = winner mask, EDX = first row, which also picks
// the line's template (85 mission, 72 game, else round).  Each winning slot
// that plays a team gets a line, its team name over the template's first 8
// characters, 12 rows apart.  EAX = the row below the last line; EDX
// changes.
void mxls_4152b5() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= kFrame;
    const u32 mask = R.EAX;
    u32 row = R.EDX;
    const u32 round_line = R.ESP, game_line = R.ESP + 24, mission_line = R.ESP + 48;
    for (u32 i = 0; i < 6; i++) wr32(round_line + 4 * i, rd32(round_winner_template + 4 * i));
    for (u32 i = 0; i < 6; i++) wr32(game_line + 4 * i, rd32(game_winner_template + 4 * i));
    for (u32 i = 0; i < 7; i++) wr32(mission_line + 4 * i, rd32(mission_winner_template + 4 * i));
    const u32 line = row == kMissionRows ? mission_line : row == kGameRows ? game_line : round_line;
    for (u32 s = 0; s < kSlots; s++) {
        poll_tick();
        const i32 team = (i32)rd32(slot_team + 4 * s);
        if (!(mask & (1u << s)) || team < 0) continue;
        const u32 name = GameSetupBlock + TeamRosterRecord_size * (u32)team;
        for (u32 c = 0; c < kNameChars; c++) wr8(line + c, rd8(name + c));
        centred(0x4152b5, row, line);
        row += 12;
    }
    R.ESP += kFrame;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    R.EAX = row;
    RET();
}

// The round results' contents for the winner mask in EAX.
void mxls_415370() {
    push_kept();
    const u32 mask = R.EAX;
    call(0x415370, mxls_417cb1);
    wr32(button_count, 0);
    const bool time_up = rd32(last_second) != 0;
    if (rd32(mission_mode) != 0) {
        const u32 mission = rd32(mission_index);
        two_digits(0x415370, mission_result_title_number, mission + 1);
        two_digits(0x415370, mission_time_up_title_number, mission);
        centred(0x415370, 18, time_up ? mission_time_up_title : mission_result_title);
        R.EAX = 48;
        call(0x415370, mxls_414bba);
        R.EAX = mask;
        R.EDX = kMissionRows;
        call(0x415370, mxls_4152b5);
        if (mission_won()) {
            call(0x415370, mxls_4301ba);
            button(0x415370, mission_won_label);
            // The next mission's code word at the line's character 18.
            const u32 next = MissionPreset + MissionPreset_size * (rd32(mission_index) + 1);
            push32(rd32(next + MissionPreset_code_word));
            push32(rd32(next_mission_line) + 18);
            call(0x415370, mxls_43a29d);
            R.ESP += 8;
            R.EAX = 160;
            R.EDX = 114;
            R.EBX = rd32(next_mission_line);
            call(0x415370, mxls_41092c);
        } else {
            button(0x415370, mission_lost_label);
            R.EAX = mission_score_line_number;
            R.EDX = rd32(mission_score);
            R.EBX = 5;
            call(0x415370, mxls_411013);
            centred(0x415370, 114, mission_score_line);
        }
    } else {
        const u32 rounds = rd32(rounds_started);
        two_digits(0x415370, round_won_title_count, rounds);
        two_digits(0x415370, round_time_up_title_count, rounds);
        centred(0x415370, 24, time_up ? round_time_up_title : round_won_title);
        R.EAX = 48;
        call(0x415370, mxls_414bba);
        R.EAX = mask;
        R.EDX = 84;
        call(0x415370, mxls_4152b5);
        button(0x415370, next_round_label);
    }
    pop_kept();
    RET();
}

// Opens the round results for the winner mask in EAX, with their music; a
// won last mission opens the series end instead.
void mxls_415572() {
    push_kept();
    push32(R.EBP);
    const bool mission = rd32(mission_mode) != 0;
    if (mission && mission_won() && rd32(mission_index) + 1 == kLastMission + 1) {
        call(0x415572, mxls_414808);
    } else {
        const u32 mask = R.EAX;
        wr32(pointer_x, 160);
        wr32(pointer_y, 150);
        R.EAX = mask;
        call(0x415572, mxls_415370);
        open_screen(kRoundResults);
        play_music(0x415572, mission && !mission_won() ? mission_lost_music : round_results_music);
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Round results input: the button leads to the next briefing (a won
// mission, the series moved on), the ranking (a lost one) or the next round.
void mxls_415636() {
    push_kept();
    if (left_press_on_button_1(0x415636)) {
        if (rd32(mission_mode) != 0) {
            if (mission_won()) {
                wr32(mission_index, rd32(mission_index) + 1);
                wr32(panel_open, 0);
                wr32(screen_id, kBriefingScreen);
            } else {
                wr32(panel_open, 0);
                wr32(screen_id, kRankingScreen);
            }
        } else {
            wr32(demo_mode, 0);
            wr32(panel_open, 0);
            wr32(screen_id, kNextRound);
            call(0x415636, mxls_410510);
        }
    }
    pop_kept();
    RET();
}

// The game results' contents for the winner mask in EAX, with their music.
void mxls_4156e5() {
    push_kept();
    const u32 mask = R.EAX;
    call(0x4156e5, mxls_417cb1);
    wr32(button_count, 0);
    const bool shared_time_up = rd32(last_second) != 0 && (i32)rd32(round_leader_count) > 1;
    centred(0x4156e5, 0, shared_time_up ? game_results_time_title : game_results_title);
    R.EAX = 36;
    call(0x4156e5, mxls_414cac);
    R.EAX = mask;
    R.EDX = kGameRows;
    call(0x4156e5, mxls_4152b5);
    button(0x4156e5, awards_title);
    play_music(0x4156e5, game_results_music);
    pop_kept();
    RET();
}

// Opens the game results for the winner mask in EAX.  EAX = the logic tick.
void mxls_41577d() {
    push_kept();
    push32(R.EBP);
    const u32 mask = R.EAX;
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    R.EAX = mask;
    call(0x41577d, mxls_4156e5);
    open_screen(kGameResults);
    R.EBP = pop32();
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

// Game results input: the button leads to the awards.
void mxls_4157b7() {
    push_kept();
    if (left_press_on_button_1(0x4157b7)) {
        wr32(panel_open, 0);
        wr32(screen_id, kAwardsScreen);
    }
    pop_kept();
    RET();
}
