// Small fixed pieces of work of the frame and the logic tick: the sprite
// collection in overlap order, the blinking replay marker, the end-of-tick
// HUD work and the smoothing of the power and wind bars; and two that only
// the address table reaches: the picture show and a delay loop.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 REPLAY_MARKER_PICTURE = SpriteSheet + 46 * 320 + 240;  // 16 x 18
constexpr u32 REPLAY_MARKER_SPOT = BackBuffer + 12 * 320 + 8;
constexpr u32 TEAM_BAR_ROW = 288;
constexpr u32 FADE_LENGTH = 256;
constexpr u32 SHOW_RETRACES = 150;  // about two seconds at 70 Hz
constexpr u32 MODE_X_PAGES[4] = {0xA0000, 0xA4000, 0xA8000, 0xAC000};

}  // namespace

// Sprite collection: empties the draw list and has every kind of visible
// object queue its sprites.  Keeps EDX.
void mxls_40524c() {
    push32(R.EDX);
    R.EDX = 0;
    wr32(draw_count, R.EDX);
    // In queuing order; the draw list is drawn last entry first, so the
    // first of them ends on top.
    call(0x40524C, mxls_4010f9);  // marker above the current unit
    call(0x40524C, mxls_4203cb);  // explosion animations
    call(0x40524C, mxls_41f8e5);  // debris particles
    call(0x40524C, mxls_41b6be);  // target marker
    call(0x40524C, mxls_421958);  // bitmap being placed
    call(0x40524C, mxls_41ba01);  // marker object
    call(0x40524C, mxls_41b76b);  // aiming crosshair
    call(0x40524C, mxls_41b991);  // small point marker
    call(0x40524C, mxls_424879);  // walking fused object
    call(0x40524C, mxls_4102d9);  // unit labels
    call(0x40524C, mxls_422537);  // landscape objects
    call(0x40524C, mxls_41e620);  // launched projectiles
    call(0x40524C, mxls_420914);  // bombs
    call(0x40524C, mxls_420da9);  // small projectiles
    call(0x40524C, mxls_41d03b);  // bouncing projectile
    call(0x40524C, mxls_421253);  // falling objects
    R.EDX = pop32();
    RET();
}

// Replay marker: while a replay runs (and the menu is closed) the phase
// cycles 1-8 and the sign is drawn at phases 3-7.  Keeps EBX, ECX, EDX.
void mxls_403f55() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(replay_marker) != 0 && rd32(menu_active) == 0) {
        R.EAX = rd32(replay_marker) & 7;
        wr32(replay_marker, R.EAX + 1);
        if (R.EAX >= 3) {
            R.EAX = REPLAY_MARKER_PICTURE;
            R.EDX = REPLAY_MARKER_SPOT;
            R.EBX = 16;
            R.ECX = 18;
            call(0x403F55, mxls_437572);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// End-of-tick HUD work, last in every tick: the visible rectangle, the
// weapon panel, the team energy bars (not during the round intro) and a
// due wind change.  Keeps EDX.
void mxls_4052a7() {
    push32(R.EDX);
    call(0x4052A7, mxls_407cb7);
    call(0x4052A7, mxls_404de0);
    if (rd32(round_intro_ticks) == 0) {
        R.EAX = TeamBarStrip;
        R.EDX = TEAM_BAR_ROW;
        call(0x4052A7, mxls_4023b8);
    }
    call(0x4052A7, mxls_4024be);
    R.EDX = pop32();
    RET();
}

// Bar smoothing: the shown strength follows the shot strength by 2 a tick,
// the shown wind the wind by 1, neither passing its value.  Returns EAX =
// the wind; keeps ECX, EDX, ESI, EDI.
void mxls_403b27() {
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.EAX = rd32(shot_strength);
    R.EDX = rd32(shown_strength);
    if (R.EAX != R.EDX) {
        if ((i32)R.EAX > (i32)R.EDX) {
            R.EDX += 2;
            if ((i32)R.EDX > (i32)R.EAX) R.EDX = R.EAX;
        } else {
            R.EDX -= 2;
            if ((i32)R.EDX < (i32)R.EAX) R.EDX = R.EAX;
        }
        wr32(shown_strength, R.EDX);
    }
    R.EAX = rd32(wind);
    R.EDX = rd32(shown_wind);
    if (R.EAX != R.EDX) {
        if ((i32)R.EAX > (i32)R.EDX)
            R.EDX++;
        else
            R.EDX--;
        wr32(shown_wind, R.EDX);
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// Picture show: EAX = fade-out flag, EDX = a picture of 320-byte rows.  The
// picture goes to the screen (all four Mode X pages, or the mode 13h
// screen), the palette fades up and, with the flag set, after about two
// seconds down again.  Keeps EBX, ECX.
void mxls_405477() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EAX);  // fade-out flag, [ESP]
    R.EBX = R.EDX;  // picture
    if (rd32(display_mode) != 0) {
        for (u32 page : MODE_X_PAGES) {
            R.EAX = R.EBX;
            R.EDX = page;
            call(0x405477, mxls_4371a7);
        }
    } else {
        R.EAX = R.EBX;
        R.EDX = 0xA0000;
        call(0x405477, mxls_408053);
    }
    wr32(fade_colour_count, FADE_LENGTH);
    R.EAX = 255;
    R.EBX = FADE_LENGTH;
    call(0x405477, mxls_410718);
    if (esp32(0) != 0) {
        for (R.ECX = 0; R.ECX < SHOW_RETRACES; R.ECX++) {
            poll_tick();
            call(0x405477, mxls_410435);
        }
        wr32(fade_colour_count, FADE_LENGTH);
        R.EAX = 0;
        R.ECX = FADE_LENGTH;
        R.EBX = FADE_LENGTH;
        call(0x405477, mxls_410718);
    }
    R.ESP += 4;
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Delay loop: counts EAX = n up from 0; returns EAX = n (0 when n is not
// positive).  Keeps EDX.
void mxls_403d25() {
    push32(R.EDX);
    R.EDX = R.EAX;
    for (R.EAX = 0; (i32)R.EAX < (i32)R.EDX; R.EAX++) poll_tick();
    R.EDX = pop32();
    RET();
}
