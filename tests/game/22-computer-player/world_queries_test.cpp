// The computer player's leaf routines: square root, second generator and
// the distance queries over units, bombs and landscape objects.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

using WorldQueries = AiTest;

TEST_F(WorldQueries, SquareRootTable) {
    struct Case {
        i32 x;
        u32 root;
    };
    const Case cases[] = {{0, 0},        {1, 1},          {2, 1},          {3, 1},          {4, 2},
                          {5, 3},        {15, 3},         {16, 4},         {17, 5},         {26, 5},
                          {99, 9},       {100, 10},       {101, 11},       {-9, 3},         {1 << 29, 23171},
                          {(1 << 30) - 1, 32767},         {1 << 30, 32768}};
    for (const Case& c : cases) {
        R.EAX = (u32)c.x;
        call_keeping_all_but_eax(mxls_4254cc);
        EXPECT_EQ(R.EAX, c.root) << c.x;
    }
}

TEST_F(WorldQueries, SquareRootAboveTwoToTheThirtyIsNotBelowTheRoot) {
    for (i64 m : {(i64)(1 << 30) + 1, (i64)2000000000, (i64)0x7FFFFFFF, (i64)0x80000000}) {
        R.EAX = (u32)m;
        call_guest(mxls_4254cc);
        const i64 root = (i64)R.EAX;
        const i64 m_abs = m == 0x80000000 ? 0x80000000 : m;
        EXPECT_LE(root * root - 2 * root + 1, m_abs) << m;  // (root - 1)^2 <= m: within one of the root
        EXPECT_GE((root + 1) * (root + 1), m_abs + 1) << m;  // root >= floor(sqrt(m))
    }
}

TEST_F(WorldQueries, SecondGeneratorDrawsAndSeeding) {
    struct Case {
        i32 lo, hi, result, edx;
        u32 seed_after;
    };
    const Case cases[] = {{0, 99, 21, 21, 13849}, {5, 2, 4, -1, 13849}, {7, 7, 7, 0, 13849}};
    for (const Case& c : cases) {
        wr32(second_random_seed, 0);
        wr32(second_random_addend, 0);
        R.EAX = (u32)c.lo;
        R.EDX = (u32)c.hi;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_425992);
        EXPECT_EQ((i32)R.EAX, c.result) << c.lo << ".." << c.hi;
        EXPECT_EQ((i32)R.EDX, c.edx);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(rd32(second_random_seed), c.seed_after);
    }
    // The addend takes part: the second draw of a sequence.
    R.EAX = 0;
    R.EDX = 99;
    call_guest(mxls_425992);
    EXPECT_EQ(rd32(second_random_seed), (13849u * 25173u + 13849u) & 0xFFFF);

    R.EAX = 0x50003;
    call_keeping_all_but_eax(mxls_425974);
    EXPECT_EQ(R.EAX, 5u);
    EXPECT_EQ(rd32(second_random_seed), 3u);
    EXPECT_EQ(rd32(second_random_addend), 5u);
}

TEST_F(WorldQueries, NearestRecordQueries) {
    // Nothing that counts: the starting value.
    R.EAX = 100;
    R.EDX = 100;
    call_guest(mxls_425572);
    EXPECT_EQ((i32)R.EAX, kQueryStart);

    // A free record (pos_x 0) is skipped even with a pos_y.
    wr32(bomb(0) + 4, 100 * 512);
    place_at(bomb(5), 103, 104);  // d2 = 25
    place_at(bomb(9), 110, 100);  // d2 = 100
    R.EAX = 100;
    R.EDX = 100;
    call_guest(mxls_425572);
    EXPECT_EQ(R.EAX, 25u);

    // A bomb at pos_x 1 (1/512 pixel) lies in column 0.
    wr32(bomb(3), 1);
    wr32(bomb(3) + 4, 0);
    R.EAX = 0;
    R.EDX = 0;
    call_guest(mxls_425572);
    EXPECT_EQ(R.EAX, 0u);

    place_at(object(4), 200, 50);
    R.EAX = 203;
    R.EDX = 50;
    call_guest(mxls_4255d6);
    EXPECT_EQ(R.EAX, 9u);

    // Units of a set; the team query counts the computer player's own team.
    set(ai_unit, 5);
    place_unit(2, 300, 100);
    place_unit(5, 310, 100);
    place_unit(6, 320, 100);
    R.EAX = 300;
    R.EDX = 100;
    R.EBX = 0xFFFF & ~(1u << 2);
    call_guest(mxls_425635);
    EXPECT_EQ(R.EAX, 100u);
    EXPECT_EQ(R.EBX, 2752u);
    R.EAX = 300;
    R.EDX = 100;
    R.EBX = 0;
    call_guest(mxls_425635);
    EXPECT_EQ((i32)R.EAX, kQueryStart);
    R.EAX = 321;
    R.EDX = 100;
    call_guest(mxls_42575a);
    EXPECT_EQ(R.EAX, 1u);
}

TEST_F(WorldQueries, FirstUnitWithinARadius) {
    set(ai_unit, 0);
    place_unit(1, 100, 100, 80);  // own team: not an enemy
    place_unit(4, 106, 100, 40);  // first enemy in index order, d2 = 36
    place_unit(9, 100, 100, 70);  // nearer but later
    R.EAX = 100;
    R.EDX = 100;
    R.EBX = 64;
    call_guest(mxls_4257f1);
    EXPECT_EQ(R.EAX, 40u);
    EXPECT_EQ(R.EBX, 4u * 172);

    // d2 = r2 does not count; r2 = 0 never does.
    R.EAX = 100;
    R.EDX = 100;
    R.EBX = 36;
    call_guest(mxls_4257f1);
    EXPECT_EQ(R.EAX, 70u);
    R.EAX = 100;
    R.EDX = 100;
    R.EBX = 0;
    call_guest(mxls_4257f1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(R.EBX, 2752u);

    // An enemy with no energy gives 0, as no enemy.
    set(unit(4) + UnitRecord_energy, 0);
    R.EAX = 106;
    R.EDX = 100;
    R.EBX = 4;
    call_guest(mxls_4257f1);
    EXPECT_EQ(R.EAX, 0u);

    R.EAX = 100;
    R.EDX = 100;
    R.EBX = 4;
    call_guest(mxls_425887);
    EXPECT_EQ(R.EAX, 80u);
    EXPECT_EQ(R.EBX, 172u);

    // The computer player's unit: the difference is divided after the
    // subtraction, so 511/512 pixel is 0.
    wr32(unit(0) + UnitRecord_pos_x, 1000);
    wr32(unit(0) + UnitRecord_pos_y, 2000);
    R.EAX = 1000 + 511;
    R.EDX = 2000;
    R.EBX = 1;
    call_guest(mxls_42615e);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(R.EBX, 0u);
    R.EAX = 1000 + 512;
    R.EDX = 2000;
    R.EBX = 1;
    call_guest(mxls_42615e);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(WorldQueries, DangerDistance) {
    struct Case {
        i32 x, y, d2;
    };
    // The edges and the water line, whatever the records hold.
    place_at(bomb(0), 500, 200);
    place_unit(3, 500, 205);
    const Case cases[] = {{0, 100, 0}, {960, 100, 0}, {300, 382, 0}, {10, 300, 100}, {950, 100, 100},
                          {500, 370, 144}, {500, 202, 4}, {500, 206, 1}};
    for (const Case& c : cases) {
        R.EAX = (u32)c.x;
        R.EDX = (u32)c.y;
        R.EBX = 0xFFFF;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_42591b);
        EXPECT_EQ((i32)R.EAX, c.d2) << c.x << "," << c.y;
        EXPECT_EQ(R.EBX, 2752u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    }
    // Far from everything: the starting value.
    guest_fill(bomb(0), 0, 40);
    wr32(unit(3) + UnitRecord_pos_x, 0);
    wr32(0x425923, 1000);
    R.EAX = 480;
    R.EDX = 100;
    R.EBX = 0xFFFF;
    call_guest(mxls_42591b);
    EXPECT_EQ(R.EAX, 1000u);
}
