// The round timer: the round's time left, the round's and the game's time
// played, counted in logic ticks (50 a second); the lines that show played
// time as minutes and seconds; and the timer screen (screen 20) that a round
// without a best team opens when its time has run out, which ends the round
// or grants it one extra time.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr i32 kTicksPerSecond = 50;
constexpr i32 kTicksPerMinute = 3000;
constexpr i32 kLastFrozenMinutes = 34;  // above it the countdown stands still
constexpr u32 kDemoTicks = 6000;
constexpr u32 kLongDemoTicks = 14000;
constexpr u32 kExtraTicks = 15000;
constexpr u32 kLeadTicks = 250;          // five seconds on top of every round time
constexpr u32 kTimerScreen = 20;
constexpr u32 kNextRound = 0xFFFFFFFEu;  // screen id -2
constexpr u32 kClosePanel = 0xFFFFFFFDu; // screen id -3

// A two-character number field: right-aligned, a leading space made "0".
void two_digits(u32 caller, u32 field, u32 value) {
    R.EAX = field;
    R.EDX = value;
    R.EBX = 2;
    call(caller, mxls_411013);
    if (rd8(field) == ' ') wr8(field, '0');
}

// Minutes and seconds of `ticks` into their two fields.
void minutes_seconds(u32 caller, i32 ticks, u32 minutes_field, u32 seconds_field) {
    const i32 seconds = ticks / kTicksPerSecond;
    two_digits(caller, minutes_field, (u32)(ticks / kTicksPerMinute));
    two_digits(caller, seconds_field, (u32)(seconds - 60 * (seconds / 60)));
}

void centred_at(u32 caller, u32 row, u32 text) {
    R.EAX = 160;
    R.EDX = row;
    R.EBX = text;
    call(caller, mxls_41092c);
}

}  // namespace

// One logic tick of the clocks: nothing while the menu is up, the round's
// intro runs, the game is paused, no round runs or the countdown is
// negative.  The countdown stops at 0 and stands still with a minutes
// option above 34; the played times count on.  Keeps every register.
void mxls_414a85() {
    if (rd32(menu_active) != 0 || rd32(round_intro_ticks) != 0 || rd32(paused) != 0 || rd32(game_running) == 0) {
        RET();
    }
    const i32 left = (i32)rd32(round_ticks_left);
    if (left < 0) {
        RET();
    }
    if (left > 0 && (i32)rd32(round_time_minutes) <= kLastFrozenMinutes) wr32(round_ticks_left, (u32)(left - 1));
    wr32(game_ticks, rd32(game_ticks) + 1);
    wr32(round_ticks, rd32(round_ticks) + 1);
    RET();
}

// The round's time: the minutes option (in the demo 6,000 ticks, one round
// in six drawn long), the extra time in its place once granted, plus five
// seconds; the round's played time from 0.
void mxls_414aec() {
    push_kept();
    u32 left;
    if (rd32(demo_mode) != 0) {
        left = kDemoTicks;
        if (rd32(long_demo_round) == 0) {
            R.EAX = 0;
            R.EDX = 5;
            call(0x414aec, mxls_418021);
            if (R.EAX == 0) {
                left = kLongDemoTicks;
                wr32(long_demo_round, 1);
            }
        }
    } else {
        left = rd32(round_time_minutes) * (u32)kTicksPerMinute;
    }
    if (rd32(extra_time) != 0) left = kExtraTicks;
    wr32(round_ticks_left, left + kLeadTicks);
    wr32(round_ticks, 0);
    pop_kept();
    RET();
}

// New game: the game's played time from 0 and the first round's time.
void mxls_414b79() {
    wr32(game_ticks, 0);
    call(0x414b79, mxls_414aec);
    RET();
}

// Seconds left: EAX = round_ticks_left / 50, truncated toward zero;
// last_second = 1 while the countdown lies within -49..49.
void mxls_414b89() {
    const i32 left = (i32)rd32(round_ticks_left);
    wr32(last_second, (u32)left + 49 < 99 ? 1 : 0);
    R.EAX = (u32)(left / kTicksPerSecond);
    RET();
}

// The round's played time line (the mission series has its own), centred
// on the panel row in EAX.
void mxls_414bba() {
    push_kept();
    const u32 row = R.EAX;
    const bool mission = rd32(mission_mode) != 0;
    const i32 ticks = (i32)rd32(round_ticks);
    if (mission)
        minutes_seconds(0x414bba, ticks, mission_time_line_minutes, mission_time_line_seconds);
    else
        minutes_seconds(0x414bba, ticks, round_time_line_minutes, round_time_line_seconds);
    centred_at(0x414bba, row, mission ? mission_time_line : round_time_line);
    pop_kept();
    RET();
}

// The game's played time line with its count of rounds, centred on the
// panel row in EAX.
void mxls_414cac() {
    push_kept();
    const u32 row = R.EAX;
    minutes_seconds(0x414cac, (i32)rd32(game_ticks), game_time_line_minutes, game_time_line_seconds);
    two_digits(0x414cac, game_time_line_rounds, rd32(rounds_started));
    wr8(game_time_line_plural, (i32)rd32(rounds_started) >= 2 ? 'S' : ' ');
    centred_at(0x414cac, row, game_time_line);
    pop_kept();
    RET();
}

// The timer screen: title, the time-up line in the last second, the round's
// played time and one button, extra time while it can still be granted,
// else on to the next round.
void mxls_414d7a() {
    push_kept();
    call(0x414d7a, mxls_417cb1);
    wr32(button_count, 0);
    R.EAX = 48;
    R.EDX = timer_title;
    call(0x414d7a, mxls_4108f1);
    if (rd32(last_second) != 0) {
        R.EAX = 60;
        R.EDX = timer_time_up_text;
        call(0x414d7a, mxls_4108f1);
    }
    R.EAX = 84;
    call(0x414d7a, mxls_414bba);
    R.EAX = 160;
    R.EDX = 144;
    R.EBX = rd32(extra_time_allowed) != 0 && rd32(extra_time) == 0 ? extra_time_label : next_round_label;
    call(0x414d7a, mxls_410aa3);
    pop_kept();
    RET();
}

// Opens the timer screen over the finished round.  EAX = the logic tick.
void mxls_414dea() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x414dea, mxls_414d7a);
    wr32(screen_id, kTimerScreen);
    wr32(game_running, 1);
    wr32(turn_hold, 1);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);  // -168
    wr32(panel_open, 1);
    R.EAX = rd32(tick);
    wr32(slide_tick, R.EAX);
    wr32(start_delay, 0);
    RET();
}

// Timer screen input: a left press on the button ends the round (the next
// round once the screen is black) or grants the extra time (the turn ends,
// the round's played time runs on, play goes on once the panel is out).
void mxls_414e5a() {
    push_kept();
    if (rd32(mouse_left) != 0) {
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x414e5a, mxls_410b1c);
        if (R.EAX == 1) {
            if (rd32(extra_time_allowed) == 0 || rd32(extra_time) != 0) {
                wr32(game_running, 0);
                wr32(demo_mode, 0);
                wr32(panel_open, 0);
                wr32(screen_id, kNextRound);
                call(0x414e5a, mxls_410510);
            } else {
                const u32 played = rd32(round_ticks);
                wr32(energy_drop_request, 1);
                wr32(extra_time, 1);
                wr32(game_running, 1);
                call(0x414e5a, mxls_414aec);
                wr32(last_second, 0);
                wr32(panel_open, 0);
                wr32(round_ticks, played);
                wr32(screen_id, kClosePanel);
                call(0x414e5a, mxls_409612);
                call(0x414e5a, mxls_41056c);
            }
        }
    }
    pop_kept();
    RET();
}
