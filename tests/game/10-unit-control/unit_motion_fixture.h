// Fixture of the unit physics and control tests: the landscape fixture with
// unit records, and recording stand-ins, by their contracts, for the
// neighbours that are not translated yet: the stereo pan of a unit, the
// sample player, taking a unit out of play, pending damage, the descent cut
// of weapon 20 and the shape cut into the map.
#pragma once

#include <vector>

#include "game/09-landscape/landscape_fixture.h"

namespace unit_test {

using namespace mxls;

constexpr u32 kPan = 0x408357;
constexpr u32 kSample = 0x42B472;
constexpr u32 kLoseUnit = 0x40849F;
constexpr u32 kAddDamage = 0x40F494;
constexpr u32 kDescentCut = 0x40E41C;
constexpr u32 kMapCut = 0x41F526;

struct Sample {
    u32 sample, pan, volume, unit;
    bool operator==(const Sample&) const = default;
};
struct Damage {
    u32 unit;
    i32 amount;
    bool operator==(const Damage&) const = default;
};
struct Cut {
    u32 image, map;
    i32 x, y;
    u32 width, height, image_stride, map_stride;
    bool operator==(const Cut&) const = default;
};

struct Record {
    static inline std::vector<Sample> samples;
    static inline std::vector<u32> lost;
    static inline std::vector<Damage> damage;
    static inline std::vector<u32> descent_cuts;
    static inline std::vector<Cut> cuts;
    static void reset() {
        samples.clear();
        lost.clear();
        damage.clear();
        descent_cuts.clear();
        cuts.clear();
    }
};

inline u32 unit_at(u32 u) { return UnitRecord + 172 * u; }

// The pan of unit u: 200 - u here, so that a test sees whose pan was taken.
inline void pan() {
    R.EAX = 200 - R.EAX;
    R.ESP += 4;
}
inline void sample() {
    Record::samples.push_back({R.EAX, R.EDX, R.EBX, R.ECX});
    R.EAX = R.EBX = R.ECX = R.EDX = 0x5A5A5A5A;
    R.ESP += 4;
}
// Out of play: the fields the contract names become 0.
inline void lose_unit() {
    const u32 u = R.EAX;
    Record::lost.push_back(u);
    for (u32 off : {UnitRecord_push_x, UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_pos_x, UnitRecord_energy,
                    UnitRecord_pending_damage, UnitRecord_moving})
        wr32(unit_at(u) + off, 0);
    wr32(shot_strength, 16);
    wr32(tool_motion, 0);
    R.EAX = R.ECX = R.EDX = 0x10551055;
    R.ESP += 4;
}
inline void add_damage() {
    Record::damage.push_back({R.EAX, (i32)R.EDX});
    wr32(unit_at(R.EAX) + UnitRecord_pending_damage, rd32(unit_at(R.EAX) + UnitRecord_pending_damage) + R.EDX);
    R.EAX = 0xDA;
    R.ESP += 4;
}
inline void descent_cut() {
    Record::descent_cuts.push_back(R.EAX);
    R.ESP += 4;
}
// The map cut records its rectangle and removes its four stack arguments.
inline void map_cut() {
    Record::cuts.push_back({R.EAX, R.EDX, (i32)R.EBX, (i32)R.ECX, rd32(R.ESP + 4), rd32(R.ESP + 8), rd32(R.ESP + 12),
                            rd32(R.ESP + 16)});
    R.EAX = R.EBX = R.ECX = R.EDX = 0xC0C0C0C0;
    R.ESP += 4 + 16;
}

}  // namespace unit_test

class UnitMotionTest : public LandscapeTest {
protected:
    void SetUp() override {
        LandscapeTest::SetUp();
        unit_test::Record::reset();
        add_function(unit_test::kPan, unit_test::pan);
        add_function(unit_test::kSample, unit_test::sample);
        add_function(unit_test::kLoseUnit, unit_test::lose_unit);
        add_function(unit_test::kAddDamage, unit_test::add_damage);
        add_function(unit_test::kDescentCut, unit_test::descent_cut);
        add_function(unit_test::kMapCut, unit_test::map_cut);
        wr16(mxls::obstacle_mask, 0xFFFF);
        wr32(mxls::slide_factor, 230);
        wr32(mxls::gravity, 61);
        wr32(mxls::current_unit, 15);
        wr32(mxls::RandomGenerator_seed, 0x1234);
        wr32(mxls::RandomGenerator_addend, 0x0055);
    }

    // The world generator's next draws, from its present state.
    static landscape_test::Lcg generator() {
        return landscape_test::Lcg(rd32(mxls::RandomGenerator_seed) | rd32(mxls::RandomGenerator_addend) << 16);
    }

    static i32 get(u32 u, u32 off) { return (i32)rd32(unit(u) + off); }
    static void put(u32 u, u32 off, i32 v) { wr32(unit(u) + off, (u32)v); }
    // Unit u in play with its feet at pixel (x, y) plus a fraction.
    static void place(u32 u, i32 x, i32 y, i32 fraction = 0) {
        put(u, mxls::UnitRecord_pos_x, x * 512 + fraction);
        put(u, mxls::UnitRecord_pos_y, y * 512 + fraction);
        put(u, mxls::UnitRecord_draw_x, x * 512);
        put(u, mxls::UnitRecord_draw_y, y * 512);
        put(u, mxls::UnitRecord_facing, 1);
    }
    static void set_unit_bit(u32 x, u32 y, u32 u) {
        const u32 w = mxls::UnitOccupancyMask + (y / 2) * 960 + (x / 2) * 2;
        wr16(w, (u16)(rd16(w) | (1u << u)));
    }
};
