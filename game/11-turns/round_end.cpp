// Round-end checks: which teams still have a unit that can fight on, the
// one-time announcement of a team that has lost all its energy, the stop
// of a round with at most one team left (a lone survivor gets its win
// sample later, a draw none), and the start of the instant replay of the
// deciding shot.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 WIN_SAMPLE_TICKS = 75;

// Counts the teams 0..3 with a survivor into teams_alive; surviving_team
// becomes the highest of them and keeps its value when there is none.
void count_teams(u32 ret) {
    push32(R.EDX);
    R.EDX = 0;
    R.EAX = 0;
    call(ret, mxls_408897);
    wr32(teams_alive, R.EAX);
    if (R.EAX == 1) wr32(surviving_team, 0);
    for (R.EDX = 1; R.EDX < 4; R.EDX++) {
        poll_tick();
        R.EAX = R.EDX;
        call(ret, mxls_408897);
        wr32(teams_alive, rd32(teams_alive) + R.EAX);
        if (R.EAX == 1) wr32(surviving_team, R.EDX);
    }
    R.EDX = pop32();
}

}  // namespace

// Team has a survivor: EAX = team; returns EAX = 1 when one of its four
// units is in play, has not surrendered and has more energy than its
// pending damage, else 0.  Keeps every other register.
void mxls_408897() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = UnitRecord + 4 * UNIT_SIZE * R.EAX;
    R.EAX = 0;
    for (R.ECX = 0; R.ECX < 4; R.ECX++, R.EBX += UNIT_SIZE) {
        poll_tick();
        if (rd32(R.EBX + UnitRecord_pos_x) == 0 || rd32(R.EBX + UnitRecord_surrendered) != 0) continue;
        if ((i32)rd32(R.EBX + UnitRecord_energy) > (i32)rd32(R.EBX + UnitRecord_pending_damage)) {
            R.EAX = 1;
            break;
        }
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Round-decided check: with at most one team left the round is decided and
// the replay of the deciding shot starts.  Keeps every register but EAX.
void mxls_4088e8() {
    count_teams(0x4088E8);
    if ((i32)rd32(teams_alive) <= 1) {
        wr32(round_decided, 1);
        call(0x4088E8, mxls_4082e5);
    }
    RET();
}

// Round-end check: with at most one team left the round stops and returns
// EAX = 50, EBX = 0, ECX = 1; a lone survivor team gets its win sample 75
// ticks later.  Otherwise keeps every register but EAX.
void mxls_408975() {
    count_teams(0x408975);
    if ((i32)rd32(teams_alive) <= 1) {
        R.EBX = 0;
        R.ECX = 1;
        wr32(game_running, R.EBX);
        wr32(turn_hold, R.ECX);
        wr32(UnitRecord + UNIT_SIZE * rd32(current_unit) + UnitRecord_aux_3c, R.EBX);
        wr32(start_delay, R.EBX);
        R.EAX = 50;
        wr32(settle_ticks, R.EAX);
        if (rd32(teams_alive) == 1) wr32(win_sample_delay, WIN_SAMPLE_TICKS);
    }
    RET();
}

// Announces, once per round, each playing team whose units' energy adds up
// to 0 (in or out of play alike).  Keeps every register but EAX.
void mxls_408413() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ESI = 0; (i32)R.ESI < (i32)rd32(team_count); R.ESI++) {
        poll_tick();
        const u32 first = UnitRecord + 4 * UNIT_SIZE * R.ESI;
        R.EAX = 0;
        for (u32 i = 0; i < 4; i++) R.EAX += rd32(first + UNIT_SIZE * i + UnitRecord_energy);
        if (R.EAX != 0) continue;
        if (rd32(team_out_announced + 4 * R.ESI) != 0) continue;
        wr32(team_out_announced + 4 * R.ESI, 1);
        R.EAX = team_out_message;
        R.EDX = 4 * R.ESI;
        R.EBX = 50;
        call(0x408413, mxls_40a30c);
        wr32(settle_ticks, 50);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Starts the playback of the recorded shot when one is held; returns EAX =
// the old lost-unit count then, else leaves EAX as it came.  Keeps every
// other register.
void mxls_4082e5() {
    if (rd32(replay_armed) == 0) RET();
    wr32(settle_ticks, 50);
    wr32(replay_state, 2);
    R.EAX = rd32(replay_lost_count);
    wr32(replay_lost_target, R.EAX);
    wr32(replay_lost_count, 0);
    wr32(undo_logging, 0);
    RET();
}
