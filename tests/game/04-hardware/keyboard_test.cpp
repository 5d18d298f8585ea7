// The game keyboard: the handler on the emulated keyboard controller, the
// two rings, install and remove.
#include "game/04-hardware/hardware_fixture.h"
#include "pc/kbd/kbd.h"

namespace {

using namespace mxls;

class GameKeyboard : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        call_guest(mxls_406485);
    }
    // A key event through the keyboard controller: each byte it produces is
    // one interrupt on vector 9.
    void key(u32 code, int pressed) {
        kbd_key_event(code, pressed);
        while (kbd_irq_pending()) interrupt(9);
    }
    void tap(u32 code) {
        key(code, 1);
        key(code, 0);
    }
    // Everything queued in a ring, by its get function.
    std::string drain(GuestFn get) {
        std::string s;
        for (;;) {
            call_guest(get);
            if (lo8(R.EAX) == 0) return s;
            s.push_back((char)R.EAX);
        }
    }
    u8 down(u32 code) const { return rd8(KeyStateTable + code); }
};

TEST_F(GameKeyboard, MakeCodesMarkTheKeyAndQueueItsCharacter) {
    key(0x1E, 1);  // A
    EXPECT_EQ(down(0x1E), 1);
    key(0x1E, 1);  // auto-repeat queues again
    key(0x1E, 0);
    EXPECT_EQ(down(0x1E), 0);
    key(0x2A, 1);  // Shift changes no character
    tap(0x30);     // B
    EXPECT_EQ(down(0x2A), 1);
    tap(0x1D);  // Ctrl: no character, only the table
    EXPECT_EQ(drain(mxls_4063b7), "aab");
    EXPECT_EQ(drain(mxls_40634e), "");  // the typed-character ring is link play's to fill
}

TEST_F(GameKeyboard, HandlerKeepsTheInterruptedStateAndEndsTheInterrupt) {
    kbd_key_event(0x1E, 1);
    ASSERT_TRUE(kbd_irq_pending());
    set_registers(0x12345678);
    R.CF = 1;
    R.DF = 1;
    g_pic_isr[0] = 2;
    interrupt(9);
    EXPECT_TRUE(kept({"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"}));
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(R.DF, 1);
    EXPECT_EQ(R.IF, 1);
    EXPECT_EQ(R.DS, SEL_DATA);
    EXPECT_EQ(g_pic_isr[0], 0);
}

// A prefix byte E0h counts as the break code of 60h; the grey keys that
// follow it act as their keypad twins.
TEST_F(GameKeyboard, PrefixedKeysActAsTheirTwins) {
    wr8(KeyStateTable + 0x60, 1);
    key(0xE048, 1);  // grey up arrow: E0 48
    EXPECT_EQ(down(0x60), 0);
    EXPECT_EQ(down(0x48), 1);
    key(0xE048, 0);  // E0 C8
    EXPECT_EQ(down(0x48), 0);
}

// Scancodes past the character table queue nothing, whatever lies after it.
TEST_F(GameKeyboard, CodesPastTheCharacterTableQueueNothing) {
    for (u32 i = 0; i < 0x26; i++) wr8(scancode_to_ascii + 0x5A + i, 0x41);
    for (u32 code : {0x5A, 0x73, 0x7D, 0x7F}) {
        tap(code);
        key(code, 1);
        EXPECT_EQ(down(code), 1) << code;
        key(code, 0);
    }
    EXPECT_EQ(drain(mxls_4063b7), "");
}

TEST_F(GameKeyboard, PlaybackDropsEveryByteButEndsEachInterrupt) {
    key(0x1E, 1);
    wr32(replay_state, 3);
    g_pic_isr[0] = 2;
    key(0x1E, 0);  // the release is lost: A stays down
    key(0x30, 1);
    EXPECT_EQ(g_pic_isr[0], 0);
    EXPECT_FALSE(kbd_irq_pending());
    EXPECT_EQ(down(0x1E), 1);
    EXPECT_EQ(down(0x30), 0);
    EXPECT_EQ(drain(mxls_4063b7), "a");
    wr32(replay_state, 2);
    tap(0x30);
    EXPECT_EQ(drain(mxls_4063b7), "b");
}

struct Ring {
    const char* name;
    GuestFn get, put;
    u32 buffer, read, write;
};
const Ring kRings[] = {
    {"typed-character ring", mxls_40634e, mxls_406379, char_ring, char_ring_read, char_ring_write},
    {"local key ring", mxls_4063b7, mxls_4063e2, key_ring, key_ring_read, key_ring_write},
};

TEST_F(GameKeyboard, RingsKeepFifteenBytesInOrder) {
    for (const Ring& r : kRings) {
        SCOPED_TRACE(r.name);
        wr32(r.read, 9);  // anywhere in the ring
        wr32(r.write, 9);
        for (char c = 'a'; c <= 'p'; c++) {
            set_registers((u32)c | 0xABCDEF00);
            call_guest(r.put);
            EXPECT_TRUE(kept({"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"}));
        }
        set_registers(0);  // 0 is never queued
        call_guest(r.put);
        set_registers(0xFFFFFFFF);
        call_guest(r.get);
        EXPECT_EQ(R.EAX, (u32)'a');  // zero above the byte
        EXPECT_TRUE(kept({"ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"}));
        EXPECT_EQ(drain(r.get), "bcdefghijklmno");
        // Empty: AL = 0, the rest of EAX and both indexes as they were.
        u32 index = rd32(r.read);
        set_registers(0x12345678);
        call_guest(r.get);
        EXPECT_EQ(R.EAX, 0x12345600u);
        EXPECT_EQ(rd32(r.read), index);
        EXPECT_EQ(rd32(r.write), index);
    }
}

TEST_F(GameKeyboard, EmptyingDropsTypedAheadCharacters) {
    for (const Ring& r : kRings) {
        for (char c : std::string("xyz")) {
            R.EAX = (u32)c;
            call_guest(r.put);
        }
    }
    R.EAX = 0;
    call_guest(mxls_40634e);  // read position 1
    set_registers(0x77777777);
    call_guest(mxls_40632f);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_TRUE(kept({"ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"}));
    EXPECT_EQ(rd32(char_ring_read), 1u);
    EXPECT_EQ(rd32(char_ring_write), 1u);
    EXPECT_EQ(rd32(key_ring_read), 0u);
    EXPECT_EQ(rd32(key_ring_write), 0u);
}

TEST_F(GameKeyboard, InstallStartsWithAllKeysUpAndRemoveGivesVector9Back) {
    EXPECT_EQ(rt_pm_vector(9), 0x406420u);
    EXPECT_EQ(rd32(old_keyboard_vector), 0xFFFFFE09u);
    EXPECT_EQ(rd16(old_keyboard_vector + 4), SEL_CODE);
    key(0x1E, 1);
    set_registers(0);
    call_guest(mxls_4064ee);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(rt_pm_vector(9), 0u);
    EXPECT_EQ(down(0x1E), 1);  // left as it was
    EXPECT_EQ(rd32(key_ring_write), 1u);
    guest_fill(KeyStateTable, 1, 256);
    wr32(char_ring_read, 4);
    wr32(char_ring_write, 6);
    set_registers(0);
    call_guest(mxls_406485);
    EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(get_bytes(KeyStateTable, 256), std::vector<u8>(256, 0));
    for (u32 index : {char_ring_read, char_ring_write, key_ring_read, key_ring_write}) EXPECT_EQ(rd32(index), 0u);
    EXPECT_EQ(rt_pm_vector(9), 0x406420u);
}

}  // namespace
