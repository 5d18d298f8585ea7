// The VGA adapter's hot paths: rendering a 320 x 200 picture (against a
// plain copy of as many bytes) and guest writes through the memory rule.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio.h"
#include "pc/vga/vga.h"
#include "runtime/rt.h"

namespace {

void mode_x() {
    vga_init();
    vga_set_mode(0x13);
    rt_out16(0x3C4, 0x0604);  // chain-4 off
    rt_out16(0x3D4, 0x0014);  // doubleword mode off
    rt_out16(0x3D4, 0xE317);  // byte mode
    for (u32 i = 0; i < sizeof g_vram; i++) g_vram[i] = (u8)(i * 7);
}

// Renders the adapter's picture once per iteration.
void render_frames(benchmark::State& state) {
    std::vector<u8> frame(640 * 480);
    u32 pal[256];
    for (auto _ : state) {
        int w, h;
        vga_render(frame.data(), &w, &h, pal);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// The yardstick of the renderer: a plain copy of a 320 x 200 picture.
void BM_FrameCopy64000(benchmark::State& state) {
    std::vector<u8> src(64000, 1), dst(640 * 480);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), 64000);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_FrameCopy64000);

// x_memcpy: the time over a plain copy of a 320 x 200 picture.
void BM_RenderModeX(benchmark::State& state) {
    GuestMemory mem;
    mode_x();
    render_frames(state);
    state.SetBytesProcessed(state.iterations() * 64000);
    std::vector<u8> src(64000, 1), frame(640 * 480);
    u32 pal[256];
    auto render = [&] {
        int w, h;
        vga_render(frame.data(), &w, &h, pal);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    };
    auto copy = [&] {
        memcpy(frame.data(), src.data(), 64000);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    };
    state.counters["x_memcpy"] = bench::paired(render, copy, 50).ratio();
}
BENCHMARK(BM_RenderModeX);

void BM_RenderMode13h(benchmark::State& state) {
    GuestMemory mem;
    vga_init();
    vga_set_mode(0x13);
    render_frames(state);
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_RenderMode13h);

void BM_RenderMode12h(benchmark::State& state) {
    GuestMemory mem;
    vga_init();
    vga_set_mode(0x12);
    render_frames(state);
    state.SetBytesProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderMode12h);

// A full Mode X page written plane by plane through the memory rule, as the
// game's frame copy does: 64,000 guest byte stores.
void BM_ModeXPageWrite(benchmark::State& state) {
    GuestMemory mem;
    mode_x();
    u8 v = 0;
    for (auto _ : state) {
        for (u32 p = 0; p < 4; p++) {
            rt_out16(0x3C4, (u16)(0x0102u << p));
            for (u32 a = 0xA0000; a < 0xA0000 + 16000; a++) wr8(a, v++);
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_byte"] =
        benchmark::Counter((double)state.iterations() * 64000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModeXPageWrite);

// The same page written as dwords (each split into four adapter bytes).
void BM_ModeXPageWrite32(benchmark::State& state) {
    GuestMemory mem;
    mode_x();
    u32 v = 0;
    for (auto _ : state) {
        for (u32 p = 0; p < 4; p++) {
            rt_out16(0x3C4, (u16)(0x0102u << p));
            for (u32 a = 0xA0000; a < 0xA0000 + 16000; a += 4) wr32(a, v++);
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_byte"] =
        benchmark::Counter((double)state.iterations() * 64000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModeXPageWrite32);
}  // namespace
