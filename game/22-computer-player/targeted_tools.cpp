// The computer player's use of the three weapons that take a clicked target
// point: the weapon-38 strike (a row of small projectiles sweeping across the
// target from one side), the weapon-22 relocation (the unit moves to the
// target point) and the weapon-43 target.  Each plan checks the weapon's
// turn delay and the team's stock, chooses the target point in whole pixels
// and the click delay, and returns 1; a plan that finds nothing returns 0
// and writes nothing.  Also the two small terrain tests of the relocation.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr i32 kClickDelay = 50;
constexpr u32 kSlot43 = 1, kSlot38 = 10, kSlot22 = 11;

// The weapon-38 fall model: a projectile dropped 40 pixels above row 0
// drifting half a pixel a step; the target point lies 48 pixels from its
// start toward the aimed unit.
constexpr i32 kDropHeight = 0x5000;
constexpr i32 kStrikeInset = 0x6000;
constexpr i32 kRightHalf = 0x3BFFF;
constexpr i32 kDrift = 256;
constexpr u32 kStrikeMinimum = 512;  // at least two victims

// The relocation scan: column groups of four pixels from 64 to 892, the
// spot 32 rows above the first solid row from 48 to 365.
constexpr u32 kFirstColumn = 64, kLastColumn = 892, kColumnStep = 4;
constexpr i32 kFirstRow = 48, kLastRow = 365, kSpotHeight = 32;

// A plan's frame: the skill tables, copied from the game's code.
constexpr u32 TABLE_A = 0x0C;
constexpr u32 TABLE_B = 0x18;
constexpr u32 kFrame = 0x18;

inline u32 stock(u32 team, u32 slot) { return rd32(TeamInventory + 88 * team + 4 * slot); }
inline i32 own_team() { return (i32)rd32(ai_unit) / 4; }
inline u32 unit_rec(u32 i) { return UnitRecord + UnitRecord_size * i; }
inline i32 unit_x(u32 i) { return (i32)rd32(unit_rec(i) + UnitRecord_pos_x); }
inline i32 unit_y(u32 i) { return (i32)rd32(unit_rec(i) + UnitRecord_pos_y); }

// The weapon's turn delay is over and the team has it in stock.
bool available(u32 delay, u32 slot) {
    if ((i32)((u32)(i32)rd32(team_count) * rd32(delay)) > (i32)rd32(turns_played)) return false;
    return stock((u32)own_team(), slot) != 0;
}

// Copies a 12-byte skill table from the game's code into the frame.
void copy_table(u32 table, u32 local) {
    R.ESI = table;
    R.EDI = R.EBP - local;
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
    rt_movs(4, 0, R.DS_base);
}

inline i32 table_entry(u32 local, i32 skill) { return (i32)local32(local - 4 * (u32)skill); }

u32 sky(u32 caller, i32 x, i32 row) {
    R.EAX = (u32)x;
    R.EDX = (u32)row;
    call(caller, mxls_425ce5);
    return R.EAX;
}

// The aim error on the click target fields (still in 1/512 px).
void aim_click_target(u32 caller) {
    R.EAX = click_target_x;
    R.EDX = click_target_y;
    call(caller, mxls_42631d);
}

}  // namespace

// Diagonal clearance test: EAX = x, EDX = y (pixels).  EAX = 1 at the first
// blocked pixel of (x - 2 + k, y - 2 + k), k = 0..7; pixels outside the map
// count as clear.  Keeps EBX, ECX, ESI, EDI and EBP; EDX comes back changed.
void mxls_4288df() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX;
    const u16 obstacles = rd16(obstacle_mask);
    R.EAX = 0;
    for (i32 k = 0; k < 8; k++) {
        poll_tick();
        const i32 px = x - 2 + k, py = y - 2 + k;
        R.EDX = (u32)py;
        if (tested(px, py) && blocked_by((u32)px, (u32)py, obstacles)) {
            R.EAX = 1;
            break;
        }
    }
    RET();
}

// Four-pixel solidity test: EAX = address of four map bytes.  EAX = 1 when
// none of them is empty (128), else 0.  Keeps every other register.
void mxls_42896e() {
    const u32 a = R.EAX;
    R.EAX = 1;
    for (u32 k = 0; k < 4; k++) {
        if (rd8(a + k) == kEmpty) {
            R.EAX = 0;
            break;
        }
    }
    RET();
}

// Weapon-38 strike plan: the enemy with open sky above it, no unit of the
// computer player's team near it and the most enemies around it (at least
// two); the strike's fall is modelled into the launch-plan fields and the
// target point put 48 pixels from the drop start toward the aimed unit.
// EAX = 1 when planned.  A world without gravity gives no fall to model:
// the plan then returns 0.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_42865e() {
    push_kept();
    enter(kFrame);
    copy_table(StrikeOwnTeamRadii, TABLE_A);
    u32 best = 0;
    i32 best_unit = -1;
    R.EAX = 0;
    if (available(weapon_delay_38, kSlot38)) {
        const i32 team = own_team(), skill = (i32)rd32(ai_skill);
        for (u32 i = 0; i < 16; i++) {
            poll_tick();
            if (unit_x(i) == 0 || (i32)(i / 4) == team) continue;
            const i32 x = unit_x(i) / 512, y = unit_y(i) / 512;
            if (sky(0x42865E, x, y - 8) != 1) continue;
            R.EAX = (u32)(x * 512);
            R.EDX = (u32)(y * 512);
            R.EBX = (u32)table_entry(TABLE_A, skill);
            call(0x42865E, mxls_4260c6);
            if (R.EAX == 1) continue;
            const u32 v = rd32(target_score + 4 * i) & 0xFFFF;
            if (v > best) {
                best = v;
                best_unit = (i32)i;
            }
        }
        R.EAX = 0;
        const i32 g = (i32)rd32(gravity);
        if (best >= kStrikeMinimum && g != 0) {
            wr32(chosen_weapon, 38);
            wr32(click_target_x, (u32)unit_x((u32)best_unit));
            wr32(click_target_y, (u32)unit_y((u32)best_unit));
            aim_click_target(0x42865E);
            const i32 tx = (i32)rd32(click_target_x), ty = (i32)rd32(click_target_y);
            wr32(accel_y, (u32)g);
            wr32(click_delay, kClickDelay);
            wr32(launch_vel_y, 1);
            wr32(start_y, (u32)-kDropHeight);
            const u32 h = (u32)ty + kDropHeight;
            R.EAX = 2u * (u32)g * h + 1;
            call(0x42865E, mxls_4254cc);
            const i32 n = idiv_quot((i32)(R.EAX - rd32(launch_vel_y)), (i32)rd32(accel_y));
            wr32(best_flight_time, (u32)n);
            wr32(flight_steps, (u32)n);
            const i32 d = (i32)((u32)n * 512) >> 1;
            wr32(accel_x, 0);
            i32 point_x;
            if ((i32)((u32)tx + (u32)d - kStrikeInset) > kRightHalf) {
                wr32(start_x, (u32)tx - (u32)d);
                point_x = (i32)(rd32(start_x) + kStrikeInset);
                wr32(launch_vel_x, kDrift);
            } else {
                wr32(start_x, (u32)tx + (u32)d);
                point_x = (i32)(rd32(start_x) - kStrikeInset);
                wr32(launch_vel_x, (u32)-kDrift);
            }
            wr32(click_target_x, (u32)(point_x / 512));
            wr32(click_target_y, (u32)(ty / 512));
            R.EAX = 1;
        }
    }
    leave();
    pop_kept();
    RET();
}

// Weapon-22 relocation plan: EAX = mode, 1 (only when another unit crowds
// the acting one) or 2 (always).  The spot 32 rows above the ground that
// lies farthest from every unit and away from every bomb; the target point
// is 2 pixels left of and above it, so the unit lands on it.  EAX = 1 when
// planned.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4289af() {
    push_kept();
    enter(kFrame);
    const i32 mode = (i32)R.EAX;
    copy_table(RelocationUnitRadii, TABLE_A);
    copy_table(RelocationBombRadii, TABLE_B);
    R.EAX = 0;
    if (available(weapon_delay_22, kSlot22)) {
        const i32 skill = (i32)rd32(ai_skill);
        const i32 unit_radius = table_entry(TABLE_A, skill), bomb_radius = table_entry(TABLE_B, skill);
        const u32 me = rd32(ai_unit);
        R.EAX = (u32)(unit_x(me) / 512);
        R.EDX = (u32)(unit_y(me) / 512);
        R.EBX = 0xFFFFu & ~(1u << (me & 31));
        call(0x4289AF, mxls_425635);
        const i32 crowd = (i32)R.EAX;
        R.EAX = 0;
        if (crowd < unit_radius / 2 || mode != 1) {
            i32 best = 0;
            u32 spot_x = 0;
            i32 spot_y = 0;
            for (u32 x = kFirstColumn; x <= kLastColumn; x += kColumnStep) {
                poll_tick();
                i32 r = kFirstRow;
                for (; r <= kLastRow; r++) {
                    poll_tick();
                    if ((rd32(LandscapeMap + (u32)r * kMapWidth + x) & ALL_SEE_THROUGH) == 0) break;
                }
                if (r > kLastRow) continue;
                const i32 y = r - kSpotHeight;
                if (rd32(LandscapeMap + (u32)y * kMapWidth + x) != ALL_SEE_THROUGH) continue;
                R.EAX = x - 2;
                R.EDX = (u32)(y - 2);
                call(0x4289AF, mxls_4288df);
                if (R.EAX != 0) continue;
                R.EAX = x;
                R.EDX = (u32)y;
                R.EBX = 0xFFFF;
                call(0x4289AF, mxls_425635);
                const i32 v = (i32)R.EAX;
                if (v <= best) continue;
                R.EAX = x;
                R.EDX = (u32)y;
                call(0x4289AF, mxls_425572);
                if ((i32)R.EAX <= bomb_radius) continue;
                best = v;
                spot_x = x;
                spot_y = y;
            }
            R.EAX = 0;
            if (idiv_quot(unit_radius, mode) < best) {
                wr32(click_target_x, spot_x - 2);
                wr32(click_target_y, (u32)(spot_y - 2));
                wr32(click_delay, kClickDelay);
                wr32(chosen_weapon, 22);
                R.EAX = 1;
            }
        }
    }
    leave();
    pop_kept();
    RET();
}

// Weapon-43 target plan: with open sky above the acting unit, the enemy
// with open sky above it and the highest target value (the later one of
// equals), moved by the aim error.  EAX = 1 when planned.  Keeps EBX, ECX,
// EDX, ESI, EDI and EBP.
void mxls_428bee() {
    push_kept();
    push32(R.EBP);
    i32 best = 0, best_unit = -1;
    R.EAX = 0;
    if (available(weapon_delay_43, kSlot43)) {
        const u32 me = rd32(ai_unit);
        if (sky(0x428BEE, unit_x(me) / 512, unit_y(me) / 512 - 5) == 1) {
            const i32 team = own_team();
            for (u32 i = 0; i < 16; i++) {
                poll_tick();
                if (unit_x(i) == 0 || (i32)(i / 4) == team) continue;
                if (sky(0x428BEE, unit_x(i) / 512, unit_y(i) / 512 - 16) != 1) continue;
                const i32 v = (i32)rd32(target_score + 4 * i);
                if (v >= best) {
                    best = v;
                    best_unit = (i32)i;
                }
            }
            R.EAX = 0;
            if (best_unit >= 0) {
                wr32(chosen_weapon, 43);
                wr32(click_target_x, (u32)unit_x((u32)best_unit));
                wr32(click_target_y, (u32)unit_y((u32)best_unit));
                aim_click_target(0x428BEE);
                wr32(click_delay, kClickDelay);
                wr32(click_target_x, (u32)((i32)rd32(click_target_x) / 512));
                wr32(click_target_y, (u32)((i32)rd32(click_target_y) / 512));
                R.EAX = 1;
            }
        }
    }
    R.EBP = pop32();
    pop_kept();
    RET();
}
