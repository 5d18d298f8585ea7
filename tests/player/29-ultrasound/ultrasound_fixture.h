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

struct Card {
    u16 base = 0x240;
    u32 memory_size = 0x100000;  // 0 = no card memory answers
    bool present = true;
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
    int mem_index(u32 a) const { return memory_size == 0 ? -1 : (int)(wrap(a) % memory_size); }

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
        if (!present) return false;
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
            default: return false;
        }
    }
    std::vector<RegWrite> writes_of(u8 r) const {
        std::vector<RegWrite> w;
        for (const RegWrite& x : writes)
            if (x.reg == r) w.push_back(x);
        return w;
    }
};

class UltrasoundTest : public SoundLibraryTest {
protected:
    static inline Card* card_ = nullptr;
    Card card;

    static int card_in(u16 port) {
        const int v = card_->in(port);
        return v;
    }
    static void card_out(u16 port, u8 v) { card_->out(port, v); }

    void SetUp() override {
        SoundLibraryTest::SetUp();
        card_ = &card;
        g_rt_hooks.port_in = card_in;
        g_rt_hooks.port_out = card_out;
        set_ports(card.base);
        wr32(gus_voices, 14);
    }
    void TearDown() override {
        card_ = nullptr;
        SoundLibraryTest::TearDown();
    }

    // The port table as the initialisation builds it from the base port.
    static void set_ports(u32 base) {
        const u32 offsets[14] = {0, 0x101, 0x100, 0x102, 0x103, 0x104, 0x105, 6, 0x107, 0, 8, 9, 0x0B, 0x107};
        for (u32 i = 0; i < 14; i++) wr32(GusPortTable + 4 * i, base + offsets[i]);
    }
};

}  // namespace gus_test
