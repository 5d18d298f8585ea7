// New games and the preparation of every round.
//
// A game is a series of rounds between two to four team slots; slot t owns
// the units 4t to 4t+3.  The new game picks the team records that play in
// the slots (from the team screen's choice, the demo's built-in teams or a
// mission), clears the tallies and statistics of the game and begins the
// first round.  The round start prepares what each round needs before its
// set-up: the mission preset, the inventories, the slot names, the turn
// length, a fresh landscape seed, the running flags and the round clock.
// Neither builds the world: the round start raises round_start_request and
// the next logic tick runs the round intro.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SLOTS = 4;
constexpr u32 ROSTER_TEAMS = 20;      // team records a selection bit can name
constexpr u32 BUILT_IN_TEAM = 16;     // the demo plays team records 16 to 19

}  // namespace

// New game: no register inputs; keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4170df() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);

    call(0x4170DF, mxls_40383f);  // inventories to empty (0 or unlimited)
    wr32(fresh_landscape_request, 1);
    wr32(rounds_started, 0);
    if (rd32(demo_mode) != 0) {
        R.EAX = 2;
        R.EDX = 4;
        call(0x4170DF, mxls_418021);
        wr32(selected_team_count, R.EAX);
    }
    if (rd32(mission_mode) != 0) {
        wr32(selected_team_count, 2);
        wr8(roster_selection + 2, rd8(roster_selection + 2) | 0x08);  // team record 19 plays the opponent
    }
    wr32(team_count, rd32(selected_team_count));
    for (u32 t = 0; t < SLOTS; t++) wr32(TeamBar + 12 * t + TeamBar_won_rounds, 0);
    call(0x4170DF, mxls_416f12);  // clear the per-unit statistics
    for (u32 t = 0; t < SLOTS; t++) {
        wr32(slot_team + 4 * t, 0xFFFFFFFFu);
        wr32(units_lost + 4 * t, 0);
        wr32(rounds_won + 4 * t, 0);
        wr32(units_killed + 4 * t, 0);
    }

    // Slots 0 to team_count - 1; never more than the four slot entries.
    const i32 teams = (i32)rd32(team_count);
    const u32 fill = teams <= 0 ? 0 : (teams > (i32)SLOTS ? SLOTS : (u32)teams);
    if (rd32(demo_mode) != 0) {
        R.EAX = 0;
        R.EDX = 3;
        call(0x4170DF, mxls_418021);
        R.ESI = R.EAX;  // rotation of the built-in teams
        for (u32 t = 0; t < fill; t++) wr32(slot_team + 4 * t, BUILT_IN_TEAM + ((R.ESI + t) & 3));
    } else {
        // The (t+1)-th set bit of the selection names slot t's team record.
        // The scan looks at the 20 team records once; slots it cannot fill
        // stay unused (-1).
        const u32 chosen = rd32(roster_selection);
        u32 t = 0;
        for (u32 b = 0; b < ROSTER_TEAMS && t < fill; b++) {
            poll_tick();
            if (chosen & (1u << b)) wr32(slot_team + 4 * t++, b);
        }
    }

    call(0x4170DF, mxls_414b79);  // round clock reset
    call(0x4170DF, mxls_416def);  // the first round
    wr32(film_pending, 1);

    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Begin a round of the current game: no register inputs; keeps EBX, ECX,
// EDX, ESI, EDI and EBP.
void mxls_416def() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);

    if (rd32(mission_mode) != 0) {
        R.EBX = 0;  // the preset keeps EBX
        R.EAX = rd32(mission_index);
        call(0x416DEF, mxls_42fe80);
        wr32(rounds_won, R.EBX);
        wr32(rounds_won + 4, R.EBX);
        wr32(TeamBar + TeamBar_won_rounds, R.EBX);
        wr32(TeamBar + 12 + TeamBar_won_rounds, R.EBX);
    }
    wr32(landscape_reuse_state, 1);
    wr32(turns_played, 0);

    // Inventories: refilled, kept, or topped up with the option amounts.
    if (rd32(keep_inventory_request) != 0) {
        wr32(keep_inventory_request, 0);
        if (rd32(ammo_carry_over) == 0) call(0x416DEF, mxls_4037fb);
    } else if (rd32(ammo_carry_over) != 0) {
        call(0x416DEF, mxls_403896);
    } else {
        call(0x416DEF, mxls_4037fb);
    }

    call(0x416DEF, mxls_41174c);  // slot names, control types and start energies
    wr32(turn_length_ticks, rd32(turn_time_seconds) * 50);
    wr32(round_result, 0);
    wr32(extra_time, 0);

    // A fresh landscape seed: 5 to 10 random additions, a new bound drawn
    // before each one.
    R.ESI = 0;
    for (;;) {
        poll_tick();
        R.EAX = 5;
        R.EDX = 10;
        call(0x416DEF, mxls_425992);
        if ((i32)R.ESI >= (i32)R.EAX) break;
        R.EAX = 0;
        R.EDX = 32767;
        call(0x416DEF, mxls_425992);
        wr32(landscape_hash, rd32(landscape_hash) + R.EAX);
        R.ESI++;
    }

    wr32(game_running, 1);
    wr32(ai_unit, 0xFFFFFFFFu);
    wr32(round_start_request, 1);
    wr32(last_turn_unit, 0xFFFFFFFFu);
    wr32(tally_tick, 0);
    wr32(turn_flag_latch, 0);
    call(0x416DEF, mxls_414aec);  // round time from the options and the mode
    wr32(rounds_started, rd32(rounds_started) + 1);
    wr32(last_second, 0);

    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
