// The world view at scale 1.0 and at 20000h against a memcpy of the
// 53,760-byte playfield, measured in the same run: "x_memcpy" is the ratio
// of the medians.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio.h"
#include "game/mxls.h"

namespace {

constexpr u32 kPlayfield = 320 * 168;

// The landscape's edge slopes down by one row every 8 columns: column 0 holds 0x80 in rows 0 to
// 199, column 959 in rows 0 to 318, and lower rows hold values below 0x80.
void make_pictures() {
    for (u32 i = 0; i < 960 * 400; i++) wr8(mxls::LandscapeMap + i, (u8)(i / 960 < 200 + i % 960 / 8 ? 0x80 : i & 0x7F));
    for (u32 i = 0; i < 2 * 324 * 256; i++) wr8(mxls::BackgroundLayerFar + i, (u8)(i % 7 == 0 ? 0x80 : i & 0x7F));
    for (u32 i = 0; i < 95040; i++) wr8(mxls::WaterFrames + i, (u8)(i % 3 == 0 ? 0x90 : i & 0x7F));
}

void draw_view(u32 scale) {
    wr32(mxls::view_scale, scale);
    wr32(mxls::view_left, scale == 0x10000 ? 333 : 150);
    wr32(mxls::view_top, scale == 0x10000 ? 231 : 62);
    // Reset before each call, so every draw starts at the same stack address whatever the last one
    // left in ESP.
    R.ESP = 0x300000;
    call(0x4052d1, mxls_407de8);
}

std::vector<u8> g_from(kPlayfield), g_to(kPlayfield);

void copy_playfield() {
    std::memcpy(g_to.data(), g_from.data(), kPlayfield);
    // Nothing reads g_to, so without these two barriers the compiler could drop the copy.
    benchmark::DoNotOptimize(g_to.data());
    benchmark::ClobberMemory();
}

void BM_WorldView(benchmark::State& state) {
    GuestMemory memory;
    make_pictures();
    rt_poll_budget = 1 << 30;
    const u32 scale = (u32)state.range(0);
    for (auto _ : state) {
        // Renewed for each draw, so that none starts with what an earlier one left.
        rt_poll_budget = 1 << 30;
        draw_view(scale);
        benchmark::ClobberMemory();
    }
    // Counts playfield bytes, the same at both scales.
    state.SetBytesProcessed((int64_t)state.iterations() * kPlayfield);
    const bench::Paired p = bench::paired(
        [&] {
            rt_poll_budget = 1 << 30;
            draw_view(scale);
        },
        copy_playfield, 20);
    state.counters["x_memcpy"] = p.ratio();
}
BENCHMARK(BM_WorldView)->Arg(0x10000)->Arg(0x20000);

}  // namespace
