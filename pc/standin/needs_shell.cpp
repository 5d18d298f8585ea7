// Stand-ins for the services the shell and the launcher need from parts not
// built yet: devices that ignore their resets, no program runs and no sound.
#include "pc/standin/needs_shell.h"

void audio_init() {}
void cd_init() {}

int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char*) {
    rt_log("%s: program runs are not built yet (%s)", module ? module->name : "?", dos_path);
    return 1;
}

void host_audio_start() {}
void host_audio_stop() {}
