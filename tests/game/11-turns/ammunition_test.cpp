// Team ammunition: a use takes one off the current team's count of the
// selected slot, the three-character mark in the weapon's name follows it,
// and the name is shown unless the count is unlimited.
#include "game/11-turns/turns_fixture.h"

using namespace mxls;

using AmmunitionTest = TurnsTest;

TEST_F(AmmunitionTest, UseTakesOneMarksAndShows) {
    struct Case {
        i32 count, after;
        const char* mark;
        bool shown;
    };
    const Case cases[] = {
        {5, 4, "(4)", true}, {1, 0, "(0)", true}, {0, 0, "(0)", true}, {-1, -1, "   ", false},
        {11, 10, "(+)", true}, {10, 9, "(9)", true},
    };
    wr32(current_team, 2);
    wr32(selected_slot, 6);
    wr32(weapon_name_ptr, name(7));
    for (const Case& c : cases) {
        ammo(2, 6, (u32)c.count);
        ammo(1, 6, 3);
        put_string(name(7), std::string(40, 'x'));
        wr32(message_ticks, 0);
        call_keeping_all_but_eax(mxls_4097ab);
        EXPECT_EQ((i32)ammo(2, 6), c.after) << c.count;
        EXPECT_EQ(ammo(1, 6), 3u);
        EXPECT_EQ(mark(7), c.mark) << c.count;
        EXPECT_EQ(text(name(7), 10), std::string(10, 'x'));
        EXPECT_EQ(text(name(7) + 13, 27), std::string(27, 'x'));
        EXPECT_EQ(rd8(name(7) + 40), 0u);
        EXPECT_EQ(rd32(message_ticks), c.shown ? 200u : 0u) << c.count;
    }
}

TEST_F(AmmunitionTest, WaitingWeaponsShowADashUntilTheirTurn) {
    // 2 teams, weapon 38 (slot 10) after 3 turns per team.
    wr32(team_count, 2);
    wr32(weapon_delay_38, 3);
    wr32(selected_slot, 10);
    struct Case {
        i32 count;
        u32 turn;
        const char* mark;
    };
    const Case cases[] = {{2, 0, "(-)"}, {2, 5, "(-)"}, {2, 6, "(2)"}, {2, 9, "(2)"},
                          {0, 0, "(0)"}, {-1, 0, "   "}, {12, 1, "(-)"}};
    for (const Case& c : cases) {
        ammo(0, 10, (u32)c.count);
        wr32(turns_played, c.turn);
        R.EAX = name(13);
        call_keeping_all_but_eax(mxls_40a21b);
        EXPECT_EQ(mark(13), c.mark) << c.count << " at " << c.turn;
    }
    // Each slot waits on its own option; other slots never wait.
    wr32(turns_played, 0);
    wr32(weapon_delay_38, 0);
    wr32(weapon_delay_43, 1);
    wr32(weapon_delay_22, 1);
    for (auto [slot, m] : {std::pair{10u, "(2)"}, std::pair{1u, "(-)"}, std::pair{11u, "(-)"}, std::pair{12u, "(2)"}}) {
        ammo(0, slot, 2);
        wr32(selected_slot, slot);
        R.EAX = name(0);
        call_guest(mxls_40a21b);
        EXPECT_EQ(mark(0), m) << slot;
    }
}

TEST_F(AmmunitionTest, MarkGoesToTheSlotsColumn) {
    wr32(AmmoMarkColumnTable + 4 * 3, 33);
    wr32(selected_slot, 3);
    ammo(0, 3, 7);
    put_string(name(2), std::string(40, '.'));
    R.EAX = name(2);
    call_guest(mxls_40a21b);
    EXPECT_EQ(text(name(2), 40), std::string(33, '.') + "(7)....");
}
