// The two pages of fixed text that the top-level menu's fifth button opens:
// screen 11 and then screen 46, each a title, eleven lines and one button;
// the second page's button leads back to the top-level menu.  And the
// routine that changes a line of the first page in place, reached only
// through a function pointer of the game's data.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kLines = 11;
constexpr u32 kMaxChanged = 32;

// A page: the title, the eleven lines of `table`, one button labelled
// `label` at (160, 150).
void draw_page(u32 ret, u32 title, u32 table, u32 label) {
    call(ret, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = title;
    call(ret, mxls_41092c);
    wr32(button_count, 0);
    for (u32 k = 0; k < kLines; k++) {
        R.EAX = 18 + 12 * k;
        R.EDX = rd32(table + 4 * k);
        call(ret, mxls_4108f1);
    }
    R.EAX = 160;
    R.EDX = 150;
    R.EBX = label;
    call(ret, mxls_410aa3);
}

// The left button on button 1 leaves to screen `next`.
void leave_on_click(u32 ret, u32 next) {
    if (rd32(mouse_left) == 0) return;
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(ret, mxls_410b1c);
    if (R.EAX == 1) {
        wr32(panel_open, 0);
        wr32(screen_id, next);
    }
}

}  // namespace

// Adds k + 1 to each byte of line EAX = k of the first page, up to its
// terminator and at most 32 bytes.  Lines outside 0-10 are left alone.
void mxls_415e33() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 k = R.EAX;
    if (k < kLines) {
        const u32 text = rd32(text_page1_lines + 4 * k);
        const u8 d = (u8)(k + 1);
        for (u32 j = 0; j < kMaxChanged; j++) {
            poll_tick();
            const u8 c = rd8(text + j);
            if (c == 0) break;
            wr8(text + j, (u8)(c + d));
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Draws screen 11.
void mxls_415edd() {
    push_kept();
    draw_page(0x415edd, text_page1_title, text_page1_lines, next_page_label);
    pop_kept();
    RET();
}

// Builds screen 11.  EAX = the tick.
void mxls_415f35() {
    push_kept();
    push32(R.EBP);
    wr32(pointer_x, 160);
    wr32(pointer_y, 156);
    call(0x415f35, mxls_415edd);
    wr32(screen_id, 11);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
    R.EBP = pop32();
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 11: on to screen 46.
void mxls_415f6f() {
    push_kept();
    leave_on_click(0x415f6f, 46);
    pop_kept();
    RET();
}

// Draws screen 46.
void mxls_415fa7() {
    push_kept();
    draw_page(0x415fa7, text_page2_title, text_page2_lines, team_list_back_label);
    pop_kept();
    RET();
}

// Input of screen 46: back to the top-level menu.
void mxls_41602b() {
    push_kept();
    leave_on_click(0x41602b, 1);
    pop_kept();
    RET();
}
