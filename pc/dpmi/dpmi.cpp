// Int 31h: the DPMI 0.90 host of the guest programs.  Descriptors live in the
// runtime's descriptor table, memory comes from the two heaps, real-mode
// interrupts are served by the host's own BIOS, DOS, multiplex and mouse
// services.
#include <cstdlib>
#include <cstring>

#include "pc/bios/bios.h"
#include "pc/cd/cd.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/mouse/mouse.h"
#include "runtime/loader.h"

// Serves int 31h by switching on AX, with arguments and results passed in the register file R and
// CF telling success from failure. Selector requests go to the runtime's descriptor table, and
// memory requests to the DOS heap or the extended heap. Function 0300h swaps in a real-mode
// register set from guest memory, runs one of the host's interrupt services on it and writes the
// results back. dpmi_init must run before a program makes requests, and the save and restore pair
// brackets a child program so that its changes to heaps and vectors are undone.
u32 g_rm_vectors[256];
u32 g_exc_handlers[32];

// Holds full copies of the block tables and vectors. g_next_handle is not among them, so it runs
// on after a restore and a child's handle numbers are not handed out again.
struct DpmiSavedState {
    MemHeap dos_heap;
    MemHeap xms_heap;
    u32 rm_vectors[256];
    u32 exc_handlers[32];
};

void dpmi_init() {
    dpmi_heap_reset(&g_dos_heap, DOS_HEAP_BASE, DOS_HEAP_END);
    // Rounds the end of the loaded program up to the next 64 KB: a hint of 234567h gives 240000h.
    // The sum is done in 64 bits so that a hint near 4 GB cannot wrap to a low address. The clamps
    // below keep the base from 2 MB up to the end of guest memory, where the heap is empty.
    u64 base = ((u64)g_heap_top_hint + 0xFFFF) & ~(u64)0xFFFF;
    if (base < XMS_HEAP_MIN_BASE) base = XMS_HEAP_MIN_BASE;
    if (base > GUEST_MEM_SIZE) base = GUEST_MEM_SIZE;
    dpmi_heap_reset(&g_xms_heap, (u32)base, GUEST_MEM_SIZE);
    memset(g_rm_vectors, 0, sizeof g_rm_vectors);
    memset(g_exc_handlers, 0, sizeof g_exc_handlers);
}

DpmiSavedState* dpmi_save_state() {
    DpmiSavedState* s = (DpmiSavedState*)malloc(sizeof(DpmiSavedState));
    if (!s) rt_fatal("out of memory");
    s->dos_heap = g_dos_heap;
    s->xms_heap = g_xms_heap;
    memcpy(s->rm_vectors, g_rm_vectors, sizeof g_rm_vectors);
    memcpy(s->exc_handlers, g_exc_handlers, sizeof g_exc_handlers);
    return s;
}

// Frees the saved copy, so each one can be put back once; null is ignored.
void dpmi_restore_state(DpmiSavedState* s) {
    if (!s) return;
    g_dos_heap = s->dos_heap;
    g_xms_heap = s->xms_heap;
    memcpy(g_rm_vectors, s->rm_vectors, sizeof g_rm_vectors);
    memcpy(g_exc_handlers, s->exc_handlers, sizeof g_exc_handlers);
    free(s);
}

namespace {

inline u16 ax() { return lo16(R.EAX); }
inline u16 bx() { return lo16(R.EBX); }
inline u16 cx() { return lo16(R.ECX); }
inline u16 dx() { return lo16(R.EDX); }
inline u8 bl() { return lo8(R.EBX); }

void fail(u16 code) {
    set_lo16(R.EAX, code);
    R.CF = 1;
}

// Splits a 32-bit value into two 16-bit register halves hi:lo.
void put_pair(u32& hi, u32& lo, u32 v) {
    set_lo16(hi, (u16)(v >> 16));
    set_lo16(lo, (u16)v);
}

void get_descriptor() {
    u16 sel = bx();
    u32 base = rt_sel_base(sel), limit = rt_sel_limit(sel);
    // A descriptor has 20 bits for the limit, so a larger one is stored in 4 KB pages. Limit
    // 1FFFFFh becomes field 1FFh with the page bit set, and set_descriptor turns that back into
    // 1FFh * 4096 + FFFh = 1FFFFFh. A limit whose low 12 bits are not all ones comes back rounded
    // up.
    bool pages = limit >= 0x100000;
    u32 field = pages ? limit / 4096 : limit;
    u32 a = R.ES_base + R.EDI;
    wr16(a, (u16)field);
    wr16(a + 2, (u16)base);
    wr8(a + 4, (u8)(base >> 16));
    // The access byte is fixed, a present, writable data segment at ring 3, whatever the selector
    // is used for. set_descriptor in turn does not read this byte.
    wr8(a + 5, 0xF2);
    wr8(a + 6, (u8)((pages ? 0x80 : 0) | 0x40 | ((field >> 16) & 0x0F)));
    wr8(a + 7, (u8)(base >> 24));
}

void set_descriptor() {
    u16 sel = bx();
    u32 a = R.ES_base + R.EDI;
    u8 b6 = rd8(a + 6);
    u32 field = rd16(a) | (u32)(b6 & 0x0F) << 16;
    u32 limit = (b6 & 0x80) ? field * 4096 + 0xFFF : field;
    u32 base = rd16(a + 2) | (u32)rd8(a + 4) << 16 | (u32)rd8(a + 7) << 24;
    rt_sel_set_base(sel, base);
    rt_sel_set_limit(sel, limit);
}

void dos_alloc() {
    u16 paras = bx();
    u16 largest = 0;
    u16 seg = dpmi_dos_alloc(paras, &largest);
    if (!seg) {
        set_lo16(R.EAX, 8);
        set_lo16(R.EBX, largest);
        R.CF = 1;
        return;
    }
    set_lo16(R.EAX, seg);
    // The selector covers exactly the bytes asked for, the limit being the last valid offset: 10h
    // paragraphs give a limit of FFh.
    set_lo16(R.EDX, rt_sel_alloc((u32)seg * 16, (u32)paras * 16 - 1));
}

void dos_free() {
    u16 sel = dx();
    // The block is found through the selector's base address, so this lookup must come before
    // rt_sel_free gives the selector up.
    int i = dpmi_heap_find_start(&g_dos_heap, rt_sel_base(sel));
    if (i >= 0) dpmi_heap_free_idx(&g_dos_heap, (u32)i);
    rt_sel_free(sel);
}

void dos_resize() {
    u16 sel = dx();
    int i = dpmi_heap_find_start(&g_dos_heap, rt_sel_base(sel));
    // The block may not move, because the guest also holds its real-mode segment, which this call
    // has no way to update.
    if (i < 0 || !dpmi_heap_resize_in_place(&g_dos_heap, (u32)i, (u32)bx() * 16)) {
        fail(8);
        return;
    }
    rt_sel_set_limit(sel, (u32)bx() * 16 - 1);
}

void free_memory_info() {
    u32 largest = dpmi_heap_largest_free(&g_xms_heap);
    u32 total = dpmi_heap_free_total(&g_xms_heap);
    const u32 rec[12] = {largest,     largest / 4096, largest / 4096, 0x3E00,      total / 4096, total / 4096,
                         0x4000,      total / 4096,   0,              0xFFFFFFFFu, 0xFFFFFFFFu,  0xFFFFFFFFu};
    u32 a = R.ES_base + R.EDI;
    for (int i = 0; i < 12; i++) wr32(a + 4 * (u32)i, rec[i]);
}

void xms_alloc() {
    u32 size = (u32)bx() << 16 | cx();
    u32 handle = 0;
    u32 addr = dpmi_heap_alloc(&g_xms_heap, size, &handle);
    rt_trace("DPMI 0501h %u bytes -> %08x", size, addr);
    if (!addr) {
        fail(0x8013);
        return;
    }
    // Linear addresses and handles travel as 16-bit halves: address 00240000h returns BX = 0024h
    // and CX = 0000h. The handle in SI:DI is what the free and resize calls take.
    put_pair(R.EBX, R.ECX, addr);
    put_pair(R.ESI, R.EDI, handle);
}

u32 si_di() { return (u32)lo16(R.ESI) << 16 | lo16(R.EDI); }

void xms_free() {
    int i = dpmi_heap_find_handle(&g_xms_heap, si_di());
    if (i < 0) {
        fail(0x8023);
        return;
    }
    dpmi_heap_free_idx(&g_xms_heap, (u32)i);
}

void xms_resize() {
    int i = dpmi_heap_find_handle(&g_xms_heap, si_di());
    if (i < 0) {
        fail(0x8023);
        return;
    }
    u32 addr = dpmi_heap_resize(&g_xms_heap, (u32)i, (u32)bx() << 16 | cx());
    if (!addr) {
        fail(0x8013);
        return;
    }
    // The handle stays the same even when the block has moved, so the new address is all that is
    // returned.
    put_pair(R.EBX, R.ECX, addr);
}

// Offsets in the real-mode call structure.
enum : u32 {
    RM_EDI = 0x00, RM_ESI = 0x04, RM_EBP = 0x08, RM_EBX = 0x10, RM_EDX = 0x14, RM_ECX = 0x18,
    RM_EAX = 0x1C, RM_FLAGS = 0x20, RM_ES = 0x22, RM_DS = 0x24,
};

void simulate_real_mode_int() {
    // The services below work on R itself, so the caller's registers are set aside whole and put
    // back at the end.
    RegisterFile saved = R;
    u8 vector = bl();
    u32 s = R.ES_base + R.EDI;
    R.EDI = rd32(s + RM_EDI);
    R.ESI = rd32(s + RM_ESI);
    R.EBP = rd32(s + RM_EBP);
    R.EBX = rd32(s + RM_EBX);
    R.EDX = rd32(s + RM_EDX);
    R.ECX = rd32(s + RM_ECX);
    R.EAX = rd32(s + RM_EAX);
    R.CF = 0;
    u32 es = rd16(s + RM_ES), ds = rd16(s + RM_DS);
    switch (vector) {
    case 0x10: R.ES_base = es * 16; bios_int10(); break;
    case 0x16: bios_int16(); break;
    case 0x21:
        R.ES_base = es * 16;
        // dos_int21 takes EDX as a linear address, so the real-mode pair is joined first: DS =
        // 1234h and DX = 0010h give 12350h.
        R.EDX = ds * 16 + lo16(R.EDX);
        dos_int21();
        break;
    case 0x2F: R.ES_base = es * 16; cd_int2f(); break;
    case 0x33: R.ES_base = es * 16; bios_int33(); break;
    default:
        if (g_rt_hooks.real_mode_int) {
            R.ES_base = es * 16;
            R.DS_base = ds * 16;
            if (g_rt_hooks.real_mode_int(vector)) break;
        }
        rt_log("DPMI 0300h: real-mode int %02x AX=%04x not emulated", vector, lo16(R.EAX));
        R.CF = 1;
        break;
    }
    wr32(s + RM_EDI, R.EDI);
    wr32(s + RM_ESI, R.ESI);
    wr32(s + RM_EBP, R.EBP);
    wr32(s + RM_EBX, R.EBX);
    wr32(s + RM_ECX, R.ECX);
    wr32(s + RM_EAX, R.EAX);
    if (vector == 0x21) wr16(s + RM_EDX, lo16(R.EDX));
    else wr32(s + RM_EDX, R.EDX);
    u16 flags = rd16(s + RM_FLAGS);
    // Replaces just carry (bit 0) and zero (bit 6) and keeps the guest's other flags: 0246h with
    // CF set and ZF clear becomes 0207h.
    flags = (u16)((flags & ~0x41u) | (R.CF ? 0x01 : 0) | (R.ZF ? 0x40 : 0));
    wr16(s + RM_FLAGS, flags);
    R = saved;
    // The DPMI call itself succeeded. A failure of the simulated interrupt shows in the
    // structure's flags word instead.
    R.CF = 0;
}

}  // namespace

void dpmi_int31() {
    rt_trace("int31 ax=%04x ebx=%08x ecx=%08x edx=%08x", ax(), R.EBX, R.ECX, R.EDX);
    // Success is assumed up front, so a case touches CF only when it fails.
    R.CF = 0;
    switch (ax()) {
    case 0x0000: {
        u16 n = cx();
        if (n == 0) {
            fail(0x8011);
            break;
        }
        u16 first = 0;
        for (u16 i = 0; i < n; i++) {
            u16 sel = rt_sel_alloc(0, 0);
            if (i == 0) first = sel;
            if (!sel) break;
        }
        if (!first) fail(0x8011);
        else set_lo16(R.EAX, first);
        break;
    }
    case 0x0001: rt_sel_free(bx()); break;
    case 0x0002: set_lo16(R.EAX, rt_sel_alloc((u32)bx() * 16, 0xFFFF)); break;
    // The step between neighbouring selectors, by which a guest reaches the rest of a run obtained
    // from 0000h.
    case 0x0003: set_lo16(R.EAX, 8); break;
    case 0x0006: put_pair(R.ECX, R.EDX, rt_sel_base(bx())); break;
    case 0x0007: rt_sel_set_base(bx(), (u32)cx() << 16 | dx()); break;
    case 0x0008: rt_sel_set_limit(bx(), (u32)cx() << 16 | dx()); break;
    case 0x0009: break;
    // The new selector copies base and limit as they are now; later changes to the source do not
    // carry over.
    case 0x000A: set_lo16(R.EAX, rt_sel_alloc(rt_sel_base(bx()), rt_sel_limit(bx()))); break;
    case 0x000B: get_descriptor(); break;
    case 0x000C: set_descriptor(); break;
    case 0x0100: dos_alloc(); break;
    case 0x0101: dos_free(); break;
    case 0x0102: dos_resize(); break;
    // These vectors are only stored and read back; simulate_real_mode_int chooses its service by
    // interrupt number without consulting them.
    case 0x0200: put_pair(R.ECX, R.EDX, g_rm_vectors[bl()]); break;
    case 0x0201: g_rm_vectors[bl()] = (u32)cx() << 16 | dx(); break;
    case 0x0202:
        set_lo16(R.ECX, SEL_CODE);
        R.EDX = g_exc_handlers[bl() % 32];
        break;
    case 0x0203: g_exc_handlers[bl() % 32] = R.EDX; break;
    case 0x0204:
        set_lo16(R.ECX, SEL_CODE);
        R.EDX = rt_pm_vector_get(bl());
        break;
    case 0x0205:
        rt_trace("DPMI: protected-mode vector %02x -> %04x:%08x", bl(), cx(), R.EDX);
        rt_set_pm_vector(bl(), R.EDX);
        break;
    case 0x0300: simulate_real_mode_int(); break;
    case 0x0301:
    case 0x0302:
        rt_log("DPMI %04x: real-mode procedure call not emulated", ax());
        fail(0x8001);
        break;
    case 0x0303:
        set_lo16(R.ECX, 0xF000);
        set_lo16(R.EDX, 0x0100);
        break;
    case 0x0304: break;
    case 0x0400:
        // AX is the version, 0 and 5Ah = 90, so 0.90. CL = 4 names a 486, and DX holds the
        // interrupt bases of the two controllers, 08h and 70h.
        set_lo16(R.EAX, 0x005A);
        set_lo16(R.EBX, 0x0003);
        set_lo8(R.ECX, 0x04);
        set_lo16(R.EDX, 0x0870);
        break;
    case 0x0500: free_memory_info(); break;
    case 0x0501: xms_alloc(); break;
    case 0x0502: xms_free(); break;
    case 0x0503: xms_resize(); break;
    case 0x0600: case 0x0601: case 0x0602: case 0x0603: break;
    case 0x0604: put_pair(R.EBX, R.ECX, 0x1000); break;
    case 0x0702: case 0x0703: break;
    case 0x0800: case 0x0801: break;
    // AL must take the previous interrupt state before IF changes, since guests use it to restore
    // that state later.
    case 0x0900: set_lo8(R.EAX, R.IF); R.IF = 0; break;
    case 0x0901: set_lo8(R.EAX, R.IF); R.IF = 1; break;
    case 0x0902: set_lo8(R.EAX, R.IF); break;
    case 0x0A00: fail(0x8001); break;
    default:
        rt_log("int 31h: unhandled AX=%04x", ax());
        fail(0x8001);
        break;
    }
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x31, dpmi_int31);
