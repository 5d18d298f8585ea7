// The game's Gravis UltraSound driver: GF1 register access, card memory by
// programmed I/O, voice reset and card initialisation, the memory probe and
// the detection from the card's environment variable, and the voice pairs
// (voice c and c + 8) that play engine channel c with their own volumes.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u8 kRegControl = 0x00, kRegFrequency = 0x01, kRegLoopHigh = 0x02, kRegLoopLow = 0x03;
constexpr u8 kRegEndHigh = 0x04, kRegEndLow = 0x05, kRegRampRate = 0x06, kRegRampStart = 0x07;
constexpr u8 kRegRampEnd = 0x08, kRegVolume = 0x09, kRegCurrentHigh = 0x0A, kRegCurrentLow = 0x0B;
constexpr u8 kRegPan = 0x0C, kRegRampControl = 0x0D, kRegActiveVoices = 0x0E;
constexpr u8 kRegDramLow = 0x43, kRegDramHigh = 0x44, kRegReset = 0x4C;
constexpr u8 kVoiceStop = 2, kVoiceLoop = 8;

constexpr u32 kLowestBase = 0x210, kHighestBase = 0x260;
constexpr u32 kNeededKb = 512;

u16 mix_control_port() { return (u16)(rd32(gus_gf1_base) - 0x100); }
u16 irq_dma_control_port() { return (u16)(rd32(gus_gf1_base) - 0xF5); }

// Register writes through the driver's own routines (EBX kept here).
void reg16(u32 caller, u32 voice, u8 reg, u16 value) {
    push32(R.EBX);
    R.EAX = voice;
    set_lo8(R.EDX, reg);
    R.EBX = value;
    call(caller, mxls_42989b);
    R.EBX = pop32();
}
void reg8(u32 caller, u32 voice, u8 reg, u8 value) {
    push32(R.EBX);
    R.EAX = voice;
    set_lo8(R.EDX, reg);
    R.EBX = value;
    call(caller, mxls_4298ba);
    R.EBX = pop32();
}

// The two registers of a card address: bits 19-7 in the high one, bits 6-0
// at the top of the low one.
void address_pair(u32 caller, u32 voice, u8 high_reg, u8 low_reg, u32 address) {
    reg16(caller, voice, high_reg, (u16)(address >> 7));
    reg16(caller, voice, low_reg, (u16)(address << 9));
}

// One card byte written or read (EAX = address).
void poke(u32 caller, u32 address, u8 value) {
    push32(R.EDX);
    R.EAX = address;
    set_lo8(R.EDX, value);
    call(caller, mxls_429915);
    R.EDX = pop32();
}
u8 peek(u32 caller, u32 address) {
    R.EAX = address;
    call(caller, mxls_42995a);
    return (u8)R.EAX;
}

// A volume 0-255 as the GF1's logarithmic register value.
u16 log_volume(i32 level) {
    u32 x = (u32)(i32)((i64)level * 0x7F8000 / 256);
    u32 e = 0;
    while ((i32)x > 255) {
        x >>= 1;
        e++;
    }
    return (u16)((e << 12) | (x << 4));
}

}  // namespace

// Writes 16-bit register DL of voice AL with BX.  Changes EAX and EDX.
void mxls_42989b() {
    rt_out8((u16)rd32(voice_port), lo8(R.EAX));
    rt_out8((u16)rd32(register_port), lo8(R.EDX));
    rt_out16((u16)rd32(data16_port), lo16(R.EBX));
    RET();
}

// Writes 8-bit register DL of voice AL with BL.  Changes EAX and EDX.
void mxls_4298ba() {
    rt_out8((u16)rd32(voice_port), lo8(R.EAX));
    rt_out8((u16)rd32(register_port), lo8(R.EDX));
    rt_out8((u16)rd32(data8_port), lo8(R.EBX));
    RET();
}

// Reads 16-bit register DL of voice AL into EAX.  Changes EDX.
void mxls_4298d8() {
    rt_out8((u16)rd32(voice_port), lo8(R.EAX));
    rt_out8((u16)rd32(register_port), lo8(R.EDX));
    R.EAX = rt_in16((u16)rd32(data16_port));
    RET();
}

// Writes byte DL at card address EAX.  Changes EAX and EDX.
void mxls_429915() {
    u32 address = R.EAX;
    u8 value = lo8(R.EDX);
    reg16(0x429915, 0, kRegDramLow, (u16)address);
    reg8(0x429915, 0, kRegDramHigh, (u8)(address >> 16));
    rt_out8((u16)rd32(dram_port), value);
    RET();
}

// EAX = the byte at card address EAX.
void mxls_42995a() {
    push32(R.EDX);
    u32 address = R.EAX;
    reg16(0x42995a, 0, kRegDramLow, (u16)address);
    reg8(0x42995a, 0, kRegDramHigh, (u8)(address >> 16));
    R.EAX = rt_in8((u16)rd32(dram_port));
    R.EDX = pop32();
    RET();
}

// Upload: EDX bytes from guest address EAX to card address EBX, one byte at
// a time; the address's low word is set again before every byte (the card
// does not count on by itself).  ECX is not read.  Changes EAX, EBX, ECX,
// EDX.
void mxls_429997() {
    u32 source = R.EAX;
    i32 count = (i32)R.EDX;
    u32 low = R.EBX & 0xFFFF;
    u32 high = (R.EBX >> 16) & 0xFF;
    reg16(0x429997, 0, kRegDramLow, (u16)low);
    reg8(0x429997, 0, kRegDramHigh, (u8)high);
    rt_out8((u16)rd32(register_port), kRegDramLow);
    u16 data16 = (u16)rd32(data16_port), dram = (u16)rd32(dram_port);
    for (i32 i = 0; i < count; i++) {
        poll_tick();
        rt_out16(data16, (u16)low);
        rt_out8(dram, rd8(source + (u32)i));
        if (++low == 0x10000) {
            rt_out8((u16)rd32(register_port), kRegDramHigh);
            high++;
            rt_out8((u16)rd32(data8_port), (u8)high);
            rt_out8((u16)rd32(register_port), kRegDramLow);
            low = 0;
        }
    }
    R.ECX = (u32)count;
    RET();
}

// Download: EDX bytes from card address EAX to guest address EBX.  Changes
// EAX, EBX, EDX.
void mxls_429a2a() {
    push32(R.ECX);
    u32 address = R.EAX;
    i32 count = (i32)R.EDX;
    u32 destination = R.EBX;
    for (i32 i = 0; i < count; i++) {
        poll_tick();
        wr8(destination++, peek(0x429a2a, address++));
    }
    R.ECX = pop32();
    RET();
}

// Frequency of channel EAX's voices: EDX Hz against the card's output rate.
// Changes EAX and EDX.
void mxls_429a7a() {
    u32 c = R.EAX;
    i32 rate = (i32)rd32(gus_mix_rate);
    i32 fc = wrap_mul(idiv_quot(wrap_add(wrap_mul((i32)R.EDX, 512), rate >> 1), rate), 2);
    reg16(0x429a7a, c, kRegFrequency, (u16)fc);
    reg16(0x429a7a, c + 8, kRegFrequency, (u16)fc);
    RET();
}

// Volumes of channel EAX's voices: EDX for voice c, EBX for voice c + 8;
// a negative volume leaves its voice alone.  Changes EAX, EBX, EDX.
void mxls_429abc() {
    u32 c = R.EAX;
    i32 second = (i32)R.EBX;
    if ((i32)R.EDX >= 0) reg16(0x429abc, c, kRegVolume, log_volume((i32)R.EDX));
    if (second >= 0) reg16(0x429abc, c + 8, kRegVolume, log_volume(second));
    RET();
}

// Voice start of channel EAX: EDX start, EBX end (one past the last byte),
// ECX frequency (negative leaves it); on the stack the loop address (the
// end for a sample that does not loop), an unread word, and the volumes of
// voice c and c + 8, removed here.  The pair runs only when its bit of the
// voice mask is set.  Changes EAX, EBX, ECX, EDX.
void mxls_429b44() {
    u32 c = R.EAX;
    u32 bank = rd32(current_bank);
    u32 start = R.EDX - bank;
    u32 stop = R.EBX - bank;
    u32 loop = esp32(4) - bank;
    i32 hz = (i32)R.ECX;
    reg8(0x429b44, c, kRegControl, kVoiceStop);
    reg8(0x429b44, c + 8, kRegControl, kVoiceStop);
    if (hz >= 0) {
        R.EAX = c;
        R.EDX = (u32)hz;
        call(0x429b44, mxls_429a7a);
    }
    if (loop == stop) loop = 0;
    u32 loop_address = loop != 0 ? loop - 1 : start;
    const u32 pair[2] = {c, c + 8};
    for (u32 v : pair) address_pair(0x429b44, v, kRegLoopHigh, kRegLoopLow, loop_address);
    for (u32 v : pair) {
        address_pair(0x429b44, v, kRegEndHigh, kRegEndLow, stop - 1);
        address_pair(0x429b44, v, kRegCurrentHigh, kRegCurrentLow, start);
    }
    R.EAX = c;
    R.EDX = esp32(12);
    R.EBX = esp32(16);
    call(0x429b44, mxls_429abc);
    if (rd32(gus_voice_mask) & (1u << (c & 31))) {
        u8 control = loop != 0 ? kVoiceLoop : 0;
        reg8(0x429b44, c, kRegControl, control);
        reg8(0x429b44, c + 8, kRegControl, control);
    }
    RETN(16);
}

// Voice reset: output and line input off, no interrupts and no DMA, every
// voice stopped and silent at address 0, the low voices panned to one side
// and the others to the other.  Changes EAX.
void mxls_429d28() {
    push32(R.EDX);
    reg8(0x429d28, 0, kRegReset, 1);
    rt_out8(mix_control_port(), 0x43);
    rt_out8(irq_dma_control_port(), 0);  // IRQ control
    rt_out8(mix_control_port(), 3);
    rt_out8(irq_dma_control_port(), 0);  // DMA control
    u32 voices = rd32(gus_voice_count);
    reg8(0x429d28, 0, kRegActiveVoices, (u8)((voices - 1) | 0xC0));
    static constexpr u8 kZero16[] = {kRegFrequency, kRegLoopHigh, kRegLoopLow, kRegEndHigh,
                                     kRegEndLow,    kRegCurrentHigh, kRegCurrentLow};
    static constexpr u8 kZero8[] = {kRegRampRate, kRegRampStart, kRegRampEnd};
    for (u32 v = 0; (i32)v < (i32)voices; v++) {
        poll_tick();
        reg8(0x429d28, v, kRegControl, kVoiceStop);
        reg8(0x429d28, v, kRegRampControl, 2);
        for (u8 r : kZero16) reg16(0x429d28, v, r, 0);
        for (u8 r : kZero8) reg8(0x429d28, v, r, 0);
        reg8(0x429d28, v, kRegPan, v < 8 ? 15 : 0);
    }
    reg8(0x429d28, 0, kRegReset, 3);
    R.EDX = pop32();
    RET();
}

// Card initialisation: two voice resets, output on, card bytes 0 and 1
// cleared.  Changes EAX.
void mxls_429e85() {
    call(0x429e85, mxls_429d28);
    call(0x429e85, mxls_429d28);
    rt_out8(mix_control_port(), 1);
    wr32(gus_dram_next, 0);
    for (int i = 0; i < 2; i++) {
        poke(0x429e85, rd32(gus_dram_next), 0);
        wr32(gus_dram_next, rd32(gus_dram_next) + 1);
    }
    RET();
}

// Card shutdown: output off, chip held in reset.  Changes EAX.
void mxls_429ed2() {
    push32(R.EDX);
    rt_out8(mix_control_port(), 3);
    reg8(0x429ed2, 0, kRegReset, 0);
    R.EDX = pop32();
    RET();
}

// Memory probe: EAX = the card's memory in KB (0, 256, 512 or 1024), from
// markers at 0, 256, 512 and 768 KB that must all read back.  The markers
// stay in the card.
void mxls_429ef4() {
    push32(R.EDX);
    static constexpr u32 kMarkAt[] = {0, 0x40000, 0x80000, 0xC0000};
    static constexpr u32 kResult[] = {0, 256, 512, 512};
    u32 result = 1024;
    for (u32 step_no = 0; step_no < 4 && result == 1024; step_no++) {
        poke(0x429ef4, kMarkAt[step_no], (u8)(0x80 + step_no));
        for (u32 k = 0; k <= step_no; k++) {
            if (peek(0x429ef4, kMarkAt[k]) != 0x80 + k) {
                result = kResult[step_no];
                break;
            }
        }
    }
    R.EAX = result;
    R.EDX = pop32();
    RET();
}

// Detection: the base port from the first three characters of the card's
// variable (hexadecimal); a base from 210h to 260h is initialised and
// probed, and a card of at least 512 KB is taken.  EAX = `gus_memory_kb`
// (0 or 512).  Keeps every other register.
void mxls_429fe5() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    enter(4);
    const u32 digits = R.EBP - 4;
    wr32(gus_memory_kb, 0);
    R.EAX = gus_variable;
    call(0x429fe5, mxls_getenv);
    u32 n = 0;
    if (R.EAX != 0)
        for (u8 ch; n < 3 && (ch = rd8(R.EAX + n)) != 0; n++) wr8(digits + n, ch);
    wr8(digits + n, 0);
    R.EAX = digits;
    call(0x429fe5, mxls_strupr);
    R.EAX = digits;
    call(0x429fe5, mxls_42976f);
    u32 base = R.EAX;
    wr32(gus_gf1_base, base + 0x100);
    wr32(voice_port, base + 0x102);
    wr32(register_port, base + 0x103);
    wr32(data16_port, base + 0x104);
    wr32(data8_port, base + 0x105);
    wr32(dram_port, base + 0x107);
    if (base >= kLowestBase && base <= kHighestBase) {
        call(0x429fe5, mxls_429e85);
        call(0x429fe5, mxls_429ef4);
        wr32(gus_memory_kb, (i32)R.EAX >= (i32)kNeededKb ? kNeededKb : 0);
        if (rd32(gus_memory_kb) == 0) call(0x429fe5, mxls_429ed2);
    }
    R.EAX = rd32(gus_memory_kb);
    leave();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
