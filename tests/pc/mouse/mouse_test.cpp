// The mouse driver: int 33h, the host's absolute and relative input, button
// records and the guest event handler.
#include <vector>

#include "pc/mouse/mouse.h"
#include "tests/guest_fixture.h"

namespace {
struct HandlerCall { u32 eax, ebx, ecx, edx, esi, edi; u8 iflag; };
std::vector<HandlerCall> g_calls;

// A guest mouse event handler: records its registers, clobbers some and
// returns far.
void guest_mouse_handler() {
    g_calls.push_back({R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.IF});
    R.EAX = R.EBX = 0xDEAD;
    RETF(0);
}

constexpr u32 kHandler = 0x401000;

class Mouse : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        set_table({{kHandler, guest_mouse_handler}});
        g_calls.clear();
        used_before_ = mouse_used();
        reset_driver();
    }
    // The driver outlives the test: a handler left installed would be
    // called, at an address no later test knows, on the next mouse event.
    void TearDown() override {
        reset_driver();
        mouse_used_swap(used_before_);
        GuestTest::TearDown();
    }
    // Resets the driver (no event handler) and clears the counts, the motion
    // and the button records.
    void reset_driver() {
        int33(0x00);
        mouse_buttons(0);
        mouse_move(32768, 32768);
        int33(0x0B);
        for (u16 b = 0; b < 3; b++) {
            int33(0x05, b);
            int33(0x06, b);
        }
    }
    int used_before_ = 0;
    void int33(u16 ax, u16 bx = 0, u16 cx = 0, u16 dx = 0) {
        R.EAX = ax;
        R.EBX = bx;
        R.ECX = cx;
        R.EDX = dx;
        rt_int(0x33);
    }
    std::pair<int, int> pos() {
        int33(0x03);
        return {(i16)lo16(R.ECX), (i16)lo16(R.EDX)};
    }
    std::pair<int, int> motion() {
        int33(0x0B);
        return {(i16)lo16(R.ECX), (i16)lo16(R.EDX)};
    }
    void install(u16 mask) {
        R.ES = SEL_CODE;
        R.ES_base = 0;
        int33(0x0C, 0, mask, 0);
        R.EDX = kHandler;
        R.ECX = mask;
        R.EAX = 0x0C;
        rt_int(0x33);
    }
};
}  // namespace

TEST_F(Mouse, ResetAndAbsolutePosition) {
    R.EAX = 0x12340000;
    R.EBX = 0x56780000;
    rt_int(0x33);
    EXPECT_EQ(R.EAX, 0x1234FFFFu);
    EXPECT_EQ(R.EBX, 0x56780002u);
    EXPECT_EQ(pos(), std::make_pair(320, 100));
    EXPECT_EQ(mouse_relative(), 0);

    // Ten driver units down: the vertical counter counts them twice.
    mouse_move(32768, 36045);
    EXPECT_EQ(pos(), std::make_pair(320, 110));
    EXPECT_EQ(motion(), std::make_pair(0, 20));
    mouse_move(-5, 70000);  // clamped to the picture
    EXPECT_EQ(pos(), std::make_pair(0, 199));

    // A range given backwards is stored in order.
    int33(0x07, 0, 100, 50);
    mouse_move(0, 0);
    EXPECT_EQ(pos().first, 50);
    mouse_move(65535, 0);
    EXPECT_EQ(pos().first, 100);
}

TEST_F(Mouse, SetPositionThenRelativeMotion) {
    int33(0x07, 0, 0, 1023);
    int33(0x08, 0, 0, 1023);
    int33(0x04, 0, 512, 512);
    EXPECT_EQ(mouse_relative(), 1);
    EXPECT_EQ(pos(), std::make_pair(512, 512));
    mouse_move(0, 0);  // ignored while the host sends relative motion
    EXPECT_EQ(pos(), std::make_pair(512, 512));
    mouse_motion(3, -2);
    EXPECT_EQ(pos(), std::make_pair(515, 510));
    EXPECT_EQ(motion(), std::make_pair(3, -2));  // not doubled
    EXPECT_EQ(motion(), std::make_pair(0, 0));

    // Relative motion stops at the range edge; a set position outside the
    // range is stored as given.
    mouse_motion(5000, -5000);
    EXPECT_EQ(pos(), std::make_pair(1023, 0));
    int33(0x04, 0, 2000, (u16)-5);
    EXPECT_EQ(pos(), std::make_pair(2000, -5));

    int33(0x00);
    EXPECT_EQ(mouse_relative(), 0);
}

TEST_F(Mouse, WideRangesScaleWithoutOverflow) {
    int33(0x07, 0, 0x8000, 0x7FFF);  // -32768 .. 32767
    mouse_move(65535, 0);
    EXPECT_EQ(pos().first, 32767);
    mouse_move(0, 0);
    EXPECT_EQ(pos().first, -32768);
    // Placing the pointer at the far end keeps the host fraction right too:
    // after a reset it stands at the right edge of 0-639.
    int33(0x04, 0, 0x7FFF, 0);
    int33(0x00);
    EXPECT_EQ(pos().first, 639);
}

TEST_F(Mouse, ButtonRecords) {
    mouse_move(0, 0);
    mouse_buttons(2);  // right press at (0, 0)
    mouse_move(65535, 65535);
    mouse_buttons(0);  // right release at (639, 199)
    mouse_buttons(2);
    int33(0x05, 4);       // 4 modulo 3: the right button
    EXPECT_EQ(lo16(R.EAX), 2);
    EXPECT_EQ(lo16(R.EBX), 2);
    EXPECT_EQ(lo16(R.ECX), 639);
    EXPECT_EQ(lo16(R.EDX), 199);
    int33(0x05, 1);
    EXPECT_EQ(lo16(R.EBX), 0);  // the count was cleared
    int33(0x06, 1);
    EXPECT_EQ(lo16(R.EBX), 1);
    EXPECT_EQ(lo16(R.ECX), 639);
    int33(0x03);
    EXPECT_EQ(lo16(R.EBX), 2);
}

TEST_F(Mouse, EventHandlerGetsOneMatchingEventPerPoll) {
    install(0x02);  // left pressed only
    mouse_move(1000, 1000);
    mouse_move(2000, 2000);
    mouse_buttons(1);
    mouse_buttons(0);
    R.EAX = 0x11111111;
    u32 esp = R.ESP;
    EXPECT_EQ(mouse_poll_handler(), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].eax, 0x02u);
    EXPECT_EQ(g_calls[0].ebx, 1u);
    EXPECT_EQ(g_calls[0].iflag, 0);
    EXPECT_EQ(R.EAX, 0x11111111u);  // the interrupted registers come back
    EXPECT_EQ(R.ESP, esp);
    EXPECT_EQ(rt_in_irq, 0);
    EXPECT_EQ(mouse_poll_handler(), 0);  // the release does not match
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Mouse, MotionEventsMergeAndCarryMickeys) {
    install(0x7F);
    mouse_move(32768 + 1024, 32768);  // x 330: the mickey totals run on from here
    EXPECT_EQ(mouse_poll_handler(), 1);
    mouse_move(32768 + 1500, 32768);
    mouse_move(32768 + 2048, 32768);
    mouse_move(32768 + 2048, 32768 + 1638);  // x 340, y 104
    EXPECT_EQ(mouse_poll_handler(), 1);
    EXPECT_EQ(mouse_poll_handler(), 0);  // one merged motion event
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].eax, 0x01u);
    EXPECT_EQ(g_calls[1].ecx, 340u);
    EXPECT_EQ(g_calls[1].edx, 104u);
    EXPECT_EQ((u16)(g_calls[1].esi - g_calls[0].esi), 10);
    EXPECT_EQ((u16)(g_calls[1].edi - g_calls[0].edi), 8);  // vertical mickeys count twice

    // A full queue drops its oldest events; buttons are never merged.
    for (int i = 0; i < 20; i++) {
        mouse_buttons(4);
        mouse_buttons(0);
    }
    int n = 0;
    while (mouse_poll_handler()) n++;
    EXPECT_EQ(n, 32);
    EXPECT_EQ(g_calls[2].eax, 0x20u);
}

TEST_F(Mouse, SwapHandlerAndQueries) {
    LogCapture log(2);
    install(0x02);
    R.ES = SEL_FLAT;
    R.EAX = 0x14;
    R.ECX = 0x04;
    R.EDX = 0x402000;
    rt_int(0x33);
    EXPECT_EQ(lo16(R.ECX), 0x02);
    EXPECT_EQ(R.EDX, kHandler);
    EXPECT_EQ(R.ES, SEL_CODE);
    EXPECT_TRUE(log.contains("int 33h: event handler 0190:00402000 mask 0004"));

    int33(0x24);
    EXPECT_EQ(lo16(R.EBX), 0x0626);
    EXPECT_EQ(lo16(R.ECX), 0x0400);

    R.EAX = 0x001C;
    R.EBX = 0xAAAA;
    R.CF = 1;
    rt_int(0x33);
    EXPECT_EQ(R.EAX, 0x001Cu);
    EXPECT_EQ(R.EBX, 0xAAAAu);
    EXPECT_TRUE(log.contains("int 33h AX=001c"));
}

TEST_F(Mouse, UseFlagIsSwappedAroundChildPrograms) {
    mouse_used_swap(0);
    int33(0x24);
    EXPECT_EQ(mouse_used(), 0);
    int33(0x03);
    EXPECT_EQ(mouse_used(), 1);
    EXPECT_EQ(mouse_used_swap(0), 1);
    EXPECT_EQ(mouse_used(), 0);
    EXPECT_EQ(mouse_used_swap(1), 0);
    EXPECT_EQ(mouse_used(), 1);
}
