// The game-clock save stack: nested pairs, the eight levels, the two fatal
// messages, and the registers a push and a pop keep.
#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace {

using namespace mxls;

class TickStack : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
        put_string(tick_stack_overflow_message, "tick stack full\n");
        put_string(tick_stack_underflow_message, "tick stack empty\n");
    }
    // Runs a push or a pop with distinct values in the other registers and
    // checks that only EAX changed; returns EAX.
    u32 run(GuestFn fn) {
        R.EAX = 0xEEEEEEEE;
        call_keeping_all_but_eax(fn);
        return R.EAX;
    }
};

TEST_F(TickStack, NestedPairsRestoreInReverseOrder) {
    wr32(timer_ticks, 100);
    EXPECT_EQ(run(mxls_42d102), 100u);
    wr32(timer_ticks, 130);
    EXPECT_EQ(run(mxls_42d102), 130u);
    wr32(timer_ticks, 1150);  // ticks counted inside the pairs are dropped
    EXPECT_EQ(run(mxls_42d13e), 130u);
    EXPECT_EQ(rd32(timer_ticks), 130u);
    EXPECT_EQ(run(mxls_42d13e), 100u);
    EXPECT_EQ(rd32(timer_ticks), 100u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(TickStack, EightLevelsHoldTheNinthEndsTheGame) {
    wr32(tick_stack_entries + 32, 0x5A5A5A5A);  // the variable after the eighth entry
    for (u32 i = 0; i < 8; i++) {
        wr32(timer_ticks, 1000 + i);
        run(mxls_42d102);
    }
    EXPECT_EQ(rd32(tick_stack_depth), 8u);
    EXPECT_EQ(rd32(tick_stack_entries + 28), 1007u);
    EXPECT_EQ(run_until_exit(mxls_42d102), 1);
    EXPECT_EQ(tap_.console, "tick stack full\n");
    EXPECT_EQ(rd32(tick_stack_depth), 8u);
    EXPECT_EQ(rd32(tick_stack_entries + 32), 0x5A5A5A5Au);
}

TEST_F(TickStack, PopOfTheEmptyStackEndsTheGame) {
    wr32(timer_ticks, 77);
    EXPECT_EQ(run_until_exit(mxls_42d13e), 1);
    EXPECT_EQ(tap_.console, "tick stack empty\n");
    EXPECT_EQ(rd32(timer_ticks), 77u);
}

}  // namespace
