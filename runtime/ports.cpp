// Port dispatch and the two interrupt controllers.
//
// The devices answer their ports through one table: each device registers
// the ports it answers from its own file (rt_ports_register) and its
// interrupt request lines (rt_irq_source_register); the dispatch below
// knows no device.  A port that nobody answers reads FFh and ignores
// writes, with a trace line.
#include "runtime/rt.h"

u8 g_pic_mask[2];
u8 g_pic_isr[2];
u8 g_pic_read_isr[2];

namespace {

// Zero-initialised before any registration runs.
PortIn port_in[0x10000];
PortOut port_out[0x10000];

constexpr int MAX_IRQ_SOURCES = 8;
IrqSource irq_sources[MAX_IRQ_SOURCES];
int irq_source_count;

}  // namespace

bool rt_ports_register(u16 first, u16 last, PortIn in, PortOut out) {
    for (u32 p = first; p <= last; p++) {
        if (in) port_in[p] = in;
        if (out) port_out[p] = out;
    }
    return true;
}

bool rt_irq_source_register(IrqSource source) {
    if (irq_source_count == MAX_IRQ_SOURCES) rt_fatal("too many interrupt request sources");
    irq_sources[irq_source_count++] = source;
    return true;
}

u8 pic_irr(int k) {
    u32 lines = 0;
    for (int i = 0; i < irq_source_count; i++) lines |= irq_sources[i]();
    return (u8)(lines >> (8 * k));
}

namespace {

// The two interrupt controllers: end of interrupt, the register that a read
// of the command port returns (request or in-service), the masks.
u8 pic_in(u16 port) {
    if (port == 0x21) return g_pic_mask[0];
    if (port == 0xA1) return g_pic_mask[1];
    int k = port == 0xA0;
    return g_pic_read_isr[k] ? g_pic_isr[k] : pic_irr(k);
}

void pic_out(u16 port, u8 v) {
    if (port == 0x21 || port == 0xA1) {
        g_pic_mask[port == 0xA1] = v;
        return;
    }
    int k = port == 0xA0;
    if (v == 0x20 || (v >= 0x60 && v <= 0x7F)) g_pic_isr[k] = 0;
    else if ((v & 0x1A) == 0x0A) g_pic_read_isr[k] = v & 1;
}

// The game port: no joystick, every line reads high.
u8 game_port_in(u16) { return 0xFF; }

[[maybe_unused]] const bool ports_registered = rt_ports_register(0x20, 0x21, pic_in, pic_out) &&
                                               rt_ports_register(0xA0, 0xA1, pic_in, pic_out) &&
                                               rt_ports_register(0x201, 0x201, game_port_in, nullptr);

}  // namespace

u8 rt_in8(u16 port) {
    rt_guest_io++;
    if (g_rt_hooks.port_in) [[unlikely]] {
        int answer = g_rt_hooks.port_in(port);
        if (answer >= 0) return (u8)answer;
    }
    if (PortIn in = port_in[port]) return in(port);
    rt_trace("in8 %04x", port);
    return 0xFF;
}

void rt_out8(u16 port, u8 v) {
    rt_guest_io++;
    if (g_rt_hooks.port_out) [[unlikely]] g_rt_hooks.port_out(port, v);
    if (PortOut out = port_out[port]) return out(port, v);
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
