// Frame composition: the order and conditions of the drawing routines, the
// message strip's source rows, and the two ways to the screen.
#include <cstring>

#include "game/05-main/world_fixture.h"

namespace {

constexpr u32 kScreen = 0xA0000;
constexpr u8 kPanel = 0x66;      // the panel rows of the back buffer
constexpr u8 kOldScreen = 0x77;  // what the screen held
constexpr u32 kLinkLine = 0x470000;

constexpr u32 kCellSize = 20;  // bytes per weapon-panel cell
constexpr u8 kSpark = 0x41, kExplosion = 0x48, kMenu = 0x4C;

u8 strip_byte(u32 row, u32 x) { return x == 7 ? 0x80 : (u8)(row + 1); }  // column 7 is see-through
// The working palette a fade left: entry i, component c (1-3).
u8 palette_byte(u32 i, u32 c) { return (u8)(3 * i + 40 * c); }

// Every load of the whole DAC (its write index set to 0) while a frame is
// composed: the busy flag, the panel icon's last pixel in the back buffer
// and the screen's first pixel at that moment.
struct DacLoad {
    u32 busy;
    u8 icon, screen;
};
std::vector<DacLoad> g_dac_loads;
void watch_dac(u16 port, u8 value) {
    if (port == 0x3C8 && value == 0)
        g_dac_loads.push_back({rd32(mxls::frame_in_progress), rd8(mxls::BackBuffer + 320 * 167 + 63), rd8(kScreen)});
}

}  // namespace

class FrameComposition : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        frame_setup();
        world_state(0);
        world_ = world_picture();
        guest_fill(mxls::BackBuffer + 320 * 168, kPanel, 320 * 32);
        for (u32 i = 0; i < 64000; i++) wr8(kScreen + i, kOldScreen);
        for (u32 r = 0; r < 40; r++)
            for (u32 x = 0; x < 320; x++) wr8(mxls::MessageStrip + 320 * r + x, strip_byte(r, x));
        wr32(mxls::message_state, 1);
        bar_values();
        g_dac_loads.clear();
        g_rt_hooks.port_out = watch_dac;
    }
    void TearDown() override {
        g_rt_hooks.port_out = nullptr;
        WorldTest::TearDown();
    }

    // Composes a frame and expects the registers it keeps and the busy flag.
    void compose() {
        R.EBX = 0xB0, R.EDX = 0xD0, R.EDI = 0xD1, R.EBP = 0xB1;
        call_guest(mxls_4052d1);
        EXPECT_EQ(R.EBX, 0xB0u);
        EXPECT_EQ(R.EDX, 0xD0u);
        EXPECT_EQ(R.EDI, 0xD1u);
        EXPECT_EQ(R.EBP, 0xB1u);
        EXPECT_EQ(R.ESP, kStackTop);
        EXPECT_EQ(rd32(mxls::frame_in_progress), 0u);
    }
    // A fade's working palette waiting for the DAC.
    static void changed_palette() {
        for (u32 i = 0; i < 256; i++)
            for (u32 c = 1; c < 4; c++) wr8(mxls::working_palette + 4 * i + c, palette_byte(i, c));
        wr32(mxls::palette_dirty, 1);
    }
    static bool dac_shows_the_palette() {
        for (u32 i = 0; i < 256; i++)
            for (u32 c = 1; c < 4; c++)
                if (g_dac[i][c - 1] != palette_byte(i, c) >> 2) return false;
        return true;
    }
    // The menu panel shown in full, its picture see-through but for a
    // `w` x `h` block of kMenu at (x, y).
    static void menu_panel(u32 x, u32 y, u32 w, u32 h) {
        wr32(mxls::panel_open, 1);
        wr32(mxls::panel_y, 0);
        wr32(mxls::text_entry, 1);  // no menu pointer
        for (u32 r = 0; r < h; r++) guest_fill(mxls::PanelBuffer + 320 * (y + r) + x, kMenu, w);
    }
    // The round intro banner stands at row 10, columns 73-246.
    static bool banner_drawn() {
        return rd8(mxls::BackBuffer + 320 * 10 + 73) == kBanner && rd8(mxls::BackBuffer + 320 * 17 + 246) == kBanner;
    }
    // Pixels drawn after the strip: the panel icon.
    static bool covered(u32 x, u32 y) { return y >= 161 && x >= 44 && x < 64; }
    // Row y of the back buffer holds strip row `row`, merged over the world.
    void expect_strip_row(u32 y, u32 row) {
        for (u32 x = 0; x < 320; x++) {
            if (covered(x, y)) continue;
            ASSERT_EQ(rd8(mxls::BackBuffer + 320 * y + x), x == 7 ? world_[320 * y + x] : strip_byte(row, x))
                << "row " << y << " x " << x;
        }
    }
    void expect_world_row(u32 y) {
        for (u32 x = 0; x < 320; x++) {
            if (covered(x, y)) continue;
            ASSERT_EQ(rd8(mxls::BackBuffer + 320 * y + x), world_[320 * y + x]) << "row " << y << " x " << x;
        }
    }
    // The turn clock drew its (coloured) digits somewhere in the playfield.
    static bool clock_drawn() {
        for (u32 i = 0; i < 320 * 168; i++)
            if (rd8(mxls::BackBuffer + i) == kClock) return true;
        return false;
    }
    std::vector<u8> world_;
};

TEST_F(FrameComposition, Mode13hDrawsInOrderAndCopiesThePlayfieldToTheScreen) {
    wr32(mxls::round_ticks_left, 0);  // the turn clock shows at round time 0
    wr32(mxls::round_intro_ticks, 5);
    wr32(mxls::paused, 1);
    wr32(mxls::replay_marker, 3);  // the replay sign's first phase that shows
    // A team-bar job into the back buffer's top left corner: 33 empty, 100
    // filled pixels in rows 0-13, over a spark and under the swinging line.
    wr32(mxls::indicator_bits, 1);
    wr32(mxls::BarRedrawJob + mxls::BarRedrawJob_empty_len, 33);
    wr32(mxls::BarRedrawJob + mxls::BarRedrawJob_target_pitch, 320);
    wr32(mxls::BarRedrawJob + mxls::BarRedrawJob_target, mxls::BackBuffer);
    wr32(mxls::demo_mode, 1);
    wr32(mxls::demo_sign_phase, 63);  // the sign's first image next
    // The weapon panel and its pointer are due to be drawn again: the shown
    // row of cells holds no icons and the pointer is all see-through, so
    // both leave the picture as it is.
    wr32(mxls::weapon_panel_redraw, 1);
    wr32(mxls::weapon_pointer_redraw, 1);
    for (u32 c = 0; c < 12; c++) wr32(mxls::weapon_panel_grid + kCellSize * c + mxls::WeaponPanelCell_icon_offset, 0xFFFFFFFF);
    for (u32 y = 0; y < 13; y++) guest_fill(mxls::target_marker_image + 320 * y, 128, 16);
    // Sparks: one under the team bar, one in the open, one under an
    // explosion's 8 x 6 frame at (200, 100).
    show_spark(0, 10, 10, kSpark);
    show_spark(1, 10, 100, kSpark);
    show_spark(2, 203, 102, kSpark);
    wr32(mxls::ExplosionSlot + mxls::ExplosionSlot_pos_x, 200 * 512);
    wr32(mxls::ExplosionSlot + mxls::ExplosionSlot_pos_y, 100 * 512);
    wr32(mxls::ExplosionSlot + mxls::ExplosionSlot_blast_size, 50);  // the large explosion's frames
    wr32(mxls::ExplosionFrameTable + mxls::ExplosionFrameTable_src_row, 120);
    wr32(mxls::ExplosionFrameTable + mxls::ExplosionFrameTable_width, 8);
    wr32(mxls::ExplosionFrameTable + mxls::ExplosionFrameTable_height, 6);
    for (u32 r = 0; r < 6; r++) guest_fill(mxls::SpriteSheet + 320 * (120 + r), kExplosion, 8);
    // The swinging line from (60, 12) down to (60, 20): over the team bar,
    // in the open, and under the top strip.
    swinging_line(60, 12, 20);
    changed_palette();
    compose();
    EXPECT_EQ(rd32(mxls::weapon_panel_redraw), 0u);
    EXPECT_EQ(rd32(mxls::weapon_pointer_redraw), 0u);
    EXPECT_EQ(rd32(mxls::indicator_bits), 0u);
    EXPECT_EQ(rd32(mxls::demo_sign_phase), 0u);

    // The changed palette went to the DAC once, late in the frame: the panel
    // icon was drawn and the screen not yet touched.
    ASSERT_EQ(g_dac_loads.size(), 1u);
    EXPECT_EQ(g_dac_loads[0].busy, 1u);
    EXPECT_EQ(g_dac_loads[0].icon, kIcon);
    EXPECT_EQ(g_dac_loads[0].screen, kOldScreen);
    EXPECT_TRUE(dac_shows_the_palette());
    EXPECT_EQ(rd32(mxls::palette_dirty), 0u);

    // The back buffer: world and the game's drawings in drawing order: the
    // sparks, the explosion over one, the team bar over another, the
    // swinging line over the bar and under the top strip, the message strip
    // rows 0, 2, ... 16 in rows 158-166, the intro banner over the top
    // strip, the replay sign over both, the demo sign, the panel icon and the
    // pause sign; the shut menu panel leaves nothing.
    std::vector<u8> want(64000, kPanel);
    std::copy(world_.begin(), world_.end(), want.begin());
    want[320 * 10 + 10] = want[320 * 100 + 10] = want[320 * 102 + 203] = kSpark;
    paint_block(want, 200, 100, 8, 6, kExplosion);
    paint_block(want, 0, 0, 33, 14, kTeamEmpty);
    paint_block(want, 33, 0, 100, 14, kTeamFull);
    paint_line(want, 60, 12, 20);
    paint_top_strip(want);
    for (u32 y = 158; y < 167; y++)
        for (u32 x = 0; x < 320; x++)
            if (x != 7) want[320 * y + x] = strip_byte(2 * (y - 158), x);
    paint_block(want, 73, 10, 128, 8, kBanner);
    paint_block(want, 201, 10, 46, 8, kBanner);
    paint_block(want, kReplayX, kReplayY, 16, 18, kReplaySign);
    paint_block(want, 144, 32, 32, 8, kDemoSign);
    paint_block(want, 44, 161, 20, 7, kIcon);
    paint_block(want, kPauseX, kPauseY, 48, 8, kPauseSign);
    EXPECT_EQ(get_bytes(mxls::BackBuffer, 64000), want);

    // The screen: the playfield, the two bars, and nothing else of the panel.
    std::vector<u8> screen(64000, kOldScreen);
    std::copy(want.begin(), want.begin() + 320 * 168, screen.begin());
    paint_bars(screen, 29, 75);
    for (u32 i = 0; i < 64000; i++) ASSERT_EQ(rd8(kScreen + i), screen[i]) << "x " << i % 320 << " y " << i / 320;
}

TEST_F(FrameComposition, MenuPanelLiesOverTheFrameAndThePanelIconOverIt) {
    // The menu open: only a link-play line, the sparks, the swinging line,
    // the top strip and the panel icon show besides the world.  The panel's
    // blocks cover the line, a spark, the top strip, the link line and the
    // icon's corner, which the icon covers again.
    for (u32 x = 0; x < 320 * 17; x++) wr8(kLinkLine + x, strip_byte(x / 320 + 3, x % 320));
    wr32(mxls::strip_pointer, kLinkLine);
    wr32(mxls::menu_active, 1);
    show_spark(0, 200, 100, kSpark);
    show_spark(1, 202, 100, kSpark);
    swinging_line(60, 12, 20);
    struct Block {
        u32 x, y, w, h;
    } blocks[] = {{60, 14, 2, 2}, {200, 100, 2, 2}, {30, 20, 4, 2}, {100, 160, 4, 2}, {40, 160, 8, 8}};
    for (const Block& b : blocks) menu_panel(b.x, b.y, b.w, b.h);
    compose();

    std::vector<u8> want(64000, kPanel);
    std::copy(world_.begin(), world_.end(), want.begin());
    want[320 * 100 + 200] = want[320 * 100 + 202] = kSpark;
    paint_line(want, 60, 12, 20);
    paint_top_strip(want);
    for (u32 y = 158; y < 167; y++)
        for (u32 x = 0; x < 320; x++)
            if (x != 7) want[320 * y + x] = strip_byte(2 * (y - 158) + 3, x);
    for (const Block& b : blocks) paint_block(want, b.x, b.y, b.w, b.h, kMenu);
    paint_block(want, 44, 161, 20, 7, kIcon);
    EXPECT_EQ(get_bytes(mxls::BackBuffer, 64000), want);
}

TEST_F(FrameComposition, ConditionsOfTheOptionalRoutines) {
    struct Case {
        const char* what;
        u32 clock_hidden, menu, round_time, intro, paused, palette_changed;
        bool clock, round_sprite, pause;
    } cases[] = {
        {"round time 0", 0, 0, 0, 0, 0, 1, true, false, false},
        {"no round time", 0, 0, 0xFFFFFFFF, 0, 0, 0, false, false, false},
        {"clock hidden", 1, 0, 100, 0, 0, 0, false, false, false},
        {"round start", 0, 0, 100, 1, 0, 1, true, true, false},
        {"menu open", 0, 1, 100, 1, 1, 1, false, false, true},
        {"menu open, palette as shown", 0, 1, 100, 0, 0, 0, false, false, false},
        {"paused", 0, 0, 100, 0, 1, 0, true, false, true},
    };
    clock_digits(kClock);
    menu_panel(100, 60, 4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guest_fill(mxls::BackBuffer, 0, 320 * 168);
        wr32(mxls::action_taken, c.clock_hidden);
        wr32(mxls::menu_active, c.menu);
        wr32(mxls::round_ticks_left, c.round_time);
        wr32(mxls::round_intro_ticks, c.intro);
        wr32(mxls::paused, c.paused);
        std::memset(g_dac, 0, sizeof g_dac);
        if (c.palette_changed) changed_palette();
        g_dac_loads.clear();
        u32 phase = rd32(mxls::pause_sign_phase);
        compose();
        EXPECT_EQ(clock_drawn(), c.clock);
        EXPECT_EQ(banner_drawn(), c.round_sprite);
        // The pause sign's step runs while paused; it draws only with the
        // menu closed.
        EXPECT_EQ(rd32(mxls::pause_sign_phase) != phase, c.pause);
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * kPauseY + kPauseX) == kPauseSign, c.pause && c.menu == 0);
        // The menu panel shows while the menu is open; a changed palette goes
        // to the DAC once, an unchanged one not at all.
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 61 + 103) == kMenu, c.menu != 0);
        EXPECT_EQ(g_dac_loads.size(), c.palette_changed);
        EXPECT_EQ(dac_shows_the_palette(), c.palette_changed != 0);
        EXPECT_EQ(rd32(mxls::palette_dirty), 0u);
    }
}

TEST_F(FrameComposition, SlidePositionPicksTheStripRowsTowardZero) {
    struct Case {
        i32 slide;
        u32 first_row;
    } cases[] = {{-511, 0}, {0, 0}, {511, 0}, {512, 2}, {1023, 2}, {5120, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slide);
        wr32(mxls::msg_scroll, (u32)c.slide);
        compose();
        expect_world_row(157);
        for (u32 y = 158; y < 167; y++) expect_strip_row(y, c.first_row + 2 * (y - 158));
        expect_world_row(167);  // never covered
    }
}

TEST_F(FrameComposition, StripIsLeftOutWhileHiddenUnlessALinkLineIsSet) {
    for (u32 x = 0; x < 320 * 17; x++) wr8(kLinkLine + x, strip_byte(x / 320 + 3, x % 320));
    struct Case {
        const char* what;
        u32 state, menu, panel_moving, link;
        bool strip;
    } cases[] = {
        {"shown", 1, 0, 0, 0, true},         {"hidden", 2, 0, 0, 0, false},
        {"menu open", 1, 1, 0, 0, false},    {"weapon panel moving", 1, 0, 4, 0, false},
        {"link line", 2, 1, 4, kLinkLine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(mxls::message_state, c.state);
        wr32(mxls::menu_active, c.menu);
        wr32(mxls::weapon_panel_speed, c.panel_moving);
        wr32(mxls::strip_pointer, c.link);
        compose();
        if (!c.strip) expect_world_row(158);
        else expect_strip_row(158, c.link ? 3 : 0);
    }
}

TEST_F(FrameComposition, ModeXDrawsBarSpansAndPlayfieldIntoEachPageInTurn) {
    wr32(mxls::display_mode, 1);
    rt_out16(0x3C4, 0x0604);  // Mode X
    for (int p = 0; p < 4; p++)
        for (u32 o = 0; o < 0x10000; o++) vga_plane(p, o) = kOldScreen;

    std::vector<std::vector<u8>> worlds, playfields;
    for (u32 frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        world_state((u8)(17 * frame));
        worlds.push_back(world_picture());
        compose();
        playfields.push_back(get_bytes(mxls::BackBuffer, 320 * 168));
        EXPECT_EQ(shown_page(), 0x4000 * frame);
        EXPECT_EQ(rd32(mxls::display_page), (0x4000 * (frame + 1)) & 0xFFFF);
    }
    // The bars went into the back buffer, over the panel.
    std::vector<u8> panel(64000, kPanel);
    paint_bars(panel, 29, 75);
    for (u32 i = 320 * 168; i < 64000; i++)
        ASSERT_EQ(rd8(mxls::BackBuffer + i), panel[i]) << "x " << i % 320 << " y " << i / 320;
    // Each page holds its frame's playfield (its own world where nothing is
    // drawn over it) and the bar rows of the back buffer; the other panel
    // rows were never copied.
    for (u32 frame = 0; frame < 4; frame++) {
        u32 page = 0x4000 * frame;
        for (u32 x = 0; x < 320; x++) ASSERT_EQ(playfields[frame][320 * 100 + x], worlds[frame][320 * 100 + x]);
        for (u32 y = 0; y < 200; y++)
            for (u32 x = 0; x < 320; x++) {
                bool bar_rows = (y >= 176 && y < 182) || (y >= 187 && y < 193);
                u8 expect = kOldScreen;
                if (y < 168) expect = playfields[frame][320 * y + x];
                else if (bar_rows) expect = rd8(mxls::BackBuffer + 320 * y + x);
                ASSERT_EQ(mode_x_pixel(page, x, y), expect) << "frame " << frame << " x " << x << " y " << y;
            }
    }
}
