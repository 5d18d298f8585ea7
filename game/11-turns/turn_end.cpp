// End of a turn, one step per logic tick once the world has settled: the
// instant replay of a deciding shot, the turn's damage, the continuation of
// a unit after its first use of weapon 6, the announcement of eliminated
// teams, the end of the round, a landscape-object drop, and the hand-over
// to the next unit, at once or after a camera travel to a distant one.
// Every step that starts something sets settle_ticks, and everything after
// it waits for a later call.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;

u32 unit_record(u32 unit) { return UnitRecord + UNIT_SIZE * unit; }

// The unit the rotation would give the turn to next, changing nothing.
// With nobody left it is the unit whose index is the current team's last
// slot number, where the scan ends.
u32 next_unit() {
    const u32 team = rd32(current_team);
    u32 slot = rd32(last_unit_slot + 4 * team);
    for (u32 i = 1; i <= 4; i++) {
        poll_tick();
        const u32 t = (team + i) & 3;
        slot = rd32(last_unit_slot + 4 * t);
        for (u32 j = 1; j <= 4; j++) {
            poll_tick();
            const u32 u = 4 * t + ((slot + j) & 3);
            if (rd32(unit_record(u) + UnitRecord_pos_x) != 0 && rd32(unit_record(u) + UnitRecord_surrendered) == 0)
                return u;
        }
    }
    return slot;
}

bool settled() { return rd32(settle_ticks) == 0; }

}  // namespace

// The turn end; called by the turn control while the world has settled and
// the current unit's turn is over.  Keeps every register but EAX.
void mxls_409182() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = next_unit();
    wr32(target_active, 0);

    if (rd32(round_decided) == 0 && rd32(replay_armed) != 0 && rd32(damage_applied) == 0)
        call(0x409182, mxls_4088e8);
    if (rd32(replay_enabled) != 0 && (i32)rd32(replay_lost_count) >= 2 && rd32(replay_armed) != 0 &&
        (i32)rd32(replay_state) <= 2 && rd32(damage_applied) == 0 && rd32(menu_active) == 0 &&
        rd32(round_decided) == 0)
        call(0x409182, mxls_4082e5);

    if (settled()) {
        wr32(undo_logging, 0);
        call(0x409182, mxls_40fc4a);
        if (settled()) call(0x409182, mxls_402282);
        // A unit that has used weapon 6 once carries on with the rest of its time.
        if (settled() && rd32(weapon_uses) == 1 && rd32(turn_time_left) != 0 &&
            rd32(unit_record(rd32(current_unit)) + UnitRecord_pos_x) != 0) {
            call(0x409182, mxls_419dd7);
            wr32(replay_lost_count, 0);
            wr32(action_taken, 0);
            wr32(damage_applied, 0);
            wr32(turn_input, 1);
            wr32(settle_ticks, 50);
            call(0x409182, mxls_409612);
        }
    }
    if (settled()) call(0x409182, mxls_408413);

    bool handing_over = rd32(game_running) != 0 && rd32(menu_active) == 0;
    if (handing_over) {
        if (rd32(replay_state) != 2) call(0x409182, mxls_408975);
        if (settled()) {
            wr32(turn_boundary, 1);
            R.EAX = rd32(handover_count);
            call(0x409182, mxls_421c49);
        }
    }
    if (handing_over && settled() && rd32(demo_mode) != 0) {
        call(0x409182, mxls_414b89);
        if ((i32)R.EAX < 1) handing_over = false;
    }
    if (handing_over && settled()) {
        const u32 next = unit_record(R.ESI);
        const i32 dx = (i32)rd32(next + UnitRecord_pos_x) / 512 - ((i32)rd32(view_x) / 4 + 160);
        const i32 dy = (i32)rd32(next + UnitRecord_pos_y) / 512 - ((i32)rd32(view_y) / 4 + 84);
        if (dx * dx + dy * dy > 65536 && rd32(view_scale) == 0x10000 && rd32(camera_travel) != 0)
            wr32(deferred_handover, 1);
        else
            call(0x409182, mxls_408e53);
        wr32(turn_start_phase, 1);
        wr32(turn_time_left, rd32(turn_length_ticks));
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
