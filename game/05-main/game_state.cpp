// The game-state block and the start-up defaults.
//
// Everything a game in progress consists of (object arrays, unit records,
// team bonus flags, inventories, explosion slots and the scalar world
// globals) lies in one block of 6,990 bytes that opens with the small
// projectile array; the snapshot area ends exactly where the block begins.
// The instant replay saves the block with one block copy and puts it back
// with another.  The start-up defaults give the display, input and world
// globals their first values, once per program start.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 GameStateBlock = SmallProjectile;  // the block opens with the small projectiles
constexpr u32 BLOCK_DWORDS = 1747;               // 1,747 double words and one word: 6,990 bytes

// Copies the block ESI -> EDI: the double words, then the last word.
void copy_state_block() {
    R.ECX = BLOCK_DWORDS;
    rt_movs(4, 1, R.DS_base);
    rt_movs(2, 0, R.DS_base);
}

// Start values of the start-up defaults.  Several world globals lie at
// addresses that are not multiples of 4; they are stored where they are.
struct StartValue {
    u32 address;
    u32 value;
};
constexpr StartValue START_VALUES[] = {
    {mouse_y, 512},
    {mouse_x, 512},
    {mouse_ref_x, 512},
    {mouse_ref_y, 512},
    {turn_time_left, 4950},  // 99 seconds of 50 ticks
    {marker_hidden, 150},
    {shot_strength, 16},  // at rest
    {fuse_setting, 150},  // 3 seconds
    {idle_ticks, 500},
    {shown_strength, 16},
    {power_bar_origin, 16},
    {power_bar_drawn, 16},
    {wind_bar_drawn, 16},
    {turn_length_ticks, 1299},
    {game_running, 1},
    {line_length, 150},
    {line_tool_param, 4},
    {steer_ticks, 64},
    {gravity, 61},
    {slide_factor, 230},
    {wind_limit, 16},
    {last_unit_slot + 0, 3},  // the next unit chosen in each team is place 0
    {last_unit_slot + 4, 3},
    {last_unit_slot + 8, 3},
    {last_unit_slot + 12, 3},
    {fire_held, 1},
    {shot_timer, 0xFFFFFFFFu},
    {last_victim, 16},
    {view_scale, 0x10000},  // 1.0
};

// Runs of double words the defaults set to 0: first address, word count.
struct ZeroRun {
    u32 address;
    u32 words;
};
constexpr ZeroRun ZERO_RUNS[] = {
    // game flow and display
    {undo_logging, 1},
    {previous_theme, 2},  // and the theme
    {draw_count, 3},         // and both mouse buttons
    {mouse_left_prev, 1},
    {mouse_right_prev, 1},
    {display_mode, 2},  // mode 13h, page 0
    // world
    {zoom_state, 3},
    {RandomGenerator_seed, 3},  // seed, addend and the word after
    {current_unit, 2},  // and current_team
    {marker_speed, 2},
    {aim_dx, 3},
    {entry_active, 5},  // the landscape code entry, then the wind
    {found_unit, 2},
    {turn_input, 1},
    {tunnel_state, 23},
    {swing_line_state, 3},
    {line_tool_word, 1},
    {shell39_mark, 33},  // screen shake, weapon-panel slot, turn-clock suppression, ...
    {round_robin_unit, 4},
    {hotkey_down, 40},
    {react_full_damage, 12},
    {teams_alive, 1},
    {team_out_announced, 11},  // up to the logic tick counter
    {view_left, 11},           // the view and camera up to the end of the block
};

}  // namespace

// Save the game state: the live block into the snapshot.  Keeps every
// register but EAX.
void mxls_40041d() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = GameStateBlock;
    R.EDI = GameStateSnapshot;
    copy_state_block();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Restore the game state: the snapshot back into the live block, then the
// unit occupancy mask is made again from the restored unit records.  The
// landscape and the mask itself are not part of the block.
void mxls_400437() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = GameStateSnapshot;
    R.EDI = GameStateBlock;
    copy_state_block();
    call(0x400437, mxls_41a334);  // rebuild the unit mask bits
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Clear the three bonus flags of each of the four teams.  Keeps every
// register but EAX.
void mxls_400456() {
    push32(R.EDX);
    R.EAX = 0;
    R.EDX = 0;
    do {
        poll_tick();
        wr32(TeamBonusFlags + R.EDX, R.EAX);
        wr32(TeamBonusFlags + R.EDX + 4, R.EAX);
        wr32(TeamBonusFlags + R.EDX + 8, R.EAX);
        R.EDX += 12;
    } while (R.EDX != 4 * 12);
    R.EDX = pop32();
    RET();
}

// Start-up defaults: the first values of the display, input and world
// globals.  Returns EAX = 0 and keeps every other register.
void mxls_400477() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    call(0x400477, mxls_400456);
    for (const StartValue& v : START_VALUES) wr32(v.address, v.value);
    wr16(obstacle_mask, 0xFFFF);  // every unit is an obstacle
    for (const ZeroRun& run : ZERO_RUNS)
        for (u32 i = 0; i < run.words; i++) wr32(run.address + 4 * i, 0);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    R.EAX = 0;
    RET();
}
