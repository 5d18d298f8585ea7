// Stand-in for the launcher's fixed-clock flag until the launcher is built.
#include "pc/standin/needs_devices.h"

int rt_fixed_clock = 0;
