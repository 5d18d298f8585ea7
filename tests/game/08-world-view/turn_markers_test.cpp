// The turn markers: bouncing marker, crosshair and aim vector, target
// marker with the camera on it, chosen-target dot and effect animation, as
// entries of the sprite draw list.
#include "world_view_fixture.h"

namespace {

// Calls the guest routines that place the markers of a turn and reads back what they append to the
// sprite draw list. The current unit is number 5, and the helpers write into its record. Unit and
// marker positions are kept in 1/512 pixel, while the list holds whole pixels. A run adds to the
// list without emptying it, so a test either sets draw_count to 0 first or reckons with the
// earlier entries.
class TurnMarkers : public WorldViewTest {
protected:
    static constexpr u32 kUnit = mxls::UnitRecord + 172 * 5;

    void SetUp() override {
        WorldViewTest::SetUp();
        wr32(mxls::current_unit, 5);
    }

    void unit(u32 field, i32 v) { wr32(kUnit + field, (u32)v); }
    void set(u32 address, i32 v) { wr32(address, (u32)v); }
    i32 get(u32 address) { return (i32)rd32(address); }

    void run(GuestFn fn) { call_keeping_all_but_eax(fn); }

    struct Entry {
        u32 image;
        i32 x, y, w, h;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        for (u32 i = 0; i < rd32(mxls::draw_count); i++) {
            u32 e = mxls::SpriteDrawList + 20 * i;
            out.push_back({rd32(e), (i32)rd32(e + 4), (i32)rd32(e + 8), (i32)rd32(e + 12), (i32)rd32(e + 16)});
        }
        return out;
    }

    // A unit standing ready to aim weapon w at (x, y) pixels.
    void ready_to_aim(i32 weapon, i32 facing, i32 x, i32 y) {
        unit(mxls::UnitRecord_weapon, weapon);
        unit(mxls::UnitRecord_facing, facing);
        unit(mxls::UnitRecord_pos_x, x * 512);
        unit(mxls::UnitRecord_pos_y, y * 512);
        set(mxls::turn_input, 1);
    }
};

// The 6-pixel image is mirrored about the unit at x 100: its middle is 131 + 3 = 134 facing right
// and 63 + 3 = 66 facing left, 34 pixels to either side.
TEST_F(TurnMarkers, CrosshairSitsThirtyPixelsAlongTheAim) {
    ready_to_aim(0, 1, 100, 200);
    run(mxls_41b76b);
    EXPECT_EQ(get(mxls::aim_dx), 30);
    EXPECT_EQ(get(mxls::aim_y), 0);
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0], (Entry{0x50A230, 131, 194, 6, 6}));

    set(mxls::draw_count, 0);
    unit(mxls::UnitRecord_facing, 0);
    set(mxls::walk_keys_held, 1);
    // Held walk keys suppress a single drawing: this call clears the flag, so the next one draws
    // with nothing else changed.
    run(mxls_41b76b);
    EXPECT_TRUE(entries().empty()) << "walking: no crosshair";
    EXPECT_EQ(get(mxls::walk_keys_held), 0);
    run(mxls_41b76b);
    EXPECT_EQ(get(mxls::aim_dx), -30);
    EXPECT_EQ(entries().at(0), (Entry{0x50A230, 63, 194, 6, 6}));

    // 30 x the sine of 1/256 turn is about 0.74. Both signs must give 0, so the product is cut
    // toward zero; rounding down would give -1 for the angle -1.
    for (i32 angle : {-1, 1}) {
        set(mxls::aim_angle, angle);
        run(mxls_41b76b);
        EXPECT_EQ(get(mxls::aim_y), 0) << angle;
    }
}

// The angle is rounded down to a multiple of 32, with 256 to the full turn, before the sine is
// taken. So 63 becomes 32 and gives 30 x 0.707 = 21, while -33 becomes -64 and gives -30.
TEST_F(TurnMarkers, WeaponSixteenAimsInEighths) {
    ready_to_aim(16, 1, 100, 200);
    const std::pair<i32, i32> cases[] = {{0, 0}, {31, 0}, {32, 21}, {63, 21}, {-1, -21}, {-32, -21}, {-33, -30}, {-64, -30}};
    for (auto [angle, aim_y] : cases) {
        set(mxls::aim_angle, angle);
        run(mxls_41b76b);
        EXPECT_EQ(get(mxls::aim_y), aim_y) << angle;
    }
}

TEST_F(TurnMarkers, NoCrosshairWhileTheUnitCannotAim) {
    struct Case {
        u32 address;
        i32 value;
    } blockers[] = {{mxls::turn_hold, 1},         {mxls::crosshair_hidden, 1},          {mxls::tunnel_state, 21},
                    {kUnit + mxls::UnitRecord_aux_3c, 146}, {kUnit + mxls::UnitRecord_vel_x, 1}, {kUnit + mxls::UnitRecord_vel_y, 256},
                    {kUnit + mxls::UnitRecord_state, 3},    {kUnit + mxls::UnitRecord_weapon, 1}, {kUnit + mxls::UnitRecord_weapon, 56}};
    // Each blocker is tried alone: ready_to_aim() restores the weapon and the input, and the end
    // of the pass clears the address that was set.
    for (const Case& c : blockers) {
        ready_to_aim(0, 1, 100, 200);
        set(mxls::aim_dx, 7);
        set(c.address, c.value);
        set(mxls::draw_count, 0);
        run(mxls_41b76b);
        EXPECT_TRUE(entries().empty()) << std::hex << c.address;
        EXPECT_EQ(get(mxls::aim_dx), 7) << "the last aim vector is kept";
        set(c.address, 0);
    }
    ready_to_aim(56, 1, 100, 200);
    set(mxls::swing_line_state, 1);
    // A vertical speed of -255 still lets the unit aim, whereas 256 stops it in the table above.
    // Weapon 56 is in that table too; here swing_line_state is what lets it through.
    unit(mxls::UnitRecord_vel_y, -255);
    run(mxls_41b76b);
    EXPECT_EQ(entries().size(), 1u) << "the swinging line aims while it is ready";
}

TEST_F(TurnMarkers, BouncingMarkerDropsBouncesAndLeaves) {
    unit(mxls::UnitRecord_pos_x, 300 * 512);
    unit(mxls::UnitRecord_pos_y, 200 * 512);
    unit(mxls::UnitRecord_marker_rise, 1);
    unit(mxls::UnitRecord_aux_34, 1);
    set(mxls::gravity, 61);
    run(mxls_400fe9);
    // 0x4000 is 32 pixels of 512 units, and y grows downward, so the marker starts 32 pixels above
    // the unit.
    EXPECT_EQ(get(mxls::marker_y), 200 * 512 - 0x4000);
    EXPECT_EQ(get(mxls::marker_speed), 1);
    EXPECT_EQ(get(mxls::UnitRecord + 172 * 5 + mxls::UnitRecord_marker_rise), 0);
    EXPECT_EQ(get(kUnit + mxls::UnitRecord_aux_34), 0);

    // Falls to the unit, then bounces back every 50 ticks.
    std::vector<int> bounces;
    for (int tick = 0; tick < 200; tick++) {
        run(mxls_40103b);
        // A negative speed points up, so a bounce is recognised by the speed being set to -24 x 61
        // = -1,464. Only the gaps between bounces are compared, as the first one depends on the
        // fall from the start height.
        if (get(mxls::marker_speed) == -24 * 61) bounces.push_back(tick);
    }
    ASSERT_GE(bounces.size(), 3u);
    EXPECT_EQ(bounces[1] - bounces[0], 50);
    EXPECT_EQ(bounces[2] - bounces[1], 50);

    run(mxls_4010f9);
    EXPECT_EQ(entries().at(0).image, 0x51C820u);
    EXPECT_EQ(entries().at(0).x, 292);

    // Released, it speeds upward until it is parked above the world.
    unit(mxls::UnitRecord_marker_rise, 1);
    for (int tick = 0; tick < 400; tick++) run(mxls_40103b);
    i32 parked = get(mxls::marker_y);
    EXPECT_LT(parked, -40959);
    run(mxls_40103b);
    EXPECT_EQ(get(mxls::marker_y), parked);

    // The marker is parked from -40960 on, 80 pixels above the world's top edge; one unit below
    // that height it still moves.
    for (auto [y, moves] : {std::pair{-40959, true}, {-40960, false}}) {
        set(mxls::marker_y, y);
        run(mxls_40103b);
        EXPECT_EQ(get(mxls::marker_y) != y, moves) << y;
    }
    set(mxls::marker_hidden, 1);
    set(mxls::marker_y, 0);
    run(mxls_40103b);
    EXPECT_EQ(get(mxls::marker_y), 0) << "waiting: no motion";
}

// The pointer runs in quarter pixels, so 2000 and 800 are listed as 500 and 200. The scroll target
// is the pointer less 640 and 308, that is 160 and 77 pixels, which puts it halfway across a
// 320-pixel row.
TEST_F(TurnMarkers, TargetMarkerKeepsTheCameraOnThePointer) {
    set(mxls::target_active, 1);
    set(mxls::target_x, 2000);
    set(mxls::target_y, 800);
    set(mxls::follow_mode, 2);
    run(mxls_41b6be);
    EXPECT_EQ(get(mxls::scroll_target_x), 1360);
    EXPECT_EQ(get(mxls::scroll_target_y), 492);
    EXPECT_EQ(get(mxls::follow_mode), 0);
    EXPECT_EQ(entries().at(0), (Entry{0x51C7F0, 500, 200, 16, 14}));
    set(mxls::target_sprite_alt, 1);
    run(mxls_41b6be);
    EXPECT_EQ(entries().at(1).image, 0x51D970u);
    set(mxls::weapon_panel_open, 1);
    run(mxls_41b6be);
    EXPECT_EQ(entries().size(), 2u);
}

// marked_x is both a flag and the column of the dot: while it is unset nothing is drawn, and 45
// enables the dot and places it.
TEST_F(TurnMarkers, ChosenTargetDotNeedsBothFlags) {
    set(mxls::chosen_target_set, 1);
    set(mxls::chosen_target_y, 77);
    run(mxls_41b991);
    EXPECT_TRUE(entries().empty());
    set(mxls::marked_x, 45);
    run(mxls_41b991);
    EXPECT_EQ(entries().at(0), (Entry{0x50A238, 45, 77, 6, 6}));
}

// The counter starts at 1 and gains 2 a tick, so 32 ticks draw it at 1, 3 and so on up to 63. The
// image moves on by 16 bytes for every 16 counts: 63 / 16 = 3 gives 0x4F4E20 + 0x30.
TEST_F(TurnMarkers, EffectPlaysFourFramesAndEndsTheInput) {
    set(mxls::effect_counter, 1);
    set(mxls::effect_sheet, 0x4F4E20);
    set(mxls::effect_x, 40 * 512);
    set(mxls::effect_y, 60 * 512);
    set(mxls::turn_input, 1);
    std::vector<u32> frames;
    for (int tick = 0; tick < 32; tick++) {
        set(mxls::draw_count, 0);
        // Drawing has to come before stepping. The other way round, the last pass would find the
        // counter back at 0 and no entry to read.
        run(mxls_41ba01);
        frames.push_back(entries().at(0).image);
        set(mxls::settle_ticks, 0);
        run(mxls_41b9c7);
        EXPECT_EQ(get(mxls::settle_ticks), 50);
    }
    EXPECT_EQ(get(mxls::effect_counter), 0);
    EXPECT_EQ(get(mxls::turn_input), 0);
    EXPECT_EQ(frames.front(), 0x4F4E20u);
    EXPECT_EQ(frames[8], 0x4F4E30u);   // counter 17
    EXPECT_EQ(frames.back(), 0x4F4E50u);  // counter 63
    set(mxls::draw_count, 0);
    run(mxls_41ba01);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
