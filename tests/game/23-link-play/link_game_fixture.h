// Fixture of the link game tests (set-up and close, negotiation, exchange,
// arbitration, message line): the texts of the link game placed where the
// game's executable holds them, a scripted console (keys that arrive at a
// given tick, the time of day, every line written with the tick it was
// written at) and a game clock: a timer handler on vector 8 adding one
// game tick per interrupt at about 50 a second of a stepping host clock.
#pragma once

#include "link_fixture.h"
#include "pc/pit/pit.h"

namespace linktest {

constexpr Text kGameTexts[] = {
    {setup_code_no_memory_message, "setup no memory\n"},
    {setup_code_reading_message, "reading setup\n"},
    {setup_code_none_message, "no setup\n"},
    {setup_code_differ_format, "codes differ %d\n"},
    {setup_code_none_agreed_format, "none %d\n"},
    {setup_code_agreed_format, "agreed %d\n"},
    {machine_line_format, "m%d "},
    {nibble_format, "%x"},
    {machine_player_format, " p%d\n"},
    {negotiation_status_format, "n%d s%d\n"},
    {master_line_message, "master "},
    {shared_seed_format, "seed %x\n"},
    {serial_draw_format, "d%d=%d\n"},
    {serial_master_format, "M%d=%d\n"},
    {serial_tie_message, "tie\n"},
    {setup_file_variable, "MXSETUP"},
    {link_no_settings_message, "no link\n"},
    {link_no_uart_message, "no com\n"},
    {link_serial_message, "serial\n"},
    {link_start_message, "linking\n"},
    {ipx_found_message, "ipx\n"},
    {ipx_entry_format, "entry %x\n"},
    {ipx_version_format, "v%d.%d\n"},
    {ipx_missing_message, "no ipx\n"},
    {ipx_socket_format, "socket %x\n"},
    {ipx_network_message, "net "},
    {ipx_node_message, ":"},
    {link_alone_message, "alone\n"},
    {serial_close_format, "c%u r%u e%u %d%% b%u %d%%\n"},
    {serial_closed_message, "closed\n"},
    {ipx_close_format, "c%u r%u e%u %d%%\n"},
    {ipx_closed_message, "ipx closed\n"},
    {link_abort_format, "aborted\n"},
    {link_behind_format, "behind\n"},
};

// The keyboard, the time of day and the screen as the run-time library
// reaches them.  A key arrives once the game clock reaches key_tick.
struct Console {
    std::deque<u8> keys;
    u32 key_tick = 0xFFFFFFFF;
    u8 key = 'k';
    u32 keys_read = 0;
    u8 hour = 0, minute = 0, second = 2, hundredths = 50;
    std::vector<std::pair<u32, std::string>> lines;  // game tick, text

    static inline Console* current = nullptr;
    static void serve(u8 v) {
        Console& c = *current;
        const u8 ah = hi8(R.EAX);
        if (v == 0x21 && ah == 0x0B) {
            if (rd32(mxls::timer_ticks) >= c.key_tick) {
                c.keys.push_back(c.key);
                c.key_tick = 0xFFFFFFFF;
            }
            set_lo8(R.EAX, c.keys.empty() ? 0x00 : 0xFF);
            return;
        }
        if (v == 0x21 && (ah == 0x08 || ah == 0x07)) {
            set_lo8(R.EAX, c.keys.empty() ? 0 : c.keys.front());
            if (!c.keys.empty()) c.keys.pop_front();
            c.keys_read++;
            return;
        }
        if (v == 0x21 && ah == 0x2C) {
            R.ECX = (u32)c.hour << 8 | c.minute;
            R.EDX = (u32)c.second << 8 | c.hundredths;
            R.CF = 0;
            return;
        }
        if (v == 0x21 && ah == 0x40 && lo16(R.EBX) == 1) {
            std::string s;
            for (u32 i = 0; i < R.ECX; i++) s.push_back((char)rd8(R.EDX + i));
            c.lines.push_back({rd32(mxls::timer_ticks), s});
        }
        ServiceTap::hook(v);
    }
};

inline void game_clock_handler() {
    wr32(mxls::timer_ticks, rd32(mxls::timer_ticks) + 1);
    rt_out8(0x20, 0x20);
    IRET();
}

class LinkGameTest : public LinkTest {
public:
    // The environment holds these variables, in this order.
    void set_environment(const std::vector<std::string>& vars) {
        u32 a = 0x1000;
        for (const std::string& v : vars) {
            put_string(a, v);
            a += (u32)v.size() + 1;
        }
        wr8(a, 0);
    }

protected:
    static constexpr u32 kClockHandler = 0x500000;
    static constexpr u32 kFirstIpxBuffer = 0x90000;

    Console console;

    void SetUp() override {
        LinkTest::SetUp();
        for (const Text& t : kGameTexts) put_string(t.address, t.text);
        Console::current = &console;
        g_rt_hooks.clib_int = Console::serve;
    }
    void TearDown() override {
        g_host_hooks.time = nullptr;
        g_host_hooks.sleep = nullptr;
        Console::current = nullptr;
        LinkTest::TearDown();
    }

    // Starts the game clock at tick `from`.
    void start_clock(u32 from = 0) {
        wr32(timer_ticks, from);
        SteppingClock::install();
        pit_init();
        add_function(kClockHandler, game_clock_handler);
        rt_set_pm_vector(8, kClockHandler);
        const u32 divisor = 23826;  // 1193182 / 23826 = 50.08 Hz
        rt_out8(0x43, 0x36);
        rt_out8(0x40, (u8)divisor);
        rt_out8(0x40, (u8)(divisor >> 8));
        rt_irq_init();
        rt_poll_budget = 1;
    }

    // Stops the game clock where it is.
    static void stop_clock() {
        g_host_hooks.time = [] { return SteppingClock::now; };
        g_host_hooks.sleep = [](u32) {};
    }

    // IPX buffers laid out by hand: buffer 0 free to send, buffers 1-31
    // held by the driver (nothing has arrived).
    void hold_ipx_buffers() {
        for (u32 n = 0; n < 32; n++) {
            const u32 b = kFirstIpxBuffer + IpxBuffer_size * n;
            wr32(ipx_buffers + 4 * n, b);
            wr8(b + IpxBuffer_in_use, n == 0 ? 0 : 0xFF);
        }
    }

    // Everything written to the screen, as one text.
    std::string screen() const {
        std::string s;
        for (const auto& l : console.lines) s += l.second;
        return s;
    }
    // The tick at which a line was written, or -1.
    i64 tick_of(const std::string& text) const {
        for (const auto& l : console.lines)
            if (l.second == text) return l.first;
        return -1;
    }
};

// A record as its 13 bytes.
inline std::vector<u8> record_bytes(u32 tick, u32 mask, i8 dx = 0, i8 dy = 0, u8 c = 0, u16 owners = 0) {
    std::vector<u8> r;
    for (u32 v : {tick, mask})
        for (int i = 0; i < 4; i++) r.push_back((u8)(v >> (8 * i)));
    r.insert(r.end(), {(u8)dx, (u8)dy, c, (u8)owners, (u8)(owners >> 8)});
    return r;
}

// The frame of a record (13 bytes) as a serial send builds it: the mask of
// the zero data bytes, the tick's low byte, the other data bytes (the slot
// owners' low two bits in one byte), behind a header and a checksum.
inline std::vector<u8> serial_frame_of(const std::vector<u8>& rec) {
    std::vector<u8> data(rec.begin() + 4, rec.begin() + 11);
    data.push_back((u8)((rec[11] & 0x33) | ((rec[12] & 0x33) << 2)));
    std::vector<u8> packet = {0, rec[0]};
    for (u32 i = 0; i < 8; i++) {
        if (data[i] == 0)
            packet[0] |= (u8)(1 << i);
        else
            packet.push_back(data[i]);
    }
    u8 c = 0;
    for (u8 b : packet) c = (u8)((c << 1) | (c >> 7)) ^ b;
    std::vector<u8> frame = {(u8)(0x80 | ((c >> 4) ^ (c & 0xF))), c};
    for (u8 b : packet) frame.push_back(b);
    return frame;
}

// The frame of a peer's negotiation record.
inline std::vector<u8> serial_frame(u8 draw, u8 countdown) {
    return serial_frame_of(record_bytes(draw, 0xD72B524D, (i8)countdown));
}

}  // namespace linktest
