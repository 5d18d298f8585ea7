// Stand-in until the application shell presents frames: frames are dropped.
#include "host/host.h"

void host_present(const uint8_t*, int, int, const uint32_t*) {}
