// The sound library's programming interface over a device mask: bit 1 PC
// speaker, 2 UltraSound voices, 4 UltraSound streaming the mixer, 16 Sound
// Blaster streaming the mixer, 256 UltraSound stream and 512 Sound Blaster
// stream filled by the client.  Initialisation brings the requested devices
// up in bit order from the configuration block, shutdown takes every
// running device down; the single-device calls set the rate, blocks per
// second, fill routine and volume, and report the format obtained.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 GUS_BITS = 0x106;  // 2, 4, 256
constexpr u32 SB_BITS = 0x210;   // 16, 512

constexpr u32 INIT = 0x40E3E0;

// Reads the UltraSound environment variable into its settings, unless the
// configured mask keeps them.
void gus_environment() {
    if ((rd16(configured_mask) & GUS_BITS) != 0) return;
    push32(gus_irq2);
    R.EAX = gus_port;
    R.EDX = gus_play_dma;
    R.EBX = gus_record_dma;
    R.ECX = gus_irq1;
    call(INIT, play_40c4e0);
}

// Reads the Sound Blaster environment variable into its settings, unless
// the configured mask keeps them.
void sb_environment() {
    if ((rd16(configured_mask) & SB_BITS) != 0) return;
    R.EAX = sb_port;
    R.EDX = sb_dma;
    R.EBX = sb_irq;
    R.ECX = sb_type;
    call(INIT, play_410320);
}

// Starts the UltraSound card from its settings: true when it runs.
bool gus_start() {
    push32(rd32(gus_irq2));
    push32(rd32(gus_irq1));
    push32(rd32(gus_record_dma));
    R.EAX = rd32(gus_channels);
    R.EDX = rd32(gus_pan_spread);
    R.EBX = rd32(gus_port);
    R.ECX = rd32(gus_play_dma);
    call(INIT, play_40bec0);
    return R.EAX != 0;
}

// Starts the UltraSound stream on voice 0 at a rate; its result goes to
// gus_result.  True when it is 0 or more.
bool gus_stream_start(u32 rate) {
    R.EAX = 0;
    R.EDX = rate;
    R.EBX = rd32(gus_blocks_per_second);
    call(INIT, play_40d930);
    wr32(gus_result, R.EAX);
    return (i32)R.EAX >= 0;
}

// Starts the Sound Blaster at a rate; the rate obtained goes to sb_result.
// True when it is nonzero.
bool sb_start(u32 rate) {
    R.EAX = rate;
    R.EDX = rd32(sb_port);
    R.EBX = rd32(sb_dma);
    R.ECX = rd32(sb_irq);
    call(INIT, play_40fd40);
    wr32(sb_result, R.EAX);
    return R.EAX != 0;
}

u32 rate_of_code(u32 code) {
    R.EAX = code;
    call(INIT, play_40e3b0);
    return R.EAX;
}

// Brings up one device: true on success.
bool start_device(u32 bit) {
    switch (bit) {
    case 1:
        R.EAX = rd32(speaker_channels);
        call(INIT, play_40dce0);
        return R.EAX != 0;
    case 2:
        call(INIT, play_40b380);
        gus_environment();
        return gus_start();
    case 4:
        gus_environment();
        if ((i32)rd32(gus_irq1) > 7) return false;
        if (!gus_start()) return false;
        if (!gus_stream_start(rate_of_code(rd32(gus_rate_code)))) return false;
        R.EAX = rd32(gus_mixer_channels);
        R.EDX = rd32(gus_result);
        call(INIT, play_40a060);
        R.EAX = 256;
        R.EDX = 64;
        call(INIT, play_40f460);
        return true;
    case 16:
        call(INIT, play_40a0d0);
        sb_environment();
        if (!sb_start(rate_of_code(rd32(sb_rate_code)))) return false;
        R.EAX = rd32(sb_mixer_channels);
        R.EDX = rd32(sb_result);
        call(INIT, play_40a180);
        return true;
    case 256:
        gus_environment();
        if ((i32)rd32(gus_irq1) > 7) return false;
        if (!gus_start()) return false;
        return gus_stream_start(rd32(gus_rate));
    case 512:
        sb_environment();
        return sb_start(rd32(sb_rate));
    default:
        return false;
    }
}

}  // namespace

// Rate code to Hz: EAX = code (unsigned); EAX = the rate, 0 for a code
// above 4.  The code picks one of five return points through the table in
// the code object.
void play_40e3b0() {
    if (R.EAX > 4) {
        R.EAX = 0;
        RET();
    }
    const u32 target = rd32(rate_code_table + 4 * R.EAX);
    switch (target) {
    case 0x40E3BD: R.EAX = 8000; break;
    case 0x40E3C3: R.EAX = 12000; break;
    case 0x40E3C9: R.EAX = 16000; break;
    case 0x40E3CF: R.EAX = 22000; break;
    case 0x40E3D5: R.EAX = 44000; break;
    default: JMP_IND(target);
    }
    RET();
}

// Initialise: EAX = requested devices.  Brings up each requested device that
// is not up yet, in ascending bit order.  EAX = the requested bits neither
// up before nor brought up now (0 = all run); bits naming no device always
// come back.  Keeps every other register.
void play_40e3e0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;
    call(INIT, play_40dfa0);
    R.ESI &= ~rd32(active_mask);  // pending
    for (R.EDI = 0; R.EDI < 32; R.EDI++) {
        poll_tick();
        const u32 bit = 1u << R.EDI;
        if ((R.ESI & bit) == 0) continue;
        push32(R.ESI);
        push32(R.EDI);
        const bool up = start_device(bit);
        R.EDI = pop32();
        R.ESI = pop32();
        if (up) {
            wr32(active_mask, rd32(active_mask) | bit);
            R.ESI &= ~bit;
        }
    }
    R.EAX = R.ESI;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Shut down: every device in active_mask, in ascending bit order.  EAX =
// active_mask afterwards (bits no shutdown covers).  Keeps every other
// register.
void play_40e760() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    for (R.ESI = 0; R.ESI < 32; R.ESI++) {
        poll_tick();
        const u32 bit = 1u << R.ESI;
        if ((rd32(active_mask) & bit) == 0) continue;
        push32(R.ESI);
        bool handled = true;
        if (bit == 1) {
            call(0x40E760, play_40dd30);
        } else if (bit & GUS_BITS) {
            call(0x40E760, play_40c0a0);
            call(0x40E760, play_40a0b0);
        } else if (bit & SB_BITS) {
            call(0x40E760, play_40fb90);
            call(0x40E760, play_40a1d0);
        } else {
            handled = false;
        }
        R.ESI = pop32();
        if (handled) wr32(active_mask, rd32(active_mask) & ~bit);
    }
    R.EAX = rd32(active_mask);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Blocks per second: EAX = devices, EDX = blocks (kept to 1..200) for every
// stream bit of the mask.  EAX = the mask without the bits handled.  EDX
// is not kept.
void play_40ed10() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    if ((i32)R.EDX < 2) R.EDX = 1;
    if ((i32)R.EDX > 200) R.EDX = 200;
    R.EBX = R.EDX;  // v
    R.ESI = R.EAX;  // mask
    for (R.ECX = 1; R.ECX < 32; R.ECX++) {
        poll_tick();
        const u32 bit = 1u << R.ECX;
        if ((R.ESI & bit) == 0) continue;
        if (bit == 4 || bit == 256) {
            wr32(gus_blocks_per_second, R.EBX);
            R.ESI &= ~bit;
        } else if (bit == 16 || bit == 512) {
            push32(R.ECX);
            R.EAX = R.EBX;
            call(0x40ED10, play_40fcf0);
            R.ECX = pop32();
            R.ESI &= ~bit;
        }
    }
    R.EAX = R.ESI;
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Stream fill routine: EAX = device (256 or 512), EDX = routine (0 = none).
// EAX = 0, or -1 for another device.
void play_40f350() {
    if (R.EAX == 256) {
        R.EAX = R.EDX;
        call(0x40F350, play_40d920);
        R.EAX = 0;
    } else if (R.EAX == 512) {
        R.EAX = R.EDX;
        call(0x40F350, play_40fd10);
        R.EAX = 0;
    } else {
        R.EAX = (u32)-1;
    }
    RET();
}

// Set format: EAX = device, EDX = bits, EBX = flag, ECX = channels; stack:
// a second flag, the rate in Hz.  Only the rate is kept, for the next
// initialisation.  EAX = 0, or -1 for a device other than 256 and 512.
// Removes its stack arguments; EDX is not kept.
void play_40f380() {
    R.EDX = stack_arg(1);
    if (R.EAX == 256) {
        wr32(gus_rate, R.EDX);
        R.EAX = 0;
    } else if (R.EAX == 512) {
        wr32(sb_rate, R.EDX);
        R.EAX = 0;
    } else {
        R.EAX = (u32)-1;
    }
    RETN(8);
}

// Get format: EAX = device; EDX, EBX, ECX and two stack arguments = cells
// that receive bits 8, flag 0, channels 1, flag 0 and the rate obtained.
// EAX = 0, or -1 for a device other than 256 and 512 (no cell written).
// Removes its stack arguments; EDX is not kept.
void play_40f3c0() {
    u32 rate;
    if (R.EAX == 256) {
        rate = rd32(gus_result);
    } else if (R.EAX == 512) {
        rate = rd32(sb_result);
    } else {
        R.EAX = (u32)-1;
        RETN(8);
    }
    wr32(R.EDX, 8);
    wr32(R.EBX, 0);
    wr32(R.ECX, 1);
    wr32(stack_arg(0), 0);
    wr32(stack_arg(1), rate);
    R.EAX = 0;
    RETN(8);
}

// Master volume: EAX = device, EDX = volume 0..64.  Only the UltraSound
// stream (256) has one: voice 0 gets volume x 511 / 64.  EAX = 0, or -1
// for another device.  EDX is not kept.
void play_40f460() {
    if (R.EAX != 256) {
        R.EAX = (u32)-1;
        RET();
    }
    push32(R.EBX);
    R.EAX = R.EDX * 511;
    cdq();
    R.EBX = 64;
    idiv32(R.EBX);
    R.EDX = R.EAX;
    R.EAX = 0;
    call(0x40F460, play_40b2d0);
    R.EBX = pop32();
    R.EAX = 0;
    RET();
}
