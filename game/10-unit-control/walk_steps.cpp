// The start of a movement of the current unit: the walk request asked once a
// tick while Left or Right is held, the check for another unit standing in
// the way of the walker, and the take-off of a jump.  They only set facing,
// speeds and the pending walk step (and lift or snap the unit by a few
// pixels); the unit motion moves the unit.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr i32 kRefused = -131072;     // surface-walk results at or below refuse the step
constexpr u32 kStopped = 0xFFFDFFFF;  // -131073: no head room, or a unit in the way
constexpr u32 kClimb = 0xFFFF0000;    // -65536: climbing onto a unit
constexpr i32 kWalkStep = 176;        // 1/512 px a tick
constexpr i32 kTakeOffTimer = 66;

using units::unit;
using units::field;
using units::set_field;

// The point test for unit u at (x, y): 1 when blocked (changes EDX).
u32 point_test(u32 caller, u32 u, i32 x, i32 y) {
    R.EAX = u;
    R.EDX = (u32)x;
    R.EBX = (u32)y;
    call(caller, mxls_41a374);
    return R.EAX;
}

}  // namespace

// Jump take-off: EAX = unit.  Every tick of the count-down marks the unit
// active; at 66 the unit is lifted 4 px when there is room 4 and 8 px above
// its feet, gets the speeds (facing x 486, -1023) (an unset facing jumps
// left) and sample 32 or 33.  Keeps every register but EAX.
void mxls_40b1ae() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 u = R.EAX;
    wr32(unit_active, 1);
    if (field(u, UnitRecord_aux_3c) == kTakeOffTimer) {
        const i32 x = field(u, UnitRecord_pos_x) / 512, y = field(u, UnitRecord_pos_y) / 512;
        if (point_test(0x40B1AE, u, x, y - 4) == 0 && point_test(0x40B1AE, u, x, y - 8) == 0)
            set_field(u, UnitRecord_pos_y, field(u, UnitRecord_pos_y) - 2048);
        if (field(u, UnitRecord_facing) == 0) set_field(u, UnitRecord_facing, -1);
        const i32 facing = field(u, UnitRecord_facing);
        set_field(u, UnitRecord_aux_34, facing);  // previous facing
        set_field(u, UnitRecord_vel_x, facing * 486);
        set_field(u, UnitRecord_vel_y, -1023);
        set_field(u, UnitRecord_aux_40, 1);  // jumping
        R.EAX = u;
        call(0x40B1AE, mxls_408357);
        const u32 pan = R.EAX;
        const i32 r = draw(0x40B1AE, 0, 1);
        R.EAX = 32 + (u32)r;
        R.EDX = pan;
        R.EBX = 255;
        R.ECX = u;
        call(0x40B1AE, mxls_42b472);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Unit in the way: EAX = the surface-walk result of the step, EDX = the
// current unit.  Looks for another unit in the cell of the feet, the cell 4
// px ahead and the cell 4 px ahead and 8 px up.  The walker climbs onto a
// unit facing its way (or one with no facing, when walking left) while the
// landscape 3 px up and 4 px ahead is open; otherwise a unit whose feet are
// not lower stops it.  A walker standing in another unit with room 8 px up
// is lifted 4 px.  EAX = the result, unchanged or replaced; EDX changed.
void mxls_40b2bb() {
    push32(R.EBX);
    push32(R.ECX);
    u32 r = R.EAX;
    const u32 u = R.EDX;
    const i32 x = field(u, UnitRecord_pos_x) / 512, y = field(u, UnitRecord_pos_y) / 512;
    const i32 facing = field(u, UnitRecord_facing);
    const i32 dir = facing > 0 ? 1 : -1;
    const u16 own_out = (u16)(0xFFFFu & ~(1u << (u & 31)));
    wr16(obstacle_mask, own_out);
    const u32 w0 = UnitOccupancyMask + (u32)(y / 2) * 960 + (u32)(x / 2) * 2;
    const u32 w1 = w0 + (u32)(4 * dir);
    const u32 w2 = UnitOccupancyMask + (u32)((y - 8) / 2) * 960 + (u32)(x / 2) * 2 + (u32)(4 * dir);
    const u16 hits = (u16)(own_out & (mask_word_at(w0) | mask_word_at(w1) | mask_word_at(w2)));
    if (hits != 0) {
        u32 n = 0;
        while (((hits >> n) & 1) == 0) n++;
        wr16(obstacle_mask, 0);
        bool climb = false;
        const i32 other_facing = field(n, UnitRecord_facing);
        if (other_facing == facing || (other_facing == 0 && dir == -1)) {
            const i32 ax = x + 4 * facing;
            climb = y - 3 <= 0 || (u32)ax >= kMapWidth || map_byte((u32)ax, (u32)(y - 3)) == kEmpty;
        }
        if (climb) {
            set_field(u, UnitRecord_pos_y, y * 512);
            r = kClimb;
        } else if (!(field(n, UnitRecord_pos_y) / 512 > y)) {
            r = kStopped;
        }
        wr16(obstacle_mask, own_out);
        if (point_test(0x40B2BB, u, x, y) == 1 && (i32)r >= -131071 && point_test(0x40B2BB, u, x, y - 8) == 0) {
            set_field(u, UnitRecord_pos_y, y * 512 - 2048);
            set_field(u, UnitRecord_vel_y, 0);
        }
    }
    R.EAX = r;
    R.EDX = u;
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Walk request: EAX = unit, EDX = direction (-1 left, +1 right).  While the
// unit takes input (or weapon 11 or 51 is held, or the retreat time runs)
// the surface walk 4 px ahead decides, with the unit-in-the-way check for
// the current unit.  A change of direction turns the unit and pauses the
// walk for that call and three more; otherwise the walk step is set.  A
// refused step in the direction faced changes nothing but the drawn
// position, which is set to the position.  EDX = the result used.
void mxls_40b566() {
    push32(R.EBX);
    push32(R.ECX);
    R.ESP -= 8;  // cells for the end point of the surface walk, not read
    const u32 u = R.EAX;
    const i32 d = (i32)R.EDX;
    const u32 weapon = (u32)field(u, UnitRecord_weapon);
    if (rd32(turn_input) == 0 && weapon != 11 && weapon != 51 && rd32(retreat_ticks) == 0) {
        R.ESP += 8;
        R.ECX = pop32();
        R.EBX = pop32();
        RET();
    }
    wr32(unit_active, 1);
    const i32 x = field(u, UnitRecord_pos_x) / 512, y = field(u, UnitRecord_pos_y) / 512;
    push32((u32)d);
    push32(R.ESP + 8);  // end y
    R.EAX = u;
    R.EDX = (u32)x;
    R.EBX = (u32)y;
    R.ECX = R.ESP + 4 + 4;  // end x
    call(0x40B566, mxls_41a346);
    i32 r = (i32)R.EAX;
    if (u == rd32(current_unit)) {
        R.EAX = (u32)r;
        R.EDX = u;
        call(0x40B566, mxls_40b2bb);
        r = (i32)R.EAX;
    }
    const i32 facing = field(u, UnitRecord_facing);
    if (!(r <= kRefused && d == facing)) {
        set_field(u, UnitRecord_aux_34, facing);  // previous facing
        if (d != facing) wr32(walk_turn_pause, 4);
        if (rd32(walk_turn_pause) != 0) {
            wr32(walk_turn_pause, rd32(walk_turn_pause) - 1);
            set_field(u, UnitRecord_state_counter, 0);
        } else {
            set_field(u, UnitRecord_push_x, d * kWalkStep);
        }
        set_field(u, UnitRecord_anim_rate, 1);  // walking
        set_field(u, UnitRecord_facing, d);
    }
    if (r <= kRefused) {
        set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
        set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
    }
    R.EDX = (u32)r;
    R.ESP += 8;
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
