// The weapon panel: a right click during a human unit's turn slides a strip
// of twelve weapon icons up from below the playfield; pointing at a cell
// shows its weapon's name with its ammunition mark, a left click chooses it
// through the cell's select function and sends the strip down.  A second
// right click sends the strip down and brings it up with the other row.
// When the turn time runs out the strip goes down and closes the turn.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 CELL_SIZE = 20;
constexpr u32 TEAM_INVENTORY_SIZE = 88;
constexpr u32 SPACE_KEY = 0x39;
constexpr u32 HUMAN = 3;
constexpr i32 ROW_SHOWN = 132, ROW_HIDDEN = 176;
constexpr u32 HIGHLIGHT = 48 * 320;  // the highlighted icons lie 48 rows further on
constexpr u32 FALLBACK_NAME = 22;    // name record of weapon 61

u32 cell(u32 k) { return weapon_panel_grid + CELL_SIZE * k; }
u32 shown_cell(u32 column) { return cell(12 * rd32(weapon_panel_row) + column); }
u32 current_record() { return UnitRecord + UNIT_SIZE * rd32(current_unit); }
u32 team_count_of(u32 slot) { return rd32(TeamInventory + TEAM_INVENTORY_SIZE * rd32(current_team) + 4 * slot); }

i32 limit(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Sample at the current unit's pan, full volume, in its own voice.
void play_sample(u32 ret, u32 sample) {
    R.EAX = rd32(current_unit);
    call(ret, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = sample;
    R.EBX = 255;
    R.ECX = rd32(current_unit);
    call(ret, mxls_42b472);
}

// All the conditions under which a right click opens the panel.
bool may_open() {
    const i32 fall = (i32)rd32(current_record() + UnitRecord_vel_y);
    return rd32(mouse_right) != 0 && rd32(right_click_guard) == 0 && rd32(round_intro_ticks) == 0 &&
           rd32(weapon_panel_speed) == 0 && rd32(menu_active) == 0 && rd32(replay_state) != 3 &&
           rd32(weapon_used) == 0 && rd32(weapon_uses) == 0 && rd32(shot_strength) == 16 &&
           rd32(demo_mode) == 0 && rd32(ai_active) == 0 &&
           rd32(slot_control_type + 4 * (rd32(current_unit) / 4)) == HUMAN && rd32(swing_line_state) != 2 &&
           rd32(weapon22_ticks) == 0 && rd32(hold_ticks) == 0 && fall <= 512 && fall >= -512 &&
           rd32(volley_count) == 0 && (rd32(retreat_ticks) == 0 || rd32(weapon_chosen) == 0);
}

// A weapon that waits a number of rounds is not chosen before its time.
bool still_waiting(u32 slot) {
    u32 delay;
    if (slot == 10) delay = weapon_delay_38;
    else if (slot == 11) delay = weapon_delay_22;
    else if (slot == 1) delay = weapon_delay_43;
    else return false;
    return (i32)rd32(turns_played) < (i32)rd32(team_count) * (i32)rd32(delay);
}

}  // namespace

// The panel's tick.  Keeps every register but EAX.
void mxls_404de0() {
    push_kept();
    if (rd32(right_click_guard) != 0) wr32(right_click_guard, rd32(right_click_guard) - 1);
    if (rd32(turn_input) != 0 && rd32(paused) == 0) {
        if (may_open()) call(0x404DE0, mxls_404737);
        if (rd32(weapon_panel_open) != 0 || rd32(weapon_panel_speed) != 0) call(0x404DE0, mxls_404ae1);
        if (rd32(weapon_panel_top) == ROW_SHOWN) {
            call(0x404DE0, mxls_404c65);
            if (rd32(mouse_left) != 0 && rd32(menu_active) == 0) call(0x404DE0, mxls_404847);
            if (rd32(turn_time_left) == 0) {
                wr32(weapon_panel_open, 0);
                wr32(weapon_panel_speed, 2);
            }
        }
    }
    pop_kept();
    RET();
}

// Opens the panel, or sends an open one down to come up with the other
// row.  Keeps every register but EAX.
void mxls_404737() {
    push_kept();
    if (rd32(weapon_panel_open) != 0) {
        wr32(weapon_panel_speed, 2);
        wr32(weapon_panel_row_flip, 1);
    } else {
        wr32(weapon_panel_last_tick, rd32(tick));
        wr32(weapon_chosen, 1);
        wr32(weapon_panel_open, 1);
        wr32(weapon_panel_row, 0);
        wr32(weapon_panel_row_flip, 0);
        wr32(weapon_hover_column, 0);
        wr32(panel_pointer_on, 1);
        wr32(weapon_line_ticks, 0);
        // The message bar stays fully in with its text while the panel is up.
        wr32(message_state, 1);
        wr32(msg_scroll, 5120);
        wr32(message_ticks, 0xFFFFFFFFu);
        wr32(current_record() + UnitRecord_anim_rate, 0);
        wr32(turn_hold, 1);
        wr32(weapon_panel_column, 0xFFFFFFFFu);
        wr32(placement_mode, 0);
        wr32(weapon_panel_speed, (u32)-2);
        wr32(target_active, 0);
    }
    play_sample(0x404737, 30);
    pop_kept();
    RET();
}

// One slide step, as far as the ticks since the last one take it.  Keeps
// every register but EAX.
void mxls_404ae1() {
    push_kept();
    i32 dt = (i32)(rd32(tick) - rd32(weapon_panel_last_tick));
    if (dt == 0) dt = 1;
    wr32(weapon_panel_last_tick, rd32(tick));
    wr32(weapon_panel_top, (u32)((i32)rd32(weapon_panel_top) + dt * (i32)rd32(weapon_panel_speed)));
    if ((i32)rd32(weapon_panel_top) <= ROW_SHOWN - 1) {
        wr32(weapon_panel_top, ROW_SHOWN);
        wr32(weapon_panel_speed, 0);
    }
    if ((i32)rd32(weapon_panel_top) >= ROW_HIDDEN + 1) {
        wr32(weapon_panel_top, ROW_HIDDEN);
        if (rd32(weapon_panel_row_flip) != 0 && rd32(turn_time_left) != 0) {
            wr32(weapon_panel_speed, (u32)-2);
            wr32(weapon_panel_row, 1 - rd32(weapon_panel_row));
            wr32(weapon_panel_column, 0xFFFFFFFFu);
        } else {
            wr32(weapon_panel_speed, 0);
            wr32(panel_pointer_on, 0);
            if (rd32(turn_time_left) == 0) {
                // The turn has run out while the panel was up.
                wr32(weapon_panel_open, 0);
                wr32(weapon_panel_row, 0);
                wr32(weapon_panel_row_flip, 0);
                wr32(turn_input, 0);
                R.EAX = time_up_message;
                R.EDX = 0;
                R.EBX = 50;
                call(0x404AE1, mxls_40a30c);
                wr32(settle_ticks, 50);
                wr32(action_taken, 1);
                wr32(timeout_announced, 1);
                play_sample(0x404AE1, 45);
            }
        }
    }
    wr32(weapon_panel_blink, (rd32(weapon_panel_blink) + 1) & 15);
    wr32(weapon_panel_redraw, 1);
    pop_kept();
    RET();
}

// The pointer over the strip: its drawing place, the column under it and,
// on a new column, the name of the cell there (which also becomes the
// selected slot unless the cell shows no ammunition mark).  Keeps every
// register but EAX.
void mxls_404c65() {
    push_kept();
    const i32 x = limit((i32)rd32(panel_pointer_x), 64, 1184);
    const i32 y = limit((i32)rd32(panel_pointer_y), 0, 72);
    wr32(panel_pointer_x, (u32)x);
    wr32(panel_pointer_y, (u32)y);
    if (rd32(menu_active) == 0) {
        wr32(weapon_pointer_draw_x, (u32)(x / 4));
        wr32(weapon_pointer_draw_y, (u32)((i32)rd32(weapon_panel_top) + y / 4));
        wr32(weapon_pointer_redraw, 1);
    }
    const u32 column = (u32)((x / 4 - 16) / 24);
    wr32(weapon_hover_column, column);
    if (column != rd32(weapon_panel_column) || rd32(panel_name_refresh) != 0) {
        wr32(weapon_panel_column, column);
        const u32 k = shown_cell(column);
        const u32 slot = rd32(k + WeaponPanelCell_slot);
        if (rd32(k + WeaponPanelCell_no_ammo_mark) == 0 && slot != 0xFFFFFFFFu) {
            wr32(selected_slot, slot);
            wr32(weapon_name_ptr, rd32(k + WeaponPanelCell_name));
            R.EAX = rd32(k + WeaponPanelCell_name);
            call(0x404C65, mxls_40a21b);
        }
        R.EAX = rd32(k + WeaponPanelCell_name);
        call(0x404C65, mxls_40a349);
        wr32(message_ticks, 0xFFFFFFFFu);
        if (rd32(panel_name_refresh) != 0) wr32(panel_name_refresh, rd32(panel_name_refresh) - 1);
    }
    pop_kept();
    RET();
}

// Left click on the cell under the pointer: an available weapon is chosen
// and the strip goes down.  Keeps every register but EAX.
void mxls_404847() {
    push_kept();
    const u32 k = shown_cell(rd32(weapon_panel_column));
    const u32 slot = rd32(k + WeaponPanelCell_slot);
    const bool empty = (i32)rd32(k + WeaponPanelCell_icon_offset) < 0;
    const bool none_left = slot != 0xFFFFFFFFu && team_count_of(slot) == 0;
    if (!empty && !none_left && !still_waiting(slot)) {
        wr32(weapon_line_ticks, 0);
        wr32(weapon_panel_open, 0);
        wr32(weapon_panel_speed, 2);
        wr32(start_delay, 50);
        wr32(weapon_panel_row_flip, 0);
        wr32(shot_strength, 16);
        // The click counts as no new press elsewhere, and the tick does not fire.
        wr32(mouse_left_prev, 1);
        wr32(mouse_left, 1);
        wr8(KeySnapshot + SPACE_KEY, 0);
        call_ind(0x404847, rd32(k + WeaponPanelCell_select_fn));
        wr32(action_taken, 0);
        play_sample(0x404847, 30);
    }
    pop_kept();
    RET();
}

// Draws the strip into the back buffer when a tick asked for it; the icon
// under the pointer blinks while the strip rests.  Keeps every register
// but EAX.
void mxls_404a32() {
    push_kept();
    if (rd32(weapon_panel_redraw) != 0) {
        wr32(weapon_panel_redraw, 0);
        for (R.ESI = 0; R.ESI < 12; R.ESI++) {
            poll_tick();
            const i32 icon = (i32)rd32(shown_cell(R.ESI) + WeaponPanelCell_icon_offset);
            if (icon < 0) continue;
            u32 source = weapon_icon_sheet + (u32)icon;
            if (R.ESI == rd32(weapon_hover_column) && rd32(weapon_panel_speed) == 0 && rd32(weapon_panel_blink) <= 7)
                source += HIGHLIGHT;
            push32(320);
            push32(320);
            push32(24);
            push32(24);
            R.EAX = source;
            R.EDX = BackBuffer;
            R.EBX = 16 + 24 * R.ESI;
            R.ECX = rd32(weapon_panel_top);
            call(0x404A32, mxls_408117);
        }
    }
    pop_kept();
    RET();
}

// Draws the pointer when a tick asked for it.  Keeps every register but EAX.
void mxls_404c24() {
    push_kept();
    if (rd32(weapon_pointer_redraw) != 0) {
        wr32(weapon_pointer_redraw, 0);
        push32(320);
        push32(320);
        push32(13);
        push32(16);
        R.EAX = target_marker_image;
        R.EDX = BackBuffer;
        R.EBX = rd32(weapon_pointer_draw_x);
        R.ECX = rd32(weapon_pointer_draw_y);
        call(0x404C24, mxls_408117);
    }
    pop_kept();
    RET();
}

// Closed and out of view, at each turn start.  Keeps every register but EAX.
void mxls_404817() {
    wr32(weapon_line_ticks, 0);
    wr32(weapon_panel_open, 0);
    wr32(weapon_panel_speed, 0);
    wr32(panel_pointer_on, 0);
    wr32(weapon_panel_row_flip, 0);
    wr32(weapon_panel_top, ROW_HIDDEN);
    RET();
}

// Selects the first weapon of cells 0 to 18 that the current team still
// has, silently; with none, weapon 61 with turn tool 1.  A cell whose slot
// lies outside the 22 counts is passed over, and the fall-back leaves the
// selected slot as it was.  Keeps every register but EAX.
void mxls_404662() {
    push_kept();
    push32(rd32(demo_mode));
    wr32(demo_mode, 1);
    bool found = false;
    for (u32 k = 0; k < 19 && !found; k++) {
        poll_tick();
        const u32 slot = rd32(cell(k) + WeaponPanelCell_slot);
        if (slot >= 22 || team_count_of(slot) == 0) continue;
        call_ind(0x404662, rd32(cell(k) + WeaponPanelCell_select_fn));
        found = true;
    }
    if (!found) {
        const u32 slot = rd32(selected_slot);
        call(0x404662, mxls_40a9d8);
        wr32(selected_slot, slot);
        wr32(weapon_name_ptr, WeaponNameTable + 41 * FALLBACK_NAME);
    }
    wr32(demo_mode, pop32());
    pop_kept();
    RET();
}
