// How the main routine sets the engine up and plays a film: the picture
// buffers and the decoder's callbacks, the video parameters for its checks,
// then either timed playback (prefill, then the timer at the film's frame
// rate calls the tick callback while the main flow reads ahead and asks the
// abort callback) or one frame per single step.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kPicturePitch = 320;

// Locals of the timed playback, below EBP.
constexpr u32 LOCAL_ABORT = 4;
constexpr u32 LOCALS = 4;

// Pushes the film's frames per second (rate / scale, both unsigned) on the
// x87 stack.
void push_frame_rate() {
    fpush((double)rd32(video_stream_header + AviStreamHeader_rate));
    fpush((double)rd32(video_stream_header + AviStreamHeader_scale));
    st(1) = st(1) / st(0);  // divisor: floating point, as FDIV
    fpop();
}

// Frame f's time and show_statistics with it.
void show_statistics_of(u32 ret, u32 frame) {
    R.EAX = frame;
    call(ret, play_407b60);
    R.EDX = R.EAX;
    R.EAX = frame;
    call(ret, play_4072a0);
}

// Whether the last DOS read of the read-ahead came short of a record or
// failed: the file has no more whole records to give.
bool read_ahead_at_end_of_file() {
    return (rd16(RealModeCallRegs + RealModeCallRegs_flags) & 1) != 0 ||
           rd16(RealModeCallRegs + RealModeCallRegs_eax) != rd32(main_header + AviMainHeader_suggested_buffer_size);
}

}  // namespace

// Installs the picture buffers: EAX decoded into next, EDX the previous
// picture; 320 stored at EBX and taken as the decoder's pitch.  EAX = 320.
void play_407a20() {
    wr32(current_buffer, R.EAX);
    wr32(previous_buffer, R.EDX);
    wr32(R.EBX, kPicturePitch);
    R.EAX = rd32(R.EBX);
    wr32(pitch, R.EAX);
    RET();
}

// Installs the decoder's frame (EAX) and palette (EDX) callbacks.
void play_407a30() {
    push32(R.EBX);
    R.EBX = R.EAX;
    R.EAX = R.EDX;
    call(0x407a30, play_4039a0);
    R.EAX = R.EBX;
    call(0x407a30, play_4039b0);
    R.EBX = pop32();
    RET();
}

// Writes the VideoInfo at EAX: codec flags, second word and colour count,
// width, height.
void play_407a80() {
    push32(R.EDX);
    R.EDX = rd16(codec_header + VideoCodecHeader_flags);
    wr32(R.EAX, R.EDX);
    R.EDX = rd16(codec_header + VideoCodecHeader_second_word);
    wr32(R.EAX + 4, R.EDX);
    R.EDX = rd16(codec_header + VideoCodecHeader_colour_count);
    wr32(R.EAX + 8, R.EDX);
    wr32(R.EAX + 12, rd32(main_header + AviMainHeader_width));
    wr32(R.EAX + 16, rd32(main_header + AviMainHeader_height));
    R.EDX = pop32();
    RET();
}

// No operation.  EAX = 1.
void play_407af0() {
    R.EAX = 1;
    RET();
}

// The time of frame EAX in the units of the frame time constant:
// f x constant / frames per second, truncated.  Keeps EDX and EBP.
void play_407b60() {
    push32(R.EDX);
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= 4;
    push_frame_rate();
    fpush((double)(i32)R.EAX);
    st(0) = st(0) * rdf64(frame_time_constant);
    st(0) = st(0) / st(1);  // divisor: floating point, as FDIV
    call(0x407b60, play_4125ee);  // __CHP
    rt_fist(R.EBP - 4, 4, fpop());
    fpop();
    R.EAX = rd32(R.EBP - 4);
    R.ESP = R.EBP;
    R.EBP = pop32();
    R.EDX = pop32();
    RET();
}

// Single step: the next frame shown through the plain tick callback, one
// more record read.  EAX = the read-ahead's result; keeps EBX and EDX.
void play_407bb0() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(debug_flag) != 0) show_statistics_of(0x407bb0, rd32(next_frame));
    call(0x407bb0, play_407630);
    call(0x407bb0, play_4073c0);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Prefill: EAX - 1 read-ahead steps.  Keeps EDX.
void play_407be0() {
    push32(R.EDX);
    for (R.EDX = R.EAX; (i32)R.EDX > 1; R.EDX--) {
        poll_tick();
        call(0x407be0, play_4073c0);
    }
    R.EDX = pop32();
    RET();
}

// Timed playback with the abort callback EAX (0 = none): the timer runs at
// the film's frame rate with the plain or the audio-paced tick callback
// while this loop reads ahead, until the last frame has been counted, the
// callback returns nonzero, or the film can give no more frames (its file
// ended short and every record read has been shown).  Then the timer stops
// and the film is sought to the next frame not shown.  Keeps every register
// but EAX.
void play_407c00() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    set_local32(LOCAL_ABORT, R.EAX);
    call(0x407c00, play_407810);
    wr32(playing, 1);
    call(0x407c00, play_406c00);
    push_frame_rate();
    R.ESP -= 8;
    wrf64(R.ESP, fpop());
    call(0x407c00, play_408a84);
    wr32(base_divisor, R.EAX);
    wr32(current_divisor, R.EAX);
    call(0x407c00, play_406c60);
    R.EAX = rd32(audio_active) != 0 ? 0x407700 : 0x407630;
    call(0x407c00, play_406b60);
    while (rd32(playing) != 0) {
        poll_tick();
        R.ESI = rd32(next_frame);
        R.EAX = R.ESI;
        call(0x407c00, play_407b60);
        R.EDI = R.EAX;
        if (rd32(debug_flag) != 0) {
            R.EAX = R.ESI;
            R.EDX = R.EDI;
            call(0x407c00, play_4072a0);
        }
        if (local32(LOCAL_ABORT) != 0) {
            R.EAX = R.ESI;
            R.EDX = R.EDI;
            call_ind(0x407c00, local32(LOCAL_ABORT));
            if (R.EAX != 0) break;
        }
        call(0x407c00, play_4073c0);
        if (R.EAX == 0 && read_ahead_at_end_of_file() && rd32(show_index) == rd32(fill_index)) break;
    }
    wr32(playing, 0);
    call(0x407c00, play_406c20);
    R.EAX = rd32(next_frame);
    call(0x407c00, play_407b00);
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
