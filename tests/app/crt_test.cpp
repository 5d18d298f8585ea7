// CRT filter: tables, column resampling, beams, mask and the parallel rows.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "app/crt.h"
#include "dos_test_util.h"

namespace {

struct FilterDeleter {
    void operator()(CrtFilter* f) const { crt_destroy(f); }
};
using Filter = std::unique_ptr<CrtFilter, FilterDeleter>;

TEST(CrtTables, ReferenceValues) {
    Filter f(crt_create());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lin[0], 0);
    EXPECT_EQ(f->lin[64], 196);
    EXPECT_EQ(f->lin[128], 899);
    EXPECT_EQ(f->lin[255], 4095);
    EXPECT_EQ(f->enc[0], 0);
    EXPECT_EQ(f->enc[1], 6);
    EXPECT_EQ(f->enc[2048], 186);
    EXPECT_EQ(f->enc[4095], 255);
    EXPECT_EQ(f->beam[0][0], 1707);
    EXPECT_EQ(f->beam[0][63], 1223);
    EXPECT_EQ(f->beam[32][0], 102);
    EXPECT_EQ(f->beam[32][63], 360);
    EXPECT_EQ(f->beam[64][0], 0);
    EXPECT_EQ(f->beam[64][63], 9);
    EXPECT_EQ(f->mask[0][0], 1146);
    EXPECT_EQ(f->mask[1][0], 963);
    EXPECT_EQ(f->mask[2][2], 1146);
    EXPECT_EQ(f->src_w, 0);
    EXPECT_EQ(f->rows, nullptr);
}

TEST(CrtPrepare, RefusesAndAccepts) {
    Filter f(crt_create());
    std::vector<uint32_t> src(320 * 200, 0x808080);
    EXPECT_EQ(crt_prepare(nullptr, src.data(), 320, 200, 640, 400), 0);
    EXPECT_EQ(crt_prepare(f.get(), src.data(), 320, 200, 0, 400), 0);
    EXPECT_EQ(crt_prepare(f.get(), src.data(), 0, 200, 640, 400), 0);
    EXPECT_EQ(crt_prepare(f.get(), src.data(), 320, 0, 640, 400), 0);
    EXPECT_EQ(crt_prepare(f.get(), src.data(), 320, 200, 640, 399), 0);  // less than twice as tall
    ASSERT_EQ(crt_prepare(f.get(), src.data(), 320, 200, 640, 480), 1);
    EXPECT_EQ(f->mask_on, 0u);  // 640 < 3 x 320
    ASSERT_EQ(crt_prepare(f.get(), src.data(), 320, 200, 1280, 960), 1);
    EXPECT_EQ(f->mask_on, 1u);
    // d = 4, s = 2: a blend takes half a source column around each border.
    const int idx[] = {0, 0, 0, 0, 0, 0, 1};
    const int wt[] = {0, 0, 0, 64, 192, 256, 0};
    for (int j = 0; j < 7; j++) {
        EXPECT_EQ(f->col_index[j], idx[j]) << j;
        EXPECT_EQ(f->col_weight[j], wt[j]) << j;
    }
    EXPECT_EQ(f->col_index[1279], 319);  // the last source column has no right neighbour
    EXPECT_EQ(f->col_weight[1279], 0);
    EXPECT_EQ(f->col_weight[1278], 0);

    // Equal widths: every column its own, weight 0.
    std::vector<uint32_t> small(16 * 4, 0);
    ASSERT_EQ(crt_prepare(f.get(), small.data(), 16, 4, 16, 8), 1);
    for (int j = 0; j < 16; j++) {
        EXPECT_EQ(f->col_index[j], j);
        EXPECT_EQ(f->col_weight[j], 0);
    }
}

TEST(CrtRender, WhiteFrameShowsScanlinesAndMask) {
    Filter f(crt_create());
    std::vector<uint32_t> white(320 * 200, 0xFFFFFF);

    // Mask off: every column of a row alike; rows brighter on a scanline than between two.
    ASSERT_EQ(crt_prepare(f.get(), white.data(), 320, 200, 640, 480), 1);
    std::vector<uint32_t> out(640 * 480, 0xDEADBEEF);
    crt_render_rows(f.get(), out.data(), 640, 0, 480);
    uint32_t lo_row = 0xFF, hi_row = 0;
    for (int y = 0; y < 480; y++) {
        uint32_t p = out[(size_t)y * 640];
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        for (int x = 1; x < 640; x++) ASSERT_EQ(out[(size_t)y * 640 + x], p) << y << "," << x;
        if (y > 4 && y < 475) {
            lo_row = std::min(lo_row, p & 0xFF);
            hi_row = std::max(hi_row, p & 0xFF);
        }
    }
    EXPECT_GT(hi_row, lo_row + 8);

    // Mask on: a red, green, blue emphasis repeating every 3 columns.  Output
    // row 0 lies 25/64 above source row 0 and takes only that row.
    ASSERT_EQ(crt_prepare(f.get(), white.data(), 320, 200, 1280, 960), 1);
    std::vector<uint32_t> big(1280 * 960);
    crt_render_rows(f.get(), big.data(), 1280, 0, 960);
    uint64_t t = ((uint64_t)4095 * f->beam[25][63] * 1146) >> 20;
    uint32_t strong = f->enc[t > 4095 ? 4095 : t];
    t = ((uint64_t)4095 * f->beam[25][63] * 963) >> 20;
    uint32_t weak = f->enc[t > 4095 ? 4095 : t];
    EXPECT_EQ(big[0], (strong << 16) | (weak << 8) | weak);
    EXPECT_EQ(big[1], (weak << 16) | (strong << 8) | weak);
    EXPECT_EQ(big[2], (weak << 16) | (weak << 8) | strong);
    for (int x = 3; x < 1280; x++) ASSERT_EQ(big[x], big[x % 3]);
}

TEST(CrtRender, ParallelChunksEqualOneSerialPass) {
    Filter f(crt_create());
    const int sw = 320, sh = 200, ow = 1000, oh = 750;  // last chunk shorter than 32 rows
    std::vector<uint32_t> src(sw * sh);
    uint32_t seed = 12345;
    for (auto& p : src) {
        seed = seed * 1103515245u + 12345u;
        p = (seed >> 8) & 0xFFFFFF;
    }
    ASSERT_EQ(crt_prepare(f.get(), src.data(), sw, sh, ow, oh), 1);
    std::vector<uint32_t> serial(ow * oh), parallel(ow * oh, 1);
    crt_render_rows(f.get(), serial.data(), ow, 0, oh);
    for (int round = 0; round < 3; round++) {
        crt_render_parallel(f.get(), parallel.data());
        ASSERT_EQ(parallel, serial);
    }
}

// Where no worker thread can be started (the user's process limit), the
// rows are all rendered on the calling thread, the same as with workers.
// In a process of its own (the pool is started once in a process), as a
// user of its own when the tests run as root, whom the limit binds: the
// exit status says what went wrong, and a render that does not return
// within 20 s (it waits for workers that never started) ends it.
void rendering_took_too_long(int) {
    static const char said[] = "the rows were not rendered within 20 s: the render waits for workers\n";
    (void)!write(2, said, sizeof said - 1);
    _exit(5);
}

int render_without_threads() {
    if (!dostest::become_a_user_of_its_own()) return 2;
    const rlimit none = {1, 1};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return 3;
    Filter f(crt_create());
    const int sw = 320, sh = 200, ow = 640, oh = 480;
    std::vector<uint32_t> src(sw * sh, 0x808080);
    if (crt_prepare(f.get(), src.data(), sw, sh, ow, oh) != 1) return 4;
    std::vector<uint32_t> serial(ow * oh), parallel(ow * oh, 1);
    crt_render_rows(f.get(), serial.data(), ow, 0, oh);
    signal(SIGALRM, rendering_took_too_long);
    alarm(20);
    crt_render_parallel(f.get(), parallel.data());
    return parallel == serial ? 0 : 1;
}

TEST(CrtPool, RendersWithoutWorkersWhereNoThreadCanBeStarted) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(render_without_threads()), testing::ExitedWithCode(0), "")
        << "1: rows differ, 2: no user of its own, 3: no process limit, 4: not prepared, 5: not rendered in 20 s";
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(CrtPool, SizedByTheCpusTheProcessMayUse) {
    // Run in a child so that the narrowed affinity stays there.
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
            _exit(crt_pool_threads() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
