// A fresh guest memory for a benchmark, made the running one while it lives.
#pragma once

#include <cstdlib>

#include "runtime/guest.h"

struct GuestMemory {
    GuestMemory() {
        block = (u8*)calloc(1, GUEST_MEM_ALLOC);
        M = block;
    }
    ~GuestMemory() {
        M = nullptr;
        free(block);
    }
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;
    u8* block;
};
