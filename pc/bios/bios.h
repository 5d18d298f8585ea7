// The BIOS data area, the BIOS clock (tick count, int 1Ah), the two int 15h
// functions the programs use, and the video BIOS (int 10h).
#pragma once

#include <ctime>

#include "runtime/guest.h"

// BIOS data area fields (guest addresses).
constexpr u32 BDA_EQUIPMENT = 0x410;   // u16
constexpr u32 BDA_MEMORY_KB = 0x413;   // u16
constexpr u32 BDA_SHIFT = 0x417;       // u8, keyboard shift flags
constexpr u32 BDA_VIDEO_MODE = 0x449;  // u8
constexpr u32 BDA_COLUMNS = 0x44A;     // u16
constexpr u32 BDA_CRTC_PORT = 0x463;   // u16
constexpr u32 BDA_TICKS = 0x46C;       // u32, BIOS tick count
constexpr u32 BDA_MIDNIGHT = 0x470;    // u8, 1 after the tick count wrapped
constexpr u32 BDA_ROWS = 0x484;        // u8, text rows - 1

constexpr u32 BIOS_TICKS_PER_DAY = 1573040;

// Non-zero: the wall clock is virtual (12:00:00 on Thursday 15 June 1995 at
// the first clock query, then advancing with the host clock).  Set by the
// launcher.
extern int rt_fixed_clock;

// Fills the BIOS data area of a freshly made top-level guest memory.
void bios_init();
// One BIOS timer tick (the poll scheduler calls it every 54,925 us).
void bios_tick();
// The BIOS tick count at 46Ch.
inline u32 bios_tick_count() { return rd32(BDA_TICKS); }
// The local time now (or the fixed clock's time); fields as localtime's.
void bios_wall_time(struct tm* out);
// The fixed clock takes its origin again at the next query (for tests).
void bios_clock_restart();

void bios_int10();
void bios_int15();
void bios_int1a();
