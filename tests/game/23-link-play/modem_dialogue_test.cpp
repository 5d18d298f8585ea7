// The modem dialogue: what the script sends and shows, its escapes, the
// pause and the key wait, the modem's echoed answer and the keyboard.
#include "link_fixture.h"

namespace {

using namespace linktest;

// The keyboard and clock the dialogue sees: a key arrives once the tick
// count reaches key_tick; every line written to the screen takes 25 ticks.
struct Console {
    std::deque<u8> keys;
    u32 key_tick = 0xFFFFFFFF;
    u32 keys_read = 0;
    static inline Console* current = nullptr;
    static void serve(u8 v) {
        Console& c = *current;
        if (v == 0x21 && hi8(R.EAX) == 0x0B) {
            if (rd32(timer_ticks) >= c.key_tick) {
                c.keys.push_back('k');
                c.key_tick = 0xFFFFFFFF;
            }
            set_lo8(R.EAX, c.keys.empty() ? 0x00 : 0xFF);
            return;
        }
        if (v == 0x21 && hi8(R.EAX) == 0x08) {
            set_lo8(R.EAX, c.keys.empty() ? 0 : c.keys.front());
            if (!c.keys.empty()) c.keys.pop_front();
            c.keys_read++;
            return;
        }
        if (v == 0x21 && hi8(R.EAX) == 0x40 && lo16(R.EBX) == 1) wr32(timer_ticks, rd32(timer_ticks) + 25);
        ServiceTap::hook(v);
    }
};

class ModemDialogue : public LinkTest {
protected:
    ScriptedUart uart;
    Console console;
    void SetUp() override {
        LinkTest::SetUp();
        attach(uart);
        wr32(base_port, 0x3F8);
        wr32(tx_burst, 16);
        Console::current = &console;
        g_rt_hooks.clib_int = Console::serve;
        wr32(timer_ticks, 1000);
    }
    void run(const std::string& script) {
        put_string(modem_string, script);
        call_keeping_all_but_eax(mxls_42e555);
    }
};

TEST_F(ModemDialogue, EmptyScriptDoesNothing) {
    console.keys = {'x'};
    run("");
    EXPECT_TRUE(uart.sent.empty());
    EXPECT_EQ(tap_.console, "");
    EXPECT_EQ(console.keys_read, 0u);
}

TEST_F(ModemDialogue, BytesAndEscapes) {
    struct Case {
        const char* script;
        std::vector<u8> sent;
        const char* shown;
    };
    const Case cases[] = {
        {"AT", {'A', 'T'}, "AT\n"},
        {"\\N\\R\\E\\.", {0x0A, 0x0D, 0x3D}, "<LF><CR>=.\n"},
        {"\\\\", {0x5C}, "\\\n"},
        {"A\\XB\\", {'A', 'B'}, "AB\n"},  // unknown escape, last backslash
    };
    for (const Case& c : cases) {
        uart.sent.clear();
        tap_.console.clear();
        run(c.script);
        EXPECT_EQ(uart.sent, c.sent) << c.script;
        EXPECT_EQ(tap_.console, c.shown) << c.script;
    }
}

TEST_F(ModemDialogue, PauseThenTheModemsAnswer) {
    console.keys = {'x', 'y'};  // typed before: dropped before the first byte
    uart.rx = {'O', 'K'};
    run("AB\\R\\1");
    EXPECT_EQ(uart.sent, (std::vector<u8>{'A', 'B', 0x0D}));
    EXPECT_EQ(tap_.console, "AB<CR>[10OK\n");
    EXPECT_EQ(console.keys_read, 2u);
}

TEST_F(ModemDialogue, KeyEndsAPauseAndIsDropped) {
    console.key_tick = 1060;  // the pause runs from 1025 to 1475
    run("\\9");
    EXPECT_EQ(tap_.console, "[980\n");
    EXPECT_EQ(console.keys_read, 1u);
    EXPECT_TRUE(console.keys.empty());
}

TEST_F(ModemDialogue, KeyWaitTurnsTheSpinner) {
    console.key_tick = 1125;  // after four turns
    uart.rx = {'C'};
    run("\\0");
    EXPECT_EQ(tap_.console, "[|/-\\C\n");
    EXPECT_EQ(console.keys_read, 1u);
}

}  // namespace
