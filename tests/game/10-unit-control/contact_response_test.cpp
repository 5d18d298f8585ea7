// The contact response: ceiling, walls, landing, the end of a jump, rest and
// friction.
#include "unit_motion_fixture.h"

#include <algorithm>

using namespace unit_test;
using namespace mxls;

// Runs the contact routine on a single unit and checks the speeds, position, state, sounds and
// landscape cuts it leaves behind. A test sets up the contact by drawing pixels into the map or
// passing a nonzero hit, writes the unit's fields, then goes through respond(), which loads the
// registers and makes the call. Positions are in 512ths of a pixel. The unit carries over from one
// call to the next, so a case must write again whatever an earlier one changed and it depends on.
class ContactResponseTest : public UnitMotionTest {
protected:
    static constexpr u32 kU = 3;
    static constexpr i32 kX = 200, kY = 300;
    void SetUp() override {
        UnitMotionTest::SetUp();
        // The 100 is a fraction of a pixel: pos_y becomes 300 x 512 + 100, which lets the landing
        // test see that a snap changes the row and keeps the fraction.
        place(kU, kX, kY, 100);
    }
    // x and y go in by register and may differ from the unit's stored position. The tests use that
    // to see a unit put back to the passed column or row, and to probe an empty row without moving
    // the unit.
    void respond(u32 hit, i32 x = kX, i32 y = kY) {
        R.EAX = kU;
        R.EDX = hit;
        R.EBX = (u32)x;
        R.ECX = (u32)y;
        // Three distinct marks, so that a register the routine lost or swapped with another shows
        // up after the call.
        R.ESI = 0x51;
        R.EDI = 0xD1;
        R.EBP = 0xBB;
        run(mxls_40ca4c);
        EXPECT_EQ(R.ESI, 0x51u);
        EXPECT_EQ(R.EDI, 0xD1u);
        EXPECT_EQ(R.EBP, 0xBBu);
        EXPECT_EQ(rd16(obstacle_mask), 0);
    }
};

TEST_F(ContactResponseTest, CeilingBounce) {
    set_px(kX, kY - 8, 7);
    struct Case {
        i32 vel_y, no_bounce, after;
        bool bump;
    };
    // The bounce turns a rising speed round at full size. The bump needs more than 64: -65 sounds,
    // -64 bounces silently. With no_ceiling_bounce set even -700 stays as it is.
    const Case cases[] = {{-700, 0, 700, true}, {-40, 0, 40, false}, {-65, 0, 65, true}, {-64, 0, 64, false},
                          {-700, 1, -700, false}, {300, 0, 300, false}};
    for (const Case& c : cases) {
        Record::reset();
        wr32(no_ceiling_bounce, (u32)c.no_bounce);
        put(kU, UnitRecord_vel_y, c.vel_y);
        // Taken before the call, so that its next draw foretells which of the samples 3 to 5 the
        // routine picks.
        landscape_test::Lcg g = generator();
        respond(0);
        EXPECT_EQ(get(kU, UnitRecord_vel_y), c.after) << c.vel_y;
        if (c.bump) {
            ASSERT_EQ(samples().size(), 1u) << c.vel_y;
            // Pan of a unit 200 pixels into the view: 255 x 120 / 320.
            EXPECT_EQ(samples()[0], (Sample{3 + (u32)g.draw(0, 2), kU / 4, 255, 95}));  // the unit's team bank
        } else {
            EXPECT_TRUE(samples().empty()) << c.vel_y;
        }
    }
}

TEST_F(ContactResponseTest, WallBounce) {
    struct Case {
        i32 wall_dx, vel_x, moving, after;
        i32 facing_after;
    };
    const Case cases[] = {
        {-3, -500, 0, 300, 1},   // left wall, moving left
        {4, 500, 0, -300, 1},    // right wall, moving right
        {-3, 500, 0, 500, 1},    // left wall while moving right: nothing
        {4, 500, 1, -300, -1},   // in free motion the unit turns round
    };
    for (const Case& c : cases) {
        clear_map();
        set_px(kX + c.wall_dx, kY - 4, 7);
        place(kU, kX, kY, 100);
        put(kU, UnitRecord_pos_x, (kX + 2) * 512 + 37);  // moved past column x
        put(kU, UnitRecord_vel_x, c.vel_x);
        // A nonzero vel_y keeps ground friction out, so a change in vel_x comes from the wall
        // alone.
        put(kU, UnitRecord_vel_y, 5);
        put(kU, UnitRecord_moving, c.moving);
        respond(0);
        EXPECT_EQ(get(kU, UnitRecord_vel_x), c.after) << c.wall_dx << " " << c.vel_x;
        // A bounce puts the unit back in the passed column and keeps the fraction 37; without one
        // it stays in column kX + 2.
        const i32 column = c.after == c.vel_x ? kX + 2 : kX;
        EXPECT_EQ(get(kU, UnitRecord_pos_x), column * 512 + 37) << c.wall_dx << " " << c.vel_x;
        EXPECT_EQ(get(kU, UnitRecord_facing), c.facing_after);
        if (c.moving) { EXPECT_EQ(get(kU, UnitRecord_aux_34), -1); }
    }
    // No side probes above row 5 or with the probe column off the map.
    clear_map();
    // Exactly where the left probe would look for the call below: column 3 - 3 = 0, row 4 - 4 = 0.
    // An unguarded probe would bounce the unit.
    set_px(0, 0, 7);
    put(kU, UnitRecord_vel_x, -500);
    respond(0, 3, 4);
    EXPECT_EQ(get(kU, UnitRecord_vel_x), -500);
    set_px(0, kY - 3, 7);  // the byte a probe of column 960 in row y - 4 would read
    put(kU, UnitRecord_vel_x, 500);
    // The right probe would be at 956 + 4 = 960, one past the last column, 959.
    respond(0, 956, kY);
    EXPECT_EQ(get(kU, UnitRecord_vel_x), 500);
}

TEST_F(ContactResponseTest, LandingSnapsToTheRowAndThudsAbove512) {
    put(kU, UnitRecord_moving, 1);
    put(kU, UnitRecord_shape_image, (i32)(SpriteSheet + 32));
    put(kU, UnitRecord_sprite_dx, 2);
    put(kU, UnitRecord_sprite_dy, -1);
    wr32(slippery_landscape, 1);
    for (i32 vel_y : {512, 513}) {
        Record::reset();
        log_cuts();
        // One row below the row respond() passes, so the snap has something to correct.
        place(kU, kX, kY + 1, 100);
        put(kU, UnitRecord_facing, 1);
        put(kU, UnitRecord_vel_x, 300);
        // The landing clears vel_y before friction is applied in the same call, which is why vel_x
        // has already dropped by the end.
        put(kU, UnitRecord_vel_y, vel_y);
        put(kU, UnitRecord_aux_44, 0);
        landscape_test::Lcg g = generator();
        respond(1);
        EXPECT_EQ(get(kU, UnitRecord_vel_y), 0);
        EXPECT_EQ(get(kU, UnitRecord_pos_y), kY * 512 + 100);
        EXPECT_EQ(get(kU, UnitRecord_aux_44), 1);
        // The cut uses the row from before the snap: 301 - 12 - 1 = 288.
        ASSERT_EQ(cuts().size(), 1u);
        // Facing right: x = px - 13 - dx, y = py - 12 + dy.
        EXPECT_EQ(cuts()[0], (Cut{SpriteSheet + 32, kX - 15, kY + 1 - 13, 16, 16, 320, 960}));
        EXPECT_EQ(samples().size(), vel_y > 512 ? 1u : 0u) << vel_y;
        if (vel_y > 512) { EXPECT_EQ(samples()[0].sample, 3 + (u32)g.draw(0, 2)); }
        // Friction after the landing: 300 x 230 / 256.
        EXPECT_EQ(get(kU, UnitRecord_vel_x), 269);
    }
    // Facing left the shape lies at px + dx - 3.
    Record::reset();
    log_cuts();
    put(kU, UnitRecord_facing, -1);
    put(kU, UnitRecord_vel_y, 100);
    respond(1);
    ASSERT_EQ(cuts().size(), 1u);
    EXPECT_EQ(cuts()[0].x, kX + 2 - 3);
}

TEST_F(ContactResponseTest, LandingStates) {
    struct Case {
        const char* what;
        i32 vel_x, vel_y, moving, jump_timer, state;
        i32 state_after;
        u32 sample;  // the state setter's sample, 0 = none of them
    };
    // The neighbouring rows sit on either side of a limit: a jump lands hard from 1537 but not
    // from 1536, and the crash at 1793 needs a sideways speed below 256.
    const Case cases[] = {
        {"hard landing of a jump", 0, 1537, 0, 40, 27, 14, 25},
        {"soft landing of a jump", 0, 1536, 0, 40, 27, 0, 0},
        {"crash out of free motion", 255, 1793, 1, 0, 29, 13, 20},
        {"fast but sideways: a thud, then rest", 256, 1793, 1, 0, 29, 12, 0},
        {"landing out of a fall", 0, 300, 0, 0, 29, 30, 0},
    };
    for (const Case& c : cases) {
        Record::reset();
        place(kU, kX, kY + 1, 100);
        put(kU, UnitRecord_vel_x, c.vel_x);
        put(kU, UnitRecord_vel_y, c.vel_y);
        put(kU, UnitRecord_moving, c.moving);
        put(kU, UnitRecord_aux_3c, c.jump_timer);
        put(kU, UnitRecord_state, c.state);
        respond(1);
        EXPECT_EQ(get(kU, UnitRecord_state), c.state_after) << c.what;
        EXPECT_EQ(get(kU, UnitRecord_vel_y), 0) << c.what;
        const std::vector<Sample> started = samples();
        // A thud may play in the same call, so the expected sample is searched for among all those
        // started.
        const bool played = std::any_of(started.begin(), started.end(),
                                        [&](const Sample& s) { return s.sample == c.sample; });
        // A 0 skips the check; it does not demand silence.
        if (c.sample) { EXPECT_TRUE(played) << c.what; }
    }
}

TEST_F(ContactResponseTest, JumpEndsAndFreeMotionComesToRest) {
    // Touching down within 895 ends the jump.
    put(kU, UnitRecord_aux_3c, 40);
    put(kU, UnitRecord_aux_40, 1);
    put(kU, UnitRecord_vel_x, 895);
    put(kU, UnitRecord_vel_y, 300);
    respond(1);
    EXPECT_EQ(get(kU, UnitRecord_aux_3c), 0);
    EXPECT_EQ(get(kU, UnitRecord_aux_40), 0);
    EXPECT_EQ(get(kU, UnitRecord_vel_x), 0);
    EXPECT_EQ(rd32(foot_counter), 1u);
    // Faster it goes on until the fifth counted step.
    wr32(foot_counter, 0);
    put(kU, UnitRecord_aux_3c, 40);
    put(kU, UnitRecord_aux_40, 1);
    for (int step = 1; step <= 5; step++) {
        // Both speeds are written again because a touch-down clears vel_y and friction wears vel_x
        // down. 2000 stays above 895, so the end comes from the counter, which reaches 5 in the
        // fifth call.
        put(kU, UnitRecord_vel_x, 2000);
        put(kU, UnitRecord_vel_y, 100);
        respond(1);
        EXPECT_EQ(get(kU, UnitRecord_aux_40), step < 5 ? 1 : 0) << step;
    }
    // A jump in the air with vel_y exactly 0 ends too.
    wr32(foot_counter, 0);
    put(kU, UnitRecord_aux_3c, 40);
    put(kU, UnitRecord_vel_x, -800);
    put(kU, UnitRecord_vel_y, 0);
    respond(0, kX, 100);
    EXPECT_EQ(get(kU, UnitRecord_aux_3c), 0);

    // Free motion on the ground with both speeds within 101: rest, state 12.
    ground(kX - 5, kX + 5, kY + 1);
    put(kU, UnitRecord_moving, 1);
    // Both speeds are exactly at the limit and of opposite sign, so the size is what counts.
    put(kU, UnitRecord_vel_x, -101);
    put(kU, UnitRecord_vel_y, 101);
    // With hit 0 the ground is found from the pixels in row kY + 1, just below the passed row.
    respond(0);
    EXPECT_EQ(get(kU, UnitRecord_moving), 0);
    EXPECT_EQ(get(kU, UnitRecord_state), 12);
    EXPECT_EQ(get(kU, UnitRecord_vel_y), 0);
    // In the air, no wall: still moving.
    put(kU, UnitRecord_moving, 1);
    // Slow enough to rest, so what keeps the unit moving is the lack of ground at row 100.
    put(kU, UnitRecord_vel_x, 50);
    put(kU, UnitRecord_vel_y, 50);
    put(kU, UnitRecord_state, 0);
    respond(0, kX, 100);
    EXPECT_EQ(get(kU, UnitRecord_moving), 1);
}

TEST_F(ContactResponseTest, FrictionOnTheGround) {
    struct Case {
        u32 slide;
        i32 vel_x, vel_y, after;
    };
    // The result is rounded towards zero for both signs: 1000 x 230 / 256 = 898.4 gives 898, and
    // -1000 gives -898. A vel_y of 5 leaves vel_x alone.
    const Case cases[] = {{230, 1000, 0, 898}, {230, -1000, 0, -898}, {248, 1000, 0, 968}, {230, 1000, 5, 1000}};
    for (const Case& c : cases) {
        wr32(slide_factor, c.slide);
        put(kU, UnitRecord_vel_x, c.vel_x);
        put(kU, UnitRecord_vel_y, c.vel_y);
        // No ground is drawn and hit is 0: a vel_y of 0 is enough for friction to apply.
        respond(0, kX, 100);
        EXPECT_EQ(get(kU, UnitRecord_vel_x), c.after) << c.slide << " " << c.vel_x;
    }
}
