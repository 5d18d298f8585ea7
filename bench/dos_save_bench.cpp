// A save as the game makes its setup file: int 21h 3Ch over the file it
// saved before in the user folder, one 40h of 4,824 bytes and 3Eh, against
// a plain C++ loop doing the same with stdio (fopen "wb", one fwrite,
// fclose) on a file beside it.  The counter "x_stdio" is the DOS save's time
// over the stdio loop's; "save_us" is the DOS save's own time.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"
#include "runtime/rt.h"
#include "tests/test_files.h"

namespace {

constexpr u32 kSetupBytes = 4824;
constexpr u32 kPathAt = 0x50000, kBufAt = 0x400000;

struct SaveSetup {
    std::string dir;
    std::vector<char> bytes = std::vector<char>(kSetupBytes);
    bool ok = false;

    SaveSetup() {
        dir = make_temp_dir("bench-save");
        if (dir.empty()) return;
        std::filesystem::create_directories(dir + "/game");
        std::filesystem::create_directories(dir + "/user");
        uint32_t x = 7;
        for (auto& c : bytes) c = (char)((x = x * 1103515245u + 12345u) >> 16);
        if (!M) M = (u8*)calloc(1, GUEST_MEM_ALLOC);
        vfs_reset();
        if (!vfs_set_game_dir((dir + "/game").c_str()) || !vfs_set_user_dir((dir + "/user").c_str())) return;
        dos_init();
        const char path[] = "C:\\MOXEL.SET";
        for (u32 i = 0; i < sizeof path; i++) wr8(kPathAt + i, (u8)path[i]);
        for (u32 i = 0; i < kSetupBytes; i++) wr8(kBufAt + i, (u8)bytes[i]);
        ok = dos_save() && plain_save();  // both files exist from here on
    }
    ~SaveSetup() {
        dos_init();
        vfs_reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    bool dos_save() const {
        R.EAX = 0x3C00;
        R.ECX = 0;
        R.EDX = kPathAt;
        dos_int21();
        if (R.CF) return false;
        u32 h = lo16(R.EAX);
        R.EAX = 0x4000;
        R.EBX = h;
        R.ECX = kSetupBytes;
        R.EDX = kBufAt;
        dos_int21();
        bool whole = !R.CF && R.EAX == kSetupBytes;
        R.EAX = 0x3E00;
        R.EBX = h;
        dos_int21();
        return whole && !R.CF;
    }
    bool plain_save() const {
        FILE* f = fopen((dir + "/user/PLAIN.SET").c_str(), "wb");
        if (!f) return false;
        bool whole = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && whole;
    }
};

void BM_SaveSetupFileVsStdio(benchmark::State& state) {
    static SaveSetup setup;
    if (!setup.ok) {
        state.SkipWithError("the user folder for the saves cannot be set up");
        return;
    }
    bench::Paired p{};
    for (auto _ : state) {
        p = bench::paired([] { benchmark::DoNotOptimize(setup.dos_save()); },
                          [] { benchmark::DoNotOptimize(setup.plain_save()); }, 20);
    }
    state.counters["save_us"] = p.a_ns / 1000;
    state.counters["stdio_us"] = p.b_ns / 1000;
    state.counters["x_stdio"] = p.ratio();
}
BENCHMARK(BM_SaveSetupFileVsStdio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
