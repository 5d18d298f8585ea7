// The four-pixel layer compositor of the unzoomed world view.
//
// A call builds output rows of 320 pixels from three layers in order of
// precedence: layer 1's pixel where it is opaque (bit 7 clear), else layer
// 2's where that one is opaque, else layer 3's.  Each layer wraps at its
// own width and starts at its own column, which gives the view its
// parallax.  The guest routine is 80 unrolled stretches of code, one per
// column group of four pixels; the loads and the store of each stretch
// carry displacements that the call first writes into its own code (the
// patch phase) and then reads back from there for the rows (the row phase).
//
// The rows are built through host pointers, a run of groups at a time,
// wherever that cannot be told apart from the guest's own order of
// accesses; everywhere else group by group through the memory rule.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "game/mxls.h"

namespace {

constexpr u32 GROUPS = 80;
constexpr u32 STRETCH = 132;  // bytes of guest code per column group

// Displacement slots of group 0 (layers 1 to 3, output); those of group k
// lie 132k bytes further on.
constexpr u32 SLOT_LAYER[3] = {0x43039A, 0x4303A9, 0x4303E5};
constexpr u32 SLOT_OUT = 0x430418;
constexpr u32 SLOTS_BEGIN = SLOT_LAYER[0];
constexpr u32 SLOTS_END = SLOT_OUT + STRETCH * (GROUPS - 1) + 4;

// Arguments, relative to EBP after the prologue; the per-layer ones are
// three dwords, layer 1 first.
constexpr u32 ARG_LAYER_ROW = 8;
constexpr u32 ARG_DEST_ROW = 20;
constexpr u32 ARG_WIDTH = 24;
constexpr u32 ARG_STRIDE = 36;
constexpr u32 ARG_ROWS = 40;
constexpr u32 ARG_START = 44;

constexpr u32 NO_MARGIN_WIDTH = 960;  // the landscape map: wraps at its full width
constexpr u32 MARGIN = 4;

// A column offset moved on by one group, less the wrap width once when it
// has passed it (signed comparison).
u32 next_column(u32 offset, u32 wrap) {
    offset += 4;
    if ((i32)offset > (i32)wrap) offset -= wrap;
    return offset;
}

// Row phase, group by group through the memory rule as the guest does it:
// the rows whose addresses ECX, EBX, ESI (layers) and EDI (output) hold,
// the displacements read from the code for every group, until the row
// count argument has run down to 0.
void build_rows_by_groups() {
    for (;;) {
        for (u32 k = 0; k < GROUPS; k++) {
            u32 code = STRETCH * k;
            u32 pixels = rd32(R.ECX + rd32(SLOT_LAYER[0] + code));
            if (pixels & ALL_SEE_THROUGH) {
                u32 behind = rd32(R.EBX + rd32(SLOT_LAYER[1] + code));
                u32 two = pixels == ALL_SEE_THROUGH ? behind : see_through4(pixels, behind);
                if (two & ALL_SEE_THROUGH) {
                    u32 back = rd32(R.ESI + rd32(SLOT_LAYER[2] + code));
                    pixels = two == ALL_SEE_THROUGH ? back : see_through4(two, back);
                } else {
                    pixels = two;
                }
            }
            wr32(R.EDI + rd32(SLOT_OUT + code), pixels);
        }
        R.ECX += arg32(ARG_WIDTH);
        R.EBX += arg32(ARG_WIDTH + 4);
        R.ESI += arg32(ARG_WIDTH + 8);
        R.EDI += arg32(ARG_STRIDE);
        set_arg32(ARG_ROWS, arg32(ARG_ROWS) - 1);
        if (arg32(ARG_ROWS) == 0) return;
        poll_tick();
    }
}

// ---------------------------------------------------------------------------
// The host path: the same rows through host pointers, a run of groups at a
// time, for calls whose accesses cannot see each other's effects.

static_assert(SLOTS_BEGIN >= VGA_WINDOW_END && SLOTS_END <= GUEST_MEM_SIZE, "the slots are plain guest memory");

// The displacements of the call, in runs of groups whose three loads and
// store each go on 4 bytes after the previous group's: the displacements of
// a run's first group (layers 1 to 3, then the output) and its length in
// bytes; with the lowest and the highest displacement of each.
struct Columns {
    struct Run {
        i32 offset[4];
        u32 bytes;
    } run[GROUPS];
    u32 runs;
    i64 lowest[4], highest[4];
};

// The displacement slots of all groups, layers 1 to 3 then the output.
using Slots = i32[4][GROUPS];

u32 slot_address(u32 l, u32 k) { return (l < 3 ? SLOT_LAYER[l] : SLOT_OUT) + STRETCH * k; }

void read_slots(Slots& offset) {
    for (u32 k = 0; k < GROUPS; k++)
        for (u32 l = 0; l < 4; l++) std::memcpy(&offset[l][k], guest_ptr(slot_address(l, k)), 4);
}

// The lowest and the highest displacement of each load and of the store.
// Offsets rise within a run: its first and last group hold its extremes.
void bound_runs(Columns& c) {
    i64 lowest[4], highest[4];
#pragma GCC unroll 4
    for (u32 l = 0; l < 4; l++) {
        lowest[l] = INT64_MAX;
        highest[l] = INT64_MIN;
    }
    for (u32 r = 0; r < c.runs; r++) {
        const Columns::Run& run = c.run[r];
#pragma GCC unroll 4
        for (u32 l = 0; l < 4; l++) {
            lowest[l] = std::min<i64>(lowest[l], run.offset[l]);
            highest[l] = std::max<i64>(highest[l], (i64)run.offset[l] + run.bytes - 4);
        }
    }
#pragma GCC unroll 4
    for (u32 l = 0; l < 4; l++) {
        c.lowest[l] = lowest[l];
        c.highest[l] = highest[l];
    }
}

void plan_columns(Columns& c, const Slots& offset) {
    c.runs = 0;
    for (u32 k = 0; k < GROUPS; k++) {
        bool goes_on = k > 0;
        for (u32 l = 0; l < 4 && goes_on; l++) goes_on = (u32)offset[l][k] == (u32)offset[l][k - 1] + 4;
        if (goes_on) {
            c.run[c.runs - 1].bytes += 4;
            continue;
        }
        Columns::Run& run = c.run[c.runs++];
        for (u32 l = 0; l < 4; l++) run.offset[l] = offset[l][k];
        run.bytes = 4;
    }
    bound_runs(c);
}

// The rows of a batch with no poll point between them that may run other
// guest code: the host addresses of the first row's bytes (layers 1 to 3,
// output) and how far each moves from row to row.
struct Batch {
    u8* row[4];
    i64 step[4];
    u32 rows;
};

// n bytes of output from the three layers, four at a time: the guest's
// rule on host memory.
inline void compose_groups(const u8* l1, const u8* l2, const u8* l3, u8* out, u32 n) {
    for (u32 i = 0; i < n; i += 4) {
        u32 pixels;
        std::memcpy(&pixels, l1 + i, 4);
        if (pixels & ALL_SEE_THROUGH) {
            u32 behind;
            std::memcpy(&behind, l2 + i, 4);
            if (behind & ALL_SEE_THROUGH) {
                u32 back;
                std::memcpy(&back, l3 + i, 4);
                behind = see_through4(behind, back);
            }
            pixels = see_through4(pixels, behind);
        }
        std::memcpy(out + i, &pixels, 4);
    }
}

// The same 8, 16 or 32 bytes at a time.  Each output byte depends on the
// bytes of the layers at the same place alone, so a block is blended
// without a test per pixel, and the last block of a run may overlap the one
// before.  Blocks of 8 and 16 bytes read the layers behind only where the
// block in front of them has a see-through pixel (the game's ground is
// mostly opaque, its sky mostly see-through); blocks of 32, see below.
__attribute__((target("sse4.1"))) inline __m128i compose16(__m128i pixels, const u8* l2, const u8* l3) {
    if (_mm_movemask_epi8(pixels) == 0) return pixels;
    __m128i behind = _mm_loadu_si128((const __m128i*)l2);
    if (_mm_movemask_epi8(_mm_and_si128(pixels, behind)) != 0)
        behind = _mm_blendv_epi8(behind, _mm_loadu_si128((const __m128i*)l3), behind);
    return _mm_blendv_epi8(pixels, behind, pixels);
}

__attribute__((target("sse4.1"))) inline void compose_block16(const u8* l1, const u8* l2, const u8* l3, u8* out) {
    _mm_storeu_si128((__m128i*)out, compose16(_mm_loadu_si128((const __m128i*)l1), l2, l3));
}

// 8 bytes in the low half of a register; the high half stays 0 (opaque)
// and is never stored.
__attribute__((target("sse4.1"))) inline void compose_block8(const u8* l1, const u8* l2, const u8* l3, u8* out) {
    __m128i pixels = _mm_loadl_epi64((const __m128i*)l1);
    if (_mm_movemask_epi8(pixels) != 0) {
        __m128i behind = _mm_loadl_epi64((const __m128i*)l2);
        if (_mm_movemask_epi8(_mm_and_si128(pixels, behind)) != 0)
            behind = _mm_blendv_epi8(behind, _mm_loadl_epi64((const __m128i*)l3), behind);
        pixels = _mm_blendv_epi8(pixels, behind, pixels);
    }
    _mm_storel_epi64((__m128i*)out, pixels);
}

// Runs shorter than a block: n is a multiple of 4 below 16.
__attribute__((target("sse4.1"))) inline void compose_short(const u8* l1, const u8* l2, const u8* l3, u8* out,
                                                             u32 n) {
    if (n >= 8) {
        compose_block8(l1, l2, l3, out);
        compose_block8(l1 + n - 8, l2 + n - 8, l3 + n - 8, out + n - 8);
    } else {
        compose_groups(l1, l2, l3, out, n);
    }
}

__attribute__((target("sse4.1"))) inline void compose_span_sse41(const u8* l1, const u8* l2, const u8* l3, u8* out,
                                                                  u32 n) {
    if (n < 16) {
        compose_short(l1, l2, l3, out, n);
        return;
    }
    for (u32 i = 0; i + 16 < n; i += 16) compose_block16(l1 + i, l2 + i, l3 + i, out + i);
    const u32 i = n - 16;
    compose_block16(l1 + i, l2 + i, l3 + i, out + i);
}

// 32 bytes.  Where layer 1's pixels of a row are opaque throughout, a
// block whose pixels are all opaque is layer 1's as it is, and the layers
// behind need not be read; where they are mixed, testing each block costs
// more than it saves, and every block is blended.  Either way gives the
// same bytes.  `seen` gathers layer 1's bytes, so that bit 7 tells whether
// a row had any see-through pixel in its blocks.
template <bool Opaque>
__attribute__((target("avx2"))) inline void compose_block32(const u8* l1, const u8* l2, const u8* l3, u8* out,
                                                            __m256i& seen) {
    __m256i pixels = _mm256_loadu_si256((const __m256i*)l1);
    seen = _mm256_or_si256(seen, pixels);
    if (!Opaque || _mm256_movemask_epi8(pixels) != 0) {
        __m256i behind = _mm256_loadu_si256((const __m256i*)l2);
        behind = _mm256_blendv_epi8(behind, _mm256_loadu_si256((const __m256i*)l3), behind);
        pixels = _mm256_blendv_epi8(pixels, behind, pixels);
    }
    _mm256_storeu_si256((__m256i*)out, pixels);
}

template <bool Opaque>
__attribute__((target("avx2"))) inline void compose_span_avx2(const u8* l1, const u8* l2, const u8* l3, u8* out,
                                                               u32 n, __m256i& seen) {
    if (n < 32) {
        if (n < 16) {
            compose_short(l1, l2, l3, out, n);
        } else {
            compose_block16(l1, l2, l3, out);
            compose_block16(l1 + n - 16, l2 + n - 16, l3 + n - 16, out + n - 16);
        }
        return;
    }
    for (u32 i = 0; i + 32 < n; i += 32) compose_block32<Opaque>(l1 + i, l2 + i, l3 + i, out + i, seen);
    const u32 i = n - 32;
    compose_block32<Opaque>(l1 + i, l2 + i, l3 + i, out + i, seen);
}

// The rows of a batch, run by run.
template <void (*compose)(const u8*, const u8*, const u8*, u8*, u32)>
__attribute__((always_inline)) inline void compose_batch(const Columns& c, Batch b) {
    for (u32 y = 0; y < b.rows; y++) {
        for (u32 r = 0; r < c.runs; r++) {
            const Columns::Run& run = c.run[r];
            compose(b.row[0] + run.offset[0], b.row[1] + run.offset[1], b.row[2] + run.offset[2],
                    b.row[3] + run.offset[3], run.bytes);
        }
        for (u32 l = 0; l < 4; l++) b.row[l] += b.step[l];
    }
}

void compose_batch_plain(const Columns& c, Batch b) { compose_batch<compose_groups>(c, b); }

__attribute__((target("sse4.1"), flatten)) void compose_batch_sse41(const Columns& c, Batch b) {
    compose_batch<compose_span_sse41>(c, b);
}

// Each row in the way the row before it calls for: the blocks tested while
// layer 1 stays opaque, else all blended.
__attribute__((target("avx2"), flatten)) void compose_batch_avx2(const Columns& c, Batch b) {
    bool opaque = false;
    for (u32 y = 0; y < b.rows; y++) {
        __m256i seen = _mm256_setzero_si256();
        for (u32 r = 0; r < c.runs; r++) {
            const Columns::Run& run = c.run[r];
            const u8* l1 = b.row[0] + run.offset[0];
            const u8* l2 = b.row[1] + run.offset[1];
            const u8* l3 = b.row[2] + run.offset[2];
            u8* out = b.row[3] + run.offset[3];
            if (opaque)
                compose_span_avx2<true>(l1, l2, l3, out, run.bytes, seen);
            else
                compose_span_avx2<false>(l1, l2, l3, out, run.bytes, seen);
        }
        opaque = _mm256_movemask_epi8(seen) == 0;
        for (u32 l = 0; l < 4; l++) b.row[l] += b.step[l];
    }
}

using BatchFn = void (*)(const Columns&, Batch);

// The row kernel: AVX2, else SSE4.1, else the plain one, by the processor;
// or the one chosen by four_pixel_use_kernel.
BatchFn g_kernel = nullptr;

BatchFn batch_kernel() {
    if (!g_kernel) {
        __builtin_cpu_init();
        g_kernel = __builtin_cpu_supports("avx2")     ? compose_batch_avx2
                   : __builtin_cpu_supports("sse4.1") ? compose_batch_sse41
                                                      : compose_batch_plain;
    }
    return g_kernel;
}

}  // namespace

bool four_pixel_use_kernel(int kernel) {
    __builtin_cpu_init();
    switch (kernel) {
    case 0: g_kernel = compose_batch_plain; return true;
    case 1:
        if (!__builtin_cpu_supports("sse4.1")) return false;
        g_kernel = compose_batch_sse41;
        return true;
    case 2:
        if (!__builtin_cpu_supports("avx2")) return false;
        g_kernel = compose_batch_avx2;
        return true;
    default: g_kernel = nullptr; return true;
    }
}

namespace {

// The bytes one layer (l = 0..2) or the output (l = 3) reaches over all
// the rows of the call, from the row address `row` moving by `step` (taken
// as signed: the 32-bit sums come out the same) row after row.
RowSpan call_span(const Columns& c, u32 l, u32 row, u32 step, u32 rows) {
    i64 travel = (i64)(rows - 1) * (i32)step;
    return {(i64)row + std::min<i64>(0, travel) + c.lowest[l], (i64)row + std::max<i64>(0, travel) + c.highest[l] + 4};
}

// True when every byte the rows of the call read or write is plain guest
// memory and the output reaches neither a layer nor the displacement
// slots: then no access can see another's effect, and their order cannot
// show.
bool rows_independent(const Columns& c) {
    const u32 row[4] = {R.ECX, R.EBX, R.ESI, R.EDI};
    const u32 step[4] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8), arg32(ARG_STRIDE)};
    RowSpan span[4];
    for (u32 l = 0; l < 4; l++) {
        span[l] = call_span(c, l, row[l], step[l], arg32(ARG_ROWS));
        if (!row_span_plain(span[l])) return false;
    }
    for (u32 l = 0; l < 3; l++)
        if (row_spans_overlap(span[3], span[l])) return false;
    return !row_spans_overlap(span[3], RowSpan{SLOTS_BEGIN, SLOTS_END});
}

// Row phase through host pointers, with the registers and the poll points
// of build_rows_by_groups.  Nothing else writes the slots or the arguments,
// and interrupt handlers give the registers back, so the displacements and
// widths read once hold for every row.  Rows go in batches between the
// poll points that may run other guest code; the row count argument, which
// nothing reads in between, is brought up to date before such a poll point,
// and at the end.  Every row address of the call lies in plain memory
// (rows_independent), so the 32-bit sums of the guest equal the host
// pointers moved by signed steps.
void build_rows_direct(const Columns& c) {
    const u32 width[3] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8)};
    const u32 stride = arg32(ARG_STRIDE);
    const u32 step[4] = {width[0], width[1], width[2], stride};
    BatchFn compose_batch = batch_kernel();
    for (u32 rows_left = arg32(ARG_ROWS);;) {
        u32 rows = rows_left;
        if (!polls_stay_quiet(rows - 1)) rows = (u32)std::max(1, rt_poll_budget);
        Batch b;
        u32* reg[4] = {&R.ECX, &R.EBX, &R.ESI, &R.EDI};
        for (u32 l = 0; l < 4; l++) {
            b.row[l] = M + *reg[l];
            b.step[l] = (i32)step[l];
            *reg[l] += rows * step[l];
        }
        b.rows = rows;
        compose_batch(c, b);
        rt_poll_budget -= (int)(rows - 1);
        rows_left -= rows;
        if (rows_left == 0) break;
        if (rt_poll_budget <= 1) set_arg32(ARG_ROWS, rows_left);
        poll_tick();
    }
    set_arg32(ARG_ROWS, 0);
}

// The runs of a call as the quiet patch finds them, with the lowest and
// the highest displacement of each load and of the store.
struct RunList {
    Columns& c;
    u32 runs = 0;
    i64 lowest[4] = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    i64 highest[4] = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};

    explicit RunList(Columns& columns) : c(columns) {}
    // Groups first .. first + groups - 1, whose layer offsets start at
    // `column` and go on 4 bytes a group.
    void add(const u32 column[3], u32 first, u32 groups) {
        Columns::Run& run = c.run[runs++];
#pragma GCC unroll 3
        for (u32 l = 0; l < 3; l++) run.offset[l] = (i32)column[l];
        run.offset[3] = (i32)(4 * first);
        run.bytes = 4 * groups;
#pragma GCC unroll 4
        for (u32 l = 0; l < 4; l++) {
            lowest[l] = std::min<i64>(lowest[l], run.offset[l]);
            highest[l] = std::max<i64>(highest[l], (i64)run.offset[l] + run.bytes - 4);
        }
    }
    void finish() {
        c.runs = runs;
#pragma GCC unroll 4
        for (u32 l = 0; l < 4; l++) {
            c.lowest[l] = lowest[l];
            c.highest[l] = highest[l];
        }
    }
};

// Every group's offsets, one step at a time (any wrap widths and start
// columns): each offset in a register of its own, so that the chains of
// the three layers run side by side; a group starts a new run where some
// layer's offset has been wrapped.
void patch_group_by_group(RunList& list, const u32 wrap_width[3], const u32 start[3]) {
    u32 wrap[3] = {wrap_width[0], wrap_width[1], wrap_width[2]};
    u32 column[3] = {start[0], start[1], start[2]};
    u32 run_start = 0;
    u32 run_column[3] = {column[0], column[1], column[2]};
    u8* code = M;
    for (u32 k = 0; k < GROUPS; k++, code += STRETCH) {
        const u32 out = 4 * k;
        std::memcpy(code + SLOT_OUT, &out, 4);
        bool wrapped = false;
#pragma GCC unroll 3
        for (u32 l = 0; l < 3; l++) {
            std::memcpy(code + SLOT_LAYER[l], &column[l], 4);
            u32 next = next_column(column[l], wrap[l]);
            wrapped |= next != column[l] + 4;
            column[l] = next;
        }
        if (__builtin_expect(wrapped, 0) && k + 1 < GROUPS) {
            list.add(run_column, run_start, k + 1 - run_start);
            run_start = k + 1;
#pragma GCC unroll 3
            for (u32 l = 0; l < 3; l++) run_column[l] = column[l];
        }
    }
    list.add(run_column, run_start, GROUPS - run_start);
}

// True when the offsets of every group can be had a run at a time: wrap
// widths of 4 or more and start columns from 0, all below 2^29, so that no
// 32-bit sum of the patch leaves the non-negative numbers and the signed
// comparisons are plain ones.
bool offsets_stay_small(const u32 wrap[3], const u32 column[3]) {
    constexpr u32 LIMIT = 1u << 29;
    for (u32 l = 0; l < 3; l++)
        if (wrap[l] < 4 || wrap[l] >= LIMIT || column[l] >= LIMIT) return false;
    return true;
}

// The same offsets a run at a time: from offset c a layer goes on 4 bytes
// a group until the first step that passes its wrap width (the smallest j
// of at least 1 with c + 4j > wrap), which takes the wrap width off once.
// A run ends where the first layer wraps; its slots are written in one
// tight loop.
void patch_run_by_run(RunList& list, const u32 wrap[3], const u32 start[3]) {
    u32 column[3] = {start[0], start[1], start[2]};
    for (u32 k = 0; k < GROUPS;) {
        u32 steps[3], groups = GROUPS - k;
#pragma GCC unroll 3
        for (u32 l = 0; l < 3; l++) {
            steps[l] = column[l] >= wrap[l] ? 1 : (wrap[l] - column[l]) / 4 + 1;
            groups = std::min(groups, steps[l]);
        }
        list.add(column, k, groups);
        u8* code = M + STRETCH * k;
        u32 c0 = column[0], c1 = column[1], c2 = column[2], out = 4 * k;
        for (u32 i = 0; i < groups; i++, code += STRETCH, c0 += 4, c1 += 4, c2 += 4, out += 4) {
            std::memcpy(code + SLOT_LAYER[0], &c0, 4);
            std::memcpy(code + SLOT_LAYER[1], &c1, 4);
            std::memcpy(code + SLOT_LAYER[2], &c2, 4);
            std::memcpy(code + SLOT_OUT, &out, 4);
        }
#pragma GCC unroll 3
        for (u32 l = 0; l < 3; l++) column[l] += 4 * groups - (steps[l] == groups ? wrap[l] : 0);
        k += groups;
    }
}

// Patch phase without its memory rule: when none of its poll points can
// run other guest code and the argument block is plain memory away from
// the slots, nothing can see the width arguments lowered for a while or the
// slots written one by one, so the slots are written straight from the
// offsets worked out here, the poll points only count down, and the runs
// of the row phase come from the same offsets: a group starts a new run
// where some layer's offset has been wrapped.  False, with nothing done,
// otherwise.
bool patch_quietly(Columns& c) {
    RowSpan args{(i64)R.EBP + ARG_LAYER_ROW, (i64)R.EBP + ARG_START + 12};
    if (!polls_stay_quiet(GROUPS - 1) || !row_span_plain(args) ||
        row_spans_overlap(args, RowSpan{SLOTS_BEGIN, SLOTS_END}))
        return false;
    u32 wrap[3], column[3];
#pragma GCC unroll 3
    for (u32 l = 0; l < 3; l++) {
        wrap[l] = arg32(ARG_WIDTH + 4 * l);
        if (wrap[l] != NO_MARGIN_WIDTH) wrap[l] -= MARGIN;
        column[l] = arg32(ARG_START + 4 * l);
    }
    RunList list(c);
    if (offsets_stay_small(wrap, column))
        patch_run_by_run(list, wrap, column);
    else
        patch_group_by_group(list, wrap, column);
    list.finish();
    rt_poll_budget -= (int)(GROUPS - 1);
    return true;
}

// The patch phase as the guest makes it, through the memory rule with a
// poll point after each step but the last.
void patch_by_steps() {
    // The width arguments hold the wrap widths during the patch phase.
    bool lowered[3];
    for (u32 l = 0; l < 3; l++) {
        lowered[l] = arg32(ARG_WIDTH + 4 * l) != NO_MARGIN_WIDTH;
        if (lowered[l]) set_arg32(ARG_WIDTH + 4 * l, arg32(ARG_WIDTH + 4 * l) - MARGIN);
    }

    // Each group's column offsets and its output offset into its stretch
    // of code.
    const u32 wrap[3] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8)};
    u32 column[3] = {arg32(ARG_START), arg32(ARG_START + 4), arg32(ARG_START + 8)};
    for (u32 k = 0;; k++) {
        for (u32 l = 0; l < 3; l++) {
            wr32(SLOT_LAYER[l] + STRETCH * k, column[l]);
            column[l] = next_column(column[l], wrap[l]);
        }
        wr32(SLOT_OUT + STRETCH * k, 4 * k);
        if (k == GROUPS - 1) break;
        poll_tick();
    }

    for (u32 l = 0; l < 3; l++)
        if (lowered[l]) set_arg32(ARG_WIDTH + 4 * l, arg32(ARG_WIDTH + 4 * l) + MARGIN);
}

}  // namespace

// Twelve stack arguments, removed by the caller: the row addresses of
// layers 1 to 3 and of the output, the three row widths, the output
// stride, the row count and the three start columns.  A row width of 960
// wraps at 960, any other 4 bytes earlier (its last 4 bytes repeat the
// row's first pixels).  Keeps every register and flag; leaves the row
// count at 0.  Polls after each patch step but the last and after each row
// but the last.  A row count below 1 does nothing beyond the frame.
void mxls_4302cc() {
    push32(R.EBP);
    R.EBP = R.ESP;
    pushad();
    if ((i32)arg32(ARG_ROWS) >= 1) {
        // Patch phase, then the row phase with the displacements read back
        // from the code (as written, when nothing could run in between).
        Columns columns;
        if (!patch_quietly(columns)) {
            patch_by_steps();
            Slots offset;
            read_slots(offset);
            plan_columns(columns, offset);
        }
        R.ECX = arg32(ARG_LAYER_ROW);
        R.EBX = arg32(ARG_LAYER_ROW + 4);
        R.ESI = arg32(ARG_LAYER_ROW + 8);
        R.EDI = arg32(ARG_DEST_ROW);
        if (rows_independent(columns))
            build_rows_direct(columns);
        else
            build_rows_by_groups();
    }
    popad();
    R.ESP = R.EBP;
    R.EBP = pop32();
    RET();
}
