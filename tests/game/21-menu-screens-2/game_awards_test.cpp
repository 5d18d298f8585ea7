// The awards of a game, the roster's statistics and the awards page.
#include "screens_fixture.h"

using namespace mxls;

namespace {

// Two teams stand in slots 0 and 1, and the figures of single units go straight into their
// records. The tests then call the guest routines and compare panel rows with a reference drawing,
// or read back what was added to the roster.
class AwardsTest : public ScreensTest {
protected:
    // A unit counts only while turns and state are both nonzero. Both default to 1 so that a test
    // names them only to leave a unit out; the five other figures have no default and must be
    // given.
    struct Stats {
        u32 kills, best_turn, taken, dealt, deaths, turns = 1, state = 1;
    };
    void SetUp() override {
        ScreensTest::SetUp();
        wr32(team_count, 2);
        // Slot 0 holds team 3 and slot 1 team 9, so a figure filed under the slot number instead
        // of the team number would miss the places that roster() reads.
        wr32(slot_team + 0, 3);
        wr32(slot_team + 4, 9);
        for (u32 i = 0; i < 16; i++) {
            std::string n = "UNIT " + std::to_string(i);
            // The table has 16 bytes a name and no terminator, so every name is filled up with
            // spaces to take its whole place.
            n.resize(16, ' ');
            put_bytes(UnitNameTable + 16 * i, std::vector<u8>(n.begin(), n.end()));
        }
    }
    static void stats(u32 unit, const Stats& s) {
        const u32 r = UnitStatsRecord + UnitStatsRecord_size * unit;
        wr32(r + UnitStatsRecord_enemy_kills, s.kills);
        wr32(r + UnitStatsRecord_best_turn_kills, s.best_turn);
        wr32(r + UnitStatsRecord_damage_taken, s.taken);
        wr32(r + UnitStatsRecord_damage_dealt, s.dealt);
        wr32(r + UnitStatsRecord_deaths, s.deaths);
        wr32(r + UnitStatsRecord_turns, s.turns);
        wr32(r + UnitStatsRecord_stats_state, s.state);
    }
    static u32 roster(u32 team, u32 field, u32 unit) {
        // The unit here is the index within the team, not the game-wide one. The + 1 steps over
        // the u32 at the start of the field: unit 0 is at field + 4, unit 1 at field + 8.
        return rd32(GameSetupBlock + TeamRosterRecord_size * team + field + 4 * (unit + 1));
    }
    // The award lines as drawn: (row, text) of every text call, read back
    // from the panel by comparing with a reference of the same texts.
    void awards() { call_keeping_all_but_eax(mxls_415821); }
    bool line_drawn(u32 line, const std::string& title, const std::string& name, const std::string& figure) {
        const std::vector<u8> want = reference({{160, 24 + 30 * line, title}, {90, 36 + 30 * line, name},
                                                {260, 36 + 30 * line, figure}});
        return panel_rows(24 + 30 * line) == rows_of(want, 24 + 30 * line) &&
               panel_rows(36 + 30 * line) == rows_of(want, 36 + 30 * line);
    }
    // Needed between two awards() calls in one test, so that rows left by the first cannot enter
    // the comparison for the second.
    void clear_panel() { call_keeping_all_but_eax(mxls_417cb1); }
};

}  // namespace

// The keys noted here fit (dealt - taken) * 65536 + dealt: unit 2 has (5 - 20) * 65536 + 5 =
// -983035, while unit 0 has 0 * 65536 + 10 = 10 and wins. Unit 2 still takes best turn and kills,
// which do not look at the balance.
TEST_F(AwardsTest, FourAwardsChosenAndDrawn) {
    stats(0, {.kills = 1, .best_turn = 1, .taken = 10, .dealt = 10, .deaths = 0});  // balance key 10
    stats(1, {.kills = 0, .best_turn = 0, .taken = 0, .dealt = 0, .deaths = 1});    // balance key 0
    stats(2, {.kills = 3, .best_turn = 2, .taken = 20, .dealt = 5, .deaths = 1});   // balance key -983035
    stats(4, {.kills = 0, .best_turn = 0, .taken = 0, .dealt = 0, .deaths = 1});
    wr32(UnitRecord + UnitRecord_size * 4 + UnitRecord_surrendered, 1);  // least-damage key 0 beats 1
    clear_panel();
    awards();
    EXPECT_TRUE(line_drawn(0, "BALANCE", "UNIT 0", "( 1)"));
    EXPECT_TRUE(line_drawn(1, "BEST TURN", "UNIT 2", "( 2)"));
    EXPECT_TRUE(line_drawn(2, "KILLS", "UNIT 2", "( 3)"));
    EXPECT_TRUE(line_drawn(3, "PACIFIST", "UNIT 4", "( 0)"));
}

TEST_F(AwardsTest, TiesGoToTheHigherIndexAndAwardsWithoutWinnerLeaveNoGap) {
    // Nobody dealt damage or killed: the first three awards are not drawn,
    // the least damage goes to the last of the equal units.
    stats(1, {.kills = 0, .best_turn = 0, .taken = 5, .dealt = 0, .deaths = 0});
    stats(6, {.kills = 0, .best_turn = 0, .taken = 5, .dealt = 0, .deaths = 0});
    clear_panel();
    awards();
    EXPECT_TRUE(line_drawn(0, "PACIFIST", "UNIT 6", "( 0)"));
    EXPECT_TRUE(line_drawn(1, "", "", ""));  // nothing below

    // Damage but no kills: best turn and kills go to the most damage, figure 0;
    // equal keys go to the higher index.
    stats(1, {.kills = 0, .best_turn = 0, .taken = 0, .dealt = 7, .deaths = 0});
    stats(6, {.kills = 0, .best_turn = 0, .taken = 0, .dealt = 7, .deaths = 0});
    clear_panel();
    awards();
    EXPECT_TRUE(line_drawn(0, "BALANCE", "UNIT 6", "( 0)"));
    EXPECT_TRUE(line_drawn(1, "BEST TURN", "UNIT 6", "( 0)"));
    EXPECT_TRUE(line_drawn(2, "KILLS", "UNIT 6", "( 0)"));
    EXPECT_TRUE(line_drawn(3, "PACIFIST", "UNIT 6", "( 0)"));
}

TEST_F(AwardsTest, NoCountedUnitDrawsOnlyAPresentLeastDamageStart) {
    // Unit 0 has no turns and unit 1 has state 0; either one is enough to leave a unit out,
    // however high its kills and damage are.
    stats(0, {.kills = 9, .best_turn = 9, .taken = 0, .dealt = 50, .deaths = 0, .turns = 0});
    stats(1, {.kills = 9, .best_turn = 9, .taken = 0, .dealt = 50, .deaths = 0, .turns = 3, .state = 0});
    clear_panel();
    awards();
    EXPECT_EQ(panel_rows(24), rows_of(reference({}), 24));
    // A unit that does not count gets no game in the roster either.
    EXPECT_EQ(roster(3, TeamRosterRecord_games, 0), 0u);
    wr32(least_damage_figure_none, 0);  // the start value now counts as a winner
    awards();
    EXPECT_TRUE(line_drawn(0, "PACIFIST", std::string(16, '-'), "( 9)"));  // no name: hyphens
}

// Units 1 and 5 end up under index 1 of teams 3 and 9: each slot has four units, so unit 5 is slot
// 1, index 1.
TEST_F(AwardsTest, RosterGetsTheGameOnceAndNotWithStatsOffOrInTheDemo) {
    stats(1, {.kills = 2, .best_turn = 1, .taken = 10, .dealt = 30, .deaths = 1});
    stats(5, {.kills = 1, .best_turn = 1, .taken = 30, .dealt = 10, .deaths = 2});
    // One flag is set at a time and cleared again, which shows that either of them alone keeps the
    // game out of the roster.
    for (auto [field, value] : {std::pair{stats_off, 1u}, std::pair{demo_mode, 1u}}) {
        wr32(field, value);
        awards();
        wr32(field, 0);
        EXPECT_EQ(roster(3, TeamRosterRecord_games, 1), 0u);
    }
    // With both flags at 0 the same call adds the figures. A games count of exactly 1 also shows
    // that the two calls before left nothing behind.
    awards();
    EXPECT_EQ(roster(3, TeamRosterRecord_kills, 1), 2u);
    EXPECT_EQ(roster(3, TeamRosterRecord_deaths, 1), 1u);
    EXPECT_EQ(roster(3, TeamRosterRecord_games, 1), 1u);
    EXPECT_EQ(roster(9, TeamRosterRecord_kills, 1), 1u);
    EXPECT_EQ(roster(9, TeamRosterRecord_deaths, 1), 2u);
    EXPECT_EQ(roster(9, TeamRosterRecord_games, 1), 1u);
    EXPECT_EQ(roster(3, TeamRosterRecord_games, 0), 0u);
}

// mxls_415cb4 builds the page and mxls_415d4e is its input step, which needs the page built first.
TEST_F(AwardsTest, PageLeavesByButtonOneUnlessLocked) {
    stats(0, {.kills = 1, .best_turn = 1, .taken = 0, .dealt = 10, .deaths = 0});
    call_keeping_all_but_eax(mxls_415cb4);
    EXPECT_EQ(rd32(screen_id), 23u);
    EXPECT_EQ(rd32(button_count), 2u);
    EXPECT_EQ(button_text(1), team_list_back_label);
    EXPECT_EQ(button_text(2), save_label);
    EXPECT_EQ(rd32(pointer_x), 120u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
    // A nonzero lock makes button 1 do nothing, so the panel stays open; the same press with the
    // lock at 0 closes it and asks for screen 1.
    wr32(awards_back_lock, 1);
    press(mxls_415d4e, 1);
    EXPECT_EQ(rd32(panel_open), 1u);
    wr32(awards_back_lock, 0);
    press(mxls_415d4e, 1);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ(rd32(screen_id), 1u);
}

// The press sets the countdown to 4. Three input steps then show the message, and the fourth
// writes the file, sets the countdown to 0 and leaves for screen 1.
TEST_F(AwardsTest, SaveShowsTheMessageForThreeStepsThenSavesOnce) {
    stats(0, {.kills = 4, .best_turn = 2, .taken = 5, .dealt = 40, .deaths = 1});
    stats(4, {.kills = 1, .best_turn = 1, .taken = 40, .dealt = 5, .deaths = 2});
    call_keeping_all_but_eax(mxls_415cb4);
    // Rows 0 to 139 hold the award lines and end above row 144, where the message is drawn, so
    // this copy must stay equal through the steps.
    const std::vector<u8> page = get_bytes(PanelBuffer, 320 * 140);
    press(mxls_415d4e, 2);
    EXPECT_EQ(rd32(save_countdown), 4u);
    // With the button released the steps run on without a click; the countdown alone drives them.
    wr32(mouse_left, 0);
    for (u32 step = 0; step < 3; step++) {
        call_keeping_all_but_eax(mxls_415d4e);
        EXPECT_EQ(rd32(panel_open), 1u);
        EXPECT_EQ(rd32(button_count), 0u);
        EXPECT_EQ(get_bytes(PanelBuffer, 320 * 140), page);  // same award lines
        EXPECT_EQ(panel_rows(144), rows_of(reference({{160, 144, "SAVING"}}), 144));
    }
    // Nothing may be written while the message is still showing.
    EXPECT_EQ(file("MOXEL.CFG"), "");
    call_keeping_all_but_eax(mxls_415d4e);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(save_countdown), 0u);
    const std::string f = file("MOXEL.CFG");
    ASSERT_EQ(f.size(), setup::kBlockSize);
    // The file is an image of the setup block, so an address less GameSetupBlock is the offset in
    // the file. The + 4 leads to unit 0, as in roster().
    const u32 games = GameSetupBlock + TeamRosterRecord_size * 3 + TeamRosterRecord_games + 4;
    // The low byte comes first. It is still 1 after the page was opened and stepped several times,
    // so the game was added once.
    EXPECT_EQ((u8)f[games - GameSetupBlock], 1);
    EXPECT_EQ(roster(3, TeamRosterRecord_kills, 0), 4u);
    EXPECT_EQ(roster(9, TeamRosterRecord_deaths, 0), 2u);
}
