// The timer service: install and removal around the start count, the chain
// rhythm of the previous handler, callbacks due several times in one
// interrupt, the slot table's limits and removal order, and the guard
// against callbacks that return no period.
#include "pc/dos/dos.h"
#include "runtime/clib/clib.h"
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

constexpr u32 OLD_HANDLER = 0x400500;
constexpr u32 CALLBACK_A = 0x400600;
constexpr u32 CALLBACK_B = 0x400610;
constexpr u32 CALLBACK_C = 0x400620;

class TimerServiceTest : public SoundLibraryTest {
protected:
    static inline int chained = 0;
    static inline std::vector<u32> ran;
    static inline u32 period = 1000;

    void SetUp() override {
        SoundLibraryTest::SetUp();
        chained = 0;
        ran.clear();
        period = 1000;
        use_player_table({
            {OLD_HANDLER, [] {
                 chained++;
                 IRET();
             }},
            {CALLBACK_A, [] {
                 ran.push_back(CALLBACK_A);
                 R.EAX = period;
                 RET();
             }},
            {CALLBACK_B, [] {
                 ran.push_back(CALLBACK_B);
                 R.EAX = period;
                 RET();
             }},
            {CALLBACK_C, [] {
                 ran.push_back(CALLBACK_C);
                 R.EAX = period;
                 RET();
             }},
        });
        rt_set_pm_vector(8, OLD_HANDLER);
    }

    void start() { call_keeping_all_but_eax(play_40b0a0); }
    void stop() { call_keeping_all_but_eax(play_40b0d0); }
    u32 add(u32 callback) {
        R.EAX = callback;
        call_guest(play_40af50);
        return R.EAX;
    }
    u32 remove(u32 callback) {
        R.EAX = callback;
        call_guest(play_40af90);
        return R.EAX;
    }
    // One timer interrupt through the service's vector entry.
    void interrupt() {
        ports().clear();
        R.IF = 1;
        push32(rt_get_eflags());  // the interrupt frame: flags, CS, return
        push32(R.CS);
        call_guest(play_40ad44);
        EXPECT_EQ(R.ESP, kStackTop);
        EXPECT_EQ(R.IF, 1);  // the IRETD puts the interrupted flags back
    }
    bool sent_eoi() const {
        for (const PortEvent& e : SoundState::ports)
            if (e.out && e.port == 0x20) return e.value == 0x60;
        return false;
    }
    i32 countdown(u32 i) const { return (i32)rd32(slots + 8 * i); }
    u32 callback(u32 i) const { return rd32(slots + 8 * i + 4); }
};

TEST_F(TimerServiceTest, FirstStartInstallsAtTwoHundredHertz) {
    // The handler the vector holds when the PIT's mode is written.
    static u32 vector_at_pit;
    vector_at_pit = 0;
    g_rt_hooks.port_out = [](u16 port, u8 value) {
        tap_out(port, value);
        if (port == 0x43 && vector_at_pit == 0) vector_at_pit = rt_pm_vector(8);
    };
    start();
    EXPECT_EQ(rt_pm_vector(8), 0x40AD44u);
    EXPECT_EQ(rd32(old_int8_vector), OLD_HANDLER);
    EXPECT_EQ(rd32(divisor), 5965u);
    EXPECT_EQ(rd32(tick_divisor), 5965u);
    EXPECT_EQ(rd32(callback_count), 1u);
    EXPECT_EQ(callback(0), 0x40AD62u);
    // The vector is hooked before the PIT is reprogrammed.
    EXPECT_EQ(vector_at_pit, 0x40AD44u);
    EXPECT_EQ(ports(), (std::vector<PortEvent>{out_ev(0x43, 0x34), out_ev(0x40, 0x4D), out_ev(0x40, 0x17)}));

    // A second start only counts; the matching stops remove the service on
    // the last one, writing 0 (65536) to the PIT.
    start();
    stop();
    EXPECT_EQ(rt_pm_vector(8), 0x40AD44u);
    ports().clear();
    stop();
    EXPECT_EQ(rt_pm_vector(8), OLD_HANDLER);
    EXPECT_EQ(ports(), (std::vector<PortEvent>{out_ev(0x43, 0x34), out_ev(0x40, 0), out_ev(0x40, 0)}));
}

TEST_F(TimerServiceTest, ChainRunsAtItsOwnRhythmAndOtherwiseTheServiceSendsTheEoi) {
    start();
    std::vector<int> chain_at;
    for (int n = 1; n <= 22; n++) {
        const int before = chained;
        interrupt();
        if (chained != before) {
            chain_at.push_back(n);
            EXPECT_FALSE(sent_eoi()) << n;
        } else {
            EXPECT_TRUE(sent_eoi()) << n;
        }
        if (n == 1) {
            EXPECT_EQ(countdown(0), 59571);
        }
        if (n == 11) {
            EXPECT_EQ(countdown(0), 65457);  // -79 + 65536
        }
    }
    EXPECT_EQ(chain_at, (std::vector<int>{1, 11, 22}));
}

TEST_F(TimerServiceTest, CallbacksRunUntilTheirCountdownIsCovered) {
    start();
    interrupt();
    EXPECT_EQ(add(CALLBACK_A), 1u);
    interrupt();
    EXPECT_EQ(ran, std::vector<u32>(6, CALLBACK_A));
    EXPECT_EQ(countdown(1), 35);

    // A callback that returns no period counts one base period and the
    // interrupt ends.
    period = 0;
    ran.clear();
    wr32(slots + 8, 0);
    interrupt();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(countdown(1), 0);
}

TEST_F(TimerServiceTest, SlotTableLimitsAndRemovalOrder) {
    start();
    for (int i = 0; i < 15; i++) EXPECT_EQ(add(0x400700 + 16 * (u32)i), 1u) << i;
    EXPECT_EQ(add(CALLBACK_A), 0u);
    EXPECT_EQ(rd32(callback_count), 16u);

    // {chain, A, B, C} without A: {chain, C, B}, C keeping its countdown.
    wr32(callback_count, 1);
    add(CALLBACK_A);
    add(CALLBACK_B);
    add(CALLBACK_C);
    wr32(slots + 24, 777);
    R.IF = 1;
    EXPECT_EQ(remove(CALLBACK_A), 1u);
    EXPECT_EQ(R.IF, 1);
    EXPECT_EQ(rd32(callback_count), 3u);
    EXPECT_EQ(callback(1), CALLBACK_C);
    EXPECT_EQ(countdown(1), 777);
    EXPECT_EQ(callback(2), CALLBACK_B);
    EXPECT_EQ(remove(CALLBACK_A), 0u);

    // Only the chain left: each interrupt handles slot 0 alone; none left:
    // every interrupt ends with the service's EOI.
    wr32(callback_count, 1);
    interrupt();
    EXPECT_TRUE(ran.empty());
    wr32(callback_count, 0);
    interrupt();
    EXPECT_TRUE(sent_eoi());
}

TEST_F(TimerServiceTest, ExternalTicksLeaveVectorAndPitAlone) {
    R.EAX = (u32)-5;
    call_guest(play_40aee0);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(external_ticks), 0u);
    R.EAX = 2;
    call_guest(play_40aee0);
    start();
    EXPECT_EQ(rt_pm_vector(8), OLD_HANDLER);
    EXPECT_TRUE(ports().empty());
    R.EAX = 100;
    call_guest(play_40b110);  // set rate does nothing either
    EXPECT_TRUE(ports().empty());
    stop();
    EXPECT_EQ(rd32(start_count), 0u);
}

TEST_F(TimerServiceTest, OneStopTooManyEndsTheProgram) {
    dos_init();
    dos_set_psp(0x2000, "", "D:\\FMV\\PLAY.EXE");
    clib_open_process(clib_player);
    put_string(timer_stop_message, "timer stopped too often\n");
    start();
    stop();
    EXPECT_EQ(run_until_exit(play_40b0d0), 255);  // exit(-1)
    EXPECT_EQ((i32)rd32(start_count), -1);
    clib_close_process();
    dos_close_all();
}

}  // namespace
}  // namespace sound_test
