// The logic tick: its call order while playing and while the world stands
// still, its own countdowns, the mouse re-centre and the energy drop.
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;


class LogicTick : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        prepare_round_setup();
    }
};

TEST_F(LogicTick, PlayingRunsEveryPartOnceInOrderAndKeepsRegisters) {
    // The world steps are the game's own: each leaves a mark of one step.
    // The current unit's turn has time left and is in its retreat time (its
    // control counts that down); a bouncing projectile's reaction sample is
    // due; the shot timer, the swinging line's refire delay and the
    // explosions' per-turn word each count down once.
    wr32(turn_time_left, 1000);
    wr32(turn_input, 1);
    wr32(retreat_ticks, 5);
    wr32(reaction_countdown, 1);
    wr32(shot_timer, 5);
    wr32(refire_delay, 5);
    wr32(explosion_turn_word, 5);
    wr32(text_input_seen, 1);  // the menu panel step forgets the last tick's typing
    R.EBX = 0xB1;
    R.ECX = 0xC1;
    R.EDX = 0xD1;
    R.ESI = 0x51;
    R.EDI = 0xD2;
    R.EBP = 0xB2;
    call_guest(mxls_405b99);
    EXPECT_EQ(rd32(text_input_seen), 0u);
    EXPECT_EQ(rd32(retreat_ticks), 4u);
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    EXPECT_EQ(rd32(shot_timer), 4u);
    EXPECT_EQ(rd32(refire_delay), 4u);
    EXPECT_EQ(rd32(explosion_turn_word), 4u);
    EXPECT_EQ(R.EBX, 0xB1u);
    EXPECT_EQ(R.ECX, 0xC1u);
    EXPECT_EQ(R.EDX, 0xD1u);
    EXPECT_EQ(R.ESI, 0x51u);
    EXPECT_EQ(R.EDI, 0xD2u);
    EXPECT_EQ(R.EBP, 0xB2u);
    EXPECT_EQ(R.ESP, kStackTop);
}

TEST_F(LogicTick, StandingStillRunsOnlyTheShortStep) {
    for (u32 flag : {paused, menu_active}) {
        S::trace.clear();
        wr32(paused, 0);
        wr32(menu_active, 0);
        wr32(flag, 1);
        wr32(settle_ticks, 5);
        wr32(turn_time_left, 100);
        wr32(music_countdown, 7);
        wr32(text_input_seen, 1);
        call_guest(mxls_405b99);
        // Every step of the short tick is called directly: nothing goes
        // through the table.
        EXPECT_TRUE(S::trace.empty()) << std::hex << flag;
        EXPECT_EQ(rd32(settle_ticks), 5u);
        EXPECT_EQ(rd32(turn_time_left), 100u);
        EXPECT_EQ(rd32(music_countdown), 6u);
        EXPECT_EQ(rd32(text_input_seen), 0u) << std::hex << flag;  // the menu panel step ran
    }
}

TEST_F(LogicTick, MusicIsPlayedAgainOnlyWithTheMenuOpen) {
    wr32(menu_active, 1);
    wr32(music_countdown, 1);
    wr32(music_index, 5);
    wr32(MusicTrackTable + 8 * 5, 7);  // entry 5: track 7, again after 900 ticks
    wr32(MusicTrackTable + 8 * 5 + 4, 900);
    call_guest(mxls_405b99);
    EXPECT_EQ(tracks_played, std::vector<u32>{7});  // the entry's track from its start
    EXPECT_EQ(rd32(music_countdown), 900u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);  // the clock held around it and released

    S::trace.clear();
    wr32(menu_active, 0);
    wr32(music_countdown, 0);
    tracks_played.clear();
    call_guest(mxls_405b99);
    EXPECT_TRUE(tracks_played.empty());
    EXPECT_EQ(rd32(music_countdown), 0u);
}

TEST_F(LogicTick, TurnClockCountdownRules) {
    struct Case {
        u32 gate;       // a WorldGlobals word that stops the turn clock, 0 = none
        i32 seconds;    // turn-time option
        u32 intro;      // round intro running
        u32 start, want;
    };
    const Case cases[] = {
        {0, 30, 0, 100, 99},
        {action_taken, 30, 0, 100, 100},
        {turn_start_phase, 30, 0, 100, 100},
        {start_delay, 30, 0, 100, 100},
        {0, 30, 0, 0, 0},
        {0, 70, 0, 100, 100},           // no turn limit
        {0, 70, 100, 0, 0xFFFFFFFF},    // ... except during the intro, even past 0
    };
    for (const Case& c : cases) {
        for (u32 g : {action_taken, turn_start_phase, start_delay}) wr32(g, 0);
        if (c.gate) wr32(c.gate, 50);
        wr32(turn_time_seconds, (u32)c.seconds);
        wr32(round_intro_ticks, c.intro);
        wr32(turn_time_left, c.start);
        wr32(turn_length_ticks, c.start);  // the turn-start phase keeps the turn time full
        call_guest(mxls_405b99);
        EXPECT_EQ(rd32(turn_time_left), c.want) << std::hex << c.gate << " " << std::dec << c.seconds;
    }
}

TEST_F(LogicTick, RoundStartBeginsTheIntroWithAFakedRightClick) {
    wr32(round_start_request, 1);
    wr32(landscape_hash, 0x1234);
    wr32(forced_theme, 0xFFFFFFFF);
    put_string(LandscapeName, "31337");
    call_guest(mxls_405b99);
    EXPECT_EQ(rd32(round_start_request), 0u);
    // 25 from the intro, counted down once by the weapon panel's step later in the tick.
    EXPECT_EQ(rd32(right_click_guard), 24u);
    ASSERT_EQ(seeds.size(), 1u);  // the faked click made one landscape
    R.EAX = LandscapeName;
    call_guest(mxls_418055);
    EXPECT_EQ(seeds[0], R.EAX);  // the hash of the new name
    // The intro's second call in the same playing tick already counts down.
    EXPECT_EQ(rd32(round_intro_ticks), 547u);
}

TEST_F(LogicTick, OnlyTheFirstTickOfAPassSeesTheMouseMove) {
    wr32(mouse_ref_x, 512);
    wr32(mouse_ref_y, 512);
    wr32(mouse_x, 530);
    wr32(mouse_y, 500);
    wr32(target_active, 1);
    wr32(target_x, 1000);
    wr32(target_y, 1000);
    wr32(turn_time_left, 1000);  // the unit's turn runs: no time-out holds it,
    wr32(settle_ticks, 5);       // and the world is still settling: no turn end yet
    call_guest(mxls_405b99);
    call_guest(mxls_405b99);
    EXPECT_EQ(rd32(target_x), 1000u + 18 * 4);
    EXPECT_EQ(rd32(target_y), 1000u - 12 * 4);
    EXPECT_EQ(rd32(mouse_x), 512u);
    EXPECT_EQ(rd32(mouse_y), 512u);
}

TEST_F(LogicTick, EnergyDropBringsUnitsInPlayToOneAfterTheMenuCloses) {
    struct Unit {
        u32 x, surrendered, energy, pending, want_energy;
    };
    const Unit units[] = {
        {100, 0, 10, 3, 1},    // ends with energy 1
        {100, 0, 5, 7, 0},     // the damage already takes it out
        {0, 0, 10, 0, 10},     // out of play
        {100, 1, 10, 0, 10},   // surrendered
        {100, 0, 1, 0, 1},     // already at 1
    };
    for (u32 u = 0; u < 5; u++) {
        wr32(unit(u) + UnitRecord_pos_x, units[u].x);
        wr32(unit(u) + UnitRecord_surrendered, units[u].surrendered);
        wr32(unit(u) + UnitRecord_energy, units[u].energy);
        wr32(unit(u) + UnitRecord_pending_damage, units[u].pending);
    }
    for (u32 t = 0; t < 4; t++) wr32(TeamBar + 12 * t + TeamBar_total, 0xEEEE);
    wr32(energy_drop_request, 1);
    wr32(menu_active, 1);
    call_guest(mxls_405b99);
    EXPECT_EQ(rd32(energy_drop_request), 1u);
    EXPECT_EQ(rd32(unit(0) + UnitRecord_pending_damage), 3u);
    EXPECT_EQ(rd32(TeamBar + TeamBar_total), 0xEEEEu);

    wr32(menu_active, 0);
    wr32(damage_applied, 1);
    S::trace.clear();
    call_guest(mxls_405b99);
    for (u32 u = 0; u < 5; u++) {
        EXPECT_EQ(rd32(unit(u) + UnitRecord_energy), units[u].want_energy) << u;
        EXPECT_EQ(rd32(unit(u) + UnitRecord_pending_damage), 0u) << u;
    }
    // Only the two units hurt got a damage number (its digit count).
    for (u32 u = 0; u < 5; u++) EXPECT_EQ(rd32(unit(u) + UnitRecord_aux_5c), u < 2 ? 1u : 0u) << u;
    // The team totals are recomputed after the damage is applied: team 0
    // holds units 0, 1 and 3 in play (1 + 0 + 10), team 1 unit 4 (1, shown
    // as 10).
    EXPECT_EQ(rd32(TeamBar + TeamBar_total), 11u);
    EXPECT_EQ(rd32(TeamBar + 12 + TeamBar_total), 10u);
    EXPECT_EQ(rd32(energy_drop_request), 0u);
    EXPECT_EQ(rd32(damage_applied), 0u);
}

TEST_F(LogicTick, StandAloneMouseRecentre) {
    add_function(0x406086, mxls_406086);
    wr32(mouse_ref_x, 512);
    wr32(mouse_ref_y, 500);
    wr32(mouse_x, 1);
    wr32(mouse_y, 2);
    call_ind(kReturn, 0x406086);
    EXPECT_EQ(rd32(mouse_x), 512u);
    EXPECT_EQ(rd32(mouse_y), 500u);
    EXPECT_EQ(R.EAX, 500u);
}
