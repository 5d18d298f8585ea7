// The world view: rows 0-167 of the back buffer show the landscape in front
// of two parallax background layers, and below the water line (world row
// 352) animated water in bands of 8 world rows.  The renderers touch no
// pixel themselves: they cut the playfield into horizontal strips, work out
// which three pictures lie over each other in each strip and where each is
// read, and hand every strip to a layer compositor.
//
// The pictures, rows top to bottom, one byte per pixel:
//   landscape map        960 x 400, pitch 960
//   middle layer         the background picture right behind the landscape,
//                        256 rows of 324 (320 + the first 4 again), read at
//                        half the landscape's scroll (x / 2, y / 4)
//   back layer           the other background picture, behind the middle
//                        one, read at x / 3, y / 12
//   water frames         5 blocks of 8 frames of 18 rows of 132 (128 + 4);
//                        rows 0-7 of a frame are a band's own water, rows
//                        8-15 the picture behind the next band down
#include "game/mxls.h"

namespace {

constexpr u32 WATER_BLOCK = 19008;  // 8 frames
constexpr u32 WATER_FRAME = 2376;   // 18 rows of 132
constexpr u32 WATER_LOWER = 1056;   // rows 8-15 of a frame
constexpr u32 LAND_PITCH = 960;
constexpr u32 LAYER_PITCH = 324;
constexpr u32 LAYER_WRAP = 320;
constexpr u32 WATER_PITCH = 132;
constexpr i32 WATER_LINE = 352;
constexpr i32 PLAYFIELD_ROWS = 168;
// An empty row stands in for landscape rows past the map.  It is passed as
// a row held for the whole strip (pitch 0), whose offset the scaling
// compositor moves 4 further on at every column step: at scale 20000h the
// last column reads 319 x 2 + 319 x 4 bytes on.
constexpr u32 EMPTY_ROW_BYTES = 1920;

// The two background pictures by the place they take in the view.
constexpr u32 LAYER_MIDDLE = mxls::BackgroundLayerFar;
constexpr u32 LAYER_BACK = mxls::BackgroundLayerNear;

// Where one picture of a strip is read: the address of its first row, its
// pitch and the horizontal offset of the strip's left column.
struct Source {
    u32 row;
    u32 pitch;
    u32 offset;
};

Source land_rows(i32 world_row, u32 x) { return {mxls::LandscapeMap + LAND_PITCH * (u32)world_row, LAND_PITCH, x}; }
Source middle_layer(i32 row, u32 x, u32 pitch = LAYER_PITCH) {
    return {LAYER_MIDDLE + LAYER_PITCH * (u32)row, pitch, x};
}
Source back_layer(i32 row, u32 x) { return {LAYER_BACK + LAYER_PITCH * (u32)row, LAYER_PITCH, x}; }

// Water block of band b: 0, 1, 2, 3, 3 for bands 0-4, then 4.
u32 water_block(int band) {
    static constexpr u32 blocks[5] = {0, 1, 2, 3, 3};
    return band < 5 ? blocks[band] : 4;
}
// Rows 0-7 of band b's frame for the animation frame w.
u32 water_upper(int band, u32 w) {
    return mxls::WaterFrames + water_block(band) * WATER_BLOCK + ((w + 2 * (u32)band) & 7) * WATER_FRAME;
}
// Horizontal water offset of band b: the view's left column scaled by
// (184 + 24b) / 256, so that the lower bands slide past faster.
u32 water_offset(int band, u32 x) { return (u32)(((i32)x * (184 + 24 * band)) / 256) & 127; }

// The stack arguments of a compositor call (the first pushed last): twelve
// for the row compositor, thirteen with the scale for the scaling one; the
// call, and the arguments removed after it.
void compose(u32 ret, const Source& front, const Source& middle, const Source& back, i32 dest_row, i32 rows,
             const u32* scale) {
    // The block as the pushes leave it, lowest address first.  On plain
    // memory it is written in one go; the bytes are the same.
    u32 block[13] = {front.row,  middle.row, back.row, mxls::BackBuffer + 320 * (u32)dest_row,
                     front.pitch, middle.pitch, back.pitch, 320, (u32)rows};
    u32 n = 9;
    if (scale) block[n++] = *scale;
    block[n++] = front.offset;
    block[n++] = middle.offset;
    block[n++] = back.offset;
    if (guest_span_plain(R.ESP - 4 * n, 4 * n)) {
        R.ESP -= 4 * n;
        guest_write_bytes(R.ESP, block, 4 * n);
    } else {
        for (u32 i = n; i-- > 0;) push32(block[i]);
    }
    if (scale) {
        call(ret, mxls_432cf0);
        R.ESP += 52;
    } else {
        call(ret, mxls_4302cc);
        R.ESP += 48;
    }
}

void compose_rows(u32 ret, const Source& front, const Source& middle, const Source& back, i32 dest_row, i32 rows) {
    compose(ret, front, middle, back, dest_row, rows, nullptr);
}
void compose_scaled_rows(u32 ret, const Source& front, const Source& middle, const Source& back, i32 dest_row,
                         i32 rows, u32 scale) {
    compose(ret, front, middle, back, dest_row, rows, &scale);
}

}  // namespace

// World view at scale 1.0: EAX = view_left x, EDX = view_top y.  Keeps EBX,
// ECX, ESI, EDI and EBP.  Six compositor calls (the upper strip and water
// bands 0-4), a seventh while rows are left (view_top 225 and more).
void mxls_406d51() {
    const u32 x = R.EAX;
    const i32 y = (i32)R.EDX;
    const u32 w = ((i32)rd32(mxls::timer_ticks) / 3) & 7;
    const i32 scroll_middle = (i32)rd32(mxls::background_scroll);
    const i32 scroll_back = (i32)rd32(mxls::background_scroll + 4);

    // Upper strip: down to the water line, with vertical parallax on the
    // first row of each background layer.
    i32 upper = WATER_LINE - y;
    if (upper > PLAYFIELD_ROWS) upper = PLAYFIELD_ROWS;
    compose_rows(0x406d51, land_rows(y, x), middle_layer(y / 4 + scroll_middle, x >> 1),
                 back_layer(y / 12 + scroll_back, x / 3), 0, upper);

    // Water bands of 8 rows; bands 0-4 are always issued, later ones while
    // rows are left.  A count below 1 draws nothing.
    i32 remaining = PLAYFIELD_ROWS - upper;
    for (int b = 0; b <= 4 || remaining > 0; b++) {
        poll_tick();
        const i32 rows = remaining < 8 ? remaining : 8;
        const i32 dest = upper + 8 * b;
        const Source land = land_rows(WATER_LINE + 8 * b, x);
        const Source own = {water_upper(b, w), WATER_PITCH, water_offset(b, x)};
        const Source above = b == 0 ? Source{} : Source{water_upper(b - 1, w) + WATER_LOWER, WATER_PITCH, water_offset(b - 1, x)};
        if (b == 0) {
            // The middle layer goes on right below the rows it gave the upper strip.
            compose_rows(0x406d51, land, own, middle_layer(y / 4 + scroll_middle + upper, x >> 1), dest, rows);
        } else if (b <= 2) {
            compose_rows(0x406d51, land, own, above, dest, rows);
        } else if (b == 3) {
            compose_rows(0x406d51, own, land, above, dest, rows);
        } else {
            compose_rows(0x406d51, own, above, land, dest, rows);
        }
        remaining -= 8;
    }
    RET();
}

// World view dispatcher: the renderer at scale 1.0 when the view scale is
// exactly 10000h, else the scaled one.  Keeps EBX and EDX; ECX, ESI, EDI and
// EBP as the renderers leave them (both keep them).
void mxls_407de8() {
    push32(R.EBX);
    push32(R.EDX);
    R.EAX = rd32(mxls::view_scale);
    if (R.EAX == 0x10000) {
        R.EAX = rd32(mxls::view_left);
        R.EDX = rd32(mxls::view_top);
        call(0x407de8, mxls_406d51);
    } else {
        R.EBX = R.EAX;
        R.EAX = rd32(mxls::view_left);
        R.EDX = rd32(mxls::view_top);
        call(0x407de8, mxls_407290);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Scaled world view: EAX = x, EDX = y, EBX = scale s (16.16, larger shows
// more of the world).  Keeps ECX, ESI, EDI and EBP.  Screen row r of a strip
// shows picture row start + ((r * s) >> 16); a water band still covers 8
// world rows but takes 80000h / s screen rows.  When the upper strip reaches
// far enough down it is drawn in two pieces, the second holding the middle
// layer on one row.
//
// Every read stays inside its picture and every write inside the playfield:
// a band whose landscape rows start past the map's last row reads a row of
// empty pixels (kept in this function's own stack frame) instead; offsets
// are brought inside their picture's wrap width and the water bands never
// start above the playfield, which matters only for scales below 1.0.
void mxls_407290() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EBP = R.ESP;
    R.ESP -= EMPTY_ROW_BYTES;
    const u32 empty_row = R.ESP;
    bool empty_row_ready = false;

    const u32 x = R.EAX;
    const i32 y = (i32)R.EDX;
    const u32 s = R.EBX;
    const u32 v = rd32(mxls::view_scale);
    const u32 w = (rd32(mxls::timer_ticks) >> 2) & 7;
    const i32 scroll_middle = (i32)rd32(mxls::background_scroll);
    const i32 scroll_back = (i32)rd32(mxls::background_scroll + 4);

    R.EAX = (u32)(WATER_LINE - y) << 16;
    cdq();
    idiv32(s);
    i32 upper = (i32)R.EAX;
    if (upper > PLAYFIELD_ROWS) upper = PLAYFIELD_ROWS;
    if (upper < 0) upper = 0;
    const i32 t = y / 9;
    const i32 a = 200 - t;
    const bool cut = t + (i32)(((u32)upper * v) >> 16) > 199;
    R.EAX = (u32)a << 16;
    cdq();
    idiv32(v);
    const i32 cut_rows = (i32)R.EAX;
    R.EAX = 0x80000;
    R.EDX = 0;
    idiv32(s);
    const i32 band_rows = (i32)R.EAX;

    u32 middle_x = x >> 1;
    if (middle_x >= LAYER_WRAP) middle_x -= LAYER_WRAP;
    const Source back = back_layer(y / 12 + scroll_back, x / 3);
    const Source held_middle = middle_layer(y / 4 + scroll_middle + a, middle_x, 0);
    if (!cut) {
        compose_scaled_rows(0x407290, land_rows(y, x), middle_layer(y / 4 + scroll_middle, middle_x), back, 0, upper, s);
    } else {
        compose_scaled_rows(0x407290, land_rows(y, x), middle_layer(y / 4 + scroll_middle, middle_x), back, 0, cut_rows,
                            s);
        compose_scaled_rows(0x407290, land_rows(y + a, x), held_middle, back, cut_rows, upper - cut_rows, s);
    }

    i32 remaining = PLAYFIELD_ROWS - upper;
    i32 dest = upper;
    u32 previous_front_offset = 0;
    for (int b = 0; b <= 4 || remaining > 0; b++) {
        poll_tick();
        const i32 rows = remaining >= band_rows ? band_rows : remaining;
        const i32 land_row = WATER_LINE + 8 * b;
        Source land = land_rows(land_row, x);
        if (land_row >= 400) {
            if (!empty_row_ready) {
                guest_fill(empty_row, 0x80, EMPTY_ROW_BYTES);
                empty_row_ready = true;
            }
            land = {empty_row, 0, 0};
        }
        const u32 own_offset = water_offset(b == 4 ? 3 : b, x);
        const Source own = {water_upper(b, w), WATER_PITCH, own_offset};
        const Source above = b == 0 ? Source{}
                                    : Source{water_upper(b - 1, w) + WATER_LOWER, WATER_PITCH,
                                             b >= 5 ? previous_front_offset : water_offset(b - 1, x)};
        if (b == 0) {
            const Source behind =
                cut ? held_middle : middle_layer(y / 4 + scroll_middle + WATER_LINE - y, middle_x);
            compose_scaled_rows(0x407290, land, own, behind, dest, rows, s);
        } else if (b <= 2) {
            compose_scaled_rows(0x407290, land, own, above, dest, rows, s);
        } else if (b == 3) {
            compose_scaled_rows(0x407290, own, land, above, dest, rows, s);
        } else {
            compose_scaled_rows(0x407290, own, above, land, dest, rows, s);
        }
        previous_front_offset = own_offset;
        dest += rows;
        remaining -= band_rows;
    }

    R.ESP = R.EBP;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
