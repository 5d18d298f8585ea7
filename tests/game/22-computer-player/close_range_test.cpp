// Close-range target search and the walk to a column.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

// Runs the target search on flat ground, where unit 0 stands at column 100 with one item in slot
// 8. The search probes column by column in the given direction until an enemy is near. It then
// plans a retreat with the passes left over, and accepts the strike only if that retreat is long
// enough. Its results go to shared guest words: strike column, target energy, return column and
// the walk countdowns. WalkToColumn covers the routine that uses those countdowns to steer the
// unit to a column and wait until it rests.
class CloseRange : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(0, 0);
        ground(0, 959, 300);
        place_unit(0, 100, 299);
        stock(0, 8, 1);
        set(turn_length_ticks, 1500);
    }
    // Returns the acceptance flag from EAX. It also checks that the obstacle mask is 0xFFFF
    // afterwards, so it suits only searches that get past the stock check.
    u32 search(i32 dir) {
        R.EAX = (u32)dir;
        call_keeping_all_but_eax(mxls_4278bf);
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
        return R.EAX;
    }
};

TEST_F(CloseRange, NothingInStockWritesNothing) {
    stock(0, 8, 0);
    stock(0, 9, 5);
    stock(0, 19, 1);  // weapon 51 is not used while slot 19 holds one
    set(strike_column, 12345);
    set(strike_target_energy, 77);
    // An odd mask value shows that the search gives up before it touches the mask. That is why
    // this test calls the routine directly instead of through search().
    wr16(obstacle_mask, 0x1234);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_4278bf);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(get(strike_column), 12345);
    EXPECT_EQ(get(strike_target_energy), 77);
    EXPECT_EQ(rd16(obstacle_mask), 0x1234u);
    call_keeping_all_but_eax(mxls_427585);
    EXPECT_EQ(R.EAX, 0u);
}

// The pass budget is three quarters of the turn's ticks: 1500 x 3 / 4 = 1125. Columns 100 to 793
// inclusive use 694 of them, and 792 - 431 = 361.
TEST_F(CloseRange, ThirtySecondTurnWalksOneThousandOneHundredTwentyFivePasses) {
    place_unit(4, 800, 299, 50);
    set(return_column, -5);
    EXPECT_EQ(search(1), 1u);
    EXPECT_EQ(get(strike_target_energy), 50);
    EXPECT_EQ(get(strike_column), 793);  // found 7 px short of the enemy
    // 694 passes out, the remaining 431 back from 792.
    EXPECT_EQ(get(return_column), 361);
    // The search also primes the walk: the last column is the unit's own, and both countdowns are
    // full.
    EXPECT_EQ(get(walk_last_x), 100);
    EXPECT_EQ(get(walk_countdown), 8);
    EXPECT_EQ(get(walk_settle_countdown), 8);
}

// At skill 0 the retreat must exceed 64 pixels. 103 ticks give 77 passes, 63 of them left after
// the find, so the retreat is 64 and is refused. 104 ticks give 78 passes and a retreat of 65,
// which is accepted.
TEST_F(CloseRange, RetreatMustBeLongerThanTheSkillAllows) {
    struct Case {
        i32 turn_length;
        u32 result;
    };
    // Found at column 113 on pass 13: the retreat is the passes left + 1.
    const Case cases[] = {{103, 0}, {104, 1}, {0, 0}};
    place_unit(4, 120, 299, 50);
    for (const Case& c : cases) {
        set(turn_length_ticks, c.turn_length);
        set(strike_target_energy, 3);
        EXPECT_EQ(search(1), c.result) << c.turn_length;
        if (c.turn_length != 0) {
            EXPECT_EQ(get(strike_column), 113);
            EXPECT_EQ(std::abs(get(strike_column) - get(return_column)), 64 + (i32)c.result);
        } else {
            // With no ticks there is no pass at all, yet the old energy of 3 is still replaced by
            // -1, the mark for no target.
            EXPECT_EQ(get(strike_target_energy), -1);
        }
    }
}

// Units are grouped four to a team, so unit 1 is no target although it stands 10 pixels away. A
// failed search still resets the energy and sets the strike column to the unit's own, but the
// return column keeps its old value.
TEST_F(CloseRange, NoEnemyInReachLeavesTheReturnColumn) {
    place_unit(1, 110, 299, 50);  // own team
    set(return_column, -5);
    EXPECT_EQ(search(1), 0u);
    EXPECT_EQ(get(strike_target_energy), -1);
    EXPECT_EQ(get(return_column), -5);
    EXPECT_EQ(get(strike_column), 100);
}

// The slope probe looks 4 pixels ahead. From column 84 it reaches the changed ground at 80, and
// from column 3 it leaves the map at -1. The bomb at column 60 stops the retreat at 92, which is
// 32 pixels away.
TEST_F(CloseRange, RetreatStopsAtSlopesAndBombs) {
    struct Case {
        const char* what;
        i32 rows;  // ground from column 80 leftward: negative higher, positive lower
        bool bomb;
        i32 return_column;
    };
    const Case cases[] = {
        {"a rise of 7 rows over 4 px goes on (to the probe off the map)", -7, false, 3},
        {"a rise of 8 stops", -8, false, 84},
        {"a fall of 8 goes on", 8, false, 3},
        {"a fall of 9 stops", 9, false, 84},
        {"a bomb within 32 px of the point 8 rows up stops", 0, true, 92},
    };
    place_unit(4, 102, 299, 50);  // found on the first pass
    for (const Case& c : cases) {
        // ground() only adds solid pixels, so without this the raised ground of an earlier case
        // would hide the falls.
        clear_columns(0, 959);
        ground(81, 959, 300);
        ground(0, 80, (u32)(300 + c.rows));
        guest_fill(bomb(0), 0, 8);
        if (c.bomb) place_at(bomb(0), 60, 291);
        // A retreat cut short is written but not accepted.
        EXPECT_EQ(search(1), 100 - c.return_column > 64 ? 1u : 0u) << c.what;
        EXPECT_EQ(get(strike_column), 100);
        EXPECT_EQ(get(return_column), c.return_column) << c.what;
    }
}

TEST_F(CloseRange, SkillBacksTheStrikeColumnOffByARandomDraw) {
    set(ai_skill, 2);
    set(second_random_seed, 0);
    set(second_random_addend, 0);
    place_unit(4, 300, 299, 50);
    EXPECT_EQ(search(1), 1u);
    // seed 13849: 17 x 13849 >> 16 = 3 pixels back toward the start.
    EXPECT_EQ(get(strike_column), 293 - 3);
    // One step from seed 0 gives 13849, so the search made a single draw.
    EXPECT_EQ(rd32(second_random_seed), 13849u);
}

class WalkToColumn : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(0, 0);
        place_unit(0, 200, 299);
        set(walk_countdown, 8);
        set(walk_settle_countdown, 8);
        set(walk_last_x, 200);
    }
    // Keys are released first, so keys_down() shows only what this call pressed. The marks in EBX
    // and ECX show that the routine preserves both registers.
    u32 walk(i32 column, i32 dir) {
        release_keys();
        R.EAX = (u32)column;
        R.EDX = (u32)dir;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_427c20);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        return R.EAX;
    }
};

// The first call ends the walking phase, eight more run the settle countdown to 0, and the next
// reports arrival and refills both countdowns.
TEST_F(WalkToColumn, TargetAtTheUnitsColumnIsDoneOnTheNinthCallAtRest) {
    EXPECT_EQ(walk(200, 1), 0u);
    EXPECT_TRUE(keys_down().empty());
    for (int i = 1; i <= 8; i++) EXPECT_EQ(walk(200, 1), 0u) << i;
    EXPECT_EQ(walk(200, 1), 1u);
    EXPECT_EQ(get(walk_countdown), 8);
    EXPECT_EQ(get(walk_settle_countdown), 8);
}

TEST_F(WalkToColumn, HoldsTheKeyUntilAtOrPastTheColumn) {
    EXPECT_EQ(walk(190, -1), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kLeft});
    place_unit(0, 189, 299);  // passed
    EXPECT_EQ(walk(190, -1), 0u);
    EXPECT_TRUE(keys_down().empty());
    // Passing the column sets the walking countdown to 0 at once, which is what marks the rest
    // phase for later calls.
    EXPECT_EQ(get(walk_countdown), 0);
    // Any motion in the rest phase restarts the wait.
    for (int i = 0; i < 5; i++) walk(190, -1);
    set(unit(0) + UnitRecord_vel_y, 3);
    // The five calls at rest had brought the settle countdown down to 3. Vertical speed alone is
    // enough to refill it.
    EXPECT_EQ(walk(190, -1), 0u);
    EXPECT_EQ(get(walk_settle_countdown), 8);
    set(unit(0) + UnitRecord_vel_y, 0);
    for (int i = 0; i < 8; i++) EXPECT_EQ(walk(190, -1), 0u);
    EXPECT_EQ(walk(190, -1), 1u);
}

// The unit moves only when the test places it, so each call at an unchanged column counts as a
// tick without progress. This keeps a blocked unit from holding the key forever.
TEST_F(WalkToColumn, EightTicksWithoutProgressEndTheWalkingPhase) {
    for (int i = 1; i <= 7; i++) {
        EXPECT_EQ(walk(300, 1), 0u);
        EXPECT_EQ(keys_down(), std::vector<u32>{kRight}) << i;
        EXPECT_EQ(get(walk_countdown), 8 - i);
    }
    place_unit(0, 201, 299);  // one step of progress refills the countdown
    walk(300, 1);
    EXPECT_EQ(get(walk_countdown), 8);
    for (int i = 1; i <= 8; i++) walk(300, 1);
    EXPECT_EQ(get(walk_countdown), 0);
    EXPECT_EQ(walk(300, 1), 0u);
    EXPECT_TRUE(keys_down().empty());  // resting: no key
}
