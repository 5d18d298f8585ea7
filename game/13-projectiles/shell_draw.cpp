// The projectile array's sprites, and the spark burst of a landing
// swinging-line shot.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 P = ProjectileRecord;
constexpr u32 kRecords = 8;
constexpr u32 kBurstSparks = 42;

}  // namespace

// Draw: queues every record in use as a 16 x 7 sprite, 2 px left of and
// above its pixel position; straight shots and volley shots are never
// drawn.  Keeps every register but EAX.
void mxls_41e620() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ESI = 0; R.ESI < kRecords; R.ESI++) {
        if (R.ESI != 0) poll_tick();
        const u32 rec = P + ProjectileRecord_size * R.ESI;
        if (rd32(rec + ProjectileRecord_pos_x) == 0) continue;
        const u32 kind = rd32(rec + ProjectileRecord_kind);
        if (kind == 1 || kind == 39 || kind == 47) continue;
        R.EAX = rd32(rec + ProjectileRecord_sprite);
        R.EDX = (u32)((i32)rd32(rec + ProjectileRecord_pos_x) / 512 - 2);
        R.EBX = (u32)((i32)rd32(rec + ProjectileRecord_pos_y) / 512 - 2);
        R.ECX = 16;
        push32(7);
        call(0x41e620, mxls_408076);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Spark burst: EAX = x, EDX = y (1/512 px), EBX = the projectile's
// horizontal velocity.  42 sparks of group 0 from the point, mostly away
// from where the projectile came from, coloured from group 0's colours.
// Leaves EBX = 756, EDX = the last colour index, EAX = the last colour;
// keeps ECX, ESI, EDI, EBP.
void mxls_41def3() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;  // x
    R.EDI = R.EDX;  // y
    R.ECX = (i32)R.EBX <= 0 ? 1u : (u32)-1;
    wr32(SparkGroupFlags, 1);
    for (R.EBX = 0; R.EBX < kBurstSparks * SparkParticle_size; R.EBX += SparkParticle_size) {
        if (R.EBX != 0) poll_tick();
        const u32 spark = SparkParticle + R.EBX;
        wr32(spark + SparkParticle_pos_x, R.ESI);
        wr32(spark + SparkParticle_pos_y, R.EDI);
        R.EAX = (u32)-512;
        R.EDX = 1536;
        call(0x41def3, mxls_418021);
        wr32(spark + SparkParticle_vel_x, R.ECX * R.EAX);
        R.EAX = (u32)-1024;
        R.EDX = 1024;
        call(0x41def3, mxls_418021);
        wr32(spark + SparkParticle_vel_y, R.EAX);
        R.EAX = 0;
        R.EDX = 3;
        call(0x41def3, mxls_418021);
        R.EAX = rd8(SparkColourTable + 4 * R.EAX);
        wr8(spark + SparkParticle_colour, (u8)R.EAX);
        wr8(spark + SparkParticle_bounces, 0);
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
