// Sparks: one-pixel particles in eight groups of 128.  The group update
// moves them under gravity, rebounds them off the landscape and the units
// with two thirds of their speed lost, and frees them when they leave the
// landscape area or at their sixth rebound; the draw writes every live
// spark of a live group straight into the back buffer.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kGroupSize = 128;
constexpr u32 kSparkGroups = 8;
constexpr u32 kStillMoving = 50;
constexpr u32 kLastBounce = 6;
constexpr u8 kEmpty = 128;

}  // namespace

// Update one group: EAX = the number of its first record (128 g).  Returns
// in EAX the activity countdown it leaves: 50 when a spark of the group was
// inside the landscape area at the start of its move, else the countdown
// unchanged.  Keeps every other register.
void mxls_41fa63() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    u32 activity = rd32(settle_ticks);
    R.ESI = SparkParticle + SparkParticle_size * R.EAX;
    for (R.ECX = kGroupSize; R.ECX != 0; R.ECX--, R.ESI += SparkParticle_size) {
        poll_tick();
        const i32 x = (i32)rd32(R.ESI + SparkParticle_pos_x);
        if (x == 0) continue;
        const i32 y = (i32)rd32(R.ESI + SparkParticle_pos_y);
        const i32 px = x / 512, py = y / 512;
        if (px < 1 || px > 959 || py < 1 || py > 399) {
            wr32(R.ESI + SparkParticle_pos_x, 0);
            continue;
        }
        const i32 nx = (i32)((u32)x + rd32(R.ESI + SparkParticle_vel_x));
        const i32 ny = (i32)((u32)y + rd32(R.ESI + SparkParticle_vel_y));
        wr32(R.ESI + SparkParticle_pos_x, (u32)nx);
        wr32(R.ESI + SparkParticle_pos_y, (u32)ny);
        const i32 vel_y = (i32)(rd32(R.ESI + SparkParticle_vel_y) + rd32(gravity));
        wr32(R.ESI + SparkParticle_vel_y, (u32)vel_y);
        activity = kStillMoving;

        const i32 cx = nx / 512, cy = ny / 512;
        if (cy < 1 || (u32)cx > 959 || cy > 399) continue;
        const bool contact =
            rd8(LandscapeMap + (u32)cy * 960 + (u32)cx) != kEmpty ||
            (rd16(UnitOccupancyMask + (u32)(cy / 2) * 960 + ((u32)cx & ~1u)) & rd16(obstacle_mask)) != 0;
        if (!contact) continue;
        wr32(R.ESI + SparkParticle_vel_y, (u32)-(vel_y / 3));
        wr32(R.ESI + SparkParticle_vel_x, (u32)-((i32)rd32(R.ESI + SparkParticle_vel_x) / 3));
        const u8 bounces = (u8)(rd8(R.ESI + SparkParticle_bounces) + 1);
        wr8(R.ESI + SparkParticle_bounces, bounces);
        if (bounces == kLastBounce) wr32(R.ESI + SparkParticle_pos_x, 0);
    }
    wr32(settle_ticks, activity);
    R.EAX = activity;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Draw every live spark of every live group into the back buffer at its
// view position under the zoom; screen column 0 and row 0 and everything
// outside the 320 x 168 view get nothing.  Later sparks win a pixel.  Keeps
// every register but EAX.
void mxls_41e692() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 scale = rd32(view_scale);
    const i32 left = (i32)rd32(view_left), top = (i32)rd32(view_top);
    for (u32 g = 0; g < kSparkGroups; g++) {
        poll_tick();
        if (rd32(SparkGroupFlags + 4 * g) == 0) continue;
        R.ESI = SparkParticle + SparkParticle_size * kGroupSize * g;
        for (R.ECX = kGroupSize; R.ECX != 0; R.ECX--, R.ESI += SparkParticle_size) {
            poll_tick();
            const i32 x = (i32)rd32(R.ESI + SparkParticle_pos_x);
            if (x == 0) continue;
            R.EAX = (u32)(x / 512 - left) * 65536u;
            cdq();
            idiv32(scale);
            R.EDI = R.EAX;  // screen x
            R.EAX = (u32)((i32)rd32(R.ESI + SparkParticle_pos_y) / 512 - top) * 65536u;
            cdq();
            idiv32(scale);
            R.EBX = R.EAX;  // screen y
            if ((i32)R.EDI >= 1 && (i32)R.EDI <= 319 && (i32)R.EBX >= 1 && (i32)R.EBX <= 167)
                wr8(BackBuffer + R.EBX * 320 + R.EDI, rd8(R.ESI + SparkParticle_colour));
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
