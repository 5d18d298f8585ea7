// The computer player's choice between its two ballistic candidates and the
// shot preparation's strength and aim.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

// Checks how one of two prepared ballistic candidates becomes the plan, and how a planned launch
// velocity turns into strength and aim. SetUp fills records A and B with distinct numbers, so any
// field found in the plan afterwards shows which record it came from. The tests add the scores and
// target values that decide the choice, run the guest routine and read the plan fields back. The
// preparation test bypasses the records and sets the launch velocity directly.
class ShotChoice : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(5, 0);
        // Record A: weapon 0; record B: weapon 4 (or 36).
        set(candidate_a_vel_x, 101);
        set(candidate_a_vel_y, 102);
        set(candidate_a_accel_x, 103);
        set(candidate_a_accel_y, 104);
        set(candidate_a_steps, 105);
        set(candidate_a_flight_time, 106);
        set(candidate_a_direction, -1);
        set(candidate_b_vel_x, 201);
        set(candidate_b_vel_y, 202);
        set(candidate_b_accel_x, 203);
        set(candidate_b_accel_y, 204);
        set(candidate_b_steps, 205);
        set(candidate_b_flight_time, 206);
        set(candidate_b_direction, 1);
        set(candidate_b_found, 1);
        set(candidate_b_weapon_36, 0);
    }
    // The choice; 'A' or 'B' by the velocity it copied.
    char choose() {
        call_keeping_all_but_eax(mxls_427437);
        // 101 and 201 are the x velocities SetUp gave A and B; '?' means that neither was copied.
        return get(launch_vel_x) == 101 ? 'A' : get(launch_vel_x) == 201 ? 'B' : '?';
    }
};

TEST_F(ShotChoice, SmallerMissOrTheBetterTargetWhenBothAreClose) {
    // The two misses, the two target values, then the coin; a coin of -1 means that the choice
    // must not draw at all.
    struct Case {
        i32 a, b, ta, tb, coin;
        char chosen;
    };
    const Case cases[] = {
        {40, 60, 300, 500, -1, 'B'},   // both within 64: the targets decide
        {40, 60, 500, 300, -1, 'A'},
        {65, 64, 500, 300, -1, 'B'},   // not both within 64: the smaller miss
        {64, 65, 300, 500, -1, 'A'},
        {2000, 2000, 500, 300, -1, 'A'},  // equal misses: the targets decide
        {2000, 2000, 7, 7, 0, 'B'},    // and a coin on equal targets
        {2000, 2000, 7, 7, 1, 'A'},
        {10, 10, 7, 7, 1, 'A'},
    };
    for (const Case& c : cases) {
        set(candidate_a_score, c.a);
        set(candidate_b_score, c.b);
        set(candidate_a_target_value, c.ta);
        set(candidate_b_target_value, c.tb);
        // The seed is read after this call, so the count below covers only draws made by the
        // choice itself.
        draws_give({{0, 1, c.coin < 0 ? 0 : c.coin}});
        const u32 seed = rd32(second_random_seed);
        set(launch_vel_x, 0);
        // The velocity was cleared just before, so a copy left by the previous case cannot pass
        // for this one.
        EXPECT_EQ(choose(), c.chosen) << c.a << " " << c.b << " " << c.ta << " " << c.tb;
        EXPECT_EQ(draws_since(seed), c.coin < 0 ? 0 : 1);
    }
}

TEST_F(ShotChoice, ChosenRecordReplacesThePlan) {
    set(candidate_a_score, 10);
    set(candidate_b_score, 20);
    set(candidate_a_target_value, 1);
    set(candidate_b_target_value, 2);
    set(shot_found, 0);
    call_keeping_all_but_eax(mxls_427437);
    // EAX carries the flight time of the chosen record.
    EXPECT_EQ(R.EAX, 206u);
    const std::pair<u32, i32> b[] = {{launch_vel_x, 201}, {launch_vel_y, 202}, {accel_x, 203}, {accel_y, 204},
                                     {flight_steps, 205}, {best_flight_time, 206}, {best_score, 20},
                                     {shot_direction, 1}, {shot_found, 1}, {chosen_weapon, 4}};
    for (auto [field, value] : b) EXPECT_EQ(get(field), value) << std::hex << field;
    set(candidate_b_weapon_36, 1);
    call_keeping_all_but_eax(mxls_427437);
    EXPECT_EQ(get(chosen_weapon), 36);

    set(candidate_a_target_value, 3);
    set(shot_found, 0);
    // Both misses (10 and 20) are still close, so raising A's target value to 3 against B's 2
    // flips the choice. The found flag was cleared because choosing B had set it to 1, while
    // choosing A is expected to leave it at 0.
    call_keeping_all_but_eax(mxls_427437);
    EXPECT_EQ(R.EAX, 106u);
    const std::pair<u32, i32> a[] = {{launch_vel_x, 101}, {launch_vel_y, 102}, {accel_x, 103}, {accel_y, 104},
                                     {flight_steps, 105}, {best_flight_time, 106}, {best_score, 10},
                                     {shot_direction, -1}, {shot_found, 0}, {chosen_weapon, 0}};
    for (auto [field, value] : a) EXPECT_EQ(get(field), value) << std::hex << field;

    set(candidate_a_flight_time, 0);
    // A still wins on its target value, so its flight time of 0 comes back as the result.
    call_keeping_all_but_eax(mxls_427437);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(ShotChoice, PreparationGivesStrengthAndAimOfTheLaunchVelocity) {
    struct Case {
        i32 vx, vy, strength, aim;
    };
    // Strength is 15 + speed * 8 / 349 in whole numbers: speed 12000 gives 15 + 275 = 290, and
    // 5000 gives 15 + 114 = 129. Negative vy points up and gives a positive aim; a zero velocity
    // still yields aim 64.
    const Case cases[] = {
        {7200, -9600, 290, swing_entry(1638) * 64 / 1024},  // r = 19660800 / 12000
        {-7200, -9600, 290, swing_entry(1638) * 64 / 1024},  // the side is the direction's
        {0, -12000, 290, 64},
        {0, 0, 15, 64},
        {0, 5000, 15 + 5000 * 8 / 349, -64},
        {12000, 0, 290, 0},
        {3000, 4000, 15 + 5000 * 8 / 349, swing_entry(-4000 * 2048 / 5000) * 64 / 1024},
    };
    set(best_flight_time, 1);
    for (const Case& c : cases) {
        set(launch_vel_x, c.vx);
        set(launch_vel_y, c.vy);
        call_keeping_all_but_eax(mxls_42738c);
        EXPECT_EQ(get(planned_strength), c.strength) << c.vx << " " << c.vy;
        EXPECT_EQ(get(planned_aim), c.aim) << c.vx << " " << c.vy;
    }
    // Without a positive flight time there is no plan to prepare, so the marker values 1 and 2
    // must survive the call.
    for (i32 t : {0, -5}) {
        set(best_flight_time, t);
        set(planned_strength, 1);
        set(planned_aim, 2);
        call_keeping_all_but_eax(mxls_42738c);
        EXPECT_EQ(get(planned_strength), 1);
        EXPECT_EQ(get(planned_aim), 2);
    }
}
