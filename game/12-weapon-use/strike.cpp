// The position step of every animated unit (the drawn position follows a
// busy unit; a tool carries the current unit by its velocity) and the
// close-range strike of a unit rising in flying state 27: the unit in
// front is knocked up and away, damaged, and an impact animation starts.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 RISING_STRIKE = 27;
constexpr u32 IMPACT_STRIP = SpriteSheet + 38 * 320 + 240;  // 4F4E20h

}  // namespace

// Strike: EAX = x, EDX = y of the striker (1/512 px), which is the current
// unit.  Keeps every register but EAX and EDX.
void mxls_40f4d7() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    const u32 c = rd32(current_unit);
    const i32 f = field(c, UnitRecord_facing);
    R.EAX = f >= 1 ? R.EAX + 2048 : R.EAX - 4608;
    R.EDX -= 2048;
    R.EBX = 4096;
    R.ECX = 16384;
    call(0x40F4D7, mxls_41d870);  // the unit in front
    if (R.EAX == 2) {
        const u32 t = rd32(found_unit);
        set_field(t, UnitRecord_moving, 1);
        set_field(t, UnitRecord_vel_x, f * 768);
        set_field(t, UnitRecord_vel_y, -1024);
        const i32 row = field(t, UnitRecord_pos_y) / 512 - 2;
        const i32 col = field(t, UnitRecord_pos_x) / 512;
        const bool solid = row >= 1 && (u32)col <= 959 && rd8(LandscapeMap + (u32)(row * 960 + col)) != 128;
        if (!solid) set_field(t, UnitRecord_pos_y, field(t, UnitRecord_pos_y) - 1024);
        set_field(t, UnitRecord_facing, f);
        wr32(effect_sheet, IMPACT_STRIP);
        wr32(effect_x, (u32)(field(c, UnitRecord_pos_x) - (f < 1 ? 7168 : 0)));
        wr32(effect_y, (u32)(field(c, UnitRecord_pos_y) + 3584));
        wr32(effect_counter, 1);
        R.EAX = t;
        R.EDX = (u32)field(c, UnitRecord_weapon_power);
        call(0x40F4D7, mxls_40f494);
        R.EAX = c;
        call(0x40F4D7, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = 11;
        R.EBX = 255;
        R.ECX = c;
        call(0x40F4D7, mxls_42b472);
    }
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Position step: EAX = unit.  A busy unit is drawn where it is (and strikes
// in state 27); while a tool carries the current unit the unit moves by its
// velocity, vertically only with weapon 31.  Keeps every register but EAX.
void mxls_40f6a8() {
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = R.EAX;
    const u32 u = R.ESI;
    if (field(u, UnitRecord_fall_anim) != 0 || field(u, UnitRecord_state) != 0 || field(u, UnitRecord_moving) != 0) {
        set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
        set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
        if (field(u, UnitRecord_state) == RISING_STRIKE) {
            R.EAX = (u32)field(u, UnitRecord_pos_x);
            R.EDX = (u32)field(u, UnitRecord_pos_y);
            call(0x40F6A8, mxls_40f4d7);
        }
    }
    if (rd32(tool_motion) != 0) {
        set_field(u, UnitRecord_pos_x, field(u, UnitRecord_pos_x) + field(u, UnitRecord_vel_x));
        if (field(u, UnitRecord_weapon) == 31)
            set_field(u, UnitRecord_pos_y, field(u, UnitRecord_pos_y) + field(u, UnitRecord_vel_y));
        set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
        set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
    }
    R.ESI = pop32();
    R.EDX = pop32();
    RET();
}
