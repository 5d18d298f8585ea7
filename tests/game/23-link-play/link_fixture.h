// Fixture of the link play tests: a running game program with its run-time
// library, the link code's texts placed where the game's executable holds
// them, and two scripted devices the emulated PC lacks: a UART of the 8250
// family behind the serial ports (reached through the runtime's test port
// taps) and a real-mode IPX driver behind DPMI's simulated interrupt 7Ah.
// Both record what the program asks of them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "game/shared.h"
#include "mxls_funcs.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace linktest {

using namespace mxls;

// One port access as the program made it.
struct PortAccess {
    bool out;
    u16 port;
    u8 value;  // written value; 0 for reads
    bool operator==(const PortAccess&) const = default;
};
inline PortAccess wr(u16 port, u8 v) { return {true, port, v}; }
inline PortAccess rd(u16 port) { return {false, port, 0}; }

// A UART of the 8250 family, the 16550 (with FIFO) unless told otherwise.
// Its modem status follows the modem control outputs in loopback; bytes
// written to the transmitter are kept in `sent` and, with `echo`, come back
// to the receiver as from a line looped back at the far end.  Every access
// to its eight ports and to the interrupt controllers' ports is logged.
struct ScriptedUart {
    u16 base = 0x3F8;
    bool has_fifo = true;
    bool echo = false;
    u8 modem_lines = 0;  // MSR bits 4-7 outside loopback
    u8 ier = 0, lcr = 0, mcr = 0, dll = 0, dlm = 0;
    bool fifo_enabled = false;
    std::deque<u8> rx;
    std::vector<u8> sent;
    std::vector<PortAccess> log;

    bool ours(u16 p) const { return p >= base && p < base + 8; }
    static bool pic(u16 p) { return p == 0x20 || p == 0x21 || p == 0xA0 || p == 0xA1; }

    int in(u16 p) {
        if (pic(p)) log.push_back(rd(p));
        if (!ours(p)) return -1;
        log.push_back(rd(p));
        bool dlab = lcr & 0x80;
        switch (p - base) {
        case 0:
            if (dlab) return dll;
            if (rx.empty()) return 0;
            {
                u8 b = rx.front();
                rx.pop_front();
                return b;
            }
        case 1: return dlab ? dlm : ier;
        case 2: {
            u8 id = (ier & 1) && !rx.empty() ? 0x04 : (ier & 2) ? 0x02 : 0x01;
            return (fifo_enabled ? 0xC0 : 0) | id;
        }
        case 3: return lcr;
        case 4: return mcr;
        case 5: return 0x60 | (rx.empty() ? 0 : 1);
        case 6:
            if (mcr & 0x10)
                return ((mcr & 1) << 5) | ((mcr & 2) << 3) | ((mcr & 4) << 4) | ((mcr & 8) << 4);
            return modem_lines;
        default: return 0;
        }
    }
    void out(u16 p, u8 v) {
        if (pic(p)) log.push_back(wr(p, v));
        if (!ours(p)) return;
        log.push_back(wr(p, v));
        bool dlab = lcr & 0x80;
        switch (p - base) {
        case 0:
            if (dlab) {
                dll = v;
            } else {
                sent.push_back(v);
                if (echo || (mcr & 0x10)) rx.push_back(v);
            }
            break;
        case 1:
            if (dlab) dlm = v;
            else ier = v;
            break;
        case 2: fifo_enabled = has_fifo && (v & 1); break;
        case 3: lcr = v; break;
        case 4: mcr = v; break;
        default: break;
        }
    }
    // The accesses to the UART's own ports, without the controllers'.
    std::vector<PortAccess> uart_log() const {
        std::vector<PortAccess> v;
        for (const PortAccess& a : log)
            if (ours(a.port)) v.push_back(a);
        return v;
    }

    static inline ScriptedUart* current = nullptr;
    static int hook_in(u16 p) { return current->in(p); }
    static void hook_out(u16 p, u8 v) { current->out(p, v); }
};

// A real-mode IPX driver: open and close socket, send, listen and get
// address, answering with scripted completion codes.  Posted listen ECBs
// are held (in-use flag set) until a packet is delivered into them; a send
// finishes at once and is kept, and `on_send` may answer it.
struct ScriptedIpx {
    struct Request {
        u32 function;
        u32 edx;
        u16 es;
        u16 si;
    };
    std::vector<Request> requests;
    std::vector<u32> posted;                  // listen ECBs in the driver's hands
    std::vector<std::vector<u8>> sends;       // the 85 bytes of buffer 0 at each send
    u8 address[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 5};
    u8 open_code = 0, listen_code = 0, send_code = 0;
    std::function<void(ScriptedIpx&, const std::vector<u8>&)> on_send;

    // Fills the oldest posted listen ECB with a packet from `source` (10
    // address bytes) carrying `payload` (13 bytes).  False when none is posted.
    bool deliver(const std::vector<u8>& source, const std::vector<u8>& payload, u8 completion = 0) {
        if (posted.empty()) return false;
        u32 ecb = posted.front();
        posted.erase(posted.begin());
        for (u32 i = 0; i < 10; i++) wr8(ecb + IpxBuffer_source_network + i, source[i]);
        for (u32 i = 0; i < 13; i++) wr8(ecb + IpxBuffer_payload + i, payload[i]);
        wr8(ecb + IpxBuffer_completion, completion);
        wr8(ecb + IpxBuffer_in_use, 0);
        return true;
    }

    bool serve(u8 vector) {
        if (vector != 0x7A) return false;
        u32 ecb = R.ES_base + lo16(R.ESI);
        requests.push_back({lo16(R.EBX), R.EDX, (u16)(R.ES_base >> 4), lo16(R.ESI)});
        switch (lo16(R.EBX)) {
        case 0x00: set_lo8(R.EAX, open_code); break;
        case 0x01: break;
        case 0x03: {
            std::vector<u8> b(85);
            for (u32 i = 0; i < 85; i++) b[i] = rd8(ecb + i);
            sends.push_back(b);
            wr8(ecb + IpxBuffer_in_use, 0);
            wr8(ecb + IpxBuffer_completion, 0);
            set_lo8(R.EAX, send_code);
            if (on_send) on_send(*this, b);
            break;
        }
        case 0x04:
            set_lo8(R.EAX, listen_code);
            if (listen_code == 0) {
                wr8(ecb + IpxBuffer_in_use, 0xFF);
                posted.push_back(ecb);
            }
            break;
        case 0x09:
            for (u32 i = 0; i < 10; i++) wr8(ecb + i, address[i]);
            break;
        default: return false;
        }
        R.CF = 0;
        return true;
    }

    static inline ScriptedIpx* current = nullptr;
    static bool hook(u8 v) { return current->serve(v); }
};

// The link code's texts as this fixture places them.
struct Text {
    u32 address;
    const char* text;
};
constexpr Text kTexts[] = {
    {uart_no_port_message, "no port\n"},
    {uart_no_answer_message, "no uart\n"},
    {uart_no_irq_message, "no irq\n"},
    {uart_fifo_message, "fifo\n"},
    {uart_no_fifo_message, "no fifo\n"},
    {uart_open_message, "open %x v%x l%d\n"},
    {ipx_send_pending_message, "sent %d\n"},
    {ipx_send_message, "send %d\n"},
    {ipx_listen_message, "listen %d\n"},
    {ipx_receive_message, "rcv %d\n"},
    {ipx_machines_full_message, "17 machines\n"},
    {ipx_address_alloc_message, "no address memory\n"},
    {ipx_address_alloc_ok_message, "address memory\n"},
    {ipx_address_free_message, "address not freed\n"},
    {ipx_address_free_ok_message, "address freed\n"},
    {ipx_socket_full_message, "sockets full\n"},
    {ipx_socket_open_message, "socket is open\n"},
    {ipx_socket_error_message, "socket %d\n"},
    {link_no_setup_file_format, "no file\n"},
    {link_setup_file_format, "f=%s\n"},
    {link_settings_format, "w%d s%x r%d o%d\n"},
    {link_serial_format, "p%x i%d b%d t%d m%s\n"},
    {link_variable, "MXLINK"},
    {link_key_setup_file, "F:"},
    {link_key_wait_seconds, "W:"},
    {link_key_ipx_socket, "K:"},
    {link_key_resend_ticks, "R:"},
    {link_key_owner_control, "O:"},
    {link_key_uart_base, "PRT:"},
    {link_key_uart_irq, "IRQ:"},
    {link_key_baud_rate, "BAU:"},
    {link_key_fifo_trigger, "TRG:"},
    {link_key_modem_string, "MDM:"},
    {link_line_end, "\n"},
    {modem_pause_message, "."},
    {modem_wait_message, "["},
    {modem_spinner_format, "%c"},
    {modem_byte_format, "%c"},
    {modem_backslash_message, "\\"},
    {modem_equals_message, "="},
    {modem_line_feed_message, "<LF>"},
    {modem_return_message, "<CR>"},
    {modem_seconds_format, "%d"},
};

constexpr u32 kGetdsWord = 0x43A839;  // where the start-up keeps the data selector
constexpr u32 kMarker = 0xD72B524D;   // the mask word of a negotiation record
constexpr u32 kNoParity = 0x4E4F4E45;
constexpr u32 kClock = 1843200;

class LinkTest : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
        rt_load_seg(0, SEL_DATA);  // the start-up leaves ES at the flat data selector
        wr16(kGetdsWord, SEL_DATA);
        for (const Text& t : kTexts) put_string(t.address, t.text);
        g_pic_mask[0] = 0xB8;
        g_pic_mask[1] = 0xFF;
    }
    void TearDown() override {
        g_rt_hooks.port_in = nullptr;
        g_rt_hooks.port_out = nullptr;
        g_rt_hooks.real_mode_int = nullptr;
        ScriptedUart::current = nullptr;
        ScriptedIpx::current = nullptr;
        ClibTest::TearDown();
    }

    void attach(ScriptedUart& u) {
        ScriptedUart::current = &u;
        g_rt_hooks.port_in = ScriptedUart::hook_in;
        g_rt_hooks.port_out = ScriptedUart::hook_out;
    }
    void attach(ScriptedIpx& d) {
        ScriptedIpx::current = &d;
        g_rt_hooks.real_mode_int = ScriptedIpx::hook;
    }

    // The environment holds only the link variable with this value.
    void set_link_variable(const std::string& value) {
        put_string(0x1000, std::string("MXLINK=") + value);
        wr8(0x1000 + 8 + (u32)value.size(), 0);
    }

    // Opens the serial port as the link set-up does: 8 data bits, no parity,
    // one stop bit, the 1.8432 MHz clock.  Returns EAX; checks that the 16
    // bytes of arguments are gone.
    u32 open_uart(u32 base, u32 baud, u32 line, u32 trigger) {
        const u32 esp = R.ESP;
        push_args({baud, kClock, line, trigger});
        R.EAX = base;
        R.EDX = 8;
        R.EBX = 1;
        R.ECX = kNoParity;
        call_guest(mxls_42cd7d);
        EXPECT_EQ(R.ESP, esp);
        return R.EAX;
    }

    static u32 record(u32 j) { return link_records + LinkInputRecord_size * j; }
    void put_record(u32 j, const std::vector<u8>& bytes) { put_bytes(record(j), bytes); }
    std::vector<u8> get_record(u32 j) const { return get_bytes(record(j), LinkInputRecord_size); }

    // Bytes straight into the receive ring, as the pump would put them.
    void ring_receive(const std::vector<u8>& bytes) {
        for (u8 b : bytes) serial_ring_put(rx_ring, rx_ring_write, rx_ring_read, b);
    }
    // The bytes waiting in the transmit ring.
    std::vector<u8> tx_waiting() const {
        std::vector<u8> v;
        for (u32 r = rd32(tx_ring_read); r != rd32(tx_ring_write); r = (r + 1) & 0x3FF) v.push_back(rd8(tx_ring + r));
        return v;
    }
};

}  // namespace linktest
