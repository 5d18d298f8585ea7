// Keyboard controller and keyboard BIOS: host key queue, one byte per
// keyboard interrupt, the built-in int 9 handler, the BIOS buffer, int 16h.
#include <vector>

#include "pc/bios/bios.h"
#include "pc/kbd/kbd.h"
#include "tests/guest_fixture.h"

namespace {
std::vector<u8> g_seen;  // bytes the guest keyboard handler read from port 60h

// A guest keyboard handler: reads port 60h, acknowledges, returns.
void guest_kbd_handler() {
    g_seen.push_back(rt_in8(0x60));
    rt_out8(0x20, 0x20);
    IRET();
}

constexpr u32 kHandler = 0x401000;

class Keyboard : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        rt_irq_init();
        kbd_init();
        g_seen.clear();
        set_table({{kHandler, guest_kbd_handler}});
    }
    void press(u32 key) { kbd_key_event(key, 1); }
    void release(u32 key) { kbd_key_event(key, 0); }
    u16 int16(u8 ah) {
        set_hi8(R.EAX, ah);
        rt_int(0x16);
        return lo16(R.EAX);
    }
};
}  // namespace

TEST_F(Keyboard, ShiftAThroughPort60OneBytePerInterrupt) {
    rt_set_pm_vector(9, kHandler);
    press(0x2A);
    press(0x1E);
    release(0x1E);
    release(0x2A);
    R.IF = 0;
    rt_poll();
    EXPECT_TRUE(g_seen.empty());  // nothing is delivered with interrupts off
    EXPECT_EQ(rt_in8(0x20) & 2, 2);  // the request shows and the bytes stay queued
    R.IF = 1;
    for (size_t i = 1; i <= 4; i++) {
        rt_poll();
        EXPECT_EQ(g_seen.size(), i);
    }
    EXPECT_EQ(g_seen, (std::vector<u8>{0x2A, 0x1E, 0x9E, 0xAA}));
    EXPECT_EQ(rt_in8(0x20) & 2, 0);
    EXPECT_EQ(rt_in8(0x60), 0xAA);
    EXPECT_EQ(rt_in8(0x60), 0xAA);
    EXPECT_EQ(rt_in8(0x64), 0x1C);
    // The guest handler owns the bytes: the BIOS buffer stays empty.
    u16 w;
    EXPECT_EQ(kbd_bios_peek(&w), 0);
}

TEST_F(Keyboard, ExtendedKeyArrivesAsTwoInterrupts) {
    rt_set_pm_vector(9, kHandler);
    press(0xE048);
    rt_poll();
    rt_poll();
    EXPECT_EQ(g_seen, (std::vector<u8>{0xE0, 0x48}));
}

TEST_F(Keyboard, BuiltInHandlerMakesBiosWords) {
    struct Case { std::vector<std::pair<u32, int>> keys; u16 word, next = 0; };
    const Case cases[] = {
        {{{0x2A, 1}, {0x1E, 1}, {0x1E, 0}, {0x2A, 0}}, 0x1E41},  // Shift+A
        {{{0x36, 1}, {0x02, 1}, {0x36, 0}}, 0x0221},             // right Shift+1
        {{{0x1D, 1}, {0x2E, 1}, {0x1D, 0}}, 0x2E03},             // Ctrl+C
        {{{0x1D, 1}, {0x02, 1}, {0x1D, 0}}, 0x0231},             // Ctrl+1: not a letter
        {{{0x38, 1}, {0x2D, 1}, {0x38, 0}}, 0x2D78},             // Alt+X
        {{{0x3B, 1}}, 0x3B00},                                   // F1
        {{{0xE01C, 1}}, 0x1C0D},                                 // keypad Enter
        {{{0xE035, 1}}, 0x352F},                                 // keypad /
        {{{0xE048, 1}}, 0x4800},                                 // grey up arrow
        {{{0xE01D, 1}, {0x1F, 1}, {0xE01D, 0}}, 0x1F13},         // right Ctrl+S
        {{{0x3A, 1}, {0x3A, 0}, {0x1E, 1}}, 0x3A00, 0x1E61},     // Caps Lock changes no state
        {{{0x39, 1}}, 0x3920},                                   // space
    };
    for (const Case& c : cases) {
        kbd_init();
        for (auto [key, down] : c.keys) kbd_key_event(key, down);
        EXPECT_EQ(int16(0x00), c.word);
        if (c.next) {
            EXPECT_EQ(int16(0x10), c.next);
        }
        EXPECT_EQ(kbd_bios_shift(), 0);
    }
}

TEST_F(Keyboard, Int16PeekAndShiftState) {
    R.EAX = 0xAAAA0155;
    R.ZF = 0;
    rt_int(0x16);
    EXPECT_EQ(R.ZF, 1);
    EXPECT_EQ(R.EAX, 0xAAAA0155u);

    press(0x2A);
    press(0x1D);
    rt_poll();  // the keyboard interrupts of the two bytes
    rt_poll();
    R.EAX = 0x0200;
    rt_int(0x16);
    EXPECT_EQ(lo16(R.EAX), 0x0206);  // AH keeps the function number
    EXPECT_EQ(rd8(BDA_SHIFT), 0x06);

    press(0x2E);  // Ctrl+Shift+C: Ctrl turns only lower-case letters into control codes
    EXPECT_EQ(int16(0x11), 0x2E43);
    EXPECT_EQ(R.ZF, 0);
    EXPECT_EQ(int16(0x01), 0x2E43);  // peeking removes nothing
    EXPECT_EQ(int16(0x00), 0x2E43);
    R.ZF = 0;
    int16(0x01);
    EXPECT_EQ(R.ZF, 1);

    R.EAX = 0x00001334;  // an unknown function does nothing
    rt_int(0x16);
    EXPECT_EQ(R.EAX, 0x00001334u);
}

TEST_F(Keyboard, Int16WaitsWithInterruptsOff) {
    // The key arrives while the service sleeps; without a guest handler the
    // service drains the host queue itself, so IF = 0 does not stop it.
    g_host_hooks.sleep = [](u32 us) {
        VirtualClock::now += us;
        VirtualClock::sleeps.push_back(us);
        if (VirtualClock::sleeps.size() == 3) kbd_key_event(0x1C, 1);
    };
    R.IF = 0;
    EXPECT_EQ(int16(0x00), 0x1C0D);
    EXPECT_EQ(VirtualClock::sleeps.size(), 3u);
    EXPECT_EQ(VirtualClock::sleeps[0], 2000u);
}

TEST_F(Keyboard, FullQueueAndFullBufferDropNewBytes) {
    for (int i = 0; i < 300; i++) press(0x1E);
    int waiting = 0;
    while (kbd_irq_pending()) waiting++;
    EXPECT_EQ(waiting, 255);

    // With one place left an extended key queues its prefix alone.
    for (int i = 0; i < 254; i++) press(0x10);
    press(0xE048);
    std::vector<u8> bytes;
    while (kbd_irq_pending()) bytes.push_back(rt_in8(0x60));
    ASSERT_EQ(bytes.size(), 255u);
    EXPECT_EQ(bytes.back(), 0xE0);

    // The BIOS buffer keeps 31 words; later ones are dropped.
    kbd_init();
    for (int i = 0; i < 40; i++) {
        press(i < 31 ? 0x10 : 0x11);
        u16 w;
        kbd_bios_peek(&w);
    }
    for (int i = 0; i < 31; i++) EXPECT_EQ(int16(0x00), 0x1071);
    u16 w;
    EXPECT_EQ(kbd_bios_peek(&w), 0);
}
