// The explosion start: every detonation of the game claims one of the eight
// explosion slots here, with its place, blast size, damage and the extra
// drop of its unit blast, plays the explosion sample and adds to the screen
// shake.  The explosion update runs the slot from then on.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSlots = 8;
constexpr u32 kSampleExplosion = 55;
constexpr i32 kTopLimit = -16384;     // 32 pixels above the map
constexpr i32 kWaterLine = 195584;    // row 382
constexpr i32 kMapRight = 491520;     // column 960
constexpr i32 kStereoOffset = 81920;  // 160 pixels either side of a big explosion

// Sample 55 at world x EAX with volume `volume`, from the current unit's
// team bank.  Changes EAX, EBX, ECX and EDX.
void play_explosion_sample(u32 volume) {
    call(0x41b335, mxls_4083b9);  // pan of the position in EAX
    R.EDX = R.EAX;
    R.EAX = kSampleExplosion;
    R.EBX = volume;
    R.ECX = rd32(current_unit);
    call(0x41b335, mxls_42b472);
}

}  // namespace

// Start an explosion: EAX = x, EDX = y (1/512 pixel, the corner of the
// explosion's square), EBX = size in pixels, ECX = damage; one stack
// argument, the blast's extra drop, removed here.  Keeps ESI, EDI and EBP.
// With all eight slots running the detonation is dropped without a sound.
// Off the map nothing is started; an explosion above the map, or one below
// the water line right of the map, is still heard from afar.
void mxls_41b335() {
    push32(R.ESI);
    const u32 blast_dy = esp32(8);
    if ((i32)R.EDX > kTopLimit && (i32)R.EDX < kWaterLine) {
        R.ESI = ExplosionSlot;
        u32 k = 0;
        while (rd32(R.ESI + ExplosionSlot_pos_x) != 0) {
            poll_tick();
            R.ESI += ExplosionSlot_size;
            if (++k == kSlots) {
                R.ESI = pop32();
                RETN(4);
            }
        }
        if (R.EAX == 0) R.EAX = 0xFFFFFFFFu;  // 0 marks a free slot
        wr32(R.ESI + ExplosionSlot_pos_x, R.EAX);
        wr32(R.ESI + ExplosionSlot_pos_y, R.EDX);
        wr32(R.ESI + ExplosionSlot_frame, 0);
        if (rd32(big_explosions) != 0) {
            R.EBX = (u32)((i32)(R.EBX * 3) / 2);
            if ((i32)R.EBX >= 90) R.EBX = 90;
        }
        wr32(R.ESI + ExplosionSlot_blast_size, R.EBX);
        wr32(R.ESI + ExplosionSlot_damage, R.ECX);
        wr32(R.ESI + ExplosionSlot_blast_dy, blast_dy);

        const i32 size = (i32)R.EBX;
        const u32 x = rd32(R.ESI + ExplosionSlot_pos_x);
        if (size >= 41) {
            R.EAX = x - kStereoOffset;
            play_explosion_sample(255);
            R.EAX = x + kStereoOffset;
            play_explosion_sample(255);
        } else {
            R.EAX = x;
            play_explosion_sample((u32)(3 * size + 32));
        }
        wr32(follow_mode, 0);
        const u32 shake = size >= 41 ? 3584 : size >= 32 ? 2560 : 1024;
        wr32(shake_amplitude, rd32(shake_amplitude) + shake);
    } else if ((i32)R.EDX <= 0 || (i32)R.EAX > kMapRight) {
        wr32(shake_amplitude, rd32(shake_amplitude) + 512);
        play_explosion_sample(64);
    }
    R.ESI = pop32();
    RETN(4);
}
