// The VGA adapter: memory, registers, DAC, retrace status and mode presets.
//
// vga_read8 and vga_write8 run for every guest byte drawn into the window,
// so the decoding of the current register state (window, addressing, write
// path, map mask) is kept precomputed and refreshed on every register write.
#include "pc/vga/vga.h"

#include <string.h>

#include "host/host.h"
#include "pc/bios/bios.h"
#include "runtime/rt.h"

// Emulates the adapter's memory and ports: the port handlers and mode presets change the register
// arrays, and guest memory accesses are then routed through a window, a plane layout and masks
// derived from them. Memory is interleaved, so plane p of offset o is byte 4 * o + p, and one
// 32-bit load or store covers all four planes of an offset. Reads decode the registers on the spot
// except for the window, while writes rely on cached state. Code that changes the sequencer or
// graphics controller registers must therefore call decode_state afterwards, as the port writes
// and load_preset do. A static initialiser resets the adapter and another registers the handlers
// with the runtime.
alignas(64) u8 g_vram[4 * 65536];
u8 g_seq[16], g_seq_idx;
u8 g_gc[16], g_gc_idx;
u8 g_crtc[32], g_crtc_idx;
u8 g_attr[32], g_attr_idx, g_attr_flip;
u8 g_dac[256][3];
u8 g_pel_mask = 0xFF;
u8 g_misc;
u32 g_mode = 3;
i32 vga_retrace_reads = 0;

// Loaded by planar reads in vga_read8 and used by planar_write; chain-4 and odd/even reads leave
// it as it was.
static u32 g_latch;  // plane p in byte p
// Reading and writing the DAC keep separate entry and component counters. The entry counters are
// bytes, so they wrap from 255 to 0.
static u8 g_dac_widx, g_dac_comp, g_dac_ridx, g_dac_rcomp;

// Decoded state of the memory path.
enum WriteKind : u8 { W_CHAIN4, W_ODDEVEN, W_PLANAR_PLAIN, W_PLANAR };
// These starting values equal what decode_state derives from the MODE03 preset.
static u32 g_win_base = 0xB8000, g_win_size = 0x8000;
static WriteKind g_write_kind = W_ODDEVEN;
static u8 g_mm = 0x03;       // map mask, bits 0-3
static u32 g_mm32 = 0xFFFF;  // map mask as a byte mask over the four planes

// Byte p of the result is FFh when bit p of n is set.
static inline u32 expand4(u32 n) { return ((n & 0xF) * 0x00204081u & 0x01010101u) * 0xFFu; }

// Plane p lands in byte p of the word only on a little-endian host. The offset must be below
// 65536.
static inline u32 load32(u32 o) {
    u32 v;
    memcpy(&v, &g_vram[4 * o], 4);
    return v;
}
static inline void store32(u32 o, u32 v) { memcpy(&g_vram[4 * o], &v, 4); }

// Chain-4 is tested before odd/even, the same precedence vga_read8 uses, so reads and writes agree
// on the layout. The plain planar kind needs write mode 0, no set/reset, no rotation or logic
// function and a full bit mask; only then does the result not depend on the latch.
static void decode_state() {
    switch ((g_gc[6] >> 2) & 3) {
    case 0: g_win_base = 0xA0000; g_win_size = 0x20000; break;
    case 1: g_win_base = 0xA0000; g_win_size = 0x10000; break;
    case 2: g_win_base = 0xB0000; g_win_size = 0x8000; break;
    default: g_win_base = 0xB8000; g_win_size = 0x8000; break;
    }
    g_mm = g_seq[2] & 0x0F;
    g_mm32 = expand4(g_mm);
    if (g_seq[4] & 0x08) g_write_kind = W_CHAIN4;
    else if (!(g_seq[4] & 0x04)) g_write_kind = W_ODDEVEN;
    else if ((g_gc[5] & 3) == 0 && (g_gc[1] & 0x0F) == 0 && (g_gc[3] & 0x1F) == 0 && g_gc[8] == 0xFF)
        g_write_kind = W_PLANAR_PLAIN;
    else g_write_kind = W_PLANAR;
}

// ---------------------------------------------------------------------------
// Memory

u8 vga_read8(u32 addr) {
    // An address below the window wraps to a huge unsigned offset, so the single comparison
    // rejects both sides.
    u32 o = addr - g_win_base;
    if (o >= g_win_size) return 0xFF;
    // The 128 KiB window is twice the size of a plane, so its upper half mirrors the lower.
    o &= 0xFFFF;
    // The low two address bits pick the plane: offset 5 reads plane 1 of unit 4, byte 17 of the
    // array.
    if (g_seq[4] & 0x08) return g_vram[4 * (o & 0xFFFC) + (o & 3)];
    // The low address bit picks a plane within a pair, and bit 1 of the read map register picks
    // the pair.
    if (!(g_seq[4] & 0x04)) return g_vram[4 * (o & 0xFFFE) + ((g_gc[4] & 2) | (o & 1))];
    // The latch is filled in both read modes, because a later planar_write may need all four
    // planes whatever byte is returned here.
    g_latch = load32(o);
    if (!(g_gc[5] & 0x08)) return (u8)(g_latch >> (8 * (g_gc[4] & 3)));
    // Colour compare: planes whose bit in register 7 is clear are ignored, the differences of the
    // others are folded into the low byte, and the complement sets a bit for each pixel that
    // matches. With register 7 at zero every pixel matches and the result is FFh.
    u32 diff = (g_latch ^ expand4(g_gc[2])) & expand4(g_gc[7]);
    diff |= diff >> 16;
    diff |= diff >> 8;
    return (u8)~diff;
}

static void planar_write(u32 o, u8 v) {
    u32 result;
    // Write mode 1 stores the latch and ignores v, which lets a guest copy four planes with one
    // read and one write.
    if ((g_gc[5] & 3) == 1) {
        result = g_latch;
    } else {
        u32 count = g_gc[3] & 7;
        // Rotates right; the & 7 turns the left shift for count 0 into 0 rather than 8. With count
        // 1, 01h becomes 80h.
        u8 r = (u8)((v >> count) | (v << ((8 - count) & 7)));
        u32 val;
        u8 mask = g_gc[8];
        switch (g_gc[5] & 3) {
        case 0: {
            u32 esr = expand4(g_gc[1]);
            // Planes enabled in register 1 take their set/reset bit as 00h or FFh; the others take
            // the rotated byte.
            val = ((r * 0x01010101u) & ~esr) | (expand4(g_gc[0]) & esr);
            break;
        }
        // Write mode 2 takes the low four bits of v as a colour, one bit per plane, without
        // rotation.
        case 2: val = expand4(v); break;
        default:
            // Write mode 3 takes the colour from set/reset and uses the rotated byte to narrow the
            // bit mask.
            val = expand4(g_gc[0]);
            mask &= r;
            break;
        }
        switch ((g_gc[3] >> 3) & 3) {
        case 1: val &= g_latch; break;
        case 2: val |= g_latch; break;
        case 3: val ^= g_latch; break;
        default: break;
        }
        u32 m32 = mask * 0x01010101u;
        // Pixels outside the bit mask come from the latch, not from memory, so they keep their
        // contents only if the guest read this same offset beforehand.
        result = (val & m32) | (g_latch & ~m32);
    }
    // Planes disabled in the map mask keep what memory holds, in all write modes.
    store32(o, (load32(o) & ~g_mm32) | (result & g_mm32));
}

void vga_write8(u32 addr, u8 v) {
    u32 o = addr - g_win_base;
    if (o >= g_win_size) return;
    o &= 0xFFFF;
    switch (g_write_kind) {
    case W_PLANAR_PLAIN:
        store32(o, (load32(o) & ~g_mm32) | ((v * 0x01010101u) & g_mm32));
        return;
    case W_CHAIN4:
        if (g_mm & (1u << (o & 3))) g_vram[4 * (o & 0xFFFC) + (o & 3)] = v;
        return;
    case W_ODDEVEN: {
        // Even addresses go to planes 0 and 2, odd ones to 1 and 3, each subject to the map mask.
        // With mask 3, as in mode 3, only planes 0 and 1 are written.
        u32 base = 4 * (o & 0xFFFE), p = o & 1;
        if (g_mm & (1u << p)) g_vram[base + p] = v;
        if (g_mm & (4u << p)) g_vram[base + 2 + p] = v;
        return;
    }
    default:
        planar_write(o, v);
        return;
    }
}

void vga_write32(u32 addr, u32 v) {
    u32 o = addr - g_win_base;
    // In chain-4 mode with every plane enabled, four aligned bytes are one
    // stretch of the adapter's memory.
    if (g_write_kind == W_CHAIN4 && g_mm == 0x0F && (o & 3) == 0 && g_win_size >= 4 && o <= g_win_size - 4) {
        store32(o & 0xFFFF, v);
        return;
    }
    // Going byte by byte gives each byte its own window check, so a write across the window's end
    // stores only the part inside.
    for (u32 i = 0; i < 4; i++) vga_write8(addr + i, (u8)(v >> (8 * i)));
}

void vga_write_block(u32 addr, const u8* src, u32 n) {
    u32 o = addr - g_win_base;
    // Testing o first keeps g_win_size - o from underflowing, and comparing n with the room left
    // avoids an overflowing o + n.
    if (g_write_kind == W_CHAIN4 && g_mm == 0x0F && (o & 3) == 0 && (n & 3) == 0 && o < g_win_size &&
        n <= g_win_size - o) {
        for (u32 i = 0; i < n; i += 4) {
            u32 v;
            memcpy(&v, src + i, 4);
            store32((o + i) & 0xFFFF, v);
        }
        return;
    }
    for (u32 i = 0; i < n; i++) vga_write8(addr + i, src[i]);
}

// ---------------------------------------------------------------------------
// Ports

static constexpr u64 FRAME_CYCLE_US = 14286;
static constexpr u64 RETRACE_START_US = 13000;

// Input status 1: vertical retrace in the last 1,286 us of every 70 Hz
// cycle.  A guest that keeps polling during the display gets a short sleep
// every 200 reads so that its wait does not spin the host processor.
static u8 input_status() {
    // Reading the status makes the next write to 3C0h an index again.
    g_attr_flip = 0;
    u64 now = host_time_us();
    u64 t = now % FRAME_CYCLE_US;
    i32 before = vga_retrace_reads++;
    if (t < RETRACE_START_US && before >= 200) {
        // Sleeping only up to 11,999 us leaves about a millisecond before the retrace, so a 500 us
        // sleep should not run past its start.
        if (host_time_us() % FRAME_CYCLE_US <= 11999) host_sleep_us(500);
        vga_retrace_reads = 0;
        return (u8)((host_time_us() >> 4) & 1);
    }
    // Bit 3 reports the retrace and bit 0 that the display is off. Outside the retrace bit 0 flips
    // every 16 us, so guests waiting for either level get on.
    if (t >= RETRACE_START_US) return 0x09;
    return (u8)((now >> 4) & 1);
}

static u8 vga_port_in(u16 port) {
    switch (port) {
    case 0x3B4: case 0x3D4: return g_crtc_idx;
    case 0x3B5: case 0x3D5: return g_crtc[g_crtc_idx & 0x1F];
    case 0x3BA: case 0x3DA: return input_status();
    case 0x3C0: return g_attr_idx;
    case 0x3C1: return g_attr[g_attr_idx & 0x1F];
    case 0x3C2: return 0x10;
    case 0x3C4: return g_seq_idx;
    case 0x3C5: return g_seq[g_seq_idx & 7];
    case 0x3C6: return g_pel_mask;
    case 0x3C7: return 0x03;
    case 0x3C8: return g_dac_widx;
    case 0x3C9: {
        u8 v = g_dac[g_dac_ridx][g_dac_rcomp];
        if (++g_dac_rcomp == 3) {
            g_dac_rcomp = 0;
            g_dac_ridx++;
        }
        return v;
    }
    case 0x3CC: return g_misc;
    case 0x3CE: return g_gc_idx;
    case 0x3CF: return g_gc[g_gc_idx & 0x0F];
    default: return 0xFF;
    }
}

static void crtc_write(u8 v) {
    u8 i = g_crtc_idx & 0x1F;
    if ((g_crtc[0x11] & 0x80) && i <= 7) {
        // While bit 7 of register 11h is set, registers 0 to 7 are locked except bit 4 of register
        // 7: writing 00h over 1Fh leaves 0Fh.
        if (i == 7) g_crtc[7] = (u8)((g_crtc[7] & ~0x10) | (v & 0x10));
        return;
    }
    g_crtc[i] = v;
}

static void vga_port_out(u16 port, u8 v) {
    switch (port) {
    case 0x3B4: case 0x3D4: g_crtc_idx = v; break;
    case 0x3B5: case 0x3D5: crtc_write(v); break;
    case 0x3C0:
        if (!g_attr_flip) g_attr_idx = v;
        else g_attr[g_attr_idx & 0x1F] = v;
        // Index and data writes share this port and alternate.
        g_attr_flip ^= 1;
        break;
    case 0x3C2: g_misc = v; break;
    case 0x3C4: g_seq_idx = v; break;
    case 0x3C5:
        g_seq[g_seq_idx & 7] = v;
        decode_state();
        break;
    case 0x3C6: g_pel_mask = v; break;
    case 0x3C7: g_dac_ridx = v; g_dac_rcomp = 0; break;
    case 0x3C8: g_dac_widx = v; g_dac_comp = 0; break;
    case 0x3C9:
        // Keeps six bits, which vga_render relies on when it widens three packed components at
        // once.
        g_dac[g_dac_widx][g_dac_comp] = v & 0x3F;
        if (++g_dac_comp == 3) {
            g_dac_comp = 0;
            g_dac_widx++;
        }
        break;
    case 0x3CE: g_gc_idx = v; break;
    case 0x3CF:
        g_gc[g_gc_idx & 0x0F] = v;
        decode_state();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Modes, DAC and attribute access

// Register presets: miscellaneous output, sequencer 0-4, CRTC 00h-18h,
// graphics controller 0-8, attribute 00h-14h.
struct ModePreset {
    u8 misc;
    u8 seq[5];
    u8 crtc[25];
    u8 gc[9];
    u8 attr[21];
};
// All members are bytes, so there is no padding: 1 + 5 + 25 + 9 + 21 = 61.
static_assert(sizeof(ModePreset) == 61);

// Bit 0 of graphics register 6 is clear here, so vga_render draws nothing in this mode.
static const ModePreset MODE03 = {
    0x67,
    {0x00, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};
// Renders as 320 by 200: 4 * 80 pixels across, and 400 scan lines with each row shown twice.
static const ModePreset MODE13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x0E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};
// Renders as 640 by 480: 8 * 80 pixels across, and 480 scan lines shown once.
static const ModePreset MODE12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};
// Renders as 320 by 200: 8 * 40 pixels across, and 400 scan lines halved by the doubling bit of
// CRTC register 9.
static const ModePreset MODE0D = {
    0x63,
    {0x09, 0x09, 0x0F, 0x00, 0x06},
    {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
     0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

static void load_preset(const ModePreset& p) {
    g_misc = p.misc;
    memcpy(g_seq, p.seq, sizeof p.seq);
    // Copies past crtc_write on purpose of the lock: after MODE03 registers 0 to 7 would refuse a
    // new preset.
    memcpy(g_crtc, p.crtc, sizeof p.crtc);
    memcpy(g_gc, p.gc, sizeof p.gc);
    memcpy(g_attr, p.attr, sizeof p.attr);
    decode_state();
}

static void load_default_dac() {
    static const u8 ega[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
    };
    memcpy(g_dac, ega, sizeof ega);
    // A grey ramp from 0 to 63; entry 20 gets 4 * 63 / 15 = 16.
    for (int i = 16; i < 32; i++) g_dac[i][0] = g_dac[i][1] = g_dac[i][2] = (u8)((i - 16) * 63 / 15);
    for (int i = 32; i < 256; i++) {
        g_dac[i][0] = (u8)(7 * i % 64);
        g_dac[i][1] = (u8)(13 * i % 64);
        g_dac[i][2] = (u8)(3 * i % 64);
    }
}

void vga_init() {
    memset(g_vram, 0, sizeof g_vram);
    memset(g_seq, 0, sizeof g_seq);
    memset(g_gc, 0, sizeof g_gc);
    memset(g_crtc, 0, sizeof g_crtc);
    memset(g_attr, 0, sizeof g_attr);
    g_seq_idx = g_gc_idx = g_crtc_idx = g_attr_idx = g_attr_flip = 0;
    g_latch = 0;
    g_dac_widx = g_dac_comp = g_dac_ridx = g_dac_rcomp = 0;
    g_pel_mask = 0xFF;
    vga_retrace_reads = 0;
    load_preset(MODE03);
    load_default_dac();
    g_mode = 3;
}

// The adapter starts in its reset state even before the launcher resets it.
[[maybe_unused]] static const bool g_vga_ready = (vga_init(), true);

void vga_set_mode(u32 mode) {
    // Bit 7 is a flag to keep the memory, not part of the number: 93h sets mode 13h without
    // clearing. A mode without a preset gets the MODE03 registers, yet g_mode records the number
    // asked for.
    u32 m = mode & 0x7F;
    const ModePreset* p = &MODE03;
    if (m == 0x11 || m == 0x12) p = &MODE12;
    else if (m == 0x0D) p = &MODE0D;
    else if (m == 0x13) p = &MODE13;
    load_preset(*p);
    g_mode = m;
    if (!(mode & 0x80)) memset(g_vram, 0, sizeof g_vram);
    // Setting mode 3 leaves the current palette in place.
    if (m != 3) load_default_dac();
    if (M) wr8(BDA_VIDEO_MODE, (u8)m);
}

u32 vga_mode() { return g_mode; }

// Leaves the port counters alone, so a guest's half-finished 3C9h sequence continues where it was.
void vga_dac_set(u8 index, u8 r, u8 g, u8 b) {
    g_dac[index][0] = r & 0x3F;
    g_dac[index][1] = g & 0x3F;
    g_dac[index][2] = b & 0x3F;
}

void vga_dac_get(u8 index, u8* r, u8* g, u8* b) {
    *r = g_dac[index][0];
    *g = g_dac[index][1];
    *b = g_dac[index][2];
}

void vga_attr_set(u8 index, u8 value) { g_attr[index & 0x1F] = value; }

// The VGA answers 3B0h-3DFh (both the colour and the monochrome CRT ports).
[[maybe_unused]] static const bool ports_registered = rt_ports_register(0x3B0, 0x3DF, vga_port_in, vga_port_out) &&
                                                      rt_window_register(vga_read8, vga_write8, vga_write32, vga_write_block);
