// Runtime costs: the memory rule, string fast paths, indirect calls, polls
// and a typical translated inner loop.  Each benchmark with a yardstick also
// reports its ratio to a yardstick measured in the same run (bench/ratio.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/ratio.h"
#include "host/host.h"
#include "runtime/rt.h"

namespace {

constexpr u32 kBase = 0x400000;
constexpr u32 kBytes = 1 << 16;
constexpr u32 kWords = kBytes / 4;
constexpr u32 kAddrTable = 0x800000;  // guest copy of the addresses the loop walks

// Loops kept scalar, as translated code is (one access per guest
// instruction), and the host loops they are measured against with them:
// GCC is told so for the whole function, clang on each loop.  (Clang takes
// no loop hint on a loop of a label and a goto, as translated_loop's; the
// call in its poll keeps that one scalar.)
#if defined(__clang__)
#define SCALAR_FUNCTION __attribute__((noinline))
#define SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define SCALAR_FUNCTION __attribute__((optimize("no-tree-vectorize"), noinline))
#define SCALAR_LOOP
#endif

// Translated code gets its addresses from registers loaded out of guest
// memory, so the compiler cannot fold the window test.  Here ESI is loaded
// from a table of addresses in guest memory; the host loop loads its index
// from a table in host memory in the same way.  Both loops are kept scalar:
// translated code makes one access per guest instruction.
SCALAR_FUNCTION void guest_load_store() {
    SCALAR_LOOP
    for (u32 i = 0; i < kWords; i++) {
        R.ESI = rd32(kAddrTable + 4 * i);
        wr32(R.ESI, rd32(R.ESI) + 1);
    }
}

struct HostWords {
    std::vector<u32> index = std::vector<u32>(kWords);
    std::vector<u32> data = std::vector<u32>(kWords);
};
HostWords* g_host;

SCALAR_FUNCTION void host_load_store() {
    const u32* index = g_host->index.data();
    u8* data = (u8*)g_host->data.data();
    SCALAR_LOOP
    for (u32 i = 0; i < kWords; i++) {
        u32 at = index[i];
        u32 v;
        std::memcpy(&v, data + at, 4);
        v += 1;
        std::memcpy(data + at, &v, 4);
    }
}

void BM_GuestLoadStore32(benchmark::State& state) {
    GuestMemory g;
    HostWords host;
    g_host = &host;
    for (u32 i = 0; i < kWords; i++) {
        wr32(kAddrTable + 4 * i, kBase + 4 * i);
        host.index[i] = 4 * i;
    }
    for (auto _ : state) {
        guest_load_store();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
    state.counters["x_host"] = bench::paired(guest_load_store, host_load_store, 20).ratio();
}
BENCHMARK(BM_GuestLoadStore32);

void BM_RepMovsd64000(benchmark::State& state) {
    GuestMemory g;
    R.ES_base = 0;
    R.DF = 0;
    auto movs = [] {
        R.ESI = 0x500000;
        R.EDI = 0x600000;
        R.ECX = 16000;
        rt_movs(4, 1, 0);
        benchmark::ClobberMemory();
    };
    auto copy = [] {
        std::memcpy(M + 0x600000, M + 0x500000, 64000);
        benchmark::ClobberMemory();
    };
    for (auto _ : state) movs();
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
    state.counters["x_memcpy"] = bench::paired(movs, copy, 50).ratio();
}
BENCHMARK(BM_RepMovsd64000);

void BM_RepStosd64000(benchmark::State& state) {
    GuestMemory g;
    R.ES_base = 0;
    R.DF = 0;
    R.EAX = 0x5A5A5A5A;
    auto stos = [] {
        R.EDI = 0x600000;
        R.ECX = 16000;
        rt_stos(4, 1);
        benchmark::ClobberMemory();
    };
    auto fill = [] {
        std::memset(M + 0x600000, 0x5A, 64000);
        benchmark::ClobberMemory();
    };
    for (auto _ : state) stos();
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
    state.counters["x_memset"] = bench::paired(stos, fill, 50).ratio();
}
BENCHMARK(BM_RepStosd64000);

int g_calls;
template <int K>
void counted() {
    g_calls += K;
}
constexpr GuestFn kCounted[8] = {counted<1>, counted<2>, counted<3>, counted<4>,
                                 counted<5>, counted<6>, counted<7>, counted<8>};

// Indirect calls to targets drawn at random from a table of 1,100 entries,
// so that no branch predictor can learn the lookup.  The argument is the
// number of different functions behind the entries: with 1 the native call
// at the end is always predicted and the figure is the lookup's; with 8 it
// is mispredicted as any indirect call to changing targets is (x_native
// shows that floor).
void BM_CallInd1100(benchmark::State& state) {
    GuestMemory g;
    u32 kinds = (u32)state.range(0);
    std::vector<FuncEntry> table(1100);
    for (u32 i = 0; i < 1100; i++) table[i] = {0x401000 + 0x3C * i + (i * 7 % 13), kCounted[i * 5 % kinds]};
    ModuleDescriptor mod{"BENCH.EXE", "", 0, 0, table.data(), 1100};
    ProcessRecord proc{};
    proc.module = &mod;
    g_proc = &proc;
    std::vector<u32> targets(1 << 14);
    u32 seed = 12345;
    for (u32& t : targets) {
        seed = seed * 1103515245u + 12345u;
        t = table[(seed >> 8) % 1100].address;
    }
    size_t i = 0;
    for (auto _ : state) rt_call_ind(targets[i++ & (targets.size() - 1)]);
    // The floor: the same calls through the host's own function pointers.
    std::vector<GuestFn> direct(targets.size());
    for (size_t k = 0; k < targets.size(); k++) direct[k] = find_func(targets[k])->function;
    state.counters["x_native"] = bench::paired(
                                     [&] {
                                         for (u32 t : targets) rt_call_ind(t);
                                     },
                                     [&] {
                                         for (GuestFn fn : direct) fn();
                                     },
                                     4)
                                     .ratio();
    g_proc = nullptr;
    benchmark::DoNotOptimize(g_calls);
    state.counters["ns_per_call"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallInd1100)->Arg(1)->Arg(8);

// A poll with nothing due (the clock read and the checks).
void idle_scheduler() {
    R.IF = 1;
    rt_in_irq = 0;
    g_irq0_pending = 0;
    rt_irq_init();
    g_next_frame = g_next_tick = g_next_bios = ~0ull >> 2;  // nothing due
}

void BM_IdlePoll(benchmark::State& state) {
    GuestMemory g;
    idle_scheduler();
    for (auto _ : state) {
        g_polls_idle = 0;
        rt_poll();
    }
}
BENCHMARK(BM_IdlePoll);

// A typical translated inner loop, written as translated code is:
//
//   L: mov eax, [esi]        ; two loads
//      add eax, [esi+4]      ; an add with flags
//      add ebx, eax
//      add esi, 8
//      cmp esi, ecx          ; a compare and a conditional branch
//      jb L                  ; (with the poll tick at the loop head)
//
// against the same loop in plain C++ over host memory.
constexpr u32 kLoopAt = 0x500000;
constexpr u32 kLoopPairs = 4096;

SCALAR_FUNCTION void translated_loop() {
    R.ESI = kLoopAt;
    R.ECX = kLoopAt + 8 * kLoopPairs;
    R.EBX = 0;
L:
    poll_tick();
    R.EAX = rd32(R.ESI);
    R.EAX = add32(R.EAX, rd32(R.ESI + 4));
    R.EBX = add32(R.EBX, R.EAX);
    R.ESI = add32(R.ESI, 8);
    cmp32(R.ESI, R.ECX);
    if (cc_b()) goto L;
}

const u32* g_loop_host;

SCALAR_FUNCTION u32 host_loop() {
    u32 sum = 0;
    SCALAR_LOOP
    for (const u32 *p = g_loop_host, *end = g_loop_host + 2 * kLoopPairs; p < end; p += 2) sum += p[0] + p[1];
    return sum;
}

void BM_TranslatedLoop(benchmark::State& state) {
    GuestMemory g;
    idle_scheduler();
    std::vector<u32> host(2 * kLoopPairs);
    for (u32 i = 0; i < 2 * kLoopPairs; i++) {
        host[i] = i * 2654435761u;
        wr32(kLoopAt + 4 * i, host[i]);
    }
    g_loop_host = host.data();
    auto guest = [] {
        g_polls_idle = 0;  // the poll is quick here; never let it decide to sleep
        translated_loop();
        benchmark::DoNotOptimize(R.EBX);
    };
    auto plain = [] { benchmark::DoNotOptimize(host_loop()); };
    for (auto _ : state) guest();
    if (R.EBX != host_loop()) state.SkipWithError("the two loops disagree");
    state.SetItemsProcessed((int64_t)state.iterations() * kLoopPairs);
    state.counters["x_host"] = bench::paired(guest, plain, 20).ratio();
}
BENCHMARK(BM_TranslatedLoop);

}  // namespace
