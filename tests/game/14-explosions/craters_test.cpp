// Craters: the colour sampler, the spark spray and the three crater sizes'
// offsets, counts and masks.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

class CratersTest : public ExplosionsTest {
protected:
    static u32 colour(u32 g, u32 e) { return rd32(SparkColourTable + 16 * g + 4 * e); }
    u32 sample(i32 x, i32 y, u32 g, i32 span) {
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = g;
        R.ECX = (u32)span;
        R.ESI = 0x51515151;
        call_guest(mxls_41f62b);
        EXPECT_EQ(R.ESI, 0x51515151u);
        return R.EAX;
    }
    // Column x from row y: the given non-empty samples every second row.
    static void column(u32 x, u32 y, std::initializer_list<u8> values) {
        for (u8 v : values) {
            wr8(LandscapeMap + 960 * y + x, v);
            y += 2;
        }
    }
};

TEST_F(CratersTest, ColourSampler) {
    // Empty column: the defaults, 0 stored.
    EXPECT_EQ(sample(100, 50, 3, 61), 0u);
    EXPECT_EQ((std::vector<u32>{colour(3, 0), colour(3, 1), colour(3, 2), colour(3, 3)}),
              (std::vector<u32>{65, 66, 67, 68}));

    // A, A, B, A (with an empty sample between): A, B, A.
    column(101, 50, {20, 20, 128, 30, 20});
    EXPECT_EQ(sample(101, 50, 3, 61), 3u);
    EXPECT_EQ((std::vector<u32>{colour(3, 0), colour(3, 1), colour(3, 2), colour(3, 3)}),
              (std::vector<u32>{20, 30, 20, 68}));

    // A first sample of 65 equals the default in entry 0 and is not stored;
    // the odd rows are never looked at; sampling stops at four.
    column(102, 50, {65, 1, 2, 3, 4, 5});
    wr8(LandscapeMap + 960 * 51 + 102, 99);
    EXPECT_EQ(sample(102, 50, 1, 61), 4u);
    EXPECT_EQ((std::vector<u32>{colour(1, 0), colour(1, 1), colour(1, 2), colour(1, 3)}),
              (std::vector<u32>{1, 2, 3, 4}));

    // The span ends the column: span 4 looks at rows 50 and 52 only.
    column(103, 50, {7, 8, 9});
    EXPECT_EQ(sample(103, 50, 0, 4), 2u);

    // Rows outside the map read as empty; a column past the right edge
    // reads the next row's start.
    fill_map(0, 0, 960, 1, 44);
    EXPECT_EQ(sample(200, -20, 2, 21), 1u);  // only row 0 is in the map
    EXPECT_EQ(colour(2, 0), 44u);
    EXPECT_EQ(sample(200, 390, 2, 61), 0u);
    wr8(LandscapeMap + 960 * 61 + 5, 33);
    EXPECT_EQ(sample(965, 60, 2, 2), 1u);
    EXPECT_EQ(colour(2, 0), 33u);
    EXPECT_EQ(sample(965, 399, 2, 2), 0u);  // past the map's last byte
}

TEST_F(CratersTest, SprayDrawsInOrder) {
    seed(4321);
    Rng model = rng();
    for (u32 e = 0; e < 4; e++) wr32(SparkColourTable + 16 * 5 + 4 * e, 90 + e);
    wr32(spark(640 + 40), 1234);  // past the count: kept
    R.EAX = 7000;
    R.EDX = 8000;
    R.EBX = 5;
    R.ECX = 40;
    R.ESI = 0x51515151;
    R.EDI = 0xD1D1D1D1;
    R.EBP = 0xBBBBBBBB;
    call_guest(mxls_41f9ca);
    EXPECT_EQ(R.ESI, 0x51515151u);
    EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
    EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    EXPECT_EQ(rd32(SparkGroupFlags + 20), 1u);
    for (u32 k = 0; k < 40; k++) {
        const u32 r = 640 + k;
        EXPECT_EQ(rd32(spark(r)), 7000u);
        EXPECT_EQ(rd32(spark(r) + 4), 8000u);
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_x), model.next(-1024, 1024));
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_y), model.next(-1536, -512));
        EXPECT_EQ(rd8(spark(r) + SparkParticle_colour), 90 + model.next(0, 3));
        EXPECT_EQ(rd8(spark(r) + SparkParticle_bounces), 0);
    }
    EXPECT_EQ(rd32(spark(680)), 1234u);
}

TEST_F(CratersTest, ThreeSizes) {
    wr32(debris_on, 1);
    // Masks: every pixel cuts.
    for (u32 r = 0; r < 100; r++) guest_fill(SpriteSheet + 320 * (545 + r), 1, 320);
    struct Case {
        GuestFn fn;
        i32 colour_dx, span, particle_dx, sparks, debris, size, cut_dx, cut_dy;
    } cases[] = {
        {mxls_41fc28, 32, 61, 16384, 64, 16, 61, -4, -4},
        {mxls_41fd0c, 24, 47, 12288, 64, 12, 41, -2, 6},
        {mxls_41fdeb, 12, 21, 6144, 32, 8, 25, -2, 10},
    };
    const i32 X = 300, Y = 100;
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 40, kMapBytes);
        for (u32 r = 0; r < 1024; r++) wr32(spark(r), 0);
        for (u32 r = 0; r < 128; r++) wr32(debris(r), 0);
        wr32(slot(6), (u32)(X * 512 + 100));
        wr32(slot(6) + 4, (u32)(Y * 512 + 100));
        R.EAX = 6;
        call_keeping_all_but_eax(c.fn);
        // The colour column came from the landscape before the cut.
        EXPECT_EQ(colour(6, 0), 40u);
        EXPECT_EQ(rd32(SparkGroupFlags + 24), 1u);
        EXPECT_EQ(rd32(DebrisGroupFlags + 24), 1u);
        u32 sparks = 0, pieces = 0;
        for (u32 r = 768; r < 896; r++) sparks += rd32(spark(r)) != 0;
        for (u32 r = 96; r < 112; r++) pieces += rd32(debris(r)) != 0;
        EXPECT_EQ(sparks, (u32)c.sparks);
        EXPECT_EQ(pieces, (u32)c.debris);
        EXPECT_EQ((i32)rd32(spark(768)), X * 512 + 100 + c.particle_dx);
        EXPECT_EQ((i32)rd32(spark(768) + 4), Y * 512 + 100 + 16384);
        EXPECT_EQ((i32)rd32(debris(96)), X * 512 + 100 + c.particle_dx);
        // The cut: a size x size square from (X + dx, Y + dy).
        const i32 left = X + c.cut_dx, top = Y + c.cut_dy;
        EXPECT_EQ(map_at(left, top), 128);
        EXPECT_EQ(map_at(left + c.size - 1, top + c.size - 1), 128);
        EXPECT_EQ(map_at(left - 1, top), 40);
        EXPECT_EQ(map_at(left + c.size, top), 40);
        EXPECT_EQ(map_at(left, top - 1), 40);
        EXPECT_EQ(map_at(left, top + c.size), 40);
    }
}

}  // namespace
