// Firing at the action frame, the flight pose of weapon 31, and the end of
// an animation cycle.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

// Drives three guest routines on a prepared weapon animation table and checks what they leave in
// guest memory: the action of an animation number, the flight pose for a direction, and the step
// taken when an animation cycle ends. FiringTest makes unit 6 the current one with a pending shot
// of strength 80, so a finished shot reads 16 and an untouched one 80. CycleEndTest gives its
// animations different first frames, so the state counter, frame times 16, tells which one was
// chosen. Positions and speeds count 512 to the pixel.
class FiringTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        place(6, 200, 200);
        current(6);
        wr32(aim_dx, 30);
        wr32(aim_y, 0);
        wr32(shot_strength, 80);
        wr32(turn_input, 2);
    }
    void fire(u32 n) {
        R.EAX = n;
        call_keeping_all_but_eax(mxls_40dddb);
    }
    static u32 shell_x() { return rd32(ProjectileRecord + ProjectileRecord_pos_x); }
    static u32 bouncer_x() { return rd32(BouncingProjectile + BouncingProjectile_pos_x); }
};

// A launch fills the first record of one kind and leaves the other kind alone, and the shot ends
// with 50 settle ticks. Among these cases only 35 leaves turn_input at 0 instead of 1, and only 45
// clears target_active.
TEST_F(FiringTest, LaunchesEndTheShot) {
    struct Case {
        u32 n;
        bool bouncer;
        u32 input_after;
    };
    const Case cases[] = {{1, false, 1}, {3, false, 1}, {5, true, 1},  {8, false, 1},  {35, false, 0},
                          {37, true, 1}, {39, false, 1}, {45, false, 1}, {47, false, 1}, {55, true, 1},
                          {68, true, 1}};
    for (const Case& c : cases) {
        // Both records are freed for each case: a busy one would block the launch, and an old
        // position would pass for a new shell.
        wr32(ProjectileRecord + ProjectileRecord_pos_x, 0);
        wr32(BouncingProjectile + BouncingProjectile_pos_x, 0);
        wr32(shot_strength, 80);
        wr32(turn_input, 2);
        wr32(settle_ticks, 0);
        wr32(target_active, 1);
        fire(c.n);
        EXPECT_NE(c.bouncer ? bouncer_x() : shell_x(), 0u) << c.n;
        EXPECT_EQ(c.bouncer ? shell_x() : bouncer_x(), 0u) << c.n;
        EXPECT_EQ(rd32(shot_strength), 16u) << c.n;
        EXPECT_EQ(rd32(turn_input), c.input_after) << c.n;
        EXPECT_EQ(rd32(settle_ticks), 50u) << c.n;
        EXPECT_EQ(rd32(target_active), c.n == 45 ? 0u : 1u) << c.n;
    }
    // A busy record launches nothing, but the shot is counted.
    wr32(shot_strength, 80);
    // The last case left turn_input at 1, so the 0 read below was written by animation 2 although
    // it launched nothing.
    wr32(ProjectileRecord + ProjectileRecord_pos_x, 1234);
    fire(2);
    EXPECT_EQ(shell_x(), 1234u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(turn_input), 0u);
}

TEST_F(FiringTest, AnimationsWithoutAnAction) {
    // Nothing is reset between the numbers because none of them may change anything.
    for (u32 n : {0u, 4u, 6u, 10u, 21u, 34u, 36u, 52u, 66u, 69u, 500u}) {
        fire(n);
        EXPECT_EQ(rd32(shot_strength), 80u) << n;
        EXPECT_EQ(rd32(turn_input), 2u) << n;
        EXPECT_EQ(rd32(settle_ticks), 0u) << n;
        EXPECT_EQ(shell_x() | bouncer_x(), 0u) << n;
    }
}

TEST_F(FiringTest, RelocationToTheTargetPoint) {
    // Targets are in quarter pixels, divided rounding toward zero: -3 gives 0, where an arithmetic
    // shift would give -1, and 603 gives 150. The unit lands 4 pixels right of and 2 below that
    // point, hence 0 * 512 + 2048 and 150 * 512 + 1024.
    wr32(target_x, (u32)-3);
    wr32(target_y, 4 * 150 + 3);
    fire(22);
    EXPECT_EQ(get(6, UnitRecord_pos_x), 2048);
    EXPECT_EQ(get(6, UnitRecord_pos_y), 150 * 512 + 1024);
    EXPECT_EQ(get(6, UnitRecord_draw_x), 2048);
    EXPECT_EQ(rd32(hold_ticks), 75u);
    EXPECT_EQ(rd32(turn_input), 2u);
    EXPECT_EQ(rd32(shot_strength), 16u);
}

TEST_F(FiringTest, DigUpLiftsWhereThereIsRoom) {
    for (bool room : {true, false}) {
        place(6, 200, 200);
        put(6, UnitRecord_vel_y, 0);  // not rising yet: the first stamping cuts nothing
        guest_fill(LandscapeMap, 128, 960 * 400);
        // The lift is 2048, or 4 pixels, so a solid pixel on row 196 blocks a unit standing on row
        // 200. The upward speed of -1535 is given either way.
        if (!room) solid(200, 196);
        wr32(stamp_active, 0);
        clear_samples();
        fire(26);
        EXPECT_EQ(get(6, UnitRecord_pos_y), room ? 200 * 512 - 2048 : 200 * 512);
        EXPECT_EQ(get(6, UnitRecord_vel_y), -1535);
        EXPECT_EQ(rd32(stamp_active), 1u);
        EXPECT_EQ(rd32(turn_input), 0u);
        EXPECT_EQ(sample_ids(), (std::vector<u32>{52}));
    }
}

TEST_F(FiringTest, FlightOfWeaponThirtyOne) {
    // Frames 1 and 2 are unlike any flight frame, so reading 894 and 895 afterwards shows that the
    // pose for the aim replaced them.
    anim_record(33, 1, 2);
    wr32(flight_mode, 0);
    fire(32);
    EXPECT_EQ(get(6, UnitRecord_state), 33);
    EXPECT_EQ(get(6, UnitRecord_state_counter), 894 * 16);  // level to the right
    EXPECT_EQ(anim_field(33, WeaponAnimTable_end_frame), 895);
    EXPECT_EQ(rd32(flight_mode), 1u);
    EXPECT_EQ(rd32(tool_motion), 1u);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(shot_strength), 80u) << "the flight animation fires again";
    // A flight already under way keeps its mode.
    wr32(flight_mode, (u32)-2);
    wr32(flight_ticks, 30);
    fire(32);
    EXPECT_EQ((i32)rd32(flight_mode), -2);
    EXPECT_EQ(rd32(flight_ticks), 30u);
    // The velocity from the aim at every pass; the launch sound from rest.
    struct Case {
        i32 vx, vy;
        bool sound;
    };
    // At rest means that vx is exactly 0 and vy lies within 127 either way; a vx of 1 is already
    // enough for silence. The old speed decides only the sound. The new one is 136 times the aim,
    // with y negated because map rows grow downward, so 18 and 24 give 2448 and -3264.
    for (const Case& c : {Case{0, 127, true}, Case{0, -127, true}, Case{0, 128, false}, Case{1, 0, false}}) {
        clear_samples();
        put(6, UnitRecord_vel_x, c.vx);
        put(6, UnitRecord_vel_y, c.vy);
        wr32(aim_dx, 18);
        wr32(aim_y, 24);
        fire(33);
        EXPECT_EQ(sample_ids(), c.sound ? std::vector<u32>{37} : std::vector<u32>{}) << c.vx << " " << c.vy;
        EXPECT_EQ(get(6, UnitRecord_vel_x), 136 * 18);
        EXPECT_EQ(get(6, UnitRecord_vel_y), -136 * 24);
        // Still the counter from the launch, although the unit now flies up and to the right, a
        // direction whose frame is 893.
        EXPECT_EQ(get(6, UnitRecord_state_counter), 894 * 16);
    }
}

TEST_F(FiringTest, FlightPoseByDirection) {
    struct Case {
        i32 vx, vy, facing;
        i32 first, dx, dy;
        u32 sprite;
        i32 cut_dx, cut_dy, hit_dx, hit_dy;
    };
    const u32 right = 0x50FE90, left = 0x57CED0;
    // Frames run from 892 for straight up to 896 for straight down, and the sprite address is a
    // base plus 16 for each frame past 892: down and to the left is 895, so left + 48. Straight
    // down uses the right base for both facings; there the facing changes only sprite_dx, 0
    // against 2 in the last two rows.
    const Case cases[] = {
        {0, -5, 1, 892, 3, 10, right, -4, -2, -11, -4},       {7, -5, 1, 893, -2, 3, right + 16, 0, -7, 0, -6},
        {-7, -5, 1, 893, -6, 3, left + 16, 0, -7, -4, -6},    {7, 0, 1, 894, -7, 0, right + 32, 0, -2, 0, 0},
        {-7, 0, 1, 894, -11, 0, left + 32, 0, -2, 0, 0},      {7, 5, 1, 895, -1, -3, right + 48, 0, 0, -2, 10},
        {-7, 5, 1, 895, -5, -3, left + 48, 0, 0, -6, 10},     {0, 5, 1, 896, 0, -9, right + 64, -5, -2, -14, 6},
        {0, 5, -1, 896, 2, -9, right + 64, -5, -2, -14, 6},
    };
    for (const Case& c : cases) {
        put(6, UnitRecord_facing, c.facing);
        distinct_registers();
        R.EAX = 40;
        R.EDX = (u32)c.vx;
        R.EBX = (u32)c.vy;
        mark_registers();
        call_guest(mxls_40dbf1);
        EXPECT_TRUE(kept({"ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        // EBX brings vy in and takes the animation number out, while EAX returns the sprite
        // address.
        EXPECT_EQ(R.EBX, 40u);
        EXPECT_EQ(R.EAX, c.sprite) << c.vx << " " << c.vy;
        EXPECT_EQ(rd32(flight_sprite), c.sprite);
        EXPECT_EQ(anim_field(40, WeaponAnimTable_first_frame), c.first);
        EXPECT_EQ(anim_field(40, WeaponAnimTable_end_frame), c.first + 1);
        EXPECT_EQ(anim_field(40, WeaponAnimTable_sprite_dx), c.dx) << c.vx << " " << c.vy << " " << c.facing;
        EXPECT_EQ(anim_field(40, WeaponAnimTable_sprite_dy), c.dy);
        EXPECT_EQ((i32)rd32(flight_cut_dx), c.cut_dx);
        EXPECT_EQ((i32)rd32(flight_cut_dy), c.cut_dy);
        EXPECT_EQ((i32)rd32(flight_hit_dx), c.hit_dx);
        EXPECT_EQ((i32)rd32(flight_hit_dy), c.hit_dy);
    }
    // No direction: nothing changes.
    R.EAX = 40;
    // The order of the cases matters here: the values below are those of the last one, straight
    // down, and EAX still returns its sprite.
    R.EDX = 0;
    R.EBX = 0;
    call_guest(mxls_40dbf1);
    EXPECT_EQ(anim_field(40, WeaponAnimTable_first_frame), 896);
    EXPECT_EQ(R.EAX, right + 64);
    EXPECT_EQ((i32)rd32(flight_hit_dx), -14);
}

TEST_F(FiringTest, ShoveTheUnitInFront) {
    // Facing 0 counts as left in the search, so the victim stands 7 pixels to the left. The value
    // itself is handed on unchanged, which makes the speed 512 for facing 1 and 0 for facing 0.
    for (i32 facing : {1, 0}) {
        place(6, 200, 200, facing);
        // The victim starts with facing -1, which is neither of the tested values, so the facing
        // check sees a real write.
        place(2, facing == 1 ? 206 : 193, 198, -1);
        put(2, UnitRecord_moving, 0);
        put(2, UnitRecord_state_counter, 40);
        clear_samples();
        wr32(shot_strength, 80);
        fire(53);
        EXPECT_EQ(get(2, UnitRecord_moving), 1) << facing;
        EXPECT_EQ(get(2, UnitRecord_facing), facing);
        EXPECT_EQ(get(2, UnitRecord_vel_x), facing * 512);
        EXPECT_EQ(get(2, UnitRecord_state_counter), 0);
        ASSERT_EQ(samples().size(), 1u);
        EXPECT_GE(samples()[0].id, 3u);
        EXPECT_LE(samples()[0].id, 5u);
        EXPECT_EQ(samples()[0].volume, 64u);
        EXPECT_EQ(rd32(turn_input), 0u);
    }
    // Nobody there: the shot ends without a sound.
    clear_samples();
    place(2, 600, 200);
    fire(53);
    EXPECT_TRUE(samples().empty());
    EXPECT_EQ(rd32(shot_strength), 16u);
}

// Animation 64 leads to state 65, and 65 arms the line with 3 and returns to state 0. Neither step
// ends the shot, so the strength stays at 80.
TEST_F(FiringTest, DroppingLineSteps) {
    fire(64);
    EXPECT_EQ(get(6, UnitRecord_state), 65);
    EXPECT_EQ(sample_ids(), (std::vector<u32>{46}));
    fire(65);
    EXPECT_EQ(get(6, UnitRecord_state), 0);
    EXPECT_EQ(rd32(drop_line_armed), 3u);
    EXPECT_EQ(rd32(shot_strength), 80u);
}

class CycleEndTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        place(7, 200, 200);
        anim_record(0, 10, 14, 16, 2, -1);
        anim_record(16, 20, 24, 16, 3, 4);
        anim_record(17, 30, 40);
        for (i32 n = 27; n <= 29; n++) anim_record((u32)n, 100 * n, 100 * n + 4);
    }
    // Ends the cycle of unit u and returns the number of the animation that follows. This can
    // differ from the state: state 0 stands for the held weapon, and then the weapon's number is
    // returned.
    i32 end(u32 u) {
        R.EAX = u;
        call_keeping_all_but_eax(mxls_40d67a);
        EXPECT_EQ(get(u, UnitRecord_refresh_ticks), 2);
        return (i32)R.EAX;
    }
};

TEST_F(CycleEndTest, FlyingStatesBySpeed) {
    struct Case {
        i32 state, vy, next;
    };
    // The vertical speed alone picks the state: below -102 gives 27, from -102 to 102 gives 28,
    // above 102 gives 29. No entry state equals its result, so each row needs a real change.
    for (const Case& c : {Case{25, -103, 27}, Case{29, -102, 28}, Case{27, 102, 28}, Case{26, 103, 29}}) {
        put(7, UnitRecord_state, c.state);
        put(7, UnitRecord_vel_y, c.vy);
        EXPECT_EQ(end(7), c.next) << c.vy;
        EXPECT_EQ(get(7, UnitRecord_state), c.next);
        EXPECT_EQ(get(7, UnitRecord_state_counter), 100 * c.next * 16);
    }
}

TEST_F(CycleEndTest, BlowUpEndsInAnExplosion) {
    // The current unit is not the one blowing up, so the blast has to come from the unit passed in
    // EAX.
    current(3);
    struct Case {
        i32 x, y, facing;
        bool pair;
    };
    const Case cases[] = {{200, 200, 1, true}, {200, 200, 0, true}, {960, 200, 1, false}, {200, 382, 1, false}};
    for (const Case& c : cases) {
        guest_fill(ExplosionSlot, 0, 8 * ExplosionSlot_size);
        guest_fill(FallingObject, 0, 32 * FallingObject_size);
        place(7, c.x, c.y, c.facing);
        put(7, UnitRecord_state, 10);
        EXPECT_EQ(end(7), 0) << "back to the held weapon";
        // For x 200, facing 1 gives 102400 - (-4096 + 6144) = 100352, which is pixel 196, and
        // facing 0 gives pixel 186. The blast is 24 pixels above the unit's position.
        const i32 d = c.facing >= 1 ? -8 : 2;
        EXPECT_EQ(blasts(), (std::vector<Blast>{{c.x * 512 - (d * 512 + 6144), c.y * 512 - 12288, 25, 30, 10}}));
        EXPECT_EQ(rd32(FallingObject + FallingObject_pos_x) != 0, c.pair) << c.x << " " << c.y;
        EXPECT_EQ(get(7, UnitRecord_pos_x), 0);
        EXPECT_EQ(get(7, UnitRecord_state), 0);
    }
}

TEST_F(CycleEndTest, CuttingToolLoops) {
    struct Case {
        i32 weapon, facing;
        u32 tunnel, stop, tunnel_after;
        i32 x_after;
    };
    // Each loop takes one off the count and state 17 goes on, even when the count reaches 0;
    // flight_stop turns the 9 of the last row into 1. The unit moves 3 pixels sideways, to the
    // left for facing 0 as well, and 2 down.
    const Case cases[] = {
        {16, 1, 21, 0, 20, 203}, {20, -1, 5, 0, 4, 197}, {16, 0, 1, 0, 0, 197}, {20, 1, 9, 1, 1, 203},
    };
    for (const Case& c : cases) {
        place(7, 200, 200, c.facing);
        put(7, UnitRecord_weapon, c.weapon);
        put(7, UnitRecord_state, 17);
        wr32(tunnel_state, c.tunnel);
        wr32(flight_stop, c.stop);
        wr32(tunnel_step_x, 1536);
        wr32(tunnel_step_y, 1024);
        EXPECT_EQ(end(7), 17);
        EXPECT_EQ(rd32(tunnel_state), c.tunnel_after);
        // The loop resumes 96 counts, or 6 frames, after the first frame instead of at the start
        // of the animation.
        EXPECT_EQ(get(7, UnitRecord_state_counter), 30 * 16 + 96);
        EXPECT_EQ(get(7, UnitRecord_pos_x), c.x_after * 512);
        EXPECT_EQ(get(7, UnitRecord_pos_y), 202 * 512);
        EXPECT_EQ(get(7, UnitRecord_draw_x), c.x_after * 512);
        EXPECT_EQ(get(7, UnitRecord_draw_y), 202 * 512);
    }
    // Another weapon with the tool state set: the animation just ends.
    place(7, 200, 200);
    put(7, UnitRecord_weapon, 0);
    wr32(tunnel_state, 5);
    EXPECT_EQ(end(7), 0);
    EXPECT_EQ(rd32(tunnel_state), 5u);
    EXPECT_EQ(get(7, UnitRecord_state), 0);
}

TEST_F(CycleEndTest, AfterShotTimeForFiringPairs) {
    struct Case {
        i32 weapon, ended;
        u32 seconds;
        bool starts;
    };
    // The time starts when the ended animation is paired with the held weapon and the seconds are
    // not 0: weapon 0 starts it after 2 but not after 5. A second is 50 ticks, so 3 seconds give
    // 150.
    const Case cases[] = {{0, 2, 2, true},  {0, 5, 2, false}, {4, 5, 3, true},  {39, 42, 1, true},
                          {43, 44, 1, true}, {67, 68, 1, true}, {0, 2, 0, false}, {16, 17, 3, false}};
    for (const Case& c : cases) {
        anim_record((u32)c.weapon, 60, 64, 16, 5, 6);
        put(7, UnitRecord_weapon, c.weapon);
        put(7, UnitRecord_state, c.ended);
        wr32(after_shot_seconds, c.seconds);
        wr32(settle_ticks, 0);
        wr32(retreat_ticks, 0);
        // A count left above 0 would make the weapon 16 row loop in state 17 instead of ending.
        wr32(tunnel_state, 0);
        EXPECT_EQ(end(7), c.weapon);
        EXPECT_EQ(get(7, UnitRecord_state), 0);
        EXPECT_EQ(get(7, UnitRecord_state_counter), 60 * 16);
        EXPECT_EQ(get(7, UnitRecord_sprite_dx), 5);
        EXPECT_EQ(get(7, UnitRecord_sprite_dy), 6);
        EXPECT_EQ(rd32(retreat_ticks), c.starts ? c.seconds * 50 : 0u) << c.weapon << " " << c.ended;
        EXPECT_EQ(rd32(settle_ticks), c.starts ? 50u : 0u);
    }
}
