// A round on flat ground with a scattered bomb, a dropped object and the
// walking object, run tick by tick in the logic tick's order with a frame
// after every tick: the samples, explosions and sprites are those the rules
// give, and the map under the taken object is as before its landing.
#include "objects_fixture.h"

namespace objects_test {
namespace {

constexpr u32 kBombFrames = 0x50DBF0, kWalkerRight = 0x52CF20;
constexpr u32 kKindsA = 0x4623E4, kKindsC = 0x462564, kMessagesC = 0x462504;
constexpr i32 kGround = 300;  // first ground row

class ObjectsRoundTest : public ObjectsTest {
protected:
    struct Tick {
        std::vector<Sound> sounds;
        std::vector<Sprite> sprites;
    };

    Tick run_tick() {
        clear_sounds();
        for (GuestFn update : {mxls_4204ea, mxls_420fef, mxls_420989, mxls_421f32, mxls_4245ae})
            call_keeping_all_but_eax(update);
        Tick t{sounds(), {}};
        set(draw_count, 0);
        for (GuestFn draw : {mxls_424879, mxls_422537, mxls_420914, mxls_420da9, mxls_421253})
            call_keeping_all_but_eax(draw);
        t.sprites = sprites();
        return t;
    }
};

TEST_F(ObjectsRoundTest, BombDroppedObjectAndWalker) {
    ground(kGround);
    // Scenery around the place where the object will come to rest, off its
    // own column.
    for (i32 r = 288; r < 300; r++)
        for (i32 c = 714; c <= 726; c++)
            if (c != 720) pixel(c, r, (u8)(3 * r + c) & 0x7F);
    std::vector<u8> before;
    for (i32 r = 288; r < 300; r++) {
        const std::vector<u8> row = get_bytes(LandscapeMap + 960 * (u32)r + 714, 13);
        before.insert(before.end(), row.begin(), row.end());
    }
    set(gravity, 40);
    set(turn_length_ticks, 1500);
    set(current_unit, 0);
    place_unit(0, 100 * 512, 299 * 512);
    set(unit(0) + UnitRecord_facing, 1);
    set(unit(0) + UnitRecord_weapon_power, 33);
    set(unit(0) + UnitRecord_energy, 60);
    place_unit(5, 805 * 512, 299 * 512);
    // A scattered bomb with a countdown of 50.
    set(bomb_fuse_time, 1);
    set(ProximityBombRecord + ProximityBombRecord_pos_x, 800 * 512);
    set(ProximityBombRecord + ProximityBombRecord_pos_y, 299 * 512);
    set(ProximityBombRecord + ProximityBombRecord_kind, 0);
    // Every content is energy (kind 30), in the sets of the draw and of the
    // update.
    for (u32 c = 0; c < 24; c++) {
        wr32(kKindsA + 4 * c, 30);
        wr32(kKindsC + 4 * c, 30);
        wr32(kMessagesC + 4 * c, 0x470000 + c);
    }
    for (u32 r = 0; r < 23; r++)
        for (u32 c = 0; c < 13; c++) wr8(kEnergyPicture + 320 * r + c, (u8)(r + c + 1));

    // The drop after the turn: the first x drawn is 720 (seed 51612).
    set(crate_drops, 1);
    set(next_drop_turn, 1);
    set(RandomGenerator_seed, 0);
    set(RandomGenerator_addend, 51612 - 13849);
    clear_sounds();
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_421c49);
    std::vector<u32> samples;
    for (const Sound& s : sounds()) samples.push_back(s.sample);
    ASSERT_EQ(get(LandscapeObject + LandscapeObject_pos_x), 720 * 512);
    EXPECT_EQ(get(LandscapeObject + LandscapeObject_pos_y), (kGround + 1 - 128) * 512);

    // Weapon 62: the walker starts one pixel in front of the unit.
    call_keeping_all_but_eax(mxls_4239da);
    wr16(obstacle_mask, 0xFFFF);

    int landed = 0, taken = 0;
    for (int tick = 1; tick <= 520; tick++) {
        if (landed != 0 && tick == landed + 5) place_unit(0, 726 * 512, 299 * 512);  // walks in
        const Tick t = run_tick();
        for (const Sound& s : t.sounds) samples.push_back(s.sample);
        if (landed == 0 && get(LandscapeObject + LandscapeObject_rest_count) != 0) {
            landed = tick;
            // Stamped, with the ground under it saved.
            EXPECT_EQ(get(LandscapeObject + LandscapeObject_map_offset), 288 * 960 + 714);
            EXPECT_EQ(get_bytes(ObjectSaveUnder, 156), before);
            EXPECT_EQ(rd8(LandscapeMap + 960 * 299 + 720), 22 + 6 + 1);  // picture row 22, column 6
        }
        if (taken == 0 && landed != 0 && get(LandscapeObject + LandscapeObject_pos_x) == 0) taken = tick;

        // Frames: the walker first, then the object in the air, then the bomb.
        const i32 wx = 101 + tick;
        const Sprite walker{kWalkerRight + 16 * ((4 * (u32)tick % 48) / 16), wx - 8, 294, 16, 6};
        // The bomb settles on the ground by gravity: each contact (ticks 5,
        // 10, 14 and 19) puts its spin back to 0, so it shows frame 0.
        if (tick == 20) {
            EXPECT_EQ(t.sprites, (std::vector<Sprite>{walker, {kBombFrames, 796, 295, 16, 7}}));
        }
        if (tick == 150) {
            const i32 oy = (173 * 512 + 50 * 341) / 512;
            EXPECT_EQ(t.sprites, (std::vector<Sprite>{walker, {kEnergyPicture, 714, oy - 22, 13, 23}}));
        }
    }
    ASSERT_NE(landed, 0);
    EXPECT_EQ(taken, landed + 5);
    EXPECT_EQ(get(unit(0) + UnitRecord_energy), 85);
    // The ground under the object is as before its landing, byte for byte.
    std::vector<u8> after;
    for (i32 r = 288; r < 300; r++) {
        const std::vector<u8> row = get_bytes(LandscapeMap + 960 * (u32)r + 714, 13);
        after.insert(after.end(), row.begin(), row.end());
    }
    EXPECT_EQ(after, before);

    // The drop's sample, three beeps, the bomb's big explosion heard left
    // and right, the pickup, and the walker's big explosion.
    EXPECT_EQ(samples, (std::vector<u32>{66, 30, 30, 30, 55, 55, 68, 55, 55}));
    // The bomb in the 25th tick of its countdown, the walker in its 500th
    // update, one pixel a tick from column 101, in the explosion slots in
    // that order (nothing runs the explosions on here).
    EXPECT_EQ(slot_explosions(), (std::vector<Explosion>{{776 * 512, 275 * 512, 45, 50, 5},
                                                         {601 * 512 - 6144, 299 * 512 - 12288, 75, 33, 0}}));
    EXPECT_EQ(get(WalkingObject + WalkingObject_pos_x), 0);
}

}  // namespace
}  // namespace objects_test
