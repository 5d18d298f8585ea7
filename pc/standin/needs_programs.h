// What program execution needs of the launcher, not built yet.  A minimal
// stand-in lives in needs_programs.cpp until the real one lands.
#pragma once

#include "runtime/rt.h"

// The module record of a canonical DOS path, or null.
const ModuleDescriptor* game_find_module(const char* path);
