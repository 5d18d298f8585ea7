// The player's keyboard handler and its key table, and the critical-error
// stub on real-mode int 24h.
#include "pc/dpmi/dpmi.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class KeyboardHandlers : public FilmTest {
protected:
    void SetUp() override {
        FilmTest::SetUp();
        kbd_init();
    }
    // A key event from the host, every byte through the installed handler.
    void key(u32 code, int pressed) {
        kbd_key_event(code, pressed);
        while (kbd_irq_pending()) {
            g_pic_isr[0] = 2;
            rt_call_guest_interrupt(rt_pm_vector(9));
            EXPECT_EQ(g_pic_isr[0], 0);  // every byte ends with its EOI
        }
    }
    u32 query(u32 index) {
        R.EAX = index;
        call_guest(play_407f42);
        return R.EAX;
    }
};

TEST_F(KeyboardHandlers, KeysAreHeldAndReleased) {
    for (u32 i = 0; i < 256; i++) wr8(play::key_state + i, 1);
    wr32(play::e0_pending, 0);
    set_all_registers();
    call_guest(play_407ee4);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(rt_pm_vector(9), 0x407E24u);
    EXPECT_EQ(get_bytes(play::key_state, 256), Bytes(256, 0));

    key(0x01, 1);
    EXPECT_EQ(query(1), 1u);
    key(0xE01C, 1);  // E0h 1Ch
    EXPECT_EQ(rd8(play::key_state + 0x9C), 1u);
    EXPECT_EQ(rd8(play::key_state + 0x1C), 0u);
    EXPECT_EQ(rd32(play::e0_pending), 0u);
    key(0x01, 0);
    EXPECT_EQ(query(1), 0u);
    key(0xE01C, 0);  // E0h 9Ch
    EXPECT_EQ(rd8(play::key_state + 0x9C), 0u);
    u16 word = 0;
    EXPECT_EQ(kbd_bios_peek(&word), 0);  // nothing reaches the BIOS buffer

    call_guest(play_407f2a);
    EXPECT_EQ(rt_pm_vector(9), 0u);  // the default handler again
}

TEST_F(KeyboardHandlers, QueryAndReleaseStopAt255) {
    wr8(play::key_state + 255, 1);
    wr8(play::key_state + 256, 1);  // the byte behind the table
    EXPECT_EQ(query(255), 1u);
    EXPECT_EQ(query(256), 0u);
    EXPECT_EQ(query(0xFFFFFFFF), 0u);
    for (u32 index : {256u, 255u}) {
        set_all_registers();
        R.EAX = index;
        call_guest(play_407f5c);
        EXPECT_EQ(R.EAX, index);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    }
    EXPECT_EQ(rd8(play::key_state + 255), 0u);
    EXPECT_EQ(rd8(play::key_state + 256), 1u);
}

// The stub MOV AL,3; IRET answers every critical error with "fail".
TEST_F(KeyboardHandlers, CriticalErrorStubTakesInt24AndGivesItBack) {
    const u32 old_vector = g_rm_vectors[0x24];
    set_all_registers();
    call_guest(play_407d98);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    const u32 stub = rd32(play::stub_address);
    ASSERT_NE(stub, 0u);
    EXPECT_EQ(stub % 16, 0u);
    EXPECT_EQ(get_bytes(stub, 3), (Bytes{0xB0, 0x03, 0xCF}));
    EXPECT_EQ(g_rm_vectors[0x24], (stub >> 4) << 16);
    EXPECT_EQ((u32)rd16(play::int24_segment) << 16 | rd16(play::int24_offset), old_vector);
    call_guest(play_407e08);
    EXPECT_EQ(g_rm_vectors[0x24], old_vector);
    // A second install reuses the block.
    call_guest(play_407d98);
    EXPECT_EQ(rd32(play::stub_address), stub);
}

}  // namespace
