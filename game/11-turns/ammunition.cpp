// Team ammunition: each team has a count per weapon-panel slot (-1 =
// unlimited, 0 = none left).  A use takes one off the current team's count
// of the selected slot; the count shows as a three-character mark inside
// the weapon's name: "(n)", "(+)" above 9, "(0)", three blanks when
// unlimited, and "(-)" for the three weapons that are still waiting for
// their turn.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 TEAM_INVENTORY_SIZE = 88;
constexpr i32 UNLIMITED = -1;

u32 count_address() {
    return TeamInventory + TEAM_INVENTORY_SIZE * rd32(current_team) + 4 * rd32(selected_slot);
}

// True while the weapon of the slot waits for its turn: turn_count below
// team_count x the slot's delay option.
bool still_waiting(u32 slot) {
    u32 option;
    if (slot == 10) option = weapon_delay_38;
    else if (slot == 1) option = weapon_delay_43;
    else if (slot == 11) option = weapon_delay_22;
    else return false;
    return (i32)rd32(turns_played) < (i32)rd32(team_count) * (i32)rd32(option);
}

}  // namespace

// Takes one from the current team's count of the selected slot; counts of
// 0 and unlimited stay.  Keeps every register but EAX.
void mxls_409661() {
    const u32 at = count_address();
    R.EAX = rd32(at);
    if ((i32)R.EAX > 0) wr32(at, R.EAX - 1);
    RET();
}

// Writes the mark of the selected slot into the name text at EAX, at the
// slot's column.  Keeps every register but EAX.
void mxls_40a21b() {
    const u32 slot = rd32(selected_slot);
    const u32 p = R.EAX + rd32(AmmoMarkColumnTable + 4 * slot);
    const i32 c = (i32)rd32(count_address());
    if (c == UNLIMITED) {
        guest_fill(p, ' ', 3);
        RET();
    }
    wr8(p, '(');
    if (c == 0) wr8(p + 1, '0');
    else if (still_waiting(slot)) wr8(p + 1, '-');
    else if (c > 9) wr8(p + 1, '+');
    else wr8(p + 1, (u8)('0' + c));
    wr8(p + 2, ')');
    RET();
}

// Accounts for a use of the selected weapon: one less, the mark renewed,
// and the name shown unless the count is unlimited.  Keeps every register
// but EAX.
void mxls_4097ab() {
    call(0x4097AB, mxls_409661);
    R.EAX = rd32(weapon_name_ptr);
    call(0x4097AB, mxls_40a21b);
    if ((i32)rd32(count_address()) >= 0) {
        R.EAX = rd32(weapon_name_ptr);
        call(0x4097AB, mxls_40a326);
    }
    RET();
}
