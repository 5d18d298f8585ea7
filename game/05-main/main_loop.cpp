// The game's main routine and its fixed-step main loop.
//
// The routine brings the machine up in a fixed order (mouse, the link-play
// set-up with the timer hooked for it alone, the seed, CD, set-up file,
// sound, video mode, handlers, graphics), then runs passes until a quit
// fade has gone to black or Alt+P is held, and takes everything down again.
// A pass waits for the game clock, samples the mouse and the keys once,
// runs one logic tick for every timer tick owed (no upper bound) and shows
// exactly one frame.  The game clock is advanced by the timer interrupt
// during polls, about 50.08 ticks a second; the logic only ever advances in
// whole ticks, so the game runs at the same speed everywhere.
#include "game/mxls.h"

namespace {

using namespace mxls;

// Scan codes of the key tables.
constexpr u32 SC_TAB = 0x0F;
constexpr u32 SC_P = 0x19;
constexpr u32 SC_M = 0x32;
constexpr u32 SC_ALT = 0x38;

constexpr u32 LINK_RECORD_SIZE = 13;
constexpr u32 PALETTE_BYTES = 1024;
constexpr u32 PALETTE_CLEARED_AT_START = 704;  // entries 0-175
constexpr u32 SETTLE_RETRACES = 25;

// The catch-up target of a pass: the game clock, or in link play the tick
// of the input record the main loop follows.
u32 pass_target() {
    if (rd32(link_play) != 0) return rd32(link_records + LINK_RECORD_SIZE * rd32(link_master_machine));
    return rd32(timer_ticks);
}

// Busy-waits, polling, until the timer interrupt moves the game clock away
// from `value`.
void wait_clock_leaves(u32 value) {
    while (rd32(timer_ticks) == value) poll_tick();
}

}  // namespace

// The main routine: called once by the run-time library's start-up;
// returns the count of the final printf, which becomes the exit status.
void mxls_405e1e() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);

    R.EAX = data_path_variable;
    call(0x405E1E, mxls_getenv);
    if (R.EAX != 0) {
        R.EAX = data_path_variable;
        call(0x405E1E, mxls_getenv);
        wr32(data_path, R.EAX);
    }
    call(0x405E1E, mxls_400477);  // start-up defaults
    R.EAX = 0x40609B;
    R.EDX = R.CS;
    call(0x405E1E, mxls_harderr);
    call(0x405E1E, mxls_406820);  // mouse reset
    call(0x405E1E, mxls_40628d);  // timer handler, for the link set-up only
    call(0x405E1E, mxls_42ea65);  // link-play set-up
    call(0x405E1E, mxls_40630c);
    call(0x405E1E, mxls_405b73);
    call(0x405E1E, mxls_42c121);  // CD start-up
    call(0x405E1E, mxls_413037);  // set-up file
    wr32(sample_rate_index, 10);
    R.EAX = 15000;
    R.EDX = 10;
    call(0x405E1E, mxls_42b7f1);  // sound start-up
    R.EAX = 0x13;
    R.EBX = 1;  // kept by every callee up to the flag stores below
    call(0x405E1E, mxls_406a7f);
    R.EAX = 0;
    R.EDX = 8;  // kept by every callee up to the film draw below
    call(0x405E1E, mxls_410453);  // black palette
    call(0x405E1E, mxls_40690c);  // retrace
    call(0x405E1E, mxls_40628d);  // timer handler for good
    call(0x405E1E, mxls_406485);  // keyboard handler
    call(0x405E1E, mxls_403934);  // round state reset
    call(0x405E1E, mxls_4055ee);
    call(0x405E1E, mxls_400ea5);  // graphics
    call(0x405E1E, mxls_403934);
    R.EAX = 0;
    call(0x405E1E, mxls_418021);  // random 0..EDX (8)
    wr32(film_index, R.EAX);
    wr32(round_start_request, R.EBX);
    wr32(display_ready, R.EBX);
    wr32(round_intro_ticks, R.EBX);
    wr32(mouse_left, R.EBX);
    wr32(timer_ticks, R.EBX);
    wr32(tick, 0);
    wr32(top_overlay_slide, 40);
    for (R.EAX = 0; R.EAX < PALETTE_CLEARED_AT_START; R.EAX++) {
        poll_tick();
        wr8(ScenePalette + R.EAX, 0);
        wr8(working_palette + R.EAX, 0);
    }
    wr32(fade_source, ScenePalette);
    R.EAX = 0;
    call(0x405E1E, mxls_410718);  // blocking fade to level 0
    wr32(display_ready, 0);

    for (;;) {
        poll_tick();
        call(0x405E1E, mxls_4104c9);  // the quit fade has reached black
        if (R.EAX != 0) break;
        if (rd8(KeySnapshot + SC_ALT) != 0 && rd8(KeySnapshot + SC_P) != 0) break;

        u32 logic = rd32(tick);
        if ((i32)rd32(timer_ticks) < (i32)logic) wr32(timer_ticks, logic);
        if (rd32(timer_ticks) == logic) wait_clock_leaves(logic);

        call(0x405E1E, mxls_40686a);  // mouse read and re-centre
        call(0x405E1E, mxls_406054);
        call(0x405E1E, mxls_42f8b9);  // link exchange
        if (pass_target() <= rd32(tick)) call(0x405E1E, mxls_42ee81);  // does not return
        wr32(tick_target, pass_target());
        while (rd32(tick) < rd32(tick_target)) {
            poll_tick();
            call(0x405E1E, mxls_42fcba);  // link input step
            call(0x405E1E, mxls_405b99);
            wr32(tick, rd32(tick) + 1);
            call(0x405E1E, mxls_405da3);
        }
        call(0x405E1E, mxls_4052d1);  // one frame
    }

    R.EAX = 3;
    call(0x405E1E, mxls_406a7f);  // text mode
    call(0x405E1E, mxls_4064ee);
    call(0x405E1E, mxls_40630c);
    call(0x405E1E, mxls_42b093);  // sound shutdown
    R.EDX = 0;
    call(0x405E1E, mxls_42c459);  // CD volume
    call(0x405E1E, mxls_400010);  // fade it to EDX = 0
    call(0x405E1E, mxls_42c408);  // stop the CD
    call(0x405E1E, mxls_42ed16);  // close the link
    push32(rd32(display_mode));
    push32(exit_line_format);
    call(0x405E1E, mxls_43a2e3);
    R.ESP += 8;

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Key snapshot: the live key table copied for the game logic; Tab held
// reads as Alt and M held too.  Returns EAX = 256; keeps EDX.
void mxls_406054() {
    push32(R.EDX);
    for (R.EAX = 0; R.EAX < 256; R.EAX += 4) {
        poll_tick();
        R.EDX = rd32(KeyStateTable + R.EAX);
        wr32(KeySnapshot + R.EAX, R.EDX);
    }
    if (rd8(KeySnapshot + SC_TAB) != 0) {
        wr8(KeySnapshot + SC_ALT, 1);
        wr8(KeySnapshot + SC_M, 1);
    }
    R.EDX = pop32();
    RET();
}

// Start-up seed: the main random generator seeded from the time of day (the
// partner's seed in link play), with the low word as both seed and addend,
// and a fresh random landscape name.  Keeps EDX.
void mxls_405b73() {
    push32(R.EDX);
    R.EAX = 0;
    call(0x405B73, mxls_time);
    call(0x405B73, mxls_42fd6a);  // shared seed
    R.EAX &= 0xFFFF;
    R.EDX = R.EAX;
    R.EAX = R.EAX * 0x10001u;
    call(0x405B73, mxls_418003);
    call(0x405B73, mxls_403137);
    R.EDX = pop32();
    RET();
}

// Display settle and clock reset: 25 retraces, a black working palette and
// both tick counts at 0.  Returns EAX = 1024; keeps EDX.
void mxls_4055ee() {
    push32(R.EDX);
    for (R.EDX = 0; R.EDX < SETTLE_RETRACES; R.EDX++) {
        poll_tick();
        call(0x4055EE, mxls_410435);
    }
    for (R.EAX = 0; R.EAX < PALETTE_BYTES; R.EAX++) {
        poll_tick();
        wr8(working_palette + R.EAX, 0);
    }
    wr32(tick, 0);
    wr32(timer_ticks, 0);
    R.EDX = pop32();
    RET();
}

// Replay pacing, after every logic tick of the catch-up.  When the logic
// tick has gone back (the instant replay restored an earlier world), the
// ticks up to the pass target are played again at the clock's pace with a
// frame after each step, and the clock is then set to the logic tick so
// that the replayed time is not caught up.  Keeps EBX, ECX, EDX.
void mxls_405da3() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = rd32(tick);
    if (R.EAX >= rd32(tick_high_water)) {
        wr32(tick_high_water, R.EAX);
    } else {
        wr32(timer_ticks, R.EAX);
        R.EDX = rd32(tick_target);
        while (R.EAX < R.EDX) {
            poll_tick();
            if ((i32)rd32(timer_ticks) < (i32)R.EAX) {
                wr32(timer_ticks, R.EAX);
                R.EAX = rd32(tick);
            }
            if (R.EAX == rd32(timer_ticks)) wait_clock_leaves(R.EAX);
            R.EBX = rd32(timer_ticks);
            if (R.EBX > R.EDX) R.EBX = R.EDX;
            while (rd32(tick) < R.EBX) {
                poll_tick();
                call(0x405DA3, mxls_405b99);
                wr32(tick, rd32(tick) + 1);
            }
            call(0x405DA3, mxls_4052d1);
            R.EAX = rd32(tick);
        }
        wr32(timer_ticks, R.EAX);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Critical-error handler handed to the run-time library: ignore (0) when
// any of bits 12-15 of the device error word is set, else abort (2); far
// return.
void mxls_40609b() {
    R.EAX = (R.EAX & 0xF000u) == 0 ? 2u : 0u;
    RETF(0);
}
