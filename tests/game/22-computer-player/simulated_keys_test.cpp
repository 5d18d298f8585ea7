// The computer player's simulated key input: weapon selection, aim and
// fire, the prepared shot, the targeted weapon's click and the close-range
// strike, seen through the key snapshot and the mouse globals.
#include "tests/game/22-computer-player/ai_fixture.h"

using namespace mxls;
using namespace ai_test;

// Each test starts with unit 0 facing right at tick 50, the first tick on which weapon selection
// presses keys. Tests that need another tick, fuse or facing overwrite it before their first call.
class SimulatedKeys : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        computer_turn(0, 0);
        set(turn_ticks, 50);
        set(fuse_setting, 100);
        set(toggle_setting, 1);
        set(shot_strength, 16);
        set(unit(0) + UnitRecord_facing, 1);
    }
    // Releasing the keys first means keys_down() afterwards shows only what this call pressed. ECX
    // carries a pattern because the routine must preserve it, as it must EBX; EDX is not checked,
    // since success sets it to 0. The result is 1 once the wanted weapon is held with its settings
    // in place, otherwise 0.
    u32 select(i32 weapon, i32 fuse = 50, i32 toggle = 1) {
        release_keys();
        R.EAX = (u32)weapon;
        R.EDX = (u32)fuse;
        R.EBX = (u32)toggle;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_425aa3);
        EXPECT_EQ(R.EBX, (u32)toggle);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        return R.EAX;
    }
    // The routine acts only when ECX is 0. EBX is not checked for preservation because it comes
    // back holding the clamped strength, which WantedStrengthIsClamped reads after the call.
    u32 aim_and_fire(i32 aim, i32 facing, i32 strength, u32 ecx = 0) {
        release_keys();
        R.EAX = (u32)aim;
        R.EDX = (u32)facing;
        R.EBX = (u32)strength;
        R.ECX = ecx;
        call_guest(mxls_4259c6);
        EXPECT_EQ(R.EDX, (u32)facing);
        return R.EAX;
    }
    void hold(i32 weapon) { set(unit(0) + UnitRecord_weapon, weapon); }
};

TEST_F(SimulatedKeys, SelectionWaitsFiftyTicksThenPressesOneCallInSixteen) {
    hold(0);
    set(key_repeat_counter, 15);
    set(turn_ticks, 49);
    // The counter is one short of a press, yet the call on tick 49 leaves it at 15. The wait does
    // not use up the cycle, so the first call on tick 50 presses at once.
    EXPECT_EQ(select(43), 0u);
    EXPECT_TRUE(keys_down().empty());
    EXPECT_EQ(get(key_repeat_counter), 15);

    set(turn_ticks, 50);
    EXPECT_EQ(select(43), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kF1});
    for (int i = 1; i < 16; i++) {
        EXPECT_EQ(select(43), 0u);
        EXPECT_TRUE(keys_down().empty()) << i;
    }
    EXPECT_EQ(select(43), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kF1});

    hold(43);
    EXPECT_EQ(select(43), 1u);
    EXPECT_EQ(R.EDX, 0u);
    EXPECT_EQ(get(key_repeat_counter), 0);
    EXPECT_TRUE(keys_down().empty());
}

TEST_F(SimulatedKeys, HeldVariantsAndWeaponsWithoutAHotKey) {
    const std::pair<i32, i32> variants[] = {{36, 54}, {39, 47}, {51, 62}, {61, 61}};
    // Each pair is a wanted weapon and a held one that counts as it, so selection succeeds without
    // a key. The fuse setting equals the 50 passed in, which leaves no setting to correct.
    for (auto [wanted, held] : variants) {
        hold(held);
        set(fuse_setting, 50);
        EXPECT_EQ(select(wanted, 50, 1), 1u) << wanted;
        EXPECT_TRUE(keys_down().empty());
    }
    hold(0);
    // Forty calls span two full cycles of 16, so press moments do come up and still give no key
    // for weapon 99.
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(select(99), 0u);
        EXPECT_TRUE(keys_down().empty());
    }
}

TEST_F(SimulatedKeys, FuseAndOnOffKeysOfWeaponsFourAndThirtySix) {
    struct Case {
        i32 fuse_wanted, toggle_wanted;
        std::vector<u32> keys;
    };
    set(fuse_setting, 150);
    set(toggle_setting, 1);
    // The expected digits fit rounding to the nearest 50, halves down, within 50 to 250: 75
    // becomes 50 (first key), 76 becomes 100 (second), 225 becomes 200 (fourth), and 276 stops at
    // 250 (fifth). A wanted 150 already matches the setting, so only the on/off key joins F2.
    const Case cases[] = {
        {0, 1, {kKey1, kF2}},           {75, 1, {kKey1, kF2}},      {76, 1, {kKey1 + 1, kF2}},
        {276, 1, {kKey1 + 4, kF2}},     {-20, 1, {kKey1, kF2}},     {150, 0, {kKeyEquals, kF2}},
        {225, 1, {kKey1 + 3, kF2}},
    };
    for (const Case& c : cases) {
        hold(4);  // held, but the settings are not in place: F2 again
        set(key_repeat_counter, 15);
        EXPECT_EQ(select(4, c.fuse_wanted, c.toggle_wanted), 0u);
        EXPECT_EQ(keys_down(), c.keys) << c.fuse_wanted;
    }
    set(toggle_setting, 0);
    set(key_repeat_counter, 15);
    EXPECT_EQ(select(36, 150, 1), 0u);
    EXPECT_EQ(keys_down(), (std::vector<u32>{kKeyMinus, kF2}));
    // Everything in place.
    set(fuse_setting, 150);
    set(toggle_setting, 1);
    hold(54);
    // A wanted fuse of 170 rounds to the stored 150, and held weapon 54 counts as 36, so nothing
    // is left to press.
    EXPECT_EQ(select(36, 170, 1), 1u);
}

TEST_F(SimulatedKeys, WantedStrengthIsClamped) {
    struct Case {
        i32 weapon, wanted, clamped;
    };
    // The upper clamp is not a plain maximum: 150 passes, but 151 drops to 149. Values below 17
    // rise to 17, and weapons 6 and 39 get 17 whatever was asked.
    const Case cases[] = {{0, 150, 150}, {0, 151, 149}, {0, 400, 149}, {0, 16, 17}, {0, -3, 17},
                          {0, 17, 17},   {6, 100, 17},  {39, 150, 17}};
    set(aim_angle, 10);
    for (const Case& c : cases) {
        set(chosen_weapon, c.weapon);
        aim_and_fire(10, 1, c.wanted);
        EXPECT_EQ((i32)R.EBX, c.clamped) << c.weapon << " " << c.wanted;
    }
}

TEST_F(SimulatedKeys, FacingAimAndFireSequence) {
    set(chosen_weapon, 0);
    set(aim_angle, 10);
    set(unit(0) + UnitRecord_facing, -1);
    // Any ECX but 0: nothing at all.
    EXPECT_EQ(aim_and_fire(12, 1, 20, 1), 0u);
    // Facing and aim are both still wrong here, so the silence comes from ECX alone.
    EXPECT_TRUE(keys_down().empty());

    // A facing press, then two quiet ticks; facing 0 counts as right.
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kRight});
    set(unit(0) + UnitRecord_facing, 1);  // the unit control turns the unit
    // The quiet ticks run their course even though the unit already faces the right way and the
    // aim is still 2 short.
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_TRUE(keys_down().empty());
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_TRUE(keys_down().empty());
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kUp});
    set(aim_angle, 13);
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kDown});
    set(aim_angle, 12);
    // SPACE held until the strength is reached, released on the tick after.
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kSpace});
    set(shot_strength, 18);
    EXPECT_EQ(aim_and_fire(12, 0, 20), 0u);
    set(shot_strength, 20);
    EXPECT_EQ(aim_and_fire(12, 0, 20), 1u);
    EXPECT_TRUE(keys_down().empty());

    // Weapons 6 and 39 fire on the press: done on the press tick.
    set(shot_strength, 16);
    set(chosen_weapon, 39);
    // The strength is still 16, below even the clamped 17, so this result cannot come from
    // reaching the strength.
    EXPECT_EQ(aim_and_fire(12, 1, 150), 1u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kSpace});
}

TEST_F(SimulatedKeys, PreparedShotWaitsForTheFireDelay) {
    set(chosen_weapon, 0);
    hold(0);
    set(fire_delay, 2);
    set(planned_aim, 5);
    set(aim_angle, 0);
    set(shot_direction, 1);
    set(planned_strength, 40);
    for (int i = 0; i < 2; i++) {
        release_keys();
        call_keeping_all_but_eax(mxls_4270f4);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_TRUE(keys_down().empty());
    }
    EXPECT_EQ(get(fire_delay), 0);
    release_keys();
    // The delay is used up, weapon 0 is held and the direction matches the unit's facing. The call
    // therefore gets as far as the aim, which at 0 is below the planned 5.
    call_keeping_all_but_eax(mxls_4270f4);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(keys_down(), std::vector<u32>{kUp});
}

TEST_F(SimulatedKeys, TargetedWeaponClicksAfterTheDelay) {
    set(chosen_weapon, 38);
    hold(38);
    set(click_target_x, 300);
    set(click_target_y, 120);
    set(click_delay, 1);
    set(mouse_ref_x, 512);
    set(mouse_ref_y, 500);
    set(mouse_x, 700);
    set(mouse_left, 1);
    call_keeping_all_but_eax(mxls_428d93);
    EXPECT_EQ(R.EAX, 0u);
    // The click point is stored multiplied by four: 300 gives 1200 and 120 gives 480.
    EXPECT_EQ(get(target_x), 1200);
    EXPECT_EQ(get(target_y), 480);
    EXPECT_EQ(get(mouse_x), 512);
    EXPECT_EQ(get(mouse_y), 500);
    // The button was down beforehand and is lifted during the delay, so the next call's 1 is a new
    // press.
    EXPECT_EQ(get(mouse_left), 0);
    call_keeping_all_but_eax(mxls_428d93);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get(mouse_left), 1);
}

TEST_F(SimulatedKeys, CloseRangeWeaponFollowsEnergyStockAndSkill) {
    struct Case {
        const char* what;
        i32 skill, energy;
        std::vector<std::pair<u32, i32>> stock;
        i32 weapon;  // 0: none usable
    };
    // The base is 40 times the skill. At skill 1 weapon 25's limit is 40 + 20 = 60, so energy 59
    // passes; at skill 2 weapon 34's is 80 + 30 = 110, so 109 passes. A stock count of -1 is
    // usable too.
    const Case cases[] = {
        {"below base + 20: weapon 25", 0, 19, {{6, 1}, {8, 1}}, 25},
        {"base + 20 exactly: the next entry", 0, 20, {{6, 1}, {8, 1}}, 11},
        {"skill 1 raises every limit by 40", 1, 59, {{6, -1}}, 25},
        {"weapon 34 below base + 30", 2, 109, {{7, 3}}, 34},
        {"weapon 51 while slot 19 is empty", 0, 49, {{9, 2}}, 51},
        {"never weapon 51 while slot 19 holds one", 0, 10, {{9, 2}, {19, 1}}, 0},
        {"skill 0 strikes nothing of energy 70", 0, 70, {{6, 1}, {7, 1}, {8, 1}, {9, 1}}, 0},
    };
    for (const Case& c : cases) {
        // This empties team 0's 88-byte inventory, so that no stock from the previous case can
        // offer a weapon.
        guest_fill(TeamInventory, 0, 88);
        for (auto [slot, count] : c.stock) stock(0, slot, count);
        set(ai_skill, c.skill);
        set(strike_target_energy, c.energy);
        call_keeping_all_but_eax(mxls_427600);
        EXPECT_EQ(R.EAX, c.weapon != 0 ? 1u : 0u) << c.what;
        // With the expected weapon already in hand, the strike below needs no selection key and
        // can press SPACE on its first call.
        hold(c.weapon == 0 ? 99 : c.weapon);
        release_keys();
        call_keeping_all_but_eax(mxls_42770f);
        EXPECT_EQ(R.EAX, c.weapon != 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(key(kSpace), c.weapon != 0) << c.what;
    }
}
