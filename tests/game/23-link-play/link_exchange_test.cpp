// The exchange of a link game: the pass outside link play, the master's
// merge (accepted input, clamped mouse, typed characters, the clock held at
// 255 ticks), its wait for the followers, applying the master's record
// before the logic ticks, the shared seed, and a follower against a
// scripted master over the serial line from pass to pass.
#include "link_game_fixture.h"

namespace {

using namespace linktest;

constexpr u32 kP = 0x19, kTab = 0x0F;

class LinkExchange : public LinkGameTest {
protected:
    ScriptedIpx ipx;
    void SetUp() override {
        LinkGameTest::SetUp();
        wr32(mouse_ref_x, 512);
        wr32(mouse_ref_y, 512);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
    }
    // This machine the master of `machines` over IPX, every machine's input
    // merged (no owner control), the message line idle.
    void be_master(u32 machines) {
        attach(ipx);
        hold_ipx_buffers();
        wr32(link_play, 1);
        wr32(link_mode, 0);
        wr32(link_is_master, 1);
        wr32(link_master_machine, 0);
        wr32(link_machine_count, machines);
        wr32(owner_control, 0);
        wr32(turn_time_left, 0);  // keeps the message line idle
    }
    std::vector<u8> typed() {
        std::vector<u8> v;
        for (;;) {
            R.EAX = 0;
            call_guest(mxls_40634e);
            if (lo8(R.EAX) == 0) return v;
            v.push_back(lo8(R.EAX));
        }
    }
    std::vector<u8> key_ring_bytes() {
        std::vector<u8> v;
        for (;;) {
            R.EAX = 0;
            call_guest(mxls_4063b7);
            if (lo8(R.EAX) == 0) return v;
            v.push_back(lo8(R.EAX));
        }
    }
    void type(u8 c) {
        R.EAX = c;
        call_guest(mxls_4063e2);
    }
};

TEST_F(LinkExchange, AloneTheTypedCharactersReachTheGame) {
    for (u8 c : {'a', 'b', 'c'}) type(c);
    wr8(KeySnapshot + kTab, 1);
    call_keeping_all_but_eax(mxls_42f8b9);
    EXPECT_EQ(typed(), (std::vector<u8>{'a', 'b', 'c'}));

    wr32(mouse_x, 530);
    call_keeping_all_but_eax(mxls_42fcba);
    EXPECT_EQ(rd8(KeySnapshot + kTab), 1);
    EXPECT_EQ(rd32(mouse_x), 530u);

    wr32(link_shared_seed, 0x1234);
    R.EAX = 0xCAFE;
    call_keeping_all_but_eax(mxls_42fd6a);
    EXPECT_EQ(R.EAX, 0xCAFEu);
    wr32(link_play, 1);
    call_keeping_all_but_eax(mxls_42fd6a);
    EXPECT_EQ(R.EAX, 0x1234u);
}

// The master merges its own input and that of the accepted followers; the
// mouse sums are clamped; every follower's character is passed on, and a
// follower's record gives its movement and character once only.
TEST_F(LinkExchange, MasterMerges) {
    struct Case {
        i32 own_dx, peer_dx;
        i8 merged_dx;
    };
    for (const Case& c : {Case{100, 60, 127}, Case{-200, 0, -128}, Case{10, -30, -20}}) {
        be_master(2);
        wr32(tick, 40);
        wr32(timer_ticks, 41);
        wr32(link_records, 40);
        put_record(1, record_bytes(40, 1u << 14, (i8)c.peer_dx, 0, 'z'));
        wr32(mouse_x, (u32)(512 + c.own_dx));
        wr8(KeySnapshot + kP, 1);
        call_keeping_all_but_eax(mxls_42f8b9);
        EXPECT_EQ(get_record(0), record_bytes(41, 1u << 14 | 1u << 0, c.merged_dx, 0, 'z')) << c.own_dx;
        EXPECT_EQ(rd8(record(1) + LinkInputRecord_mouse_dx), 0);
        EXPECT_EQ(rd8(record(1) + LinkInputRecord_typed_char), 0);
        ASSERT_FALSE(ipx.sends.empty());
        EXPECT_EQ(ipx.sends.back()[IpxBuffer_dest_node], 0xFF);  // to every machine
        EXPECT_EQ(rd32(link_exchanges), 1u);
        wr32(link_exchanges, 0);
        ipx.sends.clear();
        wr8(KeySnapshot + kP, 0);
    }
}

TEST_F(LinkExchange, MasterDropsWhatItDoesNotAccept) {
    be_master(3);
    wr32(owner_control, 1);  // slot 0's owner, machine 2, alone steers
    wr32(link_team_owner, 2);
    wr32(current_unit, 1);
    wr32(tick, 40);
    wr32(timer_ticks, 41);
    wr32(link_records, 40);
    put_record(1, record_bytes(40, 1u << 14, 20, 0, 'y'));
    put_record(2, record_bytes(40, 1u << 29, -5, 7, 'w'));
    wr32(mouse_x, 600);
    wr8(KeySnapshot + kP, 1);
    type('m');
    call_guest(mxls_42f8b9);
    // Machine 2's button, keys and movement; the characters of machines 1
    // and 2 queued after this machine's own, which goes first.
    EXPECT_EQ(get_record(0), record_bytes(41, 1u << 29, -5, 7, 'm'));
    EXPECT_EQ(rd32(link_button_machine), 3u);
    EXPECT_EQ(key_ring_bytes(), (std::vector<u8>{'y', 'w'}));
}

TEST_F(LinkExchange, MessageLineKeepsTheCharacters) {
    be_master(1);
    wr32(tick, 40);
    wr32(timer_ticks, 41);
    wr32(link_records, 40);
    wr32(link_message_state, 40);
    wr32(turn_time_left, 100);
    wr32(turn_input, 1);
    wr32(current_unit, 1);
    type('q');
    call_guest(mxls_42f8b9);
    EXPECT_EQ(rd8(record(0) + LinkInputRecord_typed_char), 0);
}

TEST_F(LinkExchange, MasterHoldsItsClock) {
    be_master(2);
    wr32(tick, 1000);
    wr32(timer_ticks, 1300);
    wr32(link_records, 1000);
    wr32(record(1), 1000);  // answered
    call_guest(mxls_42f8b9);
    EXPECT_EQ(rd32(link_records), 1255u);
    EXPECT_EQ(rd32(timer_ticks), 1255u);
    EXPECT_EQ(rd32(link_clock_holds), 1u);
    ASSERT_EQ(ipx.sends.size(), 1u);
    EXPECT_EQ(rd32(0x90000 + IpxBuffer_payload), 1255u);
}

TEST_F(LinkExchange, MasterBehindTheLogicEndsTheGame) {
    be_master(1);
    wr32(tick, 50);
    wr32(timer_ticks, 51);
    wr32(link_records, 49);
    EXPECT_EQ(run_until_exit(mxls_42f8b9), 1);
    EXPECT_EQ(screen().substr(screen().size() - 7), "behind\n");
}

// The master waits for the follower's answer, sending its record again
// every resend_ticks; a wait of 60 ticks is not caught up, one of 50 is.
TEST_F(LinkExchange, MastersWait) {
    for (u32 wait : {60u, 50u}) {
        be_master(2);
        ipx.posted.clear();
        call_guest(mxls_42dc31);  // listen buffers the driver can fill
        put_bytes(link_machine_addresses + 10, {0, 0, 0, 1, 0, 0, 0, 0, 0, 9});
        wr32(link_records, 700);
        wr32(record(1), 699);
        wr32(resend_ticks, wait);
        wr32(link_resends, 0);
        wr32(link_exchanges, 0);
        ipx.on_send = [](ScriptedIpx& d, const std::vector<u8>&) {
            d.deliver({0, 0, 0, 1, 0, 0, 0, 0, 0, 9}, record_bytes(700, 0));
            stop_clock();  // the answer comes with the resend: the wait ends at this tick
        };
        start_clock(1000);
        call_keeping_all_but_eax(mxls_42eeca);
        EXPECT_EQ(rd32(link_resends), 1u);
        EXPECT_EQ(rd32(link_exchanges), 1u);
        EXPECT_EQ(rd32(record(1)), 700u);
        EXPECT_EQ(rd32(timer_ticks), wait == 60 ? 1000u : 1050u) << wait;
        EXPECT_EQ(rd32(link_deadline), 0u);
        ipx.on_send = nullptr;
    }
}

TEST_F(LinkExchange, ReceiveAndLowestTick) {
    be_master(3);
    wr32(record(1), 30);
    wr32(record(2), 20);
    call_keeping_all_but_eax(mxls_42ee11);
    EXPECT_EQ(R.EAX, 20u);
    wr32(link_machine_count, 1);
    call_keeping_all_but_eax(mxls_42ee11);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
}

// The master's record before each logic tick: a new one brings its
// character and mouse movement on its first tick; its keys, and no others,
// hold for all its ticks.
TEST_F(LinkExchange, ApplyingTheMastersRecord) {
    wr32(link_play, 1);
    wr32(link_master_machine, 1);
    wr32(link_applied_tick, 0);
    wr32(menu_active, 1);  // the message line's receiver leaves the character to the menu
    put_record(1, record_bytes(3, 1u << 0 | 1u << 29, 5, -3, 'Q'));
    struct Seen {
        u8 p, tab;
        u32 left, x, y;
    };
    std::vector<Seen> seen;
    for (u32 t = 0; t < 3; t++) {
        wr32(tick, t);
        wr8(KeySnapshot + kTab, 1);  // held here, not in the record
        call_keeping_all_but_eax(mxls_42fcba);
        seen.push_back({rd8(KeySnapshot + kP), rd8(KeySnapshot + kTab), rd32(mouse_left), rd32(mouse_x), rd32(mouse_y)});
    }
    for (u32 t = 0; t < 3; t++) {
        EXPECT_EQ(seen[t].p, 1);
        EXPECT_EQ(seen[t].tab, 0);
        EXPECT_EQ(seen[t].left, 1u);
        EXPECT_EQ(seen[t].x, t == 0 ? 517u : 512u);
        EXPECT_EQ(seen[t].y, t == 0 ? 509u : 512u);
    }
    EXPECT_EQ(typed(), std::vector<u8>{'Q'});
    EXPECT_EQ(rd32(link_applied_tick), 3u);
    EXPECT_EQ(rd32(link_applied_mask), 1u << 0 | 1u << 29);
}

// A UART behind which a master sends its records, each once the follower
// has completed enough exchanges and the clock has come far enough.
struct ScriptedMaster {
    struct Frame {
        u32 after_exchanges;
        u32 at_tick;
        std::vector<u8> bytes;
    };
    ScriptedUart uart;
    std::deque<Frame> frames;
    static inline ScriptedMaster* current = nullptr;
    static int in(u16 p) {
        ScriptedMaster& m = *current;
        if (!m.frames.empty() && rd32(mxls::link_exchanges) >= m.frames.front().after_exchanges &&
            rd32(mxls::timer_ticks) >= m.frames.front().at_tick) {
            for (u8 b : m.frames.front().bytes) m.uart.rx.push_back(b);
            m.frames.pop_front();
        }
        return m.uart.in(p);
    }
};

// A follower over the serial line against a scripted master, pass by pass
// as the main loop runs them: its clock follows each master tick, its
// record goes out again every resend_ticks while nothing arrives, and the
// applied keys hold for all ticks of a record while the mouse moves on the
// first only.
TEST_F(LinkExchange, FollowerAgainstAScriptedMaster) {
    ScriptedMaster master;
    ScriptedMaster::current = &master;
    ScriptedUart::current = &master.uart;
    g_rt_hooks.port_in = ScriptedMaster::in;
    g_rt_hooks.port_out = ScriptedUart::hook_out;
    wr32(base_port, 0x3F8);
    wr32(tx_burst, 16);
    wr32(link_play, 1);
    wr32(link_mode, 1);
    wr32(link_is_master, 0);
    wr32(link_master_machine, 1);
    wr32(link_machine_count, 2);
    wr32(resend_ticks, 20);
    wr32(link_applied_tick, 0);
    // The master's records: tick 5 with P held and the mouse 4 to the
    // right, after 50 ticks; then tick 9 with nothing held, once the
    // follower has answered.
    master.frames.push_back({0, 50, serial_frame_of(record_bytes(5, 1u << 0, 4))});
    master.frames.push_back({1, 20, serial_frame_of(record_bytes(9, 0))});
    start_clock(0);

    std::vector<u32> clock_after_pass;
    std::vector<std::pair<u8, u32>> ticks;  // P held, mouse x
    for (int pass = 0; pass < 2; pass++) {
        call_keeping_all_but_eax(mxls_42f8b9);
        clock_after_pass.push_back(rd32(timer_ticks));
        const u32 target = rd32(record(1));
        while (rd32(tick) < target) {
            call_keeping_all_but_eax(mxls_42fcba);
            ticks.push_back({rd8(KeySnapshot + kP), rd32(mouse_x)});
            wr32(tick, rd32(tick) + 1);
        }
    }
    ASSERT_EQ(clock_after_pass.size(), 2u);
    for (u32 k = 0; k < 2; k++) {  // the master's tick (a timer tick may come before the answer leaves)
        EXPECT_GE(clock_after_pass[k], k == 0 ? 5u : 9u);
        EXPECT_LE(clock_after_pass[k], k == 0 ? 6u : 10u);
    }
    EXPECT_EQ(rd32(link_resends), 2u);  // at ticks 20 and 40 of the first wait
    EXPECT_EQ(rd32(link_exchanges), 2u);
    const std::vector<std::pair<u8, u32>> want = {{1, 516}, {1, 512}, {1, 512}, {1, 512}, {1, 512},
                                                  {0, 512}, {0, 512}, {0, 512}, {0, 512}};
    EXPECT_EQ(ticks, want);
    EXPECT_EQ(rd32(record(0)), 9u);  // the follower's answer carries the master's tick
    ScriptedMaster::current = nullptr;
}

}  // namespace
