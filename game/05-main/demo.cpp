// The self-running demo's start.
//
// When the menu sits on its top-level screen with no round running and
// nobody touches the mouse or the keyboard for demo_delay seconds, the
// demo starts: demo_mode is set, a team choice made, the panel slides out
// and a new game is asked for behind a fade to black.  The panel step
// starts the game once the panel is out and the screen is black.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr i32 TICKS_PER_SECOND = 50;
constexpr u32 NEW_GAME_SCREEN = 0xFFFFFFFFu;  // screen id -1: start a new game

}  // namespace

// Demo idle check, the last step of the menu panel's tick: no register
// inputs; keeps EBX, ECX, EDX, ESI and EDI.
void mxls_41721c() {
    push32(R.EDX);
    push32(R.ECX);

    const i32 state = (i32)rd32(replay_state);
    if (state != 2 && state != 3) {
        if ((i32)rd32(screen_id) >= 2 || rd32(game_running) != 0) wr32(last_input_tick, rd32(tick));
        if (rd32(menu_active) == 0 || rd32(input_activity) != 0 || rd32(text_input_seen) != 0 ||
            rd32(edit_line) != 0)
            wr32(last_input_tick, rd32(tick));
        const i32 due = (i32)(rd32(last_input_tick) + rd32(demo_delay) * TICKS_PER_SECOND);
        if (due < (i32)rd32(tick) && (i32)rd32(screen_id) >= 1) {
            wr32(demo_mode, 1);
            R.EAX = 2;
            R.EDX = rd32(max_selected_teams);
            call(0x41721C, mxls_425992);  // second generator, 2..limit
            wr32(selected_team_count, R.EAX);
            // The first n team records, and never a bit beyond the 20 records.
            u32 mask = 0;
            for (i32 i = 0; i < (i32)R.EAX && i < 20; i++) mask |= 1u << i;
            wr32(roster_selection, mask);
            wr32(panel_open, 0);
            wr32(screen_id, NEW_GAME_SCREEN);
            call(0x41721C, mxls_410510);  // fade to black
        }
    }

    R.ECX = pop32();
    R.EDX = pop32();
    RET();
}
