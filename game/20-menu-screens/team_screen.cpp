// The team screen (screen 3): one roster team with its five name lines, its
// control type, start energy, marker picture and speech bank, and buttons
// to step through the 16 roster teams, clear the team and leave; and the
// yes-or-no question of screen 15 that clears a team whose name was left
// blank.  Every routine keeps every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBankColumn = 16;
constexpr u32 kEnergyColumn = 7;
constexpr u32 kLastControlType = 3;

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

}  // namespace

// Draws the team screen for record selected_team and registers its 13
// buttons: the five name lines, the control type, previous and next team,
// leave, the start energy, clear, the marker and the speech bank.
void mxls_411ca1() {
    push_kept();
    push32(R.EBP);
    const u32 r = rd32(selected_team);
    call(0x411ca1, mxls_411069);
    wr32(message_shown, 0);
    call(0x411ca1, mxls_411a2b);
    call(0x411ca1, mxls_417cb1);
    wr32(button_count, 0);
    add_button(0x411ca1, 160, 6, rd32(edit_lines));
    R.EAX = TeamStyleRecord + TeamStyleRecord_size * r + TeamStyleRecord_speech_bank;
    R.EDX = speech_bank_line + kBankColumn;
    call(0x411ca1, mxls_411c51);
    for (u32 f = 1; f < 5; f++) add_button(0x411ca1, 160, 30 + 12 * f, rd32(edit_lines + 4 * f));
    // A control type from a setup file outside 0-3 shows the nearest label.
    i32 type = (i32)rd32(control_type + 4 * r);
    if (type < 0) type = 0;
    if (type > (i32)kLastControlType) type = kLastControlType;
    add_button(0x411ca1, 55, 24, rd32(control_type_labels + 4 * (u32)type));
    add_button(0x411ca1, 55, 138, previous_team_label);
    add_button(0x411ca1, 55, 126, next_page_label);
    add_button(0x411ca1, 265, 132, team_list_back_label);
    R.EAX = energy_line + kEnergyColumn;
    R.EDX = rd32(start_energy + 4 * r);
    R.EBX = 3;
    call(0x411ca1, mxls_411013);
    add_button(0x411ca1, 232, 24, energy_line);
    add_button(0x411ca1, 160, 132, clear_team_label);
    add_button(0x411ca1, 160, 96, marker_line);
    add_button(0x411ca1, 160, 108, speech_bank_line);
    call(0x411ca1, mxls_4163bd);
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Builds screen 3: the pointer on the leave button, no name line typed,
// and the banks to be listed afresh at the first use.  EAX = the tick.
void mxls_411ead() {
    push_kept();
    wr32(pointer_x, 265);
    wr32(pointer_y, 150);
    wr32(edit_line, 0);
    call(0x411ead, mxls_411ca1);
    wr32(screen_id, 3);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);
    wr32(panel_open, 1);
    wr32(dir_scan_state, 0xFFFFFFFFu);
    wr32(slide_tick, rd32(tick));
    R.EAX = rd32(tick);
    pop_kept();
    RET();
}

// Builds screen 15, the question whether to clear the team.
void mxls_411f16() {
    push_kept();
    wr32(text_entry, 0);
    call(0x411f16, mxls_417cb1);
    wr32(button_count, 0);
    R.EAX = 78;
    R.EDX = clear_team_question;
    call(0x411f16, mxls_4108f1);
    add_button(0x411f16, 144, 90, quit_yes_label);
    add_button(0x411f16, 176, 90, quit_no_label);
    wr32(pointer_x, 176);
    wr32(pointer_y, 96);
    start_slide_in(15);
    pop_kept();
    RET();
}

// Input of screen 15, left button only and without a click guard: button
// 1 clears the record, both buttons go back to the team screen.
void mxls_411fb1() {
    push_kept();
    if (rd32(mouse_left) != 0) {
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x411fb1, mxls_410b1c);
        if (R.EAX == 1) {
            call(0x411fb1, mxls_411df5);
            wr32(panel_open, 0);
            wr32(screen_id, 3);
        }
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x411fb1, mxls_410b1c);
        if (R.EAX == 2) {
            wr32(panel_open, 0);
            wr32(screen_id, 3);
        }
    }
    pop_kept();
    RET();
}
