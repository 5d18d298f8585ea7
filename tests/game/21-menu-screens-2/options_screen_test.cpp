// The in-game options screen: opening with the weapon panel's snapshot, and
// its four buttons.
#include "screens_fixture.h"

using namespace mxls;

namespace {

// Opening the screen pauses the game and puts the weapon panel away. The tests set the panel and
// game state, open the screen, press one of its four buttons and check what was brought back,
// changed or left alone.
class OptionsScreenTest : public ScreensTest {
protected:
    // The five values that opening saves and clears and that resuming writes back. They are
    // compared as a whole, so one lost value fails the check.
    struct WeaponPanel {
        u32 top, speed, open, pointer_on, row_flip;
        bool operator==(const WeaponPanel&) const = default;
    };
    static void set_panel(const WeaponPanel& p) {
        wr32(weapon_panel_top, p.top);
        wr32(weapon_panel_speed, p.speed);
        wr32(weapon_panel_open, p.open);
        wr32(panel_pointer_on, p.pointer_on);
        wr32(weapon_panel_row_flip, p.row_flip);
    }
    static WeaponPanel panel_now() {
        return {rd32(weapon_panel_top), rd32(weapon_panel_speed), rd32(weapon_panel_open), rd32(panel_pointer_on),
                rd32(weapon_panel_row_flip)};
    }
    void open_options() {
        // An earlier opening may have left the pause set, so each one starts from a running game.
        wr32(paused, 0);
        call_keeping_all_but_eax(mxls_41503f);
    }
    void SetUp() override {
        ScreensTest::SetUp();
        wr32(current_unit, 5);
        // The saved choice is 1 while the live flag is 0, so a target_active of 1 after a button
        // shows that the saved choice was written back.
        wr32(saved_target_choice, 1);
        wr32(target_active, 0);
    }
    static u32 marker_rise(u32 unit) { return rd32(UnitRecord + UnitRecord_size * unit + UnitRecord_marker_rise); }
};

}  // namespace

TEST_F(OptionsScreenTest, OpeningClosesTheWeaponPanelAndResumingBringsItBack) {
    // At row 176 the panel is fully down; fully open it stands at 132, which is 44 rows higher.
    const WeaponPanel closed{176, 0, 0, 0, 0};
    const WeaponPanel cases[] = {
        {132, 0, 1, 1, 0},                   // fully open
        {150, 0xFFFFFFFEu, 1, 1, 0},         // opening, two rows a tick
        {160, 2, 0, 1, 1},                   // closing, to come up again
        closed,
    };
    for (const WeaponPanel& p : cases) {
        set_panel(p);
        wr32(tick, 77);
        open_options();
        // The opening routine returns the tick in EAX.
        EXPECT_EQ(R.EAX, 77u);
        // The panel is closed at once from whatever state it was in, even in the middle of a
        // movement.
        EXPECT_EQ(panel_now(), closed);
        EXPECT_EQ(rd32(paused), 1u);
        EXPECT_EQ(rd32(screen_id), 30u);
        // Button 3 resumes: it writes the snapshot back, so a panel that was moving has its old
        // row and speed again.
        press(mxls_4150c5, 3);
        EXPECT_EQ(panel_now(), p) << p.top;
        EXPECT_EQ(rd32(paused), 0u);
        EXPECT_EQ((i32)rd32(screen_id), -3);
        EXPECT_EQ(rd32(game_running), 1u);
        EXPECT_EQ(rd32(target_active), 1u);
        EXPECT_EQ(rd32(weapon_line_ticks), 50u);
        EXPECT_EQ(marker_rise(5), 1u);
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
    }
    // The restore routine on its own: the same five stores.
    set_panel(closed);
    call_keeping_all_but_eax(mxls_41500c);
    // The last snapshot in the loop was the closed panel, so that is what the routine writes.
    EXPECT_EQ(panel_now(), closed);
    wr32(saved_weapon_panel_row_flip, 1);
    call_keeping_all_but_eax(mxls_41500c);
    // EAX holds the saved row flip when the routine returns.
    EXPECT_EQ(R.EAX, 1u);
}

// In mission play the first two buttons have empty labels and the resume button moves up from row
// 96 to row 84. The pointer follows it, six rows below in both cases: 102 and 90.
TEST_F(OptionsScreenTest, LabelsAndRowsInNormalAndMissionPlay) {
    struct Case {
        u32 mission, pointer_y;
        u32 labels[4], rows[4];
    };
    const Case cases[] = {
        {0, 102, {extra_time_label, restart_round_label, resume_label, leave_game_label}, {48, 72, 96, 144}},
        {1, 90, {empty_label, empty_label, mission_resume_label, leave_game_label}, {48, 72, 84, 144}},
    };
    for (const Case& c : cases) {
        wr32(mission_mode, c.mission);
        open_options();
        EXPECT_EQ(rd32(pointer_y), c.pointer_y);
        ASSERT_EQ(rd32(button_count), 4u);
        for (u32 b = 1; b <= 4; b++) {
            EXPECT_EQ(button_text(b), c.labels[b - 1]);
            EXPECT_EQ(button_row(b), c.rows[b - 1]);
        }
    }
    wr32(mission_mode, 0);
    open_options();
    const std::vector<u8> want =
        reference({{160, 12, "OPTIONS"}, {160, 48, "EXTRA TIME"}, {160, 72, "RESTART"}, {160, 96, "RESUME"}});
    for (u32 row : {12u, 48u, 72u, 96u}) EXPECT_EQ(panel_rows(row), rows_of(want, row)) << row;
}

// Button 1 in normal play starts the extra time and goes on with the game. The time played stays
// at 6000, while the time left becomes 15250, the 9250 that were left plus those 6000.
TEST_F(OptionsScreenTest, EndTurnUnderExtraTimeKeepsThePlayedTime) {
    wr32(round_time_minutes, 5);
    wr32(round_ticks, 6000);
    wr32(round_ticks_left, 9250);
    wr32(last_second, 1);
    open_options();
    press(mxls_4150c5, 1);
    EXPECT_EQ(rd32(round_ticks), 6000u);
    EXPECT_EQ(rd32(round_ticks_left), 15250u);
    // Set to 1 before the press, so the button must have cleared it.
    EXPECT_EQ(rd32(last_second), 0u);
    EXPECT_EQ((i32)rd32(screen_id), -3);
    EXPECT_EQ(rd32(energy_drop_request), 1u);
    EXPECT_EQ(rd32(extra_time), 1u);
    EXPECT_EQ(rd32(paused), 0u);
    EXPECT_EQ(rd32(target_active), 1u);
    EXPECT_EQ(marker_rise(5), 1u);
    EXPECT_EQ(rd32(weapon_panel_top), 176u);  // the weapon panel stays closed
}

TEST_F(OptionsScreenTest, RestartAndLeave) {
    open_options();
    wr32(demo_mode, 1);
    // Button 2 asks for screen -2 and leaves two requests, one for a fresh landscape and one to
    // keep the inventory. It also ends the pause and a running demo.
    press(mxls_4150c5, 2);
    EXPECT_EQ((i32)rd32(screen_id), -2);
    EXPECT_EQ(rd32(paused), 0u);
    EXPECT_EQ(rd32(demo_mode), 0u);
    EXPECT_EQ(rd32(fresh_landscape_request), 1u);
    EXPECT_EQ(rd32(keep_inventory_request), 1u);
    EXPECT_EQ(rd32(fade_target), 0u);

    // The restart ended the pause and left the screen, so it has to be opened again for button 4.
    open_options();
    wr32(game_running, 1);
    // The replay values are made nonzero first; otherwise the zeros checked below would prove
    // nothing.
    for (u32 a : {replay_state, replay_recording, replay_index, replay_playing}) wr32(a, 3);
    press(mxls_4150c5, 4);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(panel_open), 0u);
    EXPECT_EQ(rd32(game_running), 0u);
    EXPECT_EQ(rd32(paused), 0u);
    EXPECT_EQ(rd32(zoom_state), 1u);
    for (u32 a : {replay_state, replay_recording, replay_index, replay_playing}) EXPECT_EQ(rd32(a), 0u);
}

TEST_F(OptionsScreenTest, MissionPlayIgnoresTheFirstTwoButtons) {
    wr32(mission_mode, 1);
    // An empty text leaves a button without width, and a press could not hit it. With text in
    // place the press lands, so it must be the mission play check that ignores it.
    put_string(empty_label, "NOT NOW");  // the two buttons get a width
    open_options();
    for (u32 b : {1u, 2u}) {
        press(mxls_4150c5, b);
        EXPECT_EQ(rd32(screen_id), 30u);
        EXPECT_EQ(rd32(panel_open), 1u);
        EXPECT_EQ(rd32(paused), 1u);
    }
    // The pointer is on the button here, so only the missing click keeps the game paused.
    press(mxls_4150c5, 3, 0);  // no left button: nothing
    EXPECT_EQ(rd32(paused), 1u);
    press(mxls_4150c5, 3);
    EXPECT_EQ((i32)rd32(screen_id), -3);
}
