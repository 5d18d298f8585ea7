// The wind bar and the power bar of the status panel.  The wind bar is two
// halves of 58 x 6 pixels at row 176 (x 165-222 and x 255-312): a wind one
// way fills the right half from its left end, the other way the left half
// from its right end.  The power bar is 149 x 6 pixels at row 187, x 165,
// filled from its left end by the shot strength.  Every pixel is copied from
// the panel bar picture (empty bars in its rows 0-5, filled in rows 6-11).
// A bar is written only while its real value differs from the value it drew
// last; the logic tick moves the shown values towards the real ones.
#include "game/mxls.h"

namespace {

constexpr i32 HALF_WIDTH = 58, POWER_WIDTH = 149, BAR_ROWS = 6;
constexpr u32 FILLED = 1920;  // six picture rows lower
constexpr u32 LEFT_EMPTY = 0, RIGHT_EMPTY = 58, LEFT_FILLED = FILLED, RIGHT_FILLED = FILLED + 58;
constexpr u32 WIND_LEFT_AT = 56485, WIND_RIGHT_AT = 56575;  // rows 176, x 165 and x 255
constexpr u32 POWER_AT = 60005;                               // row 187, x 165
constexpr i32 FORCE_REDRAW = -400;
constexpr i32 STRENGTH_EMPTY = 16, STRENGTH_FROZEN = 17;

// One wind-bar half through mxls_40250a: the art origin is the first stack
// argument, the destination the second.
void draw_half(u32 ret, u32 art, u32 dest, i32 split, u32 before, u32 after) {
    push32(dest);
    push32(art);
    R.EAX = rd32(mxls::wind_bar_from);
    R.EDX = (u32)split;
    R.EBX = before;
    R.ECX = after;
    call(ret, mxls_40250a);
}

}  // namespace

// Draws a new wind when one is due: a random value within the level's
// limit, 0 while the menu is open.  Forces the next wind-bar redraw even
// when the value is unchanged.  Keeps every register but EAX.
void mxls_4024be() {
    if (rd32(mxls::wind_change_due) == 0) RET();
    if (rd32(mxls::menu_active) != 0) {
        R.EAX = 0;
    } else {
        push32(R.EDX);
        R.EAX = (u32)-(i32)rd32(mxls::wind_limit);
        R.EDX = rd32(mxls::wind_limit);
        call(0x4024be, mxls_425992);
        R.EDX = pop32();
    }
    wr32(mxls::wind, R.EAX);
    wr32(mxls::wind_bar_drawn, (u32)FORCE_REDRAW);
    wr32(mxls::wind_change_due, 0);
    RET();
}

// Copies one half of the wind bar, six rows: EAX first column, EDX split,
// EBX picture offset of the columns before the split, ECX of the columns
// from the split on; stack: the art origin, then the destination.  The run
// after the split starts at the split whatever the first column is.
// Removes its two arguments; keeps ESI, EDI and EBP.
void mxls_40250a() {
    const u32 art = stack_arg(0), dest = stack_arg(1);
    const i32 from = (i32)R.EAX, split = (i32)R.EDX;
    for (u32 row = 0; row < BAR_ROWS; row++) {
        const u32 src = art + 320 * row, dst = dest + 320 * row;
        for (i32 x = from; x < split; x++) wr8(dst + (u32)x, rd8(src + R.EBX + (u32)x));
        for (i32 x = split; x < HALF_WIDTH; x++) wr8(dst + (u32)x, rd8(src + R.ECX + (u32)x));
    }
    RETN(8);
}

// The wind bar: EAX the wind art (the bar picture, column 160), EDX the
// screen origin.  Redraws both halves from the shown wind while the wind
// differs from the value last drawn.  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_4025a1() {
    if (rd32(mxls::wind) == rd32(mxls::wind_bar_drawn)) RET();
    push32(R.EBX);
    push32(R.ECX);
    const u32 art = R.EAX, screen = R.EDX;
    const i32 shown = (i32)rd32(mxls::shown_wind);
    wr32(mxls::wind_bar_drawn, (u32)shown);
    const i32 limit = (i32)rd32(mxls::wind_limit);
    const i32 q = limit == 0 ? 0 : idiv_quot((i64)shown * HALF_WIDTH, limit);
    if (q > 0) {
        const i32 n = q > HALF_WIDTH ? HALF_WIDTH : q;
        draw_half(0x4025a1, art, screen + WIND_RIGHT_AT, n, RIGHT_FILLED, RIGHT_EMPTY);
        draw_half(0x4025a1, art, screen + WIND_LEFT_AT, HALF_WIDTH, LEFT_EMPTY, LEFT_FILLED);
    } else {
        const i32 n = -q > HALF_WIDTH ? HALF_WIDTH : -q;
        draw_half(0x4025a1, art, screen + WIND_LEFT_AT, HALF_WIDTH - n, LEFT_EMPTY, LEFT_FILLED);
        draw_half(0x4025a1, art, screen + WIND_RIGHT_AT, 0, RIGHT_FILLED, RIGHT_EMPTY);
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The power bar: EAX the bar picture, EDX the screen origin.  Redraws from
// the shown strength while the strength differs from the value last drawn;
// frozen while the strength is 17 or the turn takes no input.  Keeps EBX,
// ECX, ESI, EDI and EBP.
void mxls_401dc5() {
    const i32 strength = (i32)rd32(mxls::shot_strength);
    if (strength == STRENGTH_FROZEN || strength == (i32)rd32(mxls::power_bar_drawn) || rd32(mxls::turn_input) == 0)
        RET();
    const i32 shown = (i32)rd32(mxls::shown_strength);
    wr32(mxls::power_bar_drawn, (u32)shown);
    i32 n = (i32)((i64)(shown - STRENGTH_EMPTY) * 150 / 134);
    if (n > POWER_WIDTH) n = POWER_WIDTH;
    if (n < 0) n = 0;  // a strength below the bar's origin draws it empty
    const i32 from = (i32)rd32(mxls::power_bar_origin) - STRENGTH_EMPTY;
    const u32 art = R.EAX, dest = R.EDX + POWER_AT;
    for (u32 row = 0; row < BAR_ROWS; row++) {
        const u32 src = art + 320 * row, dst = dest + 320 * row;
        for (i32 x = from; x < n; x++) wr8(dst + (u32)x, rd8(src + FILLED + (u32)x));
        for (i32 x = n; x < POWER_WIDTH; x++) wr8(dst + (u32)x, rd8(src + (u32)x));
    }
    RET();
}
