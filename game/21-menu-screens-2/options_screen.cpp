// The in-game options screen (screen 30) that ESC opens during play: the
// game pauses and the weapon panel is put away into a snapshot of its five
// values.  Its buttons end the turn under extra time, start the round anew
// (both outside the mission series), resume play with the weapon panel as
// it was, or leave the game for the top-level menu.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kOptionsScreen = 30;
constexpr u32 kPanelClosedRow = 176;
constexpr u32 kTopMenu = 1;
constexpr u32 kNextRound = 0xFFFFFFFEu;  // screen id -2
constexpr u32 kClosePanel = 0xFFFFFFFDu; // screen id -3
constexpr u32 kKeyPause = 50;            // ticks before the in-game keys act again

i32 hit_at_pointer(u32 caller) {
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(caller, mxls_410b1c);
    return (i32)R.EAX;
}

void button(u32 caller, u32 row, u32 label) {
    R.EAX = 160;
    R.EDX = row;
    R.EBX = label;
    call(caller, mxls_410aa3);
}

// The music back on (the game clock held meanwhile).
void resume_music(u32 caller) {
    call(caller, mxls_42d102);
    call(caller, mxls_42c3d9);
    call(caller, mxls_403d7b);
    call(caller, mxls_42d13e);
}

// Play goes on with the current unit's marker rising out of view.
void back_to_play() {
    wr32(target_active, rd32(saved_target_choice));
    wr32(weapon_line_ticks, kKeyPause);
    wr32(paused, 0);
    wr32(game_running, 1);
    wr32(UnitRecord + UnitRecord_size * rd32(current_unit) + UnitRecord_marker_rise, 1);
}

}  // namespace

// The screen's contents: title and four buttons; in the mission series the
// first two carry the empty label and the third stands higher.
void mxls_414f09() {
    push_kept();
    const bool mission = rd32(mission_mode) != 0;
    call(0x414f09, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 12;
    R.EBX = options_title;
    call(0x414f09, mxls_41092c);
    wr32(button_count, 0);
    button(0x414f09, 48, mission ? empty_label : extra_time_label);
    button(0x414f09, 72, mission ? empty_label : restart_round_label);
    button(0x414f09, mission ? 84 : 96, mission ? mission_resume_label : resume_label);
    button(0x414f09, 144, leave_game_label);
    pop_kept();
    RET();
}

// Weapon panel into the snapshot and closed.  EAX = its old row-flip request.
void mxls_414fb0() {
    const u32 speed = rd32(weapon_panel_speed);
    const u32 top = rd32(weapon_panel_top);
    wr32(weapon_panel_top, kPanelClosedRow);
    wr32(saved_weapon_panel_top, top);
    wr32(saved_weapon_panel_speed, speed);
    wr32(saved_weapon_panel_open, rd32(weapon_panel_open));
    wr32(weapon_panel_open, 0);
    wr32(weapon_panel_speed, 0);
    wr32(saved_panel_pointer_on, rd32(panel_pointer_on));
    wr32(panel_pointer_on, 0);
    R.EAX = rd32(weapon_panel_row_flip);
    wr32(saved_weapon_panel_row_flip, R.EAX);
    wr32(weapon_panel_row_flip, 0);
    RET();
}

// Weapon panel back from the snapshot.  EAX = the restored row-flip request.
void mxls_41500c() {
    wr32(weapon_panel_top, rd32(saved_weapon_panel_top));
    wr32(weapon_panel_open, rd32(saved_weapon_panel_open));
    wr32(weapon_panel_speed, rd32(saved_weapon_panel_speed));
    wr32(panel_pointer_on, rd32(saved_panel_pointer_on));
    R.EAX = rd32(saved_weapon_panel_row_flip);
    wr32(weapon_panel_row_flip, R.EAX);
    RET();
}

// Opens the screen: the game paused, the weapon panel put away.  EAX = the
// logic tick.
void mxls_41503f() {
    wr32(paused, 1);
    call(0x41503f, mxls_414fb0);
    wr32(pointer_x, 160);
    wr32(pointer_y, rd32(mission_mode) != 0 ? 90 : 102);
    call(0x41503f, mxls_414f09);
    wr32(screen_id, kOptionsScreen);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    R.EAX = rd32(tick);
    wr32(slide_tick, R.EAX);
    RET();
}

// The screen's input: each button acts on a left press over it.
void mxls_4150c5() {
    push_kept();
    push32(R.EBP);
    if (rd32(mouse_left) != 0) {
        const bool mission = rd32(mission_mode) != 0;
        if (!mission && hit_at_pointer(0x4150c5) == 1) {
            // End the turn and play on under the extra time; the round's
            // played time carries on.
            resume_music(0x4150c5);
            const u32 played = rd32(round_ticks);
            wr32(paused, 0);
            wr32(weapon_line_ticks, kKeyPause);
            wr32(energy_drop_request, 1);
            wr32(target_active, rd32(saved_target_choice));
            wr32(extra_time, 1);
            wr32(game_running, 1);
            call(0x4150c5, mxls_414aec);
            wr32(screen_id, kClosePanel);
            wr32(last_second, 0);
            wr32(panel_open, 0);
            wr32(round_ticks, rd32(round_ticks) + played);
            wr32(UnitRecord + UnitRecord_size * rd32(current_unit) + UnitRecord_marker_rise, 1);
            call(0x4150c5, mxls_41056c);
        }
        if (!mission && hit_at_pointer(0x4150c5) == 2) {
            // The round anew, without a result.
            wr32(paused, 0);
            wr32(demo_mode, 0);
            wr32(panel_open, 0);
            wr32(screen_id, kNextRound);
            wr32(fresh_landscape_request, 1);
            wr32(keep_inventory_request, 1);
            call(0x4150c5, mxls_410510);
        }
        if (hit_at_pointer(0x4150c5) == 3) {
            resume_music(0x4150c5);
            back_to_play();
            wr32(panel_open, 0);
            wr32(screen_id, kClosePanel);
            wr32(weapon_panel_top, rd32(saved_weapon_panel_top));
            wr32(weapon_panel_open, rd32(saved_weapon_panel_open));
            wr32(weapon_panel_speed, rd32(saved_weapon_panel_speed));
            wr32(panel_pointer_on, rd32(saved_panel_pointer_on));
            wr32(weapon_panel_row_flip, rd32(saved_weapon_panel_row_flip));
            call(0x4150c5, mxls_41056c);
        }
        if (hit_at_pointer(0x4150c5) == 4) {
            wr32(zoom_state, 1);
            wr32(game_running, 0);
            wr32(panel_open, 0);
            wr32(screen_id, kTopMenu);
            wr32(paused, 0);
            wr32(replay_state, 0);
            wr32(replay_recording, 0);
            wr32(replay_index, 0);
            wr32(replay_playing, 0);
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}
