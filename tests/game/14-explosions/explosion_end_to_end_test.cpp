// One explosion over a striped landscape with a known seed, run for ten
// logic ticks through the explosion start and update, against a host model
// of the same rules: the crater bytes, the spark and debris records, the
// sampled colours, the unit's pending damage, speed and lift, and the
// generator's final seed, byte for byte.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

// Runs the game's explosion routines and the host Model side by side on the same input: map,
// crater mask, gravity and generator state. The guest explosion is started once and updated ten
// times, while the loop calls the model's steps at the ticks where the game takes them. Both sides
// follow one sequence of random numbers, so a draw missed, added or moved throws off the speeds
// and colours after it. The results are compared only after the tenth tick.
constexpr i32 kX = 300 * 512 + 200, kY = 140 * 512 + 100;  // the explosion's corner
constexpr i32 kSize = 40, kDamage = 40;
constexpr u32 kGround = 170;
constexpr i32 kGravity = 30;

// Bands of four rows in colours 20, 21 and 22, so neighbouring bands differ: row 170 gives 42 % 3
// = 0, colour 20, and row 172 gives 21.
u8 stripe(u32 row) { return (u8)(20 + (row / 4) % 3); }
// The medium crater's mask: a disk of radius 20 in the 41 x 41 square.
bool disk(i32 c, i32 r) { return (c - 20) * (c - 20) + (r - 20) * (r - 20) <= 400; }

struct Model {
    std::vector<u8> map = std::vector<u8>(960 * 400, 128);
    struct Spark {
        i32 x = 0, y = 0, vx = 0, vy = 0;
        u8 colour = 0, bounces = 0;
    };
    struct Piece {
        i32 x = 0, y = 0, vx = 0, vy = 0, age = 0, parity = 0;
    };
    Spark sparks[128];
    Piece pieces[16];
    u32 colours[4] = {65, 66, 67, 68};
    GameRng rng{};
    u32 settle = 0;

    bool solid(i32 x, i32 y) const { return map[(u32)y * 960 + (u32)x] != 128; }

    void update_sparks() {
        // With no spark in flight the countdown passes through unchanged; a spark that moves sets
        // it to 50.
        u32 a = settle;
        for (Spark& s : sparks) {
            if (s.x == 0) continue;
            const i32 px = s.x / 512, py = s.y / 512;
            // Tested on the pixel before the move: a spark that left the map on the last tick is
            // freed here, unmoved, without renewing the countdown.
            if (px < 1 || px > 959 || py < 1 || py > 399) {
                s.x = 0;
                continue;
            }
            s.x += s.vx;
            s.y += s.vy;
            s.vy += kGravity;
            a = 50;
            const i32 nx = s.x / 512, ny = s.y / 512;
            if (ny >= 1 && nx >= 0 && nx <= 959 && ny <= 399 && solid(nx, ny)) {
                // The speed already includes this tick's gravity, and the division drops the
                // remainder: 200 + 30 = 230 turns into -76. The position is not put back.
                s.vy = -(s.vy / 3);
                s.vx = -(s.vx / 3);
                if (++s.bounces == 6) s.x = 0;
            }
        }
        settle = a;
    }
    // Debris has no edge test and no rebound limit; age alone frees it, after 128 / 4 = 32 ticks.
    void update_pieces() {
        u32 a = settle;
        for (Piece& p : pieces) {
            if (p.x == 0) continue;
            p.x += p.vx;
            p.y += p.vy;
            p.vy += kGravity;
            a = 50;
            const i32 nx = p.x / 512, ny = p.y / 512;
            if (ny > 0 && ny <= 399 && nx >= 0 && nx <= 959 && solid(nx, ny)) {
                p.vx = -(p.vx / 3);
                p.vy = -(p.vy / 3);
            }
            p.age += 4;
            if (p.age >= 128) p.x = 0;
        }
        settle = a;
    }
    void crater() {
        const i32 X = kX / 512, Y = kY / 512;
        u32 stored = 0, last = 0;
        // Reads column 324 on every second row from 140, and must do so before the cut empties it.
        // Rows 170, 172, 176 and 180 give 20, 21, 22 and 20: a colour is compared only with the
        // one stored last, so 20 can return.
        for (i32 i = 0; i < 47 && stored <= 3; i += 2) {
            const u8 c = map[(u32)(Y + i) * 960 + (u32)(X + 24)];
            if (c != 128 && c != colours[last]) {
                colours[stored] = c;
                last = stored++;
            }
        }
        for (u32 k = 0; k < 64; k++) {
            Spark& s = sparks[k];
            s.x = kX + 12288;
            s.y = kY + 16384;
            // The draws must keep this order, across, down, then colour, to stay in step with the
            // game's sequence.
            s.vx = rng.next(-1024, 1024);
            s.vy = rng.next(-1536, -512);
            s.colour = (u8)colours[rng.next(0, 3)];
            s.bounces = 0;
        }
        for (u32 k = 0; k < 12; k++) {
            Piece& p = pieces[k];
            p.x = kX + 12288;
            p.y = kY + 16384;
            p.vx = rng.next(-1024, 1024);
            p.vy = rng.next(-1536, -512);
            p.parity = (i32)(k & 1);
            p.age = 0;
        }
        // The disk is centred on pixel (318, 166), so it takes ground from rows 170 to 186 and
        // clears the particles' start at (324, 172).
        for (i32 r = 0; r < 41; r++)
            for (i32 c = 0; c < 41; c++)
                if (disk(c, r)) map[(u32)(Y + 6 + r) * 960 + (u32)(X - 2 + c)] = 128;
    }
};

TEST_F(ExplosionsTest, TenTicksOfOneExplosionMatchTheModel) {
    wr32(debris_on, 1);
    wr32(gravity, kGravity);
    wr32(current_unit, 15);
    seed(0x2468, 0x11);
    for (u32 r = 0; r < 41; r++)
        for (u32 c = 0; c < 41; c++) wr8(SpriteSheet + 320 * (545 + r) + 200 + c, disk((i32)c, (i32)r) ? 5 : 128);
    Model m;
    m.rng = rng();
    for (u32 row = kGround; row < 400; row++) {
        fill_map(0, row, 960, 1, stripe(row));
        for (u32 x = 0; x < 960; x++) m.map[row * 960 + x] = stripe(row);
    }
    // Unit 3, at rest, 5 px right of the blast centre.
    const i32 cx = kX + 20 * 512, cy = kY + 26 * 512;
    place(3, cx + 5 * 512, cy);
    wr32(unit(3) + UnitRecord_energy, 100);

    push32(0);
    R.EAX = (u32)kX;
    R.EDX = (u32)kY;
    R.EBX = (u32)kSize;
    R.ECX = (u32)kDamage;
    call_guest(mxls_41b335);
    for (int t = 1; t <= 10; t++) {
        call_keeping_all_but_eax(mxls_41feca);
        // The crater is made on tick 5 and its particles first move on tick 6, five moves in all.
        if (t >= 6) {
            m.update_sparks();
            m.update_pieces();
        }
        // The value is dropped; only the generator's step counts, and it has to come before the
        // crater's draws.
        if (t == 2) m.rng.next(0, 2);  // the unit's hit sample
        if (t == 5) m.crater();
    }

    // The unit: damage (1575 x 235 / 256 = 1445, x 40 / 1600 = 36, + 4 at
    // or above the high mark 30), the push along x, the hop bit, the lift.
    EXPECT_EQ(rd32(unit(3) + UnitRecord_pending_damage), 40u);
    // 40 x 2560 / 80 = 1280. The position below shows only the one-pixel lift, as the ticks run
    // here do not move the unit by its speed.
    EXPECT_EQ(field(3, UnitRecord_vel_x), 40 * 5 * 512 / (5 * 16));
    EXPECT_EQ(field(3, UnitRecord_vel_y), 1);
    EXPECT_EQ(field(3, UnitRecord_pos_y), cy - 512);
    EXPECT_EQ(rd32(slot(0)), 0u);

    EXPECT_EQ(get_bytes(LandscapeMap, kMapBytes), m.map);
    for (u32 e = 0; e < 4; e++) EXPECT_EQ(rd32(SparkColourTable + 4 * e), m.colours[e]) << e;
    EXPECT_EQ((std::vector<u32>{m.colours[0], m.colours[1], m.colours[2], m.colours[3]}),
              (std::vector<u32>{20, 21, 22, 20}));
    for (u32 r = 0; r < 128; r++) {
        const Model::Spark& s = m.sparks[r];
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_pos_x), s.x) << r;
        // An x of 0 marks a free record, so its other fields are not compared.
        if (s.x == 0) continue;
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_pos_y), s.y) << r;
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_x), s.vx) << r;
        EXPECT_EQ((i32)rd32(spark(r) + SparkParticle_vel_y), s.vy) << r;
        EXPECT_EQ(rd8(spark(r) + SparkParticle_colour), s.colour) << r;
        EXPECT_EQ(rd8(spark(r) + SparkParticle_bounces), s.bounces) << r;
    }
    for (u32 r = 0; r < 16; r++) {
        const Model::Piece& p = m.pieces[r];
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_pos_x), p.x) << r;
        if (p.x == 0) continue;
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_pos_y), p.y) << r;
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_vel_x), p.vx) << r;
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_vel_y), p.vy) << r;
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_age), p.age) << r;
        EXPECT_EQ((i32)rd32(debris(r) + DebrisRecord_parity), p.parity) << r;
    }
    EXPECT_EQ(rd32(SparkGroupFlags), 50u);
    EXPECT_EQ(rd32(DebrisGroupFlags), 50u);
    EXPECT_EQ(rd32(RandomGenerator_seed), m.rng.seed);
}

}  // namespace
