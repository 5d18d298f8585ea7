// Proximity bombs: placement, the trigger rules and countdown, contacts,
// leaving the world and the draw.
#include "objects_fixture.h"

namespace objects_test {
namespace {

// Start of a strip of 16-byte-wide frames. The draw test reaches frame n at 16 * n bytes, where n
// is the spin divided by 16, so spins 0 to 127 select frames 0 to 7.
constexpr u32 kSpinFrames = 0x50DBF0;

// The tests share one pattern: write bomb, unit and option fields straight into guest memory, run
// the guest's update for one or more ticks, then read back records, explosion slots and sounds. A
// pos_x of 0 marks a free slot, so tests that reuse a slot check or write that field between
// cases.
class ProximityBombTest : public ObjectsTest {
protected:
    // The base set-up comes first because it empties the map and the explosion slots. Zero gravity
    // then keeps a bomb where it was put unless a test gives it a speed.
    void SetUp() override {
        ObjectsTest::SetUp();
        set(current_unit, 0);
        set(gravity, 0);
    }
    // A bomb at rest in slot `slot` at pixel (px, py), with its fraction.
    static void rest_bomb(u32 slot, i32 px, i32 py, i32 kind) {
        set(bomb(slot) + ProximityBombRecord_pos_x, px * 512 + 100);
        set(bomb(slot) + ProximityBombRecord_pos_y, py * 512 + 100);
        set(bomb(slot) + ProximityBombRecord_kind, kind);
    }
    void update() { call_keeping_all_but_eax(mxls_4204ea); }
};

// Placement gets x in EAX and y in EDX. The 24 calls have distinct non-zero x values, so the slot
// a call chose can be read back from the position stored there.
TEST_F(ProximityBombTest, PlacementTakesTheFirstFreeSlotAndTheTwentyFifthReplacesSlotZero) {
    for (u32 i = 0; i < 24; i++) {
        set(bomb(i) + ProximityBombRecord_prev_x, 77);
        R.EAX = (100 + i) * 512;
        R.EDX = 50 * 512;
        // Marker values in the registers the routine has to preserve. EAX and EDX carry the
        // arguments and are not checked afterwards.
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        call_guest(mxls_420479);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    // Checked after all 24 calls, so that a later placement overwriting an earlier slot would
    // show.
    for (u32 i = 0; i < 24; i++) {
        EXPECT_EQ(get(bomb(i) + ProximityBombRecord_pos_x), (i32)(100 + i) * 512);
        EXPECT_EQ(get(bomb(i) + ProximityBombRecord_kind), 1536);
        EXPECT_EQ(get(bomb(i) + ProximityBombRecord_prev_x), 77);  // left as it was
    }
    set(bomb(0) + ProximityBombRecord_vel_x, 300);
    set(bomb(0) + ProximityBombRecord_spin, 40);
    set(bomb(0) + ProximityBombRecord_countdown, 20);
    set(bomb(0) + ProximityBombRecord_counter, 7);
    // With no slot free, this call has to reuse slot 0. The motion and countdown fields were made
    // non-zero just before, which proves that placement clears them rather than finding them
    // clear.
    R.EAX = 500 * 512;
    R.EDX = 60 * 512;
    call_guest(mxls_420479);
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_x), 500 * 512);
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_y), 60 * 512);
    for (u32 f : {ProximityBombRecord_vel_x, ProximityBombRecord_vel_y, ProximityBombRecord_spin,
                  ProximityBombRecord_countdown, ProximityBombRecord_counter})
        EXPECT_EQ(get(bomb(0) + f), 0) << f;
    EXPECT_EQ(get(bomb(1) + ProximityBombRecord_pos_x), 101 * 512);
    // The replaced bomb disappears silently: it neither explodes nor sounds.
    EXPECT_TRUE(slot_explosions().empty());
    EXPECT_TRUE(sounds().empty());
}

// A scattered bomb with a unit in its box: the tick of the explosion
// (counting the trigger tick as 1) and the beeps by the delay option.
TEST_F(ProximityBombTest, ScatteredBombCountsDownWithBeeps) {
    struct Case {
        i32 option;
        int explode_tick;
        int beeps;
    };
    // Options 1 to 3 give 25 ticks and three beeps per step; 0 and 4 both explode in the trigger
    // tick.
    for (Case c : {Case{0, 1, 0}, Case{1, 25, 3}, Case{2, 50, 6}, Case{3, 75, 9}, Case{4, 1, 0}}) {
        SCOPED_TRACE(c.option);
        clear_explosions();
        clear_sounds();
        set(bomb_fuse_time, c.option);
        // random(2, 150) draws 2: the next seed is 0.
        set(RandomGenerator_seed, 0);
        set(RandomGenerator_addend, 65536 - 13849);
        rest_bomb(2, 400, 200, 0);
        set(bomb(2) + ProximityBombRecord_countdown, 0);
        // Five pixels right of the bomb on its own row, well inside the trigger box.
        place_unit(5, 405 * 512, 200 * 512);
        set(unit(5) + UnitRecord_vel_x, 30);
        set(unit(5) + UnitRecord_vel_y, -40);
        int tick = 0;
        int beeps = 0;
        size_t blasts = 0;
        // The explosion frees the slot, which ends the loop; the limit of 200 stops a bomb that
        // never goes off from hanging the test.
        while (get(bomb(2) + ProximityBombRecord_pos_x) != 0 && tick < 200) {
            tick++;
            // Cleared before each update because the sound list holds at most eight entries, while
            // option 3 makes eleven in all: nine beeps and two blasts.
            clear_sounds();
            update();
            for (const Sound& s : sounds_of(30)) {
                // The pan is compared with itself, so it is left unchecked; sample, volume and
                // team are fixed.
                EXPECT_EQ(s, (Sound{30, 128, s.pan, 0}));
                beeps++;
            }
            blasts += sounds_of(55).size();
            EXPECT_EQ(sounds().size(), sounds_of(30).size() + sounds_of(55).size());
            // The countdown runs on without the unit.
            if (tick == 1 && get(bomb(2) + ProximityBombRecord_pos_x) != 0) place_unit(5, 700 * 512, 200 * 512);
        }
        EXPECT_EQ(tick, c.explode_tick);
        EXPECT_EQ(beeps, c.beeps);
        // The corner lies 24 pixels left of and above the bomb's pixel (400 - 24, 200 - 24), and
        // the bomb's fraction of 100 is dropped.
        EXPECT_EQ(slot_explosions(), (std::vector<Explosion>{{376 * 512, 176 * 512, 45, 50, 5}}));
        EXPECT_EQ(blasts, 2u);  // the big explosion, heard left and right
        // The unit the box test found last is stepped back by its velocity.
        const i32 back_x = c.explode_tick == 1 ? 405 * 512 : 700 * 512;
        // Unit 5 is stepped back even after it has left the box: x loses 30, and y gains 40
        // because its speed was -40.
        EXPECT_EQ(get(unit(5) + UnitRecord_pos_x), back_x - 30);
        EXPECT_EQ(get(unit(5) + UnitRecord_pos_y), 200 * 512 + 40);
    }
}

// Bomb and unit share a pixel and the fuse option is 0, so one update decides each case. Unit 0 is
// also the current unit, which the state 24 case relies on.
TEST_F(ProximityBombTest, TriggerRules) {
    struct Case {
        const char* name;
        i32 kind;
        i32 place_hold, unit_hold, state;
        bool explodes;
    };
    const Case cases[] = {
        {"placed bomb", 1536, 0, 0, 0, true},
        {"placed bomb during the placement hold", 1536, 250, 0, 0, false},
        {"scattered bomb ignores the placement hold", 0, 250, 0, 0, true},
        {"never-triggered bomb", -1, 0, 0, 0, false},
        {"unit hold", 1536, 0, 75, 0, false},
        {"current unit in state 24", 1536, 0, 0, 24, false},
        {"any other kind acts as a placed one", 7, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_explosions();
        set(bomb_fuse_time, 0);
        set(end_turn_countdown, c.place_hold);
        set(hold_ticks, c.unit_hold);
        set(unit(0) + UnitRecord_state, c.state);
        rest_bomb(0, 300, 100, c.kind);
        place_unit(0, 300 * 512, 100 * 512);
        update();
        EXPECT_EQ(slot_explosions().size(), c.explodes ? 1u : 0u);
        // A bomb that did not go off must still be in its slot. It is then freed by hand so that
        // it cannot trigger in the next case.
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_x) == 0, c.explodes);
        set(bomb(0) + ProximityBombRecord_pos_x, 0);
    }
}

// The trigger box reaches 18 pixels left, 16 right, 14 above and 18 below
// the bomb's pixel, bounds excluded.
TEST_F(ProximityBombTest, TriggerBoxEdges) {
    set(bomb_fuse_time, 0);
    // Each side has the last offset inside and the first outside. The comparison is by whole
    // pixels: at offset 16 the raw distance is 16 * 512 - 100 = 8092, less than 8192, yet the unit
    // counts as outside.
    const std::pair<std::pair<i32, i32>, bool> cases[] = {
        {{-17, 0}, true}, {{-18, 0}, false}, {{15, 0}, true},  {{16, 0}, false},
        {{0, -13}, true}, {{0, -14}, false}, {{0, 17}, true}, {{0, 18}, false},
    };
    for (const auto& [offset, inside] : cases) {
        clear_explosions();
        rest_bomb(0, 300, 100, 1536);
        place_unit(3, (300 + offset.first) * 512, (100 + offset.second) * 512);
        update();
        EXPECT_EQ(slot_explosions().size(), inside ? 1u : 0u) << offset.first << "," << offset.second;
        set(bomb(0) + ProximityBombRecord_pos_x, 0);
    }
}

// A bomb runs into the ground (row 200) or a ceiling (rows 140 to 150): its
// position snaps to the last free pixel with the fraction of its move kept,
// the bounce's velocities are stored, and it sounds when either of them is
// above 256.  Sliding along the ground, friction leaves 256 of 285 and 257
// of 287; the ceiling sends back 30 % downwards.
TEST_F(ProximityBombTest, ContactSnapsBouncesAndSoundsAboveTwoHundredFiftySix) {
    // The ceiling spans columns 280 to 320, so bombs at column 300 meet it and those at column 600
    // meet just the ground.
    ground(200);
    for (i32 y = 140; y <= 150; y++)
        for (i32 x = 280; x <= 320; x++) pixel(x, y);
    struct Case {
        i32 px, py, vx, vy;
        i32 rest_py, bounced_vx, bounced_vy;
        bool sound;
    };
    // The pairs straddle the sound limit: 30 % of 856 is 256 and silent, 30 % of 857 is 257 and
    // heard. A fall at 600 ends with no upward speed, while one at 10240 comes back at 6144, or 60
    // %.
    for (Case c : {Case{600, 199, 285, 600, 199, 256, 0, false}, Case{600, 199, 287, 600, 199, 257, 0, true},
                   Case{300, 152, 0, -856, 151, 0, 256, false}, Case{300, 152, 0, -857, 151, 0, 257, true},
                   Case{600, 199, 0, 600, 199, 0, 0, false}, Case{600, 190, 0, 20 * 512, 199, 0, -6144, true}}) {
        SCOPED_TRACE(c.vx * 100000 + c.vy);
        clear_sounds();
        // Kind -1 never triggers, which leaves the contact as the sole source of sound.
        rest_bomb(0, c.px, c.py, -1);
        set(bomb(0) + ProximityBombRecord_vel_x, c.vx);
        set(bomb(0) + ProximityBombRecord_vel_y, c.vy);
        set(bomb(0) + ProximityBombRecord_spin, 50);
        // In the first case y becomes 199 * 512 + 700, which is row 200 and solid. The bomb
        // returns to row 199 and keeps 700 & 511 = 188 as its fraction.
        update();
        // The pixel snaps back, the fraction of the move stays.
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_y), c.rest_py * 512 + ((c.py * 512 + 100 + c.vy) & 511));
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_x), c.px * 512 + 100 + c.vx);
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_vel_x), c.bounced_vx);
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_vel_y), c.bounced_vy);
        // Spin follows the speed before the bounce, 50 + 285 / 64 = 54, but is put to 0 when the
        // bounce leaves no sideways speed.
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_spin), c.bounced_vx == 0 ? 0 : 50 + c.vx / 64);
        EXPECT_EQ(sounds().size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sounds()[0].sample, 40u);
        }
        set(bomb(0) + ProximityBombRecord_pos_x, 0);
    }
}

// Bomb 0 drifts sideways and bomb 1 falls straight down, both through empty map, to compare their
// spin and counters.
TEST_F(ProximityBombTest, MotionSpinAndCameraHold) {
    set(gravity, 30);
    rest_bomb(0, 100, 50, -1);
    set(bomb(0) + ProximityBombRecord_vel_x, -200);
    set(bomb(0) + ProximityBombRecord_spin, 1);
    set(bomb(0) + ProximityBombRecord_counter, -5);
    rest_bomb(1, 200, 50, -1);
    set(bomb(1) + ProximityBombRecord_counter, 7);
    set(settle_ticks, 0);
    update();
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_prev_x), 100 * 512 + 100);
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_x), 100 * 512 + 100 - 200);
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_vel_y), 30);
    // Gravity is added to the speed before the move, so the first tick already falls by 30: 100 +
    // 30 = 130.
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_y), 50 * 512 + 130);
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_spin), 126);  // 1 + (-200 / 64), wrapped
    // A negative counter is brought to 0 in one update, whereas a positive one runs down by one a
    // tick.
    EXPECT_EQ(get(bomb(0) + ProximityBombRecord_counter), 0);
    EXPECT_EQ(get(settle_ticks), 50);
    // Dropped straight down: one step forward a tick, no activity.
    EXPECT_EQ(get(bomb(1) + ProximityBombRecord_spin), 1);
    // Starts at 1 because the update above already took one off bomb 1's counter of 7.
    int ticks = 1;
    while (get(bomb(1) + ProximityBombRecord_counter) != 0) {
        update();
        ticks++;
    }
    EXPECT_EQ(ticks, 7);
}

// The occupancy mask has a 16-bit word per 2 x 2 pixel cell with one bit per unit. A bomb's trace
// ignores the unit whose number equals its slot; slot 16 has no bit in the word, so its bomb
// ignores none.
TEST_F(ProximityBombTest, TheTraceLeavesOutTheUnitOfTheSlotNumber) {
    // Unit 3 covers the cells below the bombs.
    for (i32 y = 60; y < 70; y++)
        for (i32 x = 100; x < 130; x++) wr16(UnitOccupancyMask + 960 * (u32)(y / 2) + 2 * (u32)(x / 2), 1 << 3);
    set(bomb_fuse_time, 0);
    rest_bomb(3, 110, 50, -1);
    rest_bomb(16, 120, 50, -1);
    for (u32 s : {3u, 16u}) set(bomb(s) + ProximityBombRecord_vel_y, 20 * 512);
    update();
    EXPECT_EQ(get(bomb(3) + ProximityBombRecord_pos_y) / 512, 70);  // through unit 3
    // Row 59 is the last free one above the unit's cells, which begin at row 60.
    EXPECT_EQ(get(bomb(16) + ProximityBombRecord_pos_y) / 512, 59);  // stopped on it
    // The mask is shared state, so the bit left out for a trace has to be back when the update
    // ends.
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
}

TEST_F(ProximityBombTest, LeavingTheWorld) {
    struct Case {
        i32 px, py;
        bool stays, splash;
    };
    // Columns 0 to 960 and rows up to 382 keep a bomb. The last case is outside both limits and
    // splashes, so the water rule wins over the side rule.
    for (Case c : {Case{960, 100, true, false}, Case{961, 100, false, false}, Case{-1, 100, false, false},
                   Case{500, 382, true, false}, Case{500, 383, false, true}, Case{961, 390, false, true}}) {
        // For column -1 the fraction is subtracted: -512 - 100 still divides to -1, while -512 +
        // 100 would round towards zero and give column 0.
        SCOPED_TRACE(c.px * 1000 + c.py);
        clear_sounds();
        set(bomb(0) + ProximityBombRecord_pos_x, c.px * 512 + (c.px < 0 ? -100 : 100));
        set(bomb(0) + ProximityBombRecord_pos_y, c.py * 512 + 100);
        set(bomb(0) + ProximityBombRecord_kind, -1);
        update();
        EXPECT_EQ(get(bomb(0) + ProximityBombRecord_pos_x) != 0, c.stays);
        if (c.splash)
            EXPECT_EQ(splash_sounds(), (std::vector<Sound>{{14, 128, pan_at(c.px * 512), 0}}));
        else
            EXPECT_TRUE(sounds().empty());
    }
}

// Row 384 is past the last row a bomb may stay in, and the unit on the same pixel triggers it in
// the same tick, so both outcomes have to appear.
TEST_F(ProximityBombTest, ExplosionBelowTheWaterLineAlsoSplashes) {
    set(bomb_fuse_time, 0);
    rest_bomb(0, 300, 384, 1536);
    place_unit(0, 300 * 512, 384 * 512);
    update();
    EXPECT_EQ(slot_explosions().size(), 1u);
    EXPECT_EQ(splash_sounds(), (std::vector<Sound>{{14, 128, pan_at(300 * 512), 0}}));
}

// Spin 47 gives frame 2 (offset 32) and spin 127 frame 7 (offset 112). The sprite's corner is four
// pixels left of and above the bomb's pixel; the free slots between 0 and 5 queue nothing.
TEST_F(ProximityBombTest, DrawQueuesTheSpinFrame) {
    rest_bomb(0, 100, 50, 0);
    set(bomb(0) + ProximityBombRecord_spin, 47);
    rest_bomb(5, 300, 80, 0);
    set(bomb(5) + ProximityBombRecord_spin, 127);
    call_keeping_all_but_eax(mxls_420914);
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kSpinFrames + 32, 96, 46, 16, 7}, {kSpinFrames + 112, 296, 76, 16, 7}}));
}

}  // namespace
}  // namespace objects_test
