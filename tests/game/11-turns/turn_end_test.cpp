// Turn end: the hand-over at once or through the camera travel by the next
// unit's distance from the view centre, the continuation after a first use
// of weapon 6, the steps that wait for a quiet world, and whole turn ends
// run tick by tick up to the round's win sample.
#include "game/11-turns/turn_end_fixture.h"

using namespace mxls;

class TurnEnd : public TurnEndTest {
protected:
    void SetUp() override {
        TurnEndTest::SetUp();
        fighter(0, 100);
        fighter(1, 100);
        fighter(4, 100);
        current(0);
        wr32(last_unit_slot, 0);
        wr32(turn_length_ticks, 2000);
        wr32(turn_time_left, 300);
        // The view centre is at (160, 84) pixels.
        wr32(view_x, 0);
        wr32(view_y, 0);
    }
    void turn_end() { call_keeping_all_but_eax(mxls_409182); }
};

TEST_F(TurnEnd, NextUnitFarAwayWaitsForTheCameraTravel) {
    struct Case {
        i32 x, y;
        u32 scale, travel, deferred;
    };
    const Case cases[] = {
        {160 + 256, 84, 0x10000, 1, 0},   // exactly 256 pixels: at once
        {160 + 257, 84, 0x10000, 1, 1},   // 257 pixels: the travel
        {160, 84 + 257, 0x10000, 0, 0},   // option off
        {160 + 257, 84, 0x18000, 1, 0},   // zoomed
        {160 - 200, 84 - 200, 0x10000, 1, 1},
    };
    for (const Case& c : cases) {
        again();
        drops_without_spot();
        place(4, (u32)(c.x * 512), (u32)(c.y * 512));
        wr32(view_scale, c.scale);
        wr32(camera_travel, c.travel);
        turn_end();
        EXPECT_EQ(rd32(deferred_handover), c.deferred) << c.x << "," << c.y;
        EXPECT_EQ(rd32(current_unit), c.deferred ? 0u : 4u) << c.x << "," << c.y;
        EXPECT_EQ(rd32(turn_start_phase), 1u);
        EXPECT_EQ(rd32(turn_time_left), 2000u);
        EXPECT_EQ(rd32(turn_boundary), 1u);
        EXPECT_EQ(rd32(drop_count), 1u);  // the drop step came first
        EXPECT_EQ(rd32(damage_applied), c.deferred ? 1u : 0u);  // the hand-over's reset clears it
    }
}

TEST_F(TurnEnd, DeferredHandoverHappensOnTheTravelsFirstTick) {
    place(4, 600 * 512);
    wr32(camera_travel, 1);
    for (u32 k = 0; k <= 2048 / 16; k++) wr32(SwingSineTable + 4 * k * 16, 3000 + k);
    wr32(SwingSineTable + 4 * 17, 300);
    wr32(SwingSineTable, 0);
    turn_end();
    ASSERT_EQ(rd32(deferred_handover), 1u);
    call_keeping_all_but_eax(mxls_40941c);
    EXPECT_EQ(rd32(current_unit), 4u);
    EXPECT_EQ(rd32(turn_start_phase), 17u);
    EXPECT_EQ(rd32(view_scale), 0x10000u + 200);
    EXPECT_EQ(rd32(turn_hold), 1u);
    u32 travel = 1;
    while (rd32(deferred_handover) != 0 && travel < 1000) {
        call_guest(mxls_40941c);
        travel++;
    }
    EXPECT_EQ(travel, 128u);
    EXPECT_EQ(rd32(turn_start_phase), 0u);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd32(start_delay), 50u);
    EXPECT_EQ(rd32(view_scale), 0x10000u);  // entry 0 on the last tick
    EXPECT_EQ(rd32(current_unit), 4u);       // handed over once only
}

TEST_F(TurnEnd, FirstUseOfWeapon6CarriesOn) {
    struct Case {
        u32 uses, time_left, x, carries_on;
    };
    const Case cases[] = {{1, 300, 512 * 100, 1}, {0, 300, 512 * 100, 0}, {2, 300, 512 * 100, 0},
                          {1, 0, 512 * 100, 0},   {1, 300, 0, 0}};
    for (const Case& c : cases) {
        again();
        drops_without_spot();
        wr32(unit(0) + UnitRecord_pos_x, c.x);
        wr32(weapon_uses, c.uses);
        // What the instant replay holds: its reset clears it.
        wr32(replay_recording, 1);
        wr32(undo_count, 3);
        wr32(turn_time_left, c.time_left);
        wr32(replay_lost_count, 1);
        wr32(action_taken, 1);
        turn_end();
        EXPECT_EQ(rd32(current_unit), c.carries_on ? 0u : 4u) << c.uses << " " << c.time_left << " " << c.x;
        // Carrying on, the replay is reset without a hand-over; otherwise the
        // hand-over's own reset clears it.
        EXPECT_EQ(rd32(replay_recording), 0u);
        EXPECT_EQ(rd32(undo_count), 0u);
        if (c.carries_on) {
            EXPECT_EQ(rd32(turn_input), 1u);
            EXPECT_EQ(rd32(settle_ticks), 50u);
            EXPECT_EQ(rd32(damage_applied), 0u);
            EXPECT_EQ(rd32(action_taken), 0u);
            EXPECT_EQ(rd32(replay_lost_count), 0u);
            EXPECT_EQ(rd32(scroll_target_x), 100u * 4 - 640);
            EXPECT_EQ(rd32(turn_time_left), 300u);
            EXPECT_EQ(rd32(drop_count), 0u);  // no drop step
        }
    }
}

TEST_F(TurnEnd, DamageDefersTheRestToALaterCall) {
    fighter(4, 100, 30);
    const u32 total1 = TeamBar + 12 + TeamBar_total;  // team 1's, recomputed by the team totals
    wr32(total1, 0xDEAD);
    turn_end();
    EXPECT_EQ(field(4, UnitRecord_energy), 70u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(total1), 0xDEADu);
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(rd32(turn_boundary), 0u);
    // Called again with the countdown running: nothing further.
    turn_end();
    EXPECT_EQ(field(4, UnitRecord_energy), 70u);
    EXPECT_EQ(rd32(current_unit), 0u);
    wr32(settle_ticks, 0);
    turn_end();
    EXPECT_EQ(rd32(total1), 70u);
    EXPECT_EQ(rd32(current_unit), 4u);
}

TEST_F(TurnEnd, NoHandoverOnceTheRoundIsOverOrTheDemoTimeIsUp) {
    drops_without_spot();
    wr32(game_running, 0);
    turn_end();
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(rd32(drop_count), 0u);  // no drop step
    EXPECT_EQ(rd32(damage_applied), 1u);  // the damage pass still runs

    again();
    drops_without_spot();
    wr32(demo_mode, 1);
    wr32(round_ticks_left, 0);  // the round's time is up
    turn_end();
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(rd32(turn_start_phase), 0u);
    EXPECT_EQ(rd32(drop_count), 1u);

    // A drop sets the countdown: the hand-over waits.  Ground from row 200
    // on, far from the units (at row 100): an object drops onto it.
    again();
    drops_without_spot();
    guest_fill(LandscapeMap + 960 * 200, 7, 960 * 200);
    turn_end();
    EXPECT_NE(rd32(LandscapeObject + LandscapeObject_pos_x), 0u);  // dropped
    EXPECT_EQ(rd32(drop_point_y), 201u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(current_unit), 0u);
}

TEST_F(TurnEnd, DecidingShotIsReplayedBeforeTheDamage) {
    fighter(4, 30, 30);
    wr32(replay_armed, 1);
    wr32(replay_enabled, 1);
    turn_end();
    EXPECT_EQ(rd32(round_decided), 1u);
    EXPECT_EQ(rd32(replay_state), 2u);
    EXPECT_EQ(field(4, UnitRecord_energy), 30u);  // the replay holds the damage back
    EXPECT_EQ(rd32(settle_ticks), 50u);
}

// The current unit, team 1's last, carries pending damage equal to its
// energy: the first call applies the damage and stops the round at once;
// 75 ticks later the win sample of team 0 plays, in the current unit's
// voice, or in the winner's own when it has lost energy in the round; the
// eliminated team is announced once the world is quiet again.
TEST_F(TurnEnd, ScriptedTurnEndDecidesTheRound) {
    for (u32 winner_hurt : {0u, 1u}) {
        again();
        current(4);
        fighter(4, 40, 40);
        fighter(1, 60, winner_hurt ? 5 : 0);
        wr32(turn_input, 0);
        wr32(settle_ticks, 1);
        tick();
        EXPECT_EQ(field(4, UnitRecord_energy), 0u);
        EXPECT_EQ(rd32(unit_died), 1u);
        EXPECT_EQ(shown_damage(4), 40);  // the former energy
        EXPECT_EQ(rd32(team_changed), winner_hurt);
        EXPECT_EQ(rd32(game_running), 0u);
        EXPECT_EQ(rd32(surviving_team), 0u);
        EXPECT_TRUE(queued().empty());
        ticks(73);
        EXPECT_TRUE(samples().empty());
        EXPECT_EQ(rd32(settle_ticks), 100u);
        tick();
        if (winner_hurt)
            EXPECT_EQ(samples(), (std::vector<Sample>{{67, 0}}));  // the winner unit 1's own: team 0
        else
            EXPECT_EQ(samples(), (std::vector<Sample>{{61, 1}}));  // unit 4's voice: team 1
        EXPECT_EQ(rd32(win_sample_delay), winner_hurt ? 0u : 0xFFFFFFFFu);
        ticks(99);
        EXPECT_TRUE(queued().empty());
        tick();
        EXPECT_EQ(queued(), (std::vector<Entry>{{team_out_message, 4, 50}}));
        ticks(200);
        EXPECT_EQ(samples().size(), 1u);
        EXPECT_EQ(rd32(current_unit), 4u);  // no hand-over after the round
        EXPECT_EQ(queued().size(), 1u);
    }
}
