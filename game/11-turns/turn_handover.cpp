// Turn hand-over: the old unit comes to rest and keeps its weapon slot,
// aim, fuse and toggle in its record, every per-turn global takes its
// turn-start value, the rotation picks the next unit, which gets its own
// choices back and its stored weapon re-selected through the weapon panel
// cell of its slot, and the camera and the bouncing marker go to it.  The
// end-of-turn hand-over also counts the turn, restarts the music when it
// is due and announces a waiting weapon that has become available; the
// unit switch within a turn does neither.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 TEAM_INVENTORY_SIZE = 88;
constexpr u32 PANEL_CELL_SIZE = 20;

u32 unit_record(u32 unit) { return UnitRecord + 172 * unit; }
u32 team0_ammo(u32 slot) { return rd32(TeamInventory + 4 * slot); }

// A waiting weapon whose turn has come exactly now, while team 0 has some.
bool weapon_becomes_available() {
    const i32 turn = (i32)rd32(turns_played), teams = (i32)rd32(team_count);
    return (teams * (i32)rd32(weapon_delay_38) == turn && team0_ammo(10) != 0) ||
           (teams * (i32)rd32(weapon_delay_22) == turn && team0_ammo(11) != 0) ||
           (teams * (i32)rd32(weapon_delay_43) == turn && team0_ammo(1) != 0);
}

// The old unit comes to rest and keeps its choices for its next turn.
void store_choices(u32 unit) {
    const u32 record = unit_record(unit);
    static constexpr u32 kRestFields[] = {UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_walk_style, UnitRecord_sprite_dx,
                      UnitRecord_sprite_dy, UnitRecord_pending_dx, UnitRecord_anim_rate, UnitRecord_state,
                      UnitRecord_state_counter, UnitRecord_hold_state, UnitRecord_pending_damage,
                      UnitRecord_marker_rise};
    for (u32 field : kRestFields)
        wr32(record + field, 0);
    wr32(record + UnitRecord_refresh_ticks, 1);
    // The upgraded variants are kept as their plain slots.
    u32 slot = rd32(selected_slot);
    if (slot == 18) slot = 5;
    else if (slot == 19) slot = 9;
    else if (slot == 20) slot = 3;
    wr32(selected_slot, slot);
    // A used-up weapon, the one-turn weapons and an unsaved choice give
    // the first slot next time.
    const u32 weapon = rd32(record + UnitRecord_weapon);
    const bool one_turn = weapon == 11 || weapon == 22 || weapon == 31 || weapon == 38 || weapon == 43 ||
                          weapon == 51 || weapon == 52;
    if (rd32(TeamInventory + TEAM_INVENTORY_SIZE * rd32(current_team) + 4 * slot) == 0 || one_turn ||
        rd32(weapon_not_saved) != 0) {
        wr32(weapon_not_saved, 0);
        wr32(selected_slot, 0);
    }
    wr32(record + UnitRecord_saved_weapon_slot, rd32(selected_slot));
    wr32(record + UnitRecord_weapon, 4);
    wr32(record + UnitRecord_refresh_ticks, 1);
    wr32(record + UnitRecord_saved_aim, rd32(aim_angle));
    wr32(record + UnitRecord_saved_fuse, rd32(fuse_setting));
    wr32(record + UnitRecord_saved_toggle, rd32(toggle_setting));
}

// The new current unit gets its choices back, written into the weapon
// names, the upgrade-dependent panel cells, the target point on it and
// the turn-start focus.
void restore_choices(u32 ret) {
    const u32 record = unit_record(rd32(current_unit));
    wr32(aim_angle, rd32(record + UnitRecord_saved_aim));
    wr32(fuse_setting, rd32(record + UnitRecord_saved_fuse));
    wr32(toggle_setting, rd32(record + UnitRecord_saved_toggle));
    call(ret, mxls_408b57);
    call(ret, mxls_4044c0);
    call(ret, mxls_40451c);
    call(ret, mxls_404578);
    wr32(target_x, (u32)((i32)rd32(record + UnitRecord_pos_x) / 512 * 4));
    wr32(target_y, (u32)((i32)rd32(record + UnitRecord_pos_y) / 512 * 4));
    call(ret, mxls_40862a);
    wr32(follow_mode, 3);
}

// The stored weapon re-selected through its panel cell, its name queued;
// a computer team's unit waits for the computer player.
void reselect_weapon(u32 ret) {
    const u32 slot = rd32(unit_record(rd32(current_unit)) + UnitRecord_saved_weapon_slot);
    wr32(silent_select, 1);
    call_ind(ret, rd32(weapon_panel_grid + PANEL_CELL_SIZE * slot + WeaponPanelCell_select_fn));
    wr32(silent_select, 0);
    wr32(panel_name_refresh, 75);
    call(ret, mxls_42962e);
    if (R.EAX == 1) {
        wr32(start_delay, 0);
        wr32(turn_hold, 1);
    }
    wr32(weapon_chosen, 0);
}

}  // namespace

// The hand-over at the end of a turn.  Keeps every register but EAX.
void mxls_408e53() {
    push_kept();
    const u32 old_unit = rd32(current_unit);
    if ((i32)rd32(music_countdown) <= 0) {
        call(0x408E53, mxls_42d102);
        call(0x408E53, mxls_400065);
        call(0x408E53, mxls_42d13e);
    }
    call(0x408E53, mxls_40870d);
    wr32(turns_played, rd32(turns_played) + 1);
    if (weapon_becomes_available()) {
        R.EAX = delayed_weapon_message;
        R.EDX = old_unit;
        R.EBX = 75;
        call(0x408E53, mxls_40a30c);
        call(0x408E53, mxls_408a3e);
        R.ESI = R.EAX;
        R.EAX = old_unit;
        call(0x408E53, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = 66;
        R.EBX = 64;
        R.ECX = R.ESI;
        call(0x408E53, mxls_42b472);
    }
    wr32(handover_count, rd32(handover_count) + 1);
    store_choices(old_unit);
    call(0x408E53, mxls_408ac6);
    restore_choices(0x408E53);
    R.EAX = turn_message;
    R.EDX = rd32(current_unit);
    R.EBX = 50;
    call(0x408E53, mxls_40a30c);
    reselect_weapon(0x408E53);
    pop_kept();
    RET();
}

// Switching units within a turn: the hand-over without the music, the
// turn counts, the announcements and the turn message, and keeping the
// wind.  Keeps every register but EAX.
void mxls_408bed() {
    push_kept();
    const u32 old_unit = rd32(current_unit);
    call(0x408BED, mxls_40870d);
    wr32(wind_change_due, 0);
    store_choices(old_unit);
    call(0x408BED, mxls_408ac6);
    restore_choices(0x408BED);
    reselect_weapon(0x408BED);
    pop_kept();
    RET();
}

// Per-turn reset: every per-turn global takes its turn-start value, the
// weapon panel is reset and the weapon names rebuilt (the selected slot is
// kept), the swinging line and the instant replay are reset.  Keeps every
// register but EAX.
void mxls_40870d() {
    push_kept();
    push32(rd32(selected_slot));
    static constexpr u32 kClearedFirst[] = {retreat_ticks, weapon_chosen, crosshair_hidden, volley_count, small_projectile_spawning,
                  fall_damage_taken, weapon_use_flag};
    for (u32 a : kClearedFirst)
        wr32(a, 0);
    call(0x40870D, mxls_404817);
    call(0x40870D, mxls_402a5e);
    wr32(selected_slot, pop32());
    static constexpr u32 kClearedAfterRebuild[] = {weapon22_ticks, hold_ticks, explosion_turn_word, follow_hold_ticks, line_release};
    for (u32 a : kClearedAfterRebuild) wr32(a, 0);
    call(0x40870D, mxls_42295e);
    static constexpr u32 kTurnStartZeros[] = {unit_died, blowup_sound_ticks, descent_tick, stamp_active, damage_applied, strike_started,
                  current_unit_hit, weapon_use_turn_word, weapon_uses, reuse_ammo_taken, marked_x, chosen_target_y,
                  timeout_announced, fire_lock, hotkey_last};
    for (u32 a : kTurnStartZeros)
        wr32(a, 0);
    for (u32 i = 0; i < 13; i++) wr32(hotkey_choice + 4 * i, 0);
    static constexpr u32 kTurnStartZerosToo[] = {shell39_mark, placement_mode, target_active, follow_mode, action_taken, weapon_used, fire_held};
    for (u32 a : kTurnStartZerosToo)
        wr32(a, 0);
    wr32(start_delay, 50);
    wr32(placement_frame, 4);
    wr32(shot_strength, 16);
    wr32(turn_input, 1);
    wr32(wind_change_due, 1);
    call(0x40870D, mxls_40825b);
    wr32(turn_tool_choice, 0);
    call(0x40870D, mxls_419dd7);
    pop_kept();
    RET();
}

// Clears the turn's event record (the reaction flags, the main victim);
// the first-enemy-hit word lasts the round.  Changes no register.
void mxls_40825b() {
    wr32(turn_event_record, 0);
    wr32(shot_timer, 0xFFFFFFFFu);
    for (u32 a = react_full_damage; a < first_enemy_hit; a += 4) wr32(a, 0);
    for (u32 a = first_enemy_hit + 4; a <= first_enemy_hit + 0x18; a += 4) wr32(a, 0);
    wr32(main_victim, 0);
    wr32(main_victim_damage, 0);
    wr32(reaction_unit, 0xFFFFFFFFu);
    RET();
}

// Turn-start focus on the current unit: the camera's target with the unit
// 160 pixels in and 112 down (clamped at the map's left, top and right),
// a fresh facing check, the marker restarting 32 pixels above it, and the
// full turn time while the turn-start phase runs.  Keeps every register
// but EAX.
void mxls_40862a() {
    const u32 record = unit_record(rd32(current_unit));
    i32 x = (i32)rd32(record + UnitRecord_pos_x) / 512 * 4 - 640;
    i32 y = (i32)rd32(record + UnitRecord_pos_y) / 512 * 4 - 448;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x > 2560) x = 2560;
    wr32(scroll_target_x, (u32)x);
    wr32(scroll_target_y, (u32)y);
    wr32(record + UnitRecord_aux_34, 0);
    wr32(marker_speed, 1);
    wr32(marker_hidden, 1);
    wr32(marker_y, rd32(record + UnitRecord_pos_y) - 0x4000);
    if (rd32(turn_start_phase) != 0) wr32(turn_time_left, rd32(turn_length_ticks));
    R.EAX = rd32(turn_time_left);
    RET();
}

// Camera on the current unit, without a clamp.  Keeps every register but EAX.
void mxls_409612() {
    const u32 record = unit_record(rd32(current_unit));
    wr32(scroll_target_x, (u32)((i32)rd32(record + UnitRecord_pos_x) / 512 * 4 - 640));
    R.EAX = (u32)((i32)rd32(record + UnitRecord_pos_y) / 512 * 4 - 448);
    wr32(scroll_target_y, R.EAX);
    RET();
}

// A current unit facing 0 faces left.  Keeps every register but EAX.
void mxls_4082c7() {
    R.EAX = unit_record(rd32(current_unit)) + UnitRecord_facing;
    if (rd32(R.EAX) == 0) wr32(R.EAX, 0xFFFFFFFFu);
    RET();
}
