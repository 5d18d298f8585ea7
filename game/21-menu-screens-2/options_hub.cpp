// The options hub (screen 4): a title and five buttons that lead to the
// option screens 5, 6, 12, 7 and 9, and a sixth back to the top-level menu.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kHubScreen = 4;
constexpr u32 kLabels = 5;
// Screen opened by each button, 1-6.
constexpr u32 kTargets[kLabels + 1] = {5, 6, 12, 7, 9, 1};

}  // namespace

// The hub's contents.
void mxls_4148fe() {
    push_kept();
    call(0x4148fe, mxls_417cb1);
    wr32(button_count, 0);
    R.EAX = 160;
    R.EDX = 12;
    R.EBX = options_hub_title;
    call(0x4148fe, mxls_41092c);
    for (u32 k = 0; k < kLabels; k++) {
        R.EAX = 160;
        R.EDX = 48 + 12 * k;
        R.EBX = rd32(OptionsHubLabels + 4 * k);
        call(0x4148fe, mxls_410aa3);
    }
    R.EAX = 160;
    R.EDX = 144;
    R.EBX = team_list_back_label;
    call(0x4148fe, mxls_410aa3);
    pop_kept();
    RET();
}

// Builds and opens the hub.  EAX = the logic tick.
void mxls_41494c() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x41494c, mxls_4148fe);
    wr32(screen_id, kHubScreen);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    R.EAX = rd32(tick);
    wr32(slide_tick, R.EAX);
    RET();
}

// Hub input: a left press on a button opens its screen.
void mxls_414986() {
    push_kept();
    if (rd32(mouse_left) != 0) {
        for (u32 k = 1; k <= kLabels + 1; k++) {
            R.EAX = rd32(pointer_x);
            R.EDX = rd32(pointer_y);
            call(0x414986, mxls_410b1c);
            if (R.EAX == k) {
                wr32(panel_open, 0);
                wr32(screen_id, kTargets[k - 1]);
            }
        }
    }
    pop_kept();
    RET();
}
