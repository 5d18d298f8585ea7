// Where to stand before shooting: the standing-position scan walks the
// computer player's unit along the landscape in one direction (jumping
// where the ground ahead rises too steeply), scores every place where it
// would come to stand by its distance from danger and the open sky above
// it, and keeps the best as the movement plan; the move step then walks
// the unit there through the key snapshot.  The path display replays both
// scans of the last plan into the back buffer.
#include "game/mxls.h"

using namespace mxls;
using landscape::blocked;

namespace {

constexpr u32 kLeft = 0x4B;
constexpr u32 kRight = 0x4D;
constexpr u32 kEnter = 0x1C;

constexpr i32 kMaxRow = 377;
constexpr i32 kBombNear = 1025;      // a bomb within 32 pixels stops the scan
constexpr i32 kObjectNear = 63;      // a landscape object this near resets the plan's score
constexpr i32 kMaxDrop = 32;
constexpr i32 kSteepAhead = -131072;  // probe: 8 rows up or no head room
constexpr i32 kDeepAhead = 1048577;   // probe: 65 rows down
constexpr i32 kOpenSky = 0x10000000;
constexpr i32 kHighRoom = 0x1000000;
constexpr i32 kHighRoomRows = 33;
constexpr i32 kJumpSpeedX = 486;
constexpr i32 kJumpSpeedY = -1023;
constexpr i32 kMaxFallSpeed = 1536;
constexpr i32 kDisplayPasses = 1024;
constexpr u8 kPathColour = 255;
constexpr u8 kPathBeyondColour = 254;

constexpr u32 kScan = 0x427D29;

u32 ai_record() { return UnitRecord + UnitRecord_size * rd32(ai_unit); }

u32 query(GuestFn fn, i32 x, i32 y) {
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    call(kScan, fn);
    return R.EAX;
}

i32 probe(i32 x, i32 y, i32 step, u32 caller) {
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    R.EBX = probe_end_x;
    R.ECX = probe_end_row;
    push32((u32)step);
    call(caller, mxls_4016ed);
    return (i32)R.EAX;
}

// The scan's worth of standing at (x, y): its danger distance, more with
// open sky and plenty of room above the head.
i32 place_score(i32 x, i32 y) {
    R.EBX = rd16(obstacle_mask);
    i32 score = (i32)query(mxls_42591b, x, y);
    if (query(mxls_425ce5, x, y - 8) != 0) score = (i32)((u32)score + kOpenSky);
    if ((i32)query(mxls_425d42, x, y - 8) >= kHighRoomRows) score = (i32)((u32)score + kHighRoom);
    return score;
}

void score_place(i32 x, i32 y, i32 d) {
    if ((i32)query(mxls_4255d6, x, y) <= kObjectNear) wr32(plan_score, 0);
    const i32 score = place_score(x, y);
    if (score > (i32)rd32(plan_score)) {
        wr32(plan_dir, (u32)d);
        wr32(plan_row, (u32)y);
        wr32(plan_x, (u32)x);
        wr32(plan_score, (u32)score);
    }
}

void draw_point(i32 x, i32 y, i32 d) {
    const i32 px = (i32)rd32(plan_x);
    const u8 colour = (d < 0 && x <= px) || (d > 0 && x >= px) ? kPathBeyondColour : kPathColour;
    const i32 col = x - (i32)rd32(view_x) / 4;
    const i32 row = y - (i32)rd32(view_y) / 4;
    if (col >= 0 && col <= 319 && row >= 0 && row <= 167) wr8(BackBuffer + (u32)row * 320 + (u32)col, colour);
}

bool at_rest() {
    const u32 rec = ai_record();
    return rd32(rec + UnitRecord_aux_3c) == 0 && rd32(rec + UnitRecord_vel_x) == 0 &&
           rd32(rec + UnitRecord_vel_y) == 0 && rd32(rec + UnitRecord_pending_dx) == 0;
}

}  // namespace

// Standing-position scan: EAX = direction (-1 left, 1 right; the left scan
// starts a new plan).  Scores each place the unit would stand on along its
// walk and keeps the best in the plan; in display mode draws the walk from
// the last plan's start point instead.  Keeps every register but EAX.
void mxls_427d29() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const i32 d = (i32)R.EAX;
    const u32 rec = ai_record();
    i32 X = (i32)rd32(rec + UnitRecord_pos_x), Y = (i32)rd32(rec + UnitRecord_pos_y);
    const bool display = rd32(scan_display) != 0;
    if (!display && d < 0) {
        wr32(plan_x, (u32)(X / 512));
        wr32(move_last_x, (u32)(X / 512));
        wr32(plan_score, 0);
        wr32(move_countdown, 8);
        wr32(settle_countdown, 8);
    }
    i32 passes;
    if (display) {
        passes = kDisplayPasses;
        X = (i32)rd32(scan_start_x);
        Y = (i32)rd32(scan_start_y);
    } else {
        passes = (i32)rd32(turn_length_ticks) * 3 / 4;
        wr32(scan_start_x, (u32)X);
        wr32(scan_start_y, (u32)Y);
    }
    i32 x = X / 512, y = Y / 512;
    i32 rx = X - 512 * x, ry = Y - 512 * y;
    i32 vx = 0, vy = 0;
    wr16(obstacle_mask, (u16)(0xFFFF ^ (1u << (rd32(ai_unit) & 15))));
    bool airborne = false, go_on = true;
    while (true) {
        poll_tick();
        if (!go_on || x < 1 || x > 959 || y > kMaxRow) break;
        if ((i32)query(mxls_425572, x, y - 8) < kBombNear || passes <= 0) break;
        if (!airborne) {
            if (!display) score_place(x, y, d);
            x += d;
            const i32 y0 = y;
            while (y <= 399 && !blocked(x, y)) {
                poll_tick();
                y++;
            }
            if (y - y0 > kMaxDrop) go_on = false;
            const i32 y1 = y;
            while (x < 960 && y > 0 && blocked(x, y)) {
                poll_tick();
                y--;
            }
            if (y1 - y > kMaxDrop) go_on = false;
            if (x < 960 && y - 8 >= 1 && blocked(x, y - 8)) go_on = false;
            if (go_on && probe(x + 16 * d, y, d, kScan) <= kSteepAhead) {
                X = 512 * x + rx;
                Y = 512 * y + ry;
                vx = kJumpSpeedX * d;
                vy = kJumpSpeedY;
                airborne = true;
            }
        } else {
            Y += vy;
            vy += (i32)rd32(gravity);
            X += vx;
            x = X / 512;
            y = Y / 512;
            if (x < 960 && y + 1 > 0 && blocked(x, y + 1)) {
                rx = X - 512 * x;
                ry = Y - 512 * y;
                airborne = false;
            }
            if (vy > kMaxFallSpeed) {
                go_on = false;
            } else if (x < 960 && y - 16 >= 1 && blocked(x, y - 16)) {
                go_on = false;
            } else if (x < 960 && y > 0 && blocked(x, y)) {
                go_on = false;
            }
        }
        if (!airborne) {
            const i32 slope = probe(x, y, d, kScan);
            if (slope <= kSteepAhead || slope >= kDeepAhead) go_on = false;
        }
        passes--;
        if (display) draw_point(x, y, d);
    }
    wr16(obstacle_mask, 0xFFFF);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Path display: both scans of the last plan drawn into the back buffer.
// Keeps every register but EAX.
void mxls_4283c2() {
    wr32(scan_display, 1);
    R.EAX = (u32)-1;
    call(0x4283C2, mxls_427d29);
    R.EAX = 1;
    call(0x4283C2, mxls_427d29);
    wr32(scan_display, 0);
    RET();
}

// Move step: one tick of the walk to the planned place, jumping where the
// ground 20 pixels ahead rises too steeply while the place is more than 32
// pixels away; then 9 ticks in a row at rest.  EAX = 1 when done.  Keeps
// EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4283eb() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EAX = 0;
    if ((i32)rd32(move_countdown) <= 0) {
        if (at_rest()) {
            const i32 c = (i32)rd32(settle_countdown);
            wr32(settle_countdown, (u32)(c - 1));
            if (c <= 0) R.EAX = 1;
        } else {
            wr32(settle_countdown, 8);
        }
    } else {
        const u32 rec = ai_record();
        const i32 x = (i32)rd32(rec + UnitRecord_pos_x) / 512;
        const i32 y = (i32)rd32(rec + UnitRecord_pos_y) / 512;
        const i32 dir = (i32)rd32(plan_dir), target = (i32)rd32(plan_x);
        if (rd32(rec + UnitRecord_aux_3c) != 0) {
            const i32 vx = (i32)rd32(rec + UnitRecord_vel_x);
            if ((dir <= 0 && vx > 0) || (dir > 0 && vx < 0)) wr32(move_countdown, 0);
        } else {
            const i32 last = (i32)rd32(move_last_x);
            if (dir > 0 ? x > last : x < last) {
                wr32(move_countdown, 8);
            } else if (blocked(x, y + 1)) {
                wr32(move_countdown, rd32(move_countdown) - 1);
            }
            if (dir > 0) {
                if (x < target) {
                    wr8(KeySnapshot + kRight, 1);
                    if (target - x >= 33 && probe(x + 16, y, 1, 0x4283EB) <= kSteepAhead)
                        wr8(KeySnapshot + kEnter, 1);
                } else {
                    wr32(move_countdown, 0);
                }
            } else {
                if (x > target) {
                    wr8(KeySnapshot + kLeft, 1);
                    if (x - target >= 33 && probe(x - 16, y, -1, 0x4283EB) <= kSteepAhead)
                        wr8(KeySnapshot + kEnter, 1);
                } else {
                    wr32(move_countdown, 0);
                }
            }
            R.EAX = 0;
        }
        wr32(move_last_x, (u32)x);
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
