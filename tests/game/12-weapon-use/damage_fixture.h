// Fixture of the damage model and the speech reactions: the turn-end
// fixture's stand-ins (label drawers, sample player with its voices) and
// units in play with their energy and pending damage.
#pragma once

#include "game/11-turns/turn_end_fixture.h"

class DamageTest : public TurnEndTest {
protected:
    void SetUp() override {
        TurnEndTest::SetUp();
        current(0);
    }
    static u32 energy(u32 u) { return field(u, mxls::UnitRecord_energy); }
    static u32 pending(u32 u) { return field(u, mxls::UnitRecord_pending_damage); }
    // The numbers drawn by the damage pass: {unit, number}.
    static std::vector<std::pair<u32, u32>> numbers() {
        std::vector<std::pair<u32, u32>> v;
        for (const StandInCall& c : calls_of(kDamageNumber)) v.push_back({c.eax, c.edx});
        return v;
    }
};
