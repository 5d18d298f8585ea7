// The computer player's turn driver: turn start, input reset, watchdog and
// the state machine's dispatch through the game's tables.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

class TurnDriver : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        for (u32 t = 0; t < 4; t++) set(slot_control_type + 4 * t, 3);
        set(turn_input, 1);
        place_unit(5, 300, 299);
        place_unit(9, 600, 299);
        ground(0, 959, 300);
        set(turn_length_ticks, 1500);
    }
    // One logic tick's call of the computer player.
    void tick() {
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        call_guest(mxls_429653);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
    void step_machine() { call_keeping_all_but_eax(mxls_428ecc); }
    void press_some_keys() {
        wr8(KeySnapshot + kLeft, 1);
        wr8(KeySnapshot + kSpace, 1);
        set(mouse_left, 1);
    }
};

TEST_F(TurnDriver, ComputerTeamQuery) {
    const std::pair<i32, u32> cases[] = {{0, 1}, {2, 1}, {3, 0}, {-1, 1}, {7, 0}};
    set(current_unit, 6);
    for (auto [control, result] : cases) {
        set(slot_control_type + 4, control);
        call_guest(mxls_42962e);
        EXPECT_EQ(R.EAX, result) << control;
    }
}

TEST_F(TurnDriver, StartTickPlansOnlyAndTheNextTickSteps) {
    set(slot_control_type + 4, 2);
    set(current_unit, 5);
    set(ai_unit, -1);
    set(ai_state, 0);
    set(best_flight_time, 9);
    set(turn_ticks, 44);
    press_some_keys();
    tick();
    EXPECT_EQ(get(ai_active), 1);
    EXPECT_EQ(get(ai_skill), 2);
    EXPECT_EQ(get(ai_unit), 5);
    EXPECT_EQ(get(ai_state), 1);
    EXPECT_EQ(get(best_flight_time), 0);
    EXPECT_EQ(get(turn_ticks), 0);
    EXPECT_EQ(get(watchdog_ticks), 0);
    EXPECT_EQ(rd32(target_score + 4 * 9), 0x10000102u);  // rated at the turn start
    EXPECT_TRUE(keys_down().empty());
    EXPECT_EQ(get(mouse_left), 0);

    // No close-range weapon: the first step goes on to the right-hand search.
    press_some_keys();
    tick();
    EXPECT_EQ(get(turn_ticks), 1);
    EXPECT_EQ(get(watchdog_ticks), 1);
    EXPECT_EQ(get(ai_state), 2);
    EXPECT_TRUE(keys_down().empty());
}

TEST_F(TurnDriver, NothingRunsWhileHeldPausedOrReplaying) {
    computer_turn(5, 1);
    set(ai_state, 800);
    const u32 flags[] = {replay_playing, menu_active, turn_hold};
    for (u32 flag : flags) {
        set(flag, 1);
        press_some_keys();
        tick();
        EXPECT_EQ(get(turn_ticks), 0);
        EXPECT_EQ(get(ai_state), 800);
        EXPECT_TRUE(key(kLeft));
        set(flag, 0);
    }
    set(turn_input, 0);
    tick();
    EXPECT_EQ(get(turn_ticks), 0);
    EXPECT_TRUE(key(kLeft));
}

TEST_F(TurnDriver, HumanTurnClearsTheComputerTurnOnce) {
    computer_turn(5, 1);
    set(current_unit, 9);  // slot 2: human
    press_some_keys();
    tick();
    EXPECT_EQ(get(ai_active), 0);
    EXPECT_TRUE(keys_down().empty());
    press_some_keys();
    tick();
    EXPECT_TRUE(key(kLeft));  // the human's keys stay
}

TEST_F(TurnDriver, WatchdogSelectsTheTurnToolFromTheThreeThousandthTick) {
    computer_turn(5, 1);
    set(ai_state, 0);
    set(turn_ticks, 100);
    set(watchdog_ticks, 2998);
    set(unit(5) + UnitRecord_weapon, 0);
    set(key_repeat_counter, 0);
    tick();
    EXPECT_EQ(get(watchdog_ticks), 2999);
    EXPECT_TRUE(keys_down().empty());
    // From 3000 on: F9 on one tick in 16 until weapon 61 is held, then SPACE.
    set(ai_state, 800);  // the state machine no longer runs
    set(key_repeat_counter, 15);
    tick();
    EXPECT_EQ(get(watchdog_ticks), 3000);
    EXPECT_EQ(keys_down(), std::vector<u32>{kF9});
    EXPECT_EQ(get(ai_state), 800);
    set(unit(5) + UnitRecord_weapon, 61);
    tick();
    EXPECT_EQ(keys_down(), std::vector<u32>{kSpace});
    EXPECT_EQ(get(ai_state), 800);
}

TEST_F(TurnDriver, StatesOutsideTheTableDoNothing) {
    computer_turn(5, 1);
    for (i32 s : {0, 3, 961, -1, 500000}) {
        set(ai_state, s);
        step_machine();
        EXPECT_EQ(get(ai_state), s);
        EXPECT_TRUE(keys_down().empty());
    }
}

TEST_F(TurnDriver, StrikeStatesFallBackWhenThreePixelsOff) {
    computer_turn(5, 0);
    set(turn_ticks, 60);
    stock(1, 6, -1);
    set(strike_target_energy, 10);
    set(unit(5) + UnitRecord_weapon, 25);
    struct Case {
        i32 state, unit_x, next;
        bool space;
    };
    const Case cases[] = {{905, 203, 5, false}, {905, 197, 5, false}, {905, 202, 910, true},
                          {955, 198, 960, true}, {955, 204, 5, false}};
    for (const Case& c : cases) {
        set(strike_column, 200);
        set(ai_state, c.state);
        set(unit(5) + UnitRecord_pos_x, c.unit_x * 512 + 300);
        release_keys();
        step_machine();
        EXPECT_EQ(get(ai_state), c.next) << c.state << " " << c.unit_x;
        EXPECT_EQ(key(kSpace), c.space);
    }
}

TEST_F(TurnDriver, UnplannedTurnGivesUpWithTheTurnTool) {
    // A team without any weapon in stock: no direct shot, no ballistic
    // candidate (both keep the searches' start score), no targeted tool, and
    // the choice between the two empty candidates (a coin on equal target
    // values) has no flight time.
    computer_turn(5, 1);
    set(turn_ticks, 60);
    set(ai_state, 11);
    set(second_random_seed, 99);
    set(second_random_addend, 0);
    std::vector<i32> states;
    for (int i = 0; i < 5; i++) {
        step_machine();
        states.push_back(get(ai_state));
    }
    EXPECT_EQ(states, (std::vector<i32>{90, 91, 92, 800, 500}));
    EXPECT_EQ(get(candidate_a_score), kSearchStart);
    EXPECT_EQ(get(candidate_b_score), kSearchStart);
    EXPECT_EQ(get(candidate_a_flight_time), 0);
    EXPECT_EQ(get(candidate_b_flight_time), 0);
    EXPECT_EQ(draws_since(99), 1);
    set(unit(5) + UnitRecord_weapon, 61);
    release_keys();
    step_machine();
    EXPECT_EQ(get(ai_state), 500);
    EXPECT_EQ(keys_down(), std::vector<u32>{kSpace});
}

// Each planning state with a world in which its callee finds (or does not
// find) what it looks for: unit 5 plays against unit 9, 300 pixels to its
// right on flat ground.
TEST_F(TurnDriver, PlannedStatesFollowTheirCallees) {
    computer_turn(5, 0);
    set(gravity, 40);
    set(team_count, 2);
    struct Case {
        const char* what;
        i32 state;
        std::vector<std::pair<u32, i32>> stock;  // team 1's slot counts
        i32 next;
        bool start_point;
        i32 chosen;
    };
    const Case cases[] = {
        {"relocation when crowded", 9, {{11, -1}}, 110, true, 22},
        {"no relocation", 9, {}, 10, false, -7},
        {"strike", 10, {{10, -1}}, 110, false, 38},
        {"no strike", 10, {}, 11, false, -7},
        {"direct shot with 6", 11, {{4, -1}}, 200, false, 6},
        {"direct shot with 39", 11, {{5, -1}}, 100, false, 39},
        {"weapon 43", 92, {{1, -1}}, 700, true, 43},
        {"relocation after both candidates miss", 92, {{11, -1}}, 110, true, 22},
        {"candidate A", 92, {}, 100, false, 0},
        {"follow-up direct shot", 240, {{5, -1}}, 100, false, 6},
        {"no follow-up", 240, {}, 400, false, -7},
    };
    const i32 planned_x = 299 * 512, planned_y = (299 - 6) * 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guest_fill(TeamInventory + 88, 0, 88);
        for (auto [slot, count] : c.stock) stock(1, slot, count);
        place_unit(10, c.state == 9 ? 320 : 0, 299);  // crowds unit 5
        set(target_score + 4 * 9, 0x10000202);
        set(candidate_a_score, 2000);
        set(candidate_b_score, 2000);
        set(candidate_a_target_value, 5);
        set(candidate_b_target_value, 0);
        set(candidate_a_flight_time, 30);
        set(chosen_weapon, -7);
        set(start_x, planned_x + 1);
        set(start_y, planned_y);
        set(fire_delay, 0);
        set(ai_state, c.state);
        step_machine();
        EXPECT_EQ(get(ai_state), c.next);
        EXPECT_EQ(get(start_x) == planned_x, c.start_point);
        if (c.start_point) {
            EXPECT_EQ(get(start_y), planned_y);
            EXPECT_EQ(get(fire_delay), 8);
        }
        if (c.next != 400) {
            EXPECT_EQ(get(chosen_weapon), c.chosen);
        }
    }
    EXPECT_EQ(get(launch_vel_y), -12000);
    EXPECT_EQ(get(launch_vel_x), 0);
}

TEST_F(TurnDriver, UnknownHandlerAddressIsEnteredThroughTheTable) {
    static int entered = 0;
    entered = 0;
    add_function(0x4299F0, [] {
        entered++;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);  // registers already restored
        R.ESP += 4;
    });
    wr32(kHandlerTable + 4 * 29, 0x4299F0);  // the entry of state 955
    computer_turn(5, 1);
    set(ai_state, 955);
    step_machine();
    EXPECT_EQ(entered, 1);
    wr32(kHandlerTable + 4 * 29, 0x4299F4);
    EXPECT_EXIT(step_machine(), testing::ExitedWithCode(3), "indirect call/jump to unknown address 004299f4");
}

// A whole close-range turn through the per-tick entry at each skill, with a
// minimal unit control standing in for the game's: LEFT and RIGHT move the
// unit half a pixel, F4 gives it weapon 25, SPACE with weapon 25 strikes.
// The computer player acts only through those key bytes.
TEST_F(TurnDriver, CloseRangeStrikeWalksStrikesAndWalksBack) {
    // The enemy comes within reach at column 77; the skill backs the strike
    // column off by a draw from 0 to 8 x skill (seed 0: 0, 1, 3 pixels).
    const std::pair<i32, i32> skills[] = {{0, 77}, {1, 78}, {2, 80}};
    ground(170, 959, 290);  // a step up that ends the retreat at 166
    stock(0, 6, -1);
    wr32(unit(9) + UnitRecord_pos_x, 0);
    for (auto [skill, column] : skills) {
        set(slot_control_type, skill);
        set(current_unit, 0);
        set(ai_unit, -1);
        set(ai_active, 0);
        set(second_random_seed, 0);
        set(second_random_addend, 0);
        place_unit(0, 100, 299);
        place_unit(4, 70, 299, 10);
        set(unit(0) + UnitRecord_weapon, 0);
        std::vector<i32> states;
        i32 strike_x = -1;
        for (int t = 0; t < 1000 && (states.empty() || states.back() != 0); t++) {
            tick();
            const u32 rec = unit(0);
            if (key(kLeft)) set(rec + UnitRecord_pos_x, get(rec + UnitRecord_pos_x) - 256);
            if (key(kRight)) set(rec + UnitRecord_pos_x, get(rec + UnitRecord_pos_x) + 256);
            if (key(kF4)) set(rec + UnitRecord_weapon, 25);
            if (key(kSpace) && get(rec + UnitRecord_weapon) == 25) strike_x = get(rec + UnitRecord_pos_x) / 512;
            if (states.empty() || states.back() != get(ai_state)) states.push_back(get(ai_state));
        }
        EXPECT_EQ(states, (std::vector<i32>{1, 900, 905, 910, 0})) << skill;
        EXPECT_EQ(get(strike_column), column) << skill;
        EXPECT_EQ(get(return_column), 166) << skill;
        EXPECT_EQ(strike_x, column) << skill;
        EXPECT_EQ(get(unit(0) + UnitRecord_pos_x) / 512, 166) << skill;
    }
}
