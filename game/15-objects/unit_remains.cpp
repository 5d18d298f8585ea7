// Unit remains: the falling pair a unit leaves when it is taken out of play,
// a tumbling 2 x 2 particle and its team's 10 x 11 marker.  32 records of 32
// bytes; both fly up, fall, bounce on the landscape (units are no obstacle)
// and stay where they come to rest until they reach the water or the sides.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 RECORDS = 32;
constexpr u32 RECORD_SIZE = FallingObject_size;
constexpr u32 PARTICLE_IMAGES = SpriteSheet + 359 * 320 + 128;  // 8 images, 16 columns apart

// Locals of the update: the test pixel the trace rewrites, the blocked
// pixel it reports and the velocity pair of the bounce.
constexpr u32 LOCAL_TX = 4;
constexpr u32 LOCAL_TY = 8;
constexpr u32 LOCAL_HIT_X = 12;
constexpr u32 LOCAL_HIT_Y = 16;
constexpr u32 LOCAL_VX = 20;
constexpr u32 LOCAL_VY = 24;
constexpr u32 LOCALS = 24;

i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }

// First free record from `from` on, or `fallback` when none is free.
u32 free_record(u32 from, u32 fallback) {
    for (u32 i = from; i < RECORDS; i++) {
        poll_tick();
        if (rd32(FallingObject + RECORD_SIZE * i + FallingObject_pos_x) == 0) return i;
    }
    return fallback;
}

}  // namespace

// Spawn a pair: EAX = x, EDX = y (1/512 px), EBX = unit.  The particle takes
// the first free record (record 0 when none), the marker the next free one
// from there (record 1 when none).  Changes EAX, EBX and EDX; keeps ECX,
// ESI, EDI and EBP.
void mxls_420edd() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 x = R.EAX, y = R.EDX, unit = R.EBX;
    const u32 first = free_record(0, 0);
    R.ESI = FallingObject + RECORD_SIZE * first;
    wr32(R.ESI + FallingObject_pos_x, x);
    wr32(R.ESI + FallingObject_pos_y, y);
    wr32(R.ESI + FallingObject_kind, 0);
    R.EAX = (u32)-256;
    R.EDX = 256;
    call(0x420EDD, mxls_418021);
    wr32(R.ESI + FallingObject_vel_x, R.EAX);
    R.EAX = (u32)-768;
    R.EDX = (u32)-512;
    call(0x420EDD, mxls_418021);
    wr32(R.ESI + FallingObject_vel_y, R.EAX);
    wr32(R.ESI + FallingObject_frame, 0);

    R.EDI = FallingObject + RECORD_SIZE * free_record(first, 1);
    wr32(R.EDI + FallingObject_pos_x, x);
    wr32(R.EDI + FallingObject_pos_y, y);
    wr32(R.EDI + FallingObject_kind, 1);
    R.EAX = (u32)-256;
    R.EDX = 256;
    call(0x420EDD, mxls_418021);
    wr32(R.EDI + FallingObject_vel_x, R.EAX);
    R.EAX = (u32)-512;
    R.EDX = (u32)-256;
    call(0x420EDD, mxls_418021);
    wr32(R.EDI + FallingObject_vel_y, R.EAX);
    const u32 team_record = rd32(slot_team + 4 * (u32)((i32)unit / 4));
    wr32(R.EDI + FallingObject_frame,
         16 * rd32(TeamStyleRecord + TeamStyleRecord_size * team_record + TeamStyleRecord_marker_image));
    R.EBX = unit;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Update every falling object once per tick, with the units out of the
// obstacle mask.  Keeps every register but EAX.
void mxls_420fef() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    wr16(obstacle_mask, 0);
    for (R.EDI = 0; R.EDI < RECORDS; R.EDI++) {
        poll_tick();
        R.ESI = FallingObject + RECORD_SIZE * R.EDI;
        if (rd32(R.ESI + FallingObject_pos_x) == 0) continue;

        const u32 ox = rd32(R.ESI + FallingObject_pos_x), oy = rd32(R.ESI + FallingObject_pos_y);
        wr32(R.ESI + FallingObject_prev_x, ox);
        wr32(R.ESI + FallingObject_prev_y, oy);
        const u32 x = ox + rd32(R.ESI + FallingObject_vel_x), y = oy + rd32(R.ESI + FallingObject_vel_y);
        wr32(R.ESI + FallingObject_pos_x, x);
        wr32(R.ESI + FallingObject_pos_y, y);
        set_local32(LOCAL_TX, (u32)((i32)x / 512));
        set_local32(LOCAL_TY, (u32)((i32)y / 512));
        wr32(R.ESI + FallingObject_vel_y, rd32(R.ESI + FallingObject_vel_y) + rd32(gravity));

        const bool particle = rd32(R.ESI + FallingObject_kind) == 0;
        if (particle) {
            const i32 vx = (i32)rd32(R.ESI + FallingObject_vel_x);
            wr32(R.ESI + FallingObject_frame,
                 abs32(vx) >= 64 ? (rd32(R.ESI + FallingObject_frame) + (u32)(vx / 16)) & 0x7F : 0);
        } else {
            wr32(R.ESI + FallingObject_vel_x, 0);
        }

        push32(R.EBP - LOCAL_HIT_Y);
        push32(R.EBP - LOCAL_HIT_X);
        R.ECX = (u32)((i32)oy / 512);
        R.EBX = (u32)((i32)ox / 512);
        R.EDX = R.EBP - LOCAL_TY;
        R.EAX = R.EBP - LOCAL_TX;
        call(0x420FEF, mxls_41b02a);
        const i32 tx = (i32)local32(LOCAL_TX), ty = (i32)local32(LOCAL_TY);
        if (R.EAX != 0) {
            wr32(R.ESI + FallingObject_pos_x, (u32)tx * 512 + (rd32(R.ESI + FallingObject_pos_x) & 0x1FF));
            wr32(R.ESI + FallingObject_pos_y, (u32)ty * 512 + (rd32(R.ESI + FallingObject_pos_y) & 0x1FF));
            set_local32(LOCAL_VX, rd32(R.ESI + FallingObject_vel_x));
            set_local32(LOCAL_VY, rd32(R.ESI + FallingObject_vel_y));
            push32(0);
            R.ECX = R.EBP - LOCAL_VY;
            R.EBX = R.EBP - LOCAL_VX;
            R.EDX = (u32)ty;
            R.EAX = (u32)tx;
            call(0x420FEF, mxls_41c038);  // bounce
            const i32 vx = (i32)local32(LOCAL_VX), vy = (i32)local32(LOCAL_VY);
            wr32(R.ESI + FallingObject_vel_x, (u32)vx);
            wr32(R.ESI + FallingObject_vel_y, (u32)vy);
            if (particle && vx == 0) wr32(R.ESI + FallingObject_frame, 0);
            if (abs32(vy) > 256 || abs32(vx) > 256) {
                R.EAX = (u32)tx * 512;
                call(0x420FEF, mxls_4083b9);
                R.EDX = R.EAX;
                R.EAX = 30;
                R.EBX = 255;
                R.ECX = rd32(current_unit);
                call(0x420FEF, mxls_42b472);
            }
        }

        if (ty > 382 || (u32)tx >= 961) {
            if (ty >= 383) {
                R.EAX = (u32)tx * 512;
                R.EDX = 128;
                call(0x420FEF, mxls_419e61);  // splash
            }
            wr32(R.ESI + FallingObject_pos_x, 0);
        }
    }
    wr16(obstacle_mask, 0xFFFF);
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Queue every falling object: a marker shows its image with the position at
// its column 5, row 8; a particle its tumble image around its pixel.  Keeps
// every register but EAX.
void mxls_421253() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ESI = FallingObject; R.ESI < FallingObject + RECORD_SIZE * RECORDS; R.ESI += RECORD_SIZE) {
        poll_tick();
        if (rd32(R.ESI + FallingObject_pos_x) == 0) continue;
        const i32 px = (i32)rd32(R.ESI + FallingObject_pos_x) / 512;
        const i32 py = (i32)rd32(R.ESI + FallingObject_pos_y) / 512;
        const u32 frame = rd32(R.ESI + FallingObject_frame);
        if (rd32(R.ESI + FallingObject_kind) != 0) {
            push32(11);
            R.ECX = 10;
            R.EBX = (u32)(py - 8);
            R.EDX = (u32)(px - 5);
            R.EAX = FallingObjectImage + frame;
        } else {
            push32(2);
            R.ECX = 2;
            R.EBX = (u32)(py - 1);
            R.EDX = (u32)(px - 1);
            R.EAX = PARTICLE_IMAGES + 16 * (u32)((i32)frame / 16);
        }
        call(0x421253, mxls_408076);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
