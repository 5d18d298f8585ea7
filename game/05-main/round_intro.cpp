// The round intro: about eleven seconds (549 ticks, 99 in the demo) in
// which the round's landscape is already shown.  The player may ask for
// another random landscape (Right arrow or right button), type a landscape
// name (Space) or start at once (Left arrow or left button); when the
// countdown runs out play starts by itself, with the round's music, a fade
// in and two commentary messages.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 SC_SPACE = 0x39;
constexpr u32 SC_LEFT = 0x4B;
constexpr u32 SC_RIGHT = 0x4D;

constexpr u32 NAME_SIZE = 14;
constexpr u32 LABEL_SIZE = 12;
constexpr u32 LINE_SIZE = 40;
constexpr u32 INTRO_TICKS = 549;
constexpr u32 DEMO_INTRO_TICKS = 99;
constexpr u32 RIGHT_BUTTON_HOLDOFF = 10;
constexpr u32 PANEL_HIDDEN_ROW = 176;
constexpr u32 COMMENTS = 46;

// Music table entries of the round start.
constexpr u32 MUSIC_DEMO = 16;
constexpr u32 MUSIC_LONG_DEMO = 17;
constexpr u32 MUSIC_STORED_LEVEL = 18;
constexpr u32 MUSIC_FULL = 255;

void copy_bytes(u32 dst, u32 src, u32 n) {
    for (u32 i = 0; i < n; i++) {
        poll_tick();
        wr8(dst + i, rd8(src + i));
    }
}

u32 intro_length() { return rd32(demo_mode) != 0 ? DEMO_INTRO_TICKS : INTRO_TICKS; }

}  // namespace

// One tick of the round intro; EAX (the landscape hash) is not used.  Keeps
// every register but EAX.
void mxls_4040ee() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);

    if (rd32(right_button_holdoff) != 0) {
        wr32(mouse_right, 0);
        wr32(right_button_holdoff, rd32(right_button_holdoff) - 1);
    }
    if (rd32(round_start_request) != 0) {
        // A new round: the weapon panel shut and the old music faded out.
        wr32(round_start_request, 0);
        wr32(weapon_panel_speed, 0);
        wr32(weapon_panel_top, PANEL_HIDDEN_ROW);
        wr32(panel_pointer_on, 0);
        call(0x4040EE, mxls_42d102);
        wr32(music_index, 0xFFFFFFFFu);
        call(0x4040EE, mxls_42c459);  // CD volume
        R.EDX = 0;
        call(0x4040EE, mxls_400010);  // fade it out
        call(0x4040EE, mxls_42c408);  // stop the CD
        call(0x4040EE, mxls_42d13e);
    }
    if (rd32(round_intro_ticks) == 0 || rd32(menu_active) != 0) goto done;

    if (rd32(landscape_locked) == 0 && rd8(KeySnapshot + SC_SPACE) != 0 && rd32(entry_active) == 0 &&
        rd32(demo_mode) == 0) {
        // Space opens the landscape-name entry; nothing typed before counts.
        call(0x4040EE, mxls_40632f);
        wr32(landscape_reuse_state, 0);
        wr32(text_entry, 1);
        wr32(entry_active, 1);
        guest_fill(LandscapeName, ' ', NAME_SIZE);
        wr8(LandscapeName, '?');
        R.EAX = prompt_line;
        R.EDX = MessageStrip;
        call(0x4040EE, mxls_401915);
        wr32(entry_cursor, 0);
        goto start_of_play;
    }

    if (rd32(entry_active) == 0 && (i32)rd32(round_ticks_left) >= 0) {
        R.EAX = intro_prompt_line;
        call(0x4040EE, mxls_40a349);
        wr32(message_ticks, 1);
    } else {
        // The countdown is held at its start while a name is typed.
        wr32(turn_time_left, intro_length());
        wr32(round_intro_ticks, intro_length());
    }
    if (rd32(landscape_locked) != 0) goto start_of_play;

    if ((rd8(KeySnapshot + SC_RIGHT) != 0 || rd32(mouse_right) != 0 || rd32(new_landscape_request) != 0) &&
        rd32(entry_active) == 0) {
        // Another random landscape.
        wr32(right_button_holdoff, RIGHT_BUTTON_HOLDOFF);
        if (rd32(mouse_right) != 0 && rd32(GameOptions_keep_landscape) != 0 && rd32(landscape_reuse_state) == 2)
            wr32(landscape_reuse_state, 0);
        copy_bytes(SavedLandscapeName, LandscapeName, NAME_SIZE);
        wr32(new_landscape_request, 0);
        call(0x4040EE, mxls_403137);  // random name
        R.EAX = LandscapeName;
        call(0x4040EE, mxls_418055);  // its hash
        R.EBX = R.EAX;
        copy_bytes(LandscapeNameCopy, LandscapeName, NAME_SIZE);
        wr32(landscape_busy, 1);
        if (rd32(busy_frame_off) == 0) call(0x4040EE, mxls_4052d1);  // a frame with the busy sign
        bool made = false;
        if ((i32)rd32(forced_theme) < 0) {
            R.EAX = R.EBX;
            call(0x4040EE, mxls_402e3c);  // round set-up
            made = rd32(landscape_regenerate) == 0;
        }
        if (!made) call(0x4040EE, mxls_403f98);  // retry with new names
        wr32(landscape_busy, 0);
        if (rd32(mission_mode) != 0) wr32(landscape_locked, 1);
        wr32(turn_time_left, intro_length());
        wr32(round_intro_ticks, intro_length());
        wr32(turn_hold, 1);
        wr32(start_delay, 0);
    }

start_of_play:
    if (rd32(entry_active) == 0) {
        R.ECX = rd32(round_intro_ticks);
        wr32(round_intro_ticks, R.ECX - 1);
        if (R.ECX == 1 || rd32(mouse_left) != 0 || rd8(KeySnapshot + SC_LEFT) != 0) {
            call(0x4040EE, mxls_42d102);
            R.EDX = MUSIC_FULL;
            if (rd32(demo_mode) != 0) {
                R.EAX = rd32(long_demo_round) != 0 ? MUSIC_LONG_DEMO : MUSIC_DEMO;
                call(0x4040EE, mxls_400096);
            } else if (rd32(level_music_track) != 0xFFFFFFFFu) {
                R.EAX = MUSIC_STORED_LEVEL;
                R.EBX = 0xFFFFFFFFu;
                call(0x4040EE, mxls_400096);  // keeps EBX
                wr32(level_music_track, R.EBX);
            } else {
                R.EAX = rd32(theme);
                call(0x4040EE, mxls_400096);
            }
            call(0x4040EE, mxls_42d13e);

            wr32(landscape_locked, 0);
            wr32(long_demo_round, 0);
            wr32(round_intro_ticks, 0);
            wr32(turn_time_left, rd32(turn_length_ticks));
            wr32(start_delay, 100);
            wr32(zoom_state, 2);  // back to normal size
            wr32(wind_change_due, 1);
            R.EAX = UndimmedPalette;
            R.EBX = 50;
            call(0x4040EE, mxls_410579);  // fade in
            wr32(message_ticks, 1);
            wr32(message_state, 1);
            call(0x4040EE, mxls_404080);
            R.EAX = turn_message;
            R.EDX = rd32(current_unit);
            R.EBX = 50;
            call(0x4040EE, mxls_40a30c);
            copy_bytes(landscape_label, LandscapeName, LABEL_SIZE);
            wr32(right_click_guard, 25);
            wr32(weapon_line_ticks, 350);
        }
    }

done:
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Round-start comment: one of the 46 comments at random, centred in the
// 40-character comment line and queued for 200 ticks.  A text longer than
// the line starts at its first position and is cut at its end.  Keeps
// every register but EAX.
void mxls_404080() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.EAX = 0;
    R.EDX = COMMENTS - 1;
    call(0x404080, mxls_418021);
    R.ESI = rd32(CommentTable + 4 * R.EAX);
    guest_fill(comment_line, ' ', LINE_SIZE);
    for (R.ECX = 0; rd8(R.ESI + R.ECX) != 0; R.ECX++) poll_tick();
    i32 start = ((i32)LINE_SIZE - (i32)R.ECX) / 2;
    if (start < 0) start = 0;
    R.EDI = comment_line + (u32)start;
    for (R.EBX = 0; R.EBX < R.ECX && (u32)start + R.EBX < LINE_SIZE; R.EBX++) {
        poll_tick();
        wr8(R.EDI + R.EBX, rd8(R.ESI + R.EBX));
    }
    R.EAX = comment_line;
    R.EDX = 0;
    R.EBX = 200;
    call(0x404080, mxls_40a30c);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
