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
        log_cuts();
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
    // No detonation: no explosion, no impact cut, no sparks.
    static void expect_no_effect() {
        EXPECT_TRUE(explosions().empty());
        EXPECT_TRUE(cuts().empty());
        EXPECT_TRUE(sparks().empty());
    }
};

TEST_F(ShellUpdate, EmptyArrayRunsOnlyTheVolleyDriverAndTheShotTimer) {
    wr32(blast_hit_bomb, 7);  // the bomb blast would clear it
    wr32(swing_line_state, 7);  // the line attach would set 2
    for (i32 t : {5, 0, -1}) {
        wr32(shot_timer, (u32)t);
        update();
        EXPECT_EQ((i32)rd32(shot_timer), t > 0 ? t - 1 : t);
    }
    expect_no_effect();
    EXPECT_EQ(rd32(blast_hit_bomb), 7u);
    EXPECT_EQ(rd32(swing_line_state), 7u);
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
    expect_no_effect();
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(shell_field(0, ProjectileRecord_countdown), 31);
    EXPECT_EQ(shell_field(0, ProjectileRecord_prev_y), 17 * 512);
}

// The shots below move one row down a tick, so that the trace, which
// starts on the previous row and ends one row above the new one, runs along
// a single row.  The large impact at (x, y) cuts its 21 x 21 mask from 10 px
// above and left of it, and sprays group 0 from 6 px right and 2 px below it
// only when the hit pixel is landscape.
TEST_F(ShellUpdate, StraightShotsTraceOnePixelAboveAndImpactWithTheLandscapeFlag) {
    solid(103, 101);  // on the shot's new row: missed
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 104 * 512);
    expect_no_effect();

    solid(103, 100);
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(cuts(), (std::vector<Cut>{{kLargeMask, 93, 90, 21, 21, 320, 960}}));
    EXPECT_EQ(sparks(), (std::vector<Sparks>{{0, 103 * 512 + 3072, 100 * 512 + 1024}}));
    EXPECT_TRUE(explosions().empty());
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFF);

    // A unit in the way (its cell covers columns 102 and 103): a hit, but
    // no landscape.
    log_cuts();
    clear_sparks();
    wr8(LandscapeMap + 100 * 960 + 103, 128);
    wr16(UnitOccupancyMask + (100 / 2) * 960 + (103 / 2) * 2, 1u << 2);
    put(0, 1, 100 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(cuts(), (std::vector<Cut>{{kLargeMask, 92, 90, 21, 21, 320, 960}}));
    EXPECT_TRUE(sparks().empty());
}

TEST_F(ShellUpdate, TriggerHitOnTheMapsLastRowHasNoLandscapeFlag) {
    // The computer player's trigger reports the position itself; a hit
    // below the map's 400 rows reads nothing past the map.
    wr32(ai_active, 1);
    wr32(trigger_countdown, 0);
    ASSERT_NE(rd8(LandscapeMap + 400 * 960 + 300), 128);
    put(0, 1, 300 * 512, 401 * 512, 0, 0);  // y_px 400
    update();
    EXPECT_EQ(cuts(), (std::vector<Cut>{{kLargeMask, 290, 390, 21, 10, 320, 960}}));  // clipped to the map
    EXPECT_TRUE(sparks().empty());
    log_cuts();
    wr32(trigger_countdown, 0);
    put(0, 1, 300 * 512, 400 * 512, 0, 0);  // y_px 399
    solid(300, 399);
    update();
    EXPECT_EQ(cuts(), (std::vector<Cut>{{kLargeMask, 290, 389, 21, 11, 320, 960}}));
    EXPECT_EQ(sparks(), (std::vector<Sparks>{{0, 300 * 512 + 3072, 399 * 512 + 1024}}));
}

TEST_F(ShellUpdate, ShellHitExplodesHalfATickBack) {
    solid(103, 100);
    wr32(chosen_target_set, 1);
    put(0, 0, 100 * 512, 100 * 512, 2048, 0);
    update();
    EXPECT_EQ(explosions(),
              (std::vector<ArgCall>{{101 * 512 - 8192, 100 * 512 - 12288, 45, 40, 0}}));
    EXPECT_TRUE(cuts().empty());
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
    // The bombs' knock-back reads the freed record: its blast of size 16
    // has its corner at (-1024, y - 1024) and its centre 8 px right of and
    // below that, so a bomb near the shell stays and one 15 px right of
    // that centre is thrown, one 16 px right is not.
    const u32 centre_x = 6 * 512, centre_y = 205 * 512;
    const std::pair<u32, u32> bombs[] = {{centre_x + 15 * 512, centre_y}, {centre_x + 16 * 512, centre_y},
                                         {300 * 512, 200 * 512}};
    for (u32 b = 0; b < 3; b++) {
        wr32(ProximityBombRecord + ProximityBombRecord_size * b + ProximityBombRecord_pos_x, bombs[b].first);
        wr32(ProximityBombRecord + ProximityBombRecord_size * b + ProximityBombRecord_pos_y, bombs[b].second);
    }
    put(0, 34, 302 * 512, 199 * 512, -1536, 0, 20);
    update();
    EXPECT_EQ(rd32(found_unit), 9u);
    EXPECT_EQ(unit_field(9, UnitRecord_facing), -1);
    EXPECT_EQ(unit_field(9, UnitRecord_vel_x), -1331);
    EXPECT_EQ(unit_field(9, UnitRecord_vel_y), -768);
    EXPECT_EQ(unit_field(9, UnitRecord_pos_y), 200 * 512 - 512);
    EXPECT_EQ(unit_field(9, UnitRecord_moving), 1);
    EXPECT_EQ(unit_field(9, UnitRecord_pending_damage), 40);  // the weapon's power booked
    EXPECT_EQ(samples(), (std::vector<Played>{{11, pan_of_px(300), 255, 2}}));
    const auto bomb_y = [](u32 b) {
        return rd32(ProximityBombRecord + ProximityBombRecord_size * b + ProximityBombRecord_pos_y);
    };
    EXPECT_EQ(bomb_y(0), centre_y - 512);  // thrown: lifted a pixel
    EXPECT_GT((i32)rd32(ProximityBombRecord + ProximityBombRecord_vel_x), 0);
    EXPECT_EQ(bomb_y(1), centre_y);
    EXPECT_EQ(bomb_y(2), 200u * 512);
    EXPECT_EQ(rd32(blast_hit_bomb), 1u);
    // Then the hit animation.
    EXPECT_EQ(rd32(effect_x), 299u * 512 + 2048);
    EXPECT_EQ(rd32(effect_y), 198u * 512 + 512);
    EXPECT_EQ(rd32(effect_counter), 1u);
    EXPECT_EQ(rd32(effect_sheet), SpriteSheet + 432 * 320 + 208);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);
}

TEST_F(ShellUpdate, PushProjectileSearchesItsBoxForUnitsAtRestOtherThanTheCurrentOne) {
    // The shell steps to (299, 199) px; the box is centred 2 px right and
    // down of it, 4096 wide and high: a unit at rest is found from 6143
    // left to 6143 right of the centre and from 2559 above to 6655 below.
    const i32 cx = 299 * 512 + 1024, cy = 199 * 512 + 1024;
    struct Case {
        u32 u;
        i32 dx, dy;
        u32 moving, state;
        bool found;
    };
    const Case cases[] = {
        {9, 6143, 0, 0, 0, true},  {9, 6144, 0, 0, 0, false},  {9, -6143, 0, 0, 0, true},
        {9, -6144, 0, 0, 0, false}, {9, 0, 6655, 0, 0, true},   {9, 0, 6656, 0, 0, false},
        {9, 0, -2559, 0, 0, true}, {9, 0, -2560, 0, 0, false}, {9, 0, 0, 1, 0, false},
        {9, 0, 0, 0, 5, false},    {6, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ": " << c.dx << "," << c.dy << " " << c.moving << " " << c.state);
        place_unit(6, 700 * 512, 100 * 512);
        wr32(unit(9) + UnitRecord_pos_x, 0);
        place_unit(c.u, cx + c.dx, cy + c.dy);
        wr32(unit(c.u) + UnitRecord_vel_x, 0);
        wr32(unit(c.u) + UnitRecord_moving, c.moving);
        wr32(unit(c.u) + UnitRecord_state, c.state);
        wr32(effect_counter, 0);
        put(0, 34, 302 * 512, 199 * 512, -1536, 0, 20);
        update();
        EXPECT_EQ(unit_field(c.u, UnitRecord_vel_x) == 1331, c.found);  // pushed the way unit 6 faces
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x) == 0, c.found);
        EXPECT_EQ(rd32(effect_counter), c.found ? 1u : 0u);
    }
}

TEST_F(ShellUpdate, PushProjectileEndsByItsCountdownOrABombItMoved) {
    put(0, 34, 302 * 512, 199 * 512, 1536, 0, 1);  // the countdown reaches 0
    update();
    EXPECT_EQ(rd32(effect_counter), 1u);
    EXPECT_EQ(rd32(effect_sheet), SpriteSheet + 441 * 320 + 208);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);

    // A bomb at the centre of the knock-back around the record at (305,
    // 199) px: 8 px right of and below its corner 2 px up and left.
    wr32(effect_counter, 0);
    wr32(follow_mode, 1);
    wr32(ProximityBombRecord + ProximityBombRecord_pos_x, 311 * 512);
    wr32(ProximityBombRecord + ProximityBombRecord_pos_y, 205 * 512);
    put(0, 34, 302 * 512, 199 * 512, 1536, 0, 20);
    update();
    EXPECT_EQ(rd32(ProximityBombRecord + ProximityBombRecord_pos_y), 204u * 512);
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
    expect_no_effect();

    // Landing: the line hangs at the hit pixel, 250 px from the line end
    // the release left at (0, 0); the sparks fly from the position before
    // the step.
    solid(150, 200);
    put(0, 56, 148 * 512, 200 * 512, 2048, 512);
    update();
    EXPECT_EQ(rd32(anchor_x), 150u * 512);
    EXPECT_EQ(rd32(anchor_y), 200u * 512);
    EXPECT_EQ(rd32(swing_line_state), 2u);  // swinging
    EXPECT_EQ(rd32(attach_x), 150u * 512);
    EXPECT_EQ(rd32(attach_y), 200u * 512);
    EXPECT_EQ(rd32(line_length), 250u * 512);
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
    expect_no_effect();
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 0);

    wr32(volley_count, 50);  // 49 after the driver: no shot this tick
    put(0, 39, 100 * 512, 100 * 512, 2048, 512);
    update();
    // The small impact cuts its 9 x 9 mask from 4 px above and left of the
    // pixel before the hit and sprays half of the first free group from 2 px
    // below it.
    EXPECT_EQ(cuts(), (std::vector<Cut>{{kSmallMask, 98, 96, 9, 9, 320, 960}}));
    EXPECT_EQ(sparks(), (std::vector<Sparks>{{0, 102 * 512, 100 * 512 + 1024}}));
    EXPECT_EQ(rd32(shell39_mark), 103u);
    EXPECT_EQ(rd32(volley_hit_y), 100u);
    // The first hit point stays.
    wr8(LandscapeMap + 100 * 960 + 103, 128);
    solid(105, 100);
    wr32(volley_count, 50);
    put(0, 39, 102 * 512, 100 * 512, 2048, 512);
    update();
    EXPECT_EQ(cuts().size(), 2u);
    EXPECT_EQ(sparks(),
              (std::vector<Sparks>{{0, 102 * 512, 100 * 512 + 1024}, {1, 104 * 512, 100 * 512 + 1024}}));
    EXPECT_EQ(rd32(shell39_mark), 103u);
}

}  // namespace
}  // namespace shells
