// Stand-in for the program loader until it is built: no program runs.
#include "pc/standin/needs_shell.h"

int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char*) {
    rt_log("%s: program runs are not built yet (%s)", module ? module->name : "?", dos_path);
    return 1;
}
