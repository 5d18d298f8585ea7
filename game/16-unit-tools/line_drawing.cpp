// Drawing of the swinging and the dropping line: a one-pixel line of
// alternating colours 9 and 10 from the anchor to the unit's end, straight
// into the playfield of the back buffer.  The slope comes from the world
// positions, the number of steps from the zoomed screen points; the anchor's
// pixel is drawn first and the end's pixel never.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u8 FIRST_COLOUR = 9;
constexpr u32 LAST_COLUMN = 319;
constexpr u32 LAST_ROW = 167;
constexpr i32 DROP_LINE_DRAWN = 2;
constexpr u32 LOCALS = 16;

i32 get(u32 address) { return (i32)rd32(address); }
i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }

// A world pixel relative to a view edge, zoomed: (p << 16) / view_scale.
i32 screen(i32 pixel, i32 edge) { return idiv_quot((i32)((u32)(pixel - edge) << 16), get(view_scale)); }

}  // namespace

// Draws the line of whichever tool is in use.  Keeps every register but EAX.
void mxls_423793() {
    enter(LOCALS);
    const i32 phase = get(drop_line_armed);
    if ((get(swing_line_state) == 0 && phase < DROP_LINE_DRAWN) || get(line_end_x) == 0) {
        leave();
        RET();
    }
    const i32 shift = phase >= DROP_LINE_DRAWN ? get(drop_anchor_shift) : 0;
    const i32 ax = screen(get(anchor_x) / 512 - shift, get(view_left));
    const i32 ay = screen(get(anchor_y) / 512, get(view_top));
    const i32 ex = screen(get(line_end_x) / 512, get(view_left));
    const i32 ey = screen(get(line_end_y) / 512, get(view_top));
    const i32 dx = (i32)(rd32(line_end_x) - rd32(anchor_x) + (u32)shift * 512);
    const i32 dy = (i32)(rd32(line_end_y) - rd32(anchor_y));
    if (abs32(dy) < abs32(dx)) {
        // Along x: one column a step, the row in 1/512 pixel.
        const i32 step = ax < ex ? 1 : -1;
        const i32 m = idiv_quot((i32)((u32)dy * 512), abs32(dx));
        u32 y = (u32)ay * 512 + 256;
        for (i32 x = ax; x != ex; x += step, y += (u32)m) {
            poll_tick();
            if ((u32)x <= LAST_COLUMN && y <= (LAST_ROW + 1) * 512 - 1)
                wr8(BackBuffer + (y / 512) * 320 + (u32)x, (u8)(FIRST_COLOUR + ((u32)x & 1)));
        }
    } else {
        // Along y: one row a step, the column in 1/512 pixel.
        const i32 step = ay < ey ? 1 : -1;
        const i32 m = idiv_quot((i32)((u32)dx * 512), dy == 0 ? 1 : abs32(dy));
        u32 x = (u32)ax * 512 + 256;
        for (i32 y = ay; y != ey; y += step, x += (u32)m) {
            poll_tick();
            if ((u32)y <= LAST_ROW && x <= (LAST_COLUMN + 1) * 512 - 1)
                wr8(BackBuffer + (u32)y * 320 + x / 512, (u8)(FIRST_COLOUR + ((u32)y & 1)));
        }
    }
    leave();
    RET();
}
