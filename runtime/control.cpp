// Address tables and indirect control transfer.
//
// Indirect calls and jumps find their target through a hash index over the
// running program's table: one multiply, usually one probe and one check of
// the table entry it names, so the cost does not depend on how well the
// processor predicts a search.  The index is only a hint: a hit is confirmed
// against the table itself, and a miss or a stale slot falls back to the
// binary search, which rebuilds the index when it disagrees.  So a table
// replaced or rewritten at run time (a child program, a test) is always
// looked up correctly.
#include <vector>

#include "runtime/rt.h"

ProcessRecord* g_proc = nullptr;

int cmp_func(u32 a, u32 b) { return a < b ? -1 : a > b ? 1 : 0; }

namespace {

const FuncEntry* search_table(const FuncEntry* t, u32 count, u32 address) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        int c = cmp_func(address, t[mid].address);
        if (c == 0) return &t[mid];
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return nullptr;
}

// Open addressing with linear probing, at most a quarter full.  A slot holds
// the address, its entry's index in the table and the entry's function (so
// the call need not wait for the table); an empty slot has the index kEmpty.
struct Slot {
    u32 address;
    u32 index;
    GuestFn function;
};
constexpr u32 kEmpty = ~0u;

struct FuncIndex {
    const FuncEntry* table = nullptr;
    u32 count = kEmpty;  // no table has this many entries: built on first use
    u32 shift = 28;
    u32 mask = 0;
    std::vector<Slot> slots;
};
FuncIndex g_index;

inline u32 slot_of(u32 address, u32 shift) { return (u32)(address * 0x9E3779B1u) >> shift; }

void build_index(const FuncEntry* t, u32 count) {
    u32 bits = 4;
    while ((1u << bits) < 4 * (u64)count) bits++;
    g_index.table = t;
    g_index.count = count;
    g_index.shift = 32 - bits;
    g_index.mask = (1u << bits) - 1;
    g_index.slots.assign((size_t)1 << bits, Slot{0, kEmpty, nullptr});
    for (u32 i = 0; i < count; i++) {
        u32 s = slot_of(t[i].address, g_index.shift);
        while (g_index.slots[s].index != kEmpty && g_index.slots[s].address != t[i].address)
            s = (s + 1) & g_index.mask;
        g_index.slots[s] = {t[i].address, i, t[i].function};
    }
}

// Not in the index: confirm with the search; rebuild when they disagree
// (or when the table is a different one).
const FuncEntry* lookup_slow(const FuncEntry* t, u32 count, u32 address) {
    const FuncEntry* e = search_table(t, count, address);
    if (e || t != g_index.table || count != g_index.count) build_index(t, count);
    return e;
}

// The function of an address in the running program's table, or null.
inline GuestFn lookup(u32 address) {
    const ModuleDescriptor* m = g_proc->module;
    const FuncEntry* t = m->table;
    u32 count = m->count;
    if (t == g_index.table && count == g_index.count) [[likely]] {
        const Slot* slots = g_index.slots.data();
        for (u32 s = slot_of(address, g_index.shift);; s = (s + 1) & g_index.mask) {
            const Slot& slot = slots[s];
            if (slot.address == address) {
                // Confirmed against the table, which may have changed in place.
                if (slot.index < count && t[slot.index].address == address &&
                    t[slot.index].function == slot.function) [[likely]]
                    return slot.function;
                break;
            }
            if (slot.index == kEmpty) break;
        }
    }
    const FuncEntry* e = lookup_slow(t, count, address);
    return e ? e->function : nullptr;
}

}  // namespace

const FuncEntry* find_func(u32 address) {
    if (!g_proc) return nullptr;
    return search_table(g_proc->module->table, g_proc->module->count, address);
}

bool rt_has_function(u32 address) { return g_proc && lookup(address) != nullptr; }

void rt_call_ind(u32 target) {
    if (!g_proc) [[unlikely]]
        rt_fatal("indirect call without a process");
    GuestFn fn = lookup(target);
    if (!fn) [[unlikely]]
        rt_fatal("%s: indirect call/jump to unknown address %08x", g_proc->module->name, target);
    fn();
}

static bool is_default_handler(u32 a) { return (a >> 8) == (DEFAULT_HANDLER_BASE >> 8); }

void rt_jump_ind(u32 target) {
    if (!g_proc) [[unlikely]]
        rt_fatal("indirect jump without a process");
    if (GuestFn fn = lookup(target)) [[likely]] {
        fn();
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
