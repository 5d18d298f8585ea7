// The status panel picture, the empty bars and the bar reset, and the top
// band: overlay slide, round clock, rounds-won badges, team labels and the
// energy strip; the round intro banner and the demo sign.
#include "pc/vga/vga.h"
#include "world_view_fixture.h"

namespace {

class StatusPanel : public WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        wr32(mxls::round_ticks_left, 0);  // no seconds left
        // The clock's fixed two characters, "AA": glyph 1 of the menu font,
        // which is filled with 0x77.
        wr32(mxls::round_clock_shown, 0);
        put_bytes(mxls::clock_text, {'A', 'A', 0});
        for (u32 r = 0; r < 10; r++) guest_fill(mxls::Font10x10 + 320 * r + 10, 0x77, 10);
        for (u32 i = 0; i < 320 * 784; i++)
            wr8(mxls::SpriteSheet + i, (u8)((i % 320 * 7 + i / 320 * 13) % 127));
        for (u32 i = 0; i < 288 * 14; i++) wr8(mxls::TeamBarStrip + i, (u8)(0x80 + i % 97));
        for (u32 i = 0; i < 320 * 32; i++) wr8(mxls::BottomPanelPicture + i, (u8)(i * 3 + i / 320));
        // Bar art values stay below the back buffer's fill value 0xEE.
        for (u32 i = 0; i < 320 * 12; i++) wr8(mxls::PanelBarPicture + i, (u8)((i % 320 + 60 * (i / 320)) % 200));
        for (u32 t = 0; t < 4; t++) wr32(mxls::team_name_width + 4 * t, 0);
        wr32(mxls::team_count, 2);
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
    }

    void set_registers() {
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
    }
    // Calls fn and checks the registers it must keep (all but EAX).
    void run(GuestFn fn) { call_keeping_all_but_eax(fn); }
    static u8 screen(i32 column, i32 row) { return rd8(mxls::BackBuffer + 320 * (u32)row + (u32)column); }
    // Whether the image (rows of 320) stands whole at (column, row) and the
    // pixels right of and below it are untouched.
    static bool image_at(u32 image, i32 column, i32 row, i32 width, i32 height) {
        for (i32 r = 0; r < height; r++)
            for (i32 c = 0; c < width; c++)
                if (screen(column + c, row + r) != rd8(image + 320 * (u32)r + (u32)c)) return false;
        return screen(column + width, row) == 0xEE && screen(column, row + height) == 0xEE;
    }
    // Pixels of the playfield rows that are no longer the fill value.
    static int changed(i32 first_row, i32 rows) {
        int n = 0;
        for (i32 i = 320 * first_row; i < 320 * (first_row + rows); i++) n += rd8(mxls::BackBuffer + (u32)i) != 0xEE;
        return n;
    }
};

TEST_F(StatusPanel, PanelPictureFillsThePanelRows) {
    run(mxls_402857);
    EXPECT_EQ(R.EAX, 10240u);
    EXPECT_EQ(get_bytes(mxls::BackBuffer + 320 * 168, 10240), get_bytes(mxls::BottomPanelPicture, 10240));
    EXPECT_EQ(changed(0, 168), 0);
}

TEST_F(StatusPanel, RectangleCopiersCopySixRowsAndEndPastTheLastRow) {
    struct Case {
        GuestFn fn;
        u32 width;
    } cases[] = {{mxls_402872, 149}, {mxls_4028c0, 58}};
    for (const Case& c : cases) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        const u32 src = mxls::PanelBarPicture + 3, dest = mxls::BackBuffer + 320 * 10 + 7;
        set_registers();
        R.EAX = src;
        R.EDX = dest;
        const u32 esp = R.ESP;
        call_guest(c.fn);
        EXPECT_EQ(R.ESP, esp);
        EXPECT_EQ(R.EAX, src + 5 * 320 + c.width);
        EXPECT_EQ(R.EDX, dest + 5 * 320 + c.width);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        for (u32 r = 0; r < 6; r++)
            EXPECT_EQ(get_bytes(dest + 320 * r, c.width), get_bytes(src + 320 * r, c.width)) << c.width << " row " << r;
        EXPECT_EQ(changed(0, 200), (int)(6 * c.width));
    }
}

TEST_F(StatusPanel, BarResetClearsTheBarsOnTheScreenOfTheModeAndRestsTheState) {
    // The bar areas: screen offset of the first byte and width.
    const std::pair<u32, u32> areas[] = {{60005, 149}, {56485, 58}, {56575, 58}};
    for (u32 mode : {1u, 0u}) {
        vga_set_mode(0x13);
        for (u32 i = 0; i < 64000; i++) vga_write8(0xA0000 + i, 0x33);
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::display_mode, mode);
        for (u32 a : {mxls::shot_strength, mxls::power_bar_origin, mxls::wind_change_due, mxls::wind, mxls::shown_wind,
                      mxls::wind_bar_from, mxls::shown_strength, mxls::wind_bar_drawn})
            wr32(a, 99);
        wr32(mxls::power_bar_drawn, 77);
        run(mxls_402904);
        EXPECT_EQ(rd32(mxls::shot_strength), 16u);
        EXPECT_EQ(rd32(mxls::power_bar_origin), 16u);
        EXPECT_EQ(rd32(mxls::wind_change_due), 0u);
        EXPECT_EQ(rd32(mxls::wind), 0u);
        EXPECT_EQ(rd32(mxls::shown_wind), 0u);
        EXPECT_EQ(rd32(mxls::wind_bar_from), 0u);
        EXPECT_EQ(rd32(mxls::shown_strength), 16u);
        EXPECT_EQ(rd32(mxls::wind_bar_drawn), 0u);
        EXPECT_EQ(rd32(mxls::power_bar_drawn), 77u);

        // Every area holds the empty power bar's first columns; nothing else
        // changes, and the other screen is left alone.
        std::vector<u8> want(64000, mode ? 0xEE : 0x33);
        for (auto [offset, width] : areas)
            for (u32 r = 0; r < 6; r++)
                for (u32 x = 0; x < width; x++) want[offset + 320 * r + x] = rd8(mxls::PanelBarPicture + 320 * r + x);
        std::vector<u8> shown(64000);
        for (u32 i = 0; i < 64000; i++) shown[i] = mode ? rd8(mxls::BackBuffer + i) : vga_read8(0xA0000 + i);
        EXPECT_EQ(shown, want) << "mode " << mode;
        if (mode == 0) EXPECT_EQ(changed(0, 200), 0);
        else EXPECT_EQ(vga_read8(0xA0000 + 60005), 0x33);
    }
}

TEST_F(StatusPanel, OverlaySlideAndReferenceRow) {
    struct Case {
        i32 view_top, slide;
        bool menu, intro;
        u32 last_tick, tick;
        i32 slide_after, y;
    } cases[] = {
        {0, 0, false, false, 100, 101, 0, 16},
        {7, 0, false, false, 100, 100, 0, 15},
        {9, 0, false, false, 100, 100, 0, 15},
        {10, 0, false, false, 100, 100, 0, 14},
        {0, 0, true, false, 100, 110, 10, 6},     // the menu lifts the band 10 rows in 10 ticks
        {0, 35, true, false, 100, 110, 40, -24},  // no further than 40
        {0, 35, false, true, 100, 103, 38, -22},  // the round intro as well
        {0, 20, true, false, 100, 160, 20, -4},   // a gap of 60 ticks moves nothing
        {0, 20, true, false, 100, 151, 20, -4},   // nor one of 51
        {0, 20, true, false, 100, 150, 40, -24},  // 50 still does
        {0, 20, true, false, 100, 90, 20, -4},    // nor a tick count that went back
        {0, 20, false, false, 100, 105, 15, 1},
        {0, 3, false, false, 100, 110, 0, 16},
        {25, 0, false, false, 0, 0, 0, 11},
    };
    for (const Case& c : cases) {
        wr32(mxls::view_top, (u32)c.view_top);
        wr32(mxls::top_overlay_slide, (u32)c.slide);
        wr32(mxls::menu_active, c.menu);
        wr32(mxls::round_intro_ticks, c.intro ? 99 : 0);
        wr32(mxls::top_overlay_tick, c.last_tick);
        wr32(mxls::tick, c.tick);
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        run(mxls_4026f3);
        EXPECT_EQ((i32)rd32(mxls::top_overlay_slide), c.slide_after) << c.view_top << " " << c.tick;
        EXPECT_EQ(rd32(mxls::top_overlay_tick), c.tick);
        // The clock's two characters stand two rows below the reference
        // row, clipped at the top and left out once wholly above it.
        const i32 top = c.y + 2;
        for (i32 row = 0; row < 40; row++)
            ASSERT_EQ(screen(150, row) == 0x77 && screen(169, row) == 0x77, top > -10 && row >= top && row < top + 10)
                << c.view_top << " " << c.tick << " row " << row;
    }
}

TEST_F(StatusPanel, EnergyStripLeavesTheClockGap) {
    struct Case {
        i32 view_top, slide, y;
    } cases[] = {{0, 0, 16}, {0, 21, -5}, {0, 30, -14}, {0, 40, -24}};
    for (const Case& c : cases) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::view_top, (u32)c.view_top);
        wr32(mxls::top_overlay_slide, (u32)c.slide);
        wr32(mxls::tick, 0);
        wr32(mxls::top_overlay_tick, 0);
        run(mxls_4026f3);
        for (i32 row = 0; row < 40; row++)
            for (i32 col = 0; col < 320; col++) {
                const i32 r = row - c.y;
                u8 want = 0xEE;
                if (r >= 0 && r < 14 && col >= 16 && col < 304 && (col < 150 || col >= 170))
                    want = rd8(mxls::TeamBarStrip + 288 * (u32)r + (u32)(col - 16));
                else if (col >= 150 && col < 170 && row >= c.y + 2 && row < c.y + 12)
                    want = 0x77;
                ASSERT_EQ(screen(col, row), want) << "y " << c.y << " row " << row << " column " << col;
            }
    }
}

TEST_F(StatusPanel, TeamLabelsStandAboveAndBelowTheStrip) {
    for (u32 i = 0; i < 320 * 6; i++) wr8(mxls::TeamLabelStrip + i, (u8)(i % 320));
    wr32(mxls::team_name_width + 0, 10);
    wr32(mxls::team_name_width + 12, 5);
    run(mxls_4026f3);  // y = 16
    EXPECT_EQ(screen(18, 10), 0);
    EXPECT_EQ(screen(27, 15), 9);
    EXPECT_EQ(screen(299, 31), 240);  // team 3 ends at column 303
    EXPECT_EQ(screen(303, 36), 244);
}

TEST_F(StatusPanel, RoundsWonBadges) {
    struct Case {
        i32 teams;
        i32 won[4];
        std::vector<std::array<i32, 3>> badges;  // team, column, row offset
    } cases[] = {
        {2, {1, 3, 5, 5}, {{0, 2, 0}, {1, 305, 0}}},
        {2, {0, 20, 0, 0}, {{1, 305, 0}}},
        {2, {21, -1, 0, 0}, {}},  // past the end of the row: no badge
        {3, {2, 1, 4, 7}, {{0, 7, -1}, {2, 7, 7}, {1, 305, -1}}},  // team 3 never with three teams
        {4, {9, 0, 1, 2}, {{0, 7, -1}, {2, 7, 7}, {3, 305, 7}}},
        {4, {10, 0, 0, 0}, {}},
        {5, {1, 1, 1, 1}, {}},
        {1, {1, 1, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::team_count, (u32)c.teams);
        for (u32 t = 0; t < 4; t++) wr32(mxls::TeamBar + 12 * t + mxls::TeamBar_won_rounds, (u32)c.won[t]);
        const i32 y = 20;
        set_registers();
        R.EAX = (u32)y;
        call_guest(mxls_404f76);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        // The badges painted in call order: with three or four teams the
        // 9-row badges at y - 1 and y + 7 share row y + 7, the later one on top.
        std::vector<u8> want(320 * 168, 0xEE);
        for (const auto& b : c.badges) {
            const i32 n = c.won[b[0]];
            const bool two = c.teams == 2;
            const u32 image = two ? 0x52DDB0 + 16 * (u32)(n - 1) : 0x4FD780 + 12 * (u32)(n - 1);
            const i32 w = two ? 12 : 9, h = two ? 16 : 9;
            for (i32 r = 0; r < h; r++)
                for (i32 x = 0; x < w; x++) want[320 * (y + b[2] + r) + b[1] + x] = rd8(image + 320 * (u32)r + (u32)x);
        }
        EXPECT_EQ(get_bytes(mxls::BackBuffer, 320 * 168), want) << c.teams << " teams";
    }
    // Worked example: two teams with 1 and 3 rounds won.
    wr32(mxls::team_count, 2);
    wr32(mxls::TeamBar + mxls::TeamBar_won_rounds, 1);
    wr32(mxls::TeamBar + 12 + mxls::TeamBar_won_rounds, 3);
    guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
    R.EAX = 16;
    call_guest(mxls_404f76);
    EXPECT_TRUE(image_at(0x52DDB0, 2, 16, 12, 16));
    EXPECT_TRUE(image_at(0x52DDD0, 305, 16, 12, 16));
}

TEST_F(StatusPanel, RoundIntroBanner) {
    struct Case {
        i32 ticks_left;
        bool mission, building;
        std::vector<std::array<u32, 3>> images;  // image, column, width
    } cases[] = {
        {-1, false, false, {}},
        {-1, true, true, {}},
        {0, false, false, {{0x520A70, 73, 128}, {0x52CA90, 201, 46}}},
        {500, true, true, {{0x520A70, 125, 76}}},
        {500, false, true, {{0x52C020, 76, 168}}},
    };
    for (const Case& c : cases) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::round_ticks_left, (u32)c.ticks_left);
        wr32(mxls::mission_mode, c.mission);
        wr32(mxls::landscape_busy, c.building);
        run(mxls_4050fc);
        int pixels = 0;
        for (const auto& im : c.images) {
            for (u32 r = 0; r < 8; r++)
                EXPECT_EQ(get_bytes(mxls::BackBuffer + 320 * (10 + r) + im[1], im[2]), get_bytes(im[0] + 320 * r, im[2]))
                    << std::hex << im[0];
            pixels += 8 * (int)im[2];
        }
        EXPECT_EQ(changed(0, 168), pixels);
    }
}

TEST_F(StatusPanel, DemoSignBlinksEvery32Frames) {
    wr32(mxls::demo_mode, 1);
    wr32(mxls::demo_sign_phase, 62);
    // Phase after each call: 63, 0, 1, ... ; image by phase.
    for (int frame = 0; frame < 70; frame++) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        run(mxls_4051c1);
        const u32 phase = (u32)(63 + frame) % 64;
        ASSERT_EQ(rd32(mxls::demo_sign_phase), phase);
        EXPECT_TRUE(image_at(phase < 32 ? 0x4F6EC0 : 0x4F78C0, 144, 32, 32, 8)) << "frame " << frame;
    }
    struct Case {
        u32 demo, menu, hidden;
    } hidden[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}};
    for (const Case& c : hidden) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::demo_mode, c.demo);
        wr32(mxls::menu_active, c.menu);
        wr32(mxls::demo_sign_hidden, c.hidden);
        const u32 before = rd32(mxls::demo_sign_phase);
        run(mxls_4051c1);
        EXPECT_EQ(rd32(mxls::demo_sign_phase), (before + 1) & 63);  // the phase steps all the same
        EXPECT_EQ(changed(0, 168), 0);
    }
}

}  // namespace
