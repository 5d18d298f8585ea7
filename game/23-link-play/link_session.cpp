// The life of a link game: the set-up at start-up (settings, the serial
// line with its modem dialogue or the IPX network, the negotiation, the
// clocks at 0), the close with the exchange's counts, the Alt+R abort of a
// wait and the fatal exit that takes the game down with a message.  Without
// a UART or an IPX driver the set-up ends in one of its failure paths and
// the game runs alone.
#include <initializer_list>

#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kNoParity = 0x4E4F4E45;  // 'N' 'O' 'N' 'E'
constexpr u32 kDataBits = 8;
constexpr u32 kStopBits = 1;
constexpr u32 kUartClock = 1843200;
constexpr u32 kTextMode = 3;
constexpr u32 kCallRegsRoom = 52;  // a RealModeCallRegs (50 bytes) on the stack
constexpr u32 kCallRegsSize = 50;
constexpr u32 kCallRegs_edi = 0x00;
constexpr u32 kCallRegs_ebx = 0x10;
constexpr u32 kCallRegs_eax = 0x1C;
constexpr u32 kCallRegs_es = 0x22;
constexpr u32 kIpxInstallCheck = 0x7A00;
constexpr u32 kIpxPresent = 0xFF;
constexpr u32 kScanAlt = 0x38;
constexpr u32 kScanR = 0x13;

// printf of a format and its arguments (pushed last to first, removed here).
void print(u32 caller, u32 format, std::initializer_list<u32> args = {}) {
    for (size_t i = args.size(); i-- > 0;) push32(args.begin()[i]);
    push32(format);
    call(caller, mxls_43a2e3);  // printf
    R.ESP += 4 * (u32)(args.size() + 1);
}

// Prints n address bytes from a as two hexadecimal digits each.
void print_address_bytes(u32 caller, u32 a, u32 n) {
    for (u32 i = 0; i < n; i++) {
        poll_tick();
        print(caller, nibble_format, {(u32)rd8(a + i) >> 4});
        print(caller, nibble_format, {rd8(a + i) & 0xFu});
    }
}

void text_mode(u32 caller) {
    R.EAX = kTextMode;
    call(caller, mxls_406a7f);
}

// count x 100 / link_exchanges, both signed, the quotient cut toward zero.
u32 percent(u32 count) {
    return (u32)idiv_quot((i32)(count * 100u), (i32)rd32(link_exchanges));
}

// The serial line: opens the UART; EAX = 0 when it is open.
void open_uart() {
    push32(rd32(fifo_trigger));
    push32(rd32(uart_irq));
    push32(kUartClock);
    push32(rd32(baud_rate));
    R.EAX = rd32(uart_base);
    R.EDX = kDataBits;
    R.EBX = kStopBits;
    R.ECX = kNoParity;
    call(0x42ea65, mxls_42cd7d);  // removes its four arguments
}

// The IPX network up to its negotiation.  False when no driver answers.
bool set_up_ipx() {
    text_mode(0x42ea65);
    print(0x42ea65, link_start_message);
    // The installation check: int 2Fh with AX = 7A00h, AL = FFh back when
    // a driver is present.
    R.ESP -= kCallRegsRoom;
    R.ESI = R.ESP;
    R.EAX = R.ESI;
    R.EDX = 0;
    R.EBX = kCallRegsSize;
    call(0x42ea65, mxls_memset);
    wr32(R.ESI + kCallRegs_eax, kIpxInstallCheck);
    R.EAX = 0x2F;
    R.EDX = R.ESI;
    call(0x42ea65, mxls_42d5b0);
    if (rd8(R.ESI + kCallRegs_eax) != kIpxPresent) {
        R.ESP += kCallRegsRoom;
        print(0x42ea65, ipx_missing_message);
        return false;
    }
    print(0x42ea65, ipx_found_message);
    const u32 segment_base = (u32)rd16(R.ESI + kCallRegs_es) * 16;
    print(0x42ea65, ipx_entry_format, {segment_base + rd32(R.ESI + kCallRegs_edi)});
    const u32 bytes = segment_base + rd32(R.ESI + kCallRegs_ebx);
    print(0x42ea65, ipx_version_format, {rd8(bytes), rd8(bytes + 1)});
    R.ESP += kCallRegsRoom;

    call(0x42ea65, mxls_42dd67);  // open the socket
    call(0x42ea65, mxls_42dc93);  // the local address
    print(0x42ea65, ipx_socket_format, {rd32(ipx_socket)});
    print(0x42ea65, ipx_network_message);
    print_address_bytes(0x42ea65, link_machine_addresses, 4);
    print(0x42ea65, ipx_node_message);
    print_address_bytes(0x42ea65, link_machine_addresses + 4, 6);
    print(0x42ea65, link_line_end);
    call(0x42ea65, mxls_42dc31);  // buffers, listen ECBs
    call(0x42ea65, mxls_42e372);  // negotiation
    return true;
}

}  // namespace

// The link game set-up, once at start-up with the game's timer handler in
// place.  link_play stays 1 only when at least two machines joined; then the
// link settings' setup file replaces the environment's, and every machine
// leaves with its clocks at 0.  EAX = that setup file, 0 after a transport
// failure; keeps every other register.
void mxls_42ea65() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    wr32(link_play, 0);
    wr32(link_mode, 0);
    R.EAX = setup_file_variable;
    call(0x42ea65, mxls_getenv);
    wr32(setup_file_name, R.EAX);
    call(0x42ea65, mxls_42df69);  // the link settings
    if (R.EAX == 0) {
        print(0x42ea65, link_no_settings_message);
    } else {
        wr32(link_is_master, 0);
        wr32(link_play, 1);
        bool open = true;
        if (rd32(link_mode) != 0) {
            open_uart();
            if (R.EAX != 0) {
                print(0x42ea65, link_no_uart_message);
                wr32(link_mode, 0);
                open = false;
            } else {
                text_mode(0x42ea65);
                print(0x42ea65, link_serial_message);
                print(0x42ea65, link_start_message);
                call(0x42ea65, mxls_42e555);  // modem dialogue
                call(0x42ea65, mxls_42e7b1);  // negotiation
            }
        } else {
            open = set_up_ipx();
        }
        if (!open) {
            wr32(link_play, 0);
            R.EAX = 0;
        } else {
            wr32(timer_ticks, 0);
            wr32(tick, 0);
            wr32(link_records + LinkInputRecord_tick, 0);
            if ((i32)rd32(link_machine_count) >= 2) {
                R.EAX = rd32(setup_file);
                wr32(setup_file_name, R.EAX);
            } else {
                print(0x42ea65, link_alone_message);
                call(0x42ea65, mxls_42ed16);
            }
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The link close: the transport closed and, when the exchange ran, its
// counts printed with the shares of resends (and on the serial line of bad
// frames) in percent.  Does nothing without a link game (EAX unchanged);
// else EAX is the last printf's.  Keeps every other register.
void mxls_42ed16() {
    if (rd32(link_play) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(link_mode) != 0) {
        call(0x42ed16, mxls_42d03c);  // close the UART
        if (rd32(link_exchanges) != 0)
            print(0x42ed16, serial_close_format,
                  {rd32(link_clock_holds), rd32(link_resends), rd32(link_exchanges), percent(rd32(link_resends)),
                   rd32(serial_bad_frames), percent(rd32(serial_bad_frames))});
        print(0x42ed16, serial_closed_message);
    } else {
        call(0x42ed16, mxls_42ddf7);  // close the socket
        call(0x42ed16, mxls_42dc89);  // free the buffers
        if (rd32(link_exchanges) != 0)
            print(0x42ed16, ipx_close_format,
                  {rd32(link_clock_holds), rd32(link_resends), rd32(link_exchanges), percent(rd32(link_resends))});
        print(0x42ed16, ipx_closed_message);
    }
    wr32(link_play, 0);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The abort check of the exchange's waits: Alt and R held in the live key
// table end the game through the fatal exit.  Keeps every register.
void mxls_42ee5d() {
    if (rd8(KeyStateTable + kScanAlt) != 0 && rd8(KeyStateTable + kScanR) != 0) {
        push32(link_abort_format);
        push32(link_exit_message);
        call(0x42ee5d, mxls_43a29d);  // sprintf
        R.ESP += 8;
        call(0x42ee5d, mxls_42ee81);
    }
    poll_tick();
    RET();
}

// The link fatal exit: the game's shutdown (text mode, keyboard and timer
// handlers out, sound off, CD music faded and stopped, the link closed),
// then link_exit_message printed as a format and exit code 1.
void mxls_42ee81() {
    text_mode(0x42ee81);
    call(0x42ee81, mxls_4064ee);  // keyboard vector back
    call(0x42ee81, mxls_40630c);  // timer vector and rate back
    call(0x42ee81, mxls_42b093);  // sound off
    call(0x42ee81, mxls_42c459);  // CD volume
    R.EDX = 0;
    call(0x42ee81, mxls_400010);  // faded to 0
    call(0x42ee81, mxls_42c408);  // CD stopped
    call(0x42ee81, mxls_42ed16);  // link closed
    push32(link_exit_message);
    call(0x42ee81, mxls_43a2e3);  // printf
    R.ESP += 4;
    R.EAX = 1;
    call(0x42ee81, mxls_43a306);  // exit
}
