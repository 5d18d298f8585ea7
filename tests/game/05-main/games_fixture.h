// Fixture of the game and round flow around the spine: new games and
// rounds, the tallies, statistics and demo, the round clock, the instant
// replay with its logs, the missions and the high scores.  It adds to the
// spine fixture the record accessors these tests share and a way to choose
// seeds of the main random generator.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/game/05-main/spine_fixture.h"

namespace games {

using namespace mxls;

// The main random generator, to choose seeds that give wanted draws.
inline u32 draw(u32& seed, u32 addend, u32 low, u32 high) {
    seed = (seed * 25173 + addend + 13849) & 0xFFFF;
    return low + (((high - low + 1) * seed) >> 16);
}

}  // namespace games

class GamesTest : public SpineTest {
protected:
    static u32 unit(u32 u) { return mxls::UnitRecord + mxls::UnitRecord_size * u; }
    static u32 stats(u32 u) { return mxls::UnitStatsRecord + mxls::UnitStatsRecord_size * u; }
    static u32 roster(u32 r) { return mxls::GameSetupBlock + mxls::TeamRosterRecord_size * r; }
    static u32 totals(u32 r) { return mxls::TeamTotalsRecord + 24 * r; }
    static i32 slot(u32 t) { return (i32)rd32(mxls::slot_team + 4 * t); }
    static std::vector<i32> slots() { return {slot(0), slot(1), slot(2), slot(3)}; }

    // A main-generator seed (addend 0) whose next draws are the wanted ones.
    static u32 seed_for(const std::vector<std::array<u32, 3>>& wanted) {
        for (u32 s = 0; s < 0x10000; s++) {
            u32 seed = s;
            bool ok = true;
            for (auto [low, high, value] : wanted) ok = ok && games::draw(seed, 0, low, high) == value;
            if (ok) return s;
        }
        ADD_FAILURE() << "no seed gives these draws";
        return 0;
    }
    static void seed_main(u32 seed) {
        wr32(mxls::RandomGenerator_seed, seed);
        wr32(mxls::RandomGenerator_addend, 0);
    }
};
