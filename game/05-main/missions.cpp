// The mission presets of the one-player mission series.
//
// Each of the 25 missions is a fixed set-up in the game's data: the
// opponent (team record 19), the player's and the opponent's units, the
// turn time, the starting ammunition and a group of options.  Applying a
// preset puts it over the user's own set-up, which is backed up at the
// first mission of a series and brought back before every mission and at
// the end of the series.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SETUP_DWORDS = 4824 / 4;
constexpr u32 OPPONENT = 19;  // team record of every mission's opponent
constexpr u32 NAME_ENTRIES = 5;
constexpr u32 NAME_BYTES = 16;  // bytes copied or blanked of each 18-byte name entry
constexpr u32 NAME_ENTRY_SIZE = 18;
constexpr u32 UNITS = 16;

// Preset fields copied to the set-up block as they stand.
struct Copy {
    u32 from;  // offset in the preset
    u32 to;    // guest address in the set-up block
};
constexpr Copy PRESET_VALUES[] = {
    // options
    {0xAA, weapon_delay_38}, {0xAE, weapon_delay_43}, {0xB2, weapon_delay_22}, {0xB6, crate_drops},
    {0xBA, GameOptions_wind_level}, {0xBE, unit_select}, {0xC2, fall_turn_end}, {0xC6, ammo_carry_over},
    {0xCA, object_effect_level}, {0xCE, GameOptions_mixed_start_objects}, {0xD2, bomb_fuse_time},
    // starting ammunition of the weapon-panel slots, and one option among them
    {0xDA, ammo + 4 * 0}, {0xDE, ammo + 4 * 4}, {0xE2, ammo + 4 * 10}, {0xE6, ammo + 4 * 15},
    {0xEA, ammo + 4 * 1}, {0xEE, ammo + 4 * 9}, {0xF2, ammo + 4 * 12}, {0xF6, ammo + 4 * 19},
    {0xFA, ammo + 4 * 2}, {0xFE, ammo + 4 * 8}, {0x102, ammo + 4 * 13}, {0x106, ammo + 4 * 16},
    {0x10A, ammo + 4 * 3}, {0x10E, ammo + 4 * 11}, {0x112, ammo + 4 * 14}, {0x116, GameOptions_start_objects},
    {0x11A, ammo + 4 * 20}, {0x11E, ammo + 4 * 18},
    // the turn time and the opponent
    {MissionPreset_turn_time, turn_time_seconds},
    {MissionPreset_opponent_control, control_type + 4 * OPPONENT},
    {MissionPreset_opponent_energy, start_energy + 4 * OPPONENT},
    {MissionPreset_opponent_marker, TeamStyleRecord + TeamStyleRecord_size * OPPONENT + TeamStyleRecord_marker_image},
    {MissionPreset_opponent_speech, TeamStyleRecord + TeamStyleRecord_size * OPPONENT + TeamStyleRecord_speech_bank},
    {MissionPreset_opponent_speech + 4,
     TeamStyleRecord + TeamStyleRecord_size * OPPONENT + TeamStyleRecord_speech_bank + 4},
};

// Values every mission writes.
struct Fixed {
    u32 to;
    u32 value;
};
constexpr Fixed MISSION_FIXED[] = {
    {ammo + 4 * 5, 0xFFFFFFFFu}, {ammo + 4 * 6, 0xFFFFFFFFu}, {ammo + 4 * 7, 0xFFFFFFFFu},
    {ammo + 4 * 17, 0xFFFFFFFFu}, {GameOptions_random_placement, 1}, {rounds_to_win, 2}, {big_explosions, 0},
    {placement_reach_test, 1}, {GameOptions_keep_landscape, 0}, {GameOptions_ten_themes_only, 0},
};

// The unit upgrades: the ammunition option that grants one, the unit flag
// and the weapon-panel cell function that follows the flag; in this order.
struct Upgrade {
    u32 option, flag;
    GuestFn cell;
};
constexpr Upgrade UPGRADES[] = {{ammo + 4 * 20, UnitRecord_upgrade_b, mxls_40451c},
                                {ammo + 4 * 19, UnitRecord_upgrade_c, mxls_404578},
                                {ammo + 4 * 18, UnitRecord_upgrade_a, mxls_4044c0}};

void copy_setup(u32 from, u32 to) {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = from;
    R.EDI = to;
    R.ECX = SETUP_DWORDS;
    rt_movs(4, 1, R.DS_base);
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
}

}  // namespace

// Apply preset n (EAX) over the user's set-up.  Keeps EBX, ECX, EDX, ESI,
// EDI and EBP.
void mxls_42fe80() {
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = MissionPreset + MissionPreset_size * R.EAX;
    if (rd32(preset_active) == 0) {
        call(0x42FE80, mxls_42fd79);  // keep the user's set-up
        wr32(mission_score, 0);
        wr32(preset_active, 1);
    }
    call(0x42FE80, mxls_42fd91);  // every mission starts from the user's set-up
    call(0x42FE80, mxls_410fde);  // the roster teams' totals to 0

    for (const Copy& c : PRESET_VALUES) wr32(c.to, rd32(R.ESI + c.from));
    for (const Fixed& f : MISSION_FIXED) wr32(f.to, f.value);
    const u32 opponent = GameSetupBlock + TeamRosterRecord_size * OPPONENT + TeamRosterRecord_names;
    for (u32 k = 0; k < NAME_ENTRIES; k++)
        for (u32 b = 0; b < NAME_BYTES; b++)
            wr8(opponent + NAME_ENTRY_SIZE * k + b, rd8(R.ESI + MissionPreset_opponent_names + NAME_ENTRY_SIZE * k + b));
    wr32(start_energy + 4 * rd32(slot_team), rd32(R.ESI + MissionPreset_player_energy));

    R.EAX = rd32(slot_team);
    R.EDX = rd32(R.ESI + MissionPreset_player_units);
    call(0x42FE80, mxls_42fda5);
    R.EAX = OPPONENT;
    R.EDX = rd32(R.ESI + MissionPreset_opponent_units);
    call(0x42FE80, mxls_42fda5);
    wr32(team_count, 2);

    R.ESI = pop32();
    R.EDX = pop32();
    RET();
}

// Back up the set-up block.  Keeps every register.
void mxls_42fd79() {
    copy_setup(GameSetupBlock, GameSetupBackup);
    RET();
}

// Restore the set-up block from the backup.  Keeps every register.
void mxls_42fd91() {
    copy_setup(GameSetupBackup, GameSetupBlock);
    RET();
}

// Mark a team's units: EAX = team record, EDX = units N.  Entries 0 (the
// team) to N take part; the names of the others become blanks.  Keeps EBX,
// ECX, ESI, EDI and EBP.
void mxls_42fda5() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = GameSetupBlock + TeamRosterRecord_size * R.EAX;
    for (i32 i = 0; i < (i32)NAME_ENTRIES; i++) {
        if (i <= (i32)R.EDX) {
            wr32(R.EBX + TeamRosterRecord_in_use + 4 * (u32)i, 1);
        } else {
            guest_fill(R.EBX + TeamRosterRecord_names + NAME_ENTRY_SIZE * (u32)i, ' ', NAME_BYTES);
            wr32(R.EBX + TeamRosterRecord_in_use + 4 * (u32)i, 0);
        }
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Grant the unit upgrades the mission's ammunition values ask for: each
// nonzero value sets its flag in all 16 unit records, and its weapon-panel
// cell is derived again.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_42fe04() {
    for (const Upgrade& g : UPGRADES) {
        if (rd32(g.option) == 0) continue;
        for (u32 u = 0; u < UNITS; u++) wr32(UnitRecord + UnitRecord_size * u + g.flag, 1);
        call(0x42FE04, g.cell);
    }
    RET();
}
