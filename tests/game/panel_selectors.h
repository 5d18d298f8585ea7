// The selector the game's weapon panel holds for each of its 22 slots, the
// routine a slot's cell calls to choose its weapon.
#pragma once

#include "runtime/guest.h"

inline constexpr u32 kSlotSelectors[22] = {0x40A51B, 0x40A8B2, 0x40A52E, 0x40A70B, 0x40A56F, 0x40A849,
                                           0x40A6A8, 0x40A6F7, 0x40A588, 0x40A5BC, 0x40A7EC, 0x40A638,
                                           0x40A5F4, 0x40A61C, 0x40A93D, 0x40A919, 0x40A961, 0x40A6C8,
                                           0x40A88A, 0x40A5A8, 0x40A768, 0x40A7B0};
