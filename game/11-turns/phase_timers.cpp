// Turn phase timers, run once per logic tick: the delay before the win
// sample of a decided round, the automatic end of the current unit's input,
// the turn-start delay, the end of an instant-replay playback and the
// turn-start camera phase, which either travels to the next unit with a
// zoom swell (handing the turn over on its first tick) or waits until the
// view has come close to its target.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr i32 TRAVEL_END = 2048;

u32 current_record() { return UnitRecord + UNIT_SIZE * rd32(current_unit); }

// Sample EAX at the current unit's pan, full volume, from the bank of unit ECX.
void play_sample(u32 sample, u32 voice) {
    R.EAX = rd32(current_unit);
    call(0x40941C, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = sample;
    R.EBX = 255;
    R.ECX = voice;
    call(0x40941C, mxls_42b472);
}

// Counts a nonzero countdown down; true on the tick it reaches 0.
bool count_down(u32 address) {
    if (rd32(address) == 0) return false;
    wr32(address, rd32(address) - 1);
    return rd32(address) == 0;
}

}  // namespace

// Keeps every register but EAX.
void mxls_40941c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);

    if ((i32)rd32(win_sample_delay) > 0) {
        wr32(settle_ticks, 100);
        wr32(win_sample_delay, rd32(win_sample_delay) - 1);
        if (rd32(win_sample_delay) == 0) {
            const u32 team = rd32(surviving_team);
            if (rd32(team_changed + 4 * team) == 0) {
                wr32(win_sample_delay, 0xFFFFFFFFu);
                play_sample(61, rd32(current_unit));
            } else {
                play_sample(67, 4 * team);
            }
        }
    }
    if (count_down(end_turn_countdown)) {
        wr32(turn_input, 0);
        wr32(turn_hold, 1);
        wr32(current_record() + UnitRecord_aux_3c, 0);
        wr32(current_record() + UnitRecord_anim_rate, 0);
        wr32(settle_ticks, 50);
    }
    if (count_down(start_delay)) wr32(turn_hold, 0);
    if (rd32(replay_state) == 3 && rd32(replay_lost_count) == rd32(replay_lost_target)) wr32(replay_state, 4);

    if (rd32(deferred_handover) != 0) {
        wr32(turn_hold, 1);
        wr32(follow_mode, 2);
        wr32(turn_start_phase, rd32(turn_start_phase) + 16);
        if ((i32)rd32(turn_start_phase) > TRAVEL_END) {
            wr32(turn_start_phase, 0);
            wr32(deferred_handover, 0);
            wr32(follow_mode, 0);
            wr32(start_delay, 50);
        } else if (rd32(turn_start_phase) == 17) {
            call(0x40941C, mxls_408e53);
        }
        const i32 swell = (i32)rd32(SwingSineTable + 4 * rd32(turn_start_phase));
        wr32(view_scale, (u32)(0x10000 + 2 * swell / 3));
    } else if (rd32(turn_start_phase) != 0) {
        wr32(turn_time_left, rd32(turn_length_ticks));
        wr32(turn_hold, 1);
        const i32 gap = (i32)(rd32(scroll_target_y) - rd32(view_y)) + (i32)(rd32(scroll_target_x) - rd32(view_x));
        if (gap <= 1023) {
            wr32(turn_start_phase, 0);
            wr32(start_delay, 50);
        }
    }

    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
