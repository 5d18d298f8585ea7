// The master's arbitration: the team screen's attribution of chosen roster
// teams to the machine whose button is down, the slot owners it writes into
// the master's record, and whose input is merged in play, in the demo and
// on the other menu screens.
#include "link_game_fixture.h"

namespace {

using namespace linktest;

class Arbitration : public LinkGameTest {
protected:
    void SetUp() override {
        LinkGameTest::SetUp();
        wr32(link_is_master, 1);
        wr32(link_machine_count, 3);
        for (u32 m = 0; m < 3; m++) wr32(link_player_number + 4 * m, std::vector<u32>{0, 2, 1}[m]);
        wr32(menu_active, 1);
        wr32(screen_id, 10);
        wr32(link_owners_stale, 1);
    }
    // One pass on the team screen: machine m's button down (-1: none) and
    // the roster choice as given.
    void pass(i32 machine, u32 roster) {
        wr32(link_button_machine, (u32)(machine + 1));
        wr32(roster_selection, roster);
        call_keeping_all_but_eax(mxls_42efe5);
    }
    std::vector<u32> owners() const {
        std::vector<u32> v;
        for (u32 t = 0; t < 4; t++) v.push_back(rd32(link_team_owner + 4 * t));
        return v;
    }
    u16 record_owners() const { return rd16(link_records + LinkInputRecord_slot_owner); }
    static constexpr u32 kNone = 31;
};

TEST_F(Arbitration, TeamScreenAttributesChosenTeams) {
    // Roster teams 3, 7 and 9 chosen with machine 2's button down: slots 0
    // to 2 are its (link player 1), slot 3 has no owner (field 0Fh).
    pass(2, 1u << 3 | 1u << 7 | 1u << 9);
    EXPECT_EQ(owners(), (std::vector<u32>{2, 2, 2, kNone}));
    EXPECT_EQ(record_owners(), 0xF111);
    EXPECT_EQ(rd32(link_owners_stale), 0u);
    EXPECT_EQ(rd32(link_accept_mask), 0xFFFFFFFFu);

    // Machine 1 chooses team 5, which takes slot 1.
    pass(1, 1u << 3 | 1u << 5 | 1u << 7 | 1u << 9);
    EXPECT_EQ(owners(), (std::vector<u32>{2, 1, 2, 2}));
    EXPECT_EQ(record_owners(), 0x1121);

    // No button: nothing changes, even with the choice changed.
    pass(-1, 1u << 3);
    EXPECT_EQ(owners(), (std::vector<u32>{2, 1, 2, 2}));

    // Team 5 unchosen (machine 0's button): taken from every machine.
    pass(0, 1u << 3 | 1u << 7 | 1u << 9);
    EXPECT_EQ(rd32(link_machine_teams + 4), 0u);
    EXPECT_EQ(owners(), (std::vector<u32>{2, 2, 2, kNone}));
}

TEST_F(Arbitration, TheHigherMachineOwnsASharedTeam) {
    wr32(link_owners_stale, 0);
    wr32(link_machine_teams + 0, 1u << 4);
    wr32(link_machine_teams + 4, 1u << 4);
    wr32(link_seen_roster, 1u << 4);
    pass(0, 1u << 4);
    EXPECT_EQ(owners(), (std::vector<u32>{1, kNone, kNone, kNone}));
    EXPECT_EQ(record_owners(), 0xFFF2);
}

TEST_F(Arbitration, WhoseInputIsMerged) {
    for (u32 t = 0; t < 4; t++) wr32(link_team_owner + 4 * t, std::vector<u32>{2, 0, 1, kNone}[t]);
    struct Case {
        u32 master, menu, screen, demo, intro, control, unit;
        u32 mask;
        u32 stale;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 1, 5, 1u << 0, 1},                            // slot 1's owner steers
        {1, 0, 0, 0, 0, 1, 2, 1u << 2, 1},                            // slot 0's
        {1, 0, 0, 0, 1, 1, 2, 1u << 2 | 1u << 0 | 1u << 1 | 1u << 31, 1},  // a round opens
        {1, 0, 0, 0, 0, 0, 5, 0xFFFFFFFF, 1},                         // no owner control
        {1, 0, 0, 1, 0, 1, 5, 0xFFFFFFFF, 1},                         // the demo
        {1, 1, 3, 0, 0, 1, 5, 0xFFFFFFFF, 1},                         // another menu screen
        {0, 0, 0, 0, 0, 1, 5, 0x55, 0},                               // a follower does nothing
    };
    for (const Case& c : cases) {
        wr32(link_accept_mask, 0x55);
        wr32(link_owners_stale, 0);
        wr32(link_is_master, c.master);
        wr32(menu_active, c.menu);
        wr32(screen_id, c.screen);
        wr32(demo_mode, c.demo);
        wr32(round_intro_ticks, c.intro);
        wr32(owner_control, c.control);
        wr32(current_unit, c.unit);
        call_keeping_all_but_eax(mxls_42efe5);
        EXPECT_EQ(rd32(link_accept_mask), c.mask) << c.unit << " " << c.intro << " " << c.demo;
        EXPECT_EQ(rd32(link_owners_stale), c.stale);
    }
}

}  // namespace
