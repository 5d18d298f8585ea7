// Channel 0 of the programmable interval timer: the rate of the timer
// interrupt and its readable count.  Game thread only.
#pragma once

#include "runtime/guest.h"

constexpr u32 PIT_CLOCK_HZ = 1193182;

extern u32 g_pit_div;  // the programmed divisor, 1-65536 (0 counts as 65536)

// Divisor 65536, count restarted now.  Called once by the launcher.
void pit_init();
// The timer interrupt period for the programmed divisor, in microseconds.
u32 pit_irq0_period_us();
