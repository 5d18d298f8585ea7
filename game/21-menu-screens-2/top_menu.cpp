// The input of the top-level menu (screen 1) and of the quit question
// (screen 2).  The top-level menu leads to the team choice of a new game or
// of the mission series, the team editor, the quit question, the options,
// screens 11 and 16 and the mission ranking; a new game and the missions
// need two roster teams in use, and the missions are not offered in a link
// game.  The quit question ends the game through the quit fade or goes
// back.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kTeamChoice = 10;
constexpr u32 kRankingScreen = 44;
constexpr u32 kTopMenu = 1;
// Screens opened by buttons 2-6.
constexpr u32 kPlainTargets[] = {3, 2, 4, 11, 16};

u32 hit_at_pointer(u32 caller) {
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(caller, mxls_410b1c);
    return R.EAX;
}

bool two_teams(u32 caller) {
    call(caller, mxls_410d4b);
    return R.EAX == 1;
}

void open_screen(u32 id) {
    wr32(panel_open, 0);
    wr32(screen_id, id);
}

}  // namespace

// Top-level menu input, on every step with the left button down; every
// test hit-tests the pointer anew.
void mxls_416783() {
    push_kept();
    push32(R.EBP);
    if (rd32(mouse_left) != 0) {
        if (two_teams(0x416783) && hit_at_pointer(0x416783) == 1) {
            open_screen(kTeamChoice);
            wr32(mission_mode, 0);
        }
        for (u32 b = 0; b < 5; b++)
            if (hit_at_pointer(0x416783) == b + 2) open_screen(kPlainTargets[b]);
        if (rd32(link_play) == 0 && two_teams(0x416783)) {
            if (hit_at_pointer(0x416783) == 7) {
                open_screen(kTeamChoice);
                wr32(mission_mode, 1);
                wr32(mission_index, 0);
            }
            if (hit_at_pointer(0x416783) == 8) open_screen(kRankingScreen);
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Quit question input: button 1 starts the quit fade, button 2 goes back.
void mxls_416905() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(mouse_left) != 0) {
        if (hit_at_pointer(0x416905) == 1) call(0x416905, mxls_41051a);
        if (hit_at_pointer(0x416905) == 2) open_screen(kTopMenu);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
