// Damage: pending damage waits for the pass, the pass shows the energy
// really lost and marks the teams, the comparison of the current unit's
// loss with the others', and the kill at once after the first pass.
#include "game/12-weapon-use/damage_fixture.h"

using namespace mxls;

TEST_F(DamageTest, ComparisonOfTheCurrentUnitsLossWithTheOthers) {
    struct Case {
        u32 others_x, third_energy, third_pending, want;
    };
    // The current unit at 40 energy with 30 pending; others with 20 and 15.
    const Case cases[] = {
        {512, 100, 15, 1},  // 35 > 30
        {0, 100, 15, 0},    // out of play: not counted
        {512, 100, 10, 0},  // 30 is not more
        {512, 10, 50, 0},   // counts 10
    };
    for (const Case& c : cases) {
        again();
        current(5);
        fighter(5, 40, 30, 0);  // counts although out of play
        fighter(2, 100, 20, c.others_x);
        fighter(9, c.third_energy, c.third_pending, c.others_x);
        call_keeping_all_but_eax(mxls_40f8c7);
        EXPECT_EQ(rd32(others_hurt_more), c.want) << c.others_x << " " << c.third_energy << " " << c.third_pending;
    }
}

TEST_F(DamageTest, PendingDamageWaitsThenKillsAtOnceAfterTheFirstPass) {
    fighter(3, 10);
    R.EAX = 3;
    R.EDX = 50;
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    call_guest(mxls_40f494);
    EXPECT_EQ(R.EAX, 3u * 172);
    EXPECT_EQ(R.EDX, 50u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(energy(3), 10u);  // full energy until the pass
    EXPECT_EQ(pending(3), 50u);

    // After the first pass: reaching the energy kills at once, silently.
    fighter(3, 10, 4);
    wr32(damage_applied, 1);
    R.EAX = 3;
    R.EDX = 5;
    call_guest(mxls_40f494);
    EXPECT_EQ(R.EDX, 5u);
    EXPECT_EQ(pending(3), 9u);  // one point short: it waits
    R.EAX = 3;
    R.EDX = 1;
    call_guest(mxls_40f494);
    EXPECT_EQ(R.EAX, 3u * 172);
    EXPECT_EQ(R.EDX, 1u);
    EXPECT_EQ(energy(3), 0u);
    EXPECT_EQ(pending(3), 0u);
    EXPECT_EQ(field(3, UnitRecord_dead), 1u);
    EXPECT_EQ(rd32(unit_died), 0u);
    EXPECT_EQ(rd32(team_changed), 0u);
    EXPECT_TRUE(numbers().empty());
}

TEST_F(DamageTest, PassShowsTheEnergyReallyLost) {
    fighter(1, 40, 15);
    fighter(2, 40, 40);  // equal: killed, shows 40
    fighter(9, 40, 90);  // larger: shows 40
    fighter(10, 40, 5, 0);  // out of play units are hurt too
    for (u32 u = 0; u < 16; u++) wr32(unit(u) + UnitRecord_dead, 1);
    wr32(replay_marker, 9);
    call_keeping_all_but_eax(mxls_40fc4a);
    EXPECT_EQ(numbers(), (std::vector<std::pair<u32, u32>>{{1, 15}, {2, 40}, {9, 40}, {10, 5}}));
    EXPECT_EQ(energy(1), 25u);
    EXPECT_EQ(energy(2), 0u);
    EXPECT_EQ(energy(9), 0u);
    EXPECT_EQ(energy(10), 35u);
    EXPECT_EQ(rd32(unit_died), 1u);
    for (u32 u = 0; u < 16; u++) {
        EXPECT_EQ(pending(u), 0u);
        EXPECT_EQ(field(u, UnitRecord_dead), 0u);
    }
    EXPECT_EQ(field(1, UnitRecord_damage_label_timer), 38400u);
    EXPECT_EQ(field(0, UnitRecord_damage_label_timer), 0u);
    // The energy labels of the hurt units show what is left; no other
    // label was drawn.
    for (u32 u = 0; u < 16; u++) {
        const i32 want = u == 1 ? 25 : u == 2 || u == 9 ? 0 : u == 10 ? 35 : -1;
        EXPECT_EQ(shown_energy(u), want) << u;
    }
    EXPECT_EQ(rd32(team_changed), 1u);
    EXPECT_EQ(rd32(team_changed + 4), 0u);
    EXPECT_EQ(rd32(team_changed + 8), 1u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    EXPECT_EQ(rd32(replay_marker), 0u);
    EXPECT_EQ(rd32(damage_applied), 1u);
}

TEST_F(DamageTest, EmptyPassStillRunsTheReactionsOnTheFirstPassOnly) {
    wr32(unit(4) + UnitRecord_dead, 1);
    wr32(react_unit_lost, 1);
    call_guest(mxls_40fc4a);
    EXPECT_EQ(samples(), (std::vector<Sample>{{57, 0}}));
    EXPECT_EQ(rd32(react_unit_lost), 0u);
    EXPECT_EQ(field(4, UnitRecord_dead), 0u);
    EXPECT_EQ(rd32(settle_ticks), 0u);
    EXPECT_EQ(rd32(damage_applied), 1u);
    wr32(react_unit_lost, 1);
    call_guest(mxls_40fc4a);
    EXPECT_EQ(samples().size(), 1u);
    EXPECT_EQ(rd32(react_unit_lost), 1u);
}
