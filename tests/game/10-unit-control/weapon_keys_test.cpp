// Aiming keys, the end of a weapon move, the weapon hot keys and the option
// keys.
#include "unit_motion_fixture.h"

using namespace unit_test;
using namespace mxls;

class WeaponKeysTest : public UnitControlTest {
protected:
    static constexpr u32 kUp = 0x48, kDown = 0x50, kSpace = 0x39;
    static i32 aim() { return (i32)rd32(aim_angle); }
    void aim_tick() { call_keeping_all_but_eax(mxls_40b6b2); }
    void hotkeys() {
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        run(mxls_40aa26);
        EXPECT_EQ(R.EAX, rd32(hotkey_down));
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDX, 0xD1u);
    }
    // The weapon the current unit holds and the panel slot selected.
    struct Chosen {
        i32 weapon;
        u32 slot;
        bool operator==(const Chosen&) const = default;
    };
    static Chosen chosen() { return {get(0, UnitRecord_weapon), rd32(selected_slot)}; }
};

TEST_F(WeaponKeysTest, UpAndDownStepTheAimWithinItsRange) {
    press(kUp);
    int faced = 0;  // ticks that gave the unset facing its default (left)
    for (int t = 1; t <= 70; t++) {
        put(0, UnitRecord_facing, 0);
        aim_tick();
        if (get(0, UnitRecord_facing) == -1) faced++;
        if (t == 64) {
            EXPECT_EQ(aim(), 64);
        }
    }
    EXPECT_EQ(aim(), 64);
    EXPECT_EQ(get(0, UnitRecord_aux_78), 1);
    EXPECT_EQ(faced, 64);
    release_all();
    press(kDown);
    for (int t = 0; t < 200; t++) aim_tick();
    EXPECT_EQ(aim(), -64);
    // Both keys together leave an ordinary weapon's aim where it is.
    press(kUp);
    aim_tick();
    EXPECT_EQ(aim(), -64 + 1 - 1);
    // No step while charging, choosing a target, or for a weapon that is
    // not aimed.
    release_all();
    press(kUp);
    wr32(shot_strength, 18);
    aim_tick();
    wr32(shot_strength, 16);
    wr32(target_active, 1);
    aim_tick();
    wr32(target_active, 0);
    put(0, UnitRecord_weapon, 25);
    aim_tick();
    EXPECT_EQ(aim(), -64);
}

TEST_F(WeaponKeysTest, Weapons16And31JumpBetweenFixedPositionsEvery8Ticks) {
    struct Case {
        i32 weapon;
        bool up, down;
        std::vector<i32> reads;  // the aim after each key read
    };
    const Case cases[] = {
        {16, true, false, {32, 32}},
        {16, false, true, {-32, -32}},
        {31, true, false, {32, 64, 64}},
        {31, false, true, {-32, -64, -64}},
        {31, true, true, {-31}},
    };
    for (const Case& c : cases) {
        wr32(aim_angle, 0);
        wr32(aim_repeat, 0);
        put(0, UnitRecord_weapon, c.weapon);
        release_all();
        press(kUp, c.up);
        press(kDown, c.down);
        for (size_t k = 0; k < c.reads.size(); k++) {
            aim_tick();  // a key read
            EXPECT_EQ(aim(), c.reads[k]) << c.weapon << " read " << k;
            for (int t = 0; t < 7; t++) aim_tick();  // the key delay: nothing
            EXPECT_EQ(aim(), c.reads[k]) << c.weapon << " read " << k;
        }
    }
}

TEST_F(WeaponKeysTest, EndOfAWeaponMove) {
    for (u32 state = 0; state < 69; state++) {
        wr32(WeaponAnimTable + 24 * state, state * 3);
        wr32(WeaponAnimTable + 24 * state + 0x0C, state + 100);
        wr32(WeaponAnimTable + 24 * state + 0x10, state + 200);
    }
    struct Case {
        i32 weapon, step_y, dx, dy;
    };
    const Case cases[] = {{20, 0, 0, 0}, {20, -300, 2, -1}, {16, -300, 0, 0}, {16, 300, 0, -3}};
    for (const Case& c : cases) {
        place(0, 100, 200);
        put(0, UnitRecord_weapon, c.weapon);
        put(0, UnitRecord_state, 5);
        wr32(tunnel_state, 1);
        wr32(tunnel_step_x, 77);
        wr32(tunnel_step_y, (u32)c.step_y);
        wr32(shot_strength, 40);
        wr32(turn_input, 1);
        call_keeping_all_but_eax(mxls_40b8a1);
        EXPECT_EQ(get(0, UnitRecord_pos_x), (100 + c.dx) * 512) << c.weapon << " " << c.step_y;
        EXPECT_EQ(get(0, UnitRecord_pos_y), (200 + c.dy) * 512) << c.weapon << " " << c.step_y;
        EXPECT_EQ(rd32(tunnel_state), 0u);
        EXPECT_EQ(rd32(tunnel_step_x), 0u);
        EXPECT_EQ((i32)rd32(tunnel_step_y), c.step_y);
        EXPECT_EQ(rd32(turn_input), 0u);
        EXPECT_EQ(rd32(settle_ticks), 50u);
        EXPECT_EQ(rd32(shot_strength), 16u);
        if (c.weapon == 20) {
            EXPECT_EQ(get(0, UnitRecord_state), 0);
            EXPECT_EQ(get(0, UnitRecord_sprite_dx), 0);
        } else {
            EXPECT_EQ(get(0, UnitRecord_state), 46);
            EXPECT_EQ(get(0, UnitRecord_state_counter), 46 * 3 * 16);
            EXPECT_EQ(get(0, UnitRecord_sprite_dx), 146);
            EXPECT_EQ(get(0, UnitRecord_sprite_dy), 246);
        }
    }
    // During the move a fresh press of Space asks for a stop; the key still
    // held from the shot does not.
    wr32(tunnel_state, 9);
    press(kSpace);
    wr32(fire_held, 1);
    call_keeping_all_but_eax(mxls_40b8a1);
    EXPECT_EQ(rd32(flight_stop), 0u);
    wr32(fire_held, 0);
    call_keeping_all_but_eax(mxls_40b8a1);
    EXPECT_EQ(rd32(flight_stop), 1u);
    EXPECT_EQ(rd32(tunnel_state), 9u);
}

TEST_F(WeaponKeysTest, HotKeysSelectFirstThenSecondOnARepeatedPress) {
    // F1, F1, F2, F1 select 0, 43, 4, 43 (panel slots 0, 1, 2, 1); each
    // press is one pass with the key down followed by one with it up.  The
    // pass with the key still held selects nothing: the weapon the test
    // puts in between stays.
    std::vector<Chosen> v;
    for (u32 scan : {0x3Bu, 0x3Bu, 0x3Cu, 0x3Bu}) {
        press(scan);
        hotkeys();
        v.push_back(chosen());
        put(0, UnitRecord_weapon, 99);
        hotkeys();  // held
        EXPECT_EQ(get(0, UnitRecord_weapon), 99) << scan;
        release_all();
        hotkeys();
    }
    EXPECT_EQ(v, (std::vector<Chosen>{{0, 0}, {43, 1}, {4, 2}, {43, 1}}));
    EXPECT_EQ(rd32(weapon_chosen), 1u);
    EXPECT_EQ(rd32(hotkey_last), 0x3Bu);
    EXPECT_EQ(rd32(hotkey_previous), 0u);
    // F11's cell follows F10's: weapon 52 (no panel slot, the last one
    // stays), then 67 in slot 21.
    v.clear();
    press(0x57);
    hotkeys();
    v.push_back(chosen());
    release_all();
    hotkeys();
    press(0x57);
    hotkeys();
    v.push_back(chosen());
    EXPECT_EQ(v, (std::vector<Chosen>{{52, 1}, {67, 21}}));
    EXPECT_EQ(rd32(hotkey_choice + 40), 1u);
}

TEST_F(WeaponKeysTest, OptionKeysOfTheWeaponsWithSettings) {
    // Keys 1 to 5: fuses of 50 to 250 ticks, shown and kept.
    put(0, UnitRecord_weapon, 36);
    for (u32 k = 1; k <= 5; k++) {
        wr32(fuse_setting, 0xF00);
        wr32(message_ticks, 0);
        press(1 + k);
        hotkeys();
        release_all();
        EXPECT_EQ(rd32(fuse_setting), 50 * k) << k;
        EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu) << k;  // the fuse line stays until replaced
    }
    // "-" alone sets 1; "-" and "=" together: 1, then 0.
    wr32(toggle_setting, 0xF00);
    press(0x0C);
    hotkeys();
    EXPECT_EQ(rd32(toggle_setting), 1u);
    press(0x0D);
    hotkeys();
    EXPECT_EQ(rd32(toggle_setting), 0u);
    // A weapon without settings ignores them.
    release_all();
    wr32(fuse_setting, 0xF00);
    wr32(toggle_setting, 0xF00);
    put(0, UnitRecord_weapon, 11);
    press(0x0C);
    press(3);
    hotkeys();
    EXPECT_EQ(rd32(fuse_setting), 0xF00u);
    EXPECT_EQ(rd32(toggle_setting), 0xF00u);
}

TEST_F(WeaponKeysTest, NoAmmunitionEndsTheTargetChoice) {
    wr32(selected_slot, 3);
    wr32(target_active, 1);
    hotkeys();
    EXPECT_EQ(rd32(target_active), 1u) << "unlimited";
    wr32(TeamInventory + 4 * 3, 0);
    hotkeys();
    EXPECT_EQ(rd32(target_active), 0u);
}
