// The swinging line: its shot attaches it to the landscape, and the current
// unit then hangs at its end and swings as a pendulum.  LEFT and RIGHT pump
// the swing, UP and DOWN shorten and lengthen the line, a swing into the
// landscape bounces back, SPACE lets go with the end's last movement.  The
// line state here is shared with the dropping line, which also uses the
// common finish (the unit left the world) and the clear of a turn start.
#include <cmath>

#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SPACE = KeySnapshot + 0x39;
constexpr u32 UP = KeySnapshot + 0x48;
constexpr u32 LEFT = KeySnapshot + 0x4B;
constexpr u32 RIGHT = KeySnapshot + 0x4D;
constexpr u32 DOWN = KeySnapshot + 0x50;

constexpr u32 STATE_SWINGING = 2;
constexpr u32 ATTACH_DELAY = 25;
constexpr i32 SHORTEST = 2048;   // 4 pixels
constexpr i32 LONGEST = 76800;   // 150 pixels
constexpr i32 LENGTH_STEP = 1024;
constexpr u32 TOP_ANGLE_SHORT = 0x17FE00;  // one table step short of straight above the anchor
constexpr u32 UNIT_STATE_SWINGING = 57;

i32 get(u32 address) { return (i32)rd32(address); }
void set(u32 address, i32 value) { wr32(address, (u32)value); }
i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }
// A 32-bit product, as the guest's IMUL keeps it.
bool down(u32 key) { return rd8(key) != 0; }

// The pixel test of the lines: only rows 1..399 and columns 0..959 are
// examined; everything else is free.  Units count by the obstacle mask as
// it is at the time of the test.
bool solid(i32 x, i32 y) {
    if (y <= 0 || y >= 400 || (u32)x > 959) return false;
    if (rd8(LandscapeMap + 960 * (u32)y + (u32)x) != 128) return true;
    return (rd16(UnitOccupancyMask + 960 * (u32)(y / 2) + ((u32)x & 0x3FE)) & rd16(obstacle_mask)) != 0;
}

i32 sine(u32 index) { return get(SwingSineTable + 4 * (index & 0xFFF)); }

void play(u32 ret, u32 sample, u32 pan_value) {
    R.EDX = pan_value;
    R.EAX = sample;
    R.EBX = 255;
    R.ECX = rd32(current_unit);
    call(ret, mxls_42b472);
}

}  // namespace

// Line step: EAX = x1, EDX = y1 toward EBX = x2, ECX = y2 (1/512 px); on
// the stack the address of the x step (pushed last) and of the y step,
// removed here.  One pixel along the major axis, the other in proportion.
// Keeps ESI, EDI and EBP.
void mxls_4226e5() {
    const i32 x1 = (i32)R.EAX, y1 = (i32)R.EDX, x2 = (i32)R.EBX, y2 = (i32)R.ECX;
    const i32 ddx = (i32)((u32)x2 - (u32)x1) / 512, ddy = (i32)((u32)y2 - (u32)y1) / 512;
    i32 step_x, step_y;
    if (abs32(ddy) < abs32(ddx)) {
        step_x = x1 < x2 ? 512 : -512;
        step_y = idiv_quot(wrap_mul(ddy, 512), abs32(ddx));
    } else {
        step_y = y1 < y2 ? 512 : -512;
        step_x = idiv_quot(wrap_mul(ddx, 512), ddy == 0 ? 1 : abs32(ddy));
    }
    wr32(stack_arg(0), (u32)step_x);
    wr32(stack_arg(1), (u32)step_y);
    R.EAX = (u32)step_x;
    R.EBX = (u32)step_y;
    RETN(8);
}

// Release: the unit flies off with the line end's last movement and a
// sixteenth more, and weapon 56 is selected again.  Keeps every register
// but EAX.
void mxls_422993() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 unit = units::unit(rd32(current_unit));
    const i32 ux = get(unit + UnitRecord_pos_x) / 512, uy = get(unit + UnitRecord_pos_y) / 512;
    set(swing_line_state, 0);
    const i32 vx = wrap_mul(get(line_end_x) - get(prev_end_x), 272) / 256;
    const i32 vy = wrap_mul(get(line_end_y) - get(prev_end_y), 272) / 256;
    set(unit + UnitRecord_vel_x, vx);
    set(unit + UnitRecord_vel_y, vy);
    if (!solid(ux, uy + 2)) set(unit + UnitRecord_pos_y, get(unit + UnitRecord_pos_y) + 1024);
    set(unit + UnitRecord_facing, vx > 0 ? 1 : -1);
    set(unit + UnitRecord_moving, 1);
    set(unit + UnitRecord_sprite_dx, 0);
    set(unit + UnitRecord_sprite_dy, 0);
    if (abs32(get(swing_speed)) > 8192) {
        R.EAX = rd32(current_unit);
        call(0x422993, mxls_408357);
        play(0x422993, 63, R.EAX);
    }
    set(anchor_y, 0);
    set(attach_x, 0);
    set(attach_y, 0);
    set(line_release, 1);
    set(tool_motion, 0);
    set(action_taken, 0);
    set(line_end_x, 0);
    set(line_end_y, 0);
    set(anchor_x, 0);
    call(0x422993, mxls_40a93d);
    if (get(swing_moved) != 0) call(0x422993, mxls_41b4d2);  // 250 ticks off the turn time
    set(swing_moved, 0);
    wr8(SPACE, 0);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Attach at the shot's hit point (anchor_x, anchor_y) with the line end at
// the firing point: measure the length, find the start angle, and let go at
// once when the line is shorter than 4 pixels.  Keeps every register but
// EAX; the x87 stack is as it was.
void mxls_4227ba() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    set(swing_speed, 0);
    set(swing_line_state, STATE_SWINGING);
    set(attach_x, get(anchor_x));
    set(attach_y, get(anchor_y));
    push32(line_step_y);
    push32(line_step_x);
    R.ECX = rd32(anchor_y);
    R.EBX = rd32(anchor_x);
    R.EDX = rd32(line_end_y);
    R.EAX = rd32(line_end_x);
    call(0x4227BA, mxls_4226e5);
    set(prev_end_x, get(line_end_x));
    set(prev_end_y, get(line_end_y));
    const i32 dx = (i32)(rd32(attach_x) - rd32(line_end_x)) / 512;
    const i32 dy = (i32)(rd32(attach_y) - rd32(line_end_y)) / 512;
    const i32 sum = (i32)((u32)dx * (u32)dx + (u32)dy * (u32)dy);
    fpush((double)sum);
    st(0) = std::sqrt(st(0));
    call(0x4227BA, mxls_43a3e2);
    rt_fist(line_length, 4, fpop());
    i32 length = get(line_length);
    if (length == 0) length = 1;
    const i32 q = idiv_quot(wrap_mul(dy, 2048), length);
    const i32 t = get(SwingAngleTable + (u32)(4 * (q + 2048)));
    const i32 a = dx >= 0 ? t + 2048 : 4096 - t;
    set(attach_delay, ATTACH_DELAY);
    set(swish_cooldown, 0);
    set(contact_ticks, 0);
    set(swing_angle, a * 512);
    set(prev_swing_angle, a * 512);
    set(line_length, length * 512);
    if (get(line_length) <= 2047) {
        const u32 unit = units::unit(rd32(current_unit));
        set(line_end_x, get(unit + UnitRecord_pos_x));
        set(prev_end_x, get(unit + UnitRecord_pos_x));
        set(line_end_y, get(unit + UnitRecord_pos_y));
        set(prev_end_y, get(unit + UnitRecord_pos_y));
        call(0x4227BA, mxls_422993);
    }
    if (rd32(swing_angle) == TOP_ANGLE_SHORT) set(swing_speed, get(swing_speed) - 32);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Key input: LEFT or RIGHT pumps the swing the way it moves (hard off the
// landscape), UP and DOWN change the length.  Leaves the obstacle mask at 0.
// Changes EAX only.
void mxls_422ba8() {
    wr16(obstacle_mask, 0);
    if ((down(LEFT) || down(RIGHT)) && get(contact_ticks) == 0) {
        i32 speed = get(swing_speed);
        const i32 d = speed > 0 ? 1 : -1;
        const bool against = solid(get(line_end_x) / 512, get(line_end_y) / 512);
        speed += (abs32(speed) <= 511 && against) ? 4096 * d : 32 * d;
        if (get(upgrade_mode) == 0) {
            const u32 a = rd32(swing_angle) & 0x1FFFFF;
            if ((a >= 0x100001 && a <= 0x17FFFF && speed > 0) || (a >= 0x180001 && speed < 0))
                speed = wrap_mul(speed, 232) / 256;
        }
        set(swing_speed, speed);
    }
    if (down(UP)) {
        i32 length = get(line_length) - LENGTH_STEP;
        if (length < SHORTEST + 1) length = SHORTEST;
        set(line_length, length);
    }
    if (down(DOWN)) {
        i32 length = get(line_length) + LENGTH_STEP;
        if (length > LONGEST) length = LONGEST;
        set(line_length, length);
    }
    R.EAX = 0;
    RET();
}

// Contact test: EAX = 1 when the line end's pixel or the pixel four rows
// above it is solid.  Keeps every other register.
void mxls_422e09() {
    const i32 ex = get(line_end_x) / 512, ey = get(line_end_y) / 512;
    R.EAX = (solid(ex, ey) || solid(ex, ey - 4)) ? 1 : 0;
    RET();
}

// Common finish: the unit left the world on a line.  Both lines end, the
// unit is taken out of play and takes no more input.  Keeps every register
// but EAX.
void mxls_422db2() {
    static constexpr u32 cleared[] = {anchor_y,   attach_x,   attach_y, tool_motion, action_taken,    line_end_x,
                                      line_end_y, anchor_x,   swing_moved, swing_line_state, drop_line_armed};
    for (u32 a : cleared) set(a, 0);
    R.EAX = rd32(current_unit);
    call(0x422DB2, mxls_40849f);
    set(turn_input, 0);
    RET();
}

// Clear at a turn start: both lines' ends and states.  Keeps every register.
void mxls_42295e() {
    static constexpr u32 cleared[] = {line_end_x, line_end_y, anchor_x,         anchor_y,
                                      attach_x,   attach_y,   swing_line_state, drop_line_armed};
    for (u32 a : cleared) set(a, 0);
    RET();
}

// Target-spot test: EAX = 1 when a pixel of the five-pixel diagonal ending
// one row above and two columns right of the target point is solid.  Keeps
// every other register.
void mxls_42262c() {
    const i32 px = get(target_x) / 4, py = get(target_y) / 4;
    R.EAX = 0;
    for (i32 k = 0; k < 5; k++) {
        poll_tick();
        if (solid(px - 2 + k, py - 5 + k)) {
            R.EAX = 1;
            break;
        }
    }
    RET();
}

// Per-tick update of the swinging line.  Keeps every register but EAX.
void mxls_423007() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (get(refire_delay) != 0) set(refire_delay, get(refire_delay) - 1);
    if (get(swing_line_state) == 0) {
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
        RET();
    }
    const i32 l0 = get(line_length);
    if (get(attach_delay) == 0) call(0x423007, mxls_422ba8);
    const i32 angle_index = get(swing_angle) / 512;
    const u32 s = (u32)angle_index & 0xFFF, c = ((u32)angle_index + 1024) & 0xFFF;
    const u32 unit = units::unit(rd32(current_unit));

    if (get(swing_line_state) == STATE_SWINGING) {
        if (get(contact_ticks) != 0) set(contact_ticks, get(contact_ticks) - 1);
        set(action_taken, 1);
        if (get(attach_delay) != 0) {
            set(attach_delay, get(attach_delay) - 1);
            if (get(attach_delay) == 0) call(0x423007, mxls_4097ab);
        }
        const i32 ax = get(anchor_x) / 512, ay = get(anchor_y) / 512;
        bool released = false;
        if (down(SPACE) && !solid(get(line_end_x) / 512, get(line_end_y) / 512) && get(attach_delay) == 0) {
            call(0x423007, mxls_422993);
            released = true;
        } else if (!solid(ax, ay - 1) && !solid(ax, ay) && !solid(ax, ay + 1) && get(attach_delay) == 0) {
            call(0x423007, mxls_422993);
            released = true;
        }
        if (!released) {
            // Position of the line end at the pendulum's angle.
            set(swing_moved, 1);
            set(prev_end_x, get(line_end_x));
            set(prev_end_y, get(line_end_y));
            const i32 p = get(line_length) / 512;
            set(line_end_x, get(anchor_x) + wrap_mul(wrap_mul(sine(c), 512) / 65536, p));
            set(line_end_y, get(anchor_y) + wrap_mul(wrap_mul(sine(s), 512) / 65536, p));
            set(unit + UnitRecord_vel_x, 1);
            set(unit + UnitRecord_vel_y, 1);
            set(unit + UnitRecord_pos_x, get(line_end_x));
            set(unit + UnitRecord_draw_x, get(line_end_x));
            set(unit + UnitRecord_pos_y, get(line_end_y));
            set(unit + UnitRecord_draw_y, get(line_end_y));
            set(tool_motion, 1);

            // A swing into the landscape bounces back.
            wr16(obstacle_mask, 0);
            call(0x423007, mxls_422e09);
            if (R.EAX != 0) {
                set(swing_angle, get(prev_swing_angle));
                set(swing_speed, (down(LEFT) || down(RIGHT)) ? -get(swing_speed) : -get(swing_speed) / 2);
                set(line_length, l0);
                set(contact_ticks, 1);
                if (down(SPACE)) {
                    call(0x423007, mxls_422993);
                    released = true;
                }
            }
        }
        if (!released) {
            // Gravity and the angle step.
            wr16(obstacle_mask, 0xFFFF);
            const i32 g = (wrap_mul(wrap_mul(sine(c), get(gravity)), 512) / 65536) / 128;
            set(swing_speed, get(swing_speed) + g);
            set(prev_swing_angle, get(swing_angle));
            i32 d = get(line_length) / 2048;
            if (d < 4) d = 4;
            if (d > 50) d = 50;
            set(swing_angle, get(swing_angle) + idiv_quot(wrap_mul(get(swing_speed), 25), d));

            // The swing over the top and the swish at the bottom.
            if (abs32(get(swing_speed)) > 512) {
                R.EAX = 0;
                R.EDX = 3;
                call(0x423007, mxls_418021);
                const i32 r = (i32)R.EAX;
                const i32 n = (get(swing_angle) / 512) & 0xFFF, o = (get(prev_swing_angle) / 512) & 0xFFF;
                u32 sample = 0;
                if (n >= 2048 || r != 0 || get(swish_cooldown) != 0) {
                    if (n >= 2049 && o >= 2049 && ((n >= 3073 && o < 3072) || (n < 3072 && o >= 3073))) sample = 63;
                } else if (o <= 2047 && ((n >= 1025 && o < 1024) || (n < 1024 && o >= 1025))) {
                    set(swish_cooldown, 25);
                    sample = 62;
                }
                if (sample != 0) {
                    R.EAX = rd32(line_end_x);
                    call(0x423007, mxls_4083b9);
                    play(0x423007, sample, R.EAX);
                }
            }

            // Damping and the swinging frame.
            const i32 k = abs32(get(swing_speed)) / 256 < 8 ? abs32(get(swing_speed)) / 256 : 8;
            set(swing_speed, wrap_mul(get(swing_speed), get(SwingDampingTable + 4 * (u32)k)) / 65536);
            u32 sector = (rd32(swing_angle) >> 17) & 15;
            set(unit + UnitRecord_sprite_dx, -4);
            if (get(unit + UnitRecord_facing) > 0) {
                set(unit + UnitRecord_sprite_dx, -3);
                sector = (7 - sector) & 15;
            }
            set(unit + UnitRecord_state_counter, 14400 + 16 * (i32)sector);
            set(unit + UnitRecord_state, UNIT_STATE_SWINGING);
            set(unit + UnitRecord_sprite_dy, 6);
        }
    }

    // Leaving the world ends the line and the unit.
    if (rd32(unit + UnitRecord_pos_x) > 0x78000 || get(unit + UnitRecord_pos_y) >= 0x2FC01)
        call(0x423007, mxls_422db2);
    if (get(swish_cooldown) != 0) set(swish_cooldown, get(swish_cooldown) - 1);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
