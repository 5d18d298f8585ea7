// The score of a game: per-unit statistics after a turn, the turn
// bookkeeping with its losses and kills, the round ranking and the team
// totals.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

class Tallies : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        wr32(team_count, 3);
        for (u32 t = 0; t < 4; t++) wr32(slot_team + 4 * t, t < 3 ? t : 0xFFFFFFFFu);
    }
    // Every unit of the first `teams` slots in play with the given energy,
    // seen at that energy by the statistics.
    void units_in_play(u32 teams, u32 energy) {
        for (u32 u = 0; u < 16; u++) {
            const bool used = u / 4 < teams;
            wr32(unit(u) + UnitRecord_pos_x, used ? 0x8000 : 0);
            wr32(unit(u) + UnitRecord_energy, energy);
            wr32(stats(u) + UnitStatsRecord_energy_seen, energy);
            wr32(stats(u) + UnitStatsRecord_stats_state, used ? 1 : 0);
        }
    }
    u32 stat(u32 u, u32 field) { return rd32(stats(u) + field); }
    // Unit u in play (or out of it) with the given energy.
    void place(u32 u, bool in_play, u32 energy) {
        wr32(unit(u) + UnitRecord_pos_x, in_play ? 1 : 0);
        wr32(unit(u) + UnitRecord_energy, energy);
    }
    // The kills of slots 0 and 1 in this game.
    void kills(u32 slot0, u32 slot1) {
        wr32(units_killed, slot0);
        wr32(units_killed + 4, slot1);
    }
    void set_energy(u32 u, u32 e) { wr32(unit(u) + UnitRecord_energy, e); }
};

TEST_F(Tallies, StatisticsBookHitsKillsAndDamageToTheUnitWhoseTurnItWas) {
    units_in_play(3, 100);
    set_energy(5, 60);    // own slot: nothing for unit 4
    set_energy(8, 0);     // two enemies downed
    set_energy(9, 0);
    set_energy(10, 130);  // an enemy that gained energy: a negative loss
    set_energy(4, 90);    // unit 4 hurt itself
    wr32(turn_flag_latch, 1);
    R.EAX = 4;
    call_keeping_all_but_eax(mxls_416f6c);
    EXPECT_EQ(stat(4, UnitStatsRecord_enemy_kills), 2u);
    EXPECT_EQ(stat(4, UnitStatsRecord_best_turn_kills), 2u);
    EXPECT_EQ(stat(4, UnitStatsRecord_enemy_hits), 3u);
    EXPECT_EQ((i32)stat(4, UnitStatsRecord_damage_dealt), 100 + 100 - 30);
    EXPECT_EQ(stat(4, UnitStatsRecord_damage_taken), 10u);
    EXPECT_EQ(stat(4, UnitStatsRecord_times_hit), 1u);
    EXPECT_EQ(stat(4, UnitStatsRecord_turns), 1u);
    EXPECT_EQ(stat(4, UnitStatsRecord_flagged_turns), 1u);
    EXPECT_EQ(stat(5, UnitStatsRecord_damage_taken), 40u);
    for (u32 u : {8u, 9u}) {
        EXPECT_EQ(stat(u, UnitStatsRecord_stats_state), 2u);
        EXPECT_EQ(stat(u, UnitStatsRecord_deaths), 1u);
        EXPECT_EQ(stat(u, UnitStatsRecord_times_downed), 1u);
        EXPECT_EQ(stat(u, UnitStatsRecord_energy_seen), 0u);
    }
    EXPECT_EQ((i32)stat(10, UnitStatsRecord_damage_taken), -30);
    EXPECT_EQ(stat(10, UnitStatsRecord_energy_seen), 130u);

    // A downed unit is no longer compared; a quiet turn still counts; a
    // turn of one kill leaves the best at 2; a unit that downs itself
    // scores no kill.
    set_energy(8, 50);
    set_energy(11, 0);
    R.EAX = 4;
    call_guest(mxls_416f6c);
    EXPECT_EQ(stat(8, UnitStatsRecord_times_hit), 1u);
    EXPECT_EQ(stat(4, UnitStatsRecord_enemy_kills), 3u);
    EXPECT_EQ(stat(4, UnitStatsRecord_best_turn_kills), 2u);
    EXPECT_EQ(stat(4, UnitStatsRecord_turns), 2u);
    set_energy(0, 0);
    R.EAX = 0;
    call_guest(mxls_416f6c);
    EXPECT_EQ(stat(0, UnitStatsRecord_enemy_kills), 0u);
    EXPECT_EQ(stat(0, UnitStatsRecord_deaths), 1u);
    EXPECT_EQ(stat(0, UnitStatsRecord_best_turn_kills), 0u);
}

TEST_F(Tallies, ClearingTheStatisticsKeepsTheEnergySeen) {
    for (u32 i = 0; i < 16 * 48; i += 4) wr32(UnitStatsRecord + i, 5);
    call_keeping_all_but_eax(mxls_416f12);
    EXPECT_EQ(R.EAX, 768u);
    for (u32 u = 0; u < 16; u++)
        for (u32 f = 0; f < 48; f += 4)
            EXPECT_EQ(rd32(stats(u) + f), f == UnitStatsRecord_energy_seen ? 5u : f == UnitStatsRecord_stats_state ? 1u : 0u);
}

TEST_F(Tallies, UnitsOfSlotsBeyondTheTeamCountAreNeverLookedAt) {
    units_in_play(4, 100);
    set_energy(12, 0);
    R.EAX = 0;
    call_guest(mxls_416f6c);
    EXPECT_EQ(stat(12, UnitStatsRecord_stats_state), 1u);
    EXPECT_EQ(stat(0, UnitStatsRecord_enemy_kills), 0u);
}

TEST_F(Tallies, BookkeepingCountsLossesAtTheHandOverAndRestsAfterTheRound) {
    units_in_play(3, 100);
    wr32(last_turn_unit, 0xFFFFFFFFu);
    wr32(game_running, 1);
    wr32(current_unit, 5);
    wr32(tick, 100);
    call_keeping_all_but_eax(mxls_417338);  // first accounting: 4 in play everywhere
    EXPECT_EQ(R.EAX, 5u);
    for (u32 t = 0; t < 4; t++) EXPECT_EQ(rd32(TeamGameTally_units_in_play + 4 * t), 4u);
    EXPECT_EQ(rd32(stats(5) + UnitStatsRecord_turns), 0u);

    // Two units of slot 2 and one of slot 1 leave play in unit 5's turn.
    wr32(unit(8) + UnitRecord_pos_x, 0);
    wr32(unit(9) + UnitRecord_pos_x, 0);
    wr32(unit(6) + UnitRecord_pos_x, 0);
    wr32(react_full_damage, 1);
    wr32(tick, 101);
    call_guest(mxls_417338);  // same unit: no accounting
    EXPECT_EQ(rd32(units_lost + 8), 0u);
    EXPECT_EQ(rd32(turn_flag_latch), 1u);
    wr32(react_full_damage, 0);  // the flag drops before the hand-over: the latch holds
    wr32(current_unit, 9);
    wr32(tick, 150);
    call_guest(mxls_417338);
    EXPECT_EQ(rd32(units_lost + 8), 2u);
    EXPECT_EQ(rd32(units_lost + 4), 1u);
    EXPECT_EQ(rd32(units_killed + 4), 2u);
    EXPECT_EQ(rd32(TeamGameTally_units_in_play + 8), 2u);
    EXPECT_EQ(rd32(stats(5) + UnitStatsRecord_turns), 1u);
    EXPECT_EQ(rd32(stats(5) + UnitStatsRecord_flagged_turns), 1u);
    EXPECT_EQ(rd32(turn_flag_latch), 0u);
    EXPECT_EQ(rd32(tally_tick), 150u);

    // A replay set the tick back: hand-overs wait until it has caught up.
    wr32(current_unit, 1);
    wr32(tick, 120);
    call_guest(mxls_417338);
    EXPECT_EQ(rd32(last_turn_unit), 9u);

    // The round ends: one more accounting, then rest.
    wr32(game_running, 0);
    call_guest(mxls_417338);
    EXPECT_EQ((i32)R.EAX, -2);
    EXPECT_EQ(rd32(stats(9) + UnitStatsRecord_turns), 1u);
    wr32(current_unit, 3);
    call_guest(mxls_417338);
    EXPECT_EQ((i32)R.EAX, -2);
    EXPECT_EQ(rd32(stats(9) + UnitStatsRecord_turns), 1u);
}

TEST_F(Tallies, ATeamWithFewerUnitsBooksPhantomLossesAtTheFirstCount) {
    units_in_play(3, 100);
    wr32(unit(10) + UnitRecord_pos_x, 0);  // slot 2's record has three units
    wr32(unit(11) + UnitRecord_pos_x, 0);
    wr32(last_turn_unit, 0xFFFFFFFFu);
    wr32(game_running, 1);
    wr32(current_unit, 0);
    call_guest(mxls_417338);
    wr32(current_unit, 4);
    wr32(tick, 1);
    call_guest(mxls_417338);
    EXPECT_EQ(rd32(units_lost + 8), 2u);
    EXPECT_EQ(rd32(units_killed), 2u);
    EXPECT_EQ(rd32(units_lost), 0u);
}

TEST_F(Tallies, RankingWeighsUnitsInPlayThenTheirEnergyThenKills) {
    // Slot 0: two units (50 and 40) and 3 kills; slot 1: one unit (100) and 9,
    // and a surrendered unit that does not count.  More units in play win.
    wr32(team_count, 2);
    wr32(slot_team + 8, 0xFFFFFFFFu);
    units_in_play(0, 0);
    place(0, true, 50);
    place(1, true, 40);
    place(4, true, 100);
    place(5, true, 0);
    wr32(unit(5) + UnitRecord_surrendered, 1);
    kills(3, 9);
    call_keeping_all_but_eax(mxls_417483);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(rd32(round_leader_count), 1u);
    EXPECT_EQ(rd32(round_beaten_count), 1u);

    // One unit each: a point of energy more outweighs the most kills.
    place(0, true, 101);
    place(1, false, 0);
    place(5, false, 0);
    kills(0, 15);
    call_guest(mxls_417483);
    EXPECT_EQ(R.EAX, 1u);

    // Equal energy: the kills decide.
    place(0, true, 100);
    call_guest(mxls_417483);
    EXPECT_EQ(R.EAX, 2u);
    EXPECT_EQ(rd32(round_leader_count), 1u);
    EXPECT_EQ(rd32(round_beaten_count), 1u);
}

TEST_F(Tallies, RankingOutcomes) {
    struct Case {
        const char* what;
        u32 by_survivors, teams;
        std::vector<u32> units;   // units in play, energy 100 each
        std::vector<u32> kills;   // per slot
        u32 mask, leaders, beaten;
    };
    for (const Case& c : {
             Case{"kills only, 16 ranks like 0", 0, 3, {}, {16, 2, 1}, 2, 1, 2},
             Case{"kills all multiples of 16: no leader", 0, 3, {}, {16, 0, 32}, 0, 0, 3},
             Case{"two tie of three", 0, 3, {0, 4}, {0, 0, 0}, 3, 2, 1},
             Case{"all four tie", 0, 4, {0, 4, 8, 12}, {0, 0, 0, 0}, 0, 4, 0},
             Case{"survivors: one slot left", 1, 3, {9}, {5, 5, 0}, 4, 1, 2},
             Case{"survivors: two slots left", 1, 3, {0, 9}, {0, 0, 0}, 0, 2, 0},
             Case{"survivors: none left", 1, 3, {}, {0, 0, 0}, 0, 0, 3},
         }) {
        wr32(extra_time_allowed, c.by_survivors);
        wr32(team_count, c.teams);
        for (u32 t = 0; t < 4; t++) {
            wr32(slot_team + 4 * t, t < c.teams ? t : 0xFFFFFFFFu);
            wr32(units_killed + 4 * t, t < c.kills.size() ? c.kills[t] : 0);
        }
        units_in_play(0, 100);
        for (u32 u : c.units) wr32(unit(u) + UnitRecord_pos_x, 1);
        call_guest(mxls_417483);
        EXPECT_EQ(R.EAX, c.mask) << c.what;
        EXPECT_EQ(rd32(round_leader_count), c.leaders) << c.what;
        EXPECT_EQ(rd32(round_beaten_count), c.beaten) << c.what;
    }
}

TEST_F(Tallies, UnitsOutOfPlayOfASlot) {
    units_in_play(4, 100);
    wr32(unit(13) + UnitRecord_pos_x, 0);
    wr32(unit(15) + UnitRecord_pos_x, 0);
    R.EAX = 3;
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    R.EDX = 0xD0D0D0D0;
    call_guest(mxls_4175e1);
    EXPECT_EQ(R.EAX, 2u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
}

TEST_F(Tallies, TeamTotalsOfAWonGame) {
    wr32(slot_team, 6);
    wr32(slot_team + 4, 2);
    wr32(slot_team + 8, 0);
    wr32(units_killed, 5);
    wr32(units_lost, 2);
    wr32(totals(6) + TeamTotalsRecord_wins, 3);
    wr32(totals(6) + TeamTotalsRecord_units_killed, 10);
    wr32(totals(6) + TeamTotalsRecord_units_lost, 4);
    wr32(totals(6) + TeamTotalsRecord_games, 7);
    wr32(units_lost + 4, 3);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_417616);
    EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_wins), 4u);
    EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_games), 8u);
    EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_units_killed), 15u);
    EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_units_lost), 6u);
    EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_score), 262153u);
    EXPECT_EQ(rd32(totals(2) + TeamTotalsRecord_losses), 1u);
    EXPECT_EQ((i32)rd32(totals(2) + TeamTotalsRecord_score), -3);
    EXPECT_EQ(rd32(totals(0) + TeamTotalsRecord_games), 1u);  // slot 2 plays record 0

    // With statistics off or in the demo nothing changes.
    for (u32 which : {0u, 1u}) {
        wr32(stats_off, which == 0);
        wr32(demo_mode, which == 1);
        R.EAX = 1;
        call_guest(mxls_417616);
        EXPECT_EQ(rd32(totals(6) + TeamTotalsRecord_games), 8u);
    }
}
