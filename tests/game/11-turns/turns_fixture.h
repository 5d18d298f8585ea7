// Fixture of the turn routines: the game's own message bar, name marks,
// selectors, rotation, hand-over, music restart, weapon panel reset and
// derived cells, line clear and sample player (its requests read back from
// the channels it starts); every team slot is a human team.  The test
// places the game data those routines read: weapon names and their
// templates, the ammunition-mark columns, the on/off words and the panel
// cells, whose select functions are the game's selectors.
#pragma once

#include <array>
#include <string>

#include "game/05-main/world_fixture.h"
#include "game/17-sound-effects/sample_channels.h"
#include "game/panel_selectors.h"

class TurnsTest : public WorldTest {
protected:
    static constexpr u32 kMarkColumn = 10;  // every slot's mark at columns 10 to 12
    static constexpr u32 kNameSize = 41;

    void SetUp() override {
        WorldTest::SetUp();
        const FuncEntry own[] = {
            {0x40A21B, mxls_40a21b}, {0x40A51B, mxls_40a51b}, {0x40A52E, mxls_40a52e}, {0x40A56F, mxls_40a56f},
            {0x40A588, mxls_40a588}, {0x40A5A8, mxls_40a5a8}, {0x40A5BC, mxls_40a5bc}, {0x40A5F4, mxls_40a5f4},
            {0x40A61C, mxls_40a61c}, {0x40A638, mxls_40a638}, {0x40A6A8, mxls_40a6a8}, {0x40A6C8, mxls_40a6c8},
            {0x40A6F7, mxls_40a6f7}, {0x40A70B, mxls_40a70b}, {0x40A768, mxls_40a768}, {0x40A7B0, mxls_40a7b0},
            {0x40A7EC, mxls_40a7ec}, {0x40A849, mxls_40a849}, {0x40A88A, mxls_40a88a}, {0x40A8B2, mxls_40a8b2},
            {0x40A919, mxls_40a919}, {0x40A93D, mxls_40a93d}, {0x40A961, mxls_40a961}, {0x40A9BF, mxls_40a9bf},
            {0x40A9D8, mxls_40a9d8}, {0x40A9FF, mxls_40a9ff}};
        for (const FuncEntry& e : own) add_function(e.address, e.function);
        sample_channels::install();
        for (u32 t = 0; t < 4; t++) wr32(mxls::slot_control_type + 4 * t, 3);  // human teams
        for (u32 r = 0; r < 25; r++) {
            std::string text = "WEAPON " + std::to_string(r);
            text.resize(40, ' ');
            put_string(mxls::WeaponNameTemplates + kNameSize * r, text);
            put_string(mxls::WeaponNameTable + kNameSize * r, text);
        }
        for (u32 s = 0; s < 22; s++) {
            wr32(mxls::AmmoMarkColumnTable + 4 * s, kMarkColumn);
            wr32(mxls::weapon_panel_grid + 20 * s + 4, kSlotSelectors[s]);
        }
        // The spare cells that cells 3, 5 and 9 are copied from by the
        // current unit's upgrades: upgraded 24, 25, 26 and plain 27, 28, 29,
        // both as the cell itself until a test tells them apart.
        for (auto [target, upgraded, plain] : {std::array<u32, 3>{3, 24, 27}, {5, 25, 28}, {9, 26, 29}})
            for (u32 spare : {upgraded, plain})
                put_bytes(mxls::weapon_panel_grid + 20 * spare, get_bytes(mxls::weapon_panel_grid + 20 * target, 20));
        put_bytes(mxls::toggle_on_word, std::vector<u8>(kOn.begin(), kOn.end()));
        put_bytes(mxls::toggle_off_word, std::vector<u8>(kOff.begin(), kOff.end()));
        wr32(mxls::team_count, 2);
        wr32(mxls::message_state, 2);
        for (u32 t = 0; t < 4; t++)
            for (u32 s = 0; s < 22; s++) ammo(t, s, (u32)-1);
    }

    // A sample the game's own player started: its number and the bank slot
    // it came from (the team of the unit whose voice speaks it).
    struct Sample {
        u32 number, bank;
        bool operator==(const Sample&) const = default;
    };
    static std::vector<Sample> samples() {
        std::vector<Sample> v;
        for (const sample_channels::Started& s : sample_channels::started()) v.push_back({s.sample, s.bank});
        return v;
    }
    static void clear_samples() { sample_channels::clear(); }

    static inline const std::string kOn = "SWITCHED ON.", kOff = "SWITCHEDOFF.";

    static u32 unit(u32 u) { return mxls::UnitRecord + 172 * u; }
    static u32 field(u32 u, u32 offset) { return rd32(unit(u) + offset); }
    static void place(u32 u, u32 x, u32 y = 100 * 512) {
        wr32(unit(u) + mxls::UnitRecord_pos_x, x);
        wr32(unit(u) + mxls::UnitRecord_pos_y, y);
    }
    static void ammo(u32 team, u32 slot, u32 count) { wr32(mxls::TeamInventory + 88 * team + 4 * slot, count); }
    static u32 ammo(u32 team, u32 slot) { return rd32(mxls::TeamInventory + 88 * team + 4 * slot); }
    static u32 name(u32 r) { return mxls::WeaponNameTable + kNameSize * r; }
    std::string mark(u32 r) const { return text(name(r) + kMarkColumn, 3); }
    std::string text(u32 at, u32 n) const {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back((char)rd8(at + i));
        return s;
    }
    // The commentary entries queued so far: {text, first value, second value}.
    struct Entry {
        u32 text, first, second;
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> queued() {
        std::vector<Entry> v;
        const u32 n = rd32(mxls::commentary_queued);
        for (u32 i = 0; i < n; i++) {
            const u32 e = mxls::CommentaryQueue + 12 * (i & 3);
            v.push_back({rd32(e), rd32(e + 4), rd32(e + 8)});
        }
        return v;
    }
};
