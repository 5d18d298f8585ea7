// The team energy bars: the team totals, the step of one bar and of all of
// them, the redraw jobs they post and the hold of the turn flow.
#include "world_view_fixture.h"

namespace {

// Runs the guest routines that total each team's energy and slide its bar toward that total, with
// guest memory set by hand before each call. Two words per team drive a bar: the total it should
// reach and the value it shows now. A step moves the shown value, starts the hold in settle_ticks
// and normally posts a redraw job with a bit in indicator_bits; a bar already at its total does
// none of this. step_one() drives one bar with a chosen job and step, while step_all() leaves both
// to the guest.
class TeamEnergyBars : public WorldViewTest {
protected:
    static constexpr u32 kTarget = 0x4A0000, kPitch = 300;

    void set(u32 address, i32 v) { wr32(address, (u32)v); }
    i32 get(u32 address) { return (i32)rd32(address); }
    static u32 shown_at(u32 t) { return mxls::TeamBar + 12 * t + mxls::TeamBar_shown; }
    static u32 total_at(u32 t) { return mxls::TeamBar + 12 * t + mxls::TeamBar_total; }
    static u32 job(u32 i) { return mxls::BarRedrawJob + 12 * i; }
    void unit(u32 u, i32 pos_x, i32 energy) {
        set(mxls::UnitRecord + 172 * u + mxls::UnitRecord_pos_x, pos_x);
        set(mxls::UnitRecord + 172 * u + mxls::UnitRecord_energy, energy);
    }
    void bar(u32 t, i32 start, i32 shown, i32 total) {
        set(mxls::team_start_energy + 4 * t, start);
        set(shown_at(t), shown);
        set(total_at(t), total);
    }

    // mxls_4021b2 for team 0 with the given job, step and start energy.
    void step_one(u32 job_index, i32 step, i32 start) {
        // The last word pushed is the first one the guest finds, so the order here is the reverse
        // of the argument order. The 12 given to call_keeping matches these three words of 4
        // bytes.
        push32((u32)start);
        push32((u32)step);
        push32(kPitch);
        R.EAX = shown_at(0);
        R.EDX = total_at(0);
        R.EBX = job_index;
        R.ECX = kTarget;
        call_keeping(mxls_4021b2, false, false, false, true, true, true, 12);
        EXPECT_EQ(R.EBX, job_index);
    }
    // mxls_4023b8 with the strip and its pitch, as the end of a tick calls it.
    void step_all() {
        R.EAX = mxls::TeamBarStrip;
        R.EDX = 288;
        call_keeping(mxls_4023b8, true, true, false, true, true, true);
    }
};

TEST_F(TeamEnergyBars, TotalsCountTheUnitsInPlay) {
    // Team 0: all four in play; team 1: two out of play (their energy does
    // not count); team 2: a tiny sum; team 3: nobody in play.
    const i32 units[16][2] = {{100, 100}, {200, 80},  {300, 60},  {400, 40},  {100, 50}, {0, 999}, {120, 25},
                              {0, 999},   {100, 3},   {110, 2},   {0, 500},   {0, 500}, {0, 100}, {0, 100},
                              {0, 100},   {0, 100}};
    // Units belong to teams in runs of four, and a pos_x of 0 takes a unit out of play whatever
    // its energy. Team 1 is units 4 to 7 and counts 50 + 25 = 75, without the two 999s.
    for (u32 u = 0; u < 16; u++) unit(u, units[u][0], units[u][1]);
    // A leftover value makes a total that was not written stand out, above all for team 3, whose
    // right answer is 0.
    for (u32 t = 0; t < 4; t++) set(total_at(t), 12345);
    call_keeping_all_but_eax(mxls_402282);
    EXPECT_EQ(get(total_at(0)), 280);
    EXPECT_EQ(get(total_at(1)), 75);
    EXPECT_EQ(get(total_at(2)), 10);  // 5 is raised to 10
    EXPECT_EQ(get(total_at(3)), 0);
}

// The sum is -30 + 10 = -20. The comparison with 10 has to be signed: read as unsigned, the same
// bits would be a huge total and would stay as they are.
TEST_F(TeamEnergyBars, NegativeTotalOfUnitsInPlayIsRaisedToTen) {
    unit(0, 100, -30);
    unit(1, 100, 10);
    call_guest(mxls_402282);
    EXPECT_EQ(get(total_at(0)), 10);
}

TEST_F(TeamEnergyBars, OneStepMovesTowardTheTotalAndPostsTheJob) {
    // The move is start x step / 50, rounded down but at least 1: 75 x 3 / 50 = 4 takes 300 to
    // 296. The bar is 133 pixels long and four times the start energy fills it, so 202 of 400
    // fills 202 x 133 / 400 = 67 pixels.
    struct Case {
        i32 start, step, shown, total;
        i32 new_shown, empty;
    } cases[] = {
        {75, 1, 300, 0, 299, 133 - 299 * 133 / 300},
        {75, 2, 300, 0, 297, 133 - 297 * 133 / 300},
        {75, 3, 300, 0, 296, 133 - 296 * 133 / 300},
        {75, 4, 300, 0, 294, 133 - 294 * 133 / 300},
        {100, 1, 200, 280, 202, 133 - 67},
        {100, 4, 279, 280, 280, 133 - 93},  // the step stops at the total
        {100, 1, 11, 10, 10, 130},          // 10 x 133 / 400 = 3 pixels
        {400, 1, 11, 10, 10, 133},          // 1,330 / 1,600: no pixel
        {100, 1, 440, 600, 442, 0},         // above the full scale: a full bar
        {30, 1, 120, 0, 119, 133 - 119 * 133 / 120},  // less than a pixel's worth still moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S " + std::to_string(c.start) + " step " + std::to_string(c.step) + " shown " +
                     std::to_string(c.shown) + " total " + std::to_string(c.total));
        set(shown_at(0), c.shown);
        set(total_at(0), c.total);
        set(mxls::settle_ticks, 7);
        set(mxls::indicator_bits, 0);
        step_one(3, c.step, c.start);
        EXPECT_EQ(get(shown_at(0)), c.new_shown);
        EXPECT_EQ(get(mxls::settle_ticks), 50);
        // Job i sets bit i, so job 3 gives 1 << 3 = 8.
        EXPECT_EQ(get(mxls::indicator_bits), 8);
        EXPECT_EQ(get(job(3) + mxls::BarRedrawJob_empty_len), c.empty);
        EXPECT_EQ(rd32(job(3) + mxls::BarRedrawJob_target_pitch), kPitch);
        EXPECT_EQ(rd32(job(3) + mxls::BarRedrawJob_target), kTarget);
    }
}

TEST_F(TeamEnergyBars, SettledBarPostsNothingAndDoesNotHold) {
    set(shown_at(0), 250);
    set(total_at(0), 250);
    set(mxls::settle_ticks, 7);
    set(mxls::indicator_bits, 0x21);
    guest_fill(job(2), 0x77, 12);
    step_one(2, 1, 100);
    EXPECT_EQ(get(shown_at(0)), 250);
    EXPECT_EQ(get(mxls::settle_ticks), 7);
    EXPECT_EQ(get(mxls::indicator_bits), 0x21);
    EXPECT_EQ(rd32(job(2)), 0x77777777u);
}

// Jobs 0 and 1 form one layout, jobs 2 to 5 the other. Posting drops the bits of the other layout
// and then adds its own: 0x0F with job 4 keeps 0x0C and gains 0x10, which makes 0x1C.
TEST_F(TeamEnergyBars, PostingKeepsOnlyTheBitsOfItsLayout) {
    struct Case {
        u32 before, job, after;
    } cases[] = {
        {0xFFFFFFFF, 1, 0x03}, {0xFFFFFFFF, 3, 0xFC}, {0x0F, 4, 0x1C}, {0x3C, 0, 0x01}, {0x02, 5, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("job " + std::to_string(c.job));
        set(shown_at(0), 400);
        set(total_at(0), 0);
        set(mxls::indicator_bits, (i32)c.before);
        step_one(c.job, 1, 100);
        EXPECT_EQ(rd32(mxls::indicator_bits), c.after);
    }
}

// The full scale is four times the start energy, so a start of 0 leaves nothing to divide by. The
// value still moves by the least step of 1 and the hold still starts, but neither a job nor a bit
// is posted.
TEST_F(TeamEnergyBars, StartEnergyZeroMovesTheBarWithoutAJob) {
    set(shown_at(0), 3);
    set(total_at(0), 0);
    set(mxls::indicator_bits, 0);
    guest_fill(job(0), 0x77, 12);
    step_one(0, 1, 0);
    EXPECT_EQ(get(shown_at(0)), 2);
    EXPECT_EQ(get(mxls::settle_ticks), 50);
    EXPECT_EQ(get(mxls::indicator_bits), 0);
    EXPECT_EQ(rd32(job(0)), 0x77777777u);
}

// A start of 100 moves a bar by 2 for each tick of the step. A gap of 10 ticks counts as 4, and a
// gap of 0 or a clock that went back counts as 1. One bar falls and the other rises, so both
// directions are covered.
TEST_F(TeamEnergyBars, StepIsTheTicksSinceTheLastCallFromOneToFour) {
    struct Case {
        i32 last, now, step;
    } cases[] = {{100, 101, 1}, {100, 100, 1}, {100, 103, 3}, {100, 104, 4}, {100, 110, 4}, {100, 90, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("last " + std::to_string(c.last) + " now " + std::to_string(c.now));
        set(mxls::team_count, 2);
        bar(0, 100, 400, 0);
        bar(1, 100, 0, 400);
        set(mxls::energy_bars_tick, c.last);
        set(mxls::tick, c.now);
        step_all();
        EXPECT_EQ(get(mxls::energy_bars_tick), c.now);
        EXPECT_EQ(get(shown_at(0)), 400 - 2 * c.step);
        EXPECT_EQ(get(shown_at(1)), 2 * c.step);
    }
}

// Three teams use the same layout as four and step all four bars. In it team 1 posts job 4 and
// team 2 posts job 3. The 9 marks a team without a job, which the check for an index below 6
// skips.
TEST_F(TeamEnergyBars, LayoutPicksTheTeamsAndPositions) {
    struct Case {
        i32 teams;
        bool moved[4];
        u32 bits;
        u32 jobs_of_team[4];
    } cases[] = {
        {2, {true, true, false, false}, 0x03, {0, 1, 9, 9}},
        {3, {true, true, true, true}, 0x3C, {2, 4, 3, 5}},
        {4, {true, true, true, true}, 0x3C, {2, 4, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.teams) + " teams");
        set(mxls::team_count, c.teams);
        set(mxls::indicator_bits, 0);
        for (u32 t = 0; t < 4; t++) bar(t, 100, 400, 100 * (i32)t);
        // The four-team case expects the same jobs as the three-team case, so without this wipe it
        // could pass on the records the earlier pass left.
        for (u32 i = 0; i < 6; i++) guest_fill(job(i), 0x77, 12);
        step_all();
        EXPECT_EQ(rd32(mxls::indicator_bits), c.bits);
        for (u32 t = 0; t < 4; t++) {
            SCOPED_TRACE("team " + std::to_string(t));
            EXPECT_EQ(get(shown_at(t)), c.moved[t] ? 398 : 400);
            if (c.jobs_of_team[t] < 6) {
                const u32 j = job(c.jobs_of_team[t]);
                EXPECT_EQ(get(j + mxls::BarRedrawJob_empty_len), 133 - 398 * 133 / 400);
                EXPECT_EQ(rd32(j + mxls::BarRedrawJob_target_pitch), 288u);
                EXPECT_EQ(rd32(j + mxls::BarRedrawJob_target), mxls::TeamBarStrip);
            }
        }
    }
}

TEST_F(TeamEnergyBars, FromFullToHalfTakesOneHundredTicksThenHoldsFifty) {
    set(mxls::team_count, 2);
    bar(0, 100, 400, 200);
    bar(1, 100, 400, 400);
    set(mxls::settle_ticks, 0);
    int moving_ticks = 0, hold_after = 0;
    for (i32 tick = 1; tick <= 400; tick++) {
        set(mxls::tick, tick);
        const i32 before = get(shown_at(0));
        step_all();
        if (get(shown_at(0)) != before) {
            moving_ticks++;
            EXPECT_EQ(before - get(shown_at(0)), 2);
            hold_after = 0;
        } else if (get(mxls::settle_ticks) > 0) {
            hold_after++;
        }
        // The loop counts the hold down itself, after the step. The last move sets 50, this line
        // makes it 49, and the next 49 passes find it above zero.
        if (get(mxls::settle_ticks) > 0) set(mxls::settle_ticks, get(mxls::settle_ticks) - 1);
    }
    EXPECT_EQ(moving_ticks, 100);
    EXPECT_EQ(get(shown_at(0)), 200);
    EXPECT_EQ(get(job(0) + mxls::BarRedrawJob_empty_len), 133 - 66);
    EXPECT_EQ(hold_after, 49);  // the hold of 50 covers the last move's tick and 49 more
    EXPECT_EQ(get(shown_at(1)), 400);
}

}  // namespace
