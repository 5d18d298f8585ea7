// The computer player's two close-range searches and two standing-position
// scans of a 30-second turn (1,125 passes at most each) on a flat 960 x 400
// test landscape with an enemy on either side, against a plain host loop
// that walks the same paths over host copies of the map and the occupancy
// mask, reading the same map cells in the same order (the falls, climbs,
// head-room tests, surface probes, sky tests and headroom counts).  The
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
constexpr i32 kGround = 300, kStart = 480, kPasses = 1125;
constexpr i32 kEnemyLeft = 40, kEnemyRight = 920;

std::vector<u8> g_map(960 * 400, 128);
std::vector<u16> g_mask(480 * 200, 0);
constexpr u16 kObstacles = 0xFFFE;

bool blocked(i32 x, i32 y) {
    if ((u32)x >= 960 || y < 1 || y >= 400) return false;
    return g_map[(u32)y * 960 + (u32)x] != 128 || (g_mask[(u32)(y >> 1) * 480 + (u32)(x >> 1)] & kObstacles) != 0;
}

i32 probe(i32 x, i32 y, i32 d) {
    const i32 y0 = y;
    for (int s = 0; s < 4; s++) {
        x += d;
        if (blocked(x, y)) {
            while (blocked(x, y) && y > 0) y--;
        } else {
            while (!blocked(x, y) && y <= 399) y++;
            y--;
        }
    }
    if (y - 4 > 0 && blocked(x, y - 4)) return -131073;
    return (y - y0) * 16384;
}

// One step along the ground: fall, climb and head room; false to stop.
bool step(i32& x, i32& y, i32 d) {
    x += d;
    const i32 y0 = y;
    while (y <= 399 && !blocked(x, y)) y++;
    bool on = y - y0 <= 32;
    const i32 y1 = y;
    while (x < 960 && y > 0 && blocked(x, y)) y--;
    if (y1 - y > 32) on = false;
    if (x < 960 && y - 8 >= 1 && blocked(x, y - 8)) on = false;
    return on;
}

u32 sky_and_room(i32 x, i32 row) {
    const i32 c = x & ~3;
    if (c < 8 || c > 952) return 0;
    u32 acc = 0;
    for (i32 r = row; r >= 1; r--) {
        const u8* p = &g_map[(u32)r * 960 + (u32)c - 8];
        bool empty = true;
        for (int i = 0; i < 16; i++) empty = empty && p[i] == 128;
        if (!empty) break;
        acc++;
    }
    for (i32 r = row; r >= 1; r--) {
        const u8* p = &g_map[(u32)r * 960 + (u32)c - 4];
        bool empty = true;
        for (int i = 0; i < 8; i++) empty = empty && p[i] == 128;
        if (!empty) break;
        acc++;
    }
    return acc;
}

void host_search(i32 d) {
    i32 x = kStart, y = kGround - 1;
    bool searching = true, on = true;
    for (i32 n = kPasses; on && x >= 1 && x <= 959 && y <= 377 && n > 0; n--) {
        if (searching && (x - (d < 0 ? kEnemyLeft : kEnemyRight)) * (x - (d < 0 ? kEnemyLeft : kEnemyRight)) < 64) {
            d = -d;
            searching = false;
        }
        on = step(x, y, d);
        const i32 slope = probe(x, y, d);
        if (slope < -131071 || slope > 131072) on = false;
    }
    benchmark::DoNotOptimize(x);
}

void host_scan(i32 d) {
    i32 x = kStart, y = kGround - 1;
    bool on = true;
    u32 acc = 0;
    for (i32 n = kPasses; on && x >= 1 && x <= 959 && y <= 377 && n > 0; n--) {
        acc += sky_and_room(x, y - 8);
        on = step(x, y, d);
        if (on) acc += (u32)probe(x + 16 * d, y, d);
        const i32 slope = probe(x, y, d);
        if (slope <= -131072 || slope >= 1048577) on = false;
    }
    benchmark::DoNotOptimize(acc);
}

void host_loop() {
    host_search(-1);
    host_search(1);
    host_scan(-1);
    host_scan(1);
}

void translated() {
    rt_poll_budget = 1 << 30;
    for (i32 d : {-1, 1}) {
        R.EAX = (u32)d;
        call(0x428ECC, mxls_4278bf);
    }
    for (i32 d : {-1, 1}) {
        R.EAX = (u32)d;
        call(0x428ECC, mxls_427d29);
    }
}

void BM_ComputerPlayerWalks(benchmark::State& state) {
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
    for (u32 word : {0x42557Cu, 0x4255E0u, 0x425644u, 0x42577Au, 0x425923u}) wr32(word, 1000000);
    auto place = [](u32 unit, i32 x, i32 energy) {
        const u32 rec = UnitRecord + UnitRecord_size * unit;
        wr32(rec + UnitRecord_pos_x, (u32)(x * 512));
        wr32(rec + UnitRecord_pos_y, (u32)((kGround - 1) * 512));
        wr32(rec + UnitRecord_energy, (u32)energy);
    };
    place(0, kStart, 100);
    place(4, kEnemyLeft, 50);
    place(8, kEnemyRight, 50);
    wr32(ai_unit, 0);
    wr32(ai_skill, 0);
    wr32(TeamInventory + 4 * 8, 0xFFFFFFFF);
    wr32(turn_length_ticks, 1500);
    for (auto _ : state) {
        translated();
        benchmark::ClobberMemory();
    }
    state.counters["x_host_loop"] = bench::paired(translated, host_loop, 20).ratio();
    g_proc = nullptr;
}
BENCHMARK(BM_ComputerPlayerWalks);

}  // namespace
