// The computer player's aim error, fuse error and own-team proximity query.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

class ShotErrors : public AiTest {
protected:
    static constexpr u32 kPoint = 0x200000;  // the aim point's two words
    // The aim error on a point at pixel (x, row); EAX afterwards.
    u32 aim(i32 x, i32 row) {
        set(kPoint, x * 512);
        set(kPoint + 4, row * 512);
        R.EAX = kPoint;
        R.EDX = kPoint + 4;
        call_keeping(mxls_42631d, true, true, false, true, true, true);
        return R.EAX;
    }
    i32 px() { return get(kPoint) / 512; }
    i32 row() { return get(kPoint + 4) / 512; }
};

TEST_F(ShotErrors, BestSkillAimsExactlyWithoutADraw) {
    computer_turn(0, 0);
    set(second_random_seed, 1234);
    set(kPoint, 100 * 512 + 77);
    set(kPoint + 4, 50 * 512 + 5);
    R.EAX = kPoint;
    R.EDX = kPoint + 4;
    call_guest(mxls_42631d);
    EXPECT_EQ(R.EAX, kPoint);  // EAX as it came
    EXPECT_EQ(get(kPoint), 100 * 512 + 77);
    EXPECT_EQ(get(kPoint + 4), 50 * 512 + 5);
    EXPECT_EQ(get(second_random_seed), 1234);
}

TEST_F(ShotErrors, AimShiftIsClampedAndLandsOnTheColumnsSurface) {
    ground(0, 959, 300);
    struct Case {
        i32 skill, coin, r, x, row;
        i32 want_x, want_row;
        u32 result;
    };
    const Case cases[] = {
        {1, 1, 32, 20, 100, 4, 300, 0},     // -12 is clamped to 4
        {2, 0, 64, 950, 100, 956, 300, 0},  // 1014 is clamped to 956
        {1, 0, 10, 500, 350, 510, 300, 0},  // inside the ground: up to the first free row, then onto the top
        {2, 1, 0, 500, 300, 500, 300, 0},   // on the ground's top pixel
        {1, 1, 4, 5, 0, 4, 300, 0},         // row 0 is never tested: the search goes down
    };
    for (const Case& c : cases) {
        computer_turn(0, c.skill);
        draws_give({{0, 1, c.coin}, {0, 32 * c.skill, c.r}});
        EXPECT_EQ(aim(c.x, c.row), c.result) << c.x;
        EXPECT_EQ(px(), c.want_x) << c.x;
        EXPECT_EQ(row(), c.want_row) << c.x;
    }
}

TEST_F(ShotErrors, AimPointFallsOntoUnitsOfTheObstacleMaskOrOffTheBottom) {
    computer_turn(0, 1);
    // A unit's cell at column 200, rows 150-151.
    wr16(UnitOccupancyMask + (150 / 2) * 960 + 200, 1u << 9);
    draws_give({{0, 1, 0}, {0, 32, 0}});
    EXPECT_EQ(aim(200, 20), 0u);
    EXPECT_EQ(row(), 150);
    // Not an obstacle: the column is free down to the bottom row.
    wr16(obstacle_mask, 0xFFFF & ~(1u << 9));
    draws_give({{0, 1, 0}, {0, 32, 0}});
    EXPECT_EQ(aim(200, 20), 1u);
    EXPECT_EQ(row(), 399);
    // A start row below the map reads nothing there and reports the bottom.
    wr16(obstacle_mask, 0xFFFF);
    ground(0, 959, 390);
    draws_give({{0, 1, 0}, {0, 32, 0}});
    EXPECT_EQ(aim(200, 450), 1u);
    EXPECT_EQ(row(), 450);
    EXPECT_EQ(px(), 200);
}

TEST_F(ShotErrors, FuseErrorRoundsTheShiftedStepsUpToItsGrid) {
    struct Case {
        i32 skill, weapon, found, steps, r, want;
        bool draws;
    };
    const Case cases[] = {
        {1, 4, 4, 140, 12, 175, true},  // 152 up to 175
        {1, 36, 4, 160, 10, 150, true}, // 150 stays
        {2, 4, 4, 100, 50, 150, true},
        {2, 4, 4, 151, 1, 150, true},   // from 151 the shift goes down
        {0, 4, 4, 140, 12, 140, false},
        {1, 0, 4, 140, 12, 140, false},
        {1, 6, 4, 140, 12, 140, false},
        {1, 4, 0, 140, 12, 140, false},
    };
    for (const Case& c : cases) {
        computer_turn(0, c.skill);
        set(chosen_weapon, c.weapon);
        set(best_flight_time, c.found);
        set(flight_steps, c.steps);
        draws_give({{0, c.skill == 2 ? 50 : 25, c.r}});
        const u32 seed = rd32(second_random_seed);
        call_keeping(mxls_4264ac, true, true, true, true, false, false);
        EXPECT_EQ(get(flight_steps), c.want) << c.steps;
        EXPECT_EQ(draws_since(seed), c.draws ? 1 : 0) << c.steps;
    }
}

TEST_F(ShotErrors, OwnTeamProximityCountsOwnUnitsStrictlyInside) {
    computer_turn(5, 1);  // team 1: units 4-7
    place_unit(9, 100, 100);   // another team, on the point
    place_unit(6, 124, 100);   // 24 pixels: outside 576
    auto query = [&](i32 x, i32 y, i32 r2) {
        R.EAX = (u32)(x * 512);
        R.EDX = (u32)(y * 512);
        R.EBX = (u32)r2;
        call_keeping(mxls_4260c6, false, true, false, true, true, true);
        return R.EAX;
    };
    EXPECT_EQ(query(100, 100, 576), 0u);
    place_unit(6, 123, 100);  // 23 pixels
    EXPECT_EQ(query(100, 100, 576), 1u);
    place_unit(6, 0, 0);  // out of play
    place_unit(5, 110, 100);  // the computer player's own unit counts
    EXPECT_EQ(query(100, 100, 576), 1u);
    EXPECT_EQ(query(100, 100, 100), 0u);
}
