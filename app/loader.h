// The process runner: runs a program (top-level, or nested as the child of
// the one running) and returns its exit code.
#pragma once

#include "runtime/rt.h"

// Runs the program of `module` whose executable is at the DOS path, with the
// command tail (the text after the program name, starting with its space).
// Nested when a program is running.  Returns the program's exit code.
int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail);
