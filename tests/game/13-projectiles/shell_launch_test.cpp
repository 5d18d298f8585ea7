// Launches into the projectile array and the volley, and the array's draw
// and spark burst.
#include <cmath>

#include "projectiles_fixture.h"

namespace shells {
namespace {

// Calls the game's launch, volley, draw and spark burst routines and compares what they leave in
// records, timers, draw list and registers with values worked out here. ShellLaunch sets up unit 6
// and the aim, Volley inherits that setup, and ShellDraw starts from the plain fixture. A
// projectile record is free while its pos_x is 0, so tests zero that field to allow a launch and
// set it to make the record busy. Positions count 512 to the pixel. Random results are predicted
// by copying the generator's state before the call and drawing from the copy in the same order.
class ShellLaunch : public ProjectilesTest {
protected:
    static constexpr i32 kUnitX = 200 * 512, kUnitY = 300 * 512;
    void SetUp() override {
        ProjectilesTest::SetUp();
        wr32(current_unit, 6);  // team 1
        wr32(unit(6) + UnitRecord_draw_x, kUnitX);
        wr32(unit(6) + UnitRecord_draw_y, kUnitY);
        wr32(unit(6) + UnitRecord_facing, 1);
        wr32(shot_strength, 16);
        wr32(aim_dx, 30);
        wr32(aim_y, 20);
        wr32(shot_timer, (u32)-1);
        // One full turn in 256 steps, scaled by 65536, so the entry 64 places further on is the
        // cosine. The expected speeds below are read from this same table.
        for (u32 i = 0; i < 256; i++)
            wr32(SineTable256 + 4 * i, (u32)(i32)std::lround(std::sin(i * 2 * M_PI / 256) * 65536));
    }
    void launch(u32 kind) {
        R.EAX = kind;
        call_keeping_all_but_eax(mxls_41d136);
    }
    // The start point for aim (30, 20) facing right: 3 px in front, then
    // 0.2 px per pixel of aim.
    static constexpr i32 kStartX = kUnitX + 1536 + 3072, kStartY = kUnitY - 2560 - 2048;
};

// The velocity, sprite, shot_timer and steer_ticks are preset to marker values, so a field the
// kind must not touch shows up as 777, 888, AAAAh, -1 or 99. Kind 1, for example, sets its speed
// but keeps the old sprite.
TEST_F(ShellLaunch, KindsTakeTheirSpeedStartAndTimers) {
    struct Case {
        u32 kind;
        i32 x, y, vx, vy;
        u32 sprite;
        i32 countdown, shot_timer;
    };
    // The pull-back is a truncated share of the velocity: for kind 0, 40 x 2/3 gives 26 and 27 x
    // 2/3 gives 18; for kind 2, the halves are 20 and 13. The y offset is positive because the
    // shell flies upwards.
    const Case cases[] = {
        {1, kStartX, kStartY + 512, 12000, -8000, 0xAAAA, 32, 24},
        {0, kStartX - 26, kStartY + 18, 40, -27, kShellSheet, 32, 75},  // pulled back by 2/3
        {2, kStartX - 20, kStartY - 1024 + 13, 40, -27, kShellSheet, 32, 75},  // by 1/2, 2 px higher
        {5, kStartX, kStartY, 777, 888, 0xAAAA, 32, -1},  // no such kind: the rest kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        clear_samples();
        // Without this the record left by the previous case would still be in use and the launch
        // would be refused.
        set_shell(0, ProjectileRecord_pos_x, 0);
        set_shell(0, ProjectileRecord_vel_x, 777);
        set_shell(0, ProjectileRecord_vel_y, 888);
        set_shell(0, ProjectileRecord_sprite, 0xAAAA);
        wr32(shot_timer, (u32)-1);
        wr32(steer_ticks, 99);
        launch(c.kind);
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), c.x);
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_y), c.y);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_x), c.vx);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_y), c.vy);
        EXPECT_EQ((u32)shell_field(0, ProjectileRecord_sprite), c.sprite);
        EXPECT_EQ((u32)shell_field(0, ProjectileRecord_kind), c.kind);
        EXPECT_EQ(shell_field(0, ProjectileRecord_countdown), c.countdown);
        EXPECT_EQ((i32)rd32(shot_timer), c.shot_timer);
        EXPECT_EQ(rd32(steer_ticks), c.kind == 2 ? 1u : 99u);
        if (c.kind == 1)
            EXPECT_EQ(samples(), (std::vector<Played>{{13, pan_of_px(c.x / 512), 255, 1}}));
        else
            EXPECT_TRUE(samples().empty());
    }
}

// Facing 0 shares the speed and sprite of facing 1 but not its start: it begins 7 px left of the
// unit, where facing 1 begins 1 px right and facing -1 begins 3 px left.
TEST_F(ShellLaunch, PushProjectileStartsBesideTheUnitByItsFacing) {
    struct Case {
        i32 facing, x, vx;
        u32 sprite;
    };
    for (Case c : {Case{-1, kUnitX - 1536, -1536, SpriteSheet + 432 * 320 + 192},
                   Case{1, kUnitX + 512, 1536, SpriteSheet + 441 * 320 + 192},
                   Case{0, kUnitX - 3584, 1536, SpriteSheet + 441 * 320 + 192}}) {
        SCOPED_TRACE(c.facing);
        set_shell(0, ProjectileRecord_pos_x, 0);
        wr32(unit(6) + UnitRecord_facing, (u32)c.facing);
        launch(34);
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), c.x);
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_y), kUnitY - 1536);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_x), c.vx);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_y), 0);
        EXPECT_EQ((u32)shell_field(0, ProjectileRecord_sprite), c.sprite);
        EXPECT_EQ(shell_field(0, ProjectileRecord_countdown), 20);
    }
}

// The launch replaces the aim offsets with a vector of length 30 along the angle and takes the
// speed from them. At 45 degrees 46341 x 30 / 65536 truncates to 21, so the speed is 150 x 21 =
// 3150 on both axes. Facing 0 counts as left here, unlike for kind 34.
TEST_F(ShellLaunch, LineShotAimsByTheAngleWithTheFacing) {
    wr32(aim_angle, 0x120);  // low byte 32: 45 degrees up
    wr32(swing_moved, 1);
    const i32 s = (i32)rd32(SineTable256 + 4 * 32), co = (i32)rd32(SineTable256 + 4 * 96);
    struct Case {
        i32 facing, sign;
    };
    for (Case c : {Case{1, 1}, Case{0, -1}, Case{-1, -1}}) {
        SCOPED_TRACE(c.facing);
        clear_samples();
        set_shell(0, ProjectileRecord_pos_x, 0);
        // The launch overwrites both offsets, so they are restored for each facing; otherwise the
        // start point would be computed from the 21 of the case before.
        wr32(aim_dx, 30);
        wr32(aim_y, 20);
        wr32(unit(6) + UnitRecord_facing, (u32)c.facing);
        launch(56);
        const i32 dy = s * 30 / 65536, dx = co * 30 / 65536 * c.sign;
        EXPECT_EQ((i32)rd32(aim_y), dy);
        EXPECT_EQ((i32)rd32(aim_dx), dx);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_x), 150 * dx);
        EXPECT_EQ(shell_field(0, ProjectileRecord_vel_y), -150 * dy);
        // The start used the offsets from before.
        const i32 x = kUnitX + (c.facing > 0 ? 1536 : -2560) + 3072;
        EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), x);
        EXPECT_EQ((u32)shell_field(0, ProjectileRecord_sprite), kPlainImage);
        EXPECT_EQ(rd32(swing_moved), 0u);
        EXPECT_EQ(samples(), (std::vector<Played>{{13, pan_of_px(x / 512), 32, 1}}));
    }
}

// Any nonzero pos_x, even 5, which is less than a pixel, marks the record as busy. A refused
// launch must leave the record's 36 bytes, the shot timer and the sample player untouched.
TEST_F(ShellLaunch, BusyRecordZeroAndTheComputerPlayersHooks) {
    set_shell(0, ProjectileRecord_pos_x, 5);
    const std::vector<u8> before = get_bytes(ProjectileRecord, 36);
    for (u32 kind : {0u, 1u, 2u, 34u, 56u}) launch(kind);
    EXPECT_EQ(get_bytes(ProjectileRecord, 36), before);
    EXPECT_EQ((i32)rd32(shot_timer), -1);
    EXPECT_TRUE(samples().empty());

    // On a computer turn the plan gives start and velocity: kind 1 after its
    // own speed rule, kind 0 in its place, stepped clear of the start with
    // the trigger countdown at the planned steps.
    wr32(ai_active, 1);
    wr32(start_x, 300 * 512);
    wr32(start_y, 100 * 512);
    wr32(launch_vel_x, 999);
    wr32(launch_vel_y, -400);
    // With no acceleration the planned flight is a straight line, so the two steps checked for
    // kind 0 are exactly twice the launch velocity: 2000 right and 800 up.
    wr32(accel_x, 0);
    wr32(accel_y, 0);
    wr32(flight_steps, 77);
    set_shell(0, ProjectileRecord_pos_x, 0);
    launch(1);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 300 * 512);
    EXPECT_EQ(shell_field(0, ProjectileRecord_vel_x), 999);
    EXPECT_EQ(shell_field(0, ProjectileRecord_vel_y), -400);
    EXPECT_EQ(samples(), (std::vector<Played>{{13, pan_of_px(300), 255, 1}}));  // panned after it
    set_shell(0, ProjectileRecord_pos_x, 0);
    wr32(launch_vel_x, 1000);
    launch(0);
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_x), 300 * 512 + 2 * 1000);  // no pull-back
    EXPECT_EQ(shell_field(0, ProjectileRecord_pos_y), 100 * 512 - 2 * 400);
    EXPECT_EQ(shell_field(0, ProjectileRecord_vel_x), 1000);
    EXPECT_EQ(rd32(trigger_countdown), 77u);
    EXPECT_EQ(rd32(shot_timer), 75u);
}

class Volley : public ShellLaunch {};

// The totals give the rhythm: weapon 39 fires 84 / 14 = one shot per 6 calls and 84 / 21 = one
// sample per 4; weapon 47 fires one per 3 and one per 2.
TEST_F(Volley, WeaponsFireTheirShotsAndSamplesUntilTheCountEnds) {
    struct Case {
        u32 weapon, count, shots, samples, first_shot_call;
    };
    for (Case c : {Case{39, 84, 14, 21, 6}, Case{47, 72, 24, 36, 3}}) {
        SCOPED_TRACE(c.weapon);
        wr32(unit(6) + UnitRecord_weapon, c.weapon);
        wr32(volley_count, c.count);
        wr32(turn_input, 1);
        u32 shots = 0, sounds = 0, first = 0;
        // Two calls beyond the count show that nothing more is fired and that volley_count stays
        // at 0 instead of going negative.
        for (u32 call = 1; call <= c.count + 2; call++) {
            clear_samples();
            R.EAX = 0;
            call_keeping_all_but_eax(mxls_41d7b6);
            for (u32 i = 0; i < 8; i++)
                if (shell_field(i, ProjectileRecord_pos_x) != 0) {
                    shots++;
                    if (first == 0) first = call;
                    EXPECT_EQ((u32)shell_field(i, ProjectileRecord_kind), c.weapon);
                    EXPECT_EQ(shell_field(i, ProjectileRecord_countdown), 0);
                    // Freeing the record keeps a shot from being counted again on the next call
                    // and the array from filling up, which would lose shots.
                    set_shell(i, ProjectileRecord_pos_x, 0);
                }
            for (const Played& p : samples()) {
                // The pan is that of pixel 0, which is 255, and not that of the drawn position at
                // pixel 200, which would be 95.
                EXPECT_EQ(p, (Played{21, pan_of_px(0), 255, 1}));
                sounds++;
            }
            EXPECT_EQ(rd32(turn_input), call >= c.count ? 0u : 1u);
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_EQ(sounds, c.samples);
        EXPECT_EQ(first, c.first_shot_call);
        EXPECT_EQ(rd32(volley_count), 0u);
    }
}

TEST_F(Volley, ShotsSpreadTakeTheFirstFreeRecordAndAreLostWhenFull) {
    wr32(unit(6) + UnitRecord_weapon, 47);
    wr32(aim_angle, 20);
    set_shell(0, ProjectileRecord_pos_x, 1);
    set_shell(1, ProjectileRecord_pos_x, 1);
    // The copy must be taken before the call, since the shot itself advances the game's seed.
    RandomModel rng = random_model();
    const i32 a = 20 + rng.next(-4, 4);
    // The mask wraps angles that the spread or the quarter turn pushes outside 0 to 255.
    auto entry = [](i32 i) { return (i32)rd32(SineTable256 + 4 * (u32)(i & 255)); };
    call_keeping_all_but_eax(mxls_41d608);
    EXPECT_EQ(shell_field(2, ProjectileRecord_pos_x), kStartX);
    EXPECT_EQ(shell_field(2, ProjectileRecord_pos_y), kStartY + 512);
    // The product is truncated to whole units before the factor 400. With no spread, angle 20
    // gives 26 sideways and 14 up, hence 10400 and -5600; multiplying by 400 first would give
    // other values.
    EXPECT_EQ(shell_field(2, ProjectileRecord_vel_x), entry(a + 64) * 30 / 65536 * 400);
    EXPECT_EQ(shell_field(2, ProjectileRecord_vel_y), -400 * (entry(a) * 30 / 65536));
    EXPECT_EQ(rd32(RandomGenerator_seed), rng.seed);

    // Facing 0 gives no sideways speed; weapon 39 spreads by 2.
    wr32(unit(6) + UnitRecord_facing, 0);
    wr32(unit(6) + UnitRecord_weapon, 39);
    const i32 b = 20 + rng.next(-2, 2);
    call_guest(mxls_41d608);
    EXPECT_EQ(shell_field(3, ProjectileRecord_vel_x), 0);
    EXPECT_EQ(shell_field(3, ProjectileRecord_vel_y), -400 * (entry(b) * 30 / 65536));

    // With all eight records in use the shot is dropped before a random number is drawn, so the
    // seed must not move either.
    for (u32 i = 0; i < 8; i++) set_shell(i, ProjectileRecord_pos_x, 1);
    const std::vector<u8> before = get_bytes(ProjectileRecord, 8 * 36);
    const u32 seed = rd32(RandomGenerator_seed);
    call_guest(mxls_41d608);
    EXPECT_EQ(get_bytes(ProjectileRecord, 8 * 36), before);
    EXPECT_EQ(rd32(RandomGenerator_seed), seed);
}

class ShellDraw : public ProjectilesTest {};

// Records with pos_x 0 and kinds 1, 39 and 47 are left out, while the unknown kind 200 is drawn.
// Record 3 at x = -1 is in use, and its pixel truncates toward zero to 0, so it is queued at -2,
// not -3.
TEST_F(ShellDraw, QueuesEveryDrawnKindTwoPixelsUpAndLeft) {
    struct Rec {
        i32 x, y;
        u32 kind;
    };
    const Rec recs[] = {{100 * 512, 50 * 512, 0}, {0, 0, 0},       {10 * 512, 5 * 512, 1},
                        {-1, 20 * 512, 34},        {9 * 512, 0, 39}, {30 * 512, 40 * 512, 56},
                        {1, 1, 47},                {70 * 512, 7 * 512, 200}};
    for (u32 i = 0; i < 8; i++) {
        set_shell(i, ProjectileRecord_pos_x, recs[i].x);
        set_shell(i, ProjectileRecord_pos_y, recs[i].y);
        set_shell(i, ProjectileRecord_kind, (i32)recs[i].kind);
        // A different sprite address per record lets the draw list show which record an entry came
        // from.
        set_shell(i, ProjectileRecord_sprite, (i32)(0x500000 + i));
    }
    call_keeping_all_but_eax(mxls_41e620);
    ASSERT_EQ(rd32(draw_count), 4u);
    const i32 expected[4][3] = {{0, 98, 48}, {3, -2, 18}, {5, 28, 38}, {7, 68, 5}};
    for (u32 n = 0; n < 4; n++) {
        const u32 e = SpriteDrawList + 20 * n;
        EXPECT_EQ(rd32(e), 0x500000u + (u32)expected[n][0]);
        EXPECT_EQ((i32)rd32(e + 4), expected[n][1]);
        EXPECT_EQ((i32)rd32(e + 8), expected[n][2]);
        EXPECT_EQ(rd32(e + 12), 16u);
        EXPECT_EQ(rd32(e + 16), 7u);
    }
}

TEST_F(ShellDraw, SparkBurstFillsGroupZeroAwayFromTheShot) {
    // The high byte 77h is there to be dropped: only the low byte, 65 to 68, may reach the spark
    // and EAX.
    for (u32 c = 0; c < 4; c++) wr32(SparkColourTable + 4 * c, 0x7700 + 65 + c);
    // A marker in the first spark after the 42 written ones, to catch a burst that runs too far.
    wr32(SparkParticle + 42 * SparkParticle_size, 4242);
    struct Case {
        i32 v, d;
    };
    // A positive speed mirrors the sideways range to -1536 to 512; zero counts with the negative
    // speeds and keeps -512 to 1536.
    for (Case c : {Case{0, 1}, Case{-5, 1}, Case{5, -1}}) {
        SCOPED_TRACE(c.v);
        wr32(SparkGroupFlags, 0);
        RandomModel rng = random_model();
        R.EAX = 100 * 512;
        R.EDX = 60 * 512;
        R.EBX = (u32)c.v;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        call_guest(mxls_41def3);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBX, 756u);
        EXPECT_EQ(rd32(SparkGroupFlags), 1u);
        u32 last = 0;
        for (u32 k = 0; k < 42; k++) {
            const u32 s = SparkParticle + SparkParticle_size * k;
            EXPECT_EQ(rd32(s + SparkParticle_pos_x), 100u * 512);
            EXPECT_EQ(rd32(s + SparkParticle_pos_y), 60u * 512);
            // The model has to draw in the routine's order, sideways speed, vertical speed, then
            // colour, or all later values would differ. Three draws for 42 sparks make the 126
            // checked below.
            EXPECT_EQ((i32)rd32(s + SparkParticle_vel_x), c.d * rng.next(-512, 1536));
            EXPECT_EQ((i32)rd32(s + SparkParticle_vel_y), rng.next(-1024, 1024));
            last = (u32)rng.next(0, 3);
            EXPECT_EQ(rd8(s + SparkParticle_colour), 65 + last);
            EXPECT_EQ(rd8(s + SparkParticle_bounces), 0);
        }
        EXPECT_EQ(rd32(RandomGenerator_seed), rng.seed);  // 126 draws
        EXPECT_EQ(R.EDX, last);
        EXPECT_EQ(R.EAX, 65 + last);
        EXPECT_EQ(rd32(SparkParticle + 42 * SparkParticle_size), 4242u);
    }
}

}  // namespace
}  // namespace shells
