// Debris: the spawn's draws, ageing to the 32nd update, rebounds, the
// option switch, and the draw's sheet, frame and place.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

// Drives the debris spawn, update and draw routines on hand-placed records, then compares memory
// and registers. A group is 16 consecutive records with one flag word, and a record is live while
// its x position is nonzero. The update moves one group per call and returns a settle countdown.
// SetUp turns debris_on on because with 0 there the routines leave pieces alone.
class DebrisTest : public ExplosionsTest {
protected:
    void SetUp() override {
        ExplosionsTest::SetUp();
        wr32(debris_on, 1);
    }
    static void put_piece(u32 r, i32 x, i32 y, i32 vx, i32 vy, i32 age = 0) {
        wr32(debris(r) + DebrisRecord_pos_x, (u32)x);
        wr32(debris(r) + DebrisRecord_pos_y, (u32)y);
        wr32(debris(r) + DebrisRecord_vel_x, (u32)vx);
        wr32(debris(r) + DebrisRecord_vel_y, (u32)vy);
        wr32(debris(r) + DebrisRecord_age, (u32)age);
    }
    static i32 df(u32 r, u32 offset) { return (i32)rd32(debris(r) + offset); }
    u32 update(u32 group) {
        // EAX takes the index of the group's first record, so group 1 passes 16; the result comes
        // back in EAX too.
        R.EAX = 16 * group;
        call_keeping_all_but_eax(mxls_41f760);
        return R.EAX;
    }
};

TEST_F(DebrisTest, SpawnFillsTheFirstRecordsOfTheGroup) {
    seed(777, 3);
    // The model starts from the seeded state, so it predicts the draws only if the loop below asks
    // in the same order: x velocity, then y velocity, piece by piece.
    Rng model = rng();
    wr32(debris_parity_toggle, 0x100);
    put_piece(16 * 2 + 12, 5, 5, 0, 0, 40);  // a live piece past the count stays
    R.EAX = 1000;
    R.EDX = 2000;
    R.EBX = 2;
    R.ECX = 12;
    R.ESI = 0x51515151;
    R.EDI = 0xD1D1D1D1;
    call_guest(mxls_41f6c3);
    EXPECT_EQ(R.ESI, 0x51515151u);
    EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
    EXPECT_EQ(rd32(DebrisGroupFlags + 8), 1u);
    for (u32 k = 0; k < 12; k++) {
        const u32 r = 32 + k;
        EXPECT_EQ(df(r, DebrisRecord_pos_x), 1000);
        EXPECT_EQ(df(r, DebrisRecord_pos_y), 2000);
        EXPECT_EQ(df(r, DebrisRecord_vel_x), model.next(-1024, 1024)) << k;
        EXPECT_EQ(df(r, DebrisRecord_vel_y), model.next(-1536, -512)) << k;
        // Bit 0 of the toggle flips after each piece and the higher bits stay: 0x100, 0x101, 0x100
        // and so on.
        EXPECT_EQ(df(r, DebrisRecord_parity), (i32)(0x100 | (k & 1))) << k;
        EXPECT_EQ(df(r, DebrisRecord_age), 0);
    }
    EXPECT_EQ(df(44, DebrisRecord_age), 40);
    EXPECT_EQ(df(44, DebrisRecord_pos_x), 5);

    // Option off: nothing at all, every register kept.
    wr32(debris_on, 0);
    wr32(DebrisGroupFlags + 12, 0);
    R.EAX = 1000;
    R.EBX = 3;
    R.ECX = 8;
    call_keeping_all_but_eax(mxls_41f6c3);
    EXPECT_EQ(R.EAX, 1000u);
    EXPECT_EQ(rd32(DebrisGroupFlags + 12), 0u);
    EXPECT_EQ(df(48, DebrisRecord_pos_x), 0);
}

TEST_F(DebrisTest, AgesOutOnTheThirtySecondUpdate) {
    wr32(gravity, 20);
    put_piece(16, 100 * 512, 50 * 512, 0, 0);
    for (int n = 1; n <= 31; n++) update(1);
    EXPECT_NE(df(16, DebrisRecord_pos_x), 0);
    wr32(settle_ticks, 3);
    EXPECT_EQ(update(1), 50u);  // the update that frees it still counts
    EXPECT_EQ(df(16, DebrisRecord_pos_x), 0);
    // Set again so the result does not depend on what the previous update left; the empty group
    // hands the 3 straight back.
    wr32(settle_ticks, 3);
    EXPECT_EQ(update(1), 3u);
}

TEST_F(DebrisTest, ReboundsAndTheEdgesOfTheContactTest) {
    wr32(gravity, 0);
    fill_map(0, 100, 960, 300, 40);  // ground from row 100 to the bottom
    struct Case {
        i32 x, y, vx, vy;
        i32 new_vx, new_vy;
    } cases[] = {
        {200 * 512, 99 * 512 + 400, 5, 300, -1, -100},  {200 * 512, 99 * 512 + 400, -5, 300, 1, -100},
        {200 * 512, 99 * 512 + 400, 2, 300, 0, -100},   {200 * 512, -100, 0, 50, 0, 50},  // row 0: no test
        {100, 150 * 512, -700, 0, -700, 0},       {959 * 512, 150 * 512, 512, 0, 512, 0},  // column 960
        {200 * 512, 399 * 512, 0, 512, 0, 512},  // row 400: empty below the map
    };
    // Contact reverses both velocities and keeps a third, rounded towards zero: 5 gives -1, 2
    // gives 0, 300 gives -100. The fifth case lands at x -600, left of the map, so it keeps its
    // speed although row 150 is ground.
    for (const Case& c : cases) {
        put_piece(0, c.x, c.y, c.vx, c.vy);
        update(0);
        EXPECT_EQ(df(0, DebrisRecord_vel_x), c.new_vx) << c.x << "," << c.y;
        EXPECT_EQ(df(0, DebrisRecord_vel_y), c.new_vy) << c.x << "," << c.y;
        EXPECT_EQ(df(0, DebrisRecord_pos_x), c.x + c.vx);  // never moved back
    }

    // Option off: a flagged group is not moved, the countdown returned.
    wr32(debris_on, 0);
    put_piece(0, 200 * 512, 50 * 512, 5, 5);
    wr32(settle_ticks, 9);
    EXPECT_EQ(update(0), 9u);
    EXPECT_EQ(df(0, DebrisRecord_pos_x), 200 * 512);
}

TEST_F(DebrisTest, DrawQueuesEveryLivePiece) {
    wr32(draw_count, 0);
    put_piece(3, 100 * 512, 50 * 512, 0, 0, 12);     // frame 0, left sheet
    put_piece(70, 200 * 512 + 300, 60 * 512, 1, 0, 16);  // frame 1, right sheet
    put_piece(127, -600, 10 * 512, -3, 0, 124);      // frame 7
    call_keeping_all_but_eax(mxls_41f8e5);
    ASSERT_EQ(rd32(draw_count), 3u);
    // A frame is 8 pixels wide and lasts 16 age units, so age 124 gives frame 7, 56 bytes along.
    // Positive x velocity selects the unmirrored sheet. Places are whole pixels less 4, rounded
    // towards zero: x -600 becomes -1, then -5.
    const u32 left = MirroredSpriteSheet + 753 * 320 + 160, right = SpriteSheet + 753 * 320 + 160;
    const u32 expected[3][5] = {{left, 96, 46, 8, 8}, {right + 8, 196, 56, 8, 8}, {left + 56, (u32)-5, 6, 8, 8}};
    for (u32 e = 0; e < 3; e++)
        for (u32 f = 0; f < 5; f++) EXPECT_EQ(rd32(SpriteDrawList + 20 * e + 4 * f), expected[e][f]) << e << "," << f;

    wr32(debris_on, 0);
    wr32(draw_count, 0);
    call_keeping_all_but_eax(mxls_41f8e5);
    EXPECT_EQ(rd32(draw_count), 0u);
}

}  // namespace
