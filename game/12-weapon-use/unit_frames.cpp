// The frames of units that are not playing an action: the idle animation of
// the held weapon (its range of frames in the weapon animation table, with
// the drawn position and the slope in front refreshed at each cycle start),
// the walk and fall cycles, and the aim postures of the few weapons that
// show the aim.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 SLOPE_DOWNHILL = 5;   // frame offset of the downhill frames
constexpr i32 SLOPE_UPHILL = 10;    // frame offset of the uphill frames

u32 anim_record(i32 n) { return WeaponAnimTable + WeaponAnimTable_size * (u32)n; }

}  // namespace

// Idle weapon animation: EAX = unit.  Advances the held weapon's animation
// by anim_rate x its step, keeps it inside the weapon's frames, refreshes
// the drawn position and the slope ahead at a cycle start (and the slope
// while the unit has turned about), and sets the sprite offsets.  Returns
// the frame in EAX and EDX; keeps EBX, ECX, ESI, EDI and EBP.
void mxls_40f2dd() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    enter(8);  // the slope walk's end point: x at EBP-4, y at EBP-8
    R.ESI = R.EAX;
    R.EDI = anim_record(field(R.ESI, UnitRecord_weapon));
    const i32 first = (i32)rd32(R.EDI + WeaponAnimTable_first_frame) * 16;
    i32 counter = field(R.ESI, UnitRecord_state_counter) +
                  field(R.ESI, UnitRecord_anim_rate) * (i32)rd32(R.EDI + WeaponAnimTable_frame_step);
    if (counter < first) counter = first;
    if (counter >= (i32)rd32(R.EDI + WeaponAnimTable_end_frame) * 16) counter = first;
    set_field(R.ESI, UnitRecord_state_counter, counter);
    const bool cycle_start = counter == first;
    if (cycle_start) {
        set_field(R.ESI, UnitRecord_draw_x, field(R.ESI, UnitRecord_pos_x));
        set_field(R.ESI, UnitRecord_draw_y, field(R.ESI, UnitRecord_pos_y));
    }
    if (cycle_start || field(R.ESI, UnitRecord_facing) != field(R.ESI, UnitRecord_step_facing)) {
        R.EDX = (u32)(field(R.ESI, UnitRecord_pos_x) / 512);
        R.EBX = (u32)(field(R.ESI, UnitRecord_pos_y) / 512);
        R.ECX = R.EBP - 4;
        push32((u32)field(R.ESI, UnitRecord_facing));
        push32(R.EBP - 8);
        call(0x40F2DD, mxls_41a346);  // slope, no unit counted
        set_field(R.ESI, UnitRecord_slope_ahead, (i32)R.EAX);
    }
    i32 frame = field(R.ESI, UnitRecord_state_counter) / 16;
    const i32 dy = (i32)rd32(R.EDI + WeaponAnimTable_sprite_dy);
    set_field(R.ESI, UnitRecord_sprite_dx, (i32)rd32(R.EDI + WeaponAnimTable_sprite_dx));
    set_field(R.ESI, UnitRecord_sprite_dy, dy);
    if (R.ESI == rd32(current_unit)) {
        const i32 offset = (i32)rd32(slope_frame_offset);
        frame += offset;
        if (offset == SLOPE_DOWNHILL) set_field(R.ESI, UnitRecord_sprite_dy, dy + 3);
        if (offset == SLOPE_UPHILL) set_field(R.ESI, UnitRecord_sprite_dy, dy - 1);
        wr32(slope_frame_offset, 0);
    }
    R.EAX = R.EDX = (u32)frame;
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Walk and fall frames: EAX = unit, walking or tumbling.  The walk cycle
// (eight frames from 303, or four from 311 with walk_style) or the fall
// cycle (frames 536 to 539, phase fall_anim stepping down by 4 from 64);
// returns the frame in EAX and keeps every other register.
void mxls_40d980() {
    wr32(settle_ticks, 50);
    const u32 u = R.EAX;
    i32 frame;
    if (field(u, UnitRecord_moving) != 0) {
        set_field(u, UnitRecord_fall_anim, 0);
        i32 counter = field(u, UnitRecord_state_counter);
        if (field(u, UnitRecord_walk_style) != 0) {
            counter = (counter + 2) & 63;
            frame = 311 + counter / 16;
        } else {
            counter = (counter + 4) & 127;
            frame = 303 + counter / 16;
        }
        set_field(u, UnitRecord_state_counter, counter);
        set_field(u, UnitRecord_sprite_dx, -4);
        set_field(u, UnitRecord_sprite_dy, -2);
    } else {
        i32 phase = field(u, UnitRecord_fall_anim) - 4;
        if (phase <= 1) phase += 64;
        set_field(u, UnitRecord_fall_anim, phase);
        frame = 539 - (phase - 1) / 16;
        set_field(u, UnitRecord_sprite_dx, -3);
        set_field(u, UnitRecord_sprite_dy, 0);
    }
    R.EAX = (u32)frame;
    RET();
}

// Aim posture: EAX = unit.  The held weapon's posture for the present aim
// (middle from -16 to 16, low below, high above), also kept as the unit's
// hold_state; 0 for a weapon without postures.  Keeps every register but
// EAX.
void mxls_40da8d() {
    const u32 u = R.EAX;
    const i32 aim = (i32)rd32(aim_angle);
    i32 middle = 0;
    switch (field(u, UnitRecord_weapon)) {
    case 0: middle = 1; break;
    case 6: middle = 7; break;
    case 16: middle = 17; break;
    case 39: middle = 40; break;
    case 43: middle = 44; break;
    case 47: middle = 48; break;
    default: break;
    }
    i32 posture = middle;
    // The cutting tool shows its slanting postures only once it moves.
    const bool slants = middle != 17 || rd32(tunnel_step_x) != 0;
    if (middle != 0 && slants) {
        if (aim < -16) posture = middle + 1;
        if (aim > 16) posture = middle + 2;
    }
    if (posture != 0) set_field(u, UnitRecord_hold_state, posture);
    R.EAX = (u32)posture;
    RET();
}
