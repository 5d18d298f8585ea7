// The computer player's launch hooks: a projectile fired on a computer
// team's turn leaves from the start point the shot planning chose, with its
// planned velocity, whatever the aim and strength keys achieved.  The flight
// step moves a planned flight on until it is clear of the start point; the
// bouncing projectile gets the rest of the planned flight as its fuse, and a
// shell of weapon 0 fired by the best skill goes off when the trigger
// countdown of its planned flight runs out.
#include "game/mxls.h"

using namespace mxls;

namespace {

// A flight whose velocity and accelerations are all zero never leaves the
// start point; the step gives up after this many steps.
constexpr i32 kMaxSteps = 65536;

// Puts record `rec` (position at +0, velocity at `vel`) on the plan.
void place_on_plan(u32 rec, u32 vel) {
    wr32(rec + 0, rd32(start_x));
    wr32(rec + 4, rd32(start_y));
    wr32(rec + vel, rd32(launch_vel_x));
    wr32(rec + vel + 4, rd32(launch_vel_y));
}

// The flight step over the record's position (+0, +4) and velocity (+vel,
// +vel + 4); EAX = steps taken.
void step_record(u32 caller, u32 rec, u32 vel) {
    R.EAX = rec;
    R.EDX = rec + 4;
    R.EBX = rec + vel;
    R.ECX = rec + vel + 4;
    call(caller, mxls_4262ab);
}

}  // namespace

// Flight step: EAX, EDX, EBX, ECX = addresses of x, y, vx, vy (1/512 px).
// Moves the point by its velocity, then the velocity by accel_x and
// accel_y, until the point lies 2 whole pixels or more from the planned
// start point.  EAX = steps taken (at least 1).  Keeps EBX, ECX, ESI, EDI
// and EBP; EDX comes back changed.
void mxls_4262ab() {
    const u32 px = R.EAX, py = R.EDX, pvx = R.EBX, pvy = R.ECX;
    const u32 ax = rd32(accel_x), ay = rd32(accel_y);
    const u32 sx = rd32(start_x), sy = rd32(start_y);
    u32 x = rd32(px), y = rd32(py), vx = rd32(pvx), vy = rd32(pvy);
    i32 n = 0, dy;
    for (;;) {
        poll_tick();
        x += vx;
        y += vy;
        vx += ax;
        vy += ay;
        n++;
        const i32 dx = (i32)(x - sx) / 512;
        dy = (i32)(y - sy) / 512;
        if ((i32)((u32)dx * (u32)dx + (u32)dy * (u32)dy) >= 4 || n >= kMaxSteps) break;
    }
    wr32(px, x);
    wr32(py, y);
    wr32(pvx, vx);
    wr32(pvy, vy);
    R.EDX = (u32)dy;
    R.EAX = (u32)n;
    RET();
}

// Bouncing-projectile hook: EAX = record index (0).  Puts the projectile on
// the plan, steps it clear of the start and leaves the rest of the planned
// steps as its fuse.  EAX = the steps taken.  Keeps EBX, ECX, EDX and ESI.
void mxls_4294ad() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const u32 rec = BouncingProjectile + 36 * R.EAX;
    place_on_plan(rec, BouncingProjectile_vel_x);
    step_record(0x4294AD, rec, BouncingProjectile_vel_x);
    wr32(rec + BouncingProjectile_fuse, rd32(flight_steps) - R.EAX);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Shell hook with the trigger countdown: EAX = index of the projectile
// record just launched.  Puts it on the plan, steps it clear of the start
// and starts the countdown at the planned steps.  EAX = flight_steps.  Keeps
// EBX, ECX and EDX.
void mxls_42950f() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 rec = ProjectileRecord + ProjectileRecord_size * R.EAX;
    place_on_plan(rec, ProjectileRecord_vel_x);
    step_record(0x42950F, rec, ProjectileRecord_vel_x);
    R.EAX = rd32(flight_steps);
    wr32(trigger_countdown, R.EAX);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Trigger due: EAX, EDX = addresses of a projectile's position pair, EBX,
// ECX = addresses of its hit pair.  Only for weapon 0 of the best skill on a
// computer turn: counts the trigger down and, once it is below 0, copies
// the position into the hit pair; EAX = 1 then, else 0.  Keeps EBX, ECX,
// EDX and ESI.
void mxls_42956d() {
    if (rd32(ai_active) == 0 || rd32(chosen_weapon) != 0 || rd32(ai_skill) != 0) {
        R.EAX = 0;
        RET();
    }
    const i32 left = (i32)rd32(trigger_countdown) - 1;
    wr32(trigger_countdown, (u32)left);
    if (left >= 0) {
        R.EAX = 0;
        RET();
    }
    wr32(R.EBX, rd32(R.EAX));
    wr32(R.ECX, rd32(R.EDX));
    R.EAX = 1;
    RET();
}

// Plain hook: EAX = index of the projectile record just launched; puts it
// on the plan.  Keeps EBX, ECX and EDX.
void mxls_4295ad() {
    place_on_plan(ProjectileRecord + ProjectileRecord_size * R.EAX, ProjectileRecord_vel_x);
    RET();
}
