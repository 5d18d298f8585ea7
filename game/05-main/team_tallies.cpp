// The score of a game: the turn bookkeeping, the round ranking and the
// persistent team totals.
//
// Once per logic tick the bookkeeping notices when the turn has passed to
// another unit, counts the units in play per slot, books each slot's losses
// and credits them as kills to the slot whose unit had the turn, then has
// the per-unit statistics updated.  At the end of a round the ranking
// returns the mask of the winning slots; at the end of a game the totals of
// the team records that played are updated.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SLOTS = 4;
constexpr u32 UNITS = 16;
constexpr u32 ROUND_BEGUN = 0xFFFFFFFFu;  // last_turn_unit: nothing counted yet
constexpr u32 RESTING = 0xFFFFFFFEu;      // last_turn_unit: the round is over


}  // namespace

// Turn bookkeeping: no inputs; EAX = last_turn_unit on return.  Keeps EBX,
// ECX, EDX, ESI, EDI and EBP.  The four counts live on the guest stack.
void mxls_417338() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= 16;
    const u32 count = R.ESP;
    for (u32 t = 0; t < SLOTS; t++) wr32(count + 4 * t, rd32(zero_counts + 4 * t));

    if (rd32(last_turn_unit) != RESTING) {
        if (rd32(react_full_damage) != 0) wr32(turn_flag_latch, 1);
        const bool handed_over =
            rd32(last_turn_unit) != rd32(current_unit) && (i32)rd32(tick) >= (i32)rd32(tally_tick);
        if (handed_over || rd32(game_running) == 0) {
            if (rd32(last_turn_unit) == ROUND_BEGUN) {
                for (u32 t = 0; t < SLOTS; t++) wr32(TeamGameTally_units_in_play + 4 * t, 4);
            } else {
                for (u32 u = 0; u < UNITS; u++)
                    if (rd32(units::unit(u) + UnitRecord_pos_x) != 0)
                        wr32(count + 4 * (u / 4), rd32(count + 4 * (u / 4)) + 1);
                const i32 k = (i32)rd32(last_turn_unit) / 4;
                const i32 teams = (i32)rd32(team_count);
                for (i32 t = 0; t < teams; t++) {
                    poll_tick();
                    const u32 d = rd32(TeamGameTally_units_in_play + 4 * t) - rd32(count + 4 * t);
                    if (d != 0) {
                        wr32(units_lost + 4 * t, rd32(units_lost + 4 * t) + d);
                        if (t != k) wr32(units_killed + 4 * k, rd32(units_killed + 4 * k) + d);
                    }
                    wr32(TeamGameTally_units_in_play + 4 * t, rd32(count + 4 * t));
                }
                R.EAX = rd32(last_turn_unit);
                call(0x417338, mxls_416f6c);
            }
            wr32(last_turn_unit, rd32(current_unit));
            wr32(turn_flag_latch, 0);
            wr32(tally_tick, rd32(tick));
            if (rd32(game_running) == 0) {
                wr32(turn_flag_latch, 0);
                wr32(last_turn_unit, RESTING);
            }
        }
    }
    R.EAX = rd32(last_turn_unit);

    R.ESP += 16;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Round ranking: EAX = mask of the round's winners (bit t = slot t), 0 =
// none.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.  The rank keys carry the
// slot number in their low four bits; they live on the guest stack.
void mxls_417483() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= 16;
    const u32 key = R.ESP;
    const bool by_survivors = rd32(extra_time_allowed) != 0;

    for (u32 t = 0; t < SLOTS; t++) {
        u32 k;
        if ((i32)rd32(slot_team + 4 * t) < 0) k = 0xFFFFFFFFu;
        else if (by_survivors) k = t;
        else k = (rd32(units_killed + 4 * t) * 16 + t) & 0xFF;
        wr32(key + 4 * t, k);
    }
    for (u32 u = 0; u < UNITS; u++) {
        const u32 rec = units::unit(u);
        if (rd32(rec + UnitRecord_pos_x) == 0 || rd32(rec + UnitRecord_surrendered) != 0) continue;
        const u32 t = u / 4;
        if (by_survivors) wr32(key + 4 * t, 65536 + t);
        else wr32(key + 4 * t, rd32(key + 4 * t) + (rd32(rec + UnitRecord_energy) + 2000) * 256);
    }
    // Descending, by neighbouring swaps until a pass swaps nothing.
    for (bool swapped = true; swapped;) {
        poll_tick();
        swapped = false;
        for (u32 i = 0; i < SLOTS - 1; i++) {
            const u32 a = rd32(key + 4 * i), b = rd32(key + 4 * i + 4);
            if ((i32)a < (i32)b) {
                wr32(key + 4 * i, b);
                wr32(key + 4 * i + 4, a);
                swapped = true;
            }
        }
    }

    u32 leaders = 0, mask = 0;
    const u32 top = rd32(key) & ~0xFu;
    if (top != 0) {
        for (u32 i = 0; i < SLOTS; i++) {
            const u32 k = rd32(key + 4 * i);
            if ((k & ~0xFu) == top) {
                mask |= 1u << (k & 0xF);
                leaders++;
            }
        }
    }
    wr32(round_leader_count, leaders);
    i32 beaten = (i32)rd32(team_count) - (i32)leaders;
    if (by_survivors && leaders >= 2) beaten = 0;
    if (beaten <= 0) {
        beaten = 0;
        mask = 0;
    }
    wr32(round_beaten_count, (u32)beaten);
    R.EAX = mask;

    R.ESP += 16;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Units out of play of slot EAX: EAX = how many of its four units have x
// = 0.  Keeps EBX, ECX and EDX.
void mxls_4175e1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EDX = R.EAX * 688;  // four records of 172 bytes
    R.EBX = R.EDX + 688;
    R.ECX = 0;
    for (; (i32)R.EDX < (i32)R.EBX; R.EDX += UnitRecord_size)
        if (rd32(UnitRecord + R.EDX + UnitRecord_pos_x) == 0) R.ECX++;
    R.EAX = R.ECX;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Add the game to the team totals: EAX = mask of the slots credited with
// the won game.  Nothing is added with statistics off or in the demo.
// Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_417616() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(stats_off) == 0 && rd32(demo_mode) == 0) {
        for (u32 t = 0; t < SLOTS; t++) {
            const i32 team = (i32)rd32(slot_team + 4 * t);
            if (team < 0) continue;
            const u32 r = TeamTotalsRecord + 24 * (u32)team;
            const u32 field = (R.EAX & (1u << t)) ? TeamTotalsRecord_wins : TeamTotalsRecord_losses;
            wr32(r + field, rd32(r + field) + 1);
            wr32(r + TeamTotalsRecord_games, rd32(r + TeamTotalsRecord_games) + 1);
            wr32(r + TeamTotalsRecord_units_killed, rd32(r + TeamTotalsRecord_units_killed) + rd32(units_killed + 4 * t));
            wr32(r + TeamTotalsRecord_units_lost, rd32(r + TeamTotalsRecord_units_lost) + rd32(units_lost + 4 * t));
            wr32(r + TeamTotalsRecord_score, rd32(r + TeamTotalsRecord_wins) * 65536 +
                                                 rd32(r + TeamTotalsRecord_units_killed) -
                                                 rd32(r + TeamTotalsRecord_units_lost));
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
