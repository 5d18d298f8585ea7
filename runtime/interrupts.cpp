// Software interrupts, guest interrupt handlers, chaining to the default
// handlers and the end of a program.
#include "runtime/rt.h"

#include "pc/bios/bios.h"
#include "pc/cd/cd.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/mouse/mouse.h"

int g_int_depth = 0;
int rt_exit_code = 0;

int rt_int_service(u8 vector) {
    switch (vector) {
    case 0x10: bios_int10(); return 1;
    case 0x15: bios_int15(); return 1;
    case 0x16: bios_int16(); return 1;
    case 0x1A: bios_int1a(); return 1;
    case 0x21: dos_int21(); return 1;
    case 0x2F: cd_int2f(); return 1;
    case 0x31: dpmi_int31(); return 1;
    case 0x33: bios_int33(); return 1;
    default: return 0;
    }
}

void rt_int(u8 vector) {
    if (rt_int_service(vector)) return;
    u32 h = rt_pm_vector(vector);
    if (h) {
        rt_call_guest_interrupt(h);
        return;
    }
    rt_log("unhandled software interrupt %02x (eax=%08x)", vector, R.EAX);
    R.CF = 1;
}

namespace {
// Puts the interrupt depth back however the guest interrupt call ends.
struct DepthRestore {
    int depth;
    ~DepthRestore() { g_int_depth = depth; }
};
}  // namespace

void rt_call_guest_interrupt(u32 handler) {
    push32(rt_get_eflags());
    push32(R.CS);
    push32(0xFFFF0000u);
    R.IF = 0;
    if (g_int_depth >= MAX_INT_DEPTH) rt_fatal("interrupts nested too deeply");
    DepthRestore restore{g_int_depth};
    int depth = g_int_depth++;
    try {
        rt_call_ind(handler);
    } catch (const RtInterruptChain& chain) {
        if (chain.depth != depth) throw;
    }
}

void rt_iret() {
    R.ESP += 8;
    rt_set_eflags(pop32());
}

void rt_default_action(u8 vector) {
    if (vector == 0x09) {
        kbd_irq_ack();
    } else if ((vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77)) {
        // other hardware interrupts: nothing (the BIOS clock runs on its own)
    } else {
        rt_int_service(vector);
    }
}

void rt_retf(int n) {
    u32 offset = pop32();
    pop32();
    R.ESP += (u32)n;
    if ((offset >> 8) != (DEFAULT_HANDLER_BASE >> 8)) return;
    u8 vector = (u8)offset;
    rt_default_action(vector);
    rt_iret();
    if (g_int_depth <= 0) rt_fatal("chain to the default handler of int %02x outside an interrupt", vector);
    throw RtInterruptChain{g_int_depth - 1};
}

u32 rt_pm_vector(u8 vector) { return g_proc ? g_proc->pm_vectors[vector] : 0; }

void rt_set_pm_vector(u8 vector, u32 address) {
    if (!g_proc) return;
    if ((address >> 8) == (DEFAULT_HANDLER_BASE >> 8)) address = 0;
    g_proc->pm_vectors[vector] = address;
}

u32 rt_pm_vector_get(u8 vector) {
    u32 h = rt_pm_vector(vector);
    return h ? h : DEFAULT_HANDLER_BASE + vector;
}

void rt_exit_process(int code) {
    rt_exit_code = code;
    throw RtProcessExit{code};
}
