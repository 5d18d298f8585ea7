// The bouncing projectile's flight, one step per logic tick: a pending
// reaction sample of a nearby unit, the step under gravity, the fuse, the
// camera, the trace through the landscape and the units with its rebound,
// the rebound look, the detonation by type when the fuse has run out, and
// the loss in the water or off the sides.  Also the reaction search and the
// detonations of the four charges that have their own.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 B = BouncingProjectile;
constexpr u32 kPlainImage = SpriteSheet + 310 * 320 + 240;
constexpr u32 kSideSpinImage = SpriteSheet + 310 * 320 + 272;
constexpr u32 kUpSpinImage = SpriteSheet + 310 * 320 + 280;
constexpr u32 kReactionSamples[3] = {16, 23, 31};
constexpr u32 kSampleTick = 29, kSampleLost = 41;
constexpr u32 kSpin = 4;
constexpr i32 kWaterRow = 382, kMapRight = 960;

// The flight's locals, below EBP.
constexpr u32 LOCAL_X1 = 4;    // new position, pixels; the trace may pull it back
constexpr u32 LOCAL_Y1 = 8;
constexpr u32 LOCAL_X0 = 12;   // previous position, pixels
constexpr u32 LOCAL_Y0 = 16;
constexpr u32 LOCAL_HIT_X = 20;
constexpr u32 LOCAL_HIT_Y = 24;
constexpr u32 LOCAL_VX = 28;   // the velocity handed to the bounce
constexpr u32 LOCAL_VY = 32;
constexpr u32 LOCALS = 32;

// Play sample id at world x (1/512 px) with the volume, bank of unit.
void play_at(u32 caller, u32 sample, u32 x, u32 volume, u32 unit) {
    R.EAX = x;
    call(caller, mxls_4083b9);
    R.EDX = R.EAX;
    R.EAX = sample;
    R.EBX = volume;
    R.ECX = unit;
    call(caller, mxls_42b472);
}

// Explosion start with the blast's extra depth pushed as its stack argument.
void explode(u32 caller, u32 x, u32 y, u32 size, u32 damage, u32 blast_dy) {
    push32(blast_dy);
    R.EAX = x;
    R.EDX = y;
    R.EBX = size;
    R.ECX = damage;
    call(caller, mxls_41b335);
}

// The charges with a detonation of their own: an explosion up and left of
// the point (EAX, EDX in pixels), then five fragments from the point itself.
void burst(u32 caller, u32 size, u32 damage, u32 blast_dy, GuestFn fragments) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    explode(caller, R.ESI * 512 - 6144, (R.EDI - 24) * 512, size, damage, blast_dy);
    R.EAX = R.ESI * 512;
    R.EDX = R.EDI * 512;
    call(caller, fragments);
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

u32 weapon_power_of_current() { return (u32)units::field(rd32(current_unit), UnitRecord_weapon_power); }

// The current unit's action words, cleared when the ticking charge ends.
void clear_ticker_unit_state() {
    const u32 u = units::unit(rd32(current_unit));
    wr32(u + UnitRecord_anim_rate, 0);
    wr32(u + UnitRecord_aux_3c, 0);
}

}  // namespace

// Type-54 detonation at (EAX, EDX) pixels: size 56, the unit's weapon
// power, then type-54 fragments.  Keeps EBX, ECX, ESI, EDI, EBP.
void mxls_41c8b6() {
    burst(0x41c8b6, 56, weapon_power_of_current(), 0, mxls_41b558);
    RET();
}

// Type-67 detonation: as type 54 with type-67 fragments.
void mxls_41c8fa() {
    burst(0x41c8fa, 56, weapon_power_of_current(), 0, mxls_41b5c2);
    RET();
}

// Type-36 detonation: size 23, damage 30, the blast 10 px deeper, then
// type-0 fragments.
void mxls_41c93e() {
    burst(0x41c93e, 23, 30, 10, mxls_41b4f5);
    RET();
}

// Type-11 detonation: ends the current team's turn, then a size-75
// explosion 24 px up and left.  No fragments.  Keeps EBX, ECX, ESI, EDI, EBP.
void mxls_41c977() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    R.ESI = R.EAX;
    clear_ticker_unit_state();
    wr32(turn_input, 0);
    wr32(turn_hold, 1);
    explode(0x41c977, (R.ESI - 24) * 512, (R.EDX - 24) * 512, 75, weapon_power_of_current(), 2);
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reaction search: EAX = record index.  The last unit in play within 128 px
// of the projectile arms the reaction: its team speaks 33 ticks before the
// fuse runs out.  Keeps every register but EAX.
void mxls_41c9dc() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 rec = B + 36 * R.EAX;
    const u32 px = rd32(rec + BouncingProjectile_pos_x), py = rd32(rec + BouncingProjectile_pos_y);
    const u32 fuse = rd32(rec + BouncingProjectile_fuse);
    for (R.ECX = 0; R.ECX < 16; R.ECX++) {
        poll_tick();
        const u32 u = units::unit(R.ECX);
        if (rd32(u + UnitRecord_pos_x) == 0) continue;
        const i32 dx = (i32)(rd32(u + UnitRecord_pos_x) - px) / 512;
        const i32 dy = (i32)(rd32(u + UnitRecord_pos_y) - py) / 512;
        if ((i32)((u32)dx * (u32)dx + (u32)dy * (u32)dy) <= 16383) {
            wr32(bouncer_reaction_unit, R.ECX);
            wr32(bouncer_reaction_x, px);
            wr32(reaction_countdown, fuse - 33);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Flight: one tick of the bouncing projectile.  Keeps every register but EAX.
void mxls_41ca71() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);

    if (rd32(reaction_countdown) != 0) {
        wr32(reaction_countdown, rd32(reaction_countdown) - 1);
        if (rd32(reaction_countdown) == 0) {
            R.EAX = 0;
            R.EDX = 2;
            call(0x41ca71, mxls_418021);
            play_at(0x41ca71, kReactionSamples[R.EAX], rd32(bouncer_reaction_x), 255, rd32(bouncer_reaction_unit));
        }
    }

    if (rd32(B + BouncingProjectile_pos_x) != 0) {
        const u32 type = rd32(B + BouncingProjectile_type);
        const u32 prev_x = rd32(B + BouncingProjectile_pos_x), prev_y = rd32(B + BouncingProjectile_pos_y);
        wr32(B + BouncingProjectile_prev_x, prev_x);
        wr32(B + BouncingProjectile_prev_y, prev_y);
        wr32(B + BouncingProjectile_pos_x, prev_x + rd32(B + BouncingProjectile_vel_x));
        wr32(B + BouncingProjectile_pos_y, prev_y + rd32(B + BouncingProjectile_vel_y));

        // Gravity: always on a computer team's turn; otherwise not at rest
        // and not beyond 16383, and a changed speed is always odd.
        const u32 vel_x = rd32(B + BouncingProjectile_vel_x), vel_y = rd32(B + BouncingProjectile_vel_y);
        if (rd32(ai_active) != 0)
            wr32(B + BouncingProjectile_vel_y, vel_y + rd32(gravity));
        else if ((i32)vel_y <= 16383 && (vel_x != 0 || vel_y != 0))
            wr32(B + BouncingProjectile_vel_y, (vel_y + rd32(gravity)) | 1);

        set_local32(LOCAL_X1, (u32)((i32)rd32(B + BouncingProjectile_pos_x) / 512));
        set_local32(LOCAL_Y1, (u32)((i32)rd32(B + BouncingProjectile_pos_y) / 512));
        set_local32(LOCAL_X0, (u32)((i32)prev_x / 512));
        set_local32(LOCAL_Y0, (u32)((i32)prev_y / 512));
        const u32 fuse = rd32(B + BouncingProjectile_fuse) - 1;
        wr32(B + BouncingProjectile_fuse, fuse);

        bool trace = true;
        if (type == 11) {
            if ((fuse & 15) == 0) play_at(0x41ca71, kSampleTick, local32(LOCAL_X1) * 512, 48, rd32(current_unit));
            wr32(settle_ticks, 50);
        } else {
            R.EAX = local32(LOCAL_X1);
            R.EDX = local32(LOCAL_Y1);
            R.EBX = rd32(B + BouncingProjectile_vel_x);
            R.ECX = rd32(B + BouncingProjectile_vel_y);
            call(0x41ca71, mxls_41ae82);
            trace = (i32)local32(LOCAL_Y1) >= 9;
        }
        u32 hit = 0;
        if (trace) {
            push32(R.EBP - LOCAL_HIT_Y);
            push32(R.EBP - LOCAL_HIT_X);
            push32(local32(LOCAL_Y0));
            R.EAX = rd32(current_unit);
            R.EDX = R.EBP - LOCAL_X1;
            R.EBX = R.EBP - LOCAL_Y1;
            R.ECX = local32(LOCAL_X0);
            call(0x41ca71, mxls_41a406);
            hit = R.EAX;
        }

        if (rd32(reaction_countdown) == 0 && rd32(bouncer_reaction_x) == 0 &&
            rd32(B + BouncingProjectile_vel_x) == 0 && rd32(B + BouncingProjectile_vel_y) == 0 &&
            (i32)rd32(B + BouncingProjectile_fuse) >= 38 && type == 4) {
            R.EAX = 0;
            call(0x41ca71, mxls_41c9dc);
        }

        // The rebound look: a few ticks of a turned image after a strong rebound.
        i32 spin = (i32)rd32(bouncer_spin);
        if (spin != 0) {
            if (spin > 0) {
                spin--;
                wr32(B + BouncingProjectile_sprite_sheet, kSideSpinImage);
                wr32(bouncer_draw_dx, 0);
                wr32(bouncer_draw_dy, (u32)-1);
            } else {
                spin++;
                wr32(B + BouncingProjectile_sprite_sheet, kUpSpinImage);
                wr32(bouncer_draw_dx, (u32)-1);
                wr32(bouncer_draw_dy, 1);
            }
            if (spin == 0) {
                wr32(B + BouncingProjectile_sprite_sheet, kPlainImage);
                wr32(bouncer_draw_dx, 0);
                wr32(bouncer_draw_dy, 0);
            }
            wr32(bouncer_spin, (u32)spin);
        }

        if (hit != 0) {
            wr32(B + BouncingProjectile_pos_x, local32(LOCAL_X1) * 512);
            wr32(B + BouncingProjectile_pos_y, local32(LOCAL_Y1) * 512);
            const u32 old_vx = rd32(B + BouncingProjectile_vel_x), old_vy = rd32(B + BouncingProjectile_vel_y);
            set_local32(LOCAL_VX, old_vx);
            set_local32(LOCAL_VY, old_vy);
            push32(rd32(toggle_setting));  // the damping setting
            R.EAX = local32(LOCAL_X1);
            R.EDX = local32(LOCAL_Y1);
            R.EBX = R.EBP - LOCAL_VX;
            R.ECX = R.EBP - LOCAL_VY;
            call(0x41ca71, mxls_41c038);
            const u32 vx = local32(LOCAL_VX), vy = local32(LOCAL_VY);
            if (type == 11) {
                const u32 hx = (u32)((i32)vx / 2), hy = (u32)((i32)vy / 2);
                wr32(B + BouncingProjectile_pos_x, rd32(B + BouncingProjectile_pos_x) + hx);
                wr32(B + BouncingProjectile_pos_y, rd32(B + BouncingProjectile_pos_y) + hy);
                wr32(B + BouncingProjectile_vel_x, hx);
                wr32(B + BouncingProjectile_vel_y, hy);
            } else {
                wr32(B + BouncingProjectile_pos_x, rd32(B + BouncingProjectile_pos_x) + vx);
                wr32(B + BouncingProjectile_pos_y, rd32(B + BouncingProjectile_pos_y) + vy);
                if (type == 4) {
                    auto strong = [](u32 v) { return (i32)v >= 257 || (i32)v <= -257; };
                    if (vx != old_vx && strong(vx)) wr32(bouncer_spin, kSpin);
                    if (vy != old_vy && strong(vy)) wr32(bouncer_spin, (u32)-(i32)kSpin);
                }
                wr32(B + BouncingProjectile_vel_x, vx);
                wr32(B + BouncingProjectile_vel_y, vy);
            }
        }

        const u32 x1 = local32(LOCAL_X1), y1 = local32(LOCAL_Y1);
        if ((i32)rd32(B + BouncingProjectile_fuse) <= 0) {
            R.EAX = x1;
            R.EDX = y1;
            if (type == 11) {
                call(0x41ca71, mxls_41c977);
            } else if (type == 36) {
                call(0x41ca71, mxls_41c93e);
            } else if (type == 54) {
                call(0x41ca71, mxls_41c8b6);
            } else if (type == 67) {
                call(0x41ca71, mxls_41c8fa);
            } else {
                const u32 team = (u32)((i32)rd32(current_unit) / 4);
                const u32 power = weapon_power_of_current();
                if (rd32(TeamBonusFlags + TeamBonusFlags_size * team + TeamBonusFlags_bonus_0) != 0)
                    explode(0x41ca71, (x1 - 24) * 512, (y1 - 24) * 512, 75, 2 * power, 2);
                else
                    explode(0x41ca71, (x1 - 16) * 512, (y1 - 24) * 512, 45, power, 5);
            }
            wr32(B + BouncingProjectile_pos_x, 0);
        }

        if ((i32)y1 > kWaterRow || x1 > (u32)kMapRight) {
            bool quiet_splash = false;
            if (type == 4 || type == 36) {
                R.EAX = 0;
                R.EDX = 4;
                call(0x41ca71, mxls_418021);
                if (R.EAX == 0) {
                    play_at(0x41ca71, kSampleLost, x1 * 512, 128, rd32(current_unit));
                    quiet_splash = true;
                }
            }
            if (!quiet_splash && (i32)y1 >= kWaterRow + 1) {
                R.EAX = x1 * 512;
                R.EDX = 128;
                call(0x41ca71, mxls_419e61);
            }
            wr32(B + BouncingProjectile_pos_x, 0);
            if (type == 11) {
                clear_ticker_unit_state();
                wr32(turn_hold, 1);
                wr32(turn_input, 0);
            }
        }
    }

    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
