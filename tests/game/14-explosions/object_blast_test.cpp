// Blasts on bombs, small projectiles and landscape objects.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

// Places records by hand around a blast's centre, runs one blast and reads back what it did to
// them, with a separate guest routine for bombs, small projectiles and landscape objects. blast()
// takes the explosion's corner, so each test works out the centre itself; size 45 puts it 45 / 2 =
// 22 px in. The records begin with x and y, and an object whose x reads 0 is gone. Explosions set
// off by destroyed objects are only looked up in their slots, not run.
class ObjectBlastTest : public ExplosionsTest {
protected:
    static constexpr i32 kX = 400 * 512, kY = 150 * 512;
    static u32 bomb(u32 i) { return ProximityBombRecord + 40 * i; }
    static u32 small(u32 i) { return SmallProjectile + 28 * i; }
    static u32 object(u32 i) { return LandscapeObject + 36 * i; }
    void blast(GuestFn fn, i32 size) {
        R.EAX = (u32)kX;
        R.EDX = (u32)kY;
        R.EBX = (u32)size;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(fn);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
};

TEST_F(ObjectBlastTest, BombsAreThrownAway) {
    const i32 cx = kX + 22 * 512, cy = kY + 22 * 512;  // size 45
    // The force f falls with the squared distance and the speed is 32 x f: at 10 px, (2025 - 100)
    // x 50 / 2025 = 47 and 32 x 47 = 1504. A bomb on the centre goes straight up at 32 x 50; one
    // at 45 px is out of reach.
    struct Case {
        i32 dx, dy;
        bool moved;
        i32 vel_x, vel_y;
    } cases[] = {
        {10, 0, true, 1504, 0},
        {10, 10, true, 32 * 45, 32 * 45},  // f = (2025 - 200) x 50 / 2025 = 45
        {0, 0, true, 0, -1600},
        {45, 0, false, 0, 0},
        {44, 0, true, 0, 0},  // f = 89 x 50 / 2025 = 2: 32 x 2 = 64 across
    };
    cases[4].vel_x = 64;
    for (const Case& c : cases) {
        // A start speed of 1 shows that the blast replaces the speed: 1504 comes out, not 1505.
        wr32(bomb(5) + ProximityBombRecord_vel_x, 1);
        wr32(bomb(5) + ProximityBombRecord_vel_y, 1);
        wr32(bomb(5), (u32)(cx + c.dx * 512));
        wr32(bomb(5) + 4, (u32)(cy + c.dy * 512));
        // Neither expected value is 7, so the routine has to write the flag on a miss too.
        wr32(blast_hit_bomb, 7);
        blast(mxls_41f20d, 45);
        EXPECT_EQ(rd32(blast_hit_bomb), c.moved ? 1u : 0u) << c.dx << "," << c.dy;
        EXPECT_EQ((i32)rd32(bomb(5) + 4), cy + c.dy * 512 - (c.moved ? 512 : 0));
        if (c.moved) {
            EXPECT_EQ((i32)rd32(bomb(5) + ProximityBombRecord_vel_x), c.vel_x) << c.dx << "," << c.dy;
            EXPECT_EQ((i32)rd32(bomb(5) + ProximityBombRecord_vel_y), c.vel_y) << c.dx << "," << c.dy;
        }
    }
}

TEST_F(ObjectBlastTest, SmallProjectilesAreThrownUpAndAside) {
    // Size 30: centre 15 px in.
    const i32 cx = kX + 15 * 512, cy = kY + 15 * 512;
    // Across, the speed is 16 x (30 - distance): 5 px left gives -400. Upwards it is 8 x (30 -
    // distance), even from below the centre: 20 px gives -80. With no distance across, it goes
    // right at 16 x 31.
    struct Case {
        i32 dx, dy, vel_x, vel_y;
    } cases[] = {{-5, 20, -400, -80}, {0, 0, 16 * 31, -240}, {0, 29, 16 * 31, -8}, {3, -2, 16 * 27, -224}};
    for (const Case& c : cases) {
        wr32(small(9), (u32)(cx + c.dx * 512));
        wr32(small(9) + 4, (u32)(cy + c.dy * 512));
        blast(mxls_41f32a, 30);
        EXPECT_EQ((i32)rd32(small(9) + SmallProjectile_vel_x), c.vel_x) << c.dx << "," << c.dy;
        EXPECT_EQ((i32)rd32(small(9) + SmallProjectile_vel_y), c.vel_y) << c.dx << "," << c.dy;
        EXPECT_EQ((i32)rd32(small(9) + 4), cy + c.dy * 512 - 512);
    }
    // Outside: untouched.
    wr32(small(9) + SmallProjectile_vel_x, 5);
    // 30 px equals the size and is out of reach; y stays where the last case left it, near the
    // centre.
    wr32(small(9), (u32)(cx + 30 * 512));
    blast(mxls_41f32a, 30);
    EXPECT_EQ(rd32(small(9) + SmallProjectile_vel_x), 5u);
}

TEST_F(ObjectBlastTest, LandscapeObjectsExplodeInAChain) {
    for (u32 k = 0; k < 24; k++) wr32(ObjectKindTable + 4 * k, k + 20);  // content 10, 11: kinds 30, 31
    // Size 20 reaches 24 px: centre 12 px in.
    const i32 cx = kX + 12 * 512, cy = kY + 12 * 512;
    wr32(object(0), (u32)(cx + 23 * 512));  // at r - 1: destroyed, stamped
    wr32(object(0) + 4, (u32)cy);
    wr32(object(0) + LandscapeObject_map_offset, 1234);
    wr32(object(0) + LandscapeObject_content, 10);
    wr32(object(2), (u32)(cx - 24 * 512));  // at r: kept
    wr32(object(2) + 4, (u32)cy);
    wr32(object(3), (u32)cx);  // not stamped, ordinary kind
    wr32(object(3) + 4, (u32)cy);
    wr32(object(3) + LandscapeObject_content, 3);
    // What lay under the objects: record 0's comes back, record 3 has none.
    for (u32 i = 0; i < 156; i++) {
        // 156 bytes are 12 rows of 13. The values run from 1 to 100, so they cannot be mistaken
        // for record 3's 0xC7.
        wr8(ObjectSaveUnder + i, (u8)(1 + i % 100));
        wr8(ObjectSaveUnder + 3 * 156 + i, 0xC7);
    }
    blast(mxls_41f422, 20);
    EXPECT_EQ(rd32(object(0)), 0u);
    EXPECT_NE(rd32(object(2)), 0u);
    EXPECT_EQ(rd32(object(3)), 0u);
    for (u32 i = 0; i < 156; i++)
        ASSERT_EQ(rd8(LandscapeMap + 1234 + 960 * (i / 13) + i % 13), (u8)(1 + i % 100)) << i;
    // Record 3's map offset is 0, not stamped; taken as a place, it would put the 0xC7 bytes in
    // the map's top left corner.
    for (u32 i = 0; i < 13; i++) EXPECT_NE(rd8(LandscapeMap + i), 0xC7) << i;
    // Two explosions of size 45, damage 50, from 24 px above and left.
    EXPECT_EQ((i32)rd32(slot(0)), cx + 23 * 512 - 12288);
    EXPECT_EQ((i32)rd32(slot(0) + 4), cy - 12288);
    EXPECT_EQ(rd32(slot(0) + ExplosionSlot_blast_size), 45u);
    EXPECT_EQ(rd32(slot(0) + ExplosionSlot_damage), 50u);
    EXPECT_EQ((i32)rd32(slot(1)), cx - 12288);
    // Set by record 3, whose content 3 is kind 23; record 0's kind 30 leaves it alone.
    EXPECT_EQ(rd32(explosion_turn_word), 50u);

    // Kinds 30 and 31 leave the commentary countdown alone.
    wr32(explosion_turn_word, 0);
    wr32(object(4), (u32)cx);
    wr32(object(4) + 4, (u32)cy);
    wr32(object(4) + LandscapeObject_content, 11);
    blast(mxls_41f422, 20);
    EXPECT_EQ(rd32(object(4)), 0u);
    EXPECT_EQ(rd32(explosion_turn_word), 0u);

    // Every slot busy: the object is destroyed all the same.
    for (u32 k = 0; k < 8; k++) wr32(slot(k), 1);
    // Only x is written again; the test counts on y and content staying in the destroyed record.
    wr32(object(4), (u32)cx);
    blast(mxls_41f422, 20);
    EXPECT_EQ(rd32(object(4)), 0u);
}

}  // namespace
