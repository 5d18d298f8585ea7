// The world's random numbers: one 16-bit linear congruential generator
// (seed x 25173 + addend + 13849, kept to 16 bits) that every random
// decision of the world logic draws from, and the hash of a landscape name
// that seeds it, so that one name always gives the same landscape.  The
// order and count of the draws are part of the game: replays and link play
// depend on them.
#include "game/mxls.h"

using namespace mxls;

// Draw: EAX = lo, EDX = hi (signed, hi not below lo).  Steps the generator
// once and returns EAX = lo + ((hi - lo + 1) x seed) >> 16, the product taken
// to 32 bits and shifted logically; EDX keeps that offset.  Every other
// register is kept.
void mxls_418021() {
    push32(R.EBX);
    R.EBX = R.EAX;                             // lo
    R.EDX = R.EDX - R.EAX + 1;                 // the count of values
    R.EAX = imul32(rd32(RandomGenerator_seed), 25173);
    R.EAX += rd32(RandomGenerator_addend);
    R.EAX += 13849;
    R.EAX = and32(R.EAX, 0xFFFF);
    wr32(RandomGenerator_seed, R.EAX);
    R.EAX = imul32(R.EAX, R.EDX);              // low 32 bits of count x seed
    R.EAX = shr32(R.EAX, 16);
    R.EDX = R.EAX;
    R.EAX = add32(R.EAX, R.EBX);
    R.EBX = pop32();
    RET();
}

// Seed: EAX = 32-bit value; seed = its low half, addend = its high half.
// Leaves EAX = the value shifted right by 16.
void mxls_418003() {
    wr32(RandomGenerator_seed, R.EAX & 0xFFFF);
    R.EAX = shr32(R.EAX, 16);
    wr32(RandomGenerator_addend, R.EAX);
    RET();
}

// Name hash: EAX = address of a string; hashes at most its first 16 bytes,
// up to its first zero byte: h = (h rotated left by 3) XOR byte.  Result in
// EAX; every other register is kept.
void mxls_418055() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = R.EAX;  // the string
    R.EAX = 0;
    R.ECX = 0;      // bytes taken
    while (true) {
        poll_tick();
        R.EDX = rd8(R.EBX + R.ECX);
        if (R.EDX == 0 || (i32)R.ECX > 15) break;
        R.EAX = rol32(R.EAX, 3);
        R.EAX = xor32(R.EAX, R.EDX);
        R.ECX++;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
