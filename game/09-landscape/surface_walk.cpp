// Terrain surface following: a point walked four steps sideways along the
// ground, climbing out of whatever is solid after each step or dropping onto
// whatever lies below, the way a walking unit would.  The result is the
// average rise or fall per step in 16.16, or a value below -2.0 when the end
// point has no head room, so that callers refusing steep slopes refuse it
// too.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

// Returned when the pixel four rows above the end point is blocked.
constexpr u32 kNoHeadRoom = 0xFFFDFFFF;

}  // namespace

// Surface walk: EAX = start x, EDX = start y (at most 399), EBX = address
// of the final x, ECX = address of the final y; stack: dx, the sideways step
// (removed here).  Blocked means the map or a unit of the obstacle mask as
// the caller left it.  Off the sides nothing is tested, so the point drops
// to row 399.  EAX = (final y - start y) x 65536 / 4, or FFFDFFFFh without
// head room.  Changes EBX, ECX and EDX.
void mxls_4016ed() {
    i32 x = (i32)R.EAX, y = (i32)R.EDX;
    const i32 y0 = y;
    const u32 out_x = R.EBX, out_y = R.ECX;
    const i32 dx = (i32)stack_arg(0);
    for (int step = 0; step < 4; step++) {
        poll_tick();
        x = (i32)((u32)x + (u32)dx);
        if (blocked(x, y)) {
            while (blocked(x, y) && y > 0) {  // climb to the first free row
                poll_tick();
                y--;
            }
        } else {
            while (true) {  // drop onto what lies below
                poll_tick();
                if (blocked(x, y)) {
                    y--;
                    break;
                }
                if (y > 399) {
                    y--;
                    break;
                }
                y++;
            }
        }
    }
    wr32(out_x, (u32)x);
    wr32(out_y, (u32)y);
    R.EBX = out_x;
    R.ECX = out_y;
    R.EDX = (u32)y;
    if (y - 4 > 0 && blocked(x, y - 4)) {
        R.EAX = kNoHeadRoom;
    } else {
        R.EAX = (u32)((i32)((u32)(y - y0) << 16) / 4);
    }
    RETN(4);
}

// Surface walk with no unit counted: EAX = the asking unit (not used), EDX =
// start x, EBX = start y, ECX = address of the final x; stack: address of
// the final y, dx (removed here).  The walk above with the obstacle mask 0;
// the mask is FFFFh afterwards.  Changes EBX, ECX and EDX.
void mxls_41a346() {
    wr16(obstacle_mask, 0);
    const u32 out_y = stack_arg(0), dx = stack_arg(1);
    push32(dx);
    R.EAX = R.EDX;
    R.EDX = R.EBX;
    R.EBX = R.ECX;
    R.ECX = out_y;
    call(0x41A346, mxls_4016ed);
    wr16(obstacle_mask, 0xFFFF);
    RETN(8);
}
