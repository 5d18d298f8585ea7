// Speech reactions: after the first damage pass of a turn one spoken sample
// comments on what the turn did (the round's first enemy victim, a hurt to
// the unit itself or its own team, a lost unit, a payback, a repeated
// victim, a near miss, an enemy hit), chosen by a fixed priority from the
// turn's event record, which is cleared afterwards.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;

u32 unit_record(u32 unit) { return UnitRecord + UNIT_SIZE * unit; }
bool set(u32 address) { return rd32(address) != 0; }

// Random integer in [lo, hi].
u32 draw(u32 lo, u32 hi, u32 ret) {
    R.EAX = lo;
    R.EDX = hi;
    call(ret, mxls_418021);
    return R.EAX;
}

// Weapons whose blasts get no blast, full-damage or enemy near-miss comment.
bool quiet_weapon(u32 weapon) {
    return weapon == 36 || weapon == 38 || weapon == 39 || weapon == 47 || weapon == 54 || weapon == 67;
}

}  // namespace

// Main-victim bookkeeping: turns main_victim (above 0) into the first-enemy,
// self, team, enemy, full-damage and repeat flags, and remembers the victim
// and its attacker.  Keeps every register but EAX.
void mxls_40f7e4() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 victim = rd32(main_victim) - 1;
    const u32 current = rd32(current_unit);
    const u32 team = rd32(current_team);
    if (rd32(first_enemy_hit) == 0 && victim / 4 != team) wr32(first_enemy_hit, 1);
    if (victim == current) wr32(react_self_hit, 1);
    if (victim / 4 == team) {
        wr32(react_team_hit, 1);
    } else {
        if (draw(0, 1, 0x40F7E4) == 0) {
            wr32(victim_voice_unit, victim);
            wr32(react_enemy_hit, 1);
        }
        if (rd32(main_victim_damage) == rd32(unit_record(current) + UnitRecord_weapon_power))
            wr32(react_full_damage, 1);
    }
    if (rd32(last_victim) == victim) {
        wr32(repeat_victim_unit, victim);
        wr32(react_same_victim, 1);
    }
    wr32(last_victim, victim);
    wr32(unit_record(victim) + UnitRecord_last_attacker, current);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Speech reactions: plays at most one sample for the turn, at the current
// unit's pan and full volume, then clears the turn's event record.  Keeps
// every register but EAX.
void mxls_40f943() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    if ((i32)rd32(main_victim) > 0) call(0x40F943, mxls_40f7e4);
    const u32 current = rd32(current_unit);
    if (quiet_weapon(rd32(unit_record(current) + UnitRecord_weapon))) {
        wr32(react_near_miss_enemy, 0);
        wr32(react_full_damage, 0);
        wr32(turn_event_record, 0);
    }
    if (set(unit_died)) {
        wr32(turn_event_record, 0);
        wr32(react_enemy_hit, 0);
        wr32(react_same_victim, 0);
        wr32(react_full_damage, 0);
    }
    // ESI = the sample, EDI = the unit whose voice speaks it; ESI -1 = none.
    R.ESI = 0xFFFFFFFFu;
    R.EDI = current;
    const bool self_hit = set(react_self_hit);
    if (rd32(first_enemy_hit) == 1) {
        R.ESI = 60;
        wr32(first_enemy_hit, 0xFFFFFFFFu);
    } else if (self_hit && rd32(others_hurt_more) == 0) {
        R.ESI = 15;
    } else if (!self_hit && set(react_team_hit)) {
        R.ESI = draw(0, 1, 0x40F943) == 0 ? 2 : 19;
    } else if (set(turn_event_record)) {
        R.ESI = 54;
    } else if (set(react_leader_lost)) {
        R.ESI = 38;
    } else if (set(react_full_damage)) {
        R.ESI = 9;
    } else if (set(react_payback)) {
        R.ESI = 0;
    } else if (set(react_unit_lost)) {
        R.ESI = 57;
    } else if (set(react_same_victim)) {
        R.ESI = 39;
        R.EDI = rd32(repeat_victim_unit);
    } else if (set(react_near_miss_own)) {
        R.ESI = 24;
    } else if (rd32(react_near_miss_enemy) == 1) {
        R.ESI = 41;
        R.EDI = rd32(near_miss_unit);
    } else if (set(react_enemy_hit)) {
        static constexpr u32 kEnemyHit[3] = {27, 35, 36};
        R.ESI = kEnemyHit[draw(0, 2, 0x40F943)];
        R.EDI = rd32(victim_voice_unit);
    }
    if (R.ESI != 0xFFFFFFFFu) {
        R.EAX = current;
        call(0x40F943, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = R.ESI;
        R.EBX = 255;
        R.ECX = R.EDI;
        call(0x40F943, mxls_42b472);
    }
    call(0x40F943, mxls_40825b);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
