// The end of rounds and games through the panel driver, its dispatchers and
// the real screens, with scripted clicks: logic ticks run the panel and the
// fades, frames draw them.
#include "screens_fixture.h"

using namespace mxls;
using menu::button_field;

namespace {

// Plays the end of a round or game through its screens: ticks run until a panel opens, a button is
// clicked and the state that follows is checked. SetUp puts two teams into a running round with no
// panel up, and each test then writes its own end condition and calls tick_and_frame. The tests
// let until wait for the panel to slide in before click aims at a button.
class ScreensEndToEnd : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        wr32(team_count, 2);
        const u32 teams[4] = {2, 5, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // Slot 0 plays roster team 2 and slot 1 team 5, so a mix-up of slot and team numbers shows
        // in the roster checks.
        for (u32 s = 0; s < 4; s++) wr32(slot_team + 4 * s, teams[s]);
        for (u32 u : {0u, 4u}) wr32(UnitRecord + UnitRecord_size * u + UnitRecord_pos_x, 100 * 512);
        wr32(round_time_minutes, 5);
        wr32(game_running, 1);
        wr32(menu_active, 0);
        wr32(screen_id, 0);
    }
    void tick_and_frame() {
        wr32(tick, rd32(tick) + 1);
        call_guest(mxls_417a8d);
        call_guest(mxls_4105b1);
        // Back to the reference once the move has been used, or the next tick would move the
        // pointer by the same amount again.
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        call_guest(mxls_417f59);
    }
    // Ticks until the panel stands in (or, with `out`, is closed again).
    u32 until(bool shown, u32 limit = 300) {
        u32 n = 0;
        // Closing is read from menu_active, because panel_open already drops to 0 at the click.
        auto done = [&] {
            return shown ? rd32(panel_open) == 1 && rd32(panel_y) == 0 : rd32(menu_active) == 0;
        };
        // The state is tested before each tick, so a panel already in place costs none. The limit
        // ends the loop if a screen is stuck, and the check below then fails.
        while (!done() && n < limit) {
            tick_and_frame();
            n++;
        }
        EXPECT_LT(n, limit);
        return n;
    }
    // The mouse moved onto button b, pressed for a tick and let go.
    void click(u32 b) {
        // The pointer moves by the mouse's distance from 512: from x 160 to a button at 100 this
        // writes 512 + 103 - 160 = 455.
        wr32(mouse_x, 512 + rd32(button_field(b, PanelButton_x)) + 3 - rd32(pointer_x));
        wr32(mouse_y, 512 + rd32(button_field(b, PanelButton_y)) + 3 - rd32(pointer_y));
        wr32(mouse_left, 1);
        tick_and_frame();
        wr32(mouse_left, 0);
    }
    // The round's time has run out at the end of a turn.
    static void time_out() {
        wr32(round_ticks_left, 0);
        wr32(turn_boundary, 1);
    }
};

}  // namespace

TEST_F(ScreensEndToEnd, TimeOutOpensTheTimerScreenOnceWithExtraTime) {
    wr32(extra_time_allowed, 1);  // both teams have units left: nobody is best
    wr32(extra_time, 0);
    wr32(round_ticks, 15250);
    time_out();
    tick_and_frame();
    EXPECT_EQ(rd32(screen_id), 20u);
    EXPECT_EQ(rd32(menu_active), 1u);
    until(true);
    EXPECT_EQ(button_text(1), extra_time_label);
    click(1);
    EXPECT_EQ((i32)rd32(screen_id), -3);
    EXPECT_EQ(rd32(round_ticks_left), 15250u);
    EXPECT_EQ(rd32(round_ticks), 15250u);
    until(false);
    EXPECT_EQ(rd32(screen_id), 0u);
    EXPECT_EQ(rd32(game_running), 1u);
    EXPECT_EQ(rd32(fade_level), 255u);

    // The clock counts on; the next time-out ends the round.
    call_guest(mxls_414a85);
    EXPECT_EQ(rd32(round_ticks), 15251u);
    // Both words are written again, since the grant refilled the countdown.
    time_out();
    tick_and_frame();
    EXPECT_EQ(rd32(screen_id), 20u);
    until(true);
    EXPECT_EQ(button_text(1), next_round_label);
    click(1);
    EXPECT_EQ((i32)rd32(screen_id), -2);
    EXPECT_EQ(rd32(game_running), 0u);
    EXPECT_EQ(rd32(fade_target), 0u);
}

TEST_F(ScreensEndToEnd, WonGameLeadsToTheAwardsAndASaveWithTheGameInTheRoster) {
    wr32(extra_time_allowed, 0);
    wr32(rounds_to_win, 1);
    wr32(units_killed + 0, 3);  // slot 0 ahead
    wr32(units_killed + 4, 1);
    const struct {
        // Units are numbered four to a slot, so 0 and 1 belong to team 2 and 4 is the first unit
        // of team 5.
        u32 unit, kills, deaths;
    } played[] = {{0, 3, 0}, {1, 1, 1}, {4, 1, 2}};
    for (const auto& p : played) {
        const u32 r = UnitStatsRecord + UnitStatsRecord_size * p.unit;
        wr32(r + UnitStatsRecord_stats_state, 1);
        wr32(r + UnitStatsRecord_turns, 2);
        wr32(r + UnitStatsRecord_enemy_kills, p.kills);
        wr32(r + UnitStatsRecord_deaths, p.deaths);
        wr32(r + UnitStatsRecord_damage_dealt, 10 * p.kills);
    }
    auto roster = [](u32 team, u32 field, u32 unit) {
        return rd32(GameSetupBlock + TeamRosterRecord_size * team + field + 4 * (unit + 1));
    };
    for (u32 team : {2u, 5u})
        for (u32 u = 0; u < 4; u++) {
            const u32 base = GameSetupBlock + TeamRosterRecord_size * team;
            // The starting figures are neither zero nor alike, so the checks can tell adding from
            // overwriting and one field from another.
            wr32(base + TeamRosterRecord_kills + 4 * (u + 1), 10);
            wr32(base + TeamRosterRecord_deaths + 4 * (u + 1), 20);
            wr32(base + TeamRosterRecord_games + 4 * (u + 1), 30);
        }
    wr32(turn_boundary, 1);
    wr32(game_running, 0);
    tick_and_frame();
    EXPECT_EQ(rd32(screen_id), 22u);
    until(true);
    click(1);
    EXPECT_EQ(rd32(screen_id), 23u);
    until(true);
    EXPECT_EQ(button_text(2), save_label);
    click(2);
    for (u32 i = 0; i < 3; i++) {
        tick_and_frame();
        EXPECT_EQ(rd32(screen_id), 23u);
    }
    tick_and_frame();
    EXPECT_EQ(rd32(screen_id), 1u);

    const std::string f = file("MOXEL.CFG");
    // This must stop the test on failure, since in_file copies from offsets that a shorter file
    // would not hold.
    ASSERT_EQ(f.size(), setup::kBlockSize);
    auto in_file = [&](u32 team, u32 field, u32 unit) {
        u32 v;
        memcpy(&v, f.data() + TeamRosterRecord_size * team + field + 4 * (unit + 1), 4);
        return v;
    };
    // A file equal to memory would also result if nothing had been added. The fixed numbers below
    // rule that out: 10 + 3 kills make 13 for team 2's first unit, and 20 + 2 deaths make 22 for
    // team 5's.
    for (u32 field : {TeamRosterRecord_kills, TeamRosterRecord_deaths, TeamRosterRecord_games})
        for (u32 team : {2u, 5u})
            for (u32 u = 0; u < 4; u++) EXPECT_EQ(in_file(team, field, u), roster(team, field, u));
    EXPECT_EQ(roster(2, TeamRosterRecord_kills, 0), 13u);
    EXPECT_EQ(roster(2, TeamRosterRecord_kills, 1), 11u);
    EXPECT_EQ(roster(2, TeamRosterRecord_deaths, 1), 21u);
    EXPECT_EQ(roster(2, TeamRosterRecord_games, 0), 31u);
    EXPECT_EQ(roster(2, TeamRosterRecord_games, 2), 30u);  // no such unit in the game
    EXPECT_EQ(roster(5, TeamRosterRecord_kills, 0), 11u);
    EXPECT_EQ(roster(5, TeamRosterRecord_deaths, 0), 22u);
    EXPECT_EQ(roster(5, TeamRosterRecord_games, 0), 31u);
}
