// Included by every fuzz target: an input that reaches the fatal path is a
// crash the fuzzer keeps (abort) instead of a quiet exit with status 3.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "host/host.h"

namespace fuzzfatal {

inline void abort_on_fatal(const char* message) {
    fprintf(stderr, "fatal path reached: %s\n", message);
    abort();
}

inline const bool hook_installed = (g_host_hooks.fatal = abort_on_fatal, true);

}  // namespace fuzzfatal
