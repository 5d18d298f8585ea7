// Unit remains: where the pair goes in the array, the tumble, impacts,
// leaving the world and the draw.
#include "objects_fixture.h"

namespace objects_test {
namespace {

// Exercises the guest routines that create, move and draw a unit's remains: a test writes guest
// memory, calls a routine and reads the records back. A spawn fills two records of one array, a
// tumbling particle and a team marker, and the update and the draw then work from those records.
// Positions and velocities are in 1/512 pixel. An x position of zero marks a record as free, so
// the tests set and check that field to control which records take part.
constexpr u32 kParticleImages = 0x50DEF0;
constexpr u32 kMarkerSheet = 0x4EFD30;

// Records are 32 bytes apart, so record 3 starts 96 bytes into the array.
u32 falling(u32 i) { return FallingObject + 32 * i; }

class UnitRemainsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        set(gravity, 0);
        set(RandomGenerator_seed, 1234);
        set(RandomGenerator_addend, 99);
        // Team slot 2 plays team record 7, whose marker image is 5.
        set(slot_team + 8, 7);
        set(TeamStyleRecord + 14 * 7, 5);
    }
    static void in_use(u32 i) { set(falling(i) + FallingObject_pos_x, 1); }
    // The odd register values are markers: a routine that clobbers ECX, ESI, EDI or EBP fails
    // here. EAX, EDX and EBX carry the arguments and are not checked afterwards.
    void spawn(i32 x, i32 y, u32 unit) {
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = unit;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        call_guest(mxls_420edd);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    void update() { call_keeping_all_but_eax(mxls_420fef); }
};

TEST_F(UnitRemainsTest, SpawnPlacesParticleAndMarker) {
    struct Case {
        const char* name;
        std::vector<u32> used;
        u32 particle, marker;
    };
    std::vector<u32> all, all_but_7, all_but_1;
    for (u32 i = 0; i < 32; i++) {
        all.push_back(i);
        if (i != 7) all_but_7.push_back(i);
        if (i != 1) all_but_1.push_back(i);
    }
    // The particle takes the first free record, or record 0 if there is none; the marker takes the
    // next free one, or record 1. With only record 1 free the particle gets it, no other is left,
    // and the marker's fallback lands on the same record.
    const Case cases[] = {{"empty", {}, 0, 1},
                          {"records 0 to 4 used", {0, 1, 2, 3, 4}, 5, 6},
                          {"only record 7 free", all_but_7, 7, 1},
                          {"full", all, 0, 1},
                          {"only record 1 free", all_but_1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 i = 0; i < 32; i++) set(falling(i) + FallingObject_pos_x, 0);
        for (u32 i : c.used) in_use(i);
        // The generator state must be copied before the spawn, which advances it. The draws must
        // also keep this order, particle x and y, then marker x and y, or the expected velocities
        // shift.
        Lcg lcg{(u32)get(RandomGenerator_seed), (u32)get(RandomGenerator_addend)};
        const i32 pvx = lcg.draw(-256, 256), pvy = lcg.draw(-768, -512);
        const i32 mvx = lcg.draw(-256, 256), mvy = lcg.draw(-512, -256);
        spawn(300 * 512, 100 * 512, 9);  // unit 9: team slot 2
        // When both share a record the marker has overwritten the particle, so just the marker's
        // values can be read.
        if (c.particle != c.marker) {
            EXPECT_EQ(get(falling(c.particle) + FallingObject_pos_x), 300 * 512);
            EXPECT_EQ(get(falling(c.particle) + FallingObject_kind), 0);
            EXPECT_EQ(get(falling(c.particle) + FallingObject_vel_x), pvx);
            EXPECT_EQ(get(falling(c.particle) + FallingObject_vel_y), pvy);
            EXPECT_EQ(get(falling(c.particle) + FallingObject_frame), 0);
        }
        EXPECT_EQ(get(falling(c.marker) + FallingObject_pos_x), 300 * 512);
        EXPECT_EQ(get(falling(c.marker) + FallingObject_pos_y), 100 * 512);
        EXPECT_EQ(get(falling(c.marker) + FallingObject_kind), 1);
        EXPECT_EQ(get(falling(c.marker) + FallingObject_vel_x), mvx);
        EXPECT_EQ(get(falling(c.marker) + FallingObject_vel_y), mvy);
        // Marker images are 16 bytes apart: image 5 of team record 7 gives 5 * 16 = 80.
        EXPECT_EQ(get(falling(c.marker) + FallingObject_frame), 80);
    }
}

// A position of zero is the same as a free record, so this spawn leaves nothing for the update to
// move or the draw to queue.
TEST_F(UnitRemainsTest, SpawnAtXZeroLeavesTheRecordFree) {
    spawn(0, 100 * 512, 0);
    EXPECT_EQ(get(falling(0) + FallingObject_pos_x), 0);
    EXPECT_EQ(get(falling(1) + FallingObject_pos_x), 0);
    update();
    call_keeping_all_but_eax(mxls_421253);
    EXPECT_TRUE(sprites().empty());
}

TEST_F(UnitRemainsTest, ParticleTumblesWithItsSpeedAndTheMarkerStopsSideways) {
    struct Case {
        i32 vx, frame_before, frame_after;
    };
    // The frame advances by vx / 16 and wraps at 128: 40 + 4 = 44, 0 - 4 becomes 124, and 120 + 16
    // = 136 becomes 8. Below a speed of 64 in either direction it goes back to 0.
    for (Case c : {Case{63, 40, 0}, Case{-63, 40, 0}, Case{64, 40, 44}, Case{-64, 0, 124}, Case{256, 120, 8}}) {
        SCOPED_TRACE(c.vx);
        set(falling(0) + FallingObject_pos_x, 100 * 512);
        set(falling(0) + FallingObject_pos_y, 50 * 512);
        set(falling(0) + FallingObject_vel_x, c.vx);
        set(falling(0) + FallingObject_vel_y, 0);
        set(falling(0) + FallingObject_kind, 0);
        set(falling(0) + FallingObject_frame, c.frame_before);
        update();
        EXPECT_EQ(get(falling(0) + FallingObject_frame), c.frame_after);
        EXPECT_EQ(get(falling(0) + FallingObject_pos_x), 100 * 512 + c.vx);
    }
    // The marker moves sideways in this update only.
    set(gravity, 40);
    set(falling(1) + FallingObject_pos_x, 200 * 512);
    set(falling(1) + FallingObject_pos_y, 50 * 512);
    set(falling(1) + FallingObject_vel_x, 200);
    set(falling(1) + FallingObject_vel_y, -300);
    set(falling(1) + FallingObject_kind, 1);
    update();
    EXPECT_EQ(get(falling(1) + FallingObject_pos_x), 200 * 512 + 200);
    EXPECT_EQ(get(falling(1) + FallingObject_prev_y), 50 * 512);
    // The move uses the velocity from before gravity is added: y changes by -300, and only then
    // does -300 + 40 = -260 get stored.
    EXPECT_EQ(get(falling(1) + FallingObject_pos_y), 50 * 512 - 300);
    EXPECT_EQ(get(falling(1) + FallingObject_vel_y), -260);
    update();
    EXPECT_EQ(get(falling(1) + FallingObject_pos_x), 200 * 512 + 200);
}

// A particle lands on the ground (row 200) through a unit, slides along
// it, or hits a ceiling (rows 140 to 150): its position snaps to the last
// free pixel with the fraction of its move kept, the bounce's velocities are
// stored, and it sounds when either of them is above 256 (friction leaves
// 256 of 285 and 257 of 287; the ceiling sends back 30 % downwards).
TEST_F(UnitRemainsTest, LandingOnTheGroundThroughAUnitAndTheImpactSound) {
    ground(200);
    for (i32 y = 140; y <= 150; y++)
        for (i32 x = 680; x <= 720; x++) pixel(x, y);
    set(current_unit, 6);  // team 1's bank
    // A unit covering the path is no obstacle.
    for (i32 y = 150; y < 200; y++) wr16(UnitOccupancyMask + 960 * (u32)(y / 2) + 2 * (500 / 2), 1);
    struct Case {
        i32 px, py, vx, vy;
        i32 rest_py, bounced_vx, bounced_vy, frame;
        bool sound;
    };
    // The first fall comes back at 60 % of its speed: 51200 gives -30720. A fall at 600 leaves no
    // upward speed, so in those two cases the sideways speed alone decides about the sound.
    for (Case c : {Case{500, 140, 128, 100 * 512, 199, 128, -30720, 72, true},  // 64 + 128 / 16
                   Case{500, 199, 285, 600, 199, 256, 0, 81, false}, Case{500, 199, 287, 600, 199, 257, 0, 81, true},
                   Case{700, 152, 0, -856, 151, 0, 256, 0, false}, Case{700, 152, 0, -857, 151, 0, 257, 0, true}}) {
        SCOPED_TRACE(c.vx * 100000 + c.vy);
        clear_sounds();
        set(falling(0) + FallingObject_pos_x, c.px * 512 + 7);
        set(falling(0) + FallingObject_pos_y, c.py * 512 + 9);
        set(falling(0) + FallingObject_vel_x, c.vx);
        set(falling(0) + FallingObject_vel_y, c.vy);
        set(falling(0) + FallingObject_frame, 64);
        update();
        EXPECT_EQ(get(falling(0) + FallingObject_pos_x), c.px * 512 + 7 + c.vx);
        // The low nine bits of the unobstructed move survive the snap. For a fall of 600 from row
        // 199 that is (9 + 600) & 511 = 97, so the particle rests at 199 * 512 + 97.
        EXPECT_EQ(get(falling(0) + FallingObject_pos_y), c.rest_py * 512 + ((c.py * 512 + 9 + c.vy) & 511));
        EXPECT_EQ(get(falling(0) + FallingObject_vel_x), c.bounced_vx);
        EXPECT_EQ(get(falling(0) + FallingObject_vel_y), c.bounced_vy);
        EXPECT_EQ(get(falling(0) + FallingObject_frame), c.frame);
        if (c.sound)
            EXPECT_EQ(sounds(), (std::vector<Sound>{{30, 255, pan_at(c.px * 512), 1}}));
        else
            EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
    }
}

TEST_F(UnitRemainsTest, LeavingTheWorld) {
    struct Case {
        i32 tx, ty;
        bool stays, splash;
    };
    // Column 960 still counts as inside, 961 does not. A record out at the side and below the
    // water line at once, as in the last case, still splashes. The sub-pixel part points away from
    // zero because -1 * 512 + 5 would divide down to column 0.
    for (Case c : {Case{960, 100, true, false}, Case{961, 100, false, false}, Case{-1, 100, false, false},
                   Case{500, 382, true, false}, Case{500, 383, false, true}, Case{970, 383, false, true}}) {
        SCOPED_TRACE(c.tx * 1000 + c.ty);
        clear_sounds();
        set(falling(3) + FallingObject_pos_x, c.tx * 512 + (c.tx < 0 ? -5 : 5));
        set(falling(3) + FallingObject_pos_y, c.ty * 512 + 5);
        set(falling(3) + FallingObject_vel_x, 0);
        set(falling(3) + FallingObject_vel_y, 0);
        update();
        EXPECT_EQ(get(falling(3) + FallingObject_pos_x) != 0, c.stays);
        if (c.splash)
            EXPECT_EQ(splash_sounds(), (std::vector<Sound>{{14, 128, pan_at(c.tx * 512), 0}}));
        else
            EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(UnitRemainsTest, DrawQueuesMarkerAndParticle) {
    spawn(300 * 512 + 100, 100 * 512 + 100, 9);
    set(falling(0) + FallingObject_frame, 37);
    call_keeping_all_but_eax(mxls_421253);
    // The particle's image offset drops the low four bits of the frame, 37 to 32. Its 2 x 2 image
    // starts one pixel left of and above (300, 100); the 10 x 11 marker starts 5 left and 8 above.
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kParticleImages + 32, 299, 99, 2, 2}, {kMarkerSheet + 80, 295, 92, 10, 11}}));
}

}  // namespace
}  // namespace objects_test
