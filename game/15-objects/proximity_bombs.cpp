// Proximity bombs: 24 slots of 40 bytes that a unit sets down or the
// landscape set-up scatters.  Each tick they fall, bounce and spin, and a
// unit that comes near sets them off: at once, or for the scattered ones
// after a beeping countdown.  Each frame every bomb queues its spin frame.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SLOTS = 24;
constexpr u32 SLOT_SIZE = ProximityBombRecord_size;
constexpr u32 SPIN_FRAMES = SpriteSheet + 357 * 320;  // 8 frames of 16 x 7, 16 columns apart

constexpr i32 KIND_NEVER = -1;
constexpr i32 KIND_PLACED = 1536;
constexpr u32 STATE_NO_TRIGGER = 24;  // the current unit's state in which no bomb triggers

// Locals of the update, below EBP: the working pixel cells the trace
// rewrites, the blocked pixel it reports, and the velocity pair the bounce
// works on.
constexpr u32 LOCAL_PX = 4;
constexpr u32 LOCAL_PY = 8;
constexpr u32 LOCAL_HIT_X = 12;
constexpr u32 LOCAL_HIT_Y = 16;
constexpr u32 LOCAL_VX = 20;
constexpr u32 LOCAL_VY = 24;
constexpr u32 LOCALS = 24;

i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }

}  // namespace

// Place a bomb: EAX = x, EDX = y (1/512 px).  Takes the first free slot, or
// slot 0 when all are in use (its bomb vanishes).  The previous position is
// left as it is.  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_420479() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = ProximityBombRecord;
    for (R.ECX = 0; R.ECX < SLOTS; R.ECX++) {
        poll_tick();
        const u32 slot = ProximityBombRecord + SLOT_SIZE * R.ECX;
        if (rd32(slot + ProximityBombRecord_pos_x) == 0) {
            R.EBX = slot;
            break;
        }
    }
    wr32(R.EBX + ProximityBombRecord_pos_y, R.EDX);
    wr32(R.EBX + ProximityBombRecord_pos_x, R.EAX);
    wr32(R.EBX + ProximityBombRecord_vel_x, 0);
    wr32(R.EBX + ProximityBombRecord_vel_y, 0);
    wr32(R.EBX + ProximityBombRecord_spin, 0);
    wr32(R.EBX + ProximityBombRecord_counter, 0);
    wr32(R.EBX + ProximityBombRecord_countdown, 0);
    wr32(R.EBX + ProximityBombRecord_kind, (u32)KIND_PLACED);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Update every bomb once per tick.  Keeps every register but EAX.
void mxls_4204ea() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    const u32 px_cell = R.EBP - LOCAL_PX, py_cell = R.EBP - LOCAL_PY;
    for (R.EDI = 0; R.EDI < SLOTS; R.EDI++) {
        poll_tick();
        R.ESI = ProximityBombRecord + SLOT_SIZE * R.EDI;
        if (rd32(R.ESI + ProximityBombRecord_pos_x) == 0) continue;

        // Motion under gravity.
        const u32 vy = rd32(R.ESI + ProximityBombRecord_vel_y) + rd32(gravity);
        wr32(R.ESI + ProximityBombRecord_vel_y, vy);
        u32 x = rd32(R.ESI + ProximityBombRecord_pos_x), y = rd32(R.ESI + ProximityBombRecord_pos_y);
        wr32(R.ESI + ProximityBombRecord_prev_x, x);
        wr32(R.ESI + ProximityBombRecord_prev_y, y);
        x += rd32(R.ESI + ProximityBombRecord_vel_x);
        y += vy;
        wr32(R.ESI + ProximityBombRecord_pos_x, x);
        wr32(R.ESI + ProximityBombRecord_pos_y, y);
        set_local32(LOCAL_PX, (u32)((i32)x / 512));
        set_local32(LOCAL_PY, (u32)((i32)y / 512));

        // Camera hold.
        i32 hold = (i32)rd32(R.ESI + ProximityBombRecord_counter);
        if (hold < 0) hold = 0;
        if (hold != 0) hold--;
        wr32(R.ESI + ProximityBombRecord_counter, (u32)hold);

        // Spin with the horizontal speed.
        const i32 vx = (i32)rd32(R.ESI + ProximityBombRecord_vel_x);
        if (vx != 0) wr32(settle_ticks, 50);
        i32 step = vx / 64;
        if (step == 0) step = vx >= 0 ? 1 : -1;
        wr32(R.ESI + ProximityBombRecord_spin, (rd32(R.ESI + ProximityBombRecord_spin) + (u32)step) & 0x7F);

        // Path from the previous pixel, leaving out the unit of the slot's
        // number.
        push32(R.EBP - LOCAL_HIT_Y);
        push32(R.EBP - LOCAL_HIT_X);
        push32((u32)((i32)rd32(R.ESI + ProximityBombRecord_prev_y) / 512));
        R.ECX = (u32)((i32)rd32(R.ESI + ProximityBombRecord_prev_x) / 512);
        R.EBX = py_cell;
        R.EDX = px_cell;
        R.EAX = R.EDI;
        call(0x4204EA, mxls_41a406);
        if (R.EAX != 0) {
            const i32 px = (i32)local32(LOCAL_PX), py = (i32)local32(LOCAL_PY);
            wr32(R.ESI + ProximityBombRecord_pos_x,
                 (rd32(R.ESI + ProximityBombRecord_pos_x) & 0x1FF) | ((u32)px * 512));
            wr32(R.ESI + ProximityBombRecord_pos_y,
                 (rd32(R.ESI + ProximityBombRecord_pos_y) & 0x1FF) | ((u32)py * 512));
            set_local32(LOCAL_VX, rd32(R.ESI + ProximityBombRecord_vel_x));
            set_local32(LOCAL_VY, rd32(R.ESI + ProximityBombRecord_vel_y));
            push32(0);
            R.ECX = R.EBP - LOCAL_VY;
            R.EBX = R.EBP - LOCAL_VX;
            R.EDX = (u32)py;
            R.EAX = (u32)px;
            call(0x4204EA, mxls_41c038);  // bounce
            const i32 nvx = (i32)local32(LOCAL_VX), nvy = (i32)local32(LOCAL_VY);
            wr32(R.ESI + ProximityBombRecord_vel_x, (u32)nvx);
            wr32(R.ESI + ProximityBombRecord_vel_y, (u32)nvy);
            if (nvx == 0) wr32(R.ESI + ProximityBombRecord_spin, 0);
            if (abs32(nvy) > 256 || abs32(nvx) > 256) {
                R.EAX = (u32)px * 512;
                call(0x4204EA, mxls_4083b9);
                R.EDX = R.EAX;
                R.EAX = 40;
                R.EBX = 255;
                R.ECX = rd32(current_unit);
                call(0x4204EA, mxls_42b472);
            }
        }

        // Trigger box around the working pixel.
        const i32 px = (i32)local32(LOCAL_PX), py = (i32)local32(LOCAL_PY);
        R.EAX = (u32)px * 512 - 512;
        R.EDX = (u32)py * 512 - 1024;
        R.EBX = 9216;
        R.ECX = 11264;
        call(0x4204EA, mxls_41d987);  // unit box test
        bool explode = false;
        const i32 kind = (i32)rd32(R.ESI + ProximityBombRecord_kind);
        const u32 cu = rd32(current_unit);
        if (R.EAX != 0 && rd32(hold_ticks) == 0 &&
            rd32(UnitRecord + UnitRecord_size * cu + UnitRecord_state) != STATE_NO_TRIGGER &&
            !(rd32(end_turn_countdown) != 0 && kind != 0) && kind != KIND_NEVER) {
            const u32 option = rd32(bomb_fuse_time);
            if (option == 0 || kind != 0) {
                explode = true;
            } else if (rd32(R.ESI + ProximityBombRecord_countdown) == 0) {
                if (option == 4) {
                    R.EAX = 2;
                    R.EDX = 150;
                    call(0x4204EA, mxls_418021);
                    wr32(R.ESI + ProximityBombRecord_countdown, R.EAX & ~1u);
                } else {
                    wr32(R.ESI + ProximityBombRecord_countdown, option * 50);
                }
            }
        }

        // Countdown with a beep every eight ticks.
        if (!explode && rd32(R.ESI + ProximityBombRecord_countdown) != 0) {
            if ((rd32(R.ESI + ProximityBombRecord_countdown) & 15) == 0) {
                R.EAX = rd32(R.ESI + ProximityBombRecord_pos_x);
                call(0x4204EA, mxls_4083b9);
                R.EDX = R.EAX;
                R.EAX = 30;
                R.EBX = 128;
                R.ECX = rd32(current_unit);
                call(0x4204EA, mxls_42b472);
            }
            const u32 left = rd32(R.ESI + ProximityBombRecord_countdown) - 2;
            wr32(R.ESI + ProximityBombRecord_countdown, left);
            if (left == 0) explode = true;
        }

        if (explode) {
            wr32(R.ESI + ProximityBombRecord_pos_x, 0);
            const u32 unit = UnitRecord + UnitRecord_size * rd32(found_unit);
            wr32(unit + UnitRecord_pos_x, rd32(unit + UnitRecord_pos_x) - rd32(unit + UnitRecord_vel_x));
            wr32(unit + UnitRecord_pos_y, rd32(unit + UnitRecord_pos_y) - rd32(unit + UnitRecord_vel_y));
            push32(5);
            R.ECX = 50;
            R.EBX = 45;
            R.EDX = (u32)(py - 24) * 512;
            R.EAX = (u32)(px - 24) * 512;
            call(0x4204EA, mxls_41b335);  // explosion start
        }

        // Leaving the world: into the water with a splash, past the sides
        // silently.
        if (py > 382 || (u32)px >= 961) {
            if (py >= 383) {
                R.EAX = (u32)px * 512;
                R.EDX = 128;
                call(0x4204EA, mxls_419e61);  // splash
            }
            wr32(R.ESI + ProximityBombRecord_pos_x, 0);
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

// Queue every bomb's spin frame (16 x 7, drawn 4 pixels left of and above
// its pixel).  Keeps every register but EAX.
void mxls_420914() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ESI = ProximityBombRecord; R.ESI < ProximityBombRecord + SLOT_SIZE * SLOTS; R.ESI += SLOT_SIZE) {
        poll_tick();
        if (rd32(R.ESI + ProximityBombRecord_pos_x) == 0) continue;
        push32(7);
        R.ECX = 16;
        R.EBX = (u32)((i32)rd32(R.ESI + ProximityBombRecord_pos_y) / 512 - 4);
        R.EDX = (u32)((i32)rd32(R.ESI + ProximityBombRecord_pos_x) / 512 - 4);
        R.EAX = SPIN_FRAMES + 16 * (rd32(R.ESI + ProximityBombRecord_spin) / 16);
        call(0x420914, mxls_408076);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
