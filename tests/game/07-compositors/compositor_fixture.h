// Fixture of the layer compositor tests: three layers and the output at
// their own places in guest memory, and the stack arguments of a call
// (ArgBytes of them), which the routine leaves on the stack.
#pragma once

#include "game/shared.h"
#include "tests/game/blit_fixture.h"

template <u32 ArgBytes>
class CompositorTest : public BlitTest {
protected:
    static constexpr u32 kLayer1 = 0x200000;
    static constexpr u32 kLayer2 = 0x240000;
    static constexpr u32 kLayer3 = 0x280000;
    static constexpr u32 kDest = 0x2C0000;
    static constexpr u8 kUntouched = 0xEE;

    static constexpr u32 kArgs = kStackTop - ArgBytes;  // the first argument, where ESP ends
    static constexpr u32 kEntry = kArgs - 4;            // ESP at the routine's entry

    static u32 arg(u32 i) { return rd32(kArgs + 4 * i); }
    static void drop_args() { R.ESP += ArgBytes; }
};
