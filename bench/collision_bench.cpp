// The line trace across an empty map (959 pixels, start and target columns
// included) against a plain host loop doing the same 16.16 stepping with one
// map byte and one mask word read per pixel, measured in the same run.  The
// counter "x_host_loop" is the first over the second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio.h"
#include "game/addresses.h"
#include "mxls_funcs.h"
#include "runtime/rt.h"

namespace {

using namespace mxls;

constexpr u32 kStackTop = 0x300000;
constexpr u32 kVars = 0x1000;  // free x, free y, hit x, hit y

std::vector<u8> g_map(960 * 400, 128);
std::vector<u16> g_mask(480 * 200, 0);

// From (0, 100) to (958, 140): 959 columns, the row stepped in 16.16.
void trace() {
    rt_poll_budget = 1 << 30;
    wr32(kVars, 958);
    wr32(kVars + 4, 140);
    push32(kVars + 12);
    push32(kVars + 8);
    R.EAX = kVars;
    R.EDX = kVars + 4;
    R.EBX = 0;
    R.ECX = 100;
    call(0x40CFE9, mxls_41b02a);
}

void host_loop() {
    const i32 slope = (40 << 16) / 958;
    i32 fy = 100 << 16;
    volatile u32 sink = 0;
    u32 acc = 0;
    for (i32 x = 0; x <= 958; x++) {
        const i32 y = fy >> 16;
        acc += g_map[(u32)y * 960 + (u32)x];
        acc += g_mask[(u32)(y >> 1) * 480 + (u32)(x >> 1)];
        fy += slope;
    }
    sink = acc;
    (void)sink;
}

void BM_LineTrace(benchmark::State& state) {
    GuestMemory memory;
    R = RegisterFile{};
    R.ESP = kStackTop;
    ModuleDescriptor mod{"BENCH.EXE", "", 0, kStackTop, nullptr, 0};
    ProcessRecord proc{};
    proc.module = &mod;
    proc.memory = memory.block;
    g_proc = &proc;
    guest_fill(LandscapeMap, 128, 960 * 400);
    wr16(obstacle_mask, 0xFFFF);
    for (auto _ : state) {
        trace();
        benchmark::ClobberMemory();
    }
    state.counters["x_host_loop"] = bench::paired(trace, host_loop, 2000).ratio();
    g_proc = nullptr;
}
BENCHMARK(BM_LineTrace);

}  // namespace
