// The per-tick animation pass over the units and the animation step of one
// unit.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

class AnimationPassTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        solid_box(0, 201, 959, 399);
        place(0, 100, 200);
        current(0);
        wr32(turn_time_left, 1000);
        wr32(turn_input, 1);
        anim_record(0, 40, 44, 16, 1, 2);
        anim_record(4, 60, 64, 16, 1, 2);
        anim_record(6, 80, 84, 16, 1, 2);
        anim_record(1, 120, 124, 16, 0, -2, 122);
        anim_record(10, 140, 150, 16);
        anim_record(7, 90, 94, 16);
    }
    static u32 cell(i32 frame, bool mirrored = false) {
        return (mirrored ? MirroredSpriteSheet : SpriteSheet) + (u32)(frame / 20 * 5120 + frame % 20 * 16);
    }
    static i32 frame_of(u32 u) {
        const u32 offset = (u32)get(u, UnitRecord_sprite_frame) - SpriteSheet;
        return (i32)(offset / 5120 * 20 + offset % 5120 / 16);
    }
};

TEST_F(AnimationPassTest, DamageNumberRisesFor105Ticks) {
    place(3, 300, 200);
    put(3, UnitRecord_damage_label_timer, 38400);
    put(3, UnitRecord_labels_hidden, 1);
    for (int t = 1; t <= 104; t++) animate();
    EXPECT_EQ(get(3, UnitRecord_damage_label_timer), 38400 - 104 * 368);
    EXPECT_EQ(get(3, UnitRecord_labels_hidden), 1);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    animate();
    EXPECT_EQ(get(3, UnitRecord_damage_label_timer), 0);
    EXPECT_EQ(get(3, UnitRecord_labels_hidden), 0);
    // While the unit slides, or the current unit is away, it waits.
    put(3, UnitRecord_damage_label_timer, 1000);
    put(3, UnitRecord_vel_x, 5);
    animate();
    put(3, UnitRecord_vel_x, 0);
    wr32(hold_ticks, 10);
    animate();
    EXPECT_EQ(get(3, UnitRecord_damage_label_timer), 1000);
}

TEST_F(AnimationPassTest, CurrentUnitFrames) {
    struct Case {
        i32 weapon;
        bool space, hit;
        i32 frame, dx, dy;
    };
    const Case cases[] = {
        {4, true, false, 500, 0, -3}, {36, true, true, 500, 0, -3}, {4, false, false, 60, 1, 2},
        {4, false, true, 0, 0, 0},    {6, false, true, 90, 1, 2},  // weapon 6 shows its aim posture
    };
    for (const Case& c : cases) {
        put(0, UnitRecord_weapon, c.weapon);
        put(0, UnitRecord_refresh_ticks, 1);
        wr8(KeySnapshot + anim::kFireKey, c.space ? 1 : 0);
        wr32(current_unit_hit, c.hit ? 1 : 0);
        animate();
        EXPECT_EQ(frame_of(0), c.frame) << c.weapon << " " << c.space << " " << c.hit;
        EXPECT_EQ(get(0, UnitRecord_sprite_dx), c.dx);
        EXPECT_EQ(get(0, UnitRecord_sprite_dy), c.dy);
    }
}

TEST_F(AnimationPassTest, MirroredImageForUnitsFacingLeft) {
    for (i32 facing : {1, 0, -1}) {
        place(5, 300, 200, facing);
        put(5, UnitRecord_weapon, 4);
        put(5, UnitRecord_refresh_ticks, 1);
        animate();
        EXPECT_EQ(get(5, UnitRecord_sprite_image), (i32)cell(60, facing < 1)) << facing;
        EXPECT_EQ(get(5, UnitRecord_sprite_frame), (i32)cell(60));
        EXPECT_EQ(get(5, UnitRecord_refresh_ticks), 0);
    }
    // Out of play or at rest: untouched.
    put(5, UnitRecord_state_counter, 0);
    put(5, UnitRecord_sprite_frame, 7);
    animate();
    EXPECT_EQ(get(5, UnitRecord_sprite_frame), 7);
    put(5, UnitRecord_pos_x, 0);
    put(5, UnitRecord_state, 1);
    animate();
    EXPECT_EQ(get(5, UnitRecord_sprite_frame), 7);
}

TEST_F(AnimationPassTest, FastFallTumbles) {
    place(5, 300, 100);
    put(5, UnitRecord_vel_y, 768);
    animate();
    EXPECT_EQ(get(5, UnitRecord_fall_anim), 0);
    put(5, UnitRecord_vel_y, 769);
    std::vector<i32> frames;
    for (int t = 0; t < 4; t++) {
        animate();
        frames.push_back(frame_of(5));
    }
    EXPECT_EQ(frames, (std::vector<i32>{536, 536, 536, 537}));
}

TEST_F(AnimationPassTest, UnitsWithoutEnergyBlowUpOneAtATime) {
    place(3, 300, 200);
    place(9, 500, 200);
    put(3, UnitRecord_energy, 0);
    put(9, UnitRecord_energy, 0);
    animate();
    EXPECT_EQ(get(3, UnitRecord_state), 10);
    EXPECT_EQ(get(9, UnitRecord_state), 0);
    EXPECT_EQ(rd32(blowup_gap_ticks), 128u);
    EXPECT_EQ(rd32(blowup_sound_unit), 3u);
    EXPECT_EQ(rd32(commentary_queued), 1u);
    EXPECT_EQ(rd32(CommentaryQueue), unit_named_message);
    // Animation 10 runs 10 frames; its end blows the unit up (size 25).
    int t = 1;
    while (get(3, UnitRecord_pos_x) != 0 && t < 100) {
        animate();
        t++;
    }
    EXPECT_EQ(t, 11);
    ASSERT_EQ(blasts().size(), 1u);
    EXPECT_EQ(blasts()[0].size, 25);
    // 48 ticks after the start the blow-up sound plays in unit 3's voice.
    clear_samples();
    animate(37);
    EXPECT_TRUE(sample_ids().empty());
    animate();
    ASSERT_EQ(samples().size(), 1u);
    EXPECT_TRUE(samples()[0].id == 1 || samples()[0].id == 47);
    EXPECT_EQ(samples()[0].team, 0u);
    // Unit 9 waits for 128 ticks after unit 3 left state 10.
    animate(128 - 38 - 1);
    EXPECT_EQ(get(9, UnitRecord_state), 0);
    animate();
    EXPECT_EQ(get(9, UnitRecord_state), 10);
}

class AnimationStepTest : public AnimationPassTest {
protected:
    i32 step(u32 u, u32 n) {
        R.EAX = u;
        R.EDX = n;
        call_keeping(mxls_40ef72, true, true, false, true, true, true);
        EXPECT_EQ(R.EDX, R.EAX);
        return (i32)R.EAX;
    }
};

TEST_F(AnimationStepTest, IdleCurrentUnitLeavesTheWorldQuiet) {
    place(5, 300, 200);
    step(0, 1);  // an aim posture of the current unit
    EXPECT_EQ(rd32(settle_ticks), 0u);
    step(5, 1);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    wr32(settle_ticks, 0);
    put(0, UnitRecord_state, 1);
    step(0, 1);
    EXPECT_EQ(rd32(settle_ticks), 50u);
}

TEST_F(AnimationStepTest, AimPostureAdvancesWithTheWeaponsPace) {
    anim_record(0, 40, 44, 5, 7, 8);
    put(0, UnitRecord_state_counter, 120 * 16);
    EXPECT_EQ(step(0, 1), 120);
    EXPECT_EQ(get(0, UnitRecord_state_counter), 120 * 16 + 5);
    EXPECT_EQ(get(0, UnitRecord_sprite_dx), 7);
    EXPECT_EQ(get(0, UnitRecord_sprite_dy), 8);
    // Below the posture's range: its first frame.
    put(0, UnitRecord_state_counter, 3);
    EXPECT_EQ(step(0, 1), 120);
}

TEST_F(AnimationStepTest, ActionFrameFiresWhileAShotIsUnderWay) {
    put(0, UnitRecord_state, 1);
    put(0, UnitRecord_state_counter, 120 * 16);
    wr32(shot_strength, 60);
    EXPECT_EQ(step(0, 1), 121);
    EXPECT_EQ(rd32(ProjectileRecord + ProjectileRecord_pos_x), 0u);
    EXPECT_EQ(step(0, 1), 122);
    EXPECT_NE(rd32(ProjectileRecord + ProjectileRecord_pos_x), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(turn_input), 0u);
    // At rest the action frame does nothing, however far the animation ran.
    wr32(ProjectileRecord + ProjectileRecord_pos_x, 0);
    step(0, 1);
    EXPECT_EQ(rd32(ProjectileRecord + ProjectileRecord_pos_x), 0u);
    // The cycle end returns the unit to its weapon (after-shot time 2 s).
    wr32(after_shot_seconds, 2);
    EXPECT_EQ(step(0, 1), 40);
    EXPECT_EQ(get(0, UnitRecord_state), 0);
    EXPECT_EQ(rd32(retreat_ticks), 100u);
}

TEST_F(AnimationStepTest, BackwardsCycle) {
    anim_record(12, 50, 45, -16);
    put(3, UnitRecord_weapon, 0);
    place(3, 300, 200);
    put(3, UnitRecord_state, 12);
    put(3, UnitRecord_state_counter, 47 * 16);
    EXPECT_EQ(step(3, 12), 46);
    EXPECT_EQ(get(3, UnitRecord_state), 12);
    // At most end x 16 + 4 after the step: the cycle ends.
    put(3, UnitRecord_state_counter, 45 * 16 + 20);
    EXPECT_EQ(step(3, 12), 40);
    EXPECT_EQ(get(3, UnitRecord_state), 0);
    // Below the end: wrapped to the first frame, no end.
    put(3, UnitRecord_state, 12);
    put(3, UnitRecord_state_counter, 45 * 16 + 3);
    EXPECT_EQ(step(3, 12), 50);
    EXPECT_EQ(get(3, UnitRecord_state), 12);
}

TEST_F(AnimationStepTest, RestingSoundByTurnTimeLeft) {
    anim_record(15, 200, 230);
    struct Case {
        u32 time_left;
        std::vector<u32> sounds;
    };
    const Case cases[] = {{500, {34}}, {151, {34}}, {150, {}}};
    for (const Case& c : cases) {
        clear_samples();
        put(0, UnitRecord_state, 15);
        put(0, UnitRecord_state_counter, 205 * 16);
        wr32(turn_time_left, c.time_left);
        step(0, 15);
        EXPECT_EQ(sample_ids(), c.sounds) << c.time_left;
    }
    clear_samples();
    put(0, UnitRecord_state_counter, 205 * 16);
    wr32(turn_time_left, 501);
    step(0, 15);
    ASSERT_EQ(samples().size(), 1u);
    EXPECT_TRUE(samples()[0].id == 28 || samples()[0].id == 48);
    // Not at the sound frame: silent.
    clear_samples();
    put(0, UnitRecord_state_counter, 205 * 16 + 1);
    step(0, 15);
    EXPECT_TRUE(samples().empty());
}

// Whole ticks of control, animation and motion: a tap of the fire key with
// weapon 0 goes into the aim posture and fires kind 0 at its action frame.
TEST_F(AnimationPassTest, ATappedShotFiresAtTheActionFrame) {
    auto tick = [this] {
        if (rd32(settle_ticks) != 0) wr32(settle_ticks, rd32(settle_ticks) - 1);
        if (rd32(turn_time_left) != 0 && rd32(action_taken) == 0) wr32(turn_time_left, rd32(turn_time_left) - 1);
        call_keeping_all_but_eax(mxls_40bfa1);
        call_keeping_all_but_eax(mxls_40fd16);
        call_keeping_all_but_eax(mxls_40cfe9);
    };
    wr32(idle_ticks, 500);
    wr32(turn_time_seconds, 30);
    tick();
    EXPECT_EQ(get(0, UnitRecord_hold_state), 0) << "at rest: not animated";
    wr8(KeySnapshot + anim::kFireKey, 1);
    tick();  // the press wakes the unit: its aim posture is taken up
    EXPECT_EQ(get(0, UnitRecord_hold_state), 1);
    wr8(KeySnapshot + anim::kFireKey, 0);
    tick();  // released: the weapon is used, the unit plays animation 1
    EXPECT_EQ(get(0, UnitRecord_state), 1);
    EXPECT_EQ(rd32(ProjectileRecord + ProjectileRecord_pos_x), 0u);
    int t = 0;
    while (rd32(ProjectileRecord + ProjectileRecord_pos_x) == 0 && t < 10) {
        tick();
        t++;
    }
    EXPECT_EQ(frame_of(0), 122);
    EXPECT_EQ(rd32(ProjectileRecord + ProjectileRecord_kind), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
}
