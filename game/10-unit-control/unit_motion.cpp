// The motion of all units, once per logic tick.  One unit per tick, round
// robin, gets a downward push unless its feet stand in solid ground, so
// that a resting unit whose ground was cut away starts to fall.  Every unit
// in play that is not fully at rest then takes its walk step, is lifted out
// of the landscape, moves by its speed, gets gravity unless it stands on
// ground, is traced from where it was to where it went, and hands the trace
// to the contact response.  A fast fall turns into free motion (with fall
// damage for the current unit once a turn); a unit that leaves the map is
// taken out of play.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr i32 kArrival = 24;  // weapon 22's arrival holds the current unit

// The local frame: the unit's pixel, and where a trace met an obstacle.
constexpr u32 LOCAL_X = 0;
constexpr u32 LOCAL_Y = 4;
constexpr u32 LOCAL_HIT_X = 8;
constexpr u32 LOCAL_HIT_Y = 12;
constexpr u32 LOCALS = 16;

using units::unit;
using units::field;
using units::set_field;
void add_field(u32 u, u32 offset, i32 v) { set_field(u, offset, (i32)((u32)field(u, offset) + (u32)v)); }

// The map byte of (x, y) by plain address arithmetic: the callers make
// their own range checks.
bool solid(i32 x, i32 y) { return rd8(LandscapeMap + (u32)y * kMapWidth + (u32)x) != kEmpty; }
bool column_in_map(i32 x) { return (u32)x < kMapWidth; }
i32 current() { return (i32)rd32(current_unit); }

// The support check of the round-robin unit: 512 down unless its feet
// stand in solid ground (the current unit 128, and only while it is
// neither falling, walking nor winding up a jump).
void support_check() {
    const u32 r = (rd32(round_robin_unit) + 1) & 15;
    wr32(round_robin_unit, r);
    if (field(r, UnitRecord_pos_x) == 0 || field(r, UnitRecord_moving) != 0) return;
    const i32 py = field(r, UnitRecord_pos_y) / 512;
    const i32 px = field(r, UnitRecord_pos_x) / 512;
    if ((i32)r != current()) {
        if (py <= 0 || !column_in_map(px) || !solid(px, py)) add_field(r, UnitRecord_vel_y, 512);
        return;
    }
    if (field(r, UnitRecord_vel_y) != 0 || field(r, UnitRecord_anim_rate) != 0 || field(r, UnitRecord_aux_3c) != 0)
        return;
    if (py > 0 && column_in_map(px) && solid(px, py)) return;
    add_field(r, UnitRecord_vel_y, 128);
}

void move_unit(u32 i, u32 frame) {
    if (field(i, UnitRecord_pos_x) == 0) return;
    if (field(i, UnitRecord_vel_x) == 0 && field(i, UnitRecord_vel_y) == 0 && field(i, UnitRecord_push_x) == 0 &&
        field(i, UnitRecord_state) == 0 && field(i, UnitRecord_aux_40) == 0 && field(i, UnitRecord_moving) == 0)
        return;  // at rest: not moved, no gravity, no trace
    if (field(i, UnitRecord_push_x) != 0 || field(i, UnitRecord_vel_x) != 0 || field(i, UnitRecord_moving) != 0 ||
        field(i, UnitRecord_state) != 0)
        set_field(i, UnitRecord_dead, 1);  // labels hidden once the unit moved
    add_field(i, UnitRecord_pos_x, field(i, UnitRecord_push_x));
    set_field(i, UnitRecord_push_x, 0);
    const bool is_current = (i32)i == current();

    // Weapon 20 digs its way down: 2 pixels a tick while the ground 5 rows
    // below the feet is open, a cut every third step.
    if (is_current && rd32(tunnel_state) != 0 && field(i, UnitRecord_weapon) == 20) {
        const i32 px = field(i, UnitRecord_pos_x) / 512;
        const i32 y5 = field(i, UnitRecord_pos_y) / 512 + 5;
        if (!(y5 > 0 && column_in_map(px) && solid(px, y5))) {
            const i32 n = (i32)rd32(descent_tick);
            wr32(descent_tick, (u32)(n + 1));
            if (n % 3 == 0) {
                R.EAX = i;
                call(0x40CFE9, mxls_40e41c);
            }
            add_field(i, UnitRecord_pos_y, 1024);
        }
    }
    if (is_current && (rd32(tunnel_state) != 0 || rd32(hold_ticks) != 0 || field(i, UnitRecord_state) == kArrival ||
                       rd32(tool_motion) != 0))
        return;  // the current unit is held by its weapon or a line

    const i32 x0 = field(i, UnitRecord_pos_x) / 512;
    i32 y0 = field(i, UnitRecord_pos_y) / 512;
    if (y0 >= 9) {
        // Lifted out of the landscape to the first empty byte above (by the
        // address arithmetic of the column; no higher than row 0).
        while (y0 > 0 && solid(x0, y0)) {
            poll_tick();
            y0--;
            set_field(i, UnitRecord_pos_y, y0 * 512);
            set_field(i, UnitRecord_vel_y, 0);
        }
    }
    wr32(frame + LOCAL_X, (u32)x0);
    wr32(frame + LOCAL_Y, (u32)y0);

    add_field(i, UnitRecord_pos_x, field(i, UnitRecord_vel_x));
    add_field(i, UnitRecord_pos_y, field(i, UnitRecord_vel_y));
    const bool on_ground = y0 + 1 > 0 && column_in_map(x0) && solid(x0, y0 + 1) && y0 >= 8;
    if (!on_ground) add_field(i, UnitRecord_vel_y, (i32)rd32(gravity));
    wr32(frame + LOCAL_X, (u32)(field(i, UnitRecord_pos_x) / 512));
    wr32(frame + LOCAL_Y, (u32)(field(i, UnitRecord_pos_y) / 512));

    // Trace from where it was to where it went: against the landscape only
    // while someone hangs on a line or the current unit rises in a jump,
    // else against the other units too.
    const bool landscape_only = rd32(tool_motion) != 0 ||
                                (is_current && field(i, UnitRecord_aux_3c) != 0 && field(i, UnitRecord_vel_y) < 0);
    if (landscape_only) {
        push32(frame + LOCAL_HIT_Y);
        push32(frame + LOCAL_HIT_X);
        R.EAX = frame + LOCAL_X;
        R.EDX = frame + LOCAL_Y;
        R.EBX = (u32)x0;
        R.ECX = (u32)y0;
        call(0x40CFE9, mxls_41b02a);
    } else {
        push32(frame + LOCAL_HIT_Y);
        push32(frame + LOCAL_HIT_X);
        push32((u32)y0);
        R.EAX = i;
        R.EDX = frame + LOCAL_X;
        R.EBX = frame + LOCAL_Y;
        R.ECX = (u32)x0;
        call(0x40CFE9, mxls_41a406);
        wr16(obstacle_mask, 0);
    }
    const u32 hit = R.EAX;
    const i32 x = (i32)rd32(frame + LOCAL_X), y = (i32)rd32(frame + LOCAL_Y);

    if (y >= 9 && !(is_current && rd32(stamp_active) != 0 && field(i, UnitRecord_vel_y) < 0)) {
        R.EAX = i;
        R.EDX = hit;
        R.EBX = (u32)x;
        R.ECX = (u32)y;
        call(0x40CFE9, mxls_40ca4c);
    }
    if (field(i, UnitRecord_aux_3c) >= 66) {  // the jump winds up on its row
        set_field(i, UnitRecord_pos_y, y * 512);
        set_field(i, UnitRecord_vel_y, 0);
    }

    // A fast fall is free motion; the current unit loses its input and,
    // once a turn, takes fall damage.
    if (field(i, UnitRecord_vel_y) > 2048) {
        if ((i32)i == current() && rd32(line_release) == 0) {
            wr32(turn_input, 0);
            if (rd32(fall_turn_end) != 0 && rd32(fall_damage_taken) == 0) {
                wr32(fall_damage_taken, 1);
                const i32 r = draw(0x40CFE9, -1, 2);
                R.EAX = i;
                R.EDX = (u32)(field(i, UnitRecord_vel_y) / 512 + r);
                call(0x40CFE9, mxls_40f494);
            }
        }
        set_field(i, UnitRecord_moving, 1);
        set_field(i, UnitRecord_aux_3c, 0);  // no jump
    }
    if ((i32)i == current() && hit == 1) wr32(line_release, 0);

    // Off the sides (or any negative x) or into the water at the bottom.
    if ((u32)field(i, UnitRecord_pos_x) > 491520 || y >= 383) {
        wr32(replay_lost_count, rd32(replay_lost_count) + 1);
        R.EAX = i;
        call(0x40CFE9, mxls_40849f);
    }
}

}  // namespace

// Unit motion of all units, no arguments.  Units are handled one after the
// other, so everything unit i changes is seen by unit i + 1.  The obstacle
// mask is 0 on return.  Keeps every register but EAX.
void mxls_40cfe9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= LOCALS;
    const u32 frame = R.ESP;
    wr16(obstacle_mask, 0);
    support_check();
    for (u32 i = 0; i < 16; i++) {
        poll_tick();
        move_unit(i, frame);
    }
    wr16(obstacle_mask, 0);
    R.ESP += LOCALS;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
