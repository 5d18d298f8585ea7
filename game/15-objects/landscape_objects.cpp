// Landscape objects: up to five items of 36 bytes dropped between turns on
// a schedule of turn numbers.  A dropped object waits, floats down, falls,
// rebounds and lands; a landed one is stamped into the landscape map (the
// pixels under it saved first) and gives its content to the current unit or
// the walking object that touches it, when the saved pixels go back.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 RECORDS = 5;
constexpr u32 RECORD_SIZE = LandscapeObject_size;
constexpr u32 MAP_WIDTH = 960;
constexpr u32 MAP_BYTES = 960 * 400;

// The two pictures in the sprite sheet: 13 x 23, the body in rows 11-22.
constexpr u32 PICTURE_ROW = 19, PICTURE_COLUMN = 304;
constexpr u32 ENERGY_PICTURE_ROW = 67, ENERGY_PICTURE_COLUMN = 240;
constexpr u32 BODY_FROM = 11;
constexpr u32 BODY_WIDTH = 13, BODY_ROWS = 12;

constexpr u32 CONTENT_SET_STRIDE = 192;  // message and kind tables of the next content set

constexpr u32 SPOT_TRIES = 16;
constexpr i32 LAST_SCANNED_ROW = 365;
constexpr i32 NEAR = 23;

// Content kinds with rules of their own; every other kind is the
// weapon-panel slot whose count goes up.
constexpr u32 KIND_TRAP = 0;
constexpr u32 KIND_CELL5_UPGRADE = 18;
constexpr u32 KIND_CELL9_UPGRADE = 19;
constexpr u32 KIND_CELL3_UPGRADE = 20;
constexpr u32 KIND_ENERGY_25 = 30;
constexpr u32 KIND_ENERGY_50 = 31;
constexpr u32 KIND_BONUS_0 = 32;
constexpr u32 KIND_BONUS_1 = 33;
constexpr u32 KIND_BONUS_2 = 34;

// Locals of the update: the new pixel cells the trace rewrites and the
// blocked pixel it reports.
constexpr u32 LOCAL_NX = 4;
constexpr u32 LOCAL_NY = 8;
constexpr u32 LOCAL_HIT_X = 12;
constexpr u32 LOCAL_HIT_Y = 16;
constexpr u32 LOCALS = 16;

u32 record(u32 i) { return LandscapeObject + RECORD_SIZE * i; }
i32 abs32(i32 v) { return v < 0 ? (i32)(0u - (u32)v) : v; }

bool solid(u32 x, u32 y) {
    if (rd8(LandscapeMap + MAP_WIDTH * y + x) != 128) return true;
    return (rd16(UnitOccupancyMask + 960 * (y / 2) + 2 * (x / 2)) & rd16(obstacle_mask)) != 0;
}

// The rows of a 13 x 12 rectangle at map offset `offset` that lie inside
// the map: [first, end).
void rows_inside(i32 offset, u32& first, u32& end) {
    first = 0;
    end = BODY_ROWS;
    while (first < end && offset + (i32)(MAP_WIDTH * first) < 0) first++;
    while (end > first && offset + (i32)(MAP_WIDTH * (end - 1) + BODY_WIDTH) > (i32)MAP_BYTES) end--;
}

// The near test of both proximity queries: is any of `count` records (the
// position in their first two fields, free ones included) within 23 pixels
// of (x, y) in both directions.
u32 any_near(u32 base, u32 stride, u32 count, i32 x, i32 y) {
    u32 found = 0;
    for (u32 i = 0; i < count; i++) {
        poll_tick();
        const i32 rx = (i32)rd32(base + stride * i) / 512, ry = (i32)rd32(base + stride * i + 4) / 512;
        if (abs32(rx - x) <= NEAR && abs32(ry - y) <= NEAR) found = 1;
    }
    return found;
}

void play_sample(u32 ret, u32 sample, u32 x, u32 volume, u32 unit) {
    R.EAX = x;
    call(ret, mxls_4083b9);
    R.EDX = R.EAX;
    R.EAX = sample;
    R.EBX = volume;
    R.ECX = unit;
    call(ret, mxls_42b472);
}

}  // namespace

// Is a proximity bomb within 23 pixels of (EAX, EDX)?  EAX = 1 or 0.  Keeps
// EBX, ECX, ESI, EDI and EBP.
void mxls_421b8c() {
    R.EAX = any_near(ProximityBombRecord, ProximityBombRecord_size, 24, (i32)R.EAX, (i32)R.EDX);
    R.EDX = 0;
    RET();
}

// Is a landscape object within 23 pixels of (EAX, EDX)?  EAX = 1 or 0.
// Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_421bed() {
    R.EAX = any_near(LandscapeObject, RECORD_SIZE, RECORDS, (i32)R.EAX, (i32)R.EDX);
    R.EDX = 0;
    RET();
}

// Save the 13 x 12 map pixels under record EAX into its save-under area.
// Rows that would lie outside the map are skipped.  Keeps every register
// but EAX.
void mxls_421aa2() {
    const i32 offset = (i32)rd32(record(R.EAX) + LandscapeObject_map_offset);
    const u32 area = ObjectSaveUnder + ObjectSaveUnder_size * R.EAX;
    u32 first, end;
    rows_inside(offset, first, end);
    for (u32 row = first; row < end; row++) {
        poll_tick();
        for (u32 c = 0; c < BODY_WIDTH; c++)
            wr8(area + BODY_WIDTH * row + c, rd8(LandscapeMap + (u32)offset + MAP_WIDTH * row + c));
    }
    RET();
}

// Put the saved pixels of record EAX back into the map, logging the
// rectangle first while the replay logs map changes.  Rows outside the map
// are skipped.  Keeps every register but EAX.
void mxls_421b10() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const i32 offset = (i32)rd32(record(R.EAX) + LandscapeObject_map_offset);
    R.ESI = ObjectSaveUnder + ObjectSaveUnder_size * R.EAX;
    u32 first, end;
    rows_inside(offset, first, end);
    if (first < end) {
        if (rd32(undo_logging) != 0) {
            push32(MAP_WIDTH);
            push32(BODY_WIDTH);
            R.ECX = end - first;
            R.EBX = BODY_WIDTH;
            R.EDX = LandscapeMap + (u32)offset + MAP_WIDTH * first;
            R.EAX = R.ESI + BODY_WIDTH * first;
            call(0x421B10, mxls_41a65c);
        }
        for (u32 row = first; row < end; row++) {
            poll_tick();
            for (u32 c = 0; c < BODY_WIDTH; c++)
                wr8(LandscapeMap + (u32)offset + MAP_WIDTH * row + c, rd8(R.ESI + BODY_WIDTH * row + c));
        }
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Put the map back under every stamped object (the round start).  Records
// keep their fields.  Keeps every register but EAX.
void mxls_421f07() {
    push32(R.EBX);
    for (R.EBX = 0; R.EBX < RECORDS; R.EBX++) {
        poll_tick();
        if (rd32(record(R.EBX) + LandscapeObject_pos_x) != 0 &&
            rd32(record(R.EBX) + LandscapeObject_map_offset) != 0) {
            R.EAX = R.EBX;
            call(0x421F07, mxls_421b10);
        }
    }
    R.EBX = pop32();
    RET();
}

// Drop: EAX = turn count.  When the schedule says so, look for a spot of
// open ground away from units, bombs and objects, drop an object above it,
// announce it, and plan the next drop.  Keeps every register but EAX.
void mxls_421c49() {
    const u32 drops = rd32(crate_drops);
    if (drops == 0 || (i32)R.EAX < (i32)rd32(next_drop_turn)) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    wr32(weapon_uses, 0);

    // Spot search: a column's first solid row r gives the spot (x, r + 1).
    u32 tries = 0;
    bool found = false;
    i32 x = 0, spot_y = 0;
    while (tries < SPOT_TRIES) {
        poll_tick();
        tries++;
        R.EAX = 64;
        R.EDX = 896;
        call(0x421C49, mxls_418021);
        x = (i32)R.EAX;
        i32 r = 1;
        while (r <= LAST_SCANNED_ROW && !solid((u32)x, (u32)r)) {
            poll_tick();
            r++;
        }
        if (r > LAST_SCANNED_ROW) continue;
        spot_y = r + 1;
        R.EAX = (u32)x * 512;
        R.EDX = (u32)spot_y * 512;
        call(0x421C49, mxls_418fcb);
        if (R.EAX == 1) continue;
        R.EAX = (u32)x;
        R.EDX = (u32)spot_y;
        call(0x421C49, mxls_421b8c);
        if (R.EAX == 1) continue;
        R.EAX = (u32)x;
        R.EDX = (u32)spot_y;
        call(0x421C49, mxls_421bed);
        if (R.EAX == 1) continue;
        found = true;
        break;
    }

    if (found && tries < SPOT_TRIES) {
        const u32 limit = drops == 3 ? 5 : 3;
        R.ESI = 0;
        for (u32 i = 0; i < limit; i++) {
            if (rd32(record(i) + LandscapeObject_pos_x) == 0) {
                R.ESI = record(i);
                break;
            }
        }
        if (R.ESI != 0) {
            wr32(drop_point_x, (u32)x);
            wr32(drop_point_y, (u32)spot_y);
            i32 start_row = 8;
            if (rd32(view_scale) == 0x10000 && spot_y - 128 >= 9) start_row = spot_y - 128;
            wr32(R.ESI + LandscapeObject_pos_x, (u32)x * 512);
            wr32(R.ESI + LandscapeObject_pos_y, (u32)start_row * 512);
            wr32(R.ESI + LandscapeObject_vel_x, 0);
            wr32(R.ESI + LandscapeObject_vel_y, 341);
            wr32(R.ESI + LandscapeObject_rest_count, 0);
            R.EAX = 0;
            R.EDX = 23;
            call(0x421C49, mxls_418021);
            wr32(R.ESI + LandscapeObject_content, R.EAX);
            wr32(R.ESI + LandscapeObject_map_offset, 0);
            wr32(R.ESI + LandscapeObject_hold_timer, 100);
            wr32(R.ESI + LandscapeObject_descent_timer, 175);

            R.EAX = drop_announcement;
            call(0x421C49, mxls_40a326);
            wr32(settle_ticks, 50);
            wr32(turn_input, 0);
            wr32(follow_hold_ticks, 0);
            wr32(marker_hidden, 500);
            wr32(action_taken, 1);

            call(0x421C49, mxls_408a3e);
            play_sample(0x421C49, 66, 0x3C000, 128, R.EAX);
            R.ECX = 0;
            R.EBX = 0x78000;
            R.EDX = (u32)spot_y;
            R.EAX = (u32)x;
            call(0x421C49, mxls_41ae82);  // camera follow
        }
    }

    // The next drop: the schedule entry of this drop event plus 1..range.
    u32 base = DropSchedule + 80, range = 3;
    if (drops == 1) {
        base = DropSchedule;
        range = 5;
    } else if (drops == 2) {
        base = DropSchedule + 40;
        range = 5;
    }
    R.EAX = 1;
    R.EDX = range;
    call(0x421C49, mxls_418021);
    const u32 count = rd32(drop_count);
    wr32(next_drop_turn, rd32(base + 4 * count) + R.EAX);
    if ((i32)count < 40) wr32(drop_count, count + 1);

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Queue the objects in the air: the whole picture during the slow descent,
// the body while falling; waiting and resting objects are not drawn.  The
// kind tables of sets A and B choose the picture.  Keeps every register but
// EAX.
void mxls_422537() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const u32 kinds = rd32(object_effect_level) != 0 ? ObjectKindTable + CONTENT_SET_STRIDE : ObjectKindTable;
    for (u32 i = 0; i < RECORDS; i++) {
        poll_tick();
        R.ESI = record(i);
        if (rd32(R.ESI + LandscapeObject_pos_x) == 0) continue;
        const i32 px = (i32)rd32(R.ESI + LandscapeObject_pos_x) / 512;
        const i32 py = (i32)rd32(R.ESI + LandscapeObject_pos_y) / 512;
        const u32 kind = rd32(kinds + 4 * rd32(R.ESI + LandscapeObject_content));
        const u32 picture = (kind == KIND_ENERGY_25 || kind == KIND_ENERGY_50)
                                ? SpriteSheet + 320 * ENERGY_PICTURE_ROW + ENERGY_PICTURE_COLUMN
                                : SpriteSheet + 320 * PICTURE_ROW + PICTURE_COLUMN;
        if (rd32(R.ESI + LandscapeObject_descent_timer) != 0 && rd32(R.ESI + LandscapeObject_hold_timer) == 0) {
            push32(23);
            R.ECX = 13;
            R.EBX = (u32)(py - 22);
            R.EDX = (u32)(px - 6);
            R.EAX = picture;
            call(0x422537, mxls_408076);
        } else if (rd32(R.ESI + LandscapeObject_descent_timer) == 0 && rd32(R.ESI + LandscapeObject_vel_y) != 0) {
            push32(BODY_ROWS);
            R.ECX = BODY_WIDTH;
            R.EBX = (u32)(py - 11);
            R.EDX = (u32)(px - 6);
            R.EAX = picture + 320 * BODY_FROM;
            call(0x422537, mxls_408076);
        }
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Update every landscape object once per tick: wait, slow descent, fall,
// rebound or landing with the stamp, the hold of the turn while any moves,
// and the touch by the current unit or the walking object with what the
// content gives.  Keeps every register but EAX.
void mxls_421f32() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    wr32(box_current_unit_only, 1);
    for (R.EDI = 0; R.EDI < RECORDS; R.EDI++) {
        poll_tick();
        R.ESI = record(R.EDI);
        if (rd32(R.ESI + LandscapeObject_pos_x) == 0) continue;
        const i32 ox = (i32)rd32(R.ESI + LandscapeObject_pos_x) / 512;
        const i32 oy = (i32)rd32(R.ESI + LandscapeObject_pos_y) / 512;

        // Wait, then motion; gravity once the slow descent is over.
        if (rd32(R.ESI + LandscapeObject_hold_timer) != 0) {
            wr32(R.ESI + LandscapeObject_hold_timer, rd32(R.ESI + LandscapeObject_hold_timer) - 1);
        } else {
            wr32(R.ESI + LandscapeObject_pos_x,
                 rd32(R.ESI + LandscapeObject_pos_x) + rd32(R.ESI + LandscapeObject_vel_x));
            wr32(R.ESI + LandscapeObject_pos_y,
                 rd32(R.ESI + LandscapeObject_pos_y) + rd32(R.ESI + LandscapeObject_vel_y));
        }
        if (rd32(R.ESI + LandscapeObject_descent_timer) != 0) {
            wr32(R.ESI + LandscapeObject_descent_timer, rd32(R.ESI + LandscapeObject_descent_timer) - 1);
        } else if (rd32(R.ESI + LandscapeObject_vel_y) != 0) {
            wr32(R.ESI + LandscapeObject_vel_y, rd32(R.ESI + LandscapeObject_vel_y) + rd32(gravity));
        }
        set_local32(LOCAL_NX, (u32)((i32)rd32(R.ESI + LandscapeObject_pos_x) / 512));
        set_local32(LOCAL_NY, (u32)((i32)rd32(R.ESI + LandscapeObject_pos_y) / 512));

        // Hold the turn clock and the camera while the object moves.
        if (rd32(R.ESI + LandscapeObject_vel_y) != 0) {
            wr32(turn_time_left, rd32(turn_length_ticks));
            R.ECX = 0;
            R.EBX = 0x78000;
            R.EDX = rd32(drop_point_y);
            R.EAX = rd32(drop_point_x);
            call(0x421F32, mxls_41ae82);  // camera follow
        }

        // Content set: A/B in a link game, C/D otherwise.
        const u32 set_index = ((rd32(link_play) != 0 || rd32(link_mode) != 0) ? 0 : 2) +
                              (rd32(object_effect_level) != 0 ? 1 : 0);
        const u32 messages = ObjectMessageTable + CONTENT_SET_STRIDE * set_index;
        const u32 kinds = ObjectKindTable + CONTENT_SET_STRIDE * set_index;
        const u32 content = rd32(R.ESI + LandscapeObject_content);
        const u32 kind = rd32(kinds + 4 * content);

        // Ground: rebound, or rest and stamp into the map.
        push32(R.EBP - LOCAL_HIT_Y);
        push32(R.EBP - LOCAL_HIT_X);
        R.ECX = (u32)oy;
        R.EBX = (u32)ox;
        R.EDX = R.EBP - LOCAL_NY;
        R.EAX = R.EBP - LOCAL_NX;
        call(0x421F32, mxls_41b02a);
        const i32 nx = (i32)local32(LOCAL_NX), ny = (i32)local32(LOCAL_NY);
        if (R.EAX != 0) {
            wr32(R.ESI + LandscapeObject_pos_x, (u32)nx * 512);
            wr32(R.ESI + LandscapeObject_pos_y, (u32)ny * 512);
            const i32 vy = -(i32)rd32(R.ESI + LandscapeObject_vel_y) / 4;
            wr32(R.ESI + LandscapeObject_vel_y, (u32)vy);
            if (abs32(vy) <= 255) {
                wr32(R.ESI + LandscapeObject_vel_y, 0);
                wr32(R.ESI + LandscapeObject_rest_count, 4);
                wr32(R.ESI + LandscapeObject_map_offset, (u32)((ny - 11) * 960 + (nx - 6)));
                R.EAX = R.EDI;
                call(0x421F32, mxls_421aa2);
                const bool energy = kind == KIND_ENERGY_25 || kind == KIND_ENERGY_50;
                push32(400);
                push32(960);
                push32(320);
                push32((u32)(ny - 11));
                push32((u32)(nx - 6));
                push32(LandscapeMap);
                push32(BODY_ROWS);
                R.ECX = BODY_WIDTH;
                R.EBX = energy ? ENERGY_PICTURE_ROW + BODY_FROM : PICTURE_ROW + BODY_FROM;
                R.EDX = energy ? ENERGY_PICTURE_COLUMN : PICTURE_COLUMN;
                R.EAX = SpriteSheet;
                call(0x421F32, mxls_418183);
            }
        } else if ((i32)rd32(R.ESI + LandscapeObject_pos_y) / 512 > 400) {
            // Fallen below the map without meeting ground (the ground under
            // the spot was cut away): nothing can stop it any more, so it
            // goes, lest the turn wait for it for ever.
            wr32(R.ESI + LandscapeObject_pos_x, 0);
            goto rest_counter;
        }

        // Touch: the current unit (only while the object rests) or the
        // walking object in the box around the object.
        {
            R.ECX = 7168;
            R.EBX = 8192;
            R.EDX = (u32)ny * 512 - 3072;
            R.EAX = (u32)nx * 512;
            call(0x421F32, mxls_41d987);  // unit box test
            bool touched = R.EAX != 0 && rd32(hold_ticks) == 0 && rd32(R.ESI + LandscapeObject_vel_y) == 0;
            if (!touched) {
                R.ECX = 7168;
                R.EBX = 8192;
                R.EDX = (u32)ny * 512 - 3072;
                R.EAX = (u32)nx * 512;
                call(0x421F32, mxls_41da8b);  // walking object box test
                touched = R.EAX != 0;
            }
            if (!touched) goto rest_counter;

            const u32 taker = rd32(found_unit);
            const u32 unit = UnitRecord + UnitRecord_size * taker;
            if (rd32(unit + UnitRecord_moving) != 0) goto rest_counter;
            const u32 team = taker / 4;
            bool pickup_sample = true;
            u32 slot = kind;
            if (kind == KIND_ENERGY_25 || kind == KIND_ENERGY_50) {
                wr32(unit + UnitRecord_energy, rd32(unit + UnitRecord_energy) + (kind == KIND_ENERGY_50 ? 50 : 25));
                R.EAX = taker;
                call(0x421F32, mxls_40138d);
                slot = 0xFFFFFFFF;
            } else if (kind == KIND_TRAP) {
                const u32 set = rd32(object_effect_level);
                push32(0);
                R.ECX = set == 1 ? 5 : set == 2 ? 15 : 25;
                R.EBX = 45;
                R.EDX = rd32(R.ESI + LandscapeObject_pos_y) - 12288;
                R.EAX = rd32(R.ESI + LandscapeObject_pos_x) - 12288;
                call(0x421F32, mxls_41b335);  // explosion start
                pickup_sample = false;
                slot = 0xFFFFFFFF;
            } else if (kind == KIND_BONUS_0 || kind == KIND_BONUS_1) {
                wr32(TeamBonusFlags + 12 * team + (kind == KIND_BONUS_0 ? 0 : 4), 1);
                slot = 0xFFFFFFFF;
            } else if (kind == KIND_BONUS_2) {
                wr32(TeamBonusFlags + 12 * team + 8, 1);
                slot = KIND_CELL9_UPGRADE;
            }
            if (slot != 0xFFFFFFFF) {
                const u32 count = TeamInventory + 4 * (22 * team + slot);
                if ((i32)rd32(count) >= 0) wr32(count, rd32(count) + 1);
                const u32 cu = rd32(current_unit);
                const u32 own = UnitRecord + UnitRecord_size * cu;
                const u32 first_of_team = UnitRecord + UnitRecord_size * (cu / 4 * 4);
                u32 flag = 0;
                GuestFn refresh = nullptr;  // the weapon-panel cell the upgrade changes
                if (slot == KIND_CELL5_UPGRADE) {
                    flag = UnitRecord_upgrade_cell5;
                    refresh = mxls_4044c0;
                } else if (slot == KIND_CELL3_UPGRADE) {
                    flag = UnitRecord_upgrade_cell3;
                    refresh = mxls_40451c;
                } else if (slot == KIND_CELL9_UPGRADE) {
                    flag = UnitRecord_upgrade_cell9;
                    refresh = mxls_404578;
                }
                if (refresh != nullptr && rd32(own + flag) == 0) {
                    for (u32 u = 0; u < 4; u++) wr32(first_of_team + UnitRecord_size * u + flag, 1);
                    call(0x421F32, refresh);
                    if (slot == KIND_CELL5_UPGRADE) wr32(TeamInventory + 4 * (22 * team + slot), 0xFFFFFFFF);
                }
            }
            if (pickup_sample)
                play_sample(0x421F32, 68, rd32(R.ESI + LandscapeObject_pos_x), 255, rd32(current_unit));
            if (rd32(R.ESI + LandscapeObject_map_offset) != 0) {
                R.EAX = R.EDI;
                call(0x421F32, mxls_421b10);
            }
            R.EBX = 50;
            R.EDX = 0;
            R.EAX = rd32(messages + 4 * content);
            call(0x421F32, mxls_40a30c);
            wr32(weapon_line_ticks, 75);
            wr32(R.ESI + LandscapeObject_pos_x, 0);
        }

    rest_counter:
        // The resting object holds the turn flow for 62 more passes.
        {
            const i32 rest = (i32)rd32(R.ESI + LandscapeObject_rest_count);
            if (rest > 0 && rest < 256) {
                wr32(R.ESI + LandscapeObject_rest_count, (u32)(rest + 4));
                if (rest + 4 == 256) wr32(settle_ticks, 0);
            }
        }
    }
    wr32(box_current_unit_only, 0);
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
