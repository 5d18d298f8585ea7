// Launches into the projectile array: one shot of a launch kind from the
// current unit into record 0 (ballistic shell, straight shot, steered shell,
// push projectile, swinging-line shot), and the volley of weapons 39 and 47,
// whose driver puts one spread shot into the first free record every few
// ticks.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 P = ProjectileRecord;
constexpr u32 kShellSheet = SpriteSheet + 325 * 320;           // 16 directions, 16 bytes apart
constexpr u32 kPushLeft = SpriteSheet + 432 * 320 + 192;
constexpr u32 kPushRight = SpriteSheet + 441 * 320 + 192;
constexpr u32 kLineShot = SpriteSheet + 310 * 320 + 240;
constexpr u32 kSampleShot = 13, kSampleVolley = 21;
constexpr u32 kRecords = 8;

u32 current_record() { return units::unit(rd32(current_unit)); }

// Where a shot leaves the current unit: 3 px in front of it when it faces
// right, 5 px to the left otherwise, then 0.2 px per pixel of aim along the
// aim.
void start_point(u32& x, u32& y) {
    const u32 u = current_record();
    x = rd32(u + UnitRecord_draw_x) + ((i32)rd32(u + UnitRecord_facing) > 0 ? 1536u : (u32)-2560);
    x += (u32)idiv_quot((i32)(3072 * rd32(aim_dx)), 30);
    y = rd32(u + UnitRecord_draw_y) - 2560 - (u32)idiv_quot((i32)(3072 * rd32(aim_y)), 30);
}

// Velocity from the fire strength and the aim: (s - 15) x aim x 349 / 256.
void strength_speed(u32 rec) {
    const u32 s15 = rd32(shot_strength) - 15;
    wr32(rec + ProjectileRecord_vel_x, (u32)idiv_quot((i32)(s15 * rd32(aim_dx) * 349), 256));
    wr32(rec + ProjectileRecord_vel_y, 0u - (u32)idiv_quot((i32)(s15 * rd32(aim_y) * 349), 256));
}

// trunc(sine-table entry x 30 / 65536) for an angle step (low byte used).
u32 aim_component(u32 a) { return (u32)idiv_quot((i32)(rd32(SineTable256 + 4 * (a & 255)) * 30), 65536); }

// The launch sample 13, panned from record 0's x.  The swinging-line shot
// takes a poll step between the pan and the sample.
void play_shot_sample(u32 caller, u32 volume, bool poll_after_pan) {
    R.EAX = rd32(P + ProjectileRecord_pos_x);
    call(caller, mxls_4083b9);
    if (poll_after_pan) poll_tick();
    R.EDX = R.EAX;
    R.EAX = kSampleShot;
    R.EBX = volume;
    R.ECX = rd32(current_unit);
    call(caller, mxls_42b472);
}

}  // namespace

// Launch: EAX = launch kind (0, 1, 2, 34, 56), into record 0 and only while
// it is free.  Keeps every register but EAX.
void mxls_41d136() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd32(P + ProjectileRecord_pos_x) == 0) {
        const u32 kind = R.EAX;
        u32 x, y;
        start_point(x, y);
        wr32(P + ProjectileRecord_pos_x, x);
        wr32(P + ProjectileRecord_pos_y, y);
        wr32(P + ProjectileRecord_kind, kind);
        wr32(P + ProjectileRecord_countdown, 32);
        const u32 u = current_record();
        if (kind == 1) {
            wr32(P + ProjectileRecord_vel_x, 400 * rd32(aim_dx));
            wr32(P + ProjectileRecord_pos_y, y + 512);
            wr32(P + ProjectileRecord_vel_y, 0u - 400 * rd32(aim_y));
            if (rd32(ai_active) != 0) {
                R.EAX = 0;
                call(0x41d136, mxls_4295ad);
            }
            wr32(shot_timer, 24);
            play_shot_sample(0x41d136, 255, false);
        } else if (kind == 0) {
            wr32(P + ProjectileRecord_sprite, kShellSheet);
            if (rd32(ai_active) == 0) {
                strength_speed(P);
                wr32(P + ProjectileRecord_pos_x,
                     x - (u32)idiv_quot((i32)(2 * rd32(P + ProjectileRecord_vel_x)), 3));
                wr32(P + ProjectileRecord_pos_y,
                     y - (u32)idiv_quot((i32)(2 * rd32(P + ProjectileRecord_vel_y)), 3));
            } else {
                R.EAX = 0;
                call(0x41d136, mxls_42950f);
            }
            wr32(shot_timer, 75);
        } else if (kind == 2) {
            wr32(P + ProjectileRecord_pos_y, y - 1024);
            wr32(P + ProjectileRecord_sprite, kShellSheet);
            strength_speed(P);
            wr32(steer_ticks, 1);
            wr32(shot_timer, 75);
            wr32(P + ProjectileRecord_pos_x, x - (u32)idiv_quot((i32)(rd32(P + ProjectileRecord_vel_x)), 2));
            wr32(P + ProjectileRecord_pos_y,
                 rd32(P + ProjectileRecord_pos_y) - (u32)idiv_quot((i32)(rd32(P + ProjectileRecord_vel_y)), 2));
        } else if (kind == 34) {
            const i32 facing = (i32)rd32(u + UnitRecord_facing);
            u32 px = rd32(u + UnitRecord_draw_x) + (facing < 1 ? (u32)-2560 : 1536u);
            if (facing < 0) {
                wr32(P + ProjectileRecord_sprite, kPushLeft);
                wr32(P + ProjectileRecord_vel_x, (u32)-1536);
                px += 1024;
            } else {
                wr32(P + ProjectileRecord_sprite, kPushRight);
                wr32(P + ProjectileRecord_vel_x, 1536);
                px -= 1024;
            }
            wr32(P + ProjectileRecord_pos_x, px);
            wr32(P + ProjectileRecord_countdown, 20);
            wr32(P + ProjectileRecord_pos_y, rd32(u + UnitRecord_draw_y) - 1536);
            wr32(P + ProjectileRecord_vel_y, 0);
        } else if (kind == 56) {
            wr32(P + ProjectileRecord_sprite, kLineShot);
            wr32(swing_moved, 0);
            u32 f = rd32(u + UnitRecord_facing);
            if (f == 0) f = (u32)-1;
            const u32 a = rd32(aim_angle);
            wr32(aim_y, aim_component(a));
            wr32(aim_dx, aim_component(a + 64) * f);
            wr32(P + ProjectileRecord_vel_x, 150 * rd32(aim_dx));
            wr32(P + ProjectileRecord_vel_y, (u32)-150 * rd32(aim_y));
            play_shot_sample(0x41d136, 32, true);
        }
    }
    poll_tick();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// One volley shot into the first free record, its angle spread by 2 (weapon
// 39) or 4 steps either way; lost when the array is full.  Keeps every
// register but EAX.
void mxls_41d608() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    for (R.ESI = 0; R.ESI < kRecords; R.ESI++) {
        poll_tick();
        if (rd32(P + ProjectileRecord_size * R.ESI + ProjectileRecord_pos_x) == 0) break;
    }
    if (R.ESI < kRecords) {
        const u32 rec = P + ProjectileRecord_size * R.ESI;
        const u32 u = current_record();
        u32 x, y;
        start_point(x, y);
        wr32(rec + ProjectileRecord_pos_x, x);
        wr32(rec + ProjectileRecord_pos_y, y + 512);
        const u32 weapon = rd32(u + UnitRecord_weapon);
        wr32(rec + ProjectileRecord_kind, weapon);
        wr32(rec + ProjectileRecord_countdown, 0);
        const i32 spread = weapon == 39 ? 2 : 4;
        R.EAX = (u32)-spread;
        R.EDX = (u32)spread;
        call(0x41d608, mxls_418021);
        const u32 a = rd32(aim_angle) + R.EAX;
        wr32(rec + ProjectileRecord_vel_x, rd32(u + UnitRecord_facing) * aim_component(a + 64) * 400);
        wr32(rec + ProjectileRecord_vel_y, (u32)-400 * aim_component(a));
        if (rd32(ai_active) != 0) {
            R.EAX = R.ESI;
            call(0x41d608, mxls_4295ad);
        }
    }
    poll_tick();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Volley driver, once a tick while the volley count runs: a shot every 6th
// (weapon 39) or 3rd tick, the volley sample in between, and the turn's
// input ends with the last count.  Keeps every register but EAX.
void mxls_41d7b6() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    if (rd32(volley_count) != 0) {
        const i32 n = (i32)(rd32(volley_count) - 1);
        wr32(volley_count, (u32)n);
        bool shot, sample;
        if (rd32(current_record() + UnitRecord_weapon) == 39) {
            shot = n % 6 == 0;
            sample = (n & 3) == 3;
        } else {
            shot = n % 3 == 0;
            sample = n % 2 == 1;
        }
        if (shot) call(0x41d7b6, mxls_41d608);
        if (sample) {
            R.EAX = rd32(current_unit);
            call(0x41d7b6, mxls_408357);
            R.EDX = R.EAX;
            R.EAX = kSampleVolley;
            R.EBX = 255;
            R.ECX = rd32(current_unit);
            call(0x41d7b6, mxls_42b472);
        }
        if (rd32(volley_count) == 0) wr32(turn_input, 0);
    }
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
