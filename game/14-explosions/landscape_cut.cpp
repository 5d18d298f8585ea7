// The landscape cut: erases the landscape under the shape of a mask image
// (every mask pixel but 128), clipped to the 960 x 400 map, after handing
// the clipped rectangle to the landscape undo log when logging is on.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kMapWidth = 960, kMapHeight = 400;
constexpr u8 kEmpty = 128;

// Frame layout after the prologue.
constexpr u32 ARG_WIDTH = 8, ARG_HEIGHT = 12, ARG_MASK_STRIDE = 16, ARG_MAP_STRIDE = 20;
constexpr u32 LOCAL_ROWS = 4;       // rows left
constexpr u32 LOCAL_MASK_ROW = 8;   // the current mask row
constexpr u32 LOCALS = 8;

}  // namespace

// Cut: EAX = mask's top-left pixel, EDX = map pixel (0, 0), EBX = x, ECX = y
// (map pixels, signed); on the stack width, height, mask stride, map stride
// (width nearest), all four removed.  Keeps ESI, EDI and EBP.  A rectangle
// wholly off the map, or nothing left of it across, changes and logs
// nothing; rows above the map are never written.
void mxls_41f526() {
    enter(LOCALS);
    push32(R.ESI);
    push32(R.EDI);
    i32 x = (i32)R.EBX, y = (i32)R.ECX;
    i32 width = (i32)arg32(ARG_WIDTH), height = (i32)arg32(ARG_HEIGHT);
    const u32 mask_stride = arg32(ARG_MASK_STRIDE), map_stride = arg32(ARG_MAP_STRIDE);
    R.ESI = R.EAX;  // mask
    if (x > kMapWidth || x + width < 0 || y > kMapHeight || y + height < 0) {
        R.EDI = pop32();
        R.ESI = pop32();
        leave();
        RETN(16);
    }
    if (x + width > kMapWidth) width = kMapWidth - x;
    if (x < 0) {
        R.ESI += (u32)-x;
        width += x;
        x = 0;
    }
    if (y + height > kMapHeight) height = kMapHeight - y;
    if (y < 0) {
        R.ESI += (u32)-y * mask_stride;
        height += y;
        y = 0;
    }
    R.EDI = R.EDX + (u32)y * map_stride + (u32)x;
    if (width > 0) {
        if (rd32(undo_logging) != 0) {
            push32(map_stride);
            push32(mask_stride);
            R.EAX = R.ESI;
            R.EDX = R.EDI;
            R.EBX = (u32)width;
            R.ECX = (u32)height;
            call(0x41f526, mxls_41a65c);
        }
        set_local32(LOCAL_ROWS, (u32)height);
        set_local32(LOCAL_MASK_ROW, R.ESI);
        while ((i32)local32(LOCAL_ROWS) > 0) {
            poll_tick();
            R.ESI = local32(LOCAL_MASK_ROW);
            for (i32 k = 0; k < width; k++) {
                poll_tick();
                if (rd8(R.ESI + (u32)k) != kEmpty) wr8(R.EDI + (u32)k, kEmpty);
            }
            set_local32(LOCAL_MASK_ROW, R.ESI + mask_stride);
            R.EDI += map_stride;
            set_local32(LOCAL_ROWS, local32(LOCAL_ROWS) - 1);
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    leave();
    RETN(16);
}
