// The computer player's handicaps and a safety check shared by its shot
// planning: the aim error, which shifts an aim point sideways by a random
// distance that grows with the skill number and drops it onto the surface
// of its new column; the fuse error, which gives the weaker skills a coarse,
// randomly shifted timer for the two timed weapons; and the own-team
// proximity query, which keeps a shot from landing next to the computer
// player's own side.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr i32 kLeftmost = 4, kLowestShift = 5, kRightmost = 956;
constexpr i32 kBottomRow = 399;
constexpr i32 kSkillShift = 32;  // pixels of sideways error per skill step
constexpr i32 kFuseOnce = 151;   // shorter fuses are lengthened, longer ones shortened


// A pixel of the aim error's column: landscape or a unit of the obstacle
// mask.  The callers keep the column inside the map and the row at 1..399.
inline bool solid(i32 x, i32 y) { return blocked_by((u32)x, (u32)y, rd16(obstacle_mask)); }

}  // namespace

// Own-team proximity: EAX = x, EDX = y (1/512 px), EBX = squared radius in
// square pixels.  EAX = 1 when a unit of the computer player's team, its
// own unit included, lies strictly inside the radius.  Keeps ECX, ESI, EDI
// and EBP; EBX and EDX come back changed.
void mxls_4260c6() {
    const u32 x = R.EAX, y = R.EDX;
    const i32 r2 = (i32)R.EBX;
    const i32 team = (i32)rd32(ai_unit) / 4;
    R.EAX = 0;
    for (u32 j = 0; j < 16; j++) {
        poll_tick();
        R.EBX = UnitRecord_size * j;
        const u32 rec = UnitRecord + R.EBX;
        if (rd32(rec + UnitRecord_pos_x) == 0 || (i32)(j / 4) != team) continue;
        const i32 dx = (i32)(x - rd32(rec + UnitRecord_pos_x)) / 512;
        const i32 dy = (i32)(y - rd32(rec + UnitRecord_pos_y)) / 512;
        R.EDX = (u32)dy;
        if ((i32)((u32)wrap_sq(dx) + (u32)wrap_sq(dy)) < r2) {
            R.EAX = 1;
            break;
        }
    }
    RET();
}

// Aim error: EAX, EDX = addresses of the aim point's x and y (1/512 px).
// Skill 0 aims exactly and touches nothing.  Otherwise the column moves by
// 0..32 x skill pixels to a side chosen by a coin (coin first, then the
// distance), is kept within 4..956, and the row goes up to the first free
// pixel and then down onto the first blocked one.  EAX = 0 when it landed,
// 1 when the column is free down to the bottom row (the point then ends on
// row 399).  A start row below the map is left as it is with the result 1.
// Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_42631d() {
    const i32 skill = (i32)rd32(ai_skill);
    if (skill == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 px_at = R.EAX, py_at = R.EDX;
    i32 px = (i32)rd32(px_at) / 512;
    i32 py = (i32)rd32(py_at) / 512;
    R.EAX = 0;
    R.EDX = 1;
    call(0x42631D, mxls_425992);
    const u32 coin = R.EAX;
    R.EAX = 0;
    R.EDX = (u32)(kSkillShift * skill);
    call(0x42631D, mxls_425992);
    const i32 r = (i32)R.EAX;
    px = coin == 1 ? px - r : px + r;
    if (px < kLowestShift) px = kLeftmost;
    if (px > kRightmost) px = kRightmost;
    u32 result = 1;
    if (py <= kBottomRow) {
        while (py > 0 && solid(px, py)) {
            poll_tick();
            py--;
        }
        for (;;) {
            poll_tick();
            if (py > 0 && solid(px, py)) {
                result = 0;
                break;
            }
            if (py > kBottomRow - 1) break;
            py++;
        }
    }
    wr32(px_at, (u32)(px * 512));
    wr32(py_at, (u32)(py * 512));
    R.EAX = result;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Fuse error: for weapons 4 and 36 of a found shot, skills 1 and 2 shift
// the planned flight steps by a draw of 0..25 or 0..50 (up below 151 steps,
// down from there) and round the result up to the next multiple of that
// step.  Keeps EBX, ECX, EDX and ESI.
void mxls_4264ac() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const i32 skill = (i32)rd32(ai_skill);
    const i32 weapon = (i32)rd32(chosen_weapon);
    if (skill != 0 && (weapon == 4 || weapon == 36) && rd32(best_flight_time) != 0) {
        const i32 w = skill == 1 ? 25 : 50;
        R.EAX = 0;
        R.EDX = (u32)w;
        call(0x4264AC, mxls_425992);
        i32 steps = (i32)rd32(flight_steps);
        steps = steps < kFuseOnce ? (i32)((u32)steps + R.EAX) : (i32)((u32)steps - R.EAX);
        const i32 rem = idiv_rem(steps, w);
        if (rem != 0) steps = steps - rem + w;
        wr32(flight_steps, (u32)steps);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
