// The lowest layer of the Sound Blaster driver: the port-read delay, DSP
// reset and identification, DSP byte read and write, the speaker commands,
// and the Sound Blaster Pro mixer (register access, stereo switch, output
// filter, source volumes).  Every busy-wait passes a scheduler tick, which
// the emulated card needs to make progress.
#include "player/play.h"

namespace {

using namespace play;

constexpr u8 DSP_READY = 0xAA;
constexpr u8 DSP_GET_VERSION = 0xE1;

u16 base() { return rd16(port); }

// The delay routine with a count, keeping EAX's other uses to the caller.
void delay(u32 count, u32 ret) {
    R.EAX = count;
    call(ret, play_40f5b0);
}

// Capabilities by DSP major version: max rate, min rate, mono set-up, mixer,
// auto-initialise, high rate.
struct Caps {
    u16 max, min, mono, mixer, autoinit, high;
};
Caps caps_of(u32 major) {
    switch (major) {
    case 1: return {22000, 4000, 0, 0, 0, 0};
    case 2: return {22000, 4000, 0, 0, 1, 0};
    case 3: return {22000, 4000, 1, 1, 1, 0};
    case 4: return {44100, 5000, 1, 1, 0, 1};
    default: return {22000, 4000, 0, 0, 1, 0};
    }
}

// Mixer register 0Eh with one bit changed: EAX = 1, or 0 without a mixer.
void change_output_control(u8 and_mask, u8 or_mask, u32 ret) {
    if (rd16(has_mixer) == 0) {
        R.EAX = 0;
        return;
    }
    push32(R.EDX);
    R.EAX = 0x0E;
    call(ret, play_40f630);
    R.EDX = (lo8(R.EAX) & and_mask) | or_mask;
    R.EAX = 0x0E;
    call(ret, play_40f660);
    R.EDX = pop32();
    R.EAX = 1;
}

}  // namespace

// Delay: reads delay_port AX times (a count of 0 reads nothing), counting
// the reads in delay_count.  EAX = the last byte read.
void play_40f5b0() {
    push32(R.EBX);
    push32(R.EDX);
    for (u16 n = lo16(R.EAX); n != 0; n--) {
        poll_tick();
        R.EAX = 0;
        set_lo8(R.EAX, rt_in8(rd16(delay_port)));
        wr16(delay_count, (u16)(rd16(delay_count) + 1));
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// DSP read: waits until a byte waits (base + 0Eh bit 7), then EAX = the
// byte at base + 0Ah.  No time-out.
void play_40f5f0() {
    while ((rt_in8((u16)(base() + 0x0E)) & 0x80) == 0) {
        poll_tick();
        delay(1, 0x40F5F0);
    }
    R.EAX = rt_in8((u16)(base() + 0x0A));
    RET();
}

// DSP write: AL = byte; waits until the DSP takes a byte (base + 0Ch bit 7
// clear), writes it there.  EAX = the byte.  No time-out.
void play_40f730() {
    const u8 value = lo8(R.EAX);
    while ((rt_in8((u16)(base() + 0x0C)) & 0x80) != 0) {
        poll_tick();
        delay(1, 0x40F730);
    }
    rt_out8((u16)(base() + 0x0C), value);
    R.EAX = value;
    RET();
}

// Speaker on: DSP command D1h.
void play_40f710() {
    R.EAX = 0xD1;
    call(0x40F710, play_40f730);
    RET();
}

// Speaker off: DSP command D3h.
void play_40f720() {
    R.EAX = 0xD3;
    call(0x40F720, play_40f730);
    RET();
}

// Version query: E1h, then the major and minor version bytes; fills the
// capability fields.  EAX = 1, or 0 for major version 0 (fields kept).
void play_40f7c0() {
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = DSP_GET_VERSION;
    call(0x40F7C0, play_40f730);
    delay(100, 0x40F7C0);
    call(0x40F7C0, play_40f5f0);
    wr16(dsp_major, lo8(R.EAX));
    call(0x40F7C0, play_40f5f0);
    wr16(dsp_minor, lo8(R.EAX));
    const u32 major = rd16(dsp_major);
    if (major == 0) {
        R.EAX = 0;
    } else {
        const Caps c = caps_of(major);
        wr16(max_rate, c.max);
        wr16(min_rate, c.min);
        wr16(mono_setup, c.mono);
        wr16(has_mixer, c.mixer);
        wr16(auto_init, c.autoinit);
        wr16(high_rate, c.high);
        R.EAX = 1;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// DSP reset: a pulse on base + 6, then up to 100 tries for the ready byte
// AAh; found, the version query's result; else 0.
void play_40f900() {
    push32(R.EBX);
    push32(R.EDX);
    delay(100, 0x40F900);
    rt_out8((u16)(base() + 6), 1);
    delay(100, 0x40F900);
    rt_out8((u16)(base() + 6), 0);
    R.EAX = 0;
    for (int tries = 1; tries <= 100; tries++) {
        poll_tick();
        delay(100, 0x40F900);
        if ((rt_in8((u16)(base() + 0x0E)) & 0x80) != 0 && rt_in8((u16)(base() + 0x0A)) == DSP_READY) {
            call(0x40F900, play_40f7c0);
            break;
        }
        R.EAX = 0;
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Mixer read: AL = register; EAX = its value.
void play_40f630() {
    const u8 reg = lo8(R.EAX);
    rt_out8((u16)(base() + 4), reg);
    delay(10, 0x40F630);
    R.EAX = rt_in8((u16)(base() + 5));
    RET();
}

// Mixer write: AL = register, DL = value.  EDX is left at base + 5.
void play_40f660() {
    const u8 reg = lo8(R.EAX);
    const u8 value = lo8(R.EDX);
    rt_out8((u16)(base() + 4), reg);
    delay(10, 0x40F660);
    rt_out8((u16)(base() + 5), value);
    delay(30, 0x40F660);
    R.EDX = (u16)(base() + 5);
    RET();
}

// Stereo on (mixer register 0Eh bit 1 set): EAX = 1, or 0 without a mixer.
void play_40f6a0() {
    change_output_control(0xFF, 0x02, 0x40F6A0);
    RET();
}

// Stereo off (bit 1 cleared): EAX = 1, or 0 without a mixer.
void play_40f6e0() {
    change_output_control(0xFD, 0x00, 0x40F6E0);
    RET();
}

// Output filter: EAX nonzero = on (bit 5 cleared), 0 = off (bit 5 set).
// EAX = 1, or 0 without a mixer.
void play_40f760() {
    if (R.EAX != 0) change_output_control(0xDF, 0x00, 0x40F760);
    else change_output_control(0xFF, 0x20, 0x40F760);
    RET();
}

// Source volume: EAX = source (0 master, 1 voice, 2 FM, 3 line, 5 CD),
// EDX = left, EBX = right level, 0..256 each.  Writes left x 15 / 256 into
// bits 7..4 and right x 15 / 256 into bits 3..0 of the source's register.
// EAX = 1 when a register was written; EBX = the clamped right level.
// (The routine's entry holds its source jump table; it runs the code
// behind it.)
void play_40f984() {
    push32(R.ECX);
    push32(R.ESI);
    if (rd16(has_mixer) == 0) {
        R.EAX = 0;
    } else {
        auto clamp = [](i32 v) { return v <= 0 ? 0 : v >= 256 ? 256 : v; };
        const i32 left = clamp((i32)R.EDX);
        R.EBX = (u32)clamp((i32)R.EBX);
        const u8 value = (u8)(((left * 15 / 256) << 4) | ((i32)R.EBX * 15 / 256));
        static const int registers[6] = {0x22, 0x04, 0x26, 0x2E, -1, 0x28};
        const int reg = R.EAX < 6 ? registers[R.EAX] : -1;
        if (reg < 0) {
            R.EAX = 0;
        } else {
            R.EAX = (u32)reg;
            R.EDX = value;
            call(0x40F984, play_40f660);
            R.EAX = 1;
        }
    }
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
