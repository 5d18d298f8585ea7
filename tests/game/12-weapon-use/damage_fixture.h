// Fixture of the damage model and the speech reactions: the turn-end
// fixture's stand-ins and sample read-back, its readable label
// font, and units in play with their energy and pending damage.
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
    // The damage numbers the labels show, by unit: {unit, number}.
    static std::vector<std::pair<u32, u32>> numbers() {
        std::vector<std::pair<u32, u32>> v;
        for (u32 u = 0; u < 16; u++)
            if (shown_damage(u) >= 0) v.push_back({u, (u32)shown_damage(u)});
        return v;
    }
};
