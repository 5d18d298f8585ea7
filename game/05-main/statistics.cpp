// Per-unit statistics of a game.
//
// The figures are not collected where damage is done: after every turn the
// energy of each unit in play is compared with the energy last seen, and
// the differences are booked to the unit that was hit and, for units of
// other slots, to the unit whose turn it was.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNITS = 16;

// Every field but the energy last seen and the state.
constexpr u32 COUNTERS[] = {UnitStatsRecord_enemy_kills,   UnitStatsRecord_times_hit,     UnitStatsRecord_enemy_hits,
                            UnitStatsRecord_times_downed,  UnitStatsRecord_flagged_turns, UnitStatsRecord_best_turn_kills,
                            UnitStatsRecord_damage_taken,  UnitStatsRecord_damage_dealt,  UnitStatsRecord_deaths,
                            UnitStatsRecord_turns};

u32 stats_of(u32 u) { return UnitStatsRecord + UnitStatsRecord_size * u; }
void add_to(u32 addr, u32 amount) { wr32(addr, rd32(addr) + amount); }

}  // namespace

// Clear the statistics: every record in play with zero counters; the energy
// last seen is kept.  Keeps EBX, ECX, EDX, ESI, EDI and EBP; EAX = 768.
void mxls_416f12() {
    for (R.EAX = 0; R.EAX < UnitStatsRecord_size * UNITS; R.EAX += UnitStatsRecord_size) {
        const u32 r = UnitStatsRecord + R.EAX;
        wr32(r + UnitStatsRecord_stats_state, 1);
        for (u32 f : COUNTERS) wr32(r + f, 0);
    }
    RET();
}

// Statistics after a turn: EAX = the unit whose turn has ended.  Keeps EBX,
// ECX, EDX, ESI, EDI and EBP.
void mxls_416f6c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);

    const u32 u = R.EAX;
    const u32 mine = stats_of(u);
    const u32 kills_before = rd32(mine + UnitStatsRecord_enemy_kills);
    const i32 own_slot = (i32)u / 4;
    const i32 n = (i32)rd32(team_count) * 4;
    for (i32 j = 0; j < n; j++) {
        poll_tick();
        const u32 rec = stats_of((u32)j);
        if (rd32(rec + UnitStatsRecord_stats_state) != 1) continue;
        const u32 e = rd32(UnitRecord + UnitRecord_size * (u32)j + UnitRecord_energy);
        if (e == rd32(rec + UnitStatsRecord_energy_seen)) continue;
        const u32 loss = rd32(rec + UnitStatsRecord_energy_seen) - e;
        const bool enemy = j / 4 != own_slot;
        if (enemy) {
            add_to(mine + UnitStatsRecord_enemy_hits, 1);
            add_to(mine + UnitStatsRecord_damage_dealt, loss);
        }
        add_to(rec + UnitStatsRecord_damage_taken, loss);
        add_to(rec + UnitStatsRecord_times_hit, 1);
        if (e == 0) {
            wr32(rec + UnitStatsRecord_stats_state, 2);
            add_to(rec + UnitStatsRecord_deaths, 1);
            if (enemy) add_to(mine + UnitStatsRecord_enemy_kills, 1);
            add_to(rec + UnitStatsRecord_times_downed, 1);
        }
        wr32(rec + UnitStatsRecord_energy_seen, e);
    }
    const i32 turn_kills = (i32)(rd32(mine + UnitStatsRecord_enemy_kills) - kills_before);
    if (turn_kills > (i32)rd32(mine + UnitStatsRecord_best_turn_kills))
        wr32(mine + UnitStatsRecord_best_turn_kills, (u32)turn_kills);
    add_to(mine + UnitStatsRecord_flagged_turns, rd32(turn_flag_latch));
    add_to(mine + UnitStatsRecord_turns, 1);

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
