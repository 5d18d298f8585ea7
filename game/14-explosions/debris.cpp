// Debris: the small pieces a crater throws out, in eight groups of 16 owned
// by the explosion slots.  They fly up from one point, fall under gravity,
// rebound off the landscape and the units with two thirds of their speed
// lost, show eight frames of 8 x 8 pixels as they age and are gone after 32
// ticks.  Nothing is spawned, moved or drawn while the debris option is off.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kGroupSize = 16;
constexpr u32 kPieces = 128;
constexpr u32 kStillMoving = 50;
constexpr i32 kAgeStep = 4, kAgeEnd = 128;
constexpr u8 kEmpty = 128;
constexpr u32 kSheetLeft = MirroredSpriteSheet + 753 * 320 + 160;  // pieces moving left or not sideways
constexpr u32 kSheetRight = SpriteSheet + 753 * 320 + 160;  // pieces moving right

}  // namespace

// Spawn: EAX = x, EDX = y (1/512 pixel), EBX = group g, ECX = count.  The
// first count records of the group start at the point with random speeds,
// all upward; the group goes live.  Keeps ESI and EDI; with the option off
// every register is kept.
void mxls_41f6c3() {
    if (rd32(debris_on) == 0) RET();
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    wr32(DebrisGroupFlags + 4 * R.EBX, 1);
    const u32 x = R.EAX, y = R.EDX;
    R.ESI = DebrisRecord_size * kGroupSize * R.EBX;               // record offset
    R.EDI = DebrisRecord_size * (kGroupSize * R.EBX + R.ECX);     // end offset
    while ((i32)R.ESI < (i32)R.EDI) {
        poll_tick();
        R.EBP = DebrisRecord + R.ESI;
        wr32(R.EBP + DebrisRecord_pos_x, x);
        wr32(R.EBP + DebrisRecord_pos_y, y);
        R.EAX = (u32)-1024;
        R.EDX = 1024;
        call(0x41f6c3, mxls_418021);
        wr32(R.EBP + DebrisRecord_vel_x, R.EAX);
        R.EAX = (u32)-1536;
        R.EDX = (u32)-512;
        call(0x41f6c3, mxls_418021);
        wr32(R.EBP + DebrisRecord_vel_y, R.EAX);
        wr32(R.EBP + DebrisRecord_parity, rd32(debris_parity_toggle));
        wr8(debris_parity_toggle, rd8(debris_parity_toggle) ^ 1);
        wr32(R.EBP + DebrisRecord_age, 0);
        R.ESI += DebrisRecord_size;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Update one group: EAX = its first record index (16 g).  Returns in EAX
// the activity countdown it leaves: 50 when a piece of the group was alive,
// else the countdown unchanged.  Pieces below the map's last row touch
// nothing.  Keeps every other register.
void mxls_41f760() {
    if (rd32(debris_on) == 0) {
        R.EAX = rd32(settle_ticks);
        RET();
    }
    push32(R.ECX);
    push32(R.ESI);
    u32 activity = rd32(settle_ticks);
    R.ESI = DebrisRecord + DebrisRecord_size * R.EAX;
    for (R.ECX = kGroupSize; R.ECX != 0; R.ECX--, R.ESI += DebrisRecord_size) {
        poll_tick();
        if (rd32(R.ESI + DebrisRecord_pos_x) == 0) continue;
        const u32 nx = rd32(R.ESI + DebrisRecord_pos_x) + rd32(R.ESI + DebrisRecord_vel_x);
        const u32 ny = rd32(R.ESI + DebrisRecord_pos_y) + rd32(R.ESI + DebrisRecord_vel_y);
        wr32(R.ESI + DebrisRecord_pos_y, ny);
        const i32 vel_y = (i32)(rd32(R.ESI + DebrisRecord_vel_y) + rd32(gravity));
        wr32(R.ESI + DebrisRecord_vel_y, (u32)vel_y);
        wr32(R.ESI + DebrisRecord_pos_x, nx);
        activity = kStillMoving;

        const i32 row = (i32)ny / 512, col = (i32)nx / 512;
        if (row > 0 && row <= 399 && (u32)col <= 959) {
            const bool contact =
                rd8(LandscapeMap + (u32)row * 960 + (u32)col) != kEmpty ||
                (rd16(UnitOccupancyMask + (u32)(row / 2) * 960 + ((u32)col & ~1u)) & rd16(obstacle_mask)) != 0;
            if (contact) {
                wr32(R.ESI + DebrisRecord_vel_x, (u32)-((i32)rd32(R.ESI + DebrisRecord_vel_x) / 3));
                wr32(R.ESI + DebrisRecord_vel_y, (u32)-(vel_y / 3));
            }
        }
        const i32 age = (i32)rd32(R.ESI + DebrisRecord_age) + kAgeStep;
        wr32(R.ESI + DebrisRecord_age, (u32)age);
        if (age >= kAgeEnd) wr32(R.ESI + DebrisRecord_pos_x, 0);
    }
    poll_tick();
    wr32(settle_ticks, activity);
    R.EAX = activity;
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Draw: queues every live piece (of any group) into the sprite draw list,
// centred on its position, in the frame of its age, from the sheet of its
// sideways direction.  Keeps every register but EAX.
void mxls_41f8e5() {
    if (rd32(debris_on) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = DebrisRecord;
    for (R.EDI = kPieces; R.EDI != 0; R.EDI--, R.ESI += DebrisRecord_size) {
        poll_tick();
        const i32 x = (i32)rd32(R.ESI + DebrisRecord_pos_x);
        if (x == 0) continue;
        const u32 sheet = (i32)rd32(R.ESI + DebrisRecord_vel_x) <= 0 ? kSheetLeft : kSheetRight;
        const i32 frame = (i32)rd32(R.ESI + DebrisRecord_age) / 16;
        push32(8);
        R.EAX = sheet + (u32)(8 * frame);
        R.EDX = (u32)(x / 512 - 4);
        R.EBX = (u32)((i32)rd32(R.ESI + DebrisRecord_pos_y) / 512 - 4);
        R.ECX = 8;
        call(0x41f8e5, mxls_408076);
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
