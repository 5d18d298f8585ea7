// The game timer: install and remove, the tick and chain fractions of the
// handler, and the divisor programming.
#include "game/04-hardware/hardware_fixture.h"

namespace {

using namespace mxls;

class GameTimer : public HardwareTest {};

TEST_F(GameTimer, InstallHooksVector8AndSpeedsTheTimerUp) {
    wr32(timer_ticks, 500);
    wr32(tick_fraction, 0x1234);
    set_registers(0);
    call_guest(mxls_40628d);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(g_pit_div, 16546u);
    EXPECT_EQ(rt_pm_vector(8), 0x406210u);
    EXPECT_EQ(rd32(timer_handler), 0x406210u);
    EXPECT_EQ(rd16(timer_handler + 4), SEL_CODE);
    // A fresh program's vector 8 is the default handler.
    EXPECT_EQ(rd32(old_timer_vector), 0xFFFFFE08u);
    EXPECT_EQ(rd16(old_timer_vector + 4), SEL_CODE);
    EXPECT_EQ(rd32(tick_step), 45511u);
    EXPECT_EQ(rd32(chain_step), 16657u);
    EXPECT_EQ(ticks(), 0u);
    EXPECT_EQ(rd32(tick_fraction), 0u);
}

// Interrupt n (from 1) raises the tick count where 45511 n / 65536 steps up
// and is passed on where 16657 n / 65536 steps up; the others end with the
// handler's own end of interrupt.
TEST_F(GameTimer, HandlerCountsTicksAndPassesEveryFourthInterruptOn) {
    call_guest(mxls_40628d);
    std::vector<u32> rises, chained;
    u32 chains = 0;
    for (u32 n = 1; n <= 65536; n++) {
        g_pic_isr[0] = 1;  // the timer interrupt in service
        u32 before = ticks();
        interrupt(8);
        if (ticks() != before && rises.size() < 10) rises.push_back(n);
        if (g_pic_isr[0] != 0) {
            chains++;
            if (chained.size() < 4) chained.push_back(n);
        }
        if (n == 72) {
            EXPECT_EQ(ticks(), 49u);
            EXPECT_EQ(chains, 18u);
        }
        if (n == 1000) {
            EXPECT_EQ(ticks(), 694u);
            EXPECT_EQ(chains, 254u);
        }
    }
    EXPECT_EQ(rises, (std::vector<u32>{2, 3, 5, 6, 8, 9, 11, 12, 13, 15}));
    EXPECT_EQ(chained, (std::vector<u32>{4, 8, 12, 16}));
    EXPECT_EQ(ticks(), 45511u);
    EXPECT_EQ(chains, 16657u);
    EXPECT_EQ(rd32(timer_interrupts), 65536u);
    EXPECT_EQ(rd32(tick_fraction), 0u);
    EXPECT_EQ(rd32(chain_fraction), 0u);
}

// The interrupted code finds every register, segment register and flag as
// it left them, on the chaining interrupts as on the others.
TEST_F(GameTimer, HandlerKeepsTheInterruptedState) {
    call_guest(mxls_40628d);
    R.ES = SEL_PSP;
    R.FS = 0;
    R.GS = 0;
    for (u32 n = 1; n <= 8; n++) {
        set_registers(0xA0000000 + n);
        R.CF = 1;
        R.ZF = 0;
        R.SF = 1;
        R.OF = 1;
        R.DF = 1;
        RegisterFile before = R;
        interrupt(8);
        EXPECT_TRUE(kept({"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"})) << "interrupt " << n;
        EXPECT_EQ(R.DS, before.DS);
        EXPECT_EQ(R.ES, before.ES);
        EXPECT_EQ(R.FS, before.FS);
        EXPECT_EQ(R.GS, before.GS);
        EXPECT_EQ(rt_get_eflags(), [&] {
            RegisterFile now = R;
            R = before;
            u32 f = rt_get_eflags();
            R = now;
            return f;
        }()) << "interrupt " << n;
    }
}

TEST_F(GameTimer, RemoveKeepsTheCountersAndAReinstallClearsThem) {
    call_guest(mxls_40628d);
    for (int i = 0; i < 10; i++) interrupt(8);
    u32 t = ticks(), f = rd32(tick_fraction), c = rd32(chain_fraction);
    set_registers(0);
    call_guest(mxls_40630c);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(rt_pm_vector(8), 0u);  // the default handler again
    EXPECT_EQ(g_pit_div, 65536u);
    EXPECT_EQ(ticks(), t);
    EXPECT_EQ(rd32(timer_interrupts), 10u);
    EXPECT_EQ(rd32(tick_fraction), f);
    EXPECT_EQ(rd32(chain_fraction), c);
    call_guest(mxls_40628d);
    EXPECT_EQ(ticks(), 0u);
    EXPECT_EQ(rd32(timer_interrupts), 0u);
    EXPECT_EQ(rd32(chain_fraction), 0u);
}

TEST_F(GameTimer, ProgrammingKeepsTheFlagsAndTheInterruptFlag) {
    for (u8 interrupts : {0, 1}) {
        set_registers(0);  // divisor 0: 65536 counts
        R.IF = interrupts;
        R.CF = 1;
        R.ZF = 1;
        call_guest(mxls_4061e6);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(R.IF, interrupts);
        EXPECT_EQ(R.CF, 1);
        EXPECT_EQ(R.ZF, 1);
        EXPECT_EQ(g_pit_div, 65536u);
    }
    set_registers(1000);
    call_guest(mxls_4061e6);
    EXPECT_EQ(g_pit_div, 1000u);
}

}  // namespace
