// Blasts on the units: the blast pass of an explosion and the lighter
// impact pass of the impact effects.  Each unit in play within the radius
// of the blast centre takes pending damage, is thrown away from the centre,
// lifted by a pixel where there is room above it, set moving (with a hit
// sample when it was at rest) and, when it is the current unit, let go from
// its lines and its turn input stopped.  The turn's record of the biggest
// hit and of near misses feeds the speech reactions at the turn's end.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnits = 16;
constexpr u32 kSampleHit = 6;  // 6, 7 or 8

u32 unit_at(u32 i) { return UnitRecord + UnitRecord_size * i; }
u32 current_field(u32 offset) { return rd32(unit_at(rd32(current_unit)) + offset); }

// True when pixel (x, y) is free for the lift: no unit that counts and no
// landscape there.
bool pixel_free(i32 x, i32 y) {
    const u32 cell = UnitOccupancyMask + (u32)idiv_quot(y, 2) * 960 + ((u32)x & ~1u);
    if ((rd16(cell) & rd16(obstacle_mask)) != 0) return false;
    return rd8(LandscapeMap + (u32)y * 960 + (u32)x) == 128;
}

// Both passes: EAX = x, EDX = y (the explosion's corner), EBX = radius r,
// ECX = strength s; the stack argument p (extra drop in pixels) is removed.
// `impact` chooses the impact pass's rules.  Keeps ESI, EDI and EBP.
void blast_units(u32 entry, bool impact) {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, r = (i32)R.EBX, s = (i32)R.ECX;
    const i32 p = (i32)esp32(16);
    const i32 h = idiv_quot(r, 2);
    const i32 cx = !impact && r >= 51 ? x + idiv_quot(wrap_mul(h, 3584), 10) : x + wrap_mul(h, 512);
    const i32 cy = y + wrap_mul(h + p + (impact ? 3 : 6), 512);
    const i32 r2 = wrap_mul(r, r);
    const i32 ring = wrap_mul(r + 16, r + 16);
    const i32 high = impact ? idiv_quot(wrap_mul(s, 3), 4) : idiv_quot(wrap_mul(s, 75), 100);
    const i32 bonus = idiv_quot(s, 10);
    const i32 half = idiv_quot(s, 2);

    i32 best = 0;
    u32 near_own = 0, near_other = 0;
    u32 near_unit = rd32(current_unit);

    for (u32 i = 0; i < kUnits; i++) {
        poll_tick();
        R.ESI = unit_at(i);
        const i32 px = (i32)rd32(R.ESI + UnitRecord_pos_x);
        if (px == 0) continue;
        const i32 py = (i32)rd32(R.ESI + UnitRecord_pos_y);
        i32 dx = idiv_quot(px - cx, 512);
        i32 dy = idiv_quot(py - cy, 512);
        const i32 d2 = (i32)((u32)wrap_mul(dx, dx) + (u32)wrap_mul(dy, dy));

        if (d2 < r2) {
            i32 damage;
            if (!impact) {
                damage = idiv_quot(wrap_mul(idiv_quot(wrap_mul(r2 - d2, 235), 256), s), r2);
                if (damage >= high) damage += bonus;
                if (damage == 0)
                    damage = 1;
                else if (damage > s)
                    damage = s;
            } else {
                damage = idiv_quot(wrap_mul(s, r2 - d2), r2);
                if (damage > high) damage += bonus;
                const u32 weapon = current_field(UnitRecord_weapon);
                const i32 pending = (i32)rd32(R.ESI + UnitRecord_pending_damage);
                if (weapon == 39) damage = pending < 50 ? (i32)current_field(UnitRecord_weapon_power) : 0;
                if (weapon == 47) damage = pending < 80 ? (i32)current_field(UnitRecord_weapon_power) : 0;
                if (damage > s) damage = s;
            }
            wr32(blast_hit_unit, 1);
            R.EAX = i;
            R.EDX = (u32)damage;
            call(entry, mxls_40f494);
            const bool is_current = i == rd32(current_unit);
            if (is_current) wr32(react_self_hit, 1);

            if (rd32(main_victim) == 0) {
                if (i / 4 == rd32(current_team)) wr32(react_team_hit, 1);
                i32 capped = damage;
                const i32 energy = (i32)rd32(R.ESI + UnitRecord_energy);
                if (energy < capped) capped = energy;
                if ((i32)rd32(main_victim_damage) < capped) {
                    best = (i32)i + 1;
                    wr32(main_victim_damage, (u32)capped);
                    wr32(reaction_unit, rd32(shot_timer));
                    if (!impact && rd32(shot_timer) == 0 && capped > half) wr32(turn_event_record, 1);
                }
            }

            // Knock-back: the axis with the larger offset gets the full
            // force, the other its share.
            i32 kx, ky;
            if (!impact) {
                R.EAX = (u32)dx;
                R.EDX = (u32)dy;
                call(entry, mxls_41dc03);
                i32 m = (i32)R.EAX;
                if (m == 0) {
                    m = 512;
                    dy = -512;
                }
                kx = idiv_quot(wrap_mul(wrap_mul(damage, dx), 512), m * 16);
                ky = idiv_quot(wrap_mul(wrap_mul(damage, dy), 512), m * 16) | 1;
            } else {
                const u32 weapon = current_field(UnitRecord_weapon);
                i32 vx = dx, vy = dy, force = damage;
                if (weapon == 6 || weapon == 39 || weapon == 47) {
                    vx = px - cx >= 0 ? wrap_mul(r, 512) : -wrap_mul(r, 512);
                    vy = py - cy >= 0 ? wrap_mul(r, 512) : -wrap_mul(r, 512);
                    force = 30;
                }
                R.EAX = (u32)vx;
                R.EDX = (u32)vy;
                call(entry, mxls_41dc03);
                i32 q = idiv_quot((i32)R.EAX, 512);
                if (q == 0) {
                    q = 1;
                    vy = -512;
                }
                kx = idiv_quot(wrap_mul(force, vx), q * 20);
                ky = idiv_quot(wrap_mul(force, vy), q * 20) | 1;
            }
            const i32 halved = idiv_quot((i32)rd32(R.ESI + UnitRecord_vel_y), 2);
            wr32(R.ESI + UnitRecord_vel_y, (u32)halved);
            const i32 vel_x = (i32)rd32(R.ESI + UnitRecord_vel_x) + kx;
            wr32(R.ESI + UnitRecord_vel_x, (u32)vel_x);
            wr32(R.ESI + UnitRecord_vel_y, (u32)(halved + ky));
            wr32(R.ESI + UnitRecord_facing, vel_x >= 1 ? 1u : 0xFFFFFFFFu);

            // Lift by one pixel where the pixel 4 rows above is free.
            const i32 row = idiv_quot(py, 512), col = idiv_quot(px, 512);
            if (row < 5 || (u32)col > 959 || pixel_free(col, row - 4))
                wr32(R.ESI + UnitRecord_pos_y, (u32)(py - 512));

            if (impact) {
                const i32 volley = (i32)rd32(volley_count);
                if (volley != 0) {
                    i32 f = rd32(theme) == 2 ? idiv_quot(volley, 4) : idiv_quot(volley, 8);
                    if (f == 0) f = 1;
                    wr32(R.ESI + UnitRecord_vel_x, (u32)idiv_quot((i32)rd32(R.ESI + UnitRecord_vel_x), f));
                    wr32(R.ESI + UnitRecord_vel_y, (u32)idiv_quot((i32)rd32(R.ESI + UnitRecord_vel_y), f));
                }
            }

            wr32(R.ESI + UnitRecord_aux_3c, 0);
            if (rd32(R.ESI + UnitRecord_moving) == 0) {
                R.EAX = i;
                call(entry, mxls_408357);
                R.EDI = R.EAX;  // pan
                R.EAX = 0;
                R.EDX = 2;
                call(entry, mxls_418021);
                R.EAX += kSampleHit;
                R.EDX = R.EDI;
                R.EBX = 255;
                R.ECX = i;
                call(entry, mxls_42b472);
            }
            wr32(R.ESI + UnitRecord_moving, 1);

            if (is_current) {
                if (rd32(swing_line_state) == 2) call(entry, mxls_422993);
                if ((i32)rd32(drop_line_armed) >= 2) call(entry, mxls_424d25);
                if (current_field(UnitRecord_weapon) == 31) {
                    wr32(tool_motion, 0);
                    wr32(follow_mode, 0);
                    wr32(shot_strength, 16);
                }
                if (!impact) {
                    if (rd32(tunnel_state) != 0) wr32(shot_strength, 16);
                    wr32(tool_motion, 0);
                    wr32(tunnel_state, 0);
                    wr32(weapon22_ticks, 0);
                    wr32(hold_ticks, 0);
                }
                wr32(volley_count, 0);
                wr32(current_unit_hit, 1);
                if ((i32)rd32(turn_input) > 0) {
                    wr32(action_taken, 1);
                    wr32(weapon_uses, 2);
                    wr32(turn_input, 0);
                }
            }
        }

        // Near miss: just outside the radius.
        if (r2 < d2 && d2 < ring) {
            if (i / 4 == rd32(current_team))
                near_own = 1;
            else
                near_other = 1;
            near_unit = i;
        }
    }

    if (rd32(main_victim) == 0 && best != 0) {
        wr32(main_victim, (u32)best);
        const u32 attacker = unit_at(rd32(current_unit)) + UnitRecord_last_attacker;
        if ((i32)rd32(attacker) == best - 1) {
            wr32(react_payback, 1);
            wr32(attacker, 0xFFFFFFFFu);
        }
    }
    if (rd32(main_victim) == 0 && best == 0 && (near_other != 0 || near_own != 0)) {
        wr32(main_victim, 0xFFFFFFFFu);
        R.EAX = 0;
        R.EDX = 3;
        call(entry, mxls_418021);
        if (R.EAX == 0) {
            wr32(near_miss_unit, near_unit);
            wr32(react_near_miss_own, near_own);
            wr32(react_near_miss_enemy, near_other);
        }
    }
    poll_tick();
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
}

}  // namespace

// Blast pass of an explosion: EAX = x, EDX = y of its corner, EBX = size
// (the radius in pixels), ECX = the largest damage; the stack argument, the
// extra drop of the centre in pixels, is removed.  Keeps ESI, EDI and EBP.
void mxls_41e78f() {
    blast_units(0x41e78f, false);
    RETN(4);
}

// Impact pass of the impact effects: the same arguments; damage falls off
// linearly, the push is a small hop (or a fixed diagonal throw for weapons
// 6, 39 and 47) and a volley divides the unit's speed.
void mxls_41ec91() {
    blast_units(0x41ec91, true);
    RETN(4);
}
