// Input records on the serial line: the frames the send queues, the
// rebuilt tick and slot owners of the unpack, the receive's resynchronising
// search, the two wrappers, and a record sent through an echoing UART.
#include "link_fixture.h"

namespace {

using namespace linktest;

// A record from its fields.
std::vector<u8> make_record(u32 tick, u32 mask, u8 dx, u8 dy, u8 ch, u8 slot_lo, u8 slot_hi) {
    std::vector<u8> r;
    for (u32 v : {tick, mask})
        for (int i = 0; i < 4; i++) r.push_back((u8)(v >> (8 * i)));
    for (u8 b : {dx, dy, ch, slot_lo, slot_hi}) r.push_back(b);
    return r;
}

// The frame the send builds for a record, computed here independently.
std::vector<u8> make_frame(const std::vector<u8>& rec) {
    std::vector<u8> data(rec.begin() + 4, rec.begin() + 11);
    data.push_back((u8)((rec[11] & 0x33) | ((rec[12] & 0x33) << 2)));
    std::vector<u8> packet = {0, rec[0]};
    for (int i = 0; i < 8; i++) {
        if (data[i]) packet.push_back(data[i]);
        else packet[0] |= (u8)(1 << i);
    }
    u8 c = 0;
    for (u8 b : packet) c = (u8)(((c << 1) | (c >> 7)) ^ b);
    std::vector<u8> frame(2 + packet.size());
    frame[0] = (u8)(0x80 | ((c >> 4) ^ (c & 0x0F)));
    frame[1] = c;
    std::copy(packet.begin(), packet.end(), frame.begin() + 2);
    return frame;
}

class SerialFrames : public LinkTest {
protected:
    ScriptedUart uart;
    void SetUp() override {
        LinkTest::SetUp();
        attach(uart);
        wr32(base_port, 0x3F8);
        wr32(tx_burst, 16);
    }
    // Sends record 0 holding rec; returns what left for the line.
    std::vector<u8> send(const std::vector<u8>& rec) {
        put_record(0, rec);
        uart.sent.clear();
        R.EAX = record(0);
        call_keeping_all_but_eax(mxls_42caee);
        return uart.sent;
    }
    // Receives into a scratch record; returns EAX.
    u32 receive() {
        R.EAX = 0x500000;
        call_keeping_all_but_eax(mxls_42cc00);
        return R.EAX;
    }
    u32 waiting() const { return (rd32(rx_ring_write) - rd32(rx_ring_read)) & 0x3FF; }
};

TEST_F(SerialFrames, SendQueuesThePackedFrame) {
    EXPECT_EQ(send(make_record(0x105, 0, 0, 0, 0, 0, 0)), (std::vector<u8>{0x85, 0xFA, 0xFF, 0x05}));
    EXPECT_EQ(send(make_record(0x12, 0x402, 0x03, 0xFE, 0, 0x21, 0x03)),
              (std::vector<u8>{0x85, 0x8D, 0x4C, 0x12, 0x02, 0x04, 0x03, 0xFE, 0x2D}));
    std::vector<u8> full = make_record(0x7F, 0x04030201, 0x05, 0x06, 0x07, 0x11, 0x22);
    std::vector<u8> frame = send(full);
    EXPECT_EQ(frame.size(), 12u);
    EXPECT_EQ(frame, make_frame(full));

    // The pack alone: EAX = the packet's length.
    put_record(0, make_record(0x105, 0, 0, 0, 0, 0, 0));
    R.EAX = record(0);
    call_keeping_all_but_eax(mxls_42c962);
    EXPECT_EQ(R.EAX, 2u);
}

TEST_F(SerialFrames, UnpackRebuildsTheTickAndCutsTheSlotOwners) {
    struct Case {
        u32 ref;
        u8 tick_byte;
        u32 tick;
    };
    for (const Case& c : {Case{0x1FF, 0x05, 0x205}, Case{0x1FF, 0xFF, 0x1FF}, Case{0x1FF, 0x00, 0x200},
                          Case{0x1234, 0x40, 0x1240}}) {
        put_record(1, make_record(c.ref, 0, 0, 0, 0, 0, 0));
        // Packet: mask FEh (only data byte 0), the tick byte, then 9 = mask byte 0.
        put_bytes(rx_staging, {0xFE, c.tick_byte, 0x09});
        R.EAX = 0x500000;
        call_keeping_all_but_eax(mxls_42c9fb);
        EXPECT_EQ(R.EAX, 13u);
        EXPECT_EQ(get_bytes(0x500000, 13), make_record(c.tick, 9, 0, 0, 0, 0, 0)) << c.tick_byte;
    }
    // Slot owners 5, 2, 7, 13 arrive as 1, 2, 3, 1.
    put_record(1, make_record(0, 0, 0, 0, 0, 0, 0));
    std::vector<u8> frame = make_frame(make_record(0, 0, 0, 0, 0, 0x25, 0xD7));
    ring_receive(frame);
    EXPECT_EQ(receive(), 1u);
    EXPECT_EQ(rd16(0x500000 + LinkInputRecord_slot_owner), 0x1321);
}

TEST_F(SerialFrames, ReceiveWaitsForWholeFramesAndResynchronises) {
    std::vector<u8> frame = make_frame(make_record(0x12, 0x402, 0x03, 0xFE, 0, 0x21, 0x03));  // 9 bytes

    ring_receive({frame[0], frame[1], frame[2]});
    EXPECT_EQ(receive(), 0u);
    EXPECT_EQ(waiting(), 3u);
    ring_receive({frame[3]});  // 4 of the 9 bytes
    EXPECT_EQ(receive(), 0u);
    EXPECT_EQ(waiting(), 4u);
    ring_receive(std::vector<u8>(frame.begin() + 4, frame.end()));
    EXPECT_EQ(receive(), 1u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(rd32(0x500000 + LinkInputRecord_input_mask), 0x402u);

    // A stray leading byte is skipped without counting; a byte damaged after
    // the mask and tick counts one bad frame, of which only the first byte
    // is skipped.
    std::vector<u8> damaged = frame;
    damaged[5] ^= 0x40;
    ring_receive({0x90});
    ring_receive(damaged);
    EXPECT_EQ(receive(), 0u);
    EXPECT_EQ(rd32(serial_bad_frames), 1u);
    EXPECT_EQ(waiting(), 8u);

    // The search goes on through the rest and finds the next good frame.
    ring_receive(make_frame(make_record(0x13, 0x1, 0, 0, 0, 0, 0)));
    EXPECT_EQ(receive(), 1u);
    EXPECT_EQ(rd32(0x500000 + LinkInputRecord_input_mask), 1u);
    EXPECT_EQ(rd8(0x500000), 0x13);
    EXPECT_EQ(waiting(), 0u);
}

TEST_F(SerialFrames, ANewFrameReplacesOneStillWaitingBehindOthers) {
    wr32(tx_burst, 0);  // nothing leaves
    std::vector<u8> a = make_record(1, 1, 0, 0, 0, 0, 0), b = make_record(2, 2, 0, 0, 0, 0, 0),
                    c = make_record(3, 3, 0, 0, 0, 0, 0);
    // A at the front of the ring stays; B queues behind it; C replaces B.
    send(a);
    send(b);
    std::vector<u8> expected = make_frame(a);
    for (u8 x : make_frame(b)) expected.push_back(x);
    EXPECT_EQ(tx_waiting(), expected);
    send(c);
    expected = make_frame(a);
    for (u8 x : make_frame(c)) expected.push_back(x);
    EXPECT_EQ(tx_waiting(), expected);
}

TEST_F(SerialFrames, WrappersKeepTheirKindOfRecord) {
    put_record(1, make_record(0x500, 0, 0, 0, 0, 0, 0));
    std::vector<u8> game1 = make_record(0x5FF, 0x10, 0, 0, 0, 0, 0);
    std::vector<u8> game2 = make_record(0x601, 0x20, 0, 0, 0, 0, 0);
    std::vector<u8> nego = make_record(0x600, kMarker, 4, 0, 0, 0, 0);

    // Only game records waiting: the negotiation wrapper takes none and they
    // are gone.
    ring_receive(make_frame(game1));
    ring_receive(make_frame(game2));
    R.EAX = 0xEEEE;
    call_keeping_all_but_eax(mxls_42d9f9);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(rd32(record(1)), 0x500u);

    ring_receive(make_frame(nego));
    call_keeping_all_but_eax(mxls_42d9f9);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(rd32(record(1) + LinkInputRecord_input_mask), kMarker);

    // The game wrapper: a negotiation record is dropped, the last game
    // record not older than record 1 is kept.
    put_record(1, make_record(0x5F0, 0, 0, 0, 0, 0, 0));
    ring_receive(make_frame(game1));
    ring_receive(make_frame(nego));
    ring_receive(make_frame(game2));
    call_keeping_all_but_eax(mxls_42d9c1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(get_record(1), game2);
}

TEST_F(SerialFrames, OlderGameRecordIsDropped) {
    // A record whose rebuilt tick would pass 2^32 counts as older.
    put_record(1, make_record(0xFFFFFFF0, 0x7, 0, 0, 0, 0, 0));
    ring_receive(make_frame(make_record(0x05, 0x10, 0, 0, 0, 0, 0)));
    call_keeping_all_but_eax(mxls_42d9c1);
    EXPECT_EQ(rd32(record(1) + LinkInputRecord_input_mask), 0x7u);
}

TEST_F(SerialFrames, RecordThroughAnEchoingUart) {
    uart.echo = true;
    EXPECT_EQ(open_uart(0x3F8, 600, 4, 14), 0u);
    std::vector<u8> rec = make_record(0xC8, 0x2000100, 0xFB, 0x07, 'A', 0x75, 0xE6);
    put_record(0, rec);
    R.EAX = record(0);
    call_keeping_all_but_eax(mxls_42caee);
    call_keeping_all_but_eax(mxls_42d9c1);
    std::vector<u8> expected = rec;
    expected[11] &= 0x33;
    expected[12] &= 0x33;
    EXPECT_EQ(get_record(1), expected);
    EXPECT_EQ(rd32(serial_bad_frames), 0u);
}

}  // namespace
