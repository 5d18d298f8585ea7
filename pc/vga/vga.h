// The VGA adapter: 256 KB of planar memory behind A0000h-BFFFFh, the
// sequencer, graphics, CRT and attribute controllers, the DAC, the retrace
// status and the renderer to an 8-bit picture.  Game thread only.
#pragma once

#include "runtime/guest.h"

// Video memory: the four plane bytes of one offset lie side by side
// (plane p of offset o is byte 4 * o + p), so that the four latches load and
// store as one 32-bit word and a Mode X line renders as a straight copy.
extern u8 g_vram[4 * 65536];
inline u8& vga_plane(int plane, u32 offset) { return g_vram[4 * (offset & 0xFFFF) + (plane & 3)]; }

// The memory window A0000h-BFFFFh through the graphics controller (read and
// write modes, latches, plane masks); registered with the runtime, which
// sends every guest byte access there.
u8 vga_read8(u32 addr);
void vga_write8(u32 addr, u8 value);
// Four bytes wholly inside the window, landing as the four byte writes would.
void vga_write32(u32 addr, u32 value);
// n bytes wholly inside the window, landing as the byte writes in ascending
// order would.
void vga_write_block(u32 addr, const u8* src, u32 n);

extern u8 g_seq[16], g_seq_idx;
extern u8 g_gc[16], g_gc_idx;
extern u8 g_crtc[32], g_crtc_idx;
extern u8 g_attr[32], g_attr_idx, g_attr_flip;
extern u8 g_dac[256][3];
extern u8 g_pel_mask;
extern u8 g_misc;
extern u32 g_mode;
extern i32 vga_retrace_reads;

// Clears the planes, loads the mode 3 registers and the default DAC.
void vga_init();
// Loads the registers of a BIOS mode (bit 7 of mode keeps the memory).
void vga_set_mode(u32 mode);
u32 vga_mode();

void vga_dac_set(u8 index, u8 r, u8 g, u8 b);
void vga_dac_get(u8 index, u8* r, u8* g, u8* b);
void vga_attr_set(u8 index, u8 value);

// Renders the adapter state into pixels (640 x 480 bytes at most, rows of
// width bytes) and palette (0x00RRGGBB); 0 when there is no picture (text).
int vga_render(u8* pixels, int* width, int* height, u32* palette);
