// The world reset and the unit set-up at the start of a round.
//
// The world reset frees every object record (a record is free when its
// first field is 0; its other fields keep their old values), resets the
// turn flow, the replay, the unit occupancy mask and the message strip and
// sets the sixteen units up.  The explosion slots and the team
// inventories are left as they are.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 UNIT_SIZE = 172;
constexpr u32 UNITS = 16;
constexpr u32 MESSAGE_STRIP_BYTES = 320 * 40;
constexpr u8 STRIP_BACKGROUND = 0x80;  // see-through

// Unit record fields.
constexpr u32 U_STATE_COUNTER = 0x00;
constexpr u32 U_STATE = 0x04;
constexpr u32 U_AIM_POSE = 0x08;
constexpr u32 U_VEL_X = 0x10;
constexpr u32 U_VEL_Y = 0x14;
constexpr u32 U_POS_X = 0x18;
constexpr u32 U_POS_Y = 0x1C;
constexpr u32 U_DRAW_X = 0x20;
constexpr u32 U_DRAW_Y = 0x24;
constexpr u32 U_PUSH_X = 0x28;
constexpr u32 U_FACING = 0x30;
constexpr u32 U_AUX_34 = 0x34;
constexpr u32 U_MOVING = 0x38;
constexpr u32 U_AUX_3C = 0x3C;
constexpr u32 U_AUX_44 = 0x44;
constexpr u32 U_WEAPON = 0x48;
constexpr u32 U_SAVED_WEAPON_SLOT = 0x4C;
constexpr u32 U_ANIM_RATE = 0x50;
constexpr u32 U_DEAD = 0x60;
constexpr u32 U_ENERGY = 0x64;
constexpr u32 U_PENDING_DAMAGE = 0x68;
constexpr u32 U_LABEL_LIFT = 0x6C;
constexpr u32 U_WEAPON_POWER = 0x70;
constexpr u32 U_HIT_BY = 0x74;
constexpr u32 U_AUX_78 = 0x78;
constexpr u32 U_SURRENDERED = 0x7C;
constexpr u32 U_SAVED_AIM = 0x80;
constexpr u32 U_MARKER_RISE = 0x84;
constexpr u32 U_SAVED_FUSE = 0x88;
constexpr u32 U_SAVED_TOGGLE = 0x8C;
constexpr u32 U_UPGRADE_A = 0x90;
constexpr u32 U_UPGRADE_B = 0x94;
constexpr u32 U_UPGRADE_C = 0x98;
constexpr u32 U_SPRITE_DX = 0x9C;
constexpr u32 U_SPRITE_DY = 0xA0;
constexpr u32 U_SHAPE_IMAGE = 0xA4;
constexpr u32 U_SPRITE_FRAME = 0xA8;

// What the unit set-up stores; spare, surface_ahead, aux_40, name_length,
// aux_58 and aux_5c keep their contents, energy comes from the team.
struct FieldValue {
    u32 offset;
    u32 value;
};
constexpr FieldValue UNIT_START[] = {
    {U_STATE_COUNTER, 0}, {U_STATE, 0},          {U_AIM_POSE, 0},     {U_VEL_X, 0},
    {U_VEL_Y, 256},       {U_POS_X, 1},          {U_POS_Y, 0},        {U_DRAW_X, 1},
    {U_DRAW_Y, 10},       {U_PUSH_X, 0},         {U_FACING, 0},       {U_AUX_34, 0},
    {U_MOVING, 0},        {U_AUX_3C, 0},         {U_AUX_44, 0},       {U_WEAPON, 4},
    {U_SAVED_WEAPON_SLOT, 0}, {U_ANIM_RATE, 0},  {U_DEAD, 0},         {U_PENDING_DAMAGE, 0},
    {U_LABEL_LIFT, 0},    {U_WEAPON_POWER, 50},  {U_HIT_BY, 0xFFFFFFFFu}, {U_AUX_78, 16},
    {U_SURRENDERED, 0},   {U_SAVED_AIM, 0},      {U_MARKER_RISE, 0},  {U_SAVED_FUSE, 150},
    {U_SAVED_TOGGLE, 1},  {U_UPGRADE_A, 0},      {U_UPGRADE_B, 0},    {U_UPGRADE_C, 0},
    {U_SPRITE_DX, 0},     {U_SPRITE_DY, 0},      {U_SHAPE_IMAGE, SpriteSheet},
    {U_SPRITE_FRAME, SpriteSheet},
};

// Sets the first field of each of `count` records to the value in ECX.
void free_records(u32 base, u32 count, u32 stride) {
    for (u32 k = 0; k < count; k++) {
        poll_tick();
        wr32(base + k * stride, R.ECX);
    }
}

}  // namespace

// World reset.  Keeps every register but EAX.
void mxls_403934() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    call(0x403934, mxls_40870d);  // reset the per-turn state
    R.EDX = 0xFFFFFFFFu;
    R.EBX = 0;
    R.ECX = 16;
    R.EDI = 1;
    wr32(win_sample_delay, R.EDX);  // the turn-flow countdown is off
    call(0x403934, mxls_400456);    // team bonus flags
    call(0x403934, mxls_419dd7);   // replay reset
    R.EDX = 100;
    wr32(paused, R.EBX);
    wr32(last_victim, R.ECX);  // no unit
    wr32(energy_bars_tick, R.EBX);
    wr32(game_running, R.EDI);
    wr32(turn_input, R.EDI);
    wr32(settle_ticks, R.EBX);
    wr32(panel_name_refresh, R.EDX);
    call(0x403934, mxls_419eb7);  // clear the unit occupancy mask
    call(0x403934, mxls_403635);   // the units
    call(0x403934, mxls_40267e);  // the mirrored unit sprite sheet
    guest_fill(MessageStrip, STRIP_BACKGROUND, MESSAGE_STRIP_BYTES);
    R.EBX = 0x50000;
    R.ECX = 0;
    R.EDX = 5;
    wr32(message_strip_setting, R.EBX);
    call(0x403934, mxls_401c5c);  // message-bar step
    call(0x403934, mxls_4069c7);  // mouse set-up
    R.EAX = 2;
    wr32(first_enemy_hit, R.ECX);
    wr32(handover_count, R.ECX);
    R.EDX = 5;
    call(0x403934, mxls_418021);  // random 2..5
    wr32(next_drop_turn, R.EAX);
    R.EDX = 1;
    wr32(drop_count, R.ECX);
    wr32(handover_count, R.ECX);
    wr32(turn_start_phase, R.ECX);  // no reload of the turn time at the next turn start
    wr32(toggle_setting, R.EDX);
    for (u32 t = 0; t < 4; t++) wr32(team_out_announced + 4 * t, R.ECX);

    free_records(SmallProjectile, 10, 28);
    free_records(ProjectileRecord, 8, 36);
    free_records(BouncingProjectile, 1, 36);
    free_records(FallingObject, 32, 32);
    free_records(LandscapeObject, 5, 36);
    free_records(SparkGroupFlags, 8, 4);
    free_records(DebrisGroupFlags, 8, 4);
    free_records(DebrisRecord, 128, 24);
    free_records(WalkingObject, 1, 44);
    for (u32 k = 0; k < 24; k++) {
        poll_tick();
        u32 bomb = ProximityBombRecord + 40 * k;
        wr32(bomb + 0x00, R.ECX);  // pos_x
        wr32(bomb + 0x10, R.ECX);  // vel_x
        wr32(bomb + 0x14, R.ECX);  // vel_y
        wr32(bomb + 0x18, R.ECX);  // rotation
        wr32(bomb + 0x20, R.ECX);  // countdown
    }
    free_records(SparkParticle, 1024, 18);
    for (u32 g = 0; g < 8; g++) {
        poll_tick();
        for (u32 c = 0; c < 4; c++) wr32(SparkColourTable + 16 * g + 4 * c, 65 + c);
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Unit set-up: the start values of all 16 unit records, the team hand-over
// state, and a random first team.  Keeps every register but EAX.
void mxls_403635() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    for (R.ESI = 0; R.ESI < UNITS; R.ESI++) {
        poll_tick();
        u32 unit = UnitRecord + UNIT_SIZE * R.ESI;
        for (const FieldValue& f : UNIT_START) wr32(unit + f.offset, f.value);
        wr32(unit + U_ENERGY, rd32(team_start_energy + 4 * (R.ESI / 4)));
    }
    wr32(fuse_setting, 150);
    wr32(toggle_setting, 1);
    for (u32 t = 0; t < 4; t++) {
        wr32(last_unit_slot + 4 * t, 3);  // the first unit chosen is place 0
        wr32(team_changed + 4 * t, 0);
    }
    R.EAX = 0;
    R.EDX = rd32(team_count) - 1;
    call(0x403635, mxls_418021);  // random team 0..team_count - 1
    wr32(current_team, (R.EAX - 1) & 3);
    call(0x403635, mxls_408ac6);  // pass the turn on: team r or the next that can play
    wr32(UnitRecord + UNIT_SIZE * rd32(current_unit) + U_WEAPON, 0);
    wr32(selected_slot, 0);
    wr32(weapon_name_ptr, WeaponNameTable);
    call(0x403635, mxls_40147f);  // unit labels
    call(0x403635, mxls_40158f);  // team labels
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
