// The push for all units in one call: every unit in free motion with a
// horizontal speed hands its speeds on to the lowest unit at rest that it
// overlaps in the occupancy mask (its own cell and the cells 4 pixels to
// either side).  Units are taken in index order and a pushed unit counts as
// a mover at once, so a push can travel on to higher units in the same call.
// The mask is not rewritten here: every probe sees it as the call began.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {


using units::unit;
using units::field;

// The local frame: the unit counter.
constexpr u32 LOCAL_UNIT = 0;

}  // namespace

// All-units push, no arguments.  Does nothing while someone hangs on a line;
// otherwise the obstacle mask is FFFFh on return.  Keeps every register but
// EAX.
void mxls_41a44a() {
    if (rd32(tool_motion) != 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(0);  // the unit counter
    for (;;) {
        poll_tick();
        const u32 u = esp32(LOCAL_UNIT);
        if (u >= 16) break;
        set_esp32(LOCAL_UNIT, u + 1);
        if (field(u, UnitRecord_moving) == 0 || field(u, UnitRecord_vel_x) == 0) continue;
        wr16(obstacle_mask, (u16)(0xFFFFu & ~(1u << u)));
        const i32 px = field(u, UnitRecord_pos_x) / 512, py = field(u, UnitRecord_pos_y) / 512;
        const u32 w = UnitOccupancyMask + (u32)(py / 2) * 960 + (u32)(px / 2) * 2;
        const u16 hits = (u16)(rd16(obstacle_mask) & (mask_word_at(w - 4) | mask_word_at(w) | mask_word_at(w + 4)));
        if (hits == 0) continue;
        u32 v = 0;
        while (((hits >> v) & 1) == 0) v++;
        if (field(v, UnitRecord_moving) != 0 || field(v, UnitRecord_vel_x) != 0 || field(v, UnitRecord_vel_y) != 0 ||
            field(v, UnitRecord_state) != 0)
            continue;
        wr32(unit(v) + UnitRecord_vel_x, (u32)field(u, UnitRecord_vel_x));
        wr32(unit(v) + UnitRecord_vel_y, (u32)field(u, UnitRecord_vel_y));
        wr32(unit(v) + UnitRecord_moving, 1);
    }
    wr16(obstacle_mask, 0xFFFF);
    R.ESP += 4;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
