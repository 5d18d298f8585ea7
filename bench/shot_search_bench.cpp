// The computer player's worst-case ballistic shot search: 12 enemies, every
// one of the 25 flight times simulated to its end (targets 50 to 105 pixels
// from the start on flat ground under a weak gravity, so that every launch
// strength is usable and no flight leaves the traced rows), one line trace
// a step, against a plain host loop that steps the same flights and traces
// the same lines over host copies of the map and the occupancy mask.  The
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
constexpr i32 kGround = 300, kStartX = 480, kGravity = 4;
constexpr i32 kEnemyOffsets[6] = {50, 61, 72, 83, 94, 105};

std::vector<u8> g_map(960 * 400, 128);
std::vector<u16> g_mask(480 * 200, 0);

struct Target {
    i32 x, y;
};
std::vector<Target> g_targets;

bool blocked(i32 x, i32 y, u16 obstacles) {
    if ((u32)x >= 960 || y < 1 || y >= 400) return false;
    return g_map[(u32)y * 960 + (u32)x] != 128 || (g_mask[(u32)(y >> 1) * 480 + (u32)(x >> 1)] & obstacles) != 0;
}

// A line from (x0, y0) to (x1, y1) pixel by pixel along its major axis.
bool trace(i32 x0, i32 y0, i32 x1, i32 y1, u16 obstacles) {
    if (y1 < 8 || y1 > 400 || (x0 == x1 && y0 == y1)) return false;
    const i32 dx = x1 - x0, dy = y1 - y0, adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (ady < adx) {
        const i32 sx = dx < 0 ? -1 : 1, slope = (dy << 16) / adx;
        i32 fy = y0 << 16;
        for (i32 x = x0; x != x1 + sx; x += sx, fy += slope)
            if (blocked(x, fy >> 16, obstacles)) return true;
    } else {
        const i32 sy = dy < 0 ? -1 : 1, slope = (dx << 16) / ady;
        i32 fx = x0 << 16;
        for (i32 y = y0; y != y1 + sy; y += sy, fx += slope)
            if (blocked(fx >> 16, y, obstacles)) return true;
    }
    return false;
}

void host_loop() {
    const i32 sx = (kStartX - 1) * 512, sy = (kGround - 7) * 512;
    i32 best = 1 << 30, best_t = 0;
    for (i32 t = 10; t <= 250; t += 10) {
        for (const Target& tg : g_targets) {
            const i32 vx = (2 * (tg.x - sx)) / (2 * t);
            const i32 vy = (2 * (tg.y - sy) - t * t * kGravity) / (2 * t);
            i32 x = sx, y = sy, wx = vx, wy = vy, n = 0;
            for (;;) {
                x += wx;
                y += wy;
                wy += kGravity;
                n++;
                const i32 ddx = (x - sx) / 512, ddy = (y - sy) / 512;
                if (ddx * ddx + ddy * ddy >= 4) break;
            }
            bool hit = false;
            i32 ox = x, oy = y;
            while (n < t && !hit) {
                ox = x;
                oy = y;
                x += wx;
                y += wy;
                wy += kGravity;
                if (y / 512 > 16) hit = trace(ox / 512, oy / 512, x / 512, y / 512, 0xFFFE);
                n++;
            }
            if (hit) {
                x = ox;
                y = oy;
            }
            const i32 ex = (x - tg.x) / 512, ey = (y - tg.y) / 512, d = ex * ex + ey * ey;
            if (d < best) {
                best = d;
                best_t = t;
            }
        }
    }
    benchmark::DoNotOptimize(best_t);
}

void translated() {
    rt_poll_budget = 1 << 30;
    R.EAX = 0;
    call(0x427155, mxls_4265b1);
    benchmark::DoNotOptimize(R.EAX);
}

void BM_ShotSearchWorstCase(benchmark::State& state) {
    GuestMemory memory;
    R = RegisterFile{};
    R.ESP = kStackTop;
    ModuleDescriptor mod{"BENCH.EXE", "", 0, kStackTop, nullptr, 0};
    ProcessRecord proc{};
    proc.module = &mod;
    proc.memory = memory.block;
    g_proc = &proc;
    for (u32 y = kGround; y < 400; y++)
        for (u32 x = 0; x < 960; x++) g_map[y * 960 + x] = 7;
    guest_write_bytes(LandscapeMap, g_map.data(), (u32)g_map.size());
    wr16(obstacle_mask, 0xFFFF);
    wr32(shot_search_start_score, 1000000);
    auto place = [](u32 unit, i32 x) {
        const u32 rec = UnitRecord + UnitRecord_size * unit;
        wr32(rec + UnitRecord_pos_x, (u32)(x * 512));
        wr32(rec + UnitRecord_pos_y, (u32)((kGround - 1) * 512));
        wr32(rec + UnitRecord_energy, 100);
    };
    place(0, kStartX);
    g_targets.clear();
    for (u32 k = 0; k < 12; k++) {
        const i32 x = kStartX + (k < 6 ? -kEnemyOffsets[k] : kEnemyOffsets[k - 6]);
        place(4 + k, x);
        g_targets.push_back({x * 512, (kGround - 1) * 512});
    }
    wr32(ai_unit, 0);
    wr32(ai_skill, 0);
    wr32(TeamInventory, 0xFFFFFFFF);  // weapon 0 in stock
    wr32(gravity, kGravity);
    wr32(wind, 0);
    wr32(start_x, (u32)((kStartX - 1) * 512));
    wr32(start_y, (u32)((kGround - 7) * 512));
    for (auto _ : state) {
        translated();
        benchmark::ClobberMemory();
    }
    state.counters["x_host_loop"] = bench::paired(translated, host_loop, 5).ratio();
    g_proc = nullptr;
}
BENCHMARK(BM_ShotSearchWorstCase);

}  // namespace
