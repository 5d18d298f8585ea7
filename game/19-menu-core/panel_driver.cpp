// The menu panel driver.  Every menu is a 320 x 168 panel that slides over
// the frozen playfield: the panel tick runs once per logic tick and decides
// whether the menu closes, whether ESC opens the in-game menu, whether a
// finished round opens a result screen, whether a pending request (new
// game, next round, close) can be carried out, and how far the panel has
// slid; the panel draw runs once per frame.  Every routine here keeps all
// registers but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kPanelRows = 168;
constexpr i32 kSlideStep = 5;
constexpr u32 kEscSnapshot = KeySnapshot + 1;
constexpr u32 kPointerImage = SpriteSheet + 0x2AA50;  // the 16 x 14 menu pointer
constexpr i32 kPointerRight = 317;
constexpr i32 kPointerBottom = 167;
constexpr u32 kReplayIdleCount = 0xFFFFFFF0u;  // -16

// Screen ids that are requests to the driver.
constexpr i32 kNewGame = -1;
constexpr i32 kNextRound = -2;
constexpr i32 kClose = -3;

// The end of a request: the menu is gone and the turn may go on.
void clear_request() {
    wr32(menu_active, 0);
    wr32(turn_hold, 0);
    wr32(start_delay, 0);
    wr32(screen_id, 0);
}

}  // namespace

// Replay cancel: no instant replay runs or is logged while the menu is up.
void mxls_417a63() {
    wr32(replay_state, 0);
    wr32(replay_recording, 0);
    wr32(replay_index, 0);
    wr32(replay_playing, 0);
    wr32(replay_lost_count, kReplayIdleCount);
    RET();
}

// Pointer step: moves the menu pointer by the mouse motion since the last
// read and notes whether the mouse was used.  Nothing while the pointer is
// hidden.
void mxls_417ce5() {
    if (rd32(text_entry) == 0) {
        const i32 dx = (i32)(rd32(mouse_x) - rd32(mouse_ref_x));
        const i32 dy = (i32)(rd32(mouse_y) - rd32(mouse_ref_y));
        const bool used = dx != 0 || dy != 0 || rd32(mouse_left) != 0 || rd32(mouse_right) != 0;
        wr32(input_activity, used ? 1 : 0);
        i32 x = (i32)rd32(pointer_x) + dx;
        i32 y = (i32)rd32(pointer_y) + dy;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
        if (y > kPointerBottom) y = kPointerBottom;
        if (x > kPointerRight) x = kPointerRight;
        wr32(pointer_x, (u32)x);
        wr32(pointer_y, (u32)y);
    }
    RET();
}

// Pointer draw: the 16 x 14 pointer image at the pointer into the back
// buffer, clipped to the playfield.
void mxls_417dac() {
    push_kept();
    push32(320);  // destination stride
    push32(320);  // source stride
    push32(14);   // height
    push32(16);   // width
    R.EAX = kPointerImage;
    R.EBX = rd32(pointer_x);
    R.ECX = rd32(pointer_y);
    R.EDX = BackBuffer;
    call(0x417dac, mxls_408117);
    pop_kept();
    RET();
}

// String hash: h = (h xor c) rotated right by one, over the string EAX.
void mxls_417ddc() {
    u32 h = 0;
    for (u32 p = R.EAX; rd8(p) != 0; p++) {
        poll_tick();
        h ^= rd8(p);
        h = (h >> 1) | (h << 31);
    }
    R.EAX = h;
    RET();
}

// Pointer centre: no target choice, pointer at (160, 100).
void mxls_417e98() {
    wr32(target_active, 0);
    wr32(pointer_x, 160);
    wr32(pointer_y, 100);
    RET();
}

// Slide step, every tick while the menu is up: slides the panel in (and
// runs the pointer and the screen's input once it is in) or out (and has
// the next screen built once it is out).
void mxls_417ebd() {
    push_kept();
    call(0x417ebd, mxls_417a63);
    wr32(slide_tick, rd32(tick));
    i32 y = (i32)rd32(panel_y);
    if (rd32(panel_open) != 0) {
        if (y < 0) {
            y += kSlideStep;
            if (y > 0) y = 0;
            wr32(panel_y, (u32)y);
        }
        if (y == 0) {
            call(0x417ebd, mxls_417ce5);
            call(0x417ebd, mxls_416a11);  // the screen's input
        }
    } else if (y < kPanelRows) {
        R.EAX = rd32(hover_button);
        call(0x417ebd, mxls_410b92);
        if (y >= kPanelRows - 4) {
            wr32(panel_y, (u32)kPanelRows);
            wr32(button_hit, 0);
        } else {
            wr32(panel_y, (u32)(y + kSlideStep));
        }
    } else {
        call(0x417ebd, mxls_416bac);  // build the screen of screen_id
    }
    pop_kept();
    RET();
}

// Round-over check: once a round has ended (and before the first game)
// scores it, counts won rounds and opens the screen that follows.
void mxls_41789e() {
    push_kept();
    if (rd32(round_ticks_left) == 0xFFFFFFFFu) {
        call(0x41789e, mxls_41174c);  // the slots' name tables
        wr32(game_running, 0);
        wr32(settle_ticks, 0);
    }
    call(0x41789e, mxls_414b89);  // seconds of round time left
    if (R.EAX == 0 && rd32(turn_boundary) != 0) {
        wr32(game_running, 0);
        wr32(settle_ticks, 0);
    }
    wr32(turn_boundary, 0);
    const i32 replay = (i32)rd32(replay_state);
    if (rd32(settle_ticks) == 0 && replay != 2 && replay != 3 && rd32(game_running) == 0) {
        wr32(round_result, 1);
        call(0x41789e, mxls_417483);
        const u32 mask = R.EAX;
        if (rd32(round_leader_count) == 0) wr32(extra_time, 1);
        if (mask != 0) {
            wr32(round_result, 2);
            for (u32 s = 0; s < 4; s++) {
                if (!(mask & (1u << s))) continue;
                const u32 won = rounds_won + 4 * s;
                wr32(won, rd32(won) + 1);
                if ((i32)rd32(won) >= (i32)rd32(rounds_to_win) || rd32(demo_mode) != 0) wr32(round_result, 3);
            }
            if (rd32(round_result) == 3) {
                R.EAX = mask;
                call(0x41789e, mxls_417616);
            }
            for (u32 s = 0; s < 4; s++) {
                if (!(mask & (1u << s))) continue;
                const u32 bar = TeamBar + 12 * s + TeamBar_won_rounds;
                wr32(bar, rd32(bar) + 1);
            }
        }
        wr32(menu_active, 1);
        call(0x41789e, mxls_417e98);
        wr32(start_delay, 0);
        wr32(saved_input_blocked, rd32(turn_hold));
        wr32(turn_hold, 1);
        if (rd32(round_ticks_left) == 0xFFFFFFFFu || rd32(demo_mode) != 0) {
            if (rd32(demo_mode) != 0) wr32(demo_delay, 5);
            call(0x41789e, mxls_410d73);
        } else {
            R.EAX = mask;
            switch (rd32(round_result)) {
            case 1: call(0x41789e, mxls_414dea); break;  // no winner
            case 2: call(0x41789e, mxls_415572); break;  // a round won
            case 3: call(0x41789e, mxls_41577d); break;  // the game won
            }
        }
        call(0x41789e, mxls_4104f8);
    }
    pop_kept();
    RET();
}

// Panel tick, once per logic tick before the fade step.
void mxls_417a8d() {
    push_kept();
    wr32(text_input_seen, 0);
    call(0x417a8d, mxls_417338);  // losses of the teams
    wr32(instant_replay, rd32(replay_enabled) != 0 ? 1 : 0);

    // During the demo any typed key acts as ESC.
    if (rd32(demo_mode) != 0) {
        call(0x417a8d, mxls_40634e);
        if (lo8(R.EAX) != 0) {
            wr32(demo_delay, 30);
            wr8(kEscSnapshot, 1);
        }
    }

    // Idle: no screen, the panel out and the palette at full.
    if (rd32(screen_id) == 0 && (i32)rd32(panel_y) >= kPanelRows && rd32(fade_level) == 255) {
        if (rd32(menu_active) != 0) {
            wr32(turn_hold, rd32(saved_input_blocked));
            wr32(start_delay, rd32(saved_input_block_ticks));
            wr32(menu_active, 0);
        }
        const i32 replay = (i32)rd32(replay_state);
        if (rd8(kEscSnapshot) != 0 && rd32(round_intro_ticks) == 0 && rd32(round_decided) == 0 && replay != 3) {
            wr32(menu_active, 1);
            wr32(entry_active, 0);
            wr32(saved_target_choice, rd32(target_active));
            call(0x417a8d, mxls_417e98);
            wr32(saved_input_blocked, rd32(turn_hold));
            wr32(turn_hold, 1);
            wr32(saved_input_block_ticks, rd32(start_delay));
            wr32(start_delay, 0);
            if (rd32(demo_mode) != 0)
                call(0x417a8d, mxls_410d73);
            else
                call(0x417a8d, mxls_41503f);  // the in-game options screen
            call(0x417a8d, mxls_4104f8);
        } else {
            call(0x417a8d, mxls_41789e);
        }
    }

    // Requests wait for the panel to be out and the fade to be done.
    const i32 request = (i32)rd32(screen_id);
    if (request == kNewGame || request == kNextRound || request == kClose) {
        const u32 wanted = request == kClose ? rd32(fade_target) : 0;
        if ((i32)rd32(panel_y) >= kPanelRows && rd32(fade_level) == wanted) {
            call(0x417a8d, mxls_4052d1);
            if (request == kNewGame)
                call(0x417a8d, mxls_4170df);
            else if (request == kNextRound)
                call(0x417a8d, mxls_416def);
            clear_request();
        }
    }

    if (rd32(menu_active) != 0) call(0x417a8d, mxls_417ebd);
    call(0x417a8d, mxls_412299);  // option code words
    wr32(replay_enabled, rd32(instant_replay) != 0 ? 1 : 0);
    call(0x417a8d, mxls_41721c);  // demo idle check
    pop_kept();
    RET();
}

// Panel draw, once per frame while the menu is up: the visible rows of the
// panel over the world view, zero bytes see-through, and the pointer once
// the panel is in.
void mxls_417f59() {
    push_kept();
    if (rd32(menu_active) != 0) {
        const i32 y = (i32)rd32(panel_y);
        if (rd32(panel_open) != 0) {
            if (y >= -(kPanelRows - 1)) {
                R.EAX = y >= 0 ? PanelBuffer : PanelBuffer + 320 * (u32)(-y);
                R.EDX = BackBuffer;
                R.EBX = y >= 0 ? (u32)kPanelRows : (u32)(y + kPanelRows);
                call(0x417f59, mxls_438ab2);
            }
            if (y == 0 && rd32(text_entry) == 0) call(0x417f59, mxls_417dac);
        } else if (y <= kPanelRows - 1) {
            R.EAX = PanelBuffer;
            R.EDX = BackBuffer + 320 * (u32)y;
            R.EBX = (u32)(kPanelRows - y);
            call(0x417f59, mxls_438ab2);
        }
    }
    pop_kept();
    RET();
}
