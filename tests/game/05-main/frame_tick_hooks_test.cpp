// Sprite collection order, replay marker blink, end-of-tick HUD work, bar
// smoothing, picture show and the delay loop.
#include "pc/vga/vga.h"
#include "tests/game/05-main/spine_fixture.h"

using namespace mxls;

class FrameTickHooks : public SpineTest {
protected:
    // The picture show's fades run for real, from black, over a scene
    // palette whose last entry is lit.
    void show_display() {
        watch_display();
        wr32(fade_level, 0);
        for (u32 c = 1; c < 4; c++) wr8(ScenePalette + 4 * 255 + c, (u8)(0x40 * c));
    }
    static std::vector<u8> last_entry() { return {g_dac[255][0], g_dac[255][1], g_dac[255][2]}; }
};

TEST_F(FrameTickHooks, SpriteQueuersRunInOverlapOrder) {
    // One thing of each kind the game's own queuers walk, each at its own
    // column: px is what the queuer's draw-list entry shows (its world x).
    struct Thing {
        u32 pos_x;  // the record's x, 1/512 px
        u32 px;     // the entry's x
    };
    auto at = [](u32 x) { return 512 * x; };
    // A big explosion (the big set's frame 2: 24 x 20 from sheet column
    // 10, row 5), queued at its own x.
    wr32(ExplosionSlot + ExplosionSlot_pos_x, at(80));
    wr32(ExplosionSlot + ExplosionSlot_pos_y, at(30));
    wr32(ExplosionSlot + ExplosionSlot_blast_size, 50);
    wr32(ExplosionSlot + ExplosionSlot_frame, 2);
    const u32 big_frame_2 = ExplosionFrameTable + 16 * 2;
    wr32(big_frame_2 + ExplosionFrameTable_src_x, 10);
    wr32(big_frame_2 + ExplosionFrameTable_src_row, 5);
    wr32(big_frame_2 + ExplosionFrameTable_width, 24);
    wr32(big_frame_2 + ExplosionFrameTable_height, 20);
    wr32(debris_on, 1);
    wr32(DebrisRecord + DebrisRecord_pos_x, at(100));  // debris: 8 x 8 centred, x - 4
    wr32(placement_mode, 1);                           // a bitmap being placed at the target (no shape offset)
    wr32(TeamInventory, 1);                            // one left of team 0's slot 0
    wr32(target_x, 4 * 120);
    wr32(WalkingObject + WalkingObject_pos_x, at(140));  // x - 8
    wr32(LandscapeObject + LandscapeObject_pos_x, at(160));  // still dropping slowly: x - 6
    wr32(LandscapeObject + LandscapeObject_descent_timer, 1);
    wr32(ProjectileRecord + ProjectileRecord_pos_x, at(180));  // launch kind 0: x - 2
    wr32(ProximityBombRecord + ProximityBombRecord_pos_x, at(200));  // x - 4
    wr32(SmallProjectile + SmallProjectile_pos_x, at(220));  // plain: x - 5
    wr32(BouncingProjectile + BouncingProjectile_pos_x, at(240));  // x + 0
    wr32(FallingObject + FallingObject_pos_x, at(260));  // a team marker: x - 5
    wr32(FallingObject + FallingObject_kind, 1);

    wr32(draw_count, 9);
    R.EDX = 0xD00D;
    // A unit in play (dead: its frame without labels), queued by the unit
    // sprites between the walking object and the landscape object.
    wr32(unit(2) + UnitRecord_pos_x, at(100));
    wr32(unit(2) + UnitRecord_dead, 1);
    wr32(current_unit, 0);
    call_guest(mxls_40524c);
    EXPECT_TRUE(S::trace.empty());  // every queuer is called directly: nothing goes through the table
    // The draw list in queuing order: the explosion first (the marker
    // above the current unit queued nothing before it), debris, bitmap,
    // walking object, the unit, landscape object, launched projectile,
    // bomb, small projectile, bouncing projectile, falling object.
    ASSERT_EQ(rd32(draw_count), 11u);
    std::vector<u32> xs;
    for (u32 n = 0; n < 11; n++)
        if (n != 4) xs.push_back(rd32(SpriteDrawList + 20 * n + 4));  // the unit's x comes from its frame
    EXPECT_EQ(xs, (std::vector<u32>{80, 96, 120, 132, 154, 178, 196, 215, 240, 255}));
    // The explosion's entry: its frame's picture and size, at its corner.
    const std::vector<u32> explosion = {SpriteSheet + 320 * 5 + 10, 80, 30, 24, 20};
    for (u32 f = 0; f < 5; f++) EXPECT_EQ(rd32(SpriteDrawList + 4 * f), explosion[f]) << f;
    EXPECT_EQ(R.EDX, 0xD00Du);
}

TEST_F(FrameTickHooks, ReplayMarkerShowsFiveFramesOfEight) {
    for (u32 r = 0; r < 18; r++)
        for (u32 c = 0; c < 16; c++) wr8(SpriteSheet + (46 + r) * 320 + 240 + c, (u8)(r * 16 + c) & 0x7F);
    wr32(replay_marker, 3);
    std::string drawn;
    for (int f = 0; f < 9; f++) {
        wr8(BackBuffer + 12 * 320 + 8, 0xEE);
        call_guest(mxls_403f55);
        drawn += rd8(BackBuffer + 12 * 320 + 8) != 0xEE ? 'x' : '.';
    }
    EXPECT_EQ(drawn, "xxxxx...x");  // phases 3-7 on, 8, 1, 2 off, 3 on
    EXPECT_EQ(rd8(BackBuffer + (12 + 17) * 320 + 8 + 15), (u8)(17 * 16 + 15) & 0x7F);

    wr32(menu_active, 1);
    u32 phase = rd32(replay_marker);
    call_guest(mxls_403f55);
    EXPECT_EQ(rd32(replay_marker), phase);
}

TEST_F(FrameTickHooks, HudWorkSkipsTheBarsDuringTheIntro) {
    // Two teams, team 0's bar away from its total; a wind change is due in
    // every call.
    wr32(team_count, 2);
    wr32(team_start_energy, 100);
    wr32(team_start_energy + 4, 100);
    wr32(TeamBar + TeamBar_total, 200);
    wr32(wind_limit, 10);
    auto hud_work = [this](u32 intro) {
        S::trace.clear();
        wr32(round_intro_ticks, intro);
        wr32(TeamBar + TeamBar_shown, 400);
        wr32(indicator_bits, 0);
        wr32(wind_change_due, 1);
        wr32(wind, 0);
        wr32(second_random_seed, 0);
        wr32(second_random_addend, 0x10000 - 13849 + 46812);  // the next draw from -10 to 10 is 5
        call_guest(mxls_4052a7);
        EXPECT_TRUE(S::trace.empty());  // the bars' and the HUD's steps are called directly
        EXPECT_EQ(rd32(wind), 5u);
        EXPECT_EQ(rd32(wind_change_due), 0u);
    };
    hud_work(0);
    EXPECT_LT(rd32(TeamBar + TeamBar_shown), 400u);  // the bar stepped toward its total
    EXPECT_EQ(rd32(indicator_bits), 1u);              // and posted its redraw job into the team strip
    EXPECT_EQ(rd32(BarRedrawJob + BarRedrawJob_target), TeamBarStrip);
    EXPECT_EQ(rd32(BarRedrawJob + BarRedrawJob_target_pitch), 288u);

    hud_work(5);
    EXPECT_EQ(rd32(TeamBar + TeamBar_shown), 400u);
    EXPECT_EQ(rd32(indicator_bits), 0u);
}

TEST_F(FrameTickHooks, BarsFollowTheirValues) {
    auto steps = [this](u32 shown_addr, u32 value_addr, i32 from, i32 to) {
        wr32(value_addr, (u32)to);
        wr32(shown_addr, (u32)from);
        std::vector<i32> seen;
        for (int t = 0; t < 20 && (i32)rd32(shown_addr) != to; t++) {
            call_guest(mxls_403b27);
            seen.push_back((i32)rd32(shown_addr));
        }
        return seen;
    };
    auto s = steps(shown_strength, shot_strength, 40, 16);
    EXPECT_EQ(s.size(), 12u);
    EXPECT_EQ(s.front(), 38);
    EXPECT_EQ(steps(shown_strength, shot_strength, 16, 17), (std::vector<i32>{17}));
    EXPECT_EQ(steps(shown_wind, wind, 5, -3).size(), 8u);
    EXPECT_EQ(R.EAX, (u32)-3);
}

TEST_F(FrameTickHooks, PictureShowInModeXFadesUpOnly) {
    add_function(0x405477, mxls_405477);
    wr32(display_mode, 1);
    vga_set_mode(0x13);
    rt_out16(0x3C4, 0x0604);  // Mode X: chain-4 off
    for (u32 i = 0; i < 320 * 168; i++) wr8(0x300000 + i, (u8)(i % 251));
    show_display();
    R.EAX = 0;
    R.EDX = 0x300000;
    R.EBX = 0xB1;
    R.ECX = 0xC1;
    call_ind(kReturn, 0x405477);
    // Up to full over all 256 colours (the last one too), and no wait
    // besides the fade's own retraces.
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{255}));
    EXPECT_EQ(rd32(fade_level), 255u);
    EXPECT_EQ(last_entry(), (std::vector<u8>{0x10, 0x20, 0x30}));
    EXPECT_EQ(rd32(fade_colour_count), 176u);  // as every finished fade leaves it
    EXPECT_EQ(spine::DisplayWatch::retraces, spine::DisplayWatch::load_levels.size());
    EXPECT_EQ(R.EBX, 0xB1u);
    EXPECT_EQ(R.ECX, 0xC1u);
    for (u32 page : {0x0000u, 0x4000u, 0x8000u, 0xC000u}) {
        EXPECT_EQ(vga_plane(1, page + 80 * 100 + 5), (u8)((320 * 100 + 21) % 251)) << page;
    }
}

TEST_F(FrameTickHooks, PictureShowWithFadeOutInMode13h) {
    vga_set_mode(0x13);
    for (u32 i = 0; i < 64000; i++) wr8(0x300000 + i, (u8)(i % 251));
    show_display();
    std::vector<u32> retraces_at_load;
    std::vector<u8> full_entry;
    spine::DisplayWatch::on_load = [&] {
        retraces_at_load.push_back(spine::DisplayWatch::retraces);
        const auto& levels = spine::DisplayWatch::load_levels;  // this load's level last
        if (levels.size() >= 2 && levels[levels.size() - 2] == 255) full_entry = last_entry();  // the DAC at full
    };
    R.EAX = 1;
    R.EDX = 0x300000;
    call_guest(mxls_405477);
    EXPECT_EQ(rd8(0xA0000 + 320 * 199 + 319), (u8)(63999 % 251));
    // Up to full, 150 retraces (about two seconds) at full, down to black.
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{255, 0}));
    EXPECT_EQ(full_entry, (std::vector<u8>{0x10, 0x20, 0x30}));
    EXPECT_EQ(last_entry(), (std::vector<u8>{0, 0, 0}));
    const auto& levels = spine::DisplayWatch::load_levels;
    const size_t at_full = std::find(levels.begin(), levels.end(), 255u) - levels.begin();
    ASSERT_LT(at_full + 1, retraces_at_load.size());
    EXPECT_EQ(retraces_at_load[at_full + 1] - retraces_at_load[at_full], 151u);  // the show's and the next load's
    EXPECT_EQ(spine::DisplayWatch::retraces, levels.size() + 150);
    EXPECT_EQ(R.ESP, kStackTop);
}

TEST_F(FrameTickHooks, DelayLoopCountsToN) {
    for (auto [n, want] : {std::pair<u32, u32>{0, 0}, {7, 7}, {(u32)-5, 0}}) {
        R.EAX = n;
        R.EDX = 0xD00D;
        call_guest(mxls_403d25);
        EXPECT_EQ(R.EAX, want);
        EXPECT_EQ(R.EDX, 0xD00Du);
    }
}
