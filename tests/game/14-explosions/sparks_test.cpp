// Spark motion, rebounds, removal and the activity countdown; the spark
// draw under the view and the zoom.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

class SparksTest : public ExplosionsTest {
protected:
    static void put_spark(u32 r, i32 x, i32 y, i32 vx, i32 vy, u8 bounces = 0, u8 colour = 70) {
        wr32(spark(r) + SparkParticle_pos_x, (u32)x);
        wr32(spark(r) + SparkParticle_pos_y, (u32)y);
        wr32(spark(r) + SparkParticle_vel_x, (u32)vx);
        wr32(spark(r) + SparkParticle_vel_y, (u32)vy);
        wr8(spark(r) + SparkParticle_colour, colour);
        wr8(spark(r) + SparkParticle_bounces, bounces);
    }
    static i32 sf(u32 r, u32 offset) { return (i32)rd32(spark(r) + offset); }
    u32 update(u32 group) {
        R.EAX = 128 * group;
        call_keeping_all_but_eax(mxls_41fa63);
        return R.EAX;
    }
};

TEST_F(SparksTest, MovesFallsAndRebounds) {
    wr32(gravity, 30);
    wr32(settle_ticks, 7);
    fill_map(0, 200, 960, 10, 40);  // ground from row 200
    put_spark(128, 100 * 512, 199 * 512 + 400, -5, 200);  // lands in the ground
    put_spark(129, 100 * 512, 150 * 512, 2, -10);   // flies on
    put_spark(130, 300, 150 * 512, 5, 5);           // column 0: freed unmoved
    put_spark(131, 100 * 512, 399 * 512 + 400, 0, 300);  // falls to row 400, untested
    put_spark(132, 100 * 512, 199 * 512 + 400, 2, 200, 5);  // sixth rebound
    EXPECT_EQ(update(1), 50u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(sf(128, SparkParticle_pos_y), 199 * 512 + 600);  // not put back
    EXPECT_EQ(sf(128, SparkParticle_vel_y), -76);
    EXPECT_EQ(sf(128, SparkParticle_vel_x), 1);
    EXPECT_EQ(rd8(spark(128) + SparkParticle_bounces), 1);
    EXPECT_EQ(sf(129, SparkParticle_pos_x), 100 * 512 + 2);
    EXPECT_EQ(sf(129, SparkParticle_vel_y), 20);
    EXPECT_EQ(sf(130, SparkParticle_pos_x), 0);
    EXPECT_EQ(sf(130, SparkParticle_pos_y), 150 * 512);
    EXPECT_EQ(sf(131, SparkParticle_vel_y), 330);
    EXPECT_EQ(sf(132, SparkParticle_pos_x), 0);
    EXPECT_EQ(sf(132, SparkParticle_vel_x), 0);  // 2 / 3 = 0
    update(1);
    EXPECT_EQ(sf(131, SparkParticle_pos_x), 0);  // freed below the map

    // Only freed sparks: the countdown is returned as it is.
    for (u32 r = 128; r < 256; r++) wr32(spark(r), 0);
    wr32(settle_ticks, 7);
    EXPECT_EQ(update(1), 7u);
    EXPECT_EQ(rd32(settle_ticks), 7u);
}

TEST_F(SparksTest, UnitsCountOnlyInTheObstacleMask) {
    wr32(gravity, 0);
    // Unit 3 covers the cell of pixel (100, 150).
    wr16(UnitOccupancyMask + 75 * 960 + 100, 1 << 3);
    for (u16 mask : {u16(0xFFFF), u16(0xFFF7)}) {
        wr16(obstacle_mask, mask);
        put_spark(0, 100 * 512, 149 * 512, 0, 512);
        update(0);
        EXPECT_EQ(sf(0, SparkParticle_vel_y), mask == 0xFFFF ? -170 : 512) << mask;
    }
}

TEST_F(SparksTest, DrawIntoTheView) {
    wr32(view_left, 100);
    wr32(view_top, 50);
    wr32(SparkGroupFlags + 4 * 2, 1);
    put_spark(256, 100 * 512, 60 * 512, 0, 0, 0, 71);  // screen column 0: not drawn
    put_spark(257, 419 * 512, 60 * 512, 0, 0, 0, 72);  // column 319
    put_spark(258, 150 * 512, 217 * 512, 0, 0, 0, 73);  // row 167
    put_spark(259, 150 * 512, 218 * 512, 0, 0, 0, 74);  // row 168: not drawn
    put_spark(260, 120 * 512, 70 * 512, 0, 0, 0, 75);
    put_spark(261, 120 * 512, 70 * 512, 0, 0, 0, 76);  // later wins
    put_spark(384, 130 * 512, 70 * 512, 0, 0, 0, 77);  // group 3 is not live
    guest_fill(BackBuffer, 0, 320 * 200);
    call_keeping_all_but_eax(mxls_41e692);
    EXPECT_EQ(rd8(BackBuffer + 10 * 320 + 0), 0);
    EXPECT_EQ(rd8(BackBuffer + 10 * 320 + 319), 72);
    EXPECT_EQ(rd8(BackBuffer + 167 * 320 + 50), 73);
    EXPECT_EQ(rd8(BackBuffer + 168 * 320 + 50), 0);
    EXPECT_EQ(rd8(BackBuffer + 20 * 320 + 20), 76);
    EXPECT_EQ(rd8(BackBuffer + 20 * 320 + 30), 0);

    // Zoom 2.0: columns view_left and view_left + 1 both fall on column 0.
    guest_fill(BackBuffer, 0, 320 * 200);
    wr32(view_scale, 0x20000);
    put_spark(256, 101 * 512, 60 * 512, 0, 0, 0, 71);
    call_keeping_all_but_eax(mxls_41e692);
    EXPECT_EQ(rd8(BackBuffer + 5 * 320 + 0), 0);
    EXPECT_EQ(rd8(BackBuffer + 10 * 320 + 10), 76);  // (120, 70) -> (10, 10)
}

}  // namespace
