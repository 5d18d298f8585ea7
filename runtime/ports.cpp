// Port dispatch and the two interrupt controllers.
#include "runtime/rt.h"

u8 g_pic_mask[2];
u8 g_pic_isr[2];
u8 g_pic_read_isr[2];

u8 pic_irr(int k) {
    u8 r = 0;
    int s = audio_irq();
    if (audio_irq_pending() && (s >> 3) == k) r = (u8)(1u << (s & 7));
    if (k == 0 && kbd_key_waiting()) r |= 2;
    return r;
}

static bool is_audio_port(u16 p) {
    return p <= 0x0F || (p >= 0x80 && p <= 0x8F) || (p >= 0xC0 && p <= 0xDF) ||
           (p >= 0x220 && p <= 0x22F) || (p >= 0x240 && p <= 0x24F) || (p >= 0x260 && p <= 0x26F) ||
           (p >= 0x280 && p <= 0x28F) || p == 0x330 || p == 0x331 || (p >= 0x388 && p <= 0x38B);
}

u8 rt_in8(u16 port) {
    if (port >= 0x3B0 && port <= 0x3DF) return vga_port_in(port);
    if (port >= 0x40 && port <= 0x43) return pit_port_in(port);
    if (port == 0x20 || port == 0xA0) {
        int k = port == 0xA0;
        return g_pic_read_isr[k] ? g_pic_isr[k] : pic_irr(k);
    }
    if (port == 0x21) return g_pic_mask[0];
    if (port == 0xA1) return g_pic_mask[1];
    if (port == 0x60) return kbd_port60();
    if (port == 0x61) return 0x20;
    if (port == 0x64) return kbd_port64();
    if (is_audio_port(port)) return audio_port_in(port);
    if (port == 0x201) return 0xFF;
    rt_trace("in8 %04x", port);
    return 0xFF;
}

void rt_out8(u16 port, u8 v) {
    if (port >= 0x3B0 && port <= 0x3DF) return vga_port_out(port, v);
    if (port >= 0x40 && port <= 0x43) return pit_port_out(port, v);
    if (port == 0x20 || port == 0xA0) {
        int k = port == 0xA0;
        if (v == 0x20 || (v >= 0x60 && v <= 0x7F)) g_pic_isr[k] = 0;
        else if ((v & 0x1A) == 0x0A) g_pic_read_isr[k] = v & 1;
        return;
    }
    if (port == 0x21) { g_pic_mask[0] = v; return; }
    if (port == 0xA1) { g_pic_mask[1] = v; return; }
    if (port == 0x61) return kbd_port61_out(v);
    if (is_audio_port(port)) return audio_port_out(port, v);
    rt_trace("out8 %04x %02x", port, v);
}

u16 rt_in16(u16 port) {
    u16 lo = rt_in8(port);
    return (u16)(lo | (rt_in8((u16)(port + 1)) << 8));
}

u32 rt_in32(u16 port) {
    u32 v = 0;
    for (int i = 0; i < 4; i++) v |= (u32)rt_in8((u16)(port + i)) << (8 * i);
    return v;
}

void rt_out16(u16 port, u16 v) {
    rt_out8(port, (u8)v);
    rt_out8((u16)(port + 1), (u8)(v >> 8));
}

void rt_out32(u16 port, u32 v) {
    for (int i = 0; i < 4; i++) rt_out8((u16)(port + i), (u8)(v >> (8 * i)));
}
