// Sound Blaster DSP, the first DMA controller and the routing of every
// sound port.
#include "pc/sb/sb.h"

#include "pc/audio/mixer.h"
#include "pc/opl/opl.h"

// Emulates the card through port accesses that change three shared globals: the DMA channels,
// their byte flip-flop and the DSP state. Writes go through port_out to the DMA registers, the OPL
// or the DSP, where sb_write gathers a command with its parameters and sb_command runs it. A
// started block plays only as sb_play_step is called: it pulls bytes through sb_fetch, which
// advances DMA channel 1 and raises irq_pending when the block ends. deliver_sound, run from the
// poll scheduler, then takes that request and calls the guest's handler. The guest has to program
// and unmask the DMA channel for a block to move forward.
DmaChannel g_dma[4];
u32 g_dma_ff;
SbState g_sb;

void sb_init() {
    opl_build_tables();
    for (DmaChannel& c : g_dma) {
        c = DmaChannel{};
        // Clearing alone would leave the channel unmasked, and a started block would then fetch
        // from address 0.
        c.masked = 1;
    }
    g_dma_ff = 0;
    g_sb = SbState{};
    opl_reset();
    mixer_restart();
}

int sb_irq() { return SB_IRQ; }
int sb_irq_pending() { return g_sb.irq_pending ? 1 : 0; }

// Requests are a flag, not a count: two raised before the poll takes one give a single interrupt.
int sb_irq_take() {
    if (!g_sb.irq_pending) return 0;
    g_sb.irq_pending = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// DMA controller

static int page_channel(u16 port) {
    // The page ports do not follow channel order. The -1 for other ports lets port_in and port_out
    // go on to their own switch.
    switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    }
    return -1;
}

static void dma_out(u16 port, u8 v) {
    if (port < 8) {
        // Two ports per channel, address on the even one and count on the odd: port 2 is channel
        // 1's address, port 3 its count. Base and current are written together; the base survives
        // the transfer for the auto-initialise reload.
        DmaChannel& c = g_dma[port / 2];
        u16& base = (port & 1) ? c.base_count : c.base_address;
        u16& cur = (port & 1) ? c.count : c.address;
        // With the flip-flop at 0, writing 34h and then 12h gives 1234h. The flip-flop is shared
        // by all channels and by reads, so it may toggle only after both registers have taken the
        // byte.
        auto put = [v](u16 r) { return g_dma_ff ? (u16)((r & 0x00FF) | (v << 8)) : (u16)((r & 0xFF00) | v); };
        base = put(base);
        cur = put(cur);
        g_dma_ff ^= 1;
        return;
    }
    switch (port) {
    // Bits 0-1 pick the channel and bit 2 is the new mask: 05h masks channel 1, 01h unmasks it.
    case 0x0A: g_dma[v & 3].masked = (v >> 2) & 1; break;
    case 0x0B: g_dma[v & 3].mode = v; break;
    case 0x0C: g_dma_ff = 0; break;
    case 0x0D:
        g_dma_ff = 0;
        for (DmaChannel& c : g_dma) c.masked = 1;
        break;
    case 0x0E:
        for (DmaChannel& c : g_dma) c.masked = 0;
        break;
    case 0x0F:
        for (int n = 0; n < 4; n++) g_dma[n].masked = (v >> n) & 1;
        break;
    }
}

static u8 dma_in(u16 port) {
    if (port < 8) {
        const DmaChannel& c = g_dma[port / 2];
        u16 value = (port & 1) ? c.count : c.address;
        u8 b = g_dma_ff ? (u8)(value >> 8) : (u8)value;
        g_dma_ff ^= 1;
        return b;
    }
    if (port == 0x08) {
        u8 s = 0;
        for (int n = 0; n < 4; n++) {
            s |= (u8)(g_dma[n].terminal << n);
            g_dma[n].terminal = 0;
        }
        return s;
    }
    return 0xFF;
}

// ---------------------------------------------------------------------------
// DSP

static void sb_put(u8 b) {
    // A byte that finds the 16-byte queue full is dropped.
    if (g_sb.read_count < 16) g_sb.read_buf[g_sb.read_count++] = b;
}

static u8 sb_get() {
    if (g_sb.read_count <= 0) return 0xFF;
    u8 b = g_sb.read_buf[0];
    for (int i = 1; i < g_sb.read_count; i++) g_sb.read_buf[i - 1] = g_sb.read_buf[i];
    g_sb.read_count--;
    return b;
}

static void sb_reset() {
    g_sb.reset_high = 0;
    // AAh becomes the only byte waiting, the answer by which programs detect the DSP. The time
    // constant, block size and test register keep their values.
    g_sb.read_count = 1;
    g_sb.read_buf[0] = 0xAA;
    g_sb.data_received = g_sb.data_expected = 0;
    g_sb.command = 0;
    g_sb.paused = g_sb.running = g_sb.auto_init = 0;
    g_sb.speaker_on = 0;
    g_sb.cur_sample = g_sb.prev_sample = 0;
}

// Commands not listed take no parameters and run at once. No count may exceed 2, the size of
// SbState::data.
static int sb_param_count(u8 cmd) {
    switch (cmd) {
    case 0x10: case 0x38: case 0x40: case 0xE0: case 0xE4:
        return 1;
    case 0x14: case 0x16: case 0x17: case 0x24: case 0x48: case 0x80:
    case 0x74: case 0x75: case 0x76: case 0x77:
        return 2;
    }
    return 0;
}

// A time constant of 165 gives 1000000 / 91, about 10989 Hz. The divisor stays within 1-256, so it
// is never zero.
static double sb_tc_rate() { return 1000000.0 / (256 - g_sb.time_constant); }

static void sb_start_block(u32 bytes, u32 auto_init) {
    // The rate is fixed here, so a later 40h takes effect at the next start command, not when an
    // auto-init block repeats.
    g_sb.rate = sb_tc_rate();
    g_sb.bytes_left = bytes;
    g_sb.running = 1;
    g_sb.auto_init = auto_init;
    g_sb.paused = 0;
}

void sb_command() {
    u8 d = g_sb.data[0];
    u32 len = (u32)g_sb.data[0] | ((u32)g_sb.data[1] << 8);
    switch (g_sb.command) {
    case 0x10:
        g_sb.direct_byte = d;
        // Turns an unsigned byte into a signed 16-bit sample: 80h becomes 0, FFh 32512 and 00h
        // -32768.
        g_sb.cur_sample = (i16)((d << 8) ^ 0x8000);
        break;
    case 0x14: case 0x16: case 0x17: case 0x74: case 0x75: case 0x76: case 0x77:
        // The parameters give the length less one, low byte first: FFh 07h plays 2048 bytes. The
        // added 1 also keeps bytes_left from starting at 0, which would wrap in sb_fetch.
        sb_start_block(len + 1, 0);
        break;
    case 0x1C: case 0x1F: case 0x7D: case 0x7F: case 0x90:
        sb_start_block(g_sb.block_size_m1 + 1, 1);
        break;
    case 0x91:
        sb_start_block(g_sb.block_size_m1 + 1, 0);
        break;
    case 0x20: sb_put(0x80); break;
    case 0x24: case 0x80: case 0xF2: g_sb.irq_pending = 1; break;
    case 0x40: g_sb.time_constant = d; break;
    case 0x48: g_sb.block_size_m1 = len; break;
    case 0xD0: g_sb.paused = 1; break;
    case 0xD4: g_sb.paused = 0; break;
    case 0xD1: g_sb.speaker_on = 1; break;
    case 0xD3: g_sb.speaker_on = 0; break;
    case 0xD8: sb_put(g_sb.speaker_on ? 0xFF : 0x00); break;
    // The current block still plays to its end; sb_fetch then stops instead of reloading.
    case 0xDA: g_sb.auto_init = 0; break;
    case 0xE0: sb_put((u8)~d); break;
    case 0xE1:
        sb_put(0x02);
        sb_put(0x01);
        break;
    case 0xE4: g_sb.test_reg = d; break;
    case 0xE8: sb_put(g_sb.test_reg); break;
    case 0xF8: sb_put(0x00); break;
    default: rt_trace("sb: command %02x", g_sb.command); break;
    }
}

static void sb_write(u8 v) {
    // While parameters are outstanding, a byte is data even if it equals a command code. Only a
    // DSP reset abandons a half-received command.
    if (g_sb.data_received < g_sb.data_expected) {
        g_sb.data[g_sb.data_received++] = v;
        if (g_sb.data_received == g_sb.data_expected) sb_command();
        return;
    }
    g_sb.command = v;
    g_sb.data_received = 0;
    g_sb.data_expected = sb_param_count(v);
    if (g_sb.data_expected == 0) sb_command();
}

// One byte from DMA channel 1 into the current sample.
static void sb_fetch() {
    DmaChannel& c = g_dma[SB_DMA];
    // Page 02h with address 1000h reads 21000h. The address wraps at 16 bits without touching the
    // page, so a transfer stays inside its 64 KB.
    u32 a = ((u32)c.page << 16) + c.address;
    u8 b = M ? rd8(a) : 0;
    g_sb.cur_sample = (i16)((b << 8) ^ 0x8000);
    c.address = (u16)(c.address + ((c.mode & 0x20) ? -1 : 1));
    // Tests the count before the decrement, so a count of 0 still moves one byte and a count of n
    // moves n + 1.
    u16 before = c.count--;
    if (before == 0) {
        c.terminal = 1;
        if (c.mode & 0x10) {
            c.address = c.base_address;
            c.count = c.base_count;
        } else {
            c.masked = 1;
        }
    }
    // The DSP block is counted apart from the DMA cycle: a 4096-byte DMA buffer with 2048-byte
    // blocks interrupts twice per pass.
    if (--g_sb.bytes_left == 0) {
        g_sb.irq_pending = 1;
        if (rt_verbose >= 3) rt_log("sb: block done, irq");
        if (g_sb.auto_init) g_sb.bytes_left = g_sb.block_size_m1 + 1;
        else g_sb.running = 0;
    }
}

int sb_play_step(double step) {
    SbState& s = g_sb;
    if (s.running && !s.paused && step > 0) {
        s.step_phase += step;
        while (s.step_phase >= 1) {
            // Done even when nothing is fetched, so with the channel masked the output settles on
            // the last sample.
            s.prev_sample = s.cur_sample;
            // Tested again for each sample, as a fetch in this loop can end the block or mask the
            // channel.
            if (s.running && !s.paused && !g_dma[SB_DMA].masked) sb_fetch();
            s.step_phase -= 1;
        }
        // From 0 to 1000 at phase 0.25 this gives 250.
        return (int)(s.prev_sample + (s.cur_sample - s.prev_sample) * s.step_phase);
    }
    // A paused block holds its last level, and so does direct output while 10h is the latest
    // command; otherwise the DSP is silent.
    return (s.running || s.command == 0x10) ? s.cur_sample : 0;
}

// ---------------------------------------------------------------------------
// Port routing

static u8 port_in(u16 port) {
    if (port < 0x10) return dma_in(port);
    if (int ch = page_channel(port); ch >= 0) return g_dma[ch].page;
    switch (port) {
    case 0x220: case 0x228: case 0x388: return opl_read_status();
    case 0x22A: return sb_get();
    case 0x22C: return 0x7F;
    case 0x22E:
        // Reading this port acknowledges the interrupt as well as telling, in bit 7, whether a
        // byte waits at 22Ah.
        g_sb.irq_pending = 0;
        return g_sb.read_count > 0 ? 0xFF : 0x7F;
    }
    return 0xFF;
}

static void port_out(u16 port, u8 v) {
    if (port < 0x10) return dma_out(port, v);
    if (int ch = page_channel(port); ch >= 0) {
        g_dma[ch].page = v;
        return;
    }
    switch (port) {
    case 0x220: case 0x228: case 0x388: opl_write_index(v); break;
    case 0x221: case 0x229: case 0x389: opl_write_data(v); break;
    case 0x226:
        // A reset takes a 1 followed by a 0; a 0 alone does nothing.
        if (v & 1) g_sb.reset_high = 1;
        else if (g_sb.reset_high) sb_reset();
        break;
    case 0x22C: sb_write(v); break;
    }
}

static u8 sb_port_in(u16 port) {
    u8 v = port_in(port);
    if (rt_verbose >= 3) rt_log("audio in  %03x -> %02x", port, v);
    return v;
}

static void sb_port_out(u16 port, u8 v) {
    if (rt_verbose >= 3) rt_log("audio out %03x <- %02x", port, v);
    port_out(port, v);
}

// The sound ports: the first DMA controller (00h-0Fh) with its page
// registers (80h-8Fh), the second controller's range (C0h-DFh), the four
// Sound Blaster bases (220h-28Fh, answered at 220h), the MIDI port
// (330h-331h) and the OPL2 (388h-38Bh), all logged at level 3.
[[maybe_unused]] static const bool ports_registered =
    rt_ports_register(0x00, 0x0F, sb_port_in, sb_port_out) && rt_ports_register(0x80, 0x8F, sb_port_in, sb_port_out) &&
    rt_ports_register(0xC0, 0xDF, sb_port_in, sb_port_out) && rt_ports_register(0x220, 0x22F, sb_port_in, sb_port_out) &&
    rt_ports_register(0x240, 0x24F, sb_port_in, sb_port_out) && rt_ports_register(0x260, 0x26F, sb_port_in, sb_port_out) &&
    rt_ports_register(0x280, 0x28F, sb_port_in, sb_port_out) && rt_ports_register(0x330, 0x331, sb_port_in, sb_port_out) &&
    rt_ports_register(0x388, 0x38B, sb_port_in, sb_port_out);

[[maybe_unused]] static const bool irq_registered =
    rt_irq_source_register([]() -> u32 { return sb_irq_pending() ? 1u << sb_irq() : 0; });

// The card's interrupt reaches the guest's handler when the line is unmasked
// and a handler is set; the controller marks it in service.
static bool deliver_sound() {
    if (!sb_irq_take()) return false;
    int s = sb_irq();
    int k = s >= 8 ? 1 : 0;
    int masked = (g_pic_mask[k] >> (s & 7)) & 1;
    // IRQs 0-7 use vectors 08h-0Fh and IRQs 8-15 use 70h-77h, so IRQ 7 gives 0Fh.
    u32 h = rt_pm_vector((u8)(s < 8 ? 8 + s : 0x70 + s - 8));
    if (rt_verbose >= 3) rt_log("sb irq: masked %d vector %08x if %d", masked, h, R.IF);
    if (masked || !h) return false;
    g_pic_isr[k] |= (u8)(1u << (s & 7));
    // An IRQ of the second controller also occupies IRQ 2 of the first, through which it is
    // cascaded.
    if (k == 1) g_pic_isr[0] |= 4;
    RtInIrq guard;
    rt_call_guest_interrupt(h);
    return true;
}

[[maybe_unused]] static const bool poll_registered = rt_poll_register(POLL_INTERRUPT, 20, deliver_sound);
