// The player timer: install and uninstall, the chain share of the
// interrupts, the callback countdown, the period setting, the rate
// conversions and the start and stop count.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

constexpr u32 kPrevious = 0x700000;  // the vector-8 handler in place before the player's
constexpr u32 kTick = 0x700100;      // a tick callback

class PlayerTimer : public FilmTest {
protected:
    // The handlers in the table are lambdas without captures, so they can reach these counts only
    // because they are static. Static members outlive a test, hence the reset in SetUp.
    static inline u32 chains = 0, ticks = 0;
    void SetUp() override {
        FilmTest::SetUp();
        chains = ticks = 0;
        // Entered as an interrupt handler, so it leaves with IRET, while the tick callback below
        // is called and leaves with RET. It sends no end-of-interrupt, which is what lets
        // interrupt() tell the two paths apart.
        use_player_table({{kPrevious, [] { chains++; IRET(); }},
                          {kTick, [] {
                               ticks++;
                               R.EBX = R.ECX = R.EDI = R.EBP = 0x99999999;  // callbacks may change these
                               RET();
                           }}});
        // Has to be in place before install(), which saves the current vector 8 as the one to
        // chain to and to put back.
        rt_set_pm_vector(8, kPrevious);
    }
    // One IRQ 0 through vector 8; 'c' when it was passed on, 'e' when the
    // player's handler ended it.
    char interrupt() {
        u32 before = chains;
        // Marks IRQ 0 as in service, as the interrupt controller would. The player's own ending
        // clears the mark; '?' means the interrupt was neither passed on nor ended.
        g_pic_isr[0] = 1;
        rt_call_guest_interrupt(rt_pm_vector(8));
        if (chains != before) return 'c';
        return g_pic_isr[0] == 0 ? 'e' : '?';
    }
    void install() { call_guest(play_406b70); }
};

// The divisor is the timer clock over the rate: 1193180 / 25 = 47727.2, cut to 47727. Uninstalling
// must give back both the full 65536 divisor and the saved vector.
TEST_F(PlayerTimer, InstallTakesVector8AtTwentyFivePerSecond) {
    set_all_registers();
    install();
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(rt_pm_vector(8), 0x406CC0u);
    EXPECT_EQ(rd32(play::old_timer_offset), kPrevious);
    EXPECT_EQ(rd16(play::old_timer_selector), SEL_CODE);
    EXPECT_EQ(g_pit_div, 47727u);
    EXPECT_EQ(rd32(play::timer_divisor), 47727u);
    EXPECT_EQ(rd32(play::timer_bios_divisor), 0x10000u);
    EXPECT_EQ(R.IF, 1);
    call_guest(play_406bd0);
    EXPECT_EQ(g_pit_div, 65536u);
    EXPECT_EQ(rt_pm_vector(8), kPrevious);
    EXPECT_EQ(R.IF, 1);
}

// From 0 at 47,727 clocks per interrupt: chain, chain, chain, EOI, ...
TEST_F(PlayerTimer, InterruptsPassOnTheBiosShare) {
    install();
    std::string kinds;
    std::vector<u32> accumulator;
    for (int i = 0; i < 11; i++) {
        kinds.push_back(interrupt());
        accumulator.push_back(rd32(play::chain_accumulator));
    }
    // The accumulator moves by 65536 - 47727 = 17809 per interrupt, modulo 65536. The fourth step
    // reaches 71236, wraps to 5700, and that wrapping interrupt is the one the player ends itself.
    EXPECT_EQ(kinds, "ccceccceccc");
    EXPECT_EQ(accumulator, (std::vector<u32>{17809, 35618, 53427, 5700, 23509, 41318, 59127, 11400, 29209, 47018,
                                             64827}));
    for (int i = 11; i < 65536; i++) interrupt();
    // Over 65536 interrupts of 47727 clocks, exactly 47727 full BIOS periods of 65536 clocks go
    // by, so the old handler loses no ticks over a whole cycle.
    EXPECT_EQ(chains, 47727u);
    EXPECT_EQ(ticks, 0u);  // no callback set

    // At the BIOS's own divisor the step is 0 modulo 65536: the accumulator stands still and the
    // interrupts all chain.
    R.EAX = 0x10000;
    call_guest(play_406c60);
    u32 acc = rd32(play::chain_accumulator);
    for (int i = 0; i < 5; i++) EXPECT_EQ(interrupt(), 'c');
    EXPECT_EQ(rd32(play::chain_accumulator), acc);
}

// The interrupted code finds its registers, segment registers and flags.
TEST_F(PlayerTimer, HandlerKeepsTheInterruptedState) {
    install();
    wr32(play::tick_callback, kTick);
    set_all_registers();
    R.ES = SEL_PSP;
    R.FS = 0;
    R.GS = 0;
    // Direction and carry are set so that flags left over from the handler's own work would show
    // up. The callback overwrites EBX, ECX, EDI and EBP, so those checks depend on the handler
    // saving them around the call.
    R.DF = 1;
    R.CF = 1;
    RegisterFile before = R;
    for (int i = 0; i < 5; i++) {
        interrupt();
        EXPECT_EQ(R.EAX, before.EAX);
        EXPECT_EQ(R.EBX, before.EBX);
        EXPECT_EQ(R.ECX, before.ECX);
        EXPECT_EQ(R.EDI, before.EDI);
        EXPECT_EQ(R.EBP, before.EBP);
        EXPECT_EQ(R.ESP, before.ESP);
        EXPECT_EQ(R.ES, before.ES);
        EXPECT_EQ(R.DF, 1);
        EXPECT_EQ(R.CF, 1);
        EXPECT_EQ(R.IF, 1);
    }
    EXPECT_EQ(ticks, 5u);
}

TEST_F(PlayerTimer, CallbackRunsEveryReloadPlusOneInterrupts) {
    install();
    wr32(play::callback_countdown, 7);
    for (int i = 0; i < 3; i++) interrupt();
    EXPECT_EQ(rd32(play::callback_countdown), 7u);  // no callback: not counted
    wr32(play::tick_callback, kTick);
    wr32(play::callback_countdown, 0);
    // 0x10001 is too long for one interrupt and becomes divisor 0x8000 with reload 1: one call per
    // two interrupts, so 4 calls in 8.
    R.EAX = 0x10001;
    call_guest(play_406c60);
    EXPECT_EQ(rd32(play::callback_reload), 1u);
    for (int i = 0; i < 8; i++) interrupt();
    EXPECT_EQ(ticks, 4u);
    R.EAX = 0x8000;
    call_guest(play_406c60);
    ticks = 0;
    for (int i = 0; i < 8; i++) interrupt();
    // With reload 0 the callback is due at each interrupt, but a countdown of 1 may remain from
    // the earlier reload and cost one of the eight.
    EXPECT_GE(ticks, 7u);  // the countdown left from before runs down first
}

// A period above 65536 is halved until it fits, and the reload becomes the number of interrupts
// per period less one. 0x30000 is halved twice to 0xC000, giving 4 interrupts and reload 3;
// 0x10001 loses its odd clock; 0x10000 fits as it is.
TEST_F(PlayerTimer, PeriodIsHalvedBelow65536) {
    install();
    struct Case {
        u32 period, divisor, reload, pit;
    } cases[] = {
        {0x10000, 0x10000, 0, 65536}, {0x10001, 0x8000, 1, 0x8000}, {0x30000, 0xC000, 3, 0xC000},
        {119318, 59659, 1, 59659},    {47727, 47727, 0, 47727},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        set_all_registers();
        R.EAX = c.period;
        // Setting the period must leave interrupts off for a caller that had them off.
        R.IF = 0;
        call_guest(play_406c60);
        EXPECT_EQ(R.EAX, c.divisor);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.IF, 0);
        EXPECT_EQ(rd32(play::timer_divisor), c.divisor);
        EXPECT_EQ(rd32(play::callback_reload), c.reload);
        EXPECT_EQ(g_pit_div, c.pit);
    }
}

TEST_F(PlayerTimer, RatesBecomeDivisors) {
    R.EAX = 25;
    call_guest(play_408a74);
    EXPECT_EQ(R.EAX, 47727u);
    const u32 top = R.TOP;
    // The double is passed in 8 bytes of guest stack that the callee removes, so ESP must come
    // back 8 higher and the FPU stack level unchanged.
    R.ESP -= 8;
    wrf64(R.ESP, 15.0);
    const u32 esp = R.ESP;
    call_guest(play_408a84);
    EXPECT_EQ(R.EAX, 79545u);  // 1193180 / 15 truncated
    EXPECT_EQ(R.ESP, esp + 8);
    EXPECT_EQ(R.TOP, top);
    wrf64(R.ESP - 8, 7.0);
    R.ESP -= 8;
    call_guest(play_408a84);
    EXPECT_EQ(R.EAX, 170454u);
}

TEST_F(PlayerTimer, StartsAndStopsAreCounted) {
    call_guest(play_406c00);
    EXPECT_EQ(rt_pm_vector(8), 0x406CC0u);
    call_guest(play_406c00);
    EXPECT_EQ(rd32(play::timer_start_count), 2u);
    call_guest(play_406c20);
    // One of two starts is still open, so the first stop leaves vector and divisor alone; the
    // second one uninstalls.
    EXPECT_EQ(rt_pm_vector(8), 0x406CC0u);
    EXPECT_EQ(g_pit_div, 47727u);
    call_guest(play_406c20);
    EXPECT_EQ(rt_pm_vector(8), kPrevious);
    EXPECT_EQ(g_pit_div, 65536u);
    // A stop without a matching start ends the program with code 0xFF and a message, and must not
    // touch the restored vector.
    EXPECT_EQ(run_until_exit(play_406c20), 0xFF);
    EXPECT_NE(tap_.console.find(kStopMessage), std::string::npos);
    EXPECT_EQ(rt_pm_vector(8), kPrevious);
}

TEST_F(PlayerTimer, TickCallbackIsSet) {
    R.EAX = kTick;
    call_guest(play_406b60);
    EXPECT_EQ(rd32(play::tick_callback), kTick);
}

}  // namespace
