// Camera framing (the hold after mouse moves, what counts as moving, the
// framed middle) and the cursor step (pointer, target point, placement
// scrolling).
#include "tests/game/05-main/spine_fixture.h"

using namespace mxls;

// Runs two guest routines on hand-set guest memory and checks what they write back. mxls_4057b1
// counts down the hold that larger mouse moves restart and, while no hold runs, points the scroll
// target at the middle of whatever moves. mxls_40561e carries the mouse's offset over to the panel
// pointer and the target point, and in placement mode scrolls after that point. SetUp rests the
// mouse on its reference point and puts marker values in the scroll target, so a framing shows up
// as a change.
class CameraFraming : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
        wr32(auto_camera, 1);
        wr32(scroll_target_x, 0x1111);
        wr32(scroll_target_y, 0x2222);
    }
    // Positions are stored in 1/512 pixel, so pixel 100 becomes 51200. A horizontal velocity of 1
    // is enough to make the unit count, while a vertical one has to pass 256.
    static void moving_unit(u32 u, i32 x_px, i32 y_px) {
        wr32(unit(u) + UnitRecord_pos_x, (u32)(x_px * 512));
        wr32(unit(u) + UnitRecord_pos_y, (u32)(y_px * 512));
        wr32(unit(u) + UnitRecord_vel_x, 1);
    }
    bool target_unchanged() const { return rd32(scroll_target_x) == 0x1111 && rd32(scroll_target_y) == 0x2222; }
};

TEST_F(CameraFraming, MouseMovesOfMoreThanEightUnitsRestartTheHold) {
    struct Case {
        i32 dx, dy;
        u32 hold_before, hold_after;
    };
    // A restart shows as 99 because the same call already takes one tick off 100, and a hold of 0
    // stays 0 instead of wrapping. The axes are judged separately: -8 and 8 together restart
    // nothing. The last case also needs the reference to stay at 512; had it followed the mouse to
    // y 503, y 520 would be 17 away.
    const Case cases[] = {{8, 0, 0, 0}, {9, 0, 0, 99}, {0, -9, 5, 99}, {-8, 8, 5, 4}};
    for (const Case& c : cases) {
        wr32(mouse_x, 512 + c.dx);
        wr32(mouse_y, 512 + c.dy);
        wr32(follow_hold_ticks, c.hold_before);
        call_guest(mxls_4057b1);
        EXPECT_EQ(rd32(follow_hold_ticks), c.hold_after) << c.dx << "," << c.dy;
    }
}

TEST_F(CameraFraming, OneMovingUnitIsFramed) {
    moving_unit(3, 100, 200);
    wr32(unit(5) + UnitRecord_pos_x, 700 * 512);  // at rest: not framed
    wr32(unit(5) + UnitRecord_pos_y, 50 * 512);
    R.EBX = 0xB1;
    R.EBP = 0xB2;
    call_guest(mxls_4057b1);
    // The target is four units per pixel, less 640 across and 416 down: 100 * 4 - 640 = -240 and
    // 200 * 4 - 416 = 384. The negative result shows that framing does not clamp at 0. Had unit 5
    // counted, the middle would be x 400 and the target 960.
    EXPECT_EQ((i32)rd32(scroll_target_x), -240);
    EXPECT_EQ((i32)rd32(scroll_target_y), 384);
    EXPECT_EQ(R.EBX, 0xB1u);
    EXPECT_EQ(R.EBP, 0xB2u);
}

TEST_F(CameraFraming, WhatCountsAsMoving) {
    struct Case {
        u32 field;
        i32 value;
        bool frames;
    };
    const Case unit_cases[] = {{UnitRecord_vel_y, 256, false}, {UnitRecord_vel_y, 257, true},
                               {UnitRecord_vel_y, -257, true}, {UnitRecord_moving, 1, true},
                               {UnitRecord_state, 10, true},   {UnitRecord_state, 9, false}};
    for (const Case& c : unit_cases) {
        wr32(scroll_target_x, 0x1111);
        wr32(scroll_target_y, 0x2222);
        // Clears all four signs of movement before one is set, so a case cannot pass on a value
        // left by the case before it.
        for (u32 f : {UnitRecord_vel_x, UnitRecord_vel_y, UnitRecord_moving, UnitRecord_state}) wr32(unit(0) + f, 0);
        wr32(unit(0) + UnitRecord_pos_x, 400 * 512);
        wr32(unit(0) + UnitRecord_pos_y, 300 * 512);
        wr32(unit(0) + c.field, (u32)c.value);
        call_guest(mxls_4057b1);
        EXPECT_EQ(!target_unchanged(), c.frames) << c.field << " " << c.value;
    }
}

TEST_F(CameraFraming, ObjectsWidenTheBoxAndMovingBombsStartTheirCounter) {
    moving_unit(0, 100, 100);
    wr32(WalkingObject + WalkingObject_pos_x, 300 * 512);
    wr32(WalkingObject + WalkingObject_pos_y, 100 * 512);
    // Records are addressed by byte size times index: 40 bytes for bomb 2 here, 28 bytes for small
    // projectile 9 below.
    u32 bomb = ProximityBombRecord + 40 * 2;
    wr32(bomb + ProximityBombRecord_pos_x, 100 * 512);
    wr32(bomb + ProximityBombRecord_pos_y, 300 * 512);
    wr32(bomb + ProximityBombRecord_vel_x, 512);
    u32 small = SmallProjectile + 28 * 9;  // a slow one: not framed
    wr32(small + SmallProjectile_pos_x, 900 * 512);
    wr32(small + SmallProjectile_pos_y, 10 * 512);
    wr32(small + SmallProjectile_vel_y, 255);
    call_guest(mxls_4057b1);
    EXPECT_EQ(rd32(bomb + ProximityBombRecord_counter), 7u);
    // The box spans 100 to 300 both ways, so its middle is (200, 200). The slow projectile at x
    // 900 would have pulled the middle to x 500.
    EXPECT_EQ((i32)rd32(scroll_target_x), 200 * 4 - 640);
    EXPECT_EQ((i32)rd32(scroll_target_y), 200 * 4 - 416);

    // The bomb at rest still counts while its counter runs.
    moving_unit(0, 100, 100);
    wr32(WalkingObject + WalkingObject_pos_x, 0);
    // 511 is just under the speed that started the counter, so only the running counter keeps the
    // bomb in the box. With the walking object dropped by its x of 0, the box is x 100 to 900 and
    // y 10 to 300, with its middle at (500, 155).
    wr32(bomb + ProximityBombRecord_vel_x, 511);
    wr32(small + SmallProjectile_vel_y, 256);
    call_guest(mxls_4057b1);
    EXPECT_EQ((i32)rd32(scroll_target_x), 500 * 4 - 640);  // unit, bomb and fast small projectile
    EXPECT_EQ((i32)rd32(scroll_target_y), 155 * 4 - 416);
    wr32(bomb + ProximityBombRecord_counter, 0);
    wr32(small + SmallProjectile_pos_x, 0);
    call_guest(mxls_4057b1);
    EXPECT_EQ((i32)rd32(scroll_target_x), 100 * 4 - 640);
}

TEST_F(CameraFraming, NothingHappensWhileHeldOffOrOff) {
    moving_unit(0, 100, 200);
    wr32(follow_hold_ticks, 2);
    call_guest(mxls_4057b1);
    EXPECT_TRUE(target_unchanged());
    EXPECT_EQ(rd32(follow_hold_ticks), 1u);
    // The hold goes on counting down with the automatic camera off; only the framing stops.
    wr32(auto_camera, 0);
    call_guest(mxls_4057b1);
    EXPECT_TRUE(target_unchanged());
    EXPECT_EQ(rd32(follow_hold_ticks), 0u);
    wr32(auto_camera, 1);
    for (u32 flag : {menu_active, round_intro_ticks}) {
        wr32(flag, 1);
        // 88 units from the reference would normally restart the hold. It stays 0, so these flags
        // stop the mouse check as well as the framing.
        wr32(mouse_x, 600);
        call_guest(mxls_4057b1);
        EXPECT_TRUE(target_unchanged());
        EXPECT_EQ(rd32(follow_hold_ticks), 0u);
        wr32(flag, 0);
        // Without this the last call below would restart the hold, and the target would stay put
        // for that reason rather than for lack of movement.
        wr32(mouse_x, 512);
    }
    wr32(unit(0) + UnitRecord_vel_x, 0);  // nothing moves
    call_guest(mxls_4057b1);
    EXPECT_TRUE(target_unchanged());
}

TEST_F(CameraFraming, CursorMovesPointerAndClampsTargetPoint) {
    wr32(panel_pointer_on, 1);
    wr32(panel_pointer_x, 100);
    wr32(panel_pointer_y, 50);
    wr32(target_active, 1);
    wr32(target_x, 3790);
    wr32(target_y, 40);
    wr32(mouse_x, 517);
    wr32(mouse_y, 500);
    R.EDX = 0xD00D;
    call_guest(mxls_40561e);
    // The mouse stands 5 right of and 12 above its reference, which takes the pointer from (100,
    // 50) to (105, 38). The target point is kept within 0 to 3796 across and 32 to 1536 down.
    EXPECT_EQ(rd32(panel_pointer_x), 105u);
    EXPECT_EQ(rd32(panel_pointer_y), 38u);
    EXPECT_EQ(rd32(target_x), 3796u);
    EXPECT_EQ(rd32(target_y), 32u);
    EXPECT_EQ(R.EDX, 0xD00Du);

    wr32(target_x, 10);
    wr32(target_y, 1530);
    wr32(mouse_x, 500);
    wr32(mouse_y, 530);
    call_guest(mxls_40561e);
    EXPECT_EQ(rd32(target_x), 0u);
    EXPECT_EQ(rd32(target_y), 1536u);

    wr32(action_taken, 1);  // the dropping line holds the point
    call_guest(mxls_40561e);
    EXPECT_EQ(rd32(target_x), 0u);
}

TEST_F(CameraFraming, PlacementKeepsThePointInsideTheView) {
    wr32(target_active, 1);
    wr32(placement_mode, 1);
    struct Case {
        u32 tx, ty, sx, sy;
        u32 want_sx, want_sy, want_ty;
    };
    // The mouse rests on its reference, so only the placement rules act. The right margin gives
    // 3000 - 1848 = 1152, which is 1280 - 128; the bottom one gives 1500 - 956 = 544, which is 672
    // - 128. In the third case the point is raised to 168 first, and the scroll follows from that:
    // 168 - 128 = 40.
    const Case cases[] = {
        {1100, 800, 1000, 500, 972, 500, 800},   // 100 right of the scroll target: moved to the point - 128
        {3000, 800, 1000, 500, 1848, 500, 800},  // far right: the point stays 128 inside the right edge
        {2000, 100, 1800, 100, 1800, 40, 168},   // above row 168: put there, then 128 below the top
        {2000, 1500, 1800, 200, 1800, 956, 1500},
    };
    for (const Case& c : cases) {
        wr32(target_x, c.tx);
        wr32(target_y, c.ty);
        wr32(scroll_target_x, c.sx);
        wr32(scroll_target_y, c.sy);
        call_guest(mxls_40561e);
        EXPECT_EQ(rd32(scroll_target_x), c.want_sx) << c.tx;
        EXPECT_EQ(rd32(scroll_target_y), c.want_sy) << c.ty;
        EXPECT_EQ(rd32(target_y), c.want_ty);
    }
}
