// The first menu screens: the title menu (screen 1), the quit question
// (screen 2) and the team list (screen 10) on which the teams of a new game
// are chosen, with the list's order, its text lines and the right-aligned
// number field that every menu page uses, and the statistics reset.  The
// routines take no arguments and keep every register but EAX, except the
// number field, which says its own.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kScanSpace = 0x39;
constexpr u32 kTitleMusic = 16;
constexpr u32 kFullVolume = 255;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kStartSample = 26;
constexpr u32 kCentrePan = 128;
constexpr u32 kListTeams = 16;
constexpr u32 kHumanTeam = 3;
constexpr u32 kNoTeamsAgain = 0xFFFFFFFFu;  // screen id -1: a new game

// Team list buttons.
constexpr u32 kBackButton = 9;
constexpr u32 kStartButton = 10;
constexpr u32 kStatsButton = 11;
constexpr u32 kPageButton = 12;

u32 roster_in_use(u32 team) { return rd32(GameSetupBlock + TeamRosterRecord_size * team + TeamRosterRecord_in_use); }
u32 totals(u32 team, u32 field) { return TeamTotalsRecord + 24 * team + field; }
u32 list_line(u32 team) { return rd32(team_list_lines + 4 * team); }
u32 team_at(u32 place) { return rd32(team_list_order + 4 * place); }

// Every build ends so: the screen id and the slide-in from above.
void start_slide_in(u32 id) {
    wr32(screen_id, id);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
}

void centred_text(u32 ret, u32 row, u32 text) {
    R.EAX = row;
    R.EDX = text;
    call(ret, mxls_4108f1);
}

void add_button(u32 ret, u32 row, u32 label) {
    R.EAX = row;
    R.EDX = label;
    call(ret, mxls_410a30);
}

void add_button_at(u32 ret, u32 centre, u32 row, u32 label) {
    R.EAX = centre;
    R.EDX = row;
    R.EBX = label;
    call(ret, mxls_410aa3);
}

void switch_screen(u32 id) {
    wr32(screen_id, id);
    wr32(panel_open, 0);
}

}  // namespace

// Number field: EAX = field, EDX = value, EBX = width.  Writes the value's
// magnitude right-aligned in exactly `width` characters, spaces before it;
// digits that do not fit are dropped from the left.  Changes EAX, EBX and
// EDX.
void mxls_411013() {
    const u32 field = R.EAX;
    u32 value = R.EDX;
    if ((i32)value < 0) value = 0u - value;
    i32 pos = (i32)R.EBX - 1;
    if (value == 0) {
        wr8(field + (u32)pos, '0');
        pos--;
    }
    while (value != 0 && pos >= 0) {
        poll_tick();
        wr8(field + (u32)pos, (u8)('0' + value % 10));
        value /= 10;
        pos--;
    }
    for (; pos >= 0; pos--) wr8(field + (u32)pos, ' ');
    R.EAX = field;
    R.EDX = value;
    R.EBX = (u32)pos;
    RET();
}

// Statistics reset: the totals of roster teams 0-15 (the built-in teams
// 16-19 keep theirs).
void mxls_410fde() {
    for (u32 i = 0; i < kListTeams * 24; i += 4) wr32(TeamTotalsRecord + i, 0);
    RET();
}

// Team list order: teams that have played first, by score from high to
// low, equal scores with fewer games first; then the others, records in
// use first.  A bubble sort of at most 255 passes.
void mxls_411194() {
    push_kept();
    for (u32 p = 0; p < kListTeams; p++) wr32(team_list_order + 4 * p, p);
    bool exchanged = true;
    for (u32 pass = 0; exchanged && pass < 255; pass++) {
        exchanged = false;
        for (u32 p = 0; p + 1 < kListTeams; p++) {
            poll_tick();
            const u32 a = team_at(p), b = team_at(p + 1);
            const i32 score_a = (i32)rd32(totals(a, TeamTotalsRecord_score));
            const i32 score_b = (i32)rd32(totals(b, TeamTotalsRecord_score));
            const i32 games_a = (i32)rd32(totals(a, TeamTotalsRecord_games));
            const i32 games_b = (i32)rd32(totals(b, TeamTotalsRecord_games));
            const bool swap = (score_a < score_b && games_b != 0) || (games_a == 0 && games_b != 0) ||
                              (score_a == score_b && games_b != 0 && games_a > games_b) ||
                              ((i32)roster_in_use(a) < (i32)roster_in_use(b));
            if (swap) {
                wr32(team_list_order + 4 * p, b);
                wr32(team_list_order + 4 * (p + 1), a);
                exchanged = true;
            }
        }
    }
    pop_kept();
    RET();
}

// List lines: name, games, wins, units killed, units lost and their signed
// difference of every roster team 0-15.
void mxls_411069() {
    push_kept();
    for (u32 r = 0; r < kListTeams; r++) {
        poll_tick();
        const u32 line = list_line(r);
        for (u32 i = 0; i < 8; i++) wr8(line + i, rd8(GameSetupBlock + TeamRosterRecord_size * r + i));
        const u32 fields[4] = {TeamTotalsRecord_games, TeamTotalsRecord_wins, TeamTotalsRecord_units_killed,
                               TeamTotalsRecord_units_lost};
        for (u32 f = 0; f < 4; f++) {
            R.EAX = line + 9 + 4 * f;
            R.EDX = rd32(totals(r, fields[f]));
            R.EBX = 4;
            call(0x411069, mxls_411013);
        }
        const i32 d = (i32)(rd32(totals(r, TeamTotalsRecord_units_killed)) - rd32(totals(r, TeamTotalsRecord_units_lost)));
        R.EAX = line + 25;
        R.EDX = (u32)d;
        R.EBX = 4;
        call(0x411069, mxls_411013);
        // The sign stands right before the first digit.
        u32 s = 25;
        if (rd8(line + 26) == ' ') s = 26;
        if (rd8(line + s + 1) == ' ') s++;
        if (d > 0) wr8(line + s, '+');
        if (d < 0) wr8(line + s, '-');
    }
    pop_kept();
    RET();
}

// Title screen build (screen 1): ends a mission series, stops the round,
// and offers the top-level choices.
void mxls_410d73() {
    push_kept();
    if (rd32(mission_mode) != 0) {
        call(0x410d73, mxls_42fd91);  // the user's own set-up back
        wr32(mission_mode, 0);
        wr32(preset_active, 0);
    }
    wr32(sound_screen_flag, 0);
    wr32(paused, 0);
    wr32(text_entry, 0);
    wr32(entry_active, 0);
    wr32(zoom_state, 1);
    wr8(KeyStateTable + kScanSpace, 0);
    wr8(KeySnapshot + kScanSpace, 0);
    call(0x410d73, mxls_402904);
    wr32(wind_change_due, 1);
    wr32(game_running, 0);
    wr32(demo_mode, 0);

    call(0x410d73, mxls_417cb1);
    wr32(button_count, 0);
    centred_text(0x410d73, 0, title_heading);
    centred_text(0x410d73, 12, title_subheading);
    call(0x410d73, mxls_410d4b);
    const bool teams = R.EAX != 0;
    const bool link = rd32(link_play) != 0;
    add_button(0x410d73, 48, teams ? title_new_game_label : empty_label);
    add_button(0x410d73, 60, title_label_2);
    add_button(0x410d73, 150, title_quit_label);
    add_button(0x410d73, 72, title_label_4);
    add_button(0x410d73, link ? 96 : 120, title_label_5);
    add_button(0x410d73, 84, title_label_6);
    if (!link) {
        add_button(0x410d73, 96, title_mission_label);
        add_button(0x410d73, 108, title_label_8);
    }
    wr32(pointer_x, 160);
    wr32(pointer_y, teams ? 54 : 66);
    centred_text(0x410d73, 24, title_footer);
    start_slide_in(1);

    call(0x410d73, mxls_42d102);
    R.EAX = kTitleMusic;
    R.EDX = kFullVolume;
    call(0x410d73, mxls_400096);
    call(0x410d73, mxls_42d13e);
    pop_kept();
    RET();
}

// Quit question build (screen 2).
void mxls_410f49() {
    push_kept();
    call(0x410f49, mxls_417cb1);
    wr32(button_count, 0);
    centred_text(0x410f49, 78, quit_question);
    add_button_at(0x410f49, 144, 90, quit_yes_label);
    add_button_at(0x410f49, 176, 90, quit_no_label);
    wr32(pointer_x, 176);
    wr32(pointer_y, 96);
    start_slide_in(2);
    pop_kept();
    RET();
}

// Team list contents: the eight teams of the page (chosen ones
// highlighted), back, start (hidden until enough teams are chosen), the
// statistics switch and the page button.
void mxls_41128d() {
    push_kept();
    const bool mission = rd32(mission_mode) != 0;
    call(0x41128d, mxls_417cb1);
    wr32(button_count, 0);
    centred_text(0x41128d, 0, mission ? team_list_mission_title : team_list_title);
    centred_text(0x41128d, 24, team_list_heading);
    const u32 page = rd32(team_list_page);
    for (u32 i = 0; i < 8; i++) {
        const u32 t = team_at(page * 8 + i);
        add_button(0x41128d, 42 + 12 * i, roster_in_use(t) != 0 ? list_line(t) : empty_label);
        if (rd32(roster_selection) & (1u << (t & 31))) {
            R.EAX = i + 1;
            R.EDX = 1;
            call(0x41128d, mxls_410c75);
        }
    }
    add_button_at(0x41128d, 280, 150, team_list_back_label);
    add_button_at(0x41128d, 200, 150, team_list_start_label);
    const i32 chosen = (i32)rd32(selected_team_count);
    if (!(mission ? chosen > 0 : chosen > 1)) {
        R.EAX = kStartButton;
        call(0x41128d, mxls_410bd1);
    }
    const u32 stats = rd32(stats_off);
    if (mission)
        add_button_at(0x41128d, 120, 150, empty_label);
    else if (stats == 0)
        add_button_at(0x41128d, 120, 150, stats_on_label);
    else if (stats == 1)
        add_button_at(0x41128d, 120, 150, stats_off_label);
    add_button_at(0x41128d, 40, 150, page == 0 ? page_on_label : page_back_label);
    pop_kept();
    RET();
}

// Team list build (screen 10): an empty choice on page 0.
void mxls_4113e0() {
    push_kept();
    wr32(team_list_page, 0);
    wr32(selected_team_count, 0);
    wr32(roster_selection, 0);
    wr32(pointer_x, 280);
    wr32(pointer_y, 156);
    call(0x4113e0, mxls_411194);
    call(0x4113e0, mxls_411069);
    call(0x4113e0, mxls_41128d);
    call(0x4113e0, mxls_410cc6);
    start_slide_in(10);
    pop_kept();
    RET();
}

// Team list input, once per tick while the panel is in.  A held button
// acts again every 36 ticks on the team lines, the statistics switch and
// the page button; back and start act on every tick they are pressed.
void mxls_41145d() {
    push_kept();
    const bool mission = rd32(mission_mode) != 0;
    wr32(max_selected_teams, mission ? 1 : 4);
    i32 step = 0;
    if (rd32(mouse_left) != 0)
        step = 1;
    else if (rd32(mouse_right) != 0)
        step = -1;
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        const bool fresh = (i32)(now - rd32(last_click_tick)) >= (i32)kRepeatTicks;
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x41145d, mxls_410b1c);
        const u32 hit = R.EAX;

        if (fresh) {
            wr32(last_click_tick, now);
            if (hit >= 1 && hit <= 8) {
                const u32 t = team_at(rd32(team_list_page) * 8 + hit - 1);
                if (roster_in_use(t) != 0) {
                    if (rd32(roster_selection) == 0) wr32(first_chosen_team, t);
                    const u32 first = rd32(first_chosen_team);
                    if (!mission || rd32(control_type + 4 * first) == kHumanTeam) {
                        const u32 bit = 1u << (t & 31);
                        const u32 chosen = rd32(roster_selection);
                        const i32 count = (i32)rd32(selected_team_count);
                        if (chosen & bit) {
                            wr32(roster_selection, chosen & ~bit);
                            wr32(selected_team_count, (u32)(count - 1));
                            R.EAX = hit;
                            R.EDX = 0;
                            call(0x41145d, mxls_410c75);
                        } else if (count < (i32)rd32(max_selected_teams)) {
                            wr32(roster_selection, chosen | bit);
                            wr32(selected_team_count, (u32)(count + 1));
                            R.EAX = hit;
                            R.EDX = 1;
                            call(0x41145d, mxls_410c75);
                        }
                        const i32 now_count = (i32)rd32(selected_team_count);
                        R.EAX = kStartButton;
                        if (now_count > 1 || (mission && now_count == 1))
                            call(0x41145d, mxls_410b92);
                        else
                            call(0x41145d, mxls_410bd1);
                    }
                }
            }
        }

        if (hit == kBackButton) {
            switch_screen(1);
            wr32(mission_mode, 0);
        }
        if (hit == kStartButton) {
            const i32 count = (i32)rd32(selected_team_count);
            bool started = false;
            if (mission) {
                if (count > 0) {
                    switch_screen(43);
                    started = true;
                }
            } else if (count >= 2) {
                wr32(demo_mode, 0);
                switch_screen(kNoTeamsAgain);
                call(0x41145d, mxls_410510);
                started = true;
            }
            if (started) {
                R.EAX = kStartSample;
                R.EDX = kCentrePan;
                R.EBX = kFullVolume;
                R.ECX = 0;
                call(0x41145d, mxls_42b472);
            }
        }
        if (fresh && hit == kStatsButton && !mission) {
            i32 value = (i32)rd32(stats_off) + step;
            if (value >= 2) value = 0;
            if (value < 0) value = 1;
            wr32(stats_off, (u32)value);
            wr32(PanelButton + PanelButton_size * kStatsButton + PanelButton_text,
                 value == 0 ? stats_on_label : stats_off_label);
            R.EAX = kStatsButton;
            call(0x41145d, mxls_410d09);
        }
        if (fresh && hit == kPageButton) {
            wr8(team_list_page, rd8(team_list_page) ^ 1);
            call(0x41145d, mxls_41128d);
        }
    }
    pop_kept();
    RET();
}
