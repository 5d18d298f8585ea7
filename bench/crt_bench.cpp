// The picture path: the CRT filter on a 320 x 200 frame at 1920 x 1440
// against a plain nearest-neighbour scaling to the same size, and the
// conversion of an 8-bit frame into the shared 32-bit frame against a memcpy
// of the 32-bit frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/crt.h"
#include "host/host.h"
#include "host/shell.h"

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

void BM_CrtFrame1920x1440(benchmark::State& state) {
    CrtFilter* f = crt_create();
    std::vector<uint32_t> src = test_frame(), out(1920 * 1440);
    for (auto _ : state) {
        crt_prepare(f, src.data(), 320, 200, 1920, 1440);
        crt_render_parallel(f, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    crt_destroy(f);
}
BENCHMARK(BM_CrtFrame1920x1440)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrtFrame1920x1440OneThread(benchmark::State& state) {
    CrtFilter* f = crt_create();
    std::vector<uint32_t> src = test_frame(), out(1920 * 1440);
    for (auto _ : state) {
        crt_prepare(f, src.data(), 320, 200, 1920, 1440);
        crt_render_rows(f, out.data(), 1920, 0, 1440);
        benchmark::DoNotOptimize(out.data());
    }
    crt_destroy(f);
}
BENCHMARK(BM_CrtFrame1920x1440OneThread)->Unit(benchmark::kMillisecond);

void BM_NearestScale1920x1440(benchmark::State& state) {
    std::vector<uint32_t> src = test_frame(), out(1920 * 1440);
    int xs[1920];
    for (int x = 0; x < 1920; x++) xs[x] = x * 320 / 1920;
    for (auto _ : state) {
        for (int y = 0; y < 1440; y++) {
            const uint32_t* s = src.data() + (size_t)(y * 200 / 1440) * 320;
            uint32_t* o = out.data() + (size_t)y * 1920;
            for (int x = 0; x < 1920; x++) o[x] = s[xs[x]];
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NearestScale1920x1440)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertOnly320x200(benchmark::State& state) {
    std::vector<uint8_t> frame(320 * 200);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7 + i / 13);
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = (uint32_t)i * 0x9E3779B1u & 0xFFFFFF;
    std::vector<uint32_t> out(320 * 200);
    for (auto _ : state) {
        host_convert_frame(frame.data(), out.data(), frame.size(), pal);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertOnly320x200);

void BM_Present320x200(benchmark::State& state) {
    std::vector<uint8_t> frame(320 * 200);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7);
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = 0x010101u * (uint32_t)i;
    for (auto _ : state) {
        host_present(frame.data(), 320, 200, pal);
        shell_run_main_tasks();  // keeps at most one request waiting
    }
}
BENCHMARK(BM_Present320x200);

void BM_Convert320x200(benchmark::State& state) {
    // The conversion alone: host_present without a main thread to wake.
    std::vector<uint8_t> frame(320 * 200);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7);
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = 0x010101u * (uint32_t)i;
    host_present(frame.data(), 320, 200, pal);  // leaves one request pending
    for (auto _ : state) host_present(frame.data(), 320, 200, pal);
    shell_run_main_tasks();
}
BENCHMARK(BM_Convert320x200);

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
