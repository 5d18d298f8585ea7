// Landscape column scans, the standing-position scan with its path display,
// and the move step.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

using ColumnScans = AiTest;

TEST_F(ColumnScans, SkyTestAndHeadroomCount) {
    struct Case {
        const char* what;
        i32 x, row;
        u32 sky, headroom;
    };
    // A block at column 120, rows 40-49; otherwise empty.
    for (u32 y = 40; y < 50; y++) set_px(120, y, kSolid);
    const Case cases[] = {
        {"open column", 200, 300, 1, 300},
        {"left edge 7", 7, 300, 0, 0},
        {"left edge 8", 8, 300, 1, 300},
        {"right edge 955", 955, 300, 1, 300},
        {"right edge 956", 956, 300, 0, 0},
        {"row 0", 200, 0, 1, 0},
        {"negative row", 200, -1, 0, 0},
        {"block 8 columns left of the strip's 16", 128, 300, 0, 300},
        {"block inside the 8-column strip", 123, 300, 0, 251},
        {"start row inside the block", 120, 45, 0, 0},
    };
    for (const Case& c : cases) {
        R.EAX = (u32)c.x;
        R.EDX = (u32)c.row;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_425ce5);
        EXPECT_EQ(R.EAX, c.sky) << c.what;
        EXPECT_EQ(R.EDX, c.sky) << c.what;
        R.EAX = (u32)c.x;
        R.EDX = (u32)c.row;
        call_guest(mxls_425d42);
        EXPECT_EQ(R.EAX, c.headroom) << c.what;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    }
    // A unit in the strip changes nothing.
    wr16(UnitOccupancyMask + 150 * 960 + 200, 0xFFFF);
    R.EAX = 200;
    R.EDX = 300;
    call_guest(mxls_425d42);
    EXPECT_EQ(R.EAX, 300u);
}

class StandingPosition : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(0, 0);
        ground(0, 959, 300);
        place_unit(0, 100, 299);
        set(turn_length_ticks, 1500);
        set(gravity, 40);
    }
    void plan() {
        R.EAX = (u32)-1;
        call_keeping_all_but_eax(mxls_427d29);
        R.EAX = 1;
        call_keeping_all_but_eax(mxls_427d29);
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
    }
    static constexpr i32 kBonus = 0x11000000;  // open sky and high headroom
};

TEST_F(StandingPosition, ChoosesTheSafestPlaceFirstFound) {
    // A bomb 49 rows above the start: the right scan first gets clear of
    // it (danger 6889, the water line) at column 167.
    place_at(bomb(0), 100, 250);
    plan();
    EXPECT_EQ(get(plan_x), 167);
    EXPECT_EQ(get(plan_dir), 1);
    EXPECT_EQ(get(plan_row), 299);
    EXPECT_EQ(get(plan_score), 6889 + kBonus);
    EXPECT_EQ(get(scan_start_x), 100 * 512);
    EXPECT_EQ(get(move_last_x), 100);
    EXPECT_EQ(get(move_countdown), 8);
}

TEST_F(StandingPosition, NothingScoringKeepsTheUnitsColumn) {
    place_unit(0, 1000, 299);  // off the map: the scans end at once
    set(plan_x, 5);
    plan();
    EXPECT_EQ(get(plan_x), 1000);
    EXPECT_EQ(get(plan_score), 0);
}

TEST_F(StandingPosition, DropsOfMoreThanThirtyTwoRowsEndTheScan) {
    // Right of column 140 the ground lies lower and has the open sky; the
    // left is roofed over.  A fall of 32 rows goes on, 33 ends the scan.
    struct Case {
        u32 fall;
        i32 side;  // 1: the plan lies right of the drop
    };
    const Case cases[] = {{32, 1}, {33, 0}};
    for (const Case& c : cases) {
        clear_columns(0, 959);
        ground(0, 139, 300);
        ground(140, 959, 299 + c.fall);
        for (u32 x = 0; x < 140; x++) set_px(x, 10, kSolid);  // a roof
        plan();
        EXPECT_EQ(get(plan_x) >= 140, c.side == 1) << c.fall << " " << get(plan_x);
    }
}

TEST_F(StandingPosition, LandscapeObjectNearAPlaceResetsTheScore) {
    // Every place scores the same (the water line): the first one stays
    // chosen against equal scores, but each place within a squared distance
    // of 63 of an object (columns 293 to 307) is scored from 0 and replaces
    // the one before.
    place_at(object(0), 300, 299);
    plan();
    EXPECT_EQ(get(plan_x), 300 + 7);
    EXPECT_EQ(get(plan_score), 6889 + kBonus);
}

TEST_F(StandingPosition, DisplayModeDrawsTheJumpInsideTheView) {
    clear_columns(0, 959);
    ground(0, 139, 100);
    ground(140, 959, 90);  // a step 10 rows up: the scan jumps it
    place_unit(0, 100, 99);
    set(plan_x, 130);
    set(scan_display, 0);
    R.EAX = 1;
    call_guest(mxls_427d29);  // a right scan stores its start point
    set(plan_x, 130);
    set(plan_score, 77);
    place_unit(0, 500, 200);  // the display replays from the stored start
    guest_fill(BackBuffer, 0, 320 * 200);
    call_keeping_all_but_eax(mxls_4283c2);
    EXPECT_EQ(get(scan_display), 0);
    EXPECT_EQ(get(plan_score), 77);
    EXPECT_EQ(get(plan_x), 130);
    auto px = [](u32 x, u32 y) { return rd8(BackBuffer + y * 320 + x); };
    EXPECT_EQ(px(110, 99), 255);  // walking right, short of plan_x (drawn over the left scan's 254)
    EXPECT_EQ(px(120, 97), 255);  // the first airborne pass: 2 rows up
    bool above = false;
    for (u32 x = 120; x < 200; x++)
        for (u32 y = 0; y < 89; y++) above = above || px(x, y) == 254;
    EXPECT_TRUE(above);  // the jump rose above both levels beyond plan_x
    EXPECT_EQ(px(200, 89), 254);  // walking on the upper level
    EXPECT_EQ(px(60, 99), 254);   // the left scan, at or beyond plan_x leftward
    for (u32 y = 168; y < 200; y++)
        for (u32 x = 0; x < 320; x++) ASSERT_EQ(px(x, y), 0) << x << "," << y;

    // The view moved 150 columns right and 80 rows up: only the top of the
    // jump right of column 150 falls inside the view.
    guest_fill(BackBuffer, 0, 320 * 200);
    set(view_x, 4 * 150);
    set(view_y, 4 * -80);
    call_guest(mxls_4283c2);
    u32 drawn = 0;
    for (u32 y = 0; y < 200; y++)
        for (u32 x = 0; x < 320; x++) {
            if (px(x, y) == 0) continue;
            drawn++;
            EXPECT_LT(y, 168u) << x;
            EXPECT_LT(x, 20u) << y;  // nothing wrapped in from the left of the view
        }
    EXPECT_GT(drawn, 0u);
}

class MoveStep : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(0, 0);
        ground(0, 959, 300);
        place_unit(0, 200, 299);
        set(move_countdown, 8);
        set(settle_countdown, 8);
        set(move_last_x, 200);
        set(plan_dir, 1);
    }
    u32 step() {
        release_keys();
        call_keeping_all_but_eax(mxls_4283eb);
        return R.EAX;
    }
};

TEST_F(MoveStep, TargetAtTheUnitEndsAtOnceThenNineTicksAtRest) {
    set(plan_x, 200);
    EXPECT_EQ(step(), 0u);
    EXPECT_TRUE(keys_down().empty());
    for (int i = 1; i <= 8; i++) EXPECT_EQ(step(), 0u);
    EXPECT_EQ(step(), 1u);
}

TEST_F(MoveStep, WalksAndJumpsOnlyWhileFarFromTheTarget) {
    ground(240, 959, 290);  // 10 rows up 40 px ahead
    set(plan_x, 300);
    place_unit(0, 220, 299);  // probe from 236 reaches 240
    set(move_last_x, 219);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(keys_down(), (std::vector<u32>{kEnter, kRight}));
    set(plan_x, 252);  // 32 px away: no jump
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kRight});
    // A running jump that carries the unit away from the target ends the
    // walking phase without a key.
    set(unit(0) + UnitRecord_aux_3c, 146);
    set(unit(0) + UnitRecord_vel_x, -100);
    EXPECT_EQ(step(), 0u);
    EXPECT_TRUE(keys_down().empty());
    EXPECT_EQ(get(move_countdown), 0);
}

TEST_F(MoveStep, NoProgressCountsDownOnlyOnBlockedGround) {
    set(plan_x, 100);
    set(plan_dir, -1);
    for (int i = 1; i <= 3; i++) step();
    EXPECT_EQ(get(move_countdown), 5);
    place_unit(0, 200, 250);  // in the air: no count
    step();
    EXPECT_EQ(get(move_countdown), 5);
    EXPECT_EQ(keys_down(), std::vector<u32>{kLeft});
    place_unit(0, 199, 299);
    step();
    EXPECT_EQ(get(move_countdown), 8);
}
