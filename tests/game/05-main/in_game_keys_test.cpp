// The pause key with its line, music and CD work, the weapon-line
// countdown, the music fade-in, the zoom key and the pause sign.
#include "tests/game/05-main/spine_fixture.h"

using namespace mxls;
using namespace spine;

class InGameKeys : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        wr32(game_running, 1);
        wr32(current_unit, 5);
        put_bytes(UnitNameTable + 16 * 5, std::vector<u8>(16, 'x'));
        put_string(UnitNameTable + 16 * 5, "Bob");
        wr32(unit(5) + UnitRecord_name_length, 3);
        put_string(LandscapeNameCopy, "4711081512");
        put_bytes(pause_line, std::vector<u8>(40, '.'));
        watch_display();  // the CD fades wait a retrace per step
        start_cd();
    }
    // The message line as shown: with every glyph of the font filled with
    // its own character code, the first byte of each 8-pixel cell of the
    // strip's text row is the character drawn there.
    static constexpr u32 kTextLine = 0x4B6A50;
    static void plain_font() {
        for (u32 c = 32; c <= 91; c++) guest_fill(Font8x8 + 8 * c - 8 * 32, (u8)c, 8);
    }
    std::string shown_line() const {
        std::string s;
        for (u32 k = 0; k < 40; k++) s.push_back((char)rd8(kTextLine + 8 * k));
        return s;
    }
};

TEST_F(InGameKeys, HeldPPausesAndResumesEveryTwelveTicks) {
    key(kP);
    std::vector<int> toggles;
    for (int t = 0; t < 40; t++) {
        u32 before = rd32(paused);
        call_guest(mxls_403daa);
        if (rd32(paused) != before) toggles.push_back(t);
    }
    EXPECT_EQ(toggles, (std::vector<int>{0, 12, 24, 36}));
}

TEST_F(InGameKeys, PausingBuildsTheLineAndPausesTheFadedCd) {
    key(kP);
    wr32(weapon_line_ticks, 30);
    play_track(2, 180);
    plain_font();
    wr32(marker_hidden, 7);
    call_guest(mxls_403daa);
    EXPECT_EQ(rd32(paused), 1u);
    EXPECT_EQ(rd32(pause_key_guard), 12u);
    EXPECT_EQ(rd32(weapon_line_ticks), 0u);
    EXPECT_EQ(get_string(pause_line, 40), ".......Bob             ......4711081512.");
    EXPECT_EQ(shown_line(), ".......B               ......4711081512.");  // the pause line (no lower case in the font)
    // The CD fades from its volume 180 to silence, in steps of 8 from 176,
    // and is paused then, its place kept.
    ASSERT_EQ(volumes_set.size(), 22u);
    EXPECT_EQ(DisplayWatch::retraces, 22u);  // one retrace per step
    EXPECT_EQ(volumes_set.front(), 168u);
    EXPECT_EQ(volumes_set.back(), 0u);
    EXPECT_EQ(cd_log, std::string(22, 'v') + "h");
    EXPECT_EQ(rd32(cd_paused), 1u);
    EXPECT_EQ(cd_volume(), 0u);
    EXPECT_EQ(rd32(marker_hidden), 0u);  // the marker above the unit started again
    EXPECT_EQ(rd32(tick_stack_depth), 0u);

    // Paused with the menu closed: the line is kept up.
    key(kP, 0);
    wr32(message_ticks, 3);
    call_guest(mxls_403daa);
    EXPECT_EQ(rd32(message_ticks), 50u);
}

TEST_F(InGameKeys, ResumingPlaysTheCdOnAndBringsTheWeaponLineBack) {
    play_track(2, 0);
    call_guest(mxls_42c3ad);
    wr8(paused, 1);
    key(kP);
    wr32(music_volume, 10);
    wr32(music_fade_in_steps, 4);
    forget_cd_requests();
    put_string(0x470000, "WEAPON LINE");
    wr32(weapon_name_ptr, 0x470000);
    call_guest(mxls_403daa);
    EXPECT_EQ(rd32(paused), 0u);
    // The fade-in step sets the setting minus 3 first; then the CD comes up
    // from silence to the full setting, 255 in steps of 8.
    ASSERT_EQ(volumes_set.size(), 32u);
    EXPECT_EQ(volumes_set[0], 252u);
    EXPECT_EQ(volumes_set[1], 8u);
    EXPECT_EQ(volumes_set.back(), 248u);
    EXPECT_EQ(rd32(music_fade_in_steps), 0u);
    EXPECT_EQ(rd32(unit(5) + UnitRecord_marker_rise), 1u);
    EXPECT_EQ(rd32(weapon_line_ticks), 50u);
    // The CD plays on between the fade-in step and the fade up.
    EXPECT_EQ(cd_log, "vr" + std::string(31, 'v'));
    EXPECT_EQ(rd32(cd_paused), 0u);
    EXPECT_EQ(rd32(cd_playing), 1u);

    // 50 ticks later the weapon line is back, without limit.
    key(kP, 0);
    plain_font();
    guest_fill(kTextLine, 0, 320);
    std::vector<std::string> shown;
    for (int t = 0; t < 50; t++) {
        call_guest(mxls_403daa);
        if (rd8(kTextLine) != 0) shown.push_back(shown_line().substr(0, 11)), guest_fill(kTextLine, 0, 320);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"WEAPON LINE"}));
    EXPECT_EQ(rd32(weapon_panel_column), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu);
}

TEST_F(InGameKeys, PauseKeyIsDeadInMenuEntryDemoOrWithoutAGame) {
    key(kP);
    for (u32 flag : {menu_active, entry_active, demo_mode, game_running}) {
        wr32(menu_active, 0);
        wr32(entry_active, 0);
        wr32(demo_mode, 0);
        wr32(game_running, 1);
        wr32(flag, flag == game_running ? 0 : 1);
        wr32(pause_key_guard, 5);
        call_guest(mxls_403daa);
        EXPECT_EQ(rd32(paused), 0u) << std::hex << flag;
        EXPECT_EQ(rd32(pause_key_guard), 5u);
    }
}

TEST_F(InGameKeys, MusicFadeInSteps) {
    wr32(music_volume, 10);
    wr32(music_fade_in_steps, 4);
    for (int t = 0; t < 6; t++) call_guest(mxls_403d33);
    EXPECT_EQ(volumes_set, (std::vector<u32>{252, 253, 254}));
    EXPECT_EQ(cd_volume(), 254u);

    forget_cd_requests();
    wr32(music_volume, 0);
    wr32(music_fade_in_steps, 3);
    for (int t = 0; t < 3; t++) call_guest(mxls_403d33);
    EXPECT_EQ(cd_requests, 0u);
}

TEST_F(InGameKeys, ZoomInAndOutExactlyIn43Ticks) {
    wr32(view_scale, 0x10000);
    key(kM);
    int ticks = 0, held_focused = 0;
    do {
        wr32(scroll_target_x, 0xDEAD);
        call_guest(mxls_403b8e);
        if (rd32(scroll_target_x) != 0xDEAD) held_focused++;
        ticks++;
    } while (rd32(zoom_state) != 0 && ticks < 100);
    EXPECT_EQ(ticks, 43);
    EXPECT_EQ(rd32(view_scale), 0x20000u);
    EXPECT_EQ(held_focused, 0);  // M held all the time: the camera stays

    key(kM, 0);
    call_guest(mxls_403b8e);  // nothing starts without M
    EXPECT_EQ(rd32(zoom_state), 0u);
    key(kM);
    call_guest(mxls_403b8e);
    key(kM, 0);  // released: every further step also focuses the camera
    ticks = 1;
    int focused = 0;  // steps that set the camera's target on the current unit
    while (rd32(zoom_state) != 0 && ticks < 100) {
        wr32(scroll_target_x, 0xDEAD);
        call_guest(mxls_403b8e);
        if (rd32(scroll_target_x) != 0xDEAD) focused++;
        ticks++;
    }
    EXPECT_EQ(ticks, 43);
    EXPECT_EQ(rd32(view_scale), 0x10000u);
    EXPECT_EQ(focused, 42);
}

TEST_F(InGameKeys, AltFreezesTheZoomAndMDoesNothingElsewhere) {
    wr32(view_scale, 0x10000);
    wr32(zoom_state, 1);
    key(kAlt);
    wr32(marker_hidden, 9);
    call_guest(mxls_403b8e);
    EXPECT_EQ(rd32(view_scale), 0x10000u);
    EXPECT_EQ(rd32(marker_hidden), 9u);
    key(kAlt, 0);
    call_guest(mxls_403b8e);
    EXPECT_EQ(rd32(view_scale), 0x10600u);
    EXPECT_EQ(rd32(marker_hidden), 0u);

    wr32(zoom_state, 0);
    key(kM);
    for (u32 flag : {menu_active, round_intro_ticks, paused}) {
        wr32(flag, 1);
        call_guest(mxls_403b8e);
        EXPECT_EQ(rd32(zoom_state), 0u);
        wr32(flag, 0);
    }
    wr32(view_scale, 0x18000);  // at any other scale M does nothing
    call_guest(mxls_403b8e);
    EXPECT_EQ(rd32(zoom_state), 0u);
}

TEST_F(InGameKeys, PauseSignAlternatesEvery32Frames) {
    // The two 48 x 8 pictures, told apart by their colour.
    for (u32 r = 0; r < 8; r++)
        for (u32 c = 0; c < 48; c++) {
            wr8(SpriteSheet + (48 + r) * 320 + 272 + c, 0x11);
            wr8(SpriteSheet + (56 + r) * 320 + 272 + c, 0x22);
        }
    auto sign = [] { return rd8(BackBuffer + 107 * 320 + 183); };  // its last pixel
    wr32(pause_sign_phase, 30);
    std::vector<u8> shown;
    for (int f = 0; f < 3; f++) {
        call_guest(mxls_403c99);
        shown.push_back(sign());
    }
    EXPECT_EQ(shown, (std::vector<u8>{0x11, 0x22, 0x22}));
    EXPECT_EQ(rd8(BackBuffer + 100 * 320 + 135), 0);  // nothing left of it
    EXPECT_EQ(R.ESP, kStackTop);

    guest_fill(BackBuffer, 0, 320 * 168);
    wr32(pause_sign_phase, 63);
    wr32(menu_active, 1);
    call_guest(mxls_403c99);
    EXPECT_EQ(rd32(pause_sign_phase), 0u);
    wr32(menu_active, 0);
    wr32(round_ticks_left, 0xFFFFFFFF);
    call_guest(mxls_403c99);
    EXPECT_EQ(sign(), 0);
}
