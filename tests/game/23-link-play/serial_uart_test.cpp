// The serial port driver against a scripted UART: the open's port sequence
// and its failures, the divisor and FIFO cases, the hook on either
// interrupt controller, the interrupt handler, the rings and the close.
#include "link_fixture.h"

namespace {

using namespace linktest;

class SerialUart : public LinkTest {
protected:
    ScriptedUart uart;
    void SetUp() override {
        LinkTest::SetUp();
        attach(uart);
        rt_set_pm_vector(0x0C, 0x401234);  // the vectors' handlers before the hook
        rt_set_pm_vector(0x79, 0x405678);
    }
    // The two divisor bytes the open wrote (after LCR = 80h).
    std::vector<u8> divisor_bytes() const {
        std::vector<PortAccess> log = uart.uart_log();
        for (size_t i = 0; i + 2 < log.size(); i++)
            if (log[i] == wr(0x3FB, 0x80)) return {log[i + 1].value, log[i + 2].value};
        return {};
    }
};

TEST_F(SerialUart, OpenOfA16550ProgramsItInOrder) {
    EXPECT_EQ(open_uart(0x3F8, 600, 4, 14), 0u);
    const std::vector<PortAccess> expected = {
        wr(0x3F9, 0x00), wr(0x3FC, 0x00), wr(0x3FC, 0x1F), wr(0x3FC, 0x00), wr(0x3FC, 0x10), rd(0x3FE),
        wr(0x3FC, 0x1F), rd(0x3FE),       wr(0x3FC, 0x00), wr(0x3FB, 0x03), wr(0x3F9, 0x00), wr(0x3FB, 0x80),
        wr(0x3F8, 0xC0), wr(0x3F9, 0x00), wr(0x3FB, 0x03), wr(0x3FA, 0xC7), rd(0x3FA),       rd(0x3FE),
        wr(0x3FC, 0x0B), rd(0x3FD),       rd(0x21),        rd(0x21),        wr(0x21, 0xA8),  wr(0x3F9, 0x01),
    };
    EXPECT_EQ(uart.log, expected);
    EXPECT_EQ(tap_.console, "fifo\nopen 3f8 vc l4\n");
    EXPECT_EQ(rt_pm_vector(0x0C), 0x42C770u);
    EXPECT_EQ(rd32(old_handler_offset), 0x401234u);
    EXPECT_EQ(g_pic_mask[0], 0xA8);
    EXPECT_EQ(rd32(saved_irq_bit), 0x10u);
    EXPECT_EQ(rd32(fifo_on), 1u);
    EXPECT_EQ(rd32(tx_burst), 16u);
    EXPECT_EQ(rd32(tx_credit), 0u);
    EXPECT_EQ(uart.mcr, 0x0B);
    EXPECT_EQ(uart.ier, 0x01);
}

TEST_F(SerialUart, OpenFailures) {
    // No UART at the port: every port reads FFh.
    g_rt_hooks.port_in = nullptr;
    g_rt_hooks.port_out = nullptr;
    EXPECT_EQ(open_uart(0x2F8, 600, 3, 14), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(base_port), 0x2F8u);
    EXPECT_EQ(tap_.console, "no uart\n");

    attach(uart);
    tap_.console.clear();
    EXPECT_EQ(open_uart(0, 600, 4, 14), 0xFFFFFFFFu);
    EXPECT_EQ(tap_.console, "no port\n");
    EXPECT_TRUE(uart.log.empty());

    tap_.console.clear();
    EXPECT_EQ(open_uart(0x3F8, 600, 0, 14), 0xFFFFFFFFu);
    EXPECT_EQ(tap_.console, "no irq\n");
    EXPECT_EQ(uart.ier, 0x00);
    EXPECT_EQ(uart.mcr, 0x00);
    EXPECT_EQ(rt_pm_vector(0x0C), 0x401234u);

    // A rate whose 16-fold is 0 in 32 bits has no divisor: not opened, and
    // nothing divided.
    uart.log.clear();
    tap_.console.clear();
    EXPECT_EQ(open_uart(0x3F8, 0x10000000, 4, 14), 0xFFFFFFFFu);
    EXPECT_TRUE(divisor_bytes().empty());
    EXPECT_EQ(rt_pm_vector(0x0C), 0x401234u);
}

TEST_F(SerialUart, ModemLinesOutsideLoopbackDoNotMatter) {
    uart.modem_lines = 0xB0;
    EXPECT_EQ(open_uart(0x3F8, 600, 4, 14), 0u);
}

TEST_F(SerialUart, DivisorOfTheRate) {
    struct Case {
        u32 baud;
        std::vector<u8> bytes;
    };
    for (const Case& c : {Case{600, {0xC0, 0x00}}, Case{300, {0x80, 0x01}}, Case{115200, {0x01, 0x00}}}) {
        uart.log.clear();
        EXPECT_EQ(open_uart(0x3F8, c.baud, 4, 14), 0u);
        EXPECT_EQ(divisor_bytes(), c.bytes) << c.baud;
    }
}

TEST_F(SerialUart, FifoCases) {
    struct Case {
        bool has_fifo, enabled_before;
        u32 trigger;
        std::vector<u8> fcr_writes;
        u32 burst;
    };
    const Case cases[] = {
        {true, false, 14, {0xC7}, 16},
        {true, false, 1, {0x07}, 16},
        {true, false, 0, {0x00, 0x00}, 1},  // FIFO off: the non-FIFO case
        {true, true, 2, {}, 16},            // trigger 2 leaves FCR alone; the chip still has it on
        {true, false, 2, {0x00}, 1},
        {false, false, 14, {0xC7, 0x00}, 1},  // an 8250 shows no FIFO
    };
    for (const Case& c : cases) {
        uart.has_fifo = c.has_fifo;
        uart.fifo_enabled = c.enabled_before;
        uart.log.clear();
        EXPECT_EQ(open_uart(0x3F8, 600, 4, c.trigger), 0u);
        std::vector<u8> fcr;
        for (const PortAccess& a : uart.uart_log())
            if (a.out && a.port == 0x3FA) fcr.push_back(a.value);
        EXPECT_EQ(fcr, c.fcr_writes) << c.trigger;
        EXPECT_EQ(rd32(tx_burst), c.burst) << c.trigger;
        EXPECT_EQ(rd32(fifo_on), c.burst == 16 ? 1u : 0u);
    }
}

TEST_F(SerialUart, LineOfTheSlaveControllerAndItsInterrupt) {
    EXPECT_EQ(open_uart(0x3F8, 600, 9, 14), 0u);
    EXPECT_EQ(rd32(irq_vector), 0x79u);
    EXPECT_EQ(rd32(pic_port), 0xA0u);
    EXPECT_EQ(rd32(irq_bit), 0x02u);
    EXPECT_EQ(rt_pm_vector(0x79), 0x42C770u);
    EXPECT_EQ(g_pic_mask[1], 0xFD);
    EXPECT_EQ(g_pic_mask[0], 0xB8);

    // The interrupt: bytes waiting in the UART reach the receive ring, a
    // queued byte leaves, and the end of interrupt goes to both controllers,
    // slave first.  Every register comes back.
    uart.rx = {0x11, 0x22};
    serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, 0x33);
    uart.log.clear();
    R.EAX = 0xAAAA;
    R.EBX = 0xBBBB;
    R.DS = SEL_DATA;
    push32(rt_get_eflags());
    push32(R.CS);
    push32(0x401000);
    const u32 esp = R.ESP;
    mxls_42c770();
    EXPECT_EQ(R.ESP, esp + 12);
    EXPECT_EQ(R.EAX, 0xAAAAu);
    EXPECT_EQ(R.EBX, 0xBBBBu);
    EXPECT_EQ(uart.sent, std::vector<u8>{0x33});
    EXPECT_EQ(rd32(rx_ring_write) - rd32(rx_ring_read), 2u);
    EXPECT_EQ(uart.log.front(), wr(0x3F9, 0x00));
    const std::vector<PortAccess> tail(uart.log.end() - 2, uart.log.end());
    EXPECT_EQ(tail, (std::vector<PortAccess>{wr(0xA0, 0x20), wr(0x20, 0x20)}));
    EXPECT_EQ(uart.ier, 0x01);  // receive on; nothing left to send
}

TEST_F(SerialUart, TransmitPumpStopsWhenItsCreditIsUsed) {
    // Without the FIFO one byte leaves per empty report; this UART reports
    // empty at every look, so all of them leave.  With no credit and no
    // empty report the transmit interrupt is asked for.
    wr32(base_port, 0x3F8);
    wr32(tx_burst, 1);
    for (u8 b : {1, 2, 3}) serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, b);
    call_keeping_all_but_eax(mxls_42c6e0);
    EXPECT_EQ(uart.sent, (std::vector<u8>{1, 2, 3}));
    EXPECT_EQ(uart.ier & 0x02, 0);

    wr32(tx_burst, 0);
    serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, 4);
    call_keeping_all_but_eax(mxls_42c6e0);
    EXPECT_EQ(uart.sent.size(), 3u);
    EXPECT_EQ(uart.ier & 0x02, 0x02);
}

TEST_F(SerialUart, PutAndGetByte) {
    wr32(base_port, 0x3F8);
    wr32(tx_burst, 0);  // nothing leaves

    // A put into a ring holding 1023 bytes drops the oldest one.
    wr32(tx_ring_write, 1023);
    wr32(tx_ring_read, 0);
    R.EAX = 0x5E;
    call_keeping_all_but_eax(mxls_42c8d3);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    EXPECT_EQ(rd8(tx_ring + 1023), 0x5E);
    EXPECT_EQ(rd32(tx_ring_write), 0u);
    EXPECT_EQ(rd32(tx_ring_read), 1u);
    // Still full: the next put drops the next oldest.
    R.EAX = 0x5F;
    call_keeping_all_but_eax(mxls_42c8d3);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    EXPECT_EQ(rd32(tx_ring_read), 2u);

    // With room, a put reports nothing lost.
    wr32(tx_ring_write, 10);
    wr32(tx_ring_read, 10);
    R.EAX = 0x60;
    call_keeping_all_but_eax(mxls_42c8d3);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(tx_waiting(), std::vector<u8>{0x60});

    // Get: empty, then the bytes in arrival order (ring first, then what the
    // pump takes from the UART); indices out of range are masked.
    wr32(rx_ring_write, 0x7FF);
    wr32(rx_ring_read, 0x3FF);
    call_keeping_all_but_eax(mxls_42c926);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    EXPECT_EQ(rd32(rx_ring_read), 0x3FFu);
    uart.rx = {0xA1, 0xA2};
    for (u32 want : {0xA1u, 0xA2u, 0xFFFFFFFFu}) {
        call_keeping_all_but_eax(mxls_42c926);
        EXPECT_EQ(R.EAX, want);
    }
}

TEST_F(SerialUart, CloseTurnsTheUartOffAndGivesTheLineBack) {
    // The line's mask bit returns to what the hook found: masked, or not.
    for (u8 before : {0xB8, 0xA8}) {
        g_pic_mask[0] = before;
        EXPECT_EQ(open_uart(0x3F8, 600, 4, 14), 0u);
        uart.log.clear();
        call_keeping_all_but_eax(mxls_42d03c);
        const std::vector<PortAccess> expected = {
            wr(0x3F9, 0x00), wr(0x3FA, 0x00), wr(0x3FC, 0x00), rd(0x21), wr(0x21, 0xB8), rd(0x21), wr(0x21, before),
        };
        EXPECT_EQ(uart.log, expected);
        EXPECT_EQ(rt_pm_vector(0x0C), 0x401234u);
        EXPECT_EQ(g_pic_mask[0], before);
    }
}

}  // namespace
