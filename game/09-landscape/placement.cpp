// Placement of the units and of the proximity bombs that lie on the ground
// at the start of a level: on ground, not inside rock, not on one another
// and not too near the top or the bottom of the map.  When not every unit
// finds a place, the landscape is declared unusable and the round set-up
// makes another; a bomb without a place is left out.  The columns come from
// the computer player's generator, the bombs' touch modes from the world's.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kUnitPosX = 0x18, kUnitPosY = 0x1C, kUnitDrawX = 0x20, kUnitDrawY = 0x24;
constexpr u32 kBombSize = 40;
constexpr u32 kBombRecords = 24;
constexpr u32 kAttempts = 512;
// The column draws of one spot search.  A landscape on which this many draws
// find no column with usable ground has too few such columns to hold the
// units, so the search gives up rather than drawing for ever.
constexpr u32 kColumnDraws = 4096;

using units::unit;

// A pixel is solid when its map byte is not 128 or its occupancy word shares
// a bit with the obstacle mask; rows 0 and above the map and columns outside
// it count as empty.
bool solid(i32 x, i32 y) {
    if (y <= 0 || (u32)x >= kMapWidth || y >= (i32)kMapHeight) return false;
    if (map_byte((u32)x, (u32)y) != kEmpty) return true;
    u16 units = rd16(UnitOccupancyMask + (u32)(y / 2) * 960 + (u32)(x / 2) * 2);
    return (units & rd16(obstacle_mask)) != 0;
}

// The floor of the lowest opening above row 364 seen from below, or, when
// the opening is too low, the top of the ground found by a coarse scan.
i32 floor_from_below(i32 x) {
    i32 r;
    if (solid(x, 366)) {
        r = 364;
    } else {
        i32 t = 364;
        while (!solid(x, t) && t > 16) {
            poll_tick();
            t -= 3;
        }
        r = t - 3;
    }
    while (r > 17 && solid(x, r)) {
        poll_tick();
        r -= 3;
    }
    if (!solid(x, r - 6)) return r + 2;
    for (i32 t = 3; t <= 399; t += 3) {
        poll_tick();
        if (solid(x, t)) return t + 1;
    }
    return 400;
}

// Calls into the neighbours, each a guest call with EAX (and EDX) as input.
i32 spot(u32 caller, u32 column_at, u32 row_at, u32 mode) {
    R.EAX = column_at;
    R.EDX = row_at;
    R.EBX = mode;
    call(caller, mxls_418cbe);
    return (i32)R.EAX;
}
bool spot_rejected(u32 caller, i32 x, i32 y) {
    R.EAX = (u32)x << 9;
    R.EDX = (u32)y << 9;
    call(caller, mxls_418fcb);
    return R.EAX != 0;
}

// The spot finder's two results live in two locals on the guest stack.
struct SpotResult {
    u32 column_at, row_at;
    i32 column() const { return (i32)rd32(column_at); }
    i32 row() const { return (i32)rd32(row_at); }
};
SpotResult reserve_spot() {
    R.ESP -= 8;
    return {R.ESP, R.ESP + 4};
}
void release_spot() { R.ESP += 8; }

}  // namespace

// Spot finder: EAX = address of the column, EDX = address of the row, EBX =
// mode.  Sets the obstacle mask to 0, draws a column 32..928 until its
// surface height is 32..334, then finds the row: mode 0 the first solid row
// from 16 down (400 when none), any other mode the floor found from below.
// EAX = 1 with both written; EAX = 0 when the column search gave up (column
// 0 and row 400 are written).  EBX holds the row; EDX is changed; ECX, ESI,
// EDI, EBP are kept.
void mxls_418cbe() {
    const u32 column_at = R.EAX;
    const u32 row_at = R.EDX;
    const u32 mode = R.EBX;
    wr16(obstacle_mask, 0);

    i32 x = -1;
    for (u32 n = 0; n < kColumnDraws; n++) {
        poll_tick();
        R.EAX = 0;
        R.EDX = 896;
        call(0x418CBE, mxls_425992);
        i32 c = 32 + (i32)R.EAX;
        if ((u32)(surface((u32)c) - 32) < 303) {
            x = c;
            break;
        }
    }
    if (x < 0) {
        wr32(column_at, 0);
        wr32(row_at, 400);
        R.EBX = 400;
        R.EAX = 0;
        RET();
    }

    i32 row = 400;
    if (mode == 0) {
        for (i32 y = 16; y <= 399; y++) {
            poll_tick();
            if (solid(x, y)) {
                row = y;
                break;
            }
        }
    } else {
        row = floor_from_below(x);
    }
    wr32(column_at, (u32)x);
    wr32(row_at, (u32)row);
    R.EBX = (u32)row;
    R.EAX = 1;
    RET();
}

// Spot test: EAX = x, EDX = y in 1/512 pixel; EAX = 1 (reject) when a unit
// record, any of the 16 as it stands, lies less than 24 pixels away in both
// directions, or the row is above 17 or below 373; else 0.  EDX is changed.
void mxls_418fcb() {
    const i32 px = (i32)R.EAX / 512;
    const i32 py = (i32)R.EDX / 512;
    R.EAX = 0;
    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        i32 dx = (i32)rd32(unit(i) + kUnitPosX) / 512 - px;
        i32 dy = (i32)rd32(unit(i) + kUnitPosY) / 512 - py;
        if (dx > -24 && dx < 24 && dy > -24 && dy < 24) {
            R.EAX = 1;
            break;
        }
    }
    if (py < 17 || py > 373) R.EAX = 1;
    R.EDX = (u32)py;
    RET();
}

// Ground finder: EAX = column; EAX = the first solid row of 16..333, or -1.
void mxls_419062() {
    const i32 x = (i32)R.EAX;
    R.EAX = 0xFFFFFFFFu;
    for (i32 y = 16; y <= 333; y++) {
        poll_tick();
        if (solid(x, y)) {
            R.EAX = (u32)y;
            break;
        }
    }
    RET();
}

// Unit placement of the playing teams; changes EAX only.  Ordered: team by
// team from the left, each unit on the first ground after the previous one
// plus 24 columns, 128 more between teams.  Random: up to 512 spots a unit,
// the spot finder's mode alternating from call to call across all units.
// A unit without a place keeps its record and marks the landscape for
// regeneration.
void mxls_4190fc() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const i32 teams = (i32)rd32(team_count);

    if (rd32(GameOptions_random_placement) == 0) {
        i32 x = 32;
        i32 placed = 0;
        for (i32 t = 0; t < teams; t++) {
            poll_tick();
            if (x > 959) break;
            for (u32 k = 0; k < 4; k++) {
                poll_tick();
                i32 row = -1;
                while (row == -1 && x <= 927) {
                    poll_tick();
                    x++;
                    R.EAX = (u32)x;
                    call(0x4190FC, mxls_419062);
                    row = (i32)R.EAX;
                }
                if (x <= 927) {
                    const u32 u = unit(4 * (u32)t + k);
                    wr32(u + kUnitPosX, (u32)x << 9);
                    wr32(u + kUnitPosY, (u32)row << 9);
                    placed++;
                }
                x += 24;
            }
            x += 128;
        }
        if (placed < 4 * teams) wr32(landscape_regenerate, 1);
    } else {
        u32 mode = 0;
        const SpotResult result = reserve_spot();
        for (i32 i = 0; i < 4 * teams; i++) {
            poll_tick();
            bool done = false;
            for (u32 n = 0; n < kAttempts && !done; n++) {
                poll_tick();
                i32 found = spot(0x4190FC, result.column_at, result.row_at, mode);
                mode ^= 1;
                if (!found) break;
                const i32 x = result.column(), y = result.row();
                if (!spot_rejected(0x4190FC, x, y)) {
                    const u32 u = unit((u32)i);
                    wr32(u + kUnitPosX, (u32)x << 9);
                    wr32(u + kUnitPosY, ((u32)y << 9) - 512);
                    wr32(u + kUnitDrawX, rd32(u + kUnitPosX));
                    wr32(u + kUnitDrawY, rd32(u + kUnitPosY));
                    done = true;
                }
            }
            if (!done) wr32(landscape_regenerate, 1);
        }
        release_spot();
    }

    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Bomb placement of the level start: up to 24 bombs (the setup's count is
// held to the number of bomb records), each up to 512 spots two pixels above
// the ground, away from units, other bombs and rock.  A placed bomb's touch
// mode is drawn (one in five never reacts) when mixed bombs are chosen; a
// bomb without a place gets its record freed.  Changes EAX only.
void mxls_4192a8() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    i32 count = (i32)rd32(GameOptions_start_objects);
    if (count > (i32)kBombRecords) count = (i32)kBombRecords;

    const SpotResult result = reserve_spot();
    for (i32 i = 0; i < count; i++) {
        poll_tick();
        const u32 bomb = ProximityBombRecord + kBombSize * (u32)i;
        bool done = false;
        for (u32 n = 0; n < kAttempts && !done; n++) {
            poll_tick();
            if (!spot(0x4192A8, result.column_at, result.row_at, 0)) break;
            const i32 x = result.column();
            const i32 y = result.row() - 2;
            if (spot_rejected(0x4192A8, x, y)) continue;
            R.EAX = (u32)x;
            R.EDX = (u32)y;
            call(0x4192A8, mxls_421b8c);
            if (R.EAX != 0) continue;
            if (solid(x, y)) continue;  // (row 0 and above count as empty)
            wr32(bomb + 0x10, 0);  // vel_x
            wr32(bomb + 0x14, 0);  // vel_y
            wr32(bomb + 0x18, 0);  // rotation_frame
            wr32(bomb + 0x00, (u32)x << 9);
            wr32(bomb + 0x20, 0);  // countdown
            wr32(bomb + 0x04, (u32)y << 9);
            wr32(bomb + 0x1C, 0);  // touch_mode
            wr32(bomb + 0x24, 0);  // counter
            if (rd32(GameOptions_mixed_start_objects) != 0)
                wr32(bomb + 0x1C, draw(0x4192A8, 0, 4) == 0 ? 0xFFFFFFFFu : 0);
            done = true;
        }
        if (!done) wr32(bomb + 0x00, 0);
    }
    release_spot();

    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
