// Damage to units: every hurt goes into the unit's pending damage and is
// taken off its energy in one damage pass once the world has settled, with
// a rising number above each hurt unit.  After the first pass of a turn,
// damage that reaches a unit's remaining energy kills it at once.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNITS = 16;
constexpr u32 UNIT_SIZE = 172;
constexpr u32 LABEL_RISE = 75 * 512;

i32 smaller(i32 a, i32 b) { return a < b ? a : b; }

}  // namespace

// Add damage: EAX = unit, EDX = amount.  Returns EAX = unit x 172 and EDX
// = 1 when the unit was killed at once, else the amount; keeps the rest.
void mxls_40f494() {
    R.EAX *= UNIT_SIZE;
    const u32 record = UnitRecord + R.EAX;
    wr32(record + UnitRecord_pending_damage, rd32(record + UnitRecord_pending_damage) + R.EDX);
    if (rd32(damage_applied) == 0) RET();
    if ((i32)rd32(record + UnitRecord_pending_damage) >= (i32)rd32(record + UnitRecord_energy)) {
        R.EDX = 1;
        wr32(record + UnitRecord_energy, 0);
        wr32(record + UnitRecord_pending_damage, 0);
        wr32(record + UnitRecord_dead, R.EDX);
    }
    RET();
}

// Damage comparison: others_hurt_more = 1 when the energy the pending damage
// takes from the other units in play exceeds what it takes from the current
// unit.  Keeps every register but EAX.
void mxls_40f8c7() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 current = rd32(current_unit);
    auto loss = [](u32 record) {
        return smaller((i32)rd32(record + UnitRecord_pending_damage), (i32)rd32(record + UnitRecord_energy));
    };
    R.EDX = (u32)loss(UnitRecord + UNIT_SIZE * current);
    wr32(others_hurt_more, 0);
    R.EAX = 0;
    R.EBX = UnitRecord;
    for (R.ECX = 0; R.ECX < UNITS; R.ECX++, R.EBX += UNIT_SIZE) {
        poll_tick();
        if (rd32(R.EBX + UnitRecord_pos_x) == 0 || R.ECX == current) continue;
        R.EAX += (u32)loss(R.EBX);
    }
    if ((i32)R.EAX > (i32)R.EDX) wr32(others_hurt_more, 1);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Damage pass: takes every unit's pending damage off its energy, shows the
// energy really lost as a rising number, marks the hurt units' teams and,
// on the first pass of a turn, plays the speech reaction.  Keeps every
// register but EAX.
void mxls_40fc4a() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    call(0x40FC4A, mxls_40f8c7);
    R.EBX = UnitRecord;
    for (R.ESI = 0; R.ESI < UNITS; R.ESI++, R.EBX += UNIT_SIZE) {
        poll_tick();
        wr32(R.EBX + UnitRecord_dead, 0);
        const i32 pending = (i32)rd32(R.EBX + UnitRecord_pending_damage);
        if (pending == 0) continue;
        const i32 energy = (i32)rd32(R.EBX + UnitRecord_energy);
        if (pending < energy) {
            wr32(R.EBX + UnitRecord_energy, (u32)(energy - pending));
            R.ECX = (u32)pending;
        } else {
            R.ECX = (u32)energy;
            wr32(R.EBX + UnitRecord_energy, 0);
            wr32(unit_died, 1);
        }
        wr32(R.EBX + UnitRecord_pending_damage, 0);
        R.EAX = R.ESI;
        call(0x40FC4A, mxls_40138d);
        wr32(R.EBX + UnitRecord_damage_label_timer, LABEL_RISE);
        R.EAX = R.ESI;
        R.EDX = R.ECX;
        call(0x40FC4A, mxls_40129c);
        wr32(settle_ticks, 50);
        wr32(team_changed + 4 * (R.ESI / 4), 1);
    }
    if (rd32(damage_applied) == 0) call(0x40FC4A, mxls_40f943);
    wr32(replay_marker, 0);
    wr32(damage_applied, 1);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
