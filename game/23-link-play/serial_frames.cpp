// Input records on the serial line.  A record travels packed: a mask of its
// zero data bytes, the low byte of its tick, then the data bytes that are
// not zero (the four slot owners cut to two bits each, in one byte).  A
// frame puts a header and a checksum in front:
//   header 80h | (C >> 4 ^ C & 0Fh), checksum C, packet (2 to 10 bytes)
// where C is the packet's bytes folded as C = rol8(C, 1) ^ b.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRingMask = 0x3FF;
constexpr u32 kNegotiationMarker = 0xD72B524D;
constexpr u32 kRecord1 = link_records + LinkInputRecord_size;

u8 fold(u8 c, u8 b) { return (u8)(((c << 1) | (c >> 7)) ^ b); }

u32 set_bits8(u8 v) { return (u32)__builtin_popcount(v); }

}  // namespace

// Packs the record at EAX into the send staging: EAX = the packet's length,
// 2 to 10.  Keeps every other register.
void mxls_42c962() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr8(tx_staging + 1, rd8(R.EAX + LinkInputRecord_tick));
    for (u32 i = 0; i < 7; i++) wr8(tx_staging + 2 + i, rd8(R.EAX + LinkInputRecord_input_mask + i));
    R.EDX = rd8(R.EAX + LinkInputRecord_slot_owner) & 0x33;
    R.EDX |= (rd8(R.EAX + LinkInputRecord_slot_owner + 1) & 0x33) << 2;
    wr8(tx_staging + 9, lo8(R.EDX));
    wr8(tx_staging, 0);
    R.EAX = 2;
    for (R.ECX = 0; R.ECX < 8; R.ECX++) {
        poll_tick();
        R.EBX = rd8(tx_staging + 2 + R.ECX);
        if (R.EBX != 0) {
            wr8(tx_staging + R.EAX, lo8(R.EBX));
            R.EAX++;
        } else {
            wr8(tx_staging, (u8)(rd8(tx_staging) | (1u << R.ECX)));
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Unpacks the receive staging into the record at EAX.  The tick is rebuilt
// from its low byte as the first value at or above record 1's tick with
// that low byte.  EAX = 13; keeps every other register.
void mxls_42c9fb() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EDI = R.EAX;
    R.EBP = rd32(kRecord1 + LinkInputRecord_tick);
    R.EBX = rd8(rx_staging);
    R.EDX = 10 - set_bits8(lo8(R.EBX));
    for (R.ECX = 8; R.ECX-- > 0;) {
        poll_tick();
        if (R.EBX & (1u << R.ECX)) {
            wr8(rx_staging + 2 + R.ECX, 0);
        } else {
            R.EDX--;
            wr8(rx_staging + 2 + R.ECX, rd8(rx_staging + R.EDX));
        }
    }
    R.ESI = rd8(rx_staging + 1);
    if (R.ESI >= (R.EBP & 0xFF)) R.EAX = (R.EBP & 0xFFFFFF00) | R.ESI;
    else R.EAX = ((R.EBP + 0x100) & 0xFFFFFF00) | R.ESI;
    wr32(R.EDI + LinkInputRecord_tick, R.EAX);
    for (u32 i = 0; i < 7; i++) wr8(R.EDI + LinkInputRecord_input_mask + i, rd8(rx_staging + 2 + i));
    R.EAX = rd8(rx_staging + 9);
    wr8(R.EDI + LinkInputRecord_slot_owner, (u8)(R.EAX & 0x33));
    wr8(R.EDI + LinkInputRecord_slot_owner + 1, (u8)((R.EAX >> 2) & 0x33));
    R.EAX = LinkInputRecord_size;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Sends the record at EAX: packs it, queues its frame in the transmit ring
// and starts the transmitter.  A frame still waiting behind older bytes is
// replaced by the new one, so at most one frame queues behind the one that
// is leaving.  Keeps every register but EAX.
void mxls_42caee() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= 4;  // the header
    call(0x42caee, mxls_42c962);
    R.ECX = R.EAX;  // packet length
    R.EBX = 0;      // checksum
    for (R.ESI = 0; R.ESI < R.ECX; R.ESI++) {
        poll_tick();
        R.EBX = fold(lo8(R.EBX), rd8(tx_staging + R.ESI));
    }
    wr32(R.ESP, 0x80 | ((R.EBX >> 4) ^ (R.EBX & 0x0F)));

    push32(rt_get_eflags());
    rt_cli();
    R.EDX = rd32(tx_ring_write) & kRingMask;
    R.EAX = (R.EDX - rd32(tx_ring_read)) & kRingMask;     // bytes not sent yet
    R.ESI = (R.EDX - rd32(tx_frame_start)) & kRingMask;  // bytes since the last frame began
    if (R.EAX > R.ESI) wr32(tx_ring_write, rd32(tx_frame_start) & kRingMask);
    wr32(tx_frame_start, rd32(tx_ring_write) & kRingMask);
    rt_set_eflags(pop32());

    serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, rd8(R.ESP));
    serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, lo8(R.EBX));
    for (R.ESI = 0; R.ESI < R.ECX; R.ESI++) {
        poll_tick();
        serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, rd8(tx_staging + R.ESI));
    }

    push32(rt_get_eflags());
    rt_cli();
    call(0x42caee, mxls_42c6e0);
    rt_set_eflags(pop32());
    R.ESP += 4;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Takes the next complete frame from the receive ring into the record at
// EAX: EAX = 1 when one was taken, 0 when none is complete.  Bytes that
// cannot start a frame are skipped; a frame with a wrong checksum counts in
// serial_bad_frames and only its first byte is skipped, so a frame that
// began inside it is still found.  Keeps every register but EAX.
void mxls_42cc00() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(R.EAX);  // the destination
    push32(rt_get_eflags());
    rt_cli();
    call(0x42cc00, mxls_42c675);
    rt_set_eflags(pop32());

    auto at = [](u32 r, u32 k) { return rd8(rx_ring + ((r + k) & kRingMask)); };
    auto skip = [](u32 r) { wr32(rx_ring_read, (r + 1) & kRingMask); };
    R.EAX = 0;
    for (;;) {
        poll_tick();
        R.ESI = rd32(rx_ring_read) & kRingMask;
        R.EBP = (rd32(rx_ring_write) - R.ESI) & kRingMask;  // bytes waiting
        if (R.EBP <= 3) break;
        R.EBX = at(R.ESI, 0);  // header
        R.ECX = at(R.ESI, 1);  // checksum
        if ((R.EBX & 0xF0) != 0x80) {
            skip(R.ESI);
            continue;
        }
        R.EDX = ((R.EBX ^ R.ECX) & 0x0F) == 0 ? 1 : 0;
        if ((R.EDX ^ (R.ECX >> 4)) == 0) {
            skip(R.ESI);
            continue;
        }
        R.EDI = 10 - set_bits8(at(R.ESI, 2));  // packet length
        if (R.EDI + 2 > R.EBP) break;
        R.EDX = 0;
        for (u32 k = 0; k < R.EDI; k++) {
            poll_tick();
            R.EDX = fold(lo8(R.EDX), at(R.ESI, 2 + k));
        }
        if (R.EDX != R.ECX) {
            wr32(serial_bad_frames, rd32(serial_bad_frames) + 1);
            skip(R.ESI);
            continue;
        }
        for (u32 k = 0; k < R.EDI; k++) {
            poll_tick();
            wr8(rx_staging + k, at(R.ESI, 2 + k));
        }
        wr32(rx_ring_read, (R.ESI + R.EDI + 2) & kRingMask);
        R.EAX = esp32(0);
        call(0x42cc00, mxls_42c9fb);
        R.EAX = 1;
        break;
    }
    R.ESP += 4;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

namespace {

// True when the record at a carries the negotiation marker.
bool negotiation_record(u32 a) { return rd32(a + LinkInputRecord_input_mask) == kNegotiationMarker; }

}  // namespace

// Takes every complete frame waiting and keeps the game records: one whose
// tick is not below record 1's replaces record 1; negotiation records and
// older ones are dropped.  EAX = 0; keeps every other register.
void mxls_42d9c1() {
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= 16;
    for (;;) {
        poll_tick();
        R.EAX = R.ESP;
        call(0x42d9c1, mxls_42cc00);
        if (R.EAX == 0) break;
        if (negotiation_record(R.ESP)) continue;
        if (rd32(R.ESP + LinkInputRecord_tick) < rd32(kRecord1 + LinkInputRecord_tick)) continue;
        for (R.ESI = 0; R.ESI < LinkInputRecord_size; R.ESI++) wr8(kRecord1 + R.ESI, rd8(R.ESP + R.ESI));
    }
    R.ESP += 16;
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Takes every complete frame waiting and keeps the negotiation records in
// record 1; game records are dropped.  EAX = 1 when a negotiation record
// was taken, else 0; keeps every other register.
void mxls_42d9f9() {
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = 0;
    R.ESP -= 16;
    for (;;) {
        poll_tick();
        R.EAX = R.ESP;
        call(0x42d9f9, mxls_42cc00);
        if (R.EAX == 0) break;
        if (!negotiation_record(R.ESP)) continue;
        for (R.EDI = 0; R.EDI < LinkInputRecord_size; R.EDI++) wr8(kRecord1 + R.EDI, rd8(R.ESP + R.EDI));
        R.ESI = 1;
    }
    R.EAX = R.ESI;
    poll_tick();
    R.ESP += 16;
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}
