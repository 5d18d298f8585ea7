// The computer player's direct-shot evaluation and its weapon choice.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

class DirectShot : public AiTest {
protected:
    static constexpr i32 kX = 100, kRow = 100;  // the launch pixel
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(5, 0);  // team 1
        place_unit(5, kX - 40, kRow + 40);  // clear of the impacts the cases need
        set(start_x, kX * 512);
        set(start_y, kRow * 512);
        stock(1, 4, -1);
    }
    // Enemy unit i whose aim point (2 pixels above it) is (x, row).
    void enemy(u32 i, i32 x, i32 row = kRow, i32 energy = 10) { place_unit(i, x, row + 2, energy); }
    // Stock of the ballistic weapons: none means the relaxed limits.
    void ballistic(bool in_stock) { stock(1, 0, in_stock ? -1 : 0); }
    u32 evaluate(i32 mode) {
        set(direct_shot_mode, mode);
        call_keeping_all_but_eax(mxls_426c28);
        return R.EAX;
    }
    u32 wrapper(i32 mode) {
        R.EAX = (u32)mode;
        call_keeping_all_but_eax(mxls_427248);
        return R.EAX;
    }
};

TEST_F(DirectShot, NoStraightWeaponLeavesTheWorldAlone) {
    stock(1, 4, 0);
    enemy(8, 200);
    set(accel_x, 77);
    set(accel_y, 88);
    wr16(obstacle_mask, 0x1234);
    set(best_flight_time, 9);
    set(best_target_value, 9);
    EXPECT_EQ(wrapper(0), 0u);
    EXPECT_EQ(get(chosen_weapon), 6);
    EXPECT_EQ(get(best_flight_time), 0);
    EXPECT_EQ(get(best_target_value), 0);
    EXPECT_EQ(get(best_score), kDirectStart);
    EXPECT_EQ(get(accel_x), 77);
    EXPECT_EQ(get(accel_y), 88);
    EXPECT_EQ(rd16(obstacle_mask), 0x1234);
}

TEST_F(DirectShot, DistanceWindowOfTheFirstLook) {
    // An enemy straight to the right on a pillar that keeps its aim point on
    // the launch row whatever the skill's aim error does with r = 0.
    struct Case {
        i32 skill, mode, dist;
        u32 flight;
    };
    const Case cases[] = {
        {0, 0, 32, 0}, {0, 0, 33, 1}, {0, 0, 639, 27}, {0, 0, 640, 0},
        {2, 0, 127, 5}, {2, 0, 128, 0}, {1, 0, 383, 16}, {1, 0, 384, 0},
        {0, 1, 700, 29}, {2, 1, 5, 50},
    };
    ballistic(false);
    for (const Case& c : cases) {
        clear_columns(0, 959);
        for (u32 y = kRow; y < 400; y++) set_px((u32)(kX + c.dist), y, kSolid);
        computer_turn(5, c.skill);
        enemy(8, kX + c.dist);
        draws_give({{0, 1, 0}, {0, 32 * c.skill, 0}, {0, 1, 0}});
        EXPECT_EQ(evaluate(c.mode), c.flight) << c.skill << " " << c.mode << " " << c.dist;
    }
}

TEST_F(DirectShot, StraightLineVelocityFlightTimeAndMiss) {
    ballistic(false);  // relaxed limits: the miss of 100 is kept
    struct Case {
        i32 mode, dx, dy, wall;
        i32 vx, vy, flight, steps, miss;
    };
    const Case cases[] = {
        {0, 100, 0, 0, 12000, 0, 4, 4, 0},       // clear line: the steps are the flight time
        {1, 20, 0, 0, 12000, 0, 50, 50, 0},      // 20 x 512 / 12000 is 0: 50
        {0, 100, 0, 190, 12000, 0, 4, 3, 100},   // blocked 10 pixels short
        {0, -60, -80, 0, -7200, -9600, 4, 4, 0},
        {0, 0, -90, 0, 0, -12000, 3, 3, 0},      // straight up: timed by the y velocity
    };
    for (const Case& c : cases) {
        clear_columns(0, 959);
        if (c.wall != 0) wall((u32)c.wall, (u32)c.wall);
        enemy(8, kX + c.dx, kRow + c.dy);
        EXPECT_EQ(evaluate(c.mode), (u32)c.flight) << c.dx;
        EXPECT_EQ(get(launch_vel_x), c.vx);
        EXPECT_EQ(get(launch_vel_y), c.vy);
        EXPECT_EQ(get(flight_steps), c.steps);
        EXPECT_EQ(get(best_score), c.miss);
        EXPECT_EQ(get(shot_direction), c.vx < 0 ? -1 : 1);
        EXPECT_EQ(get(accel_x), 0);
        EXPECT_EQ(get(accel_y), 0);
        EXPECT_EQ(get(shot_found), 1);
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);
    }
}

TEST_F(DirectShot, LimitsOwnTeamAndTieBreaks) {
    ballistic(true);  // skill 0: energy at most 17, miss below 64
    enemy(8, 200, kRow, 18);
    EXPECT_EQ(evaluate(0), 0u);
    enemy(8, 200, kRow, 17);
    EXPECT_EQ(evaluate(0), 4u);
    EXPECT_EQ(get(target_energy_high), 1);  // 17 >= 17 / 2
    enemy(8, 200, kRow, 7);
    evaluate(0);
    EXPECT_EQ(get(target_energy_high), 0);  // 7 < 8

    // An own unit 24 pixels from the impact does not reject it, 23 does.
    place_unit(6, 200, kRow + 24);
    EXPECT_EQ(evaluate(0), 4u);
    place_unit(6, 200, kRow + 23);
    EXPECT_EQ(evaluate(0), 0u);
    place_unit(6, 0, 0);

    // Equal misses: the higher target value, then the lower index.
    enemy(12, 300);
    set(target_score + 4 * 8, 5);
    set(target_score + 4 * 12, 6);
    evaluate(0);
    EXPECT_EQ(get(best_target_value), 6);
    EXPECT_EQ(get(best_flight_time), 8);  // 200 x 512 / 12000
    set(target_score + 4 * 12, 5);
    evaluate(0);
    EXPECT_EQ(get(best_flight_time), 4);
}

TEST_F(DirectShot, WorstSkillDropsAboutHalfItsFirstLooks) {
    ballistic(false);
    computer_turn(5, 2);
    for (u32 y = kRow; y < 400; y++) set_px(kX + 100, y, kSolid);
    enemy(8, kX + 100);
    for (i32 mode : {0, 1}) {
        draws_give({{0, 1, 0}, {0, 64, 0}, {0, 1, 1}});
        set(launch_vel_x, 0);
        EXPECT_EQ(evaluate(mode), mode == 0 ? 0u : 4u);
        EXPECT_EQ(get(launch_vel_x), 12000);  // the candidate stays in the work block
        EXPECT_EQ(draws_since(ai_test::seed_for({{0, 1, 0}, {0, 64, 0}, {0, 1, 1}})), mode == 0 ? 3 : 2);
    }
}

TEST_F(DirectShot, AimPointOnTheLaunchPixelIsSkipped) {
    enemy(8, kX);
    EXPECT_EQ(evaluate(1), 0u);
    enemy(9, kX + 50);
    EXPECT_EQ(evaluate(1), 2u);
}

TEST_F(DirectShot, WrapperChoosesBetweenSixAndThirtyNine) {
    struct Case {
        i32 slot4, slot5, energy, mode, coin;
        i32 weapon, draws;
    };
    const Case cases[] = {
        {0, -1, 10, 0, -1, 39, 0},
        {0, -1, 10, 1, -1, 6, 0},
        {-1, 0, 10, 0, -1, 6, 0},
        {-1, 3, 600, 0, -1, 6, 0},  // at least half the (relaxed) energy limit: 6, no draw
        {-1, -1, 10, 0, 1, 39, 1},
        {-1, -1, 10, 0, 0, 6, 1},
        {-1, -1, 10, 1, 1, 6, 1},
    };
    ballistic(false);
    for (const Case& c : cases) {
        stock(1, 4, c.slot4);
        stock(1, 5, c.slot5);
        enemy(8, 200, kRow, c.energy);
        draws_give({{0, 1, c.coin < 0 ? 0 : c.coin}});
        const u32 seed = rd32(second_random_seed);
        EXPECT_EQ(wrapper(c.mode), 4u);
        EXPECT_EQ(get(chosen_weapon), c.weapon) << c.slot4 << " " << c.slot5 << " " << c.mode;
        EXPECT_EQ(get(direct_shot_result), 4);
        EXPECT_EQ(draws_since(seed), c.draws);
    }
}
