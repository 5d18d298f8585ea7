// The computer player's flight step, launch hooks and trigger.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

// Checks how a planned shot is handed to a live projectile. The plan (start, launch velocity,
// acceleration and step count) sits in shared guest words, with positions in 1/512 pixel. The
// flight step advances a position until it is clear of the start. The hooks copy the plan into a
// projectile record, two of them with such an advance, and one also loads the trigger countdown.
// The trigger then counts that word down call by call and reports when the shot is due.
class LaunchHooks : public AiTest {
protected:
    static constexpr u32 kFlight = 0x200000;  // x, y, vx, vy
    void plan(i32 x, i32 y, i32 vx, i32 vy, i32 ax, i32 ay, i32 steps) {
        set(start_x, x);
        set(start_y, y);
        set(launch_vel_x, vx);
        set(launch_vel_y, vy);
        set(accel_x, ax);
        set(accel_y, ay);
        set(flight_steps, steps);
    }
    // Passes pointers to four guest words, which the routine updates in place, and returns the
    // number of steps from EAX. Velocity comes from these words, while acceleration comes from the
    // plan.
    u32 step(i32 x, i32 y, i32 vx, i32 vy) {
        set(kFlight, x);
        set(kFlight + 4, y);
        set(kFlight + 8, vx);
        set(kFlight + 12, vy);
        R.EAX = kFlight;
        R.EDX = kFlight + 4;
        R.EBX = kFlight + 8;
        R.ECX = kFlight + 12;
        call_keeping_arguments(mxls_4262ab);
        return R.EAX;
    }
    static u32 shell(u32 i) { return ProjectileRecord + 36 * i; }
    // A callee that takes arguments in EBX and ECX and keeps them, and
    // keeps ESI as well.
    void call_keeping_arguments(GuestFn fn) {
        // Taken before the call, so the caller must load EBX and ECX first.
        const u32 ebx = R.EBX, ecx = R.ECX, esp = R.ESP;
        R.ESI = kMarkESI;
        call_guest(fn);
        EXPECT_EQ(R.EBX, ebx);
        EXPECT_EQ(R.ECX, ecx);
        EXPECT_EQ(R.ESI, kMarkESI);
        EXPECT_EQ(R.ESP, esp);
    }
};

// The stop test squares whole-pixel distances and needs at least 4. Fractions drop toward zero in
// both directions: 1023 and -1023 each count as one pixel, so a second step is needed. With
// acceleration 100 the first five steps move 0 + 100 + 200 + 300 + 400 = 1000, still one pixel,
// and the sixth adds 500 to make 1500, two pixels.
TEST_F(LaunchHooks, FlightStepRunsUntilTwoPixelsFromTheStart) {
    struct Case {
        i32 vx, vy, ax, ay;
        u32 steps;
        i32 x, y, wx, wy;
    };
    const Case cases[] = {
        {1024, 0, 0, 0, 1, 1024, 0, 1024, 0},
        {1023, 0, 0, 0, 2, 2046, 0, 1023, 0},
        {0, -1023, 0, 0, 2, 0, -2046, 0, -1023},
        {0, 0, 0, 100, 6, 0, 1500, 0, 600},  // moves with the speed from before the step
        {724, 724, 0, 0, 2, 1448, 1448, 724, 724},  // 1 and 1 pixels: 2 is not 4
    };
    for (const Case& c : cases) {
        plan(0, 0, 0, 0, c.ax, c.ay, 0);
        EXPECT_EQ(step(0, 0, c.vx, c.vy), c.steps) << c.vx << " " << c.vy;
        EXPECT_EQ(get(kFlight), c.x);
        EXPECT_EQ(get(kFlight + 4), c.y);
        EXPECT_EQ(get(kFlight + 8), c.wx);
        EXPECT_EQ(get(kFlight + 12), c.wy);
    }
    // A plan that never moves ends after 65,536 steps.
    plan(0, 0, 0, 0, 0, 0, 0);
    // The cap is what ends the loop here, as the distance stays 0.
    EXPECT_EQ(step(0, 0, 0, 0), 65536u);
}

TEST_F(LaunchHooks, BouncingProjectileTakesThePlanAndTheRestAsItsFuse) {
    // 40 planned steps, of which the hook takes 3 (gravity has pulled it 2
    // pixels down after the third step).
    plan(200 * 512, 100 * 512, 0, 0, 0, 350, 40);
    // The sheet and type are set to marks beforehand to show that the hook leaves these fields
    // alone.
    const u32 b = BouncingProjectile;
    set(b + BouncingProjectile_sprite_sheet, 0x1234);
    set(b + BouncingProjectile_type, 4);
    R.EAX = 0;
    call_keeping(mxls_4294ad, true, true, true, true, false, false);
    EXPECT_EQ(R.EAX, 3u);
    EXPECT_EQ(get(b + BouncingProjectile_pos_x), 200 * 512);
    // The three steps move 0, 350 and 700, which adds up to 1050.
    EXPECT_EQ(get(b + BouncingProjectile_pos_y), 100 * 512 + 1050);
    EXPECT_EQ(get(b + BouncingProjectile_vel_y), 1050);
    // The steps already taken come off the fuse, 40 - 3 = 37, so the whole flight still lasts the
    // planned 40.
    EXPECT_EQ(get(b + BouncingProjectile_fuse), 37);
    EXPECT_EQ(get(b + BouncingProjectile_sprite_sheet), 0x1234);
    EXPECT_EQ(get(b + BouncingProjectile_type), 4);
}

TEST_F(LaunchHooks, ShellHooksPlaceTheRecordAndStartTheTrigger) {
    plan(300 * 512, 80 * 512, 1500, -700, 10, 40, 57);
    set(shell(3) + ProjectileRecord_kind, 0);
    set(shell(3) + ProjectileRecord_prev_x, 77);
    R.EAX = 3;
    call_keeping(mxls_42950f, true, true, true, false, false, false);
    EXPECT_EQ(R.EAX, 57u);
    // Unlike the bouncing projectile's fuse, the countdown gets the full 57 planned steps,
    // although the hook has already flown one of them.
    EXPECT_EQ(get(trigger_countdown), 57);
    // One step: 1500 and -700 are 2 and -1 pixels.
    EXPECT_EQ(get(shell(3) + ProjectileRecord_pos_x), 300 * 512 + 1500);
    EXPECT_EQ(get(shell(3) + ProjectileRecord_pos_y), 80 * 512 - 700);
    EXPECT_EQ(get(shell(3) + ProjectileRecord_vel_x), 1510);
    EXPECT_EQ(get(shell(3) + ProjectileRecord_vel_y), -660);
    EXPECT_EQ(get(shell(3) + ProjectileRecord_prev_x), 77);

    set(trigger_countdown, 5);
    // The second shell hook stores the plan as it stands, with no advance, and leaves the trigger
    // countdown at 5.
    R.EAX = 6;
    call_keeping(mxls_4295ad, true, true, true, false, false, false);
    EXPECT_EQ(get(shell(6) + ProjectileRecord_pos_x), 300 * 512);
    EXPECT_EQ(get(shell(6) + ProjectileRecord_pos_y), 80 * 512);
    EXPECT_EQ(get(shell(6) + ProjectileRecord_vel_x), 1500);
    EXPECT_EQ(get(shell(6) + ProjectileRecord_vel_y), -700);
    EXPECT_EQ(get(trigger_countdown), 5);
}

TEST_F(LaunchHooks, TriggerIsDueOnTheCallAfterTheCountdownRunsOut) {
    constexpr u32 kPos = 0x200000, kHit = 0x200010;
    // Clears the hit words before each call, so a nonzero value there must have been copied from
    // the position by that call.
    auto due = [&] {
        set(kPos, 123);
        set(kPos + 4, 45);
        set(kHit, 0);
        set(kHit + 4, 0);
        R.EAX = kPos;
        R.EDX = kPos + 4;
        R.EBX = kHit;
        R.ECX = kHit + 4;
        call_keeping_arguments(mxls_42956d);
        // The helper checks only EBX, ECX, ESI and ESP, so EDX needs its own check.
        EXPECT_EQ(R.EDX, kPos + 4);
        return R.EAX;
    };
    computer_turn(0, 0);
    set(chosen_weapon, 0);
    set(trigger_countdown, 10);
    // The call that brings the countdown from 1 to 0 still answers 0. Only the eleventh call finds
    // it at 0 and fires, copying the position to the hit words.
    for (int call = 1; call <= 10; call++) EXPECT_EQ(due(), 0u) << call;
    EXPECT_EQ(get(trigger_countdown), 0);
    EXPECT_EQ(get(kHit), 0);
    EXPECT_EQ(due(), 1u);
    EXPECT_EQ(get(kHit), 123);
    EXPECT_EQ(get(kHit + 4), 45);

    // Never for a weaker skill, another weapon or a human turn.
    struct Case {
        i32 skill, weapon, active;
    };
    // Each case changes one condition of the firing setup above. The countdown is already 0, so
    // that condition alone must hold the trigger back.
    for (Case c : {Case{1, 0, 1}, Case{2, 0, 1}, Case{0, 4, 1}, Case{0, 0, 0}}) {
        // Must come before the case's own active flag is set, because computer_turn() sets that
        // flag to 1.
        computer_turn(0, c.skill);
        set(ai_active, c.active);
        set(chosen_weapon, c.weapon);
        set(trigger_countdown, 0);
        EXPECT_EQ(due(), 0u);
        EXPECT_EQ(get(trigger_countdown), 0);
        EXPECT_EQ(get(kHit), 0);
    }
}
