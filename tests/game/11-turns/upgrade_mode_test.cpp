// Upgrade mode: the derived panel cells follow the current unit's flags,
// switching the mode on grants every upgrade and two unlimited slots, and
// switching it off shows and selects only when it was on.
#include "game/11-turns/turn_end_fixture.h"

using namespace mxls;

class UpgradeMode : public TurnEndTest {
protected:
    void SetUp() override {
        TurnEndTest::SetUp();
        for (u32 k = 24; k < 30; k++) {
            const u32 c = weapon_panel_grid + 20 * k;
            wr32(c + WeaponPanelCell_name, 0x1000 + k);
            wr32(c + WeaponPanelCell_select_fn, 0x2000 + k);
            wr32(c + WeaponPanelCell_icon_offset, 0x3000 + k);
            wr32(c + WeaponPanelCell_no_ammo_mark, 0x4000 + k);
            wr32(c + WeaponPanelCell_slot, k - 10);
        }
        current(6);
        place(6, 100 * 512);
        for (u32 t = 0; t < 4; t++) ammo(t, 19, 2), ammo(t, 20, 0);
    }
    static u32 cell_field(u32 k, u32 f) { return rd32(weapon_panel_grid + 20 * k + f); }
    // The source cell each derived cell shows now, by its copied name.
    static std::vector<u32> sources() {
        return {cell_field(3, WeaponPanelCell_name) - 0x1000, cell_field(5, WeaponPanelCell_name) - 0x1000,
                cell_field(9, WeaponPanelCell_name) - 0x1000};
    }
};

TEST_F(UpgradeMode, DerivedCellsFollowTheCurrentUnit) {
    wr32(weapon_panel_grid + 20 * 5 + WeaponPanelCell_no_ammo_mark, 77);
    wr32(unit(6) + UnitRecord_upgrade_cell5, 1);
    call_keeping_all_but_eax(mxls_4044c0);
    EXPECT_EQ(R.EAX, 15u);
    call_keeping_all_but_eax(mxls_40451c);
    EXPECT_EQ(R.EAX, 17u);
    call_keeping_all_but_eax(mxls_404578);
    EXPECT_EQ(R.EAX, 19u);
    EXPECT_EQ(sources(), (std::vector<u32>{27, 25, 29}));
    EXPECT_EQ(cell_field(5, WeaponPanelCell_select_fn), 0x2000u + 25);
    EXPECT_EQ(cell_field(5, WeaponPanelCell_icon_offset), 0x3000u + 25);
    EXPECT_EQ(cell_field(5, WeaponPanelCell_slot), 15u);
    EXPECT_EQ(cell_field(5, WeaponPanelCell_no_ammo_mark), 77u);  // its own mark stays
}

TEST_F(UpgradeMode, SwitchingOnGrantsEverything) {
    call_keeping_all_but_eax(mxls_4045d4);
    for (u32 u = 0; u < 16; u++)
        for (u32 f : {UnitRecord_upgrade_cell5, UnitRecord_upgrade_cell3, UnitRecord_upgrade_cell9})
            EXPECT_EQ(field(u, f), 1u) << u;
    for (u32 t = 0; t < 4; t++) {
        EXPECT_EQ(ammo(t, 19), 0xFFFFFFFFu);
        EXPECT_EQ(ammo(t, 20), 0xFFFFFFFFu);
    }
    EXPECT_EQ(sources(), (std::vector<u32>{24, 25, 26}));
    EXPECT_EQ(rd32(upgrade_mode), 1u);
    EXPECT_EQ(rd32(message_ticks), 400u);  // the message is shown
    // On again: everything but the message.
    wr32(message_ticks, 0);
    wr32(unit(3) + UnitRecord_upgrade_cell9, 0);
    call_guest(mxls_4045d4);
    EXPECT_EQ(field(3, UnitRecord_upgrade_cell9), 1u);
    EXPECT_EQ(rd32(message_ticks), 0u);
}

TEST_F(UpgradeMode, SwitchingOffSelectsOnlyWhenItWasOn) {
    for (u32 k = 0; k < 19; k++) wr32(weapon_panel_grid + 20 * k + WeaponPanelCell_slot, k);
    wr32(unit(2) + UnitRecord_upgrade_cell3, 1);  // granted by an object
    call_keeping_all_but_eax(mxls_4046e1);
    EXPECT_EQ(field(2, UnitRecord_upgrade_cell3), 0u);
    EXPECT_EQ(sources(), (std::vector<u32>{27, 28, 29}));
    EXPECT_EQ(rd32(message_ticks), 0u);
    EXPECT_EQ(field(6, UnitRecord_weapon_power), 0u);  // nothing selected

    wr32(upgrade_mode, 1);
    call_keeping_all_but_eax(mxls_4046e1);
    EXPECT_EQ(rd32(upgrade_mode), 0u);
    EXPECT_EQ(rd32(message_ticks), 400u);              // shown; the selection below stays silent
    EXPECT_EQ(field(6, UnitRecord_weapon_power), 50u);  // cell 0's selector chose its weapon
    EXPECT_EQ(ammo(1, 19), 2u);                        // the counts stay
}
