// A unit leaving the map: where it went decides the sound, and every lost
// unit is wiped, marked and named in the commentary.
#include <algorithm>

#include "game/11-turns/turns_fixture.h"

using namespace mxls;

using UnitLostTest = TurnsTest;

TEST_F(UnitLostTest, SideOrWaterDecidesTheSample) {
    struct Case {
        i32 x, y;
        u32 theme;
        u32 sample;  // 0 = none
    };
    // The map ends at x = 960 * 512 = 491520 and the water starts below y = 382 * 512 = 195584.
    // Both limits are still inside, as is x = 0; one unit further counts as lost. The third case
    // is past both limits and expects 42, so the side is tested before the water, and only the
    // water sample depends on the theme.
    const Case cases[] = {
        {491520, 195584, 0, 0},   {491521, 100, 0, 42},      {-1, 195585, 3, 42},
        {1000, 195585, 3, 64},    {1000, 195585, 2, 65},     {1000, 195585, 7, 14},
        {1000, 195584, 3, 0},     {0, 195585, 2, 65},
    };
    // With the view at 0, the pan expected below depends on the unit's x alone.
    wr32(view_x, 0);
    for (const Case& c : cases) {
        clear_samples();
        wr32(react_unit_lost, 0);
        wr32(theme, c.theme);
        place(5, (u32)c.x, (u32)c.y);
        R.EAX = 5;
        call_keeping_all_but_eax(mxls_40849f);
        const auto played = sample_channels::started();
        if (c.sample == 0) {
            EXPECT_TRUE(played.empty()) << c.x << "," << c.y;
            EXPECT_EQ(rd32(react_unit_lost), 0u);
        } else {
            ASSERT_EQ(played.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(played[0].sample, c.sample);
            EXPECT_EQ(played[0].bank, 1u);  // unit 5's team
            EXPECT_EQ(played[0].volume, 255u);
            // Division truncates toward zero, so x = -1 gives 0 and pan 255. x = 1000 gives 1 and
            // pan 255 * 319 / 320 = 254, while x = 491521 gives 960, clamped to 320, and pan 0.
            const i32 d = std::clamp(c.x / 512, 0, 320);  // pixels right of the view's left edge
            EXPECT_EQ(played[0].pan, 255u * (u32)(320 - d) / 320);
            EXPECT_EQ(rd32(react_unit_lost), 1u);
        }
    }
}

TEST_F(UnitLostTest, UnitIsWipedMarkedAndNamed) {
    // Three units of team 2 take the three roles: 8 leads the team, 9 is the current unit, 10 is
    // neither.
    wr32(current_unit, 9);
    for (u32 u : {8u, 9u, 10u}) {
        wr32(react_leader_lost, 0);
        wr32(turn_input, 1);
        wr32(shot_strength, 80);
        // A nonzero filler in each field, so that a zero afterwards can only come from the call.
        for (u32 f : {UnitRecord_state_counter, UnitRecord_state, UnitRecord_vel_x, UnitRecord_vel_y,
                      UnitRecord_pending_dx, UnitRecord_moving, UnitRecord_energy, UnitRecord_pending_damage,
                      UnitRecord_damage_label_timer})
            wr32(unit(u) + f, 77);
        wr32(unit(u) + UnitRecord_weapon, 39);
        place(u, 1000, 1000);
        R.EAX = u;
        call_keeping_all_but_eax(mxls_40849f);
        for (u32 f : {UnitRecord_state_counter, UnitRecord_state, UnitRecord_vel_x, UnitRecord_vel_y,
                      UnitRecord_pending_dx, UnitRecord_moving, UnitRecord_energy, UnitRecord_pending_damage,
                      UnitRecord_damage_label_timer, UnitRecord_pos_x})
            EXPECT_EQ(field(u, f), 0u) << f;
        EXPECT_EQ(field(u, UnitRecord_pos_y), 1000u);
        EXPECT_EQ(field(u, UnitRecord_weapon), 4u);
        EXPECT_EQ(rd32(react_leader_lost), u == 8 ? 1u : 0u);  // the first of its team, with no sample
        EXPECT_EQ(rd32(turn_input), u == 9 ? 0u : 1u);
        EXPECT_EQ(rd32(shot_strength), 16u);
    }
    // One word per team: offset 8 is team 2, which lost the units, and offset 4 is team 1, which
    // must stay unmarked.
    EXPECT_EQ(rd32(team_changed + 8), 1u);
    EXPECT_EQ(rd32(team_changed + 4), 0u);
    EXPECT_EQ(rd32(unit_died), 1u);
    EXPECT_EQ(rd32(settle_ticks), 50u);
    // The queue is not emptied between the units. Its ring has four places, so three entries still
    // read back in order.
    EXPECT_EQ(queued(), (std::vector<Entry>{{unit_named_message, 8, 50}, {unit_named_message, 9, 50},
                                            {unit_named_message, 10, 50}}));
    // A current unit with no input left stays at 0.
    wr32(turn_input, 0);
    R.EAX = 9;
    call_guest(mxls_40849f);
    EXPECT_EQ(rd32(turn_input), 0u);

    // Units 0, 4, 8 and 12 lead their teams.
    for (u32 u : {0u, 4u, 12u}) {
        // Cleared on each pass, or the first leader's 1 would satisfy the check for the others.
        wr32(react_leader_lost, 0);
        R.EAX = u;
        call_guest(mxls_40849f);
        EXPECT_EQ(rd32(react_leader_lost), 1u) << u;
    }
}

TEST_F(UnitLostTest, DemoModeIsSilentButTheUnitIsStillLost) {
    wr32(demo_mode, 1);
    // 600000 is past the right edge at 491520, where sample 42 would otherwise be due.
    place(3, 600000, 1000);
    R.EAX = 3;
    call_guest(mxls_40849f);
    EXPECT_TRUE(samples().empty());  // the sample player stays quiet in demo mode
    EXPECT_EQ(field(3, UnitRecord_pos_x), 0u);
    // Demo mode drops the commentary entry too, not just the sound.
    EXPECT_EQ(rd32(commentary_queued), 0u);
}
