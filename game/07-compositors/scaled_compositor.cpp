// The two-pixel scaled layer compositor of the zoomed world view.
//
// The same three-layer rule as the four-pixel compositor (layer 1's pixel
// where it is opaque, else layer 2's where that one is, else layer 3's),
// with the layers scaled by one 16.16 step in both directions.  The guest
// routine is 160 unrolled stretches of code, one per pair of output pixels;
// every pixel has its own displacement per layer, patched into the code
// before the rows are built.  The output offset of a pair is a constant of
// its stretch and is not patched.
//
// The rows are built through host pointers wherever that cannot be told
// apart from the guest's own order of accesses; everywhere else pair by
// pair through the memory rule.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "game/mxls.h"

namespace {

constexpr u32 GROUPS = 160;
constexpr u32 PIXELS = 2 * GROUPS;
constexpr u32 STRETCH = 102;  // bytes of guest code per pixel pair

// Displacement slots of pair 0 for layers 1 to 3, left and right pixel;
// those of pair k lie 102k bytes further on.
constexpr u32 SLOT_LEFT[3] = {0x432E36, 0x432E4B, 0x432E74};
constexpr u32 SLOT_RIGHT[3] = {0x432E3C, 0x432E51, 0x432E7A};
constexpr u32 SLOTS_BEGIN = SLOT_LEFT[0];
constexpr u32 SLOTS_END = SLOT_RIGHT[2] + STRETCH * (GROUPS - 1) + 4;

// Arguments, relative to EBP after the prologue; the per-layer ones are
// three dwords, layer 1 first.
constexpr u32 ARG_LAYER_ROW = 8;
constexpr u32 ARG_DEST_ROW = 20;
constexpr u32 ARG_WIDTH = 24;
constexpr u32 ARG_STRIDE = 36;
constexpr u32 ARG_ROWS = 40;
constexpr u32 ARG_STEP = 44;
constexpr u32 ARG_START = 48;  // the running column offsets during the patch

// The local below EBP: the source rows owed to the layers, 16.16.
constexpr u32 LOCAL_ROW_POSITION = 4;

constexpr u32 NO_MARGIN_WIDTH = 960;
constexpr u32 MARGIN = 4;

// One output pixel's step: the column fraction takes the step's fraction
// (16 bits, its carry left in CF), and every layer's column offset moves on
// by the whole part plus that carry, kept to 10 bits, less the wrap width
// once when it has passed it (signed comparison).
u32 column_increment(u32 step, u16& fraction) {
    u32 sum = (u32)fraction + (step & 0xFFFF);
    fraction = (u16)sum;
    R.CF = (u8)(sum >> 16);
    return ((step >> 16) + R.CF) & 0x3FF;
}

u32 next_column(u32 offset, u32 increment, u32 wrap) {
    offset += increment;
    if ((i32)offset > (i32)wrap) offset -= wrap;
    return offset;
}

void step_columns(u32 step, u16& fraction) {
    u32 increment = column_increment(step, fraction);
    for (u32 l = 0; l < 3; l++)
        set_arg32(ARG_START + 4 * l, next_column(arg32(ARG_START + 4 * l), increment, arg32(ARG_WIDTH + 4 * l)));
}

// Layer l's pair of bytes for pair k of the row at row_address.
u16 read_pair(u32 row_address, u32 l, u32 code) {
    u8 left = rd8(row_address + rd32(SLOT_LEFT[l] + code));
    u8 right = rd8(row_address + rd32(SLOT_RIGHT[l] + code));
    return (u16)(left | right << 8);
}

// After an output row: the step is added to the row position, and each
// whole source row in it moves the layers on by their row widths (one poll
// point a row); then the output moves on by its stride.  When none of
// those poll points can run other guest code, the rows are added at once.
void advance_rows(u32 step, const u32 width[3], u32 stride) {
    const u32 position = local32(LOCAL_ROW_POSITION) + step;
    const u32 whole = position >> 16;
    if (polls_stay_quiet(whole)) {
        set_local32(LOCAL_ROW_POSITION, position & 0xFFFF);
        R.ECX += whole * width[0];
        R.EBX += whole * width[1];
        R.ESI += whole * width[2];
        rt_poll_budget -= (int)whole;
        R.EDI += stride;
        return;
    }
    set_local32(LOCAL_ROW_POSITION, position);
    while (local32(LOCAL_ROW_POSITION) >> 16 != 0) {
        set_local32(LOCAL_ROW_POSITION, local32(LOCAL_ROW_POSITION) - 0x10000);
        R.ECX += width[0];
        R.EBX += width[1];
        R.ESI += width[2];
        poll_tick();
    }
    R.EDI += stride;
}

// Row phase, pair by pair through the memory rule as the guest does it:
// the rows whose addresses ECX, EBX, ESI (layers) and EDI (output) hold,
// the displacements read from the code for every pair, until the row count
// argument has run down to 0.
void build_rows_by_pairs() {
    const u32 width[3] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8)};
    for (;;) {
        for (u32 k = 0; k < GROUPS; k++) {
            u32 code = STRETCH * k;
            u16 pixels = read_pair(R.ECX, 0, code);
            if (pixels & ALL_SEE_THROUGH2) {
                u16 behind = read_pair(R.EBX, 1, code);
                u16 two = pixels == ALL_SEE_THROUGH2 ? behind : see_through2(pixels, behind);
                if (two & ALL_SEE_THROUGH2) {
                    u16 back = read_pair(R.ESI, 2, code);
                    pixels = two == ALL_SEE_THROUGH2 ? back : see_through2(two, back);
                } else {
                    pixels = two;
                }
            }
            wr16(R.EDI + 2 * k, pixels);
        }
        advance_rows(arg32(ARG_STEP), width, arg32(ARG_STRIDE));
        set_arg32(ARG_ROWS, arg32(ARG_ROWS) - 1);
        if (arg32(ARG_ROWS) == 0) return;
        poll_tick();
    }
}

// ---------------------------------------------------------------------------
// The host path: the same rows through host pointers, for calls whose
// accesses cannot see each other's effects.

static_assert(SLOTS_BEGIN >= VGA_WINDOW_END && SLOTS_END <= GUEST_MEM_SIZE, "the slots are plain guest memory");

// The row phase reads a layer 16 output pixels at a time.  A layer's 16
// offsets of a block that lie within 32 bytes from the first one (a scale
// step of 2.0 or less) are two 16-byte loads and a byte shuffle of each;
// where the offsets wrap inside the block, the pixels from the wrap on are
// two more loads from the offset they wrapped to.  Offsets spread wider are
// read byte by byte.  The loads may reach up to 31 bytes past the last byte
// an offset names: the call is given the shuffles only when those bytes are
// plain memory too.
constexpr u32 BLOCK = 16, BLOCKS = PIXELS / BLOCK, WINDOW = 2 * BLOCK;

enum class Fit : u8 { BYTES, ONE_WINDOW, TWO_WINDOWS };

// The wide kernel (AVX-512 with byte permutes) reads a layer 64 output
// pixels at a time: a block's offsets that lie within 128 bytes from the
// first one (a step of 2.0 or less) are one permute of two 64-byte loads;
// where the offsets wrap inside the block, the pixels from the wrap on are
// a second permute from the offset they wrapped to.  The loads reach up to
// 127 bytes past the last byte an offset names.
constexpr u32 WIDE_BLOCK = 64, WIDE_BLOCKS = 5, WIDE_WINDOW = 2 * WIDE_BLOCK;
static_assert(WIDE_BLOCKS * WIDE_BLOCK == PIXELS, "a row is five wide blocks");
constexpr u32 SPREAD_WINDOWS = 4;

#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

bool wide_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

// One layer's columns in a call: the offset every output pixel reads, the
// lowest and the highest of them, and how each block is read (planned when
// the row phase first wants it).
struct LayerPlan {
    i32 offset[PIXELS];
    i64 lowest, highest;
    bool shuffles_planned;
    bool any_window;  // some block is read through windows
    Fit fit[BLOCKS];
    bool even[BLOCKS / 2];  // blocks 2q and 2q + 1 read every other byte from their first offset on
    bool halves_alike;      // pixels 160-319 read the offsets of pixels 0-159
    i32 base[BLOCKS][2];
    alignas(32) u8 pick[4][BLOCKS][BLOCK];  // window 1 low and high half, window 2 low and high half
    // The same for the wide kernel: 64 output pixels from windows of 128
    // bytes, each read with one two-register byte permute.
    bool wide_planned;
    bool wide_fits;                 // every wide block reads one window or two
    bool blocks_alike;              // every wide block reads the offsets of block 0
    bool wide_alike;                // every wide block reads one window with the same picks, the windows
                                    // `wide_apart` bytes from one to the next
    i32 wide_apart;
    u64 wide_second[WIDE_BLOCKS];   // the pixels read from the second window
    i32 wide_base[WIDE_BLOCKS][2];
    alignas(64) u8 wide_pick[WIDE_BLOCKS][2][WIDE_BLOCK];
    // A layer whose blocks do not fit two windows (a row held at a step of
    // 1.0 or more moves 4 bytes further at every pixel), for expanding its
    // row: each block from up to SPREAD_WINDOWS windows of 128 bytes, each
    // taking the pixels from the one it starts at up to the first outside.
    bool spread_fits;
    u8 spread_windows[WIDE_BLOCKS];
    u64 spread_pixels[WIDE_BLOCKS][SPREAD_WINDOWS];
    i32 spread_base[WIDE_BLOCKS][SPREAD_WINDOWS];
    alignas(64) u8 spread_pick[WIDE_BLOCKS][SPREAD_WINDOWS][WIDE_BLOCK];
};

void bound_offsets(LayerPlan& p) {
    i32 lo = p.offset[0], hi = p.offset[0];
    for (u32 j = 1; j < PIXELS; j++) {
        lo = std::min(lo, p.offset[j]);
        hi = std::max(hi, p.offset[j]);
    }
    p.lowest = lo;
    p.highest = hi;
}

// The displacements of the call as read back from the code.
void read_offsets(LayerPlan (&p)[3]) {
    for (u32 l = 0; l < 3; l++) {
        for (u32 k = 0; k < GROUPS; k++) {
            std::memcpy(&p[l].offset[2 * k], guest_ptr(SLOT_LEFT[l] + STRETCH * k), 4);
            std::memcpy(&p[l].offset[2 * k + 1], guest_ptr(SLOT_RIGHT[l] + STRETCH * k), 4);
        }
        bound_offsets(p[l]);
        p[l].shuffles_planned = false;
        p[l].wide_planned = false;
    }
}

// One layer's column offsets for the output pixels, from its start column
// and the distances moved (moved[j] after j steps), with the lowest and the
// highest of them; returns the offset after the last step.  Between two
// wraps an offset is the stretch's first one plus the distance moved since,
// so a stretch is filled at once, its end found by a search of the
// distances, and its first and last offset are its extremes.  This takes
// wrap widths of 64 or more and offsets that stay below 2^30 (no signed
// overflow, every comparison as on whole numbers); anything else goes step
// by step.
u32 chain_columns(i32* offset, const u32 (&moved)[PIXELS + 1], u32 start, u32 wrap, i64& lowest, i64& highest) {
    lowest = INT64_MAX;
    highest = INT64_MIN;
    if ((i32)wrap < 64 || wrap >= (1u << 30) || start >= (1u << 30)) {
        u32 column = start;
        for (u32 j = 0; j < PIXELS; j++) {
            offset[j] = (i32)column;
            lowest = std::min<i64>(lowest, (i32)column);
            highest = std::max<i64>(highest, (i32)column);
            column = next_column(column, moved[j + 1] - moved[j], wrap);
        }
        return column;
    }
    u32 column = start;  // the offset after j steps
    for (u32 j = 0;;) {
        const i64 base = (i64)column - moved[j];
        // The last step e (j <= e <= PIXELS) up to which no step wraps.
        const i64 limit = (i64)wrap - base;
        u32 e = j;
        if (j < PIXELS && limit >= (i64)moved[j + 1])
            e = (u32)(std::upper_bound(moved + j + 1, moved + PIXELS + 1, (u32)limit) - moved) - 1;
        const u32 last = std::min(e, PIXELS - 1);
        for (u32 i = j; i <= last; i++) offset[i] = (i32)(base + moved[i]);
        lowest = std::min<i64>(lowest, offset[j]);
        highest = std::max<i64>(highest, offset[last]);
        if (e == PIXELS) return (u32)(base + moved[PIXELS]);
        column = (u32)(base + moved[e + 1] - wrap);
        j = e + 1;
        if (j == PIXELS) return column;
    }
}

// The distance every layer has moved after each step of one scale step,
// and the carry of the last step, in host values alone.  Below a whole
// part of 3FFh no increment is cut to 10 bits, and the carries of j steps
// are the whole part of j times the fraction.
struct Steps {
    u32 moved[PIXELS + 1];
    u8 carry;
};

void count_steps(u32 step, Steps& s) {
    const u32 whole = step >> 16, part = step & 0xFFFF;
    if (whole < 0x3FF) {
        for (u32 j = 0; j <= PIXELS; j++) s.moved[j] = j * whole + ((j * part) >> 16);
        s.carry = (u8)(((PIXELS * part) >> 16) - (((PIXELS - 1) * part) >> 16));
        return;
    }
    u32 fraction = 0, carry = 0;
    s.moved[0] = 0;
    for (u32 j = 0; j < PIXELS; j++) {
        fraction += part;
        carry = fraction >> 16;
        fraction &= 0xFFFF;
        s.moved[j + 1] = s.moved[j] + ((whole + carry) & 0x3FF);
    }
    s.carry = (u8)carry;
}

// A layer's patch depends on the scale step, its wrap width and its start
// column alone, and a frame of the world view makes the same few over and
// over (the landscape in most strips, each band's water, frame after frame
// while the view stands).  The plans made last are kept, with what a call
// leaves in its start column argument and in CF; only host values are
// kept, never a guest byte.  A call pins the plans it works from until it
// returns, so that a call made from one of its poll points replaces none
// of them.
struct KeptPlan {
    u32 pins;
    u32 end;
    u8 carry;
    LayerPlan plan;
};

// What a kept plan was made for; apart from the plans, so that a look-up
// stays within a few cache lines.
struct PlanKey {
    u32 step, wrap, start;
    bool used;
};

constexpr u32 KEPT_PLANS = 32;
KeptPlan g_kept[KEPT_PLANS];
PlanKey g_kept_for[KEPT_PLANS];
u32 g_next_kept;

// The plan of one layer, pinned: kept, or made now in place of the oldest
// one that is not pinned; null when every one is pinned.
KeptPlan* layer_plan(u32 step, u32 wrap, u32 start) {
    for (u32 i = 0; i < KEPT_PLANS; i++) {
        const PlanKey& k = g_kept_for[i];
        if (k.used && k.step == step && k.wrap == wrap && k.start == start) {
            g_kept[i].pins++;
            return &g_kept[i];
        }
    }
    KeptPlan* e = nullptr;
    u32 slot = 0;
    for (u32 tries = 0; tries < KEPT_PLANS && e == nullptr; tries++) {
        if (g_kept[g_next_kept].pins == 0) {
            slot = g_next_kept;
            e = &g_kept[slot];
        }
        g_next_kept = (g_next_kept + 1) % KEPT_PLANS;
    }
    if (e == nullptr) return nullptr;
    static Steps steps;
    static u32 steps_of = 0;
    static bool steps_counted = false;
    if (!steps_counted || steps_of != step) {
        count_steps(step, steps);
        steps_of = step;
        steps_counted = true;
    }
    e->end = chain_columns(e->plan.offset, steps.moved, start, wrap, e->plan.lowest, e->plan.highest);
    e->carry = steps.carry;
    e->plan.shuffles_planned = false;
    e->plan.wide_planned = false;
    e->pins = 1;
    g_kept_for[slot] = {step, wrap, start, true};
    return e;
}

void unpin(KeptPlan* (&kept)[3]) {
    for (KeptPlan*& k : kept)
        if (k != nullptr) {
            k->pins--;
            k = nullptr;
        }
}

// The slots of every stretch from the plans in two masked stores: the four
// of layers 1 and 2 lie within 31 bytes, the two of layer 3 within 10; the
// code bytes between them are not written.
static_assert(SLOT_RIGHT[0] - SLOT_LEFT[0] == 6 && SLOT_RIGHT[1] - SLOT_LEFT[1] == 6 &&
                  SLOT_RIGHT[2] - SLOT_LEFT[2] == 6 && SLOT_LEFT[1] - SLOT_LEFT[0] == 21 &&
                  SLOT_LEFT[2] - SLOT_LEFT[0] == 62,
              "the slot layout of a stretch");
WIDE_TARGET void write_slots_wide(KeptPlan* const (&kept)[3]) {
    // Bytes 0-7 of the source: layer 1's left and right slot, 8-15 layer 2's.
    const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 0, 0, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 0, 0, 0, 8, 9, 10, 11, 0, 0, 12, 13, 14, 15, 0);
    const __mmask32 front = 0x7800000Fu | 0x3C0u | 0x01E00000u;
    const __m128i place_back = _mm_setr_epi8(0, 1, 2, 3, 0, 0, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0);
    const __mmask16 back = 0x3CF;
    const i32* l1 = kept[0]->plan.offset;
    const i32* l2 = kept[1]->plan.offset;
    const i32* l3 = kept[2]->plan.offset;
    u8* code = M + SLOT_LEFT[0];
    for (u32 k = 0; k < GROUPS; k++, code += STRETCH) {
        const __m128i two = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(l1 + 2 * k)),
                                               _mm_loadl_epi64((const __m128i*)(l2 + 2 * k)));
        const __m256i slots = _mm256_maskz_permutexvar_epi8(~0u, place, _mm256_zextsi128_si256(two));
        _mm256_mask_storeu_epi8(code, front, slots);
        _mm_mask_storeu_epi8(code + (SLOT_LEFT[2] - SLOT_LEFT[0]), back,
                             _mm_shuffle_epi8(_mm_loadl_epi64((const __m128i*)(l3 + 2 * k)), place_back));
    }
}

// Patch phase without its memory rule: when none of its poll points can
// run other guest code and the argument block is plain memory away from
// the slots, nothing can see the width arguments lowered for a while, the
// start columns moved on step by step or the slots written one by one.
// The offsets are then taken from the layers' plans and written straight
// into the slots (every slot, whatever it holds); the start
// column arguments and CF end as the steps leave them, the poll points
// only count down.  False, with nothing done, otherwise.
bool patch_quietly(KeptPlan* (&kept)[3]) {
    RowSpan args{(i64)R.EBP + ARG_LAYER_ROW, (i64)R.EBP + ARG_START + 12};
    if (!polls_stay_quiet(GROUPS - 1) || !row_span_plain(args) ||
        row_spans_overlap(args, RowSpan{SLOTS_BEGIN, SLOTS_END}))
        return false;
    const u32 step = arg32(ARG_STEP);
    for (u32 l = 0; l < 3; l++) {
        u32 wrap = arg32(ARG_WIDTH + 4 * l);
        if (wrap != NO_MARGIN_WIDTH) wrap -= MARGIN;
        kept[l] = layer_plan(step, wrap, arg32(ARG_START + 4 * l));
        if (kept[l] == nullptr) {
            unpin(kept);
            return false;
        }
    }
    static const bool wide = wide_supported();
    if (wide) {
        write_slots_wide(kept);
    } else {
        u8* code = M;
        for (u32 k = 0; k < GROUPS; k++, code += STRETCH)
            for (u32 l = 0; l < 3; l++) {
                std::memcpy(code + SLOT_LEFT[l], &kept[l]->plan.offset[2 * k], 4);
                std::memcpy(code + SLOT_RIGHT[l], &kept[l]->plan.offset[2 * k + 1], 4);
            }
    }
    for (u32 l = 0; l < 3; l++) set_arg32(ARG_START + 4 * l, kept[l]->end);
    R.CF = kept[0]->carry;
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

    // The column offsets of both pixels of each pair, for every layer, into
    // its stretch of code.
    u32 step = arg32(ARG_STEP);
    u16 fraction = 0;
    for (u32 k = 0;; k++) {
        u32 code = STRETCH * k;
        for (u32 l = 0; l < 3; l++) wr32(SLOT_LEFT[l] + code, arg32(ARG_START + 4 * l));
        step_columns(step, fraction);
        for (u32 l = 0; l < 3; l++) wr32(SLOT_RIGHT[l] + code, arg32(ARG_START + 4 * l));
        step_columns(step, fraction);
        if (k == GROUPS - 1) break;
        poll_tick();
    }

    for (u32 l = 0; l < 3; l++)
        if (lowered[l]) set_arg32(ARG_WIDTH + 4 * l, arg32(ARG_WIDTH + 4 * l) + MARGIN);
}

// How far the rows of the call move: each layer's rows down by the whole
// rows of (rows - 1) steps at most, the output by (rows - 1) strides (taken
// as signed).  Read from the arguments once, after the patch.
struct RowTravel {
    i64 layer[3];
    i64 output;
};

RowTravel row_travel() {
    RowTravel t;
    const i64 rows_down = (i64)((u64)(arg32(ARG_ROWS) - 1) * arg32(ARG_STEP) >> 16);
    for (u32 l = 0; l < 3; l++) t.layer[l] = rows_down * (i32)arg32(ARG_WIDTH + 4 * l);
    t.output = (i64)(arg32(ARG_ROWS) - 1) * (i32)arg32(ARG_STRIDE);
    return t;
}

// The bytes the rows of the call reach in layer l, `past` bytes more past
// the highest offset.
RowSpan layer_span(const LayerPlan& p, const RowTravel& t, u32 l, u32 row, i64 past) {
    return {(i64)row + std::min<i64>(0, t.layer[l]) + p.lowest, (i64)row + std::max<i64>(0, t.layer[l]) + p.highest + past};
}

// The bytes the rows of the call write, from the output row in EDI on.
RowSpan output_span(const RowTravel& t) {
    return {(i64)R.EDI + std::min<i64>(0, t.output), (i64)R.EDI + std::max<i64>(0, t.output) + PIXELS};
}

// True when every byte the rows of the call read or write is plain guest
// memory and the output reaches neither a layer nor the displacement
// slots: then no access can see another's effect, and their order cannot
// show.  A step whose whole part is FFFFh, where the guest's 32-bit row
// position wraps, is left to the memory rule.
bool rows_independent(LayerPlan* const (&p)[3], const RowTravel& t) {
    if (arg32(ARG_STEP) >> 16 == 0xFFFF) return false;
    const RowSpan out = output_span(t);
    if (!row_span_plain(out) || row_spans_overlap(out, RowSpan{SLOTS_BEGIN, SLOTS_END})) return false;
    const u32 row[3] = {R.ECX, R.EBX, R.ESI};
    for (u32 l = 0; l < 3; l++) {
        const RowSpan layer = layer_span(*p[l], t, l, row[l], 1);
        if (!row_span_plain(layer) || row_spans_overlap(out, layer)) return false;
    }
    return true;
}

// True when the loads of the shuffles, over all the rows of the call, stay
// in plain memory: the spans of rows_independent, 31 bytes longer.
bool shuffles_stay_plain(LayerPlan* const (&p)[3], const RowTravel& t) {
    const u32 row[3] = {R.ECX, R.EBX, R.ESI};
    for (u32 l = 0; l < 3; l++)
        if (!row_span_plain(layer_span(*p[l], t, l, row[l], WINDOW))) return false;
    return true;
}

// The poll points of a row phase of `count` rows: one per source row the
// layers step over (the whole rows of count steps, the row position
// starting at 0) and one after each row but the last.
u64 row_phase_polls(u32 count, u32 step) { return ((u64)count * step >> 16) + count - 1; }

// True when the rows the call writes and the layer bytes it reads stay
// away from its frame (the row position up to the last argument), which
// is plain memory: then the row phase's own stores to the row position
// and the row count can change nothing it reads.
bool frame_apart(LayerPlan* const (&p)[3], const RowTravel& t) {
    const RowSpan frame{(i64)R.EBP - LOCAL_ROW_POSITION, (i64)R.EBP + ARG_START + 12};
    if (!row_span_plain(frame)) return false;
    if (row_spans_overlap(output_span(t), frame)) return false;
    const u32 row[3] = {R.ECX, R.EBX, R.ESI};
    for (u32 l = 0; l < 3; l++)
        if (row_spans_overlap(layer_span(*p[l], t, l, row[l], WINDOW), frame)) return false;
    return true;
}

// The row kernels.  Every byte of every layer that the offsets reach lies
// in plain memory (rows_independent), so all three layers are read for
// each pixel and the front-most opaque one chosen without a branch.
inline u8 front_most(u8 l1, u8 l2, u8 l3) {
    const u8 behind = l2 & 0x80 ? l3 : l2;
    return l1 & 0x80 ? behind : l1;
}

inline void compose_pixels(LayerPlan* const (&p)[3], const u8* l1, const u8* l2, const u8* l3, u8* out) {
    for (u32 j = 0; j < PIXELS; j++)
        out[j] = front_most(l1[p[0]->offset[j]], l2[p[1]->offset[j]], l3[p[2]->offset[j]]);
}

// The distances of a block's 16 offsets from `base`, four to a vector.
struct Distances {
    __m128i d[4];
};

__attribute__((target("sse4.1"))) inline Distances distances(const i32* offset, i32 base) {
    Distances r;
    const __m128i b = _mm_set1_epi32(base);
    for (u32 q = 0; q < 4; q++) r.d[q] = _mm_sub_epi32(_mm_loadu_si128((const __m128i*)(offset + 4 * q)), b);
    return r;
}

// One byte per pixel, FFh where the pixel's distance lies within a window
// (0 to 31 bytes on).
__attribute__((target("sse4.1"))) inline __m128i in_window(const Distances& r) {
    const __m128i outside = _mm_set1_epi32(~(i32)(WINDOW - 1));
    __m128i in[4];
    for (u32 q = 0; q < 4; q++) in[q] = _mm_cmpeq_epi32(_mm_and_si128(r.d[q], outside), _mm_setzero_si128());
    return _mm_packs_epi16(_mm_packs_epi32(in[0], in[1]), _mm_packs_epi32(in[2], in[3]));
}

// The shuffles of window w for the pixels whose byte in `take` is FFh (the
// others pick a 0): a distance d picks byte d & 15 of the low half when bit
// 4 is clear and of the high half when it is set; bit 7 of a pick gives 0.
__attribute__((target("sse4.1"))) inline void pick_window(const Distances& r, __m128i take, LayerPlan& p, u32 b,
                                                           u32 w) {
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(r.d[0], r.d[1]), _mm_packus_epi32(r.d[2], r.d[3]));
    const __m128i bit4 = _mm_set1_epi8(0x10), zero_pick = _mm_andnot_si128(take, _mm_set1_epi8((char)0x80));
    const __m128i high_half = _mm_slli_epi16(_mm_and_si128(bytes, bit4), 3);
    const __m128i low_half = _mm_slli_epi16(_mm_andnot_si128(bytes, bit4), 3);
    _mm_store_si128((__m128i*)p.pick[2 * w][b], _mm_or_si128(_mm_or_si128(bytes, high_half), zero_pick));
    _mm_store_si128((__m128i*)p.pick[2 * w + 1][b], _mm_or_si128(_mm_or_si128(bytes, low_half), zero_pick));
}

// A block: one window from its first offset, or two, the second from the
// first offset outside the first window, or none.
__attribute__((target("sse4.1"))) void plan_shuffles(LayerPlan& p) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    p.any_window = false;
    for (u32 b = 0; b < BLOCKS; b++) {
        const i32* offset = &p.offset[BLOCK * b];
        const Distances first = distances(offset, offset[0]);
        const u32 outside = ~(u32)_mm_movemask_epi8(in_window(first)) & 0xFFFF;
        const u32 wrap = outside == 0 ? BLOCK : (u32)__builtin_ctz(outside);
        const __m128i before_wrap = _mm_cmpgt_epi8(_mm_set1_epi8((char)wrap), index);
        p.base[b][0] = offset[0];
        p.base[b][1] = offset[wrap % BLOCK];
        pick_window(first, before_wrap, p, b, 0);
        Fit fit = Fit::ONE_WINDOW;
        if (wrap == BLOCK) {  // the second window picks nothing
            _mm_store_si128((__m128i*)p.pick[2][b], _mm_set1_epi8((char)0x80));
            _mm_store_si128((__m128i*)p.pick[3][b], _mm_set1_epi8((char)0x80));
        } else {
            const Distances second = distances(offset, offset[wrap]);
            const __m128i from_wrap = _mm_andnot_si128(before_wrap, _mm_set1_epi8((char)0xFF));
            const bool fits = _mm_testc_si128(in_window(second), from_wrap);  // in the window wherever taken
            pick_window(second, from_wrap, p, b, 1);
            fit = fits ? Fit::TWO_WINDOWS : Fit::BYTES;
        }
        p.fit[b] = fit;
        p.any_window |= fit != Fit::BYTES;
    }
    for (u32 q = 0; q < BLOCKS / 2; q++) {
        const i32* offset = &p.offset[2 * BLOCK * q];
        bool even = true;
        for (u32 i = 1; i < 2 * BLOCK; i++) even &= (i64)offset[i] == (i64)offset[0] + 2 * i;
        p.even[q] = even;
    }
    p.halves_alike = std::equal(p.offset, p.offset + PIXELS / 2, p.offset + PIXELS / 2);
    p.shuffles_planned = true;
}

__attribute__((target("sse4.1"))) inline __m128i window_bytes(const u8* row, const LayerPlan& p, u32 b, u32 w) {
    const u8* at = row + p.base[b][w];
    const __m128i low =
        _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)at), _mm_load_si128((const __m128i*)p.pick[2 * w][b]));
    const __m128i high = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(at + BLOCK)),
                                          _mm_load_si128((const __m128i*)p.pick[2 * w + 1][b]));
    return _mm_or_si128(low, high);
}

// The layer's bytes of the output pixels of block b of the row at `row`.
__attribute__((target("sse4.1"))) inline void expand_block(const LayerPlan& p, u32 b, const u8* row, u8* bytes) {
    const Fit fit = p.fit[b];
    if (fit == Fit::BYTES) {
        for (u32 i = 0; i < BLOCK; i++) bytes[BLOCK * b + i] = row[p.offset[BLOCK * b + i]];
        return;
    }
    __m128i v = window_bytes(row, p, b, 0);
    if (fit == Fit::TWO_WINDOWS) v = _mm_or_si128(v, window_bytes(row, p, b, 1));
    _mm_store_si128((__m128i*)(bytes + BLOCK * b), v);
}

// A layer's bytes of every output pixel of the row at `row`.
__attribute__((target("sse4.1"))) void expand_layer_sse41(const LayerPlan& p, const u8* row, u8* bytes) {
    for (u32 b = 0; b < BLOCKS; b++) expand_block(p, b, row, bytes);
}

// The front-most opaque byte of the three expanded layers.
__attribute__((target("sse4.1"))) void blend_layers_sse41(const u8 (*layer)[PIXELS], u8* out) {
    for (u32 b = 0; b < BLOCKS; b++) {
        const __m128i front = _mm_load_si128((const __m128i*)(layer[0] + BLOCK * b));
        const __m128i middle = _mm_load_si128((const __m128i*)(layer[1] + BLOCK * b));
        const __m128i back = _mm_load_si128((const __m128i*)(layer[2] + BLOCK * b));
        const __m128i behind = _mm_blendv_epi8(middle, back, middle);
        _mm_storeu_si128((__m128i*)(out + BLOCK * b), _mm_blendv_epi8(front, behind, front));
    }
}

// The same, two blocks at a time.
__attribute__((target("avx2"))) inline __m256i window_pair(const u8* row, const LayerPlan& p, u32 b, u32 w) {
    const u8* at0 = row + p.base[b][w];
    const u8* at1 = row + p.base[b + 1][w];
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)at0)),
                                                _mm_loadu_si128((const __m128i*)at1), 1);
    const __m256i high =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(at0 + BLOCK))),
                                _mm_loadu_si128((const __m128i*)(at1 + BLOCK)), 1);
    return _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_load_si256((const __m256i*)p.pick[2 * w][b])),
                           _mm256_shuffle_epi8(high, _mm256_load_si256((const __m256i*)p.pick[2 * w + 1][b])));
}

// Every other byte of the 64 from `at` on (a scale of exactly 2.0): the
// low bytes of 32 words packed, the halves of the two lanes put in order.
__attribute__((target("avx2"))) inline __m256i even_bytes(const u8* at) {
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)at), low_bytes);
    const __m256i b = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(at + 2 * BLOCK)), low_bytes);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The layer's bytes of the output pixels of blocks b and b + 1; a block
// read byte by byte goes through `bytes`.
__attribute__((target("avx2"))) inline __m256i layer_pair(const LayerPlan& p, u32 b, const u8* row, u8* bytes) {
    if (p.even[b / 2]) return even_bytes(row + p.offset[BLOCK * b]);
    const Fit f0 = p.fit[b], f1 = p.fit[b + 1];
    if (f0 == Fit::BYTES || f1 == Fit::BYTES) {
        expand_block(p, b, row, bytes);
        expand_block(p, b + 1, row, bytes);
        return _mm256_load_si256((const __m256i*)(bytes + BLOCK * b));
    }
    __m256i v = window_pair(row, p, b, 0);
    if (f0 == Fit::TWO_WINDOWS || f1 == Fit::TWO_WINDOWS) v = _mm256_or_si256(v, window_pair(row, p, b, 1));
    return v;
}

__attribute__((target("avx2"))) void expand_layer_avx2(const LayerPlan& p, const u8* row, u8* bytes) {
    for (u32 b = 0; b < BLOCKS; b += 2)
        _mm256_store_si256((__m256i*)(bytes + BLOCK * b), layer_pair(p, b, row, bytes));
}

// Layer l's bytes of blocks b and b + 1 of the row being made: from its
// kept expanded row when it is held, else read from the layer.
__attribute__((target("avx2"))) inline __m256i row_pair(LayerPlan* const (&p)[3], const u8* const (&row)[3],
                                                        const bool (&held)[3], u8 (*layer)[PIXELS], u32 l, u32 b,
                                                        u8* bytes) {
    if (held[l]) return _mm256_load_si256((const __m256i*)(layer[l] + BLOCK * b));
    return layer_pair(*p[l], b, row[l], bytes);
}

// A row in one pass, 32 output pixels at a time, each layer's bytes
// expanded in registers.  The front layer comes first: where its 32 bytes
// are all opaque they are the output as they stand and the layers behind
// are not read (the ground of the landscape).  A layer marked `held` is
// read from its expanded row in `layer` instead.
__attribute__((target("avx2"))) void compose_row_avx2(LayerPlan* const (&p)[3], const u8* const (&row)[3],
                                                      const bool (&held)[3], u8 (*layer)[PIXELS], u8* out) {
    alignas(32) u8 bytes[PIXELS];  // blocks read byte by byte
    if (p[1]->halves_alike && p[2]->halves_alike) {
        // Both layers behind repeat after 160 pixels (a wrap width of 320
        // at a step of 2.0): what shows behind pixel j shows behind pixel
        // j + 160 too, so each blend of the two is made once for both.
        for (u32 b = 0; b < BLOCKS / 2; b += 2) {
            const __m256i left = row_pair(p, row, held, layer, 0, b, bytes);
            const __m256i right = row_pair(p, row, held, layer, 0, b + BLOCKS / 2, bytes);
            if ((_mm256_movemask_epi8(left) | _mm256_movemask_epi8(right)) == 0) {
                _mm256_storeu_si256((__m256i*)(out + BLOCK * b), left);
                _mm256_storeu_si256((__m256i*)(out + BLOCK * (b + BLOCKS / 2)), right);
                continue;
            }
            const __m256i middle = row_pair(p, row, held, layer, 1, b, bytes);
            const __m256i back = row_pair(p, row, held, layer, 2, b, bytes);
            const __m256i behind = _mm256_blendv_epi8(middle, back, middle);
            _mm256_storeu_si256((__m256i*)(out + BLOCK * b), _mm256_blendv_epi8(left, behind, left));
            _mm256_storeu_si256((__m256i*)(out + BLOCK * (b + BLOCKS / 2)), _mm256_blendv_epi8(right, behind, right));
        }
        return;
    }
    for (u32 b = 0; b < BLOCKS; b += 2) {
        const __m256i front = row_pair(p, row, held, layer, 0, b, bytes);
        if (_mm256_movemask_epi8(front) == 0) {
            _mm256_storeu_si256((__m256i*)(out + BLOCK * b), front);
            continue;
        }
        const __m256i middle = row_pair(p, row, held, layer, 1, b, bytes);
        const __m256i back = row_pair(p, row, held, layer, 2, b, bytes);
        const __m256i behind = _mm256_blendv_epi8(middle, back, middle);
        _mm256_storeu_si256((__m256i*)(out + BLOCK * b), _mm256_blendv_epi8(front, behind, front));
    }
}

// The same through the expanded rows: the layers not held are expanded
// into `layer`, then the three are blended.
__attribute__((target("sse4.1"))) void compose_row_sse41(LayerPlan* const (&p)[3], const u8* const (&row)[3],
                                                         const bool (&held)[3], u8 (*layer)[PIXELS], u8* out) {
    for (u32 l = 0; l < 3; l++)
        if (!held[l]) expand_layer_sse41(*p[l], row[l], layer[l]);
    blend_layers_sse41(layer, out);
}

// Whether a layer's wide blocks are all read alike (a steady step with no
// wrap inside the row, or an expanded row): the row loop then keeps their
// one set of picks in a register.
void mark_alike(LayerPlan& p) {
    const i64 apart = (i64)p.wide_base[1][0] - p.wide_base[0][0];
    p.wide_alike = p.wide_fits && apart == (i32)apart;
    for (u32 b = 0; b < WIDE_BLOCKS; b++)
        p.wide_alike = p.wide_alike && p.wide_second[b] == 0 &&
                       (i64)p.wide_base[b][0] == (i64)p.wide_base[0][0] + apart * b &&
                       std::memcmp(p.wide_pick[b][0], p.wide_pick[0][0], WIDE_BLOCK) == 0;
    p.wide_apart = p.wide_alike ? (i32)apart : 0;
}

// The windows of the 64 offsets of a block, at most `most` of them: each
// window 128 bytes from the offset it starts at, taking the pixels from
// there up to the first outside it (`pixels`, one bit a pixel) with their
// picks (0 for the pixels of the other windows).  The number of windows,
// or 0 when more would be needed.
u32 split_block(const i32* offset, u32 most, i32* base, u64* pixels, u8 (*pick)[WIDE_BLOCK]) {
    u32 w = 0;
    for (u32 i = 0; i < WIDE_BLOCK; w++) {
        if (w == most) return 0;
        base[w] = offset[i];
        pixels[w] = 0;
        std::memset(pick[w], 0, WIDE_BLOCK);
        for (; i < WIDE_BLOCK && (u64)((i64)offset[i] - base[w]) < WIDE_WINDOW; i++) {
            pick[w][i] = (u8)(offset[i] - base[w]);
            pixels[w] |= 1ull << i;
        }
    }
    return w;
}

// The windows of a layer spread wider than two windows a block.
void plan_spread(LayerPlan& p) {
    p.spread_fits = true;
    for (u32 b = 0; b < WIDE_BLOCKS && p.spread_fits; b++) {
        p.spread_windows[b] = (u8)split_block(&p.offset[WIDE_BLOCK * b], SPREAD_WINDOWS, p.spread_base[b],
                                              p.spread_pixels[b], p.spread_pick[b]);
        p.spread_fits = p.spread_windows[b] != 0;
    }
}

// The wide blocks of a layer: a block's pixels up to the first offset
// outside 128 bytes from its first one are picked from that window, the
// rest from the window at the offset found there; the layer fits when
// they all lie inside it.  Picks address the 128 bytes of a window.
void plan_wide(LayerPlan& p) {
    p.wide_fits = true;
    for (u32 b = 0; b < WIDE_BLOCKS; b++) {
        u64 pixels[2];
        const u32 windows = split_block(&p.offset[WIDE_BLOCK * b], 2, p.wide_base[b], pixels, p.wide_pick[b]);
        if (windows == 0) p.wide_fits = false;
        if (windows == 1) p.wide_base[b][1] = p.wide_base[b][0];  // no wrap: the block's first offset
        p.wide_second[b] = windows == 2 ? pixels[1] : 0;
    }
    p.halves_alike = std::equal(p.offset, p.offset + PIXELS / 2, p.offset + PIXELS / 2);
    p.blocks_alike = std::equal(p.offset, p.offset + PIXELS - WIDE_BLOCK, p.offset + WIDE_BLOCK);
    mark_alike(p);
    if (!p.wide_fits) plan_spread(p);
    p.wide_planned = true;
}

// The 64 bytes `pick` names in the 128-byte window at `at`.
WIDE_TARGET inline __m512i window_bytes(const u8* at, __m512i pick) {
    return _mm512_permutex2var_epi8(_mm512_loadu_si512(at), pick, _mm512_loadu_si512(at + WIDE_BLOCK));
}

// The layer's bytes of the 64 output pixels of wide block b.
WIDE_TARGET inline __m512i wide_block(const LayerPlan& p, u32 b, const u8* row) {
    __m512i v = window_bytes(row + p.wide_base[b][0], _mm512_load_si512(p.wide_pick[b][0]));
    if (p.wide_second[b] != 0)
        v = _mm512_mask_blend_epi8(p.wide_second[b], v,
                                   window_bytes(row + p.wide_base[b][1], _mm512_load_si512(p.wide_pick[b][1])));
    return v;
}

// A held layer whose offsets spread wider is read through its spread
// windows, or byte by byte when they are too many.
WIDE_TARGET void expand_layer_wide(const LayerPlan& p, const u8* row, u8* bytes) {
    if (!p.wide_fits && !p.spread_fits) {
        for (u32 j = 0; j < PIXELS; j++) bytes[j] = row[p.offset[j]];
        return;
    }
    if (!p.wide_fits) {
        for (u32 b = 0; b < WIDE_BLOCKS; b++) {
            __m512i v = _mm512_setzero_si512();
            for (u32 w = 0; w < p.spread_windows[b]; w++) {
                v = _mm512_mask_blend_epi8(
                    p.spread_pixels[b][w], v,
                    window_bytes(row + p.spread_base[b][w], _mm512_load_si512(p.spread_pick[b][w])));
            }
            _mm512_storeu_si512(bytes + WIDE_BLOCK * b, v);
        }
        return;
    }
    for (u32 b = 0; b < WIDE_BLOCKS; b++) _mm512_storeu_si512(bytes + WIDE_BLOCK * b, wide_block(p, b, row));
}

// How a row's layer is read by the wide kernel: its plan and the bytes its
// offsets count from.  A held layer is read from its expanded row, which
// lies in order: the identity plan reads it block by block.  A layer read
// alike in every block is read from the row's first window with picks held
// in a register (the row loop's own copy: an output store cannot change it).
struct WideRead {
    const LayerPlan* plan;
    const u8* row;
    __m512i pick;
    i32 first, apart;  // the first window of block 0, the distance between two blocks' windows
};

// The layer's bytes of wide block b, for a layer read alike (kAlike) or by
// its plan.
template <bool kAlike>
WIDE_TARGET inline __m512i read_block(const WideRead& r, u32 b) {
    if constexpr (kAlike) {
        return window_bytes(r.row + r.first + (std::ptrdiff_t)r.apart * (i32)b, r.pick);
    } else {
        return wide_block(*r.plan, b, r.row);
    }
}

// The plan that reads an expanded row as it lies, 64 bytes a block.
const LayerPlan& identity_plan() {
    static const LayerPlan* plan = [] {
        static LayerPlan p{};
        for (u32 b = 0; b < WIDE_BLOCKS; b++) {
            p.wide_base[b][0] = p.wide_base[b][1] = (i32)(WIDE_BLOCK * b);
            p.wide_second[b] = 0;
            for (u32 i = 0; i < WIDE_BLOCK; i++) p.wide_pick[b][0][i] = p.wide_pick[b][1][i] = (u8)i;
        }
        p.wide_fits = p.wide_planned = true;
        mark_alike(p);
        return &p;
    }();
    return *plan;
}

// An expanded row with the 64 bytes the identity plan's last window reaches
// past it.
using ExpandedRow = u8[PIXELS + WIDE_BLOCK];

// Bit l of kAlike: layer l is read alike in every block.
constexpr bool alike(u32 kAlike, u32 l) { return (kAlike >> l & 1) != 0; }

// What the two layers behind show in wide block b.
template <u32 kAlike>
WIDE_TARGET inline __m512i wide_behind(const WideRead (&layer)[3], u32 b) {
    const __m512i middle = read_block<alike(kAlike, 1)>(layer[1], b);
    const __m512i back = read_block<alike(kAlike, 2)>(layer[2], b);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(middle), middle, back);
}

// Blocks 3 and 4 of a row that repeats after 160 pixels: pixels 32-95 and
// 96-159 of blocks 0-2 again.  The zero-masked shifts with a full mask: the
// plain one makes GCC 12 warn about its undefined pass-through.
WIDE_TARGET inline void repeat_halves(__m512i (&v)[WIDE_BLOCKS]) {
    v[3] = _mm512_maskz_alignr_epi64(0xFF, v[1], v[0], 4);
    v[4] = _mm512_maskz_alignr_epi64(0xFF, v[2], v[1], 4);
}

// How the layers' rows repeat: bit l, layer l after 160 pixels; bit
// 3 + l, after 64 (every block is block 0 again).
constexpr u32 REPEAT_HALVES = 0, REPEAT_BLOCKS = 3;

// Layer l's bytes of a whole row: block 0 read and repeated when the layer
// repeats after 64 pixels; blocks 0-2 read and 3-4 repeated when it does
// after 160; else all five read.
template <bool kAlike>
WIDE_TARGET inline void layer_row(const WideRead& layer, u32 repeats, u32 l, __m512i (&v)[WIDE_BLOCKS]) {
    v[0] = read_block<kAlike>(layer, 0);
    if (repeats >> (REPEAT_BLOCKS + l) & 1) {
        for (u32 b = 1; b < WIDE_BLOCKS; b++) v[b] = v[0];
        return;
    }
    for (u32 b = 1; b < 3; b++) v[b] = read_block<kAlike>(layer, b);
    if (repeats >> (REPEAT_HALVES + l) & 1) {
        repeat_halves(v);
    } else {
        v[3] = read_block<kAlike>(layer, 3);
        v[4] = read_block<kAlike>(layer, 4);
    }
}

// One output row, 64 pixels at a time.  The front layer's five blocks come
// first: where none of them has a see-through pixel they are the row as it
// stands and the layers behind are not read (the ground of the landscape).
// Otherwise what shows behind is made for every block and blended in where
// the front is see-through; when both layers behind repeat after 160 pixels,
// what shows behind pixels 0-191 (blocks 0-2) is made once and blocks 3 and
// 4 show pixels 32-95 and 96-159 of it again; when both repeat after 64
// pixels, block 0 is made once for all five; otherwise each layer's row is
// read as it repeats.  A front that repeats after 64 pixels is read once
// (one that does after 160 is read whole: its three blocks and two shifts
// measured no faster).
// Deciding once a row keeps the branches as steady as the picture: rows of
// ground, rows of sky.
template <u32 kAlike>
WIDE_TARGET inline void wide_row(const WideRead (&layer)[3], u32 repeats, u8* out) {
    __m512i front[WIDE_BLOCKS];
    __mmask64 see_through[WIDE_BLOCKS];
    __mmask64 any = 0;
    layer_row<alike(kAlike, 0)>(layer[0], repeats & ~(1u << REPEAT_HALVES), 0, front);
    for (u32 b = 0; b < WIDE_BLOCKS; b++) {
        see_through[b] = _mm512_movepi8_mask(front[b]);
        any |= see_through[b];
    }
    if (any == 0) {
        for (u32 b = 0; b < WIDE_BLOCKS; b++) _mm512_storeu_si512(out + WIDE_BLOCK * b, front[b]);
        return;
    }
    __m512i shown[WIDE_BLOCKS];
    const u32 behind_halves = 6u << REPEAT_HALVES, behind_blocks = 6u << REPEAT_BLOCKS;
    if ((repeats & behind_blocks) == behind_blocks) {
        shown[0] = wide_behind<kAlike>(layer, 0);
        for (u32 b = 1; b < WIDE_BLOCKS; b++) shown[b] = shown[0];
    } else if ((repeats & behind_halves) == behind_halves) {
        for (u32 b = 0; b < 3; b++) shown[b] = wide_behind<kAlike>(layer, b);
        repeat_halves(shown);
    } else if ((repeats & (behind_halves | behind_blocks)) == 0) {
        for (u32 b = 0; b < WIDE_BLOCKS; b++) shown[b] = wide_behind<kAlike>(layer, b);
    } else {
        __m512i back[WIDE_BLOCKS];
        layer_row<alike(kAlike, 1)>(layer[1], repeats, 1, shown);
        layer_row<alike(kAlike, 2)>(layer[2], repeats, 2, back);
        for (u32 b = 0; b < WIDE_BLOCKS; b++)
            shown[b] = _mm512_mask_blend_epi8(_mm512_movepi8_mask(shown[b]), shown[b], back[b]);
    }
    for (u32 b = 0; b < WIDE_BLOCKS; b++)
        _mm512_storeu_si512(out + WIDE_BLOCK * b, _mm512_mask_blend_epi8(see_through[b], front[b], shown[b]));
}

// How the layers' rows repeat, for wide_row.
u32 rows_repeat(LayerPlan* const (&p)[3]) {
    u32 repeats = 0;
    for (u32 l = 0; l < 3; l++) {
        if (p[l]->halves_alike) repeats |= 1u << (REPEAT_HALVES + l);
        if (p[l]->blocks_alike) repeats |= 1u << (REPEAT_BLOCKS + l);
    }
    return repeats;
}

// A row through the per-row interface: a held layer is read from its row
// in `layer`, which the caller follows with 64 bytes more.
WIDE_TARGET void compose_row_wide(LayerPlan* const (&p)[3], const u8* const (&row)[3], const bool (&held)[3],
                                  u8 (*layer)[PIXELS], u8* out) {
    WideRead read[3];
    for (u32 l = 0; l < 3; l++)
        read[l] = held[l] ? WideRead{&identity_plan(), layer[l], {}, 0, 0} : WideRead{p[l], row[l], {}, 0, 0};
    wide_row<0>(read, rows_repeat(p), out);
}

// A quiet row phase's rows after one output row: the step added to the
// row position, its whole rows to every layer's row, a stride to the
// output row.
inline void step_rows(u32& position, u32 step, const u32 (&width)[3], u32 (&rows)[3], u32& dest, u32 stride) {
    position += step;
    const u32 whole = position >> 16;
    position &= 0xFFFF;
    for (u32 l = 0; l < 3; l++) rows[l] += whole * width[l];
    dest += stride;
}

// Every row of a call whose poll points stay quiet, by the wide kernel:
// the layers' rows, the output row and the row position are host values
// from the first row to the last.  A held layer is expanded whenever its
// row is another than the one kept.
template <u32 kAlike>
WIDE_TARGET void compose_rows_wide(LayerPlan* const (&p)[3], const bool (&hold)[3], u32 (&rows)[3], u32& dest,
                                   u32& position, u32 count, u32 step, const u32 (&width)[3], u32 stride) {
    alignas(64) ExpandedRow expanded[3];
    bool kept[3] = {false, false, false};
    u32 kept_row[3] = {};
    WideRead read[3];
    for (u32 l = 0; l < 3; l++) {
        const LayerPlan& q = hold[l] ? identity_plan() : *p[l];
        read[l] = {&q, hold[l] ? expanded[l] : nullptr, _mm512_load_si512(q.wide_pick[0][0]), q.wide_base[0][0],
                   q.wide_apart};
    }
    const u32 repeats = rows_repeat(p);
    for (u32 n = count;;) {
        for (u32 l = 0; l < 3; l++) {
            if (!hold[l]) {
                read[l].row = M + rows[l];
            } else if (!kept[l] || kept_row[l] != rows[l]) {
                expand_layer_wide(*p[l], M + rows[l], expanded[l]);
                kept[l] = true;
                kept_row[l] = rows[l];
            }
        }
        wide_row<kAlike>(read, repeats, M + dest);
        step_rows(position, step, width, rows, dest, stride);
        if (--n == 0) return;
    }
}

// The loop made for the layers read alike in this call.
template <u32... kAlike>
constexpr std::array<decltype(&compose_rows_wide<0>), sizeof...(kAlike)> rows_wide_loops(
    std::integer_sequence<u32, kAlike...>) {
    return {&compose_rows_wide<kAlike>...};
}

WIDE_TARGET void compose_rows_wide(LayerPlan* const (&p)[3], const bool (&hold)[3], u32 (&rows)[3], u32& dest,
                                   u32& position, u32 count, u32 step, const u32 (&width)[3], u32 stride) {
    static constexpr auto loops = rows_wide_loops(std::make_integer_sequence<u32, 8>());
    u32 alike = 0;
    for (u32 l = 0; l < 3; l++)
        if (hold[l] ? identity_plan().wide_alike : p[l]->wide_alike) alike |= 1u << l;
    loops[alike](p, hold, rows, dest, position, count, step, width, stride);
}

// The row kernels the processor can run: the wide ones, else AVX2, else
// SSE4.1, else none (the rows are then built pixel by pixel).  `expand`
// fills a held layer's row, `compose` makes an output row.
struct RowKernels {
    void (*expand)(const LayerPlan&, const u8*, u8*);
    void (*compose)(LayerPlan* const (&)[3], const u8* const (&)[3], const bool (&)[3], u8 (*)[PIXELS], u8*);
};

const RowKernels kWideKernels{expand_layer_wide, compose_row_wide};
const RowKernels kAvx2Kernels{expand_layer_avx2, compose_row_avx2};
const RowKernels kSse41Kernels{expand_layer_sse41, compose_row_sse41};


// True when the wide kernel can make the call's rows: the loads stay in
// plain memory, and the blocks of every layer not held fit their windows.
bool wide_fits(LayerPlan* const (&p)[3], const RowTravel& t, const bool (&held)[3]) {
    const u32 row[3] = {R.ECX, R.EBX, R.ESI};
    for (u32 l = 0; l < 3; l++)
        if (!row_span_plain(layer_span(*p[l], t, l, row[l], WIDE_WINDOW))) return false;
    for (u32 l = 0; l < 3; l++) {
        if (!p[l]->wide_planned) plan_wide(*p[l]);
        if (!p[l]->wide_fits && !held[l]) return false;
    }
    return true;
}

// The processor's best, or the ones chosen by scaled_use_kernel.
const RowKernels* g_row_kernels = nullptr;
bool g_row_kernels_chosen = false;

const RowKernels* row_kernels() {
    if (!g_row_kernels_chosen) {
        __builtin_cpu_init();
        g_row_kernels = wide_supported()                   ? &kWideKernels
                        : __builtin_cpu_supports("avx2")   ? &kAvx2Kernels
                        : __builtin_cpu_supports("sse4.1") ? &kSse41Kernels
                                                           : nullptr;
        g_row_kernels_chosen = true;
    }
    return g_row_kernels;
}

// Row phase through host pointers, with the registers, the row position,
// the row count and the poll points of build_rows_by_pairs.  Nothing else
// writes the slots, so the displacements of the plans hold for every row.
// With the shuffles, a row is made 32 pixels at a time from the three
// layers.  A layer that may stay on its row (a held row, or a step below
// 1.0) has its bytes of the row expanded once and kept while it stays
// there and the poll points in between run no other guest code: nothing
// can have changed them, as neither the output nor the frame reaches a
// layer.
void build_rows_direct(LayerPlan* const (&p)[3], const RowTravel& t) {
    const u32 width[3] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8)};
    const u32 step = arg32(ARG_STEP), stride = arg32(ARG_STRIDE);
    // A layer that may stay on its row from one output row to the next is
    // expanded into its row buffer and kept there; the others, and every
    // layer when one is read from the frame, are expanded as each row is
    // made.
    const bool apart = frame_apart(p, t);
    bool hold[3];
    for (u32 l = 0; l < 3; l++) hold[l] = apart && (width[l] == 0 || step >> 16 == 0);
    const RowKernels* kernels = row_kernels();
    bool windows = false;
    if (kernels == &kWideKernels) {
        windows = wide_fits(p, t, hold);
        if (!windows) kernels = &kAvx2Kernels;
    }
    if (!windows && kernels != nullptr && shuffles_stay_plain(p, t))
        for (u32 l = 0; l < 3; l++) {
            if (!p[l]->shuffles_planned) plan_shuffles(*p[l]);
            windows |= p[l]->any_window;
        }
    // The rows with the 64 bytes the wide kernel's last window of a held
    // row reaches past them.
    struct {
        alignas(64) u8 rows[3][PIXELS];
        u8 past[WIDE_BLOCK];
    } held_rows;
    u8 (*layer)[PIXELS] = held_rows.rows;
    bool kept[3] = {false, false, false};
    u32 kept_row[3] = {};
    const auto make_row = [&](const u32 (&rows)[3], u32 dest) {
        u8* out = M + dest;
        if (!windows) {
            compose_pixels(p, M + rows[0], M + rows[1], M + rows[2], out);
            return;
        }
        for (u32 l = 0; l < 3; l++) {
            if (!hold[l] || (kept[l] && kept_row[l] == rows[l])) continue;
            kernels->expand(*p[l], M + rows[l], layer[l]);
            kept[l] = true;
            kept_row[l] = rows[l];
        }
        const u8* const at[3] = {M + rows[0], M + rows[1], M + rows[2]};
        kernels->compose(p, at, hold, layer, out);
    };

    // When no poll point of the whole row phase can run other guest code,
    // and neither the rows read nor the rows written reach the frame,
    // nothing can see the registers, the row position and the row count
    // between two rows: they are kept in host variables and stored once,
    // as the last row leaves them.
    const u32 count = arg32(ARG_ROWS);
    if (apart && (i64)rt_poll_budget > (i64)row_phase_polls(count, step)) {
        u32 rows[3] = {R.ECX, R.EBX, R.ESI}, dest = R.EDI, position = 0;
        if (windows && kernels == &kWideKernels)
            compose_rows_wide(p, hold, rows, dest, position, count, step, width, stride);
        else
            for (u32 n = count;;) {
                make_row(rows, dest);
                step_rows(position, step, width, rows, dest, stride);
                if (--n == 0) break;
            }
        R.ECX = rows[0];
        R.EBX = rows[1];
        R.ESI = rows[2];
        R.EDI = dest;
        set_local32(LOCAL_ROW_POSITION, position);
        set_arg32(ARG_ROWS, 0);
        rt_poll_budget -= (int)row_phase_polls(count, step);
        return;
    }

    for (;;) {
        make_row({R.ECX, R.EBX, R.ESI}, R.EDI);
        // The poll points up to the next row: one per source row stepped
        // over, and one after the row.
        const bool quiet = polls_stay_quiet((step >> 16) + 2);
        advance_rows(step, width, stride);
        set_arg32(ARG_ROWS, arg32(ARG_ROWS) - 1);
        if (arg32(ARG_ROWS) == 0) return;
        if (!quiet) kept[0] = kept[1] = kept[2] = false;
        poll_tick();
    }
}

}  // namespace

bool scaled_use_kernel(int kernel) {
    __builtin_cpu_init();
    switch (kernel) {
    case 0: g_row_kernels = nullptr; break;
    case 1:
        if (!__builtin_cpu_supports("sse4.1")) return false;
        g_row_kernels = &kSse41Kernels;
        break;
    case 2:
        if (!__builtin_cpu_supports("avx2")) return false;
        g_row_kernels = &kAvx2Kernels;
        break;
    case 3:
        if (!wide_supported()) return false;
        g_row_kernels = &kWideKernels;
        break;
    default: g_row_kernels_chosen = false; return true;
    }
    g_row_kernels_chosen = true;
    return true;
}

// Thirteen stack arguments, removed by the caller: the row addresses of
// layers 1 to 3 and of the output, the three row widths, the output
// stride, the row count, the scale step (16.16) and the three start
// columns.  A row width of 960 wraps at 960, any other 4 bytes earlier.
// Keeps every register; of the flags only CF changes (the carry of the
// last column step).  Every call patches all 960 slots and leaves each
// start column argument at the offset a pixel 320 would read; a call with
// rows leaves the row count at 0.  Polls after each patch step but the
// last, for each source row the layers step over, and after each output
// row but the last.
void mxls_432cf0() {
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= 4;  // the row position
    pushad();

    // Patch phase, then the row phase with the displacements read back
    // from the code (as planned, when nothing could run in between).
    KeptPlan* kept[3] = {nullptr, nullptr, nullptr};
    const bool patched_quietly = patch_quietly(kept);
    if (!patched_quietly) patch_by_steps();

    // Row phase: after each output row the step is added to the row
    // position, and its whole part moves every layer on by that many rows.
    R.ECX = arg32(ARG_LAYER_ROW);
    R.EBX = arg32(ARG_LAYER_ROW + 4);
    R.ESI = arg32(ARG_LAYER_ROW + 8);
    R.EDI = arg32(ARG_DEST_ROW);
    set_local32(LOCAL_ROW_POSITION, 0);
    if ((i32)arg32(ARG_ROWS) >= 1) {
        LayerPlan read_back[3];
        LayerPlan* plan[3];
        if (patched_quietly) {
            for (u32 l = 0; l < 3; l++) plan[l] = &kept[l]->plan;
        } else {
            read_offsets(read_back);
            for (u32 l = 0; l < 3; l++) plan[l] = &read_back[l];
        }
        const RowTravel travel = row_travel();
        if (rows_independent(plan, travel))
            build_rows_direct(plan, travel);
        else
            build_rows_by_pairs();
    }
    unpin(kept);

    popad();
    R.ESP = R.EBP;
    R.EBP = pop32();
    RET();
}
