// The two cutting tools, run from the animation step on every tick of
// their looping animation.  Weapon 20 cuts straight down: it knocks aside
// a unit beside it, and once a loop cuts the slot below the unit, sets the
// downward step and lets the unit drop where nothing holds it.  Weapon 16
// cuts a tunnel level, down or up by the aim: it knocks aside a unit in
// front, cuts the next frame of an animated mask at every whole frame and
// ends when it breaks through.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr u32 TUNNEL_MASK = SpriteSheet + 690 * 320;  // 527C30h
constexpr u32 TUNNEL_MASK_MIRRORED = MirroredSpriteSheet + 690 * 320;

i32 first_frame(u32 n) { return (i32)rd32(WeaponAnimTable + WeaponAnimTable_size * n + WeaponAnimTable_first_frame); }

// Sample n with unit u's pan and its team's bank.
void play(u32 caller, u32 u, u32 n, u32 volume) {
    R.EAX = u;
    call(caller, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = n;
    R.EBX = volume;
    R.ECX = u;
    call(caller, mxls_42b472);
}

// The box search for a unit beside the tool; the found unit or -1.
i32 find_unit(u32 caller, i32 x, i32 y, u32 width, u32 height) {
    R.EAX = (u32)x;
    R.EDX = (u32)y;
    R.EBX = width;
    R.ECX = height;
    call(caller, mxls_41d870);
    return R.EAX == 2 ? (i32)rd32(found_unit) : -1;
}

void add_damage(u32 caller, u32 t) {
    R.EAX = t;
    R.EDX = (u32)field(rd32(current_unit), UnitRecord_weapon_power);
    call(caller, mxls_40f494);
}

// One row of weapon 16's directions: the cut's corner, the probe point and
// the centre of the knock-aside box relative to the unit, the mask set and
// the vertical step.
struct TunnelRow {
    i32 cut_x, cut_y, probe_x, probe_y, box_x, box_y, set, step_y;
};

TunnelRow tunnel_row(i32 facing, i32 aim) {
    if (facing == 1) {
        if (aim <= -16) return {-1, -9, 4, 1, 6, 0, 80, 1024};
        if (aim >= 16) return {-5, -12, 5, 1, 6, -8, 160, -1024};
        return {-2, -11, 5, 2, 6, -3, 0, 0};
    }
    if (facing == -1) {
        if (aim >= 16) return {-11, -12, -9, -1, -6, -8, 160, -1024};
        if (aim <= -16) return {-15, -9, -7, 2, -6, 0, 80, 1024};
    }
    return {-14, -11, -9, 2, -6, -3, 0, 0};
}

}  // namespace

// Weapon 20's tool: EAX = unit, EDX = its animation.  Keeps every register
// but EAX and EDX.
void mxls_40e490() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    const u32 u = R.ESI;
    const i32 x = field(u, UnitRecord_draw_x) / 512;
    const i32 y = field(u, UnitRecord_draw_y) / 512;
    const i32 box_x = (field(u, UnitRecord_facing) == 1 ? x + 2 : x - 4) * 512;
    const i32 t = find_unit(0x40E490, box_x, y * 512, 5120, 5120);
    if (t >= 0) {
        set_field((u32)t, UnitRecord_moving, 1);
        set_field((u32)t, UnitRecord_state_counter, 0);
        set_field((u32)t, UnitRecord_pos_y, field((u32)t, UnitRecord_pos_y) - 512);
        const bool left = field((u32)t, UnitRecord_pos_x) < field(rd32(current_unit), UnitRecord_pos_x);
        set_field((u32)t, UnitRecord_vel_x, left ? -768 : 768);
        add_damage(0x40E490, (u32)t);
    }
    wr32(tunnel_step_x, 0);
    if (field(u, UnitRecord_state_counter) == (first_frame(R.EDI) + 6) * 16) {
        // Ground under the tool: a point below the map holds nothing.
        const i32 gy = y + 4;
        if (gy > 0 && gy < 400 && (u32)x < 960) {
            const u16 word = rd16(UnitOccupancyMask + (u32)(gy / 2) * 960 + (u32)(x / 2) * 2);
            if ((word & rd16(obstacle_mask)) != 0 || rd8(LandscapeMap + (u32)(gy * 960 + x)) != 128)
                play(0x40E490, u, 53, 255);
        }
        wr32(tunnel_step_y, 1536);
        R.EAX = u;
        call(0x40E490, mxls_40e41c);
        R.EAX = u;
        R.EDX = (u32)(x + 8);
        R.EBX = (u32)(y + 10);
        call(0x40E490, mxls_41a374);
        if (R.EAX != 0) {
            set_field(u, UnitRecord_vel_y, 0);
        } else {
            set_field(u, UnitRecord_vel_y, field(u, UnitRecord_vel_y) + (i32)rd32(gravity));
            set_field(u, UnitRecord_pos_y, field(u, UnitRecord_pos_y) + field(u, UnitRecord_vel_y));
            set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
        }
    }
    if (y >= 377) wr32(tunnel_state, 1);
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Weapon 16's tool: EAX = unit, EDX = its animation (17, 18 or 19).  Keeps
// every register but EAX and EDX.
void mxls_40eb40() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    const u32 u = R.ESI;
    wr32(turn_time_left, rd32(turn_time_left) + 1);  // the turn clock stands still
    const i32 x = field(u, UnitRecord_draw_x) / 512;
    const i32 y = field(u, UnitRecord_draw_y) / 512;
    const i32 facing = field(u, UnitRecord_facing);
    wr32(tunnel_step_y, 0);
    const TunnelRow row = tunnel_row(facing, (i32)rd32(aim_angle));
    wr32(tunnel_step_y, (u32)row.step_y);
    const i32 first = first_frame(R.EDI);
    const i32 counter = field(u, UnitRecord_state_counter);
    const u32 mask = (facing == 1 ? TUNNEL_MASK : TUNNEL_MASK_MIRRORED) + (u32)((counter / 16 - first - 6) * 16 + row.set);

    const i32 t = find_unit(0x40EB40, (x + row.box_x) * 512, (y + row.box_y) * 512, 1536, 5120);
    if (t >= 0) {
        set_field((u32)t, UnitRecord_moving, 1);
        set_field((u32)t, UnitRecord_state_counter, 0);
        set_field((u32)t, UnitRecord_pos_y, field((u32)t, UnitRecord_pos_y) - 512);
        const bool ahead = field((u32)t, UnitRecord_pos_x) >= field(rd32(current_unit), UnitRecord_pos_x);
        set_field((u32)t, UnitRecord_facing, ahead ? 1 : -1);
        set_field((u32)t, UnitRecord_vel_x, ahead ? 768 : -768);
        set_field((u32)t, UnitRecord_vel_y, -384);
        add_damage(0x40EB40, (u32)t);
        const u32 r = (u32)landscape::draw(0x40EB40, 0, 2);
        play(0x40EB40, u, 3 + r, 255);
    }
    if (field(u, UnitRecord_state_counter) == (first + 6) * 16) play(0x40EB40, u, 44, 32);
    const i32 now = field(u, UnitRecord_state_counter);
    if (now >= (first + 6) * 16 && (now & 15) == 0) {
        wr32(tunnel_step_x, 1536);
        push32(960);
        push32(320);
        push32(13);
        push32(16);
        R.EAX = mask;
        R.EDX = LandscapeMap;
        R.EBX = (u32)(x + row.cut_x);
        R.ECX = (u32)(y + row.cut_y);
        call(0x40EB40, mxls_41f526);
        R.EAX = u;
        R.EDX = (u32)(x + row.probe_x);
        R.EBX = (u32)(y + row.probe_y);
        call(0x40EB40, mxls_41a374);
        if (R.EAX == 0 || y + row.probe_y >= 383) wr32(tunnel_state, 1);
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
