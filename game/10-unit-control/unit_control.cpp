// The per-tick control of the current unit.  It reads the key snapshot and
// the mouse on behalf of the unit whose turn it is: runs the turn state
// machine once the control phase is over, plays the turn-clock samples and
// announces the time-out, runs the retreat time after a shot, drives the
// mouse-targeted weapons 22, 38 and 43, and handles the keys: Del (labels),
// C (camera), Space (charge and fire), Up and Down (aim), the weapon hot
// keys, Left and Right (walk), Enter (jump) and Alt+M (switch unit).  An
// unattended unit goes into its idle state.  The computer player drives the
// same unit through the same snapshot.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr i32 kIdle = 15;

constexpr u32 kKeyEnter = 0x1C;
constexpr u32 kKeyC = 0x2E;
constexpr u32 kKeyM = 0x32;
constexpr u32 kKeyAlt = 0x38;
constexpr u32 kKeySpace = 0x39;
constexpr u32 kKeyLeft = 0x4B;
constexpr u32 kKeyRight = 0x4D;
constexpr u32 kKeyDel = 0x53;

using units::unit;
using units::field;
using units::set_field;
u32 cur() { return rd32(current_unit); }

bool key(u32 scan) { return rd8(KeySnapshot + scan) != 0; }
void clear_key(u32 scan) { wr8(KeySnapshot + scan, 0); }
bool get(u32 address) { return rd32(address) != 0; }
void set(u32 address, u32 v) { wr32(address, v); }

bool left_click() { return rd32(mouse_left) != 0 && rd32(mouse_left_prev) == 0; }
// The ammunition of team t for the selected weapon-panel slot (negative =
// unlimited).
i32 ammo_left(u32 team) { return (i32)rd32(TeamInventory + 4 * (22 * team + rd32(selected_slot))); }

// Sample n with unit u's pan, from its team's bank.
void play(u32 caller, u32 u, u32 n) {
    R.EAX = u;
    call(caller, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = n;
    R.EBX = 255;
    R.ECX = u;
    call(caller, mxls_42b472);
}

// Rewrites the weapon line's ammunition mark and shows the line.
void show_weapon_line(u32 caller) {
    R.EAX = rd32(weapon_name_ptr);
    call(caller, mxls_40a21b);
    R.EAX = rd32(weapon_name_ptr);
    call(caller, mxls_40a326);
}

bool fires_at_once(u32 weapon) {
    switch (weapon) {
    case 6: case 16: case 20: case 25: case 31: case 34: case 39: case 47: case 51: case 52: case 56: case 62:
        return true;
    default:
        return false;
    }
}

bool charging_sound(u32 weapon) { return weapon == 0 || weapon == 4 || weapon == 36 || weapon == 54 || weapon == 67; }

void push_all() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
}
void pop_all() {
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

// The fire key, going down and being released (state gate passed).
void fire_key(u32 u) {
    if (key(kKeySpace)) {
        bool go = true;
        if (get(turn_tool_choice)) {
            call(0x40BFA1, mxls_40969a);
            go = key(kKeySpace);
        }
        if (go) {
            call(0x40BFA1, mxls_4082c7);
            const u32 weapon = (u32)field(u, UnitRecord_weapon);
            bool may = key(kKeySpace) && field(u, UnitRecord_facing) != 0 && get(turn_input);
            if (may && ammo_left(u / 4) == 0) may = weapon == 52 || get(reuse_ammo_taken);
            const i32 vy = field(u, UnitRecord_vel_y);
            if (may && !get(placement_mode) && (i32)rd32(turn_time_left) >= 3 && !get(weapon22_ticks) &&
                !get(hold_ticks) && vy >= -255 && vy <= 255) {
                set_field(cur(), UnitRecord_aux_78, 1);  // busy ticks
                set(fire_held, 1);
                set(action_taken, 1);  // the turn clock stands still
                if (weapon == 43) {
                    if (get(marked_x)) {
                        set(unit_active, 1);
                        set(shot_strength, rd32(shot_strength) + 2);
                        set(settle_ticks, 50);
                    } else {
                        set(action_taken, 0);  // no shot without a marked target
                    }
                } else {
                    set(unit_active, 1);
                    set(settle_ticks, 50);
                    if (rd32(shot_strength) == 16 && charging_sound(weapon)) {
                        static constexpr u32 kChargeSamples[3] = {51, 22, 58};
                        const i32 r = draw(0x40BFA1, 0, 2);
                        play(0x40BFA1, u, kChargeSamples[r]);
                    }
                    set(shot_strength, rd32(shot_strength) + 2);
                    if (fires_at_once(weapon)) {
                        set(shot_strength, 17);
                        clear_key(kKeySpace);
                    }
                }
            }
        }
    }

    // Release: the weapon is used on release, or by itself above 150.
    if (get(drop_line_armed)) {
        set(shot_strength, 16);
        clear_key(kKeySpace);
        set(action_taken, 0);
        return;
    }
    const i32 strength = (i32)rd32(shot_strength);
    const bool use = get(fire_lock) ? strength >= 151 : strength != 16 && (strength >= 151 || !key(kKeySpace));
    if (use) {
        call(0x40BFA1, mxls_40994a);
        clear_key(kKeyEnter);  // no jump in the same tick
    }
}

// Walking and jumping (state gate passed).
void walk_and_jump(u32 u) {
    if ((u32)field(u, UnitRecord_vel_y) <= 512 && get(turn_input) && get(turn_time_left) && !get(fire_held) &&
        !get(weapon22_ticks) && !get(hold_ticks) && !get(target_active)) {
        if (key(kKeyLeft) && field(u, UnitRecord_aux_3c) == 0) {
            R.EAX = u;
            R.EDX = (u32)-1;
            call(0x40BFA1, mxls_40b566);
        }
        if (key(kKeyRight) && field(u, UnitRecord_aux_3c) == 0) {
            R.EAX = u;
            R.EDX = 1;
            call(0x40BFA1, mxls_40b566);
        }
        if (key(kKeyEnter) && field(u, UnitRecord_vel_y) == 0 && field(u, UnitRecord_aux_3c) == 0 &&
            field(u, UnitRecord_moving) == 0) {
            R.EAX = u;
            R.EDX = (u32)(field(u, UnitRecord_pos_x) / 512);
            R.EBX = (u32)(field(u, UnitRecord_pos_y) / 512 + 1);
            call(0x40BFA1, mxls_41a374);
            if (R.EAX == 1 && !key(kKeySpace)) {
                set(foot_counter, 0);
                set(unit_active, 1);
                set_field(u, UnitRecord_aux_3c, 146);  // the jump count-down
                set_field(u, UnitRecord_push_x, 0);
                call(0x40BFA1, mxls_4082c7);
            }
        }
    }
    wr16(obstacle_mask, 0xFFFF);
}

// Alt+M: the turn goes round the teams and back to this team's next unit.
void unit_switch() {
    if (!get(unit_select) || get(weapon_chosen) || !key(kKeyAlt) || !key(kKeyM) || get(unit_switch_delay) ||
        get(ai_active))
        return;
    const u32 team = rd32(current_team);
    for (int calls = 0; calls < 17; calls++) {
        poll_tick();
        call(0x40BFA1, mxls_408bed);
        set_field(cur(), UnitRecord_marker_rise, 0);  // not acted yet
        if (rd32(current_team) == team) break;
    }
    set(unit_active, 0);
    call(0x40BFA1, mxls_409612);
    set(unit_switch_delay, 25);
}

}  // namespace

// Weapon 22's target test: EAX = 1 when one of the 8 pixels of the diagonal
// from 2 px up and left of the target point is blocked (map or a unit of
// the obstacle mask as it stands), else 0.  Keeps every register but EAX.
void mxls_40ba43() {
    const i32 x0 = (i32)rd32(target_x) / 4 - 2, y0 = (i32)rd32(target_y) / 4 - 2;
    R.EAX = 0;
    for (i32 i = 0; i < 8; i++) {
        poll_tick();
        if (blocked(x0 + i, y0 + i)) {
            R.EAX = 1;
            break;
        }
    }
    RET();
}

// Weapon 22: the countdowns of the departure (sample 18 at 13, state 23 at
// 1) and of the arrival (state 24, falling in, input over), and the start
// on a left click at a free target.  Keeps every register but EAX.
void mxls_40bafe() {
    push_all();
    if (get(weapon22_ticks)) {
        const u32 before = rd32(weapon22_ticks);
        set(weapon22_ticks, before - 1);
        if (before == 13) play(0x40BAFE, cur(), 18);
        if (before == 1) set_field(cur(), UnitRecord_state, 23);
    }
    if (get(hold_ticks)) {
        const u32 before = rd32(hold_ticks);
        set(hold_ticks, before - 1);
        if (before == 1) {
            set_field(cur(), UnitRecord_state, 24);
            set_field(cur(), UnitRecord_vel_y, 768);
            set(turn_input, 0);
            set(settle_ticks, 1600);
            play(0x40BAFE, cur(), 18);
        }
    }
    const u32 u = cur();
    if (!get(fire_lock) && ammo_left(u / 4) != 0 && left_click() && !get(panel_pointer_on) &&
        field(u, UnitRecord_weapon) == 22) {
        call(0x40BAFE, mxls_40ba43);
        if (R.EAX == 0) {
            set(fire_lock, 1);
            call(0x40BAFE, mxls_409612);
            call(0x40BAFE, mxls_408323);
            call(0x40BAFE, mxls_4082c7);
            set(idle_ticks, 500);
            set(shot_strength, 17);
            set(action_taken, 1);
            set(target_active, 0);
            set_field(cur(), UnitRecord_state_counter, 0);
            set_field(cur(), UnitRecord_state, 0);
            set_field(cur(), UnitRecord_marker_rise, 1);  // acted
            set(weapon22_ticks, 75);
            call(0x40BAFE, mxls_409661);
            show_weapon_line(0x40BAFE);
            play(0x40BAFE, cur(), 49);
        }
    }
    pop_all();
    RET();
}

// Weapon 38: the strike starts the tick after the click; the click calls
// it when the team has ammunition.  Keeps every register but EAX.
void mxls_40bd19() {
    push_all();
    if (get(strike_ticks)) {
        const u32 before = rd32(strike_ticks);
        set(strike_ticks, before - 1);
        if (before == 1) {
            set(turn_input, 0);
            call(0x40BD19, mxls_41b62c);
        }
    }
    const u32 u = cur();
    if (!get(fire_lock) && left_click() && !get(panel_pointer_on) && field(u, UnitRecord_weapon) == 38 &&
        ammo_left(u / 4) != 0) {
        set(fire_lock, 1);
        play(0x40BD19, u, 66);
        call(0x40BD19, mxls_4082c7);
        set(action_taken, 1);
        set(strike_ticks, 1);
        set(strike_started, 1);
        set(shot_strength, 16);
        set(target_active, 0);
        set(idle_ticks, 500);
        set_field(cur(), UnitRecord_state_counter, 0);
        call(0x40BD19, mxls_409661);
        show_weapon_line(0x40BD19);
        call(0x40BD19, mxls_408323);
    }
    pop_all();
    RET();
}

// Weapon 43: a left click while choosing marks the target (pixels, 2 px
// above the pointer); the shot is then charged with the fire key.  Keeps
// every register but EAX.
void mxls_40be4d() {
    push_all();
    if (left_click() && field(cur(), UnitRecord_weapon) == 43 && get(target_active)) {
        call(0x40BE4D, mxls_409612);
        call(0x40BE4D, mxls_4082c7);
        set(chosen_target_set, 1);
        set(marked_x, (u32)((i32)rd32(target_x) / 4));
        set(chosen_target_y, (u32)((i32)rd32(target_y) / 4 - 2));
        set(target_active, 0);
        set(shot_strength, 16);
        set(idle_ticks, 500);
    }
    pop_all();
    RET();
}

// Del: the label mode steps all shown, only the current team's, none; the
// next step comes 12 ticks later.  Keeps every register but EAX.
void mxls_40beed() {
    const u32 mode = (rd32(label_mode) + 1) % 3;
    set(label_mode, mode);
    for (u32 i = 0; i < 16; i++) set_field(i, UnitRecord_dead, mode != 0);
    if (mode == 1) {
        const u32 first = cur() / 4 * 4;
        for (u32 i = first; i < first + 4; i++) set_field(i, UnitRecord_dead, 0);
    }
    set(settle_ticks, 12);
    R.EAX = mode;
    RET();
}

// The per-tick control of the current unit, no arguments.  Keeps every
// register but EAX.
void mxls_40bfa1() {
    push_all();

    // The turn state machine once the control phase is over.
    if (!get(settle_ticks) && (!get(turn_input) || (!get(turn_time_left) && get(timeout_announced))))
        call(0x40BFA1, mxls_409182);

    // The turn clock ticks audibly in its last six seconds.
    const i32 left = (i32)rd32(turn_time_left);
    if (left != 0 && left < 301 && left % 50 == 0 && !get(action_taken)) play(0x40BFA1, cur(), 30);

    const u32 u = cur();
    if (field(u, UnitRecord_aux_3c) != 0) {  // a jump counts down
        R.EAX = u;
        call(0x40BFA1, mxls_40b1ae);
    }

    // The retreat time after a shot: input forced on, no firing.
    if (get(retreat_ticks)) {
        set(turn_input, 1);
        set(turn_hold, 0);
        set(crosshair_hidden, 1);
        clear_key(kKeySpace);
        set(retreat_ticks, rd32(retreat_ticks) - 1);
        if (!get(retreat_ticks)) {
            set(turn_input, 0);
            set(turn_hold, 1);
        }
    }
    if (get(turn_hold)) {
        set_field(u, UnitRecord_anim_rate, 0);  // not walking
        pop_all();
        RET();
    }

    set(unit_active, 0);
    if (!get(turn_time_left) && !get(settle_ticks) && !get(timeout_announced)) {
        set(action_taken, 1);
        set(turn_hold, 1);
        R.EAX = time_up_message;
        R.EDX = 0;
        R.EBX = 50;
        call(0x40BFA1, mxls_40a30c);
        set(timeout_announced, 1);
        set(settle_ticks, 50);
        set(placement_mode, 0);
        play(0x40BFA1, u, 45);
    }
    if (rd32(turn_time_seconds) == 70) set(turn_time_left, 3549);
    call(0x40BFA1, mxls_40b8a1);
    call(0x40BFA1, mxls_40bafe);
    call(0x40BFA1, mxls_40bd19);
    call(0x40BFA1, mxls_40be4d);

    if (rd32(drop_line_armed) == 1 && ammo_left(rd32(current_team)) != 0) call(0x40BFA1, mxls_424a2f);
    if (key(kKeyDel) && !get(settle_ticks)) call(0x40BFA1, mxls_40beed);
    if (!key(kKeySpace)) set(fire_held, 0);
    if (key(kKeyC)) call(0x40BFA1, mxls_409612);
    if (field(u, UnitRecord_weapon) == 38 || field(u, UnitRecord_weapon) == 22) clear_key(kKeySpace);

    const i32 state = field(u, UnitRecord_state);
    if (state == kIdle || (state == 0 && field(u, UnitRecord_aux_3c) == 0)) {
        // An unattended unit goes idle after 501 quiet ticks.
        if (get(turn_input) && (i32)rd32(turn_time_left) >= 151) {
            const i32 before = (i32)rd32(idle_ticks);
            set(idle_ticks, (u32)(before - 1));
            if (before <= 0 && field(u, UnitRecord_aux_3c) == 0) {
                set_field(u, UnitRecord_state_counter, 0);
                set_field(u, UnitRecord_state, kIdle);
                set(idle_ticks, 500);
            }
        }
        fire_key(u);
        if (get(turn_input) && (!get(weapon_chosen) || !get(retreat_ticks))) {
            call(0x40BFA1, mxls_40b6b2);
            if (!get(weapon_used) && rd32(shot_strength) == 16) call(0x40BFA1, mxls_40aa26);
        }
        set_field(u, UnitRecord_push_x, 0);
        set_field(u, UnitRecord_anim_rate, 0);
        if (key(kKeyLeft) || key(kKeyRight)) set(walk_keys_held, 1);
        walk_and_jump(u);
        unit_switch();
    }

    if (get(unit_active)) {
        if (get(retreat_ticks)) set(follow_hold_ticks, 25);
        set_field(u, UnitRecord_marker_rise, 1);  // acted in this turn
        set(weapon_chosen, 1);
        set(idle_ticks, 500);
        if (field(u, UnitRecord_state) == kIdle) {
            set_field(u, UnitRecord_state, 0);
            set_field(u, UnitRecord_state_counter, 0);
        }
    }
    if (get(unit_switch_delay)) set(unit_switch_delay, rd32(unit_switch_delay) - 1);
    pop_all();
    RET();
}
