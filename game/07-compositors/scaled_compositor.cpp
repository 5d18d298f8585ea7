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
#include <algorithm>
#include <cstring>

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
void step_columns(u32 step, u16& fraction) {
    u32 sum = (u32)fraction + (step & 0xFFFF);
    fraction = (u16)sum;
    R.CF = (u8)(sum >> 16);
    u32 increment = ((step >> 16) + R.CF) & 0x3FF;
    for (u32 l = 0; l < 3; l++) {
        u32 offset = arg32(ARG_START + 4 * l) + increment;
        u32 wrap = arg32(ARG_WIDTH + 4 * l);
        if ((i32)offset > (i32)wrap) offset -= wrap;
        set_arg32(ARG_START + 4 * l, offset);
    }
}

// Layer l's pair of bytes for pair k of the row at row_address.
u16 read_pair(u32 row_address, u32 l, u32 code) {
    u8 left = rd8(row_address + rd32(SLOT_LEFT[l] + code));
    u8 right = rd8(row_address + rd32(SLOT_RIGHT[l] + code));
    return (u16)(left | right << 8);
}

// After an output row: the step is added to the row position, and each
// whole source row in it moves the layers on by their row widths (one poll
// point a row); then the output moves on by its stride.
void advance_rows(u32 step, const u32 width[3], u32 stride) {
    set_local32(LOCAL_ROW_POSITION, local32(LOCAL_ROW_POSITION) + step);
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

// The displacements of the call as read back from the code, pixel by
// pixel, with the lowest and the highest of each layer.
struct Columns {
    i32 offset[3][PIXELS];
    i64 lowest[3], highest[3];
};

void read_columns(Columns& c) {
    for (u32 l = 0; l < 3; l++) {
        for (u32 k = 0; k < GROUPS; k++) {
            std::memcpy(&c.offset[l][2 * k], guest_ptr(SLOT_LEFT[l] + STRETCH * k), 4);
            std::memcpy(&c.offset[l][2 * k + 1], guest_ptr(SLOT_RIGHT[l] + STRETCH * k), 4);
        }
        const auto [lo, hi] = std::minmax_element(c.offset[l], c.offset[l] + PIXELS);
        c.lowest[l] = *lo;
        c.highest[l] = *hi;
    }
}

// True when every byte the rows of the call read or write is plain guest
// memory and the output reaches neither a layer nor the displacement
// slots: then no access can see another's effect, and their order cannot
// show.  The layers move down by the whole rows of (rows - 1) steps at
// most (a step whose whole part is FFFFh, where the guest's 32-bit row
// position wraps, is left to the memory rule).
bool rows_independent(const Columns& c) {
    const u32 rows = arg32(ARG_ROWS), step = arg32(ARG_STEP), stride = arg32(ARG_STRIDE);
    if (step >> 16 == 0xFFFF) return false;
    const i64 rows_down = (i64)((u64)(rows - 1) * step >> 16);
    const i64 out_travel = (i64)(rows - 1) * (i32)stride;
    const RowSpan out = {(i64)R.EDI + std::min<i64>(0, out_travel), (i64)R.EDI + std::max<i64>(0, out_travel) + PIXELS};
    if (!row_span_plain(out) || row_spans_overlap(out, RowSpan{SLOTS_BEGIN, SLOTS_END})) return false;
    const u32 row[3] = {R.ECX, R.EBX, R.ESI};
    for (u32 l = 0; l < 3; l++) {
        i64 travel = rows_down * (i32)arg32(ARG_WIDTH + 4 * l);
        RowSpan layer = {(i64)row[l] + std::min<i64>(0, travel) + c.lowest[l],
                         (i64)row[l] + std::max<i64>(0, travel) + c.highest[l] + 1};
        if (!row_span_plain(layer) || row_spans_overlap(out, layer)) return false;
    }
    return true;
}

// Row phase through host pointers, with the registers, the row position,
// the row count and the poll points of build_rows_by_pairs.  Nothing else
// writes the slots, so the displacements read once hold for every row.
void build_rows_direct(const Columns& c) {
    const u32 width[3] = {arg32(ARG_WIDTH), arg32(ARG_WIDTH + 4), arg32(ARG_WIDTH + 8)};
    const u32 step = arg32(ARG_STEP), stride = arg32(ARG_STRIDE);
    for (;;) {
        const u32 l1 = R.ECX, l2 = R.EBX, l3 = R.ESI;
        u8* out = M + R.EDI;
        for (u32 j = 0; j < PIXELS; j++) {
            u8 pixel = M[l1 + c.offset[0][j]];
            if (pixel & 0x80) {
                pixel = M[l2 + c.offset[1][j]];
                if (pixel & 0x80) pixel = M[l3 + c.offset[2][j]];
            }
            out[j] = pixel;
        }
        advance_rows(step, width, stride);
        set_arg32(ARG_ROWS, arg32(ARG_ROWS) - 1);
        if (arg32(ARG_ROWS) == 0) return;
        poll_tick();
    }
}

}  // namespace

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

    // The width arguments hold the wrap widths during the patch phase.
    bool lowered[3];
    for (u32 l = 0; l < 3; l++) {
        lowered[l] = arg32(ARG_WIDTH + 4 * l) != NO_MARGIN_WIDTH;
        if (lowered[l]) set_arg32(ARG_WIDTH + 4 * l, arg32(ARG_WIDTH + 4 * l) - MARGIN);
    }

    // Patch phase: the column offsets of both pixels of each pair, for
    // every layer, into its stretch of code.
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

    // Row phase: after each output row the step is added to the row
    // position, and its whole part moves every layer on by that many rows.
    R.ECX = arg32(ARG_LAYER_ROW);
    R.EBX = arg32(ARG_LAYER_ROW + 4);
    R.ESI = arg32(ARG_LAYER_ROW + 8);
    R.EDI = arg32(ARG_DEST_ROW);
    set_local32(LOCAL_ROW_POSITION, 0);
    if ((i32)arg32(ARG_ROWS) >= 1) {
        Columns columns;
        read_columns(columns);
        if (rows_independent(columns))
            build_rows_direct(columns);
        else
            build_rows_by_pairs();
    }

    popad();
    R.ESP = R.EBP;
    R.EBP = pop32();
    RET();
}
