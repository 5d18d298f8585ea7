// Sound Blaster card detection without configuration: candidate ports are
// tried with a DSP reset, the DSP version read, and the interrupt line and
// 8-bit DMA channel taken from the mixer of a version-4 card or found by
// playing a short silent block on every candidate pair and counting the
// interrupts.  Progress and results go to standard output unless quiet.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 PORTS = 5;
constexpr u32 IRQS = 5;
constexpr u32 DMAS = 4;
constexpr u32 LINES = 16;
constexpr u32 DMA_CHANNELS = 8;
constexpr u32 TEST_RATE = 10000;
constexpr u32 TEST_BLOCK = 1000;
constexpr u32 INTERRUPTS_NEEDED = 4;
constexpr int TICKS_MAX = 18;
constexpr u32 TEST_STUB = 0x40F554;
constexpr u32 ENTRY = 0x4103F4;

// The frame: the three cells, the quiet flag and the copy of the lists.
constexpr u32 F_PORT_CELL = 0;
constexpr u32 F_DMA_CELL = 4;
constexpr u32 F_IRQ_CELL = 8;
constexpr u32 F_QUIET = 12;
constexpr u32 F_LISTS = 16;
constexpr u32 F_SIZE = F_LISTS + 56;

u32 frame() { return R.EBP - F_SIZE; }
bool quiet() { return rd32(frame() + F_QUIET) != 0; }

// printf of a message with up to two arguments, fflush after it when asked.
void say(u32 text, bool flush, int args = 0, u32 a = 0, u32 b = 0) {
    if (quiet()) return;
    if (args >= 2) push32(b);
    if (args >= 1) push32(a);
    push32(text);
    call(ENTRY, play_411c71);  // printf
    R.ESP += 4 * (u32)(args + 1);
    if (flush) {
        R.EAX = stdout_stream;
        call(ENTRY, play_41344b);  // fflush
    }
}

// A list entry of the frame's copy, -1 past the list's own length.
i32 candidate(u32 list, u32 length, u32 i) {
    return i < length ? (i32)rd32(frame() + F_LISTS + list + 4 * i) : -1;
}

// Specific end of interrupt for the line under test, interrupts off.
void end_of_interrupt() {
    const u16 line = rd16(irq);
    const u32 flags = rt_get_eflags();
    rt_cli();
    if (line <= 7) {
        rt_out8(0x20, (u8)(0x60 + line));
    } else {
        rt_out8(0x20, 0x62);
        rt_out8(0xA0, (u8)(0x60 + line - 8));
    }
    rt_set_eflags(flags);
}

// The tested line's vector and mask word put back, then its end of interrupt.
void release_line(u32 vector, u32 masks) {
    R.EAX = vector;
    R.EDX = rd32(sb_saved_vector);
    R.EBX = rd16(sb_saved_vector + 4);
    call(ENTRY, play_410ac0);
    R.EAX = masks;
    call(ENTRY, play_410ca0);
    end_of_interrupt();
}

}  // namespace

// Finds a Sound Blaster: EAX, EDX, EBX = the cells for its port, DMA
// channel and IRQ (-1 until found), ECX nonzero = quiet.  EAX = 1 when port,
// line and channel were all found.  The candidate lists are read within
// their lengths also without an end mark, and lines above 15 or channels
// above 7, which the vector and channel tables have no entry for, are passed
// over as not working.  Keeps ESI, EDI, EBP.
void play_4103f4() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= F_SIZE;
    wr32(frame() + F_PORT_CELL, R.EAX);
    wr32(frame() + F_DMA_CELL, R.EDX);
    wr32(frame() + F_IRQ_CELL, R.EBX);
    wr32(frame() + F_QUIET, R.ECX);
    guest_write_bytes(frame() + F_LISTS, guest_ptr(SbProbeCandidates), 56);

    call(ENTRY, play_40fcc0);
    if (R.EAX == 0) goto out;
    wr32(rd32(frame() + F_PORT_CELL), 0xFFFFFFFF);
    wr32(rd32(frame() + F_DMA_CELL), 0xFFFFFFFF);
    wr32(rd32(frame() + F_IRQ_CELL), 0xFFFFFFFF);

    say(detect_search_message, true);
    {
        bool found = false;
        for (u32 i = 0; !found; i++) {
            poll_tick();
            const i32 c = candidate(SbProbeCandidates_ports, PORTS, i);
            if (c < 0) break;
            wr16(port, (u16)c);
            say(detect_port_mark, true);
            call(ENTRY, play_40f900);
            found = R.EAX != 0;
        }
        if (!found) {
            say(detect_no_port_message, false);
            R.EAX = 0;
            goto out;
        }
    }
    say(detect_port_message, false, 1, rd16(port));
    wr32(rd32(frame() + F_PORT_CELL), rd16(port));
    say(detect_version_query_message, true);
    call(ENTRY, play_40f7c0);
    if (R.EAX == 0) {
        say(detect_no_version_message, false);
        goto out;
    }
    say(detect_version_message, false, 2, rd16(dsp_major), rd16(dsp_minor));

    if (rd16(high_rate) != 0) {
        say(detect_irq_query_message, true);
        R.EAX = 0x80;
        call(ENTRY, play_40f630);
        u32 line;
        switch (R.EAX & 0x0F) {
            case 1: line = 2; break;
            case 2: line = 5; break;
            case 4: line = 7; break;
            case 8: line = 10; break;
            default:
                say(detect_bad_irq_message, false);
                R.EAX = 0;
                goto out;
        }
        wr32(rd32(frame() + F_IRQ_CELL), line);
        wr16(irq, (u16)line);
        say(detect_irq_message, false, 1, rd16(irq));
        say(detect_dma_query_message, true);
        R.EAX = 0x81;
        call(ENTRY, play_40f630);
        u32 channel;
        switch (R.EAX & 0x0B) {
            case 1: channel = 0; break;
            case 2: channel = 1; break;
            case 8: channel = 3; break;
            default:
                say(detect_bad_dma_message, false);
                R.EAX = 0;
                goto out;
        }
        wr32(rd32(frame() + F_DMA_CELL), channel);
        wr16(dma, (u16)channel);
        say(detect_dma_message, false, 1, rd16(dma));
        R.EAX = 1;
        goto out;
    }

    say(detect_test_message, true);
    for (u32 i = 0;; i++) {
        poll_tick();
        const i32 line = candidate(SbProbeCandidates_irqs, IRQS, i);
        if (line < 0) break;
        if ((u32)(line & 0xFFFF) >= LINES) continue;
        wr16(irq, (u16)line);
        const u32 vector = rd32(irq_vector_table + 4 * rd16(irq));
        R.EAX = vector;
        R.EDX = sb_saved_vector;
        R.EBX = sb_saved_vector + 4;
        call(ENTRY, play_410a70);
        R.EAX = vector;
        R.EDX = TEST_STUB;
        R.EBX = R.CS;
        call(ENTRY, play_410ac0);
        call(ENTRY, play_410c80);
        const u32 masks = R.EAX & 0xFFFF;
        R.EAX = masks & ~(1u << (rd16(irq) & 31));
        call(ENTRY, play_410ca0);
        for (u32 j = 0;; j++) {
            poll_tick();
            const i32 channel = candidate(SbProbeCandidates_dmas, DMAS, j);
            if (channel < 0) break;
            end_of_interrupt();
            if ((u32)(channel & 0xFFFF) >= DMA_CHANNELS) continue;
            wr16(dma, (u16)channel);
            say(detect_pair_mark, true);
            wr32(irq_count, 0);
            call(ENTRY, play_40f900);
            call(ENTRY, play_40f720);
            R.EAX = TEST_RATE;
            call(ENTRY, play_40fa70);
            R.EAX = rd32(half);
            R.EDX = TEST_BLOCK;
            call(ENTRY, play_40faf0);
            for (int tick = 0; tick < TICKS_MAX && rd32(irq_count) < INTERRUPTS_NEEDED; tick++) {
                poll_tick();
                call(ENTRY, play_410db0);
            }
            call(ENTRY, play_40f900);
            call(ENTRY, play_40fb70);
            if (rd32(irq_count) >= INTERRUPTS_NEEDED) {
                say(detect_found_message, false, 2, rd16(irq), rd16(dma));
                release_line(vector, masks);
                wr32(rd32(frame() + F_DMA_CELL), rd16(dma));
                wr32(rd32(frame() + F_IRQ_CELL), rd16(irq));
                R.EAX = 1;
                goto out;
            }
        }
        release_line(vector, masks);
    }
    say(detect_none_message, false);
    R.EAX = 0;
out:
    R.ESP = R.EBP;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}
