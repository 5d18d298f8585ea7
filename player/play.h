// The one header every translated function of the film player includes: the
// helpers of the register and memory contract, the declarations of every
// translated player function (generated from the sources, for direct calls),
// the player's run-time library entry points and its guest data addresses.
#pragma once

#include "play_funcs.h"
#include "player/00-clib/play_clib.h"
#include "player/addresses.h"
#include "runtime/guest.h"
