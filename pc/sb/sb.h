// Sound Blaster 2.0 DSP at 220h (version 2.01, IRQ 7, 8-bit DMA channel 1)
// and the first 8237 DMA controller that feeds it.  The file answers every
// sound port, the OPL2's included (routed to pc/opl).
#pragma once

#include "runtime/rt.h"

struct DmaChannel {
    u16 base_address;
    u16 base_count;
    u16 address;  // current
    u16 count;    // current; a cycle transfers count + 1 bytes
    u8 page;      // address bits 16-23
    u8 mode;      // whole mode byte: bit 4 auto-initialise, bit 5 decrement
    u8 masked;
    u8 terminal;  // terminal count reached (cleared by reading the status)
};

extern DmaChannel g_dma[4];
extern u32 g_dma_ff;  // byte flip-flop: 0 = next byte is the low byte

struct SbState {
    u8 reset_high;
    u8 read_buf[16];   // bytes waiting at 22Ah, oldest first
    i32 read_count;
    u8 command;        // being received or last executed
    u8 data[2];
    i32 data_received;
    i32 data_expected;
    u8 test_reg;       // E4h / E8h
    u8 time_constant;  // 40h
    u8 speaker_on;     // D1h / D3h
    u32 block_size_m1; // 48h: block size - 1
    u32 running;
    u32 auto_init;
    u32 paused;
    u32 bytes_left;    // in the current block
    double rate;       // sample rate in Hz
    double step_phase; // position between two DSP samples (0 up to 1)
    i16 cur_sample;
    i16 prev_sample;
    u32 irq_pending;
    u8 direct_byte;    // last 10h byte
};

extern SbState g_sb;

constexpr int SB_IRQ = 7;
constexpr int SB_DMA = 1;

// Resets all sound hardware (DMA, DSP, OPL2) and restarts the mixing clock;
// builds the OPL tables on the first call.
void sb_init();

// The interrupt line: its IRQ number, whether the DSP requests it, and the
// request taken by the poll scheduler (1 when there was one).
int sb_irq();
int sb_irq_pending();
int sb_irq_take();
void sb_command();
// One output frame of the DSP at `step` DSP samples per output frame:
// fetches DMA bytes as the DSP's clock passes them and returns the
// interpolated sample.
int sb_play_step(double step);
