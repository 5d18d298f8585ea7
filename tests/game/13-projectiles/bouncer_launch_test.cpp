// The bouncing projectile's launch and sprite.
#include "projectiles_fixture.h"

namespace shells {
namespace {

// Positions are in 512ths of a pixel, so unit 6 stands at pixel (200, 300). shot_timer and
// bouncer_spin start at the odd values -1 and 3, so that a launch which writes them can be told
// from one which leaves them alone.
class BouncerLaunch : public ProjectilesTest {
protected:
    void SetUp() override {
        ProjectilesTest::SetUp();
        wr32(current_unit, 6);  // team 1
        place_unit(6, 200 * 512, 300 * 512);
        wr32(unit(6) + UnitRecord_facing, 1);
        wr32(shot_strength, 16);
        wr32(fuse_setting, 150);
        wr32(shot_timer, (u32)-1);
        wr32(bouncer_spin, 3);
    }
    // Only the kind travels in a register; the aim goes through guest memory. A positive aim_up
    // points upward and so comes out as a negative vel_y.
    void launch(u32 kind, i32 aim_x, i32 aim_up) {
        wr32(aim_dx, (u32)aim_x);
        wr32(aim_y, (u32)aim_up);
        R.EAX = kind;
        call_keeping_all_but_eax(mxls_41ba66);
    }
};

TEST_F(BouncerLaunch, ChargesTakeTheFireStrengthAndTheFuseSetting) {
    struct Case {
        u32 kind;
        i32 facing, aim_x, vel_x, vel_y, x;
        i32 shot_timer;
    };
    // The facing moves only the start, by 3072 or 6 pixels, while the sign of the aim sets the
    // flight: the third row starts on the left and still flies right at 40. Of these kinds only 4
    // sets shot_timer.
    const Case cases[] = {
        {4, 1, 30, 40, -27, 200 * 512 + 3072, 125},
        {4, 1, -30, -40, -27, 200 * 512 + 3072, 125},
        {36, -1, 30, 40, -27, 200 * 512 - 3072, -1},
        {54, 0, 30, 40, -27, 200 * 512 - 3072, -1},  // anything but 1 is left
        {67, 1, 30, 40, -27, 200 * 512 + 3072, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A nonzero pos_x marks the record as in use and would turn the launch into a no-op, so it
        // is cleared for each round.
        set_bouncer(BouncingProjectile_pos_x, 0);
        wr32(shot_timer, (u32)-1);
        wr32(unit(6) + UnitRecord_facing, (u32)c.facing);
        launch(c.kind, c.aim_x, 20);
        EXPECT_EQ(bouncer(BouncingProjectile_type), (i32)c.kind);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x), c.x);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 300 * 512 - 6144);
        EXPECT_EQ(bouncer(BouncingProjectile_vel_x), c.vel_x);
        EXPECT_EQ(bouncer(BouncingProjectile_vel_y), c.vel_y);
        EXPECT_EQ(bouncer(BouncingProjectile_fuse), 150);
        EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), kPlainImage);
        EXPECT_EQ((i32)rd32(shot_timer), c.shot_timer);
        EXPECT_EQ(rd32(bouncer_spin), 3u);  // only the ticking charge resets it
    }
    EXPECT_TRUE(samples().empty());
}

TEST_F(BouncerLaunch, TickingChargeHasItsOwnSpeedStartFuseAndSample) {
    struct Case {
        i32 aim_x, vel_x;
        u32 strip;
    };
    // Worked through for an aim of 30: 30 * 64 = 1920, and 1920 / 256 = 7.5 is cut to 7; -30 gives
    // -7 the same way. A charge without sideways speed gets the left strip although the unit faces
    // right.
    for (Case c : {Case{-30, -7, kTickerLeft}, Case{30, 7, kTickerRight}, Case{0, 0, kTickerLeft},
                   Case{-3, 0, kTickerLeft}}) {  // -192 / 256 is 0, not -1
        SCOPED_TRACE(c.aim_x);
        set_bouncer(BouncingProjectile_pos_x, 0);
        clear_samples();
        wr32(ai_active, 1);  // not handed to the computer player
        launch(11, c.aim_x, 20);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 200 * 512 + 1536);
        EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 300 * 512 - 2048);
        EXPECT_EQ(bouncer(BouncingProjectile_vel_x), c.vel_x);
        EXPECT_EQ(bouncer(BouncingProjectile_vel_y), -5);
        EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), c.strip);
        EXPECT_EQ(bouncer(BouncingProjectile_fuse), 250);
        EXPECT_EQ(rd32(bouncer_spin), 0u);
        EXPECT_EQ((i32)rd32(shot_timer), -1);
        // The pan comes from the start, not from the unit: 1536 / 512 = 3 pixels beyond 200.
        EXPECT_EQ(samples(), (std::vector<Played>{{38, pan_of_px(203), 255, 1}}));
    }
}

TEST_F(BouncerLaunch, ComputerTurnHandsTheChargeToThePlanAndABusyRecordStaysAsItIs) {
    // The plan: from (100, 50) px at 600 a step to the right, 40 steps; the
    // hook steps it 2 pixels clear (two steps) and leaves 38 as the fuse.
    wr32(ai_active, 1);
    wr32(start_x, 100 * 512);
    wr32(start_y, 50 * 512);
    wr32(launch_vel_x, 600);
    wr32(launch_vel_y, 0);
    wr32(accel_x, 0);
    wr32(accel_y, 0);
    wr32(flight_steps, 40);
    // One step of 600 is about 1.2 pixels, too little to be 2 clear, so two are taken: x gains
    // 1200 and 40 - 2 leaves 38. With no acceleration the speed is still 600 afterwards.
    launch(4, 30, 20);
    EXPECT_EQ(bouncer(BouncingProjectile_pos_x), 100 * 512 + 1200);
    EXPECT_EQ(bouncer(BouncingProjectile_pos_y), 50 * 512);
    EXPECT_EQ(bouncer(BouncingProjectile_vel_x), 600);  // not from aim and strength
    EXPECT_EQ(bouncer(BouncingProjectile_vel_y), 0);
    EXPECT_EQ(bouncer(BouncingProjectile_fuse), 38);
    EXPECT_EQ(rd32(shot_timer), 125u);
    EXPECT_EQ((u32)bouncer(BouncingProjectile_sprite_sheet), kPlainImage);

    // Busy: nothing written, nothing played.
    wr32(shot_timer, 5);
    const std::vector<u8> before = get_bytes(BouncingProjectile, 36);
    // Each kind would leave its own trace if it got through: 11 resets bouncer_spin and plays a
    // sample, 4 sets shot_timer to 125.
    launch(11, 30, 20);
    launch(4, 30, 20);
    EXPECT_EQ(get_bytes(BouncingProjectile, 36), before);
    EXPECT_EQ(rd32(shot_timer), 5u);
    EXPECT_EQ(rd32(bouncer_spin), 3u);
    EXPECT_TRUE(samples().empty());
}

class BouncerDraw : public ProjectilesTest {
protected:
    struct Sprite {
        u32 image;
        i32 x, y, w, h;
        bool operator==(const Sprite&) const = default;
    };
    // An entry is 20 bytes, five 32-bit values in the order of Sprite's fields. The result covers
    // one draw() alone because draw() zeroes draw_count first.
    static std::vector<Sprite> drawn() {
        std::vector<Sprite> v;
        for (u32 i = 0; i < rd32(draw_count); i++) {
            u32 e = SpriteDrawList + 20 * i;
            v.push_back({rd32(e), (i32)rd32(e + 4), (i32)rd32(e + 8), (i32)rd32(e + 12), (i32)rd32(e + 16)});
        }
        return v;
    }
    void draw() {
        wr32(draw_count, 0);
        R.EAX = 0;
        call_keeping_all_but_eax(mxls_41d03b);
    }
};

TEST_F(BouncerDraw, TickingChargeShowsItsFuse) {
    set_bouncer(BouncingProjectile_pos_x, 100 * 512 + 300);
    set_bouncer(BouncingProjectile_pos_y, 50 * 512);
    set_bouncer(BouncingProjectile_type, 11);
    struct Case {
        i32 fuse;
        u32 frame;
    };
    // All ten rows fit frame = 2 * ((249 - fuse) / 50), plus one while bit 2 of the fuse is set.
    // For 199 that is 2 * 1 + 1 = 3, for 99 it is 2 * 3 + 0 = 6.
    for (Case c : {Case{250, 0}, Case{248, 0}, Case{247, 1}, Case{243, 0}, Case{199, 3}, Case{150, 3},
                   Case{100, 5}, Case{99, 6}, Case{49, 8}, Case{1, 8}}) {
        SCOPED_TRACE(c.fuse);
        set_bouncer(BouncingProjectile_fuse, c.fuse);
        set_bouncer(BouncingProjectile_sprite_sheet, (i32)kTickerRight);
        draw();
        // The right strip is drawn from the charge's own pixel, the left one 14 pixels before it,
        // both 11 above. The extra 300 in pos_x is less than a pixel and drops out.
        EXPECT_EQ(drawn(), (std::vector<Sprite>{{kTickerRight + 16 * c.frame, 100, 39, 16, 13}}));
        set_bouncer(BouncingProjectile_sprite_sheet, (i32)kTickerLeft);
        draw();
        EXPECT_EQ(drawn(), (std::vector<Sprite>{{kTickerLeft + 16 * c.frame, 86, 39, 16, 13}}));
    }
}

TEST_F(BouncerDraw, ChargesAreMovedByTheReboundLook) {
    draw();
    EXPECT_TRUE(drawn().empty());
    // Whether there is a charge to draw depends on the raw value, not on the pixel: -300 shows at
    // pixel 0 and is drawn, while a pos_x of 0 above drew nothing.
    set_bouncer(BouncingProjectile_pos_x, -300);  // rounds toward zero: pixel 0
    set_bouncer(BouncingProjectile_pos_y, 50 * 512);
    set_bouncer(BouncingProjectile_type, 4);
    set_bouncer(BouncingProjectile_sprite_sheet, (i32)kPlainImage);
    draw();
    EXPECT_EQ(drawn(), (std::vector<Sprite>{{kPlainImage, 0, 47, 6, 6}}));
    wr32(bouncer_draw_dx, (u32)-1);
    wr32(bouncer_draw_dy, 1);
    draw();
    EXPECT_EQ(drawn(), (std::vector<Sprite>{{kPlainImage, -1, 48, 6, 6}}));
}

}  // namespace
}  // namespace shells
