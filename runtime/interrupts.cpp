// Software interrupts, guest interrupt handlers, chaining to the default
// handlers and the end of a program.  The services behind the vectors are
// the devices' own: each registers its handlers (rt_int_register).
#include <algorithm>

#include "runtime/rt.h"

// Routes a software interrupt to a registered service first, then to the guest's own handler, and
// otherwise logs it and sets the carry flag. A guest handler runs on a three-dword interrupt
// frame, and g_int_depth counts the handlers under way. When a handler chains to a default
// address, rt_retf runs the default action, drops the frame and throws RtInterruptChain to unwind
// to the matching rt_call_guest_interrupt. Ending the program unwinds the stack too, by
// RtProcessExit.
int g_int_depth = 0;
int rt_exit_code = 0;
int rt_exit_error = 0;
std::string rt_exit_console;
std::vector<std::string> rt_exit_opened;

namespace {
// Zero-initialised before any registration runs.
IntService services[256];
IntService irq_defaults[256];
}  // namespace

bool rt_int_register(u8 vector, IntService service) {
    services[vector] = service;
    return true;
}

bool rt_irq_default_register(u8 vector, IntService action) {
    irq_defaults[vector] = action;
    return true;
}

int rt_int_service(u8 vector) {
    IntService service = services[vector];
    if (!service) return 0;
    rt_guest_io++;
    RtInService in_service;
    service();
    return 1;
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
    // Cleared only after the flags were pushed, so that rt_iret gives the guest back its old IF.
    R.IF = 0;
    if (g_int_depth >= MAX_INT_DEPTH) rt_fatal("interrupts nested too deeply");
    DepthRestore restore{g_int_depth};
    // The outermost call keeps depth 0 and leaves g_int_depth at 1, so a chain from its handler
    // throws 1 - 1 = 0 and ends here; a chain of another depth is passed on.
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
    if ((vector >= 0x08 && vector <= 0x0F) || (vector >= 0x70 && vector <= 0x77)) {
        // hardware interrupts: the device's default action, if any (the BIOS
        // clock runs on its own)
        if (IntService action = irq_defaults[vector]) action();
    } else {
        rt_int_service(vector);
    }
}

void rt_retf(int n) {
    u32 offset = pop32();
    pop32();
    R.ESP += (u32)n;
    // Only an offset in the 256-byte block of DEFAULT_HANDLER_BASE is a chain, with the vector in
    // its low byte; otherwise this is a plain far return.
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
    // Putting back what rt_pm_vector_get returned for an unhooked vector thus stores 0 again.
    if ((address >> 8) == (DEFAULT_HANDLER_BASE >> 8)) address = 0;
    g_proc->pm_vectors[vector] = address;
}

u32 rt_pm_vector_get(u8 vector) {
    u32 h = rt_pm_vector(vector);
    return h ? h : DEFAULT_HANDLER_BASE + vector;
}

void rt_console_write(const char* bytes, size_t n) {
    if (!g_proc || n == 0) return;
    std::string& kept = g_proc->console;
    if (n >= RT_CONSOLE_KEEP) {
        kept.assign(bytes + (n - RT_CONSOLE_KEEP), RT_CONSOLE_KEEP);
        return;
    }
    // n is below the limit here, so the count to erase is less than kept.size().
    if (kept.size() + n > RT_CONSOLE_KEEP) kept.erase(0, kept.size() + n - RT_CONSOLE_KEEP);
    kept.append(bytes, n);
}

void rt_note_opened(const char* path) {
    if (!g_proc) return;
    std::vector<std::string>& list = g_proc->opened;
    auto it = std::find(list.begin(), list.end(), path);
    // With A, B, C in the list, opening B again gives B, A, C.
    if (it != list.end()) list.erase(it);
    list.insert(list.begin(), path);
    if (list.size() > RT_OPENED_KEEP) list.resize(RT_OPENED_KEEP);
}

void rt_exit_process(int code) {
    rt_exit_code = code;
    throw RtProcessExit{code};
}
