// The explosion update and draw: the ten-tick timeline, the blasts of frame
// 2, the crater of frame 5 by size, the particle groups' flags, the delayed
// commentary sample, and the frame queued for each running slot.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

// Steps explosion slots through the tick routine and checks what each frame triggers. A slot runs
// while its x position is nonzero, and a tick advances its frame by one: frame 2 deals the blast,
// frame 5 cuts the crater and starts the particle groups, frame 10 frees the slot. The same tick
// updates flagged particle groups and the commentary countdown, so those can be tested without a
// running slot.
class ExplosionAnimationTest : public ExplosionsTest {
protected:
    void SetUp() override {
        ExplosionsTest::SetUp();
        wr32(current_unit, 15);
        for (u32 e = 0; e < 20; e++) {
            const u32 entry = ExplosionFrameTable + 16 * e;
            // The values differ from entry to entry, so a queued draw shows which of the 20 it
            // came from.
            wr32(entry + ExplosionFrameTable_src_x, 10 * e);
            wr32(entry + ExplosionFrameTable_src_row, 100 + e);
            wr32(entry + ExplosionFrameTable_width, 30 + e);
            wr32(entry + ExplosionFrameTable_height, 40 + e);
        }
    }
    static void put_slot(u32 k, i32 x, i32 y, u32 frame, i32 size, u32 damage = 50) {
        wr32(slot(k), (u32)x);
        wr32(slot(k) + 4, (u32)y);
        wr32(slot(k) + ExplosionSlot_frame, frame);
        wr32(slot(k) + ExplosionSlot_blast_size, (u32)size);
        wr32(slot(k) + ExplosionSlot_damage, damage);
        wr32(slot(k) + ExplosionSlot_blast_dy, 0);
    }
    void tick() { call_keeping_all_but_eax(mxls_41feca); }
};

TEST_F(ExplosionAnimationTest, TimelineOfOneExplosion) {
    // The cut spans columns 298 to 338 and rows 126 to 166, so the pixel tested below, (298, 150),
    // is on its left edge in the top row of ground.
    guest_fill(LandscapeMap + 960 * 150, 40, 960 * 250);  // ground from row 150
    wr32(debris_on, 1);
    const i32 x = 300 * 512, y = 120 * 512;
    place(3, x + 22 * 512, y + 28 * 512);  // on the blast centre
    push32(0);
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    R.EBX = 45;
    R.ECX = 50;
    call_guest(mxls_41b335);
    for (u32 t = 1; t <= 10; t++) {
        wr32(settle_ticks, 0);
        tick();
        const bool running = t <= 9;
        EXPECT_EQ(rd32(slot(0)) != 0, running) << t;
        EXPECT_EQ(rd32(slot(0) + ExplosionSlot_frame), t) << t;
        EXPECT_EQ(pending(3), t >= 2 ? 50u : 0u) << t;
        EXPECT_EQ(rd32(SparkGroupFlags) != 0, t >= 5) << t;
        EXPECT_EQ(rd32(DebrisGroupFlags) != 0, t >= 5) << t;
        // The medium crater's 41 x 41 cut from (X - 2, Y + 6).
        EXPECT_EQ(map_at(298, 150), t >= 5 ? 128 : 40) << t;
        if (running) {
            EXPECT_EQ(rd32(settle_ticks), 50u) << t;
        }
    }
}

TEST_F(ExplosionAnimationTest, CraterAndSmallProjectilesBySize) {
    // A small projectile on every blast's centre shows whether it was hit.
    struct Case {
        u32 big, strike;
        i32 size;
        bool projectiles;
        i32 cut_dx, cut_dy;  // the crater's cut corner from the slot's pixel
    } cases[] = {
        {0, 0, 23, false, -2, 10}, {0, 0, 56, false, -4, -4}, {0, 0, 34, true, -2, 6}, {0, 0, 84, true, -4, -4},
        {1, 0, 34, false, -2, 6},  {1, 0, 84, false, -4, -4}, {1, 0, 23, true, -2, 10}, {0, 1, 30, false, -2, 10},
        {0, 0, 49, true, -2, 6},   {0, 0, 50, true, -4, -4},  {0, 0, 31, true, -2, 10}, {0, 0, 32, true, -2, 6},
    };
    for (u32 k = 0; k < 100; k++) guest_fill(SpriteSheet + 320 * (545 + k), 1, 320);  // the masks cut everything
    // Size alone picks the crater: 31 is small, 32 and 49 medium, 50 large. Whether small
    // projectiles are hit also depends on the flags: 23 and 56 spare them with both flags off, 34
    // and 84 under big_explosions, 30 with strike_started set.
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 40, kMapBytes);
        wr32(big_explosions, c.big);
        wr32(strike_started, c.strike);
        const i32 x = 400 * 512, y = 100 * 512;
        // The tick takes frame 1 to 2, the blast. Its centre is half the size in from the slot's
        // corner, 11 pixels for size 23.
        put_slot(4, x, y, 1, c.size);
        const i32 h = c.size / 2;
        wr32(SmallProjectile, (u32)(x + h * 512));
        wr32(SmallProjectile + 4, (u32)(y + h * 512));
        wr32(SmallProjectile + SmallProjectile_vel_y, 0);
        tick();
        EXPECT_EQ(rd32(SmallProjectile + SmallProjectile_vel_y) != 0, c.projectiles) << c.size;
        put_slot(4, x, y, 4, c.size);
        tick();
        EXPECT_EQ(map_at(400 + c.cut_dx, 100 + c.cut_dy), 128) << c.size;
        EXPECT_EQ(map_at(400 + c.cut_dx - 1, 100 + c.cut_dy), 40) << c.size;
        EXPECT_EQ(map_at(400 + c.cut_dx, 100 + c.cut_dy - 1), 40) << c.size;
    }
}

TEST_F(ExplosionAnimationTest, GroupFlagsTakeTheUpdatesResults) {
    wr32(debris_on, 1);
    // A group's update result replaces its flag. Sparks go before debris, so spark group 2 stores
    // the 7, group 3's live spark raises the countdown to 50, and debris group 5 stores that 50.
    wr32(settle_ticks, 7);
    wr32(SparkGroupFlags + 8, 1);     // group 2: no live spark
    wr32(DebrisGroupFlags + 20, 1);   // group 5: no live piece
    wr32(SparkGroupFlags + 12, 1);    // group 3: one live spark
    wr32(spark(3 * 128 + 9), 100 * 512);
    wr32(spark(3 * 128 + 9) + 4, 100 * 512);
    tick();
    EXPECT_EQ(rd32(SparkGroupFlags + 8), 7u);  // the countdown until then
    EXPECT_EQ(rd32(SparkGroupFlags + 12), 50u);
    EXPECT_EQ(rd32(DebrisGroupFlags + 20), 50u);  // after group 3 set it
    wr32(settle_ticks, 0);
    // With no live spark left to raise the countdown again, the flags take its 0.
    for (u32 r = 0; r < 1024; r++) wr32(spark(r), 0);
    tick();
    EXPECT_EQ(rd32(SparkGroupFlags + 12), 0u);
    EXPECT_EQ(rd32(DebrisGroupFlags + 20), 0u);
}

TEST_F(ExplosionAnimationTest, CommentaryCountdown) {
    // Find seeds whose draw of 0..7 is 0 and is not.
    u32 zero_seed = 0, other_seed = 0;
    // Zero marks a seed not yet found, so the search starts at 1. A later match may replace an
    // earlier one; both give the wanted first draw.
    for (u32 s = 1; s < 200 && (zero_seed == 0 || other_seed == 0); s++) {
        Rng m{s, 0};
        (m.next(0, 7) == 0 ? zero_seed : other_seed) = s;
    }
    wr32(explosion_turn_word, 2);
    seed(zero_seed);
    tick();
    EXPECT_EQ(rd32(RandomGenerator_seed), zero_seed);  // 2 -> 1: no draw
    tick();
    EXPECT_NE(rd32(RandomGenerator_seed), zero_seed);
    // 245760 is 480 * 512, the middle column of the 960-wide map.
    EXPECT_EQ(samples(), (std::vector<Sample>{{17, pan_of(245760), 255}}));
    const u32 after = rd32(RandomGenerator_seed);
    tick();
    EXPECT_EQ(rd32(RandomGenerator_seed), after);  // already 0: no draw

    mark_sound();
    wr32(explosion_turn_word, 1);
    seed(other_seed);
    tick();
    EXPECT_NE(rd32(RandomGenerator_seed), other_seed);
    EXPECT_TRUE(samples().empty());
}

TEST_F(ExplosionAnimationTest, DrawQueuesTheFrameOfEachRunningSlot) {
    wr32(draw_count, 0);
    put_slot(0, 100 * 512, 50 * 512, 3, 44);
    put_slot(2, 100 * 512, 50 * 512, 3, 45);
    put_slot(3, 100 * 512 + 300, 50 * 512, 0, 31);
    put_slot(5, -1, 20 * 512, 9, 32);
    call_keeping_all_but_eax(mxls_4203cb);
    ASSERT_EQ(rd32(draw_count), 4u);
    auto image = [](u32 e) { return SpriteSheet + 320 * (100 + e) + 10 * e; };
    // Size 44 uses entries from 10 up and size 45 those from 0, so frame 3 gives entry 13 or 3.
    // Size 31 is also drawn 12 pixels further left, at 88, while 32 is not shifted. An x of -1
    // still counts as running and rounds to pixel 0.
    const u32 expected[4][5] = {
        {image(13), 100, 50, 43, 53},
        {image(3), 100, 50, 33, 43},
        {image(10), 88, 50, 40, 50},
        {image(19), 0, 20, 49, 59},
    };
    for (u32 e = 0; e < 4; e++)
        for (u32 f = 0; f < 5; f++) EXPECT_EQ(rd32(SpriteDrawList + 20 * e + 4 * f), expected[e][f]) << e << "," << f;
}

}  // namespace
