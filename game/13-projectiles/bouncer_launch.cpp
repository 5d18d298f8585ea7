// The bouncing projectile's launch from the current unit and its sprite.
// Kinds 4, 36, 54 and 67 are charges thrown with the fire strength (on a
// computer team's turn the computer player's plan places them); kind 11 is
// the ticking charge, thrown weaker, with a fuse of its own and an animated
// strip that counts the fuse down.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kPlainImage = SpriteSheet + 310 * 320 + 240;        // 6 x 6
constexpr u32 kTickerRight = SpriteSheet + 194 * 320 + 64;        // 10 frames of 16 x 13
constexpr u32 kTickerLeft = MirroredSpriteSheet + 194 * 320 + 64;
constexpr u32 kTickerFuse = 250;
constexpr u32 kSampleTickerThrow = 38;
constexpr u32 B = BouncingProjectile;

// trunc(f x aim / 256) with a 32-bit product.
u32 throw_speed(u32 f, u32 aim) { return (u32)((i32)(f * aim) / 256); }

}  // namespace

// Launch: EAX = kind (4, 11, 36, 54 or 67).  Nothing happens while a
// bouncing projectile is under way.  Keeps every register but EAX.
void mxls_41ba66() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd32(B + BouncingProjectile_pos_x) == 0) {
        const u32 kind = R.EAX;
        wr32(B + BouncingProjectile_type, kind);
        const u32 unit = rd32(current_unit);
        const bool right = units::field(unit, UnitRecord_facing) == 1;
        const u32 ux = (u32)units::field(unit, UnitRecord_pos_x), uy = (u32)units::field(unit, UnitRecord_pos_y);
        wr32(B + BouncingProjectile_pos_x, right ? ux + 3072 : ux - 3072);
        wr32(B + BouncingProjectile_pos_y, uy - 6144);
        wr32(B + BouncingProjectile_fuse, rd32(fuse_setting));
        if (kind == 4) wr32(shot_timer, 125);
        const u32 s = rd32(shot_strength);
        if (kind == 11) {
            wr32(B + BouncingProjectile_pos_x, right ? ux + 1536 : ux - 1536);
            wr32(B + BouncingProjectile_pos_y, uy - 2048);
            const u32 f = 64 * s - 960;
            const u32 vx = throw_speed(f, rd32(aim_dx));
            wr32(B + BouncingProjectile_vel_x, vx);
            wr32(B + BouncingProjectile_vel_y, 0u - throw_speed(f, rd32(aim_y)));
            wr32(B + BouncingProjectile_sprite_sheet, (i32)vx <= 0 ? kTickerLeft : kTickerRight);
            wr32(bouncer_spin, 0);
            wr32(B + BouncingProjectile_fuse, kTickerFuse);
            R.EAX = rd32(B + BouncingProjectile_pos_x);
            call(0x41ba66, mxls_4083b9);
            R.EDX = R.EAX;
            R.EAX = kSampleTickerThrow;
            R.EBX = 255;
            R.ECX = rd32(current_unit);
            call(0x41ba66, mxls_42b472);
        } else {
            wr32(B + BouncingProjectile_sprite_sheet, kPlainImage);
            if (rd32(ai_active) != 0) {
                R.EAX = 0;  // the record index
                call(0x41ba66, mxls_4294ad);
            } else {
                const u32 f = 349 * s - 5235;
                wr32(B + BouncingProjectile_vel_x, throw_speed(f, rd32(aim_dx)));
                wr32(B + BouncingProjectile_vel_y, 0u - throw_speed(f, rd32(aim_y)));
            }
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

// Draw: queues the bouncing projectile's sprite.  The ticking charge shows
// the frame of its fuse (five steps of 50 ticks, the low bit blinking every
// 4 ticks), 14 px further left when it faces left; the others their 6 x 6
// image moved by the rebound look's offsets.  Keeps every register but EAX.
void mxls_41d03b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(B + BouncingProjectile_pos_x) != 0) {
        const i32 px = (i32)rd32(B + BouncingProjectile_pos_x) / 512;
        const i32 py = (i32)rd32(B + BouncingProjectile_pos_y) / 512;
        const u32 sheet = rd32(B + BouncingProjectile_sprite_sheet);
        if (rd32(B + BouncingProjectile_type) == 11) {
            const i32 fuse = (i32)rd32(B + BouncingProjectile_fuse);
            i32 a = 8 - 2 * (fuse / 50);
            if (a < 0) a += 2;
            const u32 frame = (u32)a | ((u32)(fuse / 4) & 1);
            R.EAX = sheet + 16 * frame;
            R.EDX = (u32)(sheet == kTickerLeft ? px - 14 : px);
            R.EBX = (u32)(py - 11);
            R.ECX = 16;
            push32(13);
        } else {
            R.EAX = sheet;
            R.EDX = (u32)px + rd32(bouncer_draw_dx);
            R.EBX = (u32)py + rd32(bouncer_draw_dy) - 3;
            R.ECX = 6;
            push32(6);
        }
        call(0x41d03b, mxls_408076);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
