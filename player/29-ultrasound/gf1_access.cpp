// The lowest layer of the UltraSound driver: the settle delay, single bytes
// of card memory by programmed I/O, the mix control switches and the
// volume-ramp rate byte.  Every port comes from the driver's port table,
// which the initialisation fills from the base port.
#include "player/play.h"

namespace {

using namespace play;

constexpr u8 REG_DRAM_LOW = 0x43;
constexpr u8 REG_DRAM_HIGH = 0x44;
constexpr int SETTLE_READS = 7;

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }

// Selects card-memory address EAX (bits 0 to 23) for the next data byte.
void select_dram(u32 address) {
    rt_out8(port_of(GusPort_register_select), REG_DRAM_LOW);
    rt_out16(port_of(GusPort_data16), (u16)address);
    rt_out8(port_of(GusPort_register_select), REG_DRAM_HIGH);
    rt_out8(port_of(GusPort_data8), (u8)(address >> 16));
}

// Changes the mix shadow's low byte and sends it to the mix control port.
void mix_switch(u8 and_mask, u8 or_mask) {
    const u8 m = (u8)((rd8(gus_mix_shadow) & and_mask) | or_mask);
    wr8(gus_mix_shadow, m);
    rt_out8(port_of(GusPort_mix_control), m);
    R.EAX = rd32(gus_mix_shadow);
}

}  // namespace

// Settle delay: seven reads of the card-memory data port; EAX = the last
// byte.  Keeps every other register; IF untouched.
void play_40b3b0() {
    u8 v = 0;
    for (int i = 0; i < SETTLE_READS; i++) v = rt_in8(port_of(GusPort_delay));
    R.EAX = v;
    RET();
}

// Writes DL to card address EAX, with interrupts off from the address to the
// byte.  Keeps EBX and ECX.
void play_40b3d0() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_dram(R.EAX);
    rt_out8(port_of(GusPort_dram_data), lo8(R.EDX));
    rt_set_eflags(flags);
    RET();
}

// Writes EBX bytes from guest EDX to card memory from address EAX, byte by
// byte; interrupts may come between bytes.  EBX = FFFFFFFFh afterwards;
// keeps ECX and ESI.
void play_40b410() {
    push32(R.ESI);
    push32(R.ECX);
    R.ESI = R.EDX;
    R.ECX = R.EAX;
    while (R.EBX-- != 0) {
        poll_tick();
        R.EAX = R.ECX++;
        R.EDX = rd8(R.ESI++);
        call(0x40B410, play_40b3d0);
    }
    R.ECX = pop32();
    R.ESI = pop32();
    RET();
}

// Reads the byte at card address EAX into EAX.  Keeps EBX, ECX, EDX.
void play_40b430() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_dram(R.EAX);
    R.EAX = rt_in8(port_of(GusPort_dram_data));
    rt_set_eflags(flags);
    RET();
}

// Volume-ramp rate byte for register 06h from the volumes in EAX and EDX and
// the ramp time in EBX: the time per volume unit q = time x 1000 / distance
// picks the first scale s (0 to 2) whose period T = T0 x 8^s exceeds q, and
// the increment (T + T / 2) / q goes to bits 0 to 5; C1h when no scale fits.
// EBX = q, EDX = the increment before masking (1 without a scale).  Keeps
// ECX.
void play_40b5f0() {
    const i32 diff = (i32)(R.EAX - R.EDX);
    const u32 distance = diff < 0 ? (u32)-diff : (u32)diff;
    R.EAX = R.EBX * 1000;
    R.EDX = 0;
    div32(distance);
    R.EBX = R.EAX;  // q
    const u32 t0 = rd32(GusRampPeriodTable + 4 * rd32(gus_voices));
    for (u32 s = 0; s < 3; s++) {
        const u32 t = t0 << (3 * s);
        if (R.EBX < t) {
            R.EAX = t + t / 2;
            R.EDX = 0;
            div32(R.EBX);
            R.EDX = R.EAX;
            R.EAX = (s << 6) | (R.EAX & 0x3F);
            RET();
        }
    }
    R.EDX = 1;
    R.EAX = 0xC1;
    RET();
}

// Mix control switches: one bit of the shadow changed and the shadow sent to
// the mix control port; EAX = the shadow.  Keep EDX; IF untouched.
void play_40bbe0() {  // line output on
    mix_switch(0xFD, 0);
    RET();
}
void play_40bc00() {  // line output off
    mix_switch(0xFF, 0x02);
    RET();
}
void play_40bc20() {  // line input on
    mix_switch(0xFE, 0);
    RET();
}
void play_40bc40() {  // line input off
    mix_switch(0xFF, 0x01);
    RET();
}
void play_40bc60() {  // microphone on
    mix_switch(0xFF, 0x04);
    RET();
}
void play_40bc80() {  // microphone off
    mix_switch(0xFB, 0);
    RET();
}
