// The velocity steps of the two shells of the projectile array, run after
// each position step: the ballistic shell under gravity and wind, and the
// steered shell, which after 24 ticks of plain flight pulls toward the
// chosen target point for 224 ticks with a limited speed and then falls
// again.  The steering runs on the x87 with the float constants of the
// game's data and rounds every value it keeps to a float, as replays rely
// on.  Both end by choosing the shell's image for its direction of flight.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 P = ProjectileRecord;
constexpr u32 kShellSheet = SpriteSheet + 325 * 320;  // 16 directions, 16 bytes apart
constexpr i32 kSteerFirst = 25, kSteerLast = 248;

// The steered step's frame, from ESP after its 40 bytes of locals.
constexpr u32 SCRATCH = 0;   // i32: integers on their way to and from the x87
constexpr u32 VY_F = 4;
constexpr u32 DY_F = 8;
constexpr u32 DX_F = 12;
constexpr u32 DIST_F = 16;
constexpr u32 NVX = 20;
constexpr u32 NVY = 24;
constexpr u32 FINAL_Y = 28;
constexpr u32 VX_F = 32;     // the float x velocity, later the final one
constexpr u32 FINAL_X = 32;
constexpr u32 WEIGHT = 36;   // the pull weight, later the pull factor
constexpr u32 FACTOR = 36;
constexpr u32 LOCALS = 40;

// The image for the direction of flight: the slope 2 vy / |vx| limited to
// -4..4 picks one of the 16 directions, counted from leftward.
void choose_sprite(u32 rec) {
    const i32 vx = (i32)rd32(rec + ProjectileRecord_vel_x);
    const i32 vy = (i32)rd32(rec + ProjectileRecord_vel_y);
    i32 m = vx < 0 ? (i32)(0u - (u32)vx) : vx;
    if (m == 0) m = 1;
    i32 q = idiv_quot((i32)(2u * (u32)vy), m);
    if (q > 4) q = 4;
    if (q < -4) q = -4;
    const u32 index = vx <= 0 ? (u32)(-q) & 15 : (u32)(q + 8);
    wr32(rec + ProjectileRecord_sprite, kShellSheet + 16 * index);
}

// FCOMP of ST(0) with a float in memory, then FNSTSW AX and SAHF.
void fcomp_flags(u32 operand) {
    rt_fcom(st(0), (double)rdf32(operand));
    fpop();
    set_lo16(R.EAX, fnstsw());
    sahf();
}

// FSTP of ST(0) into a float in memory.
void fstp32(u32 at) { wrf32(at, (float)fpop()); }

double f32(u32 at) { return (double)rdf32(at); }

// __CHP, then FISTP of ST(0) into an i32 in memory.
void chop_store(u32 at) {
    call(0x41dc2b, mxls_43a3e2);
    rt_fist(at, 4, fpop());
}

}  // namespace

// Ballistic step: EAX = record index.  Gravity, then the wind's share
// (trunc(trunc(wind x 10 / 16) x 512 / 75)), then the image.  Leaves EAX =
// 9 x index; keeps the other registers.
void mxls_41db38() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.EAX *= 9;
    const u32 rec = P + 4 * R.EAX;
    wr32(rec + ProjectileRecord_vel_y, rd32(rec + ProjectileRecord_vel_y) + rd32(gravity));
    const i32 gust = (i32)(rd32(wind) * 10) / 16;
    wr32(rec + ProjectileRecord_vel_x, rd32(rec + ProjectileRecord_vel_x) + (u32)((i32)((u32)gust * 512) / 75));
    choose_sprite(rec);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Steered step: EAX = record index of a kind-2 record after its position
// step.  Leaves EAX = 9 x index, the flags and the status word changed;
// keeps the other registers, the x87 stack and the control word.
void mxls_41dc2b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= LOCALS;
    const u32 fr = R.ESP;
    R.EBX = R.EAX * 9;
    const u32 rec = P + 4 * R.EBX;
    R.ESI = (u32)((i32)rd32(rec + ProjectileRecord_pos_x) / 512);
    R.EAX = (u32)((i32)rd32(rec + ProjectileRecord_pos_y) / 512);
    const i32 c = (i32)rd32(steer_ticks);
    wr32(steer_ticks, (u32)c + 1);
    if (c < kSteerFirst || c > kSteerLast) {
        wr32(rec + ProjectileRecord_vel_y, rd32(rec + ProjectileRecord_vel_y) + rd32(gravity));
    } else {
        fpush((double)(i32)rd32(rec + ProjectileRecord_vel_x));
        st(0) = st(0) * f32(steer_speed_in);
        fstp32(fr + VX_F);
        wr32(fr + SCRATCH, rd32(marked_x) - R.ESI);
        fpush((double)(i32)rd32(rec + ProjectileRecord_vel_y));
        st(0) = st(0) * f32(steer_speed_in);
        fstp32(fr + VY_F);
        R.EAX = rd32(chosen_target_y) - R.EAX;
        fpush((double)(i32)rd32(fr + SCRATCH));
        fstp32(fr + DX_F);
        wr32(fr + SCRATCH, R.EAX);
        fpush((double)(i32)rd32(fr + SCRATCH));
        fstp32(fr + DY_F);

        // The distance to the target in whole pixels.
        fpush(f32(fr + DX_F));
        st(0) = st(0) * f32(fr + DX_F);
        fpush(f32(fr + DY_F));
        st(0) = st(0) * f32(fr + DY_F);
        st(1) = st(1) + st(0);
        fpop();
        chop_store(fr + SCRATCH);
        R.EAX = rd32(fr + SCRATCH);
        call(0x41dc2b, mxls_4254cc);
        wr32(fr + SCRATCH, R.EAX);
        fpush((double)(i32)rd32(fr + SCRATCH));
        fstp32(fr + DIST_F);

        if ((rd32(fr + DIST_F) & rd32(steer_distance_mask)) != 0) {
            // The pull's weight falls with the distance; far off it is 256,
            // and it never exceeds 1024.
            fpush(f32(steer_near));
            st(0) = st(0) - f32(fr + DIST_F);
            wrf32(fr + WEIGHT, (float)st(0));
            fcomp_flags(steer_floor);
            if (cc_b()) wrf32(fr + WEIGHT, 256.0f);
            fpush(f32(fr + WEIGHT));
            fcomp_flags(steer_near);
            if (cc_a()) wrf32(fr + WEIGHT, 1024.0f);

            fpush(f32(fr + DIST_F));
            st(0) = st(0) * f32(steer_near);
            st(0) = f32(fr + WEIGHT) / st(0);  // divisor: x87 FDIV, masked: 0 gives infinity, no trap
            fstp32(fr + FACTOR);

            fpush(f32(fr + DX_F));
            st(0) = st(0) * f32(fr + FACTOR);
            st(0) = st(0) + f32(fr + VX_F);
            fstp32(fr + NVX);
            fpush(f32(fr + DY_F));
            st(0) = st(0) * f32(fr + FACTOR);
            st(0) = st(0) + f32(fr + VY_F);
            fstp32(fr + NVY);
            wr32(fr + FINAL_X, rd32(fr + NVX));

            // Limit the speed, keeping the direction.
            fpush(f32(fr + NVX));
            fcomp_flags(steer_v_min);
            if (cc_b()) {
                wrf32(fr + FINAL_X, -8.0f);
            } else {
                fpush(f32(fr + NVX));
                fcomp_flags(steer_v_max);
                if (cc_a()) wrf32(fr + FINAL_X, 8.0f);
            }
            fpush(f32(fr + FINAL_X));
            fcomp_flags(fr + NVX);
            if (!cc_e()) {
                fpush(f32(fr + FINAL_X));
                st(0) = st(0) * f32(fr + NVY);
                st(0) = st(0) / f32(fr + NVX);  // divisor: x87 FDIV, masked: 0 gives infinity, no trap
                fstp32(fr + FINAL_Y);
            } else {
                wr32(fr + FINAL_Y, rd32(fr + NVY));
                fpush(f32(fr + NVY));
                fcomp_flags(steer_v_min);
                if (cc_b()) {
                    wrf32(fr + FINAL_Y, -8.0f);
                } else {
                    fpush(f32(fr + NVY));
                    fcomp_flags(steer_v_max);
                    if (cc_a()) wrf32(fr + FINAL_Y, 8.0f);
                }
                fpush(f32(fr + FINAL_Y));
                fcomp_flags(fr + NVY);
                if (!cc_e()) {
                    fpush(f32(fr + FINAL_Y));
                    st(0) = st(0) * f32(fr + NVX);
                    st(0) = st(0) / f32(fr + NVY);  // divisor: x87 FDIV, masked: 0 gives infinity, no trap
                    fstp32(fr + FINAL_X);
                }
            }

            fpush(f32(fr + FINAL_X));
            st(0) = st(0) * f32(steer_speed_out);
            chop_store(rec + ProjectileRecord_vel_x);
            fpush(f32(fr + FINAL_Y));
            st(0) = st(0) * f32(steer_speed_out);
            chop_store(rec + ProjectileRecord_vel_y);
        }
    }
    choose_sprite(rec);
    R.EAX = R.EBX;
    R.ESP += LOCALS;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
