// The dropping line: with weapon 63 armed, a unit at rest over more than 40
// free pixels lowers itself on a line fixed 2 pixels below where it stood.
// The line pays out like a falling body up to a length set by the room
// found, bounces in length with a fading swing, and carries the unit as a
// pendulum; LEFT and RIGHT pump, UP and DOWN climb and descend near the full
// length, SPACE lets go.  It shares the swinging line's state and tables.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SPACE = KeySnapshot + 0x39;
constexpr u32 UP = KeySnapshot + 0x48;
constexpr u32 LEFT = KeySnapshot + 0x4B;
constexpr u32 RIGHT = KeySnapshot + 0x4D;
constexpr u32 DOWN = KeySnapshot + 0x50;

constexpr i32 LOWEST_COUNTED_ROW = 365;
constexpr i32 LEAST_ROOM = 40;
constexpr i32 PHASE_STARTED = 2;
constexpr i32 PHASE_HANGING = 3;
constexpr i32 UNIT_STATE_ATTACHING = 64;
constexpr i32 UNIT_STATE_HANGING = 66;
constexpr i32 FIRST_HANGING_FRAME = 884;
constexpr u32 HANGING_SPRITE_DX = WeaponAnimTable + 66 * 24 + 0x0C;
constexpr i32 CLIMB_REACH = 2560;  // UP and DOWN act within 5 pixels of the full length

i32 get(u32 address) { return (i32)rd32(address); }
void set(u32 address, i32 value) { wr32(address, (u32)value); }
i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }
bool down(u32 key) { return rd8(key) != 0; }
i32 sine(u32 index) { return get(SwingSineTable + 4 * (index & 0xFFF)); }

// A pixel is examined only in rows 1..399 and columns 0..959; it is solid
// when it holds ground or, with `units`, when an obstacle unit covers it.
bool solid(i32 x, i32 y, bool units) {
    if (y <= 0 || y >= 400 || (u32)x > 959) return false;
    if (rd8(LandscapeMap + 960 * (u32)y + (u32)x) != 128) return true;
    return units && (rd16(UnitOccupancyMask + 960 * (u32)(y / 2) + 2 * ((u32)x / 2)) & rd16(obstacle_mask)) != 0;
}

// Is the line end in the landscape (units never count)?
bool end_in_landscape() { return solid(get(line_end_x) / 512, get(line_end_y) / 512, false); }

}  // namespace

// Start: EAX = the free pixels the room check found (more than 40).  The
// line hangs from 2 pixels below the unit and pays out to the room less 24
// pixels, at most 126.  One round of the slot and 250 ticks of the turn
// time go.  Keeps every register but EAX.
void mxls_4248c4() {
    const i32 n = (i32)R.EAX;
    const u32 unit = units::unit(rd32(current_unit));
    const i32 facing = get(unit + UnitRecord_facing);
    set(anchor_x, get(unit + UnitRecord_pos_x));
    set(drop_anchor_shift, 3 * facing);
    set(anchor_y, get(unit + UnitRecord_pos_y) + 1024);
    set(line_end_x, get(anchor_x));
    set(prev_end_x, get(anchor_x));
    set(attach_x, get(anchor_x));
    set(line_end_y, get(anchor_y));
    set(prev_end_y, get(anchor_y));
    set(attach_y, get(anchor_y));
    set(swing_speed, 0);
    set(swing_angle, facing > 0 ? 0x40000 : 0xC0000);
    // A contact in the first update puts back this line's own start angle.
    set(prev_swing_angle, get(swing_angle));
    set(line_length, 1024);
    set(drop_max_length, ((n < 150 ? n : 150) - 24) * 512);
    set(unit + UnitRecord_state, UNIT_STATE_ATTACHING);
    set(drop_bounce_divisor, 256);
    set(drop_growth_step, 0);
    set(drop_growth_done, 0);
    set(unit + UnitRecord_state_counter, 0);
    set(shot_strength, 17);
    set(turn_hold, 1);
    set(start_delay, 0);
    set(action_taken, 1);
    set(tool_motion, 1);
    const i32 left = get(turn_time_left) - 250;
    set(turn_time_left, left < 0 ? 0 : left);
    set(drop_line_armed, PHASE_STARTED);
    call(0x4248C4, mxls_4097ab);
    RET();
}

// Room check below the current unit at rest: the free pixels from its own
// row down to the first blocked one (rows below 365 not counted); more than
// 40 start the line.  EAX = 0 at a blocked pixel, 1 past row 365 (or what
// the start leaves).  Keeps every register but EAX.
void mxls_424a2f() {
    const u32 unit = units::unit(rd32(current_unit));
    if (get(unit + 0x3C) != 0 || get(unit + UnitRecord_moving) != 0) RET();
    const i32 x = get(unit + UnitRecord_pos_x) / 512;
    i32 y = get(unit + UnitRecord_pos_y) / 512;
    i32 count = 0;
    for (;;) {
        poll_tick();
        if (solid(x, y, true)) {
            R.EAX = 0;
            break;
        }
        if (y > LOWEST_COUNTED_ROW) {
            R.EAX = 1;
            break;
        }
        y++;
        count++;
    }
    if (count > LEAST_ROOM) {
        R.EAX = (u32)count;
        call(0x424A2F, mxls_4248c4);
    }
    RET();
}

// Key input while hanging: LEFT or RIGHT pumps the swing the way it moves
// (hard off the landscape), UP and DOWN climb and descend near the full
// length.  Leaves the obstacle mask at 0.  Changes EAX only.
void mxls_424b2e() {
    wr16(obstacle_mask, 0);
    if (down(LEFT) || down(RIGHT)) {
        i32 speed = get(swing_speed);
        const i32 d = speed > 0 ? 1 : -1;
        const bool against = solid(get(line_end_x) / 512, get(line_end_y) / 512, true);
        speed += (abs32(speed) <= 511 && against) ? 2048 * d : 16 * d;
        if (get(upgrade_mode) == 0) {
            const u32 a = rd32(swing_angle) & 0x1FFFFF;
            if ((a >= 0x100001 && a <= 0x17FFFF && speed > 0) || (a >= 0x180001 && speed < 0))
                speed = wrap_mul(speed, 232) / 256;
        }
        set(swing_speed, speed);
    }
    if (down(UP) && get(line_length) > get(drop_max_length) - CLIMB_REACH) set(line_length, get(line_length) - 512);
    if (down(DOWN) && get(line_length) < get(drop_max_length) + CLIMB_REACH) set(line_length, get(line_length) + 512);
    R.EAX = 0;
    RET();
}

// Release: the unit keeps its place and flies off with the end's last
// movement and a sixteenth more; the tool is armed again.  Changes EAX only.
void mxls_424d25() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 unit = units::unit(rd32(current_unit));
    set(drop_line_armed, 0);
    const i32 vx = wrap_mul(get(line_end_x) - get(prev_end_x), 272) / 256;
    set(unit + UnitRecord_vel_x, vx);
    set(unit + UnitRecord_vel_y, wrap_mul(get(line_end_y) - get(prev_end_y), 272) / 256);
    set(unit + UnitRecord_facing, vx > 0 ? 1 : -1);
    set(unit + UnitRecord_moving, 1);
    set(unit + UnitRecord_sprite_dx, 0);
    set(unit + UnitRecord_sprite_dy, 0);
    static constexpr u32 cleared[] = {anchor_y, attach_x,     attach_y,   turn_hold,  start_delay,
                                      tool_motion, action_taken, line_end_x, line_end_y, anchor_x};
    for (u32 a : cleared) set(a, 0);
    set(shot_strength, 16);
    set(line_release, 1);
    call(0x424D25, mxls_40a919);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Hanging frame: one of frames 884 to 891 by the eighth of the lower half
// turn the line points to, mirrored for a unit facing left.  Changes EAX
// only.
void mxls_424e5c() {
    const u32 unit = units::unit(rd32(current_unit));
    const u32 a = rd32(swing_angle) & 0x1FFFFF;
    i32 k = 0;
    if (a <= 0x180000) k = (a / 0x20000) < 7 ? (i32)(a / 0x20000) : 7;
    if (get(unit + UnitRecord_facing) < 0) k = 7 - k;
    set(unit + UnitRecord_state, UNIT_STATE_HANGING);
    set(unit + UnitRecord_state_counter, (FIRST_HANGING_FRAME + k) * 16);
    set(HANGING_SPRITE_DX, k < 4 ? 0 : -12);
    set(unit + UnitRecord_sprite_dy, 10);
    R.EAX = 0;
    RET();
}

// Per-tick update while the line is started or hanging.  Keeps every
// register but EAX.
void mxls_424f12() {
    if (get(drop_line_armed) < PHASE_STARTED) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 unit = units::unit(rd32(current_unit));
    const i32 l0 = get(line_length);
    if (get(replay_playing) == 0) call(0x424F12, mxls_424b2e);
    wr16(obstacle_mask, 0);

    bool finished = false;  // the tick ends without the leave-world test
    bool released = false;
    // Pay-out, like a falling body; an end in the ground lets go where it was.
    if (get(drop_growth_done) == 0 && get(line_length) < get(drop_max_length)) {
        if (end_in_landscape()) {
            call(0x424F12, mxls_424d25);
            set(unit + UnitRecord_vel_x, 0);
            set(unit + UnitRecord_vel_y, 0);
            set(unit + UnitRecord_pos_x, get(prev_end_x));
            set(unit + UnitRecord_pos_y, get(prev_end_y));
            finished = true;
        } else {
            set(line_length, get(line_length) + get(drop_growth_step));
            set(drop_growth_step, get(drop_growth_step) + get(gravity));
            if (get(line_length) >= get(drop_max_length)) {
                set(line_length, get(drop_max_length));
                set(drop_growth_done, 1);
            }
        }
    }
    if (!finished) {
        const i32 angle_index = get(swing_angle) / 512;
        const u32 s = (u32)angle_index & 0xFFF, c = ((u32)angle_index + 1024) & 0xFFF;
        set(action_taken, 1);
        if (down(SPACE) && !end_in_landscape()) {
            call(0x424F12, mxls_424d25);
            released = true;
        }
        if (!released) {
            // The fading bounce in length.
            i32 q = get(line_length) / 4;
            if (q == 0) q = 512;
            const i32 bounce = wrap_mul(wrap_mul(q, sine(rd32(drop_bounce_phase) / 512)) / 65536, 256);
            const i32 w = idiv_quot(bounce, get(drop_bounce_divisor));
            set(drop_bounce_phase, (get(drop_bounce_phase) + 0x7000) & 0x1FFFFF);
            if (get(drop_bounce_divisor) <= 2047) set(drop_bounce_divisor, get(drop_bounce_divisor) + 2);

            set(prev_end_x, get(line_end_x));
            set(prev_end_y, get(line_end_y));
            const i32 p = (get(line_length) + w) / 512;
            set(line_end_x, get(anchor_x) + wrap_mul(wrap_mul(sine(c), 512) / 65536, p));
            set(line_end_y, get(anchor_y) + wrap_mul(wrap_mul(sine(s), 512) / 65536, p));

            // A swing into the landscape bounces back; the end stays.
            wr16(obstacle_mask, 0);
            if (end_in_landscape()) {
                set(swing_angle, get(prev_swing_angle));
                set(swing_speed, (down(LEFT) || down(RIGHT)) ? -get(swing_speed) : -get(swing_speed) / 2);
                set(line_length, l0);
                set(line_end_x, get(prev_end_x));
                set(line_end_y, get(prev_end_y));
                if (down(SPACE)) {
                    call(0x424F12, mxls_424d25);
                    released = true;
                }
            }
        }
        if (!released) {
            wr16(obstacle_mask, 0xFFFF);
            set(unit + UnitRecord_pos_x, get(line_end_x));
            set(unit + UnitRecord_draw_x, get(line_end_x));
            set(unit + UnitRecord_pos_y, get(line_end_y));
            set(unit + UnitRecord_draw_y, get(line_end_y));
            const i32 g = (wrap_mul(wrap_mul(sine(c), get(gravity)), 512) / 65536) / 128;
            set(swing_speed, get(swing_speed) + g);
            set(tool_motion, 1);
            set(prev_swing_angle, get(swing_angle));
            i32 d = get(line_length) / 2048;
            if (d < 4) d = 4;
            if (d > 50) d = 50;
            set(swing_angle, get(swing_angle) + idiv_quot(wrap_mul(get(swing_speed), 25), d));
            const i32 k = abs32(get(swing_speed)) / 256 < 8 ? abs32(get(swing_speed)) / 256 : 8;
            set(swing_speed, wrap_mul(get(swing_speed), get(SwingDampingTable + 4 * (u32)k)) / 65536);
            if (get(drop_line_armed) == PHASE_HANGING) call(0x424F12, mxls_424e5c);
        }
        // Leaving the world ends the line and the unit.
        if (rd32(unit + UnitRecord_pos_x) > 0x78000 || get(unit + UnitRecord_pos_y) > 0x2FC00)
            call(0x424F12, mxls_422db2);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
