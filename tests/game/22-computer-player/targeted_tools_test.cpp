// The computer player's plans for the three weapons that take a clicked
// target point (38, 22 and 43), and the two terrain tests of the relocation.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

class TargetedTools : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(5, 0);  // team 1
        set(team_count, 3);
        set(turns_played, 0);
        set(gravity, 40);
        place_unit(5, 100, 299);
        ground(0, 959, 300);
    }
    u32 plan(GuestFn fn, u32 eax = 0) {
        R.EAX = eax;
        call_keeping_all_but_eax(fn);
        return R.EAX;
    }
    void clear_plan() {
        for (u32 f : {chosen_weapon, click_target_x, click_target_y, click_delay, start_x, start_y, flight_steps})
            set(f, -7);
    }
    bool plan_untouched() {
        for (u32 f : {chosen_weapon, click_target_x, click_target_y, click_delay, start_x, start_y, flight_steps})
            if (get(f) != -7) return false;
        return true;
    }
};

TEST_F(TargetedTools, DelayAndStockGateEveryPlan) {
    place_unit(8, 600, 299);
    set(target_score + 4 * 8, 0x10000302);
    struct Tool {
        GuestFn fn;
        u32 delay, slot;
        u32 mode;
    };
    const Tool tools[] = {{mxls_428bee, weapon_delay_43, 1, 0}, {mxls_42865e, weapon_delay_38, 10, 0},
                          {mxls_4289af, weapon_delay_22, 11, 2}};
    struct Case {
        i32 delay, turns, count;
        u32 result;
    };
    const Case cases[] = {{4, 11, -1, 0}, {4, 12, -1, 1}, {0, 0, -1, 1}, {4, 12, 0, 0}, {4, 12, 5, 1}};
    for (const Tool& t : tools) {
        for (const Case& c : cases) {
            set(t.delay, c.delay);
            set(turns_played, c.turns);
            stock(1, t.slot, c.count);
            clear_plan();
            EXPECT_EQ(plan(t.fn, t.mode), c.result) << t.slot << " " << c.delay << " " << c.turns << " " << c.count;
            EXPECT_EQ(plan_untouched(), c.result == 0);
        }
        stock(1, t.slot, 0);
    }
}

TEST_F(TargetedTools, StrikeFallModelAndSide) {
    stock(1, 10, -1);
    place_unit(8, 600, 300);  // ty = 153600, tx = 307200
    set(target_score + 4 * 8, 0x10000202);
    ASSERT_EQ(plan(mxls_42865e), 1u);
    // h = 174080, sqrt(2 x 40 x h + 1) = 3731, n = 93, d = 23808 (46.5 px).
    EXPECT_EQ(get(chosen_weapon), 38);
    EXPECT_EQ(get(best_flight_time), 93);
    EXPECT_EQ(get(flight_steps), 93);
    EXPECT_EQ(get(start_x), 283392);
    EXPECT_EQ(get(start_y), -20480);
    EXPECT_EQ(get(launch_vel_x), 256);
    EXPECT_EQ(get(launch_vel_y), 1);
    EXPECT_EQ(get(accel_x), 0);
    EXPECT_EQ(get(accel_y), 40);
    EXPECT_EQ(get(click_delay), 50);
    EXPECT_EQ(get(click_target_x), 601);
    EXPECT_EQ(get(click_target_y), 300);

    // In the left half the strike comes from the right.
    place_unit(8, 300, 300);
    ASSERT_EQ(plan(mxls_42865e), 1u);
    EXPECT_EQ(get(start_x), 300 * 512 + 23808);
    EXPECT_EQ(get(launch_vel_x), -256);
    EXPECT_EQ(get(click_target_x), 298);  // 152832 / 512

    // No gravity: no fall to model, nothing planned.
    set(gravity, 0);
    clear_plan();
    EXPECT_EQ(plan(mxls_42865e), 0u);
    EXPECT_TRUE(plan_untouched());
}

TEST_F(TargetedTools, StrikeTargetNeedsVictimsSkyAndNoOwnTeamNear) {
    stock(1, 10, -1);
    place_unit(8, 600, 299);
    place_unit(12, 700, 299);
    set(target_score + 4 * 8, 0x100001FF);  // one victim: never
    set(target_score + 4 * 12, 0x0F000203);
    EXPECT_EQ(plan(mxls_42865e), 1u);
    EXPECT_EQ(get(click_target_y), 299);
    EXPECT_EQ(get(click_target_x), (700 * 512 - 23808 + 24576) / 512);  // n = 93 on row 299 too
    // Equal low halves: the lower index.
    set(target_score + 4 * 8, 0x01000203);
    plan(mxls_42865e);
    EXPECT_EQ(get(click_target_x), (600 * 512 - 23808 + 24576) / 512);
    // An own unit 128 pixels away does not block the target; 127 does.
    place_unit(12, 0, 0);
    place_unit(6, 600, 299 - 128);
    EXPECT_EQ(plan(mxls_42865e), 1u);
    place_unit(6, 600, 299 - 127);
    EXPECT_EQ(plan(mxls_42865e), 0u);
    // Land over the target: no sky.
    place_unit(6, 0, 0);
    set_px(600, 200, kSolid);
    EXPECT_EQ(plan(mxls_42865e), 0u);
}

TEST_F(TargetedTools, RelocationWhenCrowded) {
    stock(1, 11, -1);
    set(turns_played, 0);
    place_unit(5, 400, 200);
    // Mode 1, skill 0: crowded below 65536 / 2.
    place_unit(9, 528, 328);  // d2 = 32768
    clear_plan();
    EXPECT_EQ(plan(mxls_4289af, 1), 0u);
    EXPECT_TRUE(plan_untouched());
    place_unit(9, 581, 200);  // d2 = 32761
    EXPECT_EQ(plan(mxls_4289af, 1), 1u);
    // Ground top at 300: spots on row 268; the farthest from every unit,
    // the acting one included, is the leftmost column group.
    EXPECT_EQ(get(click_target_x), 62);
    EXPECT_EQ(get(click_target_y), 266);
    EXPECT_EQ(get(click_delay), 50);
    EXPECT_EQ(get(chosen_weapon), 22);

    // A surface mark on the spot row, a blocked diagonal and a near bomb
    // each reject a column group; a pixel beside the diagonal does not.
    for (u32 x = 64; x < 68; x++) set_px(x, 268, 129);
    plan(mxls_4289af, 1);
    EXPECT_EQ(get(click_target_x), 68 - 2);
    set_px(67, 267, kSolid);  // on the diagonal of column group 68
    plan(mxls_4289af, 1);
    EXPECT_EQ(get(click_target_x), 72 - 2);
    set_px(67, 267, kEmpty);
    set_px(68, 267, kSolid);
    plan(mxls_4289af, 1);
    EXPECT_EQ(get(click_target_x), 68 - 2);
    place_at(bomb(0), 100, 268);  // 64 pixels or nearer: groups 68 to 164, and the next best is the far right
    EXPECT_EQ(plan(mxls_4289af, 1), 1u);
    EXPECT_EQ(get(click_target_x), 892 - 2);
}

TEST_F(TargetedTools, RelocationSpotMustLieBeyondTheSkillsDistance) {
    stock(1, 11, -1);
    // Mode 2 goes on without crowding; the spot must lie farther than
    // 65536 / 2 from every unit.  Units spread so that no column group does.
    for (u32 i = 8; i < 12; i++) place_unit(i, 150 + 250 * (i32)(i - 8), 299);
    place_unit(5, 64, 268);
    EXPECT_EQ(plan(mxls_4289af, 2), 0u);
    place_unit(10, 0, 0);
    place_unit(11, 0, 0);
    EXPECT_EQ(plan(mxls_4289af, 2), 1u);
    EXPECT_EQ(get(click_target_x), 892 - 2);
    // The first solid row from row 48: a plateau at 48 gives row 16.
    ground(880, 895, 48);
    EXPECT_EQ(plan(mxls_4289af, 2), 1u);
    EXPECT_EQ(get(click_target_x), 892 - 2);
    EXPECT_EQ(get(click_target_y), 16 - 2);
}

TEST_F(TargetedTools, TargetOfWeaponFortyThree) {
    stock(1, 1, -1);
    place_unit(8, 600, 299);
    place_unit(13, 800, 299);
    set(target_score + 4 * 8, 0x10000102);
    set(target_score + 4 * 13, 0x10000102);
    EXPECT_EQ(plan(mxls_428bee), 1u);
    EXPECT_EQ(get(chosen_weapon), 43);
    EXPECT_EQ(get(click_target_x), 800);  // equal values: the higher index
    EXPECT_EQ(get(click_target_y), 299);
    EXPECT_EQ(get(click_delay), 50);
    set(target_score + 4 * 8, 0x10000103);
    plan(mxls_428bee);
    EXPECT_EQ(get(click_target_x), 600);
    // No sky above the target, or above the acting unit.
    set_px(600, 280, kSolid);
    plan(mxls_428bee);
    EXPECT_EQ(get(click_target_x), 800);
    set_px(100, 250, kSolid);
    clear_plan();
    EXPECT_EQ(plan(mxls_428bee), 0u);
    EXPECT_TRUE(plan_untouched());
}

TEST_F(TargetedTools, TerrainTests) {
    // The diagonal falling to the right from (x - 2, y - 2).
    struct Case {
        i32 dx, dy;
        u32 result;
    };
    for (Case c : {Case{-2, -2, 1}, Case{5, 5, 1}, Case{6, 6, 0}, Case{-3, -3, 0}, Case{0, 1, 0}, Case{1, 0, 0}}) {
        clear_columns(0, 959);
        set_px((u32)(200 + c.dx), (u32)(100 + c.dy), kSolid);
        R.EAX = 200;
        R.EDX = 100;
        call_keeping(mxls_4288df, true, true, false, true, true, true);
        EXPECT_EQ(R.EAX, c.result) << c.dx << " " << c.dy;
    }
    // A unit of the obstacle mask on the diagonal; off the map is clear.
    wr16(UnitOccupancyMask + (102 / 2) * 960 + 202, 1u << 3);
    R.EAX = 202;
    R.EDX = 102;
    call_guest(mxls_4288df);
    EXPECT_EQ(R.EAX, 1u);
    R.EAX = 0;
    R.EDX = 1;
    call_guest(mxls_4288df);
    EXPECT_EQ(R.EAX, 0u);

    constexpr u32 kBytes = 0x200000;
    for (auto [bytes, result] : {std::pair{0xC800817Fu, 1u}, std::pair{0x80000000u, 0u}, std::pair{0x00000080u, 0u}}) {
        wr32(kBytes, bytes);
        R.EAX = kBytes;
        call_keeping_all_but_eax(mxls_42896e);
        EXPECT_EQ(R.EAX, result) << std::hex << bytes;
    }
}
