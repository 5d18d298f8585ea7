// The self-running demo's idle check.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

// Steps the guest's idle check tick by tick and watches for the demo to start. Busy ticks store
// the current tick in last_input_tick, and the demo begins once the wait since then is long
// enough, drawing a team count and marking that many roster bits. SetUp provides the idle state
// that the tests then disturb: menu active, screen 1, no input.
class Demo : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        wr32(menu_active, 1);
        wr32(screen_id, 1);
        wr32(demo_delay, 5);
        wr32(max_selected_teams, 4);
        wr32(panel_open, 1);
        wr32(second_random_seed, 4321);
    }
    // Ticks on the idle top-level screen from `from`; returns the tick the
    // demo started in, or 0.
    u32 idle_until_demo(u32 from, u32 to) {
        // Stops at the first tick with demo_mode set, so later ticks cannot alter the state the
        // tests inspect. As 0 means no start, `from` has to be above 0.
        for (u32 t = from; t <= to; t++) {
            wr32(tick, t);
            call_guest(mxls_41721c);
            if (rd32(demo_mode)) return t;
        }
        return 0;
    }
};

TEST_F(Demo, StartsOnThe251stIdleTick) {
    wr32(tick, 1000);
    wr32(input_activity, 1);
    R.EDI = 0xD1D1D1D1;
    call_keeping_all_but_eax(mxls_41721c);  // a busy tick
    wr32(input_activity, 0);
    // The busy tick stored 1000. With a delay of 5, a gap of 250 ticks is still too short, and
    // 1251 is the first tick beyond it.
    EXPECT_EQ(idle_until_demo(1001, 2000), 1251u);
    const u32 n = rd32(selected_team_count);
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 4u);
    // The lowest n bits are set, so three teams give 7.
    EXPECT_EQ(rd32(roster_selection), (1u << n) - 1);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ((i32)rd32(screen_id), -1);
    EXPECT_EQ(rd32(fade_target), 0u);  // the fade to black started in that tick
    EXPECT_EQ(rd32(fade_start_tick), 1251u);
    EXPECT_EQ(rd32(second_random_seed), (4321u * 25173u + 13849u) & 0xFFFF);  // one draw
}

TEST_F(Demo, AnyBusySignRestartsTheWait) {
    struct Case {
        const char* what;
        u32 addr, value;
    };
    for (const Case& c : {Case{"pointer", input_activity, 1}, Case{"typed key", text_input_seen, 1},
                          Case{"selected line", edit_line, 1}, Case{"menu closed", menu_active, 0},
                          Case{"round running", game_running, 1}, Case{"other screen", screen_id, 2}}) {
        wr32(last_input_tick, 0);
        const u32 saved = rd32(c.addr);
        wr32(c.addr, c.value);
        EXPECT_EQ(idle_until_demo(1, 600), 0u) << c.what;
        // 600 ticks is well past the wait, and the stored tick equals the last one run because the
        // busy sign keeps renewing it.
        EXPECT_EQ(rd32(last_input_tick), 600u) << c.what;
        wr32(c.addr, saved);
    }
}

TEST_F(Demo, ReplayStartOrPlaybackSkipsTheCheck) {
    for (u32 state : {2u, 3u}) {
        // Tick 1000 is 993 past this value and input is busy, yet the check neither starts a demo
        // nor stores a new tick.
        wr32(last_input_tick, 7);
        wr32(replay_state, state);
        wr32(input_activity, 1);
        EXPECT_EQ(idle_until_demo(1000, 1001), 0u);
        EXPECT_EQ(rd32(last_input_tick), 7u);
    }
}

TEST_F(Demo, PickLimitOneDrawsTwoTeams) {
    wr32(max_selected_teams, 1);
    EXPECT_NE(idle_until_demo(1, 300), 0u);
    EXPECT_EQ(rd32(selected_team_count), 2u);
    EXPECT_EQ(rd32(roster_selection), 3u);
}

TEST_F(Demo, ATeamPickAboveTwentyMarksOnlyTheTwentyRecords) {
    wr32(max_selected_teams, 40);  // a setup file beyond the screen's range
    wr32(second_random_seed, 0);
    // A seed of 0 drops the product from the generator step, leaving 13849 + 50008 = 63857, which
    // still fits in 16 bits.
    wr32(second_random_addend, 63857 - 13849);  // the draw from 2 to 40 gives 40
    EXPECT_NE(idle_until_demo(1, 300), 0u);
    EXPECT_EQ(rd32(selected_team_count), 40u);
    // The count stays at 40 while the mask stops at 20 set bits, so the two may disagree.
    EXPECT_EQ(rd32(roster_selection), 0xFFFFFu);
}
