// The mission ranking (screen 44), whose build first enters the result of a
// mission run and saves it, and the series-end text (screen 45) with its
// music, shown after the last mission; each has one button, the ranking
// back to the top-level menu, the series end on to the ranking.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRankingRows = 10;
constexpr u32 kNameChars = 8;
constexpr u32 kBlankColumns = 20;
constexpr u32 kMissions = 25;
constexpr u32 kRankingScreen = 44;
constexpr u32 kSeriesEndScreen = 45;
constexpr u32 kTopMenu = 1;
constexpr u32 kRepeatTicks = 36;

void open_screen(u32 id) {
    wr32(screen_id, id);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
}

void title(u32 caller, u32 text) {
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = text;
    call(caller, mxls_41092c);
}

// The input of both screens: either mouse button on button 1 goes to
// `next` and ends the demo; the click time is refreshed every 36 ticks of a
// press and cleared while no button is held.
void one_button_input(u32 caller, u32 next) {
    if (rd32(mouse_left) != 0 || rd32(mouse_right) != 0) {
        if ((i32)(rd32(tick) - rd32(last_click_tick)) >= (i32)kRepeatTicks) wr32(last_click_tick, rd32(tick));
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(caller, mxls_410b1c);
        if (R.EAX == 1) {
            wr32(screen_id, next);
            wr32(demo_mode, 0);
            wr32(panel_open, 0);
        }
    } else {
        wr32(last_click_tick, 0);
    }
}

}  // namespace

// The ten ranking lines: name, score (5 places) and the share of the
// missions reached in percent (2 places).
void mxls_41460d() {
    push_kept();
    for (u32 i = 0; i < kRankingRows; i++) {
        const u32 line = rd32(RankingLines + 4 * i);
        for (u32 c = 0; c < kBlankColumns; c++) wr8(line + c, ' ');
    }
    for (u32 i = 0; i < kRankingRows; i++) {
        poll_tick();
        const u32 line = rd32(RankingLines + 4 * i);
        const u32 entry = RankingEntry + RankingEntry_size * i;
        for (u32 c = 0; c < kNameChars; c++) wr8(line + c, rd8(entry + RankingEntry_name + c));
        R.EAX = line + 12;
        R.EDX = rd32(entry + RankingEntry_score);
        R.EBX = 5;
        call(0x41460d, mxls_411013);
        R.EAX = line + 22;
        R.EDX = (u32)((i32)(rd32(entry + RankingEntry_missions) * 100) / (i32)kMissions);
        R.EBX = 2;
        call(0x41460d, mxls_411013);
    }
    pop_kept();
    RET();
}

// The ranking's contents: title, the ten lines from row 24, the back button.
void mxls_4146b4() {
    push_kept();
    call(0x4146b4, mxls_417cb1);
    call(0x4146b4, mxls_41460d);
    title(0x4146b4, ranking_title);
    wr32(button_count, 0);
    for (u32 i = 0; i < kRankingRows; i++) {
        R.EAX = 24 + 12 * i;
        R.EDX = rd32(RankingLines + 4 * i);
        call(0x4146b4, mxls_4108f1);
    }
    R.EAX = 160;
    R.EDX = 153;
    R.EBX = team_list_back_label;
    call(0x4146b4, mxls_410aa3);
    pop_kept();
    RET();
}

// Enters the mission run's result (in mission play, which saves the setup
// file), then builds and opens the ranking.  EAX = the logic tick.
void mxls_414711() {
    push_kept();
    call(0x414711, mxls_430223);
    wr32(pointer_x, 160);
    wr32(pointer_y, 157);
    call(0x414711, mxls_4146b4);
    open_screen(kRankingScreen);
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

void mxls_414750() {
    push_kept();
    one_button_input(0x414750, kTopMenu);
    pop_kept();
    RET();
}

// The series end's contents: title, ten text lines, the button on.
void mxls_4147b3() {
    push_kept();
    call(0x4147b3, mxls_417cb1);
    title(0x4147b3, title_mission_label);
    wr32(button_count, 0);
    for (u32 i = 0; i < kRankingRows; i++) {
        R.EAX = 160;
        R.EDX = 24 + 12 * i;
        R.EBX = rd32(SeriesEndLines + 4 * i);
        call(0x4147b3, mxls_41092c);
    }
    R.EAX = 160;
    R.EDX = 147;
    R.EBX = series_end_label;
    call(0x4147b3, mxls_410aa3);
    pop_kept();
    RET();
}

// Builds and opens the series end and starts its music (the game clock held
// meanwhile).
void mxls_414808() {
    push_kept();
    wr32(pointer_x, 160);
    wr32(pointer_y, 151);
    call(0x414808, mxls_4147b3);
    open_screen(kSeriesEndScreen);
    call(0x414808, mxls_42d102);
    R.EAX = rd32(game_results_music);
    R.EDX = (u32)((i32)(rd32(music_volume) * 255) / 10);
    call(0x414808, mxls_400096);
    call(0x414808, mxls_42d13e);
    pop_kept();
    RET();
}

void mxls_414896() {
    push_kept();
    one_button_input(0x414896, kRankingScreen);
    pop_kept();
    RET();
}
