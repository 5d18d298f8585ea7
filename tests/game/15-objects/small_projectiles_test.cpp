// Small projectiles: flight, contact explosions by type and team bonus, the
// cutting type, leaving the world and the draw.
#include <algorithm>

#include "objects_fixture.h"

namespace objects_test {
namespace {

u32 rec(u32 i) { return SmallProjectile + 28 * i; }

struct Box {
    i32 x0, y0, x1, y1;
    bool operator==(const Box&) const = default;
};

constexpr u32 kCutMask = 0x52A400;  // 11 x 11 in the sprite sheet, 320 bytes a row

class SmallProjectileTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        set(gravity, 0);
        set(current_unit, 5);  // team 1
        set(unit(5) + UnitRecord_weapon_power, 30);
    }
    static void shot(u32 i, i32 x, i32 y, i32 vx, i32 vy, u32 type) {
        set(rec(i) + SmallProjectile_pos_x, x);
        set(rec(i) + SmallProjectile_pos_y, y);
        set(rec(i) + SmallProjectile_vel_x, vx);
        set(rec(i) + SmallProjectile_vel_y, vy);
        set(rec(i) + SmallProjectile_type, (i32)type);
        set(rec(i) + SmallProjectile_cut_countdown, 0);
    }
    void update() { call_keeping_all_but_eax(mxls_420989); }
    // The bounding box of the emptied bytes in rows 200 to 399 (x0 = 960
    // when there are none).
    Box cut_box() const {
        Box b{960, 400, -1, -1};
        const std::vector<u8> rows = get_bytes(LandscapeMap + 960 * 200, 960 * 200);
        for (i32 i = 0; i < 960 * 200; i++)
            if (rows[(size_t)i] == 128) {
                const i32 x = i % 960, y = 200 + i / 960;
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
            }
        return b;
    }
};

TEST_F(SmallProjectileTest, FlightGravitySpinAndSettle) {
    set(gravity, 25);
    shot(0, 100 * 512, 50 * 512, 10, 8191, 0);
    shot(1, 200 * 512, 50 * 512, 0, 8192, 0);
    set(rec(1) + SmallProjectile_rotation, 4);
    set(settle_ticks, 0);
    update();
    EXPECT_EQ(get(rec(0) + SmallProjectile_pos_x), 100 * 512 + 10);
    EXPECT_EQ(get(rec(0) + SmallProjectile_pos_y), 50 * 512 + 8191);  // moved by the old speed
    EXPECT_EQ(get(rec(0) + SmallProjectile_vel_y), 8216);
    EXPECT_EQ(get(rec(1) + SmallProjectile_vel_y), 8192);
    EXPECT_EQ(get(rec(0) + SmallProjectile_rotation), 8);
    EXPECT_EQ(get(rec(1) + SmallProjectile_rotation), 124);  // no speed spins backwards
    EXPECT_EQ(get(settle_ticks), 50);
}

TEST_F(SmallProjectileTest, ContactExplodesBySizeAndBonus) {
    ground(200);
    struct Case {
        const char* name;
        u32 type;
        i32 bonus, drop_row;
        u32 size, damage;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 24, 30},
        {"plain with the team bonus", 0, 1, 0, 45, 60},
        {"plain with the bonus in a drop-row turn", 0, 1, 1, 24, 30},
        {"unknown type acts as plain", 12, 1, 0, 45, 60},
        {"type 54", 54, 1, 0, 55, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_explosions();
        set(TeamBonusFlags + 12 + 4, c.bonus);
        set(small_projectile_spawning, c.drop_row);
        shot(2, 300 * 512, 199 * 512, 0, 0, c.type);  // ground right below
        update();
        EXPECT_EQ(get(rec(2) + SmallProjectile_pos_x), 0);
        EXPECT_EQ(slot_explosions(), (std::vector<Explosion>{{292 * 512, 171 * 512, c.size, c.damage, 10}}));
    }
}

TEST_F(SmallProjectileTest, ContactByAnObstacleUnitAndOnlyInsideTheBand) {
    // A unit whose bit is in the obstacle mask counts as ground.
    wr16(UnitOccupancyMask + 960 * 50 + 2 * 150, 1 << 4);
    shot(0, 300 * 512, 100 * 512, 0, 0, 0);
    update();
    EXPECT_EQ(slot_explosions().size(), 1u);
    clear_explosions();
    wr16(obstacle_mask, 0xFFFF ^ (1 << 4));
    shot(0, 300 * 512, 100 * 512, 0, 0, 0);
    update();
    EXPECT_TRUE(slot_explosions().empty());
    // Rows 8 and 386 lie outside the contact band.
    ground(0);
    for (i32 row : {8, 386}) {
        shot(0, 300 * 512, row * 512, 0, 0, 0);
        update();
        EXPECT_NE(get(rec(0) + SmallProjectile_pos_x), 0) << row;
    }
    EXPECT_TRUE(slot_explosions().empty());
}

// Type 67 at rest on the ground: 12 then 11 in the contact tick, the
// explosion 11 ticks later; a slow one cuts only at the counts 8 and 4, a
// fast one at every count.  The ground is laid again before every tick, so
// that each cut shows in the map.
TEST_F(SmallProjectileTest, CutterCutsThenExplodes) {
    // The cut mask: 11 x 11, its left column empty (128, not cut).
    for (u32 r = 0; r < 11; r++)
        for (u32 c = 0; c < 11; c++) wr8(kCutMask + 320 * r + c, c == 0 ? 128 : 1);
    struct Case {
        i32 vx, vy;
        std::vector<int> cut_ticks;
    };
    const Case cases[] = {
        {0, 0, {4, 8}},
        {1024, 100, {4, 8}},
        {0, 101, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {-1025, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vx * 1000 + c.vy);
        clear_explosions();
        guest_fill(LandscapeMap, 128, 960 * 400);
        shot(4, 500 * 512, 199 * 512, c.vx, c.vy, 67);
        std::vector<int> cut_ticks;
        int tick = 0;
        while (get(rec(4) + SmallProjectile_pos_x) != 0 && tick < 40) {
            tick++;
            ground(200);
            update();
            if (tick == 1) {
                EXPECT_EQ(get(rec(4) + SmallProjectile_cut_countdown), 11);
            }
            if (cut_box().x0 > 959) continue;
            // The mask's corner at the projectile's pixel: its columns 1 to
            // 10 cut, from the ground's top down to the mask's last row.
            if (cut_ticks.empty()) {
                const i32 x = (500 * 512 + tick * c.vx) / 512, y = (199 * 512 + tick * c.vy) / 512;
                EXPECT_EQ(cut_box(), (Box{x + 1, std::max(y, 200), x + 10, y + 10}));
            }
            cut_ticks.push_back(tick);
        }
        EXPECT_EQ(tick, 12);
        EXPECT_EQ(cut_ticks, c.cut_ticks);
        const std::vector<Explosion> blasts = slot_explosions();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0].size, 55u);
        EXPECT_EQ(blasts[0].first, 30u);
        // At its pixel of the explosion tick, twelve moves on.
        EXPECT_EQ(blasts[0].x, ((500 * 512 + 12 * c.vx) / 512 - 8) * 512);
        EXPECT_EQ(blasts[0].y, ((199 * 512 + 12 * c.vy) / 512 - 28) * 512);
    }
}

TEST_F(SmallProjectileTest, CutterCountWaitsOutsideTheBand) {
    shot(0, 500 * 512, 100 * 512, 0, 0, 67);
    set(rec(0) + SmallProjectile_cut_countdown, 6);
    set(rec(0) + SmallProjectile_pos_y, 5 * 512);
    update();
    EXPECT_EQ(get(rec(0) + SmallProjectile_cut_countdown), 6);
    set(rec(0) + SmallProjectile_pos_y, 100 * 512);
    update();
    EXPECT_EQ(get(rec(0) + SmallProjectile_cut_countdown), 5);  // runs on without ground
}

TEST_F(SmallProjectileTest, LeavingTheWorld) {
    struct Case {
        i32 px, py;
        u32 type;
        bool stays;
        u32 splash_volume;  // 0 = none
    };
    for (Case c : {Case{960, 100, 0, true, 0}, Case{961, 100, 0, false, 0}, Case{-1, 100, 0, false, 0},
                   Case{500, 386, 0, true, 0}, Case{500, 387, 0, false, 128}, Case{500, 387, 54, false, 255},
                   Case{500, 390, 67, false, 255}}) {
        SCOPED_TRACE(c.px * 1000 + c.py);
        clear_sounds();
        shot(0, c.px * 512 + (c.px < 0 ? -5 : 5), c.py * 512 + 5, 0, 0, c.type);
        update();
        EXPECT_EQ(get(rec(0) + SmallProjectile_pos_x) != 0, c.stays);
        if (c.splash_volume != 0)
            EXPECT_EQ(splash_sounds(), (std::vector<Sound>{{14, c.splash_volume, pan_at(c.px * 512), 1}}));
        else
            EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(SmallProjectileTest, DrawQueuesOneSpritePerType) {
    shot(0, 100 * 512, 50 * 512, 0, 0, 67);
    set(rec(0) + SmallProjectile_rotation, 100);
    shot(1, 200 * 512, 60 * 512, 0, 0, 54);
    set(rec(1) + SmallProjectile_rotation, 100);
    shot(3, 300 * 512, 70 * 512, 0, 0, 0);
    set(rec(3) + SmallProjectile_rotation, 17);
    call_keeping_all_but_eax(mxls_420da9);
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{0x52DF80 + 48, 97, 44, 7, 16},
                                              {0x5205F0 + 96, 195, 56, 16, 11},
                                              {0x50D8B0 + 16, 295, 66, 3, 3}}));
}

}  // namespace
}  // namespace objects_test
