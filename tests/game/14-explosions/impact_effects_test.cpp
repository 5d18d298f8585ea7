// Impact effects: the cut place, the spray's group, start point and draws,
// and the push point handed to the three blasts.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

class ImpactEffectsTest : public ExplosionsTest {
protected:
    static constexpr i32 kX = 300 * 512 + 100, kY = 200 * 512 + 50;

    void SetUp() override {
        ExplosionsTest::SetUp();
        guest_fill(LandscapeMap, 40, kMapBytes);
        // The masks cut every pixel.
        for (u32 r = 0; r < 21; r++) guest_fill(SpriteSheet + 320 * (545 + r) + 128, 1, 40);
        wr32(current_unit, 2);
        wr32(unit(2) + UnitRecord_weapon_power, 10);
        for (u32 e = 0; e < 4; e++) wr32(SparkColourTable + 4 * e, 80 + e);
    }
    void impact(GuestFn fn, i32 vx, i32 vy, u32 flag, i32 x = kX, i32 y = kY) {
        push32(flag);
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = (u32)vx;
        R.ECX = (u32)vy;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(fn);
        EXPECT_EQ(R.ESP, esp + 4);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
};

TEST_F(ImpactEffectsTest, LargeImpact) {
    struct Case {
        i32 vx, vy;
        u32 flag;
        i32 d;
    } cases[] = {{0, -2047, 1, 1}, {1, 1023, 1, -1}, {-300, 0, 0, 1}};
    for (const Case& c : cases) {
        seed(99);
        Rng model = rng();
        guest_fill(LandscapeMap, 40, kMapBytes);
        for (u32 r = 0; r < 128; r++) wr32(spark(r), 0);
        wr32(SparkGroupFlags, 0);
        // A unit on the push point's unit-blast centre and a bomb on its
        // bomb-blast centre show where the blasts were aimed.
        const i32 px = c.d == 1 ? kX : kX - 5120, py = kY - 7168;
        place(5, px + 10 * 512, py + 13 * 512);
        wr32(unit(5) + UnitRecord_vel_x, 0);
        wr32(ProximityBombRecord, (u32)(px + 10 * 512));
        wr32(ProximityBombRecord + 4, (u32)(py + 10 * 512));
        wr32(unit(5) + UnitRecord_pending_damage, 0);
        impact(mxls_42009b, c.vx, c.vy, c.flag);
        // The 21 x 21 cut around the hit pixel.
        EXPECT_EQ(map_at(290, 190), 128);
        EXPECT_EQ(map_at(310, 210), 128);
        EXPECT_EQ(map_at(289, 190), 40);
        EXPECT_EQ(map_at(311, 210), 40);
        if (c.flag != 0) {
            EXPECT_EQ(rd32(SparkGroupFlags), 1u);
            for (u32 r = 0; r < 128; r++) {
                EXPECT_EQ((i32)rd32(spark(r)), kX + 3072);
                EXPECT_EQ((i32)rd32(spark(r) + 4), kY + 1024 - c.vy / 1024);
                EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_x), c.d * model.next(-512, 1536)) << r;
                EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_y), model.next(-1024, 1024)) << r;
                EXPECT_EQ(rd8(spark(r) + SparkParticle_colour), 80 + model.next(0, 3)) << r;
            }
        } else {
            EXPECT_EQ(rd32(SparkGroupFlags), 0u);
            EXPECT_EQ(rd32(spark(0)), 0u);
        }
        // Damage 10 on the centre, the bomb thrown straight up.
        EXPECT_EQ(pending(5), 10u);
        EXPECT_EQ((i32)rd32(ProximityBombRecord + ProximityBombRecord_vel_y), -1600);
    }
}

TEST_F(ImpactEffectsTest, SmallImpactTakesTheFirstFreeGroup) {
    seed(5);
    Rng model = rng();
    for (u32 g = 0; g < 3; g++) wr32(SparkGroupFlags + 4 * g, 1);
    for (u32 e = 0; e < 4; e++) wr32(SparkColourTable + 48 + 4 * e, 60 + e);
    wr32(spark(448), 777);  // the second half of the group stays
    const i32 vx = 8192, vy = -4096;
    const i32 px = kX - 5120;
    place(5, px + 8 * 512, kY - 3072 + 11 * 512);
    impact(mxls_42020c, vx, vy, 1);
    // The 9 x 9 cut, moved back along the path: (300 - 2 - 4, 200 + 1 - 4).
    EXPECT_EQ(map_at(294, 197), 128);
    EXPECT_EQ(map_at(302, 205), 128);
    EXPECT_EQ(map_at(293, 197), 40);
    EXPECT_EQ(map_at(303, 205), 40);
    EXPECT_EQ(rd32(SparkGroupFlags + 12), 1u);
    for (u32 r = 384; r < 448; r++) {
        EXPECT_EQ((i32)rd32(spark(r)), kX);
        EXPECT_EQ((i32)rd32(spark(r) + 4), kY + 1024);
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_x), -model.next(-512, 1536));
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_y), model.next(-1024, 1024));
        EXPECT_EQ(rd8(spark(r) + SparkParticle_colour), 60 + model.next(0, 3));
    }
    EXPECT_EQ(rd32(spark(448)), 777u);
    EXPECT_EQ(pending(5), 10u);

    // All groups busy: group 0 is overwritten.
    for (u32 g = 0; g < 8; g++) wr32(SparkGroupFlags + 4 * g, 1);
    wr32(spark(0), 0);
    impact(mxls_42020c, 0, 0, 1);
    EXPECT_EQ((i32)rd32(spark(0)), kX);
    EXPECT_EQ(rd32(spark(64)), 0u);
}

}  // namespace
