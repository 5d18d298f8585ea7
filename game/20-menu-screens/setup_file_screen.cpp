// Screen 12, the way to the setup file: save, load, reset to the defaults,
// a button without an action, the file list (screen 40) and back to screen
// 4; and screen 14, which asks to confirm the chosen action.  A confirmed
// save or load first shows its message and runs on the third input call
// after the click, so that the message is on the screen during the file
// work; a confirmed reset runs at once.  Every routine keeps every
// register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMenuButtons = 5;
constexpr u32 kOneCall = 0x10000;  // a waiting input call, in the high half of setup_action_state
constexpr u32 kPendingSave = 0x20001, kPendingLoad = 0x20002;

void start_slide_in(u32 id) {
    wr32(screen_id, id);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
}

void add_button(u32 ret, u32 centre, u32 row, u32 label) {
    R.EAX = centre;
    R.EDX = row;
    R.EBX = label;
    call(ret, mxls_410aa3);
}

u32 hit_test(u32 ret) {
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(ret, mxls_410b1c);
    return R.EAX;
}

void go_to(u32 id) {
    wr32(screen_id, id);
    wr32(panel_open, 0);
}

}  // namespace

// Draws screen 12: the title, the five labels as buttons 1-5, back (6).
void mxls_412ebd() {
    push_kept();
    call(0x412ebd, mxls_417cb1);
    R.EAX = 12;
    R.EDX = setup_menu_title;
    call(0x412ebd, mxls_4108f1);
    wr32(button_count, 0);
    for (u32 i = 0; i < kMenuButtons; i++) add_button(0x412ebd, 160, 60 + 12 * i, rd32(setup_menu_labels + 4 * i));
    add_button(0x412ebd, 160, 144, team_list_back_label);
    pop_kept();
    RET();
}

// Builds screen 12.
void mxls_412f06() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x412f06, mxls_412ebd);
    start_slide_in(12);
    RET();
}

// Input of screen 12, without a click guard: buttons 1-3 choose the action
// and ask for it on screen 14, 5 lists the files, 6 goes back; 4 does
// nothing.
void mxls_413099() {
    push_kept();
    if (rd32(mouse_left) != 0 || rd32(mouse_right) != 0) {
        for (u32 i = 0; i < 3; i++) {
            poll_tick();
            if (hit_test(0x413099) == i + 1) {
                wr32(setup_action, i);
                go_to(14);
            }
        }
        if (hit_test(0x413099) == 5) go_to(40);
        if (hit_test(0x413099) == 6) go_to(4);
    }
    pop_kept();
    RET();
}

// Draws screen 14: the question of the chosen action, yes (1) and no (2).
void mxls_413146() {
    push_kept();
    call(0x413146, mxls_417cb1);
    wr32(button_count, 0);
    const u32 action = rd32(setup_action);
    R.EAX = 78;
    R.EDX = action == 0 ? save_question : action == 1 ? load_question : reset_question;
    call(0x413146, mxls_4108f1);
    add_button(0x413146, 144, 90, quit_yes_label);
    add_button(0x413146, 176, 90, quit_no_label);
    pop_kept();
    RET();
}

// Builds screen 14 with nothing pending.
void mxls_4131b4() {
    call(0x4131b4, mxls_413146);
    wr32(setup_action_state, 0);
    wr32(pointer_x, 176);
    wr32(pointer_y, 96);
    start_slide_in(14);
    RET();
}

// Input of screen 14, one step a call.
void mxls_413212() {
    push_kept();
    const u32 pending = rd32(setup_action_state);
    if (rd32(setup_return_countdown) != 0) {
        const u32 left = rd32(setup_return_countdown) - 1;
        wr32(setup_return_countdown, left);
        if (left == 0) go_to(12);
    } else if (pending != 0) {
        if ((i32)pending >= 3) {
            wr32(setup_action_state, pending - kOneCall);
        } else {
            if (pending == 1) call(0x413212, mxls_412fdf);  // save
            if (pending == 2) call(0x413212, mxls_413037);  // load
            go_to(12);
        }
    } else if (rd32(mouse_left) != 0) {
        if (hit_test(0x413212) == 1) {
            switch (rd32(setup_action)) {
            case 0:
                wr32(setup_action_state, kPendingSave);
                R.EAX = 114;
                R.EDX = saving_message;
                call(0x413212, mxls_4108f1);
                break;
            case 1:
                wr32(setup_action_state, kPendingLoad);
                R.EAX = 114;
                R.EDX = loading_message;
                call(0x413212, mxls_4108f1);
                break;
            case 2:
                call(0x413212, mxls_41307c);  // reset to the defaults
                go_to(12);
                break;
            default: break;
            }
        }
        if (hit_test(0x413212) == 2) go_to(12);
    }
    pop_kept();
    RET();
}
