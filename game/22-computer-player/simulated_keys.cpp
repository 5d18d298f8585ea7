// The computer player's hands: it selects weapons, turns, aims and fires
// only by writing key bytes into the key snapshot and mouse values into the
// display globals, the way a human player's keyboard and mouse would; the
// unit control reads them later in the same tick.  The input reset at the
// start of every active tick releases them again, so a key is held by
// writing it on each tick.
#include "game/mxls.h"

using namespace mxls;

namespace {

// Scan codes of the keys the computer player presses.
constexpr u32 kKey1 = 0x02;  // 1 to 5 follow: fuse time 50 to 250
constexpr u32 kKeyMinus = 0x0C;
constexpr u32 kKeyEquals = 0x0D;
constexpr u32 kSpace = 0x39;
constexpr u32 kF1 = 0x3B;
constexpr u32 kF9 = 0x43;
constexpr u32 kUp = 0x48;
constexpr u32 kLeft = 0x4B;
constexpr u32 kRight = 0x4D;
constexpr u32 kDown = 0x50;

constexpr i32 kHotKeysFrom = 50;  // turn_ticks before which no hot key is pressed
constexpr i32 kFuseStep = 50;

void press(u32 scan_code) { wr8(KeySnapshot + scan_code, 1); }

u32 ai_record() { return UnitRecord + UnitRecord_size * rd32(ai_unit); }

// The hot key of a weapon, 0 when it has none.
u32 hot_key(i32 weapon) {
    switch (weapon) {
    case 0: case 43: return kF1;
    case 4: case 36: return kF1 + 1;
    case 6: case 39: return kF1 + 2;
    case 25: case 34: return kF1 + 3;
    case 11: case 51: return kF1 + 4;
    case 22: case 38: return kF1 + 5;
    case 16: case 20: return kF1 + 6;
    case 61: return kF9;
    default: return 0;
    }
}

// The unit holds the weapon, or the variant its hot key gives instead.
bool holds(i32 wanted) {
    const i32 held = (i32)rd32(ai_record() + UnitRecord_weapon);
    return held == wanted || (wanted == 36 && held == 54) || (wanted == 39 && held == 47) ||
           (wanted == 51 && held == 62);
}

// A fuse time brought to the keys' 50-tick grid, 50 to 250.
i32 fuse_on_grid(i32 wanted) {
    const i32 q = wanted / kFuseStep, r = wanted - kFuseStep * q;
    i32 f = kFuseStep * q + (r >= 26 ? kFuseStep : 0);
    if (f < 50) f = 50;
    if (f > 250) f = 250;
    return f;
}

bool fuse_weapon(i32 weapon) { return weapon == 4 || weapon == 36; }

bool pressed_on_release(i32 weapon) { return weapon == 6 || weapon == 39; }

}  // namespace

// Weapon selection keys: EAX = wanted weapon, EDX = wanted fuse time, EBX =
// wanted on/off setting (both only for weapons 4 and 36).  Presses the hot
// key (and the fuse and on/off keys) on one call in 16 while something is
// missing; EAX = 1 once the unit holds the weapon with its settings (EDX =
// 0 then), else 0.  Keeps EBX, ECX, ESI and EDI.
void mxls_425aa3() {
    const i32 weapon = (i32)R.EAX, wanted_toggle = (i32)R.EBX;
    R.EAX = 0;
    if ((i32)rd32(turn_ticks) < kHotKeysFrom) RET();
    const i32 fuse = fuse_on_grid((i32)R.EDX);
    const bool fuse_right = fuse == (i32)rd32(fuse_setting);
    const bool toggle_right = wanted_toggle == (i32)rd32(toggle_setting);
    if ((fuse_right && toggle_right) || !fuse_weapon(weapon)) {
        if (holds(weapon)) {
            wr32(key_repeat_counter, 0);
            R.EAX = 1;
            R.EDX = 0;
            RET();
        }
    }
    const u32 count = rd32(key_repeat_counter) + 1;
    wr32(key_repeat_counter, count);
    R.EDX = count;
    if ((count & 15) != 0) RET();
    if (const u32 key = hot_key(weapon)) press(key);
    if (fuse_weapon(weapon)) {
        if (!fuse_right) press(kKey1 - 1 + (u32)(fuse / kFuseStep));
        if (!toggle_right) press(wanted_toggle != 0 ? kKeyMinus : kKeyEquals);
    }
    RET();
}

// Aim and fire keys: EAX = wanted aim, EDX = wanted facing (negative left,
// else right), EBX = wanted fire strength, ECX = 0 (else nothing happens).
// Turns the unit, then moves the aim, then holds SPACE until the strength
// is reached; EAX = 1 on the tick the shot is released (for weapons 6 and
// 39, which fire on the press, on the press tick).  EBX = the strength
// aimed at.  Keeps EDX, ESI, EDI and EBP.
void mxls_4259c6() {
    if (R.ECX != 0) {
        R.EAX = 0;
        RET();
    }
    const i32 wanted_aim = (i32)R.EAX;
    const i32 weapon = (i32)rd32(chosen_weapon);
    i32 strength = (i32)R.EBX;
    if (pressed_on_release(weapon) || strength < 17) {
        strength = 17;
    } else if (strength > 150) {
        strength = 149;
    }
    R.EBX = (u32)strength;
    R.EAX = 0;
    const i32 facing = (i32)R.EDX < 0 ? -1 : 1;
    if ((i32)rd32(ai_record() + UnitRecord_facing) != facing) {
        press(facing < 0 ? kLeft : kRight);
        wr32(facing_wait, 3);
    }
    R.ECX = rd32(facing_wait) & 3;
    wr32(facing_wait, R.ECX);
    if (R.ECX != 0) {
        wr32(facing_wait, R.ECX - 1);
        RET();
    }
    const i32 aim = (i32)rd32(aim_angle);
    if (aim != wanted_aim) {
        press(wanted_aim > aim ? kUp : kDown);
        RET();
    }
    if ((i32)rd32(shot_strength) < strength) {
        press(kSpace);
        R.EAX = pressed_on_release(weapon) ? 1 : 0;
        RET();
    }
    R.EAX = 1;
    RET();
}

// Select, aim and fire the prepared shot: the chosen weapon with the planned
// flight time as its fuse and the shot-found flag as its on/off setting,
// then the fire delay, then the aim and fire keys.  EAX = 1 on the tick the
// shot is released.  Keeps every register but EAX.
void mxls_4270f4() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = rd32(chosen_weapon);
    R.EDX = rd32(flight_steps);
    R.EBX = rd32(shot_found);
    call(0x4270F4, mxls_425aa3);
    if (R.EAX != 0) {
        if (rd32(fire_delay) != 0) {
            wr32(fire_delay, rd32(fire_delay) - 1);
            R.EAX = 0;
        } else {
            R.EAX = rd32(planned_aim);
            R.EDX = rd32(shot_direction);
            R.EBX = rd32(planned_strength);
            R.ECX = 0;
            call(0x4270F4, mxls_4259c6);
            R.EAX = R.EAX != 0 ? 1 : 0;
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Targeted weapon: selects the chosen weapon, keeps its target point where
// the plan put it and the pointer still, and clicks the left button once
// the click delay has run out.  EAX = 1 on the tick of the click.  Keeps
// every register but EAX.
void mxls_428d93() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = rd32(chosen_weapon);
    R.EDX = 50;
    R.EBX = 1;
    call(0x428D93, mxls_425aa3);
    if (R.EAX != 0) {
        wr32(target_x, rd32(click_target_x) << 2);
        wr32(target_y, rd32(click_target_y) << 2);
        wr32(mouse_x, rd32(mouse_ref_x));
        wr32(mouse_y, rd32(mouse_ref_y));
        if (rd32(click_delay) != 0) {
            wr32(click_delay, rd32(click_delay) - 1);
            wr32(mouse_left, 0);
            R.EAX = 0;
        } else {
            wr32(mouse_left, 1);
            R.EAX = 1;
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
