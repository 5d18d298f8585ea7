// A unit that has left the playing area (over a side of the 960-pixel map
// or down into the water) leaves play for the rest of the round: its fall
// or splash sound, the reaction flags, its team marked as changed, its
// position, motion, energy and damage wiped, the current unit's input
// lowered when it is the one lost, and a commentary line naming it.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 MAP_RIGHT = 491520;  // 960 pixels in 1/512 pixel
constexpr i32 WATER_LINE = 195584;  // 382 pixels

}  // namespace

// EAX = the lost unit 0..15.  Keeps every register but EAX, which holds
// what the commentary queue leaves.
void mxls_40849f() {
    push32(R.EAX);
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = R.EAX;
    const u32 record = UnitRecord + 172 * R.ESI;
    wr32(unit_died, 1);
    u32 sample = 0;
    if (rd32(record + UnitRecord_pos_x) > MAP_RIGHT) {
        sample = 42;
    } else if ((i32)rd32(record + UnitRecord_pos_y) > WATER_LINE) {
        const u32 t = rd32(theme);
        sample = t == 3 ? 64 : t == 2 ? 65 : 14;
    }
    if (sample != 0) {
        R.EAX = R.ESI;
        call(0x40849F, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = sample;
        R.EBX = 255;
        R.ECX = R.ESI;
        call(0x40849F, mxls_42b472);
        wr32(react_unit_lost, 1);
    }
    if ((R.ESI & 3) == 0) wr32(react_leader_lost, 1);
    wr32(team_changed + 4 * (R.ESI / 4), 1);
    static constexpr u32 kWipedFields[] = {UnitRecord_pending_dx, UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_pos_x, UnitRecord_energy,
                      UnitRecord_pending_damage, UnitRecord_damage_label_timer, UnitRecord_moving};
    for (u32 field : kWipedFields)
        wr32(record + field, 0);
    wr32(shot_strength, 16);
    if (R.ESI == rd32(current_unit)) {
        const i32 input = (i32)rd32(turn_input) - 1;
        wr32(turn_input, input < 0 ? 0 : (u32)input);
    }
    wr32(record + UnitRecord_weapon, 4);
    wr32(record + UnitRecord_state, 0);
    wr32(record + UnitRecord_state_counter, 0);
    wr32(tool_motion, 0);
    wr32(settle_ticks, 50);
    R.EAX = unit_named_message;
    R.EDX = R.ESI;
    R.EBX = 50;
    call(0x40849F, mxls_40a30c);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    R.ESP += 4;  // the saved EAX
    RET();
}
