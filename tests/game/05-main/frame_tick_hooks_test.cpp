// Sprite collection order, replay marker blink, end-of-tick HUD work, bar
// smoothing, picture show and the delay loop.
#include "pc/vga/vga.h"
#include "tests/game/05-main/spine_fixture.h"

using namespace mxls;

class FrameTickHooks : public SpineTest {};

TEST_F(FrameTickHooks, SpriteQueuersRunInOverlapOrder) {
    // One thing of each kind the game's own queuers walk, each at its own
    // column: px is what the queuer's draw-list entry shows (its world x).
    struct Thing {
        u32 pos_x;  // the record's x, 1/512 px
        u32 px;     // the entry's x
    };
    auto at = [](u32 x) { return 512 * x; };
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
    u32 count_at_first = 1, count_at_labels = 0;
    S::actions[0x4203CB] = [&] { count_at_first = rd32(draw_count); };  // nothing queued by the markers
    S::actions[0x4102D9] = [&] { count_at_labels = rd32(draw_count); };
    call_guest(mxls_40524c);
    EXPECT_EQ(count_at_first, 0u);
    EXPECT_EQ(count_at_labels, 3u);  // debris, the bitmap and the walking object before the unit labels
    EXPECT_EQ(S::trace, indirect({0x4010F9, 0x4203CB, 0x41F8E5, 0x41B6BE, 0x421958, 0x41BA01, 0x41B76B, 0x41B991,
                                  0x424879, 0x4102D9, 0x422537, 0x41E620, 0x420914, 0x420DA9, 0x41D03B, 0x421253}));
    // The draw list in queuing order: debris, bitmap, walking object,
    // landscape object, launched projectile, bomb, small projectile,
    // bouncing projectile, falling object.
    ASSERT_EQ(rd32(draw_count), 9u);
    std::vector<u32> xs;
    for (u32 n = 0; n < 9; n++) xs.push_back(rd32(SpriteDrawList + 20 * n + 4));
    EXPECT_EQ(xs, (std::vector<u32>{96, 120, 132, 154, 178, 196, 215, 240, 255}));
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
        EXPECT_EQ(S::trace, indirect({0x407CB7, 0x404DE0}));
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
    std::vector<u32> fades;
    S::actions[0x410718] = [&] { fades.push_back(S::eax_in); };
    R.EAX = 0;
    R.EDX = 0x300000;
    R.EBX = 0xB1;
    R.ECX = 0xC1;
    call_ind(kReturn, 0x405477);
    EXPECT_EQ(fades, (std::vector<u32>{255}));
    EXPECT_EQ(rd32(fade_colour_count), 256u);
    EXPECT_EQ(S::count(0x410435), 0u);
    EXPECT_EQ(R.EBX, 0xB1u);
    EXPECT_EQ(R.ECX, 0xC1u);
    for (u32 page : {0x0000u, 0x4000u, 0x8000u, 0xC000u}) {
        EXPECT_EQ(vga_plane(1, page + 80 * 100 + 5), (u8)((320 * 100 + 21) % 251)) << page;
    }
}

TEST_F(FrameTickHooks, PictureShowWithFadeOutInMode13h) {
    vga_set_mode(0x13);
    for (u32 i = 0; i < 64000; i++) wr8(0x300000 + i, (u8)(i % 251));
    std::vector<u32> fades;
    S::actions[0x410718] = [&] { fades.push_back(S::eax_in); };
    R.EAX = 1;
    R.EDX = 0x300000;
    call_guest(mxls_405477);
    EXPECT_EQ(rd8(0xA0000 + 320 * 199 + 319), (u8)(63999 % 251));
    EXPECT_EQ(fades, (std::vector<u32>{255, 0}));
    EXPECT_EQ(S::count(0x410435), 150u);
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
