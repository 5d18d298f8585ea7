// The aiming keys of the current unit and the end of the move of weapons 16
// and 20.  Up raises the aim and Down lowers it, one step a tick, within
// -64..64 (256 steps to the circle); weapons 16 and 31 jump between fixed
// positions instead and read their keys every 8 ticks.  A weapon move ends
// when its counter reads 1: the unit takes the state that follows the move,
// the control input ends and the unit is released from where it stopped.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnitSize = 172;
constexpr u32 kKeyUp = 0x48;
constexpr u32 kKeyDown = 0x50;
constexpr u32 kKeySpace = 0x39;

u32 current() { return UnitRecord + kUnitSize * rd32(current_unit); }
i32 field(u32 offset) { return (i32)rd32(current() + offset); }
void set_field(u32 offset, i32 v) { wr32(current() + offset, (u32)v); }
bool key(u32 scan) { return rd8(KeySnapshot + scan) != 0; }

bool aimable(u32 weapon) {
    switch (weapon) {
    case 0: case 4: case 6: case 11: case 16: case 31: case 36: case 39: case 43: case 47: case 54: case 56:
    case 67:
        return true;
    default:
        return false;
    }
}

// One aim step: the unit acted, faces somewhere and stays busy a tick.
void aim_step(i32 delta) {
    wr32(aim_angle, rd32(aim_angle) + (u32)delta);
    wr32(unit_active, 1);
    call(0x40B6B2, mxls_4082c7);
    set_field(UnitRecord_aux_78, 1);  // busy ticks
}

}  // namespace

// Aiming keys, no arguments.  Keeps every register but EAX.
void mxls_40b6b2() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    bool go = true;
    if (rd32(aim_repeat) != 0) {
        wr32(aim_repeat, rd32(aim_repeat) - 1);
        go = rd32(aim_repeat) == 0;
    }
    const u32 weapon = (u32)field(UnitRecord_weapon);
    if (go && rd32(volley_count) == 0 && rd32(shot_strength) == 16 && rd32(target_active) == 0 && aimable(weapon)) {
        i32 d = 0;
        if (key(kKeyUp) && (i32)rd32(aim_angle) <= 63) {
            d = 1;
            aim_step(1);
        }
        if (key(kKeyDown) && (i32)rd32(aim_angle) >= -63) {
            aim_step(-1);
            d = -1;
        }
        // Weapons 31 and 16 step between fixed positions 32 apart (31 from
        // -64 to 64, 16 from -32 to 32): the single step is taken back and a
        // whole one made where there is room.
        if (weapon == 31 || weapon == 16) {
            wr32(aim_repeat, 8);
            const i32 v = (i32)rd32(aim_angle);
            const i32 top = weapon == 31 ? 63 : 31, bottom = weapon == 31 ? -64 : -32;
            if (d == 1) wr32(aim_angle, (u32)(v <= top ? v + 31 : v - 1));
            if (d == -1) wr32(aim_angle, (u32)(v > bottom ? v - 31 : v + 1));
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// End of the move of weapons 16 and 20, no arguments.  A fresh press of
// Space during the move asks the weapon use to stop it; when the counter
// reads 1 the move ends here.  Keeps every register but EAX.
void mxls_40b8a1() {
    if (rd32(tunnel_state) == 0) RET();
    if (key(kKeySpace) && rd32(fire_held) == 0) wr32(flight_stop, 1);
    if (rd32(tunnel_state) != 1) RET();
    set_field(UnitRecord_aux_78, 1);  // busy ticks
    const i32 weapon = field(UnitRecord_weapon);
    if (weapon == 20) {
        set_field(UnitRecord_state, 0);
        set_field(UnitRecord_state_counter, 0);
        set_field(UnitRecord_sprite_dx, 0);
        set_field(UnitRecord_sprite_dy, 0);
    } else {
        const u32 state = (u32)field(UnitRecord_state) + 41;
        set_field(UnitRecord_state, (i32)state);
        const u32 anim = WeaponAnimTable + 24 * state;
        set_field(UnitRecord_state_counter, (i32)(rd32(anim) * 16));
        set_field(UnitRecord_sprite_dx, (i32)rd32(anim + 0x0C));
        set_field(UnitRecord_sprite_dy, (i32)rd32(anim + 0x10));
    }
    wr32(shot_strength, 16);
    wr32(tunnel_state, 0);
    wr32(tunnel_step_x, 0);
    wr32(turn_input, 0);
    wr32(settle_ticks, 50);
    const i32 step_y = (i32)rd32(tunnel_step_y);
    if (weapon == 20 && step_y != 0) {
        set_field(UnitRecord_pos_y, field(UnitRecord_pos_y) - 512);
        set_field(UnitRecord_pos_x, field(UnitRecord_pos_x) + field(UnitRecord_facing) * 1024);
    } else if (weapon != 20 && step_y > 0) {
        set_field(UnitRecord_pos_y, field(UnitRecord_pos_y) - 1536);
    }
    RET();
}
