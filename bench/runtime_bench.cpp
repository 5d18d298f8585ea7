// Runtime costs: the memory rule, string fast paths, indirect calls, polls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_memory.h"
#include "host/host.h"
#include "runtime/rt.h"

namespace {

constexpr u32 kBase = 0x400000;
constexpr u32 kBytes = 1 << 20;

// Translated code makes one access per guest instruction, so both loops are
// kept scalar: the comparison is the cost of the memory rule per access.
__attribute__((optimize("no-tree-vectorize"))) void BM_GuestLoadStore32(benchmark::State& state) {
    GuestMemory g;
    for (auto _ : state) {
        for (u32 a = kBase; a < kBase + kBytes; a += 4) wr32(a, rd32(a) + 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_GuestLoadStore32);

__attribute__((optimize("no-tree-vectorize"))) void BM_HostLoadStore32(benchmark::State& state) {
    std::vector<u32> host(kBytes / 4);
    for (auto _ : state) {
        for (u32 i = 0; i < kBytes / 4; i++) {
            u32 v;
            std::memcpy(&v, (u8*)host.data() + 4 * (size_t)i, 4);
            v += 1;
            std::memcpy((u8*)host.data() + 4 * (size_t)i, &v, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}
BENCHMARK(BM_HostLoadStore32);

void BM_RepMovsd64000(benchmark::State& state) {
    GuestMemory g;
    R.ES_base = 0;
    R.DF = 0;
    for (auto _ : state) {
        R.ESI = 0x500000;
        R.EDI = 0x600000;
        R.ECX = 16000;
        rt_movs(4, 1, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_RepMovsd64000);

void BM_Memcpy64000(benchmark::State& state) {
    GuestMemory g;
    for (auto _ : state) {
        std::memcpy(M + 0x600000, M + 0x500000, 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_Memcpy64000);

void BM_RepStosd64000(benchmark::State& state) {
    GuestMemory g;
    R.ES_base = 0;
    R.DF = 0;
    R.EAX = 0x12345678;
    for (auto _ : state) {
        R.EDI = 0x600000;
        R.ECX = 16000;
        rt_stos(4, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_RepStosd64000);

void BM_Memset64000(benchmark::State& state) {
    GuestMemory g;
    for (auto _ : state) {
        std::memset(M + 0x600000, 0x5A, 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_Memset64000);

int g_calls;
void counted() { g_calls++; }

void BM_CallInd1100(benchmark::State& state) {
    GuestMemory g;
    std::vector<FuncEntry> table(1100);
    for (u32 i = 0; i < 1100; i++) table[i] = {0x401000 + 0x40 * i, counted};
    ModuleDescriptor mod{"BENCH.EXE", "", 0, 0, table.data(), 1100};
    ProcessRecord proc{};
    proc.module = &mod;
    g_proc = &proc;
    u32 i = 0;
    for (auto _ : state) {
        rt_call_ind(0x401000 + 0x40 * (i++ % 1100));
    }
    g_proc = nullptr;
    benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_CallInd1100);

void BM_IdlePoll(benchmark::State& state) {
    GuestMemory g;
    R.IF = 1;
    rt_irq_init();
    g_next_frame = g_next_tick = g_next_bios = ~0ull >> 2;  // nothing due
    for (auto _ : state) {
        g_polls_idle = 0;
        rt_poll();
    }
}
BENCHMARK(BM_IdlePoll);

}  // namespace
