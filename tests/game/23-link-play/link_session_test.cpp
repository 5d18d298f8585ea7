// The life of a link game: the set-up's failure paths on a machine without
// a UART or an IPX driver, a serial set-up that finds nobody and one that
// makes a game, the close with its counts, the Alt+R abort and the fatal
// exit.
#include "link_game_fixture.h"

namespace {

using namespace linktest;

class LinkSession : public LinkGameTest {
protected:
    void SetUp() override {
        LinkGameTest::SetUp();
        wr32(timer_ticks, 777);
        wr32(tick, 700);
    }
    // Runs the set-up; EAX back.
    u32 set_up() {
        call_keeping_all_but_eax(mxls_42ea65);
        return R.EAX;
    }
    // The video mode requests made (int 10h AH = 00h), their AL.
    std::vector<u8> mode_sets() const {
        std::vector<u8> v;
        for (const ServiceTap::Call& c : tap_.calls)
            if (c.vector == 0x10 && hi8(c.eax) == 0x00) v.push_back(lo8(c.eax));
        return v;
    }
};

TEST_F(LinkSession, SetUpFailsWithoutADevice) {
    struct Case {
        std::vector<std::string> env;
        std::string shown;  // the set-up's own lines, after the settings' lines
        bool text_mode;
    };
    const Case cases[] = {
        {{"MXSETUP=GAME.SET"}, "no link\n", false},
        {{"MXSETUP=GAME.SET", "MXLINK=W:3 K:4545"}, "linking\nno ipx\n", true},
        {{"MXSETUP=GAME.SET", "MXLINK=PRT:3F8 IRQ:4"}, "no uart\nno com\n", false},
    };
    for (const Case& c : cases) {
        console.lines.clear();
        tap_.calls.clear();
        set_environment(c.env);
        const u32 eax = set_up();
        if (c.env.size() > 1) {
            EXPECT_EQ(eax, 0u) << c.shown;
        }
        const std::string s = screen();
        ASSERT_GE(s.size(), c.shown.size()) << s;
        EXPECT_EQ(s.substr(s.size() - c.shown.size()), c.shown) << s;
        EXPECT_EQ(rd32(link_play), 0u);
        EXPECT_EQ(rd32(link_mode), 0u);
        EXPECT_EQ(get_string(rd32(setup_file_name)), "GAME.SET");
        EXPECT_EQ(rd32(timer_ticks), 777u);
        EXPECT_EQ(!mode_sets().empty(), c.text_mode) << c.shown;
    }
}

// The UART answers and is opened with the settings' values (9600 baud:
// divisor 12; eight data bits, no parity, one stop bit; FIFO trigger 14;
// IRQ 4 on vector 0Ch), but nobody answers the negotiation: the link is
// closed again and the game runs alone; the serial line stays chosen.
TEST_F(LinkSession, SerialSetUpAlone) {
    ScriptedUart uart;
    attach(uart);
    set_environment({"MXLINK=PRT:3F8 IRQ:4 BAU:9600 TRG:14 W:0"});
    set_up();
    EXPECT_EQ(uart.dll, 12);
    EXPECT_EQ(uart.dlm, 0);
    EXPECT_EQ(uart.lcr, 0x03);
    const auto log = uart.uart_log();
    EXPECT_NE(std::find(log.begin(), log.end(), wr(0x3FA, 0xC7)), log.end());  // FIFO on, trigger 14
    EXPECT_EQ(rd32(irq_vector), 0x0Cu);
    EXPECT_EQ(mode_sets().size(), 1u);  // text mode once the line is open
    const std::string s = screen();
    EXPECT_NE(s.find("serial\nlinking\n"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 13), "alone\nclosed\n");
    EXPECT_EQ(rd32(link_play), 0u);
    EXPECT_EQ(rd32(link_mode), 1u);
    EXPECT_EQ(uart.mcr, 0);  // closed
    EXPECT_EQ(rd32(timer_ticks), 0u);
}

// A peer answers over the serial line: the link game is made, the clocks
// start at 0, and as the settings name no setup file none is loaded, even
// though the environment names one.
TEST_F(LinkSession, SerialSetUpMakesAGame) {
    ScriptedUart uart;
    attach(uart);
    set_environment({"MXSETUP=GAME.SET", "MXLINK=PRT:3F8 IRQ:4 BAU:9600 W:1"});
    for (u8 b : serial_frame(0xF0, 1)) uart.rx.push_back(b);
    console.hundredths = 10;  // draw E6h, below the peer's
    start_clock(300);
    EXPECT_EQ(set_up(), 0u);
    EXPECT_EQ(rd32(link_play), 1u);
    EXPECT_EQ(rd32(link_machine_count), 2u);
    EXPECT_EQ(rd32(link_is_master), 0u);
    EXPECT_EQ(rd32(link_master_machine), 1u);
    EXPECT_EQ(rd32(setup_file_name), 0u);
    EXPECT_LE(rd32(timer_ticks), 1u);  // set to 0 at the end (one tick may have come since)
    EXPECT_EQ(rd32(tick), 0u);
    EXPECT_EQ(rd32(link_records), 0u);
}

TEST_F(LinkSession, CloseShowsTheCounts) {
    struct Case {
        u32 play, mode, exchanges;
        const char* shown;
    };
    const Case cases[] = {
        {0, 0, 40, ""},
        {1, 0, 0, "ipx closed\n"},
        {1, 1, 0, "closed\n"},
        {1, 0, 40, "c3 r7 e40 17%\nipx closed\n"},
        {1, 1, 40, "c3 r7 e40 17% b3 7%\nclosed\n"},
    };
    ScriptedUart uart;
    attach(uart);
    for (const Case& c : cases) {
        console.lines.clear();
        wr32(link_play, c.play);
        wr32(link_mode, c.mode);
        wr32(link_exchanges, c.exchanges);
        wr32(link_clock_holds, 3);
        wr32(link_resends, 7);
        wr32(serial_bad_frames, 3);
        R.EAX = 0x5A5A5A5A;
        call_keeping_all_but_eax(mxls_42ed16);
        EXPECT_EQ(screen(), c.shown);
        if (c.play == 0) {
            EXPECT_EQ(R.EAX, 0x5A5A5A5Au);
        }
        EXPECT_EQ(rd32(link_play), 0u);
        EXPECT_EQ(rd32(link_mode), c.mode);
    }
}

TEST_F(LinkSession, AltRAbortsAWait) {
    R.EBX = 0x1234;
    call_guest(mxls_42ee5d);  // keys up: back at once
    EXPECT_EQ(R.EBX, 0x1234u);
    wr8(KeyStateTable + 0x38, 1);
    call_guest(mxls_42ee5d);  // Alt alone
    wr8(KeyStateTable + 0x13, 1);
    wr32(link_play, 1);
    EXPECT_EQ(run_until_exit(mxls_42ee5d), 1);
    EXPECT_EQ(get_string(link_exit_message), "aborted\n");
    EXPECT_EQ(screen().substr(screen().size() - 19), "ipx closed\naborted\n");
}

TEST_F(LinkSession, FatalExitPrintsTheBufferAsItIs) {
    put_string(link_exit_message, "lost %%\n");
    EXPECT_EQ(run_until_exit(mxls_42ee81), 1);
    EXPECT_EQ(screen().substr(screen().size() - 7), "lost %\n");
    EXPECT_EQ(mode_sets().size(), 1u);  // back in text mode
}

}  // namespace
