// The film's sound through the player's sound library: the audio start
// callback chooses the device (the one asked for on the command line, or the
// Sound Blaster, then the UltraSound, by their environment variables),
// starts it for the film's rate at three blocks a second, accepts it only
// when it delivers the film's format, and hands it the engine's refill
// routine; the stop callback shuts the library down.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kSoundBlaster = 512;
constexpr u32 kUltraSound = 256;
constexpr u32 kBlocksPerSecond = 3;
constexpr u32 kFullVolume = 64;
constexpr u32 kRefill = 0x407850;

// Locals of the audio start, below EBP: the film's rate and bits, and the
// output format the library reports.
constexpr u32 LOCAL_RATE = 4;
constexpr u32 LOCAL_BITS = 8;
constexpr u32 LOCAL_OUT_BITS = 12;
constexpr u32 LOCAL_OUT_SECOND = 16;
constexpr u32 LOCAL_OUT_CHANNELS = 20;
constexpr u32 LOCAL_OUT_FOURTH = 24;
constexpr u32 LOCAL_OUT_RATE = 28;
constexpr u32 LOCALS = 28;

// Starts `device` with the film's format (EDI = channels).  True on success.
bool start_device(u32 device) {
    R.EAX = device;
    R.EDX = local32(LOCAL_RATE);
    R.EBX = local32(LOCAL_BITS);
    R.ECX = R.EDI;
    call(0x4000c0, play_400060);
    return R.EAX != 0;
}

// Whether the variable named at `name` is set.
bool variable_set(u32 name) {
    R.EAX = name;
    call(0x4000c0, play_411c93);  // getenv
    return R.EAX != 0;
}

}  // namespace

// Starts one device (EAX) at EDX hertz with EBX bits and ECX channels.
// EAX = 1 when the sound library reported no failed device.  Keeps ESI, EDI
// and EBP.
void play_400060() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;
    R.EBP = R.EDX;  // rate
    R.EDI = R.EBX;  // bits
    push32(R.ECX);
    R.EDX = kBlocksPerSecond;
    call(0x400060, play_40ed10);  // blocks per second
    R.ECX = pop32();
    R.EAX = R.ESI;
    R.EDX = R.EDI;
    R.EBX = 0;
    push32(R.EBP);
    push32(0);
    call(0x400060, play_40f380);  // output format; removes its two arguments
    R.EAX = R.ESI;
    call(0x400060, play_40e3e0);  // initialise
    R.EAX = R.EAX == 0 ? 1 : 0;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// The audio start callback: EAX = the film's rate, EDX = its bits, EBX = its
// channels.  EAX = the output rate obtained, 0 when the film plays silent.
// Keeps ECX, ESI, EDI and EBP.
void play_4000c0() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    enter(LOCALS);
    set_local32(LOCAL_RATE, R.EAX);
    set_local32(LOCAL_BITS, R.EDX);
    R.EDI = R.EBX;
    R.ESI = rd32(sound_option);
    if ((i32)R.ESI < 0) goto silent;
    wr32(sound_option, 0);
    if (R.ESI != 0) {
        if (!start_device(R.ESI)) goto silent;
    } else if (variable_set(sound_blaster_variable) && start_device(kSoundBlaster)) {
        R.ESI = kSoundBlaster;
    } else if (variable_set(ultrasound_variable) && start_device(kUltraSound)) {
        R.ESI = kUltraSound;
    } else {
        goto silent;
    }
    R.EAX = R.ESI;
    R.EDX = R.EBP - LOCAL_OUT_BITS;
    R.EBX = R.EBP - LOCAL_OUT_SECOND;
    R.ECX = R.EBP - LOCAL_OUT_CHANNELS;
    push32(R.EBP - LOCAL_OUT_RATE);
    push32(R.EBP - LOCAL_OUT_FOURTH);
    call(0x4000c0, play_40f3c0);  // output format obtained; removes its two arguments
    if (local32(LOCAL_OUT_BITS) != local32(LOCAL_BITS) || local32(LOCAL_OUT_SECOND) != 0 ||
        local32(LOCAL_OUT_CHANNELS) != R.EDI || (R.EDI >= 2 && local32(LOCAL_OUT_FOURTH) == 0)) {
        call(0x4000c0, play_40e760);  // shut down
        goto silent;
    }
    R.EAX = R.ESI;
    R.EDX = kFullVolume;
    call(0x4000c0, play_40f460);  // master volume
    R.EAX = R.ESI;
    R.EDX = kRefill;
    call(0x4000c0, play_40f350);  // stream fill routine
    wr32(sound_option, R.ESI);
    R.EAX = local32(LOCAL_OUT_RATE);
    goto out;
silent:
    R.EAX = 0;
out:
    leave();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// The audio stop callback: a jump into the sound library's shutdown, whose
// return goes straight back to the caller.
void play_4000b0() { play_40e760(); }
