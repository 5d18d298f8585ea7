// Fixture of the sound-effects tests: a running test program with the
// run-time library over the emulated DOS, DPMI host, Sound Blaster, 8237
// and interrupt controllers, a heap large enough for the four bank slots,
// and in guest memory what only the game's executable holds (the variable
// name, the messages, the DSP version limit).  The sound ports are read
// back from the level-3 log lines of the emulated card.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "host/audio_output.h"
#include "mxls_funcs.h"
#include "pc/audio/mixer.h"
#include "pc/sb/sb.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace sfx {

using namespace mxls;

constexpr char kDmaAllocMessage[] = "no memory for the sound buffer\n";
constexpr char kDmaFreeMessage[] = "sound buffer not freed\n";
constexpr char kLockMessage[] = "cannot lock memory\n";
constexpr char kBankAllocMessage[] = "no memory for the sample banks\n";
constexpr char kLoadOpenMessage[] = "cannot open %s\n";
constexpr char kBankPathPrefix[] = "C:\\BANKS\\";
constexpr char kBankPathSuffix[] = ".SMP";

// A bank file: sample i from `starts[i]` to `ends[i]` (the rest empty),
// then the data.
inline std::vector<u8> bank_file(const std::vector<u8>& data, const std::vector<std::pair<u32, u32>>& samples = {}) {
    std::vector<u8> f(0x800, 0);
    for (size_t i = 0; i < samples.size(); i++)
        for (int k = 0; k < 4; k++) {
            f[4 * i + (size_t)k] = (u8)(samples[i].first >> (8 * k));
            f[0x400 + 4 * i + (size_t)k] = (u8)(samples[i].second >> (8 * k));
        }
    for (u8 b : data) f.push_back(b);
    return f;
}

// One access of a sound port: 'o' out, 'i' in.
struct PortAccess {
    char dir;
    u16 port;
    u8 value;
    bool operator==(const PortAccess& o) const { return dir == o.dir && port == o.port && value == o.value; }
};

// The port accesses logged by the emulated card at level 3.
inline std::vector<PortAccess> port_trace(const std::string& log) {
    std::vector<PortAccess> out;
    size_t pos = 0;
    while ((pos = log.find("audio ", pos)) != std::string::npos) {
        unsigned port = 0, value = 0;
        if (sscanf(log.c_str() + pos, "audio out %x <- %x", &port, &value) == 2)
            out.push_back({'o', (u16)port, (u8)value});
        else if (sscanf(log.c_str() + pos, "audio in  %x -> %x", &port, &value) == 2)
            out.push_back({'i', (u16)port, (u8)value});
        pos += 6;
    }
    return out;
}

// The bytes written to one port, in order.
inline std::vector<u8> writes_to(const std::vector<PortAccess>& trace, u16 port) {
    std::vector<u8> v;
    for (const PortAccess& a : trace)
        if (a.dir == 'o' && a.port == port) v.push_back(a.value);
    return v;
}

// The entry of the volume table as the game defines it.
inline i16 table_entry(int v, int b, int k) { return (i16)((i8)(u8)b * v * k / 800); }

}  // namespace sfx

class SoundEffectsTest : public ClibTest {
protected:
    static constexpr u32 kHeapBytes = 0x400000;

    void SetUp() override {
        ClibTest::SetUp();
        ClibState& st = open();
        clib_heap_reset(st.heap, kHeap, kHeapBytes);
        sb_init();
        set_table({{0x42A900, mxls_42a900}});
        wr16(mxls::getds_selector, SEL_DATA);
        put_string(mxls::blaster_variable, "BLASTER");
        put_string(mxls::dma_alloc_message, sfx::kDmaAllocMessage);
        put_string(mxls::dma_free_message, sfx::kDmaFreeMessage);
        put_string(mxls::lock_failed_message, sfx::kLockMessage);
        put_string(mxls::bank_alloc_message, sfx::kBankAllocMessage);
        put_string(mxls::load_open_message, sfx::kLoadOpenMessage);
        put_string(mxls::file_size_message, "cannot size %s\n");
        put_string(mxls::read_mode, "rb");
        put_string(mxls::packed_magic, "MxPk");
        put_string(mxls::tick_stack_overflow_message, "tick stack full\n");
        put_string(mxls::tick_stack_underflow_message, "tick stack empty\n");
        wr32(mxls::unpack_count_mask, 0x7FFFFFFF);
        put_string(mxls::bank_path_prefix, sfx::kBankPathPrefix);
        put_string(mxls::bank_path_suffix, sfx::kBankPathSuffix);
        wr32(mxls::sb_version_limit, 0x400);
        wr32(mxls::effects_volume, 10);
    }

    // Replaces the program's environment with these NUL-terminated strings.
    void set_environment(std::initializer_list<std::string> vars) {
        u32 at = 0x1000;
        for (const std::string& v : vars) {
            put_string(at, v);
            at += (u32)v.size() + 1;
        }
        wr8(at, 0);
    }

    // The 8-character bank name of team record r (space-padded).
    void set_bank_name(u32 record, const std::string& name) {
        std::string padded = (name + "        ").substr(0, 8);
        for (u32 i = 0; i < 8; i++)
            wr8(mxls::TeamStyleRecord + mxls::TeamStyleRecord_size * record + mxls::TeamStyleRecord_speech_bank + i,
                (u8)padded[i]);
    }
    // A bank file in the game folder's BANKS folder (C:\BANKS).
    void put_bank_file(const std::string& name, const std::vector<u8>& bytes) {
        std::filesystem::create_directories(game_dir_ + "/BANKS");
        FILE* f = fopen((game_dir_ + "/BANKS/" + name + sfx::kBankPathSuffix).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    // Set-up from the environment: EAX = the result.
    u32 configure() {
        call_guest(mxls_42a2e1);
        return R.EAX;
    }

    // Distinct values in every register but ESP, marked for kept().
    void mark_distinct_registers() {
        distinct_registers();
        mark_registers();
    }

    // Channel field c of one of the parallel arrays.
    static u32 ch(u32 field, u32 c) { return rd32(field + 4 * c); }

};
