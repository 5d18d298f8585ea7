// The negotiation of a link game: the setup-file code and its comparison,
// the countdown with its sends, keys and adopted values, the order of the
// machines, the master and the shared seed, over IPX and the serial line.
#include "link_game_fixture.h"

namespace {

using namespace linktest;

constexpr u32 kIdFactor = 0xB731137B;

class Negotiation : public LinkGameTest {
protected:
    ScriptedIpx ipx;
    void SetUp() override {
        LinkGameTest::SetUp();
        put_string(0x1200, "C:\\LINK.SET");
        put_string(read_mode, "rb");
        put_string(setup_probe_mode, "rb");  // the file test's mode
    }
    // The IPX transport as the set-up leaves it.
    void open_ipx() {
        attach(ipx);
        wr32(ipx_socket, 0x4545);
        put_bytes(link_machine_addresses, {0, 0, 0, 1, 0, 0, 0, 0, 0, 5});
        call_guest(mxls_42dc31);
    }
    // The machine id of the console's time of day, 00:00:02.50.
    static constexpr u32 kOwnId = 250u * kIdFactor;
};

TEST_F(Negotiation, SetupFileCodes) {
    struct Case {
        bool named, exists;
        std::string bytes;
        u32 code;
        const char* shown;
    };
    const Case cases[] = {
        {false, false, "", 0, "no setup\n"},
        {true, false, "", 1, ""},
        {true, true, "", 2, "reading setup\n"},
        {true, true, "abc", 0x0A, "reading setup\n"},
        {true, true, std::string(1, '\x01'), 3, "reading setup\n"},
    };
    for (const Case& c : cases) {
        console.lines.clear();
        wr32(setup_file, c.named ? 0x1200 : 0);
        if (c.exists) add_file("LINK.SET", c.bytes);
        call_keeping_all_but_eax(mxls_42e1ca);
        EXPECT_EQ(R.EAX, c.code) << c.bytes;
        EXPECT_EQ(screen(), c.shown) << c.bytes;
    }
}

// A packed setup file is read as it lies on the disk: its code is the
// checksum of its own bytes, and nothing beyond the buffer is written.
TEST_F(Negotiation, PackedSetupFileIsReadRaw) {
    std::string packed = "MXPK";  // whatever the bytes, none is unpacked
    packed += std::string("\x10\x00\x00\x00\xFF\x41", 6);
    add_file("LINK.SET", packed);
    wr32(setup_file, 0x1200);
    call_guest(mxls_42e1ca);
    u8 c = 0;
    for (u8 b : packed) c = (u8)((c >> 1) | (c << 7)) ^ b;
    EXPECT_EQ(R.EAX, c < 2 ? c + 2u : c);
}

TEST_F(Negotiation, SetupFileCheckComparesEveryMachine) {
    struct Case {
        std::vector<u8> codes;
        const char* shown;
        bool kept;
    };
    const Case cases[] = {
        {{7, 7, 7}, "agreed 7\n", true},
        {{1, 1}, "agreed 1\n", true},
        {{0, 0}, "none 0\n", true},
        {{0xF0, 0xF0, 3}, "codes differ -16\n", false},
        {{9}, "agreed 9\n", true},  // alone
    };
    for (const Case& c : cases) {
        console.lines.clear();
        wr32(setup_file, 0x1200);
        wr32(link_machine_count, (u32)c.codes.size());
        for (u32 p = 0; p < c.codes.size(); p++) wr8(record(p) + LinkInputRecord_mouse_dy, c.codes[p]);
        call_keeping_all_but_eax(mxls_42e283);
        EXPECT_EQ(screen(), c.shown);
        EXPECT_EQ(rd32(setup_file) != 0, c.kept) << c.shown;
    }
}

TEST_F(Negotiation, IpxAloneForOneSecondSendsNothing) {
    open_ipx();
    wr32(wait_seconds, 1);
    start_clock();
    call_keeping_all_but_eax(mxls_42e372);
    EXPECT_TRUE(ipx.sends.empty());
    EXPECT_EQ(rd32(link_machine_count), 1u);
    EXPECT_EQ(rd32(link_is_master), 1u);
    EXPECT_EQ(rd32(link_shared_seed), kOwnId);
    char seed[32];
    snprintf(seed, sizeof seed, "seed %x\n", kOwnId);
    const std::string me = "m0 00000001000000000005 p0\n";
    EXPECT_EQ(screen(), std::string("no setup\n") + "n1 s0\n" + "\n" + me + "master " + me + seed + "none 0\n");
    EXPECT_EQ(get_bytes(link_records, 13 * 16), std::vector<u8>(13 * 16, 0));  // cleared again
}

TEST_F(Negotiation, IpxNothingToWaitFor) {
    open_ipx();
    wr32(wait_seconds, 0);
    call_guest(mxls_42e372);
    EXPECT_TRUE(ipx.sends.empty());
    EXPECT_EQ(screen().find("n1"), std::string::npos);  // no status line
    EXPECT_EQ(rd32(link_machine_count), 1u);
}

// A key with five seconds left cuts the wait to one second for everybody:
// the records sent from then on carry 1, and the loop ends 50 ticks after
// the key.  A peer with a higher address joins and becomes the master; its
// machine id is the shared seed.
TEST_F(Negotiation, IpxKeyPeerMasterAndSeed) {
    open_ipx();
    wr32(wait_seconds, 6);
    const std::vector<u8> peer = {0, 0, 0, 1, 0, 0, 0, 0, 0, 9};
    std::vector<u8> countdowns;
    ipx.on_send = [&](ScriptedIpx& d, const std::vector<u8>& b) {
        countdowns.push_back(b[IpxBuffer_payload + LinkInputRecord_mouse_dx]);
        d.deliver(peer, record_bytes(0x12345678, kMarker, 4));
    };
    console.key_tick = 0;
    start_clock();
    call_guest(mxls_42e372);
    EXPECT_EQ(console.keys_read, 1u);
    EXPECT_NEAR(tick_of("n1 s1\n"), 0, 1);
    EXPECT_NEAR(tick_of("n2 s1\n"), 10, 1);  // the peer's first answer
    EXPECT_NEAR(tick_of("n2 s0\n"), 50, 1);
    EXPECT_EQ(countdowns, (std::vector<u8>{1, 1, 1, 1, 1}));  // ticks 10 to 50
    EXPECT_EQ(rd32(link_machine_count), 2u);
    EXPECT_EQ(rd32(link_master_machine), 1u);
    EXPECT_EQ(rd32(link_is_master), 0u);
    EXPECT_EQ(rd32(link_shared_seed), 0x12345678u);
}

// A peer whose countdown is lower is followed at once.
TEST_F(Negotiation, IpxAdoptsALowerCountdown) {
    open_ipx();
    wr32(wait_seconds, 9);
    ipx.on_send = [&](ScriptedIpx& d, const std::vector<u8>&) {
        d.deliver({0, 0, 0, 1, 0, 0, 0, 0, 0, 2}, record_bytes(77, kMarker, 2));
    };
    start_clock();
    call_guest(mxls_42e372);
    EXPECT_NEAR(tick_of("n2 s2\n"), 10, 1);
    EXPECT_NEAR(tick_of("n2 s0\n"), 110, 1);  // two seconds from the adoption
    EXPECT_EQ(rd32(link_is_master), 1u);  // this machine's address is the higher
    EXPECT_EQ(rd32(link_shared_seed), kOwnId);
}

TEST_F(Negotiation, SerialDrawsMasterAndSeed) {
    ScriptedUart uart;
    attach(uart);
    wr32(base_port, 0x3F8);
    wr32(tx_burst, 16);
    wr32(wait_seconds, 2);
    console.keys = {'q'};  // waiting before: dropped first
    console.hundredths = 10;  // 2.10 s: 210 x 123 = 25830, draw E6h
    for (u8 b : serial_frame(0x40, 3)) uart.rx.push_back(b);
    start_clock();
    call_keeping_all_but_eax(mxls_42e7b1);
    EXPECT_EQ(console.keys_read, 1u);
    EXPECT_EQ(rd32(link_machine_count), 2u);
    EXPECT_EQ(rd32(link_serial_draw), 0xE6u);
    EXPECT_EQ(rd32(link_serial_draw + 4), 0x40u);
    EXPECT_EQ(rd32(link_master_machine), 0u);
    EXPECT_EQ(rd32(link_is_master), 1u);
    EXPECT_EQ(rd32(link_player_machine + 4), 1u);
    EXPECT_EQ(rd32(link_player_number + 4), 1u);
    EXPECT_EQ(rd32(link_shared_seed), 0xE6u * 0x40u * kIdFactor);
    EXPECT_NE(screen().find("d0=230\nd1=64\nmaster M0=230\n"), std::string::npos) << screen();
    EXPECT_FALSE(uart.sent.empty());  // the own record went out every 5 ticks
}

TEST_F(Negotiation, SerialTieLeavesOneMachine) {
    ScriptedUart uart;
    attach(uart);
    wr32(wait_seconds, 0);
    console.hundredths = 10;  // draw E6h, the peer's last draw as well
    wr32(link_serial_draw + 4, 0xE6);
    call_guest(mxls_42e7b1);
    EXPECT_NE(screen().find("tie\n"), std::string::npos);
    EXPECT_EQ(rd32(link_machine_count), 1u);
    EXPECT_EQ(rd32(link_master_machine), 1u);  // not above the peer's: not the master
}

}  // namespace
