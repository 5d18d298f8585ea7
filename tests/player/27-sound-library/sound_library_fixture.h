// Fixture of the sound library's tests: the player's own address table with
// stand-ins, which record their arguments, for the PC helpers that the
// drivers still reach through the address table, a port tap that records
// every IN and OUT and may answer chosen reads, conventional memory from
// the DPMI host, and the values that only PLAY.EXE holds (configuration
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

// One call of a driver stand-in.
struct DriverCall {
    u32 address;
    u32 eax, edx, ebx, ecx;
    std::vector<u32> stack;  // its stack arguments, first at [ESP + 4]
};

// What a stand-in does: how many stack arguments it reads and removes, the
// EAX it returns (or EAX kept), an optional effect run before it returns.
struct StandIn {
    int stack_args = 0;
    u32 result = 0;
    bool keep_eax = false;
    void (*effect)() = nullptr;
};

struct SoundState {
    static inline std::vector<PortEvent> ports;
    static inline std::map<u16, std::deque<u8>> answers;
    static inline std::vector<DriverCall> calls;
    static inline std::map<u32, StandIn> standins;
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

template <u32 A>
void standin() {
    const StandIn& s = SoundState::standins[A];
    DriverCall c{A, R.EAX, R.EDX, R.EBX, R.ECX, {}};
    for (int i = 0; i < s.stack_args; i++) c.stack.push_back(stack_arg(i));
    SoundState::calls.push_back(c);
    if (s.effect) s.effect();
    if (!s.keep_eax) R.EAX = s.result;
    R.ESP += 4 + 4 * (u32)s.stack_args;
}

// The DOS allocation, reached through the address table by the Sound
// Blaster driver.
constexpr u32 DOS_ALLOC = 0x410BD0;
// The player program's PC helpers, stood in by their contracts.
constexpr u32 GET_VECTOR = 0x410A70;
constexpr u32 SET_VECTOR = 0x410AC0;
constexpr u32 READ_PIC_MASKS = 0x410C80;
constexpr u32 WRITE_PIC_MASKS = 0x410CA0;
constexpr u32 PIT_DIVISOR = 0x410CC0;
constexpr u32 PROGRAM_PIT = 0x410D20;
constexpr u32 WAIT_BIOS_TICK = 0x410DB0;

constexpr u32 SB_FILL_CALLBACK = 0x42CF80;  // the Sound Blaster driver's fill routine slot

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
        SoundState::calls.clear();
        SoundState::standins.clear();
        g_rt_hooks.port_in = tap_in;
        g_rt_hooks.port_out = tap_out;
        g_heap_top_hint = 0x1000000;
        dpmi_init();
        standins_ = {
            {DOS_ALLOC, standin<DOS_ALLOC>},
            {GET_VECTOR, standin<GET_VECTOR>},
            {SET_VECTOR, standin<SET_VECTOR>},
            {READ_PIC_MASKS, standin<READ_PIC_MASKS>},
            {WRITE_PIC_MASKS, standin<WRITE_PIC_MASKS>},
            {PIT_DIVISOR, standin<PIT_DIVISOR>},
            {PROGRAM_PIT, standin<PROGRAM_PIT>},
            {WAIT_BIOS_TICK, standin<WAIT_BIOS_TICK>},
        };
        SoundState::standins[GET_VECTOR] = {0, 0, true, [] {
                                                const u32 offset = rt_pm_vector_get(lo8(R.EAX));
                                                wr32(R.EDX, offset);
                                                wr16(R.EBX, 0x170);
                                                R.EAX = offset;
                                            }};
        SoundState::standins[SET_VECTOR] = {0, 0, true, [] { rt_set_pm_vector(lo8(R.EAX), R.EDX); }};
        SoundState::standins[READ_PIC_MASKS] = {0, 0, true, [] { R.EAX = rt_in8(0xA1) << 8 | rt_in8(0x21); }};
        SoundState::standins[WRITE_PIC_MASKS] = {0, 0, true, [] {
                                                     rt_out8(0xA1, hi8(R.EAX));
                                                     rt_out8(0x21, lo8(R.EAX));
                                                 }};
        SoundState::standins[PIT_DIVISOR] = {0, 0, true, [] {
                                                 const u32 q = 1193180 / R.EAX;
                                                 R.EAX = q == 0 ? 1 : q > 65535 ? 0 : q;
                                             }};
        SoundState::standins[PROGRAM_PIT] = {0, 0, true, [] {
                                                 rt_out8(0x43, 0x34);
                                                 rt_out8(0x40, lo8(R.EAX));
                                                 rt_out8(0x40, hi8(R.EAX));
                                             }};
        SoundState::standins[WAIT_BIOS_TICK] = {0, 0, true, [] {
                                                    // Time passes in steps of 1 ms while it waits.
                                                    const u32 t = rd32(0x46C);
                                                    while (rd32(0x46C) == t) {
                                                        VirtualClock::now += 1000;
                                                        rt_poll();
                                                    }
                                                    R.EAX = 0x46C;
                                                }};
        use_player_table({});
        place_player_data();
    }

    void TearDown() override {
        g_rt_hooks.port_in = nullptr;
        g_rt_hooks.port_out = nullptr;
        GuestTest::TearDown();
    }

    // The player's address table with the driver stand-ins and the given
    // extra functions in place of any translated function at their address.
    void use_player_table(std::initializer_list<FuncEntry> extra) {
        std::map<u32, GuestFn> all;
        for (u32 i = 0; i < play_funcs_count; i++) all[play_funcs[i].address] = play_funcs[i].function;
        for (const FuncEntry& e : standins_) all[e.address] = e.function;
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

    static StandIn& behave(u32 address) { return SoundState::standins[address]; }
    static std::vector<DriverCall>& calls() { return SoundState::calls; }
    static std::vector<u32> called_addresses() {
        std::vector<u32> v;
        for (auto& c : SoundState::calls) v.push_back(c.address);
        return v;
    }
    static std::vector<PortEvent>& ports() { return SoundState::ports; }

    std::vector<FuncEntry> standins_;
};

}  // namespace sound_test
