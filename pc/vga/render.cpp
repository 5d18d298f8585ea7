// The renderer: turns the adapter state into an 8-bit picture and a
// 0x00RRGGBB palette, read through the CRT controller's display start,
// offset, addressing mode and scan-line settings.
#include <string.h>

#include "pc/vga/vga.h"
#include "runtime/rt.h"

namespace {
constexpr int MAX_WIDTH = 640;
constexpr int MAX_HEIGHT = 480;

// spread[b]: byte k is bit (7 - k) of b, the eight pixels of one plane byte.
struct SpreadTable {
    u64 v[256];
    constexpr SpreadTable() : v() {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                if (b & (0x80 >> k)) v[b] |= (u64)1 << (8 * k);
    }
};
constexpr SpreadTable SPREAD;
}  // namespace

// One 256-colour line: column unit j shows the four plane bytes at
// ((j + line_start) << shift) & FFFFh.
static void line_256(u8* out, u32 line_start, int units, int shift) {
    u32 span = 0x10000u >> shift;
    u32 a = line_start & (span - 1);
    if (shift == 0) {
        u32 first = span - a < (u32)units ? span - a : (u32)units;
        memcpy(out, &g_vram[4 * a], 4 * first);
        if (first < (u32)units) memcpy(out + 4 * first, g_vram, 4 * (units - first));
        return;
    }
    for (int j = 0; j < units; j++) {
        u32 addr = ((a + (u32)j) & (span - 1)) << shift;
        memcpy(out + 4 * j, &g_vram[4 * addr], 4);
    }
}

// One 16-colour line: pixel x takes bit 7 - (x & 7) of each plane's byte in
// column unit x / 8, mapped through the attribute palette.
static void line_16(u8* out, u32 line_start, int units, int shift, const u8* map) {
    u32 span = 0x10000u >> shift;
    u32 a = line_start & (span - 1);
    for (int j = 0; j < units; j++) {
        u32 addr = ((a + (u32)j) & (span - 1)) << shift;
        const u8* p = &g_vram[4 * addr];
        u64 v = SPREAD.v[p[0]] | SPREAD.v[p[1]] << 1 | SPREAD.v[p[2]] << 2 | SPREAD.v[p[3]] << 3;
        for (int k = 0; k < 8; k++) out[8 * j + k] = map[(v >> (8 * k)) & 0x0F];
    }
}

int vga_render(u8* pixels, int* width, int* height, u32* palette) {
    if (!(g_gc[6] & 1)) return 0;

    // Six-bit components widen to eight as c << 2 | c >> 4, all three at once.
    for (int i = 0; i < 256; i++) {
        u32 packed = (u32)g_dac[i][0] << 16 | (u32)g_dac[i][1] << 8 | g_dac[i][2];
        palette[i] = packed << 2 | ((packed >> 4) & 0x030303u);
    }

    u32 lines = (g_crtc[0x12] | (g_crtc[0x07] & 0x02) << 7 | (g_crtc[0x07] & 0x40) << 3) + 1u;
    u32 repeat = (g_crtc[0x09] & 0x1Fu) + 1u;
    if (g_crtc[0x09] & 0x80) repeat *= 2;
    int h = (int)(lines / repeat);
    if (h > MAX_HEIGHT) h = MAX_HEIGHT;

    bool colour256 = g_attr[0x10] & 0x40;
    int w = (colour256 ? 4 : 8) * (g_crtc[0x01] + 1);
    if (w > MAX_WIDTH) w = MAX_WIDTH;
    *width = w;
    *height = h;

    u32 start = (u32)g_crtc[0x0C] << 8 | g_crtc[0x0D];
    u32 step = 2u * g_crtc[0x13];
    int shift = (g_crtc[0x14] & 0x40) ? 2 : (g_crtc[0x17] & 0x40) ? 0 : 1;

    if (colour256) {
        int units = w / 4;
        if (shift == 0 && step == (u32)units && start + (u32)h * step <= 0x10000u) {
            // Lines follow each other in memory (Mode X with an offset of one
            // line): the picture is one straight copy.
            memcpy(pixels, &g_vram[4 * start], (size_t)w * h);
        } else {
            for (int y = 0; y < h; y++) line_256(pixels + (size_t)y * w, start + (u32)y * step, units, shift);
        }
        if (g_pel_mask != 0xFF) {
            for (size_t i = 0, n = (size_t)w * h; i < n; i++) pixels[i] &= g_pel_mask;
        }
    } else {
        u8 map[16];
        for (int v = 0; v < 16; v++) {
            u8 e = g_attr[v & g_attr[0x12] & 0x0F];
            map[v] = (g_attr[0x10] & 0x80) ? (u8)((e & 0x0F) | (g_attr[0x14] & 0x0F) << 4)
                                            : (u8)((e & 0x3F) | ((g_attr[0x14] << 4) & 0xC0));
        }
        int units = w / 8;
        for (int y = 0; y < h; y++) line_16(pixels + (size_t)y * w, start + (u32)y * step, units, shift, map);
    }
    return 1;
}

// The retrace: the scheduler asks for a frame when one is due.
[[maybe_unused]] static const bool frame_registered = rt_frame_register(
    [](u8* frame, int* width, int* height, u32* pal) { return vga_render(frame, width, height, pal) != 0; });
