// New games and round starts: the team slots from the roster, the demo and
// a mission, the inventories, the landscape seed and the round counters;
// then the units in play at a round set-up.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

// Drives three guest routines and checks the game state each leaves in memory. mxls_4170df sets up
// a new game (team slots, cleared tallies, round count back to 1), mxls_416def starts a further
// round on top of that state, and mxls_416d38 decides which of the 16 units are in play. The tests
// first write non-default values into the globals, so a field that was cleared can be told from
// one left alone. Expected values that hang on random draws come from chosen or replayed seeds.
// Unit u belongs to slot u / 4 throughout.
class GameStart : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        wr32(turn_time_seconds, 30);
        // The replay in the round-start test begins from this same number, so the two must change
        // together.
        wr32(second_random_seed, 1234);
    }
};

TEST_F(GameStart, DemoRotatesTheBuiltInTeamsFromTheDrawnOne) {
    wr32(demo_mode, 1);
    wr32(selected_team_count, 2);  // what the demo start stored does not count
    // The two draws, in order: 3 from 2 to 4 becomes the team count, and 2 from 0 to 3 picks the
    // first team, 16 + 2 = 18. The next slots step on and wrap after 19 back to 16; slot 3 lies
    // past the count and reads -1.
    seed_main(seed_for({{2, 4, 3}, {0, 3, 2}}));
    call_keeping_all_but_eax(mxls_4170df);
    EXPECT_EQ(rd32(team_count), 3u);
    EXPECT_EQ(slots(), (std::vector<i32>{18, 19, 16, -1}));
    EXPECT_EQ(rd32(film_pending), 1u);
    EXPECT_EQ(rd32(round_start_request), 1u);
}

TEST_F(GameStart, SlotsFromTheRosterAndFromAMission) {
    struct Case {
        u32 selection, count, mission;
        std::vector<i32> want;
    };
    // A set bit r in the selection stands for roster record r, and slots fill in ascending bit
    // order. The mission case chooses one team, yet ends with two, because record 19 joins as the
    // opponent and its bit is added to the selection.
    for (const Case& c : {Case{(1u << 3) | (1u << 5) | (1u << 9), 3, 0, {3, 5, 9, -1}},
                          Case{1u << 7, 1, 1, {7, 19, -1, -1}},
                          // Too few chosen teams: the scan stops after the 20
                          // records and leaves the slots it cannot fill unused.
                          Case{(1u << 2) | (1u << 25), 3, 0, {2, -1, -1, -1}}}) {
        wr32(roster_selection, c.selection);
        wr32(selected_team_count, c.count);
        wr32(mission_mode, c.mission);
        wr32(preset_active, 0);
        call_guest(mxls_4170df);
        EXPECT_EQ(slots(), c.want) << std::hex << c.selection;
        if (c.mission) {
            EXPECT_EQ(rd32(roster_selection), c.selection | (1u << 19));
            EXPECT_EQ(rd32(team_count), 2u);
        }
    }
}

TEST_F(GameStart, NewGameClearsTheTalliesButNotUnitsInPlay) {
    for (u32 t = 0; t < 4; t++) {
        wr32(units_lost + 4 * t, 5);
        wr32(rounds_won + 4 * t, 5);
        wr32(units_killed + 4 * t, 5);
        wr32(TeamGameTally_units_in_play + 4 * t, 5);
        wr32(TeamBar + 12 * t + TeamBar_won_rounds, 5);
    }
    wr32(stats(3) + UnitStatsRecord_deaths, 9);
    wr32(stats(3) + UnitStatsRecord_energy_seen, 77);
    wr32(roster_selection, 3);
    wr32(selected_team_count, 2);
    wr32(rounds_started, 7);
    wr32(game_ticks, 500);
    wr32(round_time_minutes, 5);
    call_guest(mxls_4170df);
    for (u32 t = 0; t < 4; t++) {
        // OR-ing the three tallies gives 0 only if each of them is 0.
        EXPECT_EQ(rd32(units_lost + 4 * t) | rd32(rounds_won + 4 * t) | rd32(units_killed + 4 * t), 0u);
        EXPECT_EQ(rd32(TeamGameTally_units_in_play + 4 * t), 5u);
        EXPECT_EQ(rd32(TeamBar + 12 * t + TeamBar_won_rounds), 0u);
    }
    EXPECT_EQ(rd32(stats(3) + UnitStatsRecord_deaths), 0u);
    EXPECT_EQ(rd32(stats(3) + UnitStatsRecord_energy_seen), 77u);
    EXPECT_EQ(rd32(stats(3) + UnitStatsRecord_stats_state), 1u);
    // The 7 stored above is dropped: the count restarts and this game's first round makes it 1.
    EXPECT_EQ(rd32(rounds_started), 1u);
    EXPECT_EQ(rd32(fresh_landscape_request), 1u);
    // Clock reset, then the round's own round-time set-up.
    EXPECT_EQ(rd32(game_ticks), 0u);
    // 5 minutes x 60 x 50 ticks is 15000, and the set-up gives 250 more.
    EXPECT_EQ(rd32(round_ticks_left), 15250u);
    call_guest(mxls_416def);
    EXPECT_EQ(rd32(rounds_started), 2u);
}

TEST_F(GameStart, InventoriesByRequestAndCarryOver) {
    wr32(ammo, 3);  // slot 0's option amount
    struct Case {
        u32 keep, carry;
        i32 before, after;
    };
    // With 1 in stock and an option amount of 3, carry-over without the keep request adds up to 4,
    // and with it the stock stays 1. Without carry-over the amount is simply set to 3, whatever
    // the request says. The request is used up by each round start, so it is written again for
    // every case.
    for (const Case& c : {Case{1, 0, 1, 3}, Case{1, 1, 1, 1}, Case{0, 1, 1, 4}, Case{0, 0, 1, 3}}) {
        wr32(TeamInventory, (u32)c.before);
        wr32(keep_inventory_request, c.keep);
        wr32(ammo_carry_over, c.carry);
        call_keeping_all_but_eax(mxls_416def);
        EXPECT_EQ((i32)rd32(TeamInventory), c.after) << c.keep << c.carry;
        EXPECT_EQ(rd32(keep_inventory_request), 0u);
    }
}

TEST_F(GameStart, RoundStartSetsTheRoundFlagsAndAddsFiveToTenSeedValues) {
    wr32(landscape_hash, 1000);
    wr32(round_result, 3);
    wr32(extra_time, 1);
    wr32(last_second, 1);
    wr32(turns_played, 9);
    wr8(TeamNameTable + 15, 'X');
    // Replay the second generator to know the additions.
    u32 seed = 1234, expect = 1000, added = 0;
    auto next = [&](u32 low, u32 high) {
        seed = (seed * 25173 + 13849) & 0xFFFF;
        // The largest product, 32768 x 65535, still fits in 31 bits, so the signed shift gives the
        // same result as an unsigned one.
        return low + (u32)((i32)((high - low + 1) * seed) >> 16);
    };
    for (u32 k = 0;; k++) {
        // The limit is drawn afresh on each pass, not once. No draw is below 5 or above 10, so the
        // loop cannot stop before k = 5 and must stop at k = 10.
        if (k >= next(5, 10)) break;
        expect += next(0, 32767);
        added++;
    }
    call_guest(mxls_416def);
    EXPECT_GE(added, 5u);
    EXPECT_EQ(rd32(landscape_hash), expect);
    EXPECT_EQ(rd32(second_random_seed), seed);  // 2 x added + 1 draws
    // 30 seconds from SetUp at 50 ticks each.
    EXPECT_EQ(rd32(turn_length_ticks), 1500u);
    EXPECT_EQ(rd32(game_running), 1u);
    EXPECT_EQ((i32)rd32(ai_unit), -1);
    EXPECT_EQ((i32)rd32(last_turn_unit), -1);
    EXPECT_EQ(rd32(landscape_reuse_state), 1u);
    EXPECT_EQ(rd32(round_result) | rd32(extra_time) | rd32(last_second) | rd32(turns_played), 0u);
    EXPECT_EQ(rd8(TeamNameTable + 15), ' ');  // the slots' names filled again
}

class RoundUnits : public GamesTest {};

TEST_F(RoundUnits, MissingUnitsAndUnusedSlotsLeavePlayAfterTheLabels) {
    wr32(team_count, 2);
    wr32(slot_team, 4);
    wr32(slot_team + 4, 6);
    for (u32 s = 0; s < 4; s++) wr32(slot_start_energy + 4 * s, 100 + s);
    for (u32 k = 0; k < 4; k++) {
        // The flags of the four units start at entry 1 of the array, hence 1 + k.
        wr32(roster(4) + TeamRosterRecord_in_use + 4 * (1 + k), k < 2);  // units 0 and 1 only
        wr32(roster(6) + TeamRosterRecord_in_use + 4 * (1 + k), 1);
    }
    for (u32 u = 0; u < 16; u++) {
        wr32(unit(u) + UnitRecord_pos_x, 0x1000 + u);
        wr32(unit(u) + UnitRecord_vel_x, 7);
        wr32(unit(u) + UnitRecord_vel_y, 7);
        wr32(stats(u) + UnitStatsRecord_stats_state, 9);
    }
    wr32(ammo_alt_entries, 1);  // the alternative weapons: every unit gets the upgrade flags
    call_keeping_all_but_eax(mxls_416d38);
    for (u32 u = 0; u < 16; u++)
        for (u32 f : {UnitRecord_upgrade_cell3, UnitRecord_upgrade_cell5, UnitRecord_upgrade_cell9})
            EXPECT_EQ(rd32(unit(u) + f), 1u) << u;
    for (u32 u = 0; u < 16; u++) {
        const u32 s = u / 4;
        // Slot 0 has only units 0 and 1, slot 1 has all of 4 to 7, and units 8 to 15 belong to
        // slots past the team count of 2.
        const bool in_play = u < 2 || (u >= 4 && u < 8);
        // Energy is handed out by slot even to units that are not in play.
        EXPECT_EQ(rd32(unit(u) + UnitRecord_energy), 100 + s) << u;
        EXPECT_EQ(rd32(unit(u) + UnitRecord_pos_x), in_play ? 0x1000 + u : 0u) << u;
        EXPECT_EQ(rd32(stats(u) + UnitStatsRecord_stats_state), in_play ? 1u : 0u) << u;
        if (in_play) {
            EXPECT_EQ(rd32(stats(u) + UnitStatsRecord_energy_seen), 100 + s);
        }
        // Missing units of a slot in play stop; unused slots keep their velocities.
        EXPECT_EQ(rd32(unit(u) + UnitRecord_vel_x), (u == 2 || u == 3) ? 0u : 7u) << u;
    }
    for (u32 s = 0; s < 4; s++) EXPECT_EQ(rd32(team_start_energy + 4 * s), 100 + s);
}

TEST_F(RoundUnits, ASlotLeftUnfilledHasNoUnits) {
    wr32(team_count, 2);
    wr32(slot_team, 4);
    wr32(slot_team + 4, 0xFFFFFFFFu);  // fewer chosen teams than the count
    for (u32 k = 0; k < 5; k++) wr32(roster(4) + TeamRosterRecord_in_use + 4 * k, 1);
    // Used as a record index, slot value -1 wraps to the record just before the first one. Filling
    // that with 0xFF makes its in-use flags non-zero, so code that failed to check for -1 would
    // leave units 4 to 7 in play and fail the test.
    guest_fill(GameSetupBlock - TeamRosterRecord_size, 0xFF, TeamRosterRecord_size);  // what lies before the records
    for (u32 u = 0; u < 8; u++) wr32(unit(u) + UnitRecord_pos_x, 0x1000);
    call_guest(mxls_416d38);
    for (u32 u = 0; u < 8; u++) {
        EXPECT_EQ(rd32(unit(u) + UnitRecord_pos_x), u < 4 ? 0x1000u : 0u) << u;
        EXPECT_EQ(rd32(stats(u) + UnitStatsRecord_stats_state), u < 4 ? 1u : 0u) << u;
    }
}
