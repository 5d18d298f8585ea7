// The computer player's straight shot (weapons 6 and 39): a projectile that
// flies from the planned launch point toward its aim point at 12000/512
// pixels per step with neither gravity nor wind.  Every enemy unit is aimed
// at (with the skill's aim error), the line to it is traced, and the
// candidate that misses least, is weak enough and does not land next to the
// computer player's own team is kept in the work block.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kSpeed = 12000;
constexpr i32 kRelaxedEnergy = 1000;
constexpr i32 kRelaxedMiss = 0x100000;  // 1024 pixels, squared
constexpr i32 kNearestDistance = 33;
constexpr i32 kOwnTeamRadius2 = 576;    // 24 pixels
constexpr i32 kDefaultFlight = 50;

// Inventory slots: weapons 0, 4 and 36 (the ballistic shots) and the two
// straight shots, 6 (slot 4) and 39 (slot 5).
constexpr u32 kSlotShell = 0, kSlotTimed = 2, kSlotTimedAlt = 3, kSlotStraight = 4, kSlotVolley = 5;

// The evaluation's frame: the two limit tables copied from the game's code,
// the aim point (1/512 px), its pixel copy that the trace takes as its end
// point, and the trace's hit point.
constexpr u32 ENERGY_LIMITS = 0x0C;  // 3 x i32, then MISS_LIMITS right above
constexpr u32 MISS_LIMITS = 0x18;
constexpr u32 AIM_X = 0x1C;
constexpr u32 AIM_Y = 0x20;
constexpr u32 END_X = 0x24;
constexpr u32 END_Y = 0x28;
constexpr u32 HIT_X = 0x2C;
constexpr u32 HIT_Y = 0x30;
constexpr u32 kFrame = 0x30;


inline u32 stock(u32 team, u32 slot) { return rd32(TeamInventory + 88 * team + 4 * slot); }

// A draw of 0 or 1 from the second generator.
u32 coin(u32 caller) {
    R.EAX = 0;
    R.EDX = 1;
    call(caller, mxls_425992);
    return R.EAX;
}

}  // namespace

// Direct-shot evaluation: reads direct_shot_mode (0 the turn's first look,
// 1 the follow-up after moving, which drops every limit).  EAX = the flight
// time of the accepted shot, 0 for none.  Keeps EBX, ECX, EDX, ESI, EDI and
// EBP.
void mxls_426c28() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(kFrame);
    // The two limit tables, 24 bytes from the game's code, into the frame.
    R.ESI = DirectShotEnergyLimits;
    R.EDI = R.EBP - ENERGY_LIMITS;
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
    R.ESI = DirectShotMissLimits;
    R.EDI = R.EBP - MISS_LIMITS;
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
    wr32(best_score, rd32(direct_shot_start_score));
    wr32(best_flight_time, 0);
    wr32(best_target_value, 0);
    wr32(chosen_weapon, 6);

    const i32 me = (i32)rd32(ai_unit);
    const u32 team = (u32)(me / 4);
    const i32 mode = (i32)rd32(direct_shot_mode);
    const i32 skill = (i32)rd32(ai_skill);
    if (stock(team, kSlotStraight) != 0 || stock(team, kSlotVolley) != 0) {
        wr32(accel_x, 0);
        wr32(accel_y, 0);
        i32 energy_limit, miss_limit;
        if (mode != 0 || (stock(team, kSlotShell) == 0 && stock(team, kSlotTimed) == 0 &&
                          stock(team, kSlotTimedAlt) == 0)) {
            energy_limit = kRelaxedEnergy;
            miss_limit = kRelaxedMiss;
        } else {
            energy_limit = (i32)local32(ENERGY_LIMITS - 4 * (u32)skill);
            miss_limit = (i32)local32(MISS_LIMITS - 4 * (u32)skill);
        }
        const i32 half_limit = energy_limit / 2;
        const u16 others = (u16)(0xFFFFu & ~(1u << (me & 31)));
        wr16(obstacle_mask, others);
        const i32 sx = (i32)rd32(start_x), sy = (i32)rd32(start_y);
        const i32 window = (5 - 2 * skill) * 128;

        for (u32 i = 0; i < 16; i++) {
            poll_tick();
            const u32 rec = UnitRecord + UnitRecord_size * i;
            if (i / 4 == team || rd32(rec + UnitRecord_pos_x) == 0) continue;
            set_local32(AIM_X, rd32(rec + UnitRecord_pos_x));
            set_local32(AIM_Y, rd32(rec + UnitRecord_pos_y) - 1024);
            R.EAX = R.EBP - AIM_X;
            R.EDX = R.EBP - AIM_Y;
            call(0x426C28, mxls_42631d);
            const i32 ax = (i32)local32(AIM_X), ay = (i32)local32(AIM_Y);
            const i32 dx = (i32)((u32)ax - (u32)sx) / 512, dy = (i32)((u32)ay - (u32)sy) / 512;
            R.EAX = (u32)wrap_add(wrap_sq(dx), wrap_sq(dy));
            call(0x426C28, mxls_4254cc);
            const i32 dist = (i32)R.EAX;
            if (mode == 0 && (dist < kNearestDistance || dist >= window)) continue;
            if (dist == 0) continue;  // the aim point is the launch pixel: no direction to fly
            const i32 vx = idiv_quot(wrap_mul(dx, kSpeed), dist), vy = idiv_quot(wrap_mul(dy, kSpeed), dist);
            i32 t = vx != 0 ? idiv_quot(wrap_mul(dx, 512), vx) : idiv_quot(wrap_mul(dy, 512), vy);
            if (t == 0) t = kDefaultFlight;

            // The line from the launch point to the aim point, the target
            // itself no obstacle.
            wr16(obstacle_mask, (u16)(others & ~(1u << i)));
            set_local32(END_X, (u32)(ax / 512));
            set_local32(END_Y, (u32)(ay / 512));
            push32(R.EBP - HIT_Y);
            push32(R.EBP - HIT_X);
            R.EAX = R.EBP - END_X;
            R.EDX = R.EBP - END_Y;
            R.EBX = (u32)(sx / 512);
            R.ECX = (u32)(sy / 512);
            call(0x426C28, mxls_41b02a);
            const u32 blocked = R.EAX;
            wr16(obstacle_mask, others);
            const i32 hx = (i32)local32(HIT_X), hy = (i32)local32(HIT_Y);

            const i32 miss = wrap_add(wrap_sq(wrap_sub(ax / 512, hx)), wrap_sq(wrap_sub(ay / 512, hy)));
            const i32 steps = vx != 0 ? idiv_quot(wrap_sub(wrap_mul(hx, 512), sx), vx)
                                      : idiv_quot(wrap_sub(wrap_mul(hy, 512), sy), vy);
            if (miss >= miss_limit) continue;
            const i32 energy = (i32)rd32(rec + UnitRecord_energy);
            if (energy > energy_limit) continue;
            R.EAX = (u32)wrap_mul(hx, 512);
            R.EDX = (u32)wrap_mul(hy, 512);
            R.EBX = kOwnTeamRadius2;
            call(0x426C28, mxls_4260c6);
            if (R.EAX != 0) continue;
            const i32 best = (i32)rd32(best_score);
            const i32 value = (i32)rd32(target_score + 4 * i);
            if (!(miss < best || (miss == best && (i32)rd32(best_target_value) < value))) continue;
            wr32(best_score, (u32)miss);
            wr32(best_target_value, (u32)value);
            wr32(launch_vel_x, (u32)vx);
            wr32(launch_vel_y, (u32)vy);
            wr32(flight_steps, (u32)(blocked != 0 ? steps : t));
            wr32(shot_found, 1);
            wr32(shot_direction, vx < 0 ? (u32)-1 : 1u);
            wr32(best_flight_time, (u32)t);
            wr32(target_energy_high, energy >= half_limit ? 1u : 0u);
        }
        wr16(obstacle_mask, 0xFFFF);
        if (skill == 2 && mode == 0 && coin(0x426C28) == 1) wr32(best_flight_time, 0);
    }
    R.EAX = rd32(best_flight_time);
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Direct shot: EAX = mode.  Runs the evaluation and, when it found a shot,
// picks the weapon: 6 goes with slot 4 and 39 with slot 5; with both in
// stock a strong target gets 6 and otherwise a coin decides; the follow-up
// shot (mode 1) always uses 6.  EAX = the evaluation's result.  Keeps EDX
// and EBP.
void mxls_427248() {
    push32(R.EDX);
    push32(R.EBP);
    wr32(direct_shot_mode, R.EAX);
    wr32(chosen_weapon, 6);
    call(0x427248, mxls_426c28);
    wr32(direct_shot_result, R.EAX);
    if (R.EAX != 0) {
        const u32 team = (u32)((i32)rd32(ai_unit) / 4);
        const bool straight = stock(team, kSlotStraight) != 0, volley = stock(team, kSlotVolley) != 0;
        wr32(direct_weapon_flag, straight ? 0u : 1u);
        if (straight && volley) {
            if (rd32(target_energy_high) != 0) {
                wr32(direct_weapon_flag, 0);
            } else {
                wr32(direct_weapon_flag, coin(0x427248));
            }
        }
        wr32(chosen_weapon, rd32(direct_weapon_flag) != 0 && rd32(direct_shot_mode) == 0 ? 39u : 6u);
    }
    R.EAX = rd32(direct_shot_result);
    R.EBP = pop32();
    R.EDX = pop32();
    RET();
}
