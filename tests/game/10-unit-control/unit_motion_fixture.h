// Fixture of the unit physics and control tests: the landscape fixture with
// unit records, the game's own sample player starting channels on a Sound
// Blaster marked present (read back from the channel records); the shape
// cut into the map is the game's own and read back from the landscape undo
// log.  For the control tests also the weapon selectors of the panel
// cells, recorded by address in the order they are called.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "game/09-landscape/landscape_fixture.h"
#include "game/17-sound-effects/sample_channels.h"
#include "game/landscape_cuts.h"
#include "game/panel_selectors.h"

namespace unit_test {

using namespace mxls;

// A sample started: id, the bank slot (the unit's team), volume and pan.
using Sample = sample_channels::Started;
// The map cuts, from the landscape undo log.
using landscape_cuts::Cut;
using landscape_cuts::cuts;
using landscape_cuts::log_cuts;

struct Record {
    static inline std::vector<u32> calls;  // control neighbours, by guest address
    static void reset() {
        calls.clear();
        sample_channels::clear();
        wr32(mxls::commentary_queued, 0);  // an empty commentary queue
        wr32(mxls::commentary_write_index, 0);
    }
};

inline u32 unit_at(u32 u) { return UnitRecord + 172 * u; }

// The samples started since the last reset, in order (at most eight).
inline std::vector<Sample> samples() { return sample_channels::started(); }

// A neighbour that only needs to be seen: records its address.
template <u32 A>
void seen() {
    Record::calls.push_back(A);
    R.ESP += 4;
}

}  // namespace unit_test

class UnitMotionTest : public LandscapeTest {
protected:
    void SetUp() override {
        LandscapeTest::SetUp();
        sample_channels::install();
        unit_test::Record::reset();
        wr16(mxls::obstacle_mask, 0xFFFF);
        wr32(mxls::slide_factor, 230);
        wr32(mxls::gravity, 61);
        wr32(mxls::current_unit, 15);
        wr32(mxls::RandomGenerator_seed, 0x1234);
        wr32(mxls::RandomGenerator_addend, 0x0055);
    }

    // The world generator's next draws, from its present state.
    static landscape_test::Lcg generator() {
        return landscape_test::Lcg(rd32(mxls::RandomGenerator_seed) | rd32(mxls::RandomGenerator_addend) << 16);
    }

    static i32 get(u32 u, u32 off) { return (i32)rd32(unit(u) + off); }
    static void put(u32 u, u32 off, i32 v) { wr32(unit(u) + off, (u32)v); }
    // Unit u in play with its feet at pixel (x, y) plus a fraction.
    static void place(u32 u, i32 x, i32 y, i32 fraction = 0) {
        put(u, mxls::UnitRecord_pos_x, x * 512 + fraction);
        put(u, mxls::UnitRecord_pos_y, y * 512 + fraction);
        put(u, mxls::UnitRecord_draw_x, x * 512);
        put(u, mxls::UnitRecord_draw_y, y * 512);
        put(u, mxls::UnitRecord_facing, 1);
    }
    static void set_unit_bit(u32 x, u32 y, u32 u) {
        const u32 w = mxls::UnitOccupancyMask + (y / 2) * 960 + (x / 2) * 2;
        wr16(w, (u16)(rd16(w) | (1u << u)));
    }
    // The commentary queued so far (at most four lines, from an empty
    // queue): the templates, and the units the lost-unit line names.
    static std::vector<u32> commentary() {
        std::vector<u32> v;
        for (u32 i = 0; i < rd32(mxls::commentary_queued) && i < 4; i++)
            v.push_back(rd32(mxls::CommentaryQueue + 12 * i));
        return v;
    }
    static std::vector<u32> lost() {
        std::vector<u32> v;
        for (u32 i = 0; i < rd32(mxls::commentary_queued) && i < 4; i++)
            if (rd32(mxls::CommentaryQueue + 12 * i) == mxls::unit_named_message)
                v.push_back(rd32(mxls::CommentaryQueue + 12 * i + 4));
        return v;
    }
};

// The control tests: the current unit 0 of team 0 standing on flat ground
// at row 300, facing right, in a turn with input and time.  The turn flow
// (turn end, hand-over, ammunition, air strike, dropping line) is the
// game's own; the weapon-panel cells hold the selectors, which the
// hand-over's re-selection reaches through the address table (stand-ins
// that record their address), and the upgrade-dependent cells it derives
// are the game's own too.  The hot keys call the game's own selectors.
class UnitControlTest : public UnitMotionTest {
protected:
    template <size_t... I>
    void add_selectors(std::index_sequence<I...>) {
        (add_function(kSlotSelectors[I], unit_test::seen<kSlotSelectors[I]>), ...);
    }
    void SetUp() override {
        UnitMotionTest::SetUp();
        using namespace unit_test;
        add_selectors(std::make_index_sequence<std::size(kSlotSelectors)>{});
        for (u32 s = 0; s < 22; s++)
            wr32(mxls::weapon_panel_grid + 20 * s + mxls::WeaponPanelCell_select_fn, kSlotSelectors[s]);
        ground(0, 959, 300);
        wr32(mxls::current_unit, 0);
        wr32(mxls::current_team, 0);
        wr32(mxls::team_count, 2);
        place(0, 100, 299);
        wr32(mxls::turn_input, 1);
        wr32(mxls::turn_time_left, 1000);
        wr32(mxls::shot_strength, 16);
        wr32(mxls::idle_ticks, 500);
        wr32(mxls::turn_time_seconds, 30);
        wr32(mxls::view_scale, 0x10000);
        for (u32 t = 0; t < 4; t++)
            for (u32 s = 0; s < 22; s++) wr32(mxls::TeamInventory + 4 * (22 * t + s), (u32)-1);
        wr32(mxls::replay_enabled, 1);  // a recorded use shows in replay_state
    }
    // The weapon use and the recording start are the game's own: a use of
    // a recorded weapon starts the replay recording, replay_state 1.
    static bool recorded() { return rd32(mxls::replay_state) == 1; }
    static void forget_recording() { wr32(mxls::replay_state, 0); }
    static void press(u32 scan, bool down = true) { wr8(mxls::KeySnapshot + scan, down ? 1 : 0); }
    static void release_all() { guest_fill(mxls::KeySnapshot, 0, 256); }
    static size_t count(u32 address) {
        return (size_t)std::count(unit_test::Record::calls.begin(), unit_test::Record::calls.end(), address);
    }
    static std::vector<u32> samples_played() { return sample_channels::ids(); }
};
