// Input records over IPX: one record per packet, sent through buffer 0 to
// one machine or to all, taken out of the 31 listen buffers for the game
// exchange or for the negotiation, and the table of machines known by their
// internetwork addresses.  Link players are the machines in descending
// order of address, so every machine numbers them alike.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kIpxSend = 0x03;
constexpr u32 kBufferCount = 32;
constexpr u32 kMaxMachines = 16;
constexpr u32 kPacketType = 4;
constexpr u32 kFragmentBytes = 43;
constexpr u32 kCallRegsRoom = 52;
constexpr u32 kNegotiationMarker = 0xD72B524D;
constexpr u32 kNodeBytes = 6;
constexpr u32 kNetworkBytes = 4;

u32 buffer(u32 n) { return rd32(ipx_buffers + 4 * n); }
u32 machine_address(u32 j) { return link_machine_addresses + IpxAddress_size * j; }
u32 record(u32 j) { return link_records + LinkInputRecord_size * j; }

// printf of a message and its code, then exit with code 1 (exit does not
// return).
void fail(u32 return_address, u32 message, u32 code) {
    push32(code);
    push32(message);
    call(return_address, mxls_43a2e3);  // printf
    R.ESP += 8;
    R.EAX = 1;
    call(return_address, mxls_43a306);  // exit
}

// The finished listen buffer n: exits on an error code; true when its
// packet carries a negotiation record.
bool finished_packet_is_negotiation(u32 return_address, u32 n) {
    R.EAX = rd8(buffer(n) + IpxBuffer_completion);
    if (R.EAX != 0) fail(return_address, ipx_receive_message, R.EAX);
    return rd32(buffer(n) + IpxBuffer_payload + LinkInputRecord_input_mask) == kNegotiationMarker;
}

void copy_bytes(u32 dst, u32 src, u32 n) {
    for (u32 i = 0; i < n; i++) wr8(dst + i, rd8(src + i));
}

}  // namespace

// Does the packet in buffer EAX come from machine EDX?  EAX = 1 when its
// source network and node equal the machine's address, else 0.  Changes
// EDX; keeps every other register.
void mxls_42d603() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = buffer(R.EAX) + IpxBuffer_source_network;
    R.EDX = machine_address(R.EDX);
    R.EAX = 1;
    for (R.ECX = 0; R.ECX < IpxAddress_size; R.ECX++) {
        poll_tick();
        if (rd8(R.EBX + R.ECX) != rd8(R.EDX + R.ECX)) {
            R.EAX = 0;
            break;
        }
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Compares the addresses of machines EAX and EDX byte by byte, unsigned:
// EAX = -1 when the first is lower, 1 when higher, 0 when equal.  Changes
// EDX; keeps every other register.
void mxls_42d640() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = machine_address(R.EAX);
    R.EDX = machine_address(R.EDX);
    R.EAX = 0;
    for (R.ECX = 0; R.ECX < IpxAddress_size; R.ECX++) {
        poll_tick();
        u8 a = rd8(R.EBX + R.ECX), b = rd8(R.EDX + R.ECX);
        if (a != b) {
            R.EAX = a < b ? 0xFFFFFFFF : 1;
            break;
        }
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Numbers the link players: the machines sorted by descending address
// (link_player_machine), each machine's place in that order
// (link_player_number), and the master, the machine with the highest
// address.  EAX = link_is_master; keeps every other register.
void mxls_42d68f() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.ECX = 0; R.ECX < kMaxMachines; R.ECX++) wr32(link_player_machine + 4 * R.ECX, R.ECX);
    do {
        poll_tick();
        R.ESI = 0;  // swapped in this pass
        for (R.ECX = 1; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
            poll_tick();
            R.EAX = rd32(link_player_machine + 4 * (R.ECX - 1));
            R.EDX = rd32(link_player_machine + 4 * R.ECX);
            call(0x42d68f, mxls_42d640);
            if ((i32)R.EAX < 0) {
                R.EBX = rd32(link_player_machine + 4 * (R.ECX - 1));
                wr32(link_player_machine + 4 * (R.ECX - 1), rd32(link_player_machine + 4 * R.ECX));
                wr32(link_player_machine + 4 * R.ECX, R.EBX);
                R.ESI = 1;
            }
        }
    } while (R.ESI != 0);
    for (R.ECX = 0; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
        poll_tick();
        for (R.EBX = 0; R.EBX < kMaxMachines; R.EBX++)
            if (rd32(link_player_machine + 4 * R.EBX) == R.ECX) break;
        wr32(link_player_number + 4 * R.ECX, R.EBX);
    }
    R.EAX = rd32(link_player_machine);
    wr32(link_master_machine, R.EAX);
    R.EAX = R.EAX == 0 ? 1 : 0;
    wr32(link_is_master, R.EAX);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Sends a record through buffer 0: EAX = the destination machine, or a
// negative value for all machines; the record's 13 bytes lie on the stack
// (16 bytes, removed on return).  A destination beyond the table sends
// nothing.  Waits for the driver to finish the previous send; a failed
// send ends the program.  Keeps every register but EAX.
void mxls_42d74d() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    constexpr u32 kRecordArg = 24;  // above the five saved registers and the return address
    R.EDI = R.EAX;
    cmp32(R.EDI, rd32(link_machine_count));
    if ((i32)R.EDI >= 0 && !cc_l()) {
        R.EDI = pop32();
        R.ESI = pop32();
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
        RETN(16);
    }
    R.ESP -= kCallRegsRoom;
    R.ESI = buffer(0);
    R.EAX = R.ESP;
    R.EDX = 0;
    R.EBX = RealModeCallRegs_size;
    call(0x42d74d, mxls_memset);
    wr16(R.ESP + RealModeCallRegs_es, (u16)(R.ESI >> 4));
    wr32(R.ESP + RealModeCallRegs_esi, R.ESI & 0x0F);
    wr32(R.ESP + RealModeCallRegs_ebx, kIpxSend);

    while (rd8(R.ESI + IpxBuffer_in_use) != 0) poll_tick();
    R.EAX = rd8(R.ESI + IpxBuffer_completion);
    if (R.EAX != 0) fail(0x42d74d, ipx_send_pending_message, R.EAX);

    R.EAX = R.ESI;
    R.EDX = 0;
    R.EBX = IpxBuffer_size;
    call(0x42d74d, mxls_memset);
    copy_bytes(R.ESI + IpxBuffer_dest_network, link_machine_addresses, kNetworkBytes);
    copy_bytes(R.ESI + IpxBuffer_source_network, link_machine_addresses, kNetworkBytes);
    for (R.ECX = 0; R.ECX < kNodeBytes; R.ECX++) {
        poll_tick();
        wr8(R.ESI + IpxBuffer_source_node + R.ECX, rd8(link_machine_addresses + kNetworkBytes + R.ECX));
        R.EAX = (i32)R.EDI < 0 ? 0xFF : rd8(machine_address(R.EDI) + kNetworkBytes + R.ECX);
        wr8(R.ESI + IpxBuffer_dest_node + R.ECX, lo8(R.EAX));
        wr8(R.ESI + IpxBuffer_immediate + R.ECX, lo8(R.EAX));
    }
    wr8(R.ESI + IpxBuffer_packet_type, kPacketType);
    wr16(R.ESI + IpxBuffer_ecb_socket, rd16(ipx_socket));
    wr16(R.ESI + IpxBuffer_dest_socket, rd16(ipx_socket));
    wr16(R.ESI + IpxBuffer_source_socket, rd16(ipx_socket));
    R.EAX = R.ESI + IpxBuffer_header;
    wr16(R.ESI + IpxBuffer_fragment_offset, (u16)(R.EAX & 0x0F));
    wr16(R.ESI + IpxBuffer_fragment_segment, (u16)(R.EAX >> 4));
    wr16(R.ESI + IpxBuffer_fragment_size, kFragmentBytes);
    wr16(R.ESI + IpxBuffer_fragment_count, 1);
    copy_bytes(R.ESI + IpxBuffer_payload, R.ESP + kCallRegsRoom + kRecordArg, LinkInputRecord_size);

    R.EAX = 0x7A;
    R.EDX = R.ESP;
    call(0x42d74d, mxls_42d5b0);
    R.EAX = rd8(R.ESP + RealModeCallRegs_eax);
    if (R.EAX != 0) fail(0x42d74d, ipx_send_message, R.EAX);
    R.ESP += kCallRegsRoom;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RETN(16);
}

// Takes the records of the game exchange: each finished listen buffer's
// game record from a known machine (not this one) replaces that machine's
// record unless it is older; every finished buffer is posted again.  Keeps
// every register but EAX.
void mxls_42da2b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.EBX = 1; R.EBX < kBufferCount; R.EBX++) {
        poll_tick();
        R.ESI = buffer(R.EBX);
        if (rd8(R.ESI + IpxBuffer_in_use) != 0) continue;
        if (!finished_packet_is_negotiation(0x42da2b, R.EBX)) {
            for (R.ECX = 1; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
                poll_tick();
                R.EAX = R.EBX;
                R.EDX = R.ECX;
                call(0x42da2b, mxls_42d603);
                if (R.EAX == 0) continue;
                if (rd32(R.ESI + IpxBuffer_payload + LinkInputRecord_tick) < rd32(record(R.ECX) + LinkInputRecord_tick))
                    continue;
                copy_bytes(record(R.ECX), R.ESI + IpxBuffer_payload, LinkInputRecord_size);
            }
        }
        R.EAX = R.EBX;
        call(0x42da2b, mxls_42d8f9);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Takes the negotiation records: a known machine's record is kept when its
// countdown (byte 8, signed) is lower than the one stored; an unknown
// sender is learnt as the next machine, up to 16.  Every finished buffer is
// posted again.  EAX = link_machine_count; keeps every other register.
void mxls_42daf9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (R.EBX = 1; R.EBX < kBufferCount; R.EBX++) {
        poll_tick();
        R.ESI = buffer(R.EBX);
        if (rd8(R.ESI + IpxBuffer_in_use) != 0) continue;
        if (finished_packet_is_negotiation(0x42daf9, R.EBX)) {
            bool known = false;
            for (R.ECX = 0; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
                poll_tick();
                R.EAX = R.EBX;
                R.EDX = R.ECX;
                call(0x42daf9, mxls_42d603);
                if (R.EAX == 0) continue;
                known = true;
                if (R.ECX != 0 &&
                    (i8)rd8(R.ESI + IpxBuffer_payload + LinkInputRecord_mouse_dx) <
                        (i8)rd8(record(R.ECX) + LinkInputRecord_mouse_dx))
                    copy_bytes(record(R.ECX), R.ESI + IpxBuffer_payload, LinkInputRecord_size);
                break;
            }
            if (!known) {
                R.ECX = rd32(link_machine_count);
                if ((i32)R.ECX < (i32)kMaxMachines) {
                    copy_bytes(machine_address(R.ECX), R.ESI + IpxBuffer_source_network, IpxAddress_size);
                    copy_bytes(record(R.ECX), R.ESI + IpxBuffer_payload, LinkInputRecord_size);
                    wr32(link_machine_count, R.ECX + 1);
                } else {
                    push32(ipx_machines_full_message);
                    call(0x42daf9, mxls_43a2e3);  // printf
                    R.ESP += 4;
                }
            }
        }
        R.EAX = R.EBX;
        call(0x42daf9, mxls_42d8f9);
    }
    R.EAX = rd32(link_machine_count);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
