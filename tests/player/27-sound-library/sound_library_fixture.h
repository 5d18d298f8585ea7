// Fixture of the sound library's tests: the player's own address table, a
// port tap that records every IN and OUT and may answer chosen reads,
// conventional memory from the DPMI host (the next block placed where a
// test wants it), and the values that only PLAY.EXE holds (configuration
// defaults, rate-code table, DMA channel records, volume-table constants),
// placed into guest memory.
#pragma once

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "guest_fixture.h"
#include "pc/dpmi/dpmi.h"
#include "runtime/loader.h"
#include "player/play.h"

extern const FuncEntry play_funcs[];
extern const u32 play_funcs_count;

namespace sound_test {

using namespace play;

// One IN or OUT seen by the port tap.
struct PortEvent {
    bool out;
    u16 port;
    u8 value;  // written value; for an IN the value answered by the tap, else 0
    bool operator==(const PortEvent&) const = default;
};

inline PortEvent out_ev(u16 port, u8 value) { return {true, port, value}; }

struct SoundState {
    static inline std::vector<PortEvent> ports;
    static inline std::map<u16, std::deque<u8>> answers;
};

inline int tap_in(u16 port) {
    auto it = SoundState::answers.find(port);
    if (it != SoundState::answers.end() && !it->second.empty()) {
        u8 v = it->second.front();
        it->second.pop_front();
        SoundState::ports.push_back({false, port, v});
        return v;
    }
    SoundState::ports.push_back({false, port, 0});
    return -1;
}
inline void tap_out(u16 port, u8 value) { SoundState::ports.push_back({true, port, value}); }

constexpr u32 SB_FILL_CALLBACK = 0x42CF80;  // the Sound Blaster driver's fill routine slot

// Where the mixer tests put the mix and the refill routine they hand it.
constexpr u32 OUT = 0x1C0000;
constexpr u32 REFILL = 0x4118F0;

// Rate-code targets in the order the tests place them: code i -> entry i.
constexpr u32 RATE_TARGETS[5] = {0x40E3BD, 0x40E3C3, 0x40E3C9, 0x40E3CF, 0x40E3D5};

// The volume-table constants the tests place (the player's own values come
// with its executable).
constexpr float C1 = 0.015625f;
constexpr float C2 = 128.0f;

// The table as the x87 builds it, from the constants alone: the curve value
// and the product rounded to single precision, the rest in doubles, the
// quotient cut toward zero.
inline std::vector<u8> model_volume_table(int n) {
    std::vector<u8> t(8448);
    const double y = (double)0.6f;
    for (int level = 0; level <= 64; level += 2) {
        const float scale = (float)std::pow((double)level * (double)C1, y);
        for (int i = 0; i < 256; i++) {
            const float p = (float)((double)(i8)i * (double)scale);
            const double v = ((double)p + (double)C2) / (double)n;
            t[level / 2 * 256 + i] = (u8)(i32)std::trunc(v);
        }
    }
    return t;
}

class SoundLibraryTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        SoundState::ports.clear();
        SoundState::answers.clear();
        g_rt_hooks.port_in = tap_in;
        g_rt_hooks.port_out = tap_out;
        g_heap_top_hint = 0x1000000;
        dpmi_init();
        use_player_table({});
        place_player_data();
    }

    void TearDown() override {
        g_rt_hooks.port_in = nullptr;
        g_rt_hooks.port_out = nullptr;
        GuestTest::TearDown();
    }

    // The player's address table with the given extra functions in place of
    // any translated function at their address.
    void use_player_table(std::initializer_list<FuncEntry> extra) {
        std::map<u32, GuestFn> all;
        for (u32 i = 0; i < play_funcs_count; i++) all[play_funcs[i].address] = play_funcs[i].function;
        for (const FuncEntry& e : extra) all[e.address] = e.function;
        table_.clear();
        for (auto& [a, f] : all) table_.push_back({a, f});
        module_.table = table_.data();
        module_.count = (u32)table_.size();
    }

    // What the tests take from PLAY.EXE's data: the standard PC's DMA
    // channel records, the rate-code table, the volume constants and the
    // configuration defaults the library reads.
    void place_player_data() {
        static const u16 page_ports[4] = {0x87, 0x83, 0x81, 0x82};
        for (u32 c = 0; c < 4; c++) {
            const u32 rec = DmaChannelTable + DmaChannelRecord_size * c;
            wr32(rec + DmaChannelRecord_mask_value, 4 | c);
            wr32(rec + DmaChannelRecord_unmask_value, c);
            wr32(rec + DmaChannelRecord_page_port, page_ports[c]);
            wr32(rec + DmaChannelRecord_address_port, 2 * c);
            wr32(rec + DmaChannelRecord_count_port, 2 * c + 1);
            wr32(rec + DmaChannelRecord_mask_port, 0x0A);
            wr32(rec + DmaChannelRecord_mode_port, 0x0B);
            wr32(rec + DmaChannelRecord_flipflop_port, 0x0C);
            wr32(rec + DmaChannelRecord_playback_mode, 0x48 | c);
            wr32(rec + DmaChannelRecord_alt_mode, 0x44 | c);
        }
        for (u32 i = 0; i < 5; i++) wr32(rate_code_table + 4 * i, RATE_TARGETS[i]);
        wrf32(volume_c1, C1);
        wrf32(volume_c2, C2);
        wr32(music_table_fresh, 1);
        wr32(sb_port, 0x220);
        wr32(sb_dma, 1);
        wr32(play::sb_irq, 7);
        wr32(sb_mixer_channels, 4);
        wr32(sb_rate_code, 3);
        wr32(gus_channels, 14);
        wr32(gus_pan_spread, 3);
        wr32(gus_port, 0x240);
        wr32(gus_play_dma, 5);
        wr32(gus_record_dma, 6);
        wr32(gus_irq1, 5);
        wr32(gus_irq2, 11);
        wr32(gus_blocks_per_second, 20);
        wr32(gus_rate_code, 2);
        wr32(gus_mixer_channels, 8);
        wr32(speaker_channels, 3);
        wr16(sb_blocks_per_second, 3);
    }

    static std::vector<PortEvent>& ports() { return SoundState::ports; }

    // The next DOS allocation lands at `at` (a paragraph from 10000h on):
    // the conventional memory before it is taken.
    static void next_dos_block_at(u32 at) {
        dpmi_init();
        u16 largest = 0;
        if (at > 0x10000) dpmi_dos_alloc((u16)((at - 0x10000) / 16), &largest);
    }
};

}  // namespace sound_test
