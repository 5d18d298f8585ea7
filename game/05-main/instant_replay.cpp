// The instant replay of a shot.
//
// When a weapon use arms the replay, the next logic tick saves the whole
// world state, starts the input recording and the landscape undo log.  When
// the turn code asks for the playback, the screen fades to black, the world
// and the landscape are put back as they were when the recording began,
// one frame of that moment is shown, the screen fades back in, the firing
// sound plays again and from then on the recorded input is fed into the key
// snapshot tick by tick, so the shot unfolds again as it did.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr i32 MAX_PLAYBACK_WORDS = 16000;
constexpr u32 MARKER_START = 3;

void forget_last_input() {
    for (u32 f = 0; f < 16; f += 4) wr32(ReplayLastInput + f, 0xFFFFFFFFu);
}

// The firing sample of the selected weapon-panel slot, or -1 for none.
i32 firing_sample(u32 slot) {
    switch (slot) {
        case 0:
        case 1: return 43;
        case 19: return 38;
        case 7: return 22;
        default: return -1;
    }
}

}  // namespace

// The replay's step of the logic tick: no arguments; keeps EBX, ECX, EDX,
// ESI and EDI.
void mxls_41acc2() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);

    if (rd32(replay_state) == 1) {  // the recording begins
        wr32(replay_state, 0);
        call(0x41ACC2, mxls_41a58e);  // undo log empty and on
        call(0x41ACC2, mxls_40041d);  // save the world
        wr32(replay_saved_ticks, rd32(timer_ticks));
        wr32(replay_playing, 0);
        wr32(replay_index, 0);
        forget_last_input();
        wr32(replay_recording, rd32(tick));
    }

    if (rd32(replay_state) == 2) {  // the playback begins
        wr32(replay_marker, MARKER_START);
        wr32(replay_state, 3);
        if (rd32(replay_recording) != 0) {
            const i32 words = (i32)rd32(replay_index);
            wr32(replay_length, (u32)(words < MAX_PLAYBACK_WORDS ? words : MAX_PLAYBACK_WORDS));
            wr32(replay_recording, 0);
        }
        if (rd32(replay_length) != 0) {
            R.EAX = 0;
            call(0x41ACC2, mxls_410718);  // fade to black
            call(0x41ACC2, mxls_400437);  // the world as it was
            call(0x41ACC2, mxls_41a5b3);  // the landscape as it was
            wr32(timer_ticks, rd32(replay_saved_ticks));
            wr32(replay_index, 0);
            forget_last_input();
            wr32(replay_playing, 1);
            call(0x41ACC2, mxls_40147f);  // unit labels
            call(0x41ACC2, mxls_4052d1);  // one frame of the restored world
            R.EAX = 255;
            call(0x41ACC2, mxls_410718);  // fade back in
            const i32 sample = firing_sample(rd32(selected_slot));
            if (sample >= 0) {
                R.EAX = rd32(current_unit);
                call(0x41ACC2, mxls_408357);  // stereo pan of the current unit
                R.EDX = R.EAX;
                R.EAX = (u32)sample;
                R.EBX = 255;
                R.ECX = rd32(current_unit);
                call(0x41ACC2, mxls_42b472);
            }
            wr32(timer_ticks, rd32(tick) + 2);
        }
    }

    if (rd32(replay_playing) != 0) call(0x41ACC2, mxls_41ab9d);
    if (rd32(replay_recording) != 0) call(0x41ACC2, mxls_41aa78);

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Replay reset: idle, nothing recorded or armed, the undo log empty and
// off.  Keeps every register.
void mxls_419dd7() {
    wr32(replay_state, 0);
    wr32(replay_recording, 0);
    wr32(replay_index, 0);
    wr32(replay_lost_count, 0);
    wr32(replay_armed, 0);
    wr32(undo_count, 0);
    wr32(replay_playing, 0);
    wr32(undo_logging, 0);
    wr32(undo_store_ptr, UndoStore);
    RET();
}
