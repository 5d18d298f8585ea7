// Reading a 16 MB member of a cooked CD image through int 21h 3Fh into guest
// memory in 64 KB calls, against plain read() of the same bytes from the
// image file.  The counter "ratio" is the DOS path's speed over read()'s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"
#include "runtime/rt.h"
#include "tests/test_files.h"

namespace {

constexpr size_t kMember = 16u << 20;
constexpr u32 kChunk = 64u << 10;
// Offsets in guest memory, far enough apart that the path never meets the buffer. Every read call
// reuses the same 64 KB at kBufAt.
constexpr u32 kPathAt = 0x50000, kBufAt = 0x400000;

// ok turns true only at the last step of the constructor, so any early return leaves it false and
// the benchmark is skipped.
struct CdSetup {
    std::string dir, image;
    uint64_t member_offset = 0;
    bool ok = false;

    CdSetup() {
        dir = make_temp_dir("bench");
        if (dir.empty()) return;
        std::filesystem::create_directories(dir + "/src");
        std::filesystem::create_directories(dir + "/user");
        {
            std::vector<char> data(kMember);
            uint32_t x = 1;
            // Bits 16 to 23 of each generator step become one byte. From x = 1 the first step
            // gives 1103527590, which shifted is 16838, stored as 0xC6. The fixed seed makes the
            // member the same in every run.
            for (auto& c : data) c = (char)((x = x * 1103515245u + 12345u) >> 16);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before genisoimage reads it.
            std::ofstream(dir + "/src/BIG.DAT", std::ios::binary).write(data.data(), (std::streamsize)data.size());
        }
        image = dir + "/cd.iso";
        std::string cmd = "genisoimage -quiet -o '" + image + "' '" + dir + "/src' >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0) return;
        if (!M) M = (u8*)calloc(1, GUEST_MEM_ALLOC);
        vfs_reset();
        vfs_set_game_dir(dir.c_str());
        vfs_set_user_dir((dir + "/user").c_str());
        if (!vfs_mount_cd(image.c_str())) return;
        dos_init();
        // Where the member's data starts in the image.
        static uint64_t first;
        // Each hook call overwrites first, so after the one-byte read below it holds the offset of
        // the latest read reported. Being static, it needs no capture.
        g_vfs_cd_read_hook = [](uint64_t off, size_t) { first = off; };
        VfsFile* f = vfs_open("<cd>BIG.DAT", "rb");
        char b;
        vfs_read(f, &b, 1);
        vfs_close(f);
        // Cleared so that the timed reads do not run the hook.
        g_vfs_cd_read_hook = nullptr;
        member_offset = first;
        ok = true;
    }
    ~CdSetup() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

double dos_read_seconds() {
    auto t0 = std::chrono::steady_clock::now();
    const char path[] = "D:\\BIG.DAT";
    // sizeof counts the terminating NUL, so 11 bytes are written.
    for (u32 i = 0; i < sizeof path; i++) wr8(kPathAt + i, (u8)path[i]);
    R.EAX = 0x3D00;
    R.EDX = kPathAt;
    dos_int21();
    u32 h = lo16(R.EAX);
    size_t total = 0;
    for (;;) {
        // EAX carries the function number in and the byte count out, so it must be set again for
        // each call. With full reads, 256 calls bring the 16 MB and one more returns 0.
        R.EAX = 0x3F00;
        R.EBX = h;
        R.ECX = kChunk;
        R.EDX = kBufAt;
        dos_int21();
        if (R.EAX == 0) break;
        total += R.EAX;
    }
    R.EAX = 0x3E00;
    R.EBX = h;
    dos_int21();
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double plain_read_seconds(const CdSetup& s) {
    // Static and set up before the clock starts, so its allocation is not timed.
    static std::vector<char> buf(kChunk);
    auto t0 = std::chrono::steady_clock::now();
    int fd = open(s.image.c_str(), O_RDONLY);
    lseek(fd, (off_t)s.member_offset, SEEK_SET);
    size_t total = 0;
    // The image may go on after the member, so the byte count ends the loop, not end of file.
    while (total < kMember) {
        ssize_t n = read(fd, buf.data(), kChunk);
        if (n <= 0) break;
        total += (size_t)n;
    }
    close(fd);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CdMemberInt21ReadVsPlainRead(benchmark::State& state) {
    // Built on the first call only and removed at program exit, outside the timed loop.
    static CdSetup setup;
    if (!setup.ok) {
        state.SkipWithError("genisoimage or the CD image set-up failed");
        return;
    }
    double dos = 0, plain = 0;
    for (auto _ : state) {
        dos += dos_read_seconds();
        plain += plain_read_seconds(setup);
    }
    double mb = (double)kMember / 1e6 * (double)state.iterations();
    state.counters["int21_MBps"] = mb / dos;
    state.counters["read_MBps"] = mb / plain;
    // Both paths are credited with the same bytes, so the speed ratio is the inverse of the time
    // ratio: 0.4 s for DOS against 0.1 s for read() gives 0.25.
    state.counters["ratio"] = plain / dos;
}
BENCHMARK(BM_CdMemberInt21ReadVsPlainRead)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
