// The rebound of a moving object off the landscape and the units: twelve
// probes around the contact pixel tell a floor, a ceiling, a side wall or a
// corner; the matching velocity components are reflected and damped,
// rolling friction slows an object without vertical speed and slow
// sideways motion stops.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kMapWidth = 960, kMapRows = 400;

// A probe: solid when the map byte is not empty or a unit of the obstacle
// mask covers the cell.  Probes on row 0 or above, outside columns 0..959
// or below the map's last row are not made and count as empty.
bool solid(i32 c, i32 r) {
    if (r <= 0 || (u32)c >= (u32)kMapWidth || r >= kMapRows) return false;
    if (rd8(LandscapeMap + (u32)r * 960 + (u32)c) != 128) return true;
    u16 cell = rd16(UnitOccupancyMask + (u32)(r / 2) * 960 + (u32)(c / 2) * 2);
    return (cell & rd16(obstacle_mask)) != 0;
}

// v x k / d with a 32-bit product, truncated toward zero.
i32 scale(i32 v, i32 k, i32 d) { return idiv_quot(wrap_mul(v, k), d); }

}  // namespace

// Bounce: EAX = x, EDX = y (pixels), EBX = address of vx, ECX = address of
// vy; one stack argument, the damping flag (removed here).  Rewrites the two
// variables.  Returns EAX = the address that came in ECX, ECX = vx, EBX =
// vy, EDX = the sign of vx before the rest cut.  Keeps ESI, EDI, EBP.
void mxls_41c038() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX;
    const u32 vx_at = R.EBX, vy_at = R.ECX;
    const bool damped = stack_arg(0) != 0;
    i32 vx = (i32)rd32(vx_at), vy = (i32)rd32(vy_at);
    bool bounced = false;

    // Floor and ceiling.
    bool vertical = false;
    if (solid(x, y - 4) && vy < 0) {
        vy = scale(vy, -30, 100);
        vertical = true;
    } else if (solid(x, y + 1) && vy > 0) {
        vy = scale(vy, -60, 100);
        if (vy > -384) vy = 0;
        vertical = true;
    }
    if (vertical) {
        if (damped) vy /= 3;
        bounced = true;
    }

    // Side walls, nearest probe first, with the velocity as it came.
    const i32 vx_in = vx;
    if (vx_in < 0 && (solid(x - 1, y - 3) || solid(x - 2, y - 3) || solid(x - 3, y - 3))) {
        vx = scale(vx, -60, 100);
        bounced = true;
    } else if (vx_in > 0 && (solid(x + 1, y - 3) || solid(x + 2, y - 3) || solid(x + 3, y - 3))) {
        vx = scale(vx, -60, 100);
        bounced = true;
    }

    // Corners, when nothing else answered the contact.
    if (!bounced) {
        bool corner = (vx < 0 && vy > 0 && solid(x - 3, y + 1)) || (vx > 0 && vy > 0 && solid(x + 3, y + 1)) ||
                      (vx < 0 && vy < 0 && solid(x - 3, y - 4)) || (vx > 0 && vy < 0 && solid(x + 3, y - 4));
        if (corner) {
            vx = scale(vx, -60, 100);
            vy = scale(vy, -60, 100);
            bounced = true;
            if (damped) {
                vx /= 3;
                vy /= 3;
            }
        }
    }

    // A contact no probe explains reverses both components.
    if (!bounced) {
        vx = scale(vx, -60, 100);
        vy = scale(vy, -40, 100);
    }

    if (vy == 0) vx = scale(vx, 230, 256);  // rolling friction
    R.EDX = vx < 0 ? 0xFFFFFFFFu : 0;
    i32 speed = vx < 0 ? (i32)(0u - (u32)vx) : vx;
    if (speed <= 101) vx = 0;
    wr32(vx_at, (u32)vx);
    wr32(vy_at, (u32)vy);
    R.EAX = vy_at;
    R.ECX = (u32)vx;
    R.EBX = (u32)vy;
    poll_tick();
    RETN(4);
}
