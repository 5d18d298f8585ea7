// The film player's Mode X frame callback: a 320 x 200 picture copied into
// the hidden page, four map-mask changes and four plane copies per row, and
// the page flip, against a plain host loop that writes the same 64,000 bytes
// through the adapter's byte writes with the same map-mask changes.  The
// callback's time is reported as a multiple of the loop's, measured in the
// same run ("x_host_loop").
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_memory.h"
#include "pc/vga/vga.h"
#include "play_funcs.h"
#include "player/addresses.h"
#include "ratio.h"

namespace {

constexpr u32 kPicture = 0x500000;
constexpr u32 kStackTop = 0x300000;

void set_up_modex() {
    R = RegisterFile{};
    R.ESP = kStackTop;
    R.IF = 1;
    rt_poll_budget = 1 << 30;
    vga_init();
    vga_set_mode(0x13);
    call(0x400690, play_400440);  // Mode X, video memory cleared
    using namespace play;
    wr32(modex_flag, 1);
    wr32(main_pitch, 320);
    wr32(VideoInfo + VideoInfo_width, 320);
    wr32(VideoInfo + VideoInfo_height, 200);
    wr32(VideoInfo + VideoInfo_draw_address, 0xA0000);
    wr32(VideoInfo + VideoInfo_spare_address, 0xA8000);
    wr32(VideoInfo + VideoInfo_draw_start, 0);
    wr32(VideoInfo + VideoInfo_shown_start, 0x8000);
    for (u32 i = 0; i < 64000; i++) wr8(kPicture + i, (u8)(i * 7 + i / 320));
}

void frame_callback() {
    rt_poll_budget = 1 << 30;
    R.EAX = kPicture;
    call(0x403a00, play_400320);
}

std::vector<u8> g_source(64000);

// The same bytes to the same planes, written straight through the adapter.
void host_loop() {
    for (u32 row = 0; row < 200; row++)
        for (u32 plane = 0; plane < 4; plane++) {
            rt_out8(0x3C4, 2);
            rt_out8(0x3C5, (u8)(1u << plane));
            const u8* src = &g_source[row * 320 + plane];
            for (u32 i = 0; i < 80; i++) vga_write8(0xA8000 + row * 80 + i, src[4 * i]);
        }
    benchmark::ClobberMemory();
}

void BM_ModeXFrameCallback(benchmark::State& state) {
    GuestMemory memory;
    set_up_modex();
    for (u32 i = 0; i < 64000; i++) g_source[i] = rd8(kPicture + i);
    for (auto _ : state) frame_callback();
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
    state.counters["x_host_loop"] = bench::paired(frame_callback, host_loop, 20).ratio();
    vga_init();
}
BENCHMARK(BM_ModeXFrameCallback);

}  // namespace
