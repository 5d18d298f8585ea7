// Close-range strikes of the computer player: the close-range weapon list
// (which weapon suits an enemy's energy at the team's skill), the strike
// itself, the search that walks the unit's path pixel by pixel until an
// enemy is within reach and then on back to find the retreat, and the walk
// to a column that carries the plan out.
#include "game/mxls.h"

using namespace mxls;
using landscape::blocked;

namespace {

constexpr u32 kSpace = 0x39;
constexpr u32 kLeft = 0x4B;
constexpr u32 kRight = 0x4D;

constexpr i32 kReach2 = 64;       // an enemy closer than 8 pixels
constexpr i32 kBombNear = 1024;   // a bomb within 32 pixels
constexpr i32 kMaxRow = 377;
constexpr i32 kMaxDrop = 32;
constexpr i32 kSlopeLow = -131071;
constexpr i32 kSlopeHigh = 131072;

u32 ai_record() { return UnitRecord + UnitRecord_size * rd32(ai_unit); }

i32 stock(u32 slot) {
    const u32 team = (u32)((i32)rd32(ai_unit) / 4);
    return (i32)rd32(TeamInventory + 88 * team + 4 * slot);
}

// The first close-range weapon in order of preference that is in stock
// and whose energy limit lies above the target's energy; 0 when none.
i32 close_range_weapon() {
    const i32 base = 40 * (i32)rd32(ai_skill);
    const i32 energy = (i32)rd32(strike_target_energy);
    if (stock(6) != 0 && energy < base + 20) return 25;
    if (stock(7) != 0 && energy < base + 30) return 34;
    if (stock(19) == 0 && stock(9) != 0 && energy < base + 50) return 51;
    if (stock(8) != 0 && energy < base + 70) return 11;
    return 0;
}

bool close_range_in_stock() {
    return stock(6) != 0 || stock(7) != 0 || (stock(19) == 0 && stock(9) != 0) || stock(8) != 0;
}

// The unit has come to rest: no jump, no speed, no pending step.
bool at_rest() {
    const u32 rec = ai_record();
    return rd32(rec + UnitRecord_aux_3c) == 0 && rd32(rec + UnitRecord_vel_x) == 0 &&
           rd32(rec + UnitRecord_vel_y) == 0 && rd32(rec + UnitRecord_pending_dx) == 0;
}

}  // namespace

// Close-range weapon in stock: EAX = 1 or 0.  Keeps every other register.
void mxls_427585() {
    R.EAX = close_range_in_stock() ? 1 : 0;
    RET();
}

// A close-range weapon suits the enemy found: EAX = 1 or 0.  Keeps every
// other register.
void mxls_427600() {
    R.EAX = close_range_weapon() != 0 ? 1 : 0;
    RET();
}

// Close-range strike: selects the first suitable close-range weapon and
// presses SPACE once it is held.  EAX = 1 on the press.  Keeps every
// register but EAX.
void mxls_42770f() {
    push32(R.EBX);
    push32(R.EDX);
    const i32 weapon = close_range_weapon();
    R.EAX = 0;
    if (weapon != 0) {
        R.EAX = (u32)weapon;
        R.EDX = 50;
        R.EBX = 1;
        call(0x42770F, mxls_425aa3);
        if (R.EAX != 0) {
            wr8(KeySnapshot + kSpace, 1);
            R.EAX = 1;
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Close-range target search: EAX = direction (-1 left, 1 right).  Walks
// the unit's path along the surface until an enemy is within 8 pixels,
// then turns back and walks on to find how far the unit can retreat.  Plans
// strike_column and return_column; EAX = 1 when the retreat is long enough
// for the skill and a close-range weapon suits the enemy.  Keeps every
// register but EAX.
void mxls_4278bf() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    i32 d = (i32)R.EAX;
    R.EAX = 0;
    if (close_range_in_stock()) {
        const u32 rec = ai_record();
        const i32 skill = (i32)rd32(ai_skill);
        i32 x = (i32)rd32(rec + UnitRecord_pos_x) / 512;
        i32 y = (i32)rd32(rec + UnitRecord_pos_y) / 512;
        i32 steps = (i32)rd32(turn_length_ticks) * 3 / 4;
        wr32(strike_target_energy, (u32)-1);
        wr32(walk_last_x, (u32)x);
        wr32(strike_column, (u32)x);
        wr32(walk_countdown, 8);
        wr32(walk_settle_countdown, 8);
        wr16(obstacle_mask, (u16)(0xFFFF & ~(1u << (rd32(ai_unit) & 15))));
        enum { kSearching, kFound, kStopped } state = kSearching;
        while (true) {
            poll_tick();
            if (state == kStopped || x < 1 || x > 959 || y > kMaxRow || steps <= 0) break;
            R.EAX = (u32)x;
            R.EDX = (u32)(y - 8);
            call(0x4278BF, mxls_425572);
            if ((i32)R.EAX <= kBombNear) break;
            if (state == kSearching) {
                R.EAX = (u32)x;
                R.EDX = (u32)y;
                R.EBX = kReach2;
                call(0x4278BF, mxls_4257f1);
                if (R.EAX != 0) {
                    d = -d;
                    wr32(strike_target_energy, R.EAX);
                    R.EAX = 0;
                    R.EDX = (u32)(8 * skill);
                    call(0x4278BF, mxls_425992);
                    wr32(strike_column, (u32)(x + d * (i32)R.EAX));
                    state = kFound;
                }
            }
            x += d;
            const i32 y0 = y;
            while (y <= 399 && !blocked(x, y)) {
                poll_tick();
                y++;
            }
            if (y - y0 > kMaxDrop) state = kStopped;
            const i32 y1 = y;
            while (x < 960 && y > 0 && blocked(x, y)) {
                poll_tick();
                y--;
            }
            if (y1 - y > kMaxDrop) state = kStopped;
            if (x < 960 && y - 8 >= 1 && blocked(x, y - 8)) state = kStopped;
            R.EAX = (u32)x;
            R.EDX = (u32)y;
            R.EBX = probe_end_x;
            R.ECX = probe_end_row;
            push32((u32)d);
            call(0x4278BF, mxls_4016ed);
            if ((i32)R.EAX < kSlopeLow || (i32)R.EAX > kSlopeHigh) state = kStopped;
            steps--;
        }
        wr16(obstacle_mask, 0xFFFF);
        R.EAX = 0;
        if ((i32)rd32(strike_target_energy) >= 0) {
            wr32(return_column, (u32)x);
            i32 retreat = (i32)rd32(strike_column) - x;
            if (retreat < 0) retreat = -retreat;
            if (retreat > 64 - 16 * skill && close_range_weapon() != 0) R.EAX = 1;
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

// Walk to a column: EAX = column, EDX = direction (1 or more right, else
// left).  One tick of the walk: holds the walking key until the unit is at
// or past the column or has made no progress for 8 ticks, then waits for 9
// ticks in a row at rest.  EAX = 1 when done (both countdowns are 8 again
// for the next walk).  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_427c20() {
    const i32 column = (i32)R.EAX, dir = (i32)R.EDX;
    R.EAX = 0;
    if ((i32)rd32(walk_countdown) <= 0) {
        if (at_rest()) {
            const i32 c = (i32)rd32(walk_settle_countdown);
            wr32(walk_settle_countdown, (u32)(c - 1));
            if (c <= 0) {
                wr32(walk_countdown, 8);
                wr32(walk_settle_countdown, 8);
                R.EAX = 1;
            }
        } else {
            wr32(walk_settle_countdown, 8);
        }
        RET();
    }
    const i32 x = (i32)rd32(ai_record() + UnitRecord_pos_x) / 512;
    const i32 last = (i32)rd32(walk_last_x);
    const bool progress = dir >= 1 ? x > last : x < last;
    wr32(walk_countdown, progress ? 8 : rd32(walk_countdown) - 1);
    const bool short_of = dir >= 1 ? x < column : x > column;
    if (short_of) {
        wr8(KeySnapshot + (dir >= 1 ? kRight : kLeft), 1);
    } else {
        wr32(walk_countdown, 0);
    }
    wr32(walk_last_x, (u32)x);
    R.EDX = (u32)x;
    RET();
}
