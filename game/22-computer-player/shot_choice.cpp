// The last steps of the computer player's shot planning: the choice between
// the two ballistic candidates (weapon 0 and weapon 4 or 36), which copies
// the chosen one back into the work fields the launch hooks and the keys
// read, and the shot preparation, which turns the planned launch velocity
// into the fire strength and the aim that the aim-and-fire keys steer
// toward.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kBothClose = 64;  // both land within 8 pixels: the targets decide

// The aim of a slope ratio -2048..2048 in the swing table of the unit
// tools: the entry x 64 / 1024, -64 to 64.
inline i32 aim_of_ratio(i32 r) { return (i32)((u32)(i32)rd32(SwingAngleTable + 4 * (u32)(r + 2048)) * 64) / 1024; }

}  // namespace

// Candidate choice: A (weapon 0) or B (weapon 4 or 36).  The smaller miss
// wins unless both miss by the same or by at most 64 squared pixels; then
// the higher target value wins and a coin decides a tie (0 takes B).  EAX =
// the chosen flight time, 0 when it has no shot.  Keeps EBX, ECX, EDX, ESI,
// EDI and EBP.
void mxls_427437() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const i32 a = (i32)rd32(candidate_a_score), b = (i32)rd32(candidate_b_score);
    wr32(best_flight_time, 0);
    bool take_a;
    if (a == b || (a <= kBothClose && b <= kBothClose)) {
        const i32 ta = (i32)rd32(candidate_a_target_value), tb = (i32)rd32(candidate_b_target_value);
        if (ta != tb) {
            take_a = ta > tb;
        } else {
            R.EAX = 0;
            R.EDX = 1;
            call(0x427437, mxls_425992);
            take_a = R.EAX != 0;
        }
    } else {
        take_a = a <= b;
    }
    if (take_a) {
        wr32(launch_vel_x, rd32(candidate_a_vel_x));
        wr32(launch_vel_y, rd32(candidate_a_vel_y));
        wr32(accel_x, rd32(candidate_a_accel_x));
        wr32(accel_y, rd32(candidate_a_accel_y));
        wr32(flight_steps, rd32(candidate_a_steps));
        wr32(best_flight_time, rd32(candidate_a_flight_time));
        wr32(best_score, rd32(candidate_a_score));
        wr32(shot_direction, rd32(candidate_a_direction));
        wr32(chosen_weapon, 0);
    } else {
        wr32(launch_vel_x, rd32(candidate_b_vel_x));
        wr32(launch_vel_y, rd32(candidate_b_vel_y));
        wr32(accel_x, rd32(candidate_b_accel_x));
        wr32(accel_y, rd32(candidate_b_accel_y));
        wr32(flight_steps, rd32(candidate_b_steps));
        wr32(best_flight_time, rd32(candidate_b_flight_time));
        wr32(best_score, rd32(candidate_b_score));
        wr32(shot_direction, rd32(candidate_b_direction));
        wr32(shot_found, rd32(candidate_b_found));
        wr32(chosen_weapon, rd32(candidate_b_weapon_36) != 0 ? 36u : 4u);
    }
    R.EAX = rd32(best_flight_time);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Shot preparation: for a planned shot (best_flight_time above 0), the
// fire strength of the launch speed on the game's launch scale, speed x 8 /
// 349 + 15, and the aim whose sine is -vy / speed (straight up or down when
// vx is 0).  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_42738c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if ((i32)rd32(best_flight_time) > 0) {
        const i32 vx = (i32)rd32(launch_vel_x), vy = (i32)rd32(launch_vel_y);
        R.EAX = (u32)vx * (u32)vx + (u32)vy * (u32)vy;
        call(0x42738C, mxls_4254cc);
        const i32 speed = (i32)R.EAX;
        wr32(planned_strength, (u32)((i32)((u32)speed * 8) / 349 + 15));
        if (vx == 0) {
            wr32(planned_aim, vy <= 0 ? 64u : (u32)-64);
        } else {
            const i32 r = idiv_quot((i32)((0u - (u32)vy) << 11), speed);
            wr32(planned_aim, (u32)aim_of_ratio(r));
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
