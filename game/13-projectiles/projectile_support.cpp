// Small routines the moving objects share: the splash sample of something
// that falls into the water (for a unit or for a place), the camera follow
// that keeps the view on a moving object unless the player scrolls with the
// mouse, and the cut of the turn's time after the swinging line's release.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSampleSplash = 14, kSampleSplashTheme2 = 65, kSampleSplashTheme3 = 64;
constexpr i32 kJumpRequest = 491520;  // horizontal speed that asks for a jump to the point
constexpr u32 kHoldTicks = 1500;

u32 splash_sample() {
    i32 t = (i32)rd32(theme);
    if (t == 3) return kSampleSplashTheme3;
    if (t == 2) return kSampleSplashTheme2;
    return kSampleSplash;
}

// Magnitude of a 32-bit value as the guest's NEG takes it (80000000h stays).
i32 magnitude(u32 v) { return (i32)v < 0 ? (i32)(0u - v) : (i32)v; }

}  // namespace

// Splash for a unit: EAX = unit, EDX = volume.  Pan from the unit's x, the
// unit's team's bank.  Keeps EBX, ECX, ESI, EDI, EBP; EDX = the pan.
void mxls_419e1b() {
    push32(R.EBX);
    push32(R.ECX);
    R.ECX = R.EAX;  // the unit
    R.EBX = R.EDX;  // the volume
    call(0x419e1b, mxls_408357);
    R.EDX = R.EAX;
    push32(R.EDX);
    R.EAX = splash_sample();
    call(0x419e1b, mxls_42b472);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Splash at a place: EAX = world x (1/512 px), EDX = volume.  Pan from x,
// the current unit's bank.  Registers as above.
void mxls_419e61() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = R.EDX;  // the volume
    call(0x419e61, mxls_4083b9);
    R.EDX = R.EAX;
    push32(R.EDX);
    R.EAX = splash_sample();
    R.ECX = rd32(current_unit);
    call(0x419e61, mxls_42b472);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Camera follow: EAX = x, EDX = y of the object in pixels, EBX and ECX its
// horizontal and vertical speed (only sign and size count); EBX = 491520
// with ECX = 0 asks for a jump to the point.  Mouse scrolling faster than
// the object holds the follow off for 1500 calls.  Every call keeps the
// world busy for 50 more ticks.  Keeps ESI, EDI, EBP.
void mxls_41ae82() {
    const u32 x = R.EAX, y = R.EDX;
    const i32 hx = (i32)R.EBX, vy = (i32)R.ECX;
    i32 mx = magnitude(8u * (rd32(mouse_ref_x) - rd32(mouse_x)));
    i32 my = magnitude(8u * (rd32(mouse_ref_y) - rd32(mouse_y)));
    if (mx > magnitude(R.EBX) || my > magnitude(R.ECX)) wr32(follow_hold_ticks, kHoldTicks);
    if (rd32(follow_hold_ticks) != 0) {
        wr32(follow_hold_ticks, rd32(follow_hold_ticks) - 1);
        wr32(follow_mode, 0);
    } else if (hx == kJumpRequest && vy == 0) {
        wr32(scroll_target_x, 4 * x - 640);
        wr32(scroll_target_y, 4 * y - 448);
        wr32(follow_mode, 1);
    } else {
        if (hx != 0 || vy != 0) {
            const i32 tx = (i32)rd32(scroll_target_x) / 4, ty = (i32)rd32(scroll_target_y) / 4;
            if (hx > 0) {
                if ((i32)(x - 192) > tx) wr32(scroll_target_x, 4 * x - 768);
            } else if ((i32)(x - 128) < tx) {
                wr32(scroll_target_x, 4 * x - 512);
            }
            if (vy > 0) {
                if ((i32)(y - 72) > ty) wr32(scroll_target_y, 4 * y - 288);
            } else if ((i32)(y - 96) < ty) {
                wr32(scroll_target_y, 4 * y - 256);
            }
            if ((i32)rd32(scroll_target_x) < 0) wr32(scroll_target_x, 0);
            if ((i32)rd32(scroll_target_x) > 3840) wr32(scroll_target_x, 3840);
            if ((i32)rd32(scroll_target_y) < 0) wr32(scroll_target_y, 0);
            if ((i32)rd32(scroll_target_y) > 1600) wr32(scroll_target_y, 1600);
        }
        wr32(follow_mode, 1);
    }
    wr32(settle_ticks, 50);
    RET();
}

// Turn-time cut: five seconds off the turn, leaving at least one tick.
// Keeps every register.
void mxls_41b4d2() {
    i32 t = (i32)(rd32(turn_time_left) - 250);
    wr32(turn_time_left, t >= 2 ? (u32)t : 1u);
    RET();
}
