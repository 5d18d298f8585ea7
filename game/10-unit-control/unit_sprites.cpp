// The units' part of the frame's sprite draw list: for every unit in play
// its labels (a rising damage number, its name and its energy) and then its
// 16 x 16 animation frame, in world pixels.  The list is drawn last entry
// first, so the labels come out on top of the frame.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMirrorOffset = MirroredSpriteSheet - SpriteSheet;
constexpr u32 kEnergyLabel = UnitLabelBitmaps + 6 * 320;      // row 6 of a slot
constexpr u32 kPopupLabel = UnitLabelBitmaps + 6 * 320 + 20;  // row 6, x 20

using units::unit;
using units::field;

// One entry of the draw list: image, top-left corner, width and height.
void queue(u32 caller, u32 image, i32 x, i32 y, i32 width, i32 height) {
    push32((u32)height);
    R.EAX = image;
    R.EDX = (u32)x;
    R.EBX = (u32)y;
    R.ECX = (u32)width;
    call(caller, mxls_408076);
}

// A number right-aligned in 3 digits of 5 px: a shorter one is shifted
// left by half the blank width.
i32 number_x(i32 px, i32 digits) { return px - ((3 - digits) * 5) / 2 - 7; }

}  // namespace

// One unit's labels: EAX = unit.  The popup starts on the energy row and
// rises a pixel per 512 of its timer for 40 px; the name sits 20 px above
// the feet, the energy 14.  Keeps every register but EAX.
void mxls_4100d1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 u = R.EAX;
    const i32 px = field(u, UnitRecord_pos_x) / 512, py = field(u, UnitRecord_pos_y) / 512;
    const u32 slot = (u / 3) * 3840 + (u % 3) * 100;
    const i32 timer = field(u, UnitRecord_label_lift);
    if (timer != 0) {
        const i32 t = timer / 512;
        const i32 lift = t >= 35 ? 75 - t : 40;
        queue(0x4100D1, kPopupLabel + slot, number_x(px, field(u, UnitRecord_aux_5c)), py - lift - 14, 15, 6);
    }
    // A negative name length is queued as an empty label.
    const i32 name_len = field(u, UnitRecord_name_length);
    const i32 w = name_len > 0 ? 5 * name_len : 0;
    queue(0x4100D1, UnitLabelBitmaps + slot, px - w / 2, py - 20, w, 6);
    queue(0x4100D1, kEnergyLabel + slot, number_x(px, field(u, UnitRecord_aux_58)), py - 14, 15, 6);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// All units, no arguments: labels at zoom 1.0 unless hidden, then the
// frame (the mirrored cell when facing left), except the current unit's
// while it is held.  Keeps every register but EAX.
void mxls_4102d9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        if (field(i, UnitRecord_pos_x) == 0) continue;
        if (field(i, UnitRecord_dead) == 0 && rd32(view_scale) == 0x10000) {
            R.EAX = i;
            call(0x4102D9, mxls_4100d1);
        }
        const i32 dx = field(i, UnitRecord_sprite_dx);
        const bool right = field(i, UnitRecord_facing) > 0;
        const u32 image = rd32(unit(i) + UnitRecord_sprite_frame) + (right ? 0 : kMirrorOffset);
        const i32 off = right ? 3 - dx : dx + 13;
        const i32 x = field(i, UnitRecord_draw_x) / 512 - off;
        const i32 y = field(i, UnitRecord_draw_y) / 512 + field(i, UnitRecord_sprite_dy) - 12;
        if (i == rd32(current_unit) && rd32(hold_ticks) != 0) continue;
        queue(0x4102D9, image, x, y, 16, 16);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
