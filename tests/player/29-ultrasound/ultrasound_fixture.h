// Fixture of the UltraSound driver's tests: a model of the card on the
// port hook (base + 100h to 107h, the mix control at base, the interrupt
// status at base + 6, the latch ports at base + 0Bh and 0Fh) with its card
// memory, its GF1 registers per voice, a scripted interrupt status and
// interrupt-source queue, and DMA uploads that copy the transfer armed on
// the emulated 8237 into card memory and raise the terminal count.  Ports
// the card does not serve go to the emulated PC.  The player data the
// driver reads (port table, IRQ table, rate, volume and ramp tables) are
// placed by the tests.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "pc/dpmi/dpmi.h"
#include "pc/sb/sb.h"
#include "runtime/loader.h"
#include "tests/player/27-sound-library/sound_library_fixture.h"

namespace gus_test {

using namespace play;
using sound_test::SoundLibraryTest;

// One GF1 register write as the card saw it: voice selected then (for the
// voice registers), register number and value (8 or 16 bits).
struct RegWrite {
    u8 voice;
    u8 reg;
    u16 value;
    bool operator==(const RegWrite&) const = default;
};

// One DMA upload the card took from the 8237.
struct Upload {
    u32 card_address;
    u32 length;
    u8 control;
    bool operator==(const Upload&) const = default;
};

struct Card {
    u16 base = 0x240;
    u32 memory_size = 0x100000;  // 0 = no card memory answers
    bool mirrored = true;        // banks beyond the memory answer as the fitted ones
    bool present = true;
    int tc_pending = 0;          // terminal counts not yet raised
    std::vector<Upload> uploads;
    std::vector<std::pair<u16, u8>> pc_writes;  // ports the card does not serve
    std::vector<u8> dram = std::vector<u8>(0x100000, 0);
    u8 voice = 0;
    u8 reg = 0;
    u32 dram_address = 0;
    u8 low_byte = 0;  // of the 16-bit port, waiting for its high byte
    std::array<std::array<u16, 16>, 32> voice_regs{};
    std::array<u16, 256> global_regs{};
    std::vector<RegWrite> writes;
    std::vector<std::pair<u16, u8>> other_writes;  // mix, latches, MIDI control, voice select
    std::deque<u8> status;   // interrupt status reads at base + 6 (then 0)
    std::deque<u8> sources;  // register 8Fh reads (then C0h)
    std::deque<u8> dma_control_reads;  // register 41h reads (then 0)
    int dram_reads = 0;

    u32 wrap(u32 a) const { return a & 0xFFFFF; }
    // A card address as the memory answers it: banks beyond the fitted
    // memory mirror the fitted ones.
    int mem_index(u32 a) const {
        if (memory_size == 0 || (!mirrored && wrap(a) >= memory_size)) return -1;
        return (int)(wrap(a) % memory_size);
    }

    // DMA control written with its start bit: the transfer armed on the
    // emulated 8237 (channels 0 to 3) lands in card memory at register 42h
    // x 16, the top bits inverted when asked, and the terminal count waits.
    void start_dma(u8 control) {
        const u32 channel = rd32(gus_dma_channel);
        if (channel > 3) return;
        const DmaChannel& c = g_dma[channel];
        const u32 from = (u32)c.page << 16 | c.address;
        const u32 length = (u32)c.count + 1;
        const u32 to = (u32)global_regs[0x42] << 4;
        for (u32 i = 0; i < length; i++) {
            u8 b = rd8(from + i);
            if (control & 0x80) b ^= 0x80;
            const int k = mem_index(to + i);
            if (k >= 0) dram[(u32)k] = b;
        }
        uploads.push_back({to, length, control});
        tc_pending++;
    }
    // Raises a finished transfer's terminal count: status bit 7 and bit 6 of
    // the next register 41h read.
    void raise() {
        tc_pending--;
        status.push_back(0x80);
        dma_control_reads.push_back(0x40);
    }

    bool is_voice_reg(u8 r) const { return r < 0x0E; }
    bool is_16bit(u8 r) const {
        return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || r == 0x42 || r == 0x43;
    }
    void store(u8 r, u16 v) {
        writes.push_back({is_voice_reg(r) ? voice : (u8)0, r, v});
        if (is_voice_reg(r)) voice_regs[voice & 31][r] = v;
        else global_regs[r] = v;
        if (r == 0x43) dram_address = (dram_address & 0xFF0000) | v;
        if (r == 0x44) dram_address = (dram_address & 0xFFFF) | ((u32)(v & 0xFF) << 16);
        if (r == 0x41 && (v & 1)) start_dma((u8)v);
    }
    u16 load(u8 r) {
        if (r == 0x8F) {
            if (sources.empty()) return 0xC0;
            u8 v = sources.front();
            sources.pop_front();
            return v;
        }
        if (r == 0x41) {
            if (dma_control_reads.empty()) return 0;
            u8 v = dma_control_reads.front();
            dma_control_reads.pop_front();
            return v;
        }
        if (r >= 0x80 && r < 0x8E) return voice_regs[voice & 31][r - 0x80];
        return global_regs[r];
    }

    int in(u16 port) {
        if (!present) return -1;
        const u16 p = port - base;
        switch (p) {
            case 0x6: {
                if (status.empty()) return 0;
                u8 v = status.front();
                status.pop_front();
                return v;
            }
            case 0x104: return load(reg) & 0xFF;
            case 0x105: return is_16bit(reg & 0x7F) ? load(reg) >> 8 : load(reg) & 0xFF;
            case 0x107: {
                dram_reads++;
                const int i = mem_index(dram_address);
                return i < 0 ? 0xFF : dram[(u32)i];
            }
            case 0x100:
            case 0x101:
            case 0x102:
            case 0x103: return 0;
            default: return -1;
        }
    }
    bool out(u16 port, u8 v) {
        if (!present) {
            pc_writes.push_back({port, v});
            return false;
        }
        const u16 p = port - base;
        switch (p) {
            case 0x102: voice = v; other_writes.push_back({port, v}); return true;
            case 0x103: reg = v; return true;
            case 0x104: low_byte = v; return true;
            case 0x105:
                if (is_16bit(reg)) store(reg, (u16)(low_byte | v << 8));
                else store(reg, v);
                return true;
            case 0x107: {
                const int i = mem_index(dram_address);
                if (i >= 0) dram[(u32)i] = v;
                return true;
            }
            case 0x0:
            case 0x0B:
            case 0x0F:
            case 0x100:
                other_writes.push_back({port, v});
                return true;
            default: pc_writes.push_back({port, v}); return false;
        }
    }
    std::vector<RegWrite> writes_of(u8 r) const {
        std::vector<RegWrite> w;
        for (const RegWrite& x : writes)
            if (x.reg == r) w.push_back(x);
        return w;
    }
};

// Puts a card on the port hooks and a host clock that advances 100 us at
// every reading and, at such a reading, enters the stub of the card's first
// line for a waiting terminal count while interrupts are on.
struct CardHooks {
    static inline Card* card = nullptr;
    static inline u64 now = 0;
    static inline u32 stub = 0x40B198;
    static int in(u16 port) { return card->in(port); }
    static void out(u16 port, u8 v) { card->out(port, v); }
    static u64 time() {
        now += 100;
        if (card->tc_pending > 0 && R.IF && g_int_depth == 0) {
            card->raise();
            rt_call_guest_interrupt(stub);
        }
        return now;
    }
    static void install(Card* c) {
        card = c;
        now = 0;
        g_rt_hooks.port_in = in;
        g_rt_hooks.port_out = out;
        g_host_hooks.time = time;
    }
    static void remove() {
        g_rt_hooks.port_in = nullptr;
        g_rt_hooks.port_out = nullptr;
        g_host_hooks.time = nullptr;
        card = nullptr;
    }
};

// The port table as the initialisation builds it from the base port.
inline void set_card_ports(u32 base) {
    const u32 offsets[14] = {0, 0x101, 0x100, 0x102, 0x103, 0x104, 0x105, 6, 0x107, 0, 8, 9, 0x0B, 0x107};
    for (u32 i = 0; i < 14; i++) wr32(GusPortTable + 4 * i, base + offsets[i]);
}

// The player data the driver reads, as the tests place them: IRQ lines
// with the card's latch codes and the standard controllers, the DMA latch
// codes, ports of the 16-bit channels.
inline void place_driver_data() {
    static const u8 irq_latch[16] = {0, 0, 1, 3, 0, 2, 0, 4, 0, 0, 0, 5, 6, 0, 0, 7};
    for (u32 n = 0; n < 16; n++) {
        const u32 e = GusIrqTable + GusIrqEntry_size * n;
        wr8(e + GusIrqEntry_latch, irq_latch[n]);
        wr8(e + GusIrqEntry_unmask, (u8)~(1u << (n & 7)));
        wr8(e + GusIrqEntry_eoi, (u8)(0x60 + (n & 7)));
        wr8(e + GusIrqEntry_command_port, n < 8 ? 0x20 : 0xA0);
        wr8(e + GusIrqEntry_mask_port, n < 8 ? 0x21 : 0xA1);
    }
    static const u8 dma_latch[8] = {0, 1, 0, 2, 0, 3, 4, 5};
    static const u16 page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    for (u32 c = 0; c < 8; c++) {
        const u32 rec = DmaChannelTable + DmaChannelRecord_size * c;
        wr8(rec + DmaChannelRecord_gus_latch, dma_latch[c]);
        if (c < 4) continue;
        wr32(rec + DmaChannelRecord_mask_value, 4 | (c - 4));
        wr32(rec + DmaChannelRecord_unmask_value, c - 4);
        wr32(rec + DmaChannelRecord_page_port, page_ports[c]);
        wr32(rec + DmaChannelRecord_address_port, 0xC0 + 4 * (c - 4));
        wr32(rec + DmaChannelRecord_count_port, 0xC2 + 4 * (c - 4));
        wr32(rec + DmaChannelRecord_mask_port, 0xD4);
        wr32(rec + DmaChannelRecord_mode_port, 0xD6);
        wr32(rec + DmaChannelRecord_flipflop_port, 0xD8);
        wr32(rec + DmaChannelRecord_playback_mode, 0x48 | (c - 4));
        wr32(rec + DmaChannelRecord_alt_mode, 0x44 | (c - 4));
    }
}

class UltrasoundTest : public SoundLibraryTest {
protected:
    Card card;

    void SetUp() override {
        SoundLibraryTest::SetUp();
        g_heap_top_hint = 0x1000000;
        dpmi_init();  // conventional memory for the upload buffers
        CardHooks::install(&card);
        set_card_ports(card.base);
        place_driver_data();
        wr32(gus_voices, 14);
    }
    void TearDown() override {
        CardHooks::remove();
        SoundLibraryTest::TearDown();
    }

};

}  // namespace gus_test
