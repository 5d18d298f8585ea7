// Functions the DOS services call that other parts of the emulated PC build.
// Minimal stand-ins live in needs_dos.cpp until the real ones land.
#pragma once

#include <ctime>

#include "runtime/guest.h"

// BIOS keyboard: first word of the key buffer without removing it (1), or 0.
int kbd_bios_peek(u16* out);
// BIOS keyboard: waits for a word and removes it.
u16 kbd_bios_get();
// DOS memory heap: segment of a new block, or 0 with the largest free block
// (paragraphs) stored through `largest`.
u16 dpmi_dos_alloc(u16 paragraphs, u16* largest);
// The host's local time (or the fixed clock).
void rt_wall_time(struct tm* out);
