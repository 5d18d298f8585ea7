// The negotiation of a link game: for the seconds of the link settings every
// machine sends its negotiation record and takes in the others'.  A record
// carries a machine id (IPX) or a draw (serial line), the sender's countdown
// and its setup-file code; each machine adopts the lowest countdown it sees,
// and a key shortens the wait to one second for everybody.  Then the
// machines are put in one order (link player 0 is the master), the shared
// seed is taken and the setup-file codes are compared.
#include <initializer_list>

#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kNegotiationMarker = 0xD72B524D;
constexpr u32 kIdFactor = 0xB731137B;
constexpr u32 kDrawFactor = 123;
constexpr u32 kTicksPerSecond = 50;
constexpr u32 kFirstSendTick = 10;
constexpr u32 kIpxSendTicks = 10;
constexpr u32 kSerialSendTicks = 5;
constexpr u32 kAddressBytes = 10;

u32 record(u32 j) { return link_records + LinkInputRecord_size * j; }

// printf of a format and its arguments (pushed last to first, removed here).
void print(u32 caller, u32 format, std::initializer_list<u32> args = {}) {
    for (size_t i = args.size(); i-- > 0;) push32(args.begin()[i]);
    push32(format);
    call(caller, mxls_43a2e3);  // printf
    R.ESP += 4 * (u32)(args.size() + 1);
}

// Reads and drops every key waiting.
void empty_keyboard(u32 caller) {
    for (;;) {
        poll_tick();
        call(caller, mxls_kbhit);
        if (R.EAX == 0) break;
        call(caller, mxls_getch);
    }
}

// The serial draw: the low byte of the time of day in hundredths times 123.
u32 serial_draw(u32 caller) {
    call(caller, mxls_42d566);
    return (R.EAX * kDrawFactor) & 0xFF;
}

// Sends record 0 to every machine: over IPX as a broadcast of its 16 bytes
// passed by value, over the serial line as a frame.
void send_own_record(u32 caller, bool ipx) {
    if (ipx) {
        for (u32 k = 4; k-- > 0;) push32(rd32(link_records + 4 * k));
        R.EAX = 0xFFFFFFFF;
        call(caller, mxls_42d74d);
    } else {
        R.EAX = link_records;
        call(caller, mxls_42caee);
    }
}

// The shared procedure: set-up and the loop of the countdown.  Locals:
// [EBP-4] the countdown last shown, [EBP-8] the machine count last shown,
// [EBP-12] the machine count as this pass knows it.  ESI = the countdown,
// EDI = the tick of the next second, EBX = the tick of the next send.
void negotiate(u32 caller, bool ipx) {
    enter(12);
    set_local32(4, 0xFFFFFFFF);
    set_local32(8, 0xFFFFFFFF);
    if (!ipx) empty_keyboard(caller);
    call(caller, mxls_42de2a);
    wr32(record(0) + LinkInputRecord_input_mask, kNegotiationMarker);
    call(caller, mxls_42e1ca);
    wr8(record(0) + LinkInputRecord_mouse_dy, lo8(R.EAX));
    if (ipx) {
        call(caller, mxls_42d566);
        wr32(record(0) + LinkInputRecord_tick, R.EAX * kIdFactor);
    } else {
        R.EAX = serial_draw(caller);
        wr32(link_serial_draw, R.EAX);
        wr32(record(0) + LinkInputRecord_tick, R.EAX);
    }
    wr32(timer_ticks, 0);
    R.EDI = 0;
    R.ESI = rd32(wait_seconds);
    wr32(link_machine_count, 1);
    set_local32(12, 1);
    R.EBX = kFirstSendTick;

    while ((i32)R.ESI > 0) {
        poll_tick();
        // Send the countdown.
        if ((i32)rd32(timer_ticks) >= (i32)R.EBX) {
            wr8(record(0) + LinkInputRecord_mouse_dx, lo8(R.ESI));
            send_own_record(caller, ipx);
            R.EBX = rd32(timer_ticks) + (ipx ? kIpxSendTicks : kSerialSendTicks);
        }
        // Count the seconds gone.
        while (rd32(timer_ticks) >= R.EDI) {
            poll_tick();
            R.ESI--;
            R.EDI += kTicksPerSecond;
        }
        // Take in the others' records.
        if (ipx) {
            call(caller, mxls_42daf9);
            set_local32(12, R.EAX);
        } else {
            call(caller, mxls_42d9f9);
            if (R.EAX != 0) {
                if (rd32(link_serial_draw) == rd32(record(1) + LinkInputRecord_tick)) {
                    R.EAX = serial_draw(caller);  // a tie: draw again
                    wr32(link_serial_draw, R.EAX);
                    wr32(record(0) + LinkInputRecord_tick, R.EAX);
                } else {
                    wr32(link_machine_count, 2);
                    set_local32(12, 2);
                    wr32(link_serial_draw + 4, rd8(record(1) + LinkInputRecord_tick));
                }
            }
        }
        // Adopt a lower countdown.
        for (u32 p = 1; (i32)p < (i32)rd32(link_machine_count); p++) {
            poll_tick();
            const i32 theirs = (i8)rd8(record(p) + LinkInputRecord_mouse_dx);
            if (theirs < (i32)R.ESI) {
                R.ESI = (u32)theirs;
                R.EDI = rd32(timer_ticks) + kTicksPerSecond;
            }
        }
        // A key shortens the wait to one second.
        if ((i32)R.ESI >= 2) {
            call(caller, mxls_kbhit);
            if (R.EAX != 0) {
                empty_keyboard(caller);
                R.ESI = 1;
                R.EDI = rd32(timer_ticks) + kTicksPerSecond;
            }
        }
        if ((i32)R.ESI < 0) R.ESI = 0;
        // The status line, when something changed.
        if (R.ESI != local32(4) || local32(12) != local32(8))
            print(caller, negotiation_status_format, {rd32(link_machine_count), R.ESI});
        set_local32(4, R.ESI);
        set_local32(8, local32(12));
        R.EAX = stdout_stream;
        call(caller, mxls_fflush);
    }
    leave();
}

}  // namespace

// This machine's setup-file code: 0 without a setup file (or without the
// memory to read it), 1 when the named file is missing, else a checksum of
// its bytes from 2 to 255.  EAX = the code; keeps every other register.
//
// The file's own bytes are read, as many as its size, into a buffer of that
// size; a packed file is not unpacked (its image could outgrow the buffer),
// so the code is the same on every machine holding the same file.
void mxls_42e1ca() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = rd32(setup_file);
    if (R.ESI == 0) {
        print(0x42e1ca, setup_code_none_message);
        R.EAX = 0;
    } else {
        R.EAX = R.ESI;
        call(0x42e1ca, mxls_412f40);  // does the file exist
        if (R.EAX == 0) {
            R.EAX = 1;
        } else {
            R.EAX = R.ESI;
            call(0x42e1ca, mxls_40650a);  // its size
            R.ECX = R.EAX;
            call(0x42e1ca, mxls_malloc);
            R.EDI = R.EAX;
            if (R.EDI == 0) {
                print(0x42e1ca, setup_code_no_memory_message);
                wr32(setup_file, 0);
                R.EAX = 0;
            } else {
                print(0x42e1ca, setup_code_reading_message);
                R.EAX = R.ESI;
                R.EDX = R.EDI;
                R.EBX = R.ECX;
                call(0x42e1ca, mxls_406752);  // its first size bytes, raw
                R.EBX = 0;
                for (R.EDX = 0; (i32)R.EDX < (i32)R.ECX; R.EDX++) {
                    poll_tick();
                    const u8 c = lo8(R.EBX);
                    R.EBX = (u8)((c >> 1) | (c << 7)) ^ rd8(R.EDI + R.EDX);
                }
                R.EAX = R.EDI;
                call(0x42e1ca, mxls_free);
                if (R.EBX <= 1) R.EBX += 2;
                R.EAX = R.EBX;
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

// Compares the machines' setup-file codes: a difference is reported and
// the link game goes on without a setup file; agreement is reported with
// the code.  EAX = printf's result; keeps every other register.
void mxls_42e283() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = rd8(record(0) + LinkInputRecord_mouse_dy);
    R.ECX = (u32)(i32)(i8)lo8(R.EBX);
    for (R.EDX = 1; (i32)R.EDX < (i32)rd32(link_machine_count); R.EDX++) {
        poll_tick();
        if (rd8(record(R.EDX) + LinkInputRecord_mouse_dy) != R.EBX) {
            print(0x42e283, setup_code_differ_format, {R.ECX});
            wr32(setup_file, 0);
            R.EDX = pop32();
            R.ECX = pop32();
            R.EBX = pop32();
            RET();
        }
    }
    if (R.EBX != 0)
        print(0x42e283, setup_code_agreed_format, {R.ECX});
    else
        print(0x42e283, setup_code_none_agreed_format, {R.EBX});
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Prints machine EAX's line of the machine list: its number, its address
// as hexadecimal digits and its link player number.  EAX = printf's
// result; keeps every other register.
void mxls_42e2fd() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = R.EAX;
    print(0x42e2fd, machine_line_format, {R.EBX});
    for (R.ECX = 0; R.ECX < kAddressBytes; R.ECX++) {
        poll_tick();
        const u32 b = rd8(link_machine_addresses + IpxAddress_size * R.EBX + R.ECX);
        print(0x42e2fd, nibble_format, {b >> 4});
        print(0x42e2fd, nibble_format, {b & 0xF});
    }
    print(0x42e2fd, machine_player_format, {rd32(link_player_number + 4 * R.EBX)});
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The negotiation over IPX: up to 16 machines, numbered by descending
// address; the master's machine id is the shared seed.  Keeps every
// register but EAX.
void mxls_42e372() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    negotiate(0x42e372, true);
    call(0x42e372, mxls_42d68f);  // number the link players
    print(0x42e372, link_line_end);
    for (R.EBX = 0; (i32)R.EBX < (i32)rd32(link_machine_count); R.EBX++) {
        poll_tick();
        R.EAX = R.EBX;
        call(0x42e372, mxls_42e2fd);
    }
    print(0x42e372, master_line_message);
    R.EAX = rd32(link_master_machine);
    call(0x42e372, mxls_42e2fd);
    wr32(link_shared_seed, rd32(record(rd32(link_master_machine)) + LinkInputRecord_tick));
    print(0x42e372, shared_seed_format, {rd32(link_shared_seed)});
    call(0x42e372, mxls_42e283);
    call(0x42e372, mxls_42de2a);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The negotiation over the serial line: two machines, the higher draw is
// the master; the seed is the product of both draws.  Equal draws at the
// end leave one machine.  Keeps every register but EAX.
void mxls_42e7b1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    negotiate(0x42e7b1, false);
    const bool first = rd32(link_serial_draw) > rd32(link_serial_draw + 4);
    R.EAX = first ? 0 : 1;
    wr32(link_player_machine, R.EAX);
    wr32(link_player_machine + 4, R.EAX ^ 1);
    wr32(link_player_number, R.EAX);
    wr32(link_player_number + 4, R.EAX ^ 1);
    wr32(link_master_machine, R.EAX);
    wr32(link_is_master, R.EAX == 0 ? 1 : 0);

    print(0x42e7b1, link_line_end);
    for (R.EBX = 0; (i32)R.EBX < (i32)rd32(link_machine_count); R.EBX++) {
        poll_tick();
        print(0x42e7b1, serial_draw_format, {R.EBX, rd32(link_serial_draw + 4 * R.EBX)});
    }
    print(0x42e7b1, master_line_message);
    R.EBX = rd32(link_master_machine);
    print(0x42e7b1, serial_master_format, {R.EBX, rd32(link_serial_draw + 4 * R.EBX)});
    wr32(link_shared_seed, rd32(record(0) + LinkInputRecord_tick) * rd32(record(1) + LinkInputRecord_tick) * kIdFactor);
    print(0x42e7b1, shared_seed_format, {rd32(link_shared_seed)});
    call(0x42e7b1, mxls_42e283);
    if (rd32(link_serial_draw) == rd32(link_serial_draw + 4)) {
        print(0x42e7b1, serial_tie_message);
        wr32(link_machine_count, 1);
    }
    call(0x42e7b1, mxls_42de2a);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
