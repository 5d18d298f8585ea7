// The running explosions: once per logic tick every slot advances a frame,
// deals its blasts at frame 2, cuts its crater at frame 5 and is free again
// at frame 10, after the slot's spark and debris groups have moved; once
// per frame every running slot's animation frame is queued for drawing.  A
// delayed commentary sample may follow a destroyed landscape object.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSlots = 8;
constexpr u32 kStillMoving = 50;
constexpr u32 kLastFrame = 10;
constexpr u32 kSampleCommentary = 17;
constexpr u32 kMapMiddle = 245760;  // x of 480 pixels

// Stack locals of the update, from ESP after its saves.
constexpr u32 LOCAL_SPARKS = 0;  // the spark group's first record
constexpr u32 LOCAL_DEBRIS = 4;  // the debris group's first record
constexpr u32 LOCAL_SLOT = 8;    // the slot index
constexpr u32 LOCALS = 12;

// Sizes of the bouncing projectile's fragment-making detonations, whose
// explosions leave the small projectiles alone.
bool makes_fragments(i32 size) {
    if (rd32(big_explosions) != 0) return size == 34 || size == 84;
    return size == 23 || size == 56;
}

}  // namespace

// Explosion update, once per logic tick.  Keeps every register but EAX.
void mxls_41feca() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= LOCALS;

    if (rd32(explosion_turn_word) != 0) {
        wr32(explosion_turn_word, rd32(explosion_turn_word) - 1);
        if (rd32(explosion_turn_word) == 0) {
            R.EAX = 0;
            R.EDX = 7;
            call(0x41feca, mxls_418021);
            if (R.EAX == 0) {
                R.EAX = kMapMiddle;
                call(0x41feca, mxls_4083b9);
                R.EDX = R.EAX;
                R.EAX = kSampleCommentary;
                R.EBX = 255;
                R.ECX = rd32(current_unit);
                call(0x41feca, mxls_42b472);
            }
        }
    }

    set_esp32(LOCAL_SPARKS, 0);
    set_esp32(LOCAL_DEBRIS, 0);
    set_esp32(LOCAL_SLOT, 0);
    while (esp32(LOCAL_SLOT) < kSlots) {
        poll_tick();
        const u32 k = esp32(LOCAL_SLOT);
        if (rd32(SparkGroupFlags + 4 * k) != 0) {
            R.EAX = esp32(LOCAL_SPARKS);
            call(0x41feca, mxls_41fa63);
            wr32(SparkGroupFlags + 4 * k, R.EAX);
        }
        if (rd32(DebrisGroupFlags + 4 * k) != 0) {
            R.EAX = esp32(LOCAL_DEBRIS);
            call(0x41feca, mxls_41f760);
            wr32(DebrisGroupFlags + 4 * k, R.EAX);
        }

        R.ESI = ExplosionSlot + ExplosionSlot_size * k;
        if (rd32(R.ESI + ExplosionSlot_pos_x) != 0) {
            wr32(settle_ticks, kStillMoving);
            const u32 frame = rd32(R.ESI + ExplosionSlot_frame) + 1;
            wr32(R.ESI + ExplosionSlot_frame, frame);
            if ((i32)frame >= (i32)kLastFrame) wr32(R.ESI + ExplosionSlot_pos_x, 0);

            if (frame == 2) {
                const u32 x = rd32(R.ESI + ExplosionSlot_pos_x);
                const u32 y = rd32(R.ESI + ExplosionSlot_pos_y);
                const u32 size = rd32(R.ESI + ExplosionSlot_blast_size);
                if (rd32(strike_started) == 0 && !makes_fragments((i32)size)) {
                    R.EAX = x;
                    R.EDX = y;
                    R.EBX = size;
                    call(0x41feca, mxls_41f32a);
                }
                R.EAX = x;
                R.EDX = y;
                R.EBX = size;
                call(0x41feca, mxls_41f20d);
                R.EAX = x;
                R.EDX = y;
                R.EBX = size;
                call(0x41feca, mxls_41f422);
                push32(rd32(R.ESI + ExplosionSlot_blast_dy));
                R.EAX = x;
                R.EDX = y;
                R.EBX = size;
                R.ECX = rd32(R.ESI + ExplosionSlot_damage);
                call(0x41feca, mxls_41e78f);
            } else if (frame == 5) {
                const i32 size = (i32)rd32(R.ESI + ExplosionSlot_blast_size);
                R.EAX = k;
                if (size >= 50)
                    call(0x41feca, mxls_41fc28);
                else if (size >= 32)
                    call(0x41feca, mxls_41fd0c);
                else
                    call(0x41feca, mxls_41fdeb);
            }
        }
        set_esp32(LOCAL_SPARKS, esp32(LOCAL_SPARKS) + 128);
        set_esp32(LOCAL_DEBRIS, esp32(LOCAL_DEBRIS) + 16);
        set_esp32(LOCAL_SLOT, k + 1);
    }

    R.ESP += LOCALS;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Explosion draw, once per frame: queues each running slot's frame, the big
// set for size 45 and more, the small set (12 pixels further left below
// size 32) otherwise.  Keeps every register but EAX.
void mxls_4203cb() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = ExplosionSlot;
    for (u32 k = 0; k < kSlots; k++, R.ESI += ExplosionSlot_size) {
        poll_tick();
        const i32 x = (i32)rd32(R.ESI + ExplosionSlot_pos_x);
        if (x == 0) continue;
        const i32 size = (i32)rd32(R.ESI + ExplosionSlot_blast_size);
        const u32 frame = rd32(R.ESI + ExplosionSlot_frame);
        const u32 entry = ExplosionFrameTable + 16 * (size >= 45 ? frame : frame + 10);
        const i32 dx = size < 32 ? -12 : 0;
        push32(rd32(entry + ExplosionFrameTable_height));
        R.EAX = SpriteSheet + 320 * rd32(entry + ExplosionFrameTable_src_row) + rd32(entry + ExplosionFrameTable_src_x);
        R.EDX = (u32)(x / 512 + dx);
        R.EBX = (u32)((i32)rd32(R.ESI + ExplosionSlot_pos_y) / 512);
        R.ECX = rd32(entry + ExplosionFrameTable_width);
        call(0x4203cb, mxls_408076);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
