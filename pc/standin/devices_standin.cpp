// Stand-ins for the timer, keyboard, mouse, BIOS video and VGA adapter until
// the emulated devices are built.  The VGA window is a flat 128 KB array.
#include "runtime/rt.h"

static u8 g_standin_vram[0x20000];

u8 vga_read8(u32 addr) { return g_standin_vram[(addr - VGA_WINDOW_START) & 0x1FFFF]; }
void vga_write8(u32 addr, u8 v) { g_standin_vram[(addr - VGA_WINDOW_START) & 0x1FFFF] = v; }
u8 vga_port_in(u16) { return 0xFF; }
void vga_port_out(u16, u8) {}
int vga_render(u8*, int*, int*, u32*) { return 0; }

u8 pit_port_in(u16) { return 0xFF; }
void pit_port_out(u16, u8) {}
u32 pit_irq0_period_us() { return 54925; }
void bios_tick() {}

u8 kbd_port60() { return 0; }
u8 kbd_port64() { return 0x1C; }
void kbd_port61_out(u8) {}
int kbd_key_waiting() { return 0; }
int kbd_irq_pending() { return 0; }
void kbd_irq_ack() {}

int mouse_poll_handler() { return 0; }

void bios_int10() { rt_trace("int 10h: AX=%04x (stand-in)", lo16(R.EAX)); }
void bios_int15() { R.CF = 1; set_hi8(R.EAX, 0x86); }
void bios_int16() {}
void bios_int1a() {}
void bios_int33() { rt_trace("int 33h: AX=%04x (stand-in)", lo16(R.EAX)); }
