// Screen 5, the game options: eleven lines, ten of them one option each
// with its value in characters 24-29 of the line, the eleventh leading to
// screen 8; a left click steps an option up, a right click down, and the
// on/off options switch whichever button is pressed.  Which line shows and
// changes which option is set by the game's two tables of case addresses.
// Screen 8 asks whether to reset the roster teams' results.  Every routine
// keeps every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kLines = 11;
constexpr u32 kValueColumn = 27;
constexpr u32 kWordColumn = 24;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kBackButton = 12;
constexpr u32 kNextButton = 13;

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

void put_text(u32 at, const char* text) {
    for (u32 i = 0; text[i] != 0; i++) wr8(at + i, (u8)text[i]);
}

void switch_low_bit(u32 option) { wr8(option, rd8(option) ^ 1); }

// The line's value as a number, or "OFF" when `off` says so.
void number_or_off(u32 line, u32 value, bool off) {
    if (off) {
        put_text(line + kValueColumn, "OFF");
    } else {
        R.EAX = line + kValueColumn;
        R.EDX = value;
        R.EBX = 3;
        call(0x413755, mxls_411013);
    }
}

void on_off(u32 line, u32 option) { put_text(line + kValueColumn, rd32(option) != 0 ? " ON" : "OFF"); }

}  // namespace

// Line value: EAX = line 0-10; writes the value of the line's option into
// its text through the case that the value table names.
void mxls_413755() {
    push_kept();
    push32(R.EBP);
    const u32 i = R.EAX;
    if (i < kLines) {
        const u32 line = rd32(option_lines + 4 * i);
        const u32 target = rd32(option_value_cases + 4 * i);
        switch (target) {
        case 0x41376C: number_or_off(line, rd32(rounds_to_win), false); break;
        case 0x41378A: number_or_off(line, rd32(round_time_minutes), (i32)rd32(round_time_minutes) > 34); break;
        case 0x4137A8: number_or_off(line, rd32(turn_time_seconds), (i32)rd32(turn_time_seconds) > 69); break;
        case 0x4137C6:
            put_text(line + kWordColumn, rd32(GameOptions_random_placement) != 0 ? "RANDOM" : " TEAMS");
            break;
        case 0x413851:
            number_or_off(line, rd32(GameOptions_start_objects), rd32(GameOptions_start_objects) == 0);
            break;
        case 0x41386D: on_off(line, instant_replay); break;
        case 0x413899: on_off(line, round_clock_shown); break;
        case 0x4138A4: on_off(line, extra_time_allowed); break;
        case 0x4138AD: on_off(line, big_explosions); break;
        case 0x4138B6: on_off(line, auto_camera); break;
        case 0x4138DD: break;
        default: call_ind(0x413755, target); break;
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Draws screen 5: the title, the eleven lines as buttons 1-11 (line 8
// apart near the bottom), back (12) and on to screen 41 (13).
void mxls_4138e2() {
    push_kept();
    call(0x4138e2, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = game_options_title;
    call(0x4138e2, mxls_41092c);
    wr32(button_count, 0);
    for (u32 i = 0; i < kLines; i++) {
        R.EAX = i;
        call(0x4138e2, mxls_413755);
        const u32 row = i <= 7 ? 15 + 12 * i : i == 8 ? 140 : 3 + 12 * i;
        add_button(0x4138e2, 160, row, rd32(option_lines + 4 * i));
    }
    add_button(0x4138e2, 215, 157, team_list_back_label);
    add_button(0x4138e2, 105, 157, next_page_label);
    pop_kept();
    RET();
}

// Builds screen 5.  EAX = the tick.
void mxls_413974() {
    wr32(pointer_x, 105);
    wr32(pointer_y, 161);
    call(0x413974, mxls_4138e2);
    start_slide_in(5);
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 5: the option lines under the click guard, the two leave
// buttons whenever a button is held.
void mxls_4139dd() {
    push_kept();
    i32 step = 0;
    if (rd32(mouse_left) != 0)
        step = 1;
    else if (rd32(mouse_right) != 0)
        step = -1;
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        if ((i32)(now - rd32(last_click_tick)) >= (i32)kRepeatTicks) {
            wr32(last_click_tick, now);
            for (u32 i = 0; i < kLines; i++) {
                poll_tick();
                if (hit_test(0x4139dd) != i + 1) continue;
                const u32 target = rd32(option_click_cases + 4 * i);
                switch (target) {
                case 0x413A70: {
                    u32 v = rd32(rounds_to_win) + (u32)step;
                    if ((i32)v <= 0) v = 9;
                    if (v >= 10) v = 1;
                    wr32(rounds_to_win, v);
                    break;
                }
                case 0x413AA9: {
                    u32 v = rd32(round_time_minutes) + (u32)(5 * step);
                    if ((i32)v < 5) v = 35;
                    if (v >= 36) v = 5;
                    wr32(round_time_minutes, v);
                    break;
                }
                case 0x413AE0: {
                    u32 v = rd32(turn_time_seconds) + (u32)(10 * step);
                    if ((i32)v < 10) v = 70;
                    if (v >= 71) v = 10;
                    wr32(turn_time_seconds, v);
                    wr32(turn_length_ticks, v * 50);
                    break;
                }
                case 0x413B22: switch_low_bit(GameOptions_random_placement); break;
                case 0x413B2E: {
                    u32 v = rd32(GameOptions_start_objects) + (u32)step;
                    if ((i32)v < 0) v = 8;
                    if (v >= 9) v = 0;
                    wr32(GameOptions_start_objects, v);
                    break;
                }
                case 0x413B5A: switch_low_bit(instant_replay); break;
                case 0x413B63: switch_low_bit(round_clock_shown); break;
                case 0x413B6C: switch_low_bit(extra_time_allowed); break;
                case 0x413B75:
                    wr32(panel_open, 0);
                    wr32(screen_id, 8);
                    break;
                case 0x413B89: switch_low_bit(big_explosions); break;
                case 0x413B92: switch_low_bit(auto_camera); break;
                default: call_ind(0x4139dd, target); break;
                }
                R.EAX = i;
                call(0x4139dd, mxls_413755);
                R.EAX = i + 1;
                call(0x4139dd, mxls_410d09);
            }
        }
        if (hit_test(0x4139dd) == kBackButton) {
            wr32(panel_open, 0);
            wr32(screen_id, 4);
        }
        if (hit_test(0x4139dd) == kNextButton) {
            wr32(panel_open, 0);
            wr32(screen_id, 41);
        }
    }
    pop_kept();
    RET();
}

// Builds screen 8, the statistics reset question.  EAX = the tick.
void mxls_41364a() {
    push_kept();
    wr32(pointer_x, 176);
    wr32(pointer_y, 96);
    call(0x41364a, mxls_417cb1);
    wr32(button_count, 0);
    R.EAX = 78;
    R.EDX = stats_reset_question;
    call(0x41364a, mxls_4108f1);
    add_button(0x41364a, 144, 90, quit_yes_label);
    add_button(0x41364a, 176, 90, quit_no_label);
    start_slide_in(8);
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 8, left button only: button 1 resets the results of
// roster teams 0-15, both go back to screen 5.
void mxls_4136c3() {
    push_kept();
    if (rd32(mouse_left) != 0) {
        if (hit_test(0x4136c3) == 1) {
            call(0x4136c3, mxls_410fde);
            wr32(panel_open, 0);
            wr32(screen_id, 5);
        }
        if (hit_test(0x4136c3) == 2) {
            wr32(panel_open, 0);
            wr32(screen_id, 5);
        }
    }
    pop_kept();
    RET();
}
