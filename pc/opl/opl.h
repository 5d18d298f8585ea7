// OPL2 (YM3812) FM synthesizer at ports 388h/389h (also 220h/221h and
// 228h/229h): register file, the two timers with the status register, and
// one mono sample at the chip's rate of 49,716 Hz per call of opl_sample.
//
// Everything is integer arithmetic in the log-sine / exponent domain:
// attenuation is counted in 1/256 octave inside the tables and in units of 8
// of those (0.1875 dB) in the envelope and the levels.
#pragma once

#include "runtime/guest.h"

constexpr int OPL_RATE = 49716;

struct OplOperator {
    u8 am;          // tremolo on
    u8 vib;         // vibrato on
    u8 sustaining;  // EG type: hold at the sustain level
    u8 ksr;         // key scale rate
    u8 multiple;    // 0-15
    u8 ksl;         // key scale level 0-3
    u8 total_level; // 0-63
    u8 attack, decay, sustain, release;  // 0-15 each
    u8 waveform;    // 0-3
    u32 phase;      // waveform index is phase >> 10
    i32 level;      // envelope: 0 loudest, 511 silent
    u32 state;      // OPL_ATTACK .. OPL_RELEASE
    i32 last[2];    // most recent output first
    u32 rate_acc;   // 16-bit fraction of envelope steps
};

enum : u32 { OPL_ATTACK = 0, OPL_DECAY = 1, OPL_SUSTAIN = 2, OPL_RELEASE = 3 };

struct OplChannel {
    u16 fnum;       // A0h low byte, B0h bits 0-1 as bits 8-9
    u8 block;       // B0h bits 2-4
    u8 key;         // B0h bit 5
    u8 feedback;    // C0h bits 1-3
    u8 connection;  // C0h bit 0: 0 FM, 1 additive
};

struct OplState {
    u8 regs[256];
    OplOperator op[18];
    OplChannel ch[9];
    u8 wave_enable;     // 01h bit 5
    u8 note_select;     // 08h bit 6
    u8 tremolo_depth;   // BDh bit 7
    u8 vibrato_depth;   // BDh bit 6
    u8 rhythm;          // BDh bits 0-5
    u8 index;
    u8 timer1, timer2;  // presets (02h, 03h)
    u8 timer_control;   // 04h
    u8 status;
    u64 timer1_start, timer2_start;  // virtual microseconds
    u64 access_count;   // index writes and status reads
    u32 sample_count;   // tremolo and vibrato clock
    u32 noise;          // 23-bit generator
    double step_phase;  // mixer's position between two OPL samples
    i16 prev_sample, cur_sample;
};

extern OplState g_opl;
extern u16 g_logsin[256];
extern u16 g_exp[256];
extern bool g_opl_tables_built;

extern const u8 k_slot_op[32];
extern const u8 k_ch_mod[9];

void opl_build_tables();   // once; sets g_opl_tables_built
void opl_reset();          // silent operators in release, noise 1

void opl_write_index(u8 index);  // 388h / 220h / 228h
void opl_write_data(u8 value);   // 389h / 221h / 229h
u8 opl_read_status();            // 388h / 220h / 228h
void opl_write(u8 index, u8 value);

void opl_envelope(OplOperator* op, u16 fnum, u8 block);
// One operator's phase, envelope and output for one sample; input is the
// phase offset (feedback or modulator output).
int opl_op(OplOperator* op, const OplChannel* ch, int input);
// Generates one sample: previous = current, current = the new sample.
i16 opl_sample();
