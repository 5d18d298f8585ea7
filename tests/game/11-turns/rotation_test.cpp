// Team and unit rotation, the look-ahead at the next unit, and the
// settings written into the three weapon names that show them.
#include "game/11-turns/turns_fixture.h"

using namespace mxls;

class RotationTest : public TurnsTest {
protected:
    void SetUp() override {
        TurnsTest::SetUp();
        for (u32 t = 0; t < 4; t++) wr32(last_unit_slot + 4 * t, 3);
    }
    // Runs the rotation once and returns the new current unit, after
    // checking that the look-ahead named the same one.
    u32 next() {
        call_keeping_all_but_eax(mxls_408a3e);
        const u32 ahead = R.EAX;
        call_keeping_all_but_eax(mxls_408ac6);
        const u32 u = rd32(current_unit);
        EXPECT_EQ(ahead, u);
        EXPECT_EQ(rd32(current_team), u / 4);
        EXPECT_EQ(rd32(last_unit_slot + 4 * (u / 4)), u & 3);
        return u;
    }
};

TEST_F(RotationTest, TeamsAlternateAndUnitsGoInSlotOrder) {
    for (u32 u = 0; u < 8; u++) place(u, 5000 + u);
    wr32(current_team, 0);
    std::vector<u32> order;
    for (int i = 0; i < 10; i++) order.push_back(next());
    EXPECT_EQ(order, (std::vector<u32>{4, 0, 5, 1, 6, 2, 7, 3, 4, 0}));
}

TEST_F(RotationTest, UnitsOutOfPlayOrSurrenderedAreSkipped) {
    // Team 0: only slot 2 plays; team 1: slot 1 has surrendered; team 2:
    // nobody; team 3: slots 0 and 3.  Energy does not count.
    place(2, 1000);
    for (u32 u : {4u, 5u, 6u, 12u, 15u}) place(u, 1000);
    wr32(unit(5) + UnitRecord_surrendered, 1);
    wr32(unit(12) + UnitRecord_energy, 0);
    wr32(current_team, 3);
    std::vector<u32> order;
    for (int i = 0; i < 9; i++) order.push_back(next());
    EXPECT_EQ(order, (std::vector<u32>{2, 4, 12, 2, 6, 15, 2, 4, 12}));
}

TEST_F(RotationTest, OnlyTheCurrentTeamOrUnitLeftOrNobody) {
    place(9, 1000);
    place(11, 1000);
    wr32(current_team, 2);
    wr32(current_unit, 9);
    wr32(last_unit_slot + 8, 1);
    EXPECT_EQ(next(), 11u);
    EXPECT_EQ(next(), 9u);
    place(11, 0);
    EXPECT_EQ(next(), 9u);

    // Nobody qualifies: nothing changes, the look-ahead names the current unit.
    place(9, 0);
    wr32(current_unit, 9);
    wr32(last_unit_slot + 8, 1);
    call_guest(mxls_408a3e);
    EXPECT_EQ(R.EAX, 9u);
    call_guest(mxls_408ac6);
    EXPECT_EQ(rd32(current_unit), 9u);
    EXPECT_EQ(rd32(current_team), 2u);
    EXPECT_EQ(rd32(last_unit_slot + 8), 1u);
}

TEST_F(RotationTest, SettingsGoIntoTheThreeNamesWithoutShowing) {
    for (u32 demo : {0u, 7u}) {
        wr32(demo_mode, demo);
        wr32(toggle_setting, demo == 0 ? 1 : 0);
        wr32(fuse_setting, 250);
        wr32(message_ticks, 33);
        call_keeping_all_but_eax(mxls_408b57);
        const std::string word = demo == 0 ? kOn : kOff;
        EXPECT_EQ(text(name(1) + 25, 12), word);
        EXPECT_EQ(text(name(10) + 28, 12), word);
        EXPECT_EQ(text(name(11) + 28, 12), word);
        EXPECT_EQ((char)rd8(name(1) + 15), '5');
        EXPECT_EQ((char)rd8(name(10) + 18), '5');
        EXPECT_EQ((char)rd8(name(11) + 18), '5');
        EXPECT_EQ(rd32(demo_mode), demo);
        EXPECT_EQ(rd32(message_state), 2u);
        EXPECT_EQ(rd32(message_ticks), 33u);
        EXPECT_EQ(rd32(fuse_setting), 250u);
    }
    wr32(fuse_setting, 50);
    call_guest(mxls_408b57);
    EXPECT_EQ((char)rd8(name(11) + 18), '1');
}
