// The walking fused object: one 44-byte record.  A unit sets it down one
// pixel in front of itself (behind when the front is solid); it walks the
// surface one pixel a tick, climbs steps of up to three pixels, hops over
// walls and gaps, turns at walls, and explodes when its 500-tick fuse runs
// out or SPACE is pressed again.  Holding SPACE keeps launching it again.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 W = WalkingObject;
constexpr u32 SHEET_RIGHT = SpriteSheet + 756 * 320 + 112;
constexpr u32 SHEET_LEFT = MirroredSpriteSheet + 756 * 320 + 112;
constexpr u32 SPACE = KeySnapshot + 0x39;

constexpr i32 FUSE = 500;
constexpr i32 HOP_SPEED_X = 593;
constexpr i32 HOP_SPEED_Y = -1280;
constexpr u32 AIRBORNE = 10;

// Locals of the launch: the destination cells the trace rewrites and the
// blocked pixel it reports.
constexpr u32 LOCAL_X = 4;
constexpr u32 LOCAL_Y = 8;
constexpr u32 LOCAL_HIT_X = 12;
constexpr u32 LOCAL_HIT_Y = 16;
constexpr u32 LOCALS = 16;

// The terrain probes: only pixels in columns 0..959 and rows 1..399 are
// examined; every other pixel is free (rows from 400 on lie below the map
// and its occupancy mask).
bool solid(i32 x, i32 y) {
    if (x < 0 || x > 959 || y < 1 || y >= 400) return false;
    if (rd8(LandscapeMap + 960 * (u32)y + (u32)x) != 128) return true;
    return (rd16(UnitOccupancyMask + 960 * (u32)(y / 2) + ((u32)x & 0x3FE)) & rd16(obstacle_mask)) != 0;
}

i32 field(u32 offset) { return (i32)rd32(W + offset); }
void set_field(u32 offset, i32 v) { wr32(W + offset, (u32)v); }

// Front test of the launch: the trace from (x, y) toward (x + f, y) through
// the locals; true when it meets a solid pixel.
bool front_blocked(i32 x, i32 y, i32 f) {
    set_local32(LOCAL_X, (u32)(x + f));
    set_local32(LOCAL_Y, (u32)y);
    push32(R.EBP - LOCAL_HIT_Y);
    push32(R.EBP - LOCAL_HIT_X);
    R.ECX = (u32)y;
    R.EBX = (u32)x;
    R.EDX = R.EBP - LOCAL_Y;
    R.EAX = R.EBP - LOCAL_X;
    call(0x4239DA, mxls_41b02a);
    return R.EAX != 0;
}

}  // namespace

// Launch in front of the current unit, behind it when the front is solid,
// not at all when both are.  Leaves the obstacle mask at 0 (only the
// landscape counts for the launch).  Keeps every register but EAX.
void mxls_4239da() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    enter(LOCALS);
    wr16(obstacle_mask, 0);
    const u32 unit = UnitRecord + UnitRecord_size * rd32(current_unit);
    const i32 ux = (i32)rd32(unit + UnitRecord_pos_x) / 512;
    const i32 uy = (i32)rd32(unit + UnitRecord_pos_y) / 512;
    i32 f = (i32)rd32(unit + UnitRecord_facing);
    bool blocked = front_blocked(ux, uy - 6, f);
    if (blocked) {
        f = -f;
        blocked = front_blocked(ux, uy - 6, f);
    }
    if (!blocked) {
        set_field(WalkingObject_pos_x, (i32)(local32(LOCAL_X) * 512));
        set_field(WalkingObject_pos_y, uy * 512);
        set_field(WalkingObject_vel_x, 0);
        set_field(WalkingObject_vel_y, 0);
        set_field(WalkingObject_anim_counter, 0);
        set_field(WalkingObject_airborne, 0);
        set_field(WalkingObject_fuse, FUSE);
        set_field(WalkingObject_prev_x, field(WalkingObject_pos_x));
        set_field(WalkingObject_prev_y, field(WalkingObject_pos_y));
        set_field(WalkingObject_facing, f);
        wr32(W + WalkingObject_frame_image, f <= 0 ? SHEET_LEFT : SHEET_RIGHT);
        wr32(walker_turn_delay, 0);
        wr32(walker_hop_sound_delay, 12);
    }
    leave();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Hop and landing rules: EAX = column x, EDX = row y, EBX = probe distance d
// (30 x facing), ECX = the vertical speed after this tick's gravity.  Sets
// the obstacle mask to every unit but the current one and leaves it so.
// Keeps ESI, EDI and EBP.
void mxls_423b27() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, d = (i32)R.EBX, v = (i32)R.ECX;
    wr16(obstacle_mask, (u16)(0xFFFF ^ (1u << (rd32(current_unit) & 31))));
    if (y <= 0) RET();
    bool hop = false;
    if (solid(x, y + 1) && !solid(x, y - 15)) {
        if (solid(x + d, y - 4) || solid(x + d / 2, y - 4)) hop = true;
    }
    if (!hop && !solid(x, y + 8) && field(WalkingObject_airborne) == 0) hop = true;
    if (!hop) {
        if (solid(x, y + 1) && v > 0) {
            set_field(WalkingObject_pos_y, y * 512);
            set_field(WalkingObject_vel_y, 0);
            set_field(WalkingObject_vel_x, 0);
            set_field(WalkingObject_airborne, 0);
        }
        RET();
    }
    set_field(WalkingObject_vel_x, d >= 0 ? HOP_SPEED_X : -HOP_SPEED_X);
    set_field(WalkingObject_vel_y, HOP_SPEED_Y);
    set_field(WalkingObject_airborne, AIRBORNE);
    if (rd32(walker_hop_sound_delay) == 0) {
        R.EAX = (u32)x * 512;
        call(0x423B27, mxls_4083b9);
        R.EDX = R.EAX;
        R.EAX = 17;
        R.EBX = 255;
        R.ECX = rd32(current_unit);
        call(0x423B27, mxls_42b472);
        wr32(walker_hop_sound_delay, 50);
    }
    RET();
}

// Surface walk: EAX = column x, EDX = row y.  Ceiling bounce, then one
// walking step (turning at walls, following the ground) or, in a hop, the
// wall bounce.  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_423f4e() {
    const i32 x = (i32)R.EAX;
    i32 y = (i32)R.EDX;
    if (solid(x, y - 4)) {
        i32 vy = field(WalkingObject_vel_y);
        if (vy < 0) {
            vy = -vy;
            if (vy >= 513) vy = 2 * vy / 3;
            set_field(WalkingObject_vel_y, vy);
        }
        const i32 p = field(WalkingObject_prev_y) / 512;
        y = solid(x, p + 2) ? p : p + 2;
        set_field(WalkingObject_pos_y, y * 512);
        set_field(WalkingObject_prev_y, y * 512);
    }
    const i32 facing = field(WalkingObject_facing);
    if (field(WalkingObject_airborne) == 0) {
        set_field(WalkingObject_anim_counter, (field(WalkingObject_anim_counter) + 4) % 48);
        set_field(WalkingObject_pos_x, field(WalkingObject_pos_x) + facing * 512);
        if (solid(x, y - 3) || solid(x + facing, y - 3)) {
            if (rd32(walker_turn_delay) == 0) {
                wr32(walker_turn_delay, 4);
                set_field(WalkingObject_facing, -facing);
            }
            set_field(WalkingObject_pos_x, field(WalkingObject_prev_x));
            set_field(WalkingObject_pos_y, field(WalkingObject_prev_y));
            y = field(WalkingObject_prev_y) / 512;
        }
        if (solid(x, y)) {
            while (y >= 1 && solid(x, y)) {
                poll_tick();
                y--;
            }
        } else if (!solid(x, y + 1)) {
            y++;
        }
        set_field(WalkingObject_pos_y, y * 512);
    } else {
        set_field(WalkingObject_anim_counter, field(WalkingObject_vel_y) < 0 ? 16 : 32);
        if (solid(x, y - 4) || solid(x + facing, y - 4)) {
            if (rd32(walker_turn_delay) == 0) {
                wr32(walker_turn_delay, 4);
                i32 vx = -field(WalkingObject_vel_x);
                if (vx >= 257 || vx <= -257) vx /= 2;
                set_field(WalkingObject_vel_x, vx);
            }
            set_field(WalkingObject_pos_x, field(WalkingObject_prev_x));
        }
    }
    if (rd32(walker_turn_delay) != 0) wr32(walker_turn_delay, rd32(walker_turn_delay) - 1);
    R.EDX = (u32)y;
    RET();
}

// Update once per tick: fuse, motion, terrain rules, re-launch on SPACE,
// detonation and leaving the world.  Keeps every register but EAX.
void mxls_4245ae() {
    if (field(WalkingObject_pos_x) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const i32 facing = field(WalkingObject_facing);
    wr32(settle_ticks, 50);
    set_field(WalkingObject_fuse, field(WalkingObject_fuse) - 1);
    if (rd32(walker_hop_sound_delay) != 0) wr32(walker_hop_sound_delay, rd32(walker_hop_sound_delay) - 1);

    set_field(WalkingObject_prev_x, field(WalkingObject_pos_x));
    set_field(WalkingObject_prev_y, field(WalkingObject_pos_y));
    set_field(WalkingObject_pos_x, field(WalkingObject_pos_x) + field(WalkingObject_vel_x));
    set_field(WalkingObject_pos_y, field(WalkingObject_pos_y) + field(WalkingObject_vel_y));
    set_field(WalkingObject_vel_y, field(WalkingObject_vel_y) + (i32)rd32(gravity));
    const i32 px = field(WalkingObject_pos_x) / 512, py = field(WalkingObject_pos_y) / 512;

    R.ECX = (u32)field(WalkingObject_vel_y);
    R.EBX = (u32)(30 * field(WalkingObject_facing));
    R.EDX = (u32)py;
    R.EAX = (u32)px;
    call(0x4245AE, mxls_423b27);
    R.EDX = (u32)py;
    R.EAX = (u32)px;
    call(0x4245AE, mxls_423f4e);

    if (rd8(SPACE) != 0 && field(WalkingObject_fuse) >= 497) {
        call(0x4245AE, mxls_4239da);
        const i32 n = (i32)rd32(walker_relaunch_count);
        wr32(walker_relaunch_count, (u32)(n + 4));
        if (n >= 97 && n <= 287) set_field(WalkingObject_anim_counter, n + 1824);
    }
    wr32(W + WalkingObject_frame_image,
         (facing <= 0 ? SHEET_LEFT : SHEET_RIGHT) + 16 * (u32)(field(WalkingObject_anim_counter) / 16));

    if (field(WalkingObject_fuse) == 0 || (rd8(SPACE) != 0 && field(WalkingObject_fuse) <= 484)) {
        const u32 unit = rd32(current_unit);
        const u32 power = rd32(UnitRecord + UnitRecord_size * unit + UnitRecord_weapon_power);
        const bool doubled = rd32(TeamBonusFlags + 12 * (unit / 4) + 8) != 0;
        push32(0);
        R.ECX = doubled ? 2 * power : power;
        R.EBX = doubled ? 150 : 75;
        R.EDX = (u32)field(WalkingObject_pos_y) - 12288;
        R.EAX = (u32)field(WalkingObject_pos_x) - 6144;
        call(0x4245AE, mxls_41b335);  // explosion start
        set_field(WalkingObject_pos_x, 0);
    }

    if (px < 0 || px > 960 || py > 386) {
        set_field(WalkingObject_pos_x, 0);
        if (py > 386) {
            R.EDX = 128;
            R.EAX = (u32)px * 512;
            call(0x4245AE, mxls_419e61);  // splash
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Queue the object's frame, 16 x 6, its foot at column 8, row 5.  Keeps
// every register but EAX.
void mxls_424879() {
    if (field(WalkingObject_pos_x) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(6);
    R.ECX = 16;
    R.EBX = (u32)(field(WalkingObject_pos_y) / 512 - 5);
    R.EDX = (u32)(field(WalkingObject_pos_x) / 512 - 8);
    R.EAX = rd32(W + WalkingObject_frame_image);
    call(0x424879, mxls_408076);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
