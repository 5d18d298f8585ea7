// The serial port driver for a UART of the 8250 family (with or without the
// 16550's FIFO): the open with its loopback test, the interrupt line's hook,
// the interrupt handler, and the two 1024-byte rings between the UART and
// the program (the ring rule is in game/shared.h).
#include "game/mxls.h"

using namespace mxls;

namespace {

// UART registers, offsets from the base port.
constexpr u32 kData = 0;
constexpr u32 kIer = 1;
constexpr u32 kIirFcr = 2;
constexpr u32 kLcr = 3;
constexpr u32 kMcr = 4;
constexpr u32 kLsr = 5;
constexpr u32 kMsr = 6;

constexpr u8 kLsrDataReady = 0x01;
constexpr u8 kLsrTxEmpty = 0x20;
constexpr u8 kIerReceive = 0x01;
constexpr u8 kIerTransmit = 0x02;
constexpr u8 kLcrDivisor = 0x80;
constexpr u8 kMcrLoopback = 0x10;
constexpr u8 kMcrAll = 0x1F;
constexpr u8 kMcrOn = 0x0B;  // DTR, RTS and OUT2

constexpr u32 kRingMask = 0x3FF;
constexpr u32 kParityOdd = 0x4F4444;
constexpr u32 kParityEven = 0x4556454E;
constexpr u8 kEndOfInterrupt = 0x20;

u16 port(u32 offset) { return (u16)(rd32(base_port) + offset); }

}  // namespace

// Receive pump: moves every byte the UART holds into the receive ring, then
// turns the received-data interrupt back on.  Keeps every register but EAX.
void mxls_42c675() {
    push32(R.EDX);
    R.EDX = port(kLsr);
    for (;;) {
        poll_tick();
        R.EAX = rt_in8(lo16(R.EDX));
        if (!(R.EAX & kLsrDataReady)) break;
        R.EAX = rt_in8(port(kData));
        serial_ring_put(rx_ring, rx_ring_write, rx_ring_read, lo8(R.EAX));
    }
    R.EDX = port(kIer);
    R.EAX = rt_in8(lo16(R.EDX)) | kIerReceive;
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EDX = pop32();
    RET();
}

// Transmit pump: writes bytes of the transmit ring while the credit of the
// last empty report lasts (16 with the FIFO, 1 without); when bytes are
// left and the credit is used up, the transmitter-empty interrupt is turned
// on to come back for them.  Keeps every register but EAX.
void mxls_42c6e0() {
    push32(R.EDX);
    push32(R.EBP);
    for (;;) {
        poll_tick();
        R.EAX = rt_in8(port(kLsr));
        if (R.EAX & kLsrTxEmpty) wr32(tx_credit, rd32(tx_burst));
        R.EBP = rd32(tx_ring_read) & kRingMask;
        R.EDX = rd32(tx_ring_write) & kRingMask;
        if (rd32(tx_credit) == 0) {
            if (R.EBP != R.EDX) {
                R.EDX = port(kIer);
                R.EAX = rt_in8(lo16(R.EDX)) | kIerTransmit;
                rt_out8(lo16(R.EDX), lo8(R.EAX));
            }
            break;
        }
        if (R.EBP == R.EDX) break;
        rt_out8(port(kData), rd8(tx_ring + R.EBP));
        wr32(tx_ring_read, (R.EBP + 1) & kRingMask);
        wr32(tx_credit, rd32(tx_credit) - 1);
    }
    R.EBP = pop32();
    R.EDX = pop32();
    RET();
}

// The interrupt handler of the serial line: all UART interrupts off, wait
// until the UART reports none pending, run both pumps (each turns back on
// what it still needs), end the interrupt at the controllers.
void mxls_42c770() {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    R.EBP = R.ESP;
    R.DF = 0;
    call(0x42c770, mxls_43a830);  // __GETDS
    rt_out8(port(kIer), 0);
    do {
        poll_tick();
        R.EAX = rt_in8(port(kIirFcr));
    } while (!(R.EAX & 1));
    call(0x42c770, mxls_42c675);
    call(0x42c770, mxls_42c6e0);
    if (rd32(pic_port) == 0xA0) rt_out8(0xA0, kEndOfInterrupt);
    rt_out8(0x20, kEndOfInterrupt);
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Hooks interrupt line EAX: takes its vector over (keeping the old handler)
// and unmasks the line at its controller, remembering the mask bit as it
// was.  Keeps every register but EAX.
void mxls_42c7c4() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(irq_line, R.EAX);
    if (R.EAX < 8) {
        wr32(irq_vector, R.EAX + 8);
        wr32(pic_port, 0x20);
    } else {
        wr32(irq_vector, R.EAX + 0x70);
        wr32(pic_port, 0xA0);
    }
    wr32(handler_offset, 0x42C770);
    wr16(handler_selector, R.CS);
    R.EAX = rd32(irq_vector);
    call(0x42c7c4, mxls_43a85f);  // _dos_getvect
    wr32(old_handler_offset, R.EAX);
    wr16(old_handler_selector, lo16(R.EDX));
    R.EAX = rd32(irq_vector);
    set_lo16(R.ECX, rd16(handler_selector));
    R.EBX = rd32(handler_offset);
    call(0x42c7c4, mxls_43a893);  // _dos_setvect
    wr32(irq_bit, 1u << (rd32(irq_line) & 7));
    R.EDX = rd32(pic_port) + 1;
    wr32(saved_irq_bit, rt_in8(lo16(R.EDX)) & rd32(irq_bit));
    R.EAX = rt_in8(lo16(R.EDX)) & ~rd32(irq_bit);
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Unhooks the line: masks it, gives the vector back, and puts its mask bit
// back as the hook found it.  Keeps every register but EAX.
void mxls_42c883() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EDX = rd32(pic_port) + 1;
    R.EAX = rt_in8(lo16(R.EDX)) | rd32(irq_bit);
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EAX = rd32(irq_vector);
    set_lo16(R.ECX, rd16(old_handler_selector));
    R.EBX = rd32(old_handler_offset);
    call(0x42c883, mxls_43a893);  // _dos_setvect
    R.EDX = rd32(pic_port) + 1;
    R.EAX = (rt_in8(lo16(R.EDX)) & ~rd32(irq_bit)) | rd32(saved_irq_bit);
    rt_out8(lo16(R.EDX), lo8(R.EAX));
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Puts AL into the transmit ring and starts the transmitter.  EAX = 0, or
// -1 when the ring was full and its oldest unsent byte was dropped.  Keeps
// every other register.
void mxls_42c8d3() {
    push32(R.EBX);
    push32(R.EDX);
    R.EDX = 0;
    if (serial_ring_put(tx_ring, tx_ring_write, tx_ring_read, lo8(R.EAX))) R.EDX = 0xFFFFFFFF;
    push32(rt_get_eflags());
    rt_cli();
    call(0x42c8d3, mxls_42c6e0);
    rt_set_eflags(pop32());
    R.EAX = R.EDX;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Takes one byte from the receive ring (after a receive pump): EAX = the
// byte, or -1 when the ring is empty.  Keeps every other register.
void mxls_42c926() {
    push32(R.EDX);
    push32(rt_get_eflags());
    rt_cli();
    call(0x42c926, mxls_42c675);
    rt_set_eflags(pop32());
    R.EDX = rd32(rx_ring_read) & kRingMask;
    if (R.EDX == (rd32(rx_ring_write) & kRingMask)) {
        R.EAX = 0xFFFFFFFF;
    } else {
        R.EAX = rd8(rx_ring + R.EDX);
        wr32(rx_ring_read, (R.EDX + 1) & kRingMask);
    }
    R.EDX = pop32();
    RET();
}

// Opens the serial port: EAX = base port, EDX = data bits, EBX = stop bits
// (2 = two), ECX = parity code; on the stack the baud rate, the UART clock,
// the interrupt line and the FIFO trigger (removed on return).  EAX = 0
// when open, -1 when not.  Keeps ESI, EDI and EBP.
void mxls_42cd7d() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(R.EDX);  // the data bits, dropped at the end
    constexpr u32 kArgs = 20;  // the first stack argument above the four saved registers
    R.EDI = R.EBX;
    R.ESI = R.ECX;
    R.EBP = esp32(kArgs);      // baud rate
    R.EBX = esp32(kArgs + 12);  // FIFO trigger
    auto fail = [](u32 message) {
        push32(message);
        call(0x42cd7d, mxls_43a2e3);  // printf
        R.ESP += 4;
        R.EAX = 0xFFFFFFFF;
    };
    auto finish = [] {
        R.ESP += 4;
        R.EBP = pop32();
        R.EDI = pop32();
        R.ESI = pop32();
    };

    if (R.EAX == 0) {
        fail(uart_no_port_message);
        finish();
        RETN(16);
    }
    wr32(base_port, R.EAX);
    rt_out8(port(kIer), 0);

    // Loopback test: with all outputs looped back off, the modem status
    // shows no line; with all of them on, every line.
    rt_out8(port(kMcr), 0x00);
    rt_out8(port(kMcr), kMcrAll);
    rt_out8(port(kMcr), 0x00);
    rt_out8(port(kMcr), kMcrLoopback);
    R.ECX = rt_in8(port(kMsr));
    rt_out8(port(kMcr), kMcrAll);
    R.EDX = rt_in8(port(kMsr));
    rt_out8(port(kMcr), 0x00);
    if ((R.ECX & 0xF0) != 0 || lo8(R.EDX) < 0xF0) {
        fail(uart_no_answer_message);
        finish();
        RETN(16);
    }

    if (esp32(kArgs + 8) == 0) {
        fail(uart_no_irq_message);
        finish();
        RETN(16);
    }

    // Line control: word length, parity, stop bits.
    R.EDX = esp32(0);  // the data bits from their stack slot
    R.ECX = R.EDX >= 5 && R.EDX <= 8 ? R.EDX - 5 : 3;
    if (R.ESI == kParityOdd) R.ECX |= 0x08;
    else if (R.ESI == kParityEven) R.ECX |= 0x18;
    if (R.EDI == 2) R.ECX |= 0x04;
    rt_out8(port(kLcr), lo8(R.ECX));
    rt_out8(port(kIer), 0);

    // Divisor: clock / (16 x rate).  A rate whose 16-fold is 0 in 32 bits
    // has no divisor and fails the open.
    R.EAX = R.EBP << 4;
    if (R.EAX == 0) {
        R.EAX = 0xFFFFFFFF;
        finish();
        RETN(16);
    }
    R.EDI = R.EAX;
    R.EAX = esp32(kArgs + 4);
    R.EDX = 0;
    div32(R.EDI);
    rt_out8(port(kLcr), kLcrDivisor);
    rt_out8(port(kData), lo8(R.EAX));
    rt_out8(port(kIer), hi8(R.EAX));
    rt_out8(port(kLcr), lo8(R.ECX));

    // FIFO control by the trigger level; other levels leave it alone.
    switch (R.EBX) {
    case 0: rt_out8(port(kIirFcr), 0x00); break;
    case 1: rt_out8(port(kIirFcr), 0x07); break;
    case 4: rt_out8(port(kIirFcr), 0x47); break;
    case 8: rt_out8(port(kIirFcr), 0x87); break;
    case 14: rt_out8(port(kIirFcr), 0xC7); break;
    default: break;
    }
    R.EAX = rt_in8(port(kIirFcr));
    if (lo8(R.EAX) >= 0xC0 && R.EBX != 0) {
        wr32(fifo_on, 1);
        wr32(tx_burst, 16);
        wr32(tx_credit, 0);
        push32(uart_fifo_message);
    } else {
        rt_out8(port(kIirFcr), 0x00);
        wr32(fifo_on, 0);
        wr32(tx_burst, 1);
        wr32(tx_credit, 0);
        push32(uart_no_fifo_message);
    }
    call(0x42cd7d, mxls_43a2e3);  // printf
    R.ESP += 4;

    rt_in8(port(kMsr));
    rt_out8(port(kMcr), kMcrOn);
    rt_in8(port(kLsr));

    R.EAX = esp32(kArgs + 8);
    call(0x42cd7d, mxls_42c7c4);
    push32(rd32(irq_line));
    push32(rd32(irq_vector));
    push32(rd32(base_port));
    push32(uart_open_message);
    call(0x42cd7d, mxls_43a2e3);
    R.ESP += 16;

    rt_out8(port(kIer), kIerReceive);
    R.EAX = 0;
    finish();
    RETN(16);
}

// Closes the serial port: UART interrupts, FIFO and modem lines off, the
// line unhooked.  Keeps every register but EAX.
void mxls_42d03c() {
    push32(R.EDX);
    rt_out8(port(kIer), 0);
    rt_out8(port(kIirFcr), 0);
    rt_out8(port(kMcr), 0);
    call(0x42d03c, mxls_42c883);
    R.EDX = pop32();
    RET();
}
