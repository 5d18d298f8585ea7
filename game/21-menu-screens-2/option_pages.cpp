// Option pages 2 and 3 (screens 41 and 42): eleven and five options, each a
// button whose label ends in a three-character value field at characters
// 27-29.  A left click steps an option forward, a right click back (both
// buttons: forward); the 0-3 options wrap by AND 3, the on/off options flip
// bit 0 of their lowest byte, the bomb fuse runs 0-4.  The switches of the
// game's code are taken through its jump tables, read at every call.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kField = 27;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kPage2Options = 11;
constexpr u32 kPage3Options = 5;

void put_field(u32 table, u32 index, const char* text) {
    const u32 label = rd32(table + 4 * index);
    for (u32 i = 0; i < 3; i++) wr8(label + kField + i, (u8)text[i]);
}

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

// The step of a click: +1 for the left button (also with the right one), -1
// for the right button alone, 0 for none.
i32 click_step() {
    if (rd32(mouse_left) != 0) return 1;
    if (rd32(mouse_right) != 0) return -1;
    return 0;
}

// The options of page 2 in order, from 461B68h on, by the kind of their
// value, and the case addresses of their value fields and clicks.
enum class Kind { count, level, on_off };
constexpr Kind kPage2Kinds[kPage2Options] = {Kind::count,  Kind::count,  Kind::count,  Kind::level,
                                             Kind::level,  Kind::on_off, Kind::count,  Kind::on_off,
                                             Kind::on_off, Kind::on_off, Kind::on_off};
constexpr u32 kPage2ValueCases[kPage2Options] = {0x413D16, 0x413D2B, 0x413D33, 0x413D3B, 0x413D50, 0x413D58,
                                                 0x413D60, 0x413D68, 0x413D70, 0x413D78, 0x413D80};
constexpr u32 kPage2ClickCases[kPage2Options] = {0x413ED3, 0x413EE7, 0x413EFB, 0x413F0C, 0x413F1D, 0x413F2E,
                                                 0x413F37, 0x413F48, 0x413F51, 0x413F5A, 0x413F63};

// The option whose case starts at `target`, or `count` for none.
u32 case_index(const u32* cases, u32 count, u32 target) {
    for (u32 k = 0; k < count; k++)
        if (cases[k] == target) return k;
    return count;
}

void step_cycle(u32 option, i32 step) { wr32(option, (rd32(option) + (u32)step) & 3); }
void flip(u32 option) { wr8(option, rd8(option) ^ 1); }

// The writers' calling form: EAX = label table, EDX = value, EBX = index.
void write_field(u32 ret, GuestFn writer, u32 table, u32 value, u32 index) {
    R.EAX = table;
    R.EDX = value;
    R.EBX = index;
    call(ret, writer);
}

}  // namespace

// On/off field: EAX = label table, EDX = value, EBX = index.  Changes EAX,
// EBX and EDX.
void mxls_413c02() {
    R.EBX *= 4;
    const u32 label = rd32(R.EAX + R.EBX);
    const char* text = R.EDX != 0 ? " ON" : "OFF";
    for (u32 i = 0; i < 3; i++) wr8(label + kField + i, (u8)text[i]);
    RET();
}

// Count field: "OFF" for 0, else two spaces and the digit of the value's
// lowest byte.  Changes EAX, EBX and EDX.
void mxls_413c31() {
    R.EBX *= 4;
    const u32 label = rd32(R.EAX + R.EBX);
    if (R.EDX == 0) {
        wr8(label + kField, 'O');
        wr8(label + kField + 1, 'F');
        wr8(label + kField + 2, 'F');
    } else {
        wr8(label + kField, ' ');
        wr8(label + kField + 1, ' ');
        wr8(label + kField + 2, (u8)('0' + lo8(R.EDX)));
    }
    RET();
}

// Level field: OFF, MIN, MED, MAX for 0-3; other values leave it.
// Changes EAX, EBX and EDX.
void mxls_413c75() {
    if (R.EDX > 3) RET();
    R.EBX *= 4;
    const u32 label = rd32(R.EAX + R.EBX) + kField;
    const u32 target = rd32(level_field_cases + 4 * R.EDX);
    const char* text = nullptr;
    switch (target) {
    case 0x413C87: text = "OFF"; break;
    case 0x413C9A: text = "MIN"; break;
    case 0x413CAD: text = "MED"; break;
    case 0x413CC0: text = "MAX"; break;
    default: JMP_IND(target);
    }
    for (u32 i = 0; i < 3; i++) wr8(label + i, (u8)text[i]);
    RET();
}

// Value field of option EAX (0-10) of page 2.
void mxls_413d01() {
    push32(R.EBX);
    push32(R.EDX);
    const u32 i = R.EAX;
    if (i <= 10) {
        const u32 target = rd32(page2_value_cases + 4 * i);
        const u32 k = case_index(kPage2ValueCases, kPage2Options, target);
        if (k < kPage2Options) {
            // Each case shows its own option with the writer of its kind.
            const GuestFn writer = kPage2Kinds[k] == Kind::count   ? mxls_413c31
                                   : kPage2Kinds[k] == Kind::level ? mxls_413c75
                                                                   : mxls_413c02;
            write_field(0x413d01, writer, option_lines_2, rd32(weapon_delay_22 + 4 * k), k);
        } else {
            call_ind(0x413d01, target);
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Draws screen 41: the title, options 1-11, back (12) and on (13).
void mxls_413d95() {
    push_kept();
    call(0x413d95, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = options_page2_title;
    call(0x413d95, mxls_41092c);
    wr32(button_count, 0);
    for (u32 i = 0; i < kPage2Options; i++) {
        R.EAX = i;
        call(0x413d95, mxls_413d01);
        add_button(0x413d95, 160, 15 + 12 * i, rd32(option_lines_2 + 4 * i));
    }
    add_button(0x413d95, 215, 157, team_list_back_label);
    add_button(0x413d95, 105, 157, next_page_label);
    pop_kept();
    RET();
}

// Builds screen 41.  EAX = the tick.
void mxls_413deb() {
    push_kept();
    push32(R.EBP);
    wr32(pointer_x, 105);
    wr32(pointer_y, 161);
    call(0x413deb, mxls_413d95);
    start_slide_in(41);
    R.EBP = pop32();
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 41.
void mxls_413e51() {
    push_kept();
    push32(R.EBP);
    const i32 step = click_step();
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        if ((i32)(now - rd32(last_click_tick)) > (i32)kRepeatTicks - 1) {
            wr32(last_click_tick, now);
            for (u32 i = 0; i < kPage2Options; i++) {
                poll_tick();
                if (hit_test(0x413e51) != i + 1) continue;
                const u32 target = rd32(page2_click_cases + 4 * i);
                const u32 k = case_index(kPage2ClickCases, kPage2Options, target);
                if (k >= kPage2Options)
                    call_ind(0x413e51, target);
                else if (kPage2Kinds[k] == Kind::on_off)
                    flip(weapon_delay_22 + 4 * k);
                else
                    step_cycle(weapon_delay_22 + 4 * k, step);
                R.EAX = i;
                call(0x413e51, mxls_413d01);
                R.EAX = i + 1;
                call(0x413e51, mxls_410d09);
            }
        }
        if (hit_test(0x413e51) == 12) {
            wr32(panel_open, 0);
            wr32(screen_id, 4);
        }
        if (hit_test(0x413e51) == 13) {
            wr32(panel_open, 0);
            wr32(screen_id, 42);
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Value field of option EAX (0-4) of page 3; the bomb fuse shows OFF, 1-3
// or R.
void mxls_414011() {
    push32(R.EBX);
    push32(R.EDX);
    const u32 i = R.EAX;
    R.EBX = i;
    if (i <= 4) {
        const u32 target = rd32(page3_value_cases + 4 * i);
        switch (target) {
        case 0x414028: write_field(0x414011, mxls_413c75, option_lines_3, rd32(object_effect_level), 0); break;
        case 0x41403B:
            write_field(0x414011, mxls_413c02, option_lines_3, rd32(GameOptions_mixed_start_objects), 1);
            break;
        case 0x41404B: {
            const u32 fuse = rd32(bomb_fuse_time);
            if (fuse <= 4) {
                const u32 value_target = rd32(fuse_field_cases + 4 * fuse);
                switch (value_target) {
                case 0x414062: put_field(option_lines_3, 2, "OFF"); break;
                case 0x414083: put_field(option_lines_3, 2, "  1"); break;
                case 0x4140A4: put_field(option_lines_3, 2, "  2"); break;
                case 0x4140C5: put_field(option_lines_3, 2, "  3"); break;
                case 0x4140E6: put_field(option_lines_3, 2, "  R"); break;
                default: call_ind(0x414011, value_target); break;
                }
            }
            break;
        }
        case 0x414107:
            write_field(0x414011, mxls_413c02, option_lines_3, rd32(GameOptions_keep_landscape), 3);
            break;
        case 0x414114:
            write_field(0x414011, mxls_413c02, option_lines_3, rd32(GameOptions_ten_themes_only), 4);
            break;
        default: call_ind(0x414011, target); break;
        }
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Draws screen 42: the title, options 1-5 and back (6).
void mxls_414127() {
    push_kept();
    call(0x414127, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = options_page3_title;
    call(0x414127, mxls_41092c);
    wr32(button_count, 0);
    for (u32 i = 0; i < kPage3Options; i++) {
        R.EAX = i;
        call(0x414127, mxls_414011);
        add_button(0x414127, 160, 51 + 12 * i, rd32(option_lines_3 + 4 * i));
    }
    add_button(0x414127, 160, 147, team_list_back_label);
    pop_kept();
    RET();
}

// Builds screen 42.  EAX = the tick.
void mxls_414187() {
    push_kept();
    push32(R.EBP);
    wr32(pointer_x, 160);
    wr32(pointer_y, 151);
    call(0x414187, mxls_414127);
    start_slide_in(42);
    R.EBP = pop32();
    pop_kept();
    R.EAX = rd32(tick);
    RET();
}

// Input of screen 42.
void mxls_4141d5() {
    push_kept();
    push32(R.EBP);
    const i32 step = click_step();
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        if ((i32)(now - rd32(last_click_tick)) > (i32)kRepeatTicks - 1) {
            wr32(last_click_tick, now);
            for (u32 i = 0; i < kPage3Options; i++) {
                poll_tick();
                if (hit_test(0x4141d5) != i + 1) continue;
                const u32 target = rd32(page3_click_cases + 4 * i);
                switch (target) {
                case 0x414259: step_cycle(object_effect_level, step); break;
                case 0x41426A: flip(GameOptions_mixed_start_objects); break;
                case 0x414273: {
                    u32 v = rd32(bomb_fuse_time) + (u32)step;
                    if ((i32)v < 0) v = 4;
                    wr32(bomb_fuse_time, v % 5);
                    break;
                }
                case 0x4142A3: flip(GameOptions_keep_landscape); break;
                case 0x4142AC: flip(GameOptions_ten_themes_only); break;
                default: call_ind(0x4141d5, target); break;
                }
                R.EAX = i;
                call(0x4141d5, mxls_414011);
                R.EAX = i + 1;
                call(0x4141d5, mxls_410d09);
            }
        }
        if (hit_test(0x4141d5) == 6) {
            wr32(panel_open, 0);
            wr32(screen_id, 4);
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}
