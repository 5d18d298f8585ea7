// One generated landscape (seed to theme, outline, surface and texture
// passes, scenery, bridge, placement) against a plain host loop that reads
// and writes a 960 x 400 array column by column six times, measured in the
// same run.  The counter "x_six_column_passes" is the first time over the
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "bench/bench_memory.h"
#include "game/addresses.h"
#include "mxls_funcs.h"
#include "runtime/rt.h"

namespace {

using namespace mxls;

constexpr u32 kStackTop = 0x300000;

// What the executable and the scene loader would hold: the sine table, the
// scenery case table, scenery records and a scene picture.  Every scene kind
// takes the scene loader's level case, whose layer and object sets are the
// ones already loaded, so the real scene loader runs its whole course but
// reads no file: the scene picture made here stays for every landscape.
void make_game_data() {
    static const u32 cases[14] = {0x419B0D, 0x419B4B, 0x419B73, 0x419BA2, 0x419BC2, 0x419BE2, 0x419C07,
                                  0x419C27, 0x419C59, 0x419C79, 0x419CAB, 0x419CDA, 0x419D02, 0x419D22};
    for (u32 a = 0; a < 360; a++)
        wr32(SineTableDegrees + 4 * a, (u32)(i32)std::lround(std::sin(a * M_PI / 180.0) * 65536.0));
    for (u32 t = 0; t < 14; t++) wr32(SceneryCaseTable + 4 * t, cases[t]);
    constexpr u32 kLevelSceneCase = 0x400DD0, kOwnLayers = 0x8888, kNoObjectSheet = 3;
    for (u32 k = 0; k < 15; k++) wr32(SceneCaseTable + 4 * k, kLevelSceneCase);
    wr32(level_layer_set, kOwnLayers);
    wr32(level_graphics_set, kNoObjectSheet);
    wr32(loaded_graphics_set, kNoObjectSheet);
    for (u32 y = 0; y < 200; y++)
        for (u32 x = 0; x < 320; x++)
            wr8(SceneSheet + y * 320 + x, (x + 2 * y) % 7 == 0 ? 128 : (u8)(20 + (x * 3 + y * 5) % 90));
    for (u32 i = 0; i < 157; i++) {
        const u32 r = SceneryTable + 16 * i;
        wr32(r, 64 + (i * 37) % 200);
        wr32(r + 4, 136 + (i * 11) % 20);
        wr32(r + 8, 8 + (i * 5) % 24);
        wr32(r + 12, 6 + (i * 7) % 18);
    }
    for (u32 i = 0; i < 4; i++) wr32(WindLimitTable + 4 * i, 5 * i);
    wr32(team_count, 4);
    wr32(forced_theme, 0xFFFFFFFFu);
    wr32(GameOptions_start_objects, 6);
}

u32 g_seed = 0;

void one_landscape() {
    rt_poll_budget = 1 << 30;
    R.EAX = 0x1B33 + 0x10001 * (g_seed++ % 16);
    call(0x402E3C, mxls_419a13);
}

std::vector<u8> g_array(960 * 400);

// Each byte is read and written as it stands (volatile), so that the
// compiler keeps the column order instead of turning the passes into row
// vector loops.
void six_column_passes() {
    volatile u8* a = g_array.data();
    for (int pass = 0; pass < 6; pass++)
        for (u32 x = 0; x < 960; x++)
            for (u32 y = 0; y < 400; y++) a[y * 960 + x] = (u8)(a[y * 960 + x] + 1);
    benchmark::ClobberMemory();
}

template <class Fn>
double time_per_call(Fn fn, int count) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 10; batch++) {
        auto t0 = Clock::now();
        for (int i = 0; i < count; i++) fn();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / count);
    }
    return best;
}

void BM_SixColumnPasses(benchmark::State& state) {
    for (auto _ : state) six_column_passes();
}
BENCHMARK(BM_SixColumnPasses);

void BM_GenerateLandscape(benchmark::State& state) {
    GuestMemory memory;
    R = RegisterFile{};
    R.ESP = kStackTop;
    ModuleDescriptor mod{"BENCH.EXE", "", 0, kStackTop, nullptr, 0};
    ProcessRecord proc{};
    proc.module = &mod;
    proc.memory = memory.block;
    g_proc = &proc;
    make_game_data();
    for (auto _ : state) {
        one_landscape();
        benchmark::ClobberMemory();
    }
    state.counters["x_six_column_passes"] = time_per_call(one_landscape, 16) / time_per_call(six_column_passes, 16);
    g_proc = nullptr;
}
BENCHMARK(BM_GenerateLandscape)->Unit(benchmark::kMillisecond);

}  // namespace
