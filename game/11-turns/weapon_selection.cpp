// Weapon selection: the select routine that makes a weapon the current
// unit's and shows its name with the team's ammunition mark, and the 25
// selectors (one per weapon variant) that call it with their weapon's
// power, number, panel slot and name.  Three weapons wait for a number of
// turns, three redirect to their upgraded variant when the unit has it,
// four show their on/off and fuse settings in their name, and the
// targeting weapons start their target point in the middle of the view.
// A selector changes no register but EAX.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 NAME_SIZE = 41;
constexpr u32 NO_SLOT = 0xFFFFFFFFu;

u32 name_record(u32 r) { return WeaponNameTable + NAME_SIZE * r; }
u32 unit_field(u32 field) { return UnitRecord + 172 * rd32(current_unit) + field; }

void save_registers() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
}
void restore_registers() {
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

void select(u32 ret, u32 power, u32 weapon, u32 slot, u32 record) {
    R.EAX = power;
    R.EDX = weapon;
    R.EBX = slot;
    R.ECX = name_record(record);
    call(ret, mxls_40a431);
}

// The current on/off and fuse settings written into a name record (and
// shown): the toggle word at one offset, the fuse digit at another.
void show_settings(u32 ret, u32 record, u32 toggle_offset, u32 fuse_offset) {
    R.EAX = rd32(toggle_setting);
    R.EDX = name_record(record);
    R.EBX = R.EDX + toggle_offset;
    call(ret, mxls_40a3d5);
    R.EAX = rd32(fuse_setting);
    R.EDX = name_record(record);
    R.ECX = R.EDX;
    R.EBX = fuse_offset;
    call(ret, mxls_40a38d);
}

// A waiting weapon is available once turn_count reaches team_count x its
// delay option (signed).
bool available(u32 delay_option) {
    return (i32)rd32(turns_played) >= (i32)rd32(team_count) * (i32)rd32(delay_option);
}

// The target point starts in the middle of the view.
void target_in_view(u32 dy) {
    wr32(target_active, 1);
    wr32(target_x, rd32(view_x) + 640);
    wr32(target_y, rd32(view_y) + dy);
}

}  // namespace

// Select routine: EAX power, EDX weapon, EBX panel slot (-1 = none), ECX
// name text.  Clears the extra state of the previous weapon, gives the
// current unit the weapon, marks the slot's ammunition in the name and
// shows the name (queued as commentary while the hand-over re-selects or
// in demo mode).  Keeps ECX, ESI, EDI, EBP; the commentary path changes
// EBX and EDX.
void mxls_40a431() {
    if (R.EDX != 63) wr32(drop_line_armed, 0);
    if (R.EDX != 56) wr32(swing_line_state, 0);
    wr32(weapon_not_saved, 0);
    wr32(turn_tool_choice, 0);
    wr32(target_active, 0);
    wr32(placement_mode, 0);
    wr32(follow_mode, 0);
    wr32(tool_motion, 0);
    wr32(target_sprite_alt, 0);
    wr32(marked_x, 960);
    wr32(unit_active, 1);
    wr32(turn_input, 1);
    wr32(unit_field(UnitRecord_weapon_power), R.EAX);
    wr32(unit_field(UnitRecord_weapon), R.EDX);
    wr32(unit_field(UnitRecord_refresh_ticks), 1);
    if ((i32)R.EBX >= 0) {
        wr32(selected_slot, R.EBX);
        wr32(weapon_name_ptr, R.ECX);
        R.EAX = R.ECX;
        call(0x40A431, mxls_40a21b);
    }
    if (rd32(silent_select) != 0 || rd32(demo_mode) != 0) {
        R.EAX = R.ECX;
        R.EDX = 0;
        R.EBX = 0xFFFFFFFFu;
        call(0x40A431, mxls_40a30c);
    } else {
        R.EAX = R.ECX;
        call(0x40A431, mxls_40a326);
        wr32(message_ticks, 0xFFFFFFFFu);
    }
    RET();
}

void mxls_40a51b() {
    save_registers();
    select(0x40A51B, 50, 0, 0, 0);
    restore_registers();
    RET();
}

void mxls_40a52e() {
    save_registers();
    show_settings(0x40A52E, 1, 25, 15);
    select(0x40A52E, 50, 4, 2, 1);
    restore_registers();
    RET();
}

void mxls_40a56f() {
    save_registers();
    select(0x40A56F, 25, 6, 4, 2);
    restore_registers();
    RET();
}

void mxls_40a588() {
    save_registers();
    select(0x40A588, 75, 11, 8, 3);
    restore_registers();
    RET();
}

void mxls_40a5a8() {
    save_registers();
    select(0x40A5A8, 75, 62, 19, 24);
    restore_registers();
    RET();
}

void mxls_40a5bc() {
    save_registers();
    if (rd32(unit_field(UnitRecord_upgrade_cell9)) != 0) call(0x40A5BC, mxls_40a5a8);
    else select(0x40A5BC, 75, 51, 9, 18);
    restore_registers();
    RET();
}

void mxls_40a5f4() {
    save_registers();
    select(0x40A5F4, 15, 16, 12, 4);
    wr32(aim_angle, 0);
    restore_registers();
    RET();
}

void mxls_40a61c() {
    save_registers();
    select(0x40A61C, 15, 20, 13, 5);
    restore_registers();
    RET();
}

void mxls_40a638() {
    save_registers();
    if (available(weapon_delay_22)) {
        select(0x40A638, 0, 22, 11, 6);
        wr32(weapon22_ticks, 0);
        wr32(hold_ticks, 0);
        wr32(target_sprite_alt, 1);
        target_in_view(320);
    }
    restore_registers();
    RET();
}

void mxls_40a6a8() {
    save_registers();
    select(0x40A6A8, 30, 25, 6, 7);
    restore_registers();
    RET();
}

void mxls_40a6c8() {
    save_registers();
    select(0x40A6C8, 50, 31, 17, 8);
    wr32(flight_mode, 0);
    wr32(flight_ticks, 0);
    wr32(aim_angle, 0);
    restore_registers();
    RET();
}

void mxls_40a6f7() {
    save_registers();
    select(0x40A6F7, 30, 34, 7, 9);
    restore_registers();
    RET();
}

void mxls_40a70b() {
    save_registers();
    if (rd32(unit_field(UnitRecord_upgrade_cell3)) != 0) {
        call(0x40A70B, mxls_40a768);
    } else {
        show_settings(0x40A70B, 10, 28, 18);
        select(0x40A70B, 30, 36, 3, 10);
    }
    restore_registers();
    RET();
}

void mxls_40a768() {
    save_registers();
    show_settings(0x40A768, 11, 28, 18);
    select(0x40A768, 50, 54, 20, 11);
    restore_registers();
    RET();
}

void mxls_40a7b0() {
    save_registers();
    show_settings(0x40A7B0, 12, 28, 18);
    select(0x40A7B0, 50, 67, 21, 12);
    restore_registers();
    RET();
}

void mxls_40a7ec() {
    save_registers();
    if (available(weapon_delay_38)) {
        select(0x40A7EC, 30, 38, 10, 13);
        target_in_view(320);
    }
    restore_registers();
    RET();
}

void mxls_40a849() {
    save_registers();
    if (rd32(unit_field(UnitRecord_upgrade_cell5)) != 0) {
        call(0x40A849, mxls_40a88a);
    } else {
        select(0x40A849, 5, 39, 5, 14);
        wr32(shell39_mark, 0);
    }
    restore_registers();
    RET();
}

void mxls_40a88a() {
    save_registers();
    select(0x40A88A, 5, 47, 18, 17);
    wr32(shell39_mark, 0);
    restore_registers();
    RET();
}

void mxls_40a8b2() {
    save_registers();
    if (available(weapon_delay_43)) {
        select(0x40A8B2, 50, 43, 1, 16);
        wr32(marked_x, 0);
        target_in_view(336);
    }
    restore_registers();
    RET();
}

void mxls_40a919() {
    save_registers();
    wr32(drop_line_armed, 1);
    select(0x40A919, 0, 63, 15, 19);
    restore_registers();
    RET();
}

void mxls_40a93d() {
    save_registers();
    wr32(swing_line_state, 1);
    select(0x40A93D, 0, 56, 14, 20);
    restore_registers();
    RET();
}

// Weapon 20 as the placement of an item: orientation frame 4, the unit
// facing a side, a target point, and the weapon not kept for the next turn.
void mxls_40a961() {
    save_registers();
    wr32(placement_frame, 4);
    call(0x40A961, mxls_4082c7);
    select(0x40A961, 0, 20, 16, 15);
    wr32(target_active, 1);
    wr32(target_x, rd32(view_x) + 640);
    wr32(placement_mode, 1);
    wr32(weapon_not_saved, 1);
    wr32(target_y, rd32(view_y) + 336);
    restore_registers();
    RET();
}

void mxls_40a9bf() {
    save_registers();
    select(0x40A9BF, 0, 52, NO_SLOT, 21);
    restore_registers();
    RET();
}

void mxls_40a9d8() {
    save_registers();
    select(0x40A9D8, 0, 61, NO_SLOT, 22);
    wr32(turn_tool_choice, 1);
    restore_registers();
    RET();
}

void mxls_40a9ff() {
    save_registers();
    select(0x40A9FF, 0, 61, NO_SLOT, 23);
    wr32(turn_tool_choice, 2);
    restore_registers();
    RET();
}
