// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- low memory (BIOS data area, environment, PSP) ----

// ---- code object ----

// Run-time library: the data selector that __GETDS loads into DS (a word
// inside the library's code, stored by the start-up).
constexpr uint32_t getds_selector = 0x43A839;

// ---- data object ----

// Run-time library: the standard output stream record.
constexpr uint32_t stdout_stream = 0x46464A;

}  // namespace mxls
