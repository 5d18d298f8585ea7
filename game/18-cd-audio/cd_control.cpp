// CD music control: play a track from its start to the next track's start
// (or the lead-out), pause, resume, stop, the door lock that follows play,
// and the CD audio volume of output channels 0 and 1.  Every routine keeps
// every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kDataTrack = 0x40;
constexpr u32 kChannelBuffer = 12;  // the local copy of the 9-byte channel block

void track_info(u32 caller, u32 track) {
    R.EAX = track;
    call(caller, mxls_42bd68);
}

void door(u32 caller, u8 lock) {
    set_lo8(R.EAX, lock);
    call(caller, mxls_42c019);
}

void seek_and_play(u32 caller, u32 start, u32 stop) {
    push32(R.EDX);
    R.EAX = start;
    R.EDX = stop;
    call(caller, mxls_42bf45);
    R.EDX = pop32();
}

}  // namespace

// Lock (AL = 1) or unlock (AL = 0) the door.
void mxls_42c019() {
    u8 lock = lo8(R.EAX);
    u32 request = rd32(cd_ioctl_request);
    u32 control = rd32(cd_lock_block);
    if (rd32(cd_blocks_ready) == 1) {
        wr8(request + 0, 30);
        wr8(request + 1, rd8(cd_subunit));
        wr8(request + 2, 0x0C);
        wr8(request + 13, 0);
        R.EAX = control;
        call(0x42c019, mxls_42ba82);
        wr32(request + 14, R.EAX);
        wr16(request + 18, 2);
        wr8(control, 1);
        wr8(control + 1, lock);
        R.EAX = request;
        call(0x42c019, mxls_42b968);
        wr16(cd_status, rd16(request + 3));
    }
    RET();
}

// Play state: EAX = `cd_playing`.
void mxls_42c237() {
    R.EAX = rd32(cd_playing);
    RET();
}

// Play track EAX from its start to the next track's start (the lead-out
// for the disc's last track), door locked.  EAX = 1 started, 0 refused (a
// disc never ready, a track outside the disc, a data track).
void mxls_42c2a4() {
    push32(R.EBX);
    R.EBX = R.EAX;  // the track
    call(0x42c2a4, mxls_42bf2d);
    wr32(cd_playing, 0);
    wr32(cd_paused, 0);
    call(0x42c2a4, mxls_42c087);
    if (R.EAX == 0 || (i32)R.EBX < (i32)rd8(cd_first_track) || (i32)R.EBX > (i32)rd8(cd_last_track)) {
        R.EAX = 0;
        R.EBX = pop32();
        RET();
    }
    track_info(0x42c2a4, R.EBX);
    if (rd8(cd_track_control) == kDataTrack) {
        R.EAX = 0;
        R.EBX = pop32();
        RET();
    }
    wr32(cd_play_start, rd32(cd_track_start));
    if ((i32)(R.EBX + 1) <= (i32)rd8(cd_last_track)) {
        track_info(0x42c2a4, R.EBX + 1);
        wr32(cd_play_end, rd32(cd_track_start));
        track_info(0x42c2a4, R.EBX);
    } else {
        wr32(cd_play_end, rd32(cd_leadout));
    }
    track_info(0x42c2a4, R.EBX);
    door(0x42c2a4, 1);
    seek_and_play(0x42c2a4, rd32(cd_play_start), rd32(cd_play_end));
    wr32(cd_playing, 1);
    R.EAX = 1;
    R.EBX = pop32();
    RET();
}

// Replay the current track from its start, when one was started.
void mxls_42c370() {
    if ((i32)rd32(cd_play_start) >= 0) {
        door(0x42c370, 1);
        seek_and_play(0x42c370, rd32(cd_play_start), rd32(cd_play_end));
        wr32(cd_paused, 0);
        wr32(cd_playing, 1);
    }
    RET();
}

// Pause: a running play is stopped and its head location kept; the pause
// flag is set in any case.
void mxls_42c3ad() {
    if (rd32(cd_playing) != 0 && rd32(cd_paused) == 0) {
        call(0x42c3ad, mxls_42ba92);
        wr32(cd_resume_pos, R.EAX);
        call(0x42c3ad, mxls_42bf2d);
    }
    wr32(cd_paused, 1);
    RET();
}

// Resume a paused play from the kept location to the same end; the pause
// flag is cleared in any case.
void mxls_42c3d9() {
    if (rd32(cd_playing) != 0 && rd32(cd_paused) != 0)
        seek_and_play(0x42c3d9, rd32(cd_resume_pos), rd32(cd_play_end));
    wr32(cd_paused, 0);
    RET();
}

// Stop: audio stopped, door unlocked, the play state cleared.
void mxls_42c408() {
    call(0x42c408, mxls_42bf2d);
    door(0x42c408, 0);
    wr32(cd_playing, 0);
    wr32(cd_paused, 0);
    RET();
}

// Set the volume of output channels 0 and 1 to EAX, clamped to 0-255; the
// other two keep theirs.
void mxls_42c425() {
    i32 v = (i32)R.EAX;
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    enter(kChannelBuffer);
    const u32 buffer = R.EBP - kChannelBuffer;
    R.EAX = buffer;
    call(0x42c425, mxls_42bb2a);
    wr8(buffer + 2, (u8)v);
    wr8(buffer + 4, (u8)v);
    R.EAX = buffer;
    call(0x42c425, mxls_42bbd4);
    leave();
    RET();
}

// Get the volume: EAX = output channel 0's volume.
void mxls_42c459() {
    enter(kChannelBuffer);
    const u32 buffer = R.EBP - kChannelBuffer;
    R.EAX = buffer;
    call(0x42c459, mxls_42bb2a);
    R.EAX = rd8(buffer + 2);
    leave();
    RET();
}
