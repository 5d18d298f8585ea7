// The dropping line: the room check and start, the pay-out, letting go,
// contacts, keys, the hanging frame and leaving the world.
#include <tuple>

#include "tools_fixture.h"

namespace tools_test {
namespace {

// Tests a line that lowers the current unit from where it stands. The room check measures the free
// space below and starts the line, each update then pays it out, swings it and carries the unit on
// its end, and a release, a contact or the edge of the world ends or corrects the motion. The
// state shared by these steps is drop_line_armed: 1 while waiting, 2 while the line is out, 0 once
// the unit is lost. Lengths and positions are in 1/512 pixel, and most tests start through the
// room check.
constexpr u32 kHangingSpriteDx = 0x45E818;

class DroppingLineTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        set(selected_slot, 15);
        set(TeamInventory + 4 * 15, 3);
        set(drop_line_armed, 1);
    }
    // The current unit at pixel (x, y) facing f, and the room check.
    void check_room(i32 x, i32 y, i32 f = 1) {
        place_unit(0, x * 512, y * 512);
        set(unit(0) + UnitRecord_facing, f);
        // EBX, ECX and EDX hold markers that must survive the call; EAX is left unchecked.
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        call_guest(mxls_424a2f);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    }
    void update() { call_keeping_all_but_eax(mxls_424f12); }
};

// The full length is the free space less 24 pixels: 41 gives 17 * 512 = 8704. Free space counts up
// to 150 pixels, so 280 free rows give the same (150 - 24) * 512 = 64512 as 150 do.
TEST_F(DroppingLineTest, RoomCheckStartsTheLineOverMoreThanFortyFreePixels) {
    struct Case {
        const char* name;
        i32 ground_top, unit_row;
        i32 max_length;  // 0 = no start
    };
    const Case cases[] = {
        {"40 free pixels", 140, 100, 0},
        {"41 free pixels", 141, 100, 8704},
        {"150 free pixels", 250, 100, 64512},
        {"more than 150", 380, 100, 64512},
        {"own row 366", 399, 366, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guest_fill(LandscapeMap, 128, 960 * 400);
        ground(c.ground_top);
        set(drop_line_armed, 1);
        set(drop_max_length, 0);
        check_room(300, c.unit_row);
        EXPECT_EQ(get(drop_line_armed), c.max_length ? 2 : 1);
        EXPECT_EQ(get(drop_max_length), c.max_length);
    }
    // A unit in the way counts; a moving unit never starts.
    guest_fill(LandscapeMap, 128, 960 * 400);
    ground(300);
    // Bit 7 puts another unit 20 rows below. The ground alone would leave 200 free pixels, so it
    // is this cell that prevents the start.
    wr16(UnitOccupancyMask + 960 * 60 + 300, 1 << 7);  // row 120
    set(drop_line_armed, 1);
    check_room(300, 100);
    EXPECT_EQ(get(drop_line_armed), 1);
    wr16(UnitOccupancyMask + 960 * 60 + 300, 0);
    set(unit(0) + UnitRecord_moving, 1);
    check_room(300, 100);
    EXPECT_EQ(get(drop_line_armed), 1);
    set(unit(0) + UnitRecord_moving, 0);
    set(unit(0) + 0x3C, 1);
    check_room(300, 100);
    EXPECT_EQ(get(drop_line_armed), 1);
}

TEST_F(DroppingLineTest, StartFixesTheLineBelowTheUnit) {
    struct Case {
        i32 facing, time_before, time_after;
        u32 angle;
    };
    // Straight down is 0x80000, so the two angles lie 0x40000 to either side of it, chosen by the
    // facing. A start costs 250 of the turn time and stops at zero: 1000 leaves 750, 100 leaves 0.
    for (Case c : {Case{1, 1000, 750, 0x40000}, Case{-1, 100, 0, 0xC0000}}) {
        SCOPED_TRACE(c.facing);
        guest_fill(LandscapeMap, 128, 960 * 400);
        ground(200);
        set(drop_line_armed, 1);
        set(turn_time_left, c.time_before);
        set(prev_swing_angle, 12345);
        check_room(300, 100, c.facing);
        // The anchor hangs two pixels (1024) below the unit's position, and the line starts out
        // just as long.
        EXPECT_EQ(get(anchor_x), 300 * 512);
        EXPECT_EQ(get(anchor_y), 100 * 512 + 1024);
        EXPECT_EQ(get(line_end_y), 100 * 512 + 1024);
        EXPECT_EQ(get(prev_end_x), 300 * 512);
        EXPECT_EQ(get(drop_anchor_shift), 3 * c.facing);
        EXPECT_EQ(rd32(swing_angle), c.angle);
        // The stale 12345 has to be replaced too, because a contact puts the line back to the
        // previous angle.
        EXPECT_EQ(rd32(prev_swing_angle), c.angle);
        EXPECT_EQ(get(line_length), 1024);
        EXPECT_EQ(get(drop_max_length), (100 - 24) * 512);
        EXPECT_EQ(get(unit(0) + UnitRecord_state), 64);
        EXPECT_EQ(get(shot_strength), 17);
        EXPECT_EQ(get(turn_hold), 1);
        EXPECT_EQ(get(action_taken), 1);
        EXPECT_EQ(get(tool_motion), 1);
        EXPECT_EQ(get(turn_time_left), c.time_after);
        EXPECT_EQ(get(drop_line_armed), 2);
    }
    // The inventory is filled once with 3 and not between the cases, so two starts leave 1.
    EXPECT_EQ(get(TeamInventory + 4 * 15), 1);  // one round a start
}

// Over 41 free pixels the line pays out 0, g, 2g, ... up to 8704 and stops.
TEST_F(DroppingLineTest, PayOutLikeAFallingBody) {
    ground(141);
    check_room(300, 100);
    std::vector<i32> lengths;
    for (int tick = 0; tick < 30; tick++) {
        update();
        lengths.push_back(get(line_length));
    }
    std::vector<i32> expected;
    i32 length = 1024, step = 0;
    bool done = false;
    for (int tick = 0; tick < 30; tick++) {
        if (!done) {
            // The step is added before it grows, so the first update adds nothing: 1024, 1064,
            // 1144 and so on. The 20th update reaches 8624, and the 21st would reach 9424 and is
            // cut to 8704.
            length += step;
            step += 40;
            if (length >= 8704) {
                length = 8704;
                done = true;
            }
        }
        expected.push_back(length);
    }
    EXPECT_EQ(lengths, expected);
    EXPECT_EQ(get(drop_growth_done), 1);
    // The divisor starts at 256 and gains 2 per update, also after the line has stopped growing.
    EXPECT_EQ(get(drop_bounce_divisor), 256 + 2 * 30);
    EXPECT_EQ(get(drop_line_armed), 2);
    // The unit is carried by the end of the line: its position is copied from there in every
    // update.
    EXPECT_EQ(get(unit(0) + UnitRecord_pos_x), get(line_end_x));
    EXPECT_EQ(get(unit(0) + UnitRecord_draw_y), get(line_end_y));
    EXPECT_EQ(rd16(obstacle_mask), 0xFFFFu);
}

TEST_F(DroppingLineTest, AnEndInTheGroundDuringThePayOutLetsGoWhereItWas) {
    ground(141);
    check_room(300, 100);
    update();
    update();
    // These must be read before the third update, as the unit is dropped at the end's previous
    // position and not at the blocked pixel.
    const i32 px = get(prev_end_x), py = get(prev_end_y);
    pixel(get(line_end_x) / 512, get(line_end_y) / 512);
    update();
    EXPECT_EQ(get(drop_line_armed), 1);  // armed again
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), 0);
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_y), 0);
    EXPECT_EQ(get(unit(0) + UnitRecord_pos_x), px);
    EXPECT_EQ(get(unit(0) + UnitRecord_pos_y), py);
    EXPECT_EQ(get(unit(0) + UnitRecord_weapon), 63);
    EXPECT_EQ(get(shot_strength), 16);
    EXPECT_EQ(get(turn_hold), 0);
}

TEST_F(DroppingLineTest, SpaceLetsGoWithTheEndsLastMovement) {
    ground(200);
    check_room(300, 100);
    for (int tick = 0; tick < 10; tick++) update();
    // Taken before the release, since letting go clears the end of the line. The release works
    // from this stored movement and does not swing the line first.
    const i32 mx = get(line_end_x) - get(prev_end_x), my = get(line_end_y) - get(prev_end_y);
    wr8(kSpace, 1);
    set(replay_playing, 1);  // the keys are skipped, SPACE still lets go
    update();
    EXPECT_EQ(get(drop_line_armed), 1);
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), mx * 272 / 256);
    EXPECT_EQ(get(unit(0) + UnitRecord_vel_y), my * 272 / 256);
    // A movement of exactly zero turns the unit to face -1, as the last case of the loop below
    // also shows.
    EXPECT_EQ(get(unit(0) + UnitRecord_facing), mx * 272 / 256 > 0 ? 1 : -1);
    EXPECT_EQ(get(line_release), 1);
    EXPECT_EQ(get(line_end_x), 0);
    EXPECT_EQ(rd8(kSpace), 1u);  // left alone
    // The release alone: 512 gives 544, -512 gives -544.
    for (auto [move, vel] : std::vector<std::pair<i32, i32>>{{512, 544}, {-512, -544}, {0, 0}}) {
        set(prev_end_x, 1000);
        set(line_end_x, 1000 + move);
        call_guest(mxls_424d25);
        EXPECT_EQ(get(unit(0) + UnitRecord_vel_x), vel);
        EXPECT_EQ(get(unit(0) + UnitRecord_facing), vel > 0 ? 1 : -1);
    }
}

TEST_F(DroppingLineTest, KeysPumpAndClimbNearTheFullLength) {
    set(drop_max_length, 20000);
    struct Case {
        u32 key;
        i32 before, after;
    };
    // UP and DOWN change the length by 512 within 2560 of the full length. With 20000 that makes
    // 17440 and 22560 the limits, and the key does nothing at either of them.
    for (Case c : {Case{kUp, 17441, 16929}, Case{kUp, 17440, 17440}, Case{kDown, 22559, 23071},
                   Case{kDown, 22560, 22560}}) {
        set(line_length, c.before);
        wr8(c.key, 1);
        call_guest(mxls_424b2e);
        wr8(c.key, 0);
        EXPECT_EQ(get(line_length), c.after) << c.before;
    }
    set(line_end_x, 200 * 512);
    set(line_end_y, 200 * 512);
    pixel(200, 200);
    set(swing_angle, 0x80000);
    // With the end touching solid ground a slow line gets a kick of 2048: 511 becomes 2559, and a
    // line at rest gets -2048. From 512 on, the key adds its usual 16.
    for (auto [speed, after] : std::vector<std::pair<i32, i32>>{{511, 2559}, {512, 528}, {0, -2048}}) {
        set(swing_speed, speed);
        wr8(kRight, 1);
        call_guest(mxls_424b2e);
        wr8(kRight, 0);
        EXPECT_EQ(get(swing_speed), after) << speed;
    }
    // Above the anchor's level, rising: damped unless in upgrade mode.
    pixel(200, 200, 128);
    set(swing_angle, 0x140000);
    // The key first adds 16, then the damping takes 316 * 232 / 256 = 286.
    for (auto [mode, after] : std::vector<std::pair<i32, i32>>{{0, 316 * 232 / 256}, {1, 316}}) {
        set(upgrade_mode, mode);
        set(swing_speed, 300);
        wr8(kLeft, 1);
        call_guest(mxls_424b2e);
        wr8(kLeft, 0);
        EXPECT_EQ(get(swing_speed), after);
    }
}

TEST_F(DroppingLineTest, AContactPutsTheEndBack) {
    // A contact reverses the speed and halves it, rounding towards zero: -300 gives 150 and 3
    // gives -1. With LEFT held, 300 first gains 16 and is then reversed in full to -316.
    for (auto [key, speed, after] : std::vector<std::tuple<u32, i32, i32>>{{0, 3, -1}, {0, -300, 150}, {kLeft, 300, -316}}) {
        SCOPED_TRACE(speed);
        guest_fill(LandscapeMap, 128, 960 * 400);
        ground(300);
        set(drop_line_armed, 1);
        check_room(300, 100);
        set(drop_growth_done, 1);
        set(gravity, 0);
        set(line_length, 20 * 512);
        set(swing_angle, 1024 * 512);  // straight down: the end 20 pixels below the anchor
        set(prev_swing_angle, 1000 * 512);
        set(swing_speed, speed);
        set(drop_bounce_phase, 0);  // no bounce in length
        // The anchor is at row 102 and the end 20 pixels below it at row 122, in the middle of
        // this solid stretch.
        for (i32 y = 118; y <= 126; y++) pixel(300, y);
        // A key of 0 stands for no key and must not be written as an address.
        if (key) wr8(key, 1);
        update();
        if (key) wr8(key, 0);
        EXPECT_EQ(get(swing_speed), after);
        EXPECT_EQ(get(prev_swing_angle), 1000 * 512);
        EXPECT_EQ(get(line_end_x), get(prev_end_x));
        EXPECT_EQ(get(line_end_y), get(prev_end_y));
        EXPECT_EQ(get(line_length), 20 * 512);
        // Once the pay-out is done a contact keeps the line, unlike one during the pay-out, which
        // lets go.
        EXPECT_EQ(get(drop_line_armed), 2);
    }
}

TEST_F(DroppingLineTest, HangingFrame) {
    struct Case {
        u32 angle;
        i32 facing, frame, sprite_dx;
    };
    // A full turn is 0x200000, so 0x280000 gives the same frame as 0x80000. Frames 884 to 887 are
    // drawn without a shift and 888 to 891 with -12; turning the unit round swaps the two groups.
    for (Case c : {Case{0, 1, 884, 0}, Case{0, -1, 891, -12}, Case{0x80000, 1, 888, -12}, Case{0x80000, -1, 887, 0},
                   Case{0x180001, 1, 884, 0}, Case{0x160000, 1, 891, -12}, Case{0x280000, 1, 888, -12}}) {
        set(swing_angle, (i32)c.angle);
        set(unit(0) + UnitRecord_facing, c.facing);
        call_guest(mxls_424e5c);
        EXPECT_EQ(get(unit(0) + UnitRecord_state), 66);
        EXPECT_EQ(get(unit(0) + UnitRecord_state_counter), c.frame * 16) << std::hex << c.angle;
        EXPECT_EQ(get(kHangingSpriteDx), c.sprite_dx) << std::hex << c.angle;
        EXPECT_EQ(get(unit(0) + UnitRecord_sprite_dy), 10);
    }
}

TEST_F(DroppingLineTest, LeavingTheWorldEndsTheLineAndTheUnit) {
    struct Case {
        i32 x, y;
        bool ends;
    };
    // The limits are exact to 1/512 pixel: 0x78000 is column 960 and 0x2FC00 is row 382, and one
    // unit more ends the line.
    for (Case c : {Case{0x78000, 100 * 512, false}, Case{0x78001, 100 * 512, true}, Case{-512, 100 * 512, true},
                   Case{400 * 512, 0x2FC00, false}, Case{400 * 512, 0x2FC01, true}}) {
        SCOPED_TRACE(c.x);
        set(drop_line_armed, 2);
        set(drop_growth_done, 1);
        set(turn_input, 1);
        // A line whose end is where the unit is put.
        set(anchor_x, c.x);
        set(anchor_y, c.y - 2048);
        set(swing_angle, 1024 * 512);
        set(line_length, 2048);
        set(gravity, 0);
        set(swing_speed, 0);
        set(drop_bounce_phase, 0);
        set(drop_bounce_divisor, 256);
        // The unit starts far from the line's end, so the last check can pass only if the update
        // moved or cleared it.
        place_unit(0, 1, 1);
        update();
        EXPECT_EQ(get(drop_line_armed), c.ends ? 0 : 2);
        EXPECT_EQ(get(turn_input), c.ends ? 0 : 1);
        EXPECT_EQ(get(unit(0) + UnitRecord_pos_x), c.ends ? 0 : get(line_end_x));
    }
}

}  // namespace
}  // namespace tools_test
