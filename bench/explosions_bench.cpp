// Eight full spark groups (1,024 sparks) updated and drawn once, as the
// explosion update and the frame do, against a plain host loop doing the
// same work on host arrays (the bounds test, the move, gravity, the map
// byte and the occupancy word, the screen position under the zoom and the
// pixel write), measured in the same run.  The counter "x_host_loop" is the
// first over the second.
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
constexpr u32 kSparks = 1024;

struct HostSpark {
    i32 x, y, vx, vy;
    u8 colour, bounces;
};

std::vector<u8> g_map(960 * 400, 128);
std::vector<u16> g_mask(480 * 200, 0);
std::vector<u8> g_screen(320 * 200, 0);
std::vector<HostSpark> g_sparks(kSparks);

// Sparks at rest over the view (speed and gravity 0), so every pass does
// the same work: each is moved, tested for contact and drawn.
i32 spark_x(u32 r) { return (100 + (i32)(r % 300)) * 512 + 256; }
i32 spark_y(u32 r) { return (60 + (i32)(r / 300) * 30) * 512 + 256; }

void guest_pass() {
    rt_poll_budget = 1 << 30;
    for (u32 g = 0; g < 8; g++) {
        R.EAX = 128 * g;
        call(0x41FECA, mxls_41fa63);
        wr32(SparkGroupFlags + 4 * g, R.EAX);
    }
    call(0x4052D1, mxls_41e692);
}

void host_pass() {
    const i32 gravity = 0, left = 90, top = 50, scale = 0x10000;
    u32 live = 0;
    for (HostSpark& s : g_sparks) {
        if (s.x == 0) continue;
        const i32 px = s.x / 512, py = s.y / 512;
        if (px < 1 || px > 959 || py < 1 || py > 399) {
            s.x = 0;
            continue;
        }
        s.x += s.vx;
        s.y += s.vy;
        s.vy += gravity;
        live++;
        const i32 nx = s.x / 512, ny = s.y / 512;
        if (ny >= 1 && (u32)nx <= 959 && ny <= 399 &&
            (g_map[(u32)ny * 960 + (u32)nx] != 128 || g_mask[(u32)(ny / 2) * 480 + (u32)(nx / 2)] != 0)) {
            s.vy = -(s.vy / 3);
            s.vx = -(s.vx / 3);
            if (++s.bounces == 6) s.x = 0;
        }
    }
    for (const HostSpark& s : g_sparks) {
        if (s.x == 0) continue;
        const i32 sx = (s.x / 512 - left) * 65536 / scale, sy = (s.y / 512 - top) * 65536 / scale;
        if (sx >= 1 && sx <= 319 && sy >= 1 && sy <= 167) g_screen[(u32)sy * 320 + (u32)sx] = s.colour;
    }
    benchmark::DoNotOptimize(live);
    benchmark::DoNotOptimize(g_screen.data());
}

void BM_SparksUpdateAndDraw(benchmark::State& state) {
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
    wr32(view_scale, 0x10000);
    wr32(view_left, 90);
    wr32(view_top, 50);
    for (u32 r = 0; r < kSparks; r++) {
        const u32 a = SparkParticle + SparkParticle_size * r;
        wr32(a + SparkParticle_pos_x, (u32)spark_x(r));
        wr32(a + SparkParticle_pos_y, (u32)spark_y(r));
        wr8(a + SparkParticle_colour, (u8)(65 + r % 4));
        g_sparks[r] = {spark_x(r), spark_y(r), 0, 0, (u8)(65 + r % 4), 0};
    }
    for (u32 g = 0; g < 8; g++) wr32(SparkGroupFlags + 4 * g, 1);
    for (auto _ : state) {
        guest_pass();
        benchmark::ClobberMemory();
    }
    state.counters["x_host_loop"] = bench::paired(guest_pass, host_pass, 200).ratio();
    g_proc = nullptr;
}
BENCHMARK(BM_SparksUpdateAndDraw);

}  // namespace
