// The picture path: the CRT filter on a 320 x 200 frame at 1920 x 1440
// against a plain nearest-neighbour scaling to the same size on as many
// cores, the conversion of an 8-bit frame into the shared 32-bit frame
// against a memcpy of the 32-bit frame, and the hand-off of an unchanged
// frame against a memcmp of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/ratio.h"

#include "app/crt.h"
#include "host/host.h"
#include "app/shell.h"

namespace {

std::vector<uint32_t> test_frame() {
    std::vector<uint32_t> f(320 * 200);
    uint32_t seed = 1;
    for (auto& p : f) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 8) & 0xFFFFFF;
    }
    return f;
}

// Runs rows(first, end) over the 1440 output rows in chunks of 32 on
// `threads` threads (the caller and threads - 1 helpers), as the pool does.
// The CRT filter and its yardstick both run through this, so each ratio
// compares work done on the same number of cores.
template <class Rows>
void on_threads(int threads, const Rows& rows) {
    std::atomic<int> next{0};
    auto run = [&] {
        for (int n; (n = next.fetch_add(1)) * 32 < 1440;) rows(n * 32, std::min(n * 32 + 32, 1440));
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; i++) helpers.emplace_back(run);
    run();
    for (auto& t : helpers) t.join();
}

struct Pictures {
    std::vector<uint32_t> src = test_frame(), out = std::vector<uint32_t>(1920 * 1440);
    int xs[1920];
    CrtFilter* crt = crt_create();
    Pictures() {
        for (int x = 0; x < 1920; x++) xs[x] = x * 320 / 1920;
    }
    ~Pictures() { crt_destroy(crt); }

    // The CRT filter: one preparation, then the rows.
    void crt_frame(int threads) {
        crt_prepare(crt, src.data(), 320, 200, 1920, 1440);
        on_threads(threads, [&](int first, int end) {
            crt_render_rows(crt, out.data() + (size_t)first * 1920, 1920, first, end);
        });
        benchmark::DoNotOptimize(out.data());
    }
    // The yardstick: nearest-neighbour scaling to the same size.
    void nearest_frame(int threads) {
        on_threads(threads, [&](int first, int end) {
            for (int y = first; y < end; y++) {
                const uint32_t* s = src.data() + (size_t)(y * 200 / 1440) * 320;
                uint32_t* o = out.data() + (size_t)y * 1920;
                for (int x = 0; x < 1920; x++) o[x] = s[xs[x]];
            }
        });
        benchmark::DoNotOptimize(out.data());
    }
};

// The argument is the number of cores; x_nearest is the time over that of
// nearest-neighbour scaling on as many cores.
void BM_CrtFrame1920x1440(benchmark::State& state) {
    Pictures p;
    int threads = (int)state.range(0);
    for (auto _ : state) p.crt_frame(threads);
    state.counters["x_nearest"] =
        bench::paired([&] { p.crt_frame(threads); }, [&] { p.nearest_frame(threads); }, 2, 11).ratio();
}
BENCHMARK(BM_CrtFrame1920x1440)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NearestScale1920x1440(benchmark::State& state) {
    Pictures p;
    int threads = (int)state.range(0);
    for (auto _ : state) p.nearest_frame(threads);
}
BENCHMARK(BM_NearestScale1920x1440)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view's path: the worker pool on every CPU the process may use.
void BM_CrtFramePool1920x1440(benchmark::State& state) {
    Pictures p;
    for (auto _ : state) {
        crt_prepare(p.crt, p.src.data(), 320, 200, 1920, 1440);
        crt_render_parallel(p.crt, p.out.data());
        benchmark::DoNotOptimize(p.out.data());
    }
    state.counters["threads"] = crt_pool_threads();
}
BENCHMARK(BM_CrtFramePool1920x1440)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Frame8 {
    std::vector<uint8_t> frame = std::vector<uint8_t>(320 * 200);
    uint32_t pal[256];
    std::vector<uint32_t> out = std::vector<uint32_t>(320 * 200), copy = std::vector<uint32_t>(320 * 200, 5);
    Frame8() {
        for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7 + i / 13);
        for (int i = 0; i < 256; i++) pal[i] = (uint32_t)i * 0x9E3779B1u & 0xFFFFFF;
    }
};

// The conversion alone, by each way this processor has (0 plain, 1 AVX-512
// VBMI); x_memcpy is the time over a memcpy of the 32-bit frame.
void BM_ConvertOnly320x200(benchmark::State& state) {
    Frame8 f;
    int path = (int)state.range(0);
    auto convert = [&] {
        shell_convert_frame_on(path, f.frame.data(), f.out.data(), f.frame.size(), f.pal);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    };
    auto copy = [&] {
        memcpy(f.out.data(), f.copy.data(), f.copy.size() * 4);
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    };
    if (!shell_convert_frame_on(path, f.frame.data(), f.out.data(), f.frame.size(), f.pal)) {
        state.SkipWithError("this processor lacks this path");
        return;
    }
    for (auto _ : state) convert();
    state.counters["x_memcpy"] = bench::paired(convert, copy, 50).ratio();
}
BENCHMARK(BM_ConvertOnly320x200)->Arg(CONVERT_PLAIN)->Arg(CONVERT_VBMI);

// Every frame time a new picture: it differs from the one before in its
// last pixel, the one the comparison with the last picture reaches last.
void BM_Present320x200(benchmark::State& state) {
    std::vector<uint8_t> frame(320 * 200);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7);
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = 0x010101u * (uint32_t)i;
    for (auto _ : state) {
        frame.back() ^= 1;
        host_present(frame.data(), 320, 200, pal);
        shell_run_main_tasks();  // keeps at most one request waiting
    }
}
BENCHMARK(BM_Present320x200);

void BM_Convert320x200(benchmark::State& state) {
    // host_present without a main thread to wake: what the game thread pays
    // for a new picture (the comparison with the last one, the copy kept of
    // it and the conversion, by the way this processor picks).
    Frame8 f;
    auto present_new = [&] {
        f.frame.back() ^= 1;
        host_present(f.frame.data(), 320, 200, f.pal);
    };
    present_new();  // leaves one request pending
    for (auto _ : state) present_new();
    state.counters["x_memcpy"] = bench::paired(present_new,
                                               [&] {
                                                   memcpy(f.out.data(), f.copy.data(), f.copy.size() * 4);
                                                   benchmark::DoNotOptimize(f.out.data());
                                                   benchmark::ClobberMemory();
                                               },
                                               50)
                                     .ratio();
    shell_run_main_tasks();
}
BENCHMARK(BM_Convert320x200);

// The same picture again, as at most frame times of a menu or a film: only
// the comparison; x_memcmp is the time over a memcmp of the picture and its
// palette.
void BM_PresentUnchanged320x200(benchmark::State& state) {
    Frame8 f;
    host_present(f.frame.data(), 320, 200, f.pal);
    shell_run_main_tasks();
    std::vector<uint8_t> same = f.frame;  // a buffer of its own, as the next frame time's
    uint32_t same_pal[256];
    memcpy(same_pal, f.pal, sizeof same_pal);
    auto present_same = [&] { host_present(same.data(), 320, 200, same_pal); };
    for (auto _ : state) present_same();
    state.counters["x_memcmp"] = bench::paired(present_same,
                                               [&] {
                                                   int d = memcmp(same.data(), f.frame.data(), same.size()) |
                                                           memcmp(same_pal, f.pal, sizeof same_pal);
                                                   benchmark::DoNotOptimize(d);
                                               },
                                               50)
                                     .ratio();
    if (shell_run_main_tasks() != 0) state.SkipWithError("an unchanged picture was handed over");
}
BENCHMARK(BM_PresentUnchanged320x200);

void BM_Memcpy32bit320x200(benchmark::State& state) {
    std::vector<uint32_t> a(320 * 200, 5), b(320 * 200);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy32bit320x200);

}  // namespace
