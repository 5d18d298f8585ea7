// The projectile array's update, once per logic tick: the volley driver,
// then for every record in use the position step, the velocity step of its
// kind, the camera on shells, the trace through the landscape and the units
// (or the computer player's trigger), the push projectile's unit search and
// bomb knock-back, the swinging-line shot's range test and anchoring, the
// detonation effect of the kind on a hit, and the end of the flight below
// the water line or off the sides.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 P = ProjectileRecord;
constexpr u32 kRecords = 8;
constexpr u32 kPushHitLeft = SpriteSheet + 432 * 320 + 208, kPushHitRight = SpriteSheet + 441 * 320 + 208;
constexpr u32 kSamplePush = 11, kSampleLost = 41;
constexpr i32 kWaterRow = 382;

// The pass's locals, from ESP after its 24 bytes.
constexpr u32 HIT_Y = 0;
constexpr u32 HIT_X = 4;
constexpr u32 Y_PX = 8;
constexpr u32 X_PX = 12;
constexpr u32 TRIGGER = 16;
constexpr u32 PREV_Y_PX = 20;
constexpr u32 LOCALS = 24;

// Whether the hit pixel is landscape (units do not count): 0 for a pixel on
// row 0 or above, outside columns 0..959 or below the map's last row.
u32 landscape_flag(u32 hx, u32 hy) {
    wr16(obstacle_mask, 0);
    u32 flag = 0;
    if ((i32)hy > 0 && (i32)hy < 400 && hx <= 959 && rd8(LandscapeMap + hy * 960 + hx) != 128) flag = 1;
    wr16(obstacle_mask, 0xFFFF);
    return flag;
}

// An impact effect (large or small) with the landscape flag as its stack
// argument.
void impact(GuestFn effect, u32 x, u32 y, u32 vx, u32 vy, u32 flag) {
    push32(flag);
    R.EAX = x;
    R.EDX = y;
    R.EBX = vx;
    R.ECX = vy;
    call(0x41df80, effect);
}

// The detonation effect of the record's kind at the end of its flight.
void detonate(u32 rec, u32 fr) {
    const u32 kind = rd32(rec + ProjectileRecord_kind);
    const u32 vx = rd32(rec + ProjectileRecord_vel_x), vy = rd32(rec + ProjectileRecord_vel_y);
    const u32 hx = rd32(fr + HIT_X), hy = rd32(fr + HIT_Y);
    if (kind == 1) {
        const u32 flag = landscape_flag(hx, hy);
        impact(mxls_42009b, hx * 512, hy * 512, vx, vy, flag);
    } else if (kind == 34) {
        wr32(effect_x, rd32(fr + X_PX) * 512 + 2048);
        wr32(effect_y, rd32(fr + Y_PX) * 512 + 512);
        wr32(effect_counter, 1);
        wr32(effect_sheet, (i32)vx > 0 ? kPushHitRight : kPushHitLeft);
    } else if (kind == 39 || kind == 47) {
        if (rd32(volley_count) != 0) {
            if (rd32(shell39_mark) == 0) {
                wr32(shell39_mark, hx);
                wr32(volley_hit_y, hy);
            }
            const u32 flag = landscape_flag(hx, hy);
            impact(mxls_42020c, rd32(fr + X_PX) * 512, rd32(fr + Y_PX) * 512, vx, vy, flag);
        }
    } else if (kind == 56) {
        R.EAX = rd32(rec + ProjectileRecord_prev_x);
        R.EDX = rd32(rec + ProjectileRecord_prev_y);
        R.EBX = vx;
        call(0x41df80, mxls_41def3);
    } else {
        // Half a tick's travel back from the hit pixel, 16 px left, 24 px up.
        wr32(chosen_target_set, 0);
        const u32 ex = hx - (u32)((i32)vx / 1024), ey = hy - (u32)((i32)vy / 1024);
        push32(0);
        R.EAX = ex * 512 - 8192;
        R.EDX = ey * 512 - 12288;
        R.EBX = 45;
        R.ECX = rd32(units::unit(rd32(current_unit)) + UnitRecord_weapon_power);
        call(0x41df80, mxls_41b335);
    }
}

// The push projectile found unit u: it is pushed the way the current unit
// faces, lifted a pixel and hurt by the weapon's power.
void push_unit(u32 u) {
    const u32 c = units::unit(rd32(current_unit));
    const u32 target = units::unit(u);
    const u32 facing = rd32(c + UnitRecord_facing);
    wr32(target + UnitRecord_facing, facing);
    wr32(target + UnitRecord_vel_x, facing * 1331);
    wr32(target + UnitRecord_vel_y, (u32)-768);
    wr32(target + UnitRecord_pos_y, rd32(target + UnitRecord_pos_y) - 512);
    wr32(target + UnitRecord_moving, 1);
    R.EAX = u;
    R.EDX = rd32(c + UnitRecord_weapon_power);
    R.EBX = 0;
    call(0x41df80, mxls_40f494);
}

// The swinging-line shot left its range: the line is reset and can be
// chosen again after 25 ticks.
void release_line_shot(u32 rec) {
    wr32(swing_line_state, 1);
    wr32(rec + ProjectileRecord_pos_x, 0);
    wr32(refire_delay, 25);
    wr32(anchor_y, 0);
    wr32(action_taken, 0);
    wr32(line_end_x, 0);
    wr32(line_end_y, 0);
    wr32(anchor_x, 0);
    wr32(turn_input, 1);
    call(0x41df80, mxls_40a93d);
}

}  // namespace

// Update: one tick of the projectile array.  Keeps every register but EAX.
void mxls_41df80() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= LOCALS;
    const u32 fr = R.ESP;

    call(0x41df80, mxls_41d7b6);
    if ((i32)rd32(shot_timer) > 0) wr32(shot_timer, rd32(shot_timer) - 1);

    for (R.EDI = 0; R.EDI < kRecords; R.EDI++) {
        R.ESI = ProjectileRecord_size * R.EDI;
        const u32 rec = P + R.ESI;
        if (rd32(rec + ProjectileRecord_pos_x) != 0) {
            const u32 kind = rd32(rec + ProjectileRecord_kind);
            wr32(rec + ProjectileRecord_prev_y, rd32(rec + ProjectileRecord_pos_y));
            wr32(rec + ProjectileRecord_prev_x, rd32(rec + ProjectileRecord_pos_x));
            wr32(rec + ProjectileRecord_pos_x, rd32(rec + ProjectileRecord_pos_x) + rd32(rec + ProjectileRecord_vel_x));
            wr32(rec + ProjectileRecord_pos_y, rd32(rec + ProjectileRecord_pos_y) + rd32(rec + ProjectileRecord_vel_y));
            if (kind == 2) {
                R.EAX = R.EDI;
                call(0x41df80, mxls_41dc2b);
            } else if (kind == 0) {
                R.EAX = R.EDI;
                call(0x41df80, mxls_41db38);
            }

            R.EBP = (u32)((i32)rd32(rec + ProjectileRecord_prev_x) / 512);
            wr32(fr + PREV_Y_PX, (u32)((i32)rd32(rec + ProjectileRecord_prev_y) / 512));
            wr32(fr + X_PX, (u32)((i32)rd32(rec + ProjectileRecord_pos_x) / 512));
            wr32(fr + Y_PX, (u32)((i32)rd32(rec + ProjectileRecord_pos_y) / 512) - 1);
            wr32(rec + ProjectileRecord_countdown, rd32(rec + ProjectileRecord_countdown) - 1);

            if (kind == 0 || kind == 2) {
                wr32(fr + Y_PX, rd32(fr + Y_PX) + 1);
                R.EAX = rd32(fr + X_PX);
                R.EDX = rd32(fr + Y_PX);
                R.EBX = rd32(rec + ProjectileRecord_vel_x);
                R.ECX = rd32(rec + ProjectileRecord_vel_y);
                call(0x41df80, mxls_41ae82);
            }

            if ((i32)rd32(fr + Y_PX) > 16) {
                R.EAX = fr + X_PX;
                R.EDX = fr + Y_PX;
                R.EBX = fr + HIT_X;
                R.ECX = fr + HIT_Y;
                call(0x41df80, mxls_42956d);
                wr32(fr + TRIGGER, R.EAX);
                push32(fr + HIT_Y);
                push32(fr + HIT_X);
                push32(rd32(fr + PREV_Y_PX));
                R.EAX = rd32(current_unit);
                R.EDX = fr + X_PX;
                R.EBX = fr + Y_PX;
                R.ECX = R.EBP;
                call(0x41df80, mxls_41a406);
                R.EBP = R.EAX | rd32(fr + TRIGGER);
            } else {
                R.EBP = 0;
                if (kind == 1 || kind == 39 || kind == 47) wr32(rec + ProjectileRecord_pos_x, 0);
            }

            bool effect = true;
            if (kind == 34) {
                R.EAX = rd32(rec + ProjectileRecord_pos_x) + 1024;
                R.EDX = rd32(rec + ProjectileRecord_pos_y) + 1024;
                R.EBX = 4096;
                R.ECX = 4096;
                call(0x41df80, mxls_41d870);
                if (R.EAX != 0) {
                    const u32 u = rd32(found_unit);
                    R.EBP = 1;
                    push_unit(u);
                    wr32(rec + ProjectileRecord_pos_x, 0);
                    R.EAX = u;
                    call(0x41df80, mxls_408357);
                    R.EDX = R.EAX;
                    R.EAX = kSamplePush;
                    R.EBX = 255;
                    R.ECX = u;
                    call(0x41df80, mxls_42b472);
                }
                // The knock-back of the bombs near the projectile, also for
                // a record freed just above (its x then reads 0).
                R.EAX = rd32(rec + ProjectileRecord_pos_x) - 1024;
                R.EDX = rd32(rec + ProjectileRecord_pos_y) - 1024;
                R.EBX = 16;
                call(0x41df80, mxls_41f20d);
                if (rd32(blast_hit_bomb) != 0) wr32(rec + ProjectileRecord_pos_x, 0);
            } else if (kind == 56) {
                wr32(anchor_x, rd32(rec + ProjectileRecord_pos_x));
                wr32(anchor_y, rd32(rec + ProjectileRecord_pos_y));
                const u32 c = units::unit(rd32(current_unit));
                const i32 dx = (i32)(rd32(rec + ProjectileRecord_pos_x) - rd32(c + UnitRecord_pos_x)) / 512;
                const i32 dy = (i32)(rd32(rec + ProjectileRecord_pos_y) - rd32(c + UnitRecord_pos_y)) / 512;
                const i32 d2 = (i32)((u32)dx * (u32)dx + (u32)dy * (u32)dy);
                const i32 px = (i32)rd32(rec + ProjectileRecord_pos_x), py = (i32)rd32(rec + ProjectileRecord_pos_y);
                if (d2 > 22500 || py < 8 || py > 193536 || px < 512 || px > 491520) {
                    release_line_shot(rec);
                } else if (R.EBP != 0) {
                    wr32(anchor_x, rd32(fr + HIT_X) * 512);
                    wr32(anchor_y, rd32(fr + HIT_Y) * 512);
                    call(0x41df80, mxls_4227ba);
                } else {
                    effect = false;
                }
            }

            if (effect) {
                if (R.EBP != 0) {
                    detonate(rec, fr);
                    wr32(rec + ProjectileRecord_pos_x, 0);
                    wr32(follow_mode, 0);
                } else if (kind == 34 && rd32(rec + ProjectileRecord_countdown) == 0) {
                    detonate(rec, fr);
                    wr32(rec + ProjectileRecord_pos_x, 0);
                    wr32(follow_mode, 0);
                }
            }

            // The end of the flight: below the water line or off the sides.
            const i32 y_px = (i32)rd32(fr + Y_PX);
            if (y_px > kWaterRow || rd32(fr + X_PX) - 1 > 959) {
                bool splash = kind == 0 || kind == 2;
                if (kind == 0) {
                    R.EAX = 0;
                    R.EDX = 4;
                    call(0x41df80, mxls_418021);
                    if (R.EAX == 0) {
                        R.EAX = rd32(rec + ProjectileRecord_pos_x);
                        call(0x41df80, mxls_4083b9);
                        R.EDX = R.EAX;
                        R.EAX = kSampleLost;
                        R.EBX = 128;
                        R.ECX = rd32(current_unit);
                        call(0x41df80, mxls_42b472);
                        splash = false;
                    }
                }
                if (splash && y_px > kWaterRow) {
                    R.EAX = rd32(current_unit);
                    R.EDX = 128;
                    call(0x41df80, mxls_419e1b);
                }
                wr32(rec + ProjectileRecord_pos_x, 0);
                wr32(follow_mode, 0);
            }
        }
        poll_tick();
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
