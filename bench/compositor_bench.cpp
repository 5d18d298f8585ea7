// The 168 playfield rows of the unzoomed world view, built by the
// four-pixel layer compositor from the landscape map and the two background
// layers, against memcpy copying the same 168 x 320 bytes: as one block,
// and as 168 rows of 320 bytes taken from rows 960 bytes apart (as the
// landscape map's).  The compositor's benchmark reports its time as a
// multiple of each, measured in the same run ("x_memcpy", "x_memcpy_rows";
// the target is at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "runtime/rt.h"

namespace {

constexpr u32 kRows = 168;
constexpr u32 kBytes = kRows * 320;
constexpr u32 kStackTop = 0x300000;

// The guest memory, holding a scene like the game's: empty sky over a
// hilly landscape, a far layer opaque below its mountain line, a near layer
// with see-through sky.
void make_scene() {
    static u8* memory = nullptr;
    if (!memory) memory = (u8*)calloc(1, GUEST_MEM_ALLOC);
    M = memory;
    R = RegisterFile{};
    R.ESP = kStackTop;
    for (u32 y = 0; y < 400; y++)
        for (u32 x = 0; x < 960; x++) {
            u32 ground = 150 + (x * 7 % 97) + (x / 64 % 3) * 20;
            M[mxls::LandscapeMap + 960 * y + x] = y < ground ? 0x80 : (u8)((x ^ y) & 0x7F);
        }
    for (u32 y = 0; y < 256; y++)
        for (u32 x = 0; x < 324; x++) {
            u32 c = x % 320;
            M[mxls::BackgroundLayerFar + 324 * y + x] = (u8)(y < 60 + c % 50 ? 0x80 : 16 + (c + y) % 96);
            M[mxls::BackgroundLayerNear + 324 * y + x] = (u8)(y < 120 + (c * 11) % 40 ? 128 : 128 + (c * 3 + y) % 100);
        }
}

// One unzoomed view: left edge 333, top row 100.
void compose_view() {
    const u32 left = 333, top = 100;
    rt_poll_budget = 1 << 30;
    for (u32 a : {left / 3, left / 2, left, kRows, 320u, 324u, 324u, 960u, mxls::BackBuffer,
                  mxls::BackgroundLayerNear + 324 * (top / 3), mxls::BackgroundLayerFar + 324 * (top / 2),
                  mxls::LandscapeMap + 960 * top})
        push32(a);
    call(0x406f00, mxls_4302cc);
    R.ESP += 48;
}

std::vector<u8> g_from(960 * kRows), g_to(kBytes);

void copy_block() {
    std::memcpy(g_to.data(), g_from.data(), kBytes);
    benchmark::DoNotOptimize(g_to.data());
    benchmark::ClobberMemory();
}

void copy_rows() {
    for (u32 r = 0; r < kRows; r++) std::memcpy(&g_to[320 * r], &g_from[960 * r + 333], 320);
    benchmark::DoNotOptimize(g_to.data());
    benchmark::ClobberMemory();
}

// Nanoseconds per call of fn, the best of several batches.
template <class Fn>
double time_per_call(Fn fn) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 20; batch++) {
        auto t0 = Clock::now();
        for (int i = 0; i < 200; i++) fn();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 200);
    }
    return best;
}

void BM_MemcpyBlock(benchmark::State& state) {
    for (auto _ : state) copy_block();
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyBlock);

void BM_Memcpy168Rows(benchmark::State& state) {
    for (auto _ : state) copy_rows();
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy168Rows);

void BM_ComposePlayfield(benchmark::State& state) {
    make_scene();
    for (auto _ : state) {
        compose_view();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
    double compose = time_per_call(compose_view);
    state.counters["x_memcpy"] = compose / time_per_call(copy_block);
    state.counters["x_memcpy_rows"] = compose / time_per_call(copy_rows);
}
BENCHMARK(BM_ComposePlayfield);

}  // namespace
