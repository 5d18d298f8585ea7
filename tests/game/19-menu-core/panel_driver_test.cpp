// The menu panel driver: the slide, the pointer, the idle check with the
// in-game menu and the round-over check, the requests, the panel draw.
#include "menu_fixture.h"

using namespace mxls;

namespace {

class PanelDriver : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        wr32(round_ticks_left, 3000);  // a game has been played
        wr32(game_running, 1);
    }
    void panel_tick() {
        wr32(tick, rd32(tick) + 1);
        call_keeping_all_but_eax(mxls_417a8d);
    }
    // Slide steps until `done`, the panel_y after each.
    std::vector<i32> slide(u32 n) {
        std::vector<i32> ys;
        for (u32 i = 0; i < n; i++) {
            call_keeping_all_but_eax(mxls_417ebd);
            ys.push_back((i32)rd32(panel_y));
        }
        return ys;
    }
    // Slot scores for the round-over check's scoring: kills per slot.
    void slots(const std::vector<i32>& kills) {
        u32 s = 0;
        for (i32 k : kills) {
            wr32(slot_team + 4 * s, s);
            wr32(units_killed + 4 * s, (u32)k);
            s++;
        }
        wr32(team_count, s);
    }
};

TEST_F(PanelDriver, SlidesInAndOutInThirtyFourTicks) {
    wr32(menu_active, 1);
    wr32(screen_id, 5);  // the game options
    wr32(panel_open, 1);
    wr32(panel_y, (u32)-168);
    // Screen 5's input clears the click time while no button is held.
    wr32(last_click_tick, 77);
    std::vector<i32> in;
    for (i32 y = -163; y < 0; y += 5) in.push_back(y);
    in.push_back(0);
    std::vector<i32> ys = slide(33);
    EXPECT_EQ(rd32(last_click_tick), 77u);  // no input while sliding
    ys.push_back(slide(1)[0]);
    EXPECT_EQ(ys, in);
    // The input of the screen already ran in the tick that reached 0.
    EXPECT_EQ(rd32(last_click_tick), 0u);
    EXPECT_EQ(rd32(slide_tick), rd32(tick));
    EXPECT_EQ(rd32(replay_lost_count), 0xFFFFFFF0u);

    wr32(panel_open, 0);
    wr32(button_hit, 1);
    wr32(pointer_x, 7);
    wr32(pointer_y, 9);
    std::vector<i32> out;
    for (i32 y = 5; y <= 165; y += 5) out.push_back(y);
    out.push_back(168);
    EXPECT_EQ(slide(34), out);
    EXPECT_EQ(rd32(button_hit), 0u);
    EXPECT_EQ(rd32(pointer_x), 7u);  // not built yet
    slide(1);
    // Out: the next screen is built, screen 5 with its pointer on the next
    // page's button, its eleven lines and two buttons, sliding in.
    EXPECT_EQ(rd32(pointer_x), 105u);
    EXPECT_EQ(rd32(pointer_y), 161u);
    EXPECT_EQ(rd32(button_count), 13u);
    EXPECT_EQ((i32)rd32(panel_y), -168);
    EXPECT_EQ(rd32(panel_open), 1u);
}

TEST_F(PanelDriver, PointerFollowsTheMouseWithinItsBounds) {
    struct Case {
        i32 x, y, dx, dy, left;
        i32 want_x, want_y, activity;
    };
    for (Case c : {Case{160, 100, 0, 0, 0, 160, 100, 0}, Case{160, 100, 0, 0, 1, 160, 100, 1},
                   Case{10, 10, -30, -20, 0, 0, 0, 1}, Case{300, 160, 40, 30, 0, 317, 167, 1},
                   Case{100, 50, 7, -3, 0, 107, 47, 1}}) {
        wr32(pointer_x, (u32)c.x);
        wr32(pointer_y, (u32)c.y);
        wr32(mouse_x, (u32)(512 + c.dx));
        wr32(mouse_y, (u32)(512 + c.dy));
        wr32(mouse_left, (u32)c.left);
        call_keeping_all_but_eax(mxls_417ce5);
        EXPECT_EQ((i32)rd32(pointer_x), c.want_x);
        EXPECT_EQ((i32)rd32(pointer_y), c.want_y);
        EXPECT_EQ((i32)rd32(input_activity), c.activity);
    }
    wr32(text_entry, 1);  // hidden: no move
    call_guest(mxls_417ce5);
    EXPECT_EQ(rd32(pointer_x), 107u);

    wr32(target_active, 1);
    call_keeping_all_but_eax(mxls_417e98);
    EXPECT_EQ(rd32(pointer_x), 160u);
    EXPECT_EQ(rd32(pointer_y), 100u);
    EXPECT_EQ(rd32(target_active), 0u);
}

TEST_F(PanelDriver, FirstIdleTickBeforeAnyGameOpensTheTitleScreen) {
    wr32(round_ticks_left, 0xFFFFFFFFu);
    wr32(turn_hold, 0);
    guest_fill(TeamNameTable, 'X', 64);
    panel_tick();
    EXPECT_EQ(get_bytes(TeamNameTable, 64), std::vector<u8>(64, ' '));  // the slots' names made again
    EXPECT_EQ(rd32(menu_active), 1u);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ((i32)rd32(panel_y), -163);  // built, then the first slide step in the same tick
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(fade_target), 80u);
    EXPECT_EQ(rd32(game_running), 0u);
}

TEST_F(PanelDriver, EscOpensTheInGameMenuOnlyWhenIdleAndPlaying) {
    wr8(KeySnapshot + 1, 1);
    struct Case {
        u32 intro, decided, replay, screen, fade;
        bool opens;
    };
    for (Case c : {Case{0, 0, 0, 0, 255, true}, Case{5, 0, 0, 0, 255, false}, Case{0, 1, 0, 0, 255, false},
                   Case{0, 0, 3, 0, 255, false}, Case{0, 0, 0, 0, 200, false}}) {
        S::trace.clear();
        wr32(menu_active, 0);
        wr32(screen_id, 0);
        wr32(panel_y, 168);
        wr32(panel_open, 0);
        wr32(paused, 0);
        wr32(round_intro_ticks, c.intro);
        wr32(round_decided, c.decided);
        wr32(replay_state, c.replay);
        wr32(fade_level, c.fade);
        wr32(turn_hold, 0);
        wr32(start_delay, 7);
        wr32(target_active, 1);
        wr32(game_running, 1);
        panel_tick();
        EXPECT_EQ(rd32(screen_id), c.opens ? 30u : 0u) << c.intro << c.decided << c.replay << c.fade;
        if (c.opens) {
            EXPECT_EQ(rd32(paused), 1u);  // the in-game options
            EXPECT_EQ(rd32(menu_active), 1u);
            EXPECT_EQ(rd32(saved_target_choice), 1u);
            EXPECT_EQ(rd32(saved_input_block_ticks), 7u);
            EXPECT_EQ(rd32(start_delay), 0u);
            EXPECT_EQ(rd32(turn_hold), 1u);
            EXPECT_EQ(rd32(fade_target), 80u);
        }
    }
}

TEST_F(PanelDriver, ResumeRestoresTheTurnAndCloseLeavesItClear) {
    wr32(menu_active, 1);
    wr32(saved_input_blocked, 1);
    wr32(saved_input_block_ticks, 9);
    panel_tick();
    EXPECT_EQ(rd32(menu_active), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(start_delay), 9u);

    wr32(menu_active, 1);
    wr32(turn_hold, 1);
    wr32(screen_id, (u32)-3);
    wr32(fade_target, 255);
    wr32(fade_level, 250);  // the fade back has not arrived yet
    panel_tick();
    EXPECT_EQ((i32)rd32(screen_id), -3);
    wr32(fade_level, 255);
    panel_tick();
    EXPECT_EQ(rd32(screen_id), 0u);
    EXPECT_EQ(rd32(menu_active), 0u);
    EXPECT_EQ(rd32(turn_hold), 0u);
    EXPECT_EQ(rd32(start_delay), 0u);
}

TEST_F(PanelDriver, NextRoundWaitsForThePanelAndBlack) {
    wr32(menu_active, 1);
    wr32(screen_id, (u32)-2);
    struct Case {
        i32 y;
        u32 level;
        bool acts;
    };
    for (Case c : {Case{160, 0, false}, Case{168, 5, false}, Case{168, 0, true}}) {
        wr32(panel_y, (u32)c.y);
        wr32(panel_open, 0);
        wr32(fade_level, c.level);
        wr32(fade_target, c.level);
        wr32(round_ticks_left, 12345);
        panel_tick();
        EXPECT_EQ(rd32(round_ticks_left) != 12345, c.acts) << c.y << " " << c.level;  // a round was started
    }
    EXPECT_EQ(rd32(screen_id), 0u);
    EXPECT_EQ(rd32(menu_active), 0u);
    EXPECT_EQ(rd32(game_running), 1u);
}

TEST_F(PanelDriver, RoundOverOpensTheScreenOfTheOutcome) {
    struct Case {
        std::vector<i32> kills;
        u32 rounds_to_win, screen, mask;
        std::vector<u32> won;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 3, 20, 0, {0, 0, 0, 0}},  // nobody ahead: the timer screen
        {{3, 1}, 3, 21, 1, {1, 0, 0, 0}},        // slot 0 won a round: the round results
        {{2, 2, 0}, 2, 22, 3, {2, 1, 0, 0}},     // two winners, one reaches the limit: the game results
    };
    wr32(rounds_won + 0, 0);
    for (const Case& c : cases) {
        S::trace.clear();
        if (&c == &cases[2]) wr32(rounds_won, 1);
        else
            for (u32 s = 0; s < 4; s++) wr32(rounds_won + 4 * s, 0);
        for (u32 s = 0; s < 4; s++) wr32(TeamBar + 12 * s + TeamBar_won_rounds, 0);
        slots(c.kills);
        if (c.kills.size() == 4)
            for (u32 s = 0; s < 4; s++) wr32(slot_team + 4 * s, 0xFFFFFFFFu);
        wr32(rounds_to_win, c.rounds_to_win);
        wr32(stats_off, 1);
        wr32(menu_active, 0);
        wr32(game_running, 0);
        wr32(turn_boundary, 1);
        wr32(turn_hold, 0);
        wr32(screen_id, 0);
        call_keeping_all_but_eax(mxls_41789e);
        EXPECT_EQ(rd32(screen_id), c.screen);
        EXPECT_EQ(rd32(menu_active), 1u);
        EXPECT_EQ(rd32(turn_hold), 1u);
        EXPECT_EQ(rd32(turn_boundary), 0u);
        EXPECT_EQ(rd32(fade_target), 80u);
        for (u32 s = 0; s < 4; s++) {
            EXPECT_EQ(rd32(rounds_won + 4 * s), c.won[s]) << "slot " << s;
            EXPECT_EQ(rd32(TeamBar + 12 * s + TeamBar_won_rounds), (c.mask >> s) & 1) << "slot " << s;
        }
    }
}

TEST_F(PanelDriver, RoundOverWaitsForTheRoundToSettle) {
    struct Case {
        u32 settle, replay, running, seconds_left_zero;
    };
    for (Case c : {Case{5, 0, 0, 0}, Case{0, 2, 0, 0}, Case{0, 3, 0, 0}, Case{0, 0, 1, 0}}) {
        S::trace.clear();
        wr32(settle_ticks, c.settle);
        wr32(replay_state, c.replay);
        wr32(game_running, c.running);
        call_guest(mxls_41789e);
        EXPECT_EQ(rd32(menu_active), 0u);
        EXPECT_EQ(rd32(screen_id), 0u);  // no result screen
    }
    // The round time ran out: the round ends at the turn boundary only.
    wr32(replay_state, 0);
    wr32(game_running, 1);
    wr32(round_ticks_left, 0);
    call_guest(mxls_41789e);
    EXPECT_EQ(rd32(game_running), 1u);
    EXPECT_EQ(rd32(screen_id), 0u);
    wr32(turn_boundary, 1);
    call_guest(mxls_41789e);
    EXPECT_EQ(rd32(screen_id), 20u);  // ended: the timer screen is open over it
    EXPECT_EQ(rd32(menu_active), 1u);
}

TEST_F(PanelDriver, PanelDrawCopiesTheVisibleRows) {
    for (u32 i = 0; i < 320 * 168; i++) wr8(PanelBuffer + i, (u8)(1 + i / 320 % 250));
    wr32(menu_active, 1);
    struct Case {
        u32 open;
        i32 y;
        i32 first_row, rows, from_row;
    };
    for (Case c : {Case{1, -168, 0, 0, 0}, Case{1, -3, 0, 165, 3}, Case{0, 100, 100, 68, 0}, Case{0, 168, 0, 0, 0}}) {
        guest_fill(BackBuffer, 0, 320 * 200);
        wr32(panel_open, c.open);
        wr32(panel_y, (u32)c.y);
        call_keeping_all_but_eax(mxls_417f59);
        for (i32 row = 0; row < 168; row++) {
            const bool drawn = row >= c.first_row && row < c.first_row + c.rows;
            const u8 want = drawn ? (u8)(1 + (c.from_row + row - c.first_row)) : 0;
            ASSERT_EQ(rd8(BackBuffer + 320 * row + 7), want) << "panel_y " << c.y << " row " << row;
        }
    }
    // Shown: the pointer over the panel, unless hidden.
    wr32(panel_open, 1);
    wr32(panel_y, 0);
    wr32(pointer_x, 40);
    wr32(pointer_y, 50);
    wr8(SpriteSheet + 0x2AA50, 7);  // the pointer's top-left pixel
    call_guest(mxls_417f59);
    EXPECT_EQ(rd8(BackBuffer + 320 * 50 + 40), 7);
    wr32(text_entry, 1);
    call_guest(mxls_417f59);
    EXPECT_EQ(rd8(BackBuffer + 320 * 50 + 40), 51);
    wr32(menu_active, 0);  // no menu: nothing drawn
    guest_fill(BackBuffer, 0, 320 * 200);
    call_guest(mxls_417f59);
    EXPECT_EQ(rd8(BackBuffer + 320 * 50 + 40), 0);
}

TEST_F(PanelDriver, StringHashRotatesRight) {
    put_string(0x700000, "AB");
    R.EAX = 0x700000;
    call_keeping_all_but_eax(mxls_417ddc);
    // h = ror(0 ^ 41h) = 80000020h; h = ror(80000020h ^ 42h) = 40000031h.
    EXPECT_EQ(R.EAX, 0x40000031u);
}

}  // namespace
