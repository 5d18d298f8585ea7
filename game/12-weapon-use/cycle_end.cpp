// The end of a unit's animation cycle: a finished blow-up explodes and
// leaves play; the cutting tools loop their animation and step the unit
// along the tunnel; the flying states choose rising, level or falling by
// the vertical speed; every other animation returns the unit to its held
// weapon, and the end of a firing animation starts the after-shot time.
#include "game/mxls.h"

namespace {

using namespace mxls;
using units::field;
using units::set_field;

constexpr i32 BLOWING_UP = 10;

u32 anim_record(i32 n) { return WeaponAnimTable + WeaponAnimTable_size * (u32)n; }
i32 first_frame(i32 n) { return (i32)rd32(anim_record(n) + WeaponAnimTable_first_frame); }

// The firing animations whose end, with the weapon still held, starts the
// after-shot time.
bool firing_pair(i32 weapon, i32 ended) {
    switch (weapon) {
    case 0: return ended >= 1 && ended <= 3;
    case 4: return ended == 5;
    case 25: return ended == 30;
    case 34: return ended == 35;
    case 36: return ended == 37;
    case 39: return ended >= 40 && ended <= 42;
    case 43: return ended >= 44 && ended <= 46;
    case 54: return ended == 55;
    case 67: return ended == 68;
    default: return false;
    }
}

}  // namespace

// Cycle end: EAX = unit.  Returns EAX = the animation to go on with; keeps
// every other register.
void mxls_40d67a() {
    push_kept();
    R.ESI = R.EAX;
    const u32 u = R.ESI;
    if (field(u, UnitRecord_state) == BLOWING_UP) {
        const i32 d = field(u, UnitRecord_facing) <= 0 ? 2 : -8;
        push32(10);
        R.EAX = (u32)(field(u, UnitRecord_pos_x) - (d * 512 + 6144));
        R.EDX = (u32)(field(u, UnitRecord_pos_y) - 12288);
        R.EBX = 25;
        R.ECX = 30;
        call(0x40D67A, mxls_41b335);
        if ((u32)field(u, UnitRecord_pos_x) < 491520 && field(u, UnitRecord_pos_y) < 195584) {
            R.EAX = (u32)field(u, UnitRecord_pos_x);
            R.EDX = (u32)field(u, UnitRecord_pos_y);
            R.EBX = u;
            call(0x40D67A, mxls_420edd);  // the falling pair
        }
        set_field(u, UnitRecord_pos_x, 0);
    }
    set_field(u, UnitRecord_refresh_ticks, 2);
    const i32 s = field(u, UnitRecord_state);
    const i32 w = field(u, UnitRecord_weapon);
    if (rd32(tunnel_state) != 0 && (w == 16 || w == 20)) {
        wr32(tunnel_state, rd32(flight_stop) != 0 ? 1 : rd32(tunnel_state) - 1);
        set_field(u, UnitRecord_state_counter, first_frame(s) * 16 + 96);
        set_field(u, UnitRecord_pos_y, field(u, UnitRecord_pos_y) + (i32)rd32(tunnel_step_y));
        const i32 step = (i32)rd32(tunnel_step_x);
        set_field(u, UnitRecord_pos_x, field(u, UnitRecord_pos_x) + (field(u, UnitRecord_facing) == 1 ? step : -step));
        set_field(u, UnitRecord_draw_x, field(u, UnitRecord_pos_x));
        set_field(u, UnitRecord_draw_y, field(u, UnitRecord_pos_y));
        R.EAX = (u32)s;
    } else if (s >= 25 && s <= 29) {
        const i32 vy = field(u, UnitRecord_vel_y);
        const i32 n = vy <= -103 ? 27 : vy >= 103 ? 29 : 28;
        set_field(u, UnitRecord_state, n);
        set_field(u, UnitRecord_state_counter, first_frame(n) * 16);
        R.EAX = (u32)n;
    } else {
        set_field(u, UnitRecord_state, 0);
        set_field(u, UnitRecord_sprite_dx, (i32)rd32(anim_record(w) + WeaponAnimTable_sprite_dx));
        set_field(u, UnitRecord_sprite_dy, (i32)rd32(anim_record(w) + WeaponAnimTable_sprite_dy));
        set_field(u, UnitRecord_state_counter, first_frame(w) * 16);
        const i32 seconds = (i32)rd32(after_shot_seconds);
        if (seconds != 0 && firing_pair(w, s)) {
            wr32(settle_ticks, 50);
            wr32(retreat_ticks, (u32)(seconds * 50));
        }
        R.EAX = (u32)w;
    }
    pop_kept();
    RET();
}
