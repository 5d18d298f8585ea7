// Channel 0 of the programmable interval timer: the rate of the timer
// interrupt and its readable count.  Game thread only.
#pragma once

#include "runtime/guest.h"

constexpr u32 PIT_CLOCK_HZ = 1193182;

extern u32 g_pit_div;       // 1-65536 (0 counts as 65536)
extern u64 g_pit_epoch;     // host time (us) when the count last restarted
extern u16 g_pit_latch;
extern u8 g_pit_latched;    // 1 while a latched count waits to be read
extern u8 g_pit_read_hi;    // 1 when the next read of port 40h is the high byte
extern u8 g_pit_lohi;       // 1 when the next write to port 40h is the high byte

// Divisor 65536, count restarted now.  Called once by the launcher.
void pit_init();
// The timer interrupt period for the programmed divisor, in microseconds.
u32 pit_irq0_period_us();
