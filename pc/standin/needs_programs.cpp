// Stand-in for the launcher's module lookup, until the real one lands.
#include "pc/standin/needs_programs.h"

#include <cstring>

const ModuleDescriptor* game_find_module(const char* path) {
    for (const ModuleMapping& m : MODULES)
        if (strcmp(path, m.dos_path) == 0) return m.module;
    return nullptr;
}
