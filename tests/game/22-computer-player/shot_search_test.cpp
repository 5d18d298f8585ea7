// The computer player's ballistic shot search, its two proximity tests and
// the two entries that keep the candidates.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

class ShotSearch : public AiTest {
protected:
    static constexpr i32 kX = 100, kRow = 200;  // the launch pixel
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(5, 0);  // team 1
        place_unit(5, kX + 1, kRow + 6);
        set(start_x, kX * 512);
        set(start_y, kRow * 512);
        set(wind, 0);
        set(gravity, 0);
        stock(1, 0, -1);
        stock(1, 2, -1);
        stock(1, 3, -1);
    }
    u32 search(i32 weapon) {
        R.EAX = (u32)weapon;
        call_keeping_all_but_eax(mxls_4265b1);
        return R.EAX;
    }
};

TEST_F(ShotSearch, MissingAmmunitionReturnsAtOnce) {
    computer_turn(5, 1);
    place_unit(8, 300, kRow);
    wr16(obstacle_mask, 0x1234);
    set(second_random_seed, 777);
    stock(1, 0, 0);
    set(best_flight_time, 5);
    EXPECT_EQ(search(0), 0u);
    EXPECT_EQ(get(chosen_weapon), 0);
    EXPECT_EQ(get(best_flight_time), 0);
    EXPECT_EQ(get(best_score), kSearchStart);
    stock(1, 2, 0);
    stock(1, 3, 0);
    EXPECT_EQ(search(4), 0u);
    EXPECT_EQ(get(chosen_weapon), 36);
    EXPECT_EQ(rd16(obstacle_mask), 0x1234);
    EXPECT_EQ(get(second_random_seed), 777);  // no aim error, no fuse error
}

TEST_F(ShotSearch, EveryFlightTimeAndEnemyDrawsItsAimErrorBeforeAnyFilter) {
    // A gravity so strong that every launch needs a strength beyond 141:
    // nothing is simulated, but each pair of flight time and enemy in play
    // still draws its aim error (two draws with skill 1).
    computer_turn(5, 1);
    set(gravity, 0x4000);
    place_unit(8, 300, kRow);
    place_unit(13, 500, kRow);
    place_unit(6, 400, kRow);  // own team: no target
    struct Case {
        i32 weapon, slot2;
        i32 times, chosen;
    };
    for (Case c : {Case{0, -1, 25, 0}, Case{4, -1, 14, 4}, Case{4, 0, 14, 36}}) {
        stock(1, 2, c.slot2);
        set(second_random_seed, 4242);
        set(second_random_addend, 0);
        EXPECT_EQ(search(c.weapon), 0u);
        EXPECT_EQ(draws_since(4242, 300), 2 * 2 * c.times) << c.weapon;
        EXPECT_EQ(get(chosen_weapon), c.chosen);
        EXPECT_EQ(get(best_score), kSearchStart);
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);
    }
}

TEST_F(ShotSearch, StrengthLimitDecidesTheShortestFlight) {
    // Without gravity and wind the flight reaches the aim point exactly; a
    // launch speed of 5540 is strength 141, 5541 is 142 and is dropped.
    struct Case {
        i32 dx, flight, vx;
    };
    set(start_x, 400 * 512);
    for (Case c : {Case{55400, 10, 5540}, Case{55410, 20, 2770}, Case{-55400, 10, -5540}}) {
        wr32(unit(8) + UnitRecord_pos_x, (u32)(400 * 512 + c.dx));
        wr32(unit(8) + UnitRecord_pos_y, kRow * 512);
        set(target_score + 4 * 8, 0x10000102);
        EXPECT_EQ(search(0), (u32)c.flight) << c.dx;
        EXPECT_EQ(get(launch_vel_x), c.vx);
        EXPECT_EQ(get(launch_vel_y), 0);
        EXPECT_EQ(get(flight_steps), c.flight);
        EXPECT_EQ(get(best_score), 0);
        EXPECT_EQ(get(best_target_value), 0x10000102);
        EXPECT_EQ(get(shot_target_unit), 8);
        EXPECT_EQ(get(shot_direction), c.dx < 0 ? -1 : 1);
        EXPECT_EQ(get(shot_found), 1);
        EXPECT_EQ(get(accel_x), 0);
    }
}

TEST_F(ShotSearch, WindAndGravityEnterTheLaunchVelocity) {
    set(wind, 30);     // 10 x 30 / 16 = 18; 18 x 512 / 75 = 122
    set(gravity, 20);
    place_unit(8, 400, kRow);
    const u32 t = search(0);
    ASSERT_NE(t, 0u);
    const i32 tt = (i32)t;
    EXPECT_EQ(get(accel_x), 122);
    EXPECT_EQ(get(accel_y), 20);
    EXPECT_EQ(get(launch_vel_x), (2 * 300 * 512 - tt * tt * 122) / (2 * tt));
    EXPECT_EQ(get(launch_vel_y), (0 - tt * tt * 20) / (2 * tt));
    set(wind, -30);
    search(4);
    EXPECT_EQ(get(accel_x), 0);  // the timed weapons ignore the wind
}

TEST_F(ShotSearch, ImpactThirtyTwoPixelsOffIsJudgedByTheSideThatWeighsMore) {
    // A wall in front of the target stops every flight; the nearest impact
    // lies 32 pixels from the aim point (31 with the target a pixel nearer).
    // An own unit beside the wall outweighs the target there.
    wall(268, 268);
    place_unit(6, 267, kRow);
    place_unit(8, 300, kRow);
    EXPECT_EQ(search(0), 0u);
    EXPECT_EQ(get(best_score), kSearchStart);
    place_unit(8, 299, kRow);  // 31 pixels: no side test
    EXPECT_NE(search(0), 0u);
    EXPECT_EQ(get(best_score), 961);
    EXPECT_LT(get(flight_steps), get(best_flight_time));  // the steps up to the wall
    place_unit(6, 0, 0);
    place_unit(8, 300, kRow);
    EXPECT_NE(search(0), 0u);
    EXPECT_EQ(get(best_score), 1024);
}

TEST_F(ShotSearch, TimedWeaponsNeedFlightsThatFitTheFuseSteps) {
    // A target 15 pixels away is aimed a pixel nearer (14): only the flight
    // times 40 (speed 179) and 50 (143) reach strength 18.  A wall stops
    // them after n steps: 40 steps and more are accepted, fewer are not.
    place_unit(8, kX + 15, kRow);
    struct Case {
        u32 wall;
        u32 flight;
        i32 steps;
    };
    for (Case c : {Case{112, 50, 43}, Case{111, 50, 40}, Case{110, 0, 0}}) {
        clear_columns(105, 115);
        wall(c.wall, c.wall);
        set(flight_steps, 0);
        EXPECT_EQ(search(4), c.flight) << c.wall;
        EXPECT_EQ(get(flight_steps), c.steps);
        if (c.flight != 0) {
            EXPECT_EQ(get(launch_vel_x), 143);
        }
    }
    // Weapon 0 takes the 40-step flight as it is.
    clear_columns(105, 115);
    wall(110, 110);
    EXPECT_EQ(search(0), 10u);
}

TEST_F(ShotSearch, CloseMissSwitchesToTheOtherTimedWeaponAwayFromTheOwnTeam) {
    // Impacts 32 pixels or more from the target (best score 256..4095).
    wall(268, 268);
    place_unit(8, 300, kRow);
    EXPECT_NE(search(4), 0u);
    EXPECT_GE(get(best_score), 256);
    EXPECT_LE(get(best_score), 4095);
    EXPECT_EQ(get(chosen_weapon), 36);
    place_unit(6, 200, kRow);  // 100 pixels from the target, outside the wall's side test
    search(4);
    EXPECT_EQ(get(chosen_weapon), 4);
    place_unit(6, 0, 0);
    stock(1, 3, 0);
    search(4);
    EXPECT_EQ(get(chosen_weapon), 4);

    // A close impact switches only for a strong target (energy 51 or more).
    stock(1, 3, -1);
    clear_columns(268, 268);
    wall(112, 112);
    place_unit(5, 0, 0);  // the computer player's unit would stand within 128 pixels
    for (auto [energy, weapon] : {std::pair{50, 4}, std::pair{51, 36}}) {
        place_unit(8, kX + 15, kRow, energy);
        EXPECT_EQ(search(4), 50u);
        EXPECT_LT(get(best_score), 256);
        EXPECT_EQ(get(chosen_weapon), weapon) << energy;
    }
}

TEST_F(ShotSearch, ProximityTests) {
    computer_turn(5, 0);
    // Impact side: weights r - d2 for units strictly inside.
    auto side = [&](i32 x, i32 y, i32 r2) {
        R.EAX = (u32)(x * 512);
        R.EDX = (u32)(y * 512);
        R.EBX = (u32)r2;
        call_keeping(mxls_4261b5, false, true, false, true, true, true);
        return R.EAX;
    };
    place_unit(5, 500, 300);
    EXPECT_EQ(side(100, 100, 4096), 1u);  // nobody near
    EXPECT_EQ(side(500, 300, 4096), 0u);  // own unit: 4096 against 0
    place_unit(9, 500, 300);
    EXPECT_EQ(side(500, 300, 4096), 1u);  // equal weights
    place_unit(9, 510, 300);
    EXPECT_EQ(side(500, 300, 4096), 0u);  // 3996 against 4096
    place_unit(10, 490, 300);
    EXPECT_EQ(side(500, 300, 4096), 1u);

    // Friendly fire: no own unit strictly inside the radius of the target.
    auto friendly = [&](u32 u, i32 r2) {
        R.EAX = u;
        R.EDX = (u32)r2;
        call_keeping(mxls_425d8e, true, true, false, true, true, true);
        return R.EAX;
    };
    EXPECT_EQ(friendly(6, 4096), 0u);  // own team
    place_unit(9, 628, 300);           // 128 pixels from the own unit
    EXPECT_EQ(friendly(9, 0x4000), 1u);
    place_unit(9, 627, 300);
    EXPECT_EQ(friendly(9, 0x4000), 0u);
}

TEST_F(ShotSearch, EntriesKeepTheirCandidateRecords) {
    place_unit(8, kX + 15, kRow);
    wall(112, 112);
    stock(1, 0, 0);
    stock(1, 2, 0);
    set(launch_vel_x, 11);
    set(launch_vel_y, 22);
    set(shot_direction, -1);
    set(flight_steps, 33);
    R.EDX = 0xD0D0D0D0;
    call_keeping(mxls_427155, true, true, true, true, true, true);
    EXPECT_EQ(R.EAX, (u32)-1);
    EXPECT_EQ(get(candidate_a_flight_time), 0);
    EXPECT_EQ(get(candidate_a_score), kSearchStart);
    EXPECT_EQ(get(candidate_a_vel_x), 11);  // the earlier plan stays
    EXPECT_EQ(get(candidate_a_vel_y), 22);
    EXPECT_EQ(get(candidate_a_steps), 33);
    EXPECT_EQ(get(candidate_a_direction), -1);

    call_keeping(mxls_4271bc, true, true, true, true, true, true);
    EXPECT_EQ(R.EAX, 1u);  // ended as weapon 36
    EXPECT_EQ(get(candidate_b_weapon_36), 1);
    EXPECT_EQ(get(candidate_b_flight_time), 50);
    EXPECT_EQ(get(candidate_b_steps), 43);
    EXPECT_EQ(get(candidate_b_vel_x), 143);
    EXPECT_EQ(get(candidate_b_vel_y), 0);
    EXPECT_EQ(get(candidate_b_found), 1);
    EXPECT_EQ(get(candidate_b_direction), 1);
    EXPECT_EQ(get(candidate_b_score), get(best_score));
    EXPECT_EQ(get(candidate_b_target_value), get(best_target_value));
    EXPECT_EQ(get(candidate_b_accel_x), 0);
    EXPECT_EQ(get(candidate_b_accel_y), 0);
    EXPECT_EQ(get(candidate_a_vel_x), 11);  // record A untouched

    // Both records side by side: A's y component first, B's x first.
    stock(1, 0, -1);
    set(gravity, 5);
    call_keeping(mxls_427155, true, true, true, true, true, true);
    EXPECT_EQ(get(candidate_a_flight_time), get(best_flight_time));
    EXPECT_EQ(rd32(0x64B9DC), rd32(launch_vel_y));
    EXPECT_EQ(rd32(0x64B9E0), rd32(launch_vel_x));
    EXPECT_EQ(get(candidate_a_accel_y), 5);
    EXPECT_EQ(get(candidate_a_target_value), get(best_target_value));
}
