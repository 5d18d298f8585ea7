// Box searches for a unit near a point, and the distance measure of the
// blast code.  The three searches share one box rule: a candidate lies
// inside when its position is within w/2 + 4095 of the centre across, and
// from h/2 + 511 above to h/2 + 4607 below the centre (1/512 pixel), the
// sizes being the full width and height the caller passes.  A search that
// settles on a unit leaves it in found_unit.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnits = 16;

// The box of one search: EAX = x, EDX = y, EBX = w, ECX = h as the caller
// gave them, with the offsets and limits derived once before the loop.
struct Box {
    u32 x, y, w, h;
    u32 offset_x, offset_y, limit_x, limit_y;
};

Box box_from_registers() {
    Box b;
    b.x = R.EAX;
    b.y = R.EDX;
    b.w = R.EBX;
    b.h = R.ECX;
    b.offset_x = (u32)(-4096 - (i32)b.w / 2);
    b.offset_y = (u32)(-512 - (i32)b.h / 2);
    b.limit_x = b.w + 8192;
    b.limit_y = b.h + 5120;
    return b;
}

i32 magnitude(u32 v) { return (i32)v < 0 ? -(i32)v : (i32)v; }

// The box test of a candidate at (px, py): returns 0 (outside across),
// 1 (inside across only) or 2 (inside).  EDX is left as the guest's
// comparisons leave it: `below_left` when the horizontal distance is not
// positive, the horizontal limit when it is below it, 0 once a comparison
// fell through to its magnitude test.
u32 box_test(const Box& b, u32 px, u32 py, u32 below_left) {
    const u32 v = px - b.offset_x - b.x;
    if ((i32)v < 1) {
        R.EDX = below_left;
        return 0;
    }
    if ((i32)v < (i32)b.limit_x) {
        R.EDX = b.limit_x;
    } else {
        R.EDX = 0;
        if (magnitude(v) >= (i32)b.w) return 0;
    }
    const u32 w = py - b.y - b.offset_y;
    if ((i32)w < 1) return 1;
    if ((i32)w < (i32)b.limit_y) return 2;
    R.EDX = 0;
    return magnitude(w) < (i32)b.h ? 2 : 1;
}

}  // namespace

// The unit a close-range weapon or a projectile hits: EAX = x, EDX = y,
// EBX = w, ECX = h (1/512 pixel, the box's centre and full size).  Units out
// of play, the current unit, moving units and units in any state but rest
// are passed over; the first other unit in the box is taken.  Returns 2 (a
// unit in found_unit) or 0 in EAX and ECX, EBX = 172 x the records looked
// at; keeps ESI, EDI and EBP.
void mxls_41d870() {
    const Box b = box_from_registers();
    u32 count = 0;
    u32 i = 0;
    while (i < kUnits) {
        poll_tick();
        const u32 unit = UnitRecord + UnitRecord_size * i;
        const u32 px = rd32(unit + UnitRecord_pos_x);
        i++;
        count = 0;
        if (px == 0) {
            R.EDX = 0;
            continue;
        }
        if (i - 1 == rd32(current_unit) || rd32(unit + UnitRecord_moving) != 0 ||
            rd32(unit + UnitRecord_state) != 0) {
            R.EDX = px;
            continue;
        }
        count = box_test(b, px, rd32(unit + UnitRecord_pos_y), b.y);
        if (count == 2) {
            wr32(found_unit, i - 1);
            break;
        }
        count = 0;
    }
    R.EBX = UnitRecord_size * i;
    R.EAX = R.ECX = count;
    RET();
}

// The unit near a bomb or a landscape object: as above, but only units out
// of play are passed over, and every unit found in the box is written to
// found_unit as it is found; while box_current_unit_only is set only the
// current unit ends the search.  Returns 2 or 0 in EAX and EBX, ECX = 172 x
// the records looked at; keeps ESI, EDI and EBP.
void mxls_41d987() {
    const Box b = box_from_registers();
    u32 count = 0;
    u32 i = 0;
    while (i < kUnits) {
        poll_tick();
        const u32 unit = UnitRecord + UnitRecord_size * i;
        const u32 px = rd32(unit + UnitRecord_pos_x);
        i++;
        count = 0;
        if (px == 0) {
            R.EDX = 0;
            continue;
        }
        count = box_test(b, px, rd32(unit + UnitRecord_pos_y), b.offset_y);
        if (count == 2) {
            wr32(found_unit, i - 1);
            if (rd32(box_current_unit_only) == 0 || i - 1 == rd32(current_unit)) break;
        }
        count = 0;
    }
    poll_tick();
    R.ECX = UnitRecord_size * i;
    R.EAX = R.EBX = count;
    RET();
}

// The walking object in the box counts as the current unit there: the same
// box rule against the walking object, found_unit = the current unit when
// it passes.  Returns 2 or 0 in EAX and EBX; ECX is kept, and ESI, EDI and
// EBP.
void mxls_41da8b() {
    const Box b = box_from_registers();
    R.EDX = b.offset_y;
    u32 result = 0;
    const u32 px = rd32(WalkingObject + WalkingObject_pos_x);
    if (px != 0) {
        const u32 saved_edx = R.EDX;
        result = box_test(b, px, rd32(WalkingObject + WalkingObject_pos_y), saved_edx);
        // Below the horizontal limit the guest keeps the vertical offset in
        // EDX; only a fall-through to a magnitude test clears it.
        if (R.EDX != 0) R.EDX = saved_edx;
        if (result == 2)
            wr32(found_unit, rd32(current_unit));
        else
            result = 0;
    }
    R.EAX = R.EBX = result;
    RET();
}

// Distance measure of the blasts: EAX = a, EDX = b.  Returns EAX = |a| when
// |a| > |b|, else |b|, and EDX = the sign (0 or FFFFFFFFh) of the value
// chosen, so a tie takes b.  Keeps every other register.
void mxls_41dc03() {
    const u32 a = R.EAX, b = R.EDX;
    const i32 ma = magnitude(a), mb = magnitude(b);
    if (ma > mb) {
        R.EAX = (u32)ma;
        R.EDX = (i32)a < 0 ? 0xFFFFFFFFu : 0;
    } else {
        R.EAX = (u32)mb;
        R.EDX = (i32)b < 0 ? 0xFFFFFFFFu : 0;
    }
    RET();
}
