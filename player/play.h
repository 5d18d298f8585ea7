// The one header every translated function of the film player includes: the
// helpers of the register and memory contract, the declarations of every
// translated player function (generated from the sources, for direct calls),
// the player's run-time library entry points, its guest data addresses and
// the film codec's access to its stream and pictures.
#pragma once

#include "play_funcs.h"
#include "player/00-clib/play_clib.h"
#include "player/25-frame-decoder/frame_access.h"
#include "player/addresses.h"
#include "pc/vga/vga.h"
#include "runtime/guest.h"
