// Weapon 31: the current unit flies through the landscape.  Each tick the
// unit throws a unit in its path aside, tests the ground ahead (after its
// first 25 ticks a touch blows it up), keeps the camera on itself, cuts
// its flight silhouette out of the landscape, and is lost when it leaves
// the area.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 GRACE_TICKS = 26;  // from this flight tick on a touch explodes
constexpr i32 OFF_THE_SIDE = 492032;  // 961 px: the loss counts as off the side

}  // namespace

// Flight tool: EAX = the flying unit.  Keeps every register but EAX.
void mxls_40e77f() {
    push_kept();
    R.ESI = R.EAX;
    const u32 u = R.ESI;
    wr16(obstacle_mask, 0);  // no unit counts as an obstacle here
    const i32 x = field(u, UnitRecord_pos_x) / 512;
    const i32 y = field(u, UnitRecord_pos_y) / 512;
    const i32 f = field(u, UnitRecord_facing);
    const i32 xr = f == -1 ? x - 12 : x;
    const i32 fo = f == -1 ? 0 : 8;
    const i32 yr = y - 6;
    R.EDI = rd32(flight_sprite);

    // A unit in the flight's path is thrown aside.
    R.EAX = (u32)((((i32)rd32(flight_hit_dx) + 8) * f + xr) * 512 + 2560);
    R.EDX = (u32)((yr + (i32)rd32(flight_hit_dy)) * 512 + 1024);
    R.EBX = 5120;
    R.ECX = 5120;
    call(0x40E77F, mxls_41d870);
    if (R.EAX == 2) {
        const u32 t = rd32(found_unit);
        set_field(t, UnitRecord_moving, 1);
        set_field(t, UnitRecord_vel_x, f * 1536);
        set_field(t, UnitRecord_vel_y, -2560);
        set_field(t, UnitRecord_facing, f);
        set_field(t, UnitRecord_pos_y, field(t, UnitRecord_pos_y) - 512);
        R.EAX = t;
        R.EDX = 30;
        call(0x40E77F, mxls_40f494);
        R.EAX = rd32(current_unit);
        call(0x40E77F, mxls_408357);
        R.EDX = R.EAX;
        R.EAX = 11;
        R.EBX = 128;
        R.ECX = rd32(current_unit);
        call(0x40E77F, mxls_42b472);
    }

    // Ground ahead; a point below the map holds nothing.
    if (rd32(flight_mode) != 0) {
        wr32(flight_ticks, rd32(flight_ticks) + 1);
        const i32 fx = xr + fo;
        bool touched = false;
        if (y > 0 && y < 400 && (u32)fx < 960) {
            const u16 word = rd16(UnitOccupancyMask + (u32)(y / 2) * 960 + (u32)(fx / 2) * 2);
            touched = (word & rd16(obstacle_mask)) != 0 || rd8(LandscapeMap + (u32)(y * 960 + fx)) != 128;
        }
        const i32 ticks = (i32)rd32(flight_ticks);
        bool explode = false;
        if (touched) {
            if ((i32)rd32(flight_mode) > 0) {
                wr32(flight_mode, 2);
                explode = ticks >= GRACE_TICKS;
            } else {
                explode = true;
            }
        } else if ((i32)rd32(flight_mode) == 2 && ticks >= GRACE_TICKS) {
            wr32(flight_mode, (u32)-2);
        }
        if (explode) {
            push32(0);
            R.EAX = (u32)(field(u, UnitRecord_pos_x) - 12288);
            R.EDX = (u32)(field(u, UnitRecord_pos_y) - 16384);
            R.EBX = 38;
            R.ECX = 50;
            call(0x40E77F, mxls_41b335);
            wr32(flight_mode, 0);
            wr32(tool_motion, 0);
            set_field(u, UnitRecord_pos_x, 0);
            set_field(u, UnitRecord_energy, 0);
            set_field(u, UnitRecord_pending_damage, 0);
            wr32(shot_strength, 16);
            wr32(turn_input, 0);
        }
    }

    R.EAX = (u32)xr;
    R.EDX = (u32)yr;
    R.EBX = (u32)field(u, UnitRecord_vel_x);
    R.ECX = (u32)field(u, UnitRecord_vel_y);
    call(0x40E77F, mxls_41ae82);  // camera follow

    const i32 cx = xr + (i32)rd32(flight_cut_dx) * f;
    const i32 cy = yr + (i32)rd32(flight_cut_dy);
    const bool inside = cx >= 1 && cx <= 951 && cy >= 9 && cy <= 381;
    if (inside || cx <= 0) {
        push32(960);
        push32(320);
        push32(14);
        push32(16);
        R.EAX = R.EDI;
        R.EDX = LandscapeMap;
        R.EBX = (u32)(inside ? cx : -2);
        R.ECX = (u32)(cy - 2);
        call(0x40E77F, mxls_41f526);
    }
    if (!inside) {
        set_field(u, UnitRecord_pos_x, OFF_THE_SIDE);
        R.EAX = u;
        call(0x40E77F, mxls_40849f);  // lost
    }
    wr16(obstacle_mask, 0xFFFF);
    pop_kept();
    RET();
}
