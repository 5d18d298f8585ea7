// The camera: the screen shake, the camera step that eases the camera
// position toward its scroll target, and the view rectangle placed from the
// position, the shake and the view scale.  All three run in the logic tick
// and work on the world globals only.
//
// Units: the camera position and its target in quarter pixels, the shake in
// 1/512 pixel, the view scale in 16.16 (10000h = 1.0, larger shows more of
// the world), the rectangle's left and top edge in whole world pixels.
#include "game/mxls.h"

namespace {

i32 sine(u32 index) { return (i32)rd32(mxls::SineTable256 + 4 * (index & 255)); }

}  // namespace

// Screen shake: while an amplitude is set, swings the two offsets on a sine
// curve, the horizontal one at half the amplitude and 80 steps ahead; every
// full turn (8 calls) the amplitude decays by 160/256 and stops below 128.
// Keeps all registers but EAX.
void mxls_407f9d() {
    i32 amplitude = (i32)rd32(mxls::shake_amplitude);
    R.EAX = (u32)amplitude;
    if (amplitude == 0) RET();
    const u32 phase = (u32)((i32)rd32(mxls::shake_phase) + 32) & 255;
    wr32(mxls::shake_phase, (u32)((i32)phase));
    wr32(mxls::shake_y, (u32)((i32)((u32)amplitude * (u32)sine(phase)) / 65536));
    wr32(mxls::shake_x, (u32)((i32)((u32)(amplitude / 2) * (u32)sine(phase + 80)) / 65536));
    if (phase == 0) {
        amplitude = (i32)((u32)amplitude * 160) / 256;
        if (amplitude < 128) amplitude = 0;
        wr32(mxls::shake_amplitude, (u32)(amplitude));
    }
    R.EAX = (u32)amplitude;
    RET();
}

// Camera step: the mouse pushes the scroll target while nothing else steers
// the camera; arriving within 8 pixels frees the camera; the target is kept
// inside the world; the position covers 1/8, 1/4, 1/64 or 1/16 of the way
// for follow mode 0, 1, 2 or 3.  Keeps all registers but EAX.
void mxls_407e20() {
    i32 target_x = (i32)rd32(mxls::scroll_target_x);
    i32 target_y = (i32)rd32(mxls::scroll_target_y);
    if ((i32)rd32(mxls::follow_mode) == 0 && (i32)rd32(mxls::target_active) == 0 &&
        (i32)rd32(mxls::weapon_panel_open) == 0) {
        target_x += ((i32)rd32(mxls::mouse_x) - (i32)rd32(mxls::mouse_ref_x)) * 8;
        target_y += ((i32)rd32(mxls::mouse_y) - (i32)rd32(mxls::mouse_ref_y)) * 8;
    }
    i32 view_x = (i32)rd32(mxls::view_x);
    i32 view_y = (i32)rd32(mxls::view_y);
    const i32 dx = view_x - target_x, dy = view_y - target_y;
    if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < 32) wr32(mxls::follow_mode, (u32)(0));

    if (target_x >= 2560) target_x = 2560;
    if (target_x < 0) target_x = 0;
    if (target_y >= 928) target_y = 928;
    if (target_y < 0) target_y = 0;
    wr32(mxls::scroll_target_x, (u32)(target_x));
    wr32(mxls::scroll_target_y, (u32)(target_y));

    static constexpr int shifts[4] = {3, 2, 6, 4};
    const int shift = shifts[(i32)rd32(mxls::follow_mode) & 3];
    view_x += (target_x - view_x) >> shift;
    view_y += (target_y - view_y) >> shift;
    wr32(mxls::view_x, (u32)(view_x));
    wr32(mxls::view_y, (u32)(view_y));
    R.EAX = (u32)view_y;
    RET();
}

// View rectangle: the scale is kept in 1..20000h (written back only when it
// changed), the rectangle is centred on the camera position plus the shake
// and kept inside the world: its last column at most 958, its last row at
// most 398.  Keeps all registers but EAX.
void mxls_407cb7() {
    i32 s = (i32)rd32(mxls::view_scale);
    if (s < 1) {
        s = 1;
        wr32(mxls::view_scale, (u32)(s));
    } else if (s > 0x20000) {
        s = 0x20000;
        wr32(mxls::view_scale, (u32)(s));
    }
    const i32 cx = (i32)rd32(mxls::view_x) / 4 + (i32)rd32(mxls::shake_x) / 512 + 160;
    const i32 cy = (i32)rd32(mxls::view_y) / 4 + (i32)rd32(mxls::shake_y) / 512 + 84;
    const i32 width = (s * 320) >> 16, height = (s * 168) >> 16;
    i32 left = cx - ((s * 160) >> 16);
    i32 top = cy - ((s * 84) >> 16);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left + width > 959) left = 958 - width;
    if (top + height > 399) top = 398 - height;
    wr32(mxls::view_left, (u32)(left));
    wr32(mxls::view_top, (u32)(top));
    R.EAX = (u32)top;
    RET();
}
