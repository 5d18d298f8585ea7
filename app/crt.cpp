// CRT filter tables, preparation (horizontal pass, once per source row) and
// row rendering (vertical beam pass with the mask), plus the small pool of
// worker threads that renders the rows in chunks of 32.
#include "app/crt.h"

#include <math.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/host.h"

// Allocates the filter zeroed, which crt_prepare relies on: null arrays and zero capacities make
// its first call allocate and build the column tables. Returns null when memory is short.
CrtFilter* crt_create() {
    CrtFilter* f = (CrtFilter*)calloc(1, sizeof(CrtFilter));
    if (!f) return nullptr;
    // Gamma 2.2 each way: lin spreads 0..255 over 0..4095, and enc takes such a value back to 8
    // bits.
    for (int v = 0; v < 256; v++) f->lin[v] = (uint16_t)(pow(v / 255.0, 2.2) * 4095.0 + 0.5);
    for (int t = 0; t < 4096; t++) f->enc[t] = (uint8_t)(pow(t / 4095.0, 0.45454545454545453) * 255.0 + 0.5);
    for (int i = 0; i < 64; i++) {
        // The beam's spread in source rows grows with the brightness level, from about 0.21 at
        // level 0 to 0.32 at level 63.
        double sigma = sqrt((i + 0.5) / 64.0) * 0.12 + 0.2;
        double sum = 0;
        for (int h = 0; h < 256; h++) {
            double l = (h + 0.5) / 256.0;
            // Six scanlines, three on either side of the sample point, add up to the light there;
            // farther ones contribute practically nothing.
            for (int n = 2; n >= -3; n--) {
                double d = (l + n) / sigma;
                sum += exp(-0.5 * d * d);
            }
        }
        double m = sum / 256.0;
        // The power 0.8 evens out the mean light of narrow and wide beams only in part: full
        // normalization would be 1 / m. The peak weight is about 1.67 at level 0 and 1.19 at level
        // 63, stored with 1024 as 1.0.
        double norm = pow(1.0 / m, 0.8);
        for (int k = 0; k <= 64; k++) {
            double d = (k / 64.0) / sigma;
            double w = exp(-0.5 * d * d) * norm * 1024.0 + 0.5;
            f->beam[k][i] = (uint16_t)std::min(65535.0, floor(w));
        }
    }
    // Each row and each column sums to 3072, three times 1024, so the mask keeps a channel's mean
    // over three columns, before limiting.
    static const uint16_t mask[3][3] = {{1146, 963, 963}, {963, 1146, 963}, {963, 963, 1146}};
    memcpy(f->mask, mask, sizeof mask);
    return f;
}

void crt_destroy(CrtFilter* f) {
    if (!f) return;
    free(f->col_index);
    free(f->col_weight);
    free(f->rows);
    free(f);
}

// Returns 1 when the frame is ready to render, 0 on bad sizes, an output less than twice the
// source height, or lack of memory. The source rows must be packed without padding; src is not
// needed after the return.
int crt_prepare(CrtFilter* f, const uint32_t* src, int src_w, int src_h, int out_w, int out_h) {
    if (!f || out_w <= 0 || src_h <= 0 || src_w <= 0 || (int64_t)out_h < 2 * (int64_t)src_h) return 0;
    if ((uint32_t)out_w > f->col_capacity) {
        // Each new pointer is stored at once, so a failure of the second realloc leaves both
        // arrays owned and valid; the capacity rises only when both have grown.
        int32_t* ci = (int32_t*)realloc(f->col_index, (size_t)out_w * sizeof(int32_t));
        if (!ci) return 0;
        f->col_index = ci;
        uint16_t* cw = (uint16_t*)realloc(f->col_weight, (size_t)out_w * sizeof(uint16_t));
        if (!cw) return 0;
        f->col_weight = cw;
        f->col_capacity = (uint32_t)out_w;
        f->out_w = 0;  // the column tables must be rebuilt
    }
    uint64_t need = (uint64_t)src_h * (uint64_t)out_w;
    if (need > f->rows_capacity) {
        CrtRgb* r = (CrtRgb*)realloc(f->rows, need * sizeof(CrtRgb));
        if (!r) return 0;
        f->rows = r;
        f->rows_capacity = need;
    }
    // The column tables depend on the two widths alone, so frames of unchanged width reuse them.
    if (src_w != f->src_w || out_w != f->out_w) {
        double d = (double)out_w / src_w;
        // Steepness of the step between two source columns: the blend spans 1 / s of a source
        // pixel, and the minimum of 1 gives plain linear interpolation.
        double s = std::max(0.5 * d, 1.0);
        for (int j = 0; j < out_w; j++) {
            // Maps pixel centres to pixel centres. At magnification 4, columns 2 to 5 give x =
            // 0.125, 0.375, 0.625, 0.875 and right-hand weights 0, 64, 192, 256.
            double x = (j + 0.5) / d - 0.5;
            double l = floor(x);
            int li = (int)l;
            f->col_index[j] = std::clamp(li, 0, src_w - 1);
            // Beyond the outermost source centres there is no pair to blend, so the clamped column
            // counts alone.
            if (li < 0 || li >= src_w - 1) {
                f->col_weight[j] = 0;
            } else {
                double c = std::clamp((x - l - 0.5) * s + 0.5, 0.0, 1.0);
                f->col_weight[j] = (uint16_t)(c * 256.0 + 0.5);
            }
        }
    }
    f->src_w = src_w;
    f->src_h = src_h;
    f->out_w = out_w;
    f->out_h = out_h;
    // The mask needs at least three output columns per source pixel, one for each colour.
    f->mask_on = out_w >= 3 * src_w ? 1 : 0;
    const uint16_t* lin = f->lin;
    for (int y = 0; y < src_h; y++) {
        const uint32_t* s = src + (size_t)y * src_w;
        CrtRgb* row = f->rows + (size_t)y * out_w;
        for (int j = 0; j < out_w; j++) {
            int ci = f->col_index[j];
            uint32_t p = s[ci];
            // The last column has no right neighbour; reusing p avoids reading past the row.
            uint32_t q = ci < src_w - 1 ? s[ci + 1] : p;
            uint32_t w = f->col_weight[j], iw = 256 - w;
            row[j].r = (uint16_t)((lin[(p >> 16) & 255] * iw + lin[(q >> 16) & 255] * w) >> 8);
            row[j].g = (uint16_t)((lin[(p >> 8) & 255] * iw + lin[(q >> 8) & 255] * w) >> 8);
            row[j].b = (uint16_t)((lin[p & 255] * iw + lin[q & 255] * w) >> 8);
        }
    }
    return 1;
}

// One output channel: the two beams' light, masked, limited and encoded.
static inline uint32_t crt_channel(const uint8_t* enc, const uint16_t* bu, const uint16_t* bl, uint32_t u,
                                   uint32_t v, uint64_t mw) {
    // The top six bits of the 12-bit light pick the beam width. The shift by 20 removes both 1024
    // scales, of beam and mask; the mask product needs 64 bits.
    uint64_t t = ((uint64_t)(u * bu[u >> 6] + v * bl[v >> 6]) * mw) >> 20;
    return enc[t > 4095 ? 4095 : t];
}

// Here out points at row first, not at the top of the picture, and stride counts pixels. The
// filter is only read, so threads may render separate row ranges at once.
void crt_render_rows(const CrtFilter* f, uint32_t* out, int stride, int first, int end) {
    // A missing row takes part with all-zero weights.
    static const uint16_t kNoBeam[64] = {};
    const int w = f->out_w;
    const uint8_t* enc = f->enc;
    for (int y = first; y < end; y++, out += stride) {
        // At four times the height, row 5 gives ys = 0.875: e = 0 and g = 56, so the upper beam is
        // weighed at distance 56/64 and the lower at 8/64. Row 0 gives e = -1, leaving only the
        // lower beam.
        double ys = (double)f->src_h * (y + 0.5) / f->out_h - 0.5;
        int e = (int)floor(ys);
        int g = (int)((ys - e) * 64.0 + 0.5);
        const CrtRgb* up = e >= 0 ? f->rows + (size_t)e * w : nullptr;
        const CrtRgb* lo = e + 1 < f->src_h ? f->rows + (size_t)(e + 1) * w : nullptr;
        const uint16_t* bu = up ? f->beam[g] : kNoBeam;
        const uint16_t* bl = lo ? f->beam[64 - g] : kNoBeam;
        // Only gives the loops a readable pointer; the zero weights cancel its light. Both rows
        // cannot be missing, since src_h is at least 1.
        if (!up) up = lo;
        if (!lo) lo = up;
        if (!f->mask_on) {
            for (int x = 0; x < w; x++) {
                uint32_t r = crt_channel(enc, bu, bl, up[x].r, lo[x].r, 1024);
                uint32_t gg = crt_channel(enc, bu, bl, up[x].g, lo[x].g, 1024);
                uint32_t b = crt_channel(enc, bu, bl, up[x].b, lo[x].b, 1024);
                out[x] = (r << 16) | (gg << 8) | b;
            }
            continue;
        }
        // Mask on: columns repeat red, green, blue emphasis with period 3.
        const uint16_t(*mk)[3] = f->mask;
        int x = 0;
        // x stays a multiple of 3 here, so k is the mask column without a division.
        for (; x + 3 <= w; x += 3) {
            for (int k = 0; k < 3; k++) {
                const CrtRgb& a = up[x + k];
                const CrtRgb& b = lo[x + k];
                uint32_t r = crt_channel(enc, bu, bl, a.r, b.r, mk[k][0]);
                uint32_t gg = crt_channel(enc, bu, bl, a.g, b.g, mk[k][1]);
                uint32_t bb = crt_channel(enc, bu, bl, a.b, b.b, mk[k][2]);
                out[x + k] = (r << 16) | (gg << 8) | bb;
            }
        }
        for (; x < w; x++) {
            const uint16_t* mw = mk[x % 3];
            uint32_t r = crt_channel(enc, bu, bl, up[x].r, lo[x].r, mw[0]);
            uint32_t gg = crt_channel(enc, bu, bl, up[x].g, lo[x].g, mw[1]);
            uint32_t b = crt_channel(enc, bu, bl, up[x].b, lo[x].b, mw[2]);
            out[x] = (r << 16) | (gg << 8) | b;
        }
    }
}

// ---------------------------------------------------------------------------
// Worker pool: a few threads started on first use, fed one job at a time by
// the main thread, which takes part in the work and waits for the rest.

namespace {
// The lock guards every field but next, which threads advance without it.
struct CrtPool {
    std::mutex lock;
    std::condition_variable wake, done;
    int workers = 0;
    const CrtFilter* filter = nullptr;
    uint32_t* out = nullptr;
    int chunks = 0;
    std::atomic<int> next{0};
    int busy = 0;      // workers still inside the current job
    uint64_t job = 0;  // generation of the current job
};
// Never destroyed: the workers wait on it until the process ends.
CrtPool& g_pool = *new CrtPool;

void run_chunks(const CrtFilter* f, uint32_t* out, int chunks) {
    for (;;) {
        // Hands each chunk to exactly one thread. Counting past the end is harmless, as the
        // counter is reset for the next job.
        int n = g_pool.next.fetch_add(1);
        if (n >= chunks) return;
        int first = n * 32;
        // The last chunk may be short: with 1080 rows, chunk 33 covers 1056 to 1079.
        int end = std::min(first + 32, f->out_h);
        crt_render_rows(f, out + (size_t)first * f->out_w, f->out_w, first, end);
    }
}

void worker() {
    uint64_t seen = 0;
    for (;;) {
        const CrtFilter* f;
        uint32_t* out;
        int chunks;
        {
            std::unique_lock<std::mutex> l(g_pool.lock);
            // Comparing generations lets a worker that was not yet waiting at the notification
            // still find the job, and keeps it from taking one job twice.
            g_pool.wake.wait(l, [&] { return g_pool.job != seen; });
            seen = g_pool.job;
            f = g_pool.filter;
            out = g_pool.out;
            chunks = g_pool.chunks;
        }
        run_chunks(f, out, chunks);
        std::lock_guard<std::mutex> l(g_pool.lock);
        if (--g_pool.busy == 0) g_pool.done.notify_all();
    }
}
}  // namespace

int crt_pool_threads() {
    // The CPUs this process may run on, not all the machine has: a process
    // limited to two of eight cores gains nothing from eight workers.
    int cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    // Used when the affinity call fails; hardware_concurrency may return 0, hence the minimum of
    // 1.
    if (cpus < 1) cpus = (int)std::max(1u, std::thread::hardware_concurrency());
    return std::min(cpus, 8);
}

// Calls must not overlap, because the pool holds a single job.
void crt_render_parallel(const CrtFilter* f, uint32_t* out) {
    int chunks = (f->out_h + 31) / 32;
    {
        std::lock_guard<std::mutex> l(g_pool.lock);
        static bool started = false;
        if (!started) {
            started = true;
            // A worker that cannot be started (the user's process limit)
            // leaves its share to the others and to this thread.
            const int n = crt_pool_threads() - 1;
            // Declared outside the try so that the count of started threads survives the
            // exception.
            int workers = 0;
            try {
                for (; workers < n; workers++) std::thread(worker).detach();
            } catch (const std::system_error& e) {
                host_logf("CRT filter: %d of its %d worker threads could be started: %s", workers, n, e.what());
            }
            g_pool.workers = workers;
        }
        g_pool.filter = f;
        g_pool.out = out;
        g_pool.chunks = chunks;
        g_pool.next.store(0);
        // Set under the lock together with the job number, so no worker can count itself out
        // before the count is in place. Every worker must check in, even if no chunk is left for
        // it.
        g_pool.busy = g_pool.workers;
        g_pool.job++;
    }
    g_pool.wake.notify_all();
    run_chunks(f, out, chunks);
    std::unique_lock<std::mutex> l(g_pool.lock);
    // Running out of chunks does not mean they are finished. Waiting for all workers to leave also
    // makes it safe to reset next and to change the filter or the output afterwards.
    g_pool.done.wait(l, [] { return g_pool.busy == 0; });
}
