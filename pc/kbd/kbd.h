// The keyboard controller and the keyboard BIOS: the host key queue filled
// by the host thread, the port 60h latch fed one byte per keyboard
// interrupt, the built-in int 9 handler with the shift flags and the BIOS
// key buffer, and int 16h.
#pragma once

#include "runtime/guest.h"

// Host side (main thread).  key: bits 0-6 the set-1 make code, any of bits
// 13-15 marks an extended key (E000h | code); pressed non-zero for a make.
void kbd_key_event(u32 key, int pressed);

// Empties the host key queue and the BIOS key buffer, clears the shift flags.
void kbd_init();

// Game thread.
int kbd_irq_pending();   // moves the next queued byte into the latch: 1, or 0
int kbd_key_waiting();   // 1 while a byte waits in the host key queue
void kbd_irq_ack();      // the built-in int 9 handler for the latched byte
u8 kbd_port60();

// BIOS key buffer words are scancode << 8 | character.
int kbd_bios_peek(u16* out);  // 1 and the first word (kept), or 0
u16 kbd_bios_get();           // waits for a word and removes it
u16 kbd_bios_shift();         // shift flags: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt

void bios_int16();
