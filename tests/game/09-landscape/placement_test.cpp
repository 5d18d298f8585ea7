// Placement of units and level-start bombs: the spot finder, the spot test,
// the column ground finder and the two placements.
#include <array>

#include "landscape_fixture.h"

using namespace landscape_test;

// Checks where units and level-start bombs end up on ground laid out by hand. The two placements
// are run whole, while helpers call the spot finder, the spot test and the ground finder alone to
// pin down their limits. Positions are fixed point, 512 to a pixel. Two generators take part: the
// second one serves the search for places, and its steps are counted from a saved seed, while the
// world generator is drawn from just for mixed bombs. A failed search leaves a unit's record as it
// was and asks for a new landscape; a bomb is freed instead.
class PlacementTest : public LandscapeTest {
protected:
    void SetUp() override {
        LandscapeTest::SetUp();
        wr32(team_count, 2);
        wr32(kSecondSeed, 0x1234);
        wr32(kSecondAddend, 0);
    }
    // Ground pixels and surface heights are separate data and must be set to agree: the spot
    // finder chooses columns by height but finds the row from the pixels.
    static void flat_land(u32 top) {
        ground(0, 959, top);
        set_surfaces(0, 959, (i32)top);
    }
    static void set_unit(u32 i, i32 px, i32 py) {
        wr32(unit(i) + 0x18, (u32)(px * 512));
        wr32(unit(i) + 0x1C, (u32)(py * 512));
    }
    // The spot finder in mode `mode`; returns {EAX, column, row}.
    std::array<i32, 3> spot(u32 mode) {
        // EAX and EDX pass guest addresses that receive the column and the row. EAX then returns
        // the result, 1 when a spot was found.
        R.EAX = 0x20000;
        R.EDX = 0x20004;
        R.EBX = mode;
        R.ECX = 0xC1;
        R.ESI = 0x51;
        run(mxls_418cbe);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.ESI, 0x51u);
        EXPECT_EQ(R.EBX, rd32(0x20004)) << "EBX holds the row";
        return {(i32)R.EAX, (i32)rd32(0x20000), (i32)rd32(0x20004)};
    }
    // Takes whole pixels and scales them, as the spot test expects fixed-point positions. A
    // nonzero EAX means the spot is refused.
    bool rejected(i32 px, i32 py) {
        R.EAX = (u32)(px * 512);
        R.EDX = (u32)(py * 512);
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        run(mxls_418fcb);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        return R.EAX != 0;
    }
};

TEST_F(PlacementTest, OrderedTwoTeams) {
    flat_land(100);
    R.EBX = 0xB1;
    R.ECX = 0xC1;
    R.EDX = 0xD1;
    const u32 seed = rd32(kSecondSeed);
    run(mxls_4190fc);
    EXPECT_EQ(R.EBX, 0xB1u);
    EXPECT_EQ(R.ECX, 0xC1u);
    EXPECT_EQ(R.EDX, 0xD1u);
    // Units of a team stand 25 columns apart, and the second team's first unit is 228 columns
    // after the first team's.
    const i32 columns[] = {33, 58, 83, 108, 261, 286, 311, 336};
    for (u32 i = 0; i < 8; i++) {
        EXPECT_EQ((i32)rd32(unit(i) + 0x18), columns[i] << 9) << i;
        EXPECT_EQ((i32)rd32(unit(i) + 0x1C), 100 << 9) << i;
        EXPECT_EQ(rd32(unit(i) + 0x20), 0u) << "draw_x is not written";
    }
    // Two teams of four use records 0 to 7, so record 8 must stay untouched.
    EXPECT_EQ(rd32(unit(8) + 0x18), 0u);
    EXPECT_EQ(rd32(landscape_regenerate), 0u);
    EXPECT_EQ(second_draws_since(seed), 0);
}

TEST_F(PlacementTest, OrderedRunsOutOfColumns) {
    ground(0, 300, 100);
    // Unit 5 at column 286 still stands on the left part. Unit 6 would come to column 311, where
    // the ground starts one row below the last row the finder examines.
    ground(301, 959, 334);  // below the finder's rows
    set_unit(6, 5, 5);
    set_unit(7, 5, 5);
    run(mxls_4190fc);
    EXPECT_EQ((i32)rd32(unit(5) + 0x18), 286 << 9);
    EXPECT_EQ((i32)rd32(unit(6) + 0x18), 5 << 9) << "an unplaced unit keeps its record";
    EXPECT_EQ((i32)rd32(unit(7) + 0x18), 5 << 9);
    EXPECT_EQ(rd32(landscape_regenerate), 1u);
}

TEST_F(PlacementTest, SpotTestRowsAndDistances) {
    struct Case { i32 px, py; bool reject; };
    // Rows 17 to 373 are accepted. These cases run before unit 3 is set down, so it cannot
    // influence them.
    for (Case c : {Case{500, 16, true}, Case{500, 17, false}, Case{500, 373, false}, Case{500, 374, true}})
        EXPECT_EQ(rejected(c.px, c.py), c.reject) << c.py;
    set_unit(3, 200, 100);
    // Refusal needs both distances to be under 24: (223, 123) is 23 away each way and is refused,
    // while (224, 100) is 24 columns away and passes although it is in the same row.
    for (Case c : {Case{223, 123, true}, Case{177, 77, true}, Case{224, 100, false}, Case{200, 124, false},
                   Case{176, 100, false}})
        EXPECT_EQ(rejected(c.px, c.py), c.reject) << c.px << "," << c.py;
}

TEST_F(PlacementTest, GroundFinderSeesUnitsThroughTheObstacleMask) {
    auto find = [&](i32 column) {
        R.EAX = (u32)column;
        R.EBX = 0xB1;
        R.EDX = 0xD1;
        run(mxls_419062);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.EDX, 0xD1u);
        return (i32)R.EAX;
    };
    // One mask word stands for 2 x 2 pixels and a mask row takes 960 bytes, so rows 100 and 101
    // share mask row 50, and columns 500 and 501 share word 250.
    wr16(UnitOccupancyMask + (101 / 2) * 960 + (500 / 2) * 2, 1 << 3);  // unit 3 at rows 100, 101
    set_px(500, 300, 7);
    wr16(obstacle_mask, 0);
    EXPECT_EQ(find(500), 300);
    wr16(obstacle_mask, 0xFFFF & ~(1 << 3));
    EXPECT_EQ(find(500), 300) << "the asking unit is no obstacle";
    // With its bit in the mask, unit 3 counts as ground, and its cell at row 100 is met before the
    // pixel at row 300.
    wr16(obstacle_mask, 1 << 3);
    EXPECT_EQ(find(500), 100);
    EXPECT_EQ(find(501), 100) << "the cell covers columns 500 and 501";
    set_px(503, 334, 7);
    set_px(503, 15, 7);
    EXPECT_EQ(find(503), -1) << "rows 16..333 only";
    EXPECT_EQ(find(960), -1);
    EXPECT_EQ(find(-1), -1);
}

TEST_F(PlacementTest, SpotFinderModes) {
    flat_land(200);
    auto m0 = spot(0);
    EXPECT_EQ(m0[0], 1);
    EXPECT_GE(m0[1], 32);
    EXPECT_LE(m0[1], 928);
    EXPECT_EQ(m0[2], 200);
    // With a mask of 0 the ground finder looks at the landscape alone and ignores the bits of
    // units.
    EXPECT_EQ(rd16(obstacle_mask), 0);
    EXPECT_EQ(spot(1)[2], 201);

    // A bar at rows 190..195 closes the opening six rows above it: the
    // coarse scan from row 3 finds row 192.
    ground(0, 959, 190);
    for (u32 x = 0; x < 960; x++)
        for (u32 y = 196; y < 200; y++) set_px(x, y, 128);
    // Steps of 3 from row 3 meet 189, still empty, and then 192, inside the bar. The row returned
    // is one further down.
    EXPECT_EQ(spot(1)[2], 193);

    // Row 366 empty: the search from 364 upwards finds ground at 250.
    clear_map();
    for (u32 x = 0; x < 960; x++)
        for (u32 y = 250; y < 300; y++) set_px(x, y, 7);
    // 364, 361, ... 250 is the first solid row; from 247 upwards all empty.
    EXPECT_EQ(spot(1)[2], 249);
}

TEST_F(PlacementTest, SpotFinderColumnsOnlyWithUsableSurface) {
    flat_land(200);
    // Heights 31 and 335 are refused and 334 is accepted, which leaves columns 700 to 709. The
    // pixels keep their ground at row 200, so height alone decides.
    set_surfaces(0, 959, 31);
    set_surfaces(700, 709, 334);
    set_surfaces(710, 710, 335);
    // The column is drawn at random, so several searches are made to give a wrong column a chance
    // to show.
    for (int n = 0; n < 20; n++) {
        const i32 column = spot(0)[1];
        EXPECT_GE(column, 700);
        EXPECT_LE(column, 709);
    }
}

TEST_F(PlacementTest, RandomPlacementPutsEveryUnitApart) {
    flat_land(200);
    wr32(GameOptions_random_placement, 1);
    wr32(team_count, 4);
    run(mxls_4190fc);
    EXPECT_EQ(rd32(landscape_regenerate), 0u);
    for (u32 i = 0; i < 16; i++) {
        const i32 x = (i32)rd32(unit(i) + 0x18), y = (i32)rd32(unit(i) + 0x1C);
        // Random placement also copies the position to +0x20 and +0x24, unlike the ordered one,
        // which leaves +0x20 alone.
        EXPECT_EQ(rd32(unit(i) + 0x20), (u32)x);
        EXPECT_EQ(rd32(unit(i) + 0x24), (u32)y);
        EXPECT_TRUE(y == 199 * 512 || y == 200 * 512) << "one pixel above the row found, mode 0 or 1";
        for (u32 j = 0; j < i; j++) {
            const i32 dx = x / 512 - (i32)rd32(unit(j) + 0x18) / 512;
            const i32 dy = y / 512 - (i32)rd32(unit(j) + 0x1C) / 512;
            // A gap of 24 in one direction is enough, the same rule as in the spot test.
            EXPECT_TRUE(std::abs(dx) >= 24 || std::abs(dy) >= 24) << i << " near " << j;
        }
    }
}

TEST_F(PlacementTest, WithoutUsableGroundTheSearchGivesUp) {
    // No column has a usable surface height: every spot search ends after a
    // bounded number of draws and the landscape is marked for regeneration.
    wr32(GameOptions_random_placement, 1);
    set_unit(0, 77, 88);
    u32 seed = rd32(kSecondSeed);
    run(mxls_4190fc);
    EXPECT_EQ(rd32(landscape_regenerate), 1u);
    EXPECT_EQ((i32)rd32(unit(0) + 0x18), 77 * 512);
    // Each of the 8 units gives up after 4096 draws. Without that bound the search could not end
    // here, as no draw can yield a usable column.
    EXPECT_EQ(second_draws_since(seed), 8 * 4096);

    // The seed is saved anew so that the next count covers the bombs alone.
    seed = rd32(kSecondSeed);
    wr32(GameOptions_start_objects, 2);
    wr32(bomb(0), 5 * 512);
    run(mxls_4192a8);
    EXPECT_EQ(rd32(bomb(0)), 0u) << "a bomb without a place is freed";
    EXPECT_EQ(second_draws_since(seed), 2 * 4096);
}

TEST_F(PlacementTest, BombsLieTwoPixelsAboveTheGround) {
    flat_land(200);
    wr32(GameOptions_start_objects, 3);
    for (u32 i = 0; i < 3; i++) wr32(bomb(i) + 0x08, 0xAAAA);
    wr32(RandomGenerator_seed, 0x1B33);
    run(mxls_4192a8);
    EXPECT_EQ(rd32(RandomGenerator_seed), 0x1B33u) << "no world draw without mixed bombs";
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(rd32(bomb(i) + 0x04), 198u * 512);
        EXPECT_GE(rd32(bomb(i)), 32u * 512);
        EXPECT_EQ(rd32(bomb(i) + 0x1C), 0u);
        EXPECT_EQ(rd32(bomb(i) + 0x08), 0xAAAAu) << "+8 is not written";
        // All three bombs lie in row 198, so the distance between them has to come from the
        // columns.
        for (u32 j = 0; j < i; j++)
            EXPECT_GE(std::abs((i32)rd32(bomb(i)) / 512 - (i32)rd32(bomb(j)) / 512), 24);
    }
    EXPECT_EQ(rd32(bomb(3)), 0u);
}

TEST_F(PlacementTest, MixedBombsDrawOneTouchModeEach) {
    flat_land(200);
    wr32(GameOptions_start_objects, 5);
    wr32(GameOptions_mixed_start_objects, 1);
    wr32(RandomGenerator_seed, 0x1B33);
    run(mxls_4192a8);
    Lcg g(0x1B33);
    for (u32 i = 0; i < 5; i++) {
        // One draw value in five gives -1, the others 0. Bombs draw in record order, so the model
        // can replay them one for one.
        const u32 want = g.draw(0, 4) == 0 ? 0xFFFFFFFFu : 0;
        EXPECT_EQ(rd32(bomb(i) + 0x1C), want) << i;
    }
    EXPECT_EQ(rd32(RandomGenerator_seed), g.seed);

    wr32(GameOptions_start_objects, 0);
    run(mxls_4192a8);
    EXPECT_EQ(rd32(RandomGenerator_seed), g.seed) << "no bomb, no draw";
}

TEST_F(PlacementTest, StartObjectCountIsHeldToTheBombRecords) {
    flat_land(200);
    wr32(GameOptions_start_objects, 30);
    set_unit(0, 0, 0);
    wr32(unit(0) + 0x10, 0x5555);  // vel_x of unit 0 lies where a 25th bomb's would
    run(mxls_4192a8);
    EXPECT_EQ(rd32(unit(0)), 0u);
    EXPECT_EQ(rd32(unit(0) + 0x10), 0x5555u);
    int placed = 0;
    // A first field of 0 marks a free record, so counting the nonzero ones gives the bombs placed:
    // 24 of the 30 asked for.
    for (u32 i = 0; i < 24; i++) placed += rd32(bomb(i)) != 0;
    EXPECT_EQ(placed, 24);
}
