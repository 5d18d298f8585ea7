// The weapon use on a released shot, the start of the replay recording,
// the head-room test of the swinging line and the turn tools.
#include "game/12-weapon-use/anim_fixture.h"

using namespace mxls;

class WeaponUseTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        for (u32 u = 4; u < 8; u++) place(u, 100 + 40 * (u - 4), 200);
        current(5);
        wr32(replay_enabled, 1);
        wr32(selected_slot, 3);
    }
    static void ammo(u32 count) { wr32(TeamInventory + 88 * 1 + 4 * 3, count); }
    static u32 ammo() { return rd32(TeamInventory + 88 * 1 + 4 * 3); }
    void use(i32 weapon, u32 strength = 40) {
        put(5, UnitRecord_weapon, weapon);
        wr32(shot_strength, strength);
        call_keeping_all_but_eax(mxls_40994a);
    }
    i32 head_room() {
        distinct_registers();
        mark_registers();
        call_guest(mxls_4097ed);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(rd16(obstacle_mask), 0);
        return (i32)R.EAX;
    }
};

TEST_F(WeaponUseTest, ActionStatesOfTheWeapons) {
    struct Case {
        i32 weapon, aim, state;
    };
    // The cutting tool's state by the aim, and the action states of others.
    const Case cases[] = {{16, 16, 17}, {16, 17, 19}, {16, -16, 17}, {16, -17, 18}, {4, 0, 5},   {20, 0, 21},
                          {25, 0, 26},  {31, 0, 32},  {34, 0, 35},   {36, 0, 37},   {52, 0, 53}, {54, 0, 55},
                          {67, 0, 68}};
    for (const Case& c : cases) {
        ammo(5);
        wr32(aim_angle, (u32)c.aim);
        put(5, UnitRecord_state_counter, 99);
        wr32(replay_state, 0);
        use(c.weapon);
        EXPECT_EQ(get(5, UnitRecord_state), c.state) << c.weapon << " " << c.aim;
        EXPECT_EQ(get(5, UnitRecord_state_counter), 0) << c.weapon;
        EXPECT_EQ(ammo(), c.weapon == 52 ? 5u : 4u) << c.weapon;
        EXPECT_EQ(rd32(replay_state), 1u) << c.weapon;
    }
    // The cutting tools hold the fire key for the press that started them.
    EXPECT_EQ(rd32(tunnel_state), 21u);
    EXPECT_EQ(rd8(KeySnapshot + anim::kFireKey), 1);
    EXPECT_EQ(rd32(fire_held), 1u);
    EXPECT_EQ(rd32(no_ceiling_bounce), 1u);
}

TEST_F(WeaponUseTest, SamplesAndLaunchesAtOnce) {
    // Weapon 0: the held posture and sample 43 in the team's voice.
    put(5, UnitRecord_hold_state, 2);
    use(0);
    EXPECT_EQ(get(5, UnitRecord_state), 2);
    EXPECT_EQ(samples(), (std::vector<anim::Played>{{43, 255, 1}}));
    // Weapon 11 leaves with the charged strength: the bouncer flies, the
    // strength is back at rest.
    use(11, 100);
    EXPECT_NE(rd32(BouncingProjectile + BouncingProjectile_pos_x), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(fire_lock), 1u);
    EXPECT_EQ(rd32(crosshair_hidden), 1u);
    EXPECT_EQ(rd32(weapon_used), 1u);
    // A busy bouncer or projectile record refuses its weapons: nothing at all.
    wr32(ProjectileRecord + ProjectileRecord_pos_x, 1);
    ammo(5);
    clear_samples();
    wr32(replay_state, 0);
    for (i32 weapon : {0, 4, 6, 11, 36, 39, 43, 47}) {
        put(5, UnitRecord_state, 0);
        use(weapon, 60);
        EXPECT_EQ(get(5, UnitRecord_state), 0) << weapon;
        EXPECT_EQ(rd32(shot_strength), 60u) << weapon;
    }
    EXPECT_EQ(ammo(), 5u);
    EXPECT_EQ(rd32(replay_state), 0u);
    EXPECT_TRUE(samples().empty());
}

TEST_F(WeaponUseTest, VolleysStartOneFrameIntoTheHeldPosture) {
    struct Case {
        i32 weapon, first;
        u32 counter, countdown;
    };
    for (const Case& c : {Case{39, 3, 64, 84}, Case{39, 0, 16, 84}, Case{47, 7, 128, 72}}) {
        put(5, UnitRecord_hold_state, 41);
        anim_record(41, c.first, c.first + 4);
        use(c.weapon);
        EXPECT_EQ(get(5, UnitRecord_state), 41);
        EXPECT_EQ((u32)get(5, UnitRecord_state_counter), c.counter) << c.weapon << " " << c.first;
        EXPECT_EQ(rd32(volley_count), c.countdown);
        EXPECT_EQ(rd32(idle_ticks), 500u);
        EXPECT_EQ(rd32(shot_strength), 16u);
    }
}

TEST_F(WeaponUseTest, LastRoundOfAnUpgradedWeaponClearsTheTeamsFlag) {
    struct Case {
        i32 weapon;
        u32 flag, count;
        bool cleared;
    };
    const Case cases[] = {{54, UnitRecord_upgrade_cell3, 1, true},      {54, UnitRecord_upgrade_cell3, (u32)-1, false},
                          {54, UnitRecord_upgrade_cell3, 2, false},     {62, UnitRecord_upgrade_cell9, 1, true},
                          {62, UnitRecord_upgrade_cell9, (u32)-1, false}};
    for (const Case& c : cases) {
        for (u32 u = 0; u < 16; u++) put(u, c.flag, 1);
        ammo(c.count);
        use(c.weapon);
        for (u32 u = 0; u < 16; u++)
            EXPECT_EQ(get(u, c.flag), c.cleared && u / 4 == 1 ? 0 : 1) << c.weapon << " " << (i32)c.count << " " << u;
    }
    // Weapon 62 ends the turn at once and starts the walking object.
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(action_taken), 1u);
    EXPECT_NE(rd32(WalkingObject + WalkingObject_pos_x), 0u);
}

TEST_F(WeaponUseTest, WeaponSixTakesItsRoundOnceAndCountsBothUses) {
    ammo(5);
    wr32(turn_input, 1);
    for (int i = 0; i < 2; i++) {
        wr32(replay_state, 0);
        wr32(replay_lost_count, 3);
        use(6);
        EXPECT_EQ(rd32(replay_state), 1u);
        EXPECT_EQ(rd32(replay_lost_count), 0u);
        EXPECT_EQ(rd32(shot_strength), 17u);
    }
    EXPECT_EQ(ammo(), 4u);
    EXPECT_EQ(rd32(weapon_uses), 2u);
    EXPECT_EQ(sample_ids(), (std::vector<u32>{12, 12}));
    // Without the replay option (or in the demo) nothing is recorded; the
    // lost-unit count is still cleared.
    for (u32 demo : {0u, 1u}) {
        wr32(replay_enabled, demo);
        wr32(demo_mode, demo);
        wr32(replay_state, 0);
        wr32(replay_lost_count, 3);
        use(6);
        EXPECT_EQ(rd32(replay_state), 0u) << demo;
        EXPECT_EQ(rd32(replay_lost_count), 0u) << demo;
    }
}

TEST_F(WeaponUseTest, BombNeedsACharge) {
    put(5, UnitRecord_draw_x, 130 * 512 + 5);
    use(51, 16);
    EXPECT_EQ(rd32(ProximityBombRecord + ProximityBombRecord_pos_x), 0u);
    EXPECT_EQ(rd32(end_turn_countdown), 0u);
    use(51, 30);
    EXPECT_EQ(rd32(ProximityBombRecord + ProximityBombRecord_pos_x), 130u * 512 + 5);
    EXPECT_EQ(rd32(ProximityBombRecord + ProximityBombRecord_pos_y), 200u * 512 - 512);
    EXPECT_EQ(rd32(end_turn_countdown), 250u);
    EXPECT_EQ(rd32(fire_lock), 1u);
    EXPECT_EQ(sample_ids(), (std::vector<u32>{38}));
}

TEST_F(WeaponUseTest, SwingingLineNeedsHeadRoom) {
    // Refused by the retry delay or a blocked head: strength back at rest,
    // the turn clock running, nothing else.
    wr32(settle_ticks, 7);
    wr32(action_taken, 1);
    wr32(refire_delay, 3);
    use(56);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(action_taken), 0u);
    EXPECT_EQ(rd32(swing_line_state), 0u);
    wr32(refire_delay, 0);
    solid(140 - 2, 200 - 13);  // top left of the X over unit 5 (x 140, facing right)
    use(56);
    EXPECT_EQ(rd32(swing_line_state), 0u);
    EXPECT_EQ(rd32(settle_ticks), 7u);
    EXPECT_EQ(rd32(replay_state), 0u);
    // Free: the hook flies from four pixels above the unit.
    guest_fill(LandscapeMap, 128, 960 * 400);
    use(56);
    EXPECT_EQ(rd32(swing_line_state), 1u);
    EXPECT_NE(rd32(ProjectileRecord + ProjectileRecord_pos_x), 0u);
    EXPECT_EQ(rd32(anchor_x), 140u * 512);
    EXPECT_EQ(rd32(line_end_y), 200u * 512 - 2048);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(replay_state), 0u) << "not recorded";
}

TEST_F(WeaponUseTest, HeadRoomIsAnXOverTheHead) {
    // Unit 5 at (140, 200) facing right: the X runs from (138, 187) and
    // (147, 187) to (146, 195) and (139, 195).
    struct Case {
        i32 x, y, blocked;
    };
    const Case cases[] = {{138, 187, 1}, {147, 187, 1}, {146, 195, 1}, {139, 195, 1},
                          {142, 190, 0}, {138, 186, 0}, {146, 196, 0}, {148, 187, 0}};
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 128, 960 * 400);
        solid(c.x, c.y);
        EXPECT_EQ(head_room(), c.blocked) << c.x << " " << c.y;
    }
    // Units never block it.
    guest_fill(LandscapeMap, 128, 960 * 400);
    wr16(UnitOccupancyMask + (190 / 2) * 960 + 140, 0xFFFF);
    EXPECT_EQ(head_room(), 0);
    // At y 10 the rows above the map are free: only rows 1 to 5 count.
    place(5, 140, 10);
    solid(141, 0);  // where the X would cross row 0
    EXPECT_EQ(head_room(), 0);
    solid(142, 1);
    EXPECT_EQ(head_room(), 1);
    // Facing left at x 1 only the columns 0 to 3 lie on the map.
    guest_fill(LandscapeMap, 128, 960 * 400);
    place(5, 1, 200, -1);
    solid(959, 192);  // column -1 does not wrap round
    EXPECT_EQ(head_room(), 0);
    solid(1, 194);
    EXPECT_EQ(head_room(), 1);
}

TEST_F(WeaponUseTest, TurnTools) {
    // Surrender of unit 9's team: digit '3', the whole team out.
    current(9);
    place(9, 500, 200);
    wr32(turn_tool_choice, 2);
    wr32(turn_input, 1);
    call_keeping_all_but_eax(mxls_40969a);
    EXPECT_EQ(rd8(surrender_message + 17), '3');
    for (u32 u = 0; u < 16; u++) EXPECT_EQ(get(u, UnitRecord_surrendered), u / 4 == 2 ? 1 : 0) << u;
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(weapon_not_saved), 1u);
    EXPECT_EQ(rd32(message_ticks), 200u);
    EXPECT_EQ(samples(), (std::vector<anim::Played>{{50, 255, 2}}));
    // While the world still moves the key press is dropped.
    wr32(turn_tool_choice, 1);
    wr32(turn_hold, 0);
    wr32(weapon_not_saved, 0);
    wr32(shot_strength, 30);
    wr32(fire_held, 1);
    wr8(KeySnapshot + anim::kFireKey, 1);
    call_keeping_all_but_eax(mxls_40969a);
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(fire_held), 0u);
    EXPECT_EQ(rd8(KeySnapshot + anim::kFireKey), 0);
    EXPECT_EQ(rd32(weapon_not_saved), 0u);
    // Ending the turn once it is quiet.
    wr32(settle_ticks, 0);
    wr32(start_delay, 9);
    call_keeping_all_but_eax(mxls_40969a);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(start_delay), 0u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
}

TEST_F(WeaponUseTest, RecordingStartKeepsEveryRegister) {
    distinct_registers();
    mark_registers();
    call_guest(mxls_408323);
    EXPECT_TRUE(kept({"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(rd32(replay_state), 1u);
    EXPECT_EQ(rd32(replay_armed), 1u);
    EXPECT_EQ(rd32(undo_logging), 1u);
}
