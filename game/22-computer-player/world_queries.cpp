// The computer player's leaf routines: squared pixel distances from a point
// to the world's records (bombs, landscape objects, units of a set or of a
// team), the danger distance of a standing place, the integer square root
// and the second random generator, whose draws also serve the wind, the
// demo and the landscape generator.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnits = 16;
constexpr u32 kBombs = 24;
constexpr u32 kLandscapeObjects = 5;
constexpr u32 kLandscapeObjectSize = 36;
constexpr u32 kBombSize = 40;

// The starting values of the nearest-record queries: operands of the
// game's own instructions, read from its code image at every call.
constexpr u32 kBombStart = 0x42557C;
constexpr u32 kObjectStart = 0x4255E0;
constexpr u32 kUnitStart = 0x425644;
constexpr u32 kTeamStart = 0x42577A;
constexpr u32 kDangerStart = 0x425923;

constexpr i32 kWaterRow = 382;
constexpr i32 kMapWidth = 960;

// Squares and sums in the guest's wrapping 32-bit arithmetic.

// Squared whole-pixel distance from (x, y) to a record position in 1/512
// pixel, each coordinate divided with truncation toward zero.
inline i32 pixel_d2(i32 x, i32 y, u32 record) {
    const i32 dx = (i32)((u32)x - (u32)((i32)rd32(record) / 512));
    const i32 dy = (i32)((u32)y - (u32)((i32)rd32(record + 4) / 512));
    return wrap_add(wrap_sq(dx), wrap_sq(dy));
}

inline u32 unit_at(u32 i) { return UnitRecord + UnitRecord_size * i; }

inline i32 ai_team() { return (i32)rd32(ai_unit) / 4; }

// The nearest of `count` records from `first`, `size` bytes apart, whose
// pos_x is not 0 and that `counts` accepts.
template <class Counts>
i32 nearest(i32 x, i32 y, u32 start_word, u32 first, u32 count, u32 size, Counts counts) {
    i32 best = (i32)rd32(start_word);
    for (u32 i = 0; i < count; i++) {
        poll_tick();
        const u32 rec = first + size * i;
        if (rd32(rec) == 0 || !counts(i)) continue;
        const i32 d2 = pixel_d2(x, y, rec);
        if (d2 < best) best = d2;
    }
    return best;
}

// The first unit within r2 that `counts` accepts: its energy, and EBX =
// its record offset (172 x 16 when none).
template <class Counts>
void first_within(Counts counts) {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, r2 = (i32)R.EBX;
    for (u32 i = 0; i < kUnits; i++) {
        poll_tick();
        const u32 rec = unit_at(i) + UnitRecord_pos_x;
        R.EBX = UnitRecord_size * i;
        if (!counts(i) || rd32(rec) == 0) continue;
        if (pixel_d2(x, y, rec) < r2) {
            R.EAX = rd32(unit_at(i) + UnitRecord_energy);
            return;
        }
    }
    R.EBX = UnitRecord_size * kUnits;
    R.EAX = 0;
}

}  // namespace

// Integer square root: EAX = x (signed); EAX = root of abs(x).  A binary
// search from 2^15 whose last step leaves an odd root next to the exact
// one; a perfect square gives its exact root.  Unsigned throughout, so a
// magnitude above 2^30 still ends at or above its root rounded down.
void mxls_4254cc() {
    const i32 x = (i32)R.EAX;
    if (x == 0) RET();
    const u32 m = x < 0 ? 0u - (u32)x : (u32)x;
    u32 r = 32768, s = 0x40000000;
    for (int k = 14; k >= 0; k--) {
        poll_tick();
        if (m == s) break;
        if (m > s) {
            s = s + (r << (k + 1)) + (1u << (2 * k));
            r += 1u << k;
        } else {
            s = s - (r << (k + 1)) + (1u << (2 * k));
            r -= 1u << k;
        }
    }
    R.EAX = r;
    RET();
}

// Seeds the second generator: EAX = v; seed = low half, addend = high half;
// EAX = the high half.
void mxls_425974() {
    wr32(second_random_seed, R.EAX & 0xFFFF);
    R.EAX >>= 16;
    wr32(second_random_addend, R.EAX);
    RET();
}

// A draw of the second generator: EAX = lo, EDX = hi; EAX = lo + offset,
// EDX = offset = (hi - lo + 1) x seed >> 16 (arithmetic).  A reversed range
// is kept as the game has it: it yields hi + 1 .. lo.
void mxls_425992() {
    const u32 s = (rd32(second_random_seed) * 25173u + rd32(second_random_addend) + 13849u) & 0xFFFF;
    wr32(second_random_seed, s);
    const u32 p = (R.EDX - R.EAX + 1) * s;
    R.EDX = (u32)((i32)p >> 16);
    R.EAX += R.EDX;
    RET();
}

// Nearest bomb: EAX = x, EDX = y (pixels); EAX = smallest squared distance.
void mxls_425572() {
    R.EAX = (u32)nearest((i32)R.EAX, (i32)R.EDX, kBombStart, ProximityBombRecord, kBombs, kBombSize,
                         [](u32) { return true; });
    RET();
}

// Nearest landscape object (all five slots): as the bomb query.
void mxls_4255d6() {
    R.EAX = (u32)nearest((i32)R.EAX, (i32)R.EDX, kObjectStart, LandscapeObject, kLandscapeObjects,
                         kLandscapeObjectSize, [](u32) { return true; });
    RET();
}

// Nearest unit of a set: EAX = x, EDX = y, EBX = unit set (bit i = unit i).
// EBX = 172 x 16 afterwards.
void mxls_425635() {
    const u32 set = R.EBX;
    R.EAX = (u32)nearest((i32)R.EAX, (i32)R.EDX, kUnitStart, UnitRecord + UnitRecord_pos_x, kUnits,
                         UnitRecord_size, [set](u32 i) { return ((set >> i) & 1) != 0; });
    R.EBX = UnitRecord_size * kUnits;
    RET();
}

// Nearest unit of the computer player's team, its own unit included.
void mxls_42575a() {
    const i32 team = ai_team();
    R.EAX = (u32)nearest((i32)R.EAX, (i32)R.EDX, kTeamStart, UnitRecord + UnitRecord_pos_x, kUnits,
                         UnitRecord_size, [team](u32 i) { return (i32)(i / 4) == team; });
    RET();
}

// First unit of another team than the computer player's within r2: EAX =
// x, EDX = y, EBX = r2; EAX = its energy or 0, EBX = its record offset.
void mxls_4257f1() {
    const i32 team = ai_team();
    first_within([team](u32 i) { return (i32)(i / 4) != team; });
    RET();
}

// First unit of the computer player's team within r2, as above.
void mxls_425887() {
    const i32 team = ai_team();
    first_within([team](u32 i) { return (i32)(i / 4) == team; });
    RET();
}

// Danger distance: EAX = x, EDX = y, EBX = unit set.  The smallest squared
// distance to a unit of the set, a bomb, the left and right edges of the
// map and the water line, at most the starting value.  EBX = 172 x 16.
void mxls_42591b() {
    push32(R.ECX);
    const i32 x = (i32)R.EAX, y = (i32)R.EDX;
    i32 best = (i32)rd32(kDangerStart);
    call(0x42591B, mxls_425635);
    if ((i32)R.EAX < best) best = (i32)R.EAX;
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    call(0x42591B, mxls_425572);
    if ((i32)R.EAX < best) best = (i32)R.EAX;
    const i32 edges[3] = {wrap_sq(x), wrap_sq((i32)((u32)kMapWidth - (u32)x)), wrap_sq((i32)((u32)kWaterRow - (u32)y))};
    for (i32 d2 : edges)
        if (d2 < best) best = d2;
    R.EDX = (u32)y;
    R.EAX = (u32)best;
    R.ECX = pop32();
    RET();
}

// The computer player's unit within r2 of a point: EAX = x, EDX = y (1/512
// pixel), EBX = r2; the differences are divided to pixels after the
// subtraction.  EAX = 1 or 0, EBX = 172 x ai_unit.
void mxls_42615e() {
    const i32 r2 = (i32)R.EBX;
    R.EBX = (u32)((i32)rd32(ai_unit) * (i32)UnitRecord_size);
    const u32 rec = UnitRecord + R.EBX;
    const i32 dx = (i32)(R.EAX - rd32(rec + UnitRecord_pos_x)) / 512;
    const i32 dy = (i32)(R.EDX - rd32(rec + UnitRecord_pos_y)) / 512;
    R.EDX = (u32)dy;
    R.EAX = wrap_add(wrap_sq(dx), wrap_sq(dy)) < r2 ? 1 : 0;
    RET();
}
