// The bouncing projectile's flight, rebounds, detonations, loss and the
// nearby unit's reaction.
#include "projectiles_fixture.h"

namespace shells {
namespace {

class BouncerFlight : public ProjectilesTest {
protected:
    void SetUp() override {
        ProjectilesTest::SetUp();
        wr32(current_unit, 6);  // team 1
        place_unit(6, 900 * 512, 100 * 512);
        wr32(unit(6) + UnitRecord_weapon_power, 40);
        wr32(gravity, 24);
    }
    // A projectile of the type at (x, y) 1/512 px with the velocity and fuse.
    static void put(u32 type, i32 x, i32 y, i32 vx, i32 vy, i32 fuse = 100) {
        set_bouncer(BouncingProjectile_type, (i32)type);
        set_bouncer(BouncingProjectile_pos_x, x);
        set_bouncer(BouncingProjectile_pos_y, y);
        set_bouncer(BouncingProjectile_vel_x, vx);
        set_bouncer(BouncingProjectile_vel_y, vy);
        set_bouncer(BouncingProjectile_fuse, fuse);
        set_bouncer(BouncingProjectile_sprite_sheet, (i32)kPlainImage);
    }
    void tick() {
        R.EAX = 0;
        call_keeping_all_but_eax(mxls_41ca71);
    }
    // A seed whose next random(0, 4) gives 0, or does not.
    static u32 seed_of_first_draw(bool zero) {
        for (u32 seed = 1;; seed++) {
            RandomModel m{seed, 0};
            if ((m.next(0, 4) == 0) == zero) return seed;
        }
    }
};

TEST_F(BouncerFlight, PendingReactionPlaysWithoutAProjectile) {
    wr32(reaction_countdown, 1);
    wr32(bouncer_reaction_x, 100 * 512);
    wr32(bouncer_reaction_unit, 13);
    RandomModel rng = random_model();
    const u32 ids[] = {16, 23, 31};
    const u32 id = ids[rng.next(0, 2)];
    tick();
    EXPECT_EQ(rd32(RandomGenerator_seed), rng.seed);
    EXPECT_EQ(samples(), (std::vector<Played>{{id, pan_of_px(100), 255, 3}}));
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    tick();  // nothing more
    EXPECT_EQ(samples().size(), 1u);
}

TEST_F(BouncerFlight, GravityRulesOfHumanAndComputerTurns) {
    struct Case {
        u32 ai;
        i32 vx, vy, vy_after;
    };
    const Case cases[] = {
        {0, 0, 0, 0},           // at rest: stays
        {1, 0, 0, 24},          // a computer turn pulls it again
        {0, 0, 16384, 16384},   // too fast already
        {0, 0, 16383, 16407},   // (16383 + 24) | 1
        {0, 5, -24, 1},         // (-24 + 24) | 1
        {0, 5, 100, 125},
        {1, 5, 100, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ai << " " << c.vx << " " << c.vy);
        wr32(ai_active, c.ai);
        put(4, 300 * 512, 100 * 512, c.vx, c.vy);
        tick();
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 300 * 512 + c.vx);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 100 * 512 + c.vy);
        EXPECT_EQ(bouncer(BouncingProjectile_prev_y), 100 * 512);
        EXPECT_EQ(bouncer(BouncingProjectile_vel_y), c.vy_after);
        EXPECT_EQ(bouncer(BouncingProjectile_fuse), 99);
        EXPECT_EQ(rd32(settle_ticks), 50u);  // through the camera follow
    }
}

TEST_F(BouncerFlight, ReboundsHalveTheTickingChargeAndTurnTheChargesLook) {
    // A step diagonally down onto one solid pixel: no probe explains the
    // contact, so the fallback reverses both components; with 753 after
    // gravity that is -301, which the ticking charge halves toward zero.
    solid(101, 200);
    wr32(gravity, 153);
    put(11, 100 * 512 + 500, 199 * 512, 100, 600);
    tick();
    EXPECT_EQ(bouncer(BouncingProjectile_vel_x), 0);  // -60, at rest sideways
    EXPECT_EQ(bouncer(BouncingProjectile_vel_y), -150);
    EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 100 * 512);
    EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 199 * 512 - 150);
    EXPECT_EQ(rd32(bouncer_spin), 0u);

    // The plain charge takes the full rebound and shows the vertical look
    // from the next tick on: three ticks, the plain image on the fourth.
    put(4, 100 * 512 + 500, 199 * 512, 100, 600);
    tick();
    EXPECT_EQ(bouncer(BouncingProjectile_vel_y), -301);
    EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 199 * 512 - 301);
    EXPECT_EQ((i32)rd32(bouncer_spin), -4);
    EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), kPlainImage);
    wr32(gravity, 0);
    for (int t = 0; t < 3; t++) {
        tick();
        EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), kPlainImage + 40);
        EXPECT_EQ((i32)rd32(bouncer_draw_dx), -1);
        EXPECT_EQ((i32)rd32(bouncer_draw_dy), 1);
    }
    tick();
    EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), kPlainImage);
    EXPECT_EQ(rd32(bouncer_draw_dx), 0u);
    EXPECT_EQ(rd32(bouncer_draw_dy), 0u);
}

TEST_F(BouncerFlight, StrongSidewaysReboundTurnsTheLookWeakOneDoesNot) {
    for (i32 x = 101; x <= 103; x++)
        for (i32 y = 190; y <= 210; y++) solid(x, y);
    wr32(ai_active, 1);  // gravity without the odd bit: vy stays 0
    wr32(gravity, 0);
    struct Case {
        i32 vx, vx_after, spin;
    };
    for (Case c : {Case{600, -323, 4}, Case{300, -161, 0}}) {
        SCOPED_TRACE(c.vx);
        wr32(bouncer_spin, 0);
        put(4, 100 * 512 + 300, 200 * 512, c.vx, 0);
        tick();
        EXPECT_EQ(bouncer(BouncingProjectile_vel_x), c.vx_after);  // -60 %, then rolling friction
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 100 * 512 + c.vx_after);
        EXPECT_EQ((i32)rd32(bouncer_spin), c.spin);
    }
}

TEST_F(BouncerFlight, DetonationsByType) {
    struct Case {
        u32 type;
        GuestFn fn;
        ArgCall explosion;
        u32 fragment_type;  // 99 = none
    };
    const Case cases[] = {
        {36, mxls_41c93e, {88 * 512, 176 * 512, 23, 30, 10}, 0},
        {54, mxls_41c8b6, {88 * 512, 176 * 512, 56, 40, 0}, 54},
        {67, mxls_41c8fa, {88 * 512, 176 * 512, 56, 40, 0}, 67},
        {11, mxls_41c977, {76 * 512, 176 * 512, 75, 40, 2}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        clear_explosions();
        for (u32 i = 0; i < 5; i++) wr32(SmallProjectile + SmallProjectile_size * i, 0);
        wr32(turn_input, 1);
        wr32(turn_hold, 0);
        wr32(unit(6) + UnitRecord_anim_rate, 9);
        wr32(unit(6) + UnitRecord_aux_3c, 9);
        R.EAX = 100;
        R.EDX = 200;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(c.fn);
        EXPECT_EQ(R.ESP, esp);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(explosions(), (std::vector<ArgCall>{c.explosion}));
        if (c.fragment_type == 99) {
            EXPECT_EQ(rd32(SmallProjectile), 0u);
            EXPECT_EQ(rd32(turn_input), 0u);
            EXPECT_EQ(rd32(turn_hold), 1u);
            EXPECT_EQ(unit_field(6, UnitRecord_anim_rate), 0);
            EXPECT_EQ(unit_field(6, UnitRecord_aux_3c), 0);
        } else {
            EXPECT_EQ(rd32(SmallProjectile + 4 * SmallProjectile_size), 100u * 512);  // from the point itself
            EXPECT_EQ(rd32(SmallProjectile + 4 * SmallProjectile_size + SmallProjectile_pos_y), 200u * 512 - 8);
            EXPECT_EQ(rd32(SmallProjectile + SmallProjectile_type), c.fragment_type);
            EXPECT_EQ(rd32(turn_input), 1u);
        }
    }
}

TEST_F(BouncerFlight, FuseRunsOutInTheFlightWithTheTeamsBonus) {
    struct Case {
        u32 bonus;
        ArgCall explosion;
    };
    for (Case c : {Case{0, {84 * 512, 176 * 512, 45, 40, 5}},
                   Case{1, {76 * 512, 176 * 512, 75, 80, 2}}}) {
        clear_explosions();
        wr32(TeamBonusFlags + TeamBonusFlags_size * 1, c.bonus);
        put(4, 100 * 512, 200 * 512, 0, 0, 1);
        tick();
        EXPECT_EQ(explosions(), (std::vector<ArgCall>{c.explosion}));
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 0);
        EXPECT_EQ(bouncer(BouncingProjectile_fuse), 0);
    }
}

TEST_F(BouncerFlight, LossInTheWaterOrOffTheSides) {
    struct Case {
        u32 type;
        i32 x_px, y_px;
        bool lost;
        u32 draws;  // random draws
        bool splash;
    };
    const Case cases[] = {
        {54, 960, 300, false, 0, false}, {54, 961, 300, true, 0, false}, {54, -1, 300, true, 0, false},
        {54, 500, 383, true, 0, true},   {36, 500, 383, true, 1, true},  {4, 961, 300, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.x_px << "," << c.y_px);
        clear_samples();
        // A seed whose first draw is not 0, so that the splash plays.
        wr32(RandomGenerator_seed, seed_of_first_draw(false));
        RandomModel rng = random_model();
        put(c.type, c.x_px * 512 + (c.x_px < 0 ? -100 : 100), c.y_px * 512 + 100, 0, 0);
        tick();
        for (u32 i = 0; i < c.draws; i++) ASSERT_NE(rng.next(0, 4), 0);
        EXPECT_EQ(rd32(RandomGenerator_seed), rng.seed);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x) == 0, c.lost);
        if (c.splash)
            EXPECT_EQ(samples(), (std::vector<Played>{{14, pan_of_px(c.x_px), 128, 1}}));
        else
            EXPECT_TRUE(samples().empty());
    }
}

TEST_F(BouncerFlight, LostChargeSometimesPlaysSampleFortyOneInsteadOfTheSplash) {
    wr32(RandomGenerator_seed, seed_of_first_draw(true));
    put(4, 500 * 512, 390 * 512, 0, 0);
    tick();
    EXPECT_EQ(samples(), (std::vector<Played>{{41, pan_of_px(500), 128, 1}}));
}

TEST_F(BouncerFlight, TickingChargeTicksHoldsTheWorldAndEndsTheTurnWhenLost) {
    wr32(turn_input, 1);
    put(11, 500 * 512, 200 * 512, 0, 0, 17);  // the fuse reaches 16: the tick sample
    tick();
    EXPECT_EQ(samples(), (std::vector<Played>{{29, pan_of_px(500), 48, 1}}));
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(scroll_target_x), 0u);  // no camera follow
    clear_samples();
    tick();
    EXPECT_TRUE(samples().empty());
    // Lost below the water line: splash, then the turn ends.
    put(11, 500 * 512, 385 * 512, 0, 0);
    tick();
    EXPECT_EQ(samples(), (std::vector<Played>{{14, pan_of_px(500), 128, 1}}));
    EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 0);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
}

TEST_F(BouncerFlight, RestingChargeArmsOneReactionFromTheLastUnitInRange) {
    const i32 x = 300 * 512, y = 200 * 512;
    place_unit(2, x + 10 * 512, y);
    place_unit(3, x + 127 * 512, y);  // 16129: in range
    place_unit(5, x + 128 * 512, y);  // 16384: out of range
    put(36, x, y, 0, 0, 100);  // only the plain charge looks
    tick();
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    put(4, x, y, 5, 0, 38);  // still moving
    tick();
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    put(4, x, y, 0, 0, 38);  // the fuse is 37 after this tick's count
    tick();
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    put(4, x, y, 0, 0, 100);
    tick();
    EXPECT_EQ(rd32(bouncer_reaction_unit), 3u);
    EXPECT_EQ(rd32(bouncer_reaction_x), (u32)x);
    EXPECT_EQ(rd32(reaction_countdown), 99u - 33);
    // Once armed, never again in this run of the game.
    wr32(reaction_countdown, 0);
    wr32(bouncer_reaction_unit, 0);
    put(4, x + 512, y, 0, 0, 100);
    tick();
    EXPECT_EQ(rd32(reaction_countdown), 0u);
    EXPECT_EQ(rd32(bouncer_reaction_unit), 0u);
}

// A plain charge thrown at rest strength over a flat floor: it falls,
// rebounds with ever smaller hops, comes to rest and, at fuse 0, starts the
// size-45 explosion 16 px left of and 24 px above where it lies.  Each tick's
// position equals that of a model of the flight for a floor without slopes.
TEST_F(BouncerFlight, ThrownChargeReboundsRestsAndExplodesLikeTheModel) {
    constexpr i32 kFloor = 320, kFuse = 150, kStartDx = 200;
    solid_rows(kFloor, 399);
    place_unit(6, 200 * 512 + kStartDx, 300 * 512);
    wr32(unit(6) + UnitRecord_facing, 1);
    wr32(shot_strength, 16);
    wr32(aim_dx, 30);
    wr32(aim_y, 20);
    wr32(fuse_setting, kFuse);
    R.EAX = 4;
    call_guest(mxls_41ba66);
    ASSERT_EQ(bouncer(BouncingProjectile_vel_x), 40);
    ASSERT_EQ(bouncer(BouncingProjectile_vel_y), -27);

    i32 x = 200 * 512 + kStartDx + 3072, y = 300 * 512 - 6144, vx = 40, vy = -27;
    const i32 g = 24;
    int rebounds = 0, rest_tick = -1;
    for (int t = 1; t <= kFuse; t++) {
        SCOPED_TRACE(t);
        const i32 px = x;
        x += vx;
        y += vy;
        if ((vx != 0 || vy != 0) && vy <= 16383) vy = (vy + g) | 1;
        i32 x1 = x / 512, y1 = y / 512;
        if (y1 >= kFloor) {
            ASSERT_EQ(px / 512, x1);  // the step ends straight down in the floor
            y1 = kFloor - 1;
            x = x1 * 512;
            y = y1 * 512;
            i32 nvy = vy * -60 / 100, nvx = vx;
            if (nvy > -384) nvy = 0;
            if (nvy == 0) nvx = nvx * 230 / 256;
            if (nvx <= 101 && nvx >= -101) nvx = 0;
            x += nvx;
            y += nvy;
            vx = nvx;
            vy = nvy;
            rebounds++;
            if (vx == 0 && vy == 0 && rest_tick < 0) rest_tick = t;
        }
        call_guest(mxls_41ca71);
        if (t < kFuse) {
            ASSERT_EQ(bouncer(BouncingProjectile_pos_x), x);
            ASSERT_EQ(bouncer(BouncingProjectile_pos_y), y);
            ASSERT_EQ(bouncer(BouncingProjectile_vel_x), vx);
            ASSERT_EQ(bouncer(BouncingProjectile_vel_y), vy);
            ASSERT_TRUE(explosions().empty());
        } else {
            EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 0);
            EXPECT_EQ(explosions(),
                      (std::vector<ArgCall>{{(x1 - 16) * 512, (y1 - 24) * 512, 45, 40, 5}}));
        }
    }
    EXPECT_GE(rebounds, 2);
    EXPECT_GT(rest_tick, 0);
    EXPECT_LT(rest_tick, kFuse);
}

}  // namespace
}  // namespace shells
