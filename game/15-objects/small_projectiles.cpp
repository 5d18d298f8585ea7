// Small projectiles: ten fragments of 28 bytes that the projectile code
// throws.  Each tick they fly, spin and fall; on ground (or an obstacle
// unit) a plain one or a type-54 one explodes at once, a type-67 one cuts
// its way in for eleven more ticks first; below row 386 they splash away.
// Each frame every fragment queues one sprite.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 RECORDS = 10;
constexpr u32 RECORD_SIZE = SmallProjectile_size;

constexpr u32 TYPE_LARGE = 54;
constexpr u32 TYPE_CUTTER = 67;

constexpr u32 PLAIN_FRAMES = SpriteSheet + 354 * 320 + 128;   // 3 x 3, 8 frames
constexpr u32 LARGE_FRAMES = SpriteSheet + 595 * 320 + 128;   // 16 x 11, 8 frames
constexpr u32 CUTTER_FRAMES = SpriteSheet + 769 * 320 + 144;  // 7 x 16, 4 frames
constexpr u32 CUT_MASK = SpriteSheet + 721 * 320 + 272;       // 11 x 11, bytes other than 128 cut

// A pixel of the map (inside it) is solid when it holds ground or an
// obstacle unit covers its occupancy cell.
bool solid(i32 x, i32 y) {
    if (rd8(LandscapeMap + 960 * (u32)y + (u32)x) != 128) return true;
    return (rd16(UnitOccupancyMask + 960 * (u32)(y / 2) + 2 * (u32)(x / 2)) & rd16(obstacle_mask)) != 0;
}

}  // namespace

// Update every small projectile once per tick.  Keeps every register but
// EAX.
void mxls_420989() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    for (R.EDI = 0; R.EDI < RECORDS; R.EDI++) {
        poll_tick();
        R.ESI = SmallProjectile + RECORD_SIZE * R.EDI;
        if (rd32(R.ESI + SmallProjectile_pos_x) == 0) continue;
        wr32(settle_ticks, 50);

        const u32 x = rd32(R.ESI + SmallProjectile_pos_x) + rd32(R.ESI + SmallProjectile_vel_x);
        const u32 y = rd32(R.ESI + SmallProjectile_pos_y) + rd32(R.ESI + SmallProjectile_vel_y);
        wr32(R.ESI + SmallProjectile_pos_x, x);
        wr32(R.ESI + SmallProjectile_pos_y, y);
        const i32 vy = (i32)rd32(R.ESI + SmallProjectile_vel_y);
        if (vy <= 8191) wr32(R.ESI + SmallProjectile_vel_y, (u32)vy + rd32(gravity));
        const i32 vx = (i32)rd32(R.ESI + SmallProjectile_vel_x);
        const u32 rotation = rd32(R.ESI + SmallProjectile_rotation) + (vx > 0 ? 8u : (u32)-8);
        wr32(R.ESI + SmallProjectile_rotation, rotation & 127);

        const i32 px = (i32)x / 512, py = (i32)y / 512;
        const u32 type = rd32(R.ESI + SmallProjectile_type);
        const u32 unit = rd32(current_unit);
        const u32 power = rd32(UnitRecord + UnitRecord_size * unit + UnitRecord_weapon_power);
        if (px >= 0 && px <= 959 && py >= 9 && py <= 385) {
            bool explode = false;
            u32 size = 55, damage = power;
            if (type == TYPE_CUTTER) {
                if (rd32(R.ESI + SmallProjectile_cut_countdown) == 0 && (solid(px, py) || solid(px, py + 1)))
                    wr32(R.ESI + SmallProjectile_cut_countdown, 12);
                u32 count = rd32(R.ESI + SmallProjectile_cut_countdown);
                if (count != 0) {
                    count--;
                    wr32(R.ESI + SmallProjectile_cut_countdown, count);
                    if (count != 0) {
                        const i32 nvx = (i32)rd32(R.ESI + SmallProjectile_vel_x);
                        const i32 nvy = (i32)rd32(R.ESI + SmallProjectile_vel_y);
                        const bool slow = (count & 3) != 0 && nvy <= 100 && nvx <= 1024 && nvx >= -1024;
                        if (!slow) {
                            push32(960);
                            push32(320);
                            push32(11);
                            push32(11);
                            R.ECX = (u32)py;
                            R.EBX = (u32)px;
                            R.EDX = LandscapeMap;
                            R.EAX = CUT_MASK;
                            call(0x420989, mxls_41f526);  // map cut
                        }
                    } else {
                        explode = true;
                    }
                }
            } else if (solid(px, py) || solid(px, py + 1)) {
                explode = true;
                if (type != TYPE_LARGE) {
                    const u32 bonus = rd32(TeamBonusFlags + 12 * (unit / 4) + 4);
                    if (bonus != 0 && rd32(small_projectile_spawning) == 0) {
                        size = 45;
                        damage = 2 * power;
                    } else {
                        size = 24;
                    }
                }
            }
            if (explode) {
                wr32(R.ESI + SmallProjectile_pos_x, 0);
                push32(10);
                R.ECX = damage;
                R.EBX = size;
                R.EDX = (u32)(py - 28) * 512;
                R.EAX = (u32)(px - 8) * 512;
                call(0x420989, mxls_41b335);  // explosion start
            }
        }

        if (py >= 387 || (u32)px > 960) {
            if (py >= 387) {
                R.EBX = type;
                R.EDX = (type == TYPE_LARGE || type == TYPE_CUTTER) ? 255 : 128;
                R.EAX = (u32)px * 512;
                call(0x420989, mxls_419e61);  // splash
            }
            wr32(R.ESI + SmallProjectile_pos_x, 0);
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Queue one sprite per small projectile, its frame chosen by the rotation.
// Keeps every register but EAX.
void mxls_420da9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ESI = SmallProjectile; R.ESI < SmallProjectile + RECORD_SIZE * RECORDS; R.ESI += RECORD_SIZE) {
        poll_tick();
        if (rd32(R.ESI + SmallProjectile_pos_x) == 0) continue;
        const i32 px = (i32)rd32(R.ESI + SmallProjectile_pos_x) / 512;
        const i32 py = (i32)rd32(R.ESI + SmallProjectile_pos_y) / 512;
        const u32 rotation = rd32(R.ESI + SmallProjectile_rotation);
        const u32 type = rd32(R.ESI + SmallProjectile_type);
        if (type == TYPE_CUTTER) {
            push32(16);
            R.ECX = 7;
            R.EBX = (u32)(py - 6);
            R.EDX = (u32)(px - 3);
            R.EAX = CUTTER_FRAMES + 16 * (u32)((i32)rotation / 32);
        } else if (type == TYPE_LARGE) {
            push32(11);
            R.ECX = 16;
            R.EBX = (u32)(py - 4);
            R.EDX = (u32)(px - 5);
            R.EAX = LARGE_FRAMES + 16 * (u32)((i32)rotation / 16);
        } else {
            push32(3);
            R.ECX = 3;
            R.EBX = (u32)(py - 4);
            R.EDX = (u32)(px - 5);
            R.EAX = PLAIN_FRAMES + 16 * (u32)((i32)rotation / 16);
        }
        call(0x420DA9, mxls_408076);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
