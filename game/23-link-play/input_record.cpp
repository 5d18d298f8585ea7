// The link input record: the held keys of the key snapshot as a 31-bit
// mask and back, the clearing of the records, the four team-slot owners
// packed in each record, the exchange's one-second deadline and the time of
// day that the negotiation draws chance from.
#include "game/mxls.h"

using namespace mxls;

namespace {

// Snapshot scan code of each mask bit from 0 to 28; bit 8 (Shift) stands for
// both Shift keys and is handled on its own.
constexpr u8 kMaskScanCodes[29] = {
    0x19,                                                        // P
    0x02, 0x03, 0x04, 0x05, 0x06,                                // 1 to 5
    0x0C, 0x0D,                                                  // minus, equals
    0x2A,                                                        // Shift (and 36h)
    0x4B, 0x4D, 0x48, 0x50,                                      // Left, Right, Up, Down
    0x1C, 0x39,                                                  // Enter, Space
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44,  // F1 to F10
    0x57, 0x32, 0x38, 0x01,                                      // F11, M, Alt, Esc
};
constexpr u32 kShiftBit = 8;
constexpr u8 kRightShift = 0x36;
constexpr u32 kLeftButtonBit = 29;
constexpr u32 kRightButtonBit = 30;
constexpr u32 kRecordsBytes = 16 * LinkInputRecord_size;
constexpr u32 kDeadlineTicks = 50;

}  // namespace

// Clears the key snapshot and both mouse button flags.  EAX = 256; keeps
// every other register.
void mxls_42d17a() {
    push32(R.EDX);
    R.EDX = 0;
    R.EAX = 0;
    do {
        poll_tick();
        wr32(KeySnapshot + R.EAX, R.EDX);
        R.EAX += 4;
    } while (R.EAX != 256);
    wr32(mouse_left, R.EDX);
    wr32(mouse_right, R.EDX);
    R.EDX = pop32();
    RET();
}

// Holds the keys and buttons of the mask in EAX: each set bit writes 1 to
// its snapshot byte (Shift to both) or button flag; clear bits write
// nothing, bit 31 is ignored.  Keeps every register.
void mxls_42d19d() {
    push32(R.EBX);
    for (u32 bit = 0; bit < 29; bit++) {
        poll_tick();
        if (!(R.EAX & (1u << bit))) continue;
        R.EBX = kMaskScanCodes[bit];
        wr8(KeySnapshot + R.EBX, 1);
        if (bit == kShiftBit) wr8(KeySnapshot + kRightShift, 1);
    }
    if (R.EAX & (1u << kLeftButtonBit)) wr32(mouse_left, 1);
    if (R.EAX & (1u << kRightButtonBit)) wr32(mouse_right, 1);
    R.EBX = pop32();
    RET();
}

// Builds the mask of the held snapshot keys and mouse buttons: EAX = the
// mask; keeps every other register.
void mxls_42d337() {
    push32(R.EDX);
    R.EAX = 0;
    for (u32 bit = 0; bit < 29; bit++) {
        poll_tick();
        R.EDX = rd8(KeySnapshot + kMaskScanCodes[bit]);
        if (bit == kShiftBit) R.EDX |= rd8(KeySnapshot + kRightShift);
        if (R.EDX != 0) R.EAX |= 1u << bit;
    }
    if (rd32(mouse_left) != 0) R.EAX |= 1u << kLeftButtonBit;
    if (rd32(mouse_right) != 0) R.EAX |= 1u << kRightButtonBit;
    R.EDX = pop32();
    RET();
}

// Clears all 16 records.  EAX = 208; keeps every other register.
void mxls_42de2a() {
    push32(R.EDX);
    R.EDX = 0;
    R.EAX = 0;
    do {
        poll_tick();
        wr8(link_records + R.EAX, lo8(R.EDX));
        R.EAX++;
    } while (R.EAX != kRecordsBytes);
    R.EDX = pop32();
    RET();
}

// Sets the owner of a team slot: EAX = record number, EDX = slot 0-3, BL =
// owner (low four bits).  Leaves EAX = 4 x slot, EDX = 13 x record number
// and EBX = (EBX AND FFFF000Fh) shifted to the slot's field.
void mxls_42ef86() {
    push32(R.ECX);
    push32(R.ESI);
    R.EBX &= 0xFFFF000Fu;
    R.ECX = R.EDX << 2;
    R.EDX = R.EAX * LinkInputRecord_size;
    R.EAX = R.ECX;
    R.EBX <<= (R.ECX & 31);
    R.ESI = 0xFu << (R.ECX & 31);
    u16 owners = rd16(link_records + R.EDX + LinkInputRecord_slot_owner);
    owners = (u16)((owners & ~R.ESI) | R.EBX);
    wr16(link_records + R.EDX + LinkInputRecord_slot_owner, owners);
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Gets the owner of a team slot: EAX = record number, EDX = slot 0-3.
// EAX = the owner 0-15, EDX = the record number; keeps every other register.
void mxls_42efc4() {
    push32(R.ECX);
    R.ECX = R.EDX << 2;
    R.EDX = R.EAX;
    R.EAX = rd16(link_records + R.EDX * LinkInputRecord_size + LinkInputRecord_slot_owner);
    R.EAX = (R.EAX >> (R.ECX & 31)) & 0xF;
    R.ECX = pop32();
    RET();
}

// One pass of a wait of the exchange: arms the deadline a second of ticks
// ahead (EAX = the deadline), or, once armed and reached, marks the wait as
// timed out.  EDX = the deadline as found; keeps every other register.
void mxls_42d4d3() {
    R.EDX = rd32(link_deadline);
    test32(R.EDX, R.EDX);
    if (cc_e()) {
        R.EAX = rd32(timer_ticks) + kDeadlineTicks;
        wr32(link_deadline, R.EAX);
        RET();
    }
    cmp32(rd32(timer_ticks), R.EDX);
    if (cc_ge() && rd32(link_timed_out) == 0) wr32(link_timed_out, 1);
    RET();
}

// The end of a wait: disarms the deadline and clears the time-out.  Keeps
// every register.
void mxls_42d509() {
    push32(R.EBX);
    push32(R.EDX);
    wr32(link_deadline, 0);
    if (rd32(link_timed_out) != 0) wr32(link_timed_out, 0);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

namespace {

// Reads the time of day into a 4-byte record on the guest stack (hour,
// minute, second, hundredths); leaves ESP at the record.
void read_time_of_day(u32 return_address) {
    R.ESP -= 4;
    R.EAX = R.ESP;
    call(return_address, mxls_dos_gettime);
}

}  // namespace

// Time of day in seconds.  Keeps every register but EAX.
void mxls_42d526() {
    push32(R.EBX);
    push32(R.EDX);
    read_time_of_day(0x42d526);
    R.EAX = rd8(R.ESP) * 3600u + rd8(R.ESP + 1) * 60u + rd8(R.ESP + 2);
    R.ESP += 4;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Time of day in hundredths of a second.  Keeps every register but EAX.
void mxls_42d566() {
    push32(R.EBX);
    push32(R.EDX);
    read_time_of_day(0x42d566);
    R.EAX = rd8(R.ESP) * 360000u + rd8(R.ESP + 1) * 6000u + rd8(R.ESP + 2) * 100u + rd8(R.ESP + 3);
    R.ESP += 4;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
