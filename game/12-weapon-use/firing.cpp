// Firing: what the current unit's animation does at its action frame while
// a shot is under way, by animation number: launch a projectile (then the
// shot is over: strength back to rest, the turn's input counted down, the
// world kept busy), move the unit to the chosen target point, start the
// dig-up, start and steer the flight of weapon 31, shove the unit in
// front, or step the dropping line's animation.  Also the flight pose of
// weapon 31 for its direction of travel.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 IDLE_STRENGTH = 16;
constexpr u32 FLIGHT_RECORD = 33;
constexpr u32 FLIGHT_CELLS = SpriteSheet + 24 * 5120 + 224;  // frames 494 to 498
constexpr u32 FLIGHT_CELLS_MIRRORED = MirroredSpriteSheet + 24 * 5120 + 224;

u32 cur() { return rd32(current_unit); }
i32 first_frame(u32 n) { return (i32)rd32(WeaponAnimTable + WeaponAnimTable_size * n + WeaponAnimTable_first_frame); }

// Sample n with the current unit's pan and its team's bank.
void play(u32 n, u32 volume) {
    R.EAX = cur();
    call(0x40DDDB, mxls_408357);
    R.EDX = R.EAX;
    R.EAX = n;
    R.EBX = volume;
    R.ECX = cur();
    call(0x40DDDB, mxls_42b472);
}

// The end of a launch: the shot is over and the turn's input counted down.
void bookkeeping() {
    wr32(shot_strength, IDLE_STRENGTH);
    wr32(turn_input, rd32(turn_input) - 1);
    wr32(settle_ticks, 50);
}

void launch_shell(u32 kind) {
    R.EAX = kind;
    call(0x40DDDB, mxls_41d136);
}
void launch_bouncer(u32 kind) {
    R.EAX = kind;
    call(0x40DDDB, mxls_41ba66);
}

// Animation 22: the unit stands 4 px right of and 2 px below the target.
void relocate() {
    const u32 u = cur();
    wr32(shot_strength, IDLE_STRENGTH);
    set_field(u, UnitRecord_pos_x, (i32)rd32(target_x) / 4 * 512 + 2048);
    set_field(u, UnitRecord_pos_y, (i32)rd32(target_y) / 4 * 512 + 1024);
    set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
    set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
    call(0x40DDDB, mxls_409612);  // camera to the unit
    wr32(settle_ticks, 50);
    wr32(hold_ticks, 75);
}

// Animation 26: the unit lifts off and digs its way up.
void dig_up() {
    const u32 u = cur();
    wr32(shot_strength, IDLE_STRENGTH);
    R.EAX = u;
    call(0x40DDDB, mxls_40e6d6);
    wr32(stamp_phase, 0);
    wr32(stamp_active, 1);
    R.EAX = u;
    R.EDX = (u32)(field(u, UnitRecord_pos_x) / 512);
    R.EBX = (u32)(field(u, UnitRecord_pos_y) / 512 - 4);
    call(0x40DDDB, mxls_41a374);
    if (R.EAX == 0) set_field(u, UnitRecord_pos_y, field(u, UnitRecord_pos_y) - 2048);
    set_field(u, UnitRecord_vel_y, -1535);
    wr32(settle_ticks, 50);
    wr32(turn_input, 0);
    play(52, 255);
}

// Animation 32: weapon 31's flight begins in the flight animation.
void flight_start() {
    const u32 u = cur();
    wr32(tool_motion, 1);
    set_field(u, UnitRecord_state, (i32)FLIGHT_RECORD);
    set_field(u, UnitRecord_state_counter, 0);
    if (rd32(flight_mode) == 0) {
        wr32(flight_mode, 1);
        wr32(flight_ticks, 0);
    }
    wr32(settle_ticks, 50);
    wr32(turn_input, 0);
    R.EAX = FLIGHT_RECORD;
    R.EDX = (u32)(136 * (i32)rd32(aim_dx));
    R.EBX = (u32)(-136 * (i32)rd32(aim_y));
    R.ECX = 0;
    call(0x40DDDB, mxls_40dbf1);
    set_field(u, UnitRecord_state_counter, first_frame(FLIGHT_RECORD) * 16);
}

// Animation 33: the flight's velocity from the present aim, at every pass.
void flight_velocity() {
    const u32 u = cur();
    const i32 vy = field(u, UnitRecord_vel_y);
    if (field(u, UnitRecord_vel_x) == 0 && vy >= -127 && vy <= 127) play(37, 255);
    set_field(u, UnitRecord_vel_x, 136 * (i32)rd32(aim_dx));
    set_field(u, UnitRecord_vel_y, -136 * (i32)rd32(aim_y));
    set_field(u, UnitRecord_state_counter, first_frame(FLIGHT_RECORD) * 16);
    wr32(settle_ticks, 50);
}

// Animation 53: the unit in front is pushed away.
void shove() {
    const u32 u = cur();
    wr32(shot_strength, IDLE_STRENGTH);
    wr32(turn_input, 0);
    wr32(settle_ticks, 50);
    const i32 facing = field(u, UnitRecord_facing);
    R.EAX = (u32)(facing >= 1 ? field(u, UnitRecord_pos_x) + 2560 : field(u, UnitRecord_pos_x) - 3072);
    R.EDX = (u32)(field(u, UnitRecord_pos_y) - 2048);
    R.EBX = 4096;
    R.ECX = 9216;
    call(0x40DDDB, mxls_41d870);
    if (R.EAX != 2) return;
    const u32 t = rd32(found_unit);
    set_field(t, UnitRecord_moving, 1);
    set_field(t, UnitRecord_state_counter, 0);
    set_field(t, UnitRecord_facing, facing);
    set_field(t, UnitRecord_vel_x, facing * 512);
    set_field(t, UnitRecord_vel_y, 0);
    play(3 + (u32)landscape::draw(0x40DDDB, 0, 2), 64);
}

}  // namespace

// Firing: EAX = the animation number that reached its action frame; acts
// on the current unit.  Keeps every register but EAX.
void mxls_40dddb() {
    push_kept();
    switch (R.EAX) {
    case 1: case 2: case 3:
        launch_shell(0);
        bookkeeping();
        break;
    case 5:
        launch_bouncer(4);
        bookkeeping();
        break;
    case 7: case 8: case 9: case 39: case 47:
        launch_shell(1);
        bookkeeping();
        break;
    case 22:
        relocate();
        break;
    case 26:
        dig_up();
        break;
    case 32:
        flight_start();
        break;
    case 33:
        flight_velocity();
        break;
    case 35:
        launch_shell(34);
        wr32(shot_strength, IDLE_STRENGTH);
        wr32(turn_input, 0);
        wr32(settle_ticks, 50);
        break;
    case 37:
        launch_bouncer(36);
        bookkeeping();
        break;
    case 44: case 45: case 46:
        launch_shell(2);
        wr32(target_active, 0);
        bookkeeping();
        break;
    case 53:
        shove();
        break;
    case 55:
        launch_bouncer(54);
        bookkeeping();
        break;
    case 64: {
        const u32 u = cur();
        set_field(u, UnitRecord_state, 65);
        set_field(u, UnitRecord_state_counter, 0);
        wr32(settle_ticks, 50);
        play(46, 255);
        break;
    }
    case 65: {
        const u32 u = cur();
        wr32(drop_line_armed, 3);
        set_field(u, UnitRecord_state, 0);
        set_field(u, UnitRecord_state_counter, 0);
        wr32(settle_ticks, 50);
        break;
    }
    case 68:
        launch_bouncer(67);
        bookkeeping();
        break;
    default:
        break;
    }
    pop_kept();
    RET();
}

// Flight pose: EAX = animation record, EDX and EBX = the direction of
// travel (only the signs count, EBX positive = down).  Rewrites the
// record's frames and sprite offsets and sets the flight silhouette and its
// cut and hit offsets.  The direction (0, 0) has no pose: the record and
// the offsets stay as they are.  Returns EBX = the record, EAX = the
// silhouette; keeps ECX, EDX, ESI, EDI and EBP.
void mxls_40dbf1() {
    const u32 n = R.EAX;
    const i32 vx = (i32)R.EDX, vy = (i32)R.EBX;
    const bool right = vx > 0;
    struct Pose {
        i32 first, dx, dy, column, cut_dx, cut_dy, hit_dx, hit_dy;
    };
    Pose p;
    if (vx == 0 && vy < 0) p = {892, 3, 10, 0, -4, -2, -11, -4};
    else if (vx != 0 && vy < 0) p = {893, right ? -2 : -6, 3, 16, 0, -7, right ? 0 : -4, -6};
    else if (vx != 0 && vy == 0) p = {894, right ? -7 : -11, 0, 32, 0, -2, 0, 0};
    else if (vx != 0 && vy > 0) p = {895, right ? -1 : -5, -3, 48, 0, 0, right ? -2 : -6, 10};
    else if (vx == 0 && vy > 0)
        p = {896, field(rd32(current_unit), UnitRecord_facing) == -1 ? 2 : 0, -9, 64, -5, -2, -14, 6};
    else {
        R.EBX = n;
        R.EAX = rd32(flight_sprite);
        RET();
    }
    const u32 record = WeaponAnimTable + WeaponAnimTable_size * n;
    wr32(record + WeaponAnimTable_sprite_dx, (u32)p.dx);
    wr32(record + WeaponAnimTable_sprite_dy, (u32)p.dy);
    wr32(record + WeaponAnimTable_first_frame, (u32)p.first);
    wr32(record + WeaponAnimTable_end_frame, (u32)(p.first + 1));
    wr32(flight_sprite, (vx >= 0 ? FLIGHT_CELLS : FLIGHT_CELLS_MIRRORED) + (u32)p.column);
    wr32(flight_cut_dx, (u32)p.cut_dx);
    wr32(flight_cut_dy, (u32)p.cut_dy);
    wr32(flight_hit_dx, (u32)p.hit_dx);
    wr32(flight_hit_dy, (u32)p.hit_dy);
    R.EBX = n;
    R.EAX = rd32(flight_sprite);
    RET();
}
