// The IPX driver's requests and the packet buffers.  The real-mode driver
// answers interrupt 7Ah (BX = function), reached through DPMI's simulated
// real-mode interrupt; its packets live in 32 buffers of DOS memory, each an
// event control block with one fragment that points at the IPX header and
// the 13-byte record that follow it.  Buffer 0 sends, buffers 1 to 31 listen.
// DOS memory lies in the first megabyte, where a guest address a is the
// real-mode far pointer (a >> 4):(a & 0Fh).
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kIpxInterrupt = 0x7A;
constexpr u32 kIpxOpenSocket = 0x00;
constexpr u32 kIpxCloseSocket = 0x01;
constexpr u32 kIpxListen = 0x04;
constexpr u32 kIpxGetAddress = 0x09;
constexpr u32 kBufferCount = 32;
constexpr u32 kBlockBytes = kBufferCount * IpxBuffer_size;
constexpr u32 kAddressBlockBytes = 32;
constexpr u32 kPacketType = 4;
constexpr u32 kFragmentBytes = 43;  // IPX header and record
constexpr u32 kCallRegsRoom = 52;   // a RealModeCallRegs on the stack, rounded to dwords

// The run-time library's register blocks on the guest stack.
constexpr u32 kRegPackBytes = 40;
constexpr u32 kRegPackEax = 0;
constexpr u32 kRegPackEbx = 4;
constexpr u32 kRegPackEdi = 24;
constexpr u32 kRegPackEs = 30;
constexpr u32 kSRegsBytes = 12;
constexpr u32 kSRegsEs = 0;

// printf of a message with no argument or one, then exit with code 1
// (exit does not return).
void fail(u32 return_address, u32 message, bool with_code, u32 code) {
    if (with_code) push32(code);
    push32(message);
    call(return_address, mxls_43a2e3);  // printf
    R.ESP += with_code ? 8 : 4;
    R.EAX = 1;
    call(return_address, mxls_43a306);  // exit
}

// Clears the RealModeCallRegs at ESP.
void clear_call_regs(u32 return_address) {
    R.EAX = R.ESP;
    R.EDX = 0;
    R.EBX = RealModeCallRegs_size;
    call(return_address, mxls_memset);
}

// Issues interrupt 7Ah with the RealModeCallRegs at ESP.
void ipx_request(u32 return_address) {
    R.EAX = kIpxInterrupt;
    R.EDX = R.ESP;
    call(return_address, mxls_42d5b0);
}

}  // namespace

// Issues a real-mode interrupt through DPMI 0300h: EAX = interrupt number,
// EDX = a RealModeCallRegs, which holds the real-mode registers afterwards.
// Changes EAX and EDX; keeps every other register.
void mxls_42d5b0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    R.ESP -= kRegPackBytes + kSRegsBytes;  // SREGS at ESP, REGPACK above it
    R.ESI = R.EAX;
    R.ECX = R.EDX;
    R.EAX = R.ESP + kSRegsBytes;
    R.EDX = 0;
    R.EBX = kRegPackBytes;
    call(0x42d5b0, mxls_memset);
    R.EAX = R.ESP;
    call(0x42d5b0, mxls_segread);
    R.EDX = R.ESP + kSRegsBytes;
    wr32(R.EDX + kRegPackEax, 0x0300);
    wr32(R.EDX + kRegPackEbx, R.ESI & 0xFF);
    wr32(R.EDX + kRegPackEdi, R.ECX);
    wr16(R.EDX + kRegPackEs, rd16(R.ESP + kSRegsEs));
    R.EAX = 0x31;
    call(0x42d5b0, mxls_intr);
    R.ESP += kRegPackBytes + kSRegsBytes;
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Posts buffer EAX (1-31) as a listen ECB on the socket; a request the
// driver refuses prints its code and ends the program.  Keeps every
// register but EAX.
void mxls_42d8f9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= kCallRegsRoom;
    R.ECX = rd32(ipx_buffers + 4 * R.EAX);
    R.EAX = R.ECX;
    R.EDX = 0;
    R.EBX = IpxBuffer_size;
    call(0x42d8f9, mxls_memset);
    wr8(R.ECX + IpxBuffer_packet_type, kPacketType);
    wr16(R.ECX + IpxBuffer_ecb_socket, rd16(ipx_socket));
    R.ESI = R.ECX + IpxBuffer_header;
    wr16(R.ECX + IpxBuffer_fragment_offset, (u16)(R.ESI & 0x0F));
    wr16(R.ECX + IpxBuffer_fragment_segment, (u16)(R.ESI >> 4));
    wr16(R.ECX + IpxBuffer_fragment_size, kFragmentBytes);
    wr16(R.ECX + IpxBuffer_fragment_count, 1);
    clear_call_regs(0x42d8f9);
    wr16(R.ESP + RealModeCallRegs_es, (u16)(R.ECX >> 4));
    wr32(R.ESP + RealModeCallRegs_esi, R.ECX & 0x0F);
    wr32(R.ESP + RealModeCallRegs_ebx, kIpxListen);
    ipx_request(0x42d8f9);
    R.EAX = rd8(R.ESP + RealModeCallRegs_eax);
    if (R.EAX != 0) fail(0x42d8f9, ipx_listen_message, true, R.EAX);
    R.ESP += kCallRegsRoom;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Allocates the 32 buffers in one DOS block, clears them and posts buffers
// 1 to 31.  A block that cannot be had ends the program before any buffer
// is laid out.  Keeps every register but EAX.
void mxls_42dc31() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = kBlockBytes;
    call(0x42dc31, mxls_4297f2);
    wr32(ipx_dos_block, R.EAX);
    if (R.EAX == 0) fail(0x42dc31, ipx_address_alloc_message, false, 0);
    R.ECX = (R.EAX & 0xFFFF) << 4;
    R.EAX = R.ECX;
    R.EDX = 0;
    R.EBX = kBlockBytes;
    call(0x42dc31, mxls_memset);
    for (R.EDX = 0; R.EDX < kBufferCount; R.EDX++) {
        poll_tick();
        wr32(ipx_buffers + 4 * R.EDX, R.ECX + IpxBuffer_size * R.EDX);
    }
    for (R.EDX = 1; R.EDX < kBufferCount; R.EDX++) {
        poll_tick();
        R.EAX = R.EDX;
        call(0x42dc31, mxls_42d8f9);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Frees the buffers' DOS block: EAX = 0 when freed.  Keeps every other
// register.
void mxls_42dc89() {
    R.EAX = rd32(ipx_dos_block);
    call(0x42dc89, mxls_429873);
    RET();
}

// Reads the local internetwork address (network, node) into entry 0 of the
// machine table through a 32-byte DOS block.  Keeps every register but EAX.
void mxls_42dc93() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= kCallRegsRoom;
    R.EAX = kAddressBlockBytes;
    call(0x42dc93, mxls_4297f2);
    R.ECX = R.EAX;
    if (R.EAX == 0) fail(0x42dc93, ipx_address_alloc_message, false, 0);
    push32(ipx_address_alloc_ok_message);
    call(0x42dc93, mxls_43a2e3);  // printf
    R.ESP += 4;
    clear_call_regs(0x42dc93);
    wr32(R.ESP + RealModeCallRegs_ebx, kIpxGetAddress);
    wr16(R.ESP + RealModeCallRegs_es, lo16(R.ECX));
    wr32(R.ESP + RealModeCallRegs_esi, 0);
    ipx_request(0x42dc93);
    R.ESI = (R.ECX & 0xFFFF) << 4;
    for (u32 i = 0; i < IpxAddress_size; i++) wr8(link_machine_addresses + i, rd8(R.ESI + i));
    R.EAX = R.ECX;
    call(0x42dc93, mxls_429873);
    if (R.EAX != 0) fail(0x42dc93, ipx_address_free_message, false, 0);
    push32(ipx_address_free_ok_message);
    call(0x42dc93, mxls_43a2e3);
    R.ESP += 4;
    R.ESP += kCallRegsRoom;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Opens the socket of the settings (short-lived).  EAX = 0; a full socket
// table, a socket already open or any other refusal prints its message and
// ends the program.  Keeps every other register.
void mxls_42dd67() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kCallRegsRoom;
    clear_call_regs(0x42dd67);
    wr32(R.ESP + RealModeCallRegs_eax, 0);
    wr32(R.ESP + RealModeCallRegs_ebx, kIpxOpenSocket);
    wr32(R.ESP + RealModeCallRegs_edx, rd32(ipx_socket));
    ipx_request(0x42dd67);
    R.EAX = rd8(R.ESP + RealModeCallRegs_eax);
    if (R.EAX == 0xFE) fail(0x42dd67, ipx_socket_full_message, false, 0);
    if (R.EAX == 0xFF) fail(0x42dd67, ipx_socket_open_message, false, 0);
    if (R.EAX != 0) fail(0x42dd67, ipx_socket_error_message, true, R.EAX);
    R.ESP += kCallRegsRoom;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Closes the socket; the driver gives up the ECBs still posted on it.
// Keeps every register but EAX.
void mxls_42ddf7() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kCallRegsRoom;
    clear_call_regs(0x42ddf7);
    wr32(R.ESP + RealModeCallRegs_ebx, kIpxCloseSocket);
    wr32(R.ESP + RealModeCallRegs_edx, rd32(ipx_socket));
    ipx_request(0x42ddf7);
    R.ESP += kCallRegsRoom;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
