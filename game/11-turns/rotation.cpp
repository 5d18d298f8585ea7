// Team and unit rotation: teams play in the order 0, 1, 2, 3 and each
// team's units in slot order, both cyclically, skipping units out of play
// (pos_x 0) or surrendered.  Also the write-back of the restored weapon
// settings into the names of the three weapons that show them.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 NAME_SIZE = 41;

struct Pick {
    bool found;
    u32 team, slot;
};

// The next unit: from the team after the current one round to the current
// team itself, and within a team from the place after its last-used one
// round to that place itself; the first unit in play and not surrendered.
Pick next_unit() {
    const u32 team = rd32(current_team);
    for (u32 i = 1; i <= 4; i++) {
        poll_tick();
        const u32 t = (team + i) & 3;
        const u32 last = rd32(last_unit_slot + 4 * t);
        for (u32 j = 1; j <= 4; j++) {
            poll_tick();
            const u32 s = (last + j) & 3;
            const u32 record = UnitRecord + 172 * (4 * t + s);
            if (rd32(record + UnitRecord_pos_x) != 0 && rd32(record + UnitRecord_surrendered) == 0)
                return {true, t, s};
        }
    }
    return {false, 0, 0};
}

}  // namespace

// Hands the turn to the next unit of the rotation; nothing changes when no
// unit qualifies.  Keeps every register but EAX.
void mxls_408ac6() {
    const Pick p = next_unit();
    if (p.found) {
        wr32(last_unit_slot + 4 * p.team, p.slot);
        wr32(current_unit, 4 * p.team + p.slot);
        wr32(current_team, p.team);
    }
    R.EAX = rd32(current_unit);
    RET();
}

// Who plays next: EAX = the unit the rotation would choose (the current
// unit when none qualifies); writes nothing, keeps the other registers.
void mxls_408a3e() {
    const Pick p = next_unit();
    R.EAX = p.found ? 4 * p.team + p.slot : rd32(current_unit);
    RET();
}

// Writes the current on/off and fuse settings into the names of weapons 4,
// 36 and 54 without showing anything (demo mode is set meanwhile).  Keeps
// every register but EAX.
void mxls_408b57() {
    struct Named {
        u32 record, toggle_offset, fuse_offset;
    };
    static constexpr Named kNamed[3] = {{1, 25, 15}, {10, 28, 18}, {11, 28, 18}};
    push32(R.EBX);
    push32(R.EDX);
    push32(rd32(demo_mode));
    wr32(demo_mode, 1);
    for (const Named& n : kNamed) {
        poll_tick();
        R.EAX = rd32(toggle_setting);
        R.EDX = WeaponNameTable + NAME_SIZE * n.record;
        R.EBX = R.EDX + n.toggle_offset;
        call(0x408B57, mxls_40a3d5);
        R.EAX = rd32(fuse_setting);
        R.EDX = WeaponNameTable + NAME_SIZE * n.record;
        R.EBX = n.fuse_offset;
        call(0x408B57, mxls_40a38d);
    }
    wr32(demo_mode, pop32());
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
