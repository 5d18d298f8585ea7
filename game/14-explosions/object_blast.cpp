// Blasts on the loose objects: the bombs and the small projectiles are
// thrown away from the blast centre, the landscape objects within a fifth
// more than the blast size are destroyed and each starts an explosion of
// its own, so neighbouring objects go up in a chain.  Distances are taken
// in whole pixels from the centre of the blast's square.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBombs = 24, kBombSize = 40;
constexpr u32 kSmallProjectiles = 10, kSmallProjectileSize = 28;
constexpr u32 kLandscapeObjects = 5, kLandscapeObjectSize = 36;
constexpr u32 kCommentaryDelay = 50;


// The square's centre and the squared radius of a blast of `size` pixels
// with its corner at (x, y).
struct Blast {
    i32 cx, cy, r2;
    Blast(u32 x, u32 y, i32 size) {
        const i32 h = size / 2;
        cx = (i32)x + wrap_mul(h, 512);
        cy = (i32)y + wrap_mul(h, 512);
        r2 = wrap_mul(size, size);
    }
};

}  // namespace

// Bombs: EAX = x, EDX = y (the blast's corner), EBX = size.  Each bomb
// inside is given a new speed away from the centre, falling off to 0 at the
// rim, and lifted a pixel; blast_hit_bomb tells whether one was moved.
// Keeps ECX, ESI, EDI and EBP.
void mxls_41f20d() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    wr32(blast_hit_bomb, 0);
    const Blast b(R.EAX, R.EDX, (i32)R.EBX);
    for (u32 i = 0; i < kBombs; i++) {
        poll_tick();
        R.ESI = ProximityBombRecord + kBombSize * i;
        const i32 px = (i32)rd32(R.ESI + ProximityBombRecord_pos_x);
        if (px == 0) continue;
        const i32 py = (i32)rd32(R.ESI + ProximityBombRecord_pos_y);
        const i32 dx = (px - b.cx) / 512;
        i32 dy = (py - b.cy) / 512;
        const i32 d2 = wrap_mul(dx, dx) + wrap_mul(dy, dy);
        if (d2 >= b.r2) continue;
        const i32 f = idiv_quot(wrap_mul(b.r2 - d2, 50), b.r2);
        R.EAX = (u32)dx;
        R.EDX = (u32)dy;
        call(0x41f20d, mxls_41dc03);
        i32 dist = (i32)R.EAX;
        if (dist == 0) {
            dist = 512;
            dy = -512;
        }
        wr32(R.ESI + ProximityBombRecord_vel_x, (u32)idiv_quot(wrap_mul(wrap_mul(f, dx), 512), wrap_mul(16, dist)));
        wr32(R.ESI + ProximityBombRecord_vel_y, (u32)idiv_quot(wrap_mul(wrap_mul(f, dy), 512), wrap_mul(16, dist)));
        wr32(R.ESI + ProximityBombRecord_pos_y, (u32)(py - 512));
        wr32(blast_hit_bomb, 1);
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Small projectiles: EAX = x, EDX = y, EBX = size.  Each one inside is
// thrown sideways away from the centre (fastest close to it) and upward
// (fastest level with it), and lifted a pixel.  Keeps ECX, ESI, EDI, EBP.
void mxls_41f32a() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const i32 size = (i32)R.EBX;
    const Blast b(R.EAX, R.EDX, size);
    for (u32 i = 0; i < kSmallProjectiles; i++) {
        poll_tick();
        R.ESI = SmallProjectile + kSmallProjectileSize * i;
        const i32 px = (i32)rd32(R.ESI + SmallProjectile_pos_x);
        if (px == 0) continue;
        const i32 py = (i32)rd32(R.ESI + SmallProjectile_pos_y);
        const i32 dx = (px - b.cx) / 512;
        const i32 dy = (py - b.cy) / 512;
        if (wrap_mul(dx, dx) + wrap_mul(dy, dy) >= b.r2) continue;
        const i32 k = dx >= 0 ? ((size - dx) | 1) : -((size + dx) | 1);
        wr32(R.ESI + SmallProjectile_vel_x, sar32((u32)wrap_mul(k, 512), 5));
        wr32(R.ESI + SmallProjectile_pos_y, (u32)(py - 512));
        const i32 rest = size - (dy < 0 ? -dy : dy);
        wr32(R.ESI + SmallProjectile_vel_y, (u32)-(i32)sar32((u32)wrap_mul(rest, 512), 6));
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Landscape objects: EAX = x, EDX = y, EBX = size, enlarged by a fifth.
// Each object inside has the landscape under its picture put back, starts
// an explosion of size 45 and damage 50 from 24 pixels above and left of
// it, and is gone; the commentary countdown starts unless its content is
// of kind 30 or 31.  Keeps ECX, ESI, EDI and EBP.
void mxls_41f422() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const Blast b(R.EAX, R.EDX, wrap_mul((i32)R.EBX, 12) / 10);
    for (u32 i = 0; i < kLandscapeObjects; i++) {
        poll_tick();
        R.ESI = LandscapeObject + kLandscapeObjectSize * i;
        const i32 px = (i32)rd32(R.ESI + LandscapeObject_pos_x);
        if (px == 0) continue;
        const i32 py = (i32)rd32(R.ESI + LandscapeObject_pos_y);
        const i32 dx = (px - b.cx) / 512;
        const i32 dy = (py - b.cy) / 512;
        if (wrap_mul(dx, dx) + wrap_mul(dy, dy) >= b.r2) continue;
        if (rd32(R.ESI + LandscapeObject_map_offset) != 0) {
            R.EAX = i;
            call(0x41f422, mxls_421b10);
        }
        push32(0);
        R.EAX = (u32)(px - 12288);
        R.EDX = (u32)(py - 12288);
        R.EBX = 45;
        R.ECX = 50;
        call(0x41f422, mxls_41b335);
        const u32 kind = rd32(ObjectKindTable + 4 * rd32(R.ESI + LandscapeObject_content));
        wr32(R.ESI + LandscapeObject_pos_x, 0);
        if ((kind & ~1u) != 30) wr32(explosion_turn_word, kCommentaryDelay);
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
