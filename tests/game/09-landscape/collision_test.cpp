// Collision queries: the point test, the line traces, the surface walk and
// the push of all units in one call.
#include "landscape_fixture.h"

using namespace landscape_test;

class CollisionTest : public LandscapeTest {
protected:
    // Variables of the trace in guest memory.
    static constexpr u32 kFreeX = 0x1000, kFreeY = 0x1004, kHitX = 0x1008, kHitY = 0x100C;

    static void set_unit_bit(u32 x, u32 y, u32 u) {
        const u32 w = UnitOccupancyMask + (y / 2) * 960 + (x / 2) * 2;
        wr16(w, (u16)(rd16(w) | (1u << u)));
    }
    static void set_mask(u16 m) { wr16(obstacle_mask, m); }
    static u16 mask() { return rd16(obstacle_mask); }

    u32 point(u32 u, i32 x, i32 y) {
        R.EAX = u;
        R.EDX = (u32)x;
        R.EBX = (u32)y;
        R.ECX = 0xC1;
        run(mxls_41a374);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EBX, (u32)y);
        return R.EAX;
    }

    struct Trace {
        u32 result;
        i32 free_x, free_y, hit_x, hit_y;
    };
    Trace trace(i32 xs, i32 ys, i32 xt, i32 yt) {
        wr32(kFreeX, (u32)xt);
        wr32(kFreeY, (u32)yt);
        push_args({kHitX, kHitY});
        R.EAX = kFreeX;
        R.EDX = kFreeY;
        R.EBX = (u32)xs;
        R.ECX = (u32)ys;
        const u32 esp = R.ESP;
        call_guest(mxls_41b02a);
        EXPECT_EQ(R.ESP, esp + 8);
        return result();
    }
    Trace trace_for(u32 u, i32 xs, i32 ys, i32 xt, i32 yt) {
        wr32(kFreeX, (u32)xt);
        wr32(kFreeY, (u32)yt);
        push_args({(u32)ys, kHitX, kHitY});
        R.EAX = u;
        R.EDX = kFreeX;
        R.EBX = kFreeY;
        R.ECX = (u32)xs;
        R.ESI = 0x51;
        const u32 esp = R.ESP;
        call_guest(mxls_41a406);
        EXPECT_EQ(R.ESP, esp + 12);
        EXPECT_EQ(R.ESI, 0x51u);
        return result();
    }
    static Trace result() {
        return {R.EAX, (i32)rd32(kFreeX), (i32)rd32(kFreeY), (i32)rd32(kHitX), (i32)rd32(kHitY)};
    }

    // Surface walk from (x, y) by dx; returns EAX, the end point in ex, ey.
    u32 walk(i32 x, i32 y, i32 dx, i32& ex, i32& ey) {
        push_args({(u32)dx});
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = kFreeX;
        R.ECX = kFreeY;
        R.ESI = 0x51;
        const u32 esp = R.ESP;
        call_guest(mxls_4016ed);
        EXPECT_EQ(R.ESP, esp + 4);
        EXPECT_EQ(R.ESI, 0x51u);
        ex = (i32)rd32(kFreeX);
        ey = (i32)rd32(kFreeY);
        return R.EAX;
    }
};

#define EXPECT_TRACE(t, r, fx, fy, hx, hy)  \
    do {                                    \
        EXPECT_EQ((t).result, (u32)(r));    \
        EXPECT_EQ((t).free_x, fx);          \
        EXPECT_EQ((t).free_y, fy);          \
        EXPECT_EQ((t).hit_x, hx);           \
        EXPECT_EQ((t).hit_y, hy);           \
    } while (0)

TEST_F(CollisionTest, PointTestCountsTheMapAndOtherUnitsOnly) {
    set_px(10, 20, 129);       // a special value is solid too
    set_unit_bit(31, 41, 3);   // unit 3 covers cell (15, 20)
    wr8(at(5, 400), 7);        // the byte after the map's last row
    struct Case {
        u32 unit;
        i32 x, y;
        u32 blocked, edx;
    };
    const Case cases[] = {
        {0, 10, 20, 1, 0},           // map byte
        {0, 11, 20, 0, 0},           // free
        {0, 30, 40, 1, 1u << 3},     // another unit in the same 2 x 2 cell
        {3, 30, 40, 0, 0},           // its own bit is left out
        {35, 30, 40, 0, 0},          // 35 mod 32 = 3
        {19, 30, 40, 1, 1u << 3},    // 16..31 leave every unit in
        {0, 10, 0, 0, 10},           // row 0 is not tested: EDX keeps x
        {0, -1, 20, 0, (u32)-1},     // nor a negative column
        {0, 960, 20, 0, 960},
        {0, 5, 400, 0, 5},           // nor rows below the map
    };
    for (const Case& c : cases) {
        set_mask(0x1234);
        EXPECT_EQ(point(c.unit, c.x, c.y), c.blocked) << c.unit << " " << c.x << "," << c.y;
        EXPECT_EQ(R.EDX, c.edx) << c.unit << " " << c.x << "," << c.y;
        EXPECT_EQ(mask(), 0xFFFF);
    }
}

TEST_F(CollisionTest, TraceStopsAtTheFirstBlockedPixel) {
    set_mask(0xFFFF);
    // A wall in column 150: start (100, 100) to (200, 120), slope 13107.
    ground(150, 150, 0);
    Trace t = trace(100, 100, 200, 120);
    EXPECT_TRACE(t, 1, 149, 109, 150, 109);
    // The same backwards: from the far side the wall is met at column 150.
    t = trace(200, 120, 100, 100);
    EXPECT_EQ(t.result, 1u);
    EXPECT_EQ(t.hit_x, 150);
    EXPECT_EQ(t.free_x, 151);
    // Mostly vertical onto a floor at row 300.
    clear_map();
    ground(0, 959, 300);
    t = trace(400, 250, 410, 350);
    EXPECT_TRACE(t, 1, 404, 299, 404, 300);
    // A clear path ends with the target as the last free point.
    t = trace(400, 100, 300, 200);
    EXPECT_TRACE(t, 0, 300, 200, 300, 200);
}

TEST_F(CollisionTest, TraceEdgeCases) {
    set_mask(0xFFFF);
    // Start = target: nothing tested even when the pixel is solid.
    set_px(100, 100, 7);
    EXPECT_TRACE(trace(100, 100, 100, 100), 0, 100, 100, 100, 100);
    // A blocked start: hit and last free point are the start.
    EXPECT_TRACE(trace(100, 100, 100, 150), 1, 100, 100, 100, 100);
    // Target rows 7 and 401 test nothing, even through solid ground.
    ground(0, 959, 200);
    for (i32 row = 0; row <= 8; row++) set_px(300, row, 7);
    EXPECT_TRACE(trace(300, 150, 300, 401), 0, 300, 150, 300, 401);
    EXPECT_TRACE(trace(300, 150, 300, 7), 0, 300, 150, 300, 7);
    // Rows 8 and 400 are traced.
    EXPECT_TRACE(trace(300, 150, 300, 400), 1, 300, 199, 300, 200);
    EXPECT_TRACE(trace(300, 150, 300, 8), 1, 300, 9, 300, 8);
    // The walk misses the target on the minor axis: (100,100) to (103,110)
    // ends on (102,110), so the target pixel is tested on its own.
    clear_map();
    set_px(103, 110, 7);
    EXPECT_TRACE(trace(100, 100, 103, 110), 1, 102, 110, 103, 110);
    // Off the side the pixels are free and become the last free point.
    EXPECT_TRACE(trace(5, 100, -5, 100), 0, -5, 100, -5, 100);
    // Rows below the map are free too.
    wr8(at(50, 400), 7);
    EXPECT_TRACE(trace(40, 380, 50, 400), 0, 50, 400, 50, 400);
}

TEST_F(CollisionTest, TracesAndUnits) {
    set_unit_bit(120, 100, 2);
    // The plain trace uses the mask it finds: 0 ignores units.
    set_mask(0);
    EXPECT_EQ(trace(100, 100, 140, 100).result, 0u);
    EXPECT_EQ(mask(), 0);
    set_mask(0xFFFF);
    EXPECT_TRACE(trace(100, 100, 140, 100), 1, 119, 100, 120, 100);
    // The one-unit trace ignores the unit's own bits, meets the others, and
    // leaves the mask at FFFFh.
    set_mask(0);
    EXPECT_EQ(trace_for(2, 100, 100, 140, 100).result, 0u);
    EXPECT_EQ(mask(), 0xFFFF);
    set_mask(0);
    EXPECT_TRACE(trace_for(5, 100, 100, 140, 100), 1, 119, 100, 120, 100);
    EXPECT_EQ(mask(), 0xFFFF);
}

TEST_F(CollisionTest, SurfaceWalkFollowsTheGround) {
    set_mask(0xFFFF);
    ground(0, 959, 300);
    i32 x, y;
    // From the air down onto the ground, 9 rows in 4 steps.
    EXPECT_EQ(walk(120, 290, 1, x, y), (u32)((299 - 290) * 65536 / 4));
    EXPECT_EQ(x, 124);
    EXPECT_EQ(y, 299);
    // From inside the ground up to the first free row.
    EXPECT_EQ((i32)walk(120, 305, -1, x, y), (299 - 305) * 65536 / 4);
    EXPECT_EQ(x, 116);
    EXPECT_EQ(y, 299);
    // A unit in the way counts like ground while the mask holds its bit.
    set_unit_bit(124, 299, 6);
    set_unit_bit(124, 297, 6);
    EXPECT_EQ((i32)walk(120, 299, 1, x, y), (295 - 299) * 65536 / 4);
    EXPECT_EQ(y, 295);
    // Without head room: a solid pixel 4 rows above the end.
    clear_map();
    guest_fill(UnitOccupancyMask, 0, 192000);
    ground(0, 959, 300);
    set_px(124, 295, 7);
    EXPECT_EQ(walk(120, 299, 1, x, y), 0xFFFDFFFFu);
    EXPECT_EQ(y, 299);
    // Off the side the point drops to row 399 and the head room is not
    // looked at.
    EXPECT_EQ(walk(958, 100, 1, x, y), (u32)((399 - 100) * 65536 / 4));
    EXPECT_EQ(x, 962);
    EXPECT_EQ(y, 399);
    // A column without ground below.
    clear_map();
    EXPECT_EQ(walk(500, 390, 1, x, y), (u32)((399 - 390) * 65536 / 4));
}

TEST_F(CollisionTest, SurfaceWalkWithoutUnitsIgnoresThemAndRestoresTheMask) {
    ground(0, 959, 300);
    for (u32 yy = 280; yy < 300; yy++) set_unit_bit(124, yy, 6);
    set_mask(0x1234);
    push_args({kFreeY, 1});
    R.EAX = 9;
    R.EDX = 120;
    R.EBX = 299;
    R.ECX = kFreeX;
    R.ESI = 0x51;
    const u32 esp = R.ESP;
    call_guest(mxls_41a346);
    EXPECT_EQ(R.ESP, esp + 8);
    EXPECT_EQ(R.ESI, 0x51u);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ((i32)rd32(kFreeX), 124);
    EXPECT_EQ((i32)rd32(kFreeY), 299);
    EXPECT_EQ(mask(), 0xFFFF);
}

class AllUnitsPushTest : public CollisionTest {
protected:
    // Unit u at pixel (x, y) with its bit in its own cell.
    static void place(u32 u, i32 x, i32 y, bool with_bit = true) {
        wr32(unit(u) + UnitRecord_pos_x, (u32)(x * 512));
        wr32(unit(u) + UnitRecord_pos_y, (u32)(y * 512));
        if (with_bit) set_unit_bit((u32)x, (u32)y, u);
    }
    static void set_motion(u32 u, i32 vx, i32 vy) {
        wr32(unit(u) + UnitRecord_vel_x, (u32)vx);
        wr32(unit(u) + UnitRecord_vel_y, (u32)vy);
        wr32(unit(u) + UnitRecord_moving, 1);
    }
    static i32 vx(u32 u) { return (i32)rd32(unit(u) + UnitRecord_vel_x); }
    static i32 vy(u32 u) { return (i32)rd32(unit(u) + UnitRecord_vel_y); }
    static i32 moving(u32 u) { return (i32)rd32(unit(u) + UnitRecord_moving); }
};

TEST_F(AllUnitsPushTest, PushTravelsUpTheUnitNumbersInOneCall) {
    // Mover 2 meets 5 (4 px to its right); 5 meets 9 (4 px to its right).
    // The mover's own bits do not matter to it; left out here so that 5
    // meets nobody but 9.
    place(2, 100, 200, false);
    place(5, 104, 200);
    place(9, 108, 200);
    set_motion(2, 700, -300);
    set_mask(0x1234);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(5), 700);
    EXPECT_EQ(vy(5), -300);
    EXPECT_EQ(moving(5), 1);
    EXPECT_EQ(vx(9), 700);
    EXPECT_EQ(vy(9), -300);
    EXPECT_EQ(moving(9), 1);
    EXPECT_EQ(vx(2), 700);
    EXPECT_EQ(mask(), 0xFFFF);
    EXPECT_EQ(rd32(RandomGenerator_seed), 0u) << "no random draw";
}

TEST_F(AllUnitsPushTest, PushDownTheNumbersWaitsAndRestingShieldsCount) {
    // Mover 9 pushes 5, whose turn has passed: 2 waits for the next call.
    place(9, 100, 200);
    place(5, 104, 200);
    place(2, 108, 200);
    set_motion(9, -400, 0);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(5), -400);
    EXPECT_EQ(moving(2), 0);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(2), -400);

    // A lower unit met at the same time that is not at rest shields a
    // resting higher one; a mover without horizontal speed pushes nobody.
    guest_fill(UnitRecord, 0, 172 * 16);
    guest_fill(UnitOccupancyMask, 0, 192000);
    place(7, 100, 200);
    place(1, 104, 200);
    place(3, 104, 200);
    set_motion(7, 300, 0);
    wr32(unit(1) + UnitRecord_state, 12);
    place(10, 300, 200);
    place(11, 300, 200);
    set_motion(10, 0, 900);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(1), 0);
    EXPECT_EQ(vx(3), 0);
    EXPECT_EQ(moving(3), 0);
    EXPECT_EQ(moving(11), 0);
}

TEST_F(AllUnitsPushTest, NothingWhileSomeoneHangsOnALine) {
    place(2, 100, 200);
    place(5, 104, 200);
    set_motion(2, 700, 0);
    wr32(tool_motion, 1);
    set_mask(0x1234);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(5), 0);
    EXPECT_EQ(mask(), 0x1234);
    // A mover above the top of the landscape probes above the mask, where
    // the word before the mask would name unit 5: nothing is met.
    wr32(tool_motion, 0);
    wr32(unit(2) + UnitRecord_moving, 0);
    place(4, 50, 0, false);
    wr32(unit(4) + UnitRecord_pos_y, (u32)(-3 * 512));
    set_motion(4, 500, 0);
    wr16(UnitOccupancyMask - 960 + 50, 1u << 5);
    call_keeping_all_but_eax(mxls_41a44a);
    EXPECT_EQ(vx(5), 0);
    EXPECT_EQ(moving(5), 0);
}
