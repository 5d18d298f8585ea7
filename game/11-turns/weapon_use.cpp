// The use of the selected weapon when a charged shot is released: by the
// weapon number the current unit holds, a projectile or object starts at
// once, or the unit goes into the weapon's action animation, which fires
// later at its action frame.  The use takes the ammunition, starts the
// instant-replay recording and plays the weapon's sample; two weapons end
// the turn.  Beside it: the start of the recording, the head-room test of
// the swinging line and the two turn tools (end the turn, surrender).
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr u32 TEAM_INVENTORY_SIZE = 88;
constexpr u32 FIRE_KEY = KeySnapshot + 0x39;  // Space
constexpr u32 SURRENDER_DIGIT = surrender_message + 17;
constexpr i32 IDLE_STRENGTH = 16;

u32 cur() { return rd32(current_unit); }

// Sample n with the current unit's pan, from its team's bank.
void play(u32 caller, u32 n) {
    R.EAX = cur();
    call(caller, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = n;
    R.EBX = 255;
    R.ECX = cur();
    call(caller, mxls_42b472);
}

void state(i32 s) {
    set_field(cur(), UnitRecord_state, s);
    set_field(cur(), UnitRecord_state_counter, 0);
}
void state_hold() { state(field(cur(), UnitRecord_hold_state)); }

void take_ammunition() { call(0x40994A, mxls_4097ab); }
void record() { call(0x40994A, mxls_408323); }

// The current team's count of the selected slot is exactly 0 (not -1).
bool count_now_zero() {
    return rd32(TeamInventory + TEAM_INVENTORY_SIZE * rd32(current_team) + 4 * rd32(selected_slot)) == 0;
}

// Clears an upgrade flag on the four units of the current unit's team.
void clear_team_flag(u32 offset) {
    const u32 first = cur() & ~3u;
    for (u32 u = first; u < first + 4; u++) set_field(u, offset, 0);
}

bool bouncer_busy() { return rd32(BouncingProjectile + BouncingProjectile_pos_x) != 0; }
bool shell_busy() { return rd32(ProjectileRecord + ProjectileRecord_pos_x) != 0; }

// Weapons 39 and 47: a volley from the held posture, one frame in.
void volley(i32 count) {
    wr32(shot_strength, IDLE_STRENGTH);
    const u32 u = cur();
    const i32 hold = field(u, UnitRecord_hold_state);
    set_field(u, UnitRecord_state, hold);
    const i32 first = (i32)rd32(WeaponAnimTable + WeaponAnimTable_size * (u32)hold + WeaponAnimTable_first_frame);
    set_field(u, UnitRecord_state_counter, (first + 1) * 16);
    wr32(volley_count, (u32)count);
    wr32(idle_ticks, 500);
    take_ammunition();
    record();
}

}  // namespace

// Use the selected weapon of the current unit.  Keeps every register but
// EAX.
void mxls_40994a() {
    push_kept();
    const u32 u = cur();
    switch (field(u, UnitRecord_weapon)) {
    case 0:
        if (shell_busy()) break;
        state_hold();
        take_ammunition();
        record();
        play(0x40994A, 43);
        break;
    case 4:
        if (bouncer_busy()) break;
        state(5);
        take_ammunition();
        record();
        break;
    case 6:
        if (shell_busy()) break;
        wr32(shot_strength, 17);
        state_hold();
        wr32(replay_lost_count, 0);
        if (rd32(reuse_ammo_taken) == 0) {
            wr32(reuse_ammo_taken, 1);
            take_ammunition();
        }
        record();
        wr32(weapon_used, 1);
        wr32(weapon_uses, rd32(weapon_uses) + 1);
        play(0x40994A, 12);
        break;
    case 11:
        if (bouncer_busy()) break;
        R.EAX = 11;
        call(0x40994A, mxls_41ba66);  // launched with the charged strength
        wr32(shot_strength, IDLE_STRENGTH);
        wr32(weapon_used, 1);
        take_ammunition();
        record();
        wr32(fire_lock, 1);
        wr32(crosshair_hidden, 1);
        break;
    case 16: {
        take_ammunition();
        record();
        wr32(fire_held, 1);
        wr8(FIRE_KEY, 1);
        wr32(tunnel_state, 21);
        wr32(flight_stop, 0);
        wr32(shot_strength, 17);
        set_field(u, UnitRecord_state_counter, 0);
        const i32 aim = (i32)rd32(aim_angle);
        set_field(u, UnitRecord_state, aim >= 17 ? 19 : aim <= -17 ? 18 : 17);
        break;
    }
    case 20:
        take_ammunition();
        record();
        wr8(FIRE_KEY, 1);
        wr32(tunnel_state, 21);
        wr32(shot_strength, 17);
        wr32(flight_stop, 0);
        wr32(fire_held, 1);
        state(21);
        break;
    case 25:
        wr32(no_ceiling_bounce, 1);
        take_ammunition();
        record();
        wr32(shot_strength, 17);
        state(26);
        break;
    case 31:
        take_ammunition();
        record();
        wr32(shot_strength, 17);
        state(32);
        wr32(flight_mode, 0);
        wr32(flight_ticks, 0);
        break;
    case 34:
        take_ammunition();
        record();
        wr32(shot_strength, 17);
        state(35);
        play(0x40994A, 22);
        break;
    case 36:
        if (bouncer_busy()) break;
        state(37);
        take_ammunition();
        record();
        break;
    case 39:
        if (shell_busy()) break;
        volley(84);
        break;
    case 43:
        if (shell_busy()) break;
        take_ammunition();
        record();
        state_hold();
        wr32(steer_ticks, rd32(shot_strength));
        play(0x40994A, 43);
        break;
    case 47:
        if (shell_busy()) break;
        volley(72);
        break;
    case 51:
        if ((i32)rd32(shot_strength) == IDLE_STRENGTH) break;
        play(0x40994A, 38);
        wr32(end_turn_countdown, 250);
        R.EAX = (u32)field(u, UnitRecord_draw_x);
        R.EDX = (u32)(field(u, UnitRecord_pos_y) - 512);  // one pixel above the unit
        call(0x40994A, mxls_420479);
        wr32(shot_strength, IDLE_STRENGTH);
        wr32(weapon_used, 1);
        take_ammunition();
        record();
        wr32(fire_lock, 1);
        break;
    case 52:
        record();  // no ammunition to take
        wr32(shot_strength, 17);
        state(53);
        break;
    case 54:
        state(55);
        take_ammunition();
        if (count_now_zero()) clear_team_flag(UnitRecord_upgrade_cell3);
        record();
        break;
    case 56:
        if (rd32(refire_delay) != 0) {
            wr32(shot_strength, IDLE_STRENGTH);
            wr32(action_taken, 0);
            break;
        }
        call(0x40994A, mxls_4097ed);
        if (R.EAX == 1) {
            wr32(shot_strength, IDLE_STRENGTH);
            wr32(action_taken, 0);
            break;
        }
        wr32(swing_line_state, 1);
        wr32(shot_strength, IDLE_STRENGTH);
        R.EAX = 56;
        call(0x40994A, mxls_41d136);  // the hook
        wr32(settle_ticks, 50);
        wr32(line_end_x, (u32)field(u, UnitRecord_pos_x));
        wr32(anchor_x, (u32)field(u, UnitRecord_pos_x));
        wr32(line_end_y, (u32)(field(u, UnitRecord_pos_y) - 2048));
        wr32(anchor_y, (u32)(field(u, UnitRecord_pos_y) - 2048));
        break;
    case 62:
        play(0x40994A, 38);
        call(0x40994A, mxls_4239da);
        wr32(turn_input, 0);
        wr32(start_delay, 0);
        wr32(turn_hold, 1);
        wr32(shot_strength, IDLE_STRENGTH);
        wr32(fire_lock, 1);
        wr32(action_taken, 1);
        take_ammunition();
        if (count_now_zero()) clear_team_flag(UnitRecord_upgrade_cell9);
        record();
        break;
    case 67:
        state(68);
        take_ammunition();
        record();
        break;
    default:
        break;
    }
    pop_kept();
    RET();
}

// Head-room test of the swinging line: EAX = 1 when any pixel of the X
// over the current unit's head (rows y - 13 to y - 5) is blocked by the
// landscape, else 0.  No unit counts: the obstacle mask is 0 and stays 0.
// Keeps every register but EAX.
void mxls_4097ed() {
    wr16(obstacle_mask, 0);
    const u32 u = cur();
    const i32 x = field(u, UnitRecord_pos_x) / 512;
    const i32 y = field(u, UnitRecord_pos_y) / 512;
    const i32 facing = field(u, UnitRecord_facing);
    i32 c1 = x - 4 + 2 * facing;
    if (facing < 0) c1--;
    i32 c2 = c1 + 9;
    auto blocked = [](i32 c, i32 r) {
        if ((u32)c > 959 || r < 1) return false;
        const u16 word = rd16(UnitOccupancyMask + (u32)(r / 2) * 960 + ((u32)c & ~1u));
        return (word & rd16(obstacle_mask)) != 0 || rd8(LandscapeMap + (u32)r * 960 + (u32)c) != 128;
    };
    R.EAX = 0;
    for (i32 r = y - 13; r <= y - 5; r++, c1++, c2--) {
        poll_tick();
        if (blocked(c1, r)) R.EAX = 1;
        if (blocked(c2, r)) R.EAX = 1;
    }
    RET();
}

// The turn tools of weapon 61, while the fire key is down: end the turn
// (choice 1) or surrender the team (choice 2), once the world is quiet.
// Keeps every register but EAX.
void mxls_40969a() {
    push_kept();
    if (rd32(settle_ticks) != 0) {
        wr32(shot_strength, IDLE_STRENGTH);
        wr32(fire_held, 0);
        wr8(FIRE_KEY, 0);
        pop_kept();
        RET();
    }
    wr32(weapon_not_saved, 1);
    const u32 choice = rd32(turn_tool_choice);
    if (choice == 2) {
        wr32(turn_input, 0);
        wr32(settle_ticks, 50);
        wr32(turn_hold, 1);
        const u32 first = cur() & ~3u;
        for (u32 u = first; u < first + 4; u++) set_field(u, UnitRecord_surrendered, 1);
        wr8(SURRENDER_DIGIT, (u8)('1' + cur() / 4));
        R.EAX = surrender_message;
        call(0x40969A, mxls_40a326);
    } else if (choice == 1) {
        wr32(turn_input, 0);
        wr32(turn_hold, 1);
        wr32(settle_ticks, 50);
        wr32(start_delay, 0);
    }
    play(0x40969A, 50);
    pop_kept();
    RET();
}

// Start of the instant-replay recording of a shot, when the replay option
// is on and no demo plays.  Keeps every register.
void mxls_408323() {
    pushad();
    if (rd32(replay_enabled) != 0 && rd32(demo_mode) == 0) {
        wr32(replay_lost_count, 0);
        wr32(replay_armed, 1);
        wr32(replay_state, 1);
        call(0x408323, mxls_41a58e);  // the landscape-change log starts over
    }
    popad();
    RET();
}
