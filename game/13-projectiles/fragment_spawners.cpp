// The volleys of small projectiles: five fragments thrown up from a
// detonation (three kinds, by the charge that burst), and the eight bombs of
// an air strike dropped on a slanting line beside the target.  They write
// their records whatever those held; the small-projectile update flies them.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kFragments = 5;
constexpr u32 kStrikeBombs = 8;

// Fragments into records 0 to 4 at (EAX, EDX): per record one draw for
// vel_x in [vx_lo, vx_hi], then one for vel_y in [vy_lo, vy_hi].  Changes
// EAX and EDX only.
void throw_fragments(u32 caller, u32 type, i32 vx_lo, i32 vx_hi, i32 vy_lo, i32 vy_hi) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    R.ESI = R.EAX;  // x
    R.ECX = R.EDX;  // y
    for (R.EBX = SmallProjectile; R.EBX < SmallProjectile + kFragments * SmallProjectile_size;
         R.EBX += SmallProjectile_size) {
        poll_tick();
        R.EAX = (u32)vx_lo;
        R.EDX = (u32)vx_hi;
        call(caller, mxls_418021);
        wr32(R.EBX + SmallProjectile_vel_x, R.EAX);
        R.EAX = (u32)vy_lo;
        R.EDX = (u32)vy_hi;
        call(caller, mxls_418021);
        wr32(R.EBX + SmallProjectile_vel_y, R.EAX);
        wr32(R.EBX + SmallProjectile_pos_x, R.ESI);
        wr32(R.EBX + SmallProjectile_pos_y, R.ECX - 8);
        wr32(R.EBX + SmallProjectile_rotation, 0);
        wr32(R.EBX + SmallProjectile_cut_countdown, 0);
        wr32(R.EBX + SmallProjectile_type, type);
    }
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

}  // namespace

// Fragments of the type-36 charge: type 0, sideways up to 1.5 px a tick,
// 2 to 4 px a tick upward.
void mxls_41b4f5() {
    throw_fragments(0x41b4f5, 0, -768, 768, -2048, -1024);
    RET();
}

// Fragments of the type-54 charge: type 54, steeper.
void mxls_41b558() {
    throw_fragments(0x41b558, 54, -512, 512, -3072, -2048);
    RET();
}

// Fragments of the type-67 charge: type 67.
void mxls_41b5c2() {
    throw_fragments(0x41b5c2, 67, -256, 256, -2560, -1536);
    RET();
}

// Air strike: eight bombs from 112 px beside the target (on the side of
// the map's wider half) at the top edge, each next one 16 px nearer the
// target and 10 px higher, all drifting toward it at half a pixel a tick.
// Changes EAX only.
void mxls_41b62c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const i32 tx = (i32)rd32(target_x) / 4;
    u32 start, vel, step;
    if (tx < 480) {
        start = (u32)(tx + 112) * 512;
        vel = (u32)-256;
        step = (u32)-8192;
    } else {
        start = (u32)(tx - 112) * 512;
        vel = 256;
        step = 8192;
    }
    for (R.ECX = 0; R.ECX < kStrikeBombs; R.ECX++) {
        poll_tick();
        R.EBX = SmallProjectile + SmallProjectile_size * R.ECX;
        wr32(R.EBX + SmallProjectile_pos_x, start + R.ECX * step);
        wr32(R.EBX + SmallProjectile_pos_y, (u32)-5120 * R.ECX);
        wr32(R.EBX + SmallProjectile_vel_x, vel);
        wr32(R.EBX + SmallProjectile_vel_y, 1);
        wr32(R.EBX + SmallProjectile_rotation, 0);
        wr32(R.EBX + SmallProjectile_cut_countdown, 0);
        wr32(R.EBX + SmallProjectile_type, 0);
    }
    wr32(small_projectile_spawning, 1);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
