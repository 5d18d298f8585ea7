// Speech reactions: the main-victim bookkeeping, the choice of one sample
// by priority, the weapons and deaths that silence some reactions, and the
// record cleared after every run.
#include <functional>

#include "game/12-weapon-use/damage_fixture.h"

using namespace mxls;

// Builds a situation from reaction flags, a main victim with its damage and a random seed, runs
// the reaction routine and compares the samples played. Unit 1 attacks with power 30, so damage 30
// counts as full while the default 20 does not. A run clears the flags and the victim but keeps
// the last victim, the last attacker and the first-enemy mark, and the second test follows these
// over three runs.
class SpeechReactions : public DamageTest {
protected:
    void SetUp() override {
        DamageTest::SetUp();
        current(1);
        wr32(first_enemy_hit, 0xFFFFFFFFu);  // the round's first enemy victim is past
        wr32(unit(1) + UnitRecord_weapon_power, 30);
        wr32(near_miss_unit, 13);
        next_seed(0);  // draws give their lowest value
    }

public:
    // Stores u + 1 because 0 means no victim, so unit 6 is stored as 7. It is public because the
    // case lambdas call it through a SpeechReactions reference, which protected access from the
    // derived test class does not allow.
    void victim(u32 u, u32 damage = 20) {
        wr32(main_victim, u + 1);
        wr32(main_victim_damage, damage);
    }

protected:
    void react() { call_keeping_all_but_eax(mxls_40f943); }
};

// A sample shows the bank of the speaking unit's team: unit 1 speaks from
// team 0's bank, 6 from team 1's, 9 from team 2's and 13 from team 3's.
TEST_F(SpeechReactions, OneSampleByPriority) {
    struct Case {
        const char* what;
        std::function<void(SpeechReactions&)> setup;
        std::vector<Sample> want;
    };
    // Where a row sets several flags, the wanted sample shows which one wins: a self hit beats a
    // lost unit, the blast beats a lost leader, a lost leader beats payback, and payback beats a
    // lost unit. Seed 40000 takes the other side of a draw, as when the own team answers 19
    // instead of 2.
    const Case cases[] = {
        {"first enemy victim, even after a self hit",
         [](SpeechReactions& t) { wr32(first_enemy_hit, 0), wr32(react_self_hit, 1), t.victim(6); }, {{60, 0}}},
        {"self hit", [](SpeechReactions&) { wr32(react_self_hit, 1), wr32(react_unit_lost, 1); }, {{15, 0}}},
        {"self hit, others hurt more",
         [](SpeechReactions&) { wr32(react_self_hit, 1), wr32(others_hurt_more, 1), wr32(react_team_hit, 1),
                                wr32(react_unit_lost, 1); },
         {{57, 0}}},
        {"own team", [](SpeechReactions& t) { t.victim(2); }, {{2, 0}}},
        {"own team, other draw", [](SpeechReactions& t) { next_seed(40000), t.victim(2); }, {{19, 0}}},
        {"self as victim", [](SpeechReactions& t) { t.victim(1); }, {{15, 0}}},
        {"blast", [](SpeechReactions&) { wr32(turn_event_record, 1), wr32(react_leader_lost, 1); }, {{54, 0}}},
        {"leader lost", [](SpeechReactions&) { wr32(react_leader_lost, 1), wr32(react_payback, 1); }, {{38, 0}}},
        {"full damage", [](SpeechReactions& t) { next_seed(40000), t.victim(6, 30); }, {{9, 0}}},
        {"payback", [](SpeechReactions&) { wr32(react_payback, 1), wr32(react_unit_lost, 1); }, {{0, 0}}},
        {"repeat victim",
         [](SpeechReactions& t) { next_seed(40000), wr32(last_victim, 9), t.victim(9); }, {{39, 2}}},
        {"near miss, own", [](SpeechReactions&) { wr32(react_near_miss_own, 1), wr32(react_near_miss_enemy, 1); },
         {{24, 0}}},
        {"near miss, enemy", [](SpeechReactions&) { wr32(react_near_miss_enemy, 1); }, {{41, 3}}},
        {"near miss flag other than 1", [](SpeechReactions&) { wr32(react_near_miss_enemy, 2); }, {}},
        {"enemy hit", [](SpeechReactions& t) { t.victim(6); }, {{27, 1}}},
        {"enemy hit, last draw", [](SpeechReactions& t) { t.victim(6), wr32(RandomGenerator_addend, 0); },
         {{36, 1}}},
        {"weapon 47 skips 54, 9 and 41",
         [](SpeechReactions& t) {
             wr32(unit(1) + UnitRecord_weapon, 47), wr32(turn_event_record, 1), wr32(react_near_miss_enemy, 1);
             next_seed(40000), t.victim(6, 30);
         },
         {}},
        {"a death silences 54, 9, 39 and the enemy hits",
         [](SpeechReactions& t) {
             wr32(unit_died, 1), wr32(turn_event_record, 1), wr32(last_victim, 6), t.victim(6, 30);
         },
         {}},
        {"nothing happened", [](SpeechReactions&) {}, {}},
    };
    for (const Case& c : cases) {
        // The setups only add to the state and each run changes the bookkeeping, so every case
        // relies on again() for a fresh start.
        again();
        c.setup(*this);
        react();
        EXPECT_EQ(samples(), c.want) << c.what;
        // The flags are cleared even when no sample was played, as with the near-miss flag of 2,
        // so none can speak in a later run.
        for (u32 a : {turn_event_record, react_full_damage, react_leader_lost, react_self_hit, react_team_hit,
                      react_unit_lost, react_enemy_hit, react_near_miss_own, react_near_miss_enemy, react_payback,
                      react_same_victim})
            EXPECT_EQ(rd32(a), 0u) << c.what << std::hex << " " << a;
        EXPECT_EQ(rd32(main_victim), 0u) << c.what;
    }
}

TEST_F(SpeechReactions, BookkeepingRemembersTheVictim) {
    wr32(first_enemy_hit, 0);
    // Units are numbered 0 to 15, so 16 matches no victim and the first run cannot count as a
    // repeat.
    wr32(last_victim, 16);
    victim(6);
    react();
    EXPECT_EQ(samples(), (std::vector<Sample>{{60, 0}}));
    EXPECT_EQ(rd32(first_enemy_hit), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(last_victim), 6u);
    EXPECT_EQ(field(6, UnitRecord_last_attacker), 1u);
    EXPECT_EQ(rd32(victim_voice_unit), 6u);

    // The next turn: the same victim by another unit is a repeat.
    current(9);
    victim(6);
    next_seed(40000);
    react();
    // Samples of the earlier run are still in the list, so only the last entry belongs to this
    // one.
    EXPECT_EQ(samples().back(), (Sample{39, 1}));
    EXPECT_EQ(field(6, UnitRecord_last_attacker), 9u);

    // A near miss leaves the bookkeeping alone.
    wr32(main_victim, 0xFFFFFFFFu);
    // The victim word now holds the near-miss mark, not a unit number plus 1, so no victim may be
    // worked out from it.
    react();
    EXPECT_EQ(rd32(last_victim), 6u);
    EXPECT_EQ(rd32(first_enemy_hit), 0xFFFFFFFFu);
}
