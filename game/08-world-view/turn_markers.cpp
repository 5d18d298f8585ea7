// Turn markers: the bouncing marker over the current unit, the aiming
// crosshair (which also stores the aim vector the launchers use), the
// target marker that keeps the camera on the target pointer, the dot on a
// chosen target point, and the short effect animation of a close-range
// strike or a kind-34 projectile.  The draw functions only append to the
// sprite draw list.  None takes arguments; all keep every register but EAX.
#include "game/mxls.h"

namespace {

constexpr u32 MARKER_PICTURE = 0x51C820;         // 16 x 16
constexpr u32 TARGET_PICTURE_ALT = 0x51D970;     // 16 x 14, weapon 22
constexpr u32 CROSSHAIR_PICTURE = 0x50A230;      // 6 x 6
constexpr u32 CHOSEN_TARGET_PICTURE = 0x50A238;  // 6 x 6
constexpr i32 MARKER_PARKED = -40959;            // below this the marker neither moves nor shows

u32 current_unit() { return mxls::UnitRecord + 172 * rd32(mxls::current_unit); }
i32 unit_field(u32 offset) { return (i32)rd32(current_unit() + offset); }

// Appends a sprite with the registers of the draw-list append; keeps EBX,
// ECX and EDX for the caller as every function here does.
void append_sprite(u32 ret, u32 picture, i32 x, i32 y, u32 width, u32 height) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(height);
    R.EAX = picture;
    R.EDX = (u32)x;
    R.EBX = (u32)y;
    R.ECX = width;
    call(ret, mxls_408076);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

// Weapons that aim with the crosshair (56 only while its line is ready).
bool aims_with_crosshair(i32 weapon) {
    switch (weapon) {
    case 0: case 4: case 6: case 11: case 16: case 31: case 36: case 39: case 43: case 47: case 54: case 67:
        return true;
    case 56:
        return rd32(mxls::swing_line_state) == 1;
    default:
        return false;
    }
}

}  // namespace

// Starts the bouncing marker at once, 32 pixels above the current unit.
void mxls_400fe9() {
    const u32 unit = current_unit();
    wr32(unit + mxls::UnitRecord_marker_rise, 0);
    wr32(unit + mxls::UnitRecord_aux_34, 0);
    R.EAX = rd32(unit + mxls::UnitRecord_pos_y) - 0x4000;
    wr32(mxls::marker_y, R.EAX);
    wr32(mxls::marker_speed, 1);
    wr32(mxls::marker_hidden, 0);
    RET();
}

// Bouncing marker motion, once per logic tick: falls under gravity and
// bounces on the unit's reference point; once the unit has acted (or during
// the round intro) it rises away faster every tick.
void mxls_40103b() {
    if (rd32(mxls::marker_hidden) != 0) RET();
    i32 y = (i32)rd32(mxls::marker_y);
    if (y < MARKER_PARKED) RET();
    const u32 unit = current_unit();
    i32 speed = (i32)rd32(mxls::marker_speed);
    if (rd32(unit + mxls::UnitRecord_marker_rise) != 0 || rd32(mxls::round_intro_ticks) != 0)
        speed -= 85;
    const i32 gravity = (i32)rd32(mxls::gravity);
    y += speed;
    speed += gravity;
    const i32 unit_y = (i32)rd32(unit + mxls::UnitRecord_pos_y);
    if (y > unit_y) {
        speed = -(24 * gravity);
        y = unit_y;
    }
    wr32(mxls::marker_y, (u32)y);
    wr32(mxls::marker_speed, (u32)speed);
    R.EAX = (u32)speed;
    RET();
}

// Queues the bouncing marker, 38 pixels above its reference point.
void mxls_4010f9() {
    if (rd32(mxls::marker_hidden) != 0 || unit_field(mxls::UnitRecord_pos_x) == 0) RET();
    append_sprite(0x4010f9, MARKER_PICTURE, unit_field(mxls::UnitRecord_pos_x) / 512 - 8,
                  (i32)rd32(mxls::marker_y) / 512 - 38, 16, 16);
    RET();
}

// Keeps the camera on the target pointer and queues the target marker.
void mxls_41b6be() {
    if (rd32(mxls::target_active) == 0 || rd32(mxls::weapon_panel_open) != 0 ||
        rd32(mxls::action_taken) != 0)
        RET();
    const i32 tx = (i32)rd32(mxls::target_x), ty = (i32)rd32(mxls::target_y);
    wr32(mxls::scroll_target_x, (u32)(tx - 640));
    wr32(mxls::scroll_target_y, (u32)(ty - 308));
    wr32(mxls::follow_mode, 0);
    const u32 picture = rd32(mxls::target_sprite_alt) ? TARGET_PICTURE_ALT : mxls::target_marker_image;
    append_sprite(0x41b6be, picture, tx / 4, ty / 4, 16, 14);
    RET();
}

// Stores the aim vector (30 pixels in the aim direction) and queues the
// crosshair at its end, while the current unit stands ready to aim a
// weapon that uses it.  Clears the walk-key flag in every case.
void mxls_41b76b() {
    const u32 unit = current_unit();
    const i32 weapon = (i32)rd32(unit + mxls::UnitRecord_weapon);
    const i32 vel_y = (i32)rd32(unit + mxls::UnitRecord_vel_y);
    if (rd32(mxls::turn_hold) == 0 && rd32(mxls::turn_input) != 0 &&
        rd32(mxls::walk_keys_held) == 0 && rd32(mxls::crosshair_hidden) == 0 &&
        rd32(unit + mxls::UnitRecord_aux_3c) == 0 && rd32(mxls::tunnel_state) == 0 &&
        rd32(unit + mxls::UnitRecord_vel_x) == 0 && vel_y <= 255 && vel_y >= -255 &&
        rd32(unit + mxls::UnitRecord_state) == 0 && aims_with_crosshair(weapon)) {
        const i32 facing = (i32)rd32(unit + mxls::UnitRecord_facing);
        const i32 direction = facing == 0 ? -1 : facing;
        const u32 mask = weapon == 16 ? 0xE0 : 0xFF;
        const u32 angle = rd32(mxls::aim_angle);
        const i32 aim_y = (i32)(rd32(mxls::SineTable256 + 4 * (angle & mask)) * 30) / 65536;
        const i32 aim_x = (i32)(rd32(mxls::SineTable256 + 4 * ((angle + 64) & mask)) * 30) / 65536 * direction;
        wr32(mxls::aim_y, (u32)aim_y);
        wr32(mxls::aim_dx, (u32)aim_x);
        const i32 pos_x = (i32)rd32(unit + mxls::UnitRecord_pos_x) / 512;
        const i32 base_x = facing > 0 ? pos_x + 4 : pos_x - 4;
        const i32 base_y = (i32)rd32(unit + mxls::UnitRecord_pos_y) / 512;
        append_sprite(0x41b76b, CROSSHAIR_PICTURE, base_x + aim_x - 3, base_y - 6 - aim_y, 6, 6);
    }
    wr32(mxls::walk_keys_held, 0);
    RET();
}

// Queues the dot on the chosen target point.
void mxls_41b991() {
    if (rd32(mxls::chosen_target_set) == 0 || rd32(mxls::marked_x) == 0) RET();
    append_sprite(0x41b991, CHOSEN_TARGET_PICTURE, (i32)rd32(mxls::marked_x),
                  (i32)rd32(mxls::chosen_target_y), 6, 6);
    RET();
}

// Effect animation, once per logic tick: the turn flow waits while it
// plays; its end (after 32 ticks) ends the turn's input.
void mxls_41b9c7() {
    i32 counter = (i32)rd32(mxls::effect_counter);
    if (counter == 0) RET();
    wr32(mxls::settle_ticks, 50);
    counter += 2;
    if (counter >= 65) {
        counter = 0;
        wr32(mxls::turn_input, 0);
    }
    wr32(mxls::effect_counter, (u32)counter);
    R.EAX = (u32)counter;
    RET();
}

// Queues the effect's current frame (frames 16 pixels apart in the sheet).
void mxls_41ba01() {
    const i32 counter = (i32)rd32(mxls::effect_counter);
    if (counter == 0) RET();
    append_sprite(0x41ba01, rd32(mxls::effect_sheet) + 16 * (u32)(counter / 16),
                  (i32)rd32(mxls::effect_x) / 512, (i32)rd32(mxls::effect_y) / 512, 16, 5);
    RET();
}
