// The units' entries in the sprite draw list: labels, then the frame.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class UnitSpritesTest : public UnitMotionTest {
protected:
    struct Entry {
        u32 image;
        i32 x, y, w, h;
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> entries() {
        std::vector<Entry> v;
        for (u32 i = 0; i < rd32(draw_count); i++) {
            const u32 e = SpriteDrawList + 20 * i;
            v.push_back({rd32(e), (i32)rd32(e + 4), (i32)rd32(e + 8), (i32)rd32(e + 12), (i32)rd32(e + 16)});
        }
        return v;
    }
    void draw_units() {
        wr32(draw_count, 0);
        call_keeping_all_but_eax(mxls_4102d9);
    }
    // Unit u at pixel (x, y) with a frame and label lengths.
    static void show(u32 u, i32 x, i32 y) {
        place(u, x, y);
        put(u, UnitRecord_sprite_frame, (i32)(SpriteSheet + 32 * u));
        put(u, UnitRecord_name_length, 6);
        put(u, UnitRecord_aux_58, 3);
        put(u, UnitRecord_aux_5c, 2);
    }
    void SetUp() override {
        UnitMotionTest::SetUp();
        wr32(view_scale, 0x10000);
    }
};

TEST_F(UnitSpritesTest, LabelsThenFrame) {
    show(4, 200, 150);
    put(4, UnitRecord_sprite_dx, 2);
    put(4, UnitRecord_sprite_dy, -1);
    put(4, UnitRecord_aux_5c, 3);
    put(4, UnitRecord_label_lift, 38400);
    const u32 slot = UnitLabelBitmaps + 3840 + 100;
    draw_units();
    EXPECT_EQ(entries(), (std::vector<Entry>{
                             {slot + 1940, 200 - 7, 150 - 14, 15, 6},      // popup, 3 digits, no lift yet
                             {slot, 200 - 15, 150 - 20, 30, 6},            // name: 6 x 5 px
                             {slot + 1920, 200 - 7, 150 - 14, 15, 6},      // energy, 3 digits
                             {SpriteSheet + 128, 200 - 1, 150 - 13, 16, 16},  // facing right: x - 3 + dx
                         }));
    // Facing left: the mirrored cell, mirrored about the feet.
    put(4, UnitRecord_facing, -1);
    put(4, UnitRecord_label_lift, 0);
    draw_units();
    ASSERT_EQ(entries().size(), 3u);
    EXPECT_EQ(entries()[2], (Entry{MirroredSpriteSheet + 128, 200 - 15, 150 - 13, 16, 16}));
}

TEST_F(UnitSpritesTest, PopupRisesAndShortNumbersShiftLeft) {
    struct Case {
        i32 timer, digits, dx, dy;
    };
    const Case cases[] = {
        {38400, 3, -7, -14},          // lift 0
        {38400 - 512, 1, -12, -15},   // t = 74: lift 1; one digit at px - 12
        {35 * 512, 2, -9, -54},       // lift 40
        {35 * 512 - 1, 2, -9, -54},   // and every smaller timer
        {1, 2, -9, -54},
    };
    for (const Case& c : cases) {
        show(0, 300, 200);
        put(0, UnitRecord_label_lift, c.timer);
        put(0, UnitRecord_aux_5c, c.digits);
        draw_units();
        ASSERT_EQ(entries().size(), 4u);
        EXPECT_EQ(entries()[0], (Entry{UnitLabelBitmaps + 1940, 300 + c.dx, 200 + c.dy, 15, 6})) << c.timer;
    }
}

TEST_F(UnitSpritesTest, WhatIsLeftOut) {
    show(0, 100, 100);
    show(1, 200, 100);
    show(15, 300, 100);
    put(1, UnitRecord_pos_x, 0);      // out of play: nothing at all
    put(15, UnitRecord_dead, 1);      // labels hidden: frame only
    draw_units();
    std::vector<Entry> e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[3].image, SpriteSheet + 32 * 15);
    // Unit 15's slot would be at 4B8350h + 5 x 3840.
    wr32(unit(15) + UnitRecord_dead, 0);
    draw_units();
    EXPECT_EQ(entries()[3].image, UnitLabelBitmaps + 5 * 3840);
    // At any other zoom, frames only; the current unit's frame is not
    // queued while it is held, its labels still are.
    wr32(view_scale, 0x10001);
    draw_units();
    EXPECT_EQ(entries().size(), 2u);
    wr32(view_scale, 0x10000);
    wr32(current_unit, 0);
    wr32(hold_ticks, 5);
    draw_units();
    e = entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].image, UnitLabelBitmaps + 1920);
    EXPECT_EQ(e[2].image, UnitLabelBitmaps + 5 * 3840);
    EXPECT_EQ(e[4].image, SpriteSheet + 32 * 15);
}

TEST_F(UnitSpritesTest, NameLengthsZeroAndBelowQueueAnEmptyLabel) {
    for (i32 len : {0, -3}) {
        show(2, 100, 100);
        put(2, UnitRecord_name_length, len);
        draw_units();
        EXPECT_EQ(entries()[0], (Entry{UnitLabelBitmaps + 200, 100, 80, 0, 6})) << len;
    }
}
