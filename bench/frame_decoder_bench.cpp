// A 320 x 200 key frame of 8 x 8 blocks (coding type 1) through the frame
// decoder and its fast block routine, against memcpy copying the 64,000
// bytes of a picture buffer, for two pictures: one colour per 8 x 8 block,
// and a film-like picture (flat bands, shapes with edges across blocks and
// a detailed region).  The frames are quadtrees that fill uniform squares
// and split the others down to raw 2 x 2 pixels.  Each decode's time is
// reported as a multiple of memcpy's, measured in the same run
// ("x_memcpy"), with the number of blocks filled
// whole, split once and split down to 2 x 2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_memory.h"
#include "ratio.h"
#include "play_funcs.h"
#include "player/addresses.h"

namespace {

constexpr u32 kPictureA = 0x500000;
constexpr u32 kPictureB = 0x510000;
constexpr u32 kFrame = 0x600000;
constexpr u32 kStackTop = 0x300000;

struct Counts {
    int whole = 0, quadrants = 0, deep = 0;
};

// The codec's stream: bit bytes from bit 7 down, the next one reserved as
// soon as the eighth bit is used, data bytes in the order they are read.
struct Writer {
    std::vector<u8> bytes{0};
    size_t bit_byte = 0;
    int used = 0;
    void bit(int b) {
        if (b) bytes[bit_byte] |= (u8)(0x80 >> used);
        if (++used == 8) bit_byte = bytes.size(), bytes.push_back(0), used = 0;
    }
};

u8 block_pixel(int x, int y) { return (u8)((x / 8) * 37 + (y / 8) * 11); }

u8 film_pixel(int x, int y) {
    int dx = x - 110, dy = y - 90, ex = x - 240, ey = y - 130;
    if (dx * dx + dy * dy < 50 * 50) return (u8)(200 + (dx * dx + dy * dy < 20 * 20));
    if (ex * ex * 4 + ey * ey < 60 * 60) return 180;
    if (x >= 200 && x < 300 && y >= 20 && y < 60) return (u8)(x * 7 ^ y * 13);  // detail: text, texture
    return (u8)(16 + y / 8 + (x / 64) * 24);                                      // flat bands
}

bool uniform(const std::vector<u8>& p, int x, int y, int e) {
    for (int r = 0; r < e; r++)
        for (int k = 0; k < e; k++)
            if (p[(y + r) * 320 + x + k] != p[y * 320 + x]) return false;
    return true;
}

std::vector<u8> type1_key_frame(u8 (*pixel)(int, int), Counts& counts) {
    std::vector<u8> p(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) p[y * 320 + x] = pixel(x, y);
    Writer w;
    auto leaf = [&](int x, int y, int e) {
        w.bit(0);
        w.bytes.push_back(p[y * 320 + x]);
        (void)e;
    };
    for (int by = 0; by < 200; by += 8)
        for (int bx = 0; bx < 320; bx += 8) {
            if (uniform(p, bx, by, 8)) {
                counts.whole++;
                leaf(bx, by, 8);
                continue;
            }
            w.bit(1);
            bool deep = false;
            for (int q = 0; q < 4; q++) {
                int qx = bx + 4 * (q & 1), qy = by + 4 * (q >> 1);
                if (uniform(p, qx, qy, 4)) {
                    leaf(qx, qy, 4);
                    continue;
                }
                deep = true;
                w.bit(1);
                for (int s = 0; s < 4; s++) {
                    int sx = qx + 2 * (s & 1), sy = qy + 2 * (s >> 1);
                    if (uniform(p, sx, sy, 2)) {
                        leaf(sx, sy, 2);
                        continue;
                    }
                    w.bit(1);
                    for (int i : {0, 1, 320, 321}) w.bytes.push_back(p[sy * 320 + sx + i]);
                }
            }
            (deep ? counts.deep : counts.quadrants)++;
        }
    std::vector<u8> frame{0x01, 0x08};
    frame.insert(frame.end(), w.bytes.begin(), w.bytes.end());
    return frame;
}

void set_up_player(const std::vector<u8>& frame) {
    R = RegisterFile{};
    R.ESP = kStackTop;
    const u32 fast[4] = {0x403AF2, 0x403B1A, 0x403B42, 0x403B6A};
    const u32 generic[4] = {0x403BB2, 0x403BD7, 0x403BFC, 0x403C54};
    for (u32 i = 0; i < 4; i++) {
        wr32(play::fast_type_table + 4 * i, fast[i]);
        wr32(play::generic_type_table + 4 * i, generic[i]);
    }
    wr32(play::pitch, 320);
    wr32(play::current_buffer, kPictureA);
    wr32(play::previous_buffer, kPictureB);
    wr32(kFrame - 4, (u32)frame.size());
    guest_write_bytes(kFrame, frame.data(), frame.size());
}

void decode_frame() {
    rt_poll_budget = 1 << 30;
    R.EAX = kFrame;
    R.EDX = 320;
    R.EBX = 200;
    R.ECX = 0;
    call(0x4075c0, play_403a00);
}

std::vector<u8> g_from(64000, 1), g_to(64000);

void copy_picture() {
    std::memcpy(g_to.data(), g_from.data(), g_to.size());
    benchmark::DoNotOptimize(g_to.data());
    benchmark::ClobberMemory();
}

void BM_MemcpyPicture(benchmark::State& state) {
    for (auto _ : state) copy_picture();
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
}
BENCHMARK(BM_MemcpyPicture);

void decode_key_frame(benchmark::State& state, u8 (*pixel)(int, int)) {
    GuestMemory memory;
    Counts counts;
    set_up_player(type1_key_frame(pixel, counts));
    for (auto _ : state) {
        decode_frame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 64000);
    state.counters["x_memcpy"] = bench::paired(decode_frame, copy_picture, 50).ratio();
    state.counters["whole_blocks"] = counts.whole;
    state.counters["split_once"] = counts.quadrants;
    state.counters["split_to_2x2"] = counts.deep;
}

void BM_DecodeKeyFrame8x8Blocks(benchmark::State& state) { decode_key_frame(state, block_pixel); }
BENCHMARK(BM_DecodeKeyFrame8x8Blocks);

void BM_DecodeKeyFrame8x8Film(benchmark::State& state) { decode_key_frame(state, film_pixel); }
BENCHMARK(BM_DecodeKeyFrame8x8Film);

}  // namespace
