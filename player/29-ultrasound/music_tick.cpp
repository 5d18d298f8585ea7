// The UltraSound driver's music tick: one callback in the sound library's
// timer service that runs the music routine and turns its answer (the time
// to its next call in 1/65536 s) into PIT clocks.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 TICK_CALLBACK = 0x40B250;
constexpr u32 DEFAULT_PERIOD = 23850;  // PIT clocks, about 50 calls a second
constexpr u64 PIT_CLOCK = 1193180;

}  // namespace

// The timer service's callback: the default period without a music routine;
// otherwise the routine runs and its answer a becomes a x 1193180 / 65536
// PIT clocks.  The service calls a callback again at once while its
// countdown is negative, so an answer of 0 or below takes the default, and
// the product is formed in 64 bits and held at 7FFFFFFFh rather than
// wrapping round to a negative period.  Only EAX changes.
void play_40b250() {
    const u32 routine = rd32(music_tick);
    if (routine == 0) {
        R.EAX = DEFAULT_PERIOD;
        RET();
    }
    call_ind(0x40B250, routine);
    const i32 answer = (i32)R.EAX;
    if (answer <= 0) {
        R.EAX = DEFAULT_PERIOD;
    } else {
        const u64 clocks = (u64)answer * PIT_CLOCK >> 16;
        R.EAX = clocks > 0x7FFFFFFFu ? 0x7FFFFFFFu : (u32)clocks;
    }
    RET();
}

// Starts the hook with the music routine in EAX: the routine stored, the
// timer service started, then the callback added (the service's first start
// empties its table).  EAX = 1, or 0 when the service had no free slot.
// Keeps EDX.
void play_40b270() {
    wr32(music_tick, R.EAX);
    call(0x40B270, play_40b0a0);
    R.EAX = TICK_CALLBACK;
    call(0x40B270, play_40af50);
    RET();
}

// Stops the hook when a routine is stored: the routine cleared first, so a
// tick in between takes the default, then the callback removed and the
// service stopped.  Keeps EBX, EDX, ESI.
void play_40b380() {
    if (rd32(music_tick) == 0) RET();
    push32(R.EBX);
    push32(R.ESI);
    wr32(music_tick, 0);
    R.EAX = TICK_CALLBACK;
    call(0x40B380, play_40af90);
    call(0x40B380, play_40b0d0);
    R.ESI = pop32();
    R.EBX = pop32();
    RET();
}
