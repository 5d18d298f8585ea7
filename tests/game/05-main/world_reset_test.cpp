// The world reset and the unit set-up at a round start.
#include "game/05-main/world_fixture.h"

namespace {

constexpr u32 kUnitSize = 172;
constexpr u8 kOld = 0xCD;  // what the records held before the reset

u32 unit(u32 i) { return mxls::UnitRecord + kUnitSize * i; }

}  // namespace

class WorldReset : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The replay's state as a played round leaves it, and the turn
        // state of a turn under way: an open weapon panel, a charged shot.
        wr32(mxls::replay_state, 3);
        wr32(mxls::weapon_panel_open, 1);
        wr32(mxls::weapon_panel_top, 132);
        wr32(mxls::shot_strength, 90);
        wr32(mxls::start_delay, 0);
        wr32(mxls::replay_recording, 77);
        wr32(mxls::replay_playing, 1);
        wr32(mxls::undo_logging, 1);
        wr32(mxls::undo_count, 9);
        wr32(mxls::undo_store_ptr, mxls::UndoStore + 900);
        for (u32 t = 0; t < 4; t++) wr32(mxls::team_start_energy + 4 * t, 100 + 50 * t);
        wr32(mxls::team_count, 4);
    }
};

TEST_F(WorldReset, LaysOutUnitsAndFreesEveryObjectRecord) {
    call_guest(mxls_400477);
    // Everything from the small projectiles to the walking object and the
    // particle tables holds old values; so do the inventories and the
    // explosion slots, which the reset must leave alone.
    guest_fill(mxls::SmallProjectile, kOld, mxls::ExplosionSlot - mxls::SmallProjectile);
    guest_fill(mxls::ExplosionSlot, 0x5E, 8 * 24);
    guest_fill(mxls::SparkParticle, kOld, 1024 * 18);
    guest_fill(mxls::DebrisRecord, kOld, 128 * 24);
    guest_fill(mxls::MessageStrip, 0x11, 12800);
    for (u32 i = 0; i < 4 * 22; i++) wr32(mxls::TeamInventory + 4 * i, i);
    R.EBX = 0xB, R.ECX = 0xC, R.EDX = 0xD, R.ESI = 0x5, R.EDI = 0xE, R.EBP = 0xF;

    call_guest(mxls_403934);

    EXPECT_EQ(R.EBX, 0xBu);
    EXPECT_EQ(R.ECX, 0xCu);
    EXPECT_EQ(R.EDX, 0xDu);
    EXPECT_EQ(R.ESI, 0x5u);
    EXPECT_EQ(R.EDI, 0xEu);
    EXPECT_EQ(R.EBP, 0xFu);
    EXPECT_EQ(R.ESP, kStackTop);

    // Turn state, replay, the hand-over of the unit set-up.  The turn state
    // is at its turn start: the weapon panel closed, the shot uncharged.
    EXPECT_EQ(rd32(mxls::weapon_panel_open), 0u);
    EXPECT_EQ(rd32(mxls::weapon_panel_top), 176u);
    EXPECT_EQ(rd32(mxls::shot_strength), 16u);
    EXPECT_EQ(rd32(mxls::start_delay), 50u);
    EXPECT_EQ(rd32(mxls::undo_store_ptr), mxls::UndoStore);
    for (u32 a : {mxls::replay_state, mxls::replay_recording, mxls::replay_playing, mxls::undo_logging,
                  mxls::undo_count})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_GE(rd32(mxls::next_drop_turn), 2u);
    EXPECT_LE(rd32(mxls::next_drop_turn), 5u);

    // The team drawn plays first, with its place 0.
    const u32 team = rd32(mxls::current_team);
    ASSERT_LT(team, 4u);
    EXPECT_EQ(rd32(mxls::current_unit), 4 * team);
    for (u32 i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rd32(unit(i) + 0x18), 1u);                          // pos_x: in play
        EXPECT_EQ(rd32(unit(i) + 0x1C), 0u);                          // pos_y
        EXPECT_EQ(rd32(unit(i) + 0x14), 256u);                        // vel_y
        EXPECT_EQ(rd32(unit(i) + 0x24), 10u);                         // draw_y
        EXPECT_EQ(rd32(unit(i) + 0x48), i == 4 * team ? 0u : 4u);     // weapon
        EXPECT_EQ(rd32(unit(i) + 0x64), 100 + 50 * (i / 4));          // energy of the team
        EXPECT_EQ(rd32(unit(i) + 0x70), 50u);                         // weapon_power
        EXPECT_EQ(rd32(unit(i) + 0x74), 0xFFFFFFFFu);                 // hit_by: none
        EXPECT_EQ(rd32(unit(i) + 0x78), 16u);                         // aux_78
        EXPECT_EQ(rd32(unit(i) + 0x88), 150u);                        // saved_fuse
        EXPECT_EQ(rd32(unit(i) + 0x8C), 1u);                          // saved_toggle
        EXPECT_EQ(rd32(unit(i) + 0xA4), mxls::SpriteSheet);           // shape_image
        EXPECT_EQ(rd32(unit(i) + 0xA8), mxls::SpriteSheet);           // sprite_frame
        for (u32 kept : {0x0Cu, 0x2Cu, 0x40u})  // fields the set-up leaves (the labels write 54h-5Ch)
            EXPECT_EQ(rd32(unit(i) + kept), 0xCDCDCDCDu) << "field " << kept;
    }
    for (u32 t = 0; t < 4; t++) {
        EXPECT_EQ(rd32(mxls::last_unit_slot + 4 * t), t == team ? 0u : 3u);
        EXPECT_EQ(rd32(mxls::team_changed + 4 * t), 0u);
        EXPECT_EQ(rd32(mxls::team_out_announced + 4 * t), 0u);
        for (u32 f = 0; f < 3; f++) EXPECT_EQ(rd32(mxls::TeamBonusFlags + 12 * t + 4 * f), 0u);
    }
    EXPECT_EQ(rd32(mxls::selected_slot), 0u);
    EXPECT_EQ(rd32(mxls::weapon_name_ptr), mxls::WeaponNameTable);
    EXPECT_EQ(rd32(mxls::fuse_setting), 150u);
    EXPECT_EQ(rd32(mxls::toggle_setting), 1u);
    EXPECT_EQ(rd32(mxls::win_sample_delay), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(mxls::paused), 0u);
    EXPECT_EQ(rd32(mxls::last_victim), 16u);
    EXPECT_EQ(rd32(mxls::game_running), 1u);
    EXPECT_EQ(rd32(mxls::turn_input), 1u);
    EXPECT_EQ(rd32(mxls::panel_name_refresh), 100u);
    EXPECT_EQ(rd32(mxls::message_strip_setting), 0x50000u);
    EXPECT_EQ(rd32(mxls::handover_count), 0u);
    EXPECT_EQ(rd32(mxls::turn_start_phase), 0u);

    // Freed records: the first field (five for the bombs) is 0, the others
    // keep what they held.
    struct Array {
        u32 base, count, stride;
    };
    for (Array a : {Array{mxls::SmallProjectile, 10, 28}, {mxls::ProjectileRecord, 8, 36}, {mxls::BouncingProjectile, 1, 36},
                    {mxls::LandscapeObject, 5, 36}, {mxls::FallingObject, 32, 32}, {mxls::WalkingObject, 1, 44},
                    {mxls::SparkParticle, 1024, 18}, {mxls::DebrisRecord, 128, 24}})
        for (u32 k = 0; k < a.count; k++) {
            u32 rec = a.base + a.stride * k;
            ASSERT_EQ(rd32(rec), 0u) << std::hex << rec;
            for (u32 b = 4; b < a.stride; b++) ASSERT_EQ(rd8(rec + b), kOld) << std::hex << rec << "+" << b;
        }
    for (u32 k = 0; k < 24; k++) {
        u32 bomb = mxls::ProximityBombRecord + 40 * k;
        for (u32 f = 0; f < 40; f += 4) {
            bool cleared = f == 0 || f == 0x10 || f == 0x14 || f == 0x18 || f == 0x20;
            ASSERT_EQ(rd32(bomb + f), cleared ? 0u : 0xCDCDCDCDu) << "bomb " << k << " field " << f;
        }
    }
    for (u32 g = 0; g < 8; g++) {
        EXPECT_EQ(rd32(mxls::SparkGroupFlags + 4 * g), 0u);
        EXPECT_EQ(rd32(mxls::DebrisGroupFlags + 4 * g), 0u);
        for (u32 c = 0; c < 4; c++) EXPECT_EQ(rd32(mxls::SparkColourTable + 16 * g + 4 * c), 65 + c);
    }
    for (u32 i = 0; i < 8 * 24; i++) ASSERT_EQ(rd8(mxls::ExplosionSlot + i), 0x5E);
    for (u32 i = 0; i < 4 * 22; i++) ASSERT_EQ(rd32(mxls::TeamInventory + 4 * i), i);
    for (u32 i = 0; i < 12800; i++) ASSERT_EQ(rd8(mxls::MessageStrip + i), 0x80);
}

TEST_F(WorldReset, WithTwoTeamsTeamZeroOrOnePlaysFirst) {
    wr32(mxls::team_count, 2);
    bool seen[2] = {false, false};
    for (u32 seed = 0; seed < 64; seed++) {
        SCOPED_TRACE(seed);
        wr32(mxls::RandomGenerator_seed, seed * 1021);
        wr32(mxls::RandomGenerator_seed + 4, seed);  // the addend
        call_guest(mxls_403635);
        u32 team = rd32(mxls::current_team);
        ASSERT_LT(team, 2u);
        seen[team] = true;
        EXPECT_EQ(rd32(mxls::current_unit), 4 * team);
        EXPECT_EQ(rd32(unit(4 * team) + 0x48), 0u);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}
