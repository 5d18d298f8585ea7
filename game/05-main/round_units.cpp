// The units in play at a round start.
//
// The round set-up makes all sixteen unit records; this gives every unit
// its slot's start energy and takes out of play the units the round does
// not use: those of slots beyond team_count and those the slot's team
// record does not have.  It also opens the round for the per-unit
// statistics: a unit in play is marked in play with its start energy as
// the energy last seen.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SLOTS = 4;

u32 stats_of(u32 u) { return UnitStatsRecord + UnitStatsRecord_size * u; }

}  // namespace

// Units in play at round start: no register inputs; keeps EBX, ECX, EDX,
// ESI, EDI and EBP.
void mxls_416d38() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);

    call(0x416D38, mxls_412122);  // upgrade flags for all when the option is on
    call(0x416D38, mxls_416cee);  // start energies and energy labels

    const i32 teams = (i32)rd32(team_count);
    for (u32 s = 0; s < SLOTS; s++) {
        if ((i32)s < teams) {
            // A slot the new game could not fill (-1) has no team record and
            // so no units.
            const i32 team = (i32)rd32(slot_team + 4 * s);
            const u32 roster = GameSetupBlock + TeamRosterRecord_size * (u32)team;
            for (u32 k = 0; k < 4; k++) {
                const u32 u = 4 * s + k;
                if (team >= 0 && rd32(roster + TeamRosterRecord_in_use + 4 * (1 + k)) != 0) {
                    wr32(stats_of(u) + UnitStatsRecord_stats_state, 1);
                    wr32(stats_of(u) + UnitStatsRecord_energy_seen, rd32(units::unit(u) + UnitRecord_energy));
                } else {
                    wr32(units::unit(u) + UnitRecord_pos_x, 0);
                    wr32(units::unit(u) + UnitRecord_vel_x, 0);
                    wr32(units::unit(u) + UnitRecord_vel_y, 0);
                    wr32(stats_of(u) + UnitStatsRecord_stats_state, 0);
                }
            }
        } else {
            for (u32 k = 0; k < 4; k++) {
                wr32(units::unit(4 * s + k) + UnitRecord_pos_x, 0);
                wr32(stats_of(4 * s + k) + UnitStatsRecord_stats_state, 0);
            }
        }
    }

    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Start energies: every slot's units (all four slots) get the slot's start
// energy, which also scales the team bars, and their energy labels are
// redrawn, unit 0 first.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_416cee() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    for (u32 s = 0; s < SLOTS; s++) {
        R.EDX = rd32(slot_start_energy + 4 * s);
        wr32(team_start_energy + 4 * s, R.EDX);
        for (u32 k = 0; k < 4; k++) {
            R.EBX = 4 * s + k;
            wr32(units::unit(R.EBX) + UnitRecord_energy, R.EDX);
            R.EAX = R.EBX;
            call(0x416CEE, mxls_40138d);  // energy label; keeps EBX and EDX
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
