// The computer player's ballistic shot search (weapons 0, 4 and 36): every
// enemy unit is a possible target, and for each of a fixed set of flight
// times the launch velocity that carries a projectile from the planned start
// point to the target in that time is worked out, the flight is simulated
// step by step against the landscape and the units, and its end point is
// scored by its squared distance to the aim point.  The best candidate goes
// into the work block; the two entries keep the outcomes of the weapon-0 and
// weapon-4 searches side by side.  Also the two proximity tests that only the
// search uses.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kCaller = 0x4265B1;

constexpr i32 kTimeStep = 10, kLongestTime = 250;
constexpr i32 kNearX2 = 2303;                    // within 47 pixels horizontally
constexpr i32 kAimLeft = 0x2000, kAimRight = 0x76000;  // 16 and 944 pixels
constexpr i32 kFlightLeft = 0x800, kFlightRight = 0x77800;  // 4 and 956 pixels
constexpr i32 kFallLimit = 0x4000;
constexpr i32 kWeakest = 18, kStrongest = 141;
constexpr i32 kCloseMiss = 1024;   // 32 pixels, squared
constexpr i32 kImpactRadius2 = 4096;
constexpr i32 kTieMargin = 64;
constexpr i32 kFriendlyRadius2 = 0x4000;

constexpr u32 kSlotShell = 0, kSlotTimed = 2, kSlotTimedAlt = 3;

// End flag of a simulated flight.
constexpr u32 kFlying = 0, kBlocked = 1, kLost = 2;

// The search's frame: the aim point (1/512 px), the simulated position and
// velocity, the pixel point the trace runs to and the trace's hit point.
constexpr u32 AIM_X = 0x04;
constexpr u32 AIM_Y = 0x08;
constexpr u32 POS_X = 0x0C;
constexpr u32 POS_Y = 0x10;
constexpr u32 VEL_X = 0x14;
constexpr u32 VEL_Y = 0x18;
constexpr u32 END_X = 0x1C;
constexpr u32 END_Y = 0x20;
constexpr u32 HIT_X = 0x24;
constexpr u32 HIT_Y = 0x28;
constexpr u32 kFrame = 0x28;


// Squared whole-pixel distance of two points in 1/512 px: each difference
// divided to pixels.
inline i32 d2(i32 x0, i32 y0, i32 x1, i32 y1) {
    return wrap_add(wrap_sq(wrap_sub(x0, x1) / 512), wrap_sq(wrap_sub(y0, y1) / 512));
}

inline u32 stock(u32 team, u32 slot) { return rd32(TeamInventory + 88 * team + 4 * slot); }
inline i32 unit_x(u32 i) { return (i32)rd32(UnitRecord + UnitRecord_size * i + UnitRecord_pos_x); }
inline i32 unit_y(u32 i) { return (i32)rd32(UnitRecord + UnitRecord_size * i + UnitRecord_pos_y); }

// The timed weapons' fuse runs in whole 50-tick settings: a flight must last
// at least 40 steps and end within 10 steps of a multiple of 50.
inline bool fits_fuse(i32 n) {
    const i32 r = n % 50;
    return n >= 40 && (r < 11 || r > 39);
}

}  // namespace

// Impact-side test: EAX = x, EDX = y (1/512 px), EBX = squared radius.
// Every unit in play strictly inside the radius weighs radius - d2 for its
// side; EAX = 1 when the computer player's team weighs no more than the
// others together.  Keeps ECX, ESI, EDI and EBP; EBX and EDX come back
// changed.
void mxls_4261b5() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, r2 = (i32)R.EBX;
    const i32 team = (i32)rd32(ai_unit) / 4;
    i32 own = 0, other = 0;
    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        if (unit_x(i) == 0) continue;
        const i32 d = d2(x, y, unit_x(i), unit_y(i));
        if (d >= r2) continue;
        if ((i32)(i / 4) == team) own = wrap_add(own, wrap_sub(r2, d));
        else other = wrap_add(other, wrap_sub(r2, d));
    }
    R.EBX = (u32)own;
    R.EDX = (u32)other;
    R.EAX = own <= other ? 1 : 0;
    RET();
}

// Friendly-fire test: EAX = unit, EDX = squared radius.  EAX = 1 when the
// unit is an enemy and no unit of the computer player's team (its own unit
// included) lies strictly inside the radius around it.  Keeps EBX, ECX,
// ESI, EDI and EBP; EDX comes back changed.
void mxls_425d8e() {
    const u32 u = R.EAX;
    const i32 r2 = (i32)R.EDX;
    const i32 team = (i32)rd32(ai_unit) / 4;
    R.EAX = 0;
    if ((i32)(u / 4) == team) RET();
    const i32 x = unit_x(u), y = unit_y(u);
    R.EAX = 1;
    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        if ((i32)(i / 4) != team || unit_x(i) == 0) continue;
        const i32 d = d2(unit_x(i), unit_y(i), x, y);
        R.EDX = (u32)d;
        if (d < r2) {
            R.EAX = 0;
            break;
        }
    }
    RET();
}

// Shot search: EAX = weapon (0 or 4; 4 becomes 36 without its ammunition).
// EAX = the flight time of the best candidate, 0 for none; the candidate
// is in the work block.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4265b1() {
    push_kept();
    enter(kFrame);
    wr32(chosen_weapon, R.EAX);
    wr32(best_score, rd32(shot_search_start_score));
    wr32(best_flight_time, 0);
    wr32(best_target_value, 0);
    const i32 me = (i32)rd32(ai_unit);
    const u32 team = (u32)(me / 4);
    i32 weapon = (i32)rd32(chosen_weapon);
    bool armed = true;
    if (weapon == 4 && stock(team, kSlotTimed) == 0) {
        weapon = 36;
        wr32(chosen_weapon, 36);
    }
    if (weapon == 36 && stock(team, kSlotTimedAlt) == 0) armed = false;
    if (weapon == 0 && stock(team, kSlotShell) == 0) armed = false;
    if (!armed) {
        R.EAX = 0;
    } else {
        i32 margin;
        if (weapon == 0) {
            wr32(accel_x, (u32)(wrap_mul(wrap_mul((i32)rd32(wind), 10) / 16, 512) / 75));
            margin = 16;
        } else {
            wr32(accel_x, 0);
            margin = 8;
        }
        wr32(accel_y, rd32(gravity));
        const u16 others = (u16)(0xFFFFu ^ (1u << (me & 31)));
        wr16(obstacle_mask, others);
        const i32 ax = (i32)rd32(accel_x), ay = (i32)rd32(accel_y);
        const i32 sx = (i32)rd32(start_x), sy = (i32)rd32(start_y);
        i32 target_energy = 0;

        for (i32 t = kTimeStep; t <= kLongestTime; t += kTimeStep) {
            poll_tick();
            if (weapon != 0 && !fits_fuse(t)) continue;
            const i32 t2 = 2 * t;
            for (u32 j = 0; j < 16; j++) {
                poll_tick();
                if (j / 4 == team || unit_x(j) == 0) continue;
                set_local32(AIM_X, (u32)unit_x(j));
                set_local32(AIM_Y, (u32)unit_y(j));
                R.EAX = R.EBP - AIM_X;
                R.EDX = R.EBP - AIM_Y;
                call(kCaller, mxls_42631d);
                i32 tx = (i32)local32(AIM_X);
                const i32 ty = (i32)local32(AIM_Y);
                if (wrap_sq(wrap_sub(tx, sx) / 512) <= kNearX2) tx = wrap_add(tx, tx < sx ? 512 : -512);
                if (tx < kAimLeft) tx = wrap_add(tx, 512);
                if (tx > kAimRight) tx = wrap_sub(tx, 512);
                set_local32(AIM_X, (u32)tx);
                const i32 vx = idiv_quot(wrap_sub(wrap_mul(2, wrap_sub(tx, sx)), wrap_mul(wrap_mul(t, t), ax)), t2);
                const i32 vy = idiv_quot(wrap_sub(wrap_mul(2, wrap_sub(ty, sy)), wrap_mul(wrap_mul(t, t), ay)), t2);
                R.EAX = (u32)wrap_add(wrap_sq(vx), wrap_sq(vy));
                call(kCaller, mxls_4254cc);
                const i32 strength = (i32)(R.EAX * 8) / 349 + 15;
                if (strength < kWeakest || strength > kStrongest) continue;

                // The flight, with the target no obstacle to its own shot.
                set_local32(POS_X, (u32)sx);
                set_local32(POS_Y, (u32)sy);
                set_local32(VEL_X, (u32)vx);
                set_local32(VEL_Y, (u32)vy);
                u32 end = kFlying;
                wr16(obstacle_mask, rd16(obstacle_mask) ^ (u16)(1u << j));
                R.EAX = R.EBP - POS_X;
                R.EDX = R.EBP - POS_Y;
                R.EBX = R.EBP - VEL_X;
                R.ECX = R.EBP - VEL_Y;
                call(kCaller, mxls_4262ab);
                i32 n = (i32)R.EAX;
                i32 x = (i32)local32(POS_X), y = (i32)local32(POS_Y);
                i32 wx = (i32)local32(VEL_X), wy = (i32)local32(VEL_Y);
                i32 old_x = x, old_y = y;
                while (n < t && end == kFlying) {
                    poll_tick();
                    old_x = x;
                    old_y = y;
                    x = wrap_add(x, wx);
                    y = wrap_add(y, wy);
                    wx = wrap_add(wx, ax);
                    wy = wrap_add(wy, ay);
                    if (y / 512 > margin) {
                        set_local32(END_X, (u32)(x / 512));
                        set_local32(END_Y, (u32)(y / 512));
                        push32(R.EBP - HIT_Y);
                        push32(R.EBP - HIT_X);
                        R.EAX = R.EBP - END_X;
                        R.EDX = R.EBP - END_Y;
                        R.EBX = (u32)(old_x / 512);
                        R.ECX = (u32)(old_y / 512);
                        call(kCaller, mxls_41b02a);
                        end = R.EAX;
                    }
                    if (x < kFlightLeft || x > kFlightRight) end = kLost;
                    if (wy >= kFallLimit) end = kLost;
                    n++;
                }
                wr16(obstacle_mask, rd16(obstacle_mask) ^ (u16)(1u << j));
                if (end != kFlying) {
                    x = old_x;
                    y = old_y;
                }
                set_local32(POS_X, (u32)x);
                set_local32(POS_Y, (u32)y);
                set_local32(VEL_X, (u32)wx);
                set_local32(VEL_Y, (u32)wy);

                // Scoring.
                if (end == kLost) continue;
                const i32 d = d2(x, y, tx, ty);
                if (d >= kCloseMiss) {
                    R.EAX = (u32)x;
                    R.EDX = (u32)y;
                    R.EBX = kImpactRadius2;
                    call(kCaller, mxls_4261b5);
                    if (R.EAX == 0) continue;
                }
                const i32 best = (i32)rd32(best_score);
                const i32 value = (i32)rd32(target_score + 4 * j);
                if (!(d < best || (d <= wrap_add(best, kTieMargin) && value > (i32)rd32(best_target_value)))) continue;
                if (weapon != 0 && !fits_fuse(n)) continue;
                wr32(shot_target_unit, j);
                wr32(best_target_value, (u32)value);
                wr32(best_score, (u32)d);
                wr32(launch_vel_x, (u32)vx);
                wr32(launch_vel_y, (u32)vy);
                wr32(flight_steps, (u32)(end == kBlocked ? n : t));
                wr32(shot_found, 1);
                wr32(shot_direction, vx < 0 ? (u32)-1 : 1u);
                wr32(best_flight_time, (u32)t);
                target_energy = (i32)rd32(UnitRecord + UnitRecord_size * j + UnitRecord_energy);
            }
        }

        wr16(obstacle_mask, 0xFFFF);
        const i32 best = (i32)rd32(best_score);
        if (((best >= 256 && best <= 4095) || (target_energy >= 51 && best <= 4095)) &&
            stock(team, kSlotTimedAlt) != 0 && rd32(chosen_weapon) == 4) {
            R.EAX = rd32(shot_target_unit);
            R.EDX = kFriendlyRadius2;
            call(kCaller, mxls_425d8e);
            if (R.EAX == 1) wr32(chosen_weapon, 36);
        }
        call(kCaller, mxls_4264ac);
        R.EAX = rd32(best_flight_time);
    }
    leave();
    pop_kept();
    RET();
}

// First shot candidate: the search with weapon 0, kept in record A.  EAX =
// shot_direction.  Keeps EDX.
void mxls_427155() {
    push32(R.EDX);
    R.EAX = 0;
    R.EDX = 0;
    wr32(chosen_weapon, 0);
    call(0x427155, mxls_4265b1);
    wr32(candidate_a_flight_time, R.EAX);
    wr32(candidate_a_target_value, rd32(best_target_value));
    wr32(candidate_a_vel_y, rd32(launch_vel_y));
    wr32(candidate_a_vel_x, rd32(launch_vel_x));
    wr32(candidate_a_accel_y, rd32(accel_y));
    wr32(candidate_a_accel_x, rd32(accel_x));
    wr32(candidate_a_direction, rd32(shot_direction));
    wr32(candidate_a_steps, rd32(flight_steps));
    wr32(candidate_a_score, rd32(best_score));
    R.EAX = rd32(shot_direction);
    R.EDX = pop32();
    RET();
}

// Second shot candidate: the search with weapon 4 (or 36), kept in record
// B.  EAX = 1 when the search ended with weapon 36.  Keeps EBX and EDX.
void mxls_4271bc() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = 4;
    R.EDX = 4;
    wr32(chosen_weapon, 4);
    call(0x4271BC, mxls_4265b1);
    wr32(candidate_b_flight_time, R.EAX);
    wr32(candidate_b_accel_x, rd32(accel_x));
    wr32(candidate_b_accel_y, rd32(accel_y));
    wr32(candidate_b_vel_x, rd32(launch_vel_x));
    wr32(candidate_b_vel_y, rd32(launch_vel_y));
    wr32(candidate_b_target_value, rd32(best_target_value));
    wr32(candidate_b_weapon_36, rd32(chosen_weapon) == 36 ? 1u : 0u);
    wr32(candidate_b_found, rd32(shot_found));
    wr32(candidate_b_steps, rd32(flight_steps));
    wr32(candidate_b_score, rd32(best_score));
    wr32(candidate_b_direction, rd32(shot_direction));
    R.EAX = rd32(candidate_b_weapon_36);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
