// Guest data addresses of the film player (PLAY.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace play {

// ---- data object ----

constexpr uint32_t stdout_stream = 0x4237AA;  // run-time library: the standard output stream record
constexpr uint32_t bss_start = 0x423C38;      // zero-initialised data, 50,592 bytes (bss_size), cleared by the start-up
constexpr uint32_t bss_size = 50592;

}  // namespace play
