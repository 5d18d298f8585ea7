// The link settings: the environment variable's items, the transport they
// choose, and what is printed.
#include "link_fixture.h"

namespace {

using namespace linktest;

class LinkSettings : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        reset_fields();
    }
    // The values the executable's data gives the fields.
    void reset_fields() {
        wr32(wait_seconds, 30);
        wr32(resend_ticks, 12);
        wr32(owner_control, 1);
        wr32(baud_rate, 9600);
        wr32(uart_irq, 4);
        wr32(uart_base, 0x3F8);
        wr32(fifo_trigger, 14);
        wr32(ipx_socket, 0x5000);
        wr32(link_mode, 0);
        wr32(setup_file, 0x12345678);
    }
    u32 read_settings() {
        call_keeping_all_but_eax(mxls_42df69);
        return R.EAX;
    }
};

TEST_F(LinkSettings, AbsentVariableTouchesOnlyTheModemScript) {
    put_string(modem_string, "ATZ");
    EXPECT_EQ(read_settings(), 0u);
    EXPECT_EQ(rd8(modem_string), 0);
    EXPECT_EQ(rd32(setup_file), 0x12345678u);
    EXPECT_EQ(rd32(wait_seconds), 30u);
    EXPECT_EQ(rd32(link_mode), 0u);
    EXPECT_EQ(tap_.console, "");
}

TEST_F(LinkSettings, NoKeysChooseIpxAndPrintTwoLines) {
    set_link_variable("NOTHING HERE");
    EXPECT_EQ(read_settings(), 1u);
    EXPECT_EQ(rd32(setup_file), 0u);
    EXPECT_EQ(rd32(link_mode), 0u);
    EXPECT_EQ(rd32(baud_rate), 9600u);
    EXPECT_EQ(tap_.console, "no file\nw30 s5000 r12 o1\n");
}

TEST_F(LinkSettings, EveryKeyIsReadAndPrinted) {
    set_link_variable("F:TEAMS.DAT W:20 K:0x4A0 R:7 O:0 PRT:2F8 IRQ:3 BAU:19200 TRG:8 MDM:atdt123,x");
    EXPECT_EQ(read_settings(), 1u);
    EXPECT_EQ(get_string(rd32(setup_file)), "TEAMS.DAT");
    EXPECT_EQ(rd32(wait_seconds), 20u);
    EXPECT_EQ(rd32(ipx_socket), 0x4A0u);
    EXPECT_EQ(rd32(resend_ticks), 7u);
    EXPECT_EQ(rd32(owner_control), 0u);
    EXPECT_EQ(rd32(uart_base), 0x2F8u);
    EXPECT_EQ(rd32(uart_irq), 3u);
    EXPECT_EQ(rd32(baud_rate), 19200u);
    EXPECT_EQ(rd32(fifo_trigger), 8u);
    EXPECT_EQ(get_string(modem_string), "ATDT123,X");
    EXPECT_EQ(rd32(link_mode), 1u);
    EXPECT_EQ(tap_.console, "f=TEAMS.DAT\nw20 s4a0 r7 o0\np2f8 i3 b19200 t8 mATDT123,X\n");
}

TEST_F(LinkSettings, ValueRules) {
    struct Case {
        const char* line;
        u32 field;
        u32 expected;
    };
    const Case cases[] = {
        {"W:5 W:9", wait_seconds, 5},       // the first occurrence wins
        {"W:0x1F", wait_seconds, 0},        // decimal key: only the leading digits
        {"W:12abc", wait_seconds, 12},
        {"W: O:3", wait_seconds, 0},        // empty value
        {"O:3 W:", wait_seconds, 30},       // the key ends the line: absent
        {"K:1F", ipx_socket, 0x1F},
        {"XW:44", wait_seconds, 44},        // found inside a longer text
    };
    for (const Case& c : cases) {
        reset_fields();
        set_link_variable(c.line);
        EXPECT_EQ(read_settings(), 1u) << c.line;
        EXPECT_EQ(rd32(c.field), c.expected) << c.line;
    }
}

TEST_F(LinkSettings, FailedAllocationCountsAsAnAbsentKey) {
    clib_heap_reset(clib_state(clib_game).heap, kHeap, 0);
    set_link_variable("F:TEAMS.DAT W:5");
    EXPECT_EQ(read_settings(), 1u);
    EXPECT_EQ(rd32(setup_file), 0u);
    EXPECT_EQ(rd32(wait_seconds), 30u);
}

TEST_F(LinkSettings, SerialKeysChooseTheSerialLine) {
    // An empty value still chooses the serial line; the modem key alone
    // leaves the port values of the executable.
    for (const char* line : {"PRT: W:3", "IRQ:5", "BAU:2400", "TRG:1", "MDM:ath"}) {
        wr32(link_mode, 0);
        set_link_variable(line);
        read_settings();
        EXPECT_EQ(rd32(link_mode), 1u) << line;
    }
    EXPECT_EQ(get_string(modem_string), "ATH");
    EXPECT_EQ(rd32(uart_base), 0u);  // set by "PRT: W:3"
    EXPECT_EQ(rd32(fifo_trigger), 1u);
}

TEST_F(LinkSettings, ModemScriptKeepsOtherBytesAndStopsAtItsRoom) {
    std::string value = "a-Z9~\x80\xFF";
    set_link_variable("MDM:" + value);
    read_settings();
    EXPECT_EQ(get_string(modem_string), "A-Z9~\x80\xFF");

    // A longer value is cut to 255 characters and the zero; the table after
    // the script is untouched.
    wr32(link_player_machine, 0x77777777);
    set_link_variable("MDM:" + std::string(300, 'q'));
    read_settings();
    EXPECT_EQ(get_string(modem_string, 400), std::string(255, 'Q'));
    EXPECT_EQ(rd32(link_player_machine), 0x77777777u);
}

TEST_F(LinkSettings, FindOneSettingReturnsAHeapCopy) {
    put_string(0x500000, "AB:xy CD:zz");
    put_string(0x500100, "CD:");
    R.EAX = 0x500000;
    R.EDX = 0x500100;
    call_guest(mxls_42de64);
    ASSERT_NE(R.EAX, 0u);
    EXPECT_EQ(get_string(R.EAX), "zz");
    EXPECT_EQ(R.EDX, R.EAX + 2);  // its terminating zero

    put_string(0x500100, "EF:");
    R.EAX = 0x500000;
    R.EDX = 0x500100;
    call_guest(mxls_42de64);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(R.EDX, 0x500100u);
}

}  // namespace
