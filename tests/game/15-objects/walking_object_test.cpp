// The walking fused object: launch, fuse and SPACE, special frames, the
// terrain rules, leaving the world and the draw.
#include "objects_fixture.h"

namespace objects_test {
namespace {

// Drives a single walking object through its guest routines: a launch places it beside the current
// unit, and repeated updates walk it, make it hop, bounce it, count its fuse down and blow it up.
// The tests share one record at a fixed address, whose x position is zero while no object exists.
// They build the terrain in the landscape map first, then launch or write the record directly,
// update, and compare the record with the logged sounds, explosions and sprites. Positions are in
// 1/512 pixel.
constexpr u32 kRight = 0x52CF20, kLeft = 0x599F60;
constexpr u32 kSpace = 0x632C11;
constexpr u32 W = WalkingObject;

class WalkingObjectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        set(gravity, 40);
        set(current_unit, 1);
        set(unit(1) + UnitRecord_weapon_power, 40);
        set(unit(1) + UnitRecord_facing, 1);
    }
    static i32 w(u32 field) { return get(W + field); }
    // The current unit standing at (x, y) pixels on ground from row y + 1.
    void stand(i32 x, i32 y) {
        ground(y + 1);
        place_unit(1, x * 512, y * 512);
    }
    void launch() { call_keeping_all_but_eax(mxls_4239da); }
    void update() { call_keeping_all_but_eax(mxls_4245ae); }
    // The object at (x, y) pixels, walking with the facing given.
    static void walker_at(i32 x, i32 y, i32 facing) {
        set(W + WalkingObject_pos_x, x * 512);
        set(W + WalkingObject_pos_y, y * 512);
        set(W + WalkingObject_vel_x, 0);
        set(W + WalkingObject_vel_y, 0);
        set(W + WalkingObject_facing, facing);
        set(W + WalkingObject_airborne, 0);
        set(W + WalkingObject_fuse, 500);
        set(W + WalkingObject_prev_x, x * 512);
        set(W + WalkingObject_prev_y, y * 512);
    }
};

// The launch looks at a pixel six rows above the unit's row. If the column in front is solid
// there, the object goes one column behind and faces away; if the unit's own column is solid,
// there is no launch.
TEST_F(WalkingObjectTest, LaunchInFrontBehindOrNotAtAll) {
    struct Case {
        const char* name;
        bool front_solid, own_solid;
        i32 unit_row;
        bool launched;
        i32 column, facing;
        u32 sheet;
    };
    const Case cases[] = {
        {"front free", false, false, 200, true, 301, 1, kRight},
        {"front solid: behind the unit, facing away", true, false, 200, true, 299, -1, kLeft},
        {"own column solid: nothing", false, true, 200, false, 0, 0, 0},
        {"row above the trace's range: the unit's own column", true, false, 13, true, 300, 1, kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 128 is the empty pixel value, and the map is 960 x 400. Without this fill the pixels of
        // one case would block the next.
        guest_fill(LandscapeMap, 128, 960 * 400);
        set(W + WalkingObject_pos_x, 0);
        // The mask starts with every unit counting as an obstacle, so the zero expected after the
        // launch shows that the launch itself cleared it.
        wr16(obstacle_mask, 0xFFFF);
        set(walker_turn_delay, 3);
        set(walker_hop_sound_delay, 0);
        // The fraction of 300 must not reach the object: the expected positions are whole pixels.
        place_unit(1, 300 * 512 + 300, c.unit_row * 512 + 300);
        if (c.front_solid) pixel(301, c.unit_row - 6);
        if (c.own_solid) pixel(300, c.unit_row - 6);
        // A unit in the way is no obstacle to the launch.
        wr16(UnitOccupancyMask + 960 * (u32)((c.unit_row - 6) / 2) + 2 * (299 / 2), 0xFFFF);
        launch();
        EXPECT_EQ(rd16(obstacle_mask), 0u);
        wr16(UnitOccupancyMask + 960 * (u32)((c.unit_row - 6) / 2) + 2 * (299 / 2), 0);
        if (!c.launched) {
            // The position was cleared before the call, so zero here means that no object was
            // created.
            EXPECT_EQ(w(WalkingObject_pos_x), 0);
            continue;
        }
        EXPECT_EQ(w(WalkingObject_pos_x), c.column * 512);
        EXPECT_EQ(w(WalkingObject_pos_y), c.unit_row * 512);
        EXPECT_EQ(w(WalkingObject_prev_x), c.column * 512);
        EXPECT_EQ(w(WalkingObject_prev_y), c.unit_row * 512);
        EXPECT_EQ(w(WalkingObject_facing), c.facing);
        EXPECT_EQ(w(WalkingObject_fuse), 500);
        EXPECT_EQ(rd32(W + WalkingObject_frame_image), c.sheet);
        // Both counters held other values before the launch, 3 and 0, so these checks prove that
        // the launch writes them.
        EXPECT_EQ(get(walker_turn_delay), 0);
        EXPECT_EQ(get(walker_hop_sound_delay), 12);
    }
}

TEST_F(WalkingObjectTest, FuseRunsOutOnTheFiveHundredthUpdate) {
    for (i32 bonus : {0, 1}) {
        SCOPED_TRACE(bonus);
        clear_explosions();
        guest_fill(LandscapeMap, 128, 960 * 400);
        stand(200, 299);
        set(TeamBonusFlags + 8, bonus);
        launch();
        // The fuse starts at 500 and loses one per update, so 499 updates leave 1 and the next one
        // sets it off.
        for (int i = 1; i < 500; i++) update();
        EXPECT_TRUE(slot_explosions().empty());
        EXPECT_EQ(w(WalkingObject_fuse), 1);
        const i32 x = w(WalkingObject_pos_x), y = w(WalkingObject_pos_y);
        EXPECT_EQ(y, 299 * 512);
        EXPECT_EQ(x, (201 + 499) * 512);  // one pixel a tick on flat ground
        update();
        EXPECT_EQ(w(WalkingObject_pos_x), 0);
        // The object takes one more step of 512 in its last update. The explosion's corner is then
        // 12 pixels left (6144) and 24 up (12288), and the team bonus doubles both strengths, 75
        // to 150 and 40 to 80.
        EXPECT_EQ(slot_explosions(), (std::vector<Explosion>{{x + 512 - 6144, y - 12288, bonus ? 150u : 75u,
                                                               bonus ? 80u : 40u, 0}}));
    }
}

// SPACE is judged by the fuse after this tick's decrement: 497 and above launches again, 485 to
// 496 does nothing, 484 and below detonates. The gap keeps a press that is still held after a
// launch from detonating the object at once.
TEST_F(WalkingObjectTest, SpaceRelaunchesWaitsOrDetonates) {
    struct Case {
        i32 fuse_after;
        const char* outcome;
    };
    for (Case c : {Case{499, "relaunch"}, Case{497, "relaunch"}, Case{496, "nothing"}, Case{485, "nothing"},
                   Case{484, "detonate"}, Case{1, "detonate"}}) {
        SCOPED_TRACE(c.fuse_after);
        clear_explosions();
        guest_fill(LandscapeMap, 128, 960 * 400);
        stand(200, 299);
        set(walker_relaunch_count, 0);
        // Column 250 is well away from the unit at 200, so a new launch shows up as a jump back to
        // column 201.
        walker_at(250, 299, 1);
        set(W + WalkingObject_fuse, c.fuse_after + 1);
        wr8(kSpace, 1);
        update();
        wr8(kSpace, 0);
        // The order of the tests matters, since a detonated object is known by its cleared
        // position whatever its fuse holds. A fuse of 500 can only come from a new launch, as the
        // cases leave 499 at most.
        const std::string outcome = w(WalkingObject_pos_x) == 0 ? "detonate"
                                    : w(WalkingObject_fuse) == 500 ? "relaunch"
                                                                   : "nothing";
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(slot_explosions().size(), outcome == "detonate" ? 1u : 0u);
        if (outcome == "relaunch") {
            EXPECT_EQ(w(WalkingObject_pos_x), 201 * 512);
        }
        EXPECT_EQ(get(walker_relaunch_count), outcome == "relaunch" ? 4 : 0);
    }
}

// The special image follows the count before the launch, rounded down to a multiple of 16, plus
// 1824: 100 gives 96 + 1824 = 1920, and 284 gives 272 + 1824 = 2096. Counts go up by 4, so an
// image lasts four re-launches. 96 and 288 lie just outside the range.
TEST_F(WalkingObjectTest, SpecialFramesOnTheTwentySixthToSeventySecondRelaunch) {
    stand(200, 299);
    struct Case {
        i32 count_before;
        u32 offset;
    };
    // Re-launch r has count 4 (r - 1) before it.
    for (Case c : {Case{96, 0}, Case{100, 1920}, Case{112, 1936}, Case{284, 2096}, Case{288, 0}}) {
        SCOPED_TRACE(c.count_before);
        walker_at(201, 299, 1);
        set(W + WalkingObject_fuse, 500);
        set(W + WalkingObject_anim_counter, 12);
        set(walker_relaunch_count, c.count_before);
        wr8(kSpace, 1);
        update();
        EXPECT_EQ(get(walker_relaunch_count), c.count_before + 4);
        EXPECT_EQ(rd32(W + WalkingObject_frame_image), kRight + c.offset);
    }
}

TEST_F(WalkingObjectTest, WalksClimbsThreePixelsAndTurnsAtFour) {
    struct Case {
        i32 step;
        i32 x1, y1, facing1, x2, y2, facing2;
    };
    // Three pixels: into the column, then lifted onto the step.  Four: turned
    // and put back, then walking the other way.
    for (Case c : {Case{3, 101, 299, 1, 102, 296, 1}, Case{4, 100, 299, -1, 99, 299, -1}}) {
        SCOPED_TRACE(c.step);
        guest_fill(LandscapeMap, 128, 960 * 400);
        ground(300, 0, 100);
        // The step's top is at row 297 or 296. An object standing on it rests one row higher,
        // which is why the three-pixel climb ends at row 296.
        ground(300 - c.step, 101, 959);
        walker_at(100, 299, 1);
        set(walker_turn_delay, 0);
        update();
        EXPECT_EQ(w(WalkingObject_pos_x), c.x1 * 512);
        EXPECT_EQ(w(WalkingObject_pos_y), c.y1 * 512);
        EXPECT_EQ(w(WalkingObject_facing), c.facing1);
        update();
        EXPECT_EQ(w(WalkingObject_pos_x), c.x2 * 512);
        EXPECT_EQ(w(WalkingObject_pos_y), c.y2 * 512);
        EXPECT_EQ(w(WalkingObject_facing), c.facing2);
    }
    // Flat ground: the walking frames change every four ticks.
    guest_fill(LandscapeMap, 128, 960 * 400);
    ground(300);
    walker_at(100, 299, 1);
    set(W + WalkingObject_anim_counter, 0);
    std::vector<u32> offsets;
    for (int i = 0; i < 12; i++) {
        update();
        offsets.push_back(rd32(W + WalkingObject_frame_image) - kRight);
    }
    // The counter goes up before the image is chosen, so image 0 shows for counts 1 to 3 only.
    // Counts 4 to 7 and 8 to 11 give the next two, 16 bytes apart, and 12 wraps to the first.
    EXPECT_EQ(offsets, (std::vector<u32>{0, 0, 0, 16, 16, 16, 16, 32, 32, 32, 32, 0}));
}

TEST_F(WalkingObjectTest, HopOverAGapWithTheHopSample) {
    ground(300, 0, 120);
    walker_at(120, 299, 1);
    set(walker_hop_sound_delay, 0);
    update();  // steps into column 121, where the ground falls away
    EXPECT_EQ(w(WalkingObject_airborne), 0);
    // Sounds of the step into the gap are dropped so that the count below covers the hop alone.
    clear_sounds();
    update();
    EXPECT_EQ(w(WalkingObject_airborne), 10);
    EXPECT_EQ(w(WalkingObject_vel_x), 593);
    EXPECT_EQ(w(WalkingObject_vel_y), -1280);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].sample, 17u);
    EXPECT_EQ(sounds()[0].volume, 255u);
    EXPECT_EQ(get(walker_hop_sound_delay), 50);
    // Bit 1 is clear because unit 1 is the current unit: it does not block its own object, while
    // the other units do.
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu ^ (1u << 1));
}

TEST_F(WalkingObjectTest, CeilingAndWallBouncesDuringAHop) {
    struct Ceiling {
        i32 vy, after;
    };
    // An upward speed of 1280 comes back as two thirds, 853, but 300 comes back in full. A
    // downward speed of 200 is left alone.
    for (Ceiling c : {Ceiling{-1280, 853}, Ceiling{-300, 300}, Ceiling{200, 200}}) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        pixel(100, 196);
        walker_at(100, 200, 1);
        set(W + WalkingObject_airborne, 10);
        set(W + WalkingObject_vel_y, c.vy);
        set(W + WalkingObject_prev_y, 203 * 512 + 100);
        // The collision routine takes the object's pixel position in EAX and EDX and is called
        // directly, so no gravity or movement changes the numbers.
        R.EAX = 100;
        R.EDX = 200;
        call_guest(mxls_423f4e);
        EXPECT_EQ(w(WalkingObject_vel_y), c.after) << c.vy;
        EXPECT_EQ(w(WalkingObject_pos_y), 205 * 512);  // two rows below the previous row
        EXPECT_EQ(w(WalkingObject_prev_y), 205 * 512);
    }
    struct Wall {
        i32 vx, after;
        i32 delay;
    };
    // 593 is reversed and halved to -296, while -200 comes back as 200. With the delay still
    // running the speed stays as it is, though the object is put back all the same.
    for (Wall c : {Wall{593, -296, 0}, Wall{-200, 200, 0}, Wall{593, 593, 2}}) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        pixel(101, 196);
        walker_at(100, 200, 1);
        set(W + WalkingObject_airborne, 10);
        set(W + WalkingObject_vel_x, c.vx);
        set(W + WalkingObject_pos_x, 101 * 512);
        set(walker_turn_delay, c.delay);
        R.EAX = 100;
        R.EDX = 200;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_423f4e);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(w(WalkingObject_vel_x), c.after) << c.vx;
        EXPECT_EQ(w(WalkingObject_pos_x), 100 * 512);  // back where it was
        EXPECT_EQ(w(WalkingObject_facing), 1);
        // A bounce starts a delay of 3, and a contact during the delay counts it down by one, so
        // touching the same wall again does not reverse the object straight away.
        EXPECT_EQ(get(walker_turn_delay), c.delay == 0 ? 3 : c.delay - 1);
    }
}

TEST_F(WalkingObjectTest, LeavingTheWorld) {
    set(gravity, 0);
    struct Case {
        i32 px, py;
        bool stays, splash;
    };
    // The bottom limit is row 387, four rows lower than for the unit remains. Leaving at the side
    // makes no splash.
    for (Case c : {Case{960, 100, true, false}, Case{961, 100, false, false}, Case{-1, 100, false, false},
                   Case{500, 386, true, false}, Case{500, 387, false, true}}) {
        SCOPED_TRACE(c.px * 1000 + c.py);
        clear_explosions();
        clear_sounds();
        walker_at(0, 0, 1);
        set(W + WalkingObject_airborne, 10);  // no hop from the empty ground
        set(W + WalkingObject_pos_x, c.px * 512 + (c.px < 0 ? -5 : 5));
        set(W + WalkingObject_pos_y, c.py * 512 + 5);
        update();
        EXPECT_EQ(w(WalkingObject_pos_x) != 0, c.stays);
        if (c.splash) {
            const std::vector<Sound> heard = splash_sounds();
            // This has to stop the test on failure, because the lines below read the first
            // element.
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].volume, 128u);
            EXPECT_EQ(heard[0].pan, pan_at(c.px * 512));
        } else {
            EXPECT_TRUE(splash_sounds().empty());
        }
    }
}

TEST_F(WalkingObjectTest, DrawQueuesTheFrame) {
    call_keeping_all_but_eax(mxls_424879);
    EXPECT_TRUE(sprites().empty());
    walker_at(300, 200, -1);
    wr32(W + WalkingObject_frame_image, kLeft + 16);
    call_keeping_all_but_eax(mxls_424879);
    // The 16 x 6 image starts 8 pixels left and 5 up, so its bottom row is the object's own row
    // 200.
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kLeft + 16, 292, 195, 16, 6}}));
}

}  // namespace
}  // namespace objects_test
