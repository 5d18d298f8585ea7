// Fixture of the unit-tool tests: the game-object fixture (empty landscape,
// sample banks, recording stand-ins) with the swing tables the game data
// holds, made here from their definitions (sines as round(65536 sin), the
// angle table as the arc sine in table steps, no damping), the current
// unit 0 of team 0 with ammunition in the swinging line's slot.
#pragma once

#include <cmath>

#include "../15-objects/objects_fixture.h"

namespace tools_test {

using namespace objects_test;

constexpr u32 kSpace = 0x632C11, kUp = 0x632C20, kLeft = 0x632C23, kRight = 0x632C25, kDown = 0x632C28;

class ToolsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        const double pi = std::acos(-1.0);
        for (u32 i = 0; i < 4096; i++)
            wr32(SwingSineTable + 4 * i, (u32)(i32)std::lround(65536.0 * std::sin(2 * pi * i / 4096)));
        for (i32 q = -2048; q <= 2048; q++)
            wr32(SwingAngleTable + 4 * (u32)(q + 2048),
                 (u32)(i32)std::lround(std::asin(q / 2048.0) * 4096 / (2 * pi)));
        for (u32 k = 0; k < 9; k++) wr32(SwingDampingTable + 4 * k, 65536);
        set(current_unit, 0);
        set(current_team, 0);
        set(selected_slot, 14);
        set(TeamInventory + 4 * 14, 3);
        set(turn_time_left, 1000);
        set(gravity, 40);
    }
    static i32 sine(u32 i) { return get(SwingSineTable + 4 * (i & 0xFFF)); }
};

}  // namespace tools_test
