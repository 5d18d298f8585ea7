// Music control of the sound library: attaching the music routine to the
// tick of one device, stopping it with its acknowledge handshake, and the
// release that detaches it and empties every device's samples, the pool and
// both name registries.
#include "player/play.h"

namespace {

using namespace play;

// The music routine: the GUS tick or a mixer's refill callback calls it.
constexpr u32 MUSIC_ROUTINE = 0x4118F0;
constexpr u32 NO_TICK_SOURCE = (u32)-10;
// How long music stop waits for the routine's acknowledge.
constexpr u64 STOP_WAIT_US = 2000000;

// Detaches the music routine from the device in music_device, as that
// device's tick source wants it.  EDX, EBX, ECX kept by the callees.
void detach(u32 ret) {
    switch (rd32(music_device)) {
        case 2: call(ret, play_40b380); break;
        case 4: call(ret, play_409fb0); break;
        case 16: call(ret, play_40a0d0); break;
        default: break;
    }
}

}  // namespace

// Music stop: with a music device set, music_state = 0 and stop_request = 1,
// then waits, polling, until the music routine clears stop_request from its
// tick.  A routine that never answers would hold the program for ever, so
// the wait gives up after about two seconds of host time and logs it.
// Keeps every register but EAX.
void play_40eab0() {
    if (rd32(music_device) == 0) RET();
    wr8(music_state, 0);
    wr32(stop_request, 1);
    const u64 since = rt_host_time_us();
    while (rd32(stop_request) != 0) {
        poll_tick();
        if (rt_host_time_us() - since > STOP_WAIT_US) {
            rt_log("sound library: the music routine did not acknowledge the stop; wait given up");
            break;
        }
    }
    RET();
}

// Music start on the one device bit in EAX.  0 without doing anything when
// EAX is 0, has several bits or names a device that is not up.  Otherwise
// the music is stopped and detached from its device and attached to the tick
// of the new one: 2 the GUS timer hook, 4 and 16 the mixers' refill
// callbacks; EAX = 0.  -10, with the music left detached, for a device that
// has no tick, and also while the music routine itself has no function to
// run: attaching it would end the program at its first tick.  Keeps EBX,
// ECX, EDX, ESI, EDI, EBP.
void play_40dff0() {
    push32(R.EDX);
    R.EDX = R.EAX;
    if (R.EDX == 0 || (R.EDX & (R.EDX - 1)) != 0 || (rd32(active_mask) & R.EDX) == 0) {
        R.EAX = 0;
        goto out;
    }
    call(0x40DFF0, play_40eab0);
    detach(0x40DFF0);
    wr32(music_device, 0);
    if (!rt_has_function(MUSIC_ROUTINE)) {
        R.EAX = NO_TICK_SOURCE;
        goto out;
    }
    R.EAX = MUSIC_ROUTINE;
    switch (R.EDX) {
        case 2: call(0x40DFF0, play_40b270); break;
        case 4: call(0x40DFF0, play_409fa0); break;
        case 16: call(0x40DFF0, play_40a0c0); break;
        default:
            R.EAX = NO_TICK_SOURCE;
            goto out;
    }
    wr32(music_device, R.EDX);
    R.EAX = 0;
out:
    R.EDX = pop32();
    RET();
}

// Stop and release: detaches the music (no stop request, no wait), resets
// the music routine's state, releases the samples of every device that is up
// (bit by bit from bit 0), empties the pool and forgets every registered
// sample and module name.  The devices stay up.  Keeps EBX, ECX, EDX, ESI,
// EDI, EBP.
void play_40edc0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    detach(0x40EDC0);
    wr32(music_device, 0);
    call(0x40EDC0, play_411ad0);
    for (R.ESI = 0; R.ESI < 32; R.ESI++) {
        poll_tick();
        R.EBX = 1u << R.ESI;
        if ((rd32(active_mask) & R.EBX) == 0) continue;
        switch (R.EBX) {
            case 1: call(0x40EDC0, play_40de70); break;
            case 2: call(0x40EDC0, play_40d4a0); break;
            case 4:
            case 16: call(0x40EDC0, play_40ad20); break;
            default: break;
        }
    }
    call(0x40EDC0, play_40df90);
    wr32(module_name_count, 0);
    wr32(sample_name_count, 0);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
