// The link input record: the key mask in both directions, the record clear,
// the slot owners, the exchange deadline and the time of day.
#include "link_fixture.h"

namespace {

using namespace linktest;

class InputRecord : public LinkTest {
protected:
    u32 build_mask() {
        call_keeping_all_but_eax(mxls_42d337);
        return R.EAX;
    }
    // Clears the local input and applies the mask, as applying a record does.
    void apply(u32 mask) {
        call_keeping_all_but_eax(mxls_42d17a);
        EXPECT_EQ(R.EAX, 256u);
        R.EAX = mask;
        call_keeping_all_but_eax(mxls_42d19d);
        EXPECT_EQ(R.EAX, mask);
    }
    std::vector<u32> held_keys() const {
        std::vector<u32> v;
        for (u32 k = 0; k < 256; k++)
            if (rd8(KeySnapshot + k)) v.push_back(k);
        return v;
    }
};

// The scan code of each mask bit from 0 to 28 (Shift as the left key).
constexpr u8 kScanCodeOfBit[29] = {0x19, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0C, 0x0D, 0x2A, 0x4B,
                                   0x4D, 0x48, 0x50, 0x1C, 0x39, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                                   0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x32, 0x38, 0x01};

TEST_F(InputRecord, EachKeyTravelsAsItsOwnBit) {
    for (u32 bit = 0; bit < 29; bit++) {
        apply(0);
        wr8(KeySnapshot + kScanCodeOfBit[bit], 1);
        EXPECT_EQ(build_mask(), 1u << bit) << "bit " << bit;
        apply(1u << bit);
        std::vector<u32> expected = {kScanCodeOfBit[bit]};
        if (bit == 8) expected.push_back(0x36);
        EXPECT_EQ(held_keys(), expected) << "bit " << bit;
    }
}

TEST_F(InputRecord, ShiftButtonsAndKeysWithoutABit) {
    // Right Shift alone builds bit 8; applied, it holds both Shift keys.
    wr8(KeySnapshot + 0x36, 1);
    EXPECT_EQ(build_mask(), 1u << 8);
    apply(1u << 8);
    EXPECT_EQ(held_keys(), (std::vector<u32>{0x2A, 0x36}));

    // The right button as the mouse read stores it (2) builds bit 30; the
    // apply stores 1.  Both buttons and Tab held locally.
    apply(0);
    wr32(mouse_left, 1);
    wr32(mouse_right, 2);
    wr8(KeySnapshot + 0x0F, 1);  // Tab has no bit
    EXPECT_EQ(build_mask(), (1u << 29) | (1u << 30));
    apply(1u << 30);
    EXPECT_EQ(rd32(mouse_right), 1u);
    EXPECT_EQ(rd32(mouse_left), 0u);
    EXPECT_EQ(held_keys(), std::vector<u32>{});  // Tab released

    // Bit 31 holds nothing.
    apply(0x80000000u);
    EXPECT_EQ(held_keys(), std::vector<u32>{});
    EXPECT_EQ(rd32(mouse_left) | rd32(mouse_right), 0u);
}

TEST_F(InputRecord, ClearAllRecordsLeavesTheirNeighbours) {
    guest_fill(link_records - 4, 0x5A, 208 + 8);
    call_keeping_all_but_eax(mxls_42de2a);
    EXPECT_EQ(R.EAX, 208u);
    EXPECT_EQ(get_bytes(link_records, 208), std::vector<u8>(208, 0));
    EXPECT_EQ(rd32(link_records - 4), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(link_records + 208), 0x5A5A5A5Au);
}

TEST_F(InputRecord, SlotOwnersPackFourBitsPerSlot) {
    auto set = [&](u32 machine, u32 slot, u32 owner) {
        R.EAX = machine;
        R.EDX = slot;
        R.EBX = 0x12340000 | owner;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(mxls_42ef86);
        EXPECT_EQ(R.EAX, 4 * slot);
        EXPECT_EQ(R.EDX, 13 * machine);
        EXPECT_EQ(R.EBX, ((0x12340000u | owner) & 0xFFFF000Fu) << (4 * slot));
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    };
    auto get = [&](u32 machine, u32 slot) {
        R.EAX = machine;
        R.EDX = slot;
        call_guest(mxls_42efc4);
        EXPECT_EQ(R.EDX, machine);
        return R.EAX;
    };
    set(3, 2, 5);
    set(3, 0, 1);
    EXPECT_EQ(rd16(record(3) + LinkInputRecord_slot_owner), 0x0501);
    EXPECT_EQ(get(3, 2), 5u);
    EXPECT_EQ(get(3, 1), 0u);
    set(3, 3, 0x13);  // only the low four bits are kept
    EXPECT_EQ(rd16(record(3) + LinkInputRecord_slot_owner), 0x3501);
    EXPECT_EQ(get_record(2), std::vector<u8>(13, 0));
    EXPECT_EQ(get_record(4), std::vector<u8>(13, 0));
}

TEST_F(InputRecord, DeadlineArmsASecondAheadAndTimesOut) {
    wr32(timer_ticks, 1000);
    R.EAX = 0xEEEE;
    call_guest(mxls_42d4d3);
    EXPECT_EQ(R.EAX, 1050u);
    EXPECT_EQ(R.EDX, 0u);
    EXPECT_EQ(rd32(link_deadline), 1050u);

    wr32(timer_ticks, 1049);
    R.EAX = 0xEEEE;
    call_guest(mxls_42d4d3);
    EXPECT_EQ(R.EAX, 0xEEEEu);
    EXPECT_EQ(R.EDX, 1050u);
    EXPECT_EQ(rd32(link_timed_out), 0u);

    wr32(timer_ticks, 1050);
    call_guest(mxls_42d4d3);
    EXPECT_EQ(rd32(link_timed_out), 1u);
    EXPECT_EQ(rd32(link_deadline), 1050u);

    R.EAX = 0xEEEE;
    call_keeping_all_but_eax(mxls_42d509);
    EXPECT_EQ(R.EAX, 0xEEEEu);
    EXPECT_EQ(rd32(link_deadline), 0u);
    EXPECT_EQ(rd32(link_timed_out), 0u);
}

// The clock as DOS reports it: CX = hour, minute; DX = second, hundredths.
u32 clock_cx, clock_dx;
void serve_clock(u8 v) {
    if (v == 0x21 && hi8(R.EAX) == 0x2C) {
        R.ECX = clock_cx;
        R.EDX = clock_dx;
        R.CF = 0;
        return;
    }
    rt_int(v);
}

TEST_F(InputRecord, TimeOfDayInSecondsAndHundredths) {
    g_rt_hooks.clib_int = serve_clock;
    struct Case {
        u32 cx, dx, seconds, hundredths;
    };
    for (Case c : {Case{0x0000, 0x0232, 2, 250}, Case{0x0102, 0x0304, 3723, 372304}}) {
        clock_cx = c.cx;
        clock_dx = c.dx;
        call_keeping_all_but_eax(mxls_42d526);
        EXPECT_EQ(R.EAX, c.seconds);
        call_keeping_all_but_eax(mxls_42d566);
        EXPECT_EQ(R.EAX, c.hundredths);
    }
}

}  // namespace
