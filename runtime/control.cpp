// Address tables and indirect control transfer.
#include "runtime/rt.h"

ProcessRecord* g_proc = nullptr;

int cmp_func(u32 a, u32 b) { return a < b ? -1 : a > b ? 1 : 0; }

const FuncEntry* find_func(u32 address) {
    if (!g_proc) return nullptr;
    const FuncEntry* t = g_proc->module->table;
    u32 lo = 0, hi = g_proc->module->count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        int c = cmp_func(address, t[mid].address);
        if (c == 0) return &t[mid];
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return nullptr;
}

void rt_call_ind(u32 target) {
    if (!g_proc) rt_fatal("indirect call without a process");
    const FuncEntry* e = find_func(target);
    if (!e) rt_fatal("%s: indirect call/jump to unknown address %08x", g_proc->module->name, target);
    e->function();
}

static bool is_default_handler(u32 a) { return (a >> 8) == (DEFAULT_HANDLER_BASE >> 8); }

void rt_jump_ind(u32 target) {
    if (!g_proc) rt_fatal("indirect jump without a process");
    if (const FuncEntry* e = find_func(target)) {
        e->function();
        return;
    }
    if (target <= 0x3FFFFFBu) {
        const u8* p = M + target;
        if (p[0] == 0xCD && p[2] == 0xC3) {  // INT n; RET
            rt_int(p[1]);
            R.ESP += 4;
            return;
        }
        if (p[0] == 0xCC && p[1] == 0x90 && p[2] == 0xC3) {  // INT3; NOP; RET
            u32 h = rt_pm_vector(3);
            if (h) {
                rt_call_guest_interrupt(h);
            } else {
                rt_log("unhandled software interrupt %02x (eax=%08x)", 3, R.EAX);
                R.CF = 1;
            }
            R.ESP += 4;
            return;
        }
    }
    rt_fatal("%s: computed jump to unknown address %08x", g_proc->module->name, target);
}

void rt_call_far(u32 target) {
    if (is_default_handler(target)) {
        rt_default_action((u8)target);
        rt_iret();
        return;
    }
    rt_call_ind(target);
}

void rt_jump_far(u32 target) {
    if (is_default_handler(target)) {
        rt_default_action((u8)target);
        rt_iret();
        return;
    }
    rt_jump_ind(target);
}
