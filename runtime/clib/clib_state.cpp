// Per-program library state, the register convention, guest strings and
// scratch, and the heap behind malloc and free.
#include <algorithm>
#include <cstring>

#include "runtime/clib/clib.h"


// One state per running program.  A program record lives as long as its run;
// a later run may reuse its address, so every start-up replaces what it finds
// and drops the state of programs that are no longer running.
static std::map<const ProcessRecord*, std::unique_ptr<ClibState>> g_clib_states;

ClibState& clib_open_process(const ClibProgram& p) {
    if (!g_proc) rt_fatal("%s: run-time library start-up without a running program", p.name);
    for (auto it = g_clib_states.begin(); it != g_clib_states.end();) {
        bool running = false;
        for (const ProcessRecord* q = g_proc->parent; q; q = q->parent)
            if (q == it->first) running = true;
        it = running ? std::next(it) : g_clib_states.erase(it);
    }
    auto st = std::make_unique<ClibState>();
    st->program = &p;
    st->psp = R.ES_base;  // programs start with ES = the PSP
    st->data_selector = R.DS;
    // The standard output stream: DOS handle 1, not opened by the program.
    // Its bytes go out as produced (no CR before LF): DOS logs them as lines.
    ClibStream out;
    out.handle = 1;
    out.writable = true;
    st->streams[p.stdout_record] = out;
    ClibState& ref = *st;
    g_clib_states[g_proc] = std::move(st);
    return ref;
}

ClibState* clib_find_state() {
    auto it = g_clib_states.find(g_proc);
    return it == g_clib_states.end() ? nullptr : it->second.get();
}

ClibState& clib_state(const ClibProgram& p) {
    ClibState* st = clib_find_state();
    if (!st || st->program != &p) rt_fatal("%s: run-time library called before its start-up", p.name);
    return *st;
}

void clib_close_process() { g_clib_states.erase(g_proc); }

// ---------------------------------------------------------------------------

void clib_int(u8 vector) {
    if (g_rt_hooks.clib_int)
        g_rt_hooks.clib_int(vector);
    else
        rt_int(vector);
}

bool clib_dos(u8 ah) {
    set_hi8(R.EAX, ah);
    R.CF = 0;
    clib_int(0x21);
    return !R.CF;
}

ClibFrame clib_enter() {
    return ClibFrame{R.ESP, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.EBP,
                     R.ES,  R.DS,  R.FS,  R.GS,  R.ES_base, R.DS_base, R.FS_base, R.GS_base};
}

void clib_leave(const ClibFrame& f, u32 eax, u32 extra) {
    R.EBX = f.ebx;
    R.ECX = f.ecx;
    R.EDX = f.edx;
    R.ESI = f.esi;
    R.EDI = f.edi;
    R.EBP = f.ebp;
    R.ES = f.es;
    R.DS = f.ds;
    R.FS = f.fs;
    R.GS = f.gs;
    R.ES_base = f.es_base;
    R.DS_base = f.ds_base;
    R.FS_base = f.fs_base;
    R.GS_base = f.gs_base;
    R.EAX = eax;
    R.DF = 0;
    R.ESP = f.esp + 4 + extra;
}

u32 clib_scratch(u32 n) {
    R.ESP = (R.ESP - n) & ~15u;
    return R.ESP;
}

std::string clib_read_string(u32 a, size_t max) {
    std::string s;
    u64 end = clib_block_end(a);
    for (u64 p = a; p < end && s.size() < max; p++) {
        u8 c = rd8((u32)p);
        if (!c) break;
        s.push_back((char)c);
    }
    return s;
}

void clib_write_bytes(u32 dst, const void* src, u32 n) {
    guest_write_bytes(dst, src, (u32)std::min<u64>(n, clib_block_end(dst) - dst));
}

void clib_fill(u32 dst, u8 value, u32 n) {
    guest_fill(dst, value, (u32)std::min<u64>(n, clib_block_end(dst) - dst));
}

i64 clib_dos_write(u16 handle, const u8* data, size_t n) {
    constexpr u32 kChunk = 4096;
    u32 esp = R.ESP;
    u32 buf = clib_scratch(kChunk);
    i64 total = 0;
    while ((size_t)total < n) {
        u32 m = (u32)std::min<size_t>(n - (size_t)total, kChunk);
        clib_write_bytes(buf, data + total, m);
        R.EBX = handle;
        R.ECX = m;
        R.EDX = buf;
        if (!clib_dos(0x40)) {
            R.ESP = esp;
            return -1;
        }
        u32 got = std::min(R.EAX, m);
        total += got;
        if (got < m) break;
    }
    R.ESP = esp;
    return total;
}

// ---------------------------------------------------------------------------
// Heap: first fit over one arena, free neighbours merged.

void clib_heap_reset(ClibHeap& h, u32 base, u32 size) {
    h.free_blocks.clear();
    h.used_blocks.clear();
    u64 b = ((u64)base + 15) & ~15ull;
    if (b == 0) b = 16;  // address 0 means "no block"
    u64 e = ((u64)base + size) & ~15ull;
    h.base = (u32)b;
    h.end = e > b ? (u32)e : (u32)b;
    if (e > b) h.free_blocks[(u32)b] = (u32)(e - b);
}

u32 clib_heap_alloc(ClibHeap& h, u32 size) {
    if (size > 0xFFFFFFF0u) return 0;
    u32 need = size == 0 ? 16 : (size + 15) & ~15u;
    for (auto it = h.free_blocks.begin(); it != h.free_blocks.end(); ++it) {
        if (it->second < need) continue;
        u32 start = it->first, len = it->second;
        h.free_blocks.erase(it);
        if (len > need) h.free_blocks[start + need] = len - need;
        h.used_blocks[start] = need;
        return start;
    }
    return 0;
}

bool clib_heap_free(ClibHeap& h, u32 addr) {
    auto it = h.used_blocks.find(addr);
    if (it == h.used_blocks.end()) return false;
    u32 start = addr, len = it->second;
    h.used_blocks.erase(it);
    auto next = h.free_blocks.find(start + len);
    if (next != h.free_blocks.end()) {
        len += next->second;
        h.free_blocks.erase(next);
    }
    auto prev = h.free_blocks.lower_bound(start);
    if (prev != h.free_blocks.begin()) {
        --prev;
        if (prev->first + prev->second == start) {
            prev->second += len;
            return true;
        }
    }
    h.free_blocks[start] = len;
    return true;
}

// malloc: EAX = size -> EAX = block, 0 when none is left.
void clib_malloc(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    u32 block = clib_heap_alloc(clib_state(p).heap, R.EAX);
    if (!block) rt_trace("%s: malloc(%u) found no block", p.name, R.EAX);
    clib_leave(f, block);
}

// free: EAX = block; 0 and addresses that start no block are ignored.
void clib_free(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    u32 block = R.EAX;
    if (block && !clib_heap_free(clib_state(p).heap, block))
        rt_log("%s: free(%08x) of an address that is no allocated block (ignored)", p.name, block);
    clib_leave(f, R.EAX);
}
