// Guest data addresses of the film player (PLAY.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace play {

// ---- data object ----

}  // namespace play
