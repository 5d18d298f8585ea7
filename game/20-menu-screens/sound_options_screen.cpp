// Screen 7, the sound options: seven lines (music volume, effects volume, a
// test sample, a piece of music, the output rate, the last music entry and
// the speech bank of sample bank 0) and a way back to screen 4.  A click
// steps a line's setting and lets it be heard at once.  Which line shows
// and changes which setting is set by the game's two tables of case
// addresses, read at every call.  Every routine keeps every register but
// EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kLines = 7;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kBackButton = 8;
constexpr u32 kLastSample = 68;
constexpr u32 kLastMusic = 16;
constexpr u32 kCentrePan = 128;
constexpr u32 kFullVolume = 255;
constexpr u32 kListSlots = 256;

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

// Two digits of `value` at character `column` of the line.
void two_digits(u32 line, u32 column, u32 value) {
    R.EAX = line + column;
    R.EDX = value;
    R.EBX = 2;
    call(0x412519, mxls_411013);
}

// The CD volume of the music volume option, 0-255.
u32 cd_volume() { return (u32)((i32)rd32(music_volume) * 255 / 10); }

// Steps an option by `step`, wrapping within 0..last.
void step_wrapped(u32 option, i32 step, i32 last) {
    i32 v = (i32)rd32(option) + step;
    if (v < 0) v = last;
    if (v > last) v = 0;
    wr32(option, (u32)v);
}

void play_sample(u32 sample) {
    wr32(menu_active, 0);  // the engine plays only the menu's own samples while the menu is open
    R.EAX = sample;
    R.EDX = kCentrePan;
    R.EBX = kFullVolume;
    R.ECX = 0;
    call(0x412701, mxls_42b472);
    wr32(menu_active, 1);
}

void play_music(u32 entry) {
    call(0x412701, mxls_42d102);
    R.EAX = entry;
    R.EDX = cd_volume();
    call(0x412701, mxls_400096);
    call(0x412701, mxls_42d13e);
}

}  // namespace

// Value texts of line EAX (0-6) from character 16 on.
void mxls_412519() {
    push_kept();
    const u32 i = R.EAX;
    if (i < kLines) {
        const u32 line = rd32(sound_lines + 4 * i);
        const u32 target = rd32(sound_value_cases + 4 * i);
        switch (target) {
        case 0x412531: two_digits(line, 22, rd32(music_volume)); break;
        case 0x41254E: two_digits(line, 22, rd32(effects_volume)); break;
        case 0x412561:
            two_digits(line, 22, rd32(test_sample));
            two_digits(line, 18, kLastSample);
            break;
        case 0x41258F:
            two_digits(line, 22, rd32(music_choice));
            two_digits(line, 18, kLastMusic);
            break;
        case 0x4125BA: two_digits(line, 22, rd32(sample_rate_index)); break;
        case 0x4125D0:
            // The bank loaded here, or else team slot 0's own.
            R.EAX = rd32(sound_screen_flag) != 0
                        ? dir_list_names + 8 * rd32(dir_scan_state)
                        : TeamStyleRecord + TeamStyleRecord_size * rd32(slot_team) + TeamStyleRecord_speech_bank;
            R.EDX = line + 16;
            call(0x412519, mxls_411c51);
            break;
        case 0x412618: break;
        default: call_ind(0x412519, target); break;
        }
    }
    pop_kept();
    RET();
}

// Draws screen 7: the title, lines 0-6 as buttons 1-7, back (8).
void mxls_41261c() {
    push_kept();
    call(0x41261c, mxls_417cb1);
    R.EAX = 12;
    R.EDX = sound_title;
    call(0x41261c, mxls_4108f1);
    wr32(button_count, 0);
    for (u32 i = 0; i < kLines; i++) {
        R.EAX = i;
        call(0x41261c, mxls_412519);
        add_button(0x41261c, 160, 48 + 12 * i, rd32(sound_lines + 4 * i));
    }
    add_button(0x41261c, 160, 144, team_list_back_label);
    pop_kept();
    RET();
}

// Builds screen 7: test sample and music choice from 0, the banks listed.
void mxls_412670() {
    push_kept();
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    wr32(test_sample, 0);
    wr32(music_choice, 0);
    R.EAX = bank_file_pattern;
    call(0x412670, mxls_406cd4);
    call(0x412670, mxls_41261c);
    wr32(screen_id, 7);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
    pop_kept();
    RET();
}

// Input of screen 7.
void mxls_412701() {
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
                if (hit_test(0x412701) != i + 1) continue;
                const u32 target = rd32(sound_click_cases + 4 * i);
                switch (target) {
                case 0x412784:
                    step_wrapped(music_volume, step, 10);
                    call(0x412701, mxls_42d102);
                    R.EAX = cd_volume();
                    call(0x412701, mxls_42c425);
                    call(0x412701, mxls_42d13e);
                    break;
                case 0x4127D6:
                    step_wrapped(effects_volume, step, 10);
                    wr32(menu_active, 0);
                    R.EAX = 0;
                    R.EDX = 2;
                    call(0x412701, mxls_418021);
                    play_sample(3 + R.EAX);
                    break;
                case 0x412837:
                    step_wrapped(test_sample, step, kLastSample);
                    play_sample(rd32(test_sample) == 59 ? 3 : rd32(test_sample));
                    break;
                case 0x412886:
                    step_wrapped(music_choice, step, kLastMusic);
                    play_music(rd32(music_choices + 4 * rd32(music_choice)));
                    break;
                case 0x4128EE:
                    step_wrapped(sample_rate_index, step, 10);
                    R.EAX = rd32(sample_rate_index) * 1000 + 5000;
                    call(0x412701, mxls_42af91);
                    break;
                case 0x412934: play_music(rd32(music_choices + 4 * kLastMusic)); break;
                case 0x412957: {
                    // An empty listing has no bank to step to: nothing
                    // changes.  A listing that ran over the table counts
                    // only the names it holds.
                    i32 count = (i32)rd32(dir_list_count);
                    if (count <= 0) break;
                    if (count > (i32)kListSlots) count = kListSlots;
                    i32 index = (i32)rd32(dir_scan_state) + step;
                    if (index < 0) index = count - 1;
                    index %= count;  // divisor: count > 0
                    wr32(dir_scan_state, (u32)index);
                    R.EAX = 0;
                    R.EDX = dir_list_names + 8 * (u32)index;
                    call(0x412701, mxls_42b6c0);
                    wr32(bank_name_hash, 0);
                    wr32(current_unit, 0);
                    wr32(sound_screen_flag, 1);
                    break;
                }
                default: call_ind(0x412701, target); break;
                }
                R.EAX = i;
                call(0x412701, mxls_412519);
                R.EAX = i + 1;
                call(0x412701, mxls_410d09);
            }
        }
        if (hit_test(0x412701) == kBackButton) {
            play_music(rd32(music_choices));
            wr32(panel_open, 0);
            wr32(screen_id, 4);
        }
    }
    pop_kept();
    RET();
}
