// The splash samples, the camera follow, the turn-time cut and the fragment
// and air-strike spawners.
#include "projectiles_fixture.h"

namespace shells {
namespace {

class ProjectileSupport : public ProjectilesTest {};

TEST_F(ProjectileSupport, SplashSampleFollowsTheThemeAndTheUnitOrPlace) {
    struct Case {
        i32 theme;
        u32 id;
    };
    // Only themes 3 and 2 have a splash of their own; the remaining rows all fall back to 14.
    for (Case c : {Case{3, 64}, Case{2, 65}, Case{0, 14}, Case{1, 14}, Case{4, 14}, Case{13, 14}}) {
        SCOPED_TRACE(c.theme);
        wr32(theme, (u32)c.theme);
        clear_samples();
        place_unit(9, 100 * 512, 50 * 512);
        wr32(current_unit, 5);
        R.EAX = 9;
        R.EDX = 128;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_419e1b);  // for unit 9: its pan, its team's bank
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, pan_of_px(100));
        // The second entry point takes an x position in EAX instead of a unit index. Both take the
        // volume in EDX and return the pan there, so EDX has to be loaded again before each call.
        R.EAX = 300 * 512;
        R.EDX = 64;
        call_guest(mxls_419e61);  // at a place: the current unit's bank
        EXPECT_EQ(R.EDX, pan_of_px(300));
        EXPECT_EQ(samples(), (std::vector<Played>{{c.id, pan_of_px(100), 128, 2}, {c.id, pan_of_px(300), 64, 1}}));
    }
}

TEST_F(ProjectileSupport, TurnTimeCutLeavesAtLeastOneTick) {
    struct Case {
        i32 before, after;
    };
    // The cut is 250 ticks with a floor of 1: 252 leaves 2, 251 leaves 1, and 0 would go to -250
    // but ends at 1 too.
    for (Case c : {Case{300, 50}, Case{252, 2}, Case{251, 1}, Case{0, 1}}) {
        wr32(turn_time_left, (u32)c.before);
        // The call helper does not vouch for EAX, so it is marked and checked by hand.
        R.EAX = 0xA0A0A0A0;
        call_keeping_all_but_eax(mxls_41b4d2);
        EXPECT_EQ(R.EAX, 0xA0A0A0A0u);
        EXPECT_EQ((i32)rd32(turn_time_left), c.after) << c.before;
    }
}

class CameraFollow : public ProjectilesTest {
protected:
    // With the mouse on its reference point there is no movement, and so no hold gets in the way
    // of the follow.
    void SetUp() override {
        ProjectilesTest::SetUp();
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
    }
    void follow(i32 x, i32 y, i32 vx, i32 vy) {
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = (u32)vx;
        R.ECX = (u32)vy;
        call_guest(mxls_41ae82);
    }
    static i32 tx() { return (i32)rd32(scroll_target_x); }
    static i32 ty() { return (i32)rd32(scroll_target_y); }
};

TEST_F(CameraFollow, MarginsMoveTheTargetAndEveryCallKeepsTheWorldBusy) {
    struct Case {
        i32 x, y, vx, vy, tx0, ty0, tx, ty;
    };
    // Positions are in map pixels, scroll targets in quarter pixels. The object is kept between
    // 512 and 768 from the left of the view: 4 * 400 = 1600 lies 800 in, so the target becomes
    // 1600 - 768 = 832, while 392 lies exactly 768 in and stays. Vertically the margin depends on
    // direction: moving down, the object is brought back to 72 pixels below the top, as in 1600 -
    // 288 = 1312. An object above that line and moving down, as in the fifth row, leaves y alone.
    const Case cases[] = {
        {400, 300, 100, 0, 800, 1200, 832, 944},  // right of the right margin; still: 64 px below the top
        {392, 300, 100, 0, 800, 1200, 800, 944},  // inside: x stays
        {400, 380, 100, -5, 800, 1200, 832, 1264},  // 80 px below the top moving up: 64 px below it
        {400, 400, 100, -5, 800, 1200, 832, 1200},  // 100 px below: nothing
        {250, 300, -100, 5, 800, 1200, 488, 1200},  // left of the left margin moving left
        {1192, 400, 100, 5, 800, 1200, 3840, 1312},  // would be 4000: limited to 3840
        {10, 10, -5, -5, 800, 1200, 0, 0},  // limits at 0
        {400, 300, 0, 0, 800, 1200, 800, 1200},  // no speed: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        wr32(scroll_target_x, (u32)c.tx0);
        wr32(scroll_target_y, (u32)c.ty0);
        wr32(follow_mode, 0);
        wr32(settle_ticks, 0);
        R.ESI = 0x51515151;
        follow(c.x, c.y, c.vx, c.vy);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(tx(), c.tx);
        EXPECT_EQ(ty(), c.ty);
        EXPECT_EQ(rd32(follow_mode), 1u);
        EXPECT_EQ(rd32(settle_ticks), 50u);
    }
}

TEST_F(CameraFollow, JumpRequestAndTheMouseHold) {
    // A vx of 491520 is no speed but the request to jump: the target is centred on the object at
    // once, whatever the margins say.
    follow(300, 200, 491520, 0);
    EXPECT_EQ(tx(), 4 * 300 - 640);
    EXPECT_EQ(ty(), 4 * 200 - 448);
    EXPECT_EQ(rd32(follow_mode), 1u);

    // Any vertical mouse movement beats a jump request (ECX = 0): a hold.
    wr32(mouse_y, 511);
    follow(600, 100, 491520, 0);
    // The hold starts at 1500 and the call that starts it already counts one off. The axes are
    // compared separately, so a single step of vertical movement wins against a vy of 0 despite
    // the huge vx.
    EXPECT_EQ(rd32(follow_hold_ticks), 1499u);
    EXPECT_EQ(tx(), 560);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);

    // The hold runs down on later calls, the target untouched.
    wr32(mouse_y, 512);
    follow(900, 300, 100, 100);
    EXPECT_EQ(rd32(follow_hold_ticks), 1498u);
    EXPECT_EQ(tx(), 560);

    // Mouse movement no faster than the object starts no hold.
    wr32(follow_hold_ticks, 0);
    wr32(mouse_x, 500);  // 8 x 12 = 96
    follow(900, 300, 96, 0);
    EXPECT_EQ(rd32(follow_hold_ticks), 0u);
    EXPECT_EQ(rd32(follow_mode), 1u);
    // Eight times the mouse movement must exceed the object's speed, not just equal it: 96 against
    // 96 changed nothing, 96 against 95 starts the hold.
    follow(900, 300, 95, 0);
    EXPECT_EQ(rd32(follow_hold_ticks), 1499u);
}

class Spawners : public ProjectilesTest {};

TEST_F(Spawners, FragmentsOverwriteRecordsZeroToFourWithTwoDrawsEach) {
    struct Case {
        GuestFn fn;
        u32 type;
        i32 vx_lo, vx_hi, vy_lo, vy_hi;
    };
    const Case cases[] = {{mxls_41b4f5, 0, -768, 768, -2048, -1024},
                          {mxls_41b558, 54, -512, 512, -3072, -2048},
                          {mxls_41b5c2, 67, -256, 256, -2560, -1536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Filling the first field makes all ten records look in use. The spawners take the first
        // five regardless, without looking for a free one, and the markers in the later records
        // must survive.
        for (u32 i = 0; i < 10; i++) {
            wr32(SmallProjectile + SmallProjectile_size * i, 777);
            wr32(SmallProjectile + SmallProjectile_size * i + SmallProjectile_rotation, 5);
        }
        // The model has to be taken before the call, while the generator still holds the seed the
        // spawner will start from.
        RandomModel rng = random_model();
        R.EAX = 100 * 512;
        R.EDX = 200 * 512;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        call_guest(c.fn);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        for (u32 i = 0; i < 5; i++) {
            const u32 r = SmallProjectile + SmallProjectile_size * i;
            // The order of the draws matters: sideways speed first, then vertical, record by
            // record. Swapping these two lines would set the model against the wrong numbers.
            i32 vx = rng.next(c.vx_lo, c.vx_hi);
            i32 vy = rng.next(c.vy_lo, c.vy_hi);
            EXPECT_EQ((i32)rd32(r + SmallProjectile_vel_x), vx);
            EXPECT_EQ((i32)rd32(r + SmallProjectile_vel_y), vy);
            EXPECT_EQ(rd32(r + SmallProjectile_pos_x), 100u * 512);
            EXPECT_EQ(rd32(r + SmallProjectile_pos_y), 200u * 512 - 8);
            EXPECT_EQ(rd32(r + SmallProjectile_type), c.type);
            EXPECT_EQ(rd32(r + SmallProjectile_rotation), 0u);
        }
        EXPECT_EQ(rd32(RandomGenerator_seed), rng.seed);  // ten draws, no more
        EXPECT_EQ(rd32(SmallProjectile + SmallProjectile_size * 5), 777u);
        EXPECT_EQ(rd32(SmallProjectile + SmallProjectile_size * 9 + SmallProjectile_rotation), 5u);
    }
}

TEST_F(Spawners, AirStrikeLinesEightBombsUpBesideTheTarget) {
    struct Case {
        i32 target_x, first_px, vel_x;
    };
    // target_x is in quarter pixels, and the row starts 7 * 16 = 112 pixels to one side of it.
    // Below 1920, pixel 480, the bombs start on the right and fly left: 200 / 4 = 50, and 50 + 112
    // = 162. From 1920 on they come from the left: 480 - 112 = 368. -3 / 4 is cut to 0, which
    // gives 112.
    for (Case c : {Case{1916, 591, -256}, Case{1920, 368, 256}, Case{200, 162, -256}, Case{3600, 788, 256},
                   Case{-3, 112, -256}}) {
        SCOPED_TRACE(c.target_x);
        wr32(target_x, (u32)c.target_x);
        wr32(small_projectile_spawning, 0);
        const u32 seed = rd32(RandomGenerator_seed);
        R.EAX = 0;
        call_keeping_all_but_eax(mxls_41b62c);
        const i32 step = c.vel_x < 0 ? -16 : 16;
        for (u32 i = 0; i < 8; i++) {
            const u32 r = SmallProjectile + SmallProjectile_size * i;
            EXPECT_EQ((i32)rd32(r + SmallProjectile_pos_x), (c.first_px + step * (i32)i) * 512);
            // Each bomb starts 10 pixels higher than the one before, so they come down one after
            // another.
            EXPECT_EQ((i32)rd32(r + SmallProjectile_pos_y), -5120 * (i32)i);
            EXPECT_EQ((i32)rd32(r + SmallProjectile_vel_x), c.vel_x);
            EXPECT_EQ(rd32(r + SmallProjectile_vel_y), 1u);
            EXPECT_EQ(rd32(r + SmallProjectile_type), 0u);
        }
        // The last bomb starts right above the target.
        EXPECT_EQ((i32)rd32(SmallProjectile + 7 * SmallProjectile_size) / 512, c.first_px + 7 * step);
        EXPECT_EQ(rd32(small_projectile_spawning), 1u);
        // No random number is drawn here, unlike for the fragments.
        EXPECT_EQ(rd32(RandomGenerator_seed), seed);
    }
}

}  // namespace
}  // namespace shells
