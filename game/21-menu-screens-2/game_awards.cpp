// The awards page (screen 23) after a won game: the four awards of the game
// chosen from the units' statistics (damage balance, best turn, kills,
// least damage), each drawn as a title, the winning unit's name and a
// two-digit figure; the game's kills, deaths and games added to the roster
// once per showing; and the page's two buttons, back to the top-level menu
// or save the setup file after a short message.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kAwards = 4;
constexpr u32 kFrame = 132;         // the awards' locals on the guest stack
constexpr u32 kFigureOffset = 20;   // the figure text within the frame
constexpr u32 kNameChars = 16;
constexpr u32 kRosterTeams = 20;
constexpr u32 kSaveSteps = 4;       // panel steps from the save click to the save
constexpr u32 kTopMenu = 1;
constexpr u32 kAwardsScreen = 23;

// The case blocks that the awards' jump tables name, award by award:
// balance, best turn, kills, least damage.
constexpr u32 kNameCases[kAwards] = {0x415A89, 0x415A9B, 0x415AA9, 0x415AB7};
constexpr u32 kFigureCases[kAwards] = {0x415B0F, 0x415B20, 0x415B4D, 0x415B77};
constexpr u32 kTitleCases[kAwards] = {0x415BC7, 0x415BCE, 0x415BD5, 0x415BDC};
constexpr u32 kTitles[kAwards] = {award_balance_title, award_best_turn_title, award_kills_title,
                                  award_least_damage_title};
enum Award { kBalance, kBestTurn, kKills, kLeastDamage };

// Set while the save countdown draws the page again: the award lines are
// drawn, the roster gets nothing a second time.
bool g_lines_only = false;

// The award whose case block a jump table entry names, or -1.
int case_of(const u32 (&cases)[kAwards], u32 entry) {
    for (u32 a = 0; a < kAwards; a++)
        if (cases[a] == entry) return (int)a;
    return -1;
}

u32 stat(u32 unit, u32 field) { return rd32(UnitStatsRecord + UnitStatsRecord_size * unit + field); }

void add_to(u32 at, u32 v) { wr32(at, rd32(at) + v); }

void play_music(u32 caller, u32 entry) {
    call(caller, mxls_42d102);
    R.EAX = rd32(entry);
    R.EDX = (u32)((i32)(rd32(music_volume) * 255) / 10);
    call(caller, mxls_400096);
    call(caller, mxls_42d13e);
}

// The frame released and the registers restored, then the guest code at
// `entry` runs in the awards' place.
void hand_over(u32 entry) {
    R.ESP += kFrame;
    R.EBP = pop32();
    pop_kept();
    rt_call_ind(entry);
}

}  // namespace

// The awards: chooses the four awards over the counted units (state and
// turns nonzero) of the teams playing, adds their results to the roster
// (not with stats_off, in the demo, or when only drawn again), and draws
// every award that has a winner from row 24 down, 30 rows apart.
void mxls_415821() {
    push_kept();
    push32(R.EBP);
    R.ESP -= kFrame;
    const u32 name = R.ESP;
    const u32 figure = R.ESP + kFigureOffset;
    i32 value[kAwards] = {0, 0, 0, (i32)rd32(least_damage_start)};
    u32 winner[kAwards] = {0, 0, 0, 0};
    for (u32 i = 0; i < 7; i++) wr8(figure + i, rd8(award_figure_template + i));

    const i32 units = 4 * (i32)rd32(team_count);
    for (i32 i = 0; i < units; i++) {
        poll_tick();
        const u32 u = (u32)i;
        if (stat(u, UnitStatsRecord_stats_state) == 0 || stat(u, UnitStatsRecord_turns) == 0) continue;
        const u32 dealt = stat(u, UnitStatsRecord_damage_dealt);
        const u32 taken = stat(u, UnitStatsRecord_damage_taken);
        const u32 surrendered = rd32(UnitRecord + UnitRecord_size * u + UnitRecord_surrendered);
        const i32 keys[kAwards] = {
            (i32)(((dealt - taken) << 16) + dealt),
            (i32)((stat(u, UnitStatsRecord_best_turn_kills) << 16) + dealt),
            (i32)((stat(u, UnitStatsRecord_enemy_kills) << 16) + dealt),
            (i32)((dealt << 8) | (1 - surrendered)),
        };
        for (u32 a = 0; a < kAwards; a++) {
            const bool better = a == kLeastDamage ? keys[a] <= value[a] : keys[a] >= value[a];
            if (better) {
                value[a] = keys[a];
                winner[a] = u;
            }
        }
        if (rd32(stats_off) != 0 || rd32(demo_mode) != 0 || g_lines_only) continue;
        const u32 team = rd32(slot_team + 4 * (u / 4));
        if (team >= kRosterTeams) continue;  // no roster record to add to
        const u32 record = GameSetupBlock + TeamRosterRecord_size * team;
        const u32 entry = 4 * (u % 4 + 1);
        add_to(record + TeamRosterRecord_deaths + entry, stat(u, UnitStatsRecord_deaths));
        add_to(record + TeamRosterRecord_kills + entry, stat(u, UnitStatsRecord_enemy_kills));
        add_to(record + TeamRosterRecord_games + entry, 1);
    }

    auto present = [&](int a, bool for_name) {
        if (a != kLeastDamage) return value[a] != 0;
        return value[a] != (i32)rd32(for_name ? least_damage_name_none : least_damage_figure_none);
    };
    auto figure_of = [&](int a) {
        const u32 w = winner[a];
        return stat(w, a == kBestTurn ? UnitStatsRecord_best_turn_kills : UnitStatsRecord_enemy_kills);
    };

    u32 drawn = 0;
    for (u32 k = 0; k < kAwards; k++) {
        poll_tick();
        const u32 name_entry = rd32(AwardNameCases + 4 * k);
        const int n = case_of(kNameCases, name_entry);
        if (n < 0) {
            hand_over(name_entry);  // not one of the awards' cases
            return;
        }
        u32 last = 0;
        for (u32 j = 0; j < kNameChars; j++) {
            const u8 c = present(n, true) ? rd8(UnitNameTable + kNameChars * winner[n] + j) : (u8)'-';
            wr8(name + j, c);
            if (c != ' ') last = j;
        }
        wr8(name + last + 1, 0);

        const u32 figure_entry = rd32(AwardFigureCases + 4 * k);
        const int f = case_of(kFigureCases, figure_entry);
        if (f < 0) {
            hand_over(figure_entry);  // not one of the awards' cases
            return;
        }
        if (!present(f, false)) continue;
        R.EAX = figure + 1;
        R.EDX = figure_of(f);
        R.EBX = 2;
        call(0x415821, mxls_411013);

        const u32 title_entry = rd32(AwardTitleCases + 4 * k);
        const int t = case_of(kTitleCases, title_entry);
        if (t < 0) {
            hand_over(title_entry);  // not one of the awards' cases
            return;
        }
        R.EAX = 24 + 30 * drawn;
        R.EDX = kTitles[t];
        call(0x415821, mxls_4108f1);
        R.EAX = 90;
        R.EDX = 36 + 30 * drawn;
        R.EBX = name;
        call(0x415821, mxls_41092c);
        R.EAX = 260;
        R.EDX = 36 + 30 * drawn;
        R.EBX = figure;
        call(0x415821, mxls_41092c);
        drawn++;
    }

    R.ESP += kFrame;
    R.EBP = pop32();
    pop_kept();
    RET();
}

// The awards page's contents: title, the awards, and while no save is
// pending the two buttons, back (1) and save (2).
void mxls_415c57() {
    push_kept();
    call(0x415c57, mxls_417cb1);
    wr32(button_count, 0);
    R.EAX = 0;
    R.EDX = awards_title;
    call(0x415c57, mxls_4108f1);
    call(0x415c57, mxls_415821);
    if (rd32(save_countdown) == 0) {
        R.EAX = 266;
        R.EDX = 144;
        R.EBX = team_list_back_label;
        call(0x415c57, mxls_410aa3);
        R.EAX = 114;
        R.EDX = 144;
        R.EBX = save_label;
        call(0x415c57, mxls_410aa3);
    }
    pop_kept();
    RET();
}

// Builds and opens the awards page, with its music.
void mxls_415cb4() {
    push_kept();
    wr32(save_countdown, 0);
    wr32(pointer_x, 120);
    wr32(pointer_y, 150);
    call(0x415cb4, mxls_415c57);
    wr32(screen_id, kAwardsScreen);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
    play_music(0x415cb4, awards_music);
    pop_kept();
    RET();
}

// Awards page input.  While a save is pending the countdown runs: the page
// is drawn again with the saving message, and the last step saves the setup
// file and leaves for the top-level menu.  Otherwise a left press on button
// 1 (unless locked) leaves, on button 2 starts the countdown.
void mxls_415d4e() {
    push_kept();
    const u32 countdown = rd32(save_countdown);
    if (countdown != 0) {
        wr32(save_countdown, countdown - 1);
        if (countdown == 1) {
            call(0x415d4e, mxls_412fdf);
            wr32(panel_open, 0);
            wr32(screen_id, kTopMenu);
        } else if ((i32)countdown > 1) {
            g_lines_only = true;
            call(0x415d4e, mxls_415c57);
            g_lines_only = false;
            R.EAX = 144;
            R.EDX = saving_message;
            call(0x415d4e, mxls_4108f1);
        }
    } else if (rd32(mouse_left) != 0) {
        if (rd32(awards_back_lock) == 0) {
            R.EAX = rd32(pointer_x);
            R.EDX = rd32(pointer_y);
            call(0x415d4e, mxls_410b1c);
            if (R.EAX == 1) {
                wr32(panel_open, 0);
                wr32(screen_id, kTopMenu);
            }
        }
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x415d4e, mxls_410b1c);
        if (R.EAX == 2) wr32(save_countdown, kSaveSteps);
    }
    pop_kept();
    RET();
}
