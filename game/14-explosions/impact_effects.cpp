// Impact effects of the projectiles that make no explosion: a small mask is
// cut out of the landscape at the hit point, sparks are sprayed when the
// hit point is solid, and the units, bombs and landscape objects near it
// get the impact's blasts.  The sparks fly back against the projectile's
// sideways motion.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSheetStride = 320, kMapStride = 960;
constexpr u32 kGroupSize = 128, kSparkGroups = 8;

u32 sheet_at(u32 row, u32 column) { return SpriteSheet + row * kSheetStride + column; }

// The spark direction: +1 for a projectile moving left or not sideways,
// -1 for one moving right.
i32 direction(u32 vel_x) { return (i32)vel_x < 1 ? 1 : -1; }

void cut(u32 entry, u32 mask, u32 size, i32 column, i32 row) {
    push32(kMapStride);
    push32(kSheetStride);
    push32(size);
    push32(size);
    R.EAX = mask;
    R.EDX = LandscapeMap;
    R.EBX = (u32)column;
    R.ECX = (u32)row;
    call(entry, mxls_41f526);
}

// Fills `count` records of group g from the point with speeds thrown in
// direction d, colours from the group's table.
void spray(u32 entry, u32 g, u32 count, u32 x, u32 y, i32 d) {
    wr32(SparkGroupFlags + 4 * g, 1);
    const u32 colours = SparkColourTable + 16 * g;
    R.ESI = SparkParticle + SparkParticle_size * kGroupSize * g;
    for (R.EDI = count; R.EDI != 0; R.EDI--, R.ESI += SparkParticle_size) {
        poll_tick();
        wr32(R.ESI + SparkParticle_pos_y, y);
        wr32(R.ESI + SparkParticle_pos_x, x);
        R.EAX = (u32)-512;
        R.EDX = 1536;
        call(entry, mxls_418021);
        wr32(R.ESI + SparkParticle_vel_x, (u32)(d * (i32)R.EAX));
        R.EAX = (u32)-1024;
        R.EDX = 1024;
        call(entry, mxls_418021);
        wr32(R.ESI + SparkParticle_vel_y, R.EAX);
        R.EAX = 0;
        R.EDX = 3;
        call(entry, mxls_418021);
        wr8(R.ESI + SparkParticle_colour, rd8(colours + 4 * R.EAX));
        wr8(R.ESI + SparkParticle_bounces, 0);
    }
}

// The impact's blasts at (x, y) on the units and the bombs (radius
// `radius`) and on the landscape objects (32); the bombs and objects are
// pushed from (x, objects_y).
void push_around(u32 entry, u32 x, u32 y, u32 objects_y, u32 radius) {
    push32(0);
    R.EAX = x;
    R.EDX = y;
    R.EBX = radius;
    R.ECX = rd32(UnitRecord + UnitRecord_size * rd32(current_unit) + UnitRecord_weapon_power);
    call(entry, mxls_41ec91);
    R.EAX = x;
    R.EDX = objects_y;
    R.EBX = radius;
    call(entry, mxls_41f20d);
    R.EAX = x;
    R.EDX = objects_y;
    R.EBX = 32;
    call(entry, mxls_41f422);
}

}  // namespace

// Large impact: EAX = hit x, EDX = hit y (1/512 pixel), EBX = the
// projectile's vel_x, ECX = its vel_y; the stack argument, nonzero to spray
// sparks, is removed.  Cuts the 21 x 21 mask around the hit point, refills
// the whole of spark group 0, and blasts units and bombs at radius 20 and
// landscape objects at 32.  Keeps ESI, EDI and EBP.
void mxls_42009b() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 spray_flag = esp32(16);
    const u32 x = R.EAX, y = R.EDX, vel_x = R.EBX, vel_y = R.ECX;
    cut(0x42009b, sheet_at(545, 144), 21, (i32)x / 512 - 10, (i32)y / 512 - 10);
    const i32 d = direction(vel_x);
    const u32 sx = x + 3072, sy = y + 1024;
    if (spray_flag != 0) spray(0x42009b, 0, kGroupSize, sx, sy - (u32)((i32)vel_y / 1024), d);
    const u32 px = sx - 8192 + (d == 1 ? 5120 : 0), py = sy - 8192;
    push_around(0x42009b, px, py, py, 20);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}

// Small impact: the same arguments.  Cuts the 9 x 9 mask a little back
// along the projectile's path, fills the first half of the first free spark
// group (group 0 when none is free), and blasts units at radius 16 from 6
// pixels above the hit point, bombs and landscape objects from 12 pixels
// above it.  Keeps ESI, EDI and EBP.
void mxls_42020c() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 spray_flag = esp32(16);
    const u32 x = R.EAX, y = R.EDX, vel_x = R.EBX, vel_y = R.ECX;
    cut(0x42020c, sheet_at(545, 128), 9, (i32)x / 512 - (i32)vel_x / 4096 - 4,
        (i32)y / 512 - (i32)vel_y / 4096 - 4);
    const i32 d = direction(vel_x);
    u32 g = 0;
    while (g < kSparkGroups && rd32(SparkGroupFlags + 4 * g) != 0) {
        poll_tick();
        g++;
    }
    if (g == kSparkGroups) g = 0;
    const u32 sy = y + 1024;
    if (spray_flag != 0) spray(0x42020c, g, kGroupSize / 2, x, sy, d);
    const u32 px = d == 1 ? x : x - 5120;
    push_around(0x42020c, px, y - 3072, y - 6144, 16);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}
