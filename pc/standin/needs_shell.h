// Services the application shell and the launcher use that other parts of
// the system provide; until they exist, needs_shell.cpp stands in for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/rt.h"

// Device resets not built yet
void audio_init();
void cd_init();

// Program runs
int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail);

// Audio output (main thread)
void host_audio_start();
void host_audio_stop();
