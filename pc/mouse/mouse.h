// The mouse driver (int 33h) and its host side.  The driver state is shared
// between the main thread (host input) and the game thread under host_lock.
#pragma once

#include "runtime/guest.h"

// Host side, main thread.
void mouse_move(int fx, int fy);    // absolute position, 0-65535 across the picture
void mouse_motion(int dx, int dy);  // relative motion in picture pixels
void mouse_buttons(u32 buttons);    // bit 0 left, 1 right, 2 middle
int mouse_relative();               // 1 while the guest wants relative input
int mouse_used();                   // 1 once the guest read the mouse

// Program runner: stores used and returns the previous flag.
int mouse_used_swap(int used);

// Game thread.
int mouse_poll_handler();  // 1 when it called the guest's event handler
void bios_int33();
