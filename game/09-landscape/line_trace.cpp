// Collision queries against the landscape and the units: the point test of
// one pixel and the line trace that walks a straight path pixel by pixel to
// its first blocked pixel.  Everything that moves asks the trace how far it
// may go: the caller passes the target's address and finds there the last
// free pixel of the path, and the blocked pixel in the hit variables.
//
// A pixel is tested only from row 1 to row 399 and in columns 0..959;
// every other pixel is free.  A tested pixel is blocked when its map byte is
// not empty or when a unit of `obstacle_mask` covers its occupancy cell.
// The point test and the one-unit trace leave one unit out of the mask for
// their test and put FFFFh back; the plain trace uses the mask as it finds
// it.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

// FFFFh without the bit of unit u (only the low five bits count, so 16..31
// leave every unit in).
u16 all_but(u32 u) { return (u16)(0xFFFFu & ~(1u << (u & 31))); }

}  // namespace

// Point test: EAX = unit to leave out, EDX = x, EBX = y.  EAX = 1 when the
// pixel is blocked, 0 when it is free or not tested.  EDX holds the masked
// occupancy word after a tested pixel and still x after an untested one.
void mxls_41a374() {
    wr16(obstacle_mask, all_but(R.EAX));
    const i32 x = (i32)R.EDX, y = (i32)R.EBX;
    R.EAX = 0;
    if (tested(x, y)) {
        const u16 units = (u16)(mask_word((u32)x, (u32)y) & rd16(obstacle_mask));
        R.EDX = units;
        R.EAX = map_byte((u32)x, (u32)y) != kEmpty || units != 0;
    }
    wr16(obstacle_mask, 0xFFFF);
    RET();
}

// Line trace: EAX = address of the target x, EDX = address of the target y,
// EBX = start x, ECX = start y; stack: address of the hit x, address of the
// hit y (removed here).  EAX = 1 when a blocked pixel was met.  The target
// variables end on the last free pixel (the start when none), the hit
// variables on the blocked pixel (the target when none).  A target row
// outside 8..400, or a target equal to the start, tests nothing.  The walk
// steps the major axis one pixel at a time and the minor one in 16.16; an
// equal length takes the vertical walk.  When the walk misses the target on
// the minor axis, the target pixel itself is tested last.  Changes EBX, ECX
// and EDX.
void mxls_41b02a() {
    const u32 free_x = R.EAX, free_y = R.EDX;
    const u32 hit_x = stack_arg(0), hit_y = stack_arg(1);
    const i32 xs = (i32)R.EBX, ys = (i32)R.ECX;
    const i32 xt = (i32)rd32(free_x), yt = (i32)rd32(free_y);
    wr32(free_x, (u32)xs);
    wr32(free_y, (u32)ys);
    wr32(hit_x, (u32)xt);
    wr32(hit_y, (u32)yt);
    R.EAX = 0;
    if (yt < 8 || yt > 400) RETN(8);
    const i32 dx = (i32)((u32)xt - (u32)xs), dy = (i32)((u32)yt - (u32)ys);
    if (dx == 0 && dy == 0) RETN(8);

    const u16 obstacles = rd16(obstacle_mask);
    const i32 adx = dx < 0 ? (i32)(0u - (u32)dx) : dx;
    const i32 ady = dy < 0 ? (i32)(0u - (u32)dy) : dy;
    i32 x = xs, y = ys;
    if (ady < adx) {
        const i32 sx = dx < 1 ? -1 : 1;
        const i32 slope = idiv_quot((i32)((u32)dy << 16), adx);
        u32 fy = (u32)ys << 16;
        const i32 end = (i32)((u32)xt + (u32)sx);
        for (x = xs; x != end; x = (i32)((u32)x + (u32)sx)) {
            poll_tick();
            y = (i32)fy >> 16;
            if (tested(x, y) && blocked_by((u32)x, (u32)y, obstacles)) {
                wr32(hit_x, (u32)x);
                wr32(hit_y, (u32)y);
                R.EAX = 1;
                break;
            }
            wr32(free_x, (u32)x);
            wr32(free_y, (u32)y);
            fy += (u32)slope;
        }
        R.EBX = (u32)x;
        R.ECX = fy;
    } else {
        const i32 sy = dy < 1 ? -1 : 1;
        const i32 slope = idiv_quot((i32)((u32)dx << 16), ady);
        u32 fx = (u32)xs << 16;
        const i32 end = (i32)((u32)yt + (u32)sy);
        for (y = ys; y != end; y = (i32)((u32)y + (u32)sy)) {
            poll_tick();
            x = (i32)fx >> 16;
            if (tested(x, y) && blocked_by((u32)x, (u32)y, obstacles)) {
                wr32(hit_x, (u32)x);
                wr32(hit_y, (u32)y);
                R.EAX = 1;
                break;
            }
            wr32(free_x, (u32)x);
            wr32(free_y, (u32)y);
            fx += (u32)slope;
        }
        R.EBX = fx;
        R.ECX = (u32)y;
    }
    R.EDX = obstacles;
    if (R.EAX == 0 && tested(xt, yt) && blocked_by((u32)xt, (u32)yt, obstacles)) {
        wr32(hit_x, (u32)xt);
        wr32(hit_y, (u32)yt);
        R.EAX = 1;
    }
    RETN(8);
}

// Line trace with one unit left out: EAX = unit, EDX = address of the
// target x, EBX = address of the target y, ECX = start x; stack: start y,
// address of the hit x, address of the hit y (removed here).  The trace
// above with every unit but this one as an obstacle; the obstacle mask is
// FFFFh afterwards.  Changes EBX, ECX and EDX.
void mxls_41a406() {
    wr16(obstacle_mask, all_but(R.EAX));
    const u32 start_y = stack_arg(0), hit_x = stack_arg(1), hit_y = stack_arg(2);
    push32(hit_y);
    push32(hit_x);
    R.EAX = R.EDX;
    R.EDX = R.EBX;
    R.EBX = R.ECX;
    R.ECX = start_y;
    call(0x41A406, mxls_41b02a);
    wr16(obstacle_mask, 0xFFFF);
    RETN(12);
}
