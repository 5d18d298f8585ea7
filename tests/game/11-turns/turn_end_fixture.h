// Fixture of the turn end: the turns fixture (the team totals, the
// instant-replay reset and the landscape-object drop are the game's own), a
// label font whose cells can be read back, and a runner of whole logic ticks
// as the logic tick drives the turn flow.
#pragma once

#include "game/11-turns/turns_fixture.h"

class TurnEndTest : public TurnsTest {
protected:
    void SetUp() override {
        TurnsTest::SetUp();
        // The label font: the cell of code c starts with the byte c in every
        // team's strip, so that a drawn label can be read back.
        for (u32 t = 0; t < 4; t++)
            for (u32 c = 32; c <= 90; c++) wr8(mxls::Font5x6 + 1776 * t + 5 * (c - 32), (u8)c);
        wr32(mxls::round_ticks_left, 500);  // ten seconds of the round left
        for (u32 t = 0; t < 4; t++) wr32(mxls::last_unit_slot + 4 * t, 3);
        wr32(mxls::music_countdown, 100000);
        wr32(mxls::game_running, 1);
        wr32(mxls::view_scale, 0x10000);
        wr32(mxls::last_victim, 16);
        for (u32 a : {mxls::weapon_delay_22, mxls::weapon_delay_38, mxls::weapon_delay_43}) wr32(a, 0);
    }

    // The number unit u's label shows in its energy (field 1920) or damage
    // field (1940), read back through the font; -1 while nothing was drawn.
    static i32 label_number(u32 u, u32 field) {
        const u32 at = mxls::UnitLabelBitmaps + 3840 * (u / 3) + 100 * (u % 3) + field;
        if (rd8(at) == 0) return -1;
        i32 n = 0;
        for (u32 k = 0; k < 3; k++) {
            const u8 c = rd8(at + 5 * k);
            if (c >= '0' && c <= '9') n = 10 * n + (c - '0');
        }
        return n;
    }
    static i32 shown_energy(u32 u) { return label_number(u, 1920); }
    static i32 shown_damage(u32 u) { return label_number(u, 1940); }

    // A fresh start within a test, for tables of whole runs.
    void again() {
        TearDown();
        SetUp();
    }

    // A unit in play with its energy and pending damage.
    static void fighter(u32 u, u32 energy, u32 pending = 0, u32 x = 100 * 512) {
        place(u, x);
        wr32(unit(u) + mxls::UnitRecord_energy, energy);
        wr32(unit(u) + mxls::UnitRecord_pending_damage, pending);
    }
    static void current(u32 u) {
        wr32(mxls::current_unit, u);
        wr32(mxls::current_team, u / 4);
    }

    // One logic tick as far as the turn flow goes: the settle countdown, the
    // turn end once the current unit's turn is over and the world is quiet,
    // then the phase timers.
    void tick() {
        using namespace mxls;
        if (rd32(settle_ticks) != 0) wr32(settle_ticks, rd32(settle_ticks) - 1);
        if (rd32(settle_ticks) == 0 &&
            (rd32(turn_input) == 0 || (rd32(turn_time_left) == 0 && rd32(timeout_announced) != 0)))
            call_guest(mxls_409182);
        call_guest(mxls_40941c);
    }
    void ticks(u32 n) {
        for (u32 i = 0; i < n; i++) tick();
    }

    // Object drops due from the first turn on, over an open map: there is
    // no spot to drop on, so each drop step reached only plans the next
    // drop, and drop_count counts the steps.
    static void drops_without_spot() {
        guest_fill(mxls::LandscapeMap, 128, 960 * 400);
        wr32(mxls::crate_drops, 1);
        wr32(mxls::next_drop_turn, 0);
        wr32(mxls::drop_count, 0);
    }

    // The random generator's next draw gives `seed`.
    static void next_seed(u32 seed) {
        wr32(mxls::RandomGenerator_seed, 0);
        wr32(mxls::RandomGenerator_addend, (seed - 13849) & 0xFFFF);
    }
};
