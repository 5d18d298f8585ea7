// Fixture of the main-program tests: a guest test with the flat data
// segment in ES (as the game runs), recording stand-ins that a test puts in
// for the routines of other areas, and the state and pictures that the
// game's own drawing routines of a frame read.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "game/addresses.h"
#include "guest_fixture.h"
#include "mxls_funcs.h"
#include "pc/mouse/mouse.h"
#include "pc/vga/vga.h"

// One call of a stand-in, with the argument registers it saw.
struct StandInCall {
    u32 address;
    u32 eax, edx, ebx;
};

struct StandIns {
    static inline std::vector<StandInCall> calls;
    static inline std::map<u32, std::function<void()>> behaviour;
};

// The stand-in at address A: records the call, clobbers EAX, then runs the
// behaviour the test gave it (which may set a result in EAX).
template <u32 A>
void stand_in_at() {
    StandIns::calls.push_back({A, R.EAX, R.EDX, R.EBX});
    R.EAX = 0xDEADBEEF;
    auto it = StandIns::behaviour.find(A);
    if (it != StandIns::behaviour.end() && it->second) it->second();
    RET();
}

class WorldTest : public GuestTest {
protected:
    static constexpr u32 kTimerTicks = 0x6335E4;  // the game's tick count
    static constexpr u32 kStateBytes = 6990;

    void SetUp() override {
        GuestTest::SetUp();
        R.ES = R.DS;  // the game's start-up loads ES with the flat data selector
        R.ES_base = R.DS_base;
        rt_poll_budget = 1 << 30;
        StandIns::calls.clear();
        StandIns::behaviour.clear();
        vga_set_mode(0x13);
        mouse_buttons(0);
    }
    void TearDown() override {
        mouse_buttons(0);  // the mouse driver outlives the test
        GuestTest::TearDown();
    }

    // Puts the stand-in of A into the address table (replacing any) with an
    // optional behaviour.
    template <u32 A>
    void stand_in(std::function<void()> behaviour = {}) {
        std::erase_if(table_, [](const FuncEntry& e) { return e.address == A; });
        add_function(A, stand_in_at<A>);
        StandIns::behaviour[A] = std::move(behaviour);
    }

    // The calls of one address so far, in order.
    static std::vector<StandInCall> calls_of(u32 address) {
        std::vector<StandInCall> v;
        for (const StandInCall& c : StandIns::calls)
            if (c.address == address) v.push_back(c);
        return v;
    }

    // ---- the drawing of a frame ----

    // What the game's own drawing routines of a frame show: the world view
    // shows the landscape (filled with a pattern, bit 7 clear), the clock
    // digits are see-through unless a test colours them, the panel icon is a
    // 20 x 7 block of kIcon at (44, 161), the round clock's glyphs are
    // see-through (the menu font is empty), the strip, signs, banners and
    // bars are the pictures frame_art() places.  No sparks fly, no line
    // swings, no explosion shows, the menu is shut and the palette unchanged
    // unless a test sets them up.
    static constexpr u8 kBanner = 0x49, kDemoSign = 0x4B;
    // The round intro banner: two pieces, 128 x 8 at (73, 10) and 46 x 8 at
    // (201, 10); the demo sign 32 x 8 at (144, 32).
    static constexpr u32 kIntroBanner = 0x520A70, kIntroBannerEnd = 0x52CA90, kDemoSignImage = 0x4F6EC0;
    static constexpr u8 kIcon = 0x4D, kClock = 0x43;
    static constexpr u8 kBarEmpty = 0x50, kBarFull = 0x51, kTeamEmpty = 0x54, kTeamFull = 0x44, kReplaySign = 0x4A,
                        kPauseSign = 0x4E;
    // The signs: the replay sign 16 x 18 at (8, 12), the pause sign 48 x 8
    // at (136, 100).
    static constexpr u32 kReplayX = 8, kReplayY = 12, kPauseX = 136, kPauseY = 100;

    // The pictures the game's own drawing routines copy from: the panel bar
    // picture (empty bars in rows 0-5, filled in 6-11), the signs in the
    // sprite sheet, the team bar sheet (full in rows 0-13, empty in 14-27)
    // and the code addresses of the team-bar positions.
    static void frame_art() {
        for (u32 r = 0; r < 12; r++) guest_fill(mxls::PanelBarPicture + 320 * r, r < 6 ? kBarEmpty : kBarFull, 320);
        for (u32 r = 0; r < 18; r++) guest_fill(mxls::SpriteSheet + 320 * (46 + r) + 240, kReplaySign, 16);
        for (u32 r = 0; r < 16; r++) guest_fill(mxls::SpriteSheet + 320 * (48 + r) + 272, kPauseSign, 48);
        for (u32 r = 0; r < 28; r++) guest_fill(mxls::TeamBarSheet + 288 * r, r < 14 ? kTeamFull : kTeamEmpty, 288);
        for (u32 r = 0; r < 8; r++) {
            guest_fill(kIntroBanner + 320 * r, kBanner, 128);
            guest_fill(kIntroBannerEnd + 320 * r, kBanner, 46);
            guest_fill(kDemoSignImage + 320 * r, kDemoSign, 32);
        }
        for (u32 i = 0; i < 288 * 14; i++) wr8(mxls::TeamBarStrip + i, top_strip_byte(i));
        const u32 cases[6] = {0x402067, 0x4020C8, 0x4020EC, 0x40211A, 0x402151, 0x402178};
        for (u32 i = 0; i < 6; i++) wr32(0x401FB0 + 4 * i, cases[i]);
    }
    // Bar values to redraw: the wind at half its limit one way (the right
    // half filled for 29 of its 58 pixels), the strength 83 (75 of 149).
    static void bar_values() {
        wr32(mxls::wind, 29);
        wr32(mxls::shown_wind, 29);
        wr32(mxls::wind_limit, 58);
        wr32(mxls::wind_bar_drawn, (u32)-400);
        wr32(mxls::shot_strength, 83);
        wr32(mxls::shown_strength, 83);
        wr32(mxls::power_bar_origin, 16);
        wr32(mxls::power_bar_drawn, 0);
        wr32(mxls::turn_input, 1);
    }
    // The bars as the picture shows them: the wind bar's halves at row 176,
    // x 165 and x 255, the power bar at row 187, x 165 (unless it is not
    // drawn: power_filled < 0).
    static void paint_bars(std::vector<u8>& pic, u32 wind_right_filled, int power_filled) {
        for (u32 r = 0; r < 6; r++) {
            for (u32 x = 0; x < 58; x++) {
                pic[320 * (176 + r) + 165 + x] = kBarEmpty;
                pic[320 * (176 + r) + 255 + x] = x < wind_right_filled ? kBarFull : kBarEmpty;
            }
            for (int x = 0; power_filled >= 0 && x < 149; x++)
                pic[320 * (187 + r) + 165 + (u32)x] = x < power_filled ? kBarFull : kBarEmpty;
        }
    }
    // The team energy strip, byte i of its 288 x 14 picture.
    static u8 top_strip_byte(u32 i) { return (u8)(0x60 + (i % 288 + i / 288) % 13); }
    // The top overlays' strip as drawn with the view at the top and the
    // band not slid: rows 16-29 from column 16, the gap at 150-169 left out.
    static void paint_top_strip(std::vector<u8>& pic) {
        for (u32 r = 0; r < 14; r++)
            for (u32 x = 0; x < 288; x++)
                if (x < 134 || x >= 154) pic[320 * (16 + r) + 16 + x] = rd8(mxls::TeamBarStrip + 288 * r + x);
    }
    static void paint_block(std::vector<u8>& pic, u32 x, u32 y, u32 w, u32 h, u8 colour) {
        for (u32 r = 0; r < h; r++)
            for (u32 c = 0; c < w; c++) pic[320 * (y + r) + x + c] = colour;
    }

    // The state the game's own drawing routines of a frame read: the view
    // at the map's corner at scale 1.0 over a landscape of `shade` (colours below 40h), no
    // sprites, the weapon panel closed, see-through clock digits and the panel
    // icon.
    void world_state(u8 shade) {
        wr32(mxls::view_scale, 0x10000);
        wr32(mxls::view_left, 0);
        wr32(mxls::view_top, 0);
        wr32(mxls::weapon_panel_top, 176);  // closed: the turn clock sits at row 136
        for (u32 i = 0; i < 960 * 400; i++) wr8(mxls::LandscapeMap + i, (u8)((i * 3 + i / 960 * 5 + shade) & 0x3F));
        clock_digits(0x80);
        for (u32 r = 0; r < 7; r++) guest_fill(mxls::PanelIcon + 320 * r, kIcon, 20);
    }
    static void clock_digits(u8 colour) {
        for (u32 r = 0; r < 15; r++) guest_fill(mxls::ClockDigits + 320 * r, colour, 80);
    }
    // The playfield the world view draws from the present state.
    std::vector<u8> world_picture() {
        std::vector<u8> saved = get_bytes(mxls::BackBuffer, 320 * 168);
        call_guest(mxls_407de8);
        std::vector<u8> world = get_bytes(mxls::BackBuffer, 320 * 168);
        put_bytes(mxls::BackBuffer, saved);
        return world;
    }

    // What a frame's own drawing routines read besides the world: the round
    // clock shown (5 minutes) and the pictures of frame_art().
    void frame_setup() {
        wr32(mxls::round_clock_shown, 1);
        wr32(mxls::round_time_minutes, 5);
        frame_art();
    }

    // The CRT controller's start address high: the Mode X page on show.
    static u32 shown_page() {
        rt_out8(0x3D4, 0x0C);
        return (u32)rt_in8(0x3D5) << 8;
    }

    // Pixel (x, y) of the Mode X page at `page`.
    static u8 mode_x_pixel(u32 page, u32 x, u32 y) { return vga_plane((int)(x & 3), page + 80 * y + x / 4); }

    // ---- what the frame's own steps draw once set up ----

    // The record of spark r.
    static u32 spark(u32 r) { return mxls::SparkParticle + mxls::SparkParticle_size * r; }
    // Spark i of the first group, at pixel (x, y) of the map in `colour`.
    static void show_spark(u32 i, u32 x, u32 y, u8 colour) {
        wr32(mxls::SparkGroupFlags, 1);
        const u32 s = spark(i);
        wr32(s + mxls::SparkParticle_pos_x, x * 512);
        wr32(s + mxls::SparkParticle_pos_y, y * 512);
        wr8(s + mxls::SparkParticle_colour, colour);
    }
    // The swinging line in use, from its anchor at (x, top) straight down to
    // the unit's end at (x, bottom); and the pixels it draws: every row from
    // the anchor's to the one above the end, colour 9 on even rows and 10 on
    // odd ones.
    static void swinging_line(u32 x, u32 top, u32 bottom) {
        wr32(mxls::swing_line_state, 1);
        wr32(mxls::anchor_x, x * 512);
        wr32(mxls::anchor_y, top * 512);
        wr32(mxls::line_end_x, x * 512);
        wr32(mxls::line_end_y, bottom * 512);
    }
    static void paint_line(std::vector<u8>& pic, u32 x, u32 top, u32 bottom) {
        for (u32 y = top; y < bottom; y++) pic[320 * y + x] = (u8)(9 + (y & 1));
    }

};
