// Fixture of the game and round flow around the spine: new games and
// rounds, the tallies, statistics and demo, the round clock, the instant
// replay with its logs, the missions and the high scores.  It adds to the
// spine's stand-ins those of the menu helpers, the sound and the panel
// cells that the tested code still reaches through the address table; a few of them do what their contract says, because the
// tested code reads their results.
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

// A number right-aligned into a text field: EAX field, EDX value, EBX width.
inline void write_number() {
    const u32 field = spine::StandIns::eax_in;
    const i32 value = (i32)R.EDX;
    std::string digits = std::to_string(value < 0 ? -(i64)value : value);
    const u32 width = R.EBX;
    if (digits.size() > width) digits = digits.substr(digits.size() - width);
    for (u32 i = 0; i < width; i++) {
        const size_t pad = width - digits.size();
        wr8(field + i, i < pad ? ' ' : (u8)digits[i - pad]);
    }
}

// Glyph number of a menu-font character in AL.
inline void glyph_of() {
    const u8 c = (u8)spine::StandIns::eax_in;
    u32 g = 63;
    if (c == ' ') g = 0;
    else if (c >= 'A' && c <= 'Z') g = 1 + (c - 'A');
    else if (c >= '1' && c <= '9') g = 34 + (c - '1');
    else if (c == '0') g = 43;
    R.EAX = g;
}

}  // namespace games

class GamesTest : public SpineTest {
protected:
    static constexpr u32 kWriteNumber = 0x411013, kGlyph = 0x4107ED,
                         kBlockingFade = 0x410718, kCell3 = 0x40451C, kCell9 = 0x404578,
                         kCell5 = 0x4044C0;

    void SetUp() override {
        SpineTest::SetUp();
        for (auto [a, f] : std::initializer_list<std::pair<u32, GuestFn>>{
                 SPINE_STAND_IN(0x411013), SPINE_STAND_IN(0x4107ED),
                 SPINE_STAND_IN(0x40451C), SPINE_STAND_IN(0x404578),
                 SPINE_STAND_IN(0x4044C0)})
            add_function(a, f);
        S::actions[kWriteNumber] = games::write_number;
        S::actions[kGlyph] = games::glyph_of;
        S::clobbers[kWriteNumber] = {};  // its action reads EBX and EDX
    }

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
