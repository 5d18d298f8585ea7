// The keys the game answers during play outside the current unit's
// control: P pauses and resumes (with its message line, the music faded out
// and the CD paused, and a blinking sign), M zooms the view between normal
// and double size, and after a short message the current weapon's line
// comes back into the message bar.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SC_P = 0x19;
constexpr u32 SC_M = 0x32;
constexpr u32 SC_ALT = 0x38;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 UNIT_NAME_SIZE = 16;
constexpr u32 PAUSE_LINE_UNIT = pause_line + 7;    // 16 characters
constexpr u32 PAUSE_LINE_NAME = pause_line + 29;   // 10 characters
constexpr u32 PAUSE_KEY_GUARD = 12;
constexpr u32 MESSAGE_HOLD = 50;
constexpr u32 WEAPON_LINE_DELAY = 50;

constexpr u32 SCALE_NORMAL = 0x10000;
constexpr u32 SCALE_DOUBLE = 0x20000;
constexpr u32 ZOOM_STEP = 0x600;
constexpr u32 ZOOM_IN = 1;
constexpr u32 ZOOM_OUT = 2;

// The pause sign: two 48 x 8 pictures of the sprite sheet, 32 frames each.
constexpr u32 PAUSE_SIGN_ON = SpriteSheet + 48 * 320 + 272;
constexpr u32 PAUSE_SIGN_OFF = SpriteSheet + 56 * 320 + 272;

// The music volume the setting asks for, 0-255.
u32 music_target() { return (u32)((i32)(rd32(music_volume) * 255) / 10); }

}  // namespace

// In-game keys, first in every tick.  Keeps EBX, ECX, EDX, ESI, EDI.
void mxls_403daa() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);

    call(0x403DAA, mxls_42d102);
    call(0x403DAA, mxls_403d33);
    call(0x403DAA, mxls_42d13e);

    if (rd32(weapon_line_ticks) != 0) {
        wr32(weapon_line_ticks, rd32(weapon_line_ticks) - 1);
        if (rd32(weapon_line_ticks) == 0) {
            R.ESI = 0xFFFFFFFFu;
            R.EAX = rd32(weapon_name_ptr);
            call(0x403DAA, mxls_40a326);  // keeps ESI
            wr32(weapon_panel_column, R.ESI);
            if (rd32(demo_mode) == 0) wr32(message_ticks, R.ESI);  // up without limit
        }
    }

    if (rd32(game_running) != 0 && rd32(entry_active) == 0 && rd32(menu_active) == 0 && rd32(demo_mode) == 0) {
        if (rd32(pause_key_guard) != 0) wr32(pause_key_guard, rd32(pause_key_guard) - 1);
        if (rd32(paused) != 0) wr32(message_ticks, MESSAGE_HOLD);
        if (rd8(KeySnapshot + SC_P) != 0 && rd32(pause_key_guard) == 0) {
            wr8(paused, rd8(paused) ^ 1);
            wr32(pause_key_guard, PAUSE_KEY_GUARD);
            if (rd32(paused) != 0) {
                R.ESI = 0;
                wr32(weapon_line_ticks, R.ESI);
                call(0x403DAA, mxls_400fe9);  // the marker above the unit starts again
                guest_fill(PAUSE_LINE_UNIT, ' ', UNIT_NAME_SIZE);
                R.EBX = rd32(current_unit);
                R.ECX = rd32(UnitRecord + UNIT_SIZE * R.EBX + UnitRecord_name_length);
                R.EDX = UnitNameTable + UNIT_NAME_SIZE * R.EBX;
                for (R.EDI = 0; (i32)R.EDI < (i32)R.ECX; R.EDI++) {
                    poll_tick();
                    wr8(PAUSE_LINE_UNIT + R.EDI, rd8(R.EDX + R.EDI));
                }
                for (R.EDI = 0; R.EDI < 10; R.EDI++) {
                    poll_tick();
                    wr8(PAUSE_LINE_NAME + R.EDI, rd8(LandscapeNameCopy + R.EDI));
                }
                R.EAX = pause_line;
                call(0x403DAA, mxls_40a326);
                call(0x403DAA, mxls_42d102);
                call(0x403DAA, mxls_42c459);  // CD volume
                R.EDX = 0;
                call(0x403DAA, mxls_400010);  // fade to silence
                call(0x403DAA, mxls_42c3ad);  // pause the CD
                call(0x403DAA, mxls_42d13e);
            } else {
                call(0x403DAA, mxls_42d102);
                call(0x403DAA, mxls_42c3d9);  // the CD plays on
                call(0x403DAA, mxls_403d7b);
                call(0x403DAA, mxls_42d13e);
                wr32(UnitRecord + UNIT_SIZE * rd32(current_unit) + UnitRecord_marker_rise, 1);
                R.EAX = resume_line;
                call(0x403DAA, mxls_40a326);
                wr32(weapon_line_ticks, WEAPON_LINE_DELAY);
            }
        }
    }

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// One step of the slow music fade-in: N steps set the CD volume to the
// setting minus N - 1, ..., minus 1; the last step sets nothing.  Keeps
// EBX, ECX, EDX.
void mxls_403d33() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(music_fade_in_steps) != 0) {
        wr32(music_fade_in_steps, rd32(music_fade_in_steps) - 1);
        R.ECX = rd32(music_fade_in_steps);
        if (R.ECX != 0) {
            R.EAX = music_target() - R.ECX;
            if ((i32)R.EAX > 0) call(0x403D33, mxls_42c425);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Music back to the setting: ends a slow fade-in and fades the CD volume up
// from 0.  Keeps EBX, EDX.
void mxls_403d7b() {
    push32(R.EBX);
    push32(R.EDX);
    wr32(music_fade_in_steps, 0);
    R.EAX = rd32(music_volume) * 255;
    R.EBX = 10;
    cdq();
    idiv32(R.EBX);
    R.EDX = R.EAX;
    R.EAX = 0;
    call(0x403D7B, mxls_400010);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Zoom key: M starts a zoom between 10000h and 20000h, which then runs in
// steps of 600h a tick (43 ticks) and ends exactly at the other scale; Alt
// (or Tab) holds everything still.  Keeps every register but EAX.
void mxls_403b8e() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd8(KeySnapshot + SC_ALT) == 0) {
        if (rd32(menu_active) == 0 && rd32(round_intro_ticks) == 0 && rd32(paused) == 0 &&
            rd8(KeySnapshot + SC_M) != 0) {
            if (rd32(view_scale) == SCALE_DOUBLE && rd32(zoom_state) == 0)
                wr32(zoom_state, ZOOM_OUT);
            else if (rd32(view_scale) == SCALE_NORMAL && rd32(zoom_state) == 0)
                wr32(zoom_state, ZOOM_IN);
        }
        if (rd32(zoom_state) != 0) {
            if (rd32(zoom_state) == ZOOM_IN) {
                wr32(view_scale, rd32(view_scale) + ZOOM_STEP);
                if ((i32)rd32(view_scale) >= (i32)SCALE_DOUBLE) {
                    wr32(view_scale, SCALE_DOUBLE);
                    wr32(zoom_state, 0);
                }
            } else {
                wr32(view_scale, rd32(view_scale) - ZOOM_STEP);
                if ((i32)rd32(view_scale) <= (i32)SCALE_NORMAL) {
                    wr32(view_scale, SCALE_NORMAL);
                    wr32(zoom_state, 0);
                }
            }
            if (rd8(KeySnapshot + SC_M) == 0) call(0x403B8E, mxls_40862a);  // camera to the current unit
            wr32(marker_hidden, 0);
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

// Pause sign, once a frame while paused: its phase counts 0-63 and the sign
// alternates between its two pictures every 32 frames; not drawn while the
// menu is open or the round time is negative.  Keeps EBX, ECX, EDX.
void mxls_403c99() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(pause_sign_phase, (rd32(pause_sign_phase) + 1) & 0x3F);
    if ((i32)rd32(round_ticks_left) >= 0 && rd32(menu_active) == 0) {
        push32(320);  // destination row stride
        push32(320);  // source row stride
        push32(8);    // height
        push32(48);   // width
        R.EAX = rd32(pause_sign_phase) < 32 ? PAUSE_SIGN_ON : PAUSE_SIGN_OFF;
        R.EDX = BackBuffer;
        R.EBX = 136;
        R.ECX = 100;
        call(0x403C99, mxls_408117);  // removes its four arguments
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
