// Screen 9, three on/off switches (films, the display mode, the hand-over
// transition), and screen 40, a scrolling list of the files that match one
// of two patterns with a button that switches between them.  Every routine
// keeps every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMarkColumn = 24;
constexpr u32 kSwitches = 3;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kScrollTicks = 6;
constexpr u32 kKindTicks = 26;
constexpr u32 kShownNames = 8;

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

u32 switch_value(u32 s) { return s == 0 ? films_on : s == 1 ? display_mode : camera_travel; }

bool any_button() { return rd32(mouse_left) != 0 || rd32(mouse_right) != 0; }

}  // namespace

// Writes switch EAX's mark into its label: "OFF" for 0, else " ON".
void mxls_412a31() {
    const u32 s = R.EAX;
    const u32 text = rd32(toggle_labels + 4 * s) + kMarkColumn;
    const char* mark = rd32(switch_value(s)) != 0 ? " ON" : "OFF";
    for (u32 i = 0; i < 3; i++) wr8(text + i, (u8)mark[i]);
    RET();
}

// Draws screen 9: the title, the three switches and back (4).
void mxls_412aa6() {
    push_kept();
    call(0x412aa6, mxls_417cb1);
    R.EAX = 12;
    R.EDX = display_title;
    call(0x412aa6, mxls_4108f1);
    wr32(button_count, 0);
    for (u32 s = 0; s < kSwitches; s++) {
        R.EAX = s;
        call(0x412aa6, mxls_412a31);
        add_button(0x412aa6, 160, 48 + 24 * s, rd32(toggle_labels + 4 * s));
    }
    add_button(0x412aa6, 160, 144, team_list_back_label);
    pop_kept();
    RET();
}

// Builds screen 9.
void mxls_412b0e() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x412b0e, mxls_412aa6);
    start_slide_in(9);
    RET();
}

// Input of screen 9: a click flips its switch; the display mode is
// switched behind a fade to black and back.
void mxls_412b48() {
    push_kept();
    if (!any_button()) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        if ((i32)(now - rd32(last_click_tick)) >= (i32)kRepeatTicks) {
            wr32(last_click_tick, now);
            for (u32 s = 0; s < kSwitches; s++) {
                poll_tick();
                if (hit_test(0x412b48) != s + 1) continue;
                wr8(switch_value(s), rd8(switch_value(s)) ^ 1);
                if (s == 1) {
                    call(0x412b48, mxls_41074d);
                    wr32(display_ready, 0);
                    R.EAX = rd32(display_mode);
                    call(0x412b48, mxls_4029b6);
                    call(0x412b48, mxls_4107aa);
                }
                R.EAX = s;
                call(0x412b48, mxls_412a31);
                R.EAX = s + 1;
                call(0x412b48, mxls_410d09);
            }
        }
        if (hit_test(0x412b48) == 4) {
            wr32(screen_id, 4);
            wr32(panel_open, 0);
        }
    }
    pop_kept();
    RET();
}

// Draws screen 40: the title, eight names from dir_scan_state on, and its
// four buttons.  The names are drawn from a terminated copy on the stack.
void mxls_412c34() {
    push_kept();
    push32(R.EBP);
    enter(12);
    call(0x412c34, mxls_417cb1);
    R.EAX = 12;
    R.EDX = file_list_title;
    call(0x412c34, mxls_4108f1);
    wr32(button_count, 0);
    const u32 copy = R.EBP - 12;
    for (u32 i = 0; i < kShownNames; i++) {
        poll_tick();
        const u32 name = dir_list_names + 8 * (rd32(dir_scan_state) + i);
        for (u32 c = 0; c < 8; c++) wr8(copy + c, rd8(name + c));
        wr8(copy + 8, 0);
        R.EAX = 160;
        R.EDX = 48 + 12 * i;
        R.EBX = copy;
        call(0x412c34, mxls_41092c);
    }
    add_button(0x412c34, 55, 36, scroll_up_label);
    add_button(0x412c34, 55, 144, page_on_label);
    add_button(0x412c34, 265, 144, team_list_back_label);
    add_button(0x412c34, 265, 36, file_list_kind_label);
    leave();
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Builds screen 40: a fresh listing of the first pattern from its top.
void mxls_412cf0() {
    push_kept();
    wr32(dir_scan_state, 0);
    R.EAX = setup_file_pattern;
    call(0x412cf0, mxls_406cd4);
    wr32(file_list_kind, 1);
    wr32(pointer_x, 265);
    wr32(pointer_y, 150);
    call(0x412cf0, mxls_412c34);
    start_slide_in(40);
    pop_kept();
    RET();
}

// Input of screen 40: scrolling at most every 6 ticks, the kind switch at
// most every 26, back to screen 12 at once.
void mxls_412d5e() {
    push_kept();
    if (!any_button()) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        const i32 since = (i32)(now - rd32(last_click_tick));
        if (since >= (i32)kScrollTicks) {
            if (hit_test(0x412d5e) == 1) {
                i32 first = (i32)rd32(dir_scan_state) - 1;
                if (first < 0) first = 0;
                wr32(dir_scan_state, (u32)first);
                call(0x412d5e, mxls_412c34);
                wr32(last_click_tick, now);
            }
            if (hit_test(0x412d5e) == 2) {
                if ((i32)rd32(dir_list_count) - (i32)kShownNames > (i32)rd32(dir_scan_state))
                    wr32(dir_scan_state, rd32(dir_scan_state) + 1);
                call(0x412d5e, mxls_412c34);
                wr32(last_click_tick, now);
            }
            if (since >= (i32)kKindTicks && hit_test(0x412d5e) == 4) {
                wr8(file_list_kind, rd8(file_list_kind) ^ 1);
                const bool setups = rd32(file_list_kind) == 1;
                push32(setups ? setup_kind_format : bank_kind_format);
                push32(file_list_kind_label);
                call(0x412d5e, mxls_43a29d);
                R.ESP += 8;
                wr32(dir_scan_state, 0);
                R.EAX = setups ? setup_file_pattern : bank_file_pattern;
                call(0x412d5e, mxls_406cd4);
                call(0x412d5e, mxls_412c34);
                wr32(last_click_tick, now);
            }
        }
        if (hit_test(0x412d5e) == 3) {
            wr32(screen_id, 12);
            wr32(panel_open, 0);
        }
    }
    pop_kept();
    RET();
}
