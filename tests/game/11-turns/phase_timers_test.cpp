// Turn phase timers: the win sample countdown, the automatic input end, the
// turn-start delay, the replay end and the wait for the view at a turn
// start without camera travel.
#include "game/11-turns/turn_end_fixture.h"

using namespace mxls;

TEST_F(TurnEndTest, WinSampleCountdownOnlyRunsFromAPositiveValue) {
    for (u32 delay : {0u, 0xFFFFFFFFu}) {
        wr32(win_sample_delay, delay);
        call_keeping_all_but_eax(mxls_40941c);
        EXPECT_EQ(rd32(win_sample_delay), delay);
        EXPECT_EQ(rd32(settle_ticks), 0u);
    }
    current(6);
    wr32(surviving_team, 2);
    wr32(win_sample_delay, 1);
    call_keeping_all_but_eax(mxls_40941c);
    EXPECT_EQ(rd32(settle_ticks), 100u);  // held on the last tick too
    EXPECT_EQ(samples(), (std::vector<Sample>{{61, 1}}));  // in unit 6's voice: team 1's bank
    wr32(team_changed + 8, 1);
    wr32(win_sample_delay, 1);
    call_guest(mxls_40941c);
    EXPECT_EQ(samples().back(), (Sample{67, 2}));  // the hurt winner unit 8's own: team 2
    EXPECT_EQ(rd32(win_sample_delay), 0u);
}

TEST_F(TurnEndTest, CountdownsEndInputAndStartDelay) {
    current(5);
    wr32(unit(5) + UnitRecord_aux_3c, 3);
    wr32(unit(5) + UnitRecord_anim_rate, 3);
    wr32(turn_input, 1);
    wr32(end_turn_countdown, 2);
    wr32(start_delay, 2);
    wr32(turn_hold, 1);
    call_guest(mxls_40941c);
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    call_guest(mxls_40941c);
    // Both end on this tick: the input end holds the turn, then the start delay frees it.
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(turn_hold), 0u);
    EXPECT_EQ(field(5, UnitRecord_aux_3c), 0u);
    EXPECT_EQ(field(5, UnitRecord_anim_rate), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    call_guest(mxls_40941c);
    EXPECT_EQ(rd32(end_turn_countdown), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
}

TEST_F(TurnEndTest, ReplayEndsOnlyWithTheRecordedLossCount) {
    struct Case {
        u32 state, lost, target, want;
    };
    const Case cases[] = {{3, 2, 2, 4}, {3, 3, 2, 3}, {2, 2, 2, 2}};
    for (const Case& c : cases) {
        wr32(replay_state, c.state);
        wr32(replay_lost_count, c.lost);
        wr32(replay_lost_target, c.target);
        call_guest(mxls_40941c);
        EXPECT_EQ(rd32(replay_state), c.want) << c.state << " " << c.lost;
    }
}

TEST_F(TurnEndTest, TurnStartWithoutTravelWaitsForTheView) {
    wr32(turn_length_ticks, 1500);
    wr32(turn_start_phase, 1);
    wr32(scroll_target_x, 2000);
    wr32(view_x, 900);
    wr32(scroll_target_y, 0);
    wr32(view_y, 76);  // the sum is 1024
    call_guest(mxls_40941c);
    EXPECT_EQ(rd32(turn_time_left), 1500u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(turn_start_phase), 1u);
    wr32(view_y, 77);  // 1023
    call_guest(mxls_40941c);
    EXPECT_EQ(rd32(turn_start_phase), 0u);
    EXPECT_EQ(rd32(start_delay), 50u);
    EXPECT_EQ(rd32(current_unit), 0u);  // no hand-over here

    // A view right of and below its target ends the wait at once.
    wr32(turn_start_phase, 1);
    wr32(view_x, 3000);
    call_guest(mxls_40941c);
    EXPECT_EQ(rd32(turn_start_phase), 0u);
}

TEST_F(TurnEndTest, TravelStartedBeyondPhase1NeverHandsOver) {
    fighter(0, 10);
    fighter(4, 10);
    wr32(deferred_handover, 1);
    wr32(turn_start_phase, 17);
    for (u32 i = 0; i < 130; i++) call_guest(mxls_40941c);
    EXPECT_EQ(rd32(current_unit), 0u);
    EXPECT_EQ(rd32(deferred_handover), 0u);
}
