// One logic tick: every part of the game once, in a fixed order.
//
// The in-game keys and a requested round start come first.  While the game
// is paused or the menu panel is open the world stands still: only the
// music countdown, the zoom and the message bar go on.  Otherwise the whole
// world moves: countdowns, round timer, shake, the computer player and the
// key recording (both write the key snapshot before the unit control reads
// it), the camera, the current unit, weapons, every unit, every object kind
// (after the units), the unit tools, then the turn flow.  Both branches end
// with the music restart, the menu panel, the fade, the mouse re-centre,
// the energy drop, the name entry, the films and the HUD work.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 UNITS = 16;
constexpr i32 TURN_TIME_OFF = 70;  // the turn-time option's top value: no turn limit
constexpr u32 ROUND_START_CLICK_GUARD = 25;

void count_down(u32 addr) {
    if (rd32(addr) != 0) wr32(addr, rd32(addr) - 1);
}

}  // namespace

void mxls_405b99() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);

    call(0x405B99, mxls_403daa);  // in-game keys
    if (rd32(round_start_request) != 0) {
        // A round begins: its intro starts with a faked right click, which
        // makes the first landscape; the weapon panel ignores it.
        R.EBX = 1;
        R.ESI = ROUND_START_CLICK_GUARD;
        wr32(round_intro_ticks, R.EBX);
        wr32(mouse_right, R.EBX);
        wr32(right_click_guard, R.ESI);
        R.EAX = rd32(landscape_hash);
        call(0x405B99, mxls_4040ee);
    }

    if (rd32(paused) != 0 || rd32(menu_active) != 0) {
        count_down(music_countdown);
        call(0x405B99, mxls_403b8e);  // zoom
        call(0x405B99, mxls_401c5c);  // message bar
    } else {
        count_down(settle_ticks);
        if (rd32(turn_time_left) != 0 && rd32(action_taken) == 0 && rd32(turn_start_phase) == 0 &&
            rd32(start_delay) == 0 && (i32)rd32(turn_time_seconds) != TURN_TIME_OFF)
            wr32(turn_time_left, rd32(turn_time_left) - 1);
        // Without a turn limit the turn clock runs only during the round
        // intro, where it shows the intro's countdown.
        if ((i32)rd32(turn_time_seconds) == TURN_TIME_OFF && rd32(round_intro_ticks) != 0)
            wr32(turn_time_left, rd32(turn_time_left) - 1);
        count_down(marker_hidden);

        call(0x405B99, mxls_414a85);  // round timer
        call(0x405B99, mxls_407f9d);  // screen shake
        call(0x405B99, mxls_429653);  // computer player
        call(0x405B99, mxls_41acc2);  // key recording and instant replay
        call(0x405B99, mxls_4057b1);  // camera framing
        call(0x405B99, mxls_407e20);  // camera update
        call(0x405B99, mxls_401c5c);  // message bar
        if (rd32(entry_active) == 0) call(0x405B99, mxls_40bfa1);  // current unit's control
        call(0x405B99, mxls_40fd16);  // weapon or tool in use
        call(0x405B99, mxls_40cfe9);  // motion of all units
        call(0x405B99, mxls_4204ea);  // bombs
        call(0x405B99, mxls_41feca);  // explosions
        call(0x405B99, mxls_40103b);  // marker above the current unit
        call(0x405B99, mxls_41df80);  // launched projectiles
        call(0x405B99, mxls_42182d);  // bitmap placement
        call(0x405B99, mxls_41b9c7);  // marker-object counter
        call(0x405B99, mxls_41ca71);  // bouncing projectile
        call(0x405B99, mxls_420fef);  // falling objects
        call(0x405B99, mxls_420989);  // small projectiles
        call(0x405B99, mxls_421f32);  // landscape objects
        call(0x405B99, mxls_403b27);  // power and wind bars follow
        call(0x405B99, mxls_423007);  // swinging line
        call(0x405B99, mxls_424f12);  // dropping line
        call(0x405B99, mxls_4245ae);  // walking fused object
        if (rd32(entry_active) == 0) call(0x405B99, mxls_403b8e);
        call(0x405B99, mxls_40941c);  // turn-flow timers
        R.EAX = rd32(landscape_hash);
        call(0x405B99, mxls_4040ee);  // round intro
        call(0x405B99, mxls_40561e);  // cursor step
        count_down(music_countdown);
    }

    // The music is played again only while the menu is open.
    if ((i32)rd32(music_countdown) <= 0 && rd32(menu_active) != 0) {
        call(0x405B99, mxls_42d102);
        call(0x405B99, mxls_400065);
        call(0x405B99, mxls_42d13e);
    }
    call(0x405B99, mxls_417a8d);  // menu panel
    call(0x405B99, mxls_4105b1);  // palette fade
    // The movement read once per pass is seen by its first tick only.
    wr32(mouse_x, rd32(mouse_ref_x));
    R.EAX = rd32(mouse_ref_y);
    wr32(mouse_y, R.EAX);
    if (rd32(energy_drop_request) != 0 && rd32(menu_active) == 0) call(0x405B99, mxls_405b19);
    call(0x405B99, mxls_403216);  // landscape-name entry
    call(0x405B99, mxls_4003a0);  // interlude films
    call(0x405B99, mxls_4052a7);  // end-of-tick HUD work

    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Energy drop when extra time begins: every unit in play that has not given
// up and would keep energy after its pending damage is brought to 1 energy.
// Keeps EDX and ESI.
void mxls_405b19() {
    push32(R.EDX);
    push32(R.ESI);
    R.EBX = UnitRecord;
    for (R.ECX = 0; R.ECX < UNITS; R.ECX++, R.EBX += UNIT_SIZE) {
        poll_tick();
        if (rd32(R.EBX + UnitRecord_pos_x) == 0 || rd32(R.EBX + UnitRecord_surrendered) != 0) continue;
        R.EAX = rd32(R.EBX + UnitRecord_energy);
        if ((i32)(R.EAX - rd32(R.EBX + UnitRecord_pending_damage)) > 0)
            wr32(R.EBX + UnitRecord_pending_damage, R.EAX - 1);
    }
    call(0x405B19, mxls_40fc4a);  // apply the pending damage
    R.ESI = 0;
    call(0x405B19, mxls_402282);  // team energy totals
    wr32(damage_applied, 0);
    wr32(energy_drop_request, 0);
    R.ESI = pop32();
    R.EDX = pop32();
    RET();
}

// The tick's mouse re-centre on its own; reached only through the address
// table.  Returns EAX = the centre's y.
void mxls_406086() {
    R.EAX = rd32(mouse_ref_x);
    wr32(mouse_x, R.EAX);
    R.EAX = rd32(mouse_ref_y);
    wr32(mouse_y, R.EAX);
    RET();
}
