// Camera framing and the cursor step, two steps of every playing tick.
//
// Positions of units and objects are in 1/512 pixel; scroll targets and the
// target point in quarter pixels.  The mouse movement of a pass is the
// position read minus the centre the pointer was put back to.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 UNITS = 16;
constexpr u32 BOMB_SIZE = 40;
constexpr u32 BOMBS = 24;
constexpr u32 SMALL_SIZE = 28;
constexpr u32 SMALLS = 10;
constexpr u32 CAMERA_HOLD = 100;  // ticks the framing waits after the mouse moved
constexpr i32 UNIT_FALLING = 10;  // unit state that always counts as moving
constexpr u32 BOMB_COUNTER_START = 7;

i32 abs32(u32 v) { return (i32)v < 0 ? -(i32)v : (i32)v; }

// The box around everything moving: ESI min x, EDI max x, EBX min y, EBP
// max y, in 1/512 pixel.
void include(u32 x, u32 y) {
    if ((i32)x < (i32)R.ESI) R.ESI = x;
    if ((i32)x > (i32)R.EDI) R.EDI = x;
    if ((i32)y < (i32)R.EBX) R.EBX = y;
    if ((i32)y > (i32)R.EBP) R.EBP = y;
}

bool unit_moving(u32 u) {
    return rd32(u + UnitRecord_vel_x) != 0 || abs32(rd32(u + UnitRecord_vel_y)) > 256 ||
           rd32(u + UnitRecord_moving) != 0 || (i32)rd32(u + UnitRecord_state) == UNIT_FALLING;
}

}  // namespace

// Camera framing: once the mouse has rested for the hold and the option is
// on, the scroll target frames the middle of everything that moves: 160
// pixels from the view's left edge, 104 below its top.  Keeps every
// register but EAX.
void mxls_4057b1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd32(menu_active) == 0 && rd32(round_intro_ticks) == 0) {
        if (abs32((rd32(mouse_ref_x) - rd32(mouse_x)) * 8) > 64)
            wr32(follow_hold_ticks, CAMERA_HOLD);
        else if (abs32((rd32(mouse_ref_y) - rd32(mouse_y)) * 8) > 64)
            wr32(follow_hold_ticks, CAMERA_HOLD);
        if (rd32(follow_hold_ticks) != 0) wr32(follow_hold_ticks, rd32(follow_hold_ticks) - 1);

        if (rd32(auto_camera) != 0 && rd32(follow_hold_ticks) == 0) {
            R.ESI = 0x78000;  // 960 pixels
            R.EDI = 0;
            R.EBX = 0x32000;  // 400 pixels
            R.EBP = 0;
            R.EDX = UnitRecord;
            for (R.ECX = 0; R.ECX < UNITS; R.ECX++, R.EDX += UNIT_SIZE) {
                poll_tick();
                if (rd32(R.EDX + UnitRecord_pos_x) != 0 && unit_moving(R.EDX))
                    include(rd32(R.EDX + UnitRecord_pos_x), rd32(R.EDX + UnitRecord_pos_y));
            }
            if (rd32(WalkingObject + WalkingObject_pos_x) != 0)
                include(rd32(WalkingObject + WalkingObject_pos_x), rd32(WalkingObject + WalkingObject_pos_y));
            R.EDX = ProximityBombRecord;
            for (R.ECX = 0; R.ECX < BOMBS; R.ECX++, R.EDX += BOMB_SIZE) {
                poll_tick();
                if (rd32(R.EDX + ProximityBombRecord_pos_x) == 0) continue;
                if (abs32(rd32(R.EDX + ProximityBombRecord_vel_x)) > 511 ||
                    abs32(rd32(R.EDX + ProximityBombRecord_vel_y)) > 511) {
                    if (rd32(R.EDX + ProximityBombRecord_counter) == 0)
                        wr32(R.EDX + ProximityBombRecord_counter, BOMB_COUNTER_START);
                    include(rd32(R.EDX + ProximityBombRecord_pos_x), rd32(R.EDX + ProximityBombRecord_pos_y));
                } else if ((i32)rd32(R.EDX + ProximityBombRecord_counter) > 0) {
                    include(rd32(R.EDX + ProximityBombRecord_pos_x), rd32(R.EDX + ProximityBombRecord_pos_y));
                }
            }
            R.EDX = SmallProjectile;
            for (R.ECX = 0; R.ECX < SMALLS; R.ECX++, R.EDX += SMALL_SIZE) {
                poll_tick();
                if (rd32(R.EDX + SmallProjectile_pos_x) != 0 &&
                    (abs32(rd32(R.EDX + SmallProjectile_vel_x)) > 255 ||
                     abs32(rd32(R.EDX + SmallProjectile_vel_y)) >= 256))
                    include(rd32(R.EDX + SmallProjectile_pos_x), rd32(R.EDX + SmallProjectile_pos_y));
            }
            if ((i32)R.ESI <= (i32)R.EDI && (i32)R.EBX <= (i32)R.EBP) {
                R.EAX = (u32)(((i32)(R.ESI + R.EDI) / 2 / 512) * 4 - 640);
                wr32(scroll_target_x, R.EAX);
                R.EAX = (u32)(((i32)(R.EBX + R.EBP) / 2 / 512) * 4 - 416);
                wr32(scroll_target_y, R.EAX);
            }
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Cursor step: the mouse movement moves the weapon-panel pointer one to one
// and the target point four quarter pixels a unit, clamped to the world; in
// placement mode the view scrolls so that the point stays 32 pixels inside
// it.  Keeps every register but EAX.
void mxls_40561e() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd32(panel_pointer_on) != 0) {
        wr32(panel_pointer_x, rd32(panel_pointer_x) + rd32(mouse_x) - rd32(mouse_ref_x));
        wr32(panel_pointer_y, rd32(panel_pointer_y) + rd32(mouse_y) - rd32(mouse_ref_y));
    }
    if (rd32(target_active) != 0 && rd32(action_taken) == 0) {
        R.EBX = rd32(target_x) + (rd32(mouse_x) - rd32(mouse_ref_x)) * 4;
        R.ECX = rd32(target_y) + (rd32(mouse_y) - rd32(mouse_ref_y)) * 4;
        if ((i32)R.EBX < 0) R.EBX = 0;
        if ((i32)R.EBX > 3796) R.EBX = 3796;  // 949 pixels
        if ((i32)R.ECX < 32) R.ECX = 32;
        if ((i32)R.ECX > 1536) R.ECX = 1536;
        wr32(target_x, R.EBX);
        wr32(target_y, R.ECX);
        if (rd32(placement_mode) != 0) {
            if ((i32)R.ECX <= 167) {
                R.ECX = 168;
                wr32(target_y, R.ECX);
            }
            R.EAX = R.EBX - rd32(scroll_target_x);
            if ((i32)R.EAX >= 1153) {
                wr32(scroll_target_x, R.EBX - 1152);
                R.EAX = 1152;
            }
            if ((i32)R.EAX <= 127) wr32(scroll_target_x, R.EBX - 128);
            R.EAX = R.ECX - rd32(scroll_target_y);
            if ((i32)R.EAX >= 545) {
                wr32(scroll_target_y, R.ECX - 544);
                R.EAX = 544;
            }
            if ((i32)R.EAX < 128) wr32(scroll_target_y, R.ECX - 128);
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
