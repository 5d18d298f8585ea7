// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- low memory (BIOS data area, environment, PSP) ----

// ---- data object ----

}  // namespace mxls
