// The swinging line: line step, attach, keys, contacts, letting go, the
// swing's sounds, leaving the world, the clear and the target-spot test.
#include "tools_fixture.h"

namespace tools_test {
namespace {

constexpr i32 kAx = 500, kAy = 100;  // the anchor pixel

class SwingingLineTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        pixel(kAx, kAy);  // the landscape that holds the anchor
    }
    // The shot hit the anchor; the line end is at the firing point, dx and
    // dy pixels from the anchor; the unit stands there.
    void attach(i32 dx, i32 dy) {
        set(anchor_x, kAx * 512);
        set(anchor_y, kAy * 512);
        set(line_end_x, (kAx + dx) * 512);
        set(line_end_y, (kAy + dy) * 512);
        place_unit(0, (kAx + dx) * 512, (kAy + dy) * 512);
        const u32 top = R.TOP;
        call_keeping_all_but_eax(mxls_4227ba);
        EXPECT_EQ(R.TOP, top);
    }
    void update() { call_keeping_all_but_eax(mxls_423007); }
    // Swinging with the keys open: attach 20 pixels below the anchor and
    // let the attach delay run out.
    void swinging() {
        attach(0, 20);
        set(attach_delay, 0);
    }
};

TEST_F(SwingingLineTest, LineStepAlongTheMajorAxis) {
    struct Case {
        i32 x1, y1, x2, y2, step_x, step_y;
    };
    for (Case c : {Case{0, 0, 10 * 512, 3 * 512, 512, 153}, Case{10 * 512, 0, 0, 3 * 512, -512, 153},
                   Case{0, 0, 3 * 512, -10 * 512, 153, -512}, Case{0, 0, 100, 200, 0, 512},
                   Case{5 * 512, 5 * 512, 5 * 512, 5 * 512, 0, -512}}) {
        push32(0x700004);  // y step
        push32(0x700000);  // x step, pushed last
        R.EAX = (u32)c.x1;
        R.EDX = (u32)c.y1;
        R.EBX = (u32)c.x2;
        R.ECX = (u32)c.y2;
        R.ESI = 0x51515151;
        const u32 esp = R.ESP;
        call_guest(mxls_4226e5);
        EXPECT_EQ(R.ESP, esp + 8);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(get(0x700000), c.step_x) << c.x2 << "," << c.y2;
        EXPECT_EQ(get(0x700004), c.step_y) << c.x2 << "," << c.y2;
    }
}

TEST_F(SwingingLineTest, AttachMeasuresTheLineAndItsStartAngle) {
    const auto table = [](i32 q) { return get(SwingAngleTable + 4 * (u32)(q + 2048)); };
    struct Case {
        const char* name;
        i32 dx, dy;  // line end from the anchor
        i32 length;  // whole pixels
        i32 angle;   // table steps
    };
    const Case cases[] = {
        {"straight below", 0, 20, 20, 1024},
        {"below left: the anchor up and right", -3, 4, 5, table(-4 * 2048 / 5) + 2048},
        {"below right: the anchor up and left", 7, 7, 9, 4096 - table(-7 * 2048 / 9)},  // sqrt 98, chopped
        {"straight above", 0, -10, 10, 3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.dx, c.dy);
        EXPECT_EQ(get(swing_line_state), 2);
        EXPECT_EQ(get(line_length), c.length * 512);
        EXPECT_EQ(get(swing_angle), c.angle * 512);
        EXPECT_EQ(get(prev_swing_angle), c.angle * 512);
        EXPECT_EQ(get(swing_speed), 0);
        EXPECT_EQ(get(attach_delay), 25);
        EXPECT_EQ(get(attach_x), kAx * 512);
        EXPECT_EQ(get(prev_end_y), (kAy + c.dy) * 512);
    }
    // One table step short of the top starts with a speed of -32.
    wr32(SwingAngleTable + 4 * 4096, 1023);
    attach(0, -10);
    EXPECT_EQ(rd32(swing_angle), 0x17FE00u);
    EXPECT_EQ(get(swing_speed), -32);
    // The step toward the anchor.
    EXPECT_EQ(get(line_step_x), 0);
    EXPECT_EQ(get(line_step_y), 512);
}

TEST_F(SwingingLineTest, AShortLineLetsGoAtOnce) {
    struct Case {
        i32 dy;
        bool swings;
    };
    for (Case c : {Case{3, false}, Case{1, false}, Case{4, true}}) {
        SCOPED_TRACE(c.dy);
        set(swing_moved, 0);
        set(unit(0) + UnitRecord_vel_x, 77);
        attach(0, c.dy);
        EXPECT_EQ(get(swing_line_state), c.swings ? 2 : 1);
        EXPECT_EQ(get(TeamInventory + 4 * 14), 3);  // no ammunition taken
        if (!c.swings) {
            EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), 0);
            EXPECT_EQ(get(unit(0) + UnitRecord_pos_y), (kAy + c.dy + 2) * 512);  // two rows down, free
            EXPECT_EQ(get(line_end_x), 0);
            EXPECT_EQ(get(turn_time_left), 1000);  // no turn time taken
        }
    }
}

TEST_F(SwingingLineTest, KeysChangeTheLengthAndPumpTheSwing) {
    struct Length {
        u32 key;
        i32 before, after;
    };
    for (Length c : {Length{kUp, 3072, 2048}, Length{kUp, 3073, 2049}, Length{kUp, 2048, 2048},
                     Length{kDown, 76000, 76800}, Length{kDown, 10000, 11024}}) {
        set(line_length, c.before);
        wr8(c.key, 1);
        call_guest(mxls_422ba8);
        wr8(c.key, 0);
        EXPECT_EQ(get(line_length), c.after) << c.before;
    }
    struct Push {
        u32 key;
        i32 speed;
        bool against_ground;
        i32 angle;
        i32 after;
    };
    // Angle index 1024 (at the bottom): no damping of the push.
    for (Push c : {Push{kLeft, 511, true, 1024, 4607}, Push{kRight, 512, true, 1024, 544},
                   Push{kRight, -511, true, 1024, -4607}, Push{kLeft, 0, false, 1024, -32},
                   Push{kLeft, 0, true, 1024, -4096}, Push{kRight, 300, false, 1024, 332},
                   // Rising above the anchor's level: damped by 232/256.
                   Push{kRight, 300, false, 2500, 332 * 232 / 256}, Push{kLeft, -300, false, 3500, -332 * 232 / 256},
                   Push{kLeft, -300, false, 2500, -332}}) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        set(line_end_x, 200 * 512);
        set(line_end_y, 200 * 512);
        if (c.against_ground) pixel(200, 200);
        wr16(UnitOccupancyMask + 960 * 100 + 200, 0xFFFF);  // a unit there is no ground for the push
        set(swing_speed, c.speed);
        set(swing_angle, c.angle * 512);
        wr8(c.key, 1);
        call_guest(mxls_422ba8);
        wr8(c.key, 0);
        EXPECT_EQ(get(swing_speed), c.after) << c.speed << " " << c.angle;
        EXPECT_EQ(rd16(obstacle_mask), 0u);
    }
    // While a contact is fresh the keys do not push.
    set(contact_ticks, 1);
    set(swing_speed, 100);
    wr8(kLeft, 1);
    call_guest(mxls_422ba8);
    EXPECT_EQ(get(swing_speed), 100);
}

TEST_F(SwingingLineTest, SwingingMovesTheUnitOnTheLine) {
    swinging();
    set(swing_angle, 1000 * 512);
    set(prev_swing_angle, 0);
    set(swing_speed, 0);
    update();
    const i32 c = 2024, s = 1000;
    EXPECT_EQ(get(line_end_x), kAx * 512 + (sine(c) * 512 / 65536) * 20);
    EXPECT_EQ(get(line_end_y), kAy * 512 + (sine(s) * 512 / 65536) * 20);
    EXPECT_EQ(get(unit(0) + UnitRecord_pos_x), get(line_end_x));
    EXPECT_EQ(get(unit(0) + UnitRecord_draw_y), get(line_end_y));
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), 1);
    EXPECT_EQ(get(tool_motion), 1);
    EXPECT_EQ(get(action_taken), 1);
    const i32 g = (sine(c) * 40 * 512 / 65536) / 128;
    EXPECT_EQ(get(prev_swing_angle), 1000 * 512);
    EXPECT_EQ(get(swing_angle), 1000 * 512 + g * 25 / 5);
    EXPECT_EQ(get(swing_speed), g);
    // Posture: sector of the angle, facing left.
    EXPECT_EQ(get(unit(0) + UnitRecord_state), 57);
    EXPECT_EQ(get(unit(0) + UnitRecord_state_counter), 14400 + 16 * (i32)((rd32(swing_angle) >> 17) & 15));
    EXPECT_EQ(get(unit(0) + UnitRecord_sprite_dx), -4);
    EXPECT_EQ(get(unit(0) + UnitRecord_sprite_dy), 6);
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
}

TEST_F(SwingingLineTest, AContactBouncesTheSwingBack) {
    struct Case {
        i32 speed;
        u32 key;
        i32 after;
    };
    // A held LEFT or RIGHT first pushes off the landscape (4096), then the
    // contact reverses the speed at full value.
    for (Case c : {Case{3, 0, -1}, Case{-3, 0, 1}, Case{400, 0, -200}, Case{400, kLeft, -4496},
                   Case{-400, kRight, 4496}}) {
        SCOPED_TRACE(c.speed);
        swinging();
        set(contact_ticks, 0);
        for (i32 y = kAy + 16; y <= kAy + 24; y++) pixel(kAx, y);  // ground around the line end
        set(swing_angle, 1024 * 512);
        set(prev_swing_angle, 1030 * 512);
        set(swing_speed, c.speed);
        set(line_length, 20 * 512);
        if (c.key) wr8(c.key, 1);
        wr8(kDown, 1);  // the length the keys change comes back
        update();
        wr8(kDown, 0);
        if (c.key) wr8(c.key, 0);
        EXPECT_EQ(get(swing_speed), c.after);
        // The angle is put back, then steps on with the reversed speed.
        EXPECT_EQ(get(prev_swing_angle), 1030 * 512);
        EXPECT_EQ(get(swing_angle), 1030 * 512 + c.after * 25 / 5);
        EXPECT_EQ(get(line_length), 20 * 512);
        EXPECT_EQ(get(contact_ticks), 1);
        EXPECT_EQ(get(swing_line_state), 2);
        for (i32 y = kAy + 16; y <= kAy + 24; y++) pixel(kAx, y, 128);
    }
}

TEST_F(SwingingLineTest, SpaceLetsGoFromTheTwentyFifthTickWithTheAmmunitionTaken) {
    attach(0, 20);
    wr8(kSpace, 1);
    for (int tick = 1; tick <= 24; tick++) {
        update();
        ASSERT_EQ(get(swing_line_state), 2) << tick;
        EXPECT_EQ(get(TeamInventory + 4 * 14), 3);
        wr8(kSpace, 1);
    }
    update();
    EXPECT_EQ(get(swing_line_state), 1);
    EXPECT_EQ(get(TeamInventory + 4 * 14), 2);
    EXPECT_EQ(rd8(kSpace), 0u);
    EXPECT_EQ(get(turn_time_left), 750);  // five seconds off, once
}

TEST_F(SwingingLineTest, AnAnchorWithoutHoldLetsGo) {
    swinging();
    update();
    EXPECT_EQ(get(swing_line_state), 2);
    pixel(kAx, kAy, 128);
    pixel(kAx, kAy + 1);  // the pixel below still holds
    update();
    EXPECT_EQ(get(swing_line_state), 2);
    pixel(kAx, kAy + 1, 128);
    update();
    EXPECT_EQ(get(swing_line_state), 1);
}

TEST_F(SwingingLineTest, ReleaseVelocityFacingAndSound) {
    struct Case {
        i32 move_x, move_y;
        i32 speed;
        i32 vel_x, vel_y, facing;
        bool sound;
    };
    for (Case c : {Case{512, 0, 100, 544, 0, 1, false}, Case{-512, 256, 100, -544, 272, -1, false},
                   Case{0, 0, 8192, 0, 0, -1, false}, Case{0, 0, -8193, 0, 0, -1, true}}) {
        SCOPED_TRACE(c.move_x);
        clear_sounds();
        set(swing_line_state, 2);
        set(swing_moved, 0);
        set(prev_end_x, 300 * 512);
        set(prev_end_y, 300 * 512);
        set(line_end_x, 300 * 512 + c.move_x);
        set(line_end_y, 300 * 512 + c.move_y);
        set(swing_speed, c.speed);
        place_unit(0, 300 * 512, 300 * 512);
        pixel(300, 302);  // no room two rows down: the unit stays
        call_keeping_all_but_eax(mxls_422993);
        EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), c.vel_x);
        EXPECT_EQ(get(unit(0) + UnitRecord_vel_y), c.vel_y);
        EXPECT_EQ(get(unit(0) + UnitRecord_facing), c.facing);
        EXPECT_EQ(get(unit(0) + UnitRecord_pos_y), 300 * 512);
        EXPECT_EQ(get(unit(0) + UnitRecord_moving), 1);
        EXPECT_EQ(get(line_release), 1);
        EXPECT_EQ(get(line_end_x), 0);
        EXPECT_EQ(get(swing_line_state), 1);
        EXPECT_EQ(sounds().size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sounds()[0].sample, 63u);
        }
    }
}

TEST_F(SwingingLineTest, TheSwingOverTheTopSoundsWhenItCrossesIndex3072) {
    struct Case {
        i32 from_index, speed;
        bool sound;
    };
    // Line of 150 pixels: each tick moves the angle by speed x 25 / 37.
    for (Case c : {Case{3071, 2000, true}, Case{3073, -2000, true}, Case{3071, 1000, false}, Case{3072, 2000, false},
                   Case{3073, 200, false}}) {
        SCOPED_TRACE(c.from_index);
        set(gravity, 0);
        swinging();
        set(line_length, 76800);
        set(swing_angle, c.from_index * 512);
        set(swing_speed, c.speed);
        clear_sounds();
        update();
        EXPECT_EQ(sounds().size(), c.sound ? 1u : 0u);
        if (c.sound) {
            EXPECT_EQ(sounds()[0].sample, 63u);
        }
    }
}

TEST_F(SwingingLineTest, LeavingTheWorldEndsTheLineAndTheUnit) {
    struct Case {
        i32 x, y;
        bool ends;
    };
    for (Case c : {Case{0x78000, 100 * 512, false}, Case{0x78001, 100 * 512, true}, Case{-512, 100 * 512, true},
                   Case{400 * 512, 0x2FC00, false}, Case{400 * 512, 0x2FC01, true}}) {
        SCOPED_TRACE(c.x);
        set(swing_line_state, 1);
        set(drop_line_armed, 2);
        set(turn_input, 1);
        place_unit(0, c.x, c.y);
        update();
        EXPECT_EQ(get(swing_line_state), c.ends ? 0 : 1);
        EXPECT_EQ(get(drop_line_armed), c.ends ? 0 : 2);
        EXPECT_EQ(get(turn_input), c.ends ? 0 : 1);
        EXPECT_EQ(get(unit(0) + UnitRecord_pos_x), c.ends ? 0 : c.x);
    }
}

TEST_F(SwingingLineTest, ClearAndTargetSpot) {
    for (u32 a : {line_end_x, line_end_y, anchor_x, anchor_y, attach_x, attach_y, swing_line_state, drop_line_armed,
                  swing_speed})
        set(a, 5);
    R.EAX = 0xA0A0A0A0;
    call_keeping_all_but_eax(mxls_42295e);
    EXPECT_EQ(R.EAX, 0xA0A0A0A0u);
    for (u32 a : {line_end_x, line_end_y, anchor_x, anchor_y, attach_x, attach_y, swing_line_state, drop_line_armed})
        EXPECT_EQ(get(a), 0);
    EXPECT_EQ(get(swing_speed), 5);

    set(target_x, 40);
    set(target_y, 40);
    for (auto [x, y] : std::vector<std::pair<i32, i32>>{{8, 5}, {9, 6}, {10, 7}, {11, 8}, {12, 9}}) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        pixel(x, y);
        call_keeping_all_but_eax(mxls_42262c);
        EXPECT_EQ(R.EAX, 1u) << x;
    }
    guest_fill(LandscapeMap, 128, 960 * 400);
    pixel(13, 10);
    pixel(10, 10);
    call_keeping_all_but_eax(mxls_42262c);
    EXPECT_EQ(R.EAX, 0u);
}

// A turn with the line: attached 30 pixels below and 20 to the side of the
// anchor, it swings for 40 ticks and lets go on SPACE with the line end's
// last movement and a sixteenth more.
TEST_F(SwingingLineTest, AttachSwingAndLetGo) {
    attach(-20, 30);
    std::vector<std::pair<i32, i32>> ends;
    for (int tick = 1; tick <= 40; tick++) {
        update();
        ends.push_back({get(line_end_x), get(line_end_y)});
        ASSERT_EQ(get(swing_line_state), 2);
    }
    EXPECT_NE(ends.front(), ends.back());  // it swings
    // Drawn from the anchor toward the unit in colours 9 and 10.
    set(view_scale, 0x10000);
    set(view_left, 400);
    set(view_top, 50);
    guest_fill(BackBuffer, 0, 320 * 200);
    call_keeping_all_but_eax(mxls_423793);
    EXPECT_EQ(rd8(BackBuffer + 320 * (kAy - 50) + (kAx - 400)), 9u);  // the anchor's pixel, even column and row
    int coloured = 0;
    for (u32 b = 0; b < 320 * 168; b++) {
        const u8 v = rd8(BackBuffer + b);
        EXPECT_TRUE(v == 0 || v == 9 || v == 10);
        coloured += v != 0;
    }
    EXPECT_GE(coloured, 25);  // a 36-pixel line
    wr8(kSpace, 1);
    update();
    EXPECT_EQ(get(swing_line_state), 1);
    const auto [x1, y1] = ends[ends.size() - 2];
    const auto [x2, y2] = ends.back();
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), (x2 - x1) * 272 / 256);
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_y), (y2 - y1) * 272 / 256);
    EXPECT_EQ(get(turn_time_left), 750);
    EXPECT_EQ(get(TeamInventory + 4 * 14), 2);
    EXPECT_EQ(get(unit(0) + UnitRecord_weapon), 56);
}

}  // namespace
}  // namespace tools_test
