// Bitmap placement: a shape from the sprite sheet's shape area follows the
// pointer; the left button cycles eight frames (frames 0-3 one copy of
// shapes 0-3, frames 4-7 a pair of copies), SPACE stamps it into the
// landscape where no ground and no unit lies under a solid shape pixel.  A
// placement uses one round and ends the unit's action for the turn.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SPACE = KeySnapshot + 0x39;
constexpr u32 SHAPE_AREA = SpriteSheet + 736 * 320;
constexpr u32 SHEET_ROW = 320;
constexpr u32 MAP_ROW = 960;
constexpr u32 FIRST_DOUBLE_FRAME = 4;
constexpr i32 RANGE_SQUARED = 40000;  // 200 pixels

i32 get(u32 address) { return (i32)rd32(address); }
void set(u32 address, i32 value) { wr32(address, (u32)value); }
u32 shape(u32 index) { return PlacementShape + PlacementShape_size * index; }
i32 field(u32 index, u32 offset) { return get(shape(index) + offset); }

// The current team's count for the selected slot is not 0 (-1 is unlimited).
bool rounds_left() { return get(TeamInventory + 88 * rd32(current_team) + 4 * rd32(selected_slot)) != 0; }

// Sample 30 twice at the current unit: the spot is refused.
void refuse(u32 ret) {
    for (int i = 0; i < 2; i++) {
        R.EAX = rd32(current_unit);
        call(ret, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = 30;
        R.EBX = 255;
        R.ECX = rd32(current_unit);
        call(ret, mxls_42b472);
    }
}

// Sample 53 at world pixel x: the shape is placed.
void placed_sound(u32 ret, i32 x) {
    R.EAX = (u32)x * 512;
    call(ret, mxls_4083b9);
    R.EDX = R.EAX;
    R.EAX = 53;
    R.EBX = 255;
    R.ECX = rd32(current_unit);
    call(ret, mxls_42b472);
}

// Footprint test of shape `index` with its top-left corner at (x, y).
bool blocked(u32 ret, u32 index, i32 x, i32 y) {
    push32((u32)y);
    R.ECX = (u32)x;
    R.EBX = (u32)(field(index, PlacementShape_sheet_x) + field(index, PlacementShape_sheet_y) * (i32)SHEET_ROW);
    R.EDX = (u32)field(index, PlacementShape_height);
    R.EAX = (u32)field(index, PlacementShape_width);
    call(ret, mxls_42131b);
    return R.EAX != 0;
}

// Clipped stamp of shape `index` with its top-left corner at (x, y).
void stamp(u32 ret, u32 index, i32 x, i32 y) {
    push32((u32)y);
    push32((u32)x);
    push32(LandscapeMap);
    push32((u32)field(index, PlacementShape_height));
    R.ECX = (u32)field(index, PlacementShape_width);
    R.EBX = (u32)field(index, PlacementShape_sheet_y);
    R.EDX = (u32)field(index, PlacementShape_sheet_x);
    R.EAX = SHAPE_AREA;
    call(ret, mxls_42148f);
}

}  // namespace

// Footprint test: EAX = width, EDX = height, EBX = sheet offset of the shape
// in the shape area, ECX = map x, stack: map y (removed here).  EAX = ECX =
// 1 when a solid shape pixel lies on ground or on any unit (or, with the
// range limit on, the corner is more than 200 pixels from the current
// unit), else 0.  Pixels beyond the map's sides, on row 0 or from row 400 on
// are not tested.  Sets the obstacle mask to FFFFh.  Keeps ESI, EDI, EBP.
void mxls_42131b() {
    const i32 w = (i32)R.EAX, h = (i32)R.EDX, x0 = (i32)R.ECX, y0 = (i32)stack_arg(0);
    const u32 offset = R.EBX;
    u32 result = 0;
    if (get(placement_reach_test) != 0) {
        const u32 unit = UnitRecord + UnitRecord_size * rd32(current_unit);
        const i32 dx = get(unit + UnitRecord_pos_x) / 512 - x0, dy = get(unit + UnitRecord_pos_y) / 512 - y0;
        if ((i32)((u32)dx * (u32)dx + (u32)dy * (u32)dy) > RANGE_SQUARED) result = 1;
    }
    if (result == 0) {
        wr16(obstacle_mask, 0xFFFF);
        for (i32 r = 0; r < h && result == 0; r++) {
            poll_tick();
            for (i32 c = 0; c < w; c++) {
                if (rd8(SHAPE_AREA + offset + (u32)r * SHEET_ROW + (u32)c) == 128) continue;
                const i32 x = x0 + c, y = y0 + r;
                if (y < 1 || y >= 400 || x < 0 || x > 959) continue;
                if (rd8(LandscapeMap + (u32)y * MAP_ROW + (u32)x) != 128 ||
                    rd16(UnitOccupancyMask + (u32)(y / 2) * 960 + (u32)(x / 2) * 2) != 0) {
                    result = 1;
                    break;
                }
            }
        }
    }
    R.EAX = R.ECX = result;
    RETN(4);
}

// Clipped stamp: EAX = source base, EDX = source x, EBX = source y, ECX =
// width; stack: height, destination base, destination x, destination y
// (removed here).  The rectangle is clipped to the 960 x 400 map and copied
// into its empty pixels only.  Keeps ESI, EDI, EBP.
void mxls_42148f() {
    const u32 source = R.EAX, destination = stack_arg(1);
    i32 sx = (i32)R.EDX, sy = (i32)R.EBX, w = (i32)R.ECX, h = (i32)stack_arg(0);
    i32 x = (i32)stack_arg(2), y = (i32)stack_arg(3);
    if (x < -w || x > 960 + w || y < -h || y > 400 + h) RETN(16);
    if (x < 0) {
        w += x;
        sx -= x;
        x = 0;
    }
    if (x + w > 960) w = 960 - x;
    if (y < 0) {
        h += y;
        sy -= y;
        y = 0;
    }
    if (y + h > 400) h = 400 - y;
    if (w <= 0 || h <= 0) RETN(16);
    push32(0);  // not mirrored
    push32(0);
    push32(MAP_ROW);
    push32(SHEET_ROW);
    push32((u32)y);
    push32((u32)x);
    push32(destination);
    push32((u32)h);
    R.ECX = (u32)w;
    R.EBX = (u32)sy;
    R.EDX = (u32)sx;
    R.EAX = source;
    call(0x42148F, mxls_41808b);
    RETN(16);
}

// Single placement of shape EAX at the pointer (EBX, ECX) pixels; EDX =
// sheet offset.  Keeps ESI, EDI and EBP.
void mxls_421533() {
    const u32 index = R.EAX;
    const i32 tx = (i32)R.EBX + field(index, PlacementShape_single_dx);
    const i32 ty = (i32)R.ECX + field(index, PlacementShape_single_dy);
    if (blocked(0x421533, index, tx, ty)) {
        if (get(placement_key_latch) == 0) refuse(0x421533);
        RET();
    }
    placed_sound(0x421533, tx);
    set(action_taken, 1);
    set(weapon_not_saved, 1);
    set(target_active, 0);
    set(turn_input, 0);
    set(placement_mode, 0);
    set(settle_ticks, 50);
    stamp(0x421533, index, tx, ty);
    call(0x421533, mxls_409661);
    RET();
}

// Double placement: the shape at the pointer (EBX, ECX) plus its double
// offset, and a second copy a pair offset further; both must be free on the
// map as it was.  EAX = shape, EDX = sheet offset.  Keeps ESI, EDI and EBP.
void mxls_421677() {
    const u32 index = R.EAX;
    const i32 ax = (i32)R.EBX + field(index, PlacementShape_double_dx);
    const i32 ay = (i32)R.ECX + field(index, PlacementShape_double_dy);
    const i32 bx = ax + field(index, PlacementShape_pair_dx), by = ay + field(index, PlacementShape_pair_dy);
    const bool a_blocked = blocked(0x421677, index, ax, ay);
    const bool b_blocked = blocked(0x421677, index, bx, by);
    if (a_blocked || b_blocked) {
        if (get(placement_key_latch) == 0) refuse(0x421677);
        RET();
    }
    placed_sound(0x421677, bx);
    set(settle_ticks, 50);
    set(target_active, 0);
    set(turn_input, 0);
    set(placement_mode, 0);
    set(action_taken, 1);
    set(weapon_not_saved, 1);
    stamp(0x421677, index, ax, ay);
    stamp(0x421677, index, bx, by);
    call(0x421677, mxls_409661);
    RET();
}

// Placement update: a click advances the frame once, SPACE places.  Keeps
// every register but EAX.
void mxls_42182d() {
    if (get(placement_mode) == 0 || !rounds_left()) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const i32 button = get(mouse_left);
    if (button != 0 && button != get(mouse_left_prev) && get(rotate_click_latch) == 0) {
        set(placement_frame, (get(placement_frame) + 1) % 8);
        set(rotate_click_latch, 1);
    }
    if (button == 0) set(rotate_click_latch, 0);
    const u32 frame = rd32(placement_frame);
    const u32 index = frame % 4;
    if (rd8(SPACE) != 0) {
        R.EDX = (u32)(field(index, PlacementShape_sheet_x) + field(index, PlacementShape_sheet_y) * (i32)SHEET_ROW);
        R.ECX = (u32)(get(target_y) / 4);
        R.EBX = (u32)(get(target_x) / 4);
        R.EAX = index;
        call(0x42182D, frame < FIRST_DOUBLE_FRAME ? mxls_421533 : mxls_421677);
        set(placement_key_latch, 1);
    } else {
        set(placement_key_latch, 0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Preview: the shape (or the pair) where a placement would put it.  Keeps
// every register but EAX.
void mxls_421958() {
    if (get(placement_mode) == 0 || !rounds_left()) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 frame = rd32(placement_frame);
    const u32 index = frame % 4;
    const bool pair = frame >= FIRST_DOUBLE_FRAME;
    const i32 qx = get(target_x) / 4 + field(index, pair ? PlacementShape_double_dx : PlacementShape_single_dx);
    const i32 qy = get(target_y) / 4 + field(index, pair ? PlacementShape_double_dy : PlacementShape_single_dy);
    const u32 image = SHAPE_AREA + (u32)(field(index, PlacementShape_sheet_y) * (i32)SHEET_ROW +
                                         field(index, PlacementShape_sheet_x));
    push32((u32)field(index, PlacementShape_height));
    R.ECX = (u32)field(index, PlacementShape_width);
    R.EBX = (u32)qy;
    R.EDX = (u32)qx;
    R.EAX = image;
    call(0x421958, mxls_408076);
    if (pair) {
        push32((u32)field(index, PlacementShape_height));
        R.ECX = (u32)field(index, PlacementShape_width);
        R.EBX = (u32)(qy + field(index, PlacementShape_pair_dy));
        R.EDX = (u32)(qx + field(index, PlacementShape_pair_dx));
        R.EAX = image;
        call(0x421958, mxls_408076);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
