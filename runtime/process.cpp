// The start registers of a program and the runtime's hooks: the application
// wires in its program loader and program table here, tests their taps.
#include "runtime/loader.h"

u32 g_heap_top_hint = 0;
RtHooks g_rt_hooks = {};

void rt_set_start_registers(u32 esp) {
    R.FS = R.GS = 0;
    R.FS_base = R.GS_base = 0;
    R.ES = SEL_PSP;
    R.ES_base = RT_PSP_ADDR;
    R.CS = SEL_CODE;
    R.SS = SEL_DATA;
    R.DS = SEL_DATA;
    R.DS_base = 0;
    R.ESP = esp;
    R.IF = 1;
}

void rt_reset_start_registers(u32 esp) {
    R = RegisterFile{};
    rt_fninit();
    rt_sel_reset();
    rt_set_start_registers(esp);
}
