// The local descriptor table of the running program and segment loads.
#include <string.h>

#include "runtime/rt.h"

// Keeps a base, a limit and an in-use mark per descriptor, indexed by selector >> 3, for the fixed
// selectors and those handed out at run time. rt_load_seg copies the base into R for ES, DS, FS
// and GS, so rt_sel_set_base must refresh those copies when a loaded selector moves. SS and CS get
// no such copy here.
LdtEntry g_ldt[LDT_ENTRIES];

void rt_sel_reset() {
    memset(g_ldt, 0, sizeof g_ldt);
    struct Fixed { u16 sel; u32 base, limit; };
    static const Fixed fixed[] = {
        {SEL_BIOS, 0x400, 0x2FF},         {SEL_CODE, 0, 0xFFFFFFFFu}, {SEL_DATA, 0, 0xFFFFFFFFu},
        {SEL_PSP, 0x2000, 0xFF},          {SEL_ENV, 0x1000, 0xFFF},   {SEL_FLAT, 0, 0xFFFFFFFFu},
    };
    for (const Fixed& f : fixed) g_ldt[f.sel >> 3] = {f.base, f.limit, 1};
}

u16 rt_sel_alloc(u32 base, u32 limit) {
    for (int i = 64; i < LDT_ENTRIES; i++) {
        if (!g_ldt[i].in_use) {
            g_ldt[i] = {base, limit, 1};
            // The low bits 7 mark an LDT selector of privilege 3; the first one, for entry 64, is
            // 64 * 8 + 7 = 207h.
            return (u16)(i * 8 + 7);
        }
    }
    return 0;
}

void rt_sel_free(u16 sel) {
    // Entries below 64 are left alone, as rt_sel_alloc never hands them out.
    if (sel >= 0x200) g_ldt[sel >> 3].in_use = 0;
}

u32 rt_sel_base(u16 sel) { return sel < 8 ? 0 : g_ldt[sel >> 3].base; }
u32 rt_sel_limit(u16 sel) { return g_ldt[sel >> 3].limit; }
u8 rt_sel_valid(u16 sel) { return g_ldt[sel >> 3].in_use; }

void rt_sel_set_base(u16 sel, u32 base) {
    g_ldt[sel >> 3].base = base;
    if (R.ES == sel) R.ES_base = base;
    if (R.FS == sel) R.FS_base = base;
    if (R.GS == sel) R.GS_base = base;
    if (R.DS == sel) R.DS_base = base;
}

void rt_sel_set_limit(u16 sel, u32 limit) { g_ldt[sel >> 3].limit = limit; }

void rt_load_seg(int reg, u16 sel) {
    u32 base = sel < 8 ? 0 : g_ldt[sel >> 3].base;
    // The numbers are the x86 encoding of the segment registers; CS, number 1, falls to the
    // default.
    switch (reg) {
    case 0: R.ES = sel; R.ES_base = base; break;
    case 2:
        R.SS = sel;
        if (base != 0) rt_log("warning: SS loaded with selector %04x of base %08x (treated as flat)", sel, base);
        break;
    case 3:
        R.DS = sel;
        R.DS_base = base;
        if (base != 0) rt_trace("DS loaded with selector %04x of base %08x", sel, base);
        break;
    case 4: R.FS = sel; R.FS_base = base; break;
    case 5: R.GS = sel; R.GS_base = base; break;
    default: R.CS = sel; break;
    }
}
