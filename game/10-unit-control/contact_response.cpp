// The contact response: what touching the landscape does to one unit after
// its move.  In this order: the unit may push another unit, a rising unit
// bounces off the landscape above its head, a unit bounces off a wall beside
// it, a unit whose trace was blocked lands on its row (a unit in free motion
// cuts its shape into the ground and may crash), a jump ends, a unit in free
// motion comes to rest and ground friction slows a unit on the ground.  The
// probes read the landscape only: the head 8 rows above the feet, the sides
// 4 rows above the feet at 3 columns to the left and 4 to the right.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kFalling = 29;  // airborne and falling (set by the animation code)

using units::unit;
using units::field;
using units::set_field;

// The map byte of (x, y) by plain address arithmetic: every caller makes
// its own range checks first.
bool solid(i32 x, i32 y) { return rd8(LandscapeMap + (u32)y * kMapWidth + (u32)x) != kEmpty; }
bool column_in_map(i32 x) { return (u32)x < kMapWidth; }
i32 abs_i(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }

// A bump or thud: sample 3 + 0..2 with the unit's pan, from its team's bank.
void thud(u32 u) {
    R.EAX = u;
    call(0x40CA4C, mxls_408357);
    const u32 pan = R.EAX;
    const i32 r = draw(0x40CA4C, 0, 2);
    R.EAX = 3 + (u32)r;
    R.EDX = pan;
    R.EBX = 255;
    R.ECX = u;
    call(0x40CA4C, mxls_42b472);
}

// Back off a wall: 60 % of the speed the other way, back onto column x with
// the old fraction; a unit in free motion turns round.
void wall_bounce(u32 u, i32 x) {
    set_field(u, UnitRecord_vel_x, (i32)((u32)field(u, UnitRecord_vel_x) * (u32)-60) / 100);
    set_field(u, UnitRecord_pos_x, (i32)((u32)x * 512 + ((u32)field(u, UnitRecord_pos_x) & 511)));
    if (field(u, UnitRecord_moving) == 1) {
        const i32 facing = -field(u, UnitRecord_facing);
        set_field(u, UnitRecord_facing, facing);
        set_field(u, UnitRecord_aux_34, facing);  // previous facing
    }
}

void call_setter(GuestFn setter, u32 u) {
    R.EAX = u;
    call(0x40CA4C, setter);
}

}  // namespace

// Contact response: EAX = unit, EDX = trace result (1 = blocked), EBX =
// pixel x, ECX = pixel y (the last free pixel of the trace).  The obstacle
// mask is 0 on return.  Keeps ESI, EDI and EBP.
void mxls_40ca4c() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 u = R.EAX;
    const u32 hit = R.EDX;
    const i32 x = (i32)R.EBX, y = (i32)R.ECX;

    R.EAX = u;
    R.EDX = 0;
    call(0x40CA4C, mxls_40c78b);
    wr16(obstacle_mask, 0);
    bool wall_hit = false;

    // Ceiling.
    if (y >= 9 && column_in_map(x) && solid(x, y - 8) && field(u, UnitRecord_vel_y) < 0) {
        if (rd32(no_ceiling_bounce) == 0) set_field(u, UnitRecord_vel_y, -field(u, UnitRecord_vel_y));
        if (field(u, UnitRecord_vel_y) > 64) thud(u);
    }

    // Walls: the left one only while moving left; when it bounces, the right
    // one is not looked at.
    bool left_bounce = false;
    if (y >= 5 && column_in_map(x - 3) && solid(x - 3, y - 4) && field(u, UnitRecord_vel_x) < 0) {
        wall_hit = true;
        wall_bounce(u, x);
        left_bounce = true;
    }
    if (!left_bounce && y >= 5 && column_in_map(x + 4) && solid(x + 4, y - 4) && field(u, UnitRecord_vel_x) > 0) {
        wall_hit = true;
        wall_bounce(u, x);
    }

    // Landing.
    if (hit == 1) {
        wall_hit = true;
        if (field(u, UnitRecord_aux_3c) != 0 && field(u, UnitRecord_vel_y) > 1536) call_setter(mxls_40c9b8, u);
        if (field(u, UnitRecord_moving) == 1) {
            // The shape of the unit's frame is cut into the ground.
            const i32 draw_px = field(u, UnitRecord_draw_x) / 512;
            const i32 sdx = field(u, UnitRecord_sprite_dx);
            const i32 cx = field(u, UnitRecord_facing) <= 0 ? draw_px + sdx - 3 : draw_px - 13 - sdx;
            const i32 cy = field(u, UnitRecord_draw_y) / 512 - 12 + field(u, UnitRecord_sprite_dy);
            push32(960);
            push32(320);
            push32(16);
            push32(16);
            R.EAX = (u32)field(u, UnitRecord_shape_image);
            R.EDX = LandscapeMap;
            R.EBX = (u32)cx;
            R.ECX = (u32)cy;
            call(0x40CA4C, mxls_41f526);
            if (abs_i(field(u, UnitRecord_vel_x)) < 256 && field(u, UnitRecord_vel_y) > 1792) {
                call_setter(mxls_40ca06, u);  // crash: no thud, no ice
            } else {
                if (field(u, UnitRecord_vel_y) > 512) thud(u);
                if (rd32(slippery_landscape) != 0) set_field(u, UnitRecord_aux_44, 1);  // ice landing
            }
        }
        if (field(u, UnitRecord_state) == (i32)kFalling) call_setter(mxls_40c95e, u);
        set_field(u, UnitRecord_vel_y, 0);
        set_field(u, UnitRecord_pos_y, (i32)((u32)y * 512 + ((u32)field(u, UnitRecord_pos_y) & 511)));
    }

    // End of a jump.
    if (field(u, UnitRecord_aux_3c) != 0) {
        if (field(u, UnitRecord_vel_x) == 0 || field(u, UnitRecord_vel_y) == 0)
            wr32(foot_counter, rd32(foot_counter) + 1);
        if ((abs_i(field(u, UnitRecord_vel_x)) <= 895 && field(u, UnitRecord_vel_y) == 0) ||
            (i32)rd32(foot_counter) >= 5)
            call_setter(mxls_40c928, u);
    }

    // Rest of a unit in free motion, supported by the ground or a wall.
    if (field(u, UnitRecord_moving) == 1) {
        const bool supported = (column_in_map(x) && y > 0 && solid(x, y)) ||
                               (column_in_map(x) && y + 1 > 0 && solid(x, y + 1)) || wall_hit;
        if (supported && abs_i(field(u, UnitRecord_vel_x)) <= 101 && abs_i(field(u, UnitRecord_vel_y)) <= 101)
            call_setter(mxls_40c982, u);
    }

    // Ground friction.
    if (field(u, UnitRecord_vel_y) == 0)
        set_field(u, UnitRecord_vel_x,
                  (i32)((u32)field(u, UnitRecord_vel_x) * rd32(slide_factor)) / 256);

    R.EAX = u;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}
