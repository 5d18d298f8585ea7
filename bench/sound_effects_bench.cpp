// The game's software mixer: eight channels mixed into a 571-frame mono
// block (40000 Hz) through the self-patching loops, against a plain host
// loop that does the same table lookups, 16-bit sums and byte conversion.
//
// The counter x_host_loop is the mixer's time over the host loop's.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio.h"
#include "game/addresses.h"
#include "mxls_funcs.h"

namespace {

using namespace mxls;

constexpr u32 kFrames = 571;
constexpr u32 kBuffer = 0x30000;
constexpr u32 kSamples = 0x700000;
constexpr u32 kSampleBytes = 0x4000;

struct Channel {
    u32 start, step, volume;
};

std::vector<Channel> channels() {
    std::vector<Channel> v;
    for (u32 c = 0; c < 8; c++) v.push_back({kSamples + c * kSampleBytes, 0x10000 + 997 * c, 60 + 25 * c});
    return v;
}

void set_up() {
    R.ESP = 0x300000;
    rt_poll_budget = 1 << 30;
    wr32(sb_dsp4, 0);
    wr32(sb_stereo, 0);
    call(0, mxls_42ab64);
    u32 seed = 7;
    for (u32 i = 0; i < 8 * kSampleBytes; i++) {
        seed = seed * 1103515245u + 12345u;
        wr8(kSamples + i, (u8)(seed >> 16));
    }
    wr32(sb_mono, 1);
    wr32(sb_block_size, kFrames);
    wr32(sb_dma_address, kBuffer);
    u32 c = 0;
    for (const Channel& ch : channels()) {
        wr32(end + 4 * c, ch.start + kSampleBytes);
        wr32(loop_start + 4 * c, ch.start);
        wr32(step + 4 * c, ch.step);
        wr32(volume + 4 * c, ch.volume);
        c++;
    }
}

// The block as the game mixes it.
void game_block() {
    u32 c = 0;
    for (const Channel& ch : channels()) {
        wr32(position + 4 * c, ch.start);
        wr32(fraction + 4 * c, 0);
        c++;
    }
    rt_poll_budget = 1 << 30;
    call(0, mxls_42a813);
}

// The same lookups and sums in plain host code.
std::vector<u16> g_words(kFrames);
void host_block() {
    const u8* samples = M + kSamples;
    const i16* table = (const i16*)(M + volume_table);
    u8* out = M + kBuffer;
    bool first = true;
    for (const Channel& ch : channels()) {
        u32 pos = ch.start - kSamples, frac = 0;
        const i16* row = table + 256 * ch.volume;
        for (u32 i = 0; i < kFrames; i++) {
            u16 w = (u16)row[samples[pos]];
            g_words[i] = first ? w : (u16)(g_words[i] + w);
            u64 f = (u64)frac + (ch.step << 16);
            frac = (u32)f;
            pos += (ch.step >> 16) + (u32)(f >> 32);
        }
        first = false;
    }
    for (u32 i = 0; i < kFrames; i++) out[i] = (u8)((g_words[i] >> 8) + 0x80);
    benchmark::DoNotOptimize(out[0]);
}

void BM_MixEightChannelsMono(benchmark::State& state) {
    GuestMemory memory;
    set_up();
    for (auto _ : state) game_block();
    state.counters["x_host_loop"] = bench::paired(game_block, host_block, 200).ratio();
}
BENCHMARK(BM_MixEightChannelsMono);

}  // namespace
