// Fixture of the computer player's tests: a guest test with an empty
// landscape, no unit in the occupancy mask, and the tables and code words
// that only the game executable holds placed where the computer player reads
// them (the state and handler tables of the turn state machine, the
// starting values of the distance queries and shot searches, the skill
// tables of the shot and tool planning, the swing table).
#pragma once

#include <array>
#include <initializer_list>
#include <map>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/guest_fixture.h"

namespace ai_test {

using namespace mxls;

constexpr u8 kEmpty = 128;
constexpr u8 kSolid = 7;

// Scan codes in the key snapshot.
constexpr u32 kKey1 = 0x02, kKeyMinus = 0x0C, kKeyEquals = 0x0D, kEnter = 0x1C, kSpace = 0x39, kF1 = 0x3B,
              kF2 = 0x3C, kF4 = 0x3E, kF5 = 0x3F, kF9 = 0x43, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D,
              kDown = 0x50;

// Starting value of the distance queries in the test image.
constexpr i32 kQueryStart = 1000000;

// The state machine's tables as the game image holds them.
constexpr u32 kStateTable = 0x428E14, kHandlerTable = 0x428E50;
constexpr u16 kStateWords[30] = {959, 954, 949, 909, 904, 899, 799, 709, 699, 499, 399, 239, 229, 219, 209,
                                 204, 199, 109, 99,  91,  90,  89,  10,  9,   8,   7,   6,   4,   1,   0};
// Handlers of the states in ascending order (entry k of the table).
constexpr u32 kHandlers[31] = {0x428449, 0x428F02, 0x428F2E, 0x428F5A, 0x428F74, 0x428F8E, 0x428FE7, 0x429051,
                               0x429078, 0x4290BE, 0x4290D3, 0x4290E8, 0x4291CA, 0x4291DE, 0x4291F2, 0x42920E,
                               0x429237, 0x429251, 0x429265, 0x4292BA, 0x4292FC, 0x429321, 0x429349, 0x429365,
                               0x42938A, 0x429399, 0x4293BF, 0x429402, 0x429420, 0x429446, 0x429489};

// The skill tables and start words of the shot planning in the test image.
constexpr i32 kEnergyLimits[3] = {17, 25, 40};
constexpr i32 kMissLimits[3] = {64, 256, 1024};
constexpr i32 kStrikeRadii[3] = {16384, 4096, 1024};
constexpr i32 kRelocationUnitRadii[3] = {65536, 16384, 4096};
constexpr i32 kRelocationBombRadii[3] = {4096, 2304, 1024};
constexpr i32 kSearchStart = 1000000;
constexpr i32 kDirectStart = 1000000;

// The swing table of the test image: the entry of ratio r is r / 2, so a
// prepared aim is r / 32.
inline i32 swing_entry(i32 r) { return r / 2; }

// The second random generator, stepped alongside for expected values.
struct Draws {
    u32 seed, addend = 0;
    i32 next(i32 lo, i32 hi) {
        seed = (seed * 25173 + addend + 13849) & 0xFFFF;
        return lo + (i32)(((u32)(hi - lo + 1) * seed) >> 16);
    }
};

// A seed (addend 0) whose draws give `want`, each {lo, hi, value}.
inline u32 seed_for(std::initializer_list<std::array<i32, 3>> want) {
    for (u32 s = 0; s < 65536; s++) {
        Draws d{s};
        bool ok = true;
        for (const auto& w : want) ok = ok && d.next(w[0], w[1]) == w[2];
        if (ok) return s;
    }
    return 0xFFFFFFFF;
}

}  // namespace ai_test

class AiTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        rt_poll_budget = 1 << 30;
        R.ES = SEL_DATA;  // the game's flat model: ES = DS
        R.ES_base = 0;
        guest_fill(mxls::LandscapeMap, ai_test::kEmpty, 960 * 400);
        wr16(mxls::obstacle_mask, 0xFFFF);
        place_tables();
    }

    static void place_tables() {
        using namespace ai_test;
        for (u32 i = 0; i < 30; i++) wr16(kStateTable + 2 * i, kStateWords[i]);
        for (u32 k = 0; k < 31; k++) wr32(kHandlerTable + 4 * k, kHandlers[k]);
        for (u32 word : {0x42557Cu, 0x4255E0u, 0x425644u, 0x42577Au, 0x425923u}) wr32(word, (u32)kQueryStart);
        for (u32 k = 0; k < 3; k++) {
            wr32(mxls::DirectShotEnergyLimits + 4 * k, (u32)kEnergyLimits[k]);
            wr32(mxls::DirectShotMissLimits + 4 * k, (u32)kMissLimits[k]);
            wr32(mxls::StrikeOwnTeamRadii + 4 * k, (u32)kStrikeRadii[k]);
            wr32(mxls::RelocationUnitRadii + 4 * k, (u32)kRelocationUnitRadii[k]);
            wr32(mxls::RelocationBombRadii + 4 * k, (u32)kRelocationBombRadii[k]);
        }
        wr32(mxls::shot_search_start_score, (u32)kSearchStart);
        wr32(mxls::direct_shot_start_score, (u32)kDirectStart);
        for (i32 r = -2048; r <= 2048; r++) wr32(mxls::SwingAngleTable + 4 * (u32)(r + 2048), (u32)swing_entry(r));
    }

    static u32 unit(u32 i) { return mxls::UnitRecord + 172 * i; }
    static u32 bomb(u32 i) { return mxls::ProximityBombRecord + 40 * i; }
    static u32 object(u32 i) { return mxls::LandscapeObject + 36 * i; }

    // A unit with its feet at pixel (x, row).
    static void place_unit(u32 i, i32 x, i32 row, i32 energy = 100) {
        wr32(unit(i) + mxls::UnitRecord_pos_x, (u32)(x * 512));
        wr32(unit(i) + mxls::UnitRecord_pos_y, (u32)(row * 512));
        wr32(unit(i) + mxls::UnitRecord_energy, (u32)energy);
    }
    static void place_at(u32 record, i32 x, i32 row) {
        wr32(record, (u32)(x * 512));
        wr32(record + 4, (u32)(row * 512));
    }
    static i32 get(u32 addr) { return (i32)rd32(addr); }
    static void set(u32 addr, i32 v) { wr32(addr, (u32)v); }

    static void set_px(u32 x, u32 y, u8 v) { wr8(mxls::LandscapeMap + y * 960 + x, v); }
    // Solid from row `top` to the bottom in columns [x0, x1].
    static void ground(u32 x0, u32 x1, u32 top) {
        for (u32 x = x0; x <= x1; x++)
            for (u32 y = top; y < 400; y++) set_px(x, y, ai_test::kSolid);
    }
    static void clear_columns(u32 x0, u32 x1) {
        for (u32 x = x0; x <= x1; x++)
            for (u32 y = 0; y < 400; y++) set_px(x, y, ai_test::kEmpty);
    }

    static bool key(u32 scan) { return rd8(mxls::KeySnapshot + scan) != 0; }
    // The scan codes that are down in the snapshot.
    static std::vector<u32> keys_down() {
        std::vector<u32> v;
        for (u32 s = 0; s < 256; s++)
            if (key(s)) v.push_back(s);
        return v;
    }
    static void release_keys() { guest_fill(mxls::KeySnapshot, 0, 256); }

    // A computer turn of unit u, skill `skill`, as the turn start leaves it.
    static void computer_turn(u32 u, i32 skill) {
        set(mxls::ai_unit, (i32)u);
        set(mxls::ai_skill, skill);
        set(mxls::ai_active, 1);
        set(mxls::current_unit, (i32)u);
        set(mxls::turn_input, 1);
        set(mxls::slot_control_type + 4 * (u / 4), skill);
    }

    static void stock(u32 team, u32 slot, i32 count) { wr32(mxls::TeamInventory + 88 * team + 4 * slot, (u32)count); }

    // A second-generator state whose next draws give `want`.
    static void draws_give(std::initializer_list<std::array<i32, 3>> want) {
        const u32 s = ai_test::seed_for(want);
        ASSERT_NE(s, 0xFFFFFFFFu);
        set(mxls::second_random_seed, (i32)s);
        set(mxls::second_random_addend, 0);
    }
    // The number of draws since the generator stood at `seed` (addend 0),
    // up to `most`; -1 when it is not on that sequence.
    static i32 draws_since(u32 seed, i32 most = 200) {
        ai_test::Draws d{seed};
        for (i32 n = 0; n <= most; n++) {
            if (d.seed == rd32(mxls::second_random_seed)) return n;
            d.next(0, 1);
        }
        return -1;
    }
    // A wall of solid landscape over the whole height of columns [x0, x1].
    static void wall(u32 x0, u32 x1) {
        for (u32 x = x0; x <= x1; x++)
            for (u32 y = 0; y < 400; y++) set_px(x, y, ai_test::kSolid);
    }
};
