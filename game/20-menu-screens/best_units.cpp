// Screen 16: the eight best units of the twenty roster teams, ranked by
// their kills per game in hundredths (more kills first among equal rates;
// units that never played last, in roster order), with one button back to
// the top-level screen.  Every routine keeps every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kTeams = 20;
constexpr u32 kEntries = 80;
constexpr u32 kShown = 8;
constexpr u32 kNoGames = 0xF0000001u;  // below every real score
constexpr i32 kScoreCap = 0x270F0001;  // a rate of 9999.01 or more shows 9999
constexpr u32 kCappedRate = 0x270F0000u;
constexpr u32 kFieldBytes = 18;
constexpr u32 kNumberColumn = 25;

u32 record(u32 t) { return GameSetupBlock + TeamRosterRecord_size * t; }
u32 entry(u32 n) { return best_unit_table + 8 * n; }

u32 unit_score(u32 t, u32 u) {
    const i32 games = (i32)rd32(record(t) + TeamRosterRecord_games + 4 * u);
    const u32 kills = rd32(record(t) + TeamRosterRecord_kills + 4 * u);
    if (games == 0) return kNoGames;
    const i32 hundredths = (i32)(kills * 100);
    // The one quotient that does not fit, -2^31 / -1, is held at the top.
    // divisor: games is not 0 and -2^31 / -1 is held apart
    const i32 rate = (hundredths == INT32_MIN && games == -1) ? INT32_MAX : hundredths / games;
    u32 score = ((u32)rate << 16) | kills;
    if ((i32)score >= kScoreCap) score = kCappedRate | kills;
    return score;
}

}  // namespace

// Fills best_unit_table with every roster unit's key and score, sorts it
// by score, highest first (equal scores keep their order), and writes the
// first eight into the ranking lines.
void mxls_41334b() {
    push_kept();
    push32(R.EBP);
    u32 n = 0;
    for (u32 t = 0; t < kTeams; t++)
        for (u32 u = 1; u <= 4; u++) {
            poll_tick();
            wr32(entry(n), (t << 16) + u);
            wr32(entry(n) + 4, unit_score(t, u));
            n++;
        }
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (u32 i = 0; i + 1 < kEntries; i++) {
            poll_tick();
            if ((i32)rd32(entry(i) + 4) < (i32)rd32(entry(i + 1) + 4)) {
                const u32 key = rd32(entry(i)), score = rd32(entry(i) + 4);
                wr32(entry(i), rd32(entry(i + 1)));
                wr32(entry(i) + 4, rd32(entry(i + 1) + 4));
                wr32(entry(i + 1), key);
                wr32(entry(i + 1) + 4, score);
                exchanged = true;
            }
        }
    }
    for (u32 k = 0; k < kShown; k++) {
        const u32 line = rd32(best_unit_lines + 4 * k);
        const u32 key = rd32(entry(k)), score = rd32(entry(k) + 4);
        if (score == kNoGames) {
            for (u32 j = 0; j < 16; j++) {
                wr8(line + j, '-');
                if (j < 8) wr8(line + 17 + j, '-');
            }
            R.EAX = line + kNumberColumn;
            R.EDX = 0;
            R.EBX = 5;
            call(0x41334b, mxls_411013);
        } else {
            const u32 t = (u32)((i32)key >> 16), u = key & 0xFFFF;
            for (u32 j = 0; j < 16; j++) {
                wr8(line + j, rd8(record(t) + kFieldBytes * u + j));
                if (j < 8) wr8(line + 17 + j, rd8(record(t) + j));
            }
            R.EAX = line + kNumberColumn;
            R.EDX = (u32)((i32)score >> 16);
            R.EBX = 5;
            call(0x41334b, mxls_411013);
            u32 c = kNumberColumn;
            while (c < kNumberColumn + 4 && rd8(line + c) == ' ') c++;
            if ((i32)score < 0) wr8(line + c - 1, '-');
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Draws screen 16: title, heading, the eight lines and the back button.
void mxls_41356b() {
    push_kept();
    call(0x41356b, mxls_417cb1);
    wr32(button_count, 0);
    const u32 texts[2][2] = {{0, best_units_title}, {24, best_units_heading}};
    for (const auto& t : texts) {
        R.EAX = 160;
        R.EDX = t[0];
        R.EBX = t[1];
        call(0x41356b, mxls_41092c);
    }
    for (u32 k = 0; k < kShown; k++) {
        R.EAX = 160;
        R.EDX = 42 + 12 * k;
        R.EBX = rd32(best_unit_lines + 4 * k);
        call(0x41356b, mxls_41092c);
    }
    R.EAX = 160;
    R.EDX = 144;
    R.EBX = team_list_back_label;
    call(0x41356b, mxls_410aa3);
    pop_kept();
    RET();
}

// Builds screen 16 with a fresh ranking.  EAX = the tick.
void mxls_4135c8() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x4135c8, mxls_41334b);
    call(0x4135c8, mxls_41356b);
    wr32(screen_id, 16);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 16: either button on the back button leaves to screen 1.
void mxls_413607() {
    push32(R.EDX);
    if (rd32(mouse_left) != 0 || rd32(mouse_right) != 0) {
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x413607, mxls_410b1c);
        if (R.EAX == 1) {
            wr32(screen_id, 1);
            wr32(panel_open, 0);
        }
    } else {
        wr32(last_click_tick, 0);
    }
    R.EDX = pop32();
    RET();
}
