// Turn-start target scores: at the start of a computer turn every unit on
// the map is rated as a target for the computer player's unit.  One packed
// word per unit: how far the computer player's own team stays from it
// (bits 24-31), how close it is to the computer player's unit (16-23), how
// many enemies stand near it (8-15) and what a blast there would gain
// (0-7: weak units, bombs and landscape objects count more).
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnits = 16;
constexpr u32 kBombs = 24;
constexpr u32 kBombSize = 40;
constexpr u32 kLandscapeObjects = 5;
constexpr u32 kLandscapeObjectSize = 36;
constexpr u32 kRadius2 = 1600;  // 40 pixels

inline u32 unit_at(u32 i) { return UnitRecord + UnitRecord_size * i; }


// Squared whole-pixel distance between two positions in 1/512 pixel.
inline i32 d2_between(u32 a, u32 b) {
    const i32 dx = (i32)(rd32(a) - rd32(b)) / 512;
    const i32 dy = (i32)(rd32(a + 4) - rd32(b + 4)) / 512;
    return (i32)((u32)wrap_sq(dx) + (u32)wrap_sq(dy));
}

// Bombs and landscape objects near the target: 1 within r2, 2 within r2 / 4.
i32 object_gain(u32 target, u32 first, u32 count, u32 size, i32 r2) {
    i32 gain = 0;
    for (u32 i = 0; i < count; i++) {
        poll_tick();
        const u32 rec = first + size * i;
        if (rd32(rec) == 0) continue;
        const i32 d2 = d2_between(target, rec);
        if (d2 < r2) gain++;
        if (d2 < r2 / 4) gain++;
    }
    return gain;
}

}  // namespace

// Rates unit EAX as a target within the squared radius EDX; EAX = the
// packed value, 0 for a unit of the computer player's own team.  Keeps EBX,
// ECX, ESI, EDI and EBP.
void mxls_425e51() {
    const i32 u = (i32)R.EAX, r2 = (i32)R.EDX;
    const i32 own_team = (i32)rd32(ai_unit) / 4;
    if (u / 4 == own_team) {
        R.EAX = 0;
        RET();
    }
    const u32 target = unit_at((u32)u) + UnitRecord_pos_x;
    i32 margin = 16, gain = 0, victims = 0;
    for (u32 j = 0; j < kUnits; j++) {
        poll_tick();
        const u32 rec = unit_at(j) + UnitRecord_pos_x;
        if (rd32(rec) == 0) continue;
        if (d2_between(target, rec) >= r2) continue;
        const i32 energy = (i32)rd32(unit_at(j) + UnitRecord_energy);
        if ((i32)(j / 4) == own_team) {
            margin -= energy >= 25 ? 2 : 3;
            if (energy <= 49) margin--;
        } else {
            gain += 2;
            if (energy < 25) gain++;
            if (energy <= 49) gain++;
            victims++;
        }
    }
    gain += object_gain(target, ProximityBombRecord, kBombs, kBombSize, r2);
    gain += object_gain(target, LandscapeObject, kLandscapeObjects, kLandscapeObjectSize, r2);
    const i32 d2 = d2_between(target, unit_at(rd32(ai_unit)) + UnitRecord_pos_x);
    const u32 closeness = d2 < 6400 ? 3 : d2 < 16384 ? 2 : d2 < 65536 ? 1 : 0;
    R.EDX = (u32)d2;
    R.EAX = ((u32)margin << 24) + (closeness << 16) + ((u32)victims << 8) + (u32)gain;
    RET();
}

// Rates every unit at the start of a computer turn into target_score; a
// unit out of play gets 0.  Keeps EBX, ECX, EDX and ESI.
void mxls_426269() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (u32 i = 0; i < kUnits; i++) {
        poll_tick();
        if (rd32(unit_at(i) + UnitRecord_pos_x) == 0) {
            wr32(target_score + 4 * i, 0);
            continue;
        }
        R.EAX = i;
        R.EDX = kRadius2;
        call(0x426269, mxls_425e51);
        wr32(target_score + 4 * i, R.EAX);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
