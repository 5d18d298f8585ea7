// Sound benchmarks: the OPL2 synthesizer, the whole mixer with the Sound
// Blaster, OPL2 and CD audio, and CD-audio decoding against oggdec.
//
// The counters: seconds of sound made per second of time ("x_real_time"),
// and the time to decode one second of a stereo 44.1 kHz track over
// oggdec's on the same file ("x_oggdec").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "host/audio_output.h"
#include "host/host.h"
#include "pc/audio/mixer.h"
#include "pc/cd/cd.h"
#include "pc/opl/opl.h"
#include "pc/sb/sb.h"
#include "pc/vfs/vfs.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

extern char** environ;

namespace {

u64 g_bench_now = 1000000;
u64 bench_time() { return g_bench_now; }

constexpr int kTrackSeconds = 30;


// A folder with MOXEL1.OGG: 30 s of a stereo chord with a little noise.
const std::string& track_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = make_temp_dir("bench");
    if (dir.empty()) abort();
    std::string raw = dir + "/tone.raw";
    FILE* f = fopen(raw.c_str(), "wb");
    u32 seed = 1;
    for (int i = 0; i < 44100 * kTrackSeconds; i++) {
        double t = i / 44100.0;
        seed = seed * 1103515245u + 12345u;
        double noise = ((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
        double l = sin(2 * M_PI * 220 * t) + 0.5 * sin(2 * M_PI * 277.2 * t) + 0.4 * sin(2 * M_PI * 329.6 * t);
        double r = sin(2 * M_PI * 164.8 * t) + 0.6 * sin(2 * M_PI * 440 * t * (1 + 0.01 * sin(t)));
        i16 s[2] = {(i16)(7000 * l + 800 * noise), (i16)(7000 * r - 800 * noise)};
        fwrite(s, 4, 1, f);
    }
    fclose(f);
    if (!run_tool({"oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-q", "5", raw, "-o",
              dir + "/MOXEL1.OGG"}))
        fprintf(stderr, "sound_bench: oggenc failed (is vorbis-tools installed?)\n");
    remove(raw.c_str());
    atexit([] {
        remove((track_dir() + "/MOXEL1.OGG").c_str());
        rmdir(track_dir().c_str());
    });
    return dir;
}

void opl_reg(u8 index, u8 value) {
    rt_out8(0x388, index);
    rt_out8(0x389, value);
}

// All nine channels keyed on: FM with feedback, vibrato and tremolo.
void opl_all_channels() {
    opl_reg(0x01, 0x20);
    opl_reg(0xBD, 0xC0);
    for (int n = 0; n < 9; n++) {
        int m = n % 3 + 8 * (n / 3);
        for (int slot : {m, m + 3}) {
            opl_reg((u8)(0x20 + slot), 0xE1);
            opl_reg((u8)(0x40 + slot), slot == m ? 0x10 : 0x00);
            opl_reg((u8)(0x60 + slot), 0xF2);
            opl_reg((u8)(0x80 + slot), 0x44);
            opl_reg((u8)(0xE0 + slot), (u8)(n & 3));
        }
        opl_reg((u8)(0xC0 + n), 0x0E);
        opl_reg((u8)(0xA0 + n), (u8)(0x41 + 17 * n));
        opl_reg((u8)(0xB0 + n), (u8)(0x32));
    }
}

void bench_guest() {
    static std::vector<u8> mem(GUEST_MEM_ALLOC);
    M = mem.data();
    g_host_hooks.time = bench_time;
    sb_init();
    cd_init();
}

void BM_OplNineChannelsOneSecond(benchmark::State& state) {
    bench_guest();
    opl_all_channels();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < OPL_RATE; i++) sum += opl_sample();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["x_real_time"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OplNineChannelsOneSecond)->Unit(benchmark::kMillisecond);

u16 cd_play_track1() {
    u32 at = 0x10000;
    for (int i = 0; i < 22; i++) M[at + i] = 0;
    M[at + 2] = 0x84;
    u32 count = kTrackSeconds * 75;
    memcpy(&M[at + 14], &g_trk[2].start, 4);
    memcpy(&M[at + 18], &count, 4);
    cd_request(at);
    return (u16)(M[at + 3] | M[at + 4] << 8);
}

void BM_MixSbOplCdOneSecond(benchmark::State& state) {
    bench_guest();
    vfs_set_game_dir(track_dir().c_str());
    cd_toc();
    opl_all_channels();
    // The DSP plays an auto-initialising 8 KB buffer at time constant 190.
    for (u32 i = 0; i < 8192; i++) M[0x90000 + i] = (u8)(128 + 100 * sin(i * 0.05));
    for (auto [port, v] : std::initializer_list<std::pair<u16, u8>>{
             {0x0A, 5}, {0x0C, 0}, {0x0B, 0x59}, {0x02, 0}, {0x02, 0}, {0x83, 9}, {0x03, 0xFF}, {0x03, 0x1F},
             {0x0A, 1}, {0x22C, 0xD1}, {0x22C, 0x40}, {0x22C, 190}, {0x22C, 0x48}, {0x22C, 0xFF},
             {0x22C, 0x0F}, {0x22C, 0x1C}})
        rt_out8(port, v);
    cd_play_track1();
    for (auto _ : state) {
        if (!g_cd.playing) {
            state.PauseTiming();
            cd_play_track1();
            state.ResumeTiming();
        }
        for (int i = 0; i < 5; i++) {  // five polls of 200 ms
            g_bench_now += 200000;
            audio_poll();
            sb_irq_take();
        }
        host_audio_ring_drop();
    }
    state.counters["x_real_time"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixSbOplCdOneSecond)->Unit(benchmark::kMillisecond);

double oggdec_seconds_per_second();

// Median nanoseconds of oggdec per second of audio over n runs.
double oggdec_ns_per_second(int n) {
    std::vector<double> t;
    for (int i = 0; i < n; i++) t.push_back(oggdec_seconds_per_second() * 1e9);
    return bench::median(t);
}

// Decoding one second of the track through the CD-audio player (the file is
// read and opened once per pass through the track, as playback does).
void BM_CdDecodeOneSecond(benchmark::State& state) {
    bench_guest();
    vfs_set_game_dir(track_dir().c_str());
    cd_toc();
    cd_play_track1();
    static i16 frames[44100][2];
    for (auto _ : state) {
        if (!g_cd.playing) {
            state.PauseTiming();
            cd_play_track1();
            state.ResumeTiming();
        }
        memset(frames, 0, sizeof frames);
        cd_mix(frames, 44100, 44100);
        benchmark::DoNotOptimize(frames[44099][0]);
    }
    // x_oggdec: the time over oggdec's for one second of the same track.
    double decode = bench::median_ns(
        [] {
            if (!g_cd.playing) cd_play_track1();
            memset(frames, 0, sizeof frames);
            cd_mix(frames, 44100, 44100);
            benchmark::DoNotOptimize(frames[44099][0]);
        },
        1, 9);
    state.counters["x_oggdec"] = decode / oggdec_ns_per_second(5);
}
BENCHMARK(BM_CdDecodeOneSecond)->Unit(benchmark::kMillisecond);

// oggdec decoding the same 30 s file to nothing, per second of audio
// (process start included, as a user running oggdec would see it).
double oggdec_seconds_per_second() {
    std::string ogg = track_dir() + "/MOXEL1.OGG";
    auto t0 = std::chrono::steady_clock::now();
    run_tool({"oggdec", "-Q", "-o", "/dev/null", ogg});
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / kTrackSeconds;
}

void BM_OggdecOneSecond(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(oggdec_seconds_per_second());
}
BENCHMARK(BM_OggdecOneSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
