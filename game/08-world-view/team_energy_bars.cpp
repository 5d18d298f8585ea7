// The team energy bars: one bar per team in the strip at the top of the
// playfield, 133 pixels for four times the team's start energy.  The team
// totals are recomputed after damage; once per logic tick every bar moves
// toward its total by a step proportional to the start energy, holds the
// turn flow while it moves, and posts a redraw job for the next frame.
//
// Bar positions (job index): two teams 0 left, 1 right; three or four
// teams 2 upper left, 4 upper right, 3 lower left, 5 lower right.
#include "game/mxls.h"

namespace {

constexpr i32 BAR_LENGTH = 133;
constexpr i32 MAX_STEP = 4;
constexpr i32 SMALLEST_TOTAL = 10;
constexpr u32 TEAM_BAR_SIZE = 12, JOB_SIZE = 12;
constexpr i32 HOLD_TICKS = 50;

// One bar through mxls_4021b2.
void step_bar(u32 ret, u32 team, u32 job, u32 target, u32 pitch, i32 step) {
    push32(rd32(mxls::team_start_energy + 4 * team));
    push32((u32)step);
    push32(pitch);
    R.EAX = mxls::TeamBar + TEAM_BAR_SIZE * team + mxls::TeamBar_shown;
    R.EDX = mxls::TeamBar + TEAM_BAR_SIZE * team + mxls::TeamBar_total;
    R.EBX = job;
    R.ECX = target;
    call(ret, mxls_4021b2);
}

}  // namespace

// Steps one bar: EAX its shown value, EDX its total, EBX the job index, ECX
// the target bitmap; stack: the target pitch, the step, the start energy.
// A step of less than one pixel's worth still moves the bar by 1, so every
// bar settles; with a start energy of 0 the bar has no scale and posts no
// job.  Removes its three arguments; keeps EBX, ESI, EDI and EBP.
void mxls_4021b2() {
    const u32 pitch = stack_arg(0);
    const i32 step = (i32)stack_arg(1), start = (i32)stack_arg(2);
    const u32 shown_at = R.EAX, total_at = R.EDX, job = R.EBX, target = R.ECX;
    i32 delta = (i32)(2u * (u32)step * (u32)start) / 100;
    if (delta < 1) delta = 1;
    const i32 total = (i32)rd32(total_at);
    i32 shown = (i32)rd32(shown_at);
    if (shown == total) RETN(12);
    if (shown > total) {
        shown -= delta;
        if (shown < total) shown = total;
    } else {
        shown += delta;
        if (shown > total) shown = total;
    }
    wr32(shown_at, (u32)shown);
    wr32(mxls::settle_ticks, HOLD_TICKS);
    if (start == 0) RETN(12);
    const i32 scale = (i32)(4u * (u32)start);
    const i32 filled = idiv_quot(wrap_mul(shown, BAR_LENGTH), scale);
    i32 empty = BAR_LENGTH - filled;
    if (empty < 0) empty = 0;
    if (empty > BAR_LENGTH) empty = BAR_LENGTH;
    u32 bits = rd32(mxls::indicator_bits) & (job < 2 ? 0x03u : 0xFCu);
    wr32(mxls::indicator_bits, bits | (1u << (job & 31)));
    const u32 entry = mxls::BarRedrawJob + JOB_SIZE * job;
    wr32(entry + mxls::BarRedrawJob_empty_len, (u32)empty);
    wr32(entry + mxls::BarRedrawJob_target_pitch, pitch);
    wr32(entry + mxls::BarRedrawJob_target, target);
    RETN(12);
}

// Steps every bar of the layout once: EAX the target bitmap, EDX its pitch.
// The step is the number of ticks since the last call, 1 to 4 (a tick
// count that went back, as after an instant replay, counts as 1).  Keeps
// EBX, ECX, ESI, EDI and EBP.
void mxls_4023b8() {
    push32(R.EBX);
    push32(R.ECX);
    const u32 target = R.EAX, pitch = R.EDX;
    const i32 now = (i32)rd32(mxls::tick);
    i32 step = (i32)((u32)now - rd32(mxls::energy_bars_tick));
    wr32(mxls::energy_bars_tick, (u32)now);
    if (step > MAX_STEP) step = MAX_STEP;
    if (step < 1) step = 1;
    if ((i32)rd32(mxls::team_count) == 2) {
        step_bar(0x4023b8, 0, 0, target, pitch, step);
        step_bar(0x4023b8, 1, 1, target, pitch, step);
    }
    if ((i32)rd32(mxls::team_count) >= 3) {
        step_bar(0x4023b8, 0, 2, target, pitch, step);
        step_bar(0x4023b8, 1, 4, target, pitch, step);
        step_bar(0x4023b8, 2, 3, target, pitch, step);
        step_bar(0x4023b8, 3, 5, target, pitch, step);
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Recomputes the four team totals: the energies of the units in play; a
// total from 1 to 9 (or below 0) is raised to 10, so a team with a unit in
// play never shows an empty bar.  Keeps every register but EAX.
void mxls_402282() {
    for (u32 t = 0; t < 4; t++) {
        u32 total = 0;
        for (u32 u = 4 * t; u < 4 * t + 4; u++) {
            const u32 unit = mxls::UnitRecord + 172 * u;
            if (rd32(unit + mxls::UnitRecord_pos_x) != 0) total += rd32(unit + mxls::UnitRecord_energy);
        }
        if (total != 0 && (i32)total < SMALLEST_TOTAL) total = SMALLEST_TOTAL;
        wr32(mxls::TeamBar + TEAM_BAR_SIZE * t + mxls::TeamBar_total, total);
    }
    R.EAX = mxls::TeamBar + TEAM_BAR_SIZE * 3 + mxls::TeamBar_total;
    RET();
}
