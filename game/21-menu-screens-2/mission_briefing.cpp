// The mission briefing (screen 43) of the numbered mission series: the
// current mission's title and eight briefing lines, a button that shows the
// mission's code word and, when clicked, takes a typed code word that
// selects the mission it belongs to, and a button that starts the mission's
// game.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMissions = 25;
constexpr u32 kBriefLines = 8;
constexpr u32 kPromptChars = 9;      // the typed word starts after the prompt
constexpr u32 kMaxTyped = 8;
constexpr u32 kBufferChars = 32;
constexpr u32 kTypedWord = code_word_buffer + kPromptChars;
constexpr u32 kBriefingScreen = 43;
constexpr u32 kNewGame = 0xFFFFFFFFu;  // screen id -1
constexpr u32 kRepeatTicks = 36;
constexpr u8 kEnter = 10;
constexpr u8 kBackspace = 8;

u32 preset(u32 mission) { return MissionPreset + MissionPreset_size * mission; }

// sprintf(code_word_buffer, format) with no further argument.
void print_into_buffer(u32 caller, u32 format) {
    push32(format);
    push32(code_word_buffer);
    call(caller, mxls_43a29d);
    R.ESP += 8;
}

void redraw_code_button(u32 caller) {
    R.EAX = 1;
    call(caller, mxls_410d09);
}

i32 hit_at_pointer(u32 caller) {
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(caller, mxls_410b1c);
    return (i32)R.EAX;
}

bool typeable(u8 c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '; }

}  // namespace

// The briefing's contents for mission_index: title, the mission's title and
// briefing lines, the code-word button (sized by the game's sizing text,
// then showing the prompt and the mission's code word) and the start
// button.
void mxls_414300() {
    push_kept();
    const u32 mission = preset(rd32(mission_index));
    call(0x414300, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = title_mission_label;
    call(0x414300, mxls_41092c);
    wr32(button_count, 0);
    for (u32 i = 0; i < kBriefLines; i++) {
        R.EAX = 42 + 12 * i;
        R.EDX = rd32(mission + MissionPreset_brief_lines + 4 * i);
        call(0x414300, mxls_4108f1);
    }
    R.EAX = 24;
    R.EDX = rd32(mission + MissionPreset_title);
    call(0x414300, mxls_4108f1);
    print_into_buffer(0x414300, code_button_sizing_text);
    R.EAX = 100;
    R.EDX = 153;
    R.EBX = code_word_buffer;
    call(0x414300, mxls_410aa3);
    print_into_buffer(0x414300, code_word_prompt);
    // The code word after the prompt, kept inside the buffer.
    u32 end = code_word_buffer;
    while (end < code_word_buffer + kBufferChars - 1 && rd8(end) != 0) end++;
    for (u32 from = rd32(mission + MissionPreset_code_word);; from++) {
        poll_tick();
        const u8 c = end < code_word_buffer + kBufferChars - 1 ? rd8(from) : 0;
        wr8(end, c);
        if (c == 0) break;
        end++;
    }
    redraw_code_button(0x414300);
    R.EAX = 265;
    R.EDX = 153;
    R.EBX = briefing_start_label;
    call(0x414300, mxls_410aa3);
    pop_kept();
    RET();
}

// Builds and opens the briefing, the pointer on the start button.  EAX =
// the logic tick.
void mxls_4143ec() {
    push_kept();
    push32(R.EBP);
    wr32(pointer_x, 265);
    wr32(pointer_y, 157);
    call(0x4143ec, mxls_414300);
    wr32(screen_id, kBriefingScreen);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    R.EAX = rd32(tick);
    wr32(slide_tick, R.EAX);
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Starts typing a code word: the button shows the prompt alone, the pointer
// is hidden.  EAX = sprintf's count.
void mxls_414426() {
    push32(R.ECX);
    push32(R.EDX);
    print_into_buffer(0x414426, code_word_prompt);
    wr32(code_entry_active, 1);
    wr32(text_entry, 1);
    wr32(code_entry_length, 0);
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// Looks the typed word up among the missions' code words: the first match
// becomes mission_index.  EAX = 0 when one matched, else the last compare's
// result.
void mxls_414456() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    for (u32 k = 0; k < kMissions; k++) {
        poll_tick();
        R.EAX = kTypedWord;
        R.EDX = rd32(preset(k) + MissionPreset_code_word);
        call(0x414456, mxls_43a340);  // strcmp
        if (R.EAX == 0) {
            wr32(mission_index, k);
            break;
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// One typed character: letters, digits and space are added (at most 8),
// Backspace takes the last one back (leaving a space), Enter ends the entry
// and rebuilds the page for a code word that matched.  Every character
// redraws the button.
void mxls_414499() {
    push_kept();
    call(0x414499, mxls_40634e);
    const u8 c = lo8(R.EAX);
    if (c != 0) {
        const u32 typed = rd32(code_entry_length);
        if (typeable(c)) {
            if (typed < kMaxTyped) {
                wr8(kTypedWord + typed, c);
                wr8(kTypedWord + typed + 1, 0);
                wr32(code_entry_length, typed + 1);
            }
        } else if (c == kEnter) {
            wr32(code_entry_active, 0);
            wr32(text_entry, 0);
            call(0x414499, mxls_414456);
            if (R.EAX == 0) {
                wr32(panel_open, 0);
                wr32(screen_id, kBriefingScreen);
            }
        } else if (c == kBackspace) {
            if (typed > 0 && typed <= kMaxTyped) {
                wr8(kTypedWord + typed - 1, ' ');
                wr32(code_entry_length, typed - 1);
                wr8(kTypedWord + typed, 0);
            }
        }
        redraw_code_button(0x414499);
    }
    pop_kept();
    RET();
}

// Briefing input: a press of either button on the code-word button starts
// the entry, on the start button asks for the new game and fades to black;
// while an entry runs, one typed character a step.
void mxls_41456b() {
    push_kept();
    if (rd32(mouse_left) != 0 || rd32(mouse_right) != 0) {
        if ((i32)(rd32(tick) - rd32(last_click_tick)) >= (i32)kRepeatTicks) wr32(last_click_tick, rd32(tick));
        if (hit_at_pointer(0x41456b) == 1) {
            call(0x41456b, mxls_414426);
            redraw_code_button(0x41456b);
        }
        if (hit_at_pointer(0x41456b) == 2) {
            wr32(demo_mode, 0);
            wr32(panel_open, 0);
            wr32(screen_id, kNewGame);
            call(0x41456b, mxls_410510);
        }
    } else {
        wr32(last_click_tick, 0);
    }
    if (rd32(code_entry_active) != 0) call(0x41456b, mxls_414499);
    pop_kept();
    RET();
}
