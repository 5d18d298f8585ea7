// Blasts on units: the damage by distance of both passes, the knock-back,
// the lift, the hit sample, the current unit's releases and the turn's hit
// and near-miss record.
#include "explosions_fixture.h"

using namespace mxls;

namespace {

class UnitBlastTest : public ExplosionsTest {
protected:
    static constexpr i32 kX = 300 * 512, kY = 100 * 512;  // the explosion's corner

    void SetUp() override {
        ExplosionsTest::SetUp();
        wr32(current_unit, 15);
        wr32(current_team, 3);
        wr32(shot_timer, 0xFFFFFFFFu);
        for (u32 i = 0; i < 16; i++) wr32(unit(i) + UnitRecord_energy, 100);
    }
    // The centre of a blast pass of radius r with drop p, and of an impact pass.
    static i32 blast_cx(i32 r) { return r <= 50 ? kX + (r / 2) * 512 : kX + (r / 2) * 3584 / 10; }
    static i32 blast_cy(i32 r, i32 p = 0) { return kY + (r / 2 + p + 6) * 512; }
    static i32 impact_cx(i32 r) { return kX + (r / 2) * 512; }
    static i32 impact_cy(i32 r) { return kY + (r / 2 + 3) * 512; }

    void pass(GuestFn fn, i32 r, i32 s, i32 p = 0) {
        push32((u32)p);
        R.EAX = (u32)kX;
        R.EDX = (u32)kY;
        R.EBX = (u32)r;
        R.ECX = (u32)s;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(fn);
        EXPECT_EQ(R.ESP, esp + 4);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    // The pending damage of every unit that has some.
    static std::vector<std::pair<u32, u32>> damage_booked() {
        std::vector<std::pair<u32, u32>> v;
        for (u32 i = 0; i < 16; i++)
            if (pending(i) != 0) v.push_back({i, pending(i)});
        return v;
    }
};

TEST_F(UnitBlastTest, DamageFallsOffWithDistance) {
    struct Case {
        bool impact;
        i32 r, s, px;
        i32 damage;  // -1: none booked
    } cases[] = {
        {false, 45, 50, 0, 50}, {false, 45, 50, 10, 48}, {false, 45, 50, 20, 36}, {false, 45, 50, 44, 2},
        {false, 45, 50, 45, -1}, {false, 45, 0, 30, 1},   {true, 20, 10, 0, 10},   {true, 20, 10, 5, 10},
        {true, 20, 10, 10, 7},   {true, 20, 10, 15, 4},   {true, 20, 10, 19, 0},   {true, 20, 10, 20, -1},
    };
    for (const Case& c : cases) {
        wr32(unit(2) + UnitRecord_pending_damage, 0);
        wr32(unit(2) + UnitRecord_moving, 0);
        const i32 cx = c.impact ? impact_cx(c.r) : blast_cx(c.r);
        const i32 cy = c.impact ? impact_cy(c.r) : blast_cy(c.r);
        place(2, cx + c.px * 512, cy);
        pass(c.impact ? mxls_41ec91 : mxls_41e78f, c.r, c.s);
        // A damage of 0 is booked as 0: the unit is still set moving.
        EXPECT_EQ(pending(2), c.damage < 0 ? 0u : (u32)c.damage) << c.px;
        EXPECT_EQ(field(2, UnitRecord_moving), c.damage < 0 ? 0 : 1) << c.px;
    }
}

TEST_F(UnitBlastTest, KnockBackLiftAndHitSample) {
    seed(1234);
    Rng model = rng();
    // 10 px right of and above the centre, D = 50 (r 45, s 55), at rest.
    const i32 cx = blast_cx(45), cy = blast_cy(45);
    place(0, cx + 10 * 512, cy - 10 * 512);
    wr32(unit(0) + UnitRecord_vel_y, (u32)-301);
    // On the centre, already moving.
    place(1, cx, cy);
    wr32(unit(1) + UnitRecord_vel_x, 7);
    wr32(unit(1) + UnitRecord_vel_y, 100);
    wr32(unit(1) + UnitRecord_moving, 1);
    wr32(unit(1) + UnitRecord_aux_3c, 9);
    // Solid ground 4 px above unit 1 keeps it down.
    fill_map(cx / 512, cy / 512 - 4, 1, 1, 40);

    pass(mxls_41e78f, 45, 55);
    EXPECT_EQ(damage_booked(), (std::vector<std::pair<u32, u32>>{{0, 50}, {1, 55}}));
    EXPECT_EQ(field(0, UnitRecord_vel_x), 1600);
    EXPECT_EQ(field(0, UnitRecord_vel_y), -150 - 1599);
    EXPECT_EQ(field(0, UnitRecord_facing), 1);
    EXPECT_EQ(field(0, UnitRecord_pos_y), cy - 10 * 512 - 512);  // lifted
    EXPECT_EQ(field(1, UnitRecord_vel_x), 7);
    EXPECT_EQ(field(1, UnitRecord_vel_y), 50 + ((-32 * 55) | 1));
    EXPECT_EQ(field(1, UnitRecord_facing), 1);
    EXPECT_EQ(field(1, UnitRecord_pos_y), cy);  // not lifted
    EXPECT_EQ(field(1, UnitRecord_aux_3c), 0);
    // Only the unit at rest plays a hit sample.
    const u32 n = (u32)model.next(0, 2);
    EXPECT_EQ(samples(), (std::vector<Sample>{{6 + n, pan_of(cx + 10 * 512), 255}}));
    EXPECT_EQ(rd32(blast_hit_unit), 1u);
}

TEST_F(UnitBlastTest, LiftRules) {
    struct Case {
        i32 col, row;
        bool ground, lifted;
    } cases[] = {{300, 4, true, true}, {300, 120, true, false}, {300, 120, false, true}, {-2, 120, true, true}, {960, 120, true, true}};
    for (const Case& c : cases) {
        guest_fill(LandscapeMap, 128, kMapBytes);
        if (c.ground) fill_map((u32)std::clamp(c.col, 0, 959), c.row - 4, 1, 1, 40);
        place(3, c.col * 512 + 100, c.row * 512);
        // A blast centred on the unit.
        push32(0);
        R.EAX = (u32)(c.col * 512 + 100 - 22 * 512);
        R.EDX = (u32)(c.row * 512 - 28 * 512);
        R.EBX = 45;
        R.ECX = 50;
        call_guest(mxls_41e78f);
        EXPECT_EQ(field(3, UnitRecord_pos_y), c.row * 512 - (c.lifted ? 512 : 0)) << c.col << "," << c.row;
    }
}

TEST_F(UnitBlastTest, CurrentUnitIsReleasedAndStopped) {
    wr32(current_unit, 5);
    wr32(current_team, 1);
    place(5, blast_cx(30) + 3 * 512, blast_cy(30));
    wr32(unit(5) + UnitRecord_weapon, 31);
    wr32(follow_mode, 1);
    wr32(tunnel_state, 1);
    wr32(tool_motion, 1);
    wr32(weapon22_ticks, 9);
    wr32(hold_ticks, 9);
    wr32(volley_count, 20);
    wr32(turn_input, 1);
    pass(mxls_41e78f, 30, 40);
    EXPECT_EQ(rd32(line_release), 0u);  // no line held the unit
    EXPECT_NE(pending(5), 0u);
    EXPECT_EQ(rd32(react_self_hit), 1u);
    EXPECT_EQ(rd32(react_team_hit), 1u);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd32(shot_strength), 16u);
    for (u32 a : {tunnel_state, tool_motion, weapon22_ticks, hold_ticks, volley_count, turn_input})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(current_unit_hit), 1u);
    EXPECT_EQ(rd32(action_taken), 1u);
    EXPECT_EQ(rd32(weapon_uses), 2u);

    // The impact pass leaves the tool action and the action timers alone.
    wr32(line_release, 0);
    wr32(unit(5) + UnitRecord_pending_damage, 0);
    wr32(swing_line_state, 0);
    wr32(drop_line_armed, 0);
    wr32(unit(5) + UnitRecord_weapon, 1);
    wr32(tunnel_state, 1);
    wr32(weapon22_ticks, 9);
    wr32(volley_count, 3);
    place(5, impact_cx(20) + 3 * 512, impact_cy(20));
    pass(mxls_41ec91, 20, 10);
    EXPECT_EQ(rd32(line_release), 0u);  // no line let go
    EXPECT_EQ(pending(5), 10u);
    EXPECT_EQ(rd32(tunnel_state), 1u);
    EXPECT_EQ(rd32(weapon22_ticks), 9u);
    EXPECT_EQ(rd32(volley_count), 0u);
}

// A line that holds the hit current unit lets it go: the line is ready
// again and its tool selected.  The swinging line's release selects
// weapon 56, which takes the dropping line's hold away as well.
TEST_F(UnitBlastTest, CurrentUnitHeldByALineIsLetGo) {
    struct Case {
        u32 swing, drop;  // the states before
        u32 want_swing, want_drop, want_weapon;
    } cases[] = {{2, 0, 1, 0, 56}, {0, 2, 0, 1, 63}, {2, 2, 1, 0, 56}, {1, 1, 1, 1, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.swing << "," << c.drop);
        wr32(current_unit, 5);
        wr32(current_team, 1);
        place(5, blast_cx(30) + 3 * 512, blast_cy(30));
        wr32(unit(5) + UnitRecord_weapon, 31);
        wr32(line_release, 0);
        wr32(swing_line_state, c.swing);
        wr32(drop_line_armed, c.drop);
        pass(mxls_41e78f, 30, 40);
        EXPECT_EQ(rd32(swing_line_state), c.want_swing);
        EXPECT_EQ(rd32(drop_line_armed), c.want_drop);
        EXPECT_EQ(rd32(line_release), c.want_weapon != 31 ? 1u : 0u);
        EXPECT_EQ(rd32(unit(5) + UnitRecord_weapon), c.want_weapon);
        EXPECT_EQ(rd32(unit(5) + UnitRecord_moving), 1u);
    }
}

TEST_F(UnitBlastTest, TurnRecordOfTheBiggestHit) {
    wr32(shot_timer, 0);
    const i32 cx = blast_cx(45), cy = blast_cy(45);
    place(4, cx + 20 * 512, cy);  // 36
    place(6, cx - 20 * 512, cy);  // 36, equal: the lower index stays
    place(8, cx, cy);             // 50, capped at its energy 30
    wr32(unit(8) + UnitRecord_energy, 30);
    place(9, cx + 10 * 512, cy);  // 48 > 30
    wr32(unit(15) + UnitRecord_last_attacker, 9);
    pass(mxls_41e78f, 45, 50);
    EXPECT_EQ(rd32(main_victim), 10u);
    EXPECT_EQ(rd32(main_victim_damage), 48u);
    EXPECT_EQ(rd32(reaction_unit), 0u);
    EXPECT_EQ(rd32(turn_event_record), 1u);  // 48 > 25 with the shot timer at 0
    EXPECT_EQ(rd32(react_payback), 1u);
    EXPECT_EQ(field(15, UnitRecord_last_attacker), -1);
    EXPECT_EQ(rd32(react_team_hit), 0u);

    // A second pass books damage but keeps the record.
    place(4, cx, cy);
    wr32(unit(4) + UnitRecord_energy, 100);
    pass(mxls_41e78f, 45, 50);
    EXPECT_EQ(rd32(main_victim), 10u);
    EXPECT_EQ(rd32(main_victim_damage), 48u);
    EXPECT_EQ(pending(4), 36u + 50u);
}

TEST_F(UnitBlastTest, NearMissesAndTheirDraw) {
    const i32 cx = blast_cx(45), cy = blast_cy(45);
    // Find a seed whose 1-in-4 draw is 0, and one whose draw is not.
    u32 hit_seed = 0, miss_seed = 0;
    for (u32 s = 1; s < 100 && (hit_seed == 0 || miss_seed == 0); s++) {
        Rng m{s, 0};
        (m.next(0, 3) == 0 ? hit_seed : miss_seed) = s;
    }
    struct Case {
        i32 px;
        u32 draw_seed;
        bool noted, written;
    } cases[] = {{45, hit_seed, false, false}, {46, hit_seed, true, true}, {60, miss_seed, true, false},
                 {61, hit_seed, false, false}};
    for (const Case& c : cases) {
        wr32(main_victim, 0);
        wr32(near_miss_unit, 99);
        wr32(react_near_miss_enemy, 0);
        seed(c.draw_seed);
        place(2, cx - c.px * 512, cy);
        pass(mxls_41e78f, 45, 50);
        EXPECT_EQ(rd32(main_victim), c.noted ? 0xFFFFFFFFu : 0u) << c.px;
        EXPECT_EQ(rd32(near_miss_unit), c.written ? 2u : 99u) << c.px;
        EXPECT_EQ(rd32(react_near_miss_enemy), c.written ? 1u : 0u) << c.px;
        EXPECT_EQ(rd32(RandomGenerator_seed) != c.draw_seed, c.noted) << c.px;
    }
}

TEST_F(UnitBlastTest, ImpactSpecialWeaponsAndVolley) {
    wr32(current_unit, 15);
    wr32(unit(15) + UnitRecord_weapon, 6);
    const i32 cx = impact_cx(20), cy = impact_cy(20);
    place(1, cx - 3 * 512, cy - 2 * 512);  // left of and above the centre
    place(2, cx, cy + 512);                // level across, below
    wr32(unit(1) + UnitRecord_vel_y, 40);
    pass(mxls_41ec91, 20, 10);
    EXPECT_EQ(field(1, UnitRecord_vel_x), -768);
    EXPECT_EQ(field(1, UnitRecord_vel_y), 20 - 767);
    EXPECT_EQ(field(2, UnitRecord_vel_x), 768);
    EXPECT_EQ(field(2, UnitRecord_vel_y), 769);

    // Any other weapon: a hop straight up; during a volley on theme 2 the
    // speed is divided by volley_count / 4.
    wr32(unit(15) + UnitRecord_weapon, 1);
    for (u32 i : {1u, 2u}) {
        wr32(unit(i) + UnitRecord_vel_x, 0);
        wr32(unit(i) + UnitRecord_vel_y, 0);
    }
    place(1, cx + 3 * 512, cy);
    place(2, 0, 0);
    wr32(volley_count, 20);
    wr32(theme, 2);
    pass(mxls_41ec91, 20, 10);
    EXPECT_EQ(field(1, UnitRecord_vel_x), (10 * 3 / 20) / 5);
    EXPECT_EQ(field(1, UnitRecord_vel_y), ((-512 * 10 / 20) | 1) / 5);

    // Weapon 39: the power of the current unit while the victim's pending
    // damage is below 50, else nothing.
    wr32(unit(15) + UnitRecord_weapon, 39);
    wr32(unit(15) + UnitRecord_weapon_power, 7);
    wr32(unit(1) + UnitRecord_pending_damage, 49);
    place(2, cx, cy);
    wr32(unit(2) + UnitRecord_pending_damage, 50);
    pass(mxls_41ec91, 20, 10);
    EXPECT_EQ(pending(1), 49u + 7u);
    EXPECT_EQ(pending(2), 50u);
}

}  // namespace
