// The hardware layer as the game's main routine uses it, on the emulated
// timer, interrupt controller, keyboard controller and DOS, with the poll
// scheduler delivering the interrupts by a virtual clock.
#include "game/04-hardware/hardware_fixture.h"
#include "pc/kbd/kbd.h"
#include "tests/tool_run.h"

namespace {

using namespace mxls;

// Each DOS call takes 20 ms of the virtual clock, and the scheduler gets
// its chance to deliver what fell due meanwhile, as on a slow drive.
void slow_dos(u8 v) {
    if (v == 0x21) {
        VirtualClock::now += 20000;
        rt_poll();
    }
    ServiceTap::hook(v);
}

class HardwareEndToEnd : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        g_irq0_pending = 0;
        g_polls_idle = 0;
        g_paused = 0;
        call_guest(mxls_40628d);
        call_guest(mxls_406485);
        rt_irq_init();
    }
    // One pass of a loop: the clock moves on by one timer period and the
    // scheduler polls.
    void pass() {
        VirtualClock::now += pit_irq0_period_us();
        rt_poll_budget = 1;
        poll_tick();
    }
};

TEST_F(HardwareEndToEnd, ThousandInterruptsAndTypedKeys) {
    const u8 keys[] = {0x23, 0x12, 0x26, 0x26, 0x18, 0x39, 0x11, 0x18, 0x13, 0x26, 0x20};  // "hello world"
    size_t typed = 0;
    int passes = 0;
    while (rd32(timer_interrupts) < 1000) {
        ASSERT_LT(passes, 5000);
        if (passes % 40 == 5 && typed < sizeof keys) kbd_key_event(keys[typed], 1);
        if (passes % 40 == 25 && typed < sizeof keys) kbd_key_event(keys[typed++], 0);
        pass();
        passes++;
    }
    EXPECT_EQ(ticks(), 694u);
    EXPECT_EQ(typed, sizeof keys);
    std::string ring;
    for (;;) {
        call_guest(mxls_4063b7);
        if (lo8(R.EAX) == 0) break;
        ring.push_back((char)R.EAX);
    }
    EXPECT_EQ(ring, "hello world");
    EXPECT_EQ(rd8(KeyStateTable + 0x20), 0);  // every key released

    call_guest(mxls_4064ee);
    call_guest(mxls_40630c);
    EXPECT_EQ(rt_pm_vector(8), 0u);
    EXPECT_EQ(rt_pm_vector(9), 0u);
    EXPECT_EQ(g_pit_div, 65536u);
}

TEST_F(HardwareEndToEnd, LoadsHoldTheClockWhileInterruptsArrive) {
    TempDir tmp;
    std::string pcx = tmp / "level.pcx";
    ASSERT_TRUE(run_tool({"/usr/bin/convert", "-size", "960x400", "xc:#80a0ff", "-fill", "#604020", "-draw",
                          "rectangle 0,300 959,399", "-fill", "#20c020", "-draw", "circle 480,200 480,260", "+dither",
                          "-colors", "8", "-type", "Palette", "-depth", "8", pcx}));
    std::string level = read_file(pcx);
    ASSERT_LE(level.size(), 65536u);
    add_file("LEVELS\\HILL.PCX", level);
    std::vector<u8> sheet(30000);
    for (size_t i = 0; i < sheet.size(); i++) sheet[i] = (u8)(i % 320 < 160 ? i / 320 : 200);
    file("SHEET.PAK", hw::pack(sheet));
    for (int i = 0; i < 10; i++) pass();

    g_rt_hooks.clib_int = slow_dos;
    u32 before = ticks(), interrupts = rd32(timer_interrupts);
    set_registers(name("SHEET.PAK"), 0x4F1DB0);
    call_guest(mxls_40666b);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(0x4F1DB0, sheet.size()), sheet);
    EXPECT_EQ(ticks(), before);

    set_registers(name("C:\\LEVELS\\HILL.PCX"), UndoStore);
    call_guest(mxls_40666b);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(ticks(), before);
    EXPECT_GT(rd32(timer_interrupts), interrupts + 10);  // the clock ran, the game's did not
    EXPECT_EQ(depth(), 0u);

    set_registers(UndoStore, LandscapeMap, ScenePalette, (u32)level.size());
    call_guest(mxls_406c1f);
    EXPECT_EQ(rd32(pcx_ymax), 399u);
    std::vector<u8> map = get_bytes(LandscapeMap, 384000);
    EXPECT_EQ(map[0], map[959]);            // sky across the top row
    EXPECT_NE(map[960 * 399], map[0]);      // ground at the bottom
    EXPECT_EQ(map[960 * 200 + 480], map[960 * 250 + 480]);  // inside the circle
}

}  // namespace
