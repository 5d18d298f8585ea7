// The per-tick animation of the units.  The pass goes over every unit in
// play that is not at rest: it counts the rising damage number down,
// starts the blow-up of a unit without energy (one at a time), starts the
// tumble of a fast fall, chooses the frame (walk and fall cycles, the
// animation of the unit's state, an aim posture or the held weapon's idle
// animation) and brings the unit's image and occupancy bits up to date.
// The step plays one animation for one tick: the tools run from it, it
// plays the sounds of a few animations, ends the cycle and fires at the
// action frame while a shot is under way.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 BLOWING_UP = 10;
constexpr i32 RESTING = 15;
constexpr i32 IDLE_STRENGTH = 16;
constexpr u32 UNITS = 16;
constexpr u32 FIRE_KEY = KeySnapshot + 0x39;  // Space
constexpr i32 DAMAGE_NUMBER_STEP = 368;

u32 anim_record(i32 n) { return WeaponAnimTable + WeaponAnimTable_size * (u32)n; }
i32 anim(i32 n, u32 offset) { return (i32)rd32(anim_record(n) + offset); }

// Sample n with unit u's pan and its team's bank, at full volume.
void play(u32 caller, u32 u, u32 n) {
    R.EAX = u;
    call(caller, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = n;
    R.EBX = 255;
    R.ECX = u;
    call(caller, mxls_42b472);
}

// The sounds of the animations 13, 25 and 15 at their sound frames.
void animation_sounds(u32 u, i32 n) {
    const i32 counter = field(u, UnitRecord_state_counter);
    const i32 first = anim(n, WeaponAnimTable_first_frame);
    switch (field(u, UnitRecord_state)) {
    case 13:
        if (counter == (first + 28) * 16) play(0x40EF72, u, 10);
        break;
    case 25:
        if (counter == (first + 6) * 16) play(0x40EF72, u, 52);
        break;
    case RESTING:
        if (counter != (first + 5) * 16) break;
        if ((i32)rd32(turn_time_left) >= 501) {
            // A random pick of the two impatient samples.
            const i32 r = landscape::draw(0x40EF72, 0, 1);
            play(0x40EF72, u, r == 0 ? 28 : 48);
        } else if ((i32)rd32(turn_time_left) >= 151) {
            play(0x40EF72, u, 34);
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Animation step: EAX = unit, EDX = animation number (nonzero).  Returns
// the frame in EAX and EDX; keeps EBX, ECX, ESI, EDI and EBP.
void mxls_40ef72() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;  // the unit
    R.EDI = R.EDX;  // the animation governing the cycle
    const u32 u = R.ESI;
    if (!(u == rd32(current_unit) && field(u, UnitRecord_state) == 0)) wr32(settle_ticks, 50);

    const i32 weapon = field(u, UnitRecord_weapon);
    if (weapon == 16 && rd32(tunnel_state) != 0 && field(u, UnitRecord_state_counter) != 0) {
        R.EAX = u;
        R.EDX = R.EDI;
        call(0x40EF72, mxls_40eb40);
    }
    if (field(u, UnitRecord_weapon) == 20 && rd32(tunnel_state) != 0) {
        R.EAX = u;
        R.EDX = R.EDI;
        call(0x40EF72, mxls_40e490);
    }
    if (rd32(stamp_active) != 0 && field(rd32(current_unit), UnitRecord_vel_y) != 0) {
        R.EAX = u;
        call(0x40EF72, mxls_40e6d6);
    }
    if (field(u, UnitRecord_weapon) == 31 && rd32(tool_motion) != 0) {
        R.EAX = u;
        call(0x40EF72, mxls_40e77f);
    }
    animation_sounds(u, (i32)R.EDI);

    // Advance: an action by its own record, an aim posture with the step and
    // offsets of the held weapon.
    const i32 pace = field(u, UnitRecord_state) != 0 ? (i32)R.EDI : field(u, UnitRecord_weapon);
    set_field(u, UnitRecord_state_counter,
              field(u, UnitRecord_state_counter) + anim(pace, WeaponAnimTable_frame_step));
    set_field(u, UnitRecord_sprite_dx, anim(pace, WeaponAnimTable_sprite_dx));
    set_field(u, UnitRecord_sprite_dy, anim(pace, WeaponAnimTable_sprite_dy));

    const i32 n = (i32)R.EDI;
    const i32 first = anim(n, WeaponAnimTable_first_frame) * 16;
    const i32 end = anim(n, WeaponAnimTable_end_frame) * 16;
    if (anim(n, WeaponAnimTable_frame_step) < 1) {
        if (field(u, UnitRecord_state_counter) < end) set_field(u, UnitRecord_state_counter, first);
        if (field(u, UnitRecord_state_counter) - 4 <= end) {
            R.EAX = u;
            call(0x40EF72, mxls_40d67a);
            R.EDI = R.EAX;
        }
    } else {
        if (field(u, UnitRecord_state_counter) < first) set_field(u, UnitRecord_state_counter, first);
        if (field(u, UnitRecord_state_counter) >= end) {
            R.EAX = u;
            call(0x40EF72, mxls_40d67a);
            R.EDI = R.EAX;
        }
    }
    R.ECX = (u32)(field(u, UnitRecord_state_counter) / 16);  // the frame
    if (anim((i32)R.EDI, WeaponAnimTable_action_frame) * 16 <= field(u, UnitRecord_state_counter) &&
        (i32)rd32(shot_strength) != IDLE_STRENGTH) {
        R.EAX = R.EDI;
        call(0x40EF72, mxls_40dddb);
    }
    R.EAX = R.EDX = R.ECX;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Status pass: while a unit blows up nothing else may; the units without
// energy are processed in this tick even at rest.  Keeps every register
// but EAX (EDI and EBP untouched).
void mxls_40f765() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    if (rd32(blowup_gap_ticks) != 0) {
        wr32(settle_ticks, 50);
        wr32(blowup_gap_ticks, rd32(blowup_gap_ticks) - 1);
    }
    for (R.ESI = 0; R.ESI < UNITS; R.ESI++) {
        poll_tick();
        if (field(R.ESI, UnitRecord_pos_x) == 0) continue;
        if (field(R.ESI, UnitRecord_state) == BLOWING_UP) {
            call(0x40F765, mxls_40825b);  // no speech reaction meanwhile
            wr32(settle_ticks, 50);
            wr32(blowup_gap_ticks, 128);
            break;
        }
        if (field(R.ESI, UnitRecord_energy) == 0) set_field(R.ESI, UnitRecord_refresh_ticks, 1);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

namespace {

// True when nothing of the unit moves, animates or counts down.
constexpr u32 REST_FIELDS[] = {UnitRecord_vel_x,         UnitRecord_state,         UnitRecord_fall_anim,
                               UnitRecord_moving,        UnitRecord_anim_rate,     UnitRecord_vel_y,
                               UnitRecord_refresh_ticks, UnitRecord_state_counter, UnitRecord_damage_label_timer};

bool at_rest(u32 u) {
    for (u32 offset : REST_FIELDS)
        if (field(u, offset) != 0) return false;
    return true;
}

// The frame of unit u in this tick (in EDI), with the current unit's two
// overrides.
void choose_frame(u32 u) {
    if (field(u, UnitRecord_fall_anim) != 0 || field(u, UnitRecord_moving) != 0) {
        R.EAX = u;
        call(0x40FD16, mxls_40d980);
        R.EDI = R.EAX;
        return;
    }
    if (field(u, UnitRecord_state) == 0 && field(u, UnitRecord_anim_rate) == 0) {
        set_field(u, UnitRecord_state_counter, 0);
        set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
        set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
    }
    R.EAX = (u32)field(u, UnitRecord_state);
    if (field(u, UnitRecord_vel_x) == 0 && field(u, UnitRecord_pending_dx) == 0 && field(u, UnitRecord_state) == 0) {
        R.EAX = u;
        call(0x40FD16, mxls_40da8d);  // aim posture, 0 = none
    }
    if (R.EAX != 0) {
        R.EDX = R.EAX;
        R.EAX = u;
        call(0x40FD16, mxls_40ef72);
    } else {
        R.EAX = u;
        R.EDX = 0;
        call(0x40FD16, mxls_40f2dd);
    }
    R.EDI = R.EAX;
    if (u != rd32(current_unit)) return;
    const i32 weapon = field(u, UnitRecord_weapon);
    if (rd32(current_unit_hit) != 0 && field(u, UnitRecord_state) == 0 && weapon != 6) {
        set_field(u, UnitRecord_sprite_dx, 0);
        set_field(u, UnitRecord_sprite_dy, 0);
        R.EDI = 0;
    }
    if (rd8(FIRE_KEY) != 0 && rd32(turn_time_left) != 0 && rd32(turn_input) != 0 && field(u, UnitRecord_state) == 0 &&
        (weapon == 4 || weapon == 36)) {
        set_field(u, UnitRecord_sprite_dx, 0);
        set_field(u, UnitRecord_sprite_dy, -3);
        R.EDI = 500;
    }
}

}  // namespace

// Animation pass over the units, once per logic tick.  Keeps every
// register but EAX.
void mxls_40fd16() {
    push_kept();
    push32(R.EBP);

    if (rd32(blowup_sound_ticks) != 0) {
        wr32(blowup_sound_ticks, rd32(blowup_sound_ticks) - 1);
        if (rd32(blowup_sound_ticks) == 0) {
            call(0x40FD16, mxls_40825b);
            const i32 r = landscape::draw(0x40FD16, 0, 1);
            play(0x40FD16, rd32(blowup_sound_unit), r == 0 ? 1 : 47);
        }
    }
    const u32 c = rd32(current_unit);
    if (field(c, UnitRecord_anim_rate) == 0) {
        wr32(slope_frame_offset, 0);
    } else {
        const i32 slope = field(c, UnitRecord_slope_ahead);
        if (slope > 16384) wr32(slope_frame_offset, 5);
        if (slope < -16384) wr32(slope_frame_offset, 10);
    }
    call(0x40FD16, mxls_40f765);

    for (R.ESI = 0; R.ESI < UNITS; R.ESI++) {
        poll_tick();
        const u32 u = R.ESI;
        if (field(u, UnitRecord_pos_x) == 0 || at_rest(u)) continue;
        if (field(u, UnitRecord_refresh_ticks) != 0)
            set_field(u, UnitRecord_refresh_ticks, field(u, UnitRecord_refresh_ticks) - 1);

        const i32 state = field(u, UnitRecord_state);
        if (field(u, UnitRecord_damage_label_timer) != 0 && field(u, UnitRecord_pending_dx) == 0 &&
            field(u, UnitRecord_vel_x) == 0 && field(u, UnitRecord_moving) == 0 && rd32(hold_ticks) == 0 &&
            (state == 0 || state == RESTING)) {
            wr32(settle_ticks, 50);
            const i32 left = field(u, UnitRecord_damage_label_timer) - DAMAGE_NUMBER_STEP;
            set_field(u, UnitRecord_damage_label_timer, left);
            if (left <= 0) {
                set_field(u, UnitRecord_damage_label_timer, 0);
                set_field(u, UnitRecord_labels_hidden, 0);
            }
        }
        if (field(u, UnitRecord_energy) == 0 && field(u, UnitRecord_state) == 0 && field(u, UnitRecord_vel_x) == 0 &&
            field(u, UnitRecord_damage_label_timer) == 0 && rd32(blowup_gap_ticks) == 0) {
            set_field(u, UnitRecord_state_counter, 0);
            set_field(u, UnitRecord_state, BLOWING_UP);
            wr32(blowup_gap_ticks, 128);
            R.EAX = unit_named_message;
            R.EDX = u;
            R.EBX = 50;
            call(0x40FD16, mxls_40a30c);
            wr32(blowup_sound_unit, u);
            wr32(blowup_sound_ticks, 48);
        }
        if (field(u, UnitRecord_fall_anim) == 0 && field(u, UnitRecord_vel_y) > 768 &&
            field(u, UnitRecord_moving) == 0 && field(u, UnitRecord_state) == 0)
            set_field(u, UnitRecord_fall_anim, 64);

        choose_frame(u);

        R.EAX = u;
        call(0x40FD16, mxls_40f6a8);  // keeps EDI, the frame

        const i32 frame = (i32)R.EDI;
        const u32 offset = (u32)(frame / 20 * 5120 + frame % 20 * 16);
        set_field(u, UnitRecord_sprite_image,
                  (i32)(offset + (field(u, UnitRecord_facing) < 1 ? MirroredSpriteSheet : SpriteSheet)));
        R.EBX = offset + SpriteSheet;
        R.EAX = u;
        call(0x40FD16, mxls_41a1eb);  // occupancy bits
        set_field(u, UnitRecord_sprite_frame, (i32)R.EBX);
    }

    R.EBP = pop32();
    pop_kept();
    RET();
}
