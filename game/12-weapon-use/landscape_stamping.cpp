// Landscape stamping by a unit's body: the slot that the downward cutting
// tool cuts in front of the unit, and the hole a rising unit cuts above
// itself on every third call.  The shapes are cells of the sprite sheet
// (the mirrored sheet for a unit facing left); every map pixel under a
// shape pixel becomes empty.  Also a single-pixel plot into the playfield.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;

constexpr u32 CELL_ROW = 5120;  // 16 rows of the 320-byte sheet
constexpr u32 SLOT_CELL = 43 * CELL_ROW + 240;  // frame 875
constexpr u32 HOLE_CELL = 43 * CELL_ROW + 304;  // frame 879

// Cuts the shape at EAX (rows of 320 bytes) out of the map at (x, y).
void cut(u32 caller, u32 shape, i32 x, i32 y, u32 width, u32 height) {
    push32(960);
    push32(320);
    push32(height);
    push32(width);
    R.EAX = shape;
    R.EDX = LandscapeMap;
    R.EBX = (u32)x;
    R.ECX = (u32)y;
    call(caller, mxls_41f526);
}

}  // namespace

// Front slot: EAX = unit.  Cuts the 16 x 8 slot shape at the unit's drawn
// position, reaching 13 px ahead of it.  Keeps every register but EAX.
void mxls_40e41c() {
    push_kept();
    const u32 u = R.EAX;
    const i32 x = field(u, UnitRecord_draw_x) / 512;
    const i32 y = field(u, UnitRecord_draw_y) / 512;
    if (field(u, UnitRecord_facing) == 1)
        cut(0x40E41C, SpriteSheet + SLOT_CELL, x - 2, y - 5, 16, 8);
    else
        cut(0x40E41C, MirroredSpriteSheet + SLOT_CELL, x - 14, y - 5, 16, 8);
    pop_kept();
    RET();
}

// Dig-up hole: EAX = unit.  Cuts the 16 x 14 hole shape above the unit when
// it rises and the stamping phase is 0; every call moves the phase on, so a
// rising unit cuts on every third call.  Keeps every register but EAX.
void mxls_40e6d6() {
    push_kept();
    const u32 u = R.EAX;
    const i32 x = field(u, UnitRecord_draw_x) / 512;
    const i32 y = field(u, UnitRecord_draw_y) / 512;
    const bool right = field(u, UnitRecord_facing) == 1;
    if (rd32(stamp_phase) == 0 && field(u, UnitRecord_vel_y) < 0)
        cut(0x40E6D6, (right ? SpriteSheet : MirroredSpriteSheet) + HOLE_CELL, right ? x - 4 : x - 12, y - 15, 16, 14);
    wr32(stamp_phase, (rd32(stamp_phase) + 1) % 3);
    pop_kept();
    RET();
}

// Pixel plot: EAX = world x, EDX = world y.  Puts colour 1 into the
// playfield when the point lies inside it, column 0 and row 0 left out.
// Keeps every register but EAX and EDX.
void mxls_40eae5() {
    const i32 sx = (i32)R.EAX - (i32)rd32(view_x) / 4;
    const i32 sy = (i32)R.EDX - (i32)rd32(view_y) / 4;
    if (sx >= 1 && sx <= 319 && sy >= 1 && sy <= 167) wr8(BackBuffer + (u32)(sy * 320 + sx), 1);
    R.EAX = (u32)sx;
    R.EDX = (u32)sy;
    RET();
}
