// What the devices need of Parts not built yet (stand-ins in needs_devices.cpp).
#pragma once

// The launcher's fixed-clock flag (declared with the BIOS clock, pc/bios/bios.h).
extern int rt_fixed_clock;
