// Upgrade mode and the three weapon-panel cells that depend on it: cells
// 3, 5 and 9 show the plain or the upgraded weapon by a flag of the current
// unit, copied from the spare cells 24 to 29.  The mode gives every unit
// all three upgrades and makes two panel slots unlimited.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNITS = 16;
constexpr u32 UNIT_SIZE = 172;
constexpr u32 CELL_SIZE = 20;
constexpr u32 TEAM_INVENTORY_SIZE = 88;

u32 cell(u32 k) { return weapon_panel_grid + CELL_SIZE * k; }

// Copies the upgraded or the plain source cell into the derived cell by the
// current unit's flag at `flag`; its no-ammunition mark stays its own.
// Returns the slot copied.
u32 derive(u32 target, u32 flag, u32 upgraded, u32 plain) {
    const u32 source = cell(rd32(UnitRecord + UNIT_SIZE * rd32(current_unit) + flag) != 0 ? upgraded : plain);
    static constexpr u32 kCopied[] = {WeaponPanelCell_name, WeaponPanelCell_select_fn, WeaponPanelCell_icon_offset,
                                      WeaponPanelCell_slot};
    for (u32 field : kCopied) wr32(cell(target) + field, rd32(source + field));
    return rd32(source + WeaponPanelCell_slot);
}

void set_all_flags(u32 value) {
    for (u32 u = 0; u < UNITS; u++) {
        poll_tick();
        const u32 record = UnitRecord + UNIT_SIZE * u;
        wr32(record + UnitRecord_upgrade_cell5, value);
        wr32(record + UnitRecord_upgrade_cell3, value);
        wr32(record + UnitRecord_upgrade_cell9, value);
    }
}

}  // namespace

// Derive cell 5; returns EAX = the slot copied, keeps the rest.
void mxls_4044c0() {
    R.EAX = derive(5, UnitRecord_upgrade_cell5, 25, 28);
    RET();
}

// Derive cell 3; returns EAX = the slot copied, keeps the rest.
void mxls_40451c() {
    R.EAX = derive(3, UnitRecord_upgrade_cell3, 24, 27);
    RET();
}

// Derive cell 9; returns EAX = the slot copied, keeps the rest.
void mxls_404578() {
    R.EAX = derive(9, UnitRecord_upgrade_cell9, 26, 29);
    RET();
}

// Upgrade mode on: every unit gets all three upgrades and slots 19 and 20
// of every team become unlimited; the message only when it was off.  Keeps
// every register but EAX.
void mxls_4045d4() {
    set_all_flags(1);
    call(0x4045D4, mxls_40451c);
    call(0x4045D4, mxls_4044c0);
    call(0x4045D4, mxls_404578);
    if (rd32(upgrade_mode) == 0) {
        R.EAX = upgrade_on_message;
        call(0x4045D4, mxls_40a349);
    }
    wr32(upgrade_mode, 1);
    for (u32 t = 0; t < 4; t++) {
        wr32(TeamInventory + TEAM_INVENTORY_SIZE * t + 4 * 19, 0xFFFFFFFFu);
        wr32(TeamInventory + TEAM_INVENTORY_SIZE * t + 4 * 20, 0xFFFFFFFFu);
    }
    RET();
}

// Upgrade mode off: every unit loses its upgrades; when the mode was on the
// message is shown and the team's first available weapon selected.  Keeps
// every register but EAX.
void mxls_4046e1() {
    set_all_flags(0);
    call(0x4046E1, mxls_40451c);
    call(0x4046E1, mxls_4044c0);
    call(0x4046E1, mxls_404578);
    if (rd32(upgrade_mode) == 1) {
        R.EAX = upgrade_off_message;
        call(0x4046E1, mxls_40a349);
        call(0x4046E1, mxls_404662);
    }
    wr32(upgrade_mode, 0);
    RET();
}
