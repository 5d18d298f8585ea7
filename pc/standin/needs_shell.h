// Services the launcher uses that other parts of the system provide; until
// they exist, needs_shell.cpp stands in for them.
#pragma once

#include "runtime/rt.h"

// Program runs
int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail);
