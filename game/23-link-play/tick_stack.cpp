// The game-clock save stack.  Slow work (file loads, music fades, scene
// loads, menus) pushes the tick count before it and pops it afterwards: the
// pop writes the saved count back, so the ticks the timer counted meanwhile
// are dropped and the main loop runs no catch-up ticks for them.  Pairs nest
// up to eight deep.
#include "game/mxls.h"

using namespace mxls;

// Push the tick count: EAX = the value pushed; keeps every other register.
// A ninth level prints the game's overflow message and ends the program.
void mxls_42d102() {
    push32(R.EDX);
    R.EDX = rd32(tick_stack_depth);
    cmp32(R.EDX, 8);
    if (cc_ge()) {
        push32(tick_stack_overflow_message);
        call(0x42d102, mxls_43a2e3);  // printf
        R.ESP += 4;
        R.EAX = 1;
        call(0x42d102, mxls_43a306);  // exit
    }
    wr32(tick_stack_depth, R.EDX + 1);
    R.EAX = rd32(timer_ticks);
    wr32(tick_stack_entries + 4 * R.EDX, R.EAX);
    R.EDX = pop32();
    RET();
}

// Pop into the tick count: EAX = the value put back; keeps every other
// register.  A pop of the empty stack prints the game's underflow message
// and ends the program.
void mxls_42d13e() {
    push32(R.EBX);
    R.EBX = rd32(tick_stack_depth);
    test32(R.EBX, R.EBX);
    if (cc_e()) {
        push32(tick_stack_underflow_message);
        call(0x42d13e, mxls_43a2e3);  // printf
        R.ESP += 4;
        R.EAX = 1;
        call(0x42d13e, mxls_43a306);  // exit
    }
    R.EBX--;
    R.EAX = rd32(tick_stack_entries + 4 * R.EBX);
    wr32(tick_stack_depth, R.EBX);
    wr32(timer_ticks, R.EAX);
    R.EBX = pop32();
    RET();
}
