// The landscape map: 960 x 400 bytes, one per pixel, 128 = empty, any other
// value solid ground in that palette colour.  The small routines here clear
// it, put and get single pixels (the outside reads as 0, so it counts as
// solid), empty the bottom rows, find the top of every column, stamp an
// image into empty pixels only and copy a rectangle with clipping and
// undo logging.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMapWidth = 960;
constexpr u32 kMapHeight = 400;
constexpr u32 kMapBytes = kMapWidth * kMapHeight;
constexpr u8 kEmpty = 128;

}  // namespace

// Clear: every byte becomes 128.  Leaves EAX = 384,000.
void mxls_4186a7() {
    guest_fill(LandscapeMap, kEmpty, kMapBytes);
    R.EAX = kMapBytes;
    RET();
}

// Put pixel: EAX = x, EDX = y, BL = value.  Writes only inside the map (the
// tests are unsigned, so negative coordinates are outside); after a write
// EAX = y x 960, otherwise EAX is unchanged.
void mxls_4186bc() {
    if (R.EAX < kMapWidth && R.EDX < kMapHeight) {
        u32 x = R.EAX;
        R.EAX = R.EDX * kMapWidth;
        wr8(LandscapeMap + R.EAX + x, lo8(R.EBX));
    }
    RET();
}

// Get pixel: EAX = x, EDX = y; EAX = the byte, or 0 outside the map.
void mxls_4186e9() {
    if (R.EAX < kMapWidth && R.EDX < kMapHeight)
        R.EAX = rd8(LandscapeMap + R.EDX * kMapWidth + R.EAX);
    else
        R.EAX = 0;
    RET();
}

// Bottom rows: rows 384 to 399 become empty.  Leaves EAX = 384,000.
void mxls_419401() {
    constexpr u32 first = 384 * kMapWidth;
    guest_fill(LandscapeMap + first, kEmpty, kMapBytes - first);
    R.EAX = kMapBytes;
    RET();
}

// Map scan: for every column, the row of its first solid pixel into the
// surface height table (0 for an empty column, the same as a column solid
// at row 0).  Changes EAX only.
void mxls_419419() {
    for (u32 x = 0; x < kMapWidth; x++) {
        poll_tick();
        R.EAX = 0;
        for (u32 y = 0; y < kMapHeight; y++) {
            poll_tick();
            if (rd8(LandscapeMap + y * kMapWidth + x) != kEmpty) {
                R.EAX = y;
                break;
            }
        }
        wr32(SurfaceHeightTable + 4 * x, R.EAX);
    }
    RET();
}

// Masked stamp: EAX = source base, EDX = source x, EBX = source y, ECX =
// width; on the stack: height, destination base, destination x, destination
// y, source stride, destination stride, (unused), mirror flag.  A source
// pixel is copied only when it is not 128 and the destination pixel is 128,
// so existing ground is never replaced.  A negative source x stands for its
// magnitude, drawn unmirrored.  Nothing is clipped; at most 400 rows and 960
// columns are drawn.  Changes EAX, EBX, ECX, EDX; removes its 8 arguments.
void mxls_41808b() {
    const u32 height = stack_arg(0);
    const u32 dst_base = stack_arg(1);
    const u32 dst_x = stack_arg(2);
    const u32 dst_y = stack_arg(3);
    const u32 src_stride = stack_arg(4);
    const u32 dst_stride = stack_arg(5);
    u32 mirror = stack_arg(7);
    if ((i32)R.EDX < 0) {
        R.EDX = 0 - R.EDX;
        mirror = 0;
    }
    const i32 width = (i32)R.ECX;
    u32 src_row = R.EAX + R.EBX * src_stride + R.EDX;
    u32 dst_row = dst_base + dst_y * dst_stride + dst_x;
    for (u32 r = 0; (i32)r < (i32)height && r < kMapHeight; r++) {
        poll_tick();
        for (u32 c = 0; c < kMapWidth && (i32)c < width; c++) {
            poll_tick();
            u8 s = rd8(mirror ? src_row + (u32)width - 1 - c : src_row + c);
            if (s != kEmpty && rd8(dst_row + c) == kEmpty) wr8(dst_row + c, s);
        }
        src_row += src_stride;
        dst_row += dst_stride;
    }
    R.EAX = src_row;
    R.EBX = dst_row;
    R.ECX = 0;
    RETN(32);
}

// Logged copy: EAX = source base, EDX = source x, EBX = source y, ECX =
// width; on the stack: height, destination base, destination x, destination
// y, source stride, destination stride (also the clip width), clip height.
// While undo logging is on, the whole unclipped destination rectangle is
// first handed to the change log.  Then every source byte, 128 included, is
// copied to destination rows and columns from 1 to the clip height or width
// minus 1: row 0 and column 0 are never written.  Changes EAX, EBX, ECX,
// EDX; removes its 7 arguments.
void mxls_418183() {
    const i32 height = (i32)stack_arg(0);
    const u32 dst_base = stack_arg(1);
    const i32 dst_x = (i32)stack_arg(2);
    const i32 dst_y = (i32)stack_arg(3);
    const u32 src_stride = stack_arg(4);
    const u32 dst_stride = stack_arg(5);
    const i32 clip_height = (i32)stack_arg(6);
    const i32 width = (i32)R.ECX;
    u32 src_row = R.EAX + R.EBX * src_stride + R.EDX;
    u32 dst_row = dst_base + (u32)dst_y * dst_stride + (u32)dst_x;
    if (rd32(undo_logging) != 0) {
        push32(dst_stride);
        push32(src_stride);
        R.EAX = src_row;
        R.EDX = dst_row;
        R.EBX = (u32)width;
        R.ECX = (u32)height;
        call(0x418183, mxls_41a65c);  // the replay's landscape undo log
    }
    for (i32 r = 0; r < height; r++) {
        poll_tick();
        i32 y = dst_y + r;
        if (y > 0 && y < clip_height) {
            for (i32 c = 0; c < width; c++) {
                poll_tick();
                i32 x = dst_x + c;
                if (x > 0 && x < (i32)dst_stride) wr8(dst_row + (u32)c, rd8(src_row + (u32)c));
            }
        }
        src_row += src_stride;
        dst_row += dst_stride;
    }
    R.EAX = src_row;
    R.EBX = dst_row;
    R.ECX = 0;
    R.EDX = 0;
    RETN(28);
}
