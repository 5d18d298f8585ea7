// The projectile array's update and the ballistic step.
#include "projectiles_fixture.h"

namespace shells {
namespace {

class ShellUpdate : public ProjectilesTest {
protected:
    void SetUp() override {
        ProjectilesTest::SetUp();
        wr32(current_unit, 6);  // team 1
        place_unit(6, 700 * 512, 100 * 512);
        wr32(unit(6) + UnitRecord_facing, 1);
        wr32(unit(6) + UnitRecord_weapon_power, 40);
        wr32(shot_timer, (u32)-1);
        wr32(follow_mode, 1);
    }
    static void put(u32 i, u32 kind, i32 x, i32 y, i32 vx, i32 vy, i32 countdown = 32) {
        set_shell(i, ProjectileRecord_kind, (i32)kind);
        set_shell(i, ProjectileRecord_pos_x, x);
        set_shell(i, ProjectileRecord_pos_y, y);
        set_shell(i, ProjectileRecord_vel_x, vx);
        set_shell(i, ProjectileRecord_vel_y, vy);
        set_shell(i, ProjectileRecord_countdown, countdown);
    }
    void update() {
        R.EAX = 0;
        call_keeping_all_but_eax(mxls_41df80);
    }
};

TEST_F(ShellUpdate, EmptyArrayRunsOnlyTheVolleyDriverAndTheShotTimer) {
    for (i32 t : {5, 0, -1}) {
        wr32(shot_timer, (u32)t);
        update();
        EXPECT_EQ((i32)rd32(shot_timer), t > 0 ? t - 1 : t);
    }
    EXPECT_TRUE(StandIns::calls.empty());
    EXPECT_TRUE(StackStandIns::calls.empty());
    EXPECT_EQ(rd32(follow_mode), 1u);
}

TEST_F(ShellUpdate, BallisticStepAddsGravityAndWindAndTurnsTheImage) {
    struct Case {
        i32 vx, vy, gravity, wind, vx_after, vy_after;
        u32 index;
    };
    const Case cases[] = {
        {100, 0, 0, 0, 100, 0, 8},     {-100, 0, 0, 0, -100, 0, 0},   {0, -200, 0, 0, 0, -200, 4},
        {0, 200, 0, 0, 0, 200, 12},    {100, 150, 0, 0, 100, 150, 11}, {-100, -100, 0, 0, -100, -100, 2},
        {-100, 100, 0, 0, -100, 100, 14}, {1000, 0, 24, -7, 973, 24, 8},  // -70 / 16 = -4; -2048 / 75 = -27
        {1000, 0, 0, 100, 1423, 0, 8},  // 1000 / 16 = 62; 31744 / 75 = 423
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << " " << c.vy << " " << c.wind);
        put(3, 0, 100 * 512, 100 * 512, c.vx, c.vy);
        wr32(gravity, (u32)c.gravity);
        wr32(wind, (u32)c.wind);
        R.EAX = 3;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        call_guest(mxls_41db38);
        EXPECT_EQ(R.EAX, 27u);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(shell_field(3, ProjectileRecord_vel_x), c.vx_after);
        EXPECT_EQ(shell_field(3, ProjectileRecord_vel_y), c.vy_after);
        EXPECT_EQ((u32)shell_field(3, ProjectileRecord_sprite), kShellSheet + 16 * c.index);
    }
}

TEST_F(ShellUpdate, HighRecordsAreNotTracedAndStraightShotsThereAreFreed) {
    put(0, 1, 100 * 512, 17 * 512, 0, -512);  // y_px 15
    put(1, 39, 200 * 512, 17 * 512, 0, 0);    // y_px 16
    put(2, 0, 300 * 512, 16 * 512, 0, 0);     // a shell at 16 flies on
    put(3, 47, 400 * 512, 18 * 512, 0, 0);    // y_px 17: traced and offered to the trigger
    wr32(ai_active, 1);                       // a best-skill weapon-0 trigger counts each offer
    wr32(trigger_countdown, 100);
    update();
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
    EXPECT_EQ(shell_field(1, ProjectileRecord_pos_x), 0);
    EXPECT_EQ(shell_field(2, ProjectileRecord_pos_x), 300 * 512);
    EXPECT_EQ(shell_field(3, ProjectileRecord_pos_x), 400 * 512);
    EXPECT_EQ(rd32(trigger_countdown), 99u);
    EXPECT_TRUE(StackStandIns::calls.empty());
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(shell_field(0, ProjectileRecord_countdown), 31);
    EXPECT_EQ(shell_field(0, ProjectileRecord_prev_y), 17 * 512);
}

// The shots below move one row down a tick, so that the trace, which
// starts on the previous row and ends one row above the new one, runs along
// a single row.
TEST_F(ShellUpdate, StraightShotsTraceOnePixelAboveAndImpactWithTheLandscapeFlag) {
    solid(103, 101);  // on the shot's new row: missed
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 104 * 512);
    EXPECT_TRUE(StackStandIns::calls.empty());

    solid(103, 100);
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(StackStandIns::calls, (std::vector<ArgCall>{{kImpact, 103 * 512, 100 * 512, 2048, 512, 1}}));
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);

    // A unit in the way (its cell covers columns 102 and 103): a hit, but
    // no landscape.
    StackStandIns::calls.clear();
    wr8(LandscapeMap + 100 * 960 + 103, 128);
    wr16(UnitOccupancyMask + (100 / 2) * 960 + (103 / 2) * 2, 1u << 2);
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(StackStandIns::calls, (std::vector<ArgCall>{{kImpact, 102 * 512, 100 * 512, 2048, 512, 0}}));
}

TEST_F(ShellUpdate, TriggerHitOnTheMapsLastRowHasNoLandscapeFlag) {
    // The computer player's trigger reports the position itself; a hit
    // below the map's 400 rows reads nothing past the map.
    wr32(ai_active, 1);
    wr32(trigger_countdown, 0);
    ASSERT_NE(rd8(LandscapeMap + 400 * 960 + 300), 128);
    put(0, 1, 300 * 512, 401 * 512, 0, 0);  // y_px 400
    update();
    EXPECT_EQ(StackStandIns::calls, (std::vector<ArgCall>{{kImpact, 300 * 512, 400 * 512, 0, 0, 0}}));
    StackStandIns::calls.clear();
    wr32(trigger_countdown, 0);
    put(0, 1, 300 * 512, 400 * 512, 0, 0);  // y_px 399
    solid(300, 399);
    update();
    EXPECT_EQ(StackStandIns::calls, (std::vector<ArgCall>{{kImpact, 300 * 512, 399 * 512, 0, 0, 1}}));
}

TEST_F(ShellUpdate, ShellHitExplodesHalfATickBack) {
    solid(103, 100);
    wr32(chosen_target_set, 1);
    put(0, 0, 100 * 512, 100 * 512, 2048, 0);
    update();
    EXPECT_EQ(StackStandIns::calls,
              (std::vector<ArgCall>{{kExplosionStart, 101 * 512 - 8192, 100 * 512 - 12288, 45, 40, 0}}));
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
    EXPECT_EQ(rd32(chosen_target_set), 0u);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);  // the camera followed it
}

TEST_F(ShellUpdate, EndOfFlightAtTheSidesAndInTheWater) {
    struct Case {
        u32 kind;
        i32 x_px, y_px;
        bool ends, splash;
    };
    const Case cases[] = {
        {2, 960, 200, false, false}, {2, 0, 200, true, false},  {2, 961, 200, true, false},
        {2, 500, 383, true, true},   {1, 500, 384, true, false}, {34, 500, 390, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.x_px << "," << c.y_px);
        clear_samples();
        wr32(follow_mode, 1);
        wr32(steer_ticks, 1);
        // The y pixel of kinds other than 0 and 2 is one above the record's.
        const i32 y = (c.kind == 2 ? c.y_px : c.y_px + 1) * 512 + 10;
        put(0, c.kind, c.x_px * 512 + 10, y, 0, 0, 10);
        update();
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x) == 0, c.ends);
        EXPECT_EQ(rd32(follow_mode), c.ends ? 0u : 1u);
        if (c.splash)  // the current unit's splash (pan from its x, its bank)
            EXPECT_EQ(samples(), (std::vector<Played>{{14, pan_of_px(700), 128, 1}}));
        else
            EXPECT_TRUE(samples().empty());
    }
}

TEST_F(ShellUpdate, LostShellDrawsOnceForSampleFortyOneOrTheSplash) {
    for (bool zero : {true, false}) {
        SCOPED_TRACE(zero);
        u32 seed = 1;
        while ((RandomModel{seed, 0}.next(0, 4) == 0) != zero) seed++;
        wr32(RandomGenerator_seed, seed);
        clear_samples();
        put(0, 0, 500 * 512, 390 * 512, 0, 0);
        update();
        EXPECT_EQ(rd32(RandomGenerator_seed), (seed * 25173 + 13849) & 0xFFFF);
        if (zero)
            EXPECT_EQ(samples(), (std::vector<Played>{{41, pan_of_px(500), 128, 1}}));
        else
            EXPECT_EQ(samples(), (std::vector<Played>{{14, pan_of_px(700), 128, 1}}));
    }
}

TEST_F(ShellUpdate, PushProjectilePushesTheUnitItFinds) {
    place_unit(9, 300 * 512, 200 * 512);
    wr32(unit(6) + UnitRecord_facing, (u32)-1);
    StandIns::behaviour[kUnitBox] = [] {
        wr32(found_unit, 9);
        R.EAX = 2;
    };
    put(0, 34, 302 * 512, 199 * 512, -1536, 0, 20);
    update();
    const std::vector<StandInCall> box = calls_of(kUnitBox);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].eax, 299u * 512 + 1024);
    EXPECT_EQ(box[0].edx, 199u * 512 + 1024);
    EXPECT_EQ(box[0].ebx, 4096u);
    EXPECT_EQ(unit_field(9, UnitRecord_facing), -1);
    EXPECT_EQ(unit_field(9, UnitRecord_vel_x), -1331);
    EXPECT_EQ(unit_field(9, UnitRecord_vel_y), -768);
    EXPECT_EQ(unit_field(9, UnitRecord_pos_y), 200 * 512 - 512);
    EXPECT_EQ(unit_field(9, UnitRecord_moving), 1);
    EXPECT_EQ(unit_field(9, UnitRecord_pending_damage), 40);  // the weapon's power booked
    EXPECT_EQ(samples(), (std::vector<Played>{{11, pan_of_px(300), 255, 2}}));
    // The bombs' knock-back reads the freed record; then the hit animation.
    const std::vector<StandInCall> blast = calls_of(kBombBlast);
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ((i32)blast[0].eax, -1024);
    EXPECT_EQ(blast[0].ebx, 16u);
    EXPECT_EQ(rd32(effect_x), 299u * 512 + 2048);
    EXPECT_EQ(rd32(effect_y), 198u * 512 + 512);
    EXPECT_EQ(rd32(effect_counter), 1u);
    EXPECT_EQ(rd32(effect_sheet), SpriteSheet + 432 * 320 + 208);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
}

TEST_F(ShellUpdate, PushProjectileEndsByItsCountdownOrABombItMoved) {
    put(0, 34, 302 * 512, 199 * 512, 1536, 0, 1);  // the countdown reaches 0
    update();
    EXPECT_EQ(rd32(effect_counter), 1u);
    EXPECT_EQ(rd32(effect_sheet), SpriteSheet + 441 * 320 + 208);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);

    wr32(effect_counter, 0);
    wr32(follow_mode, 1);
    StandIns::behaviour[kBombBlast] = [] { wr32(blast_hit_bomb, 1); };
    put(0, 34, 302 * 512, 199 * 512, 1536, 0, 20);
    update();
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);  // silently
    EXPECT_EQ(rd32(effect_counter), 0u);
    EXPECT_EQ(rd32(follow_mode), 1u);
}

TEST_F(ShellUpdate, LineShotIsReleasedBeyondItsRangeAndAnchorsWhereItLands) {
    place_unit(6, 100 * 512, 200 * 512);
    wr32(turn_input, 0);
    wr32(line_end_x, 5);
    wr32(action_taken, 1);
    struct Case {
        i32 dx_px;
        bool released;
    };
    for (Case c : {Case{150, false}, Case{151, true}}) {
        SCOPED_TRACE(c.dx_px);
        put(0, 56, (100 + c.dx_px) * 512, 200 * 512, 0, 0);
        update();
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x) == 0, c.released);
        EXPECT_EQ(rd32(refire_delay), c.released ? 25u : 0u);
        EXPECT_EQ(rd32(anchor_x), c.released ? 0u : (u32)(100 + c.dx_px) * 512);
    }
    EXPECT_EQ(rd32(swing_line_state), 1u);
    EXPECT_EQ(rd32(turn_input), 1u);
    EXPECT_EQ(rd32(line_end_x), 0u);
    EXPECT_EQ(rd32(action_taken), 0u);
    EXPECT_EQ(unit_field(6, UnitRecord_weapon), 56);  // selected again
    EXPECT_TRUE(StackStandIns::calls.empty());

    // Landing: the line hangs at the hit pixel; the sparks fly from the
    // position before the step.
    solid(150, 200);
    put(0, 56, 148 * 512, 200 * 512, 2048, 512);
    update();
    EXPECT_EQ(rd32(anchor_x), 150u * 512);
    EXPECT_EQ(rd32(anchor_y), 200u * 512);
    EXPECT_EQ(calls_of(kAttachLine).size(), 1u);
    EXPECT_EQ(rd32(SparkGroupFlags), 1u);
    EXPECT_EQ(rd32(SparkParticle + SparkParticle_pos_x), 148u * 512);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
}

TEST_F(ShellUpdate, VolleyShotsImpactOnlyWhileTheVolleyRuns) {
    wr32(unit(6) + UnitRecord_weapon, 39);
    solid(103, 100);
    put(0, 39, 100 * 512, 100 * 512, 2048, 512);
    wr32(volley_count, 0);
    update();
    EXPECT_TRUE(StackStandIns::calls.empty());
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);

    wr32(volley_count, 50);  // 49 after the driver: no shot this tick
    put(0, 39, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(StackStandIns::calls, (std::vector<ArgCall>{{kSmallImpact, 102 * 512, 100 * 512, 2048, 512, 1}}));
    EXPECT_EQ(rd32(shell39_mark), 103u);
    EXPECT_EQ(rd32(volley_hit_y), 100u);
    // The first hit point stays.
    wr8(LandscapeMap + 100 * 960 + 103, 128);
    solid(105, 100);
    wr32(volley_count, 50);
    put(0, 39, 102 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(StackStandIns::calls.size(), 2u);
    EXPECT_EQ(rd32(shell39_mark), 103u);
}

}  // namespace
}  // namespace shells
