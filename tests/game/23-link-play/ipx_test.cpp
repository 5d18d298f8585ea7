// The IPX transport against a scripted real-mode driver: the requests and
// their failures, the packet buffers in DOS memory, sending and taking
// records, the machine table and the numbering of the link players.
#include "link_fixture.h"

namespace {

using namespace linktest;

// Ten bytes as IPX writes an address: four of network, then six of node. The network is the same
// for every result, so two of these differ, and sort, by the last byte alone.
std::vector<u8> address_of(u8 node) { return {0, 0, 0, 1, 0, 0, 0, 0, 0, node}; }

// Builds the 13 bytes of a record: tick and mask with the low byte first, then the countdown at
// byte 8 and four zeros.
std::vector<u8> make_record(u32 tick, u32 mask, u8 countdown = 0) {
    std::vector<u8> r;
    for (u32 v : {tick, mask})
        for (int i = 0; i < 4; i++) r.push_back((u8)(v >> (8 * i)));
    r.insert(r.end(), {countdown, 0, 0, 0, 0});
    return r;
}

class Ipx : public LinkTest {
protected:
    ScriptedIpx ipx;
    void SetUp() override {
        LinkTest::SetUp();
        attach(ipx);
        // Wider than 16 bits on purpose: packet and ECB fields must show only the low word, 2345h,
        // while the open request carries the whole value in EDX.
        wr32(ipx_socket, 0x12345);
    }
    u32 buffer(u32 n) const { return rd32(ipx_buffers + 4 * n); }
    void set_machine(u32 j, const std::vector<u8>& address) { put_bytes(link_machine_addresses + 10 * j, address); }
    // Lays the buffers out and posts them, as the set-up does.
    void set_up_buffers() {
        call_keeping_all_but_eax(mxls_42dc31);
        // The layout has already logged its own listen requests; dropping them leaves a test with
        // just the requests it causes itself.
        ipx.requests.clear();
    }
    // Sends rec to machine d as a caller does: the record pushed by value.
    void send(u32 d, const std::vector<u8>& rec) {
        std::vector<u8> r = rec;
        r.resize(16, 0);
        const u32 esp = R.ESP;
        // The 13 bytes are padded to 16 and pushed as four dwords, the last one first, because the
        // stack grows down: byte 0 of the record then lies at the lowest address.
        for (int k = 3; k >= 0; k--) push32(r[4 * k] | r[4 * k + 1] << 8 | r[4 * k + 2] << 16 | (u32)r[4 * k + 3] << 24);
        R.EAX = d;
        R.EBX = 0xB0B0B0B0;
        R.ESI = 0x51515151;
        call_guest(mxls_42d74d);
        // ESP was noted before the pushes, so equality here means the callee popped the argument.
        // A caller that also cleaned up would unbalance the stack.
        EXPECT_EQ(R.ESP, esp) << "the send removes its 16 bytes";
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
    // Fails DPMI's DOS-memory allocation.
    static void refuse_dos_memory(u8 v) {
        // Function 0100h of int 31h allocates DOS memory. Failure is reported as DPMI does it,
        // with carry set and error 8 (not enough memory) in AX; other calls go on to the usual
        // tap.
        if (v == 0x31 && lo16(R.EAX) == 0x0100) {
            R.CF = 1;
            set_lo16(R.EAX, 8);
            return;
        }
        ServiceTap::hook(v);
    }
};

TEST_F(Ipx, BuffersAreLaidOutAndPosted) {
    call_keeping_all_but_eax(mxls_42dc31);
    // The low word of the stored block is a real-mode segment, so shifting it by four gives the
    // linear address: segment 1234h is 12340h.
    const u32 block = (rd32(ipx_dos_block) & 0xFFFF) << 4;
    ASSERT_NE(block, 0u);
    // 85 bytes are a 42-byte ECB, a 30-byte IPX header and the 13-byte record.
    for (u32 k = 0; k < 32; k++) EXPECT_EQ(buffer(k), block + 85 * k);
    EXPECT_EQ(get_bytes(buffer(0), 85), std::vector<u8>(85, 0));
    // One fewer than the 32 buffers: buffer 0 is kept for sending, so it stays zero and is not
    // posted to listen.
    ASSERT_EQ(ipx.requests.size(), 31u);
    for (u32 n = 1; n < 32; n++) {
        const u32 b = buffer(n);
        const ScriptedIpx::Request& q = ipx.requests[n - 1];
        EXPECT_EQ(q.function, 4u);
        // Function 4 is IPX's listen, which takes the ECB's address in ES:SI. The pair is compared
        // as a linear address, since many segment and offset pairs name the same byte.
        EXPECT_EQ(q.es * 16u + q.si, b);
        EXPECT_EQ(rd16(b + IpxBuffer_ecb_socket), 0x2345);
        EXPECT_EQ(rd8(b + IpxBuffer_packet_type), 4);
        EXPECT_EQ(rd16(b + IpxBuffer_fragment_count), 1);
        EXPECT_EQ(rd16(b + IpxBuffer_fragment_size), 43);
        // The single fragment starts right after the ECB and its 43 bytes cover header and record
        // together.
        EXPECT_EQ(rd16(b + IpxBuffer_fragment_segment) * 16u + rd16(b + IpxBuffer_fragment_offset), b + 42);
    }
    EXPECT_EQ(ipx.posted.size(), 31u);

    // The free gives the block back.
    call_keeping_all_but_eax(mxls_42dc89);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(Ipx, FarPointersOfABuffer) {
    // An address off a paragraph boundary shows how it is split: 3F5h becomes 3Fh:5, and the
    // fragment at 3F5h + 42 = 41Fh becomes 41h:0Fh. Each offset stays below 16.
    wr32(ipx_buffers + 4, 0x3F5);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_42d8f9);
    EXPECT_EQ(rd16(0x3F5 + IpxBuffer_fragment_segment), 0x41);
    EXPECT_EQ(rd16(0x3F5 + IpxBuffer_fragment_offset), 0x0F);
    ASSERT_EQ(ipx.requests.size(), 1u);
    EXPECT_EQ(ipx.requests[0].es, 0x3F);
    EXPECT_EQ(ipx.requests[0].si, 5);
}

TEST_F(Ipx, FailedRequestsEndTheGame) {
    struct Case {
        u8 open_code;
        const char* message;
    };
    // Two codes have a message of their own; the third case shows another code printed as a
    // number. Each ends the run with exit code 1.
    for (const Case& c : {Case{0xFE, "sockets full\n"}, Case{0xFF, "socket is open\n"}, Case{0x01, "socket 1\n"}}) {
        ipx.open_code = c.open_code;
        tap_.console.clear();
        EXPECT_EQ(run_until_exit(mxls_42dd67), 1);
        EXPECT_EQ(tap_.console, c.message);
    }
    ipx.open_code = 0;
    call_keeping_all_but_eax(mxls_42dd67);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(ipx.requests.back().function, 0u);
    EXPECT_EQ(ipx.requests.back().edx, 0x12345u);

    ipx.listen_code = 1;
    wr32(ipx_buffers + 4, 0x3F5);
    R.EAX = 1;
    tap_.console.clear();
    EXPECT_EQ(run_until_exit(mxls_42d8f9), 1);
    EXPECT_EQ(tap_.console, "listen 1\n");
}

TEST_F(Ipx, LocalAddressAndItsDosMemory) {
    call_keeping_all_but_eax(mxls_42dc93);
    EXPECT_EQ(get_bytes(link_machine_addresses, 10), address_of(5));
    EXPECT_EQ(tap_.console, "address memory\naddress freed\n");
    ASSERT_EQ(ipx.requests.size(), 1u);
    EXPECT_EQ(ipx.requests[0].function, 9u);
    // The reply buffer is a DOS block of its own, which starts on a paragraph, hence offset 0.
    EXPECT_EQ(ipx.requests[0].si, 0);

    // No DOS memory: the message and the end, before any request.  The
    // buffer set-up ends the same way and lays out nothing.
    g_rt_hooks.clib_int = refuse_dos_memory;
    ipx.requests.clear();
    tap_.console.clear();
    EXPECT_EQ(run_until_exit(mxls_42dc93), 1);
    EXPECT_EQ(tap_.console, "no address memory\n");
    EXPECT_TRUE(ipx.requests.empty());
    tap_.console.clear();
    EXPECT_EQ(run_until_exit(mxls_42dc31), 1);
    EXPECT_EQ(tap_.console, "no address memory\n");
    EXPECT_EQ(rd32(ipx_buffers), 0u);
    EXPECT_TRUE(ipx.requests.empty());
}

TEST_F(Ipx, WithoutADriverEveryRequestSeesItsOwnFields) {
    g_rt_hooks.real_mode_int = nullptr;
    // The filler makes the copy visible: zeros at the end can only come from the routine writing
    // over it.
    guest_fill(link_machine_addresses, 0x77, 10);
    call_keeping_all_but_eax(mxls_42dd67);
    EXPECT_EQ(R.EAX, 0u);
    wr32(ipx_buffers + 4, 0x3F5);
    R.EAX = 1;
    call_keeping_all_but_eax(mxls_42d8f9);
    call_keeping_all_but_eax(mxls_42dc93);  // copies the fresh (cleared) DOS block
    EXPECT_EQ(get_bytes(link_machine_addresses, 10), std::vector<u8>(10, 0));
}

TEST_F(Ipx, SendAddressesOneMachineOrAll) {
    set_up_buffers();
    set_machine(0, address_of(5));
    set_machine(1, {0, 0, 0, 7, 1, 2, 3, 4, 5, 6});
    set_machine(2, {9, 9, 9, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
    wr32(link_machine_count, 3);
    const std::vector<u8> rec = make_record(0x1234, 0x88, 3);

    send(0xFFFFFFFF, rec);
    ASSERT_EQ(ipx.sends.size(), 1u);
    std::vector<u8> b = ipx.sends[0];
    // Offsets into the raw buffer: 28 is the ECB's immediate address, 48 the header's destination
    // network and node, 60 the source, 72 the record. The sockets lie at 10, 58 and 70, the packet
    // type at 47.
    EXPECT_EQ(std::vector<u8>(b.begin() + 28, b.begin() + 34), std::vector<u8>(6, 0xFF));
    EXPECT_EQ(std::vector<u8>(b.begin() + 48, b.begin() + 58), (std::vector<u8>{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<u8>(b.begin() + 60, b.begin() + 70), address_of(5));
    EXPECT_EQ(std::vector<u8>(b.begin() + 72, b.end()), rec);
    EXPECT_EQ(b[47], 4);
    EXPECT_EQ(b[10] | b[11] << 8, 0x2345);
    EXPECT_EQ(b[58] | b[59] << 8, 0x2345);
    EXPECT_EQ(b[70] | b[71] << 8, 0x2345);
    EXPECT_EQ(b[34], 1);
    EXPECT_EQ(b[40], 43);
    EXPECT_EQ(ipx.requests.back().function, 3u);
    EXPECT_EQ(ipx.requests.back().es * 16u + ipx.requests.back().si, buffer(0));

    // To machine 2: its node, but this machine's network.
    send(2, rec);
    b = ipx.sends.back();
    EXPECT_EQ(std::vector<u8>(b.begin() + 28, b.begin() + 34), (std::vector<u8>{0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));
    // Machine 2's table entry has network 9,9,9,9, yet the packet carries 0,0,0,1 from entry 0.
    EXPECT_EQ(std::vector<u8>(b.begin() + 48, b.begin() + 58), (std::vector<u8>{0, 0, 0, 1, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));

    // A machine beyond the table: nothing sent.
    send(3, rec);
    EXPECT_EQ(ipx.sends.size(), 2u);
}

TEST_F(Ipx, FailedSendsEndTheGame) {
    set_up_buffers();
    wr32(link_machine_count, 1);
    // The result of a send is looked at when the next one starts, so a code left in buffer 0 stops
    // the game before anything new goes out: FCh prints as 252.
    wr8(buffer(0) + IpxBuffer_completion, 0xFC);  // the previous send failed
    push_args({0, 0, 0, 0});
    R.EAX = 0xFFFFFFFF;
    EXPECT_EQ(run_until_exit(mxls_42d74d), 1);
    EXPECT_EQ(tap_.console, "sent 252\n");

    // With the old completion code cleared the send gets past that first check, and the failure
    // now comes from the request itself, with a different message.
    wr8(buffer(0) + IpxBuffer_completion, 0);
    ipx.send_code = 0xFA;
    tap_.console.clear();
    push_args({0, 0, 0, 0});
    R.EAX = 0xFFFFFFFF;
    EXPECT_EQ(run_until_exit(mxls_42d74d), 1);
    EXPECT_EQ(tap_.console, "send 250\n");
}

TEST_F(Ipx, ExchangeKeepsTheNewestRecordOfKnownMachines) {
    set_up_buffers();
    set_machine(0, address_of(5));
    set_machine(1, address_of(6));
    set_machine(2, address_of(7));
    set_machine(3, address_of(8));
    wr32(link_machine_count, 4);
    put_record(3, make_record(501, 0x11));
    put_record(1, make_record(10, 0x22));

    struct Case {
        std::vector<u8> source, payload;
        u32 tick_after;  // record 3's tick afterwards
    };
    // Record 3 starts at tick 501 and only a strictly later tick replaces it, so 500 and 501 are
    // dropped and 502 is kept. The last three have tick 900 and would win on the tick alone; they
    // fail on their mask or their sender.
    const Case cases[] = {
        {address_of(8), make_record(500, 0x33), 501},
        {address_of(8), make_record(501, 0x44), 501},
        {address_of(8), make_record(502, 0x55), 502},
        {address_of(8), make_record(900, kMarker), 502},  // a negotiation record
        {address_of(5), make_record(900, 0x66), 502},     // this machine's own
        {address_of(9), make_record(900, 0x77), 502},     // unknown
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ipx.deliver(c.source, c.payload));
        // Counted after the delivery, which has used up one posted buffer, so the one extra is the
        // buffer given back by the exchange.
        const size_t posted = ipx.posted.size();
        call_keeping_all_but_eax(mxls_42da2b);
        EXPECT_EQ(ipx.posted.size(), posted + 1) << "the buffer is posted again";
        EXPECT_EQ(rd32(record(3)), c.tick_after);
    }
    // The mask shows that the whole record of tick 502 was stored and that no later case changed
    // it.
    EXPECT_EQ(rd32(record(3) + LinkInputRecord_input_mask), 0x55u);
    EXPECT_EQ(get_record(1), make_record(10, 0x22));
    EXPECT_EQ(get_record(0), std::vector<u8>(13, 0));

    // An error code in a finished buffer ends the game.
    ipx.deliver(address_of(8), make_record(600, 0), 0xFD);
    EXPECT_EQ(run_until_exit(mxls_42da2b), 1);
    EXPECT_EQ(tap_.console, "rcv 253\n");
}

TEST_F(Ipx, NegotiationLearnsMachinesAndKeepsTheLowestCountdown) {
    set_up_buffers();
    set_machine(0, address_of(5));
    wr32(link_machine_count, 1);

    // A new sender is learnt with its record; this machine's own broadcast
    // changes nothing.
    ipx.deliver(address_of(9), make_record(1, kMarker, 5));
    ipx.deliver(address_of(5), make_record(1, kMarker, 1));
    call_keeping_all_but_eax(mxls_42daf9);
    EXPECT_EQ(R.EAX, 2u);
    EXPECT_EQ(get_bytes(link_machine_addresses + 10, 10), address_of(9));
    // In a negotiation record the countdown occupies the byte that this field names.
    EXPECT_EQ(rd8(record(1) + LinkInputRecord_mouse_dx), 5);
    EXPECT_EQ(get_record(0), std::vector<u8>(13, 0));

    struct Case {
        u8 countdown, kept;
    };
    // The comparison is signed: 6 and 5 leave 5 in place, 4 replaces it, and FFh counts as -1 and
    // replaces 4.
    for (const Case& c : {Case{6, 5}, Case{5, 5}, Case{4, 4}, Case{0xFF, 0xFF}}) {
        ipx.deliver(address_of(9), make_record(2, kMarker, c.countdown));
        // As a signed byte 80h is -128, lower than any countdown used here, so it would show at
        // once if a record without the marker were taken.
        ipx.deliver(address_of(9), make_record(2, 0x1234, 0x80));  // a game record is dropped
        call_keeping_all_but_eax(mxls_42daf9);
        EXPECT_EQ(R.EAX, 2u);
        EXPECT_EQ(rd8(record(1) + LinkInputRecord_mouse_dx), c.kept) << (int)c.countdown;
    }

    // With 16 machines known, a 17th is not learnt.
    wr32(link_machine_count, 16);
    ipx.deliver(address_of(0x77), make_record(3, kMarker, 1));
    call_keeping_all_but_eax(mxls_42daf9);
    EXPECT_EQ(R.EAX, 16u);
    EXPECT_EQ(tap_.console, "17 machines\n");
}

TEST_F(Ipx, LinkPlayersInDescendingOrderOfAddress) {
    struct Case {
        std::vector<u8> nodes;
        std::vector<u32> player_machine, player_number;
        u32 master, is_master;
    };
    // The two tables are inverses: player to machine, and machine to player. Nodes 9, 2, 7, 5 sort
    // to 9, 7, 5, 2, which are machines 0, 2, 3, 1; so machine 1 is player 3. Player 0's machine
    // is the master, and this machine, always entry 0, is master only if it is that one.
    const Case cases[] = {
        {{5, 9, 2}, {1, 0, 2}, {1, 0, 2}, 1, 0},
        {{5}, {0}, {0}, 0, 1},
        {{5, 5}, {0, 1}, {0, 1}, 0, 1},  // equal addresses are never swapped
        {{9, 2, 7, 5}, {0, 2, 3, 1}, {0, 3, 1, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        for (u32 j = 0; j < c.nodes.size(); j++) set_machine(j, address_of(c.nodes[j]));
        wr32(link_machine_count, (u32)c.nodes.size());
        call_keeping_all_but_eax(mxls_42d68f);
        EXPECT_EQ(R.EAX, c.is_master);
        for (u32 k = 0; k < c.nodes.size(); k++) {
            EXPECT_EQ(rd32(link_player_machine + 4 * k), c.player_machine[k]) << k;
            EXPECT_EQ(rd32(link_player_number + 4 * k), c.player_number[k]) << k;
        }
        // Entries past the machine count still map each player to the machine of the same index.
        for (u32 k = (u32)c.nodes.size(); k < 16; k++) EXPECT_EQ(rd32(link_player_machine + 4 * k), k);
        EXPECT_EQ(rd32(link_master_machine), c.master);
        EXPECT_EQ(rd32(link_is_master), c.is_master);
    }
}

TEST_F(Ipx, AddressComparisonAndSourceMatch) {
    set_machine(0, {0, 0, 0, 1, 0, 0, 0, 0, 0, 5});
    set_machine(1, {0, 0, 0, 2, 0, 0, 0, 0, 0, 1});
    set_machine(2, {0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0});
    struct Case {
        u32 a, b, result;
    };
    // Bytes are compared from the first on, so the network decides before the node: entry 0 is
    // below entry 1 although its node 5 is above 1. They are unsigned too, since 80h ranks above
    // 0.
    for (const Case& c : {Case{0, 1, 0xFFFFFFFF}, Case{1, 0, 1}, Case{0, 2, 0xFFFFFFFF}, Case{2, 2, 0}}) {
        R.EAX = c.a;
        R.EDX = c.b;
        call_guest(mxls_42d640);
        EXPECT_EQ(R.EAX, c.result) << c.a << " " << c.b;
    }
    wr32(ipx_buffers + 4, 0x500000);
    put_bytes(0x500000 + IpxBuffer_source_network, {0, 0, 0, 2, 0, 0, 0, 0, 0, 1});
    for (u32 j : {0u, 1u, 2u}) {
        R.EAX = 1;
        R.EDX = j;
        call_guest(mxls_42d603);
        // All ten bytes have to match; entries 0 and 2 already differ in the network.
        EXPECT_EQ(R.EAX, j == 1 ? 1u : 0u) << j;
    }
}

TEST_F(Ipx, NegotiationWithASecondMachine) {
    // A driver on whose network a second machine answers every broadcast
    // with a negotiation record of its own.
    ipx.on_send = [](ScriptedIpx& d, const std::vector<u8>& packet) {
        // Byte 52 is the first byte of the destination node, FFh in a broadcast. The answer is
        // delivered during the send, so it needs a listening buffer by then.
        if (packet[52] == 0xFF) d.deliver(address_of(9), make_record(7, kMarker, 3));
    };
    call_keeping_all_but_eax(mxls_42dd67);
    call_keeping_all_but_eax(mxls_42dc93);
    // Posting the buffers has to come before the first broadcast, and opening the socket before
    // both.
    call_keeping_all_but_eax(mxls_42dc31);
    wr32(link_machine_count, 1);
    for (int pass = 0; pass < 3; pass++) {
        send(0xFFFFFFFF, make_record(0, kMarker, (u8)(9 - pass)));
        call_keeping_all_but_eax(mxls_42daf9);
        // The same sender answers on every pass but is learnt once, so the count stays at 2.
        EXPECT_EQ(R.EAX, 2u);
    }
    EXPECT_EQ(get_bytes(link_machine_addresses + 10, 10), address_of(9));
    call_keeping_all_but_eax(mxls_42d68f);
    // Node 9 is above this machine's 5, so the second machine becomes player 0 and master, and
    // this one is player 1.
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd32(link_master_machine), 1u);
    EXPECT_EQ(rd32(link_player_number), 1u);
    EXPECT_EQ(rd32(link_player_number + 4), 0u);
    call_keeping_all_but_eax(mxls_42ddf7);
    // Function 1 closes the socket.
    EXPECT_EQ(ipx.requests.back().function, 1u);
    call_keeping_all_but_eax(mxls_42dc89);
    EXPECT_EQ(R.EAX, 0u);
}

}  // namespace
