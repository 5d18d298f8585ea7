// Fixture of the computer player's tests: a guest test with an empty
// landscape, no unit in the occupancy mask, the tables and code words that
// only the game executable holds placed where the computer player reads
// them (the state and handler tables of the turn state machine, the
// starting values of the distance queries), and stand-ins, returning what a
// test asks, for the shot and tool planning it reaches through the address
// table.
#pragma once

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

// The planning routines reached through the address table.
constexpr u32 kPlanning[8] = {0x4289AF, 0x42865E, 0x428BEE, 0x427248, 0x42738C, 0x427155, 0x4271BC, 0x427437};

struct Planning {
    static inline std::map<u32, u32> results;  // EAX each one returns (0 when not set)
    static inline std::vector<u32> calls;
    static inline u32 current = 0;
};

template <u32 Address>
void planning_stand_in() {
    Planning::calls.push_back(Address);
    R.EAX = Planning::results[Address];
    R.ESP += 4;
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
        ai_test::Planning::results.clear();
        ai_test::Planning::calls.clear();
        using namespace ai_test;
        add_function(kPlanning[0], planning_stand_in<0x4289AF>);
        add_function(kPlanning[1], planning_stand_in<0x42865E>);
        add_function(kPlanning[2], planning_stand_in<0x428BEE>);
        add_function(kPlanning[3], planning_stand_in<0x427248>);
        add_function(kPlanning[4], planning_stand_in<0x42738C>);
        add_function(kPlanning[5], planning_stand_in<0x427155>);
        add_function(kPlanning[6], planning_stand_in<0x4271BC>);
        add_function(kPlanning[7], planning_stand_in<0x427437>);
    }

    static void place_tables() {
        using namespace ai_test;
        for (u32 i = 0; i < 30; i++) wr16(kStateTable + 2 * i, kStateWords[i]);
        for (u32 k = 0; k < 31; k++) wr32(kHandlerTable + 4 * k, kHandlers[k]);
        for (u32 word : {0x42557Cu, 0x4255E0u, 0x425644u, 0x42577Au, 0x425923u}) wr32(word, (u32)kQueryStart);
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
};
