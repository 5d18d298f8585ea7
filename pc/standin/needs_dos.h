// Functions the DOS services call that other parts of the emulated PC build.
// Minimal stand-ins live in needs_dos.cpp until the real ones land.
#pragma once

#include "runtime/guest.h"

// DOS memory heap: segment of a new block, or 0 with the largest free block
// (paragraphs) stored through `largest`.
u16 dpmi_dos_alloc(u16 paragraphs, u16* largest);
