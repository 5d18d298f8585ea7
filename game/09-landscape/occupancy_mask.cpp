// The unit occupancy mask: at half the landscape's resolution, one 16-bit
// word per 2 x 2 pixel cell, bit i set where unit i covers one of the four
// pixels, so that collision tests can treat units as obstacles beside the
// solid pixels of the map.  A unit's bits follow the shape of its current
// 16 x 16 animation frame.  A record per unit keeps what it last wrote, so
// that an unchanged unit costs a few comparisons and a changed one is erased
// by its box without reading the shape again.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kCells = 480 * 200;
constexpr u32 kRowBytes = 960;  // 480 words
constexpr u32 kRectSize = 16;   // active, frame, x, y

u32 rect(u32 u) { return UnitMaskRect + kRectSize * u; }
using units::unit;
u32 cell(i32 cx, i32 cy) { return UnitOccupancyMask + (u32)cy * kRowBytes + (u32)cx * 2; }

// The byte of frame row r, column c: a frame of the mirrored sheet is the
// same cell of the plain sheet read from right to left.
u8 shape_byte(u32 frame, i32 r, i32 c) {
    if (frame >= MirroredSpriteSheet && frame < MirroredSpriteSheet + 320 * 784)
        return rd8(SpriteSheet + (frame - MirroredSpriteSheet) + 320 * (u32)r + (u32)(15 - c));
    return rd8(frame + 320 * (u32)r + (u32)c);
}

i32 max_i(i32 a, i32 b) { return a > b ? a : b; }
i32 min_i(i32 a, i32 b) { return a < b ? a : b; }

}  // namespace

// Clear: every mask word 0 and every unit's record inactive (the other
// fields keep stale values).  Leaves EAX = 256.
void mxls_419eb7() {
    guest_fill(UnitOccupancyMask, 0, kCells * 2);
    for (u32 u = 0; u < 16; u++) wr32(rect(u), 0);
    R.EAX = 256;
    RET();
}

// Write: EAX = unit, EDX = frame address, EBX = box left x, ECX = box top y
// (pixels, signed).  Records {1, frame, x, y} unclipped and sets the unit's
// bit under every covered pixel of the box that lies on the landscape.
// Changes EAX, EBX, ECX, EDX.
void mxls_419ee3() {
    const u32 u = R.EAX & 15;
    const u32 frame = R.EDX;
    const i32 x = (i32)R.EBX;
    const i32 y = (i32)R.ECX;
    wr32(rect(u) + 0, 1);
    wr32(rect(u) + 4, frame);
    wr32(rect(u) + 8, (u32)x);
    wr32(rect(u) + 12, (u32)y);
    const u16 bit = (u16)(1u << u);
    const i32 top = max_i(y, 0), bottom = min_i(y + 15, 399);
    const i32 left = max_i(x, 0), right = min_i(x + 15, 959);
    for (i32 py = top; py <= bottom; py++) {
        poll_tick();
        for (i32 px = left; px <= right; px++) {
            poll_tick();
            if (shape_byte(frame, py - y, px - x) == kEmpty) continue;
            const u32 w = cell(px >> 1, py >> 1);
            wr16(w, rd16(w) | bit);
        }
    }
    R.EAX = bit;
    R.EBX = (u32)bottom;
    R.ECX = (u32)right;
    R.EDX = frame;
    RET();
}

// Erase: EAX = unit.  When its record is active, marks it inactive and
// clears the unit's bit in every cell that the clipped box touches, whatever
// the shape was.  Changes EAX.
void mxls_41a0c2() {
    const u32 u = R.EAX & 15;
    if (rd32(rect(u)) != 0) {
        wr32(rect(u), 0);
        const i32 x = (i32)rd32(rect(u) + 8);
        const i32 y = (i32)rd32(rect(u) + 12);
        const u16 keep = (u16)~(1u << u);
        const i32 top = max_i(y, 0) >> 1, bottom = min_i(y + 15, 399) >> 1;
        const i32 left = max_i(x, 0) >> 1, right = min_i(x + 15, 959) >> 1;
        for (i32 cy = top; cy <= bottom; cy++) {
            poll_tick();
            for (i32 cx = left; cx <= right; cx++) {
                poll_tick();
                wr16(cell(cx, cy), rd16(cell(cx, cy)) & keep);
            }
        }
    }
    R.EAX = u;
    RET();
}

// Update one unit: EAX = unit.  Brings its bits in line with its unit
// record: none while out of play, hidden (the current unit while it is held)
// or with a box that cannot touch the landscape; otherwise the shape of its
// frame at its drawn position.  Nothing changes while the wanted state equals
// the record; otherwise the old bits go and the new ones are written unless
// the unit is in free motion.  Then every unit that has left play loses its
// bits.  Changes EAX only.
void mxls_41a1eb() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 u = R.EAX & 15;
    const u32 rec = unit(u);

    bool wanted = false;
    i32 x = 0, y = 0;
    u32 frame = 0;
    if (rd32(rec + 0x18) != 0) {
        const i32 dx = (i32)rd32(rec + 0x9C);
        const i32 offset = (i32)rd32(rec + 0x30) > 0 ? 3 - dx : dx + 13;
        x = (i32)rd32(rec + 0x20) / 512 - offset;
        y = (i32)rd32(rec + 0x24) / 512 + (i32)rd32(rec + 0xA0) - 12;
        const bool hidden = rd32(current_unit) == u && rd32(hold_ticks) != 0;
        if (!hidden && x >= -15 && x <= 959 && y >= -15 && y <= 399) {
            wanted = true;
            frame = rd32(rec + 0xA4);
        }
    }

    const bool active = rd32(rect(u)) != 0;
    const bool same = wanted ? active && rd32(rect(u) + 4) == frame && (i32)rd32(rect(u) + 8) == x &&
                                   (i32)rd32(rect(u) + 12) == y
                             : !active;
    if (!same) {
        R.EAX = u;
        call(0x41A1EB, mxls_41a0c2);
        if (wanted && rd32(rec + 0x38) == 0) {
            R.EAX = u;
            R.EDX = frame;
            R.EBX = (u32)x;
            R.ECX = (u32)y;
            call(0x41A1EB, mxls_419ee3);
        }
    }

    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        if (rd32(rect(i)) != 0 && rd32(unit(i) + 0x18) == 0) {
            R.EAX = i;
            call(0x41A1EB, mxls_41a0c2);
        }
    }

    R.EAX = u;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Rebuild: every unit updated, 0 to 15 (after a world-state restore the
// records still describe what the mask holds).  Changes EAX.
void mxls_41a334() {
    for (u32 u = 0; u < 16; u++) {
        poll_tick();
        R.EAX = u;
        call(0x41A334, mxls_41a1eb);
    }
    RET();
}
