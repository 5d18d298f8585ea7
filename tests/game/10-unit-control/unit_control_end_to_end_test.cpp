// Two scripted turns through the unit control and the unit motion on a flat
// fixture landscape: the first walks, jumps, aims, switches weapons and runs
// out of time; the second charges and fires.  The weapon use between the
// two (not part of these subsystems) is stood in for by the test: it counts
// the jump down and takes the drawn position from the position.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class ControlEndToEndTest : public UnitControlTest {
protected:
    static constexpr u32 kSpace = 0x39, kEnter = 0x1C, kRight = 0x4D, kUp = 0x48, kF2 = 0x3C;

    void SetUp() override {
        UnitControlTest::SetUp();
        place(4, 500, 299);  // team 1's unit, at rest on the ground
        put(4, UnitRecord_name_length, 5);
        put(4, UnitRecord_aux_58, 3);
        for (u32 u : {0u, 4u}) put(u, UnitRecord_sprite_frame, (i32)(SpriteSheet + 16 * u));
        for (u32 u : {0u, 4u}) put(u, UnitRecord_energy, 100);  // both teams still in the round
        wr32(turn_time_left, 400);
    }
    // One logic tick: the countdowns, the control, the stand-in of the
    // weapon use, the motion.
    void tick() {
        if (rd32(settle_ticks)) wr32(settle_ticks, rd32(settle_ticks) - 1);
        if (rd32(turn_time_left) && !rd32(action_taken)) wr32(turn_time_left, rd32(turn_time_left) - 1);
        call_keeping_all_but_eax(mxls_40bfa1);
        for (u32 u : {0u, 4u}) {
            if (get(u, UnitRecord_aux_3c) > 0) put(u, UnitRecord_aux_3c, get(u, UnitRecord_aux_3c) - 1);
            put(u, UnitRecord_draw_x, get(u, UnitRecord_pos_x));
            put(u, UnitRecord_draw_y, get(u, UnitRecord_pos_y));
        }
        call_keeping_all_but_eax(mxls_40cfe9);
    }
    void ticks(int n) {
        for (int i = 0; i < n; i++) tick();
    }
    struct Entry {
        u32 image;
        i32 x, y, w, h;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> queued() {
        wr32(draw_count, 0);
        call_keeping_all_but_eax(mxls_4102d9);
        std::vector<Entry> v;
        for (u32 i = 0; i < rd32(draw_count); i++) {
            const u32 e = SpriteDrawList + 20 * i;
            v.push_back({rd32(e), (i32)rd32(e + 4), (i32)rd32(e + 8), (i32)rd32(e + 12), (i32)rd32(e + 16)});
        }
        return v;
    }
};

TEST_F(ControlEndToEndTest, WalkJumpAimSwitchAndTimeOutThenChargeAndFire) {
    landscape_test::Lcg g = generator();

    // Ten ticks of Right, facing right already: 176 a tick.
    press(kRight);
    ticks(10);
    release_all();
    EXPECT_EQ(get(0, UnitRecord_pos_x), 100 * 512 + 10 * 176);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 299 * 512);
    const i32 x_walked = get(0, UnitRecord_pos_x);

    // Enter: the count-down starts at 146; the take-off comes when it reads
    // 66, 80 ticks later, lifting the unit 4 px with (486, -1023).
    press(kEnter);
    tick();
    release_all();
    EXPECT_EQ(get(0, UnitRecord_aux_3c), 145);
    ticks(79);
    EXPECT_EQ(get(0, UnitRecord_aux_40), 0);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 299 * 512);
    tick();  // the take-off, and the first move of the flight
    EXPECT_EQ(get(0, UnitRecord_aux_40), 1);
    EXPECT_EQ(get(0, UnitRecord_pos_x), x_walked + 486);
    EXPECT_EQ(get(0, UnitRecord_pos_y), 295 * 512 - 1023);
    EXPECT_EQ(get(0, UnitRecord_vel_y), -1023 + 61);

    // The flight, move by move: the position moves by the old speed,
    // gravity comes after, the landing is the first move that reaches row
    // 300; the jump then ends with no horizontal speed.
    i32 y = 295 * 512 - 1023, vy = -1023 + 61, flight = 1;
    while ((y + vy) / 512 < 300) {
        y += vy;
        vy += 61;
        flight++;
    }
    for (int i = 0; i < flight; i++) tick();  // the moves, and the landing
    EXPECT_EQ(get(0, UnitRecord_pos_x), x_walked + 486 * (flight + 1));
    EXPECT_EQ(get(0, UnitRecord_pos_y) / 512, 299);
    EXPECT_EQ(get(0, UnitRecord_vel_y), 0);
    EXPECT_EQ(get(0, UnitRecord_vel_x), 0);
    EXPECT_EQ(get(0, UnitRecord_aux_3c), 0);
    EXPECT_EQ(get(0, UnitRecord_aux_40), 0);
    const i32 x_landed = get(0, UnitRecord_pos_x);

    // Up for five ticks, F2 twice: weapon 4, then 36.
    press(kUp);
    ticks(5);
    release_all();
    EXPECT_EQ(rd32(aim_angle), 5u);
    std::vector<i32> selected;
    for (int press_count = 0; press_count < 2; press_count++) {
        press(kF2);
        tick();
        release_all();
        tick();
        selected.push_back(get(0, UnitRecord_weapon));
    }
    EXPECT_EQ(selected, (std::vector<i32>{4, 36}));

    // Nothing more until the time runs out: the warnings from 300 ticks
    // left on (the jump was in the air then), the time-out, and after the
    // delay the turn state machine.
    wr32(TeamBar + TeamBar_total, 0xDEAD);  // the turn end recomputes the team totals
    while (rd32(turn_time_left) != 0) tick();
    ticks(51);
    EXPECT_EQ(samples_played(), (std::vector<u32>{32 + (u32)g.draw(0, 1), 30, 30, 30, 30, 30, 30, 45}));
    EXPECT_EQ(commentary(), std::vector<u32>{0x45414C});
    EXPECT_EQ(rd32(TeamBar + TeamBar_total), 100u) << "the turn end's team totals";
    EXPECT_EQ(get(0, UnitRecord_pos_x), x_landed);

    // The frames and labels queued: unit 0 where it landed, unit 4 where
    // it stands; at rest the popups are off.
    const i32 px0 = x_landed / 512, py0 = get(0, UnitRecord_pos_y) / 512;
    put(0, UnitRecord_name_length, 4);
    put(0, UnitRecord_aux_58, 2);
    put(0, UnitRecord_dead, 0);
    put(4, UnitRecord_dead, 0);
    EXPECT_EQ(queued(), (std::vector<Entry>{
                            {UnitLabelBitmaps, px0 - 10, py0 - 20, 20, 6},
                            {UnitLabelBitmaps + 1920, px0 - 9, py0 - 14, 15, 6},
                            {SpriteSheet, px0 - 3, py0 - 12, 16, 16},
                            {UnitLabelBitmaps + 3840 + 100, 500 - 12, 299 - 20, 25, 6},
                            {UnitLabelBitmaps + 3840 + 100 + 1920, 500 - 7, 299 - 14, 15, 6},
                            {SpriteSheet + 64, 500 - 3, 299 - 12, 16, 16},
                        }));

    // The next turn: unit 4 of team 1 charges weapon 0 for 30 ticks and
    // fires on the release at 76.
    Record::reset();
    wr32(current_unit, 4);
    wr32(current_team, 1);
    for (u32 cell : {turn_hold, timeout_announced, action_taken, weapon_chosen, settle_ticks, hotkey_last})
        wr32(cell, 0);
    wr32(turn_input, 1);
    wr32(turn_time_left, 400);
    wr32(shot_strength, 16);
    static constexpr u32 kChargeSamples[3] = {51, 22, 58};
    const u32 charge = kChargeSamples[g.draw(0, 2)];
    press(kSpace);
    ticks(30);
    EXPECT_FALSE(recorded());
    release_all();
    tick();
    EXPECT_TRUE(recorded());
    EXPECT_EQ(rd32(shot_strength), 76u);
    // The charging sound, then weapon 0's own firing sound as it is used.
    EXPECT_EQ(samples_played(), (std::vector<u32>{charge, 43}));
    EXPECT_EQ(rd32(turn_time_left), 399u) << "the clock stood still from the first charging tick";
    EXPECT_EQ(get(4, UnitRecord_marker_rise), 1);
    EXPECT_EQ(get(4, UnitRecord_pos_x), 500 * 512);
}
