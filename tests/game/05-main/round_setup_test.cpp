// The round start from a seed, the stored-landscape check, the demo's
// stored landscapes and the count of units in play.
#include <set>

#include "pc/vga/vga.h"
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;

namespace {

// The world's generator on the host: the draw that 418021 makes.
u32 draw(u32& seed, u32 addend, u32 lo, u32 hi) {
    seed = (seed * 25173u + addend + 13849u) & 0xFFFF;
    return lo + (((hi - lo + 1) * seed) >> 16);
}

// A generator state whose next draw from 0..3 is `want`.
u32 seed_drawing(u32 want) {
    for (u32 s = 0;; s++) {
        u32 t = s;
        if (draw(t, 0, 0, 3) == want) return s;
    }
}

}  // namespace

class RoundSetup : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (u32 t = 0; t < 4; t++) wr32(team_start_energy + 4 * t, 100 + 50 * t);
        wr32(forced_theme, 99);  // the generator refuses every landscape at once
        wr32(turn_length_ticks, 1500);
        put_string(level_name_format, "%s");
        put_string(level_name_extension, ".LVL");
        put_string(preset_name_format, "PRESET");
        put_string(demo_level_pattern, "*.LVL");
        put_string(demo_level_format, "%s.LVL");
        for (auto [a, f] : std::initializer_list<std::pair<u32, GuestFn>>{SPINE_STAND_IN(0x40650A),
                                                                           SPINE_STAND_IN(0x4195A1)})
            add_function(a, f);
        S::results[0x40650A] = 70000;  // too large: the level loader refuses every file
    }
    void round_start(u32 seed) {
        R.EAX = seed;
        call_keeping(mxls_402e3c, true, true, true, true, true, true);
    }
    // The calls of the given addresses, in trace order.
    static std::vector<u32> only(std::initializer_list<u32> wanted) {
        std::vector<u32> v;
        for (u32 a : S::trace)
            if (std::count(wanted.begin(), wanted.end(), a)) v.push_back(a);
        return v;
    }
};

TEST_F(RoundSetup, RoundStartSetsTheWorldUpWithTheClockHeld) {
    for (u32 a : {volley_count, tunnel_state, stamp_active, hold_ticks, effect_counter, end_turn_countdown,
                  blowup_gap_ticks, shake_amplitude, tool_motion, round_decided, aim_angle})
        wr32(a, 77);
    wr32(view_scale, 5);
    // Four teams; units 5 and 9 are not on their rosters.
    for (u32 t = 0; t < 4; t++) {
        wr32(slot_team + 4 * t, t);
        for (u32 k = 0; k < 4; k++)
            wr32(GameSetupBlock + TeamRosterRecord_size * t + TeamRosterRecord_in_use + 4 * (1 + k),
                 4 * t + k == 5 || 4 * t + k == 9 ? 0 : 1);
    }
    // A landscape object of the last round stamped into the map, with the
    // pixels it covers saved under it.
    constexpr u32 kStamp = 960 * 50 + 100;
    wr32(LandscapeObject + LandscapeObject_pos_x, 106 * 512);
    wr32(LandscapeObject + LandscapeObject_map_offset, kStamp);
    guest_fill(ObjectSaveUnder, 0x5A, ObjectSaveUnder_size);
    for (u32 r = 0; r < 12; r++) guest_fill(LandscapeMap + kStamp + 960 * r, 0x11, 13);
    // The weapon panel's spare cells, plain (27-29) and upgraded (24-26),
    // and units that had their upgrades.
    for (u32 c = 24; c < 30; c++) wr32(weapon_panel_grid + 20 * c + WeaponPanelCell_slot, 100 + c);
    for (u32 u = 0; u < 16; u++)
        for (u32 f : {UnitRecord_upgrade_cell3, UnitRecord_upgrade_cell5, UnitRecord_upgrade_cell9})
            wr32(unit(u) + f, 1);
    const auto cell_slots = [] {
        std::vector<u32> v;
        for (u32 c : {3u, 5u, 9u}) v.push_back(rd32(weapon_panel_grid + 20 * c + WeaponPanelCell_slot));
        return v;
    };
    const auto upgraded_units = [] {
        u32 n = 0;
        for (u32 u = 0; u < 16; u++)
            for (u32 f : {UnitRecord_upgrade_cell3, UnitRecord_upgrade_cell5, UnitRecord_upgrade_cell9})
                n += rd32(unit(u) + f) != 0;
        return n;
    };
    // The picture at full: the set-up's first steps set the border colour
    // and fade to black; the sound banks are reloaded after that, and the
    // timed fade in is started last.  A Sound Blaster is in use from the
    // fade on, whose slot 0 holds another bank than its team's "TEAMA".
    watch_display_at_full();
    constexpr u32 kSlot0 = 0x2000000;
    const std::string bank = "BANK:TEAMA";
    add_file("C:\\BANKS\\TEAMA.SMP", bank);
    put_string(bank_path_prefix, "C:\\BANKS\\");
    put_string(bank_path_suffix, ".SMP");
    put_string(TeamStyleRecord + TeamStyleRecord_speech_bank, "TEAMA");
    wr32(bank_buffer, kSlot0);
    wr32(bank_name_hash, 1);
    std::string slot0_at_fade;
    u32 border_at_fade = 0, team_count_kept = 0;
    bool fading = false;
    spine::DisplayWatch::on_load = [&] {
        if (fading) return;
        fading = true;  // the fade to black's first palette load
        border_at_fade = g_attr[0x11];
        slot0_at_fade = get_string(kSlot0, 16);
        wr32(sb_present, 1);
        team_count_kept = rd32(selected_team_count);
        wr32(selected_team_count, 1);
    };
    wr32(tick, 4321);
    round_start(0x00AB12CD);
    wr32(sb_present, 0);
    wr32(selected_team_count, team_count_kept);

    const auto borders = tap_.of(0x10, 0x10);  // the video BIOS's palette function
    ASSERT_EQ(borders.size(), 1u);
    EXPECT_EQ(borders[0].eax, 0x1001u);
    EXPECT_EQ(borders[0].ebx, 0x00AB12CDu);
    EXPECT_EQ(border_at_fade, 0x12u);  // BH, the border colour
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), std::vector<u32>{0});  // one fade, to black
    EXPECT_EQ(slot0_at_fade, "");     // the bank not yet loaded when the fade began
    EXPECT_EQ(get_string(kSlot0, 16), bank);  // and loaded after it
    EXPECT_EQ(rd32(fade_target), 255u);  // the timed fade in, from this tick
    EXPECT_EQ(rd32(fade_start_tick), 4321u);
    // The map is back under the object.
    for (u32 r = 0; r < 12; r++) EXPECT_EQ(get_bytes(LandscapeMap + kStamp + 960 * r, 13), std::vector<u8>(13, 0x5A)) << r;
    // Upgrade mode off: no unit keeps an upgrade, cells 3, 5 and 9 show the
    // plain weapons.
    EXPECT_EQ(upgraded_units(), 0u);
    EXPECT_EQ(cell_slots(), (std::vector<u32>{127, 128, 129}));
    for (u32 a : {volley_count, tunnel_state, stamp_active, hold_ticks, effect_counter, end_turn_countdown,
                  blowup_gap_ticks, shake_amplitude, tool_motion, round_decided, aim_angle})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(scroll_target_x), 1280u);
    EXPECT_EQ(rd32(scroll_target_y), 928u);
    EXPECT_EQ(rd32(view_x), 1280u);
    EXPECT_EQ(rd32(view_y), 928u);
    EXPECT_EQ(rd32(view_scale), 0x20000u);
    EXPECT_EQ(rd32(marker_hidden), 1u);
    EXPECT_EQ((i32)rd32(marker_y), -40960);
    EXPECT_EQ(rd32(turn_time_left), 1500u);
    EXPECT_EQ(rd32(panel_pointer_x), 640u);
    EXPECT_EQ(rd32(panel_pointer_y), 16u);
    EXPECT_EQ(rd32(level_music_track), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(game_running), 1u);
    EXPECT_EQ(rd32(units_in_play), 14u);
    // The bars start full; their first drawing step has moved them a few
    // points toward the totals.
    for (u32 t = 0; t < 4; t++) {
        const u32 full = 4 * rd32(team_start_energy + 4 * t);
        EXPECT_LE(rd32(TeamBar + 12 * t), full) << t;
        EXPECT_GE(rd32(TeamBar + 12 * t) + 8, full) << t;
    }
    EXPECT_EQ(rd32(tick_stack_depth), 0u);

    // Upgrade mode and a mission take their own entries.
    S::trace.clear();
    wr32(upgrade_mode, 1);
    wr32(mission_mode, 1);
    put_string(0x700000, "NOFILE");
    wr32(MissionPresetText, 0x700000);
    round_start(1);
    // Upgrade mode on: every unit has all three upgrades, the cells show the
    // upgraded weapons, and slots 19 and 20 are unlimited for every team.
    EXPECT_EQ(upgraded_units(), 48u);
    EXPECT_EQ(cell_slots(), (std::vector<u32>{124, 125, 126}));
    for (u32 t = 0; t < 4; t++) {
        EXPECT_EQ(rd32(TeamInventory + 88 * t + 4 * 19), 0xFFFFFFFFu) << t;
        EXPECT_EQ(rd32(TeamInventory + 88 * t + 4 * 20), 0xFFFFFFFFu) << t;
    }
}

TEST_F(RoundSetup, ThemeGivesTheSlideFactorAndTheSameSeedTheSameDraws) {
    std::set<u32> seen;
    for (u32 k = 0, seed = 0; seen.size() < 14 && k < 300; k++, seed += 7919) {
        round_start(seed);
        const u32 t = rd32(theme);
        seen.insert(t);
        const bool slippery = t == 1 || t == 6 || t == 9;
        EXPECT_EQ(rd32(slide_factor), slippery ? 248u : 230u) << t;
        EXPECT_EQ(rd32(slippery_landscape), slippery ? 1u : 0u) << t;
        EXPECT_EQ(rd32(landscape_regenerate), 1u);
    }
    EXPECT_EQ(seen.size(), 14u);

    round_start(0x1234);
    const u32 theme1 = rd32(theme), state1 = rd32(RandomGenerator_seed);
    round_start(0x9999);
    round_start(0x1234);
    EXPECT_EQ(rd32(theme), theme1);
    EXPECT_EQ(rd32(RandomGenerator_seed), state1);
}

TEST_F(RoundSetup, StoredLandscapeCheckSetsButNeverClears) {
    add_file("HILL.LVL", "x");
    put_string(0x700000, "HILL");
    put_string(0x700010, "DALE");
    struct Case {
        u32 name, link, before, after;
    };
    const Case cases[] = {
        {0x700000, 0, 0, 1},
        {0x700010, 0, 0, 0},
        {0x700010, 0, 1, 1},  // a missing file does not clear it
        {0x700000, 1, 0, 0},  // link play always generates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(get_string(c.name) + " link " + std::to_string(c.link));
        wr32(link_play, c.link);
        wr32(stored_landscape, c.before);
        R.EAX = c.name;
        call_keeping(mxls_4031b2, false, true, false, true, true, false);
        EXPECT_EQ(get_string(stored_landscape_name), get_string(c.name) + ".LVL");
        EXPECT_EQ(rd32(stored_landscape), c.after);
    }
}

TEST_F(RoundSetup, MissionPresetNamesTheLandscapeAsPlainText) {
    wr32(mission_mode, 1);
    wr32(mission_index, 2);
    wr32(MissionPresetText + 294 * 2, 0x700000);

    // A preset without a file leaves the name alone.
    put_string(0x700000, "NONE");
    guest_fill(LandscapeName, '#', 14);
    round_start(0x55);
    EXPECT_EQ(get_bytes(LandscapeName, 4), std::vector<u8>(4, '#'));
    EXPECT_EQ(rd32(tick_stack_depth), 0u);

    // The preset's text looks like a format: it is copied as it stands.  The
    // name is set before the level loader runs (which, without the level's
    // pictures here, may end the program).
    add_file("A%SB.LVL", "x");
    put_string(0x700000, "A%sB");
    guest_fill(LandscapeName, '#', 14);
    R.EAX = 0x55;
    run_until_exit(mxls_402e3c);
    EXPECT_EQ(get_string(LandscapeName), "A%sB");
    EXPECT_EQ(get_bytes(LandscapeNameCopy, 14), get_bytes(LandscapeName, 14));
}

TEST_F(RoundSetup, DemoSometimesPicksAListedStoredLandscape) {
    add_file("ALPHA.LVL", "x");
    add_file("BETA.LVL", "x");
    wr32(demo_mode, 1);

    // One round in four, from the listing made on the spot.
    u32 seed = seed_drawing(0);
    wr32(RandomGenerator_seed, seed);
    call_keeping(mxls_402d8f, true, false, true, true, false, false);
    u32 host = seed;
    draw(host, 0, 0, 3);
    const u32 k = draw(host, 0, 0, 1);
    EXPECT_EQ(rd32(dir_list_count), 2u);
    std::string listed = get_string(dir_list_names + 8 * k, 8);
    listed = listed.substr(0, listed.find(' '));
    EXPECT_EQ(get_string(stored_landscape_name), listed + ".LVL");
    EXPECT_EQ(rd32(stored_landscape), 1u);
    EXPECT_EQ(rd32(RandomGenerator_seed), host);

    // The other three in four, and link play: nothing.
    for (auto [draw_result, link] : {std::pair{1u, 0u}, std::pair{0u, 1u}}) {
        wr32(stored_landscape, 0);
        wr32(link_play, link);
        wr32(RandomGenerator_seed, seed_drawing(draw_result));
        call_guest(mxls_402d8f);
        EXPECT_EQ(rd32(stored_landscape), 0u);
    }
}

TEST_F(RoundSetup, DemoWithAnEmptyListingLeavesTheRoundToTheGenerator) {
    wr32(demo_mode, 1);
    wr32(RandomGenerator_seed, seed_drawing(0));
    call_guest(mxls_402d8f);
    EXPECT_EQ(rd32(dir_list_count), 0u);
    EXPECT_EQ(rd32(stored_landscape), 0u);
}
