// The one header every translated function of the game includes: the
// helpers of the register and memory contract, the declarations of every
// translated game function (generated from the sources, for direct calls),
// the game's run-time library entry points, its guest data addresses and the
// rules that several of its subsystems share.
#pragma once

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "game/shared.h"
#include "mxls_funcs.h"
#include "runtime/guest.h"
