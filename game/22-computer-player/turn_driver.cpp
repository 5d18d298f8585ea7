// The computer player's turn driver: the per-tick entry that recognises the
// first tick of a computer team's turn and plans it, the input reset that
// releases every game key and mouse button at the start of each active
// tick, the 3000-tick watchdog that ends a stuck turn with the turn tool,
// the question the turn hand-over asks, and the state machine that plays
// one computer turn step by step through the key snapshot.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSpace = 0x39;
constexpr u32 kTurnTool = 61;
constexpr i32 kWatchdogTicks = 3000;

// The state machine's two tables in the game's code image: 31 words
// scanned for ai_state - 1 (30 states minus one, descending, then the low
// half of the first handler address) and the 31 handler addresses that the
// count left by the scan indexes.
constexpr u32 kStateTable = 0x428E14;
constexpr u32 kHandlerTable = 0x428E50;
constexpr u32 kStateWords = 31;
constexpr u32 kStateLimit = 960;

// Handler addresses inside the state machine; kNoHandler is its common
// exit, the target of a state that is not in the table.
enum : u32 {
    kNoHandler = 0x428449,
    kState1 = 0x428F02,
    kState2 = 0x428F2E,
    kState5 = 0x428F5A,
    kState7 = 0x428F74,
    kState8 = 0x428F8E,
    kState9 = 0x428FE7,
    kState10 = 0x429051,
    kState11 = 0x429078,
    kState90 = 0x4290BE,
    kState91 = 0x4290D3,
    kState92 = 0x4290E8,
    kState100 = 0x4291CA,
    kState110 = 0x4291DE,
    kState200 = 0x4291F2,
    kState205 = 0x42920E,
    kState210 = 0x429237,
    kState220 = 0x429251,
    kState230 = 0x429265,
    kState240 = 0x4292BA,
    kState400 = 0x4292FC,
    kState500 = 0x429321,
    kState700 = 0x429349,
    kState710 = 0x429365,
    kState800 = 0x42938A,
    kState900 = 0x429399,
    kState905 = 0x4293BF,
    kState910 = 0x429402,
    kState950 = 0x429420,
    kState955 = 0x429446,
    kState960 = 0x429489,
};

constexpr i32 kCandidateMiss = 1024;  // both candidates miss by more than 32 pixels

constexpr u32 kCaller = 0x428ECC;

u32 ai_record() { return UnitRecord + UnitRecord_size * rd32(ai_unit); }

void set_state(u32 s) { wr32(ai_state, s); }

// The shot leaves one pixel left of and six above the unit's feet.
void plan_start_point() {
    const u32 rec = ai_record();
    wr32(start_x, rd32(rec + UnitRecord_pos_x) - 512);
    wr32(start_y, rd32(rec + UnitRecord_pos_y) - 3072);
    wr32(fire_delay, 8);
}

u32 run(GuestFn fn, u32 eax = 0) {
    R.EAX = eax;
    call(kCaller, fn);
    return R.EAX;
}

u32 walk(u32 column, i32 dir) {
    R.EAX = rd32(column);
    R.EDX = (u32)dir;
    call(kCaller, mxls_427c20);
    return R.EAX;
}

u32 aim_and_fire_straight_up() {
    R.EAX = 64;
    R.EDX = 1;
    R.EBX = 150;
    R.ECX = 0;
    call(kCaller, mxls_4259c6);
    return R.EAX;
}

// States 905 and 955: strike when the unit stopped within 2 pixels of the
// strike column, else plan a standing place instead.
void strike_or_replan(u32 next) {
    const i32 d = (i32)rd32(ai_record() + UnitRecord_pos_x) / 512 - (i32)rd32(strike_column);
    if (d >= 3 || d <= -3) {
        set_state(5);
    } else if (run(mxls_42770f) != 0) {
        set_state(next);
    }
}

// Turn tool: select weapon 61 and press fire once it is held.
void use_turn_tool(u32 caller) {
    R.EAX = kTurnTool;
    R.EDX = 50;
    R.EBX = 1;
    call(caller, mxls_425aa3);
    if (R.EAX != 0) wr8(KeySnapshot + kSpace, 1);
}

void state_92() {
    if ((i32)rd32(candidate_b_score) > kCandidateMiss && (i32)rd32(candidate_a_score) > kCandidateMiss) {
        if (run(mxls_428bee) != 0) {
            plan_start_point();
            set_state(700);
            return;
        }
        if (run(mxls_4289af, 2) != 0) {
            plan_start_point();
            set_state(110);
            return;
        }
    }
    if (run(mxls_427437) != 0) {
        run(mxls_42738c);
        set_state(100);
    } else {
        set_state(800);
    }
}

void handle(u32 target) {
    switch (target) {
    case kState1: set_state(run(mxls_4278bf, (u32)-1) != 0 ? 900 : 2); break;
    case kState2: set_state(run(mxls_4278bf, 1) != 0 ? 950 : 5); break;
    case kState5:
        run(mxls_427d29, (u32)-1);
        set_state(7);
        break;
    case kState7:
        run(mxls_427d29, 1);
        set_state(8);
        break;
    case kState8:
        if (run(mxls_4283eb) != 0) {
            plan_start_point();
            set_state(9);
        }
        break;
    case kState9:
        if (run(mxls_4289af, 1) != 0) {
            plan_start_point();
            set_state(110);
        } else {
            set_state(10);
        }
        break;
    case kState10: set_state(run(mxls_42865e) != 0 ? 110 : 11); break;
    case kState11:
        if (run(mxls_427248, 0) == 0) {
            set_state(90);
        } else {
            run(mxls_42738c);
            set_state(rd32(chosen_weapon) == 6 ? 200 : 100);
        }
        break;
    case kState90:
        run(mxls_427155);
        set_state(91);
        break;
    case kState91:
        run(mxls_4271bc);
        set_state(92);
        break;
    case kState92: state_92(); break;
    case kState100:
        if (run(mxls_4270f4) != 0) set_state(0);
        break;
    case kState110:
        if (run(mxls_428d93) != 0) set_state(0);
        break;
    case kState200:
        if (run(mxls_4270f4) != 0) set_state(205);
        break;
    case kState205:
        if (rd32(settle_ticks) == 0 && rd32(turn_input) != 0) set_state(210);
        break;
    case kState210:
        run(mxls_427d29, (u32)-1);
        set_state(220);
        break;
    case kState220:
        run(mxls_427d29, 1);
        set_state(230);
        break;
    case kState230:
        if (run(mxls_4283eb) != 0) {
            plan_start_point();
            set_state(240);
        }
        break;
    case kState240:
        if (run(mxls_427248, 1) != 0) {
            run(mxls_42738c);
            wr32(chosen_weapon, 6);
            set_state(100);
        } else {
            wr32(launch_vel_x, 0);
            wr32(launch_vel_y, (u32)-12000);
            set_state(400);
        }
        break;
    case kState400:
        if (aim_and_fire_straight_up() != 0) set_state(0);
        break;
    case kState500: use_turn_tool(kCaller); break;
    case kState700:
        if (run(mxls_428d93) != 0) set_state(710);
        break;
    case kState710:
        if (aim_and_fire_straight_up() != 0) set_state(0);
        break;
    case kState800: set_state(500); break;
    case kState900:
        if (walk(strike_column, -1) != 0) set_state(905);
        break;
    case kState905: strike_or_replan(910); break;
    case kState910:
        if (walk(return_column, 1) != 0) set_state(0);
        break;
    case kState950:
        if (walk(strike_column, 1) != 0) set_state(955);
        break;
    case kState955: strike_or_replan(960); break;
    case kState960:
        if (walk(return_column, -1) != 0) set_state(0);
        break;
    }
}

bool is_handler(u32 target) {
    switch (target) {
    case kState1: case kState2: case kState5: case kState7: case kState8: case kState9: case kState10:
    case kState11: case kState90: case kState91: case kState92: case kState100: case kState110:
    case kState200: case kState205: case kState210: case kState220: case kState230: case kState240:
    case kState400: case kState500: case kState700: case kState710: case kState800: case kState900:
    case kState905: case kState910: case kState950: case kState955: case kState960:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Input reset: releases the game keys of the snapshot and both mouse
// buttons.  Keeps EDX.
void mxls_42555c() {
    call(0x42555C, mxls_41a747);
    R.EAX = 0;
    wr32(mouse_left, 0);
    wr32(mouse_right, 0);
    RET();
}

// The state machine: one step of the computer turn in ai_state.  The state
// is looked up in the game's state table; the count the scan leaves picks
// the handler.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_428ecc() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EAX = rd32(ai_state) - 1;
    if (R.EAX < kStateLimit) {
        R.EDI = kStateTable;
        R.ECX = kStateWords;
        rt_scas(2, 2, 0);
        const u32 target = rd32(kHandlerTable + 4 * R.ECX);
        R.EDX = rd32(ai_unit) * UnitRecord_size;
        if (target != kNoHandler) {
            if (!is_handler(target)) {
                // An address the table should not hold: entered as a tail
                // jump, with the registers already restored.
                R.EBP = pop32();
                R.EDI = pop32();
                R.ESI = pop32();
                R.EDX = pop32();
                R.ECX = pop32();
                R.EBX = pop32();
                rt_call_ind(target);
                return;
            }
            handle(target);
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Turn watchdog: counts the active ticks of the turn; from the 3000th on it
// selects the turn tool and fires it, and the state machine no longer runs.
// EAX = 1 while the state machine may run.  Keeps EBX and EDX.
void mxls_4295eb() {
    push32(R.EBX);
    push32(R.EDX);
    const i32 ticks = (i32)rd32(watchdog_ticks) + 1;
    wr32(watchdog_ticks, (u32)ticks);
    if (ticks < kWatchdogTicks) {
        R.EAX = 1;
    } else {
        use_turn_tool(0x4295EB);
        R.EAX = 0;
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX = 1 when the current unit's team is played by the computer (control
// type below 3).  Keeps EDX.
void mxls_42962e() {
    const i32 slot = (i32)rd32(current_unit) / 4;
    R.EAX = (i32)rd32(slot_control_type + 4 * (u32)slot) < 3 ? 1 : 0;
    RET();
}

// Per-tick entry of the computer player, called by the logic tick while
// the world runs.  The first tick of a computer team's turn resets the input
// and plans the turn; each later one resets the input, counts the tick and
// lets the watchdog or the state machine act.  Nothing happens during a
// replay, with the menu open, on turn hold or without turn input.  Keeps
// ECX, EDX and ESI.
void mxls_429653() {
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    if (rd32(replay_playing) == 0 && rd32(menu_active) == 0 && rd32(turn_hold) == 0 && rd32(turn_input) != 0) {
        const u32 unit = rd32(current_unit);
        if (rd32(ai_active) != 0 && unit == rd32(ai_unit)) {
            wr32(turn_ticks, rd32(turn_ticks) + 1);
            call(0x429653, mxls_42555c);
            call(0x429653, mxls_4295eb);
            if (R.EAX != 0) call(0x429653, mxls_428ecc);
        } else {
            if (rd32(ai_active) != 0) {
                call(0x429653, mxls_42555c);
                wr32(ai_active, 0);
            }
            const u32 control = rd32(slot_control_type + 4 * (u32)((i32)unit / 4));
            if ((i32)control <= 2) {
                call(0x429653, mxls_42555c);
                wr32(ai_active, 1);
                wr32(ai_skill, control);
                wr32(best_flight_time, 0);
                wr32(ai_unit, unit);
                call(0x429653, mxls_426269);
                wr32(ai_state, 1);
                wr32(watchdog_ticks, 0);
                wr32(turn_ticks, 0);
            }
        }
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}
