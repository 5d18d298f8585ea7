// Turn-start target scores: the packed value of each unit as a target.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

using TargetScores = AiTest;

namespace {

// The fields are joined with OR, so each must stay below 256 or it would spill into its neighbour.
// For example, packed(16, 0, 1, 2) is 0x10000102, the value of a lone distant enemy.
u32 packed(u32 margin, u32 closeness, u32 victims, u32 gain) {
    return (margin << 24) | (closeness << 16) | (victims << 8) | gain;
}

}  // namespace

TEST_F(TargetScores, LoneEnemyAndOwnTeamAndOutOfPlay) {
    set(ai_unit, 1);
    place_unit(1, 100, 200);
    place_unit(2, 140, 200);  // own team, near nothing else
    place_unit(8, 600, 200);  // lone enemy, 500 px away
    call_keeping_all_but_eax(mxls_426269);
    // Margin 16, closeness 0 at 500 pixels, one victim and gain 2. Scores lie in a table of one
    // 32-bit word per unit index.
    EXPECT_EQ(rd32(target_score + 4 * 8), 0x10000102u);
    EXPECT_EQ(rd32(target_score + 4 * 2), 0u);
    EXPECT_EQ(rd32(target_score + 4 * 1), 0u);
    EXPECT_EQ(rd32(target_score + 4 * 9), 0u);  // out of play
}

TEST_F(TargetScores, NeighboursWeighByEnergyAndDistance) {
    set(ai_unit, 0);
    place_unit(0, 100, 200);
    place_unit(4, 400, 200, 100);  // the target
    struct Case {
        const char* what;
        u32 neighbour;
        i32 dx, energy;
        u32 expected;
    };
    // A unit weighs 2 at energy 50 or more, 3 from 25 to 49 and 4 below that. An enemy neighbour
    // adds one victim and its weight to the gain, so energy 49 gives 2 + 3 = 5. An own unit takes
    // its weight from the margin instead: 16 - 3 = 13 at energy 25.
    const Case cases[] = {
        {"enemy at 39 px counts", 5, 39, 100, packed(16, 0, 2, 4)},
        {"enemy at 40 px does not", 5, 40, 100, packed(16, 0, 1, 2)},
        {"enemy of energy 49 weighs 3", 9, 10, 49, packed(16, 0, 2, 5)},
        {"enemy of energy 24 weighs 4", 9, 10, 24, packed(16, 0, 2, 6)},
        {"enemy of energy 0 still on the map weighs 4", 9, 10, 0, packed(16, 0, 2, 6)},
        {"own unit of energy 50 lowers the margin by 2", 1, 10, 50, packed(14, 0, 1, 2)},
        {"own unit of energy 25 by 3", 1, 10, 25, packed(13, 0, 1, 2)},
        {"own unit of energy 24 by 4", 1, 10, 24, packed(12, 0, 1, 2)},
    };
    for (const Case& c : cases) {
        place_unit(c.neighbour, 400 + c.dx, 200, c.energy);
        R.EAX = 4;
        R.EDX = 1600;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(mxls_425e51);
        EXPECT_EQ(R.EAX, c.expected) << c.what;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        // The position must be cleared, since a unit of energy 0 still counts while on the map and
        // would add to the next case.
        wr32(unit(c.neighbour) + UnitRecord_pos_x, 0);
    }
    // All four own units of low energy near the target: the lowest margin
    // (the computer player's own unit moved next to it).
    for (u32 i = 0; i < 4; i++) place_unit(i, 400 + 5 * (i32)i + 1, 200, 10);
    R.EAX = 4;
    R.EDX = 1600;
    call_guest(mxls_425e51);
    // Each own unit of energy 10 weighs 4, and 16 - 4 x 4 = 0. The acting unit is included, and
    // standing 1 pixel away it also brings closeness 3.
    EXPECT_EQ(R.EAX, packed(0, 3, 1, 2));
}

TEST_F(TargetScores, BombsObjectsAndCloseness) {
    set(ai_unit, 0);
    place_unit(4, 400, 200);
    struct Case {
        const char* what;
        // A bomb_dx or object_dx of 0 means that none is placed.
        i32 unit_dx, bomb_dx, object_dx;
        u32 expected;
    };
    const Case cases[] = {
        {"bomb at 19 px adds 2", 500, 19, 0, packed(16, 0, 1, 4)},
        {"bomb at 20 px adds 1", 500, 20, 0, packed(16, 0, 1, 3)},
        {"bomb at 39 px adds 1", 500, 39, 0, packed(16, 0, 1, 3)},
        {"bomb at 40 px adds 0", 500, 40, 0, packed(16, 0, 1, 2)},
        {"object at 10 px adds 2", 500, 0, 10, packed(16, 0, 1, 4)},
        {"unit at 79 px: closeness 3", 79, 0, 0, packed(16, 3, 1, 2)},
        {"80 px: 2", 80, 0, 0, packed(16, 2, 1, 2)},
        {"127 px: 2", 127, 0, 0, packed(16, 2, 1, 2)},
        {"128 px: 1", 128, 0, 0, packed(16, 1, 1, 2)},
        {"255 px: 1", 255, 0, 0, packed(16, 1, 1, 2)},
        {"256 px: 0", 256, 0, 0, packed(16, 0, 1, 2)},
    };
    for (const Case& c : cases) {
        place_unit(0, 400 - c.unit_dx, 200);
        // The bomb and object of the previous case are wiped first, or their gain would carry
        // over.
        guest_fill(bomb(7), 0, 8);
        guest_fill(object(2), 0, 8);
        if (c.bomb_dx) place_at(bomb(7), 400 + c.bomb_dx, 200);
        // The object goes above the target, so this case measures vertical distance.
        if (c.object_dx) place_at(object(2), 400, 200 - c.object_dx);
        R.EAX = 4;
        R.EDX = 1600;
        call_guest(mxls_425e51);
        EXPECT_EQ(R.EAX, c.expected) << c.what;
    }
}
