// The software mixer's state: the two channel sets (gus_mixer for the
// UltraSound stream, sb_mixer for the Sound Blaster), their refill callback
// setters, channel resets, the pitch of a channel from an Amiga period, the
// volume tables and the idle buffer a parked channel plays; and the DAC
// colour setter the sample loader shows its work with.
#include "player/play.h"

namespace {

using namespace play;

u32 channel_record(u32 set, u32 channel) {
    return set + MixerChannelSet_channels + MixerChannel_size * channel;
}

// True when the channel number is a channel of the set (signed compare).
bool channel_in_range(u32 set, u32 channel) {
    return (i32)channel >= 0 && (i32)channel < (i32)rd32(set + MixerChannelSet_channel_count);
}

constexpr u32 IDLE_END = mixer_idle_buffer + 1;

// The exponent of the volume curve: the single-precision 0.6 widened to
// double, as its two dwords.
constexpr u32 VOLUME_EXPONENT_LOW = 0x40000000;
constexpr u32 VOLUME_EXPONENT_HIGH = 0x3FE33333;

// Locals of the volume table build, below EBP.
constexpr u32 LOCAL_COUNT = 4;   // channel count n
constexpr u32 LOCAL_LEVEL = 8;   // L
constexpr u32 LOCAL_SCALE = 12;  // f32 scale of the row
constexpr u32 LOCAL_SAMPLE = 14; // i16 sample value
constexpr u32 LOCAL_VALUE = 20;  // i32 table value
constexpr u32 LOCAL_P = 24;      // f32 sample x scale
constexpr u32 LOCALS = 24;

}  // namespace

// gus_mixer.refill = EAX.
void play_409fa0() {
    wr32(gus_mixer + MixerChannelSet_refill, R.EAX);
    RET();
}

// gus_mixer.refill = 0; keeps EDX.
void play_409fb0() {
    wr32(gus_mixer + MixerChannelSet_refill, 0);
    RET();
}

// sb_mixer.refill = EAX.
void play_40a0c0() {
    wr32(sb_mixer + MixerChannelSet_refill, R.EAX);
    RET();
}

// sb_mixer.refill = 0; keeps EDX.
void play_40a0d0() {
    wr32(sb_mixer + MixerChannelSet_refill, 0);
    RET();
}

// EAX = channel, EDX = Amiga period: the pitch of a channel of sb_mixer.
// Keeps EBX.
void play_40a0e0() {
    push32(R.EBX);
    R.EBX = R.EDX;
    R.EDX = R.EAX;
    R.EAX = sb_mixer;
    call(0x40A0E0, play_40a630);
    R.EBX = pop32();
    RET();
}

// EAX = DAC index, EDX = red, EBX = green, ECX = blue (6-bit values).
void play_40a570() {
    rt_out8(0x3C8, lo8(R.EAX));
    R.EAX = R.EDX;
    R.EDX = 0x3C9;
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    rt_out8(lo16(R.EDX), lo8(R.EBX));
    rt_out8(lo16(R.EDX), lo8(R.ECX));
    RET();
}

// EAX = set, EDX = channel: parks one channel on the first idle byte at
// volume 0 and step 0, both segments [idle, idle + 1).  A channel number
// outside the set changes nothing.  Keeps EBX.
void play_40a5a0() {
    if (channel_in_range(R.EAX, R.EDX)) {
        const u32 ch = channel_record(R.EAX, R.EDX);
        wr8(ch + MixerChannel_volume, 0);
        wr8(ch + MixerChannel_segment, 0);
        wr32(ch + MixerChannel_position, 0);
        wr32(ch + MixerChannel_step, 0);
        wr32(ch + MixerChannel_seg_start, mixer_idle_buffer);
        wr32(ch + MixerChannel_seg_end, IDLE_END);
        wr32(ch + MixerChannel_seg_start + 4, mixer_idle_buffer);
        wr32(ch + MixerChannel_seg_end + 4, IDLE_END);
    }
    RET();
}

// EAX = set: tick_countdown 0 and every channel of the count parked.
// Keeps EBX, ECX and EDX.
void play_40a600() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = R.EAX;
    wr32(R.EBX + MixerChannelSet_tick_countdown, 0);
    for (R.ECX = 0; (i32)R.ECX < (i32)rd32(R.EBX + MixerChannelSet_channel_count); R.ECX++) {
        poll_tick();
        R.EAX = R.EBX;
        R.EDX = R.ECX;
        call(0x40A600, play_40a5a0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX = set, EDX = channel, EBX = Amiga period: the channel's step, the
// source bytes per output byte in 17.15 fixed point.  Periods below 113
// (negative ones too) count as 113, 857 and above as 856.  Keeps ECX and
// ESI.
void play_40a630() {
    push32(R.ECX);
    push32(R.ESI);
    if (channel_in_range(R.EAX, R.EDX)) {
        R.ESI = channel_record(R.EAX, R.EDX);
        R.ECX = R.EAX;
        if ((i32)R.EBX < 113) R.EBX = 113;
        if (R.EBX >= 857) R.EBX = 856;
        R.EAX = 3579968;
        R.EDX = 0;
        div32(R.EBX);
        R.EAX <<= 15;
        R.EDX = 0;
        idiv32(rd32(R.ECX + MixerChannelSet_rate));
        wr32(R.ESI + MixerChannel_step, R.EAX);
    }
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// EAX = table, EDX = channel count n: builds a MixerVolumeTable.  Row L / 2
// (L = 0, 2, ..., 64) maps each sample byte s (signed) to the low byte of
// (s x (L x C1)^0.6 + C2) / n, rounded toward zero, with the curve value
// and the product rounded to single precision as the x87 stores them.
// Keeps EBX, ECX and EBP.
void play_40a880() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    R.EDI = R.EAX;  // row
    set_local32(LOCAL_COUNT, R.EDX);
    for (R.EBX = 0; (i32)R.EBX <= 64; R.EBX += 2) {
        poll_tick();
        set_local32(LOCAL_LEVEL, R.EBX);
        fpush((double)(i32)local32(LOCAL_LEVEL));
        st(0) = st(0) * (double)rdf32(volume_c1);
        R.ESP -= 16;
        wrf64(R.ESP, fpop());
        wr32(R.ESP + 8, VOLUME_EXPONENT_LOW);
        wr32(R.ESP + 12, VOLUME_EXPONENT_HIGH);
        call(0x40A880, play_4125de);  // pow removes its 16 bytes
        wrf32(R.EBP - LOCAL_SCALE, (float)fpop());
        for (R.ESI = 0; R.ESI < 256; R.ESI++) {
            set_local16(LOCAL_SAMPLE, (u16)(i16)(i8)R.ESI);
            fpush((double)(i16)local16(LOCAL_SAMPLE));
            st(0) = st(0) * (double)rdf32(R.EBP - LOCAL_SCALE);
            wrf32(R.EBP - LOCAL_P, (float)fpop());
            fpush((double)rdf32(R.EBP - LOCAL_P));
            st(0) = st(0) + (double)rdf32(volume_c2);
            st(0) = st(0) / (double)(i32)local32(LOCAL_COUNT);  // divisor: floating point, as FDIV
            call(0x40A880, play_4125ee);  // __CHP: toward zero
            rt_fist(R.EBP - LOCAL_VALUE, 4, fpop());
            wr8(R.EDI + R.ESI, local8(LOCAL_VALUE));
        }
        R.EDI += 256;
    }
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Fills mixer_idle_buffer with 80h; EAX = 1024.  Keeps EDX.
void play_40a950() {
    guest_fill(mixer_idle_buffer, 0x80, 1024);
    R.EAX = 1024;
    RET();
}
