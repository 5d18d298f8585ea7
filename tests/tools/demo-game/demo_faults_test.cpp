// Faults the whole program found in the generated game, each checked where
// it lay: the generator's data run through the game's own translated code.
#include "game/mxls.h"
#include "tests/guest_fixture.h"
#include "tests/tools/demo-game/generated_game.h"

using namespace mxls;

class GeneratedGameFault : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        const demo::Image& image = generated::executable();
        put_bytes(image.base(), image.bytes());
    }
    // Makes unit n the current unit, at pixel (x, y), holding `weapon` in
    // animation state `state`; its record's address.
    static u32 current(u32 n, u32 x, u32 y, u32 weapon, u32 state) {
        const u32 unit = UnitRecord + n * UnitRecord_size;
        wr32(current_unit, n);
        wr32(unit + UnitRecord_pos_x, x * 512);
        wr32(unit + UnitRecord_pos_y, y * 512);
        wr32(unit + UnitRecord_weapon, weapon);
        wr32(unit + UnitRecord_state, state);
        return unit;
    }
};

// The computer player's weapon 22: once its departure (animation 23) ends,
// the unit returns to holding the weapon and the relocation acts at once.
// Before, the held animation's action frame lay two frames on, so the unit
// never arrived, the turn clock stayed stopped and the demo round never
// ended.
TEST_F(GeneratedGameFault, WeaponTwentyTwoArrivesWhenItsDepartureEnds) {
    const u32 unit = current(3, 100, 50, 22, 23);
    const u32 record = WeaponAnimTable + 23 * WeaponAnimTable_size;
    wr32(unit + UnitRecord_state_counter, rd32(record + WeaponAnimTable_end_frame) * 16 - 1);
    wr32(shot_strength, 17);
    wr32(target_x, 4 * 300);
    wr32(target_y, 4 * 120);

    for (int tick = 0; tick < 2 && rd32(shot_strength) != 16; tick++) {
        R.EAX = 3;
        R.EDX = rd32(unit + UnitRecord_state);
        if (R.EDX == 0) R.EDX = 22;
        call_guest(mxls_40ef72);
    }
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(unit + UnitRecord_pos_x), 300u * 512 + 2048);
    EXPECT_EQ(rd32(unit + UnitRecord_pos_y), 120u * 512 + 1024);
}

// The flight states follow the vertical speed from tick to tick: a unit sent
// flying by weapon 25 is marked rising while it rises and falling while it
// falls, so that it lands as a falling unit.  Before, each state held for a
// whole 48-tick cycle, a unit could land while marked level, and nothing
// ended its flight: the turn clock stayed stopped and the demo round never
// ended.
TEST_F(GeneratedGameFault, FlightStateFollowsTheVerticalSpeedEveryTick) {
    struct Case {
        u32 state;
        i32 vel_y;
        u32 expected;
    } cases[] = {{25, -1000, 27}, {27, 0, 28}, {28, 600, 29}, {29, -500, 27}};
    wr32(shot_strength, 16);
    for (const Case& c : cases) {
        const u32 unit = current(5, 200, 100, 25, c.state);
        wr32(unit + UnitRecord_state_counter, rd32(WeaponAnimTable + c.state * WeaponAnimTable_size) * 16);
        wr32(unit + UnitRecord_vel_y, (u32)c.vel_y);
        R.EAX = 5;
        R.EDX = c.state;
        call_guest(mxls_40ef72);
        EXPECT_EQ(rd32(unit + UnitRecord_state), c.expected) << "from state " << c.state;
    }
}

// Weapon 25's take-off (animation 26) acts before its cycle ends: the unit
// is sent upward, the shot counts as made and the flight states follow.
// Before, the take-off lasted one frame and ended before its action frame:
// the unit never left the ground, the computer player used the weapon again
// and again, and the demo round never ended.
TEST_F(GeneratedGameFault, WeaponTwentyFiveTakesOffBeforeItsTakeOffEnds) {
    const u32 unit = current(5, 200, 100, 25, 26);  // as the weapon's use leaves it
    wr32(unit + UnitRecord_state_counter, 0);
    wr32(shot_strength, 17);
    wr32(turn_input, 1);

    for (int tick = 0; tick < 10 && rd32(unit + UnitRecord_state) == 26; tick++) {
        R.EAX = 5;
        R.EDX = 26;
        call_guest(mxls_40ef72);
    }
    EXPECT_EQ(rd32(shot_strength), 16u);
    EXPECT_EQ(rd32(turn_input), 0u);
    EXPECT_EQ((i32)rd32(unit + UnitRecord_vel_y), -1535);
    EXPECT_EQ(rd32(unit + UnitRecord_state), 27u);  // rising
}

// Every firing animation reaches its action frame before its cycle ends
// (weapon 22 acts on holding the weapon again, tested above).
TEST_F(GeneratedGameFault, EveryFiringAnimationActsWithinItsCycle) {
    for (u32 n : {1, 2, 3, 5, 7, 8, 9, 26, 32, 33, 35, 37, 39, 44, 45, 46, 47, 53, 55, 64, 65, 68}) {
        const u32 record = WeaponAnimTable + n * WeaponAnimTable_size;
        EXPECT_LT((i32)rd32(record + WeaponAnimTable_action_frame), (i32)rd32(record + WeaponAnimTable_end_frame))
            << "animation " << n;
        EXPECT_GE((i32)rd32(record + WeaponAnimTable_action_frame), (i32)rd32(record + WeaponAnimTable_first_frame))
            << "animation " << n;
    }
}
