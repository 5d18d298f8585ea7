// Craters: at frame 5 an explosion takes its spark colours from the
// landscape in a column through the blast, sprays its slot's spark group,
// throws its slot's debris group and cuts its crater out of the landscape.
// Three sizes share the steps, with their own offsets, counts and masks.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSheetStride = 320, kMapStride = 960;
constexpr u8 kEmpty = 128;
constexpr u32 kDefaultColours[4] = {65, 66, 67, 68};

u32 sheet_at(u32 row, u32 column) { return SpriteSheet + row * kSheetStride + column; }

struct Crater {
    u32 entry;
    i32 colour_dx, colour_span;
    u32 particle_dx;  // the particles start particle_dx across and 32 px down
    u32 sparks, debris;
    u32 mask, mask_size;
    i32 cut_dx, cut_dy;
};

constexpr u32 kParticleDy = 16384;

// The four steps of a crater for slot EAX.  Keeps EBX, ECX, EDX, ESI, EDI
// and EBP.
void cut_crater(const Crater& c) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;  // slot index
    const u32 slot = ExplosionSlot + ExplosionSlot_size * R.ESI;
    const u32 pos_x = rd32(slot + ExplosionSlot_pos_x), pos_y = rd32(slot + ExplosionSlot_pos_y);
    const i32 X = (i32)pos_x / 512, Y = (i32)pos_y / 512;

    R.EAX = (u32)(X + c.colour_dx);
    R.EDX = (u32)Y;
    R.EBX = R.ESI;
    R.ECX = (u32)c.colour_span;
    call(c.entry, mxls_41f62b);

    R.EAX = pos_x + c.particle_dx;
    R.EDX = pos_y + kParticleDy;
    R.EBX = R.ESI;
    R.ECX = c.sparks;
    call(c.entry, mxls_41f9ca);

    R.EAX = pos_x + c.particle_dx;
    R.EDX = pos_y + kParticleDy;
    R.EBX = R.ESI;
    R.ECX = c.debris;
    call(c.entry, mxls_41f6c3);

    push32(kMapStride);
    push32(kSheetStride);
    push32(c.mask_size);
    push32(c.mask_size);
    R.EAX = c.mask;
    R.EDX = LandscapeMap;
    R.EBX = (u32)(X + c.cut_dx);
    R.ECX = (u32)(Y + c.cut_dy);
    call(c.entry, mxls_41f526);

    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

// The landscape byte of pixel (x, y); outside the map it reads as empty.  A
// column past the right edge reads on into the next row, as the sampler's
// running address does.
u8 sample_at(i32 x, i32 y) {
    if (y < 0 || y >= 400) return kEmpty;
    const i64 offset = (i64)y * kMapStride + x;
    if (offset < 0 || offset >= (i64)kMapStride * 400) return kEmpty;
    return rd8(LandscapeMap + (u32)offset);
}

}  // namespace

// Large crater (size 50 and more) for slot EAX.
void mxls_41fc28() {
    cut_crater({0x41fc28, 32, 61, 16384, 64, 16, sheet_at(573, 256), 61, -4, -4});
    RET();
}

// Medium crater (size 32 to 49) for slot EAX.
void mxls_41fd0c() {
    cut_crater({0x41fd0c, 24, 47, 12288, 64, 12, sheet_at(545, 200), 41, -2, 6});
    RET();
}

// Small crater (size below 32) for slot EAX.
void mxls_41fdeb() {
    cut_crater({0x41fdeb, 12, 21, 6144, 32, 8, sheet_at(545, 168), 25, -2, 10});
    RET();
}

// Colour sampler: EAX = column x, EDX = top row y (pixels), EBX = group g,
// ECX = row span n.  Group g's four colours are reset to 65-68, then every
// second row of the column from y is looked at and each landscape colour
// that differs from the one stored last is stored, up to four.  Returns the
// number stored in EAX; keeps ESI, EDI and EBP.
void mxls_41f62b() {
    const u32 colours = SparkColourTable + 16 * R.EBX;
    for (u32 e = 0; e < 4; e++) wr32(colours + 4 * e, kDefaultColours[e]);
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, span = (i32)R.ECX;
    u32 stored = 0, last = 0;
    for (i32 i = 0; i < span && stored <= 3; i += 2) {
        poll_tick();
        const u8 c = sample_at(x, y + i);
        if (c != kEmpty && c != rd32(colours + 4 * last)) {
            wr32(colours + 4 * stored, c);
            last = stored;
            stored++;
        }
    }
    R.EBX = colours;
    R.ECX = (u32)span;
    R.EDX = last;
    R.EAX = stored;
    RET();
}

// Spark spray: EAX = x, EDX = y (1/512 pixel), EBX = group g, ECX = count.
// The first count records of the group start at the point with random
// speeds, all upward, in the group's colours; the group goes live.  Keeps
// ESI, EDI and EBP.
void mxls_41f9ca() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    wr32(SparkGroupFlags + 4 * R.EBX, 1);
    const u32 x = R.EAX, y = R.EDX;
    const u32 colours = SparkColourTable + 16 * R.EBX;
    R.ESI = SparkParticle_size * 128 * R.EBX;            // record offset
    R.EDI = SparkParticle_size * (128 * R.EBX + R.ECX);  // end offset
    while ((i32)R.ESI < (i32)R.EDI) {
        poll_tick();
        R.EBP = SparkParticle + R.ESI;
        wr32(R.EBP + SparkParticle_pos_x, x);
        wr32(R.EBP + SparkParticle_pos_y, y);
        R.EAX = (u32)-1024;
        R.EDX = 1024;
        call(0x41f9ca, mxls_418021);
        wr32(R.EBP + SparkParticle_vel_x, R.EAX);
        R.EAX = (u32)-1536;
        R.EDX = (u32)-512;
        call(0x41f9ca, mxls_418021);
        wr32(R.EBP + SparkParticle_vel_y, R.EAX);
        R.EAX = 0;
        R.EDX = 3;
        call(0x41f9ca, mxls_418021);
        wr8(R.EBP + SparkParticle_colour, rd8(colours + 4 * R.EAX));
        wr8(R.EBP + SparkParticle_bounces, 0);
        R.ESI += SparkParticle_size;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}
