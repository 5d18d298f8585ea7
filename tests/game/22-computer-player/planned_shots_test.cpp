// Planned shots end to end: from the state after the move to the standing
// place, computer turns on fixed world snapshots run tick by tick through
// the per-tick entry, with a minimal unit control standing in for the
// game's (hot keys select weapons, the fuse and on/off keys set the fuse,
// LEFT and RIGHT turn, UP and DOWN aim, SPACE charges and fires, the left
// button clicks a target).  A shot hands its projectile to the launch hook
// the game's launch would call.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

namespace {

// The weapon a hot key selects next: the other of its pair when the unit
// holds the first.
i32 hot_key_weapon(u32 key, i32 held) {
    switch (key) {
    case kF1: return held == 0 ? 43 : 0;
    case kF1 + 1: return held == 4 ? 36 : 4;
    case kF1 + 2: return held == 6 ? 39 : 6;
    case kF1 + 5: return held == 38 ? 22 : 38;
    case kF9: return 61;
    default: return held;
    }
}

}  // namespace

class PlannedShots : public AiTest {
protected:
    struct Outcome {
        i32 ticks = -1;   // turn ticks when the shot or click happened
        i32 weapon = -1;
        i32 x = 0, y = 0, vx = 0, vy = 0, fuse = 0;  // the projectile after its hook
        i32 click_x = 0, click_y = 0;                // the game's target point (quarter px)
        bool clicked = false;
    };

    void SetUp() override {
        AiTest::SetUp();
        for (u32 t = 0; t < 4; t++) set(slot_control_type + 4 * t, 3);
        ground(0, 959, 300);
        set(gravity, 20);
        set(wind, 0);
        set(team_count, 2);
        set(turn_length_ticks, 1500);
        place_unit(5, 300, 299);
        set(unit(5) + UnitRecord_facing, 1);
        set(unit(5) + UnitRecord_weapon, 61);
        set(shot_strength, 16);
        set(fuse_setting, 150);
        set(second_random_seed, 0);
        set(second_random_addend, 0);
    }

    // The turn of unit 5 from state 9, with the start point planned as the
    // move state leaves it, until a shot or a click.
    Outcome play(i32 skill) {
        computer_turn(5, skill);
        call_guest(mxls_426269);
        set(ai_state, 9);
        set(start_x, get(unit(5) + UnitRecord_pos_x) - 512);
        set(start_y, get(unit(5) + UnitRecord_pos_y) - 3072);
        set(fire_delay, 8);
        set(turn_ticks, 0);
        set(watchdog_ticks, 0);
        Outcome o;
        bool space_was = false;
        std::vector<bool> was(256, false);
        for (int t = 0; t < 1000 && o.ticks < 0; t++) {
            call_guest(mxls_429653);
            const u32 rec = unit(5);
            const i32 held = get(rec + UnitRecord_weapon);
            for (u32 k : {kF1, kF1 + 1, kF1 + 2, kF1 + 5, kF9})
                if (key(k) && !was[k]) set(rec + UnitRecord_weapon, hot_key_weapon(k, held));
            for (u32 k = 0; k < 5; k++)
                if (key(kKey1 + k)) set(fuse_setting, 50 * (i32)(k + 1));
            if (key(kKeyMinus)) set(toggle_setting, 1);
            if (key(kKeyEquals)) set(toggle_setting, 0);
            if (key(kLeft)) set(rec + UnitRecord_facing, -1);
            if (key(kRight)) set(rec + UnitRecord_facing, 1);
            const i32 strength = get(shot_strength);
            if (strength == 16 && key(kUp) && get(aim_angle) < 64) set(aim_angle, get(aim_angle) + 1);
            if (strength == 16 && key(kDown) && get(aim_angle) > -64) set(aim_angle, get(aim_angle) - 1);
            const i32 weapon = get(rec + UnitRecord_weapon);
            bool fire = false;
            if (weapon == 6 || weapon == 39) {
                fire = key(kSpace) && !space_was;
            } else if (key(kSpace)) {
                set(shot_strength, strength + 2);
                fire = strength + 2 > 150;
            } else {
                fire = strength != 16;
            }
            space_was = key(kSpace);
            for (u32 k = 0; k < 256; k++) was[k] = key(k);
            if (get(mouse_left) != 0) {
                o.ticks = get(turn_ticks);
                o.weapon = weapon;
                o.clicked = true;
                o.click_x = get(target_x);
                o.click_y = get(target_y);
            } else if (fire) {
                o.ticks = get(turn_ticks);
                o.weapon = weapon;
                launch(weapon, o);
            }
        }
        return o;
    }

    // The projectile the game's launch fills for the weapon, handed to the
    // computer player's hook as the launch does on a computer turn.
    void launch(i32 weapon, Outcome& o) {
        R.EAX = 0;
        if (weapon == 4 || weapon == 36) {
            const u32 b = BouncingProjectile;
            set(b + BouncingProjectile_type, weapon);
            set(b + BouncingProjectile_fuse, get(fuse_setting));
            call_guest(mxls_4294ad);
            o.x = get(b + BouncingProjectile_pos_x);
            o.y = get(b + BouncingProjectile_pos_y);
            o.vx = get(b + BouncingProjectile_vel_x);
            o.vy = get(b + BouncingProjectile_vel_y);
            o.fuse = get(b + BouncingProjectile_fuse);
            return;
        }
        call_guest(weapon == 0 ? mxls_42950f : mxls_4295ad);
        o.x = get(ProjectileRecord + ProjectileRecord_pos_x);
        o.y = get(ProjectileRecord + ProjectileRecord_pos_y);
        o.vx = get(ProjectileRecord + ProjectileRecord_vel_x);
        o.vy = get(ProjectileRecord + ProjectileRecord_vel_y);
        o.fuse = get(trigger_countdown);
    }

    // The shot leaves from the plan: its start point and velocity, stepped
    // by the hook clear of the start for the shells and charges.
    void expect_from_plan(const Outcome& o, i32 hook_steps) {
        i32 x = get(start_x), y = get(start_y), vx = get(launch_vel_x), vy = get(launch_vel_y);
        for (i32 n = 0; n < hook_steps; n++) {
            x += vx;
            y += vy;
            vx += get(accel_x);
            vy += get(accel_y);
        }
        EXPECT_EQ(o.x, x);
        EXPECT_EQ(o.y, y);
        EXPECT_EQ(o.vx, vx);
        EXPECT_EQ(o.vy, vy);
    }
};

// Unit 5 on row 299 at column 300 plans its shots from (299, 293).
TEST_F(PlannedShots, DirectShotsFireSixOrThirtyNine) {
    place_unit(9, 500, 299, 10);
    for (auto [slot, weapon] : {std::pair{4u, 6}, std::pair{5u, 39}}) {
        guest_fill(TeamInventory + 88, 0, 88);
        stock(1, slot, -1);
        set(aim_angle, 0);
        const Outcome o = play(0);
        EXPECT_EQ(o.weapon, weapon);
        EXPECT_EQ(o.ticks, 75);
        EXPECT_EQ(get(start_x), 299 * 512);
        EXPECT_EQ(get(start_y), 293 * 512);
        EXPECT_EQ(get(launch_vel_x), 12000);  // to (500, 297): 201 and 4 pixels
        EXPECT_EQ(get(launch_vel_y), 238);
        EXPECT_EQ(get(best_flight_time), 8);
        EXPECT_EQ(get(planned_strength), 290);
        EXPECT_EQ(get(planned_aim), -1);
        expect_from_plan(o, 0);
    }
}

TEST_F(PlannedShots, BallisticShotsWithTheirFuses) {
    place_unit(9, 600, 299);
    struct Case {
        u32 slot;
        i32 skill;
        i32 weapon, ticks, vx, vy, steps, hook_steps, fuse, strength, aim, fuse_setting;
    };
    const Case cases[] = {
        {0, 0, 0, 134, 5137, -197, 30, 1, 30, 132, 2, 150},  // the trigger countdown
        {2, 0, 4, 123, 3852, -323, 40, 1, 39, 103, 5, 50},
        {3, 1, 36, 125, 4160, -310, 75, 1, 74, 110, 4, 50},  // the fuse error: a multiple of 25
        {2, 2, 4, 117, 3276, -310, 50, 1, 49, 90, 6, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        guest_fill(TeamInventory + 88, 0, 88);
        stock(1, c.slot, -1);
        set(aim_angle, 0);
        set(shot_strength, 16);
        set(fuse_setting, 150);
        const Outcome o = play(c.skill);
        EXPECT_EQ(o.weapon, c.weapon);
        EXPECT_EQ(o.ticks, c.ticks);
        EXPECT_EQ(get(launch_vel_x), c.vx);
        EXPECT_EQ(get(launch_vel_y), c.vy);
        EXPECT_EQ(get(flight_steps), c.steps);
        EXPECT_EQ(get(planned_strength), c.strength);
        EXPECT_EQ(get(planned_aim), c.aim);
        EXPECT_EQ(get(aim_angle), c.aim);
        EXPECT_EQ(o.fuse, c.fuse);
        EXPECT_EQ(get(fuse_setting), c.fuse_setting);
        expect_from_plan(o, c.hook_steps);
    }
}

TEST_F(PlannedShots, TargetedToolsClickAfterTheirDelay) {
    place_unit(9, 600, 299);
    place_unit(10, 620, 299);
    struct Case {
        u32 slot;
        i32 crowd;
        i32 weapon, ticks, x, y;
    };
    const Case cases[] = {
        {10, 0, 38, 116, 582, 299},   // two victims at 600 and 620
        {11, 320, 22, 116, 890, 266},  // crowded by unit 6
        {1, 0, 43, 132, 620, 299},    // after both ballistic candidates found nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        guest_fill(TeamInventory + 88, 0, 88);
        stock(1, c.slot, -1);
        place_unit(6, c.crowd, 299);
        set(mouse_left, 0);
        const Outcome o = play(0);
        EXPECT_TRUE(o.clicked);
        EXPECT_EQ(o.weapon, c.weapon);
        EXPECT_EQ(o.ticks, c.ticks);
        EXPECT_EQ(o.click_x, 4 * c.x);
        EXPECT_EQ(o.click_y, 4 * c.y);
        EXPECT_EQ(get(click_delay), 0);
    }
}
