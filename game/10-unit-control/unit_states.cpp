// The unit push and the landing states.  A unit in free motion that runs
// into a unit standing at rest hands its horizontal speed on to it, with a
// sample.  The five state setters stop a unit's motion in the way that fits
// what the contact response decided (end of a jump, a landing out of a fall,
// coming to rest, a hard landing, a crash landing) and restart the
// animation of the new state.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

// The animation states these functions set.
constexpr u32 kRest = 0;
constexpr u32 kKnockedRest = 12;
constexpr u32 kCrashLanding = 13;
constexpr u32 kHardLanding = 14;
constexpr u32 kFallLanding = 30;

using units::unit;
using units::field;
using units::set_field;

// Plays `sample` at full volume with unit u's pan, from its team's bank.
void play_unit_sample(u32 caller, u32 u, u32 sample) {
    R.EAX = u;
    call(caller, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = sample;
    R.EBX = 255;
    R.ECX = u;
    call(caller, mxls_42b472);
}

}  // namespace

// Unit push: EAX = unit u.  While nobody hangs on a line, a unit u in free
// motion with a horizontal speed probes its own occupancy cell, the cells 4
// pixels left and right and the cell 8 pixels above; the lowest unit met
// (other than u) is pushed when it stands at rest: it takes u's horizontal
// speed, no vertical speed, free motion, no jump and the facing of the push,
// and sample 6 + 0..2 plays with u's pan.  EAX = 1 when a unit was met
// (pushed or not), else 0; once probed the obstacle mask stays without u's
// bit.  Keeps every register but EAX.
void mxls_40c78b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 u = R.EAX;
    R.EAX = 0;
    if (rd32(tool_motion) == 0 && field(u, UnitRecord_moving) != 0 && field(u, UnitRecord_vel_x) != 0) {
        wr16(obstacle_mask, (u16)(0xFFFFu & ~(1u << (u & 31))));
        const i32 px = field(u, UnitRecord_pos_x) / 512, py = field(u, UnitRecord_pos_y) / 512;
        const u32 w = UnitOccupancyMask + (u32)(py / 2) * 960 + (u32)(px / 2) * 2;
        const u16 hits = (u16)(rd16(obstacle_mask) &
                               (mask_word_at(w) | mask_word_at(w - 4) | mask_word_at(w - 3840) | mask_word_at(w + 4)));
        if (hits != 0) {
            u32 v = 0;
            while (((hits >> v) & 1) == 0) v++;
            if (field(v, UnitRecord_vel_x) == 0 && field(v, UnitRecord_vel_y) == 0 &&
                field(v, UnitRecord_state) == (i32)kRest) {
                const i32 push = field(u, UnitRecord_vel_x);
                set_field(v, UnitRecord_vel_x, push);
                set_field(v, UnitRecord_vel_y, 0);
                set_field(v, UnitRecord_moving, 1);
                set_field(v, UnitRecord_aux_3c, 0);  // no jump
                const i32 facing = push <= 0 ? -1 : 1;
                set_field(v, UnitRecord_facing, facing);
                set_field(v, UnitRecord_aux_34, facing);  // previous facing
                R.EAX = u;
                call(0x40C78B, mxls_408357);
                const u32 pan = R.EAX;
                const i32 r = draw(0x40C78B, 0, 2);
                R.EAX = 6 + (u32)r;
                R.EDX = pan;
                R.EBX = 255;
                R.ECX = u;
                call(0x40C78B, mxls_42b472);
            }
            R.EAX = 1;
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// End of a jump: EAX = unit.  Not jumping, animation restarted, one busy
// tick, state rest, no jump count-down, no horizontal speed.  EAX = 172 x
// unit.
void mxls_40c928() {
    const u32 u = R.EAX;
    set_field(u, UnitRecord_aux_40, 0);  // jumping
    set_field(u, UnitRecord_state_counter, 0);
    set_field(u, UnitRecord_aux_78, 1);  // busy ticks
    set_field(u, UnitRecord_state, kRest);
    set_field(u, UnitRecord_aux_3c, 0);  // jump count-down
    set_field(u, UnitRecord_vel_x, 0);
    R.EAX = UnitRecord_size * u;
    RET();
}

// Landing out of a fall: EAX = unit.  State 30, animation restarted, no
// horizontal speed.  EAX = 172 x unit.
void mxls_40c95e() {
    const u32 u = R.EAX;
    set_field(u, UnitRecord_state, kFallLanding);
    set_field(u, UnitRecord_state_counter, 0);
    set_field(u, UnitRecord_vel_x, 0);
    R.EAX = UnitRecord_size * u;
    RET();
}

// Free motion comes to rest: EAX = unit.  Motion, speeds and slope 0,
// state 12, animation restarted.  EAX = 172 x unit.
void mxls_40c982() {
    const u32 u = R.EAX;
    set_field(u, UnitRecord_moving, 0);
    set_field(u, UnitRecord_vel_x, 0);
    set_field(u, UnitRecord_vel_y, 0);
    set_field(u, UnitRecord_surface_ahead, 0);  // ground slope
    set_field(u, UnitRecord_state, kKnockedRest);
    set_field(u, UnitRecord_state_counter, 0);
    R.EAX = UnitRecord_size * u;
    RET();
}

// Hard landing of a jump: EAX = unit.  Speeds and jump count-down 0, state
// 14, animation restarted, sample 25 with the unit's pan.  Keeps every
// register but EAX.
void mxls_40c9b8() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    const u32 u = R.EAX;
    set_field(u, UnitRecord_vel_x, 0);
    set_field(u, UnitRecord_vel_y, 0);
    set_field(u, UnitRecord_aux_3c, 0);  // jump count-down
    set_field(u, UnitRecord_state, kHardLanding);
    set_field(u, UnitRecord_state_counter, 0);
    play_unit_sample(0x40C9B8, u, 25);
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Crash landing out of free motion: EAX = unit.  Speeds and motion 0,
// state 13, animation restarted, sample 20 with the unit's pan.  Keeps
// every register but EAX.
void mxls_40ca06() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    const u32 u = R.EAX;
    set_field(u, UnitRecord_vel_x, 0);
    set_field(u, UnitRecord_vel_y, 0);
    set_field(u, UnitRecord_moving, 0);
    set_field(u, UnitRecord_state, kCrashLanding);
    set_field(u, UnitRecord_state_counter, 0);
    play_unit_sample(0x40CA06, u, 20);
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
