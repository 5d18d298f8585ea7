// The modem dialogue: the modem script of the link settings is sent to the
// serial line byte by byte before a serial link is negotiated.  Escapes:
// \N line feed, \R carriage return, \E '=', \\ backslash, \. a mark, \0
// wait for a key, \1 to \9 pause that many seconds (a key ends the pause);
// after a wait the modem's answer is echoed.  The script is upper case
// already, so the escape letters arrive as capitals.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kTicksPerSecond = 50;

void print0(u32 format) {
    push32(format);
    call(0x42e555, mxls_43a2e3);  // printf
    R.ESP += 4;
}

void print1(u32 format, u32 value) {
    push32(value);
    push32(format);
    call(0x42e555, mxls_43a2e3);
    R.ESP += 8;
}

// Reads and drops every key waiting.
void empty_keyboard() {
    for (;;) {
        poll_tick();
        call(0x42e555, mxls_kbhit);
        if (R.EAX == 0) break;
        call(0x42e555, mxls_getch);
    }
}

// Waits until the UART has taken every byte of the transmit ring.
void wait_for_ring() {
    while (rd32(tx_ring_write) != rd32(tx_ring_read)) poll_tick();
}

// Puts AL to the line and echoes it.
void send_byte(u8 value) {
    R.EAX = value;
    call(0x42e555, mxls_42c8d3);
}

}  // namespace

// Sends the modem script.  Keeps every register but EAX.
void mxls_42e555() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    if (rd8(modem_string) == 0) {
        R.ESI = pop32();
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
        RET();
    }
    empty_keyboard();
    R.ESI = modem_string;
    for (;;) {
        poll_tick();
        R.EBX = rd8(R.ESI++);
        if (R.EBX == 0) break;
        if (R.EBX != '\\') {
            send_byte(lo8(R.EBX));
            print1(modem_byte_format, R.EBX);
            continue;
        }
        R.EBX = rd8(R.ESI);
        if (R.EBX == 0) break;  // a last backslash is dropped
        R.ESI++;
        switch (R.EBX) {
        case 'N':
            send_byte(0x0A);
            print0(modem_line_feed_message);
            continue;
        case 'R':
            send_byte(0x0D);
            print0(modem_return_message);
            continue;
        case 'E':
            send_byte(0x3D);
            print0(modem_equals_message);
            continue;
        case '\\':
            send_byte(0x5C);
            print0(modem_backslash_message);
            continue;
        case '.': print0(modem_pause_message); continue;
        default: break;
        }
        if (R.EBX == '0') {
            // Wait for a key, turning the spinner: | / - \ | ...
            wait_for_ring();
            print0(modem_wait_message);
            for (;;) {
                poll_tick();
                call(0x42e555, mxls_kbhit);
                if (R.EAX != 0) break;
                switch (R.EBX) {
                case '/': R.EBX = '-'; break;
                case '-': R.EBX = '\\'; break;
                case '|': R.EBX = '/'; break;
                default: R.EBX = '|'; break;
                }
                print1(modem_spinner_format, R.EBX);
                R.EAX = stdout_stream;
                call(0x42e555, mxls_fflush);
            }
        } else if (R.EBX >= '1' && R.EBX <= '9') {
            // Pause the given seconds, showing those left; a key ends it.
            wait_for_ring();
            print0(modem_wait_message);
            R.ECX = rd32(timer_ticks) + (R.EBX - '0') * kTicksPerSecond;  // end
            for (;;) {
                poll_tick();
                cmp32(R.ECX, rd32(timer_ticks));
                if (!cc_g()) break;
                call(0x42e555, mxls_kbhit);
                if (R.EAX != 0) R.ECX = rd32(timer_ticks);
                R.EAX = R.ECX - rd32(timer_ticks);
                print1(modem_seconds_format, (u32)((i32)R.EAX / (i32)kTicksPerSecond));
                R.EAX = stdout_stream;
                call(0x42e555, mxls_fflush);
            }
        } else {
            continue;  // not an escape: nothing sent, nothing shown
        }
        // The modem's answer, then the keys (the one that ended the wait too).
        for (;;) {
            poll_tick();
            call(0x42e555, mxls_42c926);
            if (R.EAX == 0xFFFFFFFF) break;
            print1(modem_byte_format, R.EAX);
        }
        empty_keyboard();
    }
    wait_for_ring();
    print0(link_line_end);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
