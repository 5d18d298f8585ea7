// The exchange of a link game, once per pass of the main loop.  The master
// waits until every follower has answered its last merged record, merges
// the input of the machines it accepts into its own record (the tick is its
// clock, never more than 255 ahead of the previous record) and sends it;
// a follower waits for the next merged record, takes its tick as its own
// clock and answers with its input.  Before every logic tick each machine
// applies the master's record: its keys hold for all ticks up to its tick,
// its mouse movement and character count once.  Outside link play the pass
// only moves the typed characters on to the game's text input.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kMaxTickStep = 255;
constexpr u32 kLongWait = 50;  // a master's wait longer than this is not caught up
constexpr u32 kButtonBits = 3u << 29;
constexpr u32 kBroadcast = 0xFFFFFFFF;
constexpr u32 kTyping = 40;  // the message line's state while it takes the keyboard

u32 record(u32 j) { return link_records + LinkInputRecord_size * j; }
u32 master_record() { return record(rd32(link_master_machine)); }

// Takes every record that has arrived into its slot.
void receive(u32 caller) {
    if (rd32(link_mode) != 0)
        call(caller, mxls_42d9c1);
    else
        call(caller, mxls_42da2b);
}

// Sends record 0: over the serial line to the other machine, over IPX to
// machine `destination` (-1 = all), the record passed by value.
void send_own_record(u32 caller, u32 destination) {
    if (rd32(link_mode) != 0) {
        R.EAX = link_records;
        call(caller, mxls_42caee);
    } else {
        for (u32 k = 4; k-- > 0;) push32(rd32(link_records + 4 * k));
        R.EAX = destination;
        call(caller, mxls_42d74d);
    }
}

i32 clamp_byte(i32 v) { return v < -128 ? -128 : v > 127 ? 127 : v; }

// The next character for the own record: none while the message line
// takes the keyboard.
u32 next_character(u32 caller) {
    if (rd32(link_message_state) == kTyping) return 0;
    call(caller, mxls_4063b7);
    return lo8(R.EAX);
}

}  // namespace

// Receives and answers the lowest tick among the other machines' records,
// FFFFFFFFh when there are none.  Keeps every register but EAX.
void mxls_42ee11() {
    push32(R.ECX);
    push32(R.EDX);
    receive(0x42ee11);
    R.EAX = 0xFFFFFFFF;
    for (R.ECX = 1; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
        poll_tick();
        R.EDX = rd32(record(R.ECX) + LinkInputRecord_tick);
        if (R.EDX < R.EAX) R.EAX = R.EDX;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// The master's wait until every follower has answered the last merged
// record, sending it again every resend_ticks; a wait longer than a second
// of ticks is not caught up.  Returns at once on a follower.  Keeps every
// register but EAX.
void mxls_42eeca() {
    if (rd32(link_is_master) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = rd32(timer_ticks);                   // start
    R.ECX = R.EBX + rd32(resend_ticks);          // next resend
    for (;;) {
        call(0x42eeca, mxls_42ee11);
        if (R.EAX >= rd32(record(0) + LinkInputRecord_tick)) break;
        call(0x42eeca, mxls_42d4d3);
        if (rd32(timer_ticks) >= R.ECX) {
            send_own_record(0x42eeca, kBroadcast);
            wr32(link_resends, rd32(link_resends) + 1);
            R.ECX = rd32(timer_ticks) + rd32(resend_ticks);
        }
        call(0x42eeca, mxls_42ee5d);  // Alt+R ends the game
        poll_tick();
    }
    call(0x42eeca, mxls_42d509);
    if (R.EBX + kLongWait < rd32(timer_ticks)) wr32(timer_ticks, R.EBX);
    wr32(link_exchanges, rd32(link_exchanges) + 1);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The link step of a main-loop pass.  Keeps every register but EAX.
void mxls_42f8b9() {
    if (rd32(link_play) == 0) {
        // Alone: the typed characters go straight to the game's text input.
        for (;;) {
            poll_tick();
            call(0x42f8b9, mxls_4063b7);
            if (lo8(R.EAX) == 0) break;
            call(0x42f8b9, mxls_406379);
        }
        RET();
    }
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    // Locals: [ESP] the input mask, [ESP+4] dy, [ESP+8] dx.
    R.ESP -= 12;
    set_esp32(8, rd32(mouse_x) - rd32(mouse_ref_x));
    set_esp32(4, rd32(mouse_y) - rd32(mouse_ref_y));
    if (rd32(master_record() + LinkInputRecord_tick) < rd32(tick)) {
        push32(link_behind_format);
        push32(link_exit_message);
        call(0x42f8b9, mxls_43a29d);  // sprintf
        R.ESP += 8;
        call(0x42f8b9, mxls_42ee81);  // does not return
    }
    call(0x42f8b9, mxls_42efe5);  // whose input counts
    call(0x42f8b9, mxls_42f3e3);  // the message line
    receive(0x42f8b9);
    call(0x42f8b9, mxls_42d337);
    set_esp32(0, R.EAX);

    if (rd32(link_is_master) != 0) {
        call(0x42f8b9, mxls_42eeca);
        while (rd32(tick) == rd32(timer_ticks)) {
            receive(0x42f8b9);
            poll_tick();
        }
        if ((rd32(link_accept_mask) & 1) == 0) {
            set_esp32(0, 0);
            set_esp32(4, 0);
            set_esp32(8, 0);
        }
        wr32(link_button_machine, (esp32(0) & kButtonBits) ? 1 : 0);
        for (R.ECX = 1; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
            poll_tick();
            R.EBX = record(R.ECX);
            R.EAX = rd8(R.EBX + LinkInputRecord_typed_char);
            call(0x42f8b9, mxls_4063e2);  // passed on whether or not accepted
            if (rd32(link_accept_mask) & (1u << (R.ECX & 31))) {
                set_esp32(0, esp32(0) | rd32(R.EBX + LinkInputRecord_input_mask));
                set_esp32(8, esp32(8) + (u32)(i32)(i8)rd8(R.EBX + LinkInputRecord_mouse_dx));
                set_esp32(4, esp32(4) + (u32)(i32)(i8)rd8(R.EBX + LinkInputRecord_mouse_dy));
            }
            wr8(R.EBX + LinkInputRecord_mouse_dx, 0);
            wr8(R.EBX + LinkInputRecord_mouse_dy, 0);
            wr8(R.EBX + LinkInputRecord_typed_char, 0);
            if (rd32(R.EBX + LinkInputRecord_input_mask) & kButtonBits) wr32(link_button_machine, R.ECX + 1);
        }
        R.ESI = next_character(0x42f8b9);
        set_esp32(8, (u32)clamp_byte((i32)esp32(8)));
        set_esp32(4, (u32)clamp_byte((i32)esp32(4)));
        R.EDI = rd32(timer_ticks);
        R.EDX = rd32(record(0) + LinkInputRecord_tick) + kMaxTickStep;
        if (R.EDI > R.EDX) {
            R.EDI = R.EDX;
            wr32(timer_ticks, R.EDI);
            wr32(link_clock_holds, rd32(link_clock_holds) + 1);
        }
        wr32(record(0) + LinkInputRecord_tick, R.EDI);
        wr8(record(0) + LinkInputRecord_mouse_dx, lo8(esp32(8)));
        wr8(record(0) + LinkInputRecord_typed_char, lo8(R.ESI));
        wr8(record(0) + LinkInputRecord_mouse_dy, lo8(esp32(4)));
        wr32(record(0) + LinkInputRecord_input_mask, esp32(0));
        send_own_record(0x42f8b9, kBroadcast);
    } else {
        R.EBX = rd32(timer_ticks) + rd32(resend_ticks);  // next resend
        while (rd32(master_record() + LinkInputRecord_tick) == rd32(tick)) {
            call(0x42f8b9, mxls_42d4d3);
            if (rd32(timer_ticks) >= R.EBX) {
                send_own_record(0x42f8b9, rd32(link_master_machine));
                wr32(link_resends, rd32(link_resends) + 1);
                R.EBX = rd32(timer_ticks) + rd32(resend_ticks);
            }
            call(0x42f8b9, mxls_42ee5d);  // Alt+R ends the game
            receive(0x42f8b9);
            poll_tick();
        }
        wr32(link_exchanges, rd32(link_exchanges) + 1);
        call(0x42f8b9, mxls_42d509);
        set_esp32(8, (u32)clamp_byte((i32)esp32(8)));
        set_esp32(4, (u32)clamp_byte((i32)esp32(4)));
        R.EDI = rd32(master_record() + LinkInputRecord_tick);
        wr32(record(0) + LinkInputRecord_tick, R.EDI);
        wr32(timer_ticks, R.EDI);  // the master's clock
        R.ESI = next_character(0x42f8b9);
        wr8(record(0) + LinkInputRecord_typed_char, lo8(R.ESI));
        wr32(record(0) + LinkInputRecord_input_mask, esp32(0));
        wr8(record(0) + LinkInputRecord_mouse_dx, lo8(esp32(8)));
        wr8(record(0) + LinkInputRecord_mouse_dy, lo8(esp32(4)));
        if (rd32(link_mode) != 0) poll_tick();
        send_own_record(0x42f8b9, rd32(link_master_machine));
    }
    R.ESP += 12;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Before every logic tick in link play: the master's record becomes this
// tick's input.  A new record (the first tick of its stretch) puts its
// character into the game's text input and moves the mouse; its keys and
// buttons, and only they, are held for every tick up to its tick.  Keeps
// every register but EAX.
void mxls_42fcba() {
    if (rd32(link_play) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.ECX = 0;  // dx
    R.EDX = 0;  // dy
    if ((i32)rd32(tick) >= (i32)rd32(link_applied_tick)) {
        R.EBX = master_record();
        wr32(link_applied_tick, rd32(R.EBX + LinkInputRecord_tick));
        wr32(link_applied_mask, rd32(R.EBX + LinkInputRecord_input_mask));
        R.EAX = rd8(R.EBX + LinkInputRecord_typed_char);
        call(0x42fcba, mxls_406379);
        R.ECX = (u32)(i32)(i8)rd8(R.EBX + LinkInputRecord_mouse_dx);
        R.EDX = (u32)(i32)(i8)rd8(R.EBX + LinkInputRecord_mouse_dy);
    }
    call(0x42fcba, mxls_42d17a);
    R.EAX = rd32(link_applied_mask);
    call(0x42fcba, mxls_42d19d);
    wr32(mouse_x, rd32(mouse_ref_x) + R.ECX);
    wr32(mouse_y, rd32(mouse_ref_y) + R.EDX);
    call(0x42fcba, mxls_42f225);  // the message line's receiver
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The seed of the game's random generator: in link play the one every
// machine agreed on, else EAX as it came.  Keeps every other register.
void mxls_42fd6a() {
    if (rd32(link_play) != 0) R.EAX = rd32(link_shared_seed);
    RET();
}
