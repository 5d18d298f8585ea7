// The box searches: the box's bounds, who is passed over, what found_unit
// and the registers are left holding, and the distance measure.
#include "game/14-explosions/explosions_fixture.h"

using namespace mxls;

namespace {

class BoxSearchTest : public ExplosionsTest {
protected:
    static constexpr i32 kX = 200 * 512, kY = 100 * 512;
    // The box is given by its centre and full size. ESI, EDI and EBP carry marker values that the
    // search must hand back; EBX, ECX and EDX are left as the search ends, so a test can read them
    // right after this returns.
    u32 search(GuestFn fn, i32 w, i32 h) {
        R.EAX = (u32)kX;
        R.EDX = (u32)kY;
        R.EBX = (u32)w;
        R.ECX = (u32)h;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        call_guest(fn);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        return R.EAX;
    }
};

TEST_F(BoxSearchTest, BoundsOfTheBox) {
    const i32 w = 4096, h = 9216;
    // dx and dy place the unit relative to the box centre. Sideways the reach is w / 2 + 4096 on
    // both sides, the limit itself excluded: 6143 hits, 6144 misses. Vertically it is lopsided,
    // because a unit reaches 4608 (9 pixels) up from its position but only 512 down.
    struct Case {
        i32 dx, dy;
        bool inside;
    } cases[] = {
        {w / 2 + 4095, 0, true},  {w / 2 + 4096, 0, false}, {-(w / 2 + 4095), 0, true},
        {-(w / 2 + 4096), 0, false}, {0, -(h / 2 + 511), true}, {0, -(h / 2 + 512), false},
        {0, h / 2 + 4607, true},  {0, h / 2 + 4608, false},
    };
    wr32(current_unit, 15);
    for (const Case& c : cases) {
        place(3, kX + c.dx, kY + c.dy);
        // 99 is no unit's index here, so it shows that a miss leaves found_unit unwritten.
        wr32(found_unit, 99);
        for (GuestFn fn : {mxls_41d870, mxls_41d987}) {
            EXPECT_EQ(search(fn, w, h), c.inside ? 2u : 0u) << c.dx << "," << c.dy;
            EXPECT_EQ(rd32(found_unit), c.inside ? 3u : 99u);
        }
        // The walking object stands in for the current unit.
        wr32(WalkingObject + WalkingObject_pos_x, (u32)(kX + c.dx));
        wr32(WalkingObject + WalkingObject_pos_y, (u32)(kY + c.dy));
        EXPECT_EQ(search(mxls_41da8b, w, h), c.inside ? 2u : 0u) << c.dx << "," << c.dy;
        EXPECT_EQ(rd32(found_unit), c.inside ? 15u : 99u);
    }
}

TEST_F(BoxSearchTest, UnitSearchPassesOverAndReportsTheLowestIndex) {
    wr32(current_unit, 1);
    for (u32 i : {1u, 2u, 4u, 6u, 9u}) place(i, kX, kY);
    wr32(unit(2) + UnitRecord_moving, 1);
    wr32(unit(4) + UnitRecord_state, 3);
    // Units 1, 2 and 4 are passed over as current, moving and in state 3, which leaves 6 ahead of
    // 9. EBX ends as the byte offset just past the hit: records are 172 bytes, so 172 * 7.
    EXPECT_EQ(search(mxls_41d870, 4096, 9216), 2u);
    EXPECT_EQ(rd32(found_unit), 6u);
    EXPECT_EQ(R.ECX, 2u);
    EXPECT_EQ(R.EBX, 172u * 7);

    place(6, 0, 0);
    place(9, 0, 0);
    wr32(found_unit, 42);
    EXPECT_EQ(search(mxls_41d870, 4096, 9216), 0u);
    // A miss walks all 16 records.
    EXPECT_EQ(R.EBX, 172u * 16);
    EXPECT_EQ(R.EDX, 0u);  // the last record was out of play
    EXPECT_EQ(rd32(found_unit), 42u);

    // The object search takes the current, the moving and the busy unit.
    EXPECT_EQ(search(mxls_41d987, 4096, 9216), 2u);
    EXPECT_EQ(rd32(found_unit), 1u);
    EXPECT_EQ(R.EBX, 2u);
    EXPECT_EQ(R.ECX, 172u * 2);
}

TEST_F(BoxSearchTest, CurrentUnitOnlyFlag) {
    wr32(current_unit, 7);
    wr32(box_current_unit_only, 1);
    place(2, kX, kY);
    place(5, kX, kY);
    // With the flag set, units 2 and 5 lie in the box but do not count as hits. found_unit is
    // written for them all the same and keeps the last one, so only the result in EAX tells
    // whether it means anything.
    EXPECT_EQ(search(mxls_41d987, 8192, 7168), 0u);
    EXPECT_EQ(rd32(found_unit), 5u);
    place(7, kX, kY);
    EXPECT_EQ(search(mxls_41d987, 8192, 7168), 2u);
    EXPECT_EQ(rd32(found_unit), 7u);
}

TEST_F(BoxSearchTest, WalkingObjectReportsTheCurrentUnitWherever) {
    wr32(current_unit, 4);
    place(4, 900 * 512, 10 * 512);
    wr32(found_unit, 0);
    EXPECT_EQ(search(mxls_41da8b, 8192, 7168), 0u);  // no walking object
    wr32(WalkingObject + WalkingObject_pos_x, (u32)kX);
    wr32(WalkingObject + WalkingObject_pos_y, (u32)kY);
    R.ECX = 7168;
    EXPECT_EQ(search(mxls_41da8b, 8192, 7168), 2u);
    EXPECT_EQ(rd32(found_unit), 4u);
    EXPECT_EQ(R.EBX, 2u);
    EXPECT_EQ(R.ECX, 7168u);
    // What remains is the upper vertical test: a distance of 0, less 512, less half the height of
    // 7168.
    EXPECT_EQ(R.EDX, (u32)(-512 - 3584));
}

TEST_F(BoxSearchTest, DistanceMeasure) {
    struct Case {
        i32 a, b;
        u32 eax, edx;
    } cases[] = {{-700, 300, 700, 0xFFFFFFFFu}, {300, -300, 300, 0xFFFFFFFFu}, {0, 0, 0, 0},
                 {5, -9, 9, 0xFFFFFFFFu},       {12, 3, 12, 0}};
    // The measure is the larger of the two magnitudes, not a sum or a true distance: -700 and 300
    // give 700. In these rows EDX is all ones as soon as one input is negative.
    for (const Case& c : cases) {
        R.EAX = (u32)c.a;
        R.EDX = (u32)c.b;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_41dc03);
        EXPECT_EQ(R.EAX, c.eax) << c.a << "," << c.b;
        EXPECT_EQ(R.EDX, c.edx) << c.a << "," << c.b;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    }
}

}  // namespace
