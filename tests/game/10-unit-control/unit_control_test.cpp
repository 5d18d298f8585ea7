// The per-tick control of the current unit: turn clock and time-out, fire
// key, labels key, unit switch, walking, jumping and the idle state.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class ControlTickTest : public UnitControlTest {
protected:
    static constexpr u32 kSpace = 0x39, kEnter = 0x1C, kLeft = 0x4B, kRight = 0x4D, kDel = 0x53;
    // One logic tick as far as the control sees it: the countdowns, then
    // the control.
    void tick() {
        if (rd32(settle_ticks)) wr32(settle_ticks, rd32(settle_ticks) - 1);
        if (rd32(turn_time_left) && !rd32(action_taken)) wr32(turn_time_left, rd32(turn_time_left) - 1);
        call_keeping_all_but_eax(mxls_40bfa1);
    }
};

TEST_F(ControlTickTest, TurnClockWarnsThenTimeRunsOut) {
    // Both teams have a unit with energy; the round is not running, so the
    // turn end stops short of a hand-over.  Each run of the turn end
    // recomputes the team totals: team 0's total marks the runs.
    put(0, UnitRecord_energy, 100);
    place(4, 500, 299);
    put(4, UnitRecord_energy, 100);
    const u32 total0 = TeamBar + TeamBar_total;
    wr32(total0, 0xDEAD);
    wr32(turn_time_left, 320);
    for (int t = 0; t < 320; t++) tick();
    EXPECT_EQ(samples_played(), (std::vector<u32>{30, 30, 30, 30, 30, 30, 45}));
    EXPECT_EQ(commentary(), std::vector<u32>{0x45414C});  // the time-out line queued
    EXPECT_EQ(rd32(timeout_announced), 1u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(total0), 0xDEADu) << "no turn end yet";
    // The state machine runs once the 50 ticks of delay are over: on the
    // last of them.
    std::vector<int> turn_ends;
    for (int t = 1; t <= 50; t++) {
        wr32(total0, 0xDEAD);
        tick();
        if (rd32(total0) != 0xDEAD) turn_ends.push_back(t);
    }
    EXPECT_EQ(rd32(settle_ticks), 0u);
    EXPECT_EQ(rd32(turn_time_left), 0u);
    EXPECT_EQ(turn_ends, std::vector<int>{50});
    EXPECT_EQ(rd32(total0), 100u);
    EXPECT_EQ(commentary().size(), 1u) << "announced once";

    // A stopped clock plays no warning; the unlimited option holds 3549.
    Record::reset();
    wr32(turn_hold, 0);
    wr32(timeout_announced, 0);
    wr32(turn_time_left, 300);
    wr32(action_taken, 1);
    tick();
    EXPECT_TRUE(samples().empty());
    wr32(turn_time_seconds, 70);
    tick();
    EXPECT_EQ(rd32(turn_time_left), 3549u);
}

TEST_F(ControlTickTest, HeldSpaceChargesAndFiresAt152) {
    landscape_test::Lcg g = generator();
    static constexpr u32 kChargeSamples[3] = {51, 22, 58};
    const u32 charge = kChargeSamples[g.draw(0, 2)];
    press(kSpace);
    for (int t = 1; t <= 67; t++) tick();
    EXPECT_EQ(rd32(shot_strength), 16u + 2 * 67);
    EXPECT_FALSE(recorded());
    EXPECT_EQ(samples_played(), (std::vector<u32>{charge}));
    EXPECT_EQ(rd32(fire_held), 1u);
    EXPECT_EQ(rd32(action_taken), 1u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    press(kEnter);
    tick();
    EXPECT_EQ(rd32(shot_strength), 152u);
    EXPECT_TRUE(recorded());
    EXPECT_EQ(rd8(KeySnapshot + kEnter), 0) << "no jump after a use";
}

TEST_F(ControlTickTest, ATapFiresAt18InTheNextTick) {
    press(kSpace);
    tick();
    release_all();
    EXPECT_FALSE(recorded());
    tick();
    EXPECT_TRUE(recorded());
    EXPECT_EQ(rd32(shot_strength), 18u);
    EXPECT_EQ(rd32(fire_held), 0u);
}

TEST_F(ControlTickTest, SomeWeaponsFireAtOnce) {
    // The control charges them to 17, clears the fire key and uses them in
    // the same tick; the use itself then takes the strength back to 16 for
    // some, holds the key for the cutting tools and does not record the
    // swinging line.
    for (i32 weapon : {6, 16, 20, 25, 31, 34, 39, 47, 51, 52, 56, 62}) {
        Record::reset();
        forget_recording();
        wr32(shot_strength, 16);
        put(0, UnitRecord_state, 0);
        put(0, UnitRecord_weapon, weapon);
        press(kSpace);
        tick();
        const bool back_to_rest = weapon == 39 || weapon == 47 || weapon == 51 || weapon == 56 || weapon == 62;
        EXPECT_EQ(rd32(shot_strength), back_to_rest ? 16u : 17u) << weapon;
        EXPECT_TRUE(weapon == 56 ? rd32(swing_line_state) == 1 : recorded()) << weapon;
        // Only the weapon's own firing sound plays: the control starts no
        // charging sound for them.
        std::vector<u32> own;
        for (auto [w, sample] : {std::pair{6, 12u}, {34, 22u}, {51, 38u}, {56, 13u}, {62, 38u}})
            if (w == weapon) own.push_back(sample);
        EXPECT_EQ(samples_played(), own) << weapon;
        EXPECT_EQ(rd8(KeySnapshot + kSpace), weapon == 16 || weapon == 20 ? 1 : 0) << weapon;
        wr32(fire_lock, 0);
        wr32(tunnel_state, 0);
    }
}

TEST_F(ControlTickTest, FireKeyRefusals) {
    struct Case {
        const char* what;
        void (*setup)();
    };
    const Case cases[] = {
        {"no ammunition", [] { wr32(TeamInventory, 0); }},
        {"falling", [] { wr32(UnitRecord + UnitRecord_vel_y, 256); }},
        {"placing", [] { wr32(placement_mode, 1); }},
        {"weapon 43 without a mark", [] { wr32(UnitRecord + UnitRecord_weapon, 43); }},
    };
    for (const Case& c : cases) {
        Record::reset();
        forget_recording();
        place(0, 100, 299);
        put(0, UnitRecord_weapon, 0);
        put(0, UnitRecord_vel_y, 0);
        wr32(TeamInventory, (u32)-1);
        wr32(placement_mode, 0);
        wr32(shot_strength, 16);
        c.setup();
        press(kSpace);
        tick();
        EXPECT_EQ(rd32(shot_strength), 16u) << c.what;
        EXPECT_FALSE(recorded()) << c.what;
    }
    // Without ammunition weapon 52 still fires, and so does a weapon whose
    // round was taken in this turn.
    put(0, UnitRecord_weapon, 52);
    wr32(TeamInventory, 0);
    tick();
    EXPECT_TRUE(recorded());
}

TEST_F(ControlTickTest, DelStepsTheLabelModeEvery12Ticks) {
    press(kDel);
    std::vector<u32> modes;
    for (int t = 1; t <= 37; t++) {
        tick();
        if (t % 12 == 1) modes.push_back(rd32(label_mode));
        if (t == 1) {
            for (u32 i = 0; i < 16; i++) EXPECT_EQ(get(i, UnitRecord_dead), i < 4 ? 0 : 1) << i;
        }
        if (t == 13) {
            for (u32 i = 0; i < 16; i++) EXPECT_EQ(get(i, UnitRecord_dead), 1) << i;
        }
    }
    EXPECT_EQ(modes, (std::vector<u32>{1, 2, 0, 1}));
}

TEST_F(ControlTickTest, AltMHandsTheTurnRoundAtMost17Times) {
    wr32(unit_select, 1);
    wr32(team_count, 4);
    press(0x38);
    press(0x32);
    // One unit in each team, all keeping weapon slot 0 for their turns:
    // every hand-over re-selects slot 0 through its panel cell.
    for (u32 t = 1; t < 4; t++) place(4 * t, 100 + 100 * t, 299);
    for (u32 t = 0; t < 4; t++) wr32(slot_control_type + 4 * t, 3);  // human teams: no one waits
    const u32 kHandOverMark = kSlotSelectors[0];
    wr32(scroll_target_x, 0xDEAD);
    wr32(scroll_target_y, 0xDEAD);
    tick();
    EXPECT_EQ(count(kHandOverMark), 4u) << "round the four teams and back";
    EXPECT_EQ(rd32(current_team), 0u);
    EXPECT_EQ(rd32(unit_switch_delay), 24u);
    // The camera heads for the unit that has the turn now.
    const u32 u = rd32(current_unit);
    EXPECT_EQ((i32)rd32(scroll_target_x), get(u, UnitRecord_pos_x) / 512 * 4 - 640);
    EXPECT_EQ((i32)rd32(scroll_target_y), get(u, UnitRecord_pos_y) / 512 * 4 - 448);
    tick();
    EXPECT_EQ(count(kHandOverMark), 4u) << "the delay holds the next switch";

    // A team that never comes back: 17 hand-overs and no more.
    Record::reset();
    wr32(unit_switch_delay, 0);
    wr32(current_team, 9);
    tick();
    EXPECT_EQ(count(kHandOverMark), 17u);
    // Not once a weapon was chosen, nor in a computer team's turn.
    Record::reset();
    wr32(unit_switch_delay, 0);
    wr32(ai_active, 1);
    tick();
    EXPECT_EQ(count(kHandOverMark), 0u);
}

TEST_F(ControlTickTest, WalkingAndJumping) {
    // Right from facing left: 4 ticks without a step, then 176 a tick.
    put(0, UnitRecord_facing, -1);
    press(kRight);
    for (int t = 1; t <= 6; t++) {
        tick();
        EXPECT_EQ(get(0, UnitRecord_push_x), t <= 4 ? 0 : 176) << t;
    }
    EXPECT_EQ(rd32(walk_keys_held), 1u);
    EXPECT_EQ(get(0, UnitRecord_marker_rise), 1) << "the unit acted";
    EXPECT_EQ(rd32(weapon_chosen), 1u);
    // Falling faster than 512 (or rising): no walk.
    put(0, UnitRecord_vel_y, 513);
    tick();
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    put(0, UnitRecord_vel_y, -1);
    tick();
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
    put(0, UnitRecord_vel_y, 0);
    release_all();

    // Enter on ground: the jump count-down starts at 146.
    press(kEnter);
    tick();
    EXPECT_EQ(get(0, UnitRecord_aux_3c), 146);
    EXPECT_EQ(rd32(foot_counter), 0u);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);
    // Nothing right below the feet: no jump.
    put(0, UnitRecord_aux_3c, 0);
    place(0, 100, 290);
    tick();
    EXPECT_EQ(get(0, UnitRecord_aux_3c), 0);
}

TEST_F(ControlTickTest, AnUnattendedUnitGoesIdleAfter501QuietTicks) {
    wr32(turn_time_left, 3000);
    for (int t = 1; t <= 500; t++) tick();
    EXPECT_EQ(get(0, UnitRecord_state), 0);
    tick();
    EXPECT_EQ(get(0, UnitRecord_state), 15);
    EXPECT_EQ(rd32(idle_ticks), 500u);
    // The next activity wakes it.
    press(0x48);
    tick();
    EXPECT_EQ(get(0, UnitRecord_state), 0);
}

TEST_F(ControlTickTest, RetreatTimeForcesInputAndThenLocks) {
    wr32(retreat_ticks, 2);
    wr32(turn_input, 0);
    press(kSpace);
    tick();
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_EQ(rd8(KeySnapshot + kSpace), 0);
    EXPECT_EQ(rd32(crosshair_hidden), 1u);
    EXPECT_FALSE(recorded());
    tick();
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    // Locked: only the walking flag is cleared.
    put(0, UnitRecord_anim_rate, 1);
    press(kRight);
    tick();
    EXPECT_EQ(get(0, UnitRecord_anim_rate), 0);
    EXPECT_EQ(get(0, UnitRecord_push_x), 0);
}
