// The film player's software mixer: 16 channels mixed into one Sound
// Blaster block of 7,246 bytes (22,000 Hz at three blocks a second is the
// size class the films use) through the mix driver and its inner loops,
// against a plain host loop doing the same table lookups and adds.  The
// mix's time is reported as a multiple of the host loop's, measured in the
// same run ("x_host_loop").
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_memory.h"
#include "play_funcs.h"
#include "player/addresses.h"
#include "ratio.h"

namespace {

using namespace play;

constexpr u32 kStackTop = 0x300000;
constexpr u32 kTable = 0x180000;
constexpr u32 kSamples = 0x200000;
constexpr u32 kSampleBytes = 0x8000;
constexpr u32 kOut = 0x1C0000;
constexpr u32 kBlock = 7246;
constexpr int kChannels = 16;

u32 step_of(int c) { return 9000 + 2311 * (u32)c; }

void set_up_mixer() {
    R = RegisterFile{};
    R.ESP = kStackTop;
    for (u32 i = 0; i < 33 * 256; i++) wr8(kTable + i, (u8)(i * 13 + (i >> 8)));
    for (u32 i = 0; i < kChannels * kSampleBytes; i++) wr8(kSamples + i, (u8)(i * 7 + (i >> 9)));
    wr32(sb_mixer + MixerChannelSet_channel_count, kChannels);
    wr32(sb_mixer + MixerChannelSet_rate, 22000);
    for (int c = 0; c < kChannels; c++) {
        const u32 ch = sb_mixer + MixerChannelSet_channels + MixerChannel_size * (u32)c;
        const u32 start = kSamples + kSampleBytes * (u32)c;
        wr8(ch + MixerChannel_volume, (u8)(4 * c));
        wr32(ch + MixerChannel_step, step_of(c));
        wr32(ch + MixerChannel_seg_start, start);
        wr32(ch + MixerChannel_seg_end, start + kSampleBytes - 1024);
        wr32(ch + MixerChannel_seg_start + 4, start + 1000);
        wr32(ch + MixerChannel_seg_end + 4, start + kSampleBytes - 1024);
    }
}

void mix_block() {
    rt_poll_budget = 1 << 30;
    push32(kTable);
    R.EAX = sb_mixer;
    R.EDX = kOut;
    R.EBX = kBlock;
    R.ECX = 0;
    call(0x40A160, play_40a9e0);
}

// The same lookups and adds on host memory, positions running straight on.
std::vector<u8> g_samples(kChannels * kSampleBytes), g_table(33 * 256), g_out(kBlock);
void host_mix() {
    for (int c = 0; c < kChannels; c++) {
        const u8* s = g_samples.data() + kSampleBytes * (u32)c;
        const u8* row = g_table.data() + 256 * (u32)(2 * c);
        const u32 step = step_of(c);
        u32 pos = 0;
        if (c == 0) {
            for (u32 k = 0; k < kBlock; k++, pos += step) g_out[k] = row[s[pos >> 15]];
        } else {
            for (u32 k = 0; k < kBlock; k++, pos += step) g_out[k] = (u8)(g_out[k] + row[s[pos >> 15]]);
        }
    }
    benchmark::DoNotOptimize(g_out.data());
    benchmark::ClobberMemory();
}

void BM_PlayerMixer16Channels(benchmark::State& state) {
    GuestMemory memory;
    set_up_mixer();
    for (auto _ : state) {
        mix_block();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBlock);
    state.counters["x_host_loop"] = bench::paired(mix_block, host_mix, 20).ratio();
}
BENCHMARK(BM_PlayerMixer16Channels);

}  // namespace
