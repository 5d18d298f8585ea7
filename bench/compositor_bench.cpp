// The 168 playfield rows of the unzoomed world view, built by the
// four-pixel layer compositor from the landscape map and the two background
// layers, against memcpy copying the same 168 x 320 bytes: as one block,
// and as 168 rows of 320 bytes taken from rows 960 bytes apart (as the
// landscape map's).  The compositor's benchmarks report their time as a
// multiple of each, measured in the same run ("x_memcpy", "x_memcpy_rows"):
// once without polls and once with the game's poll budget.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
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

// One unzoomed view: left edge 333, top row 100.  The poll budget is left
// as the scheduler sets it, so the poll ticks of the compositor's loops call
// the scheduler as often as in the game.
void compose_rows(u32 rows) {
    const u32 left = 333, top = 100;
    for (u32 a : {left / 3, left / 2, left, rows, 320u, 324u, 324u, 960u, mxls::BackBuffer,
                  mxls::BackgroundLayerNear + 324 * (top / 3), mxls::BackgroundLayerFar + 324 * (top / 2),
                  mxls::LandscapeMap + 960 * top})
        push32(a);
    call(0x406f00, mxls_4302cc);
    R.ESP += 48;
}

void compose_view() { compose_rows(kRows); }

// The same without any poll: the budget never runs out.
void compose_view_quiet() {
    rt_poll_budget = 1 << 30;
    compose_view();
}

// The scheduler with nothing due (no interrupt, frame or sleep), as between
// frames in the game.
void compose_view_polled() {
    g_polls_idle = 0;
    compose_view();
}

void idle_scheduler() {
    R.IF = 1;
    rt_in_irq = 0;
    g_irq0_pending = 0;
    rt_irq_init();
    g_next_frame = g_next_tick = g_next_bios = ~0ull >> 2;
    rt_poll_budget = 4000;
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

// Without polls, and with the scheduler called whenever the game's poll
// budget runs out.
template <void (*Compose)()>
void compose_benchmark(benchmark::State& state) {
    make_scene();
    idle_scheduler();
    for (auto _ : state) {
        Compose();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
    state.counters["x_memcpy"] = bench::paired(Compose, copy_block, 200).ratio();
    state.counters["x_memcpy_rows"] = bench::paired(Compose, copy_rows, 200).ratio();
}

void BM_ComposePlayfield(benchmark::State& state) { compose_benchmark<compose_view_quiet>(state); }
BENCHMARK(BM_ComposePlayfield);

void BM_ComposePlayfieldPolled(benchmark::State& state) { compose_benchmark<compose_view_polled>(state); }
BENCHMARK(BM_ComposePlayfieldPolled);

// One call of a few rows (a water band of the world view is 8), without
// polls: the part of a call that does not grow with its rows.
void BM_ComposeRows(benchmark::State& state) {
    make_scene();
    idle_scheduler();
    const u32 rows = (u32)state.range(0);
    for (auto _ : state) {
        rt_poll_budget = 1 << 30;
        compose_rows(rows);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * rows * 320);
}
BENCHMARK(BM_ComposeRows)->Arg(1)->Arg(8);

}  // namespace
