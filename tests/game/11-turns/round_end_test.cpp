// Round-end checks: who counts as a survivor, the stop of a round with one
// team or none left, the once-only announcement of an eliminated team and
// the start of the instant replay of the deciding shot.
#include "game/11-turns/turn_end_fixture.h"

using namespace mxls;

TEST_F(TurnEndTest, SurvivorNeedsMoreEnergyThanItsPendingDamage) {
    struct Case {
        u32 energy, pending, x, surrendered, survivor;
    };
    const Case cases[] = {
        {10, 10, 512, 0, 0}, {11, 10, 512, 0, 1}, {10, 0, 0, 0, 0}, {10, 0, 512, 1, 0}, {5, (u32)-3, 512, 0, 1},
    };
    for (const Case& c : cases) {
        fighter(5, c.energy, c.pending, c.x);
        wr32(unit(5) + UnitRecord_surrendered, c.surrendered);
        R.EAX = 1;
        call_keeping_all_but_eax(mxls_408897);
        EXPECT_EQ(R.EAX, c.survivor) << c.energy << " " << c.pending << " " << c.x << " " << c.surrendered;
    }
}

TEST_F(TurnEndTest, RoundStopsWithOneTeamLeftAndSchedulesItsWinSample) {
    fighter(1, 50);
    fighter(6, 20, 5);
    wr32(unit(6) + UnitRecord_surrendered, 1);  // team 1 has only a surrendered unit
    fighter(13, 30);                            // team 3 counts beyond team_count
    current(1);
    wr32(unit(1) + UnitRecord_aux_3c, 7);
    wr32(start_delay, 9);
    wr32(win_sample_delay, 0xFFFFFFFFu);

    // Teams 0 and 3 left: nothing stops, EBX and ECX are kept.
    call_keeping_all_but_eax(mxls_408975);
    EXPECT_EQ(rd32(teams_alive), 2u);
    EXPECT_EQ(rd32(surviving_team), 3u);
    EXPECT_EQ(rd32(game_running), 1u);

    wr32(unit(13) + UnitRecord_pending_damage, 30);
    call_guest(mxls_408975);
    EXPECT_EQ(R.EAX, 50u);
    EXPECT_EQ(R.EBX, 0u);
    EXPECT_EQ(R.ECX, 1u);
    EXPECT_EQ(rd32(surviving_team), 0u);
    EXPECT_EQ(rd32(game_running), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(field(1, UnitRecord_aux_3c), 0u);
    EXPECT_EQ(rd32(start_delay), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(win_sample_delay), 75u);
}

TEST_F(TurnEndTest, TwoLastTeamsDyingTogetherIsADrawWithoutWinSample) {
    fighter(0, 10, 10);
    fighter(4, 20, 25);
    wr32(surviving_team, 2);
    wr32(win_sample_delay, 0xFFFFFFFFu);
    call_guest(mxls_408975);
    EXPECT_EQ(rd32(teams_alive), 0u);
    EXPECT_EQ(rd32(game_running), 0u);
    EXPECT_EQ(rd32(surviving_team), 2u);
    EXPECT_EQ(rd32(win_sample_delay), 0xFFFFFFFFu);
}

TEST_F(TurnEndTest, EliminatedTeamIsAnnouncedOnce) {
    wr32(team_count, 3);
    fighter(4, 0);  // team 1: no energy left, in play or not
    fighter(6, 0, 0, 0);
    fighter(8, 0);                 // team 2 too
    fighter(13, 0);                // team 3 does not play
    fighter(1, 5);
    wr32(unit(1) + UnitRecord_surrendered, 1);  // a surrendered unit's energy still counts
    call_keeping_all_but_eax(mxls_408413);
    EXPECT_EQ(queued(), (std::vector<Entry>{{team_out_message, 4, 50}, {team_out_message, 8, 50}}));
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(team_out_announced + 4), 1u);
    EXPECT_EQ(rd32(team_out_announced + 12), 0u);

    wr32(settle_ticks, 0);
    call_guest(mxls_408413);
    EXPECT_EQ(queued().size(), 2u);
    EXPECT_EQ(rd32(settle_ticks), 0u);
}

TEST_F(TurnEndTest, ReplayStartsOnlyWithARecordedShot) {
    wr32(replay_lost_count, 3);
    wr32(undo_logging, 1);
    R.EAX = 0x1234;
    call_keeping_all_but_eax(mxls_4082e5);
    EXPECT_EQ(R.EAX, 0x1234u);
    EXPECT_EQ(rd32(settle_ticks), 0u);
    EXPECT_EQ(rd32(replay_state), 0u);
    EXPECT_EQ(rd32(undo_logging), 1u);

    wr32(replay_armed, 1);
    call_keeping_all_but_eax(mxls_4082e5);
    EXPECT_EQ(R.EAX, 3u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(replay_state), 2u);
    EXPECT_EQ(rd32(replay_lost_target), 3u);
    EXPECT_EQ(rd32(replay_lost_count), 0u);
    EXPECT_EQ(rd32(undo_logging), 0u);
    EXPECT_EQ(rd32(replay_armed), 1u);
}

TEST_F(TurnEndTest, RoundDecidedCheckStartsTheReplay) {
    fighter(0, 40);
    fighter(4, 40);
    wr32(replay_armed, 1);
    call_keeping_all_but_eax(mxls_4088e8);
    EXPECT_EQ(rd32(round_decided), 0u);
    EXPECT_EQ(rd32(replay_state), 0u);
    wr32(unit(4) + UnitRecord_pending_damage, 40);
    call_keeping_all_but_eax(mxls_4088e8);
    EXPECT_EQ(rd32(round_decided), 1u);
    EXPECT_EQ(rd32(replay_state), 2u);
}
