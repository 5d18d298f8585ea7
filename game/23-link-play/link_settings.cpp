// The link settings: one environment variable holds a line of items, each a
// key text directly followed by its value.  They land in the LinkSettings
// globals; any serial key chooses the serial line over IPX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kModemStringSize = 256;  // the modem script and its zero

// The numeric keys in the order they are read: key text, field, number base,
// and whether the key chooses the serial line.
struct NumericKey {
    u32 key;
    u32 field;
    u32 base;
    bool serial;
};
constexpr NumericKey kNumericKeys[] = {
    {link_key_wait_seconds, wait_seconds, 10, false},  {link_key_ipx_socket, ipx_socket, 16, false},
    {link_key_resend_ticks, resend_ticks, 10, false},  {link_key_owner_control, owner_control, 10, false},
    {link_key_uart_base, uart_base, 16, true},         {link_key_uart_irq, uart_irq, 10, true},
    {link_key_baud_rate, baud_rate, 10, true},         {link_key_fifo_trigger, fifo_trigger, 10, true},
};

// getenv of the link variable, then the value of the key EDX in it (EAX =
// a heap copy or 0).
void find_key(u32 key) {
    R.EAX = link_variable;
    call(0x42df69, mxls_getenv);
    R.EDX = key;
    call(0x42df69, mxls_42de64);
}

}  // namespace

// Finds one setting: EAX = the variable's value, EDX = the key text.  EAX =
// a heap copy of the item's value (the characters after the first
// occurrence of the key up to a blank or the end), or 0 when the key is
// missing, ends the value, or no memory is left.  EDX = the key when the
// result is 0, else the copy's terminating zero.  Keeps EBX, ECX, ESI, EDI
// and EBP.
void mxls_42de64() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EDX;
    call(0x42de64, mxls_strstr);
    if (R.EAX != 0) {
        // Past the key text.
        R.EBX = R.EAX;
        for (R.EDI = R.ESI; rd8(R.EDI) != 0; R.EDI++) {
            poll_tick();
            R.EBX++;
        }
        if (rd8(R.EBX) == 0) {
            R.EAX = 0;
        } else {
            R.ECX = 0;
            while (rd8(R.EBX + R.ECX) != 0 && rd8(R.EBX + R.ECX) != ' ') {
                poll_tick();
                R.ECX++;
            }
            R.EAX = R.ECX + 1;
            call(0x42de64, mxls_malloc);
            if (R.EAX != 0) {
                R.EDI = R.EAX;
                for (u32 i = 0; i < R.ECX; i++) {
                    poll_tick();
                    wr8(R.EDI++, rd8(R.EBX + i));
                }
                wr8(R.EDI, 0);
                R.EDX = R.EDI;
            }
        }
    }
    if (R.EAX == 0) R.EDX = R.ESI;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Prints the link settings: the setup file (or that there is none), the
// negotiation and exchange values, and on the serial line its port values
// and the modem script.  Keeps every register but EAX.
void mxls_42ded3() {
    R.EAX = rd32(setup_file);
    if (R.EAX != 0) {
        push32(R.EAX);
        push32(link_setup_file_format);
        call(0x42ded3, mxls_43a2e3);  // printf
        R.ESP += 8;
    } else {
        push32(link_no_setup_file_format);
        call(0x42ded3, mxls_43a2e3);
        R.ESP += 4;
    }
    push32(rd32(owner_control));
    push32(rd32(resend_ticks));
    push32(rd32(ipx_socket));
    push32(rd32(wait_seconds));
    push32(link_settings_format);
    call(0x42ded3, mxls_43a2e3);
    R.ESP += 20;
    if (rd32(link_mode) != 0) {
        push32(modem_string);
        push32(rd32(fifo_trigger));
        push32(rd32(baud_rate));
        push32(rd32(uart_irq));
        push32(rd32(uart_base));
        push32(link_serial_format);
        call(0x42ded3, mxls_43a2e3);
        R.ESP += 24;
    }
    RET();
}

// Reads the link settings from the environment.  EAX = 1 when the variable
// exists (every key read, the settings printed), else 0 with only the modem
// script emptied.  Keeps every register but EAX.
void mxls_42df69() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    wr8(modem_string, 0);
    R.EAX = link_variable;
    call(0x42df69, mxls_getenv);
    if (R.EAX == 0) {
        R.ESI = pop32();
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
        RET();
    }

    find_key(link_key_setup_file);
    wr32(setup_file, R.EAX);

    for (const NumericKey& k : kNumericKeys) {
        poll_tick();
        find_key(k.key);
        if (R.EAX == 0) continue;
        R.ESI = R.EAX;
        R.EDX = 0;
        R.EBX = k.base;
        call(0x42df69, mxls_strtol);
        wr32(k.field, R.EAX);
        R.EAX = R.ESI;
        call(0x42df69, mxls_free);
        if (k.serial) wr32(link_mode, 1);
    }

    find_key(link_key_modem_string);
    if (R.EAX != 0) {
        // Upper-cased into the script; a longer value is cut to what the
        // script holds, its zero included.
        R.ESI = R.EAX;
        R.ECX = 0;
        u8 c;
        do {
            poll_tick();
            c = rd8(R.ESI + R.ECX);
            if (R.ECX == kModemStringSize - 1) c = 0;
            if (c >= 'a' && c <= 'z') c = (u8)(c - 0x20);
            wr8(modem_string + R.ECX, c);
            R.ECX++;
        } while (c != 0);
        R.EAX = R.ESI;
        call(0x42df69, mxls_free);
        wr32(link_mode, 1);
    }

    call(0x42df69, mxls_42ded3);
    R.EAX = 1;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
